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

// Edits a copy of a filter's parameter object in its dialog; OK copies it back.
template <class Dialog, class Value>
bool editFilterValue(Value &value)
{
    Dialog dialog(frozenFilterView());
    dialog.GetObject() = value;
    if (!runFilterDialog(dialog))
        return false;
    value = dialog.GetObject();
    return true;
}

QString flagText(int value)
{
    return QString::number(value);
}

} // namespace

namespace filtersteps {

const std::vector<PlainFilter> &PlainFilters()
{
    static const std::vector<PlainFilter> filters = {
        {"CCmdBlackAndWhite", "Grayscale", [](CImageInfo &w) { return w.BlackAndWhiteFilter(w, 1, 1, 1); }, false},
        {"CCmdColorAveraging", "Color averaging", [](CImageInfo &w) { return w.GrayScaleAverageFilter(); }, false},
        {"CCmdFlipX", "Flip horizontal", [](CImageInfo &w) { return w.FlipX(); }, true},
        {"CCmdFlipY", "Flip vertical", [](CImageInfo &w) { return w.FlipY(); }, true},
        {"CCmdHistogramEqualization", "Histogram equalization", [](CImageInfo &w) { return w.HistogramEqualize(); },
         false},
        {"CCmdInverse", "Inverse", [](CImageInfo &w) { return w.Invert(); }, false},
        {"CCmdMinMaxEqualization", "Min-max equalization", [](CImageInfo &w) { return w.MinMaxEqualize(); }, false},
        {"CCmdEdgeHorizontal", "Edge horizontal", [](CImageInfo &w) { return w.EdgeHorizontal(); }, false},
        {"CCmdEdgeVertical", "Edge vertical", [](CImageInfo &w) { return w.EdgeVertical(); }, false},
        {"CCmdGradient", "Gradient", [](CImageInfo &w) { return w.Gradient(); }, false},
        {"CCmdKirsch", "Kirsch", [](CImageInfo &w) { return w.Kirsh(); }, false},
        {"CCmdLaplacian1", "Laplacian 1", [](CImageInfo &w) { return w.Laplacian1(); }, false},
        {"CCmdLaplacian2", "Laplacian 2", [](CImageInfo &w) { return w.Laplacian2(); }, false},
        {"CCmdPrewitt", "Prewitt", [](CImageInfo &w) { return w.Prewitt(); }, false},
        {"CCmdSharpening1", "Sharpening 1", [](CImageInfo &w) { return w.Sharpening1(); }, false},
        {"CCmdSharpening2", "Sharpening 2", [](CImageInfo &w) { return w.Sharpening2(); }, false},
        {"CCmdSobel", "Sobel", [](CImageInfo &w) { return w.Sobel(); }, false},
    };
    return filters;
}

const std::vector<CycleFilter> &CycleFilters()
{
    static const std::vector<CycleFilter> filters = {
        {"CCmdDelineate", "Delineate", 0, &CImageInfo::Delineate},
        {"CCmdDilate", "Dilate", 1, &CImageInfo::Dilate},
        {"CCmdErode", "Erode", 2, &CImageInfo::Erode},
        {"CCmdMaximum", "Maximum", 3, &CImageInfo::Maximum},
        {"CCmdMedium", "Medium", 4, &CImageInfo::Median},
        {"CCmdMinimum", "Minimum", 5, &CImageInfo::Minimum},
        {"CCmdSmooth", "Smooth", 6, &CImageInfo::Smooth},
        {"CCmdSmoothHorizontal", "Smooth horizontal", 7, &CImageInfo::SmoothHorizontal},
        {"CCmdSmoothVertical", "Smooth vertical", 8, &CImageInfo::SmoothVertical},
        {"CCmdThicken", "Thicken", 9, &CImageInfo::Thicken},
        {"CCmdThin", "Thin", 10, &CImageInfo::Thin},
    };
    return filters;
}

} // namespace filtersteps

