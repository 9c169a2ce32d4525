/*
 * Carries out the steps that merge objects, hold the run for a manual edit, clear the bitplanes or
 * handle the view's copy of them. Execute returns 0 whatever happens; the outcome travels as a
 * message to the notify window. The merge, clear and copy steps fetch the view anew at each
 * execution and post their answer before returning, while the manual edit can hand notify to a box
 * and be tidied up later by OnExecuteFinished. Edits that ask for values work on the dialog's
 * copies and take them over on OK.
 */
#include "routine/commands/BitplaneEditSteps.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/PlaneOperations.h"
#include "libs/bitplanes/widgets/BitplaneOperations.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/Units.h"
#include "platform/Archive.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"
#include "routine/commands/StepSetupDialogs.h"

#include <cmath>
#include <memory>

namespace {


// Serves both as the merge step's initial variable name and as the fallback when a loaded record
// has none.
const QString kVariable = QStringLiteral("#CurrentBitplane");
const QString kNotAllMoved = QStringLiteral("Failed to move all objects to the assigned destination buffer(s)!");

struct Tool
{
    int command;
    int nameId;
};
// The position in this table is the tool number kept in m_nTool and written to the routine, so
// reordering the rows would change the tool of stored steps. The bound 7 in GetParameterText and
// GetToolCommand is the number of rows and has to follow it.
const Tool kTools[] = {{ID_BITPLANE_PEN, IDS_PEN_TOOL},
                       {ID_BITPLANE_LINE, IDS_LINE_TOOL},
                       {ID_BITPLANE_SQUARE, IDS_SQUARE_TOOL},
                       {ID_BITPLANE_FILL, IDS_FILL_TOOL},
                       {ID_BITPLANE_AREA, IDS_AREA_TOOL},
                       {ID_BITPLANE_ERASER, IDS_ERASER_TOOL},
                       {ID_BITPLANE_SELECT_AND_MOVE, IDS_SELECT_AND_MOVE_TOOL}};

// Makes a menu text fit for a sentence or a title: ampersands go, and one full stop at the end, so
// "&Pen." becomes "Pen".
QString withoutAmpersand(QString text)
{
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace

// The three copy steps name CMilCmdObject as their base although they derive from
// CBitplaneCopyStep, which carries no LUMAXIS_SERIAL of its own.
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneBinaryCombine, CMilCmdObject, 0, 540)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneEdit, CMilCmdObject, 0, 1170)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneClearAll, CMilCmdObject, 0, 600)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneRetain, CMilCmdObject, 0, 1180)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneRestore, CMilCmdObject, 0, 1190)
LUMAXIS_IMPLEMENT_STEP(CCmdClearRetainedBitplanes, CMilCmdObject, 0, 1200)

// ---- Merge

CCmdBitplaneBinaryCombine::CCmdBitplaneBinaryCombine()
    : CMilCmdObject(IDS_BITPLANE_STEP_MERGE_OBJECTS_SPECIAL, QString(), 0)
{
    m_strVariableName = kVariable;
    m_dVariableValue = 1.0;
}

void CCmdBitplaneBinaryCombine::serialize(platform::Archive &archive)
{
    // The base part of the record comes first, in both directions; it also brings back the
    // variable name tested at the end.
    CMilCmdObject::serialize(archive);
    qint32 reserved = 0; // written as 0, passed over when read
    // The order of this chain is the layout of the stored record. Destination 1 stands near the
    // front and destinations 2 to 5 after the object count, so tidying them into one loop would
    // misread existing routines.
    Fields(archive)
        .version(2)
        .field(m_nSource)
        .field(m_destinations[0])
        .field(reserved)
        .field(m_dXDistance)
        .field(m_dYDistance)
        .field(m_strUnit)
        .field(m_dThirdDistance)
        .field(m_nObjectCount)
        .field(m_destinations[1])
        .field(m_destinations[2])
        .field(m_destinations[3])
        .field(m_destinations[4]);
    if (!archive.isStoring() && m_strVariableName.isEmpty())
        m_strVariableName = kVariable;
}

QStringList CCmdBitplaneBinaryCombine::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource)
                                 << QStringLiteral("destinations=%1,%2,%3,%4,%5")
                                        .arg(m_destinations[0])
                                        .arg(m_destinations[1])
                                        .arg(m_destinations[2])
                                        .arg(m_destinations[3])
                                        .arg(m_destinations[4])
                                 << QStringLiteral("xDistance=%1").arg(m_dXDistance)
                                 << QStringLiteral("yDistance=%1").arg(m_dYDistance)
                                 << QStringLiteral("unit=") + m_strUnit
                                 << QStringLiteral("thirdDistance=%1").arg(m_dThirdDistance)
                                 << QStringLiteral("objectCount=%1").arg(m_nObjectCount);
}

