#include "routine/commands/BitplaneSteps.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/PlaneOperations.h"
#include "libs/bitplanes/widgets/BitplaneOpDlgs.h"
#include "libs/bitplanes/widgets/BitplaneOperations.h"
#include "libs/imaging/BitplaneOperators.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/SettingsValues.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepProgress.h"
#include "routine/commands/StepProtocol.h"
#include "routine/commands/StepServices.h"
#include "view/ShowBitplanesDlg.h"


#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace {

// The edit of a size step on the view's planes, window and image; without a view it is cancelled.
template <class SizeStep>
void editSizeStepOnView(SizeStep &step)
{
    IStepView *view = StepServices::View();
    const int result =
        view ? step.EditInteractively(view->GetBitplaneBuffer(), view->GetWindow(), view->GetImage()) : 0;
    step.EndEdit(result == 1, 0);
}

using Dlg = CBitplaneOperatorDlg;

QString text(int id)
{
    return platform::loadString(id);
}

// The operators' number of a bitplane index (bitplaneoperations::ToPlane).
int toPlane(int index)
{
    return bitplaneoperations::ToPlane(index);
}

int planeBit(int index)
{
    return index >= 0 && index < 16 ? 1 << index : 0;
}

// Runs a dialog through the prompts; true on OK.
bool runDialog(QDialog &dialog)
{
    return platform::Prompts::current().runDialog(dialog) == QDialog::Accepted;
}

QString kernelPhrase(int kernel)
{
    return bitplanesteps::KernelText(kernel);
}

// "for %ld cycles" of the string table.
QString cyclesText(int cycles)
{
    return QString::asprintf(qUtf8Printable(text(IDS_FOR_CYCLES)), long(cycles));
}

QString name(int index)
{
    return bitplanesteps::PlaneName(index);
}

void showPlanes(CBitplaneBuffer &buffer, int mask)
{
    if (mask != 0)
        buffer.AddBitplanesToSelection(mask & 0xFFFF);
}

// A failure carries its reason to the step list, which tells the operator.
void postResult(platform::WindowHandle notify, bool done, const QString &reason)
{
    if (done)
        platform::MessageHub::instance().post(notify, stepprotocol::CmdCompleted(), qint64(0), qint64(0));
    else
        stepprotocol::PostCmdCancelled(notify, reason);
}

} // namespace

namespace bitplanesteps {

QString KernelText(int kernel)
{
    const QString name = CBitplaneOperatorDlg::KernelName(kernel);
    return name.isEmpty() ? QStringLiteral("??") : name;
}

int CyclesForSize(double size, double pixelWidth)
{
    if (!(pixelWidth > 0.0) || !std::isfinite(size / pixelWidth))
        return 0;
    const double cycles = size / pixelWidth * 1.25;
    // Beyond the operators' range the count is refused there rather than wrapped here.
    return cycles >= 2147483647.0 ? 2147483647 : cycles <= -2147483648.0 ? -1 : int(std::trunc(cycles));
}

QString PlaneName(int index)
{
    IStepShell *shell = StepServices::Shell();
    return shell ? shell->GetBitplaneDisplayName(index) : QString();
}

bool TakeViewPlanes(platform::WindowHandle notify, ViewPlanes &taken)
{
    static const QString noImage = QStringLiteral("There is no image with bitplanes to work on.");
    taken.view = StepServices::View();
    if (!taken.view) {
        stepprotocol::PostCmdCancelled(notify, noImage);
        return false;
    }
    taken.view->Freeze(1, 0);
    taken.planes = taken.view->GetBitplaneBuffer();
    taken.image = taken.view->GetImage();
    if (!taken.planes || !taken.image) {
        stepprotocol::PostCmdCancelled(notify, noImage);
        return false;
    }
    return true;
}

void RunOnView(const CCmdObject &step, const IBitplaneOperation &operation, platform::WindowHandle notify)
{
    ViewPlanes taken;
    if (!TakeViewPlanes(notify, taken))
        return;
    StepProgress progress(step, taken.image);
    taken.planes->RemoveBitplanesFromSelection(operation.GetHiddenBitplanes() & 0xFFFF);
    QString refusal;
    const bool done = planeoperations::RunOnPlanes(
        *taken.planes, taken.image,
        [&](CBitplaneOperators &operators) { return operation.RunBitplaneOperation(operators, *taken.image); }, refusal);
    showPlanes(*taken.planes, operation.GetResultBitplanes());
    taken.view->UpdateDisplay();
    postResult(notify, done, refusal);
}

} // namespace bitplanesteps

LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneAllBinaryKernels, CMilCmdObject, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneAllBinaryKernelsDelta, CCmdBitplaneAllBinaryKernels, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneAllBinaryKernelsCyclesOrEnd, CCmdBitplaneAllBinaryKernels, 0,
                       stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta, CCmdBitplaneAllBinaryKernelsCyclesOrEnd, 0,
                       stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneErode, CCmdBitplaneAllBinaryKernels, 0, 770)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneDilate, CCmdBitplaneAllBinaryKernels, 0, 780)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneClose, CCmdBitplaneAllBinaryKernels, 0, 790)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneOpen, CCmdBitplaneAllBinaryKernels, 0, 800)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneConvexHull, CCmdBitplaneAllBinaryKernels, 0, 810)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneSeed, CCmdBitplaneAllBinaryKernels, 0, 820)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneDeltaDilate, CCmdBitplaneAllBinaryKernelsDelta, 0, 830)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneDeltaErode, CCmdBitplaneAllBinaryKernelsDelta, 0, 840)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneDeltaConvexHull, CCmdBitplaneAllBinaryKernelsDelta, 0, 850)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplanePrune, CCmdBitplaneAllBinaryKernelsCyclesOrEnd, 0, 860)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneThick, CCmdBitplaneAllBinaryKernelsCyclesOrEnd, 0, 870)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneThin, CCmdBitplaneAllBinaryKernelsCyclesOrEnd, 0, 880)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneDeltaPrune, CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta, 0, 890)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneDeltaThick, CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta, 0, 900)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneDeltaThin, CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta, 0, 910)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneSourceOperation, CMilCmdObject, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneBoundaryFill, CCmdBitplaneSourceOperation, 0, 550)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneClear, CCmdBitplaneSourceOperation, 0, 570)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneFill, CCmdBitplaneSourceOperation, 0, 620)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneSeparate, CCmdBitplaneSourceOperation, 0, 630)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneBurnInImage, CCmdBitplaneSourceOperation, 0, 590)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneBorderElimination, CCmdBitplaneSourceOperation, 0, 560)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneWatershedSeparate, CMilCmdObject, 0, 640)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneCopy, CMilCmdObject, 0, 690)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneInvert, CMilCmdObject, 0, 760)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneBinaryBoolean, CMilCmdObject, 0, 530)
LUMAXIS_IMPLEMENT_STEP(CCmdClearBitplanes, CMilCmdObject, 0, 580)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneMoveByChordSize, CMilCmdObject, 0, 650)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneClearByChordSize, CCmdBitplaneMoveByChordSize, 0, 660)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneMoveByPixelSize, CCmdBitplaneMoveByChordSize, 0, 670)
LUMAXIS_IMPLEMENT_STEP(CCmdBitplaneClearByPixelSize, CCmdBitplaneMoveByPixelSize, 0, 680)
LUMAXIS_IMPLEMENT_STEP(CCmdMoveByFeatureSize, CMilCmdObject, 0, 700)
LUMAXIS_IMPLEMENT_STEP(CCmdClearByFeatureSize, CCmdMoveByFeatureSize, 0, 710)
LUMAXIS_IMPLEMENT_STEP(CCmdMoveByIntersection, CMilCmdObject, 0, 740)
LUMAXIS_IMPLEMENT_STEP(CCmdClearByIntersection, CCmdMoveByIntersection, 0, 750)
LUMAXIS_IMPLEMENT_STEP(CCmdRadialGrid, CMilCmdObject, 0, 720)
LUMAXIS_IMPLEMENT_STEP(CCmdSquareGrid, CMilCmdObject, 0, 730)

// ---- Kernel base

CCmdBitplaneAllBinaryKernels::CCmdBitplaneAllBinaryKernels() = default;

CCmdBitplaneAllBinaryKernels::CCmdBitplaneAllBinaryKernels(const char *className)
{
    m_operation = bitplaneoperations::ForStepClass(className);
    if (m_operation)
        m_strName = text(m_operation->stepNameId);
}

void CCmdBitplaneAllBinaryKernels::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    platform::RecordFields fields = Fields(archive);
    fields.version(2).field(m_nSource).field(m_nCycles).field(m_nKernel);
    if (fields.since(2)) {
        fields.field(m_bBySize).field(m_dSize);
    } else {
        m_bBySize = 0;
        m_dSize = 1.0;
    }
}

QStringList CCmdBitplaneAllBinaryKernels::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource)
                                 << QStringLiteral("cycles=%1").arg(m_nCycles)
                                 << QStringLiteral("kernel=%1").arg(m_nKernel)
                                 << QStringLiteral("bySize=%1").arg(m_bBySize)
                                 << QStringLiteral("size=%1").arg(m_dSize);
}

QString CCmdBitplaneAllBinaryKernels::GetParameterText() const
{
    return QString::asprintf("%s %s ", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_WITH)))
           + kernelPhrase(m_nKernel) + QLatin1Char(' ') + text(IDS_KERNEL) + QLatin1Char(' ') + cyclesText(m_nCycles);
}

