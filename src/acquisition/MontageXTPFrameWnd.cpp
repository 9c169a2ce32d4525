/*
 * Puts a menu bar, a toolbar and shortcuts around the montage window and turns their commands into
 * calls on it. AddCurrentImage copies the view's frame, works out where the stage stood and hands
 * both over; the matching then runs on its own and reports back through imageAdded. That signal
 * drives the capture timer: it fires once per image and is started again in onImageAdded, so
 * captures do not pile up behind a slow match. m_capturing says that the operator wants timed
 * capture, m_captureInWork that the answer for an image is still due.
 */
#include "acquisition/MontageXTPFrameWnd.h"

#include "acquisition/MontageWnd.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/MontageBuilder.h"
#include "libs/util/Units.h"
#include "platform/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"
#include "view/ImageViewModel.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Micrometres per pixel of an image with a length calibration; 0 otherwise.
double micrometresPerPixel(const CImageInfo &image)
{
    // Scales the pixel width to micrometres: a width of 2 at scale factor 4, in a unit of 1
    // micrometre, gives 0.5. The callers treat 0 as "no calibration" and test for it before they
    // divide.
    const int unit = Units::GetUnitType(image.GetUnit());
    if (unit == Units::Unknown)
        return 0;
    return image.GetPixelWidth() / image.GetScaleFactor() * Units::MicrometresPerUnit(unit);
}

} // namespace

CMontageXTPFrameWnd::CMontageXTPFrameWnd(QWidget *owner)
    : QMainWindow(owner, Qt::Widget)
    , m_montage(new CMontageWnd(this))
    , m_view(acquisition::DefaultViewProvider())
{
    setObjectName(QStringLiteral("MontageFrameWnd"));
    setCentralWidget(m_montage);
    // One tick for each start. onImageAdded starts the timer again, so a match that takes longer
    // than the interval delays the next grab instead of overlapping it.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CMontageXTPFrameWnd::AddCurrentImage);
    connect(m_montage, &CMontageWnd::changed, this, &CMontageXTPFrameWnd::UpdateCommands);
    connect(m_montage, &CMontageWnd::imageAdded, this, &CMontageXTPFrameWnd::onImageAdded);
    // The bars are filled from the actions that createCommands makes, and UpdateCommands sets
    // states on both, so this order has to stay.
    createCommands();
    createBars();
    UpdateCommands();
}

CMontageXTPFrameWnd::~CMontageXTPFrameWnd() = default;

bool CMontageXTPFrameWnd::CreatePane(QWidget *parent)
{
    // Without the Qt::Widget flag a QMainWindow would become a window of its own instead of
    // sitting inside the pane. Qt hides a widget that changes its parent, so the frame must be
    // shown again afterwards.
    setParent(parent, Qt::Widget);
    resize(10, 10);
    return true;
}

int CMontageXTPFrameWnd::ClearMontage()
{
    // Removes the images at once; the Yes/No question belongs to the menu command only.
    m_montage->RemoveAll();
    return 1;
}

