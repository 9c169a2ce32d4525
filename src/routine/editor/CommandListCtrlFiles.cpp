// The step list's files: the routine file and the tab-separated step table.
#include "routine/editor/CommandListCtrl.h"

#include "libs/util/EventLogger.h"
#include "libs/util/Uuid.h"
#include "platform/Archive.h"
#include "platform/AtomicFile.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/CmdObject.h"
#include "routine/editor/ConvertHalvornRoutine.h"
#include "routine/editor/LegacySteps.h"
#include "routine/editor/RoutineFile.h"
#include "routine/editor/RoutineFileName.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

#include <new>

namespace {

using Prompts = platform::Prompts;

// The extension as the utility library gives it: the dot and what follows the last dot of the file name.
QString extensionOf(const QString &path)
{
    // The search covers the file name only, so a dot in a folder name does not count:
    // "runs.old/steps" gives an empty string and "steps.v2.xls" gives ".xls". The dot and the
    // letter case are kept, which matters to the exact comparison in SaveRoutine.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

// Windows-1252 when every character has a place in it, as the routine files' texts are; else UTF-8
// with a byte-order mark, so nothing typed is lost.
QByteArray encodeTable(const QString &text)
{
    // Without a windows-1252 encoder in Qt the text goes straight to UTF-8. With one, the bytes
    // are also decoded again and compared, so a character that was replaced without an error being
    // flagged still leads to UTF-8.
    QStringEncoder windows1252("windows-1252", QStringConverter::Flag::Stateless);
    if (windows1252.isValid()) {
        const QByteArray encoded = windows1252.encode(text);
        if (!windows1252.hasError() && QStringDecoder("windows-1252").decode(encoded) == text)
            return encoded;
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace


bool CCommandListCtrl::SaveRoutine(const QString &path)
{
    // The step table is an export. This path returns before the file name, the steps' routine
    // paths and the modified flag are touched, so unsaved changes to the routine still count as
    // unsaved. The comparison is case-sensitive: "steps.XLS" is written as a routine file.
    if (extensionOf(path) == QLatin1String(".xls"))
        return saveTable(path);

    QString error;
    const bool written = platform::writeArchiveFileAtomically(
        path,
        [this](platform::Archive &archive) {
            // GetStepCount leaves out the end row, which has no step, so the writer gets no null
            // pointer from it. The list keeps ownership of the steps.
            std::vector<CCmdObject *> steps;
            for (int row = 0; row < GetStepCount(); ++row)
                steps.push_back(GetStepAt(row));
            routinefile::Write(archive, m_strRoutineId, m_bitplaneNames, steps, m_setup);
        },
        &error);
    if (!written) {
        reportSaveFailure(path, error);
        return false;
    }
    // Only a routine saved there resolves its steps' relative paths against the new folder.
    for (int row = 0; row < GetStepCount(); ++row)
        GetStepAt(row)->SetRoutinePath(path);
    m_strFileName = path;
    m_bFileNameFromImport = false;
    SetModified(false);
    return true;
}

bool CCommandListCtrl::saveTable(const QString &path)
{
    const QLatin1String lineEnd("\r\n");
    // The first heading is empty because the number column has no title; it still needs its tab so
    // that the headings stand over their cells.
    QString text = QStringList{QString(), QStringLiteral("Command"), QStringLiteral("Parameters"),
                               QStringLiteral("Comments")}
                       .join(QLatin1Char('\t'))
                   + lineEnd;
    // GetRowCount includes the end row, so a routine of three steps gives the heading line and
    // four more.
    for (int row = 0; row < GetRowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < ColumnCount; ++column)
            cells << GetRowText(row, column);
        text += cells.join(QLatin1Char('\t')) + lineEnd;
    }
    QString reason;
    if (!platform::writeFileAtomically(path, encodeTable(text), &reason)) {
        reportSaveFailure(path, QStringLiteral("Cannot save \"%1\": %2").arg(QDir::toNativeSeparators(path), reason));
        return false;
    }
    return true;
}

void CCommandListCtrl::reportSaveFailure(const QString &path, const QString &error)
{
    // Both the routine file and the step table report here, so the log names SaveRoutine for
    // either. The operator first sees the particular cause, then the general message.
    LOG_EVENT(1, QStringLiteral("Routine '%1' not saved: %2").arg(path, error),
              QStringLiteral("CCommandListCtrl::SaveRoutine"));
    Prompts &prompts = Prompts::current();
    prompts.messageBox(error, Prompts::Buttons::Ok, Prompts::Icon::Error);
    prompts.messageBox(IDS_FAILED_TO_SAVE, Prompts::Buttons::Ok, Prompts::Icon::Error);
}


void CCommandListCtrl::reportLoadFailure(const QString &path, const QString &error)
{
    Prompts &prompts = Prompts::current();
    if (!error.isEmpty())
        prompts.messageBox(error, Prompts::Buttons::Ok, Prompts::Icon::Error);
    prompts.messageBox(QString::asprintf("%s %s", qUtf8Printable(platform::loadString(IDS_FAILED_TO_LOAD_THE_SCRIPT)),
                                         qUtf8Printable(path)),
                       Prompts::Buttons::Ok, Prompts::Icon::Error);
}

bool CCommandListCtrl::LoadRoutine(const QString &path, bool insert)
{
    // The whole file is read before the routine changes, so a file that cannot be read leaves the
    // routine, its file name and its modified flag as they were.
    routinefile::Contents loaded;
    QString error;
    if (!routinefile::ReadFile(path, loaded, &error)) {
        LOG_EVENT(2, QStringLiteral("Routine '%1' not loaded: %2").arg(path, error),
                  QStringLiteral("CCommandListCtrl::LoadRoutine"));
        reportLoadFailure(path, error);
        ResetAllSteps();
        UpdateStateImages();
        return false;
    }

    Prompts &prompts = Prompts::current();
    if (loaded.version == 1)
        prompts.messageBox(IDS_VERSION_1_UPGRADED);
    // A step that could not be read does not stop the load. Each one gets its own box, and the
    // steps that were read are inserted below.
    for (int number : std::as_const(loaded.missingSteps)) {
        prompts.messageBox(QString::asprintf(
                               "A load error occurred when loading script step no %d\nThis is probably because the "
                               "script was created with a beta version!\n\nIf this error occur after a FieldMeasure "
                               "command, simply load this script and save it again and your script should be intact!",
                               number),
                           Prompts::Buttons::Ok, Prompts::Icon::Error);
    }

    int insertAt = -1;
    if (insert) {
        // With only the end row selected the count is 0, and GetStepCount is the index of the end
        // row, so the steps are appended.
        insertAt = GetSelectedStepCount() > 0 ? m_selectedRows.first() : GetStepCount();
    } else {
        // The old steps go first and the new file name is set before any step is inserted, because
        // InsertCommand gives each step the routine's file as its routine path.
        DeleteAllSteps();
        m_bitplaneNames = loaded.bitplaneNames;
        m_strFileName = path;
        m_bFileNameFromImport = false;
    }
    m_strRoutineId = loaded.routineId;
    for (std::unique_ptr<CCmdObject> &step : loaded.steps) {
        // One loaded step may be replaced by several. The insert position advances per step put
        // in, not per step loaded: at row 2, a step replaced by two fills rows 2 and 3, and the
        // next one goes to row 4.
        legacysteps::Replacement replacement = legacysteps::Replace(std::move(step));
        for (std::unique_ptr<CCmdObject> &kept : replacement.steps) {
            kept->SetRoutinePath(path);
            if (insert)
                InsertCommand(std::move(kept), insertAt++);
            else
                InsertCommand(std::move(kept), -1);
        }
    }
    if (loaded.setup)
        m_setup = *loaded.setup;
    // Inserting steps marks the routine modified, so the flag is settled only after the loop: set
    // after an insert, cleared after a plain load.
    SetModified(insert);
    if (!insert)
        m_nCurrentStep = NextEnabledStep(0);
    ResetAllSteps();
    UpdateStateImages();
    // A damaged setup is only a warning. The steps are already in place by now, and the load still
    // counts as successful.
    if (!loaded.setupDamage.isEmpty()) {
        LOG_EVENT(1, QStringLiteral("Routine '%1': multi-field setup not read: %2").arg(path, loaded.setupDamage),
                  QStringLiteral("CCommandListCtrl::LoadRoutine"));
        prompts.messageBox(platform::formatString(IDS_ROUTINE_SETUP_DAMAGED, qUtf8Printable(QDir::toNativeSeparators(path)),
                                                  qUtf8Printable(loaded.setupDamage)),
                           Prompts::Buttons::Ok, Prompts::Icon::Warning);
    }
    return true;
}

bool CCommandListCtrl::ImportForeignRoutine(const QString &path, bool insert)
{
    // The whole file is converted before the routine changes: a file that cannot be converted
    // imports nothing.
    CConvertHalvornRoutine converter;
    bool converted = false;
    QString error;
    // Running out of memory during the conversion becomes an ordinary failure with its own text.
    // Nothing in the routine has changed at this point.
    try {
        converted = converter.Convert(path);
        error = converter.GetError();
    } catch (const std::bad_alloc &) {
        error = QStringLiteral("There is not enough memory to read \"%1\".").arg(path);
    }
    Prompts &prompts = Prompts::current();
    if (!converted) {
        LOG_EVENT(2, QStringLiteral("Foreign routine '%1' not imported: %2").arg(path, error),
                  QStringLiteral("CCommandListCtrl::ImportForeignRoutine"));
        if (!error.isEmpty())
            prompts.messageBox(error, Prompts::Buttons::Ok, Prompts::Icon::Error);
        prompts.messageBox(IDS_FAILED_TO_LOAD_SCRIPT, Prompts::Buttons::Ok, Prompts::Icon::Error);
        return false;
    }

    int insertAt = -1;
    if (insert) {
        insertAt = GetSelectedStepCount() > 0 ? m_selectedRows.first() : GetStepCount();
    } else {
        DeleteAllSteps();
        m_strFileName = ImportedRoutineFileName(path);
        m_bFileNameFromImport = true;
    }
    // Converted steps are this version's already: no legacy replacement.
    for (std::unique_ptr<CCmdObject> &step : converter.GetCommandList())
        InsertCommand(std::move(step), insert ? insertAt++ : -1);
    // Only a replaced routine takes the converted bitplane names, a new identity and a new current
    // step; after an insert the routine keeps its own. Importing the same file twice gives two
    // different identities.
    if (!insert) {
        SetBitplaneNames(converter.GetBitplaneNames());
        m_strRoutineId = CreateUUID();
        m_nCurrentStep = NextEnabledStep(0);
    }
    SetModified(insert);
    // InsertCommand does not renumber the rows behind it, so the numbers are written once, after
    // the last step is in and before the views are told to read the rows.
    RenumberSteps();
    emit rowsChanged();
    ResetAllSteps();
    return true;
}
