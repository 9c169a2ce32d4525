// Annotations of the working image: creating them with the annotation tools, selecting and editing
// them with the mouse, their commands, saving the overlay to the case, and burning overlays into the
// image's pixels.
#include "view/ImageViewModel.h"

#include "libs/annotations/AnnoLine.h"
#include "libs/annotations/AnnoRuler.h"
#include "libs/annotations/AnnoText.h"
#include "libs/annotations/AnnotationLibrary.h"
#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/util/RetCode.h"
#include "platform/Prompts.h"
#include "platform/widgets/WaitCursor.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "services/FrameServices.h"
#include "services/ProgramServices.h"
#include "view/ImageViewDocument.h"

#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <new>

namespace {

// Tool states of the annotation tools.
constexpr int kToolLine = 38;
constexpr int kToolArrow = 40;
constexpr int kToolText = 43;
constexpr int kToolScaleBar = 44;

} // namespace

void ImageViewModel::SetRenderingMode(int mode)
{
    // Mode 0 alone switches DirectShow drawing on. The burn-in methods choose between DrawDD and
    // Draw by IsDirectShowDrawingMode, so the mode set here also decides how burnt-in annotations
    // look.
    m_renderingMode = mode;
    // The annotation library draws and burns in the way the view shows.
    SetDirectShowDrawingMode(mode == 0);
}

// ---- The mouse road of annotations

void ImageViewModel::StartAnnotationTool(int tool, unsigned flags, const QPoint &client)
{
    if (!m_image)
        return;
    const QPoint origin = m_geometry.scrollOrigin();
    const double zoom = m_geometry.zoom();
    // The scale bar is built from the image and placed in image coordinates, so ClientToImage
    // converts the point first. It is added before it gets the press: AddAnnotation takes
    // ownership and selects it, and the pointer is then fetched back through the selection.
    if (tool == kToolScaleBar) {
        AddAnnotation(CAnnoRuler::CreateForImage(*m_image, ClientToImage(client)));
        if (CAnnotation *added = GetSelectedAnnotation())
            added->DoLButtonDown(ViewWidget(), flags, client, origin.x(), origin.y(), zoom);
        return;
    }
    std::unique_ptr<CAnnotation> annotation;
    if (tool == kToolLine)
        annotation = std::make_unique<CAnnoLine>();
    else if (tool == kToolArrow)
        annotation = std::make_unique<CAnnoArrow>();
    else if (tool == kToolText)
        annotation = std::make_unique<CAnnoText>();
    // A tool that is not one of the annotation tools leaves the pointer null, and nothing is added
    // or selected.
    if (!annotation)
        return;
    // The press has to come before AddAnnotation, because the move leaves the local pointer empty.
    annotation->DoLButtonDown(ViewWidget(), flags, client, origin.x(), origin.y(), zoom);
    AddAnnotation(std::move(annotation));
}

// Returns true when the selected annotation got the press, false when nothing is selected or a
// measure tool is active. The selection may have changed even when it returns false.
bool ImageViewModel::AnnotationPress(unsigned flags, const QPoint &client, const QPoint &image)
{
    if (!m_image)
        return false;
    ImageViewDocument *doc = document();
    const QPoint origin = m_geometry.scrollOrigin();
    const double zoom = m_geometry.zoom();
    // With several under the point the last one in the list stays selected.
    bool hit = false;
    for (const auto &annotation : m_image->GetAnnotations()) {
        if (annotation->TestObject(image)) {
            // The selection is set directly, not through SelectAnnotation, so the annotation
            // selected before gets no UnSelect call and no overlay is saved here.
            SetSelectedAnnotation(annotation.get());
            hit = true;
        }
    }
    if (hit) {
        // The tool goes idle before IsMeasureToolActive is asked below, so after a hit that check
        // sees the new tool state.
        if (doc)
            doc->SetTool(ToolIdle);
        Repaint(QRect(), true);
    } else if (CAnnotation *selected = GetSelectedAnnotation()) {
        selected->DoLButtonDown(ViewWidget(), flags, client, origin.x(), origin.y(), zoom);
        Repaint(QRect(), true);
    }
    CAnnotation *selected = GetSelectedAnnotation();
    if (!selected || (doc && doc->IsMeasureToolActive()))
        return false;
    selected->DoLButtonDown(ViewWidget(), flags, client, origin.x(), origin.y(), zoom);
    return true;
}