bool CCmdBitplaneAllBinaryKernels::Edit(platform::WindowHandle notify)
{
    std::unique_ptr<CBitplaneOperatorDlg> dialog =
        m_operation ? std::make_unique<CBitplaneOperationDlg>(*m_operation) : nullptr;
    if (!dialog) {
        // An abstract base has nothing to edit; the edit must still end.
        PostEditCancelled(notify);
        return false;
    }
    auto *cyclesOrEnd = dynamic_cast<CCmdBitplaneAllBinaryKernelsCyclesOrEnd *>(this);
    int *destination = nullptr;
    if (auto *delta = dynamic_cast<CCmdBitplaneAllBinaryKernelsDelta *>(this))
        destination = &delta->m_nDestination;
    else if (auto *endDelta = dynamic_cast<CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta *>(this))
        destination = &endDelta->m_nDestination;
    BitplaneOpValues &v = dialog->m_values;
    v.source = m_nSource;
    v.bySize = m_bBySize;
    v.cycles = m_nCycles;
    v.size = m_dSize;
    v.kernel = m_nKernel;
    v.destination = destination ? *destination : 0;
    v.toEnd = cyclesOrEnd ? cyclesOrEnd->m_bToEnd : 0;
    if (!runDialog(*dialog)) {
        PostEditCancelled(notify);
        return false;
    }
    // Only what the dialog offers comes back; the rest keeps its value.
    const unsigned edits = m_operation->fields;
    m_nSource = v.source;
    m_nCycles = v.cycles;
    m_nKernel = v.kernel;
    if (edits & Dlg::BySize)
        m_bBySize = v.bySize;
    if (edits & Dlg::Size)
        m_dSize = v.size;
    if (destination && (edits & Dlg::Destination))
        *destination = v.destination;
    if (cyclesOrEnd && (edits & Dlg::ToEnd))
        cyclesOrEnd->m_bToEnd = v.toEnd;
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdBitplaneAllBinaryKernels::Execute(platform::WindowHandle notify)
{
    // A size that is no number gives no cycles: the step would change nothing and say it was done.
    if (m_bBySize && !std::isfinite(m_dSize)) {
        stepprotocol::PostCmdCancelled(notify, text(IDS_BITPLANE_SIZE_NOT_A_NUMBER));
        return 0;
    }
    bitplanesteps::RunOnView(*this, *this, notify);
    return 0;
}

int CCmdBitplaneAllBinaryKernels::GetCategory() const
{
    return CategoryBitplaneOperators;
}

int CCmdBitplaneAllBinaryKernels::GetEffectiveCycles(const CImageInfo &image) const
{
    return m_bBySize ? bitplanesteps::CyclesForSize(m_dSize, image.GetPixelWidth()) : m_nCycles;
}

int CCmdBitplaneAllBinaryKernels::RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const
{
    if (!m_operation)
        return 0;
    BitplaneOpValues values;
    values.source = m_nSource;
    values.destination = GetDestination();
    values.kernel = m_nKernel;
    values.cycles = GetEffectiveCycles(image);
    return m_operation->run(operators, values, &image);
}

int CCmdBitplaneAllBinaryKernels::GetResultBitplanes() const
{
    return planeBit(GetDestination());
}

#define LUMAXIS_KERNEL_STEP_EDIT(Class)                                                                  \
    bool Class::Edit(platform::WindowHandle notify) { return CCmdBitplaneAllBinaryKernels::Edit(notify); }
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneErode)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneDilate)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneClose)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneOpen)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneConvexHull)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneSeed)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneDeltaDilate)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneDeltaErode)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneDeltaConvexHull)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplanePrune)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneThick)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneThin)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneDeltaPrune)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneDeltaThick)
LUMAXIS_KERNEL_STEP_EDIT(CCmdBitplaneDeltaThin)

void CCmdBitplaneAllBinaryKernelsDelta::serialize(platform::Archive &archive)
{
    CCmdBitplaneAllBinaryKernels::serialize(archive);
    Fields(archive).version(1).field(m_nDestination);
}

QStringList CCmdBitplaneAllBinaryKernelsDelta::Dump() const
{
    return CCmdBitplaneAllBinaryKernels::Dump() << QStringLiteral("destination=%1").arg(m_nDestination);
}

// "<source> to <destination> with " and the kernel words.
static QString deltaPrefix(int source, int destination, int kernel)
{
    return QString::asprintf("%s %s %s %s ", qUtf8Printable(name(source)), qUtf8Printable(text(IDS_TO)),
                             qUtf8Printable(name(destination)), qUtf8Printable(text(IDS_WITH)))
           + kernelPhrase(kernel) + QLatin1Char(' ') + text(IDS_KERNEL) + QLatin1Char(' ');
}

QString CCmdBitplaneAllBinaryKernelsDelta::GetParameterText() const
{
    return deltaPrefix(m_nSource, m_nDestination, m_nKernel) + cyclesText(m_nCycles);
}

void CCmdBitplaneAllBinaryKernelsCyclesOrEnd::serialize(platform::Archive &archive)
{
    CCmdBitplaneAllBinaryKernels::serialize(archive);
    Fields(archive).version(1).field(m_bToEnd);
}

QStringList CCmdBitplaneAllBinaryKernelsCyclesOrEnd::Dump() const
{
    return CCmdBitplaneAllBinaryKernels::Dump() << QStringLiteral("toEnd=%1").arg(m_bToEnd);
}

QString CCmdBitplaneAllBinaryKernelsCyclesOrEnd::GetParameterText() const
{
    if (!m_bToEnd)
        return CCmdBitplaneAllBinaryKernels::GetParameterText();
    // These words are fixed English, whatever the string table says.
    static const char *const phrases[] = {"3x3 rectangular", "3x3 hexagonal", "5x5 octagon",
                                          "3x3 cross",       "1x3 horizontal", "1x3 vertical"};
    const char *phrase = m_nKernel >= 0 && m_nKernel < 6 ? phrases[m_nKernel] : "??";
    return QString::asprintf("%s with ", qUtf8Printable(name(m_nSource))) + QString::fromLatin1(phrase)
           + QStringLiteral(" kernel") + QStringLiteral(" to end");
}

int CCmdBitplaneAllBinaryKernelsCyclesOrEnd::GetEffectiveCycles(const CImageInfo &image) const
{
    return m_bToEnd ? -1 : CCmdBitplaneAllBinaryKernels::GetEffectiveCycles(image);
}

void CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta::serialize(platform::Archive &archive)
{
    CCmdBitplaneAllBinaryKernelsCyclesOrEnd::serialize(archive);
    Fields(archive).version(1).field(m_nDestination);
}

QStringList CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta::Dump() const
{
    return CCmdBitplaneAllBinaryKernelsCyclesOrEnd::Dump() << QStringLiteral("destination=%1").arg(m_nDestination);
}