QString CCmdBitplaneBinaryCombine::GetParameterText() const
{
    using bitplanesteps::PlaneName;
    // The arguments must match the placeholders of IDS_MERGE_TEXT in number, order and type: six
    // UTF-8 names, two doubles and an int. The compiler cannot check this, as the format comes
    // from the string table.
    return QString::asprintf(qUtf8Printable(platform::loadString(IDS_MERGE_TEXT)), qUtf8Printable(PlaneName(m_nSource)),
                             qUtf8Printable(PlaneName(m_destinations[0])), qUtf8Printable(PlaneName(m_destinations[1])),
                             qUtf8Printable(PlaneName(m_destinations[2])), qUtf8Printable(PlaneName(m_destinations[3])),
                             qUtf8Printable(PlaneName(m_destinations[4])), m_dXDistance, m_dYDistance, m_nObjectCount);
}

bool CCmdBitplaneBinaryCombine::Edit(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    CBitplaneBuffer *planes = view ? view->GetBitplaneBuffer() : nullptr;
    CImageInfo *image = view ? view->GetImage() : nullptr;
    if (!planes || !image) {
        // Nothing to preview on: the edit ends rather than leaving the list waiting.
        PostEditCancelled(notify);
        return false;
    }
    CBitplaneOpDlgCombine dialog(planes, view->GetWindow(), image);
    dialog.m_values.setNumber("source", m_nSource);
    dialog.m_destinations = m_destinations;
    // The dialog's unit: the step's when known, else the image's; then its report unit when that is
    // known and the unit so far is not.
    QString unit = m_strUnit;
    if (Units::GetUnitType(unit) < 0)
        unit = image->GetUnit();
    const QString report = Units::GetUnitName(Units::GetPrefferedUnit(Units::GetUnitType(unit)));
    if (Units::GetUnitType(unit) < 0 && Units::GetUnitType(report) >= 0)
        unit = report;
    // A step whose unit is known keeps it, so from and to are then equal; they can differ only
    // when the step's unit was unknown, with from negative. If to is negative as well, the
    // distances enter the dialog as they stand.
    const int from = Units::GetUnitType(m_strUnit);
    const int to = Units::GetUnitType(unit);
    auto convert = [&](double value) { return to >= 0 ? Units::ConvertValue(value, from, to, 1) : value; };
    dialog.m_dXDistance = convert(m_dXDistance);
    dialog.m_dYDistance = convert(m_dYDistance);
    dialog.m_dThirdDistance = convert(m_dThirdDistance);
    dialog.SetUnit(unit);
    dialog.m_nObjectCount = m_nObjectCount;
    // Until here only the dialog has been written to, so a cancelled edit leaves the step's values
    // unchanged.
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    m_nSource = dialog.m_values.number("source");
    // The distances come back in the dialog's unit, which may not be the one the step had, so they
    // and m_strUnit have to be taken over together.
    m_dXDistance = dialog.m_dXDistance;
    m_dYDistance = dialog.m_dYDistance;
    m_dThirdDistance = dialog.m_dThirdDistance;
    m_strUnit = dialog.GetUnit();
    m_nObjectCount = dialog.m_nObjectCount;
    m_destinations = dialog.m_destinations;
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdBitplaneBinaryCombine::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    CBitplaneBuffer *planes = view ? view->GetBitplaneBuffer() : nullptr;
    CImageInfo *image = view ? view->GetImage() : nullptr;
    if (!planes || !image) {
        PostCmdCancelled(notify);
        return 0;
    }
    // The values are matched to the structure by position: the third distance follows the X and Y
    // distances here, unlike in the stored record, where the unit comes between them.
    const BitplaneMergeValues values{m_nSource, m_destinations, m_dXDistance, m_dYDistance,
                                     m_dThirdDistance, m_strUnit, m_nObjectCount};
    int leftOver = 0;
    QString refusal;
    // RunOnPlanes supplies the operators and the reason for a refusal. The counter given to the
    // merge is the step's own member rather than a local, which lets the next execution in the run
    // go on from the destination reached.
    const bool done = planeoperations::RunOnPlanes(
        *planes, image,
        [&](CBitplaneOperators &operators) {
            return RunBitplaneMerge(operators, *image, values, m_dVariableValue, leftOver);
        },
        refusal);
    if (!done) {
        PostCmdCancelled(notify, refusal);
        return 0;
    }
    // Objects left over do not fail the step: the operator is told, and the step still shows its
    // destination and completes.
    if (leftOver > 0)
        platform::Prompts::current().messageBox(kNotAllMoved);
    // The range test guards the shift, which is undefined for a negative count. Destination 3, for
    // instance, adds mask 8 to the shown bitplanes.
    if (m_destinations[0] >= 0 && m_destinations[0] < 16)
        view->AddBitplanesToSelection(1 << m_destinations[0]);
    view->UpdateDisplay(nullptr, 0);
    PostCmdCompleted(notify);
    return 0;
}