void CMontageXTPFrameWnd::createCommands()
{
    platform::CommandMap &map = m_commands.map();
    CMontageWnd *montage = m_montage;
    // The handlers below keep these raw pointers. They hold because the montage window is a child
    // of the frame and so is deleted after the member m_commands, and because the montage window
    // owns the builder; the builder must stay the same object while the frame lives.
    CMontageBuilder *builder = montage->GetMontageBuilder();
    const auto noMontage = [builder](platform::CommandUpdate &u) { u.enabled = !builder->GetMontageImage(); };
    const auto hasMontage = [builder](platform::CommandUpdate &u) { u.enabled = builder->GetMontageImage() != nullptr; };

    map.addCommand(ID_MONTAGE_ADD_CURRENT_IMAGE, [this] { AddCurrentImage(); });
    map.addCommand(ID_MONTAGE_ADD_IMAGE_FROM_FILE, [montage] { montage->AddImageFromFile(); });
    map.addUpdate(ID_MONTAGE_ADD_IMAGE_FROM_FILE, noMontage);
    map.addCommand(ID_MONTAGE_DELETE_ALL_IMAGES, [montage] {
        if (platform::Prompts::current().messageBox(IDS_DELETE_ALL_IMAGES_QUESTION, platform::Prompts::Buttons::YesNo,
                                                    platform::Prompts::Icon::Question)
            == platform::Prompts::Button::Yes)
            montage->RemoveAll();
    });
    map.addUpdate(ID_MONTAGE_DELETE_ALL_IMAGES,
                  [builder](platform::CommandUpdate &u) { u.enabled = !builder->GetImageStack().empty(); });
    map.addCommand(ID_MONTAGE_SETTINGS, [montage] { montage->ShowSettings(); });
    map.addCommand(ID_MONTAGE_CREATE, [montage] { montage->BuildMontageImage(); });
    // Waiting images count as matching too, so the command stays disabled until the queue has run
    // empty.
    map.addUpdate(ID_MONTAGE_CREATE, [montage, builder](platform::CommandUpdate &u) {
        u.enabled = !builder->GetMontageImage() && !builder->GetImageStack().empty() && !montage->IsMatching();
    });
    map.addCommand(ID_MONTAGE_CANCEL_MATCHING, [montage] { montage->CancelMatching(); });
    map.addUpdate(ID_MONTAGE_CANCEL_MATCHING,
                  [montage](platform::CommandUpdate &u) { u.enabled = montage->IsMatching(); });
    // The builder is called directly here, past the montage window, so the repaint has to be asked
    // for separately.
    map.addCommand(ID_MONTAGE_UNDO, [montage, builder] {
        builder->DeleteMontage();
        montage->update();
    });
    map.addUpdate(ID_MONTAGE_UNDO, hasMontage);
    map.addCommand(ID_MONTAGE_SAVE, [montage] { montage->SaveMontage(); });
    map.addUpdate(ID_MONTAGE_SAVE, hasMontage);
    map.addCommand(ID_VIEW_AUTO_ZOOM, [montage] { montage->SetAutoZoom(montage->GetAutoZoom() ? 0 : 1); });
    map.addUpdate(ID_VIEW_AUTO_ZOOM,
                  [montage](platform::CommandUpdate &u) { u.checked = montage->GetAutoZoom() != 0; });
    // The two steps are not exact opposites: from 1.0, one step in and one step out ask for 1.1
    // and then 0.99.
    map.addCommand(ID_VIEW_ZOOM_IN, [montage] { montage->SetPresentationZoom(montage->GetPresentationZoom() * 1.1); });
    map.addCommand(ID_VIEW_ZOOM_OUT, [montage] { montage->SetPresentationZoom(montage->GetPresentationZoom() * 0.9); });
    map.addCommand(ID_MONTAGE_IMAGE_BORDERS,
                   [montage] { montage->SetImageBorders(montage->GetImageBorders() ? 0 : 1); });
    map.addUpdate(ID_MONTAGE_IMAGE_BORDERS, [montage, builder](platform::CommandUpdate &u) {
        u.checked = montage->GetImageBorders() != 0;
        u.enabled = !builder->GetMontageImage();
    });
    // Any mode other than MouseNone goes back to MouseNone, so the command also ends MouseDragging
    // rather than switching from it to panning.
    map.addCommand(ID_MONTAGE_PANNING, [montage] {
        montage->SetMouseMode(montage->GetMouseMode() == CMontageWnd::MouseNone ? CMontageWnd::MousePanning
                                                                                 : CMontageWnd::MouseNone);
    });
    map.addUpdate(ID_MONTAGE_PANNING, [montage](platform::CommandUpdate &u) {
        u.checked = montage->GetMouseMode() == CMontageWnd::MousePanning;
    });
    map.addCommand(ID_MONTAGE_CAPTURE_TIMER, [this] { toggleCapture(); });
    map.addUpdate(ID_MONTAGE_CAPTURE_TIMER, [this](platform::CommandUpdate &u) { u.checked = m_capturing; });

    // The lines below look actions up by id, so an id used there or in createBars belongs in this
    // list.
    m_commands.createActions({ID_MONTAGE_ADD_CURRENT_IMAGE, ID_MONTAGE_ADD_IMAGE_FROM_FILE,
                              ID_MONTAGE_DELETE_ALL_IMAGES, ID_MONTAGE_SETTINGS, ID_MONTAGE_CREATE, ID_MONTAGE_UNDO,
                              ID_MONTAGE_SAVE, ID_VIEW_AUTO_ZOOM, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT,
                              ID_MONTAGE_IMAGE_BORDERS, ID_MONTAGE_PANNING, ID_MONTAGE_CAPTURE_TIMER,
                              ID_MONTAGE_CANCEL_MATCHING});
    for (int id : {ID_MONTAGE_PANNING, ID_MONTAGE_CAPTURE_TIMER, ID_MONTAGE_CANCEL_MATCHING})
        m_commands.action(id)->setStatusTip(platform::loadString(id));
    for (int id : {ID_VIEW_AUTO_ZOOM, ID_MONTAGE_IMAGE_BORDERS, ID_MONTAGE_PANNING, ID_MONTAGE_CAPTURE_TIMER})
        m_commands.action(id)->setCheckable(true);
    m_commands.action(ID_VIEW_ZOOM_OUT)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
    m_commands.action(ID_VIEW_ZOOM_IN)->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F4));
    m_commands.action(ID_MONTAGE_ADD_CURRENT_IMAGE)->setShortcut(QKeySequence(Qt::Key_Insert));
    m_commands.action(ID_MONTAGE_CANCEL_MATCHING)->setShortcut(QKeySequence(Qt::Key_Escape));
    // Insert, Escape and the zoom keys act only while the focus is in this frame or a child of it,
    // which leaves them free for the rest of the program. This context works through the widget an
    // action belongs to, hence addActions below.
    for (QAction *action : m_commands.actions())
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions(m_commands.actions());
}

