/*
 * Implements five measurement steps that a routine can store, show as text, edit and run. An edit
 * copies the step's values into a dialog and takes them back only when the dialog is accepted,
 * then reports the change. A run fetches the active document through StepServices and reports its
 * outcome by a message to the notify window, not by its return value, which is 0 on success and
 * failure alike. The field, object and relative area steps report before they return; the
 * interactive and point counting steps return first and are completed later by the operator's
 * action.
 */
#include "routine/commands/MeasureSteps.h"

#include "measure/BitplaneMeasureSetup.h"
#include "measure/PointCountingSettingsPage.h"
#include "platform/Archive.h"
#include "platform/FieldDump.h"
#include "platform/MessageHub.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/BitplaneSteps.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProgress.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"
#include "routine/commands/StepSetupDialogs.h"
#include "settings/PointCountingSettings.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace {

// The answer of a measurement made by the document: a failure carries its reason to the step list.
void postMeasured(platform::WindowHandle notify, bool done)
{
    // Object and relative area steps share this ending: success posts the completed message with
    // two zero parameters, failure goes out as a cancellation with a text from the string table.
    if (done)
        platform::MessageHub::instance().post(notify, stepprotocol::CmdCompleted(), qint64(0), qint64(0));
    else
        stepprotocol::PostCmdCancelled(notify, platform::loadString(IDS_BITPLANE_MEASUREMENT_FAILED));
}

// The first %s takes the bitplane names and the second the feature names; featureText passes both
// as UTF-8, so a changed format must keep two %s in this order.
const QString kFeatureListFormat = QStringLiteral("On %s measure: %s");

// The names of the set bits of a mask, joined by ", ".
QString planeList(quint32 mask)
{
    // Names come out in ascending bit order: mask 0x0005 has bits 0 and 2 set, which gives
    // PlaneName(0), a comma and PlaneName(2). An empty mask gives an empty string.
    QStringList names;
    // Bits above 15 are ignored, because a measurement mask covers 16 bitplanes even though the
    // parameter is 32 bits wide.
    for (int index = 0; index < 16; ++index)
        if (mask & (1u << index))
            names << bitplanesteps::PlaneName(index);
    return names.join(QStringLiteral(", "));
}

// N is taken from the settings array, so the field and object flags can share this code; the name
// function is passed in because each kind numbers its features separately.
template <std::size_t N>
QString featureList(const std::array<int, N> &flags, int count, QString (*name)(int))
{
    // The loop stops at the smaller of count and N, so a count larger than the array cannot read
    // past its end. Any nonzero flag counts as selected.
    QStringList names;
    for (int feature = 0; feature < count && feature < int(N); ++feature)
        if (flags[std::size_t(feature)])
            names << name(feature);
    return names.join(QStringLiteral(", "));
}

QString featureText(quint16 planes, const QString &features)
{
    // The UTF-8 buffers made by qUtf8Printable live until the end of the full expression, so they
    // have to be created inside the call and not kept in pointers beforehand.
    return QString::asprintf(qUtf8Printable(kFeatureListFormat), qUtf8Printable(planeList(planes)),
                             qUtf8Printable(features));
}

// The point-counting page in a sheet of its own, "Measurement settings".
class PointCountingSheet : public QDialog
{
public:
    // The page gets a reference to the caller's settings, but the caller takes the result from
    // page()->GetSettings() after the sheet has been accepted.
    explicit PointCountingSheet(const CPointCountingSettings &settings, QWidget *parent)
        : QDialog(parent)
        , m_page(new CPointCountingSettingsPage(settings))
    {
        setObjectName(QStringLiteral("PointCountingSheet"));
        setWindowTitle(QStringLiteral("Measurement settings"));
        auto *layout = new QVBoxLayout(this);
        // The page was created without a parent; adding it to the sheet's layout makes the sheet
        // its parent, so it is deleted with the sheet and page() is valid only as long as the
        // sheet lives.
        layout->addWidget(m_page);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // accept is virtual, so connecting to QDialog::accept still reaches the override below and
        // its validation.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(buttons);
    }
    void accept() override
    {
        // A page that fails validation keeps the sheet open. OnOK has to run before
        // QDialog::accept, because the caller reads the page's settings as soon as the modal run
        // returns.
        if (!m_page->Validate())
            return;
        m_page->OnOK();
        QDialog::accept();
    }
    CPointCountingSettingsPage *page() const { return m_page; }

private:
    CPointCountingSettingsPage *m_page;
};

} // namespace

