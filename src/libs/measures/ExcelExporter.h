#pragma once

#include "libs/util/RetCode.h"

#include <QString>

// The rules of spreadsheet worksheet names, for measurements whose name becomes a worksheet's.
class CExcelExporter
{
public:
    // A worksheet name made from a text: spaces at either end removed, at most `maxLength` characters.
    static QString CreateWorkSheetName(const QString &text, int maxLength);
    // Success for a name a spreadsheet accepts: 1 to 31 characters, none of : \ / ? * [ ], no
    // apostrophe at either end; else a failure whose message says what is wrong.
    static CRetCode IsCorrectWorksheetName(const QString &name);
};
