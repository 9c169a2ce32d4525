/*
 * Gives routine steps their shared behaviour: the base record in the routine file, default answers
 * to editing and running, and the messages that report how these ended. Answers are posted and
 * handled later, while the change notice is sent and its result returned to the caller. Edit and
 * Execute answer the window passed to them, but EndEdit and NotifyChanged use the stored one, so
 * SetNotifyWnd has to come before them. On loading, ReadStepObject has the archive create the step
 * by its class, and each class level then reads its part of the record, base first.
 */
#include "routine/commands/CmdObject.h"

#include "platform/Archive.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProtocol.h"

namespace {

// Folder texts of the categories 0..7.
constexpr int kCategoryNameIds[] = {
    IDS_CATEGORY_CAPTURE, IDS_CATEGORY_IMAGE_FILTERS, IDS_CATEGORY_THRESHOLD, IDS_CATEGORY_BITPLANE_OPERATORS,
    IDS_CATEGORY_MEASURE, IDS_CATEGORY_PROGRAM,       IDS_CATEGORY_EXECUTION, IDS_CATEGORY_STAGE};

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

LUMAXIS_IMPLEMENT_STEP(CCmdObject, platform::Serializable, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CMilCmdObject, CCmdObject, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdFlowObject, CCmdObject, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CStageCmdObject, CCmdObject, 0, stepcatalogue::NotInPalette)

CCmdObject::CCmdObject() = default;

// The text is looked up once, here, and kept. Since serialize leaves a non-empty name alone, a
// loaded step shows the string table's text even when the file holds a different one.
CCmdObject::CCmdObject(int nameId, const QString &comment, int descriptionId)
    : m_strName(platform::loadString(nameId))
    , m_strComment(comment)
    , m_nDescriptionId(descriptionId)
{
}

CCmdObject::CCmdObject(const QString &name, const QString &comment, int descriptionId)
    : m_strName(name)
    , m_strComment(comment)
    , m_nDescriptionId(descriptionId)
{
}

CCmdObject::~CCmdObject() = default;

void CCmdObject::serialize(platform::Archive &archive)
{
    // A concrete class has its own name already; only a bare step takes the stored one.
    QString name = m_strName;
    platform::RecordFields fields = Fields(archive);
    // The order of the calls is the order in the file and cannot be changed. A version 1 record
    // ends after these four fields; version 2 adds the variable name, version 3 the breakpoint and
    // enabled flags.
    fields.version(RecordVersion).field(name).field(m_strComment).field(m_bConfigured).field(m_bAlwaysEdit);
    if (!fields.isStoring() && m_strName.isEmpty())
        m_strName = name;
    if (fields.since(2))
        fields.field(m_strVariableName);
    if (fields.since(3)) {
        fields.field(m_bBreakpoint).field(m_bEnabled);
    } else {
        // Records before version 3 lack both flags, so the step gets the values of a new one,
        // whatever the object held before.
        m_bBreakpoint = false;
        m_bEnabled = true;
    }
    // A window handle has no meaning in a file. A loaded step starts without one, and its change
    // notices go nowhere until SetNotifyWnd is called.
    if (!fields.isStoring())
        m_pNotifyWnd = {};
}

QStringList CCmdObject::Dump() const
{
    return {
        QStringLiteral("class=") + QLatin1String(classInfo().name),
        QStringLiteral("name=") + m_strName,
        QStringLiteral("comment=") + m_strComment,
        QStringLiteral("configured=") + flag(m_bConfigured),
        QStringLiteral("alwaysEdit=") + flag(m_bAlwaysEdit),
        QStringLiteral("variable=") + m_strVariableName,
        QStringLiteral("breakpoint=") + flag(m_bBreakpoint),
        QStringLiteral("enabled=") + flag(m_bEnabled),
    };
}

bool CCmdObject::ResetForRun()
{
    // Only the value belongs to the run; the variable's name is a setting and stays.
    m_dVariableValue = 0.0;
    return true;
}

QString CCmdObject::GetRunWarning() const
{
    return {};
}

QString CCmdObject::GetName() const
{
    return m_strName;
}

QString CCmdObject::GetDisplayName() const
{
    // Goes through the virtual GetName, so a class that overrides the name changes this text with
    // it.
    return GetName();
}

QString CCmdObject::GetParameterText() const
{
    return {};
}

void CCmdObject::SetComment(const QString &comment)
{
    m_strComment = comment;
}

QString CCmdObject::GetComment() const
{
    return m_strComment;
}

bool CCmdObject::Edit(platform::WindowHandle notify)
{
    // The notice goes to the stored window and is handled before the completion is posted to
    // notify, so a listener learns of the change before the end of the edit.
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

void CCmdObject::OnEditCompleted()
{
}

int CCmdObject::Execute(platform::WindowHandle notify)
{
    PostCmdCancelled(notify, QStringLiteral("This kind of step cannot be run."));
    return 0;
}

void CCmdObject::OnExecuteFinished()
{
}

platform::WindowHandle CCmdObject::GetNotifyWnd() const
{
    return m_pNotifyWnd;
}

void CCmdObject::SetNotifyWnd(platform::WindowHandle notify)
{
    m_pNotifyWnd = notify;
}

bool CCmdObject::NeedsInteractiveEdit() const
{
    return false;
}

void CCmdObject::EditOnImage(platform::WindowHandle notify)
{
    // Edit answers the window itself, so no answer is added here and its result is dropped.
    Edit(notify);
}

// Answers the stored window, which must have been set before. A cancelled edit does not mark the
// step configured and drops wParam; values the edit has already changed are not put back here.
void CCmdObject::EndEdit(bool ok, int wParam)
{
    if (ok) {
        NotifyChanged();
        PostEditCompleted(m_pNotifyWnd, wParam);
    } else {
        PostEditCancelled(m_pNotifyWnd);
    }
}

bool CCmdObject::IsConfigured() const
{
    return m_bConfigured;
}

void CCmdObject::SetConfigured()
{
    m_bConfigured = true;
}

bool CCmdObject::IsBreakpoint() const
{
    return m_bBreakpoint;
}

void CCmdObject::SetBreakpoint(bool breakpoint)
{
    m_bBreakpoint = breakpoint;
}

bool CCmdObject::IsAlwaysEdit() const
{
    return m_bAlwaysEdit;
}

void CCmdObject::SetAlwaysEdit(bool alwaysEdit)
{
    m_bAlwaysEdit = alwaysEdit;
}

bool CCmdObject::IsEnabled() const
{
    return m_bEnabled;
}

void CCmdObject::SetEnabled(bool enabled)
{
    m_bEnabled = enabled;
}

QString CCmdObject::GetOperatorText(int index) const
{
    switch (index) {
    case 0:
        return QStringLiteral("=");
    case 1:
        return QStringLiteral("<");
    case 2:
        return QStringLiteral(">");
    case 3:
        return QStringLiteral("<>");
    default:
        return QStringLiteral("Unknown!");
    }
}

int CCmdObject::GetCategory() const
{
    // A class without an override of its own is filed under "Capture".
    return CategoryCapture;
}

QString CCmdObject::GetDescription() const
{
    // An id of 0 means there is no description. CCmdNewCase passes 0, for example, so its
    // description is its name, the text of IDS_NEW_CASE.
    return m_nDescriptionId != 0 ? platform::loadString(m_nDescriptionId) : GetName();
}

qint64 CCmdObject::NotifyChanged()
{
    // Set ahead of the window test, so a step changed without a notify window counts as configured
    // too.
    m_bConfigured = true;
    if (m_pNotifyWnd.isNull())
        return 1;
    // The message carries this step's address, so it has to be sent: a posted one could be read
    // after the step is gone.
    return platform::MessageHub::instance().send(m_pNotifyWnd, stepprotocol::StepChanged,
                                                 platform::MessageParam(this), qint64(0));
}

QString CCmdObject::GetCategoryName(int category)
{
    // The table is indexed by the category value and must keep the enum's order: 5,
    // CategoryProgram, gives IDS_CATEGORY_PROGRAM. Raising CategoryCount without adding a table
    // entry would let an index past the end through this test.
    if (category < 0 || category >= CategoryCount)
        return {};
    return platform::loadString(kCategoryNameIds[category]);
}

void CCmdObject::PostCmdCompleted(platform::WindowHandle window, qint64 wParam, qint64 lParam)
{
    platform::MessageHub::instance().post(window, stepprotocol::CmdCompleted(), wParam, lParam);
}

void CCmdObject::PostCmdCancelled(platform::WindowHandle window, const QString &reason)
{
    stepprotocol::PostCmdCancelled(window, reason);
}

void CCmdObject::PostCmdGoto(platform::WindowHandle window, int row)
{
    // The row to continue at travels in the first parameter; the second is always 0.
    platform::MessageHub::instance().post(window, stepprotocol::CmdGoto(), qint64(row), qint64(0));
}

void CCmdObject::PostEditCompleted(platform::WindowHandle window, qint64 wParam)
{
    platform::MessageHub::instance().post(window, stepprotocol::EditCompleted(), wParam, qint64(0));
}

void CCmdObject::PostEditCancelled(platform::WindowHandle window)
{
    platform::MessageHub::instance().post(window, stepprotocol::EditCancelled(), qint64(0), qint64(0));
}

platform::RecordFields CCmdObject::Fields(platform::Archive &archive)
{
    // Each call makes a new object, so every class level has its own version: a stored
    // CCmdOpenCase carries the base's 3 and then its own 2.
    return platform::RecordFields(archive, MaxTextLength);
}

// ---- CCmdFlowObject

CCmdFlowObject::CCmdFlowObject()
{
    m_strVariableName.clear();
    m_dVariableValue = 0.0;
}

CCmdFlowObject::CCmdFlowObject(int nameId, const QString &comment, int descriptionId)
    : CCmdObject(nameId, comment, descriptionId)
{
    m_strVariableName.clear();
    m_dVariableValue = 0.0;
}

void CCmdFlowObject::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    // This level has no fields, but its version word must still be read, or a class that calls
    // this before its own fields would start reading them too early.
    Fields(archive).version(1);
}

int CCmdFlowObject::GetCategory() const
{
    return CategoryExecution;
}

// ---- CStageCmdObject

CStageCmdObject::CStageCmdObject()
    : CCmdObject(IDS_STAGE, QString(), 0)
{
}

// A derived stage step calls CCmdObject::serialize instead of this one; going through here would
// put an extra version word into its record and shift what follows.
void CStageCmdObject::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(2);
}

int CStageCmdObject::GetCategory() const
{
    return CategoryStage;
}

std::unique_ptr<CCmdObject> ReadStepObject(platform::Archive &archive)
{
    // Has to be set before the read, so that a reference to an earlier object throws instead of
    // giving two owners to one step. It is not switched back here.
    archive.setRefuseBackReferences(true);
    // The caller becomes the owner of the new object at once; the null object gives an empty
    // pointer, which the caller has to test for.
    return std::unique_ptr<CCmdObject>(archive.readObject<CCmdObject>());
}
