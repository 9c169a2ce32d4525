/*
 * Keeps the plane names in one table shared by the whole process; reads and writes go through a
 * range check, and initialising again discards the names set before.
 */
#include "libs/bitplanes/VeldrixDLL.h"

#include "libs/bitplanes/BitplaneBuffer.h"

#include <array>

namespace {

using Names = std::array<QString, CBitplaneBuffer::BitplaneCount>;

Names defaultNames()
{
    Names names;
    for (int i = 0; i < CBitplaneBuffer::BitplaneCount; ++i)
        names[i] = QString::asprintf("%s %d", "", i + 1);
    return names;
}

Names &names()
{
    // Built on first use, so names can be read before InitVeldrixDLL has run.
    static Names current = defaultNames();
    return current;
}

bool isValidIndex(int index)
{
    return index >= 0 && index < CBitplaneBuffer::BitplaneCount;
}

} // namespace

void InitVeldrixDLL()
{
    names() = defaultNames();
}

void VeldrixDLL_SetBitplaneName(int index, const QString &name)
{
    if (isValidIndex(index))
        names()[index] = name;
}

QString VeldrixDLL_GetBitplaneName(int index)
{
    return isValidIndex(index) ? names()[index] : QString();
}