void CMontageXTPFrameWnd::createBars()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("Montage Menu Bar"));
    m_commands.fillMenu(bar->addMenu(QStringLiteral("&File")),
                        {ID_MONTAGE_ADD_CURRENT_IMAGE, ID_MONTAGE_ADD_IMAGE_FROM_FILE, 0, ID_MONTAGE_DELETE_ALL_IMAGES,
                         0, ID_MONTAGE_SETTINGS});
    m_commands.fillMenu(bar->addMenu(QStringLiteral("&Montage")),
                        {ID_MONTAGE_CREATE, ID_MONTAGE_UNDO, ID_MONTAGE_SAVE, 0, ID_MONTAGE_CANCEL_MATCHING});
    m_commands.fillMenu(bar->addMenu(QStringLiteral("&View")),
                        {ID_VIEW_AUTO_ZOOM, 0, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, 0, ID_MONTAGE_IMAGE_BORDERS});

    m_toolBar = addToolBar(QStringLiteral("Montage Tool Bar"));
    m_toolBar->setObjectName(QStringLiteral("Montage Tool Bar"));
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(26, 26));
    m_commands.fillToolBar(m_toolBar, {ID_MONTAGE_ADD_CURRENT_IMAGE, ID_MONTAGE_CAPTURE_TIMER, 0, ID_MONTAGE_PANNING,
                                       ID_VIEW_ZOOM_OUT, ID_VIEW_ZOOM_IN, ID_VIEW_AUTO_ZOOM, 0,
                                       ID_MONTAGE_IMAGE_BORDERS, ID_MONTAGE_CREATE, ID_MONTAGE_CANCEL_MATCHING});
}

bool CMontageXTPFrameWnd::ExecuteCommand(int id)
{
    return m_commands.execute(id);
}

void CMontageXTPFrameWnd::UpdateCommands()
{
    m_commands.update();
}

void CMontageXTPFrameWnd::toggleCapture()
{
    // Switching off does not cancel a match in work; clearing m_captureInWork only keeps its
    // result from starting the timer again. Switching on waits a full interval before the first
    // grab.
    if (m_capturing) {
        m_timer.stop();
        m_capturing = false;
        m_captureInWork = false;
    } else {
        m_timer.start(m_montage->GetCaptureInterval());
        m_capturing = true;
    }
}