QString CCmdBitplaneAllBinaryKernelsCyclesOrEndDelta::GetParameterText() const
{
    return deltaPrefix(m_nSource, m_nDestination, m_nKernel) + (m_bToEnd ? text(IDS_TO_END) : cyclesText(m_nCycles));
}

// ---- Dialog steps

CBitplaneDialogStep::CBitplaneDialogStep(int nameId)
    : CMilCmdObject(nameId, QString(), 0)
{
}

CBitplaneDialogStep::CBitplaneDialogStep(const char *stepClass)
    : CMilCmdObject(0, QString(), 0)
    , m_operation(bitplaneoperations::ForStepClass(stepClass))
{
    if (m_operation)
        m_strName = text(m_operation->stepNameId);
}

int CBitplaneDialogStep::GetCategory() const
{
    return CategoryBitplaneOperators;
}

bool CBitplaneDialogStep::Edit(platform::WindowHandle notify)
{
    const BitplaneOperation *operation = EditOperation();
    std::unique_ptr<CBitplaneOperatorDlg> dialog = operation ? bitplaneoperations::MakeDialog(*operation) : nullptr;
    if (!dialog) {
        PostEditCancelled(notify);
        return false;
    }
    ToValues(dialog->m_values);
    if (!runDialog(*dialog)) {
        PostEditCancelled(notify);
        return false;
    }
    FromValues(dialog->m_values);
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CBitplaneDialogStep::Execute(platform::WindowHandle notify)
{
    bitplanesteps::RunOnView(*this, *this, notify);
    return 0;
}

int CBitplaneDialogStep::RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &image) const
{
    if (!m_operation)
        return 0;
    BitplaneOpValues values;
    ToValues(values);
    return m_operation->run(operators, values, &image);
}

// ---- Source operations

CCmdBitplaneSourceOperation::CCmdBitplaneSourceOperation()
    : CBitplaneDialogStep(0)
{
}

CCmdBitplaneSourceOperation::CCmdBitplaneSourceOperation(int nameId)
    : CBitplaneDialogStep(nameId)
{
}

CCmdBitplaneSourceOperation::CCmdBitplaneSourceOperation(const char *stepClass)
    : CBitplaneDialogStep(stepClass)
{
}

void CCmdBitplaneSourceOperation::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nSource);
}

QStringList CCmdBitplaneSourceOperation::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource);
}

QString CCmdBitplaneSourceOperation::GetParameterText() const
{
    return name(m_nSource);
}


int CCmdBitplaneSourceOperation::GetResultBitplanes() const
{
    return planeBit(m_nSource);
}

void CCmdBitplaneSourceOperation::ToValues(BitplaneOpValues &values) const
{
    values.source = m_nSource;
}

void CCmdBitplaneSourceOperation::FromValues(const BitplaneOpValues &values)
{
    m_nSource = values.source;
}

#define LUMAXIS_SOURCE_OPERATION_IMPL(Class)                                                             \
    Class::Class()                                                                                       \
        : CCmdBitplaneSourceOperation(#Class)                                                            \
    {                                                                                                    \
    }

LUMAXIS_SOURCE_OPERATION_IMPL(CCmdBitplaneBoundaryFill)
LUMAXIS_SOURCE_OPERATION_IMPL(CCmdBitplaneClear)
LUMAXIS_SOURCE_OPERATION_IMPL(CCmdBitplaneFill)
LUMAXIS_SOURCE_OPERATION_IMPL(CCmdBitplaneSeparate)

CCmdBitplaneBurnInImage::CCmdBitplaneBurnInImage()
    : CCmdBitplaneSourceOperation(IDS_BITPLANE_STEP_BURN_BITPLANE_IN_IMAGE)
{
}

int CCmdBitplaneBurnInImage::RunBitplaneOperation(CBitplaneOperators &, const CImageInfo &) const
{
    // The planes do not change; the image does (BurnIn). A bitplane outside 0..15 is refused.
    return planeBit(m_nSource) ? 1 : 0;
}

int CCmdBitplaneBurnInImage::Execute(platform::WindowHandle notify)
{
    bitplanesteps::ViewPlanes taken;
    if (!bitplanesteps::TakeViewPlanes(notify, taken))
        return 0;
    StepProgress progress(*this, taken.image);
    const int shown = taken.planes->GetSelectedBitplaneMask();
    showPlanes(*taken.planes, GetResultBitplanes());
    const bool burnt = BurnIn(*taken.planes, *taken.image);
    taken.planes->AddBitplanesToSelection(shown);
    taken.view->UpdateDisplay();
    postResult(notify, burnt, QStringLiteral("The bitplanes could not be burnt into the image."));
    return 0;
}

bool CCmdBitplaneBurnInImage::BurnIn(const CBitplaneBuffer &buffer, CImageInfo &image) const
{
    if (!planeBit(m_nSource))
        return false;
    // Only the source bitplane is merged, whatever else is shown.
    CBitplaneBuffer one(buffer.GetWidth(), buffer.GetHeight());
    one.SetBitplaneData(buffer.GetWidth(), buffer.GetHeight(), buffer.GetBitplanes());
    one.ClearBitplanes(0xFFFF & ~planeBit(m_nSource));
    one.SetSelectedtBitplanes(planeBit(m_nSource));
    one.MergeImageWithOverlay(image);
    return true;
}

const BitplaneOperation *CCmdBitplaneBurnInImage::EditOperation() const
{
    return bitplaneoperations::ForStepClass("CCmdBitplaneClear");
}

CCmdBitplaneBorderElimination::CCmdBitplaneBorderElimination()
    : CCmdBitplaneSourceOperation("CCmdBitplaneBorderElimination")
{
}

void CCmdBitplaneBorderElimination::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    platform::RecordFields fields = Fields(archive);
    fields.version(2).field(m_nSource);
    if (fields.since(2)) // else the flags keep their values
        fields.field(m_borders);
}

