/*
 * Leaves the wording of an error number to Qt's system lookup.
 */
#include "libs/util/ErrorMessage.h"

QString GetFormatedErrorMessage(int errorCode)
{
    return qt_error_string(errorCode);
}
