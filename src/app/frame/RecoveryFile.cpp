/*
 * Saves unsaved worksheets, cases and a changed routine when the program ends, and keeps a list of
 * the files written for the next start. WriteUnsavedWork first collects the modified windows, then
 * builds one text from them and writes it, and only after that clears their modified state. The
 * list lives in the configuration file as numbered keys: remember() appends to it, PendingFiles()
 * reads it and ForgetPendingFiles() drops it whole.
 */
#include "app/frame/RecoveryFile.h"

#include "app/frame/Mainfrm.h"
#include "libs/casedb/CaseWnd.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/measures/InteractiveSheetWnd.h"
#include "libs/util/ConfigFile.h"
#include "libs/util/EventLogger.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/RoutineXTPFrameWnd.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace recovery {
namespace {

const QString kClass = QStringLiteral("recovery::WriteUnsavedWork");
// Config.ini: the recovery files the next start is to name, File1, File2, ...
const QString kPendingSection = QStringLiteral("Recovery");

// A name no earlier recovery file has: "Not saved <date> <time>", numbered when two ends fall in one
// second.
QString freeBaseName(const QDir &folder, const QDateTime &when)
{
    // The time is written with hyphens because a colon is not allowed in Windows file names.
    const QString stamp = QStringLiteral("Not saved ") + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString name = stamp;
    // Both extensions are tested because the report and the routine share the base name. The first
    // clash gives "(2)", the next "(3)".
    for (int number = 2; QFileInfo::exists(folder.filePath(name + QStringLiteral(".txt")))
                         || QFileInfo::exists(folder.filePath(name + QStringLiteral(".script")));
         ++number)
        name = QStringLiteral("%1 (%2)").arg(stamp).arg(number);
    return folder.filePath(name);
}

// Adds the path to the list in the configuration file. A failure is only logged, since the
// recovery file itself is already written by then.
void remember(const QString &path)
{
    platform::IniFile ini;
    // A file that cannot be read is not written over with this one key.
    if (!ini.load(GetConfigFilePath())) {
        LOG_EVENT(LogFailure, QStringLiteral("The next start cannot be told of %1: the configuration file could not be read.").arg(path),
                  kClass);
        return;
    }
    int number = 1;
    // Takes the first free number: with File1 and File2 present the path becomes File3. The
    // numbers must run without gaps, as PendingFiles() stops at the first one missing.
    while (ini.contains(kPendingSection, QStringLiteral("File%1").arg(number)))
        ++number;
    ini.setValue(kPendingSection, QStringLiteral("File%1").arg(number), path);
    if (!ini.save(GetConfigFilePath()))
        LOG_EVENT(LogFailure, QStringLiteral("The next start cannot be told of %1: the configuration file could not be written.").arg(path),
                  kClass);
}

} // namespace

QString Folder()
{
    return QDir(GetCommonAppDataFolder()).filePath(QStringLiteral("Recovery"));
}