QStringList CCmdBitplaneBorderElimination::Dump() const
{
    return CCmdBitplaneSourceOperation::Dump()
           << QStringLiteral("borders=%1,%2,%3,%4").arg(m_borders[0]).arg(m_borders[1]).arg(m_borders[2]).arg(m_borders[3]);
}



void CCmdBitplaneBorderElimination::ToValues(BitplaneOpValues &values) const
{
    CCmdBitplaneSourceOperation::ToValues(values);
    values.borders = m_borders;
}

void CCmdBitplaneBorderElimination::FromValues(const BitplaneOpValues &values)
{
    CCmdBitplaneSourceOperation::FromValues(values);
    m_borders = values.borders;
}

// ---- Watershed separation, copy, invert, logic, clear several

CCmdBitplaneWatershedSeparate::CCmdBitplaneWatershedSeparate()
    : CBitplaneDialogStep("CCmdBitplaneWatershedSeparate")
{
}

void CCmdBitplaneWatershedSeparate::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nSource).field(m_nMinVariation);
}

QStringList CCmdBitplaneWatershedSeparate::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource)
                                 << QStringLiteral("minVariation=%1").arg(m_nMinVariation);
}

QString CCmdBitplaneWatershedSeparate::GetParameterText() const
{
    return QString::asprintf("%s, %s %d", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_MIN_VARIATION)),
                             m_nMinVariation);
}


int CCmdBitplaneWatershedSeparate::GetResultBitplanes() const
{
    return planeBit(m_nSource);
}


void CCmdBitplaneWatershedSeparate::ToValues(BitplaneOpValues &values) const
{
    values.source = m_nSource;
    values.minVariation = m_nMinVariation;
}

void CCmdBitplaneWatershedSeparate::FromValues(const BitplaneOpValues &values)
{
    m_nSource = values.source;
    m_nMinVariation = values.minVariation;
}

CCmdBitplaneCopy::CCmdBitplaneCopy()
    : CCmdBitplaneCopy("CCmdBitplaneCopy")
{
}

CCmdBitplaneCopy::CCmdBitplaneCopy(const char *stepClass)
    : CBitplaneDialogStep(stepClass)
{
}

void CCmdBitplaneCopy::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nSource).field(m_nDestination);
}

QStringList CCmdBitplaneCopy::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource)
                                 << QStringLiteral("destination=%1").arg(m_nDestination);
}

QString CCmdBitplaneCopy::GetParameterText() const
{
    return QString::asprintf("%s %s %s ", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_TO)),
                             qUtf8Printable(name(m_nDestination)));
}


int CCmdBitplaneCopy::GetResultBitplanes() const
{
    return planeBit(m_nDestination);
}


void CCmdBitplaneCopy::ToValues(BitplaneOpValues &values) const
{
    values.source = m_nSource;
    values.destination = m_nDestination;
}

void CCmdBitplaneCopy::FromValues(const BitplaneOpValues &values)
{
    m_nSource = values.source;
    m_nDestination = values.destination;
}

CCmdBitplaneInvert::CCmdBitplaneInvert()
    : CCmdBitplaneCopy("CCmdBitplaneInvert")
{
}

QString CCmdBitplaneInvert::GetParameterText() const
{
    return QString::asprintf("%s %s %s", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_TO)),
                             qUtf8Printable(name(m_nDestination)));
}



CCmdBitplaneBinaryBoolean::CCmdBitplaneBinaryBoolean()
    : CBitplaneDialogStep("CCmdBitplaneBinaryBoolean")
{
}

void CCmdBitplaneBinaryBoolean::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nFirst).field(m_nSecond).field(m_nOperator).field(m_nDestination);
}

QStringList CCmdBitplaneBinaryBoolean::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("first=%1").arg(m_nFirst) << QStringLiteral("second=%1").arg(m_nSecond)
                                 << QStringLiteral("operator=%1").arg(m_nOperator)
                                 << QStringLiteral("destination=%1").arg(m_nDestination);
}

QString CCmdBitplaneBinaryBoolean::GetParameterText() const
{
    const QString op = CBitplaneOperatorDlg::LogicalOperatorName(m_nOperator);
    return QString::asprintf("%s ", qUtf8Printable(name(m_nFirst))) + (op.isEmpty() ? QStringLiteral("??") : op)
           + QLatin1Char(' ')
           + QString::asprintf("%s %s %s", qUtf8Printable(name(m_nSecond)), qUtf8Printable(text(IDS_TO)),
                               qUtf8Printable(name(m_nDestination)));
}


int CCmdBitplaneBinaryBoolean::GetResultBitplanes() const
{
    return planeBit(m_nDestination);
}

int CCmdBitplaneBinaryBoolean::GetHiddenBitplanes() const
{
    return planeBit(m_nFirst) | planeBit(m_nSecond);
}


void CCmdBitplaneBinaryBoolean::ToValues(BitplaneOpValues &values) const
{
    values.source = m_nFirst;
    values.second = m_nSecond;
    values.operation = m_nOperator;
    values.destination = m_nDestination;
}

void CCmdBitplaneBinaryBoolean::FromValues(const BitplaneOpValues &values)
{
    m_nFirst = values.source;
    m_nSecond = values.second;
    m_nOperator = values.operation;
    m_nDestination = values.destination;
}