int CMontageXTPFrameWnd::SearchRadius(QSize image, double micrometresPerPixel) const
{
    // A value set by hand comes first, and the device is then not asked, even if that value is 0
    // or negative. An accuracy of 10 micrometres at 0.5 micrometres per pixel gives ceil(40) + 4 =
    // 44 pixels.
    double accuracy = m_stageAccuracy.value_or(-1.0);
    if (!m_stageAccuracy) {
        if (CExternalMachine *device = GetCurrentInputDevice())
            accuracy = device->GetStageAccuracy();
    }
    // Twice the stage's error and a few pixels: the true place lies well inside, the repeats of a
    // periodic specimen mostly outside. A stage of unknown accuracy gets a tenth of the field.
    if (accuracy > 0 && micrometresPerPixel > 0)
        return int(std::ceil(2.0 * accuracy / micrometresPerPixel)) + 4;
    // Also reached when the calibration is missing. An image of 1600 x 1200 pixels is searched
    // within 160 pixels.
    return int(std::ceil(0.1 * std::max(image.width(), image.height())));
}

void CMontageXTPFrameWnd::AddCurrentImage()
{
    ImageViewModel *view = m_view ? m_view() : nullptr;
    if (!view)
        return;
    // Live video is grabbed and goes on; a frozen image (loaded from a file, say, with bitplanes and
    // measurements not saved yet) is taken as it is and stays in the view.
    const bool live = view->IsLive() != 0;
    // The view is held still so that the image and the stage position read below belong to the
    // same frame.
    if (live)
        view->Freeze(1, 0);
    const CImageInfo *grabbed = view->GetImage();
    // Copied before the view goes live again. A view without an image leaves the decision to the
    // IsEmpty test below.
    const CImageInfo image = grabbed ? *grabbed : CImageInfo();
    // The frame is placed where the stage stood when the camera took it; a frozen view's image
    // may come from anywhere (a file, an older frame), so only a live grab has a stage position.
    std::optional<QPointF> stage;
    // A stage source set by hand replaces the camera completely: if it reports no position, the
    // camera is not asked instead.
    if (live && m_stage) {
        stage = m_stage();
    } else if (CVideoInputUnit *camera = live ? view->GetInputDevice() : nullptr) {
        QPointF where;
        if (camera->GetFrameStagePosition(where))
            stage = where;
    }
    if (live)
        view->Freeze(0);

    // An image added by hand during capture also cancels the pending tick; the interval starts
    // anew when that image has been matched.
    if (m_capturing)
        m_timer.stop();
    int taken = 0;
    if (!image.IsEmpty()) {
        const double micrometres = micrometresPerPixel(image);
        if (stage && micrometres > 0) {
            // The stage's position is the middle of the field.
            const QPointF middle = *stage / micrometres;
            // The builder wants the top-left corner. A stage at (1000, 500) micrometres with 0.5
            // micrometres per pixel puts the middle at (2000, 1000) and the corner of an 800 x 600
            // image at (1600, 700).
            const QPointF corner = middle - QPointF(image.GetWidth() / 2.0, image.GetHeight() / 2.0);
            taken = m_montage->AddImageAtStagePosition(
                image, corner, SearchRadius(QSize(image.GetWidth(), image.GetHeight()), micrometres));
        } else {
            // Without a stage position or a calibration the image is only centred on a fixed
            // client point, and the matching has to find its place.
            taken = m_montage->AddImageAt(image, QPoint(200, 200));
        }
    }
    // The timer goes on once the image is matched, so the interval runs from the end of the addition.
    m_captureInWork = taken && m_capturing;
    // No imageAdded follows for an image that was not taken, so nothing would start the timer
    // again; the capture ends here and its button is unticked by UpdateCommands.
    if (!taken)
        m_capturing = false;
    // Done even when no image was taken, and it replaces a zoom the operator had set by hand.
    m_montage->SetAutoZoom(1);
    UpdateCommands();
}

void CMontageXTPFrameWnd::onImageAdded(bool added)
{
    // With no capture image outstanding, an image from a file or a drop only refreshes the
    // commands and leaves the timer alone.
    if (m_captureInWork) {
        m_captureInWork = false;
        // A refused or cancelled match ends the capture, so pressing Escape during timed capture
        // stops both the match and the timer.
        if (!added)
            m_capturing = false;
        if (m_capturing)
            m_timer.start(m_montage->GetCaptureInterval());
    }
    UpdateCommands();
}
