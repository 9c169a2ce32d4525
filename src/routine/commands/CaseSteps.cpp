/*
 * Runs the routine steps that work on cases: storing the view's image, and creating, opening and
 * closing cases. Each Execute fetches the shell afresh from StepServices, asks it for the database
 * work and then posts one completion or cancellation to the window it was given; the returned 0
 * carries no result. The open step is the one that keeps data, a list of case ids. Its edit
 * empties the list, and an empty list tells the next run to adopt the cases open at that moment.
 * The list is stored in the routine file behind the base record.
 */
#include "routine/commands/CaseSteps.h"

#include "libs/imaging/ImageInfo.h"
#include "libs/measures/Measure.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"

#include <algorithm>

namespace {

// The main window's command that shows the case database explorer.

const QString kOpenCaseInstruction = QStringLiteral("Edit custom ProgramCommand");

// A null shell counts as not logged on, so once this has returned true the caller can use the
// shell without a null test of its own.
bool loggedOn(const IStepShell *shell)
{
    return shell && shell->IsDatabaseLoggedOn();
}

} // namespace

LUMAXIS_IMPLEMENT_STEP(CCmdSaveImageInCase, CCmdObject, 0, 1080)
LUMAXIS_IMPLEMENT_STEP(CCmdNewCase, CCmdObject, 0, 1050)
LUMAXIS_IMPLEMENT_STEP(CCmdOpenCase, CCmdObject, 0, 1070)
LUMAXIS_IMPLEMENT_STEP(CCmdCloseCases, CCmdObject, 0, 1090)

CCmdSaveImageInCase::CCmdSaveImageInCase()
    : CCmdObject(IDS_SAVE_TO_CASE, QString(), 0)
{
}

int CCmdSaveImageInCase::Execute(platform::WindowHandle notify)
{
    IStepShell *shell = StepServices::Shell();
    IStepView *view = StepServices::View();
    const bool database = shell && shell->HasDatabase();
    // The count is asked for only behind a logged-on database and is 0 otherwise, so a missing
    // shell, database or logon leads to the same message as having no open case.
    const int openCases = database && shell->IsDatabaseLoggedOn() ? shell->GetOpenCaseCount() : 0;
    if (openCases == 1 && view) {
        // A view that has no image cancels the step without a message.
        if (const CImageInfo *image = view->GetImageForProcessing()) {
            // Stands in when there is no document: the image is then stored with an empty
            // measurement list.
            static const IStepShell::MeasureList noMeasures;
            const IStepDocument *document = StepServices::Document();
            const CImageInfo copy(*image);
            // A refused store has been reported by the database; the run stops there.
            if (shell->StoreImageInOpenCase(copy, document ? document->GetMeasureList() : noMeasures)) {
                PostCmdCompleted(notify);
                return 0;
            }
        }
        PostCmdCancelled(notify);
        return 0;
    }
    if (openCases < 2) {
        // The shell's own word for a case goes into the message in lower case; "case" replaces it
        // when there is no database or the word is empty.
        QString word = database ? shell->GetCaseWord().toLower() : QString();
        if (word.isEmpty())
            word = QStringLiteral("case");
        platform::Prompts::current().messageBox(platform::formatString(IDS_NO_CASE_OPEN, qUtf8Printable(word)),
                                                platform::Prompts::Buttons::Ok, platform::Prompts::Icon::Error);
    } else {
        platform::Prompts::current().messageBox(IDS_MULTIPLE_CASES_OPEN, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Error);
    }
    PostCmdCancelled(notify);
    return 0;
}

int CCmdSaveImageInCase::GetCategory() const
{
    return CategoryProgram;
}

CCmdNewCase::CCmdNewCase()
    : CCmdObject(IDS_NEW_CASE, QString(), 0)
{
}