// The selected annotation is offered the move first, and true is returned only if it takes it. A
// move taken by another annotation repaints the view but still returns false.
bool ImageViewModel::AnnotationMove(unsigned flags, const QPoint &client)
{
    if (!m_image)
        return false;
    ImageViewDocument *doc = document();
    const QPoint origin = m_geometry.scrollOrigin();
    const double zoom = m_geometry.zoom();
    CAnnotation *selected = GetSelectedAnnotation();
    if (selected && !(doc && doc->IsMeasureToolActive())
        && selected->DoMouseMove(ViewWidget(), flags, client, origin.x(), origin.y(), zoom)) {
        Repaint(QRect(), true);
        return true;
    }
    // The selected annotation is skipped here: it has either declined the move already or is held
    // back because a measure tool is active. The first other one to take the move ends the search.
    for (const auto &annotation : m_image->GetAnnotations()) {
        if (annotation.get() != selected
            && annotation->DoMouseMove(ViewWidget(), flags, client, origin.x(), origin.y(), zoom)) {
            Repaint(QRect(), true);
            break;
        }
    }
    return false;
}

bool ImageViewModel::AnnotationRelease(unsigned flags, const QPoint &client)
{
    ImageViewDocument *doc = document();
    // No separate image check is needed, since GetSelectedAnnotation returns null when there is no
    // image.
    CAnnotation *selected = GetSelectedAnnotation();
    if (!selected || (doc && doc->IsMeasureToolActive()))
        return false;
    selected->DoLButtonUp(ViewWidget(), flags, client, 0, 0, 1.0);
    // Creating or dragging an annotation reaches the case here, at the end of the drag; the press
    // and move handlers do not save the changed shape themselves.
    SaveOverlayToCase();
    if (doc)
        doc->CancelTool();
    SetViewCursor(CursorArrow);
    Repaint(QRect(), true);
    return true;
}

bool ImageViewModel::AnnotationDoubleClick(unsigned flags, const QPoint &client, const QPoint &image)
{
    CAnnotation *selected = GetSelectedAnnotation();
    if (!selected || !selected->TestObject(image))
        return false;
    const QPoint origin = m_geometry.scrollOrigin();
    if (selected->DoLButtonDblClk(ViewWidget(), flags, client, origin.x(), origin.y(), m_geometry.zoom())) {
        SaveOverlayToCase();
        Repaint(QRect(), true);
    }
    return false;
}

// Leaves the selection alone and returns the first match in list order. If A stands before B and
// both lie under the point, this gives A, while AnnotationPress and HitTestAnnotations settle on
// B.
CAnnotation *ImageViewModel::AnnotationAt(const QPoint &image)
{
    if (!m_image)
        return nullptr;
    for (const auto &annotation : m_image->GetAnnotations()) {
        if (annotation->TestObject(image))
            return annotation.get();
    }
    return nullptr;
}

// ---- Selection and the list

CAnnotation *ImageViewModel::GetSelectedAnnotation()
{
    // The selection is a plain pointer to an object the image owns. It is checked against the
    // current image's list and dropped if it is no longer there, so read the selection through
    // this method before dereferencing it.
    if (m_selectedAnnotation && (!m_image || !m_image->HasAnnotation(m_selectedAnnotation)))
        m_selectedAnnotation = nullptr;
    return m_selectedAnnotation;
}

void ImageViewModel::SetSelectedAnnotation(CAnnotation *annotation)
{
    // A pointer that is not in the current image's list is stored as null. There is no UnSelect,
    // save or repaint here; SelectAnnotation adds those.
    m_selectedAnnotation = annotation && m_image && m_image->HasAnnotation(annotation) ? annotation : nullptr;
}

void ImageViewModel::SelectAnnotation(CAnnotation *annotation)
{
    CAnnotation *old = GetSelectedAnnotation();
    if (old == annotation)
        return;
    // UnSelect returning true asks for a save, which is made while the old annotation is still the
    // selected one.
    if (old && old->UnSelect())
        SaveOverlayToCase();
    SetSelectedAnnotation(annotation);
    Repaint(QRect(), true);
}