bool CCmdBitplaneBinaryCombine::ResetForRun()
{
    // Without this a second run would start at the destination where the previous run ended
    // instead of at destination 1.
    m_dVariableValue = 1.0;
    return true;
}

int CCmdBitplaneBinaryCombine::GetCategory() const
{
    return CategoryBitplaneOperators;
}

// ---- Manual edit

CCmdBitplaneEdit::CCmdBitplaneEdit()
    : CMilCmdObject(IDS_BITPLANE_STEP_EDIT_BITPLANES_MANUALLY, QString(), 0)
{
}

CCmdBitplaneEdit::~CCmdBitplaneEdit()
{
    // The QPointer is null once the box has been destroyed elsewhere, and deleting null does
    // nothing.
    delete m_pBox.data();
}

void CCmdBitplaneEdit::serialize(platform::Archive &archive)
{
    // The base class has to be read first, since the branch for older records takes the
    // instruction from the m_strComment it loads.
    CMilCmdObject::serialize(archive);
    platform::RecordFields fields = Fields(archive);
    fields.version(2).field(m_nTool).field(m_nBitplane);
    if (fields.since(2)) {
        fields.field(m_strInstruction);
    } else {
        // Older routines kept the instruction as the comment.
        m_strInstruction = m_strComment;
        // The text has moved to m_strInstruction; left here, it would remain as a comment too and
        // be stored twice at the next save.
        m_strComment.clear();
    }
}

QStringList CCmdBitplaneEdit::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("tool=%1").arg(m_nTool) << QStringLiteral("bitplane=%1").arg(m_nBitplane)
                                 << QStringLiteral("instruction=") + m_strInstruction;
}

QString CCmdBitplaneEdit::GetParameterText() const
{
    // A tool number outside the table is shown as unknown instead of being used as an index.
    const int nameId = m_nTool >= 0 && m_nTool < 7 ? kTools[m_nTool].nameId : IDS_UNKNOWN;
    // The instruction is appended after formatting, not put into the format, so a percent sign
    // typed by the operator stays plain text.
    return QString::asprintf(qUtf8Printable(platform::loadString(IDS_EDIT_USING)),
                             qUtf8Printable(bitplanesteps::PlaneName(m_nBitplane)),
                             qUtf8Printable(withoutAmpersand(platform::loadString(nameId))))
           + QStringLiteral(", ") + m_strInstruction;
}