namespace measuresteps {

// The one table behind the edit's choices, the displayed names and the tool commands. A new
// measure type needs only a row here and a matching array size, in this function and in the
// header.
const std::array<MeasureType, 18> &MeasureTypes()
{
    // The order of the rows is the order in the dialog, not the numeric order of the types: 21 and
    // 18 come last. Lookups compare the type value and never use the row index, so rows can be
    // moved, but a type value must stay unique because the first match wins.
    static const std::array<MeasureType, 18> types = {{
        {7, ID_MEASURE_LENGTH, "&Length"},
        {8, ID_MEASURE_PARALLEL, "&Parallel"},
        {10, ID_MEASURE_HORIZONTAL_DISTANCE, "&Horizontal distance"},
        {12, ID_MEASURE_VERTICAL_DISTANCE, "&Vertical distance"},
        {14, ID_MEASURE_CURVE, "&Curve"},
        {15, ID_MEASURE_AREA, "&Area and perimeter"},
        {16, ID_MEASURE_RADIUS, "&Radius"},
        {19, ID_MEASURE_ANGLE, "&Angle"},
        {23, ID_COUNT_OBJECTS, "Count &objects"},
        {27, ID_MEASURE_POLYGON, "&Polygon"},
        {29, ID_ASTM_E112_LINE_INTERCEPT, "ASTM-E112 (&line intercept)"},
        {31, ID_ASTM_E112_CIRCLE_INTERCEPT, "ASTM-E112 (&circle intercept)"},
        {32, ID_MEASURE_HARDNESS, "&Hardness"},
        {34, ID_WELD_S_MEASURE, "&Weld (S-measure)"},
        {35, ID_WELD_A_MEASURE, "We&ld (a-measure)"},
        {36, ID_WELD_FULL_MEASURE, "Weld (&Full measure)"},
        {21, ID_MEASURE_ADJUSTABLE_ANGLE, "A&djustable Angle"},
        {18, ID_MEASURE_CIRCLE, "Circle"},
    }};
    return types;
}

// Searches the table from the top, so the result does not depend on where a type stands. Type 29,
// for example, turns "ASTM-E112 (&line intercept)" into "ASTM-E112 (line intercept)".
QString MeasureTypeName(int type)
{
    for (const MeasureType &entry : MeasureTypes()) {
        if (entry.type == type) {
            QString name = QString::fromLatin1(entry.name);
            // The ampersands mark menu shortcuts and would show up as plain characters in the step
            // list and the operator's box.
            name.remove(QLatin1Char('&'));
            if (name.endsWith(QLatin1Char('.')))
                name.chop(1);
            return name;
        }
    }
    return QStringLiteral("Unknown");
}

} // namespace measuresteps

LUMAXIS_IMPLEMENT_STEP(CCmdInteractiveMeasure, CCmdObject, 0, 950)
LUMAXIS_IMPLEMENT_STEP(CCmdPointCountingMeasure, CCmdObject, 0, 960)
LUMAXIS_IMPLEMENT_STEP(CCmdFieldMeasure, CMilCmdObject, 0, 980)
LUMAXIS_IMPLEMENT_STEP(CCmdObjectMeasure, CMilCmdObject, 0, 970)
LUMAXIS_IMPLEMENT_STEP(CCmdRelativeBitplaneAreaMeasure, CMilCmdObject, 0, 990)

// ---- Interactive

CCmdInteractiveMeasure::CCmdInteractiveMeasure()
    : CCmdObject(QStringLiteral("Interactive measure"), QString(), 0)
{
}

CCmdInteractiveMeasure::~CCmdInteractiveMeasure()
{
    // QPointer turns null when the box has been destroyed elsewhere, so this deletes a box that
    // still exists and otherwise does nothing.
    delete m_pBox.data();
}

// The base class's data comes first, then a version number and the dialog values; changing this
// order changes the stored layout.
void CCmdInteractiveMeasure::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    platform::RecordFields fields = Fields(archive);
    m_values.fields(fields.version(2));
}

QStringList CCmdInteractiveMeasure::Dump() const
{
    return CCmdObject::Dump() << platform::DumpFields(m_values);
}

QString CCmdInteractiveMeasure::GetParameterText() const
{
    // Gives the type name, a semicolon and the instruction, such as "Length; " followed by the
    // instruction for type 7. Execute shows the same text in the operator's box.
    return QString::asprintf("%s; %s", qUtf8Printable(measuresteps::MeasureTypeName(m_values.measureType)),
                             qUtf8Printable(m_values.instruction));
}

