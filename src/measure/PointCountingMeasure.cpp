/*
 * Runs a point count on an image: it lays a grid of test points, holds one state for each and
 * derives the counts from those states on demand. Clicks and bitplane detection both write
 * m_states, then repaint the view and refresh the dialog, so there is no separate total to keep in
 * step. The document supplies the statistics over several fields through SetFieldStatistics.
 * Ending the count sets m_bFinished, after which the grid is no longer drawn and clicks change no
 * state. The grid size must stay within the state matrix, since it bounds the loops over it.
 */
#include "measure/PointCountingMeasure.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/measures/ExcelManualInteractiveMode.h"
#include "measure/Measdoc.h"
#include "measure/PointCountDlg.h"
#include "platform/Archive.h"
#include "platform/MessageHub.h"
#include "platform/RecordFields.h"
#include "platform/RegisteredMessages.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"

#include <QLocale>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

LUMAXIS_IMPLEMENT_SERIAL(CPointCountingMeasure, CMeasure, 1)

namespace {

// Version 2 added the point states. A change to the fields in serialize needs a new number here
// and a matching test when reading.
constexpr quint32 kRecordVersion = 2;
// Arms of the crosses and the hit squares, image pixels from the point.
constexpr int kArmInner = 4;
// Also half the side of the hit square, so the square just encloses the cross.
constexpr int kArmOuter = 15;

} // namespace

// m_settings is declared before m_nGridSize and so is initialised first; swapping the two members
// would read the grid type too early. No dialog is opened here.
CPointCountingMeasure::CPointCountingMeasure()
    : CMeasure(nullptr, 255)
    , m_nGridSize(m_settings.m_nGridType)
{
}

CPointCountingMeasure::CPointCountingMeasure(const CImageInfo *image, const CBitplaneBuffer *bitplanes, QWidget *view,
                                             platform::WindowHandle routineWindow,
                                             const CPointCountingSettings &settings)
    : CMeasure(image, 255)
    , m_pBitplanes(bitplanes)
    , m_view(view)
    , m_routineWindow(routineWindow)
{
    if (image) {
        m_nImageWidth = image->GetWidth();
        m_nImageHeight = image->GetHeight();
    }
    m_settings.Assign(settings);
    // A size that is not offered falls back to 10, because N indexes the fixed matrix m_states.
    m_nGridSize = CPointCountingSettings::IsGridType(m_settings.m_nGridType) ? m_settings.m_nGridType : 10;
    // The dialog reads the counts back in its constructor, so the image size, settings and grid
    // size are set above. The automatic detection follows, so that it can refresh the dialog.
    m_pDialog = new CPointCountDlg(this, view);
    m_pDialog->show();
    if (m_settings.m_nAutoEnable)
        AutoDetectPoints();
}

CPointCountingMeasure::~CPointCountingMeasure()
{
    // Deleted at once, not deferred, so the dialog cannot outlive the measurement it points to.
    // The QPointer is null if the view, its parent, has already deleted it.
    delete m_pDialog.data();
}

void CPointCountingMeasure::SetDocument(CMeasureDoc *document)
{
    m_document = document;
}

CPointCountDlg *CPointCountingMeasure::GetCountDialog() const
{
    return m_pDialog.data();
}

void CPointCountingMeasure::destroyDialog()
{
    // The dialog may be the caller ("Ready"), so it goes once its handler has returned.
    if (CPointCountDlg *dialog = m_pDialog.data()) {
        // Cleared first, so a second call finds no dialog and does nothing. "Ready" relies on
        // this: OnDialogClosed removes the dialog and SetReady then calls here again.
        m_pDialog.clear();
        dialog->hide();
        dialog->DetachMeasure();
        dialog->deleteLater();
    }
}

void CPointCountingMeasure::refreshDialog() const
{
    if (m_pDialog)
        m_pDialog->UpdateCounts();
}

void CPointCountingMeasure::OnDialogClosed()
{
    destroyDialog();
    // The document ends the count when this is its current measurement. Otherwise the count ends
    // itself, unless it is already finished, so that completion is not posted twice.
    if (m_document && m_document->GetCurrentMeasure() == this)
        m_document->EndCurrentMeasure();
    else if (!m_bFinished)
        SetReady();
}

void CPointCountingMeasure::AutoDetectFromDialog()
{
    AutoDetectPoints();
    // The document is told even when the detection marked nothing.
    if (m_document)
        m_document->PointCountChanged(this);
}

void CPointCountingMeasure::SetFieldStatistics(const PointCountStatistics &statistics)
{
    m_fieldStatistics = statistics;
    refreshDialog();
}

