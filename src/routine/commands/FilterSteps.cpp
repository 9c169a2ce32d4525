/*
 * Implements the steps that change the view's image: one generic class serves every filter of the
 * registry, and separate classes rotate, correct, clear, convolve or crop. A run goes through
 * ApplyFilter, where false refuses the step, and AfterRefresh adds a redraw where the image may
 * have changed its size. Editing either runs a modal dialog to its end or hands over to the view
 * or a modeless box, whose answer comes later. The image work itself is done by CImageInfo, the
 * registered filter or the view; the steps supply the parameters and keep bitplanes, overlays and
 * ROI in line with the result.
 */
#include "routine/commands/FilterSteps.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/bitplanes/widgets/FilterConvolveDlg.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/Archive.h"
#include "platform/RecordFields.h"
#include "platform/Prompts.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/ConfirmStepDlg.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/commands/StepServices.h"
#include "view/FilterDialogs.h"

#include <QColorDialog>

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
const bool filterStepClassesMade = [] {
    // The bool exists only to run this lambda during static initialisation; its value carries
    // nothing.
    filterregistry::ForEach([](const filterregistry::Filter &filter) {
        if (!filter.step.className)
            return;
        // The creator holds the filter by reference, so a registered filter must keep its address
        // for as long as steps can be made from it.
        stepcatalogue::MakeStepClass(filter.step.className, filter.step.base, filter.step.paletteRank,
                                     [&filter](const platform::ClassInfo &info) -> std::unique_ptr<CCmdObject> {
                                         return std::make_unique<CRegisteredFilterCmd>(filter, info);
                                     });
    });
    return true;
}();

} // namespace

// Only the separately written steps are listed here; the registered filters get their classes from
// MakeStepClass above.
LUMAXIS_IMPLEMENT_STEP(CCmdApplyBackgroundCorrection, CCmdObject, 0, 480)
LUMAXIS_IMPLEMENT_STEP(CCmdRotate, CCmdObject, 0, 410)
LUMAXIS_IMPLEMENT_STEP(CCmdAutoWhite, CCmdObject, 0, 470)
LUMAXIS_IMPLEMENT_STEP(CCmdClearImage, CCmdObject, 0, 110)
LUMAXIS_IMPLEMENT_STEP(CCmdConvolve, CMilCmdObject, 0, 120)
LUMAXIS_IMPLEMENT_STEP(CCmdCrop, CCmdObject, 0, 450)
LUMAXIS_IMPLEMENT_STEP(CCmdCropToROI, CCmdObject, 0, 460)

// ---- Registered filters

CRegisteredFilterCmd::CRegisteredFilterCmd(const filterregistry::Filter &filter, const platform::ClassInfo &info)
    : CImageFilterCmd<CMilCmdObject>(registration::StepName(filter.step), QString(), 0)
    , m_filter(filter)
    , m_info(info)
    , m_object(filterregistry::MakeValueObject(filter))
{
}

CRegisteredFilterCmd::~CRegisteredFilterCmd() = default;

const platform::ClassInfo &CRegisteredFilterCmd::classInfo() const
{
    // One C++ class stands for many step classes, so the class info belongs to the object and is
    // handed in when it is made.
    return m_info;
}

void CRegisteredFilterCmd::serialize(platform::Archive &archive)
{
    CMilCmdObject::serialize(archive);
    // Without a value object the record ends with the base part, and not even a version follows.
    if (!m_object)
        return;
    platform::RecordFields fields = Fields(archive);
    fields.version(1);
    // Two layouts exist. A parameter object reads or writes its record as a whole; otherwise the
    // parameters follow one by one in the order of the filter's list, so reordering that list
    // changes the file format.
    if (m_filter.storedAs == filterregistry::StoredAs::ParameterObject) {
        m_filter.values.record(*m_object, fields);
        return;
    }
    filterregistry::FieldRefs refs;
    // The references point into the step's own object, so the same loop serves loading and saving.
    // A key that is neither a number nor a text is skipped.
    m_filter.values.listRefs(*m_object, refs);
    for (const filterregistry::Parameter &parameter : m_filter.parameters) {
        if (int *number = refs.number(parameter.key))
            fields.field(*number);
        else if (QString *text = refs.text(parameter.key))
            fields.field(*text);
    }
}