// The dialog starts from the current values and is then given the selectable types, in table order
// and without ampersands. Cancelling leaves m_values as it was, and both outcomes are posted to
// the notify window.
bool CCmdInteractiveMeasure::Edit(platform::WindowHandle notify)
{
    CSetupInteractiveMeasurmentDlg dialog(m_values);
    for (const measuresteps::MeasureType &type : measuresteps::MeasureTypes())
        dialog.AddType(type.type, measuresteps::MeasureTypeName(type.type));
    if (platform::Prompts::current().runDialog(dialog) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    m_values = dialog.GetValues();
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdInteractiveMeasure::GetToolCommand() const
{
    // The type is stored in the step and the command is looked up at run time, so renumbered menu
    // commands do not affect stored steps.
    for (const measuresteps::MeasureType &type : measuresteps::MeasureTypes())
        if (type.type == m_values.measureType)
            return type.command;
    return 0;
}

// Starts the measuring tool and opens the operator's box, then returns without waiting. A type
// that is not in the table starts no tool, but the box still appears, so the step can be completed
// or cancelled.
int CCmdInteractiveMeasure::Execute(platform::WindowHandle notify)
{
    const int command = GetToolCommand();
    if (command != 0) {
        // The active tool is reset to 0 before the command starts the new one; without a document
        // only the reset is skipped and the command is still sent.
        if (IStepDocument *document = StepServices::Document())
            document->SetTool(0);
        stepprotocol::SendCommand(command);
    }
    // The operator measures; the box's OK completes the step, its Cancel cancels it.
    delete m_pBox.data();
    // The previous box is deleted first so that a repeated run leaves one box at most. The new one
    // receives the notify handle, through which it answers for this step.
    m_pBox = new CConfirmStepExecutedDlg(notify, GetParameterText(), QString());
    return 0;
}

int CCmdInteractiveMeasure::GetCategory() const
{
    return CategoryMeasure;
}

// ---- Point counting

CCmdPointCountingMeasure::CCmdPointCountingMeasure()
    : CCmdObject(QStringLiteral("Point counting"), QString(), 0)
{
}

// Nothing but a version number is added to the base data, since the grid and bitplanes belong to
// the application's settings and not to the step.
void CCmdPointCountingMeasure::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1);
}

// The text reflects the application's settings at the time of the call, so it changes for all
// point counting steps when one of them is edited. Without a shell or settings it is empty.
QString CCmdPointCountingMeasure::GetParameterText() const
{
    IStepShell *shell = StepServices::Shell();
    const CPointCountingSettings *settings = shell ? shell->GetPointCountingSettings() : nullptr;
    if (!settings)
        return QString();
    // The grid value is used for both directions: a value of 10 reads "Grid: 10x10".
    return QString::asprintf("Grid: %dx%d, Whole: %s, Half: %s", settings->m_nGridType, settings->m_nGridType,
                             qUtf8Printable(bitplanesteps::PlaneName(settings->m_nWholeCountBitplaneIndex)),
                             qUtf8Printable(bitplanesteps::PlaneName(settings->m_nHalfCountBitplaneIndex)));
}

// Edits the application's shared settings in place, through the pointer the shell returns. With no
// settings to edit, the edit counts as cancelled.
bool CCmdPointCountingMeasure::Edit(platform::WindowHandle notify)
{
    IStepShell *shell = StepServices::Shell();
    CPointCountingSettings *settings = shell ? shell->GetPointCountingSettings() : nullptr;
    if (!settings) {
        PostEditCancelled(notify);
        return false;
    }
    PointCountingSheet sheet(*settings, nullptr);
    if (platform::Prompts::current().runDialog(sheet) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    *settings = sheet.page()->GetSettings();
    // Saved straight after the assignment, because the step itself stores none of these values.
    settings->Save();
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdPointCountingMeasure::Execute(platform::WindowHandle notify)
{
    IStepDocument *document = StepServices::Document();
    // Without a document no count can start and nobody would answer later, so the step has to be
    // cancelled here or the run would keep waiting.
    if (!document) {
        PostCmdCancelled(notify);
        return 0;
    }
    // The count's measurement completes the step when the operator has finished.
    document->StartPointCounting(notify);
    return 0;
}

int CCmdPointCountingMeasure::GetCategory() const
{
    return CategoryMeasure;
}

// ---- Field

CCmdFieldMeasure::CCmdFieldMeasure()
    : CMilCmdObject(QStringLiteral("Field measure"), QString(), 0)
{
    // The variable name starts as "#Result" and can be changed in the edit. The measurement name
    // starts as a copy of the step's own name and is independent of it from then on.
    m_strVariableName = QStringLiteral("#Result");
    m_strMeasurementName = m_strName;
}

// The mask and name form a versioned record, and the feature settings follow it with a
// serialization of their own.
void CCmdFieldMeasure::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nBitplaneMask).field(m_strMeasurementName);
    m_fieldSettings.serialize(archive);
}

