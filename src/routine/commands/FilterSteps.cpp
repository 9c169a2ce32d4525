#include "routine/commands/FilterSteps.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/FilterConvolveDlg.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/Archive.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepServices.h"
#include "view/FilterDialogs.h"

#include <QColorDialog>

#include <deque>
#include <memory>

namespace {

const QString kAutoWhiteComment = QStringLiteral("Click on a white pixel in the image to pick up a white sample");
const QString kCropComment = QStringLiteral("Draw a rectangle around the region that you want to keep");
const QString kAutoWhiteInstruction =
    QStringLiteral("Click on a spot that should be white (or neutral), such as the background.");

// A filter's parameter dialog previews on the view's image: the view stops its live image first.
// The dialog's parent: the view's window, or none.
QWidget *frozenFilterView()
{
    IStepView *view = StepServices::View();
    if (!view)
        return nullptr;
    view->Freeze(1, 0);
    return view->GetWindow();
}

bool runFilterDialog(QDialog &dialog)
{
    return platform::Prompts::current().runDialog(dialog) == QDialog::Accepted;
}

// The steps' classes of the registered filters: made as each filter registers, whichever of the two
// comes first at start-up.
const platform::ClassInfo &baseClassInfo(filterregistry::StepBase base)
{
    switch (base) {
    case filterregistry::StepBase::ImagingStep: return CMilCmdObject::staticClassInfo();
    case filterregistry::StepBase::CyclesStep: return CCmdNofCyclesFilter::staticClassInfo();
    case filterregistry::StepBase::Step: break;
    }
    return CCmdObject::staticClassInfo();
}

const bool filterStepClassesMade = [] {
    filterregistry::ForEach([](const filterregistry::Filter &filter) {
        if (!filter.stepClass)
            return;
        static std::deque<platform::ClassInfo> infos;
        platform::ClassInfo &info = infos.emplace_back();
        info.name = filter.stepClass;
        info.base = &baseClassInfo(filter.stepBase);
        info.create = [&filter, &info]() -> std::unique_ptr<platform::Serializable> {
            return std::make_unique<CRegisteredFilterCmd>(filter, info);
        };
        platform::ClassRegistry::add(info);
        stepcatalogue::StepRegistrar(info, filter.paletteRank);
    });
    return true;
}();

// The bare number-of-cycles step: the cycles, and a filter that changes nothing.
const filterregistry::Filter &bareCyclesFilter()
{
    static const filterregistry::Filter filter{.stepName = "Number of cycles",
                                               .stepBase = filterregistry::StepBase::ImagingStep,
                                               .storedAs = filterregistry::StoredAs::Values,
                                               .dialog = filterregistry::CyclesDialog(),
                                               .parameters = filterregistry::CyclesParameters(),
                                               .apply = [](CImageInfo &, const filterregistry::Values &) { return 1; },
                                               .parameterText = filterregistry::CyclesText};
    return filter;
}

} // namespace

LUMAXIS_IMPLEMENT_STEP(CCmdNofCyclesFilter, CMilCmdObject, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdApplyBackgroundCorrection, CCmdObject, 0, 480)
LUMAXIS_IMPLEMENT_STEP(CCmdRotate, CCmdObject, 0, 410)
LUMAXIS_IMPLEMENT_STEP(CCmdAutoWhite, CCmdObject, 0, 470)
LUMAXIS_IMPLEMENT_STEP(CCmdClearImage, CCmdObject, 0, 110)
LUMAXIS_IMPLEMENT_STEP(CCmdConvolve, CMilCmdObject, 0, 120)
LUMAXIS_IMPLEMENT_STEP(CCmdCrop, CCmdObject, 0, 450)
LUMAXIS_IMPLEMENT_STEP(CCmdCropToROI, CCmdObject, 0, 460)

// ---- Registered filters

CRegisteredFilterCmd::CRegisteredFilterCmd(const filterregistry::Filter &filter, const platform::ClassInfo &info)
    : CImageFilterCmd<CMilCmdObject>(QString::fromUtf8(filter.stepName), QString(), 0)
    , m_filter(filter)
    , m_info(info)
    , m_values(filterregistry::DefaultValues(filter))
{
}

const platform::ClassInfo &CRegisteredFilterCmd::classInfo() const
{
    return m_info;
}

