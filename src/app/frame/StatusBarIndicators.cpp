/*
 * Fills the permanent panes at the right of the status bar and turns a mouse press on one of them
 * into a command. CreateIndicators() makes one label per id and keeps it in m_indicators;
 * UpdateIndicators() then reads the current input device, its camera and the active document's
 * view and rewrites the panes. While the camera is live the zoom and magnification come from the
 * device, otherwise from the image in the view. The labels must exist before the first update,
 * which uses the looked-up pointers without a check.
 */
#include "app/frame/LumaxisStatusBar.h"
#include "resources/CommandIds.h"

#include "app/start/measapp.h"
#include "app/frame/MeasureFrameWnd.h"
#include "libs/devices/ExternalMachine.h"
#include "libs/devices/VideoInputUnit.h"
#include "libs/imaging/ImageInfo.h"
#include "measure/Measdoc.h"
#include "measure/MeasureDocView.h"
#include "platform/MessageHub.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "services/Accessors.h"

#include <QLabel>
#include <QMouseEvent>

namespace {

// Null when no measure document is active, so callers must test the result.
IMeasureDocView *activeView()
{
    CMeasureDoc *document = GetActiveMeasureDoc();
    return document ? document->GetView() : nullptr;
}

} // namespace

// The list order is the order of the panes from left to right. Each id serves three times: as key
// of the label, as string resource that sets its minimum width, and as the message sent on a
// press.
QList<int> CLumaxisStatusBar::IndicatorIds()
{
    return {ID_INDICATOR_LIVE, ID_INDICATOR_DEVICE_STATUS, ID_INDICATOR_DEVICE,
            ID_INDICATOR_ZOOM, ID_INDICATOR_OPTICAL_ZOOM,  ID_INDICATOR_MAGNIFICATION};
}

QString CLumaxisStatusBar::ZoomPaneText(double zoom)
{
    return QString::asprintf("%.0f%%", zoom * 100.0);
}

QString CLumaxisStatusBar::MagnificationPaneText(const QString &text, double lengthPerPixel, const QString &unit)
{
    // The exact comparison works because UpdateIndicators() starts from the literals 1.0 and
    // "pixels" and replaces them only when it has a calibration or an image.
    if (lengthPerPixel == 1.0 && unit == QLatin1String("pixels"))
        return QStringLiteral("M=%1 %2").arg(text, platform::loadString(IDS_UNCALIBRATED));
    // For example, text "10x", 0.5 and unit "mm" give "M=10x (0.5000 mm/pix)".
    return QString::asprintf("M=%s (%.4f %s/pix)", qUtf8Printable(text), lengthPerPixel, qUtf8Printable(unit));
}

void CLumaxisStatusBar::CreateIndicators()
{
    for (int id : IndicatorIds()) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::number(id));
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(platform::loadString(id)));
        addPermanentWidget(label);
        m_indicators.insert(id, label);
    }
}

void CLumaxisStatusBar::UpdateIndicators()
{
    CExternalMachine *device = GetCurrentInputDevice();
    CVideoInputUnit *camera = device ? device->GetVideoInputUnit() : nullptr;
    // Live implies that both camera and device are non-null; the branches below that test only
    // live rely on this.
    const bool live = camera && camera->IsLive();
    IMeasureDocView *view = activeView();
    CImageInfo *image = view ? view->GetImage() : nullptr;

    // Live state and device status belong to the image frame's view.
    if (!view) {
        m_indicators.value(ID_INDICATOR_LIVE)->clear();
        m_indicators.value(ID_INDICATOR_DEVICE_STATUS)->clear();
    } else {
        m_indicators.value(ID_INDICATOR_LIVE)
            ->setText(live ? platform::formatString(IDS_LIVE_FPS, camera->GetFrameRate())
                           : platform::loadString(IDS_FROZEN));
        if (camera)
            m_indicators.value(ID_INDICATOR_DEVICE_STATUS)->setText(camera->GetStatusText());
    }

    QLabel *devicePane = m_indicators.value(ID_INDICATOR_DEVICE);
    devicePane->setEnabled(true);
    // A device without a camera shows its name at once, one with a camera only while it is live.
    devicePane->setText(device && (!camera || live) ? device->GetName() : QStringLiteral("---"));

    m_indicators.value(ID_INDICATOR_ZOOM)->setText(view ? ZoomPaneText(view->GetZoom()) : QString());

    QLabel *opticalZoom = m_indicators.value(ID_INDICATOR_OPTICAL_ZOOM);
    opticalZoom->setEnabled(device && !device->IsBusy());
    opticalZoom->setText(OpticalZoomPaneText(device, live, image));

    QLabel *magnification = m_indicators.value(ID_INDICATOR_MAGNIFICATION);
    magnification->setEnabled(device != nullptr);
    QString text = QStringLiteral("N/A");
    QString unit = QStringLiteral("pixels");
    double lengthPerPixel = 1.0;
    if (live) {
        const int objective = device->GetCurrentObjective();
        // Without objectives the text stays "N/A" and the scale stays at one pixel, so the pane
        // reads as uncalibrated.
        if (device->GetObjectiveCount() > 0) {
            device->GetObjectiveName(text, objective);
            const double factor = device->GetCurrentZoomFactor();
            const double calibration = device->GetObjectiveInfo(objective).calibration;
            // An uncalibrated zoom position or objective (-1) shows the pane uncalibrated, never a
            // negative length per pixel.
            if (factor > 0.0 && calibration > 0.0) {
                // The calibration is divided by the zoom factor: 2.0 at factor 4.0 gives 0.5 units
                // per pixel.
                lengthPerPixel = calibration / factor;
                unit = device->GetCalibrationUnit();
            }
        }
    } else if (image) {
        text = image->GetMagnification();
        lengthPerPixel = image->GetPixelWidth();
        unit = image->GetUnit();
    }
    magnification->setText(MagnificationPaneText(text, lengthPerPixel, unit));
}

QString CLumaxisStatusBar::OpticalZoomPaneText(const CExternalMachine *device, bool live, const CImageInfo *image)
{
    if (device && live) {
        const int position = device->GetCurrentZoomPosition();
        // A negative position blanks the pane while live; the image's stored zoom text is not used
        // instead.
        if (position < 0)
            return {};
        return QString::asprintf("Z=%s (%.2f)", qUtf8Printable(device->GetZoomPositionName(position)),
                                 device->GetCurrentZoomFactor());
    }
    if (!image || image->GetZoomText().isEmpty())
        return {};
    return QString::asprintf("Z=%s", qUtf8Printable(image->GetZoomText()));
}

void CLumaxisStatusBar::mousePressEvent(QMouseEvent *event)
{
    QStatusBar::mousePressEvent(event);
    CMeasureApp *app = CMeasureApp::instance();
    CMeasureFrameWnd *main = app ? app->GetMainWnd() : nullptr;
    if (!main)
        return;
    for (auto it = m_indicators.cbegin(); it != m_indicators.cend(); ++it) {
        // The labels are children of the status bar, so their geometry and the event position
        // share one coordinate system.
        if (it.value()->geometry().contains(event->position().toPoint()))
            platform::MessageHub::instance().send(main->handle(), platform::MessageId(it.key()));
    }
}