CCmdClearBitplanes::CCmdClearBitplanes()
    : CBitplaneDialogStep(IDS_CLEAR_BITPLANES)
{
}

void CCmdClearBitplanes::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nMask);
}

QStringList CCmdClearBitplanes::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("mask=0x%1").arg(m_nMask, 4, 16, QLatin1Char('0'));
}

QString CCmdClearBitplanes::GetParameterText() const
{
    QString list;
    for (int index = 0; index < 16; ++index)
        if (m_nMask & (1u << index))
            list += QString::asprintf("%s, ", qUtf8Printable(name(index)));
    while (list.endsWith(QLatin1Char(',')) || list.endsWith(QLatin1Char(' ')))
        list.chop(1);
    return list;
}

bool CCmdClearBitplanes::Edit(platform::WindowHandle notify)
{
    CShowBitplanesDlg dialog(text(IDS_CLEAR_BITPLANES), text(IDS_SELECT_PLANES_TO_CLEAR));
    dialog.m_nMask = m_nMask;
    if (!runDialog(dialog)) {
        PostEditCancelled(notify);
        return false;
    }
    m_nMask = quint16(dialog.m_nMask & 0xFFFF);
    NotifyChanged();
    PostEditCompleted(notify);
    return true;
}

int CCmdClearBitplanes::RunBitplaneOperation(CBitplaneOperators &operators, const CImageInfo &) const
{
    for (int index = 0; index < 16; ++index)
        if ((m_nMask & (1u << index)) && !operators.DoBinaryClear(toPlane(index)))
            return 0;
    return 1;
}

int CCmdClearBitplanes::GetResultBitplanes() const
{
    return m_nMask;
}

// ---- Moving and clearing by size

CCmdBitplaneMoveByChordSize::CCmdBitplaneMoveByChordSize()
    : CCmdBitplaneMoveByChordSize("CCmdBitplaneMoveByChordSize")
{
}

CCmdBitplaneMoveByChordSize::CCmdBitplaneMoveByChordSize(const char *stepClass)
    : CBitplaneDialogStep(stepClass)
{
}

void CCmdBitplaneMoveByChordSize::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nFirstSize).field(m_nSecondSize).field(m_nSource).field(m_nDestination);
}

QStringList CCmdBitplaneMoveByChordSize::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("firstSize=%1").arg(m_nFirstSize)
                                 << QStringLiteral("secondSize=%1").arg(m_nSecondSize)
                                 << QStringLiteral("source=%1").arg(m_nSource)
                                 << QStringLiteral("destination=%1").arg(m_nDestination);
}

QString CCmdBitplaneMoveByChordSize::GetParameterText() const
{
    return QString::asprintf("%s %s %s, %s (%ld x %ld)", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_TO)),
                             qUtf8Printable(name(m_nDestination)), qUtf8Printable(text(IDS_SIZE)), long(m_nFirstSize),
                             long(m_nSecondSize));
}

bool CCmdBitplaneMoveByChordSize::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdBitplaneMoveByChordSize::EditOnImage(platform::WindowHandle)
{
    editSizeStepOnView(*this);
}

int CCmdBitplaneMoveByChordSize::EditInteractively(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
{
    if (!m_operation)
        return 0;
    std::unique_ptr<CBitplaneOperatorDlg> dialog = bitplaneoperations::MakeDialog(*m_operation, buffer, view, image);
    ToValues(dialog->m_values);
    if (!runDialog(*dialog))
        return 0;
    FromValues(dialog->m_values);
    NotifyChanged();
    return 1;
}


int CCmdBitplaneMoveByChordSize::GetResultBitplanes() const
{
    return planeBit(m_nSource) | planeBit(m_nDestination);
}


void CCmdBitplaneMoveByChordSize::ToValues(BitplaneOpValues &values) const
{
    values.source = m_nSource;
    values.destination = m_nDestination;
    values.firstSize = m_nFirstSize;
    values.secondSize = m_nSecondSize;
}

void CCmdBitplaneMoveByChordSize::FromValues(const BitplaneOpValues &values)
{
    m_nSource = values.source;
    m_nDestination = values.destination;
    m_nFirstSize = values.firstSize;
    m_nSecondSize = values.secondSize;
}

// "<source>, size (a x b)" of the clear steps.
static QString clearBySizeText(int source, int first, int second)
{
    return QString::asprintf("%s, %s (%ld x %ld)", qUtf8Printable(name(source)), qUtf8Printable(text(IDS_SIZE)),
                             long(first), long(second));
}

CCmdBitplaneClearByChordSize::CCmdBitplaneClearByChordSize()
    : CCmdBitplaneMoveByChordSize("CCmdBitplaneClearByChordSize")
{
}

QString CCmdBitplaneClearByChordSize::GetParameterText() const
{
    return clearBySizeText(m_nSource, m_nFirstSize, m_nSecondSize);
}


CCmdBitplaneMoveByPixelSize::CCmdBitplaneMoveByPixelSize()
    : CCmdBitplaneMoveByPixelSize("CCmdBitplaneMoveByPixelSize")
{
}

CCmdBitplaneMoveByPixelSize::CCmdBitplaneMoveByPixelSize(const char *stepClass)
    : CCmdBitplaneMoveByChordSize(stepClass)
{
}



CCmdBitplaneClearByPixelSize::CCmdBitplaneClearByPixelSize()
    : CCmdBitplaneMoveByPixelSize("CCmdBitplaneClearByPixelSize")
{
}

QString CCmdBitplaneClearByPixelSize::GetParameterText() const
{
    return clearBySizeText(m_nSource, m_nFirstSize, m_nSecondSize);
}


// ---- By feature

CCmdMoveByFeatureSize::CCmdMoveByFeatureSize()
    : CCmdMoveByFeatureSize("CCmdMoveByFeatureSize")
{
}

CCmdMoveByFeatureSize::CCmdMoveByFeatureSize(const char *stepClass)
    : CBitplaneDialogStep(stepClass)
{
}

void CCmdMoveByFeatureSize::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive)
        .version(1)
        .field(m_nSource)
        .field(m_nDestination)
        .field(m_nLimitUnit)
        .field(m_nFeature)
        .field(m_nLimitType)
        .field(m_dMinimum)
        .field(m_dMaximum);
    if (!archive.isStoring())
        m_dPixelSizeAtEdit = 1.0; // not stored: known again after the next edit
}