void CRegisteredFilterCmd::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    if (m_filter.parameters.empty())
        return;
    platform::RecordFields fields = Fields(archive);
    fields.version(1);
    if (m_filter.storedAs == filterregistry::StoredAs::ParameterObject)
        fields.version(1); // the parameter object's own, not examined when read
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        if (m_filter.parameters[i].kind == filterregistry::Parameter::Kind::Choice)
            fields.field(m_values[i].text);
        else
            fields.field(m_values[i].number);
    }
}

QStringList CRegisteredFilterCmd::Dump() const
{
    QStringList lines = CMilCmdObject::Dump();
    for (std::size_t i = 0; i < m_values.size(); ++i) {
        const filterregistry::Parameter &parameter = m_filter.parameters[i];
        const QString value = parameter.kind == filterregistry::Parameter::Kind::Choice
                                  ? m_values[i].text
                                  : QString::number(m_values[i].number);
        lines << QLatin1String(parameter.key) + QLatin1Char('=') + value;
    }
    return lines;
}

QString CRegisteredFilterCmd::GetParameterText() const
{
    return m_filter.parameterText ? m_filter.parameterText(m_values) : QString();
}

bool CRegisteredFilterCmd::NeedsInteractiveEdit() const
{
    return !m_filter.parameters.empty();
}

void CRegisteredFilterCmd::EditOnImage(platform::WindowHandle)
{
    CFilterParameterDlg dialog(m_filter, frozenFilterView());
    // A dialog the menu command titles for its filter is titled with the step's name here.
    if (m_filter.captionId != 0)
        dialog.SetCaption(GetName());
    dialog.GetValues() = m_values;
    const bool ok = runFilterDialog(dialog);
    if (ok)
        m_values = dialog.GetValues();
    EndEdit(ok, 0);
}

filterregistry::Value *CRegisteredFilterCmd::find(const char *key)
{
    for (std::size_t i = 0; i < m_values.size(); ++i)
        if (qstrcmp(m_filter.parameters[i].key, key) == 0)
            return &m_values[i];
    return nullptr;
}

int CRegisteredFilterCmd::GetNumber(const char *key) const
{
    const filterregistry::Value *value = const_cast<CRegisteredFilterCmd *>(this)->find(key);
    return value ? value->number : 0;
}

void CRegisteredFilterCmd::SetNumber(const char *key, int value)
{
    if (filterregistry::Value *found = find(key))
        found->number = value;
}

QString CRegisteredFilterCmd::GetText(const char *key) const
{
    const filterregistry::Value *value = const_cast<CRegisteredFilterCmd *>(this)->find(key);
    return value ? value->text : QString();
}

void CRegisteredFilterCmd::SetText(const char *key, const QString &text)
{
    if (filterregistry::Value *found = find(key))
        found->text = text;
}

bool CRegisteredFilterCmd::ApplyFilter(IStepView &view, CImageInfo &image)
{
    if (!m_filter.apply(image, m_values))
        return false;
    if (m_filter.discardsOverlays)
        view.DiscardOverlays();
    return true;
}

QString CRegisteredFilterCmd::RefusalReason() const
{
    return platform::loadString(IDS_FILTER_FAILED);
}

CCmdNofCyclesFilter::CCmdNofCyclesFilter()
    : CRegisteredFilterCmd(bareCyclesFilter(), staticClassInfo())
{
}

// ---- Background correction, rotation

CCmdApplyBackgroundCorrection::CCmdApplyBackgroundCorrection()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("Apply background correction"), QString(), 0)
{
}

bool CCmdApplyBackgroundCorrection::ApplyFilter(IStepView &view, CImageInfo &)
{
    // A background that is missing or of another size is the view's to report; the run goes on.
    view.ApplyBackgroundCorrection();
    return true;
}

CCmdRotate::CCmdRotate()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("Rotate"), QString(), 0)
{
}

bool CCmdRotate::ApplyFilter(IStepView &view, CImageInfo &image)
{
    const int width = image.GetWidth();
    image.Rotate(90);
    if (CBitplaneBuffer *planes = view.GetBitplaneBuffer()) {
        const int shown = planes->GetSelectedBitplaneMask();
        planes->Resize(image.GetWidth(), image.GetHeight());
        view.SetSelectedBitplanes(shown);
    }
    view.DiscardOverlays();
    m_bWidthChanged = image.GetWidth() != width;
    return true;
}

