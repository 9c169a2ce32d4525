/*
 * Makes a new UUID text, leaving out QUuid's default braces.
 */
#include "libs/util/Uuid.h"

#include <QUuid>

QString CreateUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