// Centres the largest square in the image and divides it into N + 1 steps, which keeps the points
// off its edges. For 640 x 480 and N = 10 the square is 480 wide, xo is 80, yo is 0 and step is
// 480 / 11 = 43.64.
CPointCountingMeasure::Geometry CPointCountingMeasure::geometry() const
{
    const int size = std::min(m_nImageWidth, m_nImageHeight);
    Geometry g;
    g.xo = (m_nImageWidth - size) / 2;
    g.yo = (m_nImageHeight - size) / 2;
    g.step = double(size) / (m_nGridSize + 1);
    return g;
}

QPoint CPointCountingMeasure::GetPointPosition(int u, int v) const
{
    const Geometry g = geometry();
    // Truncated to whole pixels: with the 640 x 480 example, point (1, 1) lies at (123, 43) and
    // (2, 1) at (167, 43). Drawing and detection both use this position and must go on sharing it.
    return QPoint(g.xo + int(std::trunc(u * g.step)), g.yo + int(std::trunc(v * g.step)));
}

int CPointCountingMeasure::GetPointState(int u, int v) const
{
    // Bounded by the grid in use, not by the matrix, whose unused cells lie beyond N.
    if (u < 1 || v < 1 || u > m_nGridSize || v > m_nGridSize)
        return NoHit;
    return m_states[std::size_t(u - 1)][std::size_t(v - 1)];
}

int CPointCountingMeasure::AutoDetectPoints()
{
    if (!m_pBitplanes)
        return 1;
    // The planes stay from image to image: hits taken from those of another image would count that
    // image's phase on this one. Only planes thresholded on the count's own image are read.
    m_bPlanesOfOtherImage =
        GetImageID().isEmpty() || m_pBitplanes->GetThresholdedImageID().compare(GetImageID(), Qt::CaseInsensitive) != 0;
    // A count whose image has no ID is treated the same way, since two empty IDs would otherwise
    // compare as equal. The marks already set stay as they are, and the refresh brings up the
    // dialog's note.
    if (m_bPlanesOfOtherImage) {
        refreshDialog();
        return 0;
    }
    const std::uint16_t whole = CBitplaneBuffer::GetBitplaneFromIndex(m_settings.m_nWholeCountBitplaneIndex);
    const std::uint16_t half = CBitplaneBuffer::GetBitplaneFromIndex(m_settings.m_nHalfCountBitplaneIndex);
    const std::uint16_t *words = m_pBitplanes->GetBitplanes();
    const int width = m_pBitplanes->GetWidth();
    const int height = m_pBitplanes->GetHeight();
    for (int u = 1; u <= m_nGridSize; ++u) {
        for (int v = 1; v <= m_nGridSize; ++v) {
            // Sampled at the drawn point, so what the operator sees marked is what is counted.
            const QPoint at = GetPointPosition(u, v);
            // The buffer has its own width and height; a point beyond them keeps its state instead
            // of reading outside the words.
            if (at.x() < 0 || at.y() < 0 || at.x() >= width || at.y() >= height)
                continue;
            // One word per pixel, row after row, with one bit for each plane. The cast comes first
            // so that the product is formed in std::size_t and not in int.
            const std::uint16_t word = words[std::size_t(at.y()) * width + at.x()];
            int &state = m_states[std::size_t(u - 1)][std::size_t(v - 1)];
            if (word & whole)
                state = WholeHit;
            // Tested after the whole plane so that a half hit wins where both bits are set. A
            // point with neither bit keeps its mark, so a repeated detection adds to manual marks
            // and does not clear them.
            if (word & half)
                state = HalfHit;
        }
    }
    invalidateView();
    refreshDialog();
    return 1;
}

double CPointCountingMeasure::GetWholePoints() const
{
    double count = 0.0;
    for (int u = 1; u <= m_nGridSize; ++u)
        for (int v = 1; v <= m_nGridSize; ++v)
            count += GetPointState(u, v) == WholeHit ? 1.0 : 0.0;
    return count;
}

double CPointCountingMeasure::GetHalfPoints() const
{
    double count = 0.0;
    for (int u = 1; u <= m_nGridSize; ++u)
        for (int v = 1; v <= m_nGridSize; ++v)
            count += GetPointState(u, v) == HalfHit ? 0.5 : 0.0;
    return count;
}

double CPointCountingMeasure::GetNoOfObjects() const
{
    return GetWholePoints() + GetHalfPoints();
}

double CPointCountingMeasure::GetAreaFraction() const
{
    // With N = 10, 30 whole hits and 5 half hits give 32.5 points out of 100, an area fraction of
    // 32.5 %.
    return GetNoOfObjects() / GetGridSize() * 100.0;
}