void ImageViewModel::DeselectAnnotation()
{
    // Unlike SelectAnnotation with null, this neither calls UnSelect nor saves the overlay.
    m_selectedAnnotation = nullptr;
    Repaint(QRect(), true);
}

void ImageViewModel::AddAnnotation(std::unique_ptr<CAnnotation> annotation)
{
    if (!m_image || !annotation)
        return;
    // The image already holds the new annotation when SelectAnnotation runs, so a save caused by
    // unselecting the old one includes the new one too. Adding does not save otherwise.
    SelectAnnotation(m_image->AddAnnotation(std::move(annotation)));
}

void ImageViewModel::RemoveAllAnnotations(int save)
{
    // The selection is cleared before the image drops its annotations, so it never points at a
    // removed object. With a nonzero save, the emptied list is then written to the case.
    m_selectedAnnotation = nullptr;
    if (m_image)
        m_image->RemoveAllAnnotations();
    if (save)
        SaveOverlayToCase();
    Repaint(QRect(), true);
}

CAnnotation *ImageViewModel::HitTestAnnotations(const QPoint &image)
{
    CAnnotation *hit = nullptr;
    if (m_image) {
        for (const auto &annotation : m_image->GetAnnotations()) {
            // An annotation also counts as hit when the point is on its adorner, a test that
            // depends on the zoom. The loop runs on, so the last match wins, and a miss everywhere
            // passes null on and clears the selection.
            if (annotation->TestObject(image) || CAnnotation::TestAdorner(*annotation, image, m_geometry.zoom()))
                hit = annotation.get();
        }
    }
    SelectAnnotation(hit);
    return hit;
}

int ImageViewModel::CountScaleBars() const
{
    if (!m_image)
        return 0;
    // The cast yields null for other kinds, which counts as false; classes derived from CAnnoRuler
    // would be counted too.
    return int(std::count_if(m_image->GetAnnotations().begin(), m_image->GetAnnotations().end(),
                             [](const auto &annotation) { return dynamic_cast<const CAnnoRuler *>(annotation.get()); }));
}

void ImageViewModel::SaveOverlayToCase()
{
    auto *frame = services::MainFrameAs<services::IImageFrameServices>();
    CDatabaseUI *database = frame ? frame->GetDatabase() : nullptr;
    // Without an image, a database or a login there is nothing to save to, and the method returns
    // silently, as it does for an image whose key is below 1. Callers can therefore call it after
    // any edit; the user hears only of a save that was tried and failed.
    if (!m_image || !database || !database->IsLoggedOn())
        return;
    const int key = database->GetImageKey(m_image->GetImageID());
    if (key < 1)
        return;
    if (!database->SaveImageOverlay(key, *m_image))
        platform::Prompts::current().messageBox(IDS_OVERLAY_NOT_SAVED, platform::Prompts::Buttons::Ok,
                                                platform::Prompts::Icon::Warning);
}

// Moves the selected annotation to the head or the tail of the list; the overlay is saved even when
// it was there already.
void ImageViewModel::reorderSelectedAnnotation(bool topMost)
{
    CAnnotation *selected = GetSelectedAnnotation();
    if (!selected)
        return;
    auto &list = m_image->GetAnnotations();
    // The search always finds the annotation, because GetSelectedAnnotation has just confirmed it
    // is in the list; that makes at + 1 valid below.
    const auto at = std::find_if(list.begin(), list.end(), [selected](const auto &own) { return own.get() == selected; });
    // Rotating moves one element and keeps the order of the rest. With A B C D and B selected, the
    // tail gives A C D B and the head gives B A C D. Burn-in draws in list order, so the tail ends
    // up on top, and it also wins the hit test.
    if (topMost)
        std::rotate(at, at + 1, list.end());
    else
        std::rotate(list.begin(), at, at + 1);
    SaveOverlayToCase();
    Repaint(QRect(), true);
}

