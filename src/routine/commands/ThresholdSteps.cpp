/*
 * Implements four routine steps that threshold the current image into bitplanes. Each keeps its
 * parameters in m_values: serialize stores them, Edit hands them to a dialog and takes them back
 * only on OK, and Execute passes them to the active view. The outcome travels only as a posted
 * answer, so each path through Edit and Execute must post one, or the routine would wait for ever.
 * The three manual steps ready the view with prepareImage before their dialog opens; the steps
 * with a single destination plane check it when they run, not when they are edited.
 */
#include "routine/commands/ThresholdSteps.h"

#include "libs/bitplanes/widgets/ThresholdDlgs.h"
#include "platform/Archive.h"
#include "platform/FieldDump.h"
#include "platform/ProfileStore.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepServices.h"
#include "view/ShowBitplanesDlg.h"

#include <algorithm>

namespace {

// Takes a zero-based plane index. Without a shell the name is empty, so a parameter text then
// simply lacks it.
QString displayName(int index)
{
    const IStepShell *shell = StepServices::Shell();
    return shell ? shell->GetBitplaneDisplayName(index) : QString();
}

int profileLimit(const char *section, const char *key, int fallback)
{
    return platform::ProfileStore::instance().readInt(QString::fromLatin1(section), QString::fromLatin1(key), fallback);
}

// Readies the view for a threshold dialog: no overlays or presentation filter, no measuring tool, a
// frozen image. Null without a view.
IStepView *prepareImage()
{
    // The view is asked for at each use and not kept, because the active view can change between
    // two edits.
    IStepView *view = StepServices::View();
    if (!view)
        return nullptr;
    view->DiscardOverlays();
    view->ResetPresentationFilter();
    if (IStepDocument *document = StepServices::Document())
        document->CancelTool();
    view->RedrawNow();
    // The first argument 1 freezes the image; the step list's GoLive passes 0 to let it run again.
    view->Freeze(1, 0);
    return view;
}

// A destination outside bitplanes 1..16 cannot be thresholded into: the operator is asked to choose one.
bool usableBitplane(int index)
{
    // The index is zero-based: 0 stands for bitplane 1 and 15 for bitplane 16, so 16 or -1 brings
    // up the message.
    if (index >= 0 && index <= 15)
        return true;
    platform::Prompts::current().messageBox(IDS_SELECT_A_BITPLANE, platform::Prompts::Buttons::Ok,
                                            platform::Prompts::Icon::Error);
    // The caller then posts "CmdCancelled" without a reason; the box above has already told the
    // operator why the run stops.
    return false;
}

} // namespace

LUMAXIS_IMPLEMENT_STEP(CCmdThresholdBW, CCmdObject, 0, 510)
LUMAXIS_IMPLEMENT_STEP(CCmdThresholdHLS, CCmdObject, 0, 500)
LUMAXIS_IMPLEMENT_STEP(CCmdThresholdRGB, CCmdObject, 0, 490)
LUMAXIS_IMPLEMENT_STEP(CCmdAutoThresholdBW, CCmdObject, 0, 520)

// ---- CCmdThresholdBW

CCmdThresholdBW::CCmdThresholdBW()
    : CCmdObject(IDS_THRESHOLD_INTENSITY, QString(), 0)
{
    // A new step thresholds into plane 0 alone. All 16 planes get the high level 128, so a plane
    // enabled later starts from it too.
    m_values.enabled[0] = 1;
    m_values.high.fill(128);
}

void CCmdThresholdBW::serialize(platform::Archive &archive)
{
    // The base part comes first in the record. This order, and that of the fields below, is the
    // stored layout: swapping two entries would read existing records into the wrong members.
    CCmdObject::serialize(archive);
    IntensityThresholdParams &v = m_values;
    // The dialog state belongs to the step and not to its values, so it is listed here after the
    // three arrays.
    Fields(archive).version(1).field(v.low).field(v.high).field(v.enabled).field(m_nDialogState);
}