QStringList CCmdFieldMeasure::Dump() const
{
    QStringList flags;
    for (int flag : m_fieldSettings.m_bCalculate)
        flags << QString::number(flag);
    // The mask is written as four hexadecimal digits with leading zeros, so mask 5 appears as
    // 0x0005; the features appear as their raw flag values in index order.
    return CMilCmdObject::Dump() << QStringLiteral("bitplaneMask=0x%1").arg(m_nBitplaneMask, 4, 16, QLatin1Char('0'))
                                 << QStringLiteral("measurementName=") + m_strMeasurementName
                                 << QStringLiteral("features=") + flags.join(QLatin1Char(' '));
}

QString CCmdFieldMeasure::GetParameterText() const
{
    // The count of 18 is the number of field features offered for naming; featureList also limits
    // it to the array's size.
    return featureText(m_nBitplaneMask, featureList(m_fieldSettings.m_bCalculate, 18, FieldFeatureName));
}

// All four values travel through the page's public members and are copied back together, so a
// cancelled page changes none of them.
bool CCmdFieldMeasure::Edit(platform::WindowHandle notify)
{
    CSetupFieldMeasurementsPage page;
    page.m_nBitplaneMask = m_nBitplaneMask;
    page.m_settings = m_fieldSettings;
    page.m_strName = m_strMeasurementName;
    page.m_strVariable = m_strVariableName;
    if (platform::Prompts::current().runDialog(page) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    m_nBitplaneMask = page.m_nBitplaneMask;
    m_fieldSettings = page.m_settings;
    m_strMeasurementName = page.m_strName;
    m_strVariableName = page.m_strVariable;
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdFieldMeasure::Execute(platform::WindowHandle notify)
{
    IStepDocument *document = StepServices::Document();
    // The document writes the measured value straight into m_dVariableValue, the step's variable.
    // If there is no document the call is skipped and the variable keeps its earlier value.
    const bool ok = document
                    && document->FieldMeasure(m_strMeasurementName, &m_fieldSettings, m_nBitplaneMask, &m_dVariableValue);
    if (ok)
        PostCmdCompleted(notify);
    else
        PostCmdCancelled(notify);
    return 0;
}

int CCmdFieldMeasure::GetCategory() const
{
    return CategoryMeasure;
}

// ---- Objects

CCmdObjectMeasure::CCmdObjectMeasure()
    : CMilCmdObject(QStringLiteral("Object measure"), QString(), 0)
{
    m_strMeasurementName = m_strName;
}

// Same layout as the field step: base data, versioned mask and name, then the object settings.
void CCmdObjectMeasure::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nBitplaneMask).field(m_strMeasurementName);
    m_objectSettings.serialize(archive);
}

QStringList CCmdObjectMeasure::Dump() const
{
    QStringList flags;
    for (int flag : m_objectSettings.m_bCalculate)
        flags << QString::number(flag);
    return CMilCmdObject::Dump() << QStringLiteral("bitplaneMask=0x%1").arg(m_nBitplaneMask, 4, 16, QLatin1Char('0'))
                                 << QStringLiteral("measurementName=") + m_strMeasurementName
                                 << QStringLiteral("features=") + flags.join(QLatin1Char(' '));
}

QString CCmdObjectMeasure::GetParameterText() const
{
    // Works like the field step's text, but with up to 32 features and the object feature names.
    return featureText(m_nBitplaneMask, featureList(m_objectSettings.m_bCalculate, 32, ObjectFeatureName));
}

bool CCmdObjectMeasure::NeedsInteractiveEdit() const
{
    // Makes this step take its edit through EditOnImage, since its setup page needs an image; the
    // class has no Edit of its own.
    return true;
}

void CCmdObjectMeasure::EditOnImage(platform::WindowHandle)
{
    IStepView *view = StepServices::View();
    // The notify handle is not used here; the result is passed on through EndEdit. Without an
    // active view the page still runs, with a null image.
    EndEdit(SetupMeasurement(view ? view->GetImage() : nullptr) == 1, 0);
}