QStringList CCmdMoveByFeatureSize::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource)
                                 << QStringLiteral("destination=%1").arg(m_nDestination)
                                 << QStringLiteral("limitUnit=%1").arg(m_nLimitUnit)
                                 << QStringLiteral("feature=%1").arg(m_nFeature)
                                 << QStringLiteral("limitType=%1").arg(m_nLimitType)
                                 << QStringLiteral("minimum=%1").arg(m_dMinimum)
                                 << QStringLiteral("maximum=%1").arg(m_dMaximum);
}

QString CCmdMoveByFeatureSize::GetCriteriaText() const
{
    // The report unit of the profile's preferred unit, as the bitplane library numbers units.
    const int preferred = settingsvalues::profileInt(QStringLiteral("Units"), QStringLiteral("PreferredUnit"), -1);
    static const int codes[] = {Dlg::UnitMicrometre, Dlg::UnitMillimetre, Dlg::UnitMetre, Dlg::UnitThou, Dlg::UnitInch};
    const int unit = preferred >= 0 && preferred < 5 ? codes[preferred] : m_nLimitUnit;
    const int kind = Dlg::GetMeasurementUnitType(m_nFeature);
    const double minimum = Dlg::ConvertDataBetweenUnits(m_dMinimum, m_nLimitUnit, unit, m_dPixelSizeAtEdit, kind);
    const double maximum = Dlg::ConvertDataBetweenUnits(m_dMaximum, m_nLimitUnit, unit, m_dPixelSizeAtEdit, kind);
    return CBitplaneOpDlgMoveByFeatureSize::GetCriteriaString(unit, m_nLimitType, m_nFeature, minimum, maximum);
}

QString CCmdMoveByFeatureSize::GetParameterText() const
{
    return QString::asprintf("%s %s %s, %s", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_TO)),
                             qUtf8Printable(name(m_nDestination)), qUtf8Printable(GetCriteriaText()));
}

bool CCmdMoveByFeatureSize::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdMoveByFeatureSize::EditOnImage(platform::WindowHandle)
{
    editSizeStepOnView(*this);
}

int CCmdMoveByFeatureSize::EditInteractively(CBitplaneBuffer *buffer, QWidget *view, CImageInfo *image)
{
    if (!m_operation)
        return 0;
    // The feature steps' dialogs are of the feature dialog's class (their registrations).
    std::unique_ptr<CBitplaneOperatorDlg> made = bitplaneoperations::MakeDialog(*m_operation, buffer, view, image);
    auto *dialog = static_cast<CBitplaneOpDlgMoveByFeatureSize *>(made.get());
    dialog->m_values.source = m_nSource;
    dialog->m_values.destination = IsClear() ? -1 : m_nDestination;
    dialog->m_nFeature = m_nFeature;
    dialog->m_nLimitType = m_nLimitType;
    // Limits of 0 are the same in every unit: a new step starts in the image's unit.
    if (m_dMinimum != 0.0 || m_dMaximum != 0.0)
        dialog->m_nUnit = m_nLimitUnit;
    if (!dialog->IsPixelSizeFromImage())
        dialog->m_dPixelSize = m_dPixelSizeAtEdit;
    dialog->SetMinValueInCalibrationUnit(m_dMinimum);
    dialog->SetMaxValueInCalibrationUnit(m_dMaximum);
    if (!runDialog(*dialog))
        return 0;
    m_nSource = dialog->m_values.source;
    m_nDestination = IsClear() ? -1 : dialog->m_values.destination;
    m_nFeature = dialog->m_nFeature;
    m_nLimitType = dialog->m_nLimitType;
    m_dMinimum = dialog->GetMinValueInCalibrationUnit();
    m_dMaximum = dialog->GetMaxValueInCalibrationUnit();
    m_nLimitUnit = dialog->GetUnit();
    m_dPixelSizeAtEdit = dialog->GetPixelSize();
    NotifyChanged();
    return 1;
}


void CCmdMoveByFeatureSize::ToValues(BitplaneOpValues &values) const
{
    // The limits are in the step's unit; the operators convert them with the image's calibration.
    values.source = m_nSource;
    values.destination = m_nDestination;
    values.feature = m_nFeature;
    values.limitType = m_nLimitType;
    values.minimum = m_dMinimum;
    values.maximum = m_dMaximum;
    values.limitUnit = m_nLimitUnit;
}

int CCmdMoveByFeatureSize::GetResultBitplanes() const
{
    return planeBit(m_nSource) | planeBit(m_nDestination);
}

CCmdClearByFeatureSize::CCmdClearByFeatureSize()
    : CCmdMoveByFeatureSize("CCmdClearByFeatureSize")
{
}