QStringList CCmdThresholdBW::Dump() const
{
    QStringList fields = CCmdObject::Dump();
    // Lists all 16 planes, disabled ones included, so the dump has the same number of lines for
    // every step. Plane 0 enabled with levels 10 to 128 gives "bitplane0=1,10-128".
    for (std::size_t i = 0; i < 16; ++i)
        fields << QStringLiteral("bitplane%1=%2,%3-%4").arg(i).arg(m_values.enabled[i]).arg(m_values.low[i]).arg(m_values.high[i]);
    return fields << QStringLiteral("dialogState=%1").arg(m_nDialogState);
}

void CCmdThresholdBW::SetThreshold(int index, int enabled, int low, int high)
{
    // An index outside the 16 planes is dropped without notice. The levels themselves are stored
    // as given, with no check of range or order.
    if (index < 0 || index > 15)
        return;
    m_values.enabled[std::size_t(index)] = enabled;
    m_values.low[std::size_t(index)] = low;
    m_values.high[std::size_t(index)] = high;
}

QString CCmdThresholdBW::GetParameterText() const
{
    const QString to = platform::loadString(IDS_TO);
    const int mask = GetBitplaneMask();
    QString text;
    // A mask of 5 (binary 101) lists planes 0 and 2. Each entry ends with a full stop and a space,
    // the last one too, and a mask of 0 gives an empty text.
    for (int i = 0; i < 16; ++i) {
        // asprintf reads %s as UTF-8, hence qUtf8Printable; the temporary strings live until the
        // whole call has ended.
        if (mask & (1 << i))
            text += QString::asprintf("(%d-%d) %s %s. ", m_values.low[std::size_t(i)], m_values.high[std::size_t(i)], qUtf8Printable(to),
                                      qUtf8Printable(displayName(i)));
    }
    return text;
}

// Returns false only when there is no view to edit on. A cancelled dialog also returns true, so
// callers learn of the cancel from the posted answer.
bool CCmdThresholdBW::Edit(platform::WindowHandle notify)
{
    IStepView *view = prepareImage();
    if (!view) {
        PostEditCancelled(notify);
        return false;
    }
    CIntensityThresholdDlg dialog(view->GetImage(), view->GetBitplaneBuffer(), view->GetWindow(), m_nDialogState,
                                  m_values);
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_values = dialog.GetValues();
        m_nDialogState = dialog.GetDialogState();
        // The step list opens a step that is not configured for editing before it runs it. After
        // Cancel this mark is not set, so a new step is offered for editing again.
        MarkConfigured();
        // Posted after the values were taken over, because the list may go on to execute the step
        // on this answer.
        PostEditCompleted(notify);
    } else {
        PostEditCancelled(notify);
    }
    return true;
}

int CCmdThresholdBW::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        // Cancelled and not completed, so that the run stops here instead of going on with
        // bitplanes that were never made.
        PostCmdCancelled(notify);
        return 0;
    }
    // No destination check is needed here: the planes are chosen by their enabled flags within a
    // fixed set of 16, not by an index.
    view->ThresholdIntensity(m_values);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdThresholdBW::GetCategory() const
{
    // The step list picks the row's category image by this value when the step is inserted.
    return CategoryThreshold;
}

// ---- CCmdThresholdHLS

CCmdThresholdHLS::CCmdThresholdHLS()
    : CCmdObject(IDS_THRESHOLD_HLS, QString(), 0)
{
    // Read once per new step, so a later change of the profile leaves existing steps alone. The
    // fallbacks 85 and 170 cut the range 0 to 255 into thirds (255 / 3 = 85).
    m_values.saturationLow = profileLimit("HLSThreshold", "SatLow", 85);
    m_values.saturationHigh = profileLimit("HLSThreshold", "SatHigh", 170);
    m_values.hueStart = profileLimit("HLSThreshold", "HueStart", 85);
    m_values.hueEnd = profileLimit("HLSThreshold", "HueEnd", 170);
    m_values.intensityLow = profileLimit("HLSThreshold", "IntenLow", 85);
    m_values.intensityHigh = profileLimit("HLSThreshold", "IntenHigh", 170);
}