LUMAXIS_IMPLEMENT_STEP(CCmdBlackAndWhite, CCmdObject, 0, 420)
LUMAXIS_IMPLEMENT_STEP(CCmdColorAveraging, CCmdObject, 0, 250)
LUMAXIS_IMPLEMENT_STEP(CCmdFlipX, CCmdObject, 0, 390)
LUMAXIS_IMPLEMENT_STEP(CCmdFlipY, CCmdObject, 0, 400)
LUMAXIS_IMPLEMENT_STEP(CCmdHistogramEqualization, CCmdObject, 0, 290)
LUMAXIS_IMPLEMENT_STEP(CCmdInverse, CCmdObject, 0, 310)
LUMAXIS_IMPLEMENT_STEP(CCmdMinMaxEqualization, CCmdObject, 0, 300)
LUMAXIS_IMPLEMENT_STEP(CCmdEdgeHorizontal, CMilCmdObject, 0, 260)
LUMAXIS_IMPLEMENT_STEP(CCmdEdgeVertical, CMilCmdObject, 0, 270)
LUMAXIS_IMPLEMENT_STEP(CCmdGradient, CMilCmdObject, 0, 330)
LUMAXIS_IMPLEMENT_STEP(CCmdKirsch, CMilCmdObject, 0, 320)
LUMAXIS_IMPLEMENT_STEP(CCmdLaplacian1, CMilCmdObject, 0, 340)
LUMAXIS_IMPLEMENT_STEP(CCmdLaplacian2, CMilCmdObject, 0, 350)
LUMAXIS_IMPLEMENT_STEP(CCmdPrewitt, CMilCmdObject, 0, 360)
LUMAXIS_IMPLEMENT_STEP(CCmdSharpening1, CMilCmdObject, 0, 370)
LUMAXIS_IMPLEMENT_STEP(CCmdSharpening2, CMilCmdObject, 0, 380)
LUMAXIS_IMPLEMENT_STEP(CCmdSobel, CMilCmdObject, 0, 240)
LUMAXIS_IMPLEMENT_STEP(CCmdNofCyclesFilter, CMilCmdObject, 0, stepcatalogue::NotInPalette)
LUMAXIS_IMPLEMENT_STEP(CCmdDelineate, CCmdNofCyclesFilter, 0, 130)
LUMAXIS_IMPLEMENT_STEP(CCmdDilate, CCmdNofCyclesFilter, 0, 140)
LUMAXIS_IMPLEMENT_STEP(CCmdErode, CCmdNofCyclesFilter, 0, 150)
LUMAXIS_IMPLEMENT_STEP(CCmdMaximum, CCmdNofCyclesFilter, 0, 160)
LUMAXIS_IMPLEMENT_STEP(CCmdMedium, CCmdNofCyclesFilter, 0, 170)
LUMAXIS_IMPLEMENT_STEP(CCmdMinimum, CCmdNofCyclesFilter, 0, 180)
LUMAXIS_IMPLEMENT_STEP(CCmdSmooth, CCmdNofCyclesFilter, 0, 190)
LUMAXIS_IMPLEMENT_STEP(CCmdSmoothHorizontal, CCmdNofCyclesFilter, 0, 200)
LUMAXIS_IMPLEMENT_STEP(CCmdSmoothVertical, CCmdNofCyclesFilter, 0, 210)
LUMAXIS_IMPLEMENT_STEP(CCmdThicken, CCmdNofCyclesFilter, 0, 220)
LUMAXIS_IMPLEMENT_STEP(CCmdThin, CCmdNofCyclesFilter, 0, 230)
LUMAXIS_IMPLEMENT_STEP(CCmdApplyBackgroundCorrection, CCmdObject, 0, 480)
LUMAXIS_IMPLEMENT_STEP(CCmdRotate, CCmdObject, 0, 410)
LUMAXIS_IMPLEMENT_STEP(CCmdAutoWhite, CCmdObject, 0, 470)
LUMAXIS_IMPLEMENT_STEP(CCmdClearImage, CCmdObject, 0, 110)
LUMAXIS_IMPLEMENT_STEP(CCmdConvolve, CMilCmdObject, 0, 120)
LUMAXIS_IMPLEMENT_STEP(CCmdCrop, CCmdObject, 0, 450)
LUMAXIS_IMPLEMENT_STEP(CCmdCropToROI, CCmdObject, 0, 460)
LUMAXIS_IMPLEMENT_STEP(CCmdEmboss, CCmdObject, 0, 280)
LUMAXIS_IMPLEMENT_STEP(CCmdLUT, CCmdObject, 0, 440)
LUMAXIS_IMPLEMENT_STEP(CCmdSharpen, CCmdObject, 0, 100)
LUMAXIS_IMPLEMENT_STEP(CCmdWatershed, CMilCmdObject, 0, 430)