void CCmdRotate::AfterRefresh(IStepView &view)
{
    if (m_bWidthChanged)
        view.RedrawNow();
}

// ---- White balance

CCmdAutoWhite::CCmdAutoWhite()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("White balance (ref point) "), kAutoWhiteComment, 0)
{
}

CCmdAutoWhite::~CCmdAutoWhite()
{
    dropBox();
}

void CCmdAutoWhite::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_whitePoint.rx()).field(m_whitePoint.ry());
}

QStringList CCmdAutoWhite::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("whitePoint=%1,%2").arg(m_whitePoint.x()).arg(m_whitePoint.y());
}

QString CCmdAutoWhite::GetParameterText() const
{
    return QString::asprintf("%s (%d,%d)", "White sample from point", m_whitePoint.x(), m_whitePoint.y());
}

bool CCmdAutoWhite::Edit(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostEditCancelled(notify);
        return false;
    }
    // The box ends the edit; the pick itself balances the view's image at once. The step stays
    // unconfigured, so every run asks for a pick.
    dropBox();
    m_pBox = new CConfirmStepEditedDlg(notify, kAutoWhiteInstruction);
    view->OnAutoWhite();
    return true;
}

CConfirmStepEditedDlg *CCmdAutoWhite::GetEditBox() const
{
    return m_pBox.data();
}

bool CCmdAutoWhite::ApplyFilter(IStepView &view, CImageInfo &image)
{
    m_whitePoint = view.GetWhiteBalanceReference();
    image.WhiteBalance(m_whitePoint);
    return true;
}

void CCmdAutoWhite::dropBox()
{
    delete m_pBox.data();
    m_pBox.clear();
}

// ---- Clear image

CCmdClearImage::CCmdClearImage()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("Clear image"), QString(), 0)
{
}

void CCmdClearImage::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1).as<qint32>(m_colour);
}

QStringList CCmdClearImage::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("colour=0x%1").arg(m_colour, 8, 16, QLatin1Char('0'));
}

QString CCmdClearImage::GetParameterText() const
{
    return QString::asprintf("%s=(%d, %d, %d)", "Color", int(m_colour & 0xFF), int((m_colour >> 8) & 0xFF),
                             int((m_colour >> 16) & 0xFF));
}

bool CCmdClearImage::Edit(platform::WindowHandle notify)
{
    if (IStepView *view = StepServices::View())
        view->Freeze(1, 0);
    QColorDialog dialog(QColor(int(m_colour & 0xFF), int((m_colour >> 8) & 0xFF), int((m_colour >> 16) & 0xFF)));
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    if (platform::Prompts::current().runDialog(dialog) == QDialog::Accepted) {
        const QColor chosen = dialog.currentColor();
        m_colour = unsigned(chosen.red()) | unsigned(chosen.green()) << 8 | unsigned(chosen.blue()) << 16;
        m_bConfigured = true;
        PostEditCompleted(notify);
    } else {
        PostEditCancelled(notify);
    }
    return true;
}

bool CCmdClearImage::ApplyFilter(IStepView &, CImageInfo &image)
{
    image.ClearToColor(COLORREF(m_colour));
    return true;
}

// ---- Convolve

CCmdConvolve::CCmdConvolve()
    : CImageFilterCmd<CMilCmdObject>(QStringLiteral("Convolve"), QString(), 0)
{
}

void CCmdConvolve::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1);
    m_kernel.serialize(archive);
}

QStringList CCmdConvolve::Dump() const
{
    QStringList coefficients;
    for (int y = 0; y < m_kernel.GetHeight(); ++y)
        for (int x = 0; x < m_kernel.GetWidth(); ++x)
            coefficients << QString::number(m_kernel.GetCoefficient(x, y));
    return CMilCmdObject::Dump() << QStringLiteral("kernel=%1x%2").arg(m_kernel.GetWidth()).arg(m_kernel.GetHeight())
                                 << QStringLiteral("divisor=%1").arg(m_kernel.GetDivisor())
                                 << QStringLiteral("absolute=%1").arg(m_kernel.IsAbsolute())
                                 << QStringLiteral("coefficients=") + coefficients.join(QLatin1Char(' '));
}