void CPointCountingMeasure::SetReady()
{
    CMeasure::SetReady();
    // Set before the repaint, because PaintFigure draws nothing once the count is finished; the
    // repaint at the end removes the grid from the view.
    m_bFinished = true;
    destroyDialog();
    static const platform::MessageId completed =
        platform::MessageHub::instance().registerMessage(platform::messages::stepList::CmdCompleted);
    // A count that no routine started has a null window and posts nothing.
    if (!m_routineWindow.isNull())
        platform::MessageHub::instance().post(m_routineWindow, completed, qint64(0), qint64(0));
    invalidateView();
}

int CPointCountingMeasure::OnPress(const QPoint &point, unsigned)
{
    if (m_bFinished)
        return SaveToExcel();
    const Geometry g = geometry();
    // The step is 0 without an image size, and the division below needs it positive.
    if (g.step > 0.0) {
        // Inverts GetPointPosition, with 0.5 added to round to the nearest point. In the 640 x 480
        // example x = 150 gives 70 / 43.64 + 0.5 = 2.10, so column 2. Clicks outside the square
        // are clamped to the nearest edge point.
        const int u = std::clamp(int(std::trunc((point.x() - g.xo) / g.step + 0.5)), 1, m_nGridSize);
        const int v = std::clamp(int(std::trunc((point.y() - g.yo) / g.step + 0.5)), 1, m_nGridSize);
        int &state = m_states[std::size_t(u - 1)][std::size_t(v - 1)];
        // The cycle is none, whole, half, none, so a third click takes a mark away again.
        state = state == NoHit ? WholeHit : state == WholeHit ? HalfHit : NoHit;
    }
    invalidateView();
    refreshDialog();
    return SaveToExcel();
}

int CPointCountingMeasure::OnRightPress(const QPoint &, unsigned)
{
    m_bFinished = true;
    invalidateView();
    return 0;
}

int CPointCountingMeasure::SaveToExcel()
{
    return m_pExcelTemplateExporter ? 1 : 0;
}

QList<int> CPointCountingMeasure::GetValueTypes() const
{
    return {ValuePointFraction,        ValuePointTotal,           ValuePointGrid,          ValuePointFields,
            ValuePointFieldMean,       ValuePointFieldDeviation,  ValuePointFieldConfidence, ValuePointFieldAccuracy};
}

namespace {

// The four statistics that share the percent unit and may be NaN. The number of fields is left
// out, as it is a plain count.
bool isFieldStatistic(int type)
{
    return type == ValuePointFieldMean || type == ValuePointFieldDeviation || type == ValuePointFieldConfidence
           || type == ValuePointFieldAccuracy;
}

} // namespace

// Returns the raw number, so a statistic the fields do not define comes out as NaN;
// GetFormatedValue turns that into a dash.
double CPointCountingMeasure::GetValue(int type) const
{
    switch (type) {
    case ValuePointTotal:
        return GetNoOfObjects();
    case ValuePointGrid:
        return double(m_settings.m_nGridType) * m_settings.m_nGridType;
    case ValuePointFraction:
        return GetAreaFraction();
    case ValuePointFields:
        return m_fieldStatistics.fields;
    case ValuePointFieldMean:
        return m_fieldStatistics.mean;
    case ValuePointFieldDeviation:
        return m_fieldStatistics.standardDeviation;
    case ValuePointFieldConfidence:
        return m_fieldStatistics.confidence95;
    case ValuePointFieldAccuracy:
        return m_fieldStatistics.relativeAccuracy;
    default:
        return CMeasure::GetValue(type);
    }
}

QString CPointCountingMeasure::GetFormatedValue(int type) const
{
    const QLocale locale;
    switch (type) {
    case ValuePointTotal:
        return locale.toString(GetNoOfObjects(), 'f', 1);
    case ValuePointGrid:
        return locale.toString(qlonglong(m_settings.m_nGridType) * m_settings.m_nGridType);
    case ValuePointFraction:
        return locale.toString(GetAreaFraction(), 'f', 2) + QStringLiteral(" %");
    case ValuePointFields:
        return locale.toString(m_fieldStatistics.fields);
    default:
        if (isFieldStatistic(type)) {
            const double value = GetValue(type);
            // With a single field the mean is shown, while the deviation, interval and accuracy
            // are NaN and read "-".
            return std::isfinite(value) ? locale.toString(value, 'f', 2) + QStringLiteral(" %") : QStringLiteral("-");
        }
        return CMeasure::GetFormatedValue(type);
    }
}

QString CPointCountingMeasure::GetReportUnit(int type) const
{
    switch (type) {
    case ValuePointTotal:
    case ValuePointGrid:
    case ValuePointFields:
        return {};
    case ValuePointFraction:
        return QStringLiteral("%");
    default:
        if (isFieldStatistic(type))
            return QStringLiteral("%");
        return CMeasure::GetReportUnit(type);
    }
}

QString CPointCountingMeasure::GetMeasureType() const
{
    return platform::loadString(IDS_POINT_COUNT);
}