void CCmdThresholdHLS::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    // The field list of the parameter struct sets the order in the record; a new field there needs
    // a higher version here.
    m_values.fields(Fields(archive).version(1));
}

QStringList CCmdThresholdHLS::Dump() const
{
    // Each range on one line, as the golden records read it (not the field list's one a line).
    const HLSThresholdParams &v = m_values;
    return CCmdObject::Dump() << QStringLiteral("bitplane=%1").arg(v.bitplane)
                              << QStringLiteral("saturation=%1-%2").arg(v.saturationLow).arg(v.saturationHigh)
                              << QStringLiteral("hue=%1-%2").arg(v.hueStart).arg(v.hueEnd)
                              << QStringLiteral("intensity=%1-%2").arg(v.intensityLow).arg(v.intensityHigh);
}

QString CCmdThresholdHLS::GetParameterText() const
{
    const HLSThresholdParams &v = m_values;
    // The order is hue, lightness, saturation, unlike the dump, which starts with saturation. The
    // range shown as L is the pair of intensity limits.
    return QString::asprintf("H=(%d-%d), L=(%d-%d), S=(%d-%d) %s %s", v.hueStart, v.hueEnd, v.intensityLow,
                             v.intensityHigh, v.saturationLow, v.saturationHigh,
                             qUtf8Printable(platform::loadString(IDS_TO)), qUtf8Printable(displayName(v.bitplane)));
}

bool CCmdThresholdHLS::Edit(platform::WindowHandle notify)
{
    IStepView *view = prepareImage();
    if (!view) {
        PostEditCancelled(notify);
        return false;
    }
    CHLSThresholdDlg dialog(view->GetImage(), view->GetBitplaneBuffer(), view->GetWindow(), m_values);
    // The dialog works from m_values and hands back its own result, so Cancel leaves the step as
    // it was.
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_values = dialog.GetValues();
        MarkConfigured();
        view->UpdateDisplay(nullptr, 0);
        PostEditCompleted(notify);
    } else {
        PostEditCancelled(notify);
    }
    return true;
}

int CCmdThresholdHLS::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    const HLSThresholdParams &v = m_values;
    // The view is tested first: without one the operator is not troubled with a question about the
    // bitplane, and the step just cancels.
    if (!view || !usableBitplane(v.bitplane)) {
        PostCmdCancelled(notify);
        return 0;
    }
    view->ThresholdHLS(v);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdThresholdHLS::GetCategory() const
{
    return CategoryThreshold;
}

// ---- CCmdThresholdRGB

CCmdThresholdRGB::CCmdThresholdRGB()
    : CCmdObject(IDS_THRESHOLD_RGB, QString(), 0)
{
    // Each limit is looked up on its own, so a profile that holds only some of them gives a mix of
    // stored values and fallbacks.
    m_values.blueHigh = profileLimit("RGBThreshold", "BHigh", 170);
    m_values.greenHigh = profileLimit("RGBThreshold", "GHigh", 170);
    m_values.redHigh = profileLimit("RGBThreshold", "RHigh", 170);
    m_values.blueLow = profileLimit("RGBThreshold", "BLow", 85);
    m_values.greenLow = profileLimit("RGBThreshold", "GLow", 85);
    m_values.redLow = profileLimit("RGBThreshold", "RLow", 85);
}

void CCmdThresholdRGB::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    m_values.fields(Fields(archive).version(1));
}

QStringList CCmdThresholdRGB::Dump() const
{
    // Each range on one line, red first, as the golden records read it (not the field list's order).
    const RGBThresholdParams &v = m_values;
    return CCmdObject::Dump() << QStringLiteral("bitplane=%1").arg(v.bitplane)
                              << QStringLiteral("red=%1-%2").arg(v.redLow).arg(v.redHigh)
                              << QStringLiteral("green=%1-%2").arg(v.greenLow).arg(v.greenHigh)
                              << QStringLiteral("blue=%1-%2").arg(v.blueLow).arg(v.blueHigh);
}