QString CCmdConvolve::GetParameterText() const
{
    QString text = QString::asprintf("%dx%d, ", int(m_kernel.GetWidth()), int(m_kernel.GetHeight()));
    if (m_kernel.IsAbsolute())
        text += QStringLiteral("absolute value, ");
    return text + QStringLiteral("Normalization") + QString::asprintf(" %ld", m_kernel.GetDivisor());
}

bool CCmdConvolve::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdConvolve::EditOnImage(platform::WindowHandle)
{
    CFilterConvolveDlg dialog(frozenFilterView(), m_kernel);
    const bool ok = runFilterDialog(dialog);
    if (ok)
        m_kernel = dialog.GetKernel();
    EndEdit(ok, 0);
}

bool CCmdConvolve::ApplyFilter(IStepView &, CImageInfo &image)
{
    image.Convolve(m_kernel.GetWidth(), m_kernel.GetHeight(), m_kernel.GetCoefficients(), m_kernel.GetDivisor(),
                   m_kernel.IsAbsolute());
    return true;
}

// ---- Crop

CCmdCrop::CCmdCrop()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("Crop to free hand drawned rectangle"), kCropComment, 0)
{
}

void CCmdCrop::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    platform::RecordFields fields = Fields(archive);
    fields.version(2).field(m_nLeft).field(m_nTop).field(m_nRight).field(m_nBottom);
    if (fields.since(2)) // version 1 has no type: the step keeps the one it has
        fields.field(m_nCropType);
}

QStringList CCmdCrop::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("cropRect=%1,%2,%3,%4").arg(m_nLeft).arg(m_nTop).arg(m_nRight).arg(m_nBottom)
                              << QStringLiteral("cropType=%1").arg(m_nCropType);
}

QString CCmdCrop::GetParameterText() const
{
    return QString::asprintf("Crop rectangle(%d,%d) %s (%d,%d)", m_nLeft, m_nTop,
                             qUtf8Printable(platform::loadString(IDS_TO)), m_nRight, m_nBottom);
}

bool CCmdCrop::Edit(platform::WindowHandle notify)
{
    IStepView *view = StepServices::View();
    if (!view) {
        PostEditCancelled(notify);
        return false;
    }
    // The view answers the edit once the rectangle is drawn; OnEditCompleted takes it.
    view->CropForCommand(notify);
    m_bConfigured = true;
    return true;
}

void CCmdCrop::OnEditCompleted()
{
    if (IStepView *view = StepServices::View())
        SetCropRect(view->GetLastCropRect());
}

QRect CCmdCrop::GetCropRect() const
{
    return QRect(m_nLeft, m_nTop, m_nRight - m_nLeft, m_nBottom - m_nTop);
}

void CCmdCrop::SetCropRect(const QRect &rect)
{
    m_nLeft = rect.x();
    m_nTop = rect.y();
    m_nRight = rect.x() + rect.width();
    m_nBottom = rect.y() + rect.height();
}

bool CCmdCrop::ApplyFilter(IStepView &view, CImageInfo &image)
{
    // A rectangle beyond the image (one drawn on a larger image) is refused; the image stays whole.
    if (!image.Crop(m_nLeft, m_nTop, m_nRight - m_nLeft, m_nBottom - m_nTop))
        return false;
    view.FitBitplanesToImage();
    return true;
}

void CCmdCrop::AfterRefresh(IStepView &view)
{
    view.RedrawNow();
}

CCmdCropToROI::CCmdCropToROI()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("Crop to ROI"), kCropComment, 0)
{
}

void CCmdCropToROI::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1);
}

bool CCmdCropToROI::ApplyFilter(IStepView &view, CImageInfo &image)
{
    const QRect roi = view.GetROIRect();
    if (roi.width() <= 0 || roi.height() <= 0) {
        platform::Prompts::current().messageBox(QStringLiteral("No ROI set, can not crop image!"));
        return false;
    }
    if (!image.Crop(roi.x(), roi.y(), roi.width(), roi.height()))
        return false;
    view.ResetROI(0);
    view.FitBitplanesToImage();
    return true;
}

void CCmdCropToROI::AfterRefresh(IStepView &view)
{
    view.RedrawNow();
}