// ---- Number of cycles

CCmdNofCyclesFilter::CCmdNofCyclesFilter()
    : CImageFilterCmd<CMilCmdObject>(QStringLiteral("Number of cycles"), QString(), 0)
{
}

CCmdNofCyclesFilter::CCmdNofCyclesFilter(const char *className)
    : CCmdNofCyclesFilter()
{
    for (const filtersteps::CycleFilter &filter : filtersteps::CycleFilters()) {
        if (qstrcmp(filter.className, className) == 0) {
            m_filter = &filter;
            m_strName = QString::fromLatin1(filter.name);
        }
    }
}

void CCmdNofCyclesFilter::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1).field(m_nCycles);
}

QStringList CCmdNofCyclesFilter::Dump() const
{
    return CMilCmdObject::Dump() << QStringLiteral("cycles=%1").arg(m_nCycles);
}

QString CCmdNofCyclesFilter::GetParameterText() const
{
    return QString::asprintf("for %d cycles", m_nCycles);
}

bool CCmdNofCyclesFilter::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdNofCyclesFilter::EditOnImage(platform::WindowHandle)
{
    CNbrCyclesDlg dialog(GetFilterKind(), frozenFilterView());
    dialog.GetObject().caption = GetName();
    dialog.GetObject().cycles = GetCycles();
    const bool ok = runFilterDialog(dialog);
    if (ok)
        SetCycles(dialog.GetObject().cycles);
    EndEdit(ok, 0);
}

int CCmdNofCyclesFilter::GetFilterKind() const
{
    return m_filter ? m_filter->kind : 0;
}

bool CCmdNofCyclesFilter::ApplyFilter(IStepView &, CImageInfo &image)
{
    if (m_filter)
        (image.*(m_filter->operation))(m_nCycles);
    return true;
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

// ---- Parameterised filters

CCmdEmboss::CCmdEmboss()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("Emboss"), QString(), 0)
{
}

void CCmdEmboss::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1);
    m_emboss.serialize(archive);
}

QStringList CCmdEmboss::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("direction=") + m_emboss.direction
                              << QStringLiteral("depth=%1").arg(m_emboss.depth);
}

QString CCmdEmboss::GetParameterText() const
{
    return QString::asprintf("%s %s, %s %ld", "Direction", qUtf8Printable(m_emboss.direction), "Depth",
                             long(m_emboss.depth));
}

bool CCmdEmboss::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdEmboss::EditOnImage(platform::WindowHandle)
{
    EndEdit(editFilterValue<CEmbossDlg>(m_emboss), 0);
}

bool CCmdEmboss::ApplyFilter(IStepView &, CImageInfo &image)
{
    image.Emboss(m_emboss.direction, m_emboss.depth);
    return true;
}

CCmdLUT::CCmdLUT()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("Lookup table"), QString(), 0)
{
}

void CCmdLUT::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1);
    m_lut.serialize(archive);
}

QStringList CCmdLUT::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("gamma=%1").arg(m_lut.gamma)
                              << QStringLiteral("brightness=%1").arg(m_lut.brightness)
                              << QStringLiteral("contrast=%1").arg(m_lut.contrast);
}

QString CCmdLUT::GetParameterText() const
{
    return QString::asprintf("%s %ld, %s %ld, %s: %.2lf", "Brightness", long(m_lut.brightness), "Contrast",
                             long(m_lut.contrast), "Gamma", m_lut.gamma / 100.0);
}