QStringList CRegisteredFilterCmd::Dump() const
{
    QStringList lines = CMilCmdObject::Dump();
    const filterregistry::Values values = GetValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Values and parameters are matched by position, so both lists must have the same order.
        // Only a ChoiceText prints its text; the other kinds print their number.
        const bool text = m_filter.parameters[i].kind == filterregistry::Parameter::Kind::ChoiceText;
        lines << QLatin1String(values[i].key) + QLatin1Char('=')
                     + (text ? values[i].text : QString::number(values[i].number));
    }
    return lines;
}

QString CRegisteredFilterCmd::GetParameterText() const
{
    return m_filter.parameterText ? m_filter.parameterText(GetValues()) : QString();
}

bool CRegisteredFilterCmd::NeedsInteractiveEdit() const
{
    // Without a value object there is nothing a dialog could change.
    return m_object != nullptr;
}

void CRegisteredFilterCmd::EditOnImage(platform::WindowHandle)
{
    if (!m_object) {
        // Ended at once, since no dialog follows that would end the edit later.
        EndEdit(false, 0);
        return;
    }
    CFilterParameterDlg dialog(m_filter, frozenFilterView());
    // The first argument of assign is the target. The dialog works on its own object, so Cancel
    // leaves the step's values as they were.
    m_filter.values.assign(dialog.GetObject(), *m_object);
    // A dialog the menu command titles with its text is titled with the step's name here.
    filterregistry::SetCaption(m_filter, dialog.GetObject(), GetName());
    const bool ok = runFilterDialog(dialog);
    if (ok)
        m_filter.values.assign(*m_object, dialog.GetObject());
    EndEdit(ok, 0);
}

filterregistry::Values CRegisteredFilterCmd::GetValues() const
{
    return m_object ? filterregistry::ValuesOf(m_filter, *m_object) : filterregistry::Values{};
}

int CRegisteredFilterCmd::GetNumber(const char *key) const
{
    return GetValues().number(key);
}

void CRegisteredFilterCmd::SetNumber(const char *key, int value)
{
    // All values are read, one is changed and all are written back, so the others keep their
    // state. Without a value object the change is dropped.
    filterregistry::Values values = GetValues();
    values.setNumber(key, value);
    if (m_object)
        filterregistry::SetValues(m_filter, *m_object, values);
}

QString CRegisteredFilterCmd::GetText(const char *key) const
{
    return GetValues().text(key);
}

void CRegisteredFilterCmd::SetText(const char *key, const QString &text)
{
    filterregistry::Values values = GetValues();
    values.setText(key, text);
    if (m_object)
        filterregistry::SetValues(m_filter, *m_object, values);
}

bool CRegisteredFilterCmd::ApplyFilter(IStepView &view, CImageInfo &image)
{
    // A refusal returns before the overlays are touched, so they stay with the unchanged image.
    if (!m_filter.apply(image, GetValues()))
        return false;
    if (m_filter.discardsOverlays)
        view.DiscardOverlays();
    return true;
}

QString CRegisteredFilterCmd::RefusalReason() const
{
    return platform::loadString(IDS_FILTER_FAILED);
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
        // The mask is read before the planes are resized and set again afterwards, so the same
        // planes stay selected. The new size must come from the rotated image: 640x480 needs
        // planes of 480x640.
        const int shown = planes->GetSelectedBitplaneMask();
        planes->Resize(image.GetWidth(), image.GetHeight());
        view.SetSelectedBitplanes(shown);
    }
    view.DiscardOverlays();
    // Tells AfterRefresh whether to redraw: 640x480 becomes 480 wide and sets it, while a square
    // image of 512x512 keeps its width and does not.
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
    // The edit box outlives the call to Edit, so it may still be open when the step goes.
    dropBox();
}

void CCmdAutoWhite::serialize(platform::Archive &archive)
{
    CCmdObject::serialize(archive);
    // rx() and ry() give references into the point, so one line both loads and saves it.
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
    // The instruction is already on screen when the view is asked for the pick.
    view->OnAutoWhite();
    return true;
}

CConfirmStepEditedDlg *CCmdAutoWhite::GetEditBox() const
{
    return m_pBox.data();
}