QString WriteUnsavedWork(CMainFrame &frame, const QDateTime &when)
{
    // QPointer turns null when its window is destroyed, which the loops at the end rely on.
    QList<QPointer<CInteractiveSheetWnd>> sheets;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *sheet = qobject_cast<CInteractiveSheetWnd *>(widget);
        if (sheet && sheet->GetSheet().IsModified())
            sheets << sheet;
    }
    QList<QPointer<CCaseWnd>> cases;
    if (CDatabaseUI *database = frame.GetDatabase()) {
        for (int key : database->GetOpenCases()) {
            CCaseWnd *window = database->GetCaseWindow(key);
            if (window && window->IsModified())
                cases << window;
        }
    }
    CRoutineXTPFrameWnd *editor = frame.GetRoutineEditor();
    // Null when there is no editor or its routine is unchanged, so the pointer also serves as the
    // flag for a routine to be kept.
    CCommandListCtrl *routine = editor && editor->GetStepList().IsModified() ? &editor->GetStepList() : nullptr;
    // Leaves before the folder is made, so an end with nothing unsaved creates no file.
    if (sheets.isEmpty() && cases.isEmpty() && !routine)
        return {};

    const QDir folder(Folder());
    if (!QDir().mkpath(folder.path())) {
        LOG_EVENT(LogFailure, QStringLiteral("The work not saved is lost: the folder %1 could not be made.").arg(folder.path()), kClass);
        return {};
    }
    const QString base = freeBaseName(folder, when);
    const QString path = base + QStringLiteral(".txt");

    QStringList parts;
    // qUtf8Printable points into a temporary that dies with the statement, so it has to stay
    // inside the call and not be stored beforehand.
    parts << platform::formatString(IDS_RECOVERY_HEADER,
                                    qUtf8Printable(QLocale().toString(when, QLocale::LongFormat)));
    for (const QPointer<CInteractiveSheetWnd> &sheet : std::as_const(sheets)) {
        // Line ends are reduced to a bare newline to match the rest of the text, and trimming
        // keeps the gap between parts to one blank line.
        QString csv = QString::fromUtf8(sheet->GetSheet().ToCsv());
        csv.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        parts << platform::formatString(IDS_RECOVERY_SHEET, qUtf8Printable(sheet->GetSheet().GetName()),
                                        qUtf8Printable(sheet->GetPurpose()))
                     + QLatin1Char('\n') + csv.trimmed();
    }
    for (const QPointer<CCaseWnd> &window : std::as_const(cases)) {
        QString title = window->windowTitle();
        // Drops the trailing mark from the title, so "Case 12 *" is reported as "Case 12".
        if (title.endsWith(QStringLiteral(" *")))
            title.chop(2);
        parts << platform::formatString(IDS_RECOVERY_CASE, qUtf8Printable(title)) + QLatin1Char('\n')
                     + window->GetUnsavedText();
    }
    if (routine) {
        // The routine itself, in its own format, so that it opens as it stood; its own file stays as it was.
        const QString file = routine->GetFileName();
        const QString name = file.isEmpty() ? platform::loadString(IDS_UNTITLED_SCRIPT) : QFileInfo(file).fileName();
        const QString kept = base + QStringLiteral(".script");
        // A routine that cannot be saved does not stop the report; the text then carries a
        // different message for it, and the sheets and cases are still written.
        parts << (routine->SaveRoutine(kept)
                      ? platform::formatString(IDS_RECOVERY_ROUTINE, qUtf8Printable(name), qUtf8Printable(kept))
                      : platform::formatString(IDS_RECOVERY_ROUTINE_NOT_KEPT, qUtf8Printable(name), qUtf8Printable(kept)));
    }

    QString error;
    // Everything goes out in one write. On failure the function returns here, with the sheets
    // still marked modified and the case windows still open.
    if (!platform::writeFileAtomically(path, (parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n')).toUtf8(), &error)) {
        LOG_EVENT(LogFailure, QStringLiteral("The work not saved is lost: %1 could not be written: %2").arg(path, error), kClass);
        return {};
    }
    LOG_EVENT(LogMilestone, QStringLiteral("The work not saved was written to %1").arg(path), kClass);
    remember(path);

    // Reached only once the text is on disk, because from here on the sheets no longer count as
    // unsaved and the cases drop their changes.
    for (const QPointer<CInteractiveSheetWnd> &sheet : std::as_const(sheets)) {
        if (sheet)
            sheet->GetSheet().SetModified(false);
    }
    for (const QPointer<CCaseWnd> &window : std::as_const(cases)) {
        // Checked on each pass, since closing one window may have destroyed another in the list.
        if (window)
            window->CloseDroppingChanges();
    }
    return path;
}

QStringList PendingFiles()
{
    platform::IniFile ini;
    ini.load(GetConfigFilePath());
    QStringList files;
    // Counts up from File1 and ends at the first missing number; without File1 the list is empty.
    for (int number = 1; ini.contains(kPendingSection, QStringLiteral("File%1").arg(number)); ++number)
        files << ini.value(kPendingSection, QStringLiteral("File%1").arg(number));
    return files;
}

void ForgetPendingFiles()
{
    platform::IniFile ini;
    // Nothing is written back when the load or the removal reports false, so an unreadable
    // configuration file is not replaced by an empty one.
    if (!ini.load(GetConfigFilePath()) || !ini.removeSection(kPendingSection))
        return;
    if (!ini.save(GetConfigFilePath()))
        LOG_EVENT(LogFailure, QStringLiteral("The recovery files told of could not be forgotten: the configuration file could not be written."),
                  QStringLiteral("recovery::ForgetPendingFiles"));
}

} // namespace recovery