QString CPointCountingMeasure::GetStatusBarString() const
{
    // The resource text carries a printf-style placeholder. It is replaced as text, so that the
    // number follows the user's locale.
    return platform::loadString(IDS_TOTAL_COUNT).replace(QStringLiteral("%.1f"), QLocale().toString(GetNoOfObjects(), 'f', 1));
}

void CPointCountingMeasure::invalidateView() const
{
    // The view is held by a QPointer, so a view that has been destroyed reads as null here.
    if (m_view)
        m_view->update();
}

void CPointCountingMeasure::PaintFigure(QPainter &painter, const MeasurePaintContext &context) const
{
    if (m_bFinished)
        return;
    painter.save();
    painter.setPen(QPen(Qt::red, 1));
    for (int u = 1; u <= m_nGridSize; ++u) {
        for (int v = 1; v <= m_nGridSize; ++v) {
            const QPointF p(GetPointPosition(u, v));
            const auto arm = [&](double x1, double y1, double x2, double y2) {
                painter.drawLine(context.toClient(p + QPointF(x1, y1)), context.toClient(p + QPointF(x2, y2)));
            };
            // A short dash marks the point itself. The arms start 4 pixels away, which leaves the
            // image around the point visible for judging a hit.
            arm(0, 0, 1, 0);
            arm(-kArmOuter, 0, -kArmInner, 0);
            arm(kArmInner, 0, kArmOuter, 0);
            arm(0, -kArmOuter, 0, -kArmInner);
            arm(0, kArmInner, 0, kArmOuter);
        }
    }
    // A second pass, so that the squares lie on top of all the crosses, including those of
    // neighbouring points.
    for (int u = 1; u <= m_nGridSize; ++u) {
        for (int v = 1; v <= m_nGridSize; ++v) {
            const int state = GetPointState(u, v);
            if (state == NoHit)
                continue;
            painter.setPen(QPen(state == WholeHit ? Qt::green : Qt::blue, 2));
            const QPointF c = context.toClient(GetPointPosition(u, v));
            // The half side is given in image pixels and converted, like the positions, to client
            // units.
            const double half = context.toClient(double(kArmOuter));
            painter.drawRect(QRectF(c - QPointF(half, half), c + QPointF(half, half)));
        }
    }
    painter.restore();
}

std::vector<QPointF> CPointCountingMeasure::GetFigurePoints() const
{
    if (m_nImageWidth <= 0 || m_nImageHeight <= 0)
        return {};
    // The first and last grid points are opposite corners, so these two span all the test points.
    return {GetPointPosition(1, 1), GetPointPosition(m_nGridSize, m_nGridSize)};
}

// Carries over what serialize does not record: settings, image size, links and statistics. The
// dialog and the document are left out, so the copy does not control the original's dialog. The
// cast requires the copy to be of this class.
void CPointCountingMeasure::CopyTransientTo(CMeasure &copy) const
{
    auto &count = static_cast<CPointCountingMeasure &>(copy);
    count.m_settings = m_settings;
    count.m_nImageWidth = m_nImageWidth;
    count.m_nImageHeight = m_nImageHeight;
    count.m_pBitplanes = m_pBitplanes;
    count.m_view = m_view;
    count.m_routineWindow = m_routineWindow;
    count.m_fieldStatistics = m_fieldStatistics;
}

void CPointCountingMeasure::serialize(platform::Archive &archive)
{
    CMeasure::serialize(archive);
    // Read whole before it replaces the count; a record before version 2 holds no states.
    bool finished = m_bFinished;
    int grid = m_nGridSize;
    // When storing, the locals hold the current values to write. When loading, the states start as
    // no hit, which is what an older record leaves in place.
    auto states = archive.isStoring() ? m_states : decltype(m_states){};
    platform::RecordFields fields(archive);
    fields.longVersion(qint32(kRecordVersion)).field(finished).field(grid, [](qint32 stored) {
        // The grid size indexes the point matrix, so only the sizes offered are taken.
        if (!CPointCountingSettings::IsGridType(stored))
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("point count of grid size %1").arg(stored));
    });
    if (fields.since(2)) {
        // Covers the whole 20 x 20 matrix whatever N is, so the length of the record does not
        // depend on the grid size.
        for (auto &column : states) {
            for (int &state : column) {
                fields.field(state, [](qint32 stored) {
                    if (stored < NoHit || stored > WholeHit)
                        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                                         QStringLiteral("point count state %1").arg(stored));
                });
            }
        }
    }
    if (fields.isStoring())
        return;
    // Reached only after every field has passed its check; an exception above leaves these three
    // members unchanged.
    m_bFinished = finished;
    m_nGridSize = grid;
    m_states = states;
}