void ImageViewModel::buildAnnotationCommands()
{
    using platform::CommandUpdate;
    // These helpers are locals that end with this function, while the update handlers run later.
    // The handlers must capture them by value; a captured reference would dangle.
    const auto hasAnnotations = [this] { return m_image && m_image->GetAnnotationCount() > 0; };
    const auto measureCount = [this] {
        ImageViewDocument *doc = document();
        return doc ? doc->GetMeasureCount() : 0;
    };
    const auto shownPlanes = [this] { return m_bitplanes ? m_bitplanes->GetSelectedBitplanesCount() : 0; };

    m_commands.addCommand(ID_DELETE_ALL_ANNOTATIONS, [this] {
        using platform::Prompts;
        if (Prompts::current().messageBox(IDS_DELETE_ALL_ANNOTATIONS, Prompts::Buttons::YesNo, Prompts::Icon::Question)
            == Prompts::Button::Yes)
            RemoveAllAnnotations(1);
    });
    m_commands.addUpdate(ID_DELETE_ALL_ANNOTATIONS,
                         [hasAnnotations](CommandUpdate &update) { update.enabled = hasAnnotations(); });
    m_commands.addCommand(ID_DELETE_ANNOTATION, [this] {
        CAnnotation *selected = GetSelectedAnnotation();
        if (!selected)
            return;
        // Cleared first, since RemoveAnnotation takes the object out of the image's list. m_image
        // cannot be null here, because a selected annotation implies an image.
        m_selectedAnnotation = nullptr;
        m_image->RemoveAnnotation(selected);
        SaveOverlayToCase();
        Repaint(QRect(), true);
    });
    m_commands.addCommand(ID_ANNOTATION_TO_FRONT, [this] { reorderSelectedAnnotation(true); });
    m_commands.addCommand(ID_ANNOTATION_TO_BACK, [this] { reorderSelectedAnnotation(false); });
    m_commands.addCommand(ID_ANNOTATION_SETTINGS, [this] {
        CAnnotation *selected = GetSelectedAnnotation();
        if (!selected)
            return;
        if (selected->EditProperties(ViewWidget())) {
            selected->SaveProperties();
            SaveOverlayToCase();
        }
        Repaint(QRect(), true);
    });
    m_commands.addUpdate(ID_ANNOTATION_SETTINGS,
                         [this](CommandUpdate &update) { update.enabled = GetSelectedAnnotation() != nullptr; });
    // The kinds keep their defaults: a temporary one edits them.
    m_commands.addCommand(ID_DEFAULT_ARROW_SETTINGS, [this] { CAnnoArrow().EditProperties(ViewWidget()); });
    m_commands.addCommand(ID_DEFAULT_LINE_SETTINGS, [this] { CAnnoLine().EditProperties(ViewWidget()); });
    m_commands.addCommand(ID_DEFAULT_TEXT_SETTINGS, [this] { CAnnoText().EditProperties(ViewWidget()); });
    m_commands.addCommand(ID_SCALE_BAR_SETTINGS, [this] {
        // The empty image stands in when none is open, so the scale bar settings can be edited
        // anyway. The ruler is temporary and is never added to an image.
        const CImageInfo none;
        CAnnoRuler::CreateForImage(m_image ? *m_image : none, QPoint(0, 0))->EditProperties(ViewWidget());
    });

    m_commands.addCommand(ID_BURN_IN_ANNOTATIONS, [this] {
        BurnInAnnotations();
        Repaint(QRect(), true);
    });
    m_commands.addUpdate(ID_BURN_IN_ANNOTATIONS,
                         [hasAnnotations](CommandUpdate &update) { update.enabled = hasAnnotations(); });
    m_commands.addCommand(ID_BURN_IN_MEASUREMENTS, [this] {
        BurnInMeasurements();
        Repaint(QRect(), true);
    });
    m_commands.addUpdate(ID_BURN_IN_MEASUREMENTS,
                         [measureCount](CommandUpdate &update) { update.enabled = measureCount() > 0; });
    m_commands.addCommand(ID_BURN_IN_BITPLANES, [this] { burnInBitplanes(); });
    m_commands.addUpdate(ID_BURN_IN_BITPLANES,
                         [shownPlanes](CommandUpdate &update) { update.enabled = shownPlanes() > 0; });
    // Every step ends with UpdateDisplay, which matters because RenderOverlaysIntoImage takes its
    // pixels from the display. Keep that call between the steps.
    m_commands.addCommand(ID_BURN_IN_EVERYTHING, [this] {
        burnInBitplanes();
        BurnInAnnotations();
        BurnInMeasurements();
        Repaint(QRect(), true);
    });
    // Enabled only when planes, annotations and measurements are all present; two of the three are
    // not enough.
    m_commands.addUpdate(ID_BURN_IN_EVERYTHING, [=](CommandUpdate &update) {
        update.enabled = shownPlanes() > 0 && hasAnnotations() && measureCount() > 0;
    });
}