int CCmdNewCase::Execute(platform::WindowHandle notify)
{
    IStepShell *shell = StepServices::Shell();
    if (!loggedOn(shell)) {
        platform::Prompts::current().messageBox(casesteps::NoDatabaseText());
        PostCmdCancelled(notify);
        return 0;
    }
    int folder = -1;
    // The folder comes first: when GetNewCaseFolder returns false, CreateNewCase is not called.
    // Only a result above 0 counts as a new case; 0 or a negative one cancels the step.
    if (shell->GetNewCaseFolder(folder) && shell->CreateNewCase(folder) > 0)
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdNewCase::GetCategory() const
{
    return CategoryProgram;
}

CCmdOpenCase::CCmdOpenCase()
    : CCmdObject(IDS_OPEN_CASE, QString(), 0)
{
}

CCmdOpenCase::~CCmdOpenCase()
{
    // The QPointer turns null when the box is destroyed elsewhere, so this deletes a box that
    // still exists or does nothing.
    delete m_pBox.data();
}

void CCmdOpenCase::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    platform::RecordFields fields = Fields(archive);
    fields.version(2);
    QList<qint32> ids;
    if (!fields.since(2)) {
        // Version 1 held the framework's list of longs: its count is checked against the bytes left.
        const quint64 count = archive.readCount();
        ids.reserve(qsizetype(count));
        for (quint64 i = 0; i < count; ++i)
            ids.append(archive.readLong());
        m_caseIds = ids;
        return;
    }
    // Version 2: a version word of the list, its 64-bit count, the ids. Nothing is reserved on the
    // count's word: a damaged count ends at the end of the data.
    qint64 count = m_caseIds.size();
    // The count is checked before the loop uses it. A stored -1 throws with "a list of -1 case
    // ids"; unchecked, it would skip the loop and give a step that looks empty.
    fields.version(1).field(count, [](qint64 stored) {
        if (stored < 0 || quint64(stored) > platform::Archive::maxCount)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("a list of %1 case ids").arg(stored));
    });
    for (qint64 i = 0; i < count; ++i) {
        // One loop serves both directions: on storing, id holds the value to write; on loading it
        // starts at 0 and is filled in. The ids gather in a local list, so an exception halfway
        // leaves m_caseIds as it was.
        qint32 id = fields.isStoring() ? m_caseIds[i] : 0;
        fields.field(id);
        ids.append(id);
    }
    m_caseIds = ids;
}

QStringList CCmdOpenCase::Dump() const
{
    QStringList ids;
    for (qint32 id : m_caseIds)
        ids << QString::number(id);
    // The + binds tighter than <<, so a single line is appended: ids 4 and 9 give "cases=4,9", an
    // empty list gives "cases=".
    return CCmdObject::Dump() << QStringLiteral("cases=") + ids.join(QLatin1Char(','));
}

QString CCmdOpenCase::GetParameterText() const
{
    QStringList ids;
    for (qint32 id : m_caseIds)
        ids << QString::number(id);
    return ids.join(QStringLiteral(", "));
}

bool CCmdOpenCase::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdOpenCase::EditOnImage(platform::WindowHandle notify)
{
    IStepShell *shell = StepServices::Shell();
    if (!shell || !shell->IsDatabaseLoggedOn()) {
        platform::Prompts::current().messageBox(casesteps::NoDatabaseText());
        EndEdit(false, 0);
        return;
    }
    // Cleared only after the logon test, so an edit refused for want of a database keeps the
    // earlier ids.
    m_caseIds.clear();
    stepprotocol::SendCommand(ID_DATABASE_EXPLORER);
    // The box answers the step list itself.
    delete m_pBox.data();
    m_pBox = new CConfirmStepExecutedDlg(notify, kOpenCaseInstruction, QString());
}

CConfirmStepExecutedDlg *CCmdOpenCase::GetConfirmBox() const
{
    return m_pBox.data();
}

int CCmdOpenCase::Execute(platform::WindowHandle notify)
{
    IStepShell *shell = StepServices::Shell();
    if (!loggedOn(shell)) {
        platform::Prompts::current().messageBox(casesteps::NoDatabaseText());
        PostCmdCompleted(notify);
        return 0;
    }
    // Stays true when the list is empty, because adopting cases that are already open opens
    // nothing.
    bool opened = true;
    QList<qint32> ids = m_caseIds;
    if (ids.isEmpty()) {
        // A step left empty by its edit takes the cases the user opened meanwhile.
        const QList<int> open = shell->GetOpenCaseIds();
        ids = QList<qint32>(open.begin(), open.end());
        // Keeping the adopted ids makes later runs open these same cases. If no case is open, the
        // list stays empty and the next run looks again.
        m_caseIds = ids;
    } else {
        // OpenCase stands to the left of && so that it is called for each id even after a refusal:
        // with ids 4, 9 and 12 and 9 refused, 12 is still opened and the flag ends false.
        for (qint32 id : std::as_const(ids))
            opened = shell->OpenCase(id) && opened;
    }
    // Sorting comes after the loop, so this run still used the stored order. From here on the step
    // holds its ids ascending: 9, 4 becomes 4, 9, and the next run opens 4 first.
    std::sort(m_caseIds.begin(), m_caseIds.end());
    std::sort(ids.begin(), ids.end());
    if (m_caseIds == ids)
        SetConfigured();
    if (opened)
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdOpenCase::GetCategory() const
{
    return CategoryProgram;
}

namespace casesteps {

QString NoDatabaseText()
{
    return QStringLiteral("No database opened!");
}

} // namespace casesteps

CCmdCloseCases::CCmdCloseCases()
    : CCmdObject(IDS_CLOSE_CASES, QString(), 0)
{
}

int CCmdCloseCases::Execute(platform::WindowHandle notify)
{
    IStepShell *shell = StepServices::Shell();
    // The || keeps CloseAllCases from being called on a null shell or without a logon; the step
    // then completes.
    if (!loggedOn(shell) || shell->CloseAllCases())
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdCloseCases::GetCategory() const
{
    return CategoryProgram;
}
