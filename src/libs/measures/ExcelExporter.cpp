/*
 * Trims and cuts free text down to a candidate worksheet name, and separately checks a finished
 * name, reporting the first rule it breaks.
 */
#include "libs/measures/ExcelExporter.h"

QString CExcelExporter::CreateWorkSheetName(const QString &text, int maxLength)
{
    // A negative limit is raised to 0, since left() with a negative count would return the whole
    // text.
    return text.trimmed().left(std::max(0, maxLength));
}

CRetCode CExcelExporter::IsCorrectWorksheetName(const QString &name)
{
    if (name.isEmpty())
        return CRetCode::Failure(QStringLiteral("The name is empty."));
    if (name.size() > 31)
        return CRetCode::Failure(QStringLiteral("The name \"%1\" is longer than 31 characters.").arg(name));
    for (const QChar c : name)
        if (QStringLiteral(":\\/?*[]").contains(c))
            return CRetCode::Failure(
                QStringLiteral("The name \"%1\" contains one of the characters : \\ / ? * [ ]").arg(name));
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return CRetCode::Failure(QStringLiteral("The name \"%1\" begins or ends with an apostrophe.").arg(name));
    return CRetCode::Success();
}