bool CCmdLUT::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdLUT::EditOnImage(platform::WindowHandle)
{
    EndEdit(editFilterValue<CLUTDlg>(m_lut), 0);
}

bool CCmdLUT::ApplyFilter(IStepView &, CImageInfo &image)
{
    image.LookupTable(m_lut.gamma, m_lut.brightness, m_lut.contrast);
    return true;
}

CCmdSharpen::CCmdSharpen()
    : CImageFilterCmd<CCmdObject>(QStringLiteral("Unsharp mask"), QString(), 0)
{
}

void CCmdSharpen::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    Fields(archive).version(1);
    m_sharpen.serialize(archive);
}

QStringList CCmdSharpen::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("amount=%1").arg(m_sharpen.amount)
                              << QStringLiteral("radius=%1").arg(m_sharpen.radius)
                              << QStringLiteral("threshold=%1").arg(m_sharpen.threshold);
}

QString CCmdSharpen::GetParameterText() const
{
    return QString::asprintf("%s=%d %s=%d %s=%d", "Amount", m_sharpen.amount, "Radius", m_sharpen.radius,
                             "Threshold", m_sharpen.threshold);
}

bool CCmdSharpen::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdSharpen::EditOnImage(platform::WindowHandle)
{
    EndEdit(editFilterValue<CSharpenDlg>(m_sharpen), 0);
}

bool CCmdSharpen::ApplyFilter(IStepView &, CImageInfo &image)
{
    image.UnsharpMask(m_sharpen.amount, m_sharpen.radius, m_sharpen.threshold);
    return true;
}

CCmdWatershed::CCmdWatershed()
    : CImageFilterCmd<CMilCmdObject>(QStringLiteral("Watershed"), QString(), 0)
{
}

void CCmdWatershed::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    Fields(archive).version(1);
    m_watershed.serialize(archive);
}

QStringList CCmdWatershed::Dump() const
{
    const CWatershedObject &w = m_watershed;
    return CMilCmdObject::Dump() << QStringLiteral("minVariation=%1").arg(w.minVariation)
                                 << QStringLiteral("basins=") + flagText(w.basins)
                                 << QStringLiteral("lines=") + flagText(w.lines)
                                 << QStringLiteral("straightLines=") + flagText(w.straightLines)
                                 << QStringLiteral("eightConnected=") + flagText(w.eightConnected)
                                 << QStringLiteral("darkBackground=") + flagText(w.darkBackground)
                                 << QStringLiteral("ignoreBackground=") + flagText(w.ignoreBackground);
}

QString CCmdWatershed::GetParameterText() const
{
    const CWatershedObject &w = m_watershed;
    const char *lineKind = w.straightLines ? "straight" : "regular";
    QString lines;
    if (w.basins && w.lines)
        lines = QString::asprintf("%s + %s (%s)", "Basins", "Lines", lineKind);
    else if (w.basins)
        lines = QStringLiteral("Basins");
    else if (w.lines)
        lines = QString::asprintf("%s (%s)", "Lines", lineKind);
    if (!lines.isEmpty())
        lines += QStringLiteral(", ");
    return QString::asprintf("%s%s: %d, %s, %s, %s", qUtf8Printable(lines), "Min variation", w.minVariation,
                             w.eightConnected ? "8-connected" : "4-connected",
                             w.darkBackground ? "from dark background" : "from bright background",
                             w.ignoreBackground ? "ignore background" : "");
}

bool CCmdWatershed::NeedsInteractiveEdit() const
{
    return true;
}

void CCmdWatershed::EditOnImage(platform::WindowHandle)
{
    EndEdit(editFilterValue<CWatershedDlg>(m_watershed), 0);
}

bool CCmdWatershed::ApplyFilter(IStepView &, CImageInfo &image)
{
    const CWatershedObject &w = m_watershed;
    image.WatershedFilter(w.minVariation, w.basins, w.lines, w.straightLines, w.eightConnected, w.darkBackground,
                          w.ignoreBackground);
    return true;
}
