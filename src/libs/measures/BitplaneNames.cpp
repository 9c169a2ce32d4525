/*
 * Keeps the names of the bitplanes in one list for the whole process, filled on first use with "
 * 1" to " 16", each with a leading space.
 */
#include "libs/measures/BrevmoorDLL.h"

#include <QStringList>

namespace {

QStringList &bitplaneNames()
{
    static QStringList names = [] {
        QStringList list;
        for (int i = 1; i <= 16; ++i)
            list << QStringLiteral(" %1").arg(i);
        return list;
    }();
    return names;
}

} // namespace

void BrevmoorDLL_SetBitplaneName(int index, const QString &name)
{
    if (index >= 0 && index < 16)
        bitplaneNames()[index] = name;
}

QString BrevmoorDLL_GetBitplaneName(int index)
{
    return index >= 0 && index < 16 ? bitplaneNames().at(index) : QString();
}