bool CCmdAutoWhite::ApplyFilter(IStepView &view, CImageInfo &image)
{
    // The view's current reference replaces the point loaded from the file, which therefore never
    // decides the result of a run. The step keeps it for its text and its record.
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
    // Stored as 32 bits, whatever the type of the member.
    Fields(archive).version(1).as<qint32>(m_colour);
}

QStringList CCmdClearImage::Dump() const
{
    return CCmdObject::Dump() << QStringLiteral("colour=0x%1").arg(m_colour, 8, 16, QLatin1Char('0'));
}

QString CCmdClearImage::GetParameterText() const
{
    // Red is the lowest byte, then green, then blue: 0x00FF8000 reads "Color=(0, 128, 255)".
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
        // Packs the colour in the same byte order as it was taken apart above: red 255, green 128,
        // blue 0 gives 0x000080FF. The shifts bind before the "or", so no brackets are needed.
        m_colour = unsigned(chosen.red()) | unsigned(chosen.green()) << 8 | unsigned(chosen.blue()) << 16;
        m_bConfigured = true;
        PostEditCompleted(notify);
    } else {
        PostEditCancelled(notify);
    }
    // True after Cancel as well; the posted message tells the two apart.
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
    // The step's version stands before the kernel, which then handles its own part of the same
    // archive. Swapping the two would make stored routines unreadable.
    Fields(archive).version(1);
    m_kernel.serialize(archive);
}

QStringList CCmdConvolve::Dump() const
{
    QStringList coefficients;
    // Row by row, so a coefficient stands at y * width + x: in a 3x3 kernel (1, 2) has index 7.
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
    // A 3x3 kernel with absolute values and divisor 16 reads "3x3, absolute value, Normalization
    // 16".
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
    // The kernel is replaced only on OK, while EndEdit is told of either outcome.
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
    // A version 1 record ends after the four edges; reading a type there would take bytes of
    // whatever follows.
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
    // The view holds the rectangle last drawn. Without a view the step keeps the one it has.
    if (IStepView *view = StepServices::View())
        SetCropRect(view->GetLastCropRect());
}

QRect CCmdCrop::GetCropRect() const
{
    // Right and bottom lie one past the last pixel, so the size is the plain difference: left 10
    // and right 110 make a width of 100.
    return QRect(m_nLeft, m_nTop, m_nRight - m_nLeft, m_nBottom - m_nTop);
}

void CCmdCrop::SetCropRect(const QRect &rect)
{
    m_nLeft = rect.x();
    m_nTop = rect.y();
    // Not rect.right(), which is one less: x 10 and width 100 must store 110, where right() gives
    // 109. GetCropRect relies on this to return the same rectangle.
    m_nRight = rect.x() + rect.width();
    m_nBottom = rect.y() + rect.height();
}

bool CCmdCrop::ApplyFilter(IStepView &view, CImageInfo &image)
{
    // A rectangle beyond the image (one drawn on a larger image) is refused; the image stays whole.
    if (!image.Crop(m_nLeft, m_nTop, m_nRight - m_nLeft, m_nBottom - m_nTop))
        return false;
    // Has to follow the crop, since the bitplanes take their size from the image as it is now.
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
    // The step has no fields, but its version is part of the record and must be read, or the next
    // record would start at the wrong place.
    Fields(archive).version(1);
}

bool CCmdCropToROI::ApplyFilter(IStepView &view, CImageInfo &image)
{
    const QRect roi = view.GetROIRect();
    // An empty ROI would leave nothing of the image, so the step tells the operator and refuses
    // before touching it.
    if (roi.width() <= 0 || roi.height() <= 0) {
        platform::Prompts::current().messageBox(QStringLiteral("No ROI set, can not crop image!"));
        return false;
    }
    if (!image.Crop(roi.x(), roi.y(), roi.width(), roi.height()))
        return false;
    // The ROI was given in the coordinates of the uncropped image and means nothing in the new
    // one. It is reset only after a successful crop, so a refused one keeps it.
    view.ResetROI(0);
    view.FitBitplanesToImage();
    return true;
}

void CCmdCropToROI::AfterRefresh(IStepView &view)
{
    view.RedrawNow();
}