int CCmdObjectMeasure::Execute(platform::WindowHandle notify)
{
    IStepDocument *document = StepServices::Document();
    IStepView *view = StepServices::View();
    // The progress object is a local, so it exists for the whole measurement and ends when the
    // function returns. It must be created before ObjectMeasure is called.
    StepProgress progress(*this, view ? view->GetImage() : nullptr);
    const bool done = document && document->ObjectMeasure(m_strMeasurementName, &m_objectSettings, m_nBitplaneMask);
    postMeasured(notify, done);
    return 0;
}

int CCmdObjectMeasure::GetCategory() const
{
    return CategoryMeasure;
}

// Shows the page with the step's values and stores them back on OK. It posts no edit message
// itself; EditOnImage turns the returned 1 or 0 into the end of the edit.
int CCmdObjectMeasure::SetupMeasurement(CImageInfo *image)
{
    CSetupObjectMeasurementsPage page(image);
    page.m_nBitplaneMask = m_nBitplaneMask;
    page.m_settings = m_objectSettings;
    page.m_strName = m_strMeasurementName;
    if (platform::Prompts::current().runDialog(page) != QDialog::Accepted)
        return 0;
    m_nBitplaneMask = page.m_nBitplaneMask;
    m_objectSettings = page.m_settings;
    m_strMeasurementName = page.m_strName;
    NotifyChanged();
    return 1;
}

// ---- Relative area

CCmdRelativeBitplaneAreaMeasure::CCmdRelativeBitplaneAreaMeasure()
    : CMilCmdObject(QStringLiteral("Relative bitplane area"), QString(), 0)
{
    m_strMeasurementName = m_strName;
}

void CCmdRelativeBitplaneAreaMeasure::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    // The selection is stored as 16 separate flags and not as a mask, unlike in the field and
    // object steps.
    Fields(archive).version(1).field(m_nReferenceBitplane).field(m_selectedBitplanes).field(m_strMeasurementName);
}

QStringList CCmdRelativeBitplaneAreaMeasure::Dump() const
{
    QStringList flags;
    for (int flag : m_selectedBitplanes)
        flags << QString::number(flag);
    return CMilCmdObject::Dump() << QStringLiteral("referenceBitplane=%1").arg(m_nReferenceBitplane)
                                 << QStringLiteral("selected=") + flags.join(QLatin1Char(' '))
                                 << QStringLiteral("measurementName=") + m_strMeasurementName;
}

QString CCmdRelativeBitplaneAreaMeasure::GetParameterText() const
{
    // The flags are folded into a mask so that planeList can name them: entries 0 and 3 give 1 + 8
    // = 9, which names those two bitplanes.
    quint32 mask = 0;
    for (int i = 0; i < 16; ++i)
        if (m_selectedBitplanes[std::size_t(i)])
            mask |= 1u << i;
    // A negative reference must be caught before PlaneName, since it stands for the region of
    // interest and is no bitplane index.
    const QString reference =
        m_nReferenceBitplane < 0 ? QStringLiteral("ROI area") : bitplanesteps::PlaneName(m_nReferenceBitplane);
    return QString::asprintf("%s %s %s", qUtf8Printable(planeList(mask)), "relative to", qUtf8Printable(reference));
}

// The page carries the reference, the flags and the name; they are copied back together after OK
// and stay untouched on cancel.
bool CCmdRelativeBitplaneAreaMeasure::Edit(platform::WindowHandle notify)
{
    CSetupRelativeAreaMeasurePage page;
    page.m_nReference = m_nReferenceBitplane;
    page.m_selected = m_selectedBitplanes;
    page.m_strName = m_strMeasurementName;
    if (platform::Prompts::current().runDialog(page) != QDialog::Accepted) {
        PostEditCancelled(notify);
        return false;
    }
    m_nReferenceBitplane = page.m_nReference;
    m_selectedBitplanes = page.m_selected;
    m_strMeasurementName = page.m_strName;
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdRelativeBitplaneAreaMeasure::Execute(platform::WindowHandle notify)
{
    IStepDocument *document = StepServices::Document();
    // A missing document takes the same path as a failed measurement, so both are reported with
    // the measurement failure text.
    postMeasured(notify, document
                             && document->RelativeAreaMeasure(m_strMeasurementName, m_nReferenceBitplane,
                                                              m_selectedBitplanes));
    return 0;
}

int CCmdRelativeBitplaneAreaMeasure::GetCategory() const
{
    return CategoryMeasure;
}