QString CCmdThresholdRGB::GetParameterText() const
{
    const RGBThresholdParams &v = m_values;
    // Every channel is shown as low to high, followed by the one plane that receives the result.
    return QString::asprintf("R=(%d-%d), G=(%d-%d), B=(%d-%d) %s %s", v.redLow, v.redHigh, v.greenLow, v.greenHigh,
                             v.blueLow, v.blueHigh, qUtf8Printable(platform::loadString(IDS_TO)),
                             qUtf8Printable(displayName(v.bitplane)));
}

bool CCmdThresholdRGB::Edit(platform::WindowHandle notify)
{
    IStepView *view = prepareImage();
    if (!view) {
        PostEditCancelled(notify);
        return false;
    }
    CColorRGBThresholdDlg dialog(view->GetImage(), view->GetBitplaneBuffer(), view->GetWindow(), m_values);
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_values = dialog.GetValues();
        MarkConfigured();
        view->UpdateDisplay(nullptr, 0);
        PostEditCompleted(notify);
    } else {
        PostEditCancelled(notify);
    }
    return true;
}

int CCmdThresholdRGB::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    const RGBThresholdParams &v = m_values;
    // As in the HLS step, a missing view cancels before the bitplane question can appear.
    if (!view || !usableBitplane(v.bitplane)) {
        PostCmdCancelled(notify);
        return 0;
    }
    view->ThresholdRGB(v);
    PostCmdCompleted(notify);
    return 0;
}

int CCmdThresholdRGB::GetCategory() const
{
    return CategoryThreshold;
}

// ---- CCmdAutoThresholdBW

CCmdAutoThresholdBW::CCmdAutoThresholdBW()
    : CCmdObject(IDS_AUTO_THRESHOLD, QString(), 0)
{
    // The name under which the result is kept; Execute fills in the value that goes with it.
    m_strVariableName = QStringLiteral("#Threshold");
}

void CCmdAutoThresholdBW::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    m_values.fields(Fields(archive).version(1));
}

QStringList CCmdAutoThresholdBW::Dump() const
{
    // Here the dump does follow the field list, so a field added to AutoThresholdParams shows up
    // in it by itself.
    return CCmdObject::Dump() << platform::DumpFields(m_values);
}

QString CCmdAutoThresholdBW::GetParameterText() const
{
    // Both texts go in with one arg call, so a percent sign in a display name is not taken for a
    // placeholder. Any polarity other than 0 reads as darker.
    return QStringLiteral("%1, %2").arg(displayName(m_values.bitplane),
                                        platform::loadString(m_values.polarity != 0 ? IDS_DARKER : IDS_BRIGHTER));
}

bool CCmdAutoThresholdBW::Edit(platform::WindowHandle notify)
{
    // Only settings are edited here, so the view is neither cleared nor frozen, and the dialog
    // also opens without a view, with no bitplane buffer.
    IStepView *view = StepServices::View();
    CAutoThresholdSettingsDlg dialog(view ? view->GetBitplaneBuffer() : nullptr, m_values);
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        m_values = dialog.GetValues();
        MarkConfigured();
    }
    PostEditCompleted(notify);
    return true;
}

int CCmdAutoThresholdBW::Execute(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view || !usableBitplane(m_values.bitplane)) {
        PostCmdCancelled(notify);
        return 0;
    }
    // The cut-off the view found is written straight into the step, before the answer is posted,
    // so it is in place when the run moves on.
    m_dVariableValue = view->AutoThreshold(m_values.bitplane, m_values.polarity);
    view->RedrawNow();
    PostCmdCompleted(notify);
    return 0;
}

int CCmdAutoThresholdBW::GetCategory() const
{
    return CategoryThreshold;
}