// ---- Burn-in

void ImageViewModel::burnInBitplanes()
{
    if (!m_bitplanes || !m_image)
        return;
    m_bitplanes->MergeImageWithOverlay(*m_image);
    m_image->UpdateLastChanged();
    UpdateDisplay(nullptr);
}

void ImageViewModel::BurnInAnnotations()
{
    if (!m_image)
        return;
    platform::WaitCursor wait;
    // DirectShow mode draws on a copy of the display and puts that back as the image's pixels.
    // Otherwise the library draws straight into the image.
    if (IsDirectShowDrawingMode())
        RenderOverlaysIntoImage(0, 1);
    else
        CAnnotation::DrawAnnotationsToImage(*m_image);
    m_image->ClearCompressedBuffer();
    m_presentationMode = DisplayComposer::PresentationNone;
    if (m_image->GetAnnotationCount() > 0) {
        // The selection goes before the objects it may point to. Saving the emptied list
        // afterwards takes the annotations out of the case's overlay as well.
        m_selectedAnnotation = nullptr;
        m_image->RemoveAllAnnotations();
        SaveOverlayToCase();
    }
    UpdateDisplay(nullptr);
}

void ImageViewModel::BurnInMeasurements()
{
    if (!m_image)
        return;
    platform::WaitCursor wait;
    ImageViewDocument *doc = document();
    // A measurement still being drawn is ended first, before the measurements are rendered and
    // later cleared.
    if (doc)
        doc->EndCurrentMeasure();
    RenderOverlaysIntoImage(1, 0);
    m_image->ClearCompressedBuffer();
    m_presentationMode = DisplayComposer::PresentationNone;
    if (doc)
        doc->ClearMeasurements();
    UpdateDisplay(nullptr);
}

void ImageViewModel::RenderOverlaysIntoImage(int measurements, int annotations)
{
    if (!m_image || !m_display || m_display->IsEmpty())
        return;
    CImageInfo rendered;
    // The drawing is done on a copy, so if memory runs out here the image keeps its pixels and the
    // user is told.
    try {
        rendered = *m_display;
    } catch (const std::bad_alloc &) {
        platform::Prompts::current().messageBox(QStringLiteral("Out of memory!"));
        return;
    }
    // Measurements the GDI mode drew into the display copy are drawn again in the same place and
    // colour, which changes nothing.
    RenderOverlaysInto(rendered, measurements != 0, annotations != 0);
    // The image takes over the copied display pixels, including whatever the display already
    // showed. The copy is moved from and must not be used after this.
    m_image->SetPixels(std::move(rendered.mat()));
}

void ImageViewModel::RenderOverlaysInto(CImageInfo &target, bool measurements, bool annotations)
{
    if (target.IsEmpty())
        return;
    if (annotations && m_image) {
        cv::Mat &pixels = target.mat();
        // The canvas wraps the matrix's own memory without copying, so painting changes the target
        // directly. This needs 8-bit, three-channel BGR pixels, and passing step as the line
        // length keeps rows with padding aligned. Canvas and painter both end with this block,
        // before the measurements are drawn.
        QImage canvas(pixels.data, pixels.cols, pixels.rows, int(pixels.step), QImage::Format_BGR888);
        QPainter painter(&canvas);
        // Drawn as the view draws them in its rendering mode.
        const bool smooth = IsDirectShowDrawingMode();
        // Offset 0, 0 and zoom 1.0 place the annotations in image coordinates, independent of the
        // view's scrolling and zoom. Later entries in the list are painted over earlier ones.
        for (const auto &annotation : m_image->GetAnnotations()) {
            if (smooth)
                annotation->DrawDD(painter, 0, 0, 1.0);
            else
                annotation->Draw(painter, 0, 0, 1.0);
        }
    }
    // Measurements come second and so lie over the annotations. They belong to the document, and
    // without one none are drawn.
    if (measurements) {
        if (ImageViewDocument *doc = document())
            doc->DrawMeasuresForBurnIn(target);
    }
}