QString CCmdClearByFeatureSize::GetParameterText() const
{
    return QString::asprintf("%s, %s", qUtf8Printable(name(m_nSource)), qUtf8Printable(GetCriteriaText()));
}

// ---- By intersection

CCmdMoveByIntersection::CCmdMoveByIntersection()
    : CCmdMoveByIntersection("CCmdMoveByIntersection")
{
}

CCmdMoveByIntersection::CCmdMoveByIntersection(const char *stepClass)
    : CBitplaneDialogStep(stepClass)
{
}

void CCmdMoveByIntersection::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nSource).field(m_nIntersecting).field(m_nDestination);
}

QStringList CCmdMoveByIntersection::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("source=%1").arg(m_nSource)
                                 << QStringLiteral("intersecting=%1").arg(m_nIntersecting)
                                 << QStringLiteral("destination=%1").arg(m_nDestination);
}

QString CCmdMoveByIntersection::GetParameterText() const
{
    return QString::asprintf("%s %s %s %s %s", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_INTERSECTED_BY)),
                             qUtf8Printable(name(m_nIntersecting)), qUtf8Printable(text(IDS_TO)),
                             qUtf8Printable(name(m_nDestination)));
}


int CCmdMoveByIntersection::GetResultBitplanes() const
{
    return planeBit(m_nSource) | planeBit(m_nDestination);
}


void CCmdMoveByIntersection::ToValues(BitplaneOpValues &values) const
{
    values.source = m_nSource;
    values.second = m_nIntersecting;
    values.destination = m_nDestination;
}

void CCmdMoveByIntersection::FromValues(const BitplaneOpValues &values)
{
    m_nSource = values.source;
    m_nIntersecting = values.second;
    m_nDestination = values.destination;
}

CCmdClearByIntersection::CCmdClearByIntersection()
    : CCmdMoveByIntersection("CCmdClearByIntersection")
{
}

QString CCmdClearByIntersection::GetParameterText() const
{
    return QString::asprintf("%s %s %s", qUtf8Printable(name(m_nSource)), qUtf8Printable(text(IDS_INTERSECTED_BY)),
                             qUtf8Printable(name(m_nIntersecting)));
}


// ---- Grids

CCmdRadialGrid::CCmdRadialGrid()
    : CBitplaneDialogStep("CCmdRadialGrid")
{
}

void CCmdRadialGrid::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nBitplane).field(m_nCircles).field(m_nDiagonals).field(m_bExtendToFrame);
}

QStringList CCmdRadialGrid::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("bitplane=%1").arg(m_nBitplane)
                                 << QStringLiteral("circles=%1").arg(m_nCircles)
                                 << QStringLiteral("diagonals=%1").arg(m_nDiagonals)
                                 << QStringLiteral("extendToFrame=%1").arg(m_bExtendToFrame);
}

QString CCmdRadialGrid::GetParameterText() const
{
    const QString extend = m_bExtendToFrame ? QStringLiteral(", ") + text(IDS_EXTEND_TO_FRAME) : QString();
    return QString::asprintf("%s, %ld %s %s %ld %s %s", qUtf8Printable(name(m_nBitplane)), long(m_nCircles),
                             qUtf8Printable(text(IDS_CIRCLES)), qUtf8Printable(text(IDS_AND)), long(m_nDiagonals),
                             qUtf8Printable(text(IDS_DIAGONALS)), qUtf8Printable(extend));
}


int CCmdRadialGrid::GetResultBitplanes() const
{
    return planeBit(m_nBitplane);
}


void CCmdRadialGrid::ToValues(BitplaneOpValues &values) const
{
    values.source = m_nBitplane;
    values.circles = m_nCircles;
    values.extendToFrame = m_bExtendToFrame;
    values.diagonals = m_nDiagonals;
}

void CCmdRadialGrid::FromValues(const BitplaneOpValues &values)
{
    m_nBitplane = values.source;
    m_nCircles = values.circles;
    m_bExtendToFrame = values.extendToFrame;
    m_nDiagonals = values.diagonals;
}

CCmdSquareGrid::CCmdSquareGrid()
    : CBitplaneDialogStep("CCmdSquareGrid")
{
}

void CCmdSquareGrid::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nBitplane).field(m_nCountB).field(m_nCountA).field(m_bWithFrame);
}

QStringList CCmdSquareGrid::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("bitplane=%1").arg(m_nBitplane)
                                 << QStringLiteral("countB=%1").arg(m_nCountB)
                                 << QStringLiteral("countA=%1").arg(m_nCountA)
                                 << QStringLiteral("withFrame=%1").arg(m_bWithFrame);
}

QString CCmdSquareGrid::GetParameterText() const
{
    return QString::asprintf("%s, (%ld x %ld) %s", qUtf8Printable(name(m_nBitplane)), long(m_nCountA), long(m_nCountB),
                             m_bWithFrame ? qUtf8Printable(text(IDS_WITH_FRAME)) : "");
}


int CCmdSquareGrid::GetResultBitplanes() const
{
    return planeBit(m_nBitplane);
}


void CCmdSquareGrid::ToValues(BitplaneOpValues &values) const
{
    values.source = m_nBitplane;
    values.countB = m_nCountB;
    values.withFrame = m_bWithFrame;
    values.countA = m_nCountA;
}

void CCmdSquareGrid::FromValues(const BitplaneOpValues &values)
{
    m_nBitplane = values.source;
    m_nCountB = values.countB;
    m_bWithFrame = values.withFrame;
    m_nCountA = values.countA;
}