bool CCmdBitplaneEdit::Edit(platform::WindowHandle notify)
{
    CSetBitplaneOperatorDlg dialog;
    dialog.m_nTool = m_nTool;
    // The dialog selects bitplanes by mask while the step keeps an index, so the value is
    // converted on the way in and again on the way out.
    dialog.m_nBitplaneMask = CBitplaneBuffer::GetBitplaneFromIndex(m_nBitplane);
    dialog.m_strInstruction = m_strInstruction;
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    m_nTool = dialog.m_nTool;
    // A negative index means the mask does not stand for a bitplane; the step then keeps the one
    // it had, while the tool and instruction are still taken over.
    const int index = CBitplaneBuffer::GetIndexFromBitplaneCombination(dialog.m_nBitplaneMask);
    if (index >= 0)
        m_nBitplane = index;
    m_strInstruction = dialog.m_strInstruction;
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdBitplaneEdit::GetToolCommand(int tool) const
{
    return tool >= 0 && tool < 7 ? kTools[tool].command : 0;
}

int CCmdBitplaneEdit::GetBitplaneCommand() const
{
    // The commands of the bitplanes are numbered in sequence, so bitplane 5 is
    // ID_ACTIVE_BITPLANE_FIRST + 5. The range is not tested here: a caller has to do it first, as
    // Execute does.
    return ID_ACTIVE_BITPLANE_FIRST + m_nBitplane;
}

int CCmdBitplaneEdit::Execute(platform::WindowHandle notify)
{
    // With an unknown tool the command is 0 and neither the bitplane nor the tool is changed, but
    // the operator is still asked to confirm. Otherwise the bitplane is made active before the
    // tool.
    const int command = GetToolCommand(m_nTool);
    if (command != 0) {
        // A bitplane outside 0..15 would name another command: only a real one is chosen.
        if (m_nBitplane >= 0 && m_nBitplane < 16)
            stepprotocol::SendCommand(GetBitplaneCommand());
        stepprotocol::SendCommand(command);
    }
    // Set by an earlier box of the same run: the tool is still made current, but the run goes on
    // without waiting.
    if (m_bSkipConfirmation) {
        PostCmdCompleted(notify);
        return 0;
    }
    // Assigning to a QPointer does not delete what it pointed to, so a box left from an earlier
    // execution is deleted before the new one takes its place.
    delete m_pBox.data();
    // Nothing is posted on this path. The box receives notify, and the run waits for the
    // operator's answer there.
    m_pBox = new CConfirmStepExecutedDlg(notify, m_strInstruction,
                                         withoutAmpersand(platform::loadString(IDS_EDIT_BITPLANE_TOOLS)));
    return 0;
}

void CCmdBitplaneEdit::OnExecuteFinished()
{
    // There is no box when the confirmation was skipped or the box is already gone;
    // m_bSkipConfirmation then keeps its value.
    if (!m_pBox)
        return;
    // The tick has to be read before the box is deleted on the next line.
    m_bSkipConfirmation = m_pBox->IsDontShowAgainChecked();
    delete m_pBox.data();
    m_pBox.clear();
}

bool CCmdBitplaneEdit::ResetForRun()
{
    // The operator's wish not to be asked again lasts for one run; the next run shows the box
    // again.
    m_bSkipConfirmation = false;
    return true;
}

int CCmdBitplaneEdit::GetCategory() const
{
    return CategoryBitplaneOperators;
}

CConfirmStepExecutedDlg *CCmdBitplaneEdit::GetBox() const
{
    return m_pBox.data();
}


// ---- Clear all, the bitplane copy

CCmdBitplaneClearAll::CCmdBitplaneClearAll()
    : CMilCmdObject(IDS_BITPLANE_CLEAR_ALL, QString(), 0)
{
}

int CCmdBitplaneClearAll::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    // The view does the clearing itself, so this step needs neither its buffer nor its image and
    // does not test for them.
    view->OnClearAllBitplanes();
    PostCmdCompleted(notify);
    return 0;
}

int CCmdBitplaneClearAll::GetCategory() const
{
    return CategoryBitplaneOperators;
}

CBitplaneCopyStep::CBitplaneCopyStep(int nameId, Action action)
    : CMilCmdObject(nameId, QString(), 0)
    , m_action(action)
{
}

int CBitplaneCopyStep::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostCmdCancelled(notify);
        return 0;
    }
    // The constructor of the derived class has fixed the action; it is not stored in a record, so
    // the class alone decides what a loaded step does.
    switch (m_action) {
    case Action::Retain: view->RetainBitplanes(); break;
    case Action::Restore: view->RestoreBitplanes(); break;
    case Action::Clear: view->ClearRetainedBitplanes(); break;
    }
    PostCmdCompleted(notify);
    return 0;
}

bool CBitplaneCopyStep::Edit(platform::WindowHandle notify)
{
    // Answers the edit at once, without NotifyChanged, because no value of the step can have
    // changed.
    PostEditCompleted(notify);
    return true;
}

int CBitplaneCopyStep::GetCategory() const
{
    return CategoryBitplaneOperators;
}

CCmdBitplaneRetain::CCmdBitplaneRetain()
    : CBitplaneCopyStep(IDS_BITPLANE_STEP_COPY_ALL_BITPLANES_TO_BITPLANE_COPY, Action::Retain)
{
}

CCmdBitplaneRestore::CCmdBitplaneRestore()
    : CBitplaneCopyStep(IDS_BITPLANE_STEP_RESTORE_ALL_BITPLANES_FROM_BITPLANE_COPY, Action::Restore)
{
}

CCmdClearRetainedBitplanes::CCmdClearRetainedBitplanes()
    : CBitplaneCopyStep(IDS_BITPLANE_STEP_CLEAR_ALL_BITPLANES_IN_BITPLANE_COPY, Action::Clear)
{
}
