/*
 * Turns mouse strokes in client pixels into lists of image pixels to clear or set in one bitplane;
 * nothing here writes the plane itself. MakePaintTool picks the tool, the mouse handlers convert
 * the pointer with ToImage, and the caller then fetches the result through GetPixelsToClear and
 * GetPixelsToSet. The pen, area and eraser tools hand their pixels over step by step and forget
 * them once fetched, while the line and square tools keep two end points and compute their pixels
 * after the release. Fill and select-and-move find connected regions with a CBlobAnalyzer over the
 * buffer, which they hold by pointer, so the buffer must outlive the tool.
 */
#include "view/PaintTools.h"

#include "libs/bitplanes/BitplaneBuffer.h"
#include "libs/imaging/BlobAnalysis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/widgets/ProgressDlg.h"

#include <QPainter>
#include <QPen>
#include <QWidget>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

// The view's mouse flags (ImageViewModel::MouseFlags).
constexpr unsigned kLeftButton = 0x1;
constexpr unsigned kShift = 0x4;
constexpr unsigned kControl = 0x8;

QColor planeColour(int bitplane)
{
    // COLORREF keeps red in its low byte, unlike QRgb, so the channels are taken out one by one;
    // passing the raw value to QColor would swap red and blue.
    const COLORREF colour = CBitplaneBuffer::GetBitplanesColor(bitplane);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The walk of a line from `from` to `to` (from's own square excluded), as squares placed by `square`:
// each column gets a vertical run joining it to the previous one, so steep lines stay connected.
template <typename Square>
void walkLine(const QPoint &from, const QPoint &to, Square square)
{
    // The loops below stop on !=, so they rely on the row moving only in the direction of sy. From
    // (0,0) to (2,5) the slope is 2.5: column 1 gets rows 0 to 2, then column 2 gets rows 2 to 5,
    // so each square shares a side with the one before it.
    const int x0 = from.x(), y0 = from.y(), x1 = to.x(), y1 = to.y();
    const int dx = x1 - x0, dy = y1 - y0;
    const int n = std::max(std::abs(dx), std::abs(dy));
    if (n == 0)
        return;
    // A step to a neighbouring pixel, diagonal ones included, places the end square alone, with no
    // joining run.
    if (n == 1) {
        square(x1, y1);
        return;
    }
    const int sy = dy > 0 ? 1 : -1;
    // A vertical line is handled apart because the slope below divides by dx.
    if (dx == 0) {
        for (int y = y0 + sy; y != y1; y += sy)
            square(x1, y);
        square(x1, y1);
        return;
    }
    const int sx = dx > 0 ? 1 : -1;
    const double slope = double(dy) / double(dx);
    int yc = y0;
    for (int x = x0 + sx; x != x1; x += sx) {
        // The row is computed from the start point for each column instead of being added up, so
        // rounding errors do not build up along a long line.
        const int yEnd = int(std::trunc(slope * double(x - x0) + double(y0)));
        for (int y = yc; y != yEnd; y += sy)
            square(x, y);
        square(x, yEnd);
        yc = yEnd;
    }
    // The last column is finished outside the loop so that the walk ends exactly on y1, whatever
    // the truncation gave in the column before.
    for (int y = yc; y != y1; y += sy)
        square(x1, y);
    square(x1, y1);
}

void addSquare(std::vector<QPoint> &points, int size, int x, int y)
{
    // An even size has no middle pixel and reaches one further up and left: size 4 at row 10
    // covers rows 8 to 11, size 3 covers rows 9 to 11. Points shared by overlapping squares are
    // appended again, so the lists can hold duplicates.
    const int h = size / 2;
    for (int r = y - h; r <= y + size - h - 1; ++r)
        for (int c = x - h; c <= x + size - h - 1; ++c)
            points.emplace_back(c, r);
}

// A rectangle of image pixels (inclusive corners) as the closed outline through its pixel edges, in
// client coordinates: first white, then dotted black.
void drawBox(QPainter &painter, const QRect &box, int originX, int originY, double zoom)
{
    // A box of a single pixel gets no outline, so neither a one-pixel blob nor a selection band
    // that has not grown yet shows a frame.
    if (box.width() <= 1 && box.height() <= 1)
        return;
    // Right and bottom are inclusive, so 1 is added to reach the far edge of the last pixel. With
    // zoom 4 and origin 0, columns 3 to 5 are framed from client x 12 to 24.
    const QPoint corners[5] = {
        CPaintToolBase::ToClient(QPoint(box.left(), box.top()), zoom, originX, originY),
        CPaintToolBase::ToClient(QPoint(box.right() + 1, box.top()), zoom, originX, originY),
        CPaintToolBase::ToClient(QPoint(box.right() + 1, box.bottom() + 1), zoom, originX, originY),
        CPaintToolBase::ToClient(QPoint(box.left(), box.bottom() + 1), zoom, originX, originY),
        CPaintToolBase::ToClient(QPoint(box.left(), box.top()), zoom, originX, originY),
    };
    painter.setBrush(Qt::NoBrush);
    // The white line lies under the black dots and shows in their gaps, which keeps the frame
    // visible on both dark and bright images.
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine));
    painter.drawPolyline(corners, 5);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawPolyline(corners, 5);
}

} // namespace

// ---- Base

CPaintToolBase::CPaintToolBase(int bitplane)
    : m_bitplane(bitplane)
{
}

QPoint CPaintToolBase::ToImage(const QPoint &client, double zoom, int originX, int originY)
{
    // Written as a negated test so that NaN is caught along with zero and negative zooms; all of
    // them count as zoom 1.
    if (!(zoom > 0.0))
        zoom = 1.0;
    // With zoom 4 and origin 5, client x 10 gives 2.5 + 5 = 7.5, so column 7. Truncation toward
    // zero also means that a sum between -1 and 0 lands in column or row 0.
    return QPoint(int(std::trunc(client.x() / zoom + originX)), int(std::trunc(client.y() / zoom + originY)));
}

// Gives the client position of the image pixel's top left corner, so it does not undo ToImage
// exactly: with zoom 4 and origin 5, client x 10 is column 7, which comes back as 8.
QPoint CPaintToolBase::ToClient(const QPoint &image, double zoom, int originX, int originY)
{
    return QPoint(int(std::trunc((image.x() - originX) * zoom)), int(std::trunc((image.y() - originY) * zoom)));
}

// ---- Pen

CPenPaintTool::CPenPaintTool(int bitplane, int size)
    : CPaintToolBase(bitplane)
    , m_size(size <= 0 ? 1 : size)
{
}

void CPenPaintTool::OnLButtonDown(unsigned, const QPoint &client, double zoom, int originX, int originY)
{
    m_capture = true;
    m_last = ToImage(client, zoom, originX, originY);
    // The press places its own square because walkLine leaves out the point it starts from;
    // without this the first pixel of a stroke would be missing.
    AddPenSquare(m_last.x(), m_last.y());
    CommitPixels();
}

void CPenPaintTool::OnMouseMove(unsigned, const QPoint &client, double zoom, int originX, int originY)
{
    if (!m_capture)
        return;
    const QPoint point = ToImage(client, zoom, originX, originY);
    // Several client positions fall on one image pixel when zoomed in; such moves add nothing.
    if (point == m_last)
        return;
    // The walk starts at m_last, so m_last may be advanced only afterwards.
    AddLineTo(point);
    m_last = point;
    CommitPixels();
}

void CPenPaintTool::OnLButtonUp(unsigned, const QPoint &client, double zoom, int originX, int originY)
{
    if (!m_capture)
        return;
    AddLineTo(ToImage(client, zoom, originX, originY));
    CommitPixels();
    m_capture = false;
}

// Hands the pixels over once and empties both lists, so the next fetch holds just what was added
// since. m_last is kept, which lets the stroke continue from where it was.
std::vector<QPoint> CPenPaintTool::takeOutput()
{
    std::vector<QPoint> output;
    output.swap(m_output);
    m_pending.clear();
    return output;
}

std::vector<QPoint> CPenPaintTool::GetPixelsToSet(bool)
{
    return takeOutput();
}

void CPenPaintTool::AddPenSquare(int x, int y)
{
    addSquare(m_pending, m_size, x, y);
}

void CPenPaintTool::AddLineTo(const QPoint &point)
{
    walkLine(m_last, point, [this](int x, int y) { AddPenSquare(x, y); });
}

void CPenPaintTool::CommitPixels()
{
    // Copies rather than moves: m_pending keeps growing until takeOutput, so if several moves pass
    // before a fetch, the output still holds the pixels of all of them.
    m_output = m_pending;
}

// ---- Area

CAreaPaintTool::CAreaPaintTool(int bitplane, int size)
    : CPenPaintTool(bitplane, size)
{
}

void CAreaPaintTool::OnLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX, int originY)
{
    // Kept apart from m_last, which moves along with the stroke, so that the release can close the
    // outline.
    m_start = ToImage(client, zoom, originX, originY);
    CPenPaintTool::OnLButtonDown(flags, client, zoom, originX, originY);
}

void CAreaPaintTool::OnLButtonUp(unsigned, const QPoint &client, double zoom, int originX, int originY)
{
    if (!m_capture)
        return;
    // Both walks start at the last point of the moves.
    AddLineTo(ToImage(client, zoom, originX, originY));
    AddLineTo(m_start);
    CommitPixels();
    m_capture = false;
}

// ---- Eraser

CErasePaintTool::CErasePaintTool(int bitplane, int size)
    : CPenPaintTool(bitplane, size)
{
}

std::vector<QPoint> CErasePaintTool::GetPixelsToSet(bool)
{
    // Must not call takeOutput, since the pixels belong to GetPixelsToClear and would be lost if
    // they were taken here.
    return {};
}

std::vector<QPoint> CErasePaintTool::GetPixelsToClear(bool)
{
    return takeOutput();
}

// ---- Line

CLinePaintTool::CLinePaintTool(int bitplane, int thickness)
    : CPaintToolBase(bitplane)
    , m_thickness(thickness <= 0 ? 1 : thickness)
{
}

void CLinePaintTool::OnLButtonDown(unsigned, const QPoint &client, double zoom, int originX, int originY)
{
    m_capture = true;
    m_start = m_end = ToImage(client, zoom, originX, originY);
}

void CLinePaintTool::OnMouseMove(unsigned, const QPoint &client, double zoom, int originX, int originY)
{
    if (!m_capture)
        return;
    m_end = ToImage(client, zoom, originX, originY);
}

void CLinePaintTool::OnLButtonUp(unsigned, const QPoint &client, double zoom, int originX, int originY)
{
    if (!m_capture)
        return;
    m_end = ToImage(client, zoom, originX, originY);
    // A release on the last point adds nothing, as walkLine returns at once for a walk of no
    // length.
    m_finished = 1;
    m_capture = false;
}

void CLinePaintTool::AddSquare(std::vector<QPoint> &points, int x, int y) const
{
    addSquare(points, m_thickness, x, y);
}

std::vector<QPoint> CLinePaintTool::GetPixelsToSet(bool)
{
    std::vector<QPoint> points;
    // Empty until the release, so the plane stays untouched while the line is dragged and only the
    // preview shows it.
    if (!m_finished)
        return points;
    // walkLine leaves out the start, so its square is added first; for a click without a drag it
    // is the whole result.
    AddSquare(points, m_start.x(), m_start.y());
    walkLine(m_start, m_end, [&](int x, int y) { AddSquare(points, x, y); });
    return points;
}

void CLinePaintTool::DrawPreview(QPainter &painter, int originX, int originY, double zoom) const
{
    if (!m_capture)
        return;
    painter.setPen(QPen(planeColour(m_bitplane), m_thickness, Qt::SolidLine));
    painter.drawLine(ToClient(m_start, zoom, originX, originY), ToClient(m_end, zoom, originX, originY));
}

// ---- Square

CSquarePaintTool::CSquarePaintTool(int bitplane)
    : CLinePaintTool(bitplane, 1)
{
}

std::vector<QPoint> CSquarePaintTool::GetPixelsToSet(bool)
{
    std::vector<QPoint> points;
    if (!m_finished)
        return points;
    // The drag may go in any direction, so the corners are sorted before the loops, which run
    // upward only.
    const int left = std::min(m_start.x(), m_end.x());
    const int right = std::max(m_start.x(), m_end.x());
    const int top = std::min(m_start.y(), m_end.y());
    const int bottom = std::max(m_start.y(), m_end.y());
    // Both loops include their ends, so corners come out twice. A drag from (2,1) to (4,3) gives 6
    // points for the sides and 6 for the top and bottom, which are 8 different pixels.
    for (int y = top; y <= bottom; ++y) {
        points.emplace_back(left, y);
        points.emplace_back(right, y);
    }
    for (int x = left; x <= right; ++x) {
        points.emplace_back(x, top);
        points.emplace_back(x, bottom);
    }
    return points;
}

void CSquarePaintTool::DrawPreview(QPainter &painter, int originX, int originY, double zoom) const
{
    if (!m_capture)
        return;
    const QRect box = QRect(ToClient(m_start, zoom, originX, originY), ToClient(m_end, zoom, originX, originY)).normalized();
    const QPoint corners[5] = {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft()};
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(planeColour(m_bitplane), 1, Qt::SolidLine));
    painter.drawPolyline(corners, 5);
}

// ---- Fill

CBinaryFillPaintTool::CBinaryFillPaintTool(const CBitplaneBuffer &bitplanes, int bitplane, bool analyseNow)
    : CPaintToolBase(bitplane)
    , m_bitplanes(&bitplanes)
{
    if (analyseNow)
        analyse(true);
}

// Defined here, where CBlobAnalyzer is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
CBinaryFillPaintTool::~CBinaryFillPaintTool() = default;

// The old analysis is dropped first, so on failure m_analyzer is null and not stale. A mask for
// which GetIndexFromBitplaneCombination gives a negative index is not analysed. Callers must test
// m_analyzer afterwards.
void CBinaryFillPaintTool::analyse(bool inverted)
{
    m_analyzer.reset();
    if (!m_bitplanes || CBitplaneBuffer::GetIndexFromBitplaneCombination(m_bitplane) < 0)
        return;
    const CBitplaneBuffer &planes = *m_bitplanes;
    m_analyzer = std::make_unique<CBlobAnalyzer>(planes.GetBitplanes(), std::size_t(planes.GetWidth()),
                                                 planes.GetWidth(), planes.GetHeight(), std::uint16_t(m_bitplane),
                                                 !inverted);
    if (!m_analyzer->Init())
        m_analyzer.reset();
}

void CBinaryFillPaintTool::OnLButtonDown(unsigned, const QPoint &client, double zoom, int originX, int originY)
{
    m_press = ToImage(client, zoom, originX, originY);
    FillAt(m_press);
}

void CBinaryFillPaintTool::FillAt(const QPoint &point)
{
    // Analyses on first use when the constructor was told not to, or tries again when the earlier
    // attempt failed.
    if (!m_analyzer)
        analyse(true);
    if (!m_analyzer)
        return;
    // The clear pixels are the background, which is 4-connected: an outline that steps diagonally
    // still closes the area inside it.
    const CBlob *blob = m_analyzer->FindBlob(point, 0);
    if (!blob)
        return;
    std::vector<QPoint> pixels;
    blob->CopyPixels(pixels);
    // Appends, so the regions of several calls add up.
    m_result.insert(m_result.end(), pixels.begin(), pixels.end());
}

std::vector<QPoint> CBinaryFillPaintTool::GetPixelsToSet(bool)
{
    // Returns a copy and keeps the result, so unlike the pen's a repeated fetch gives the same
    // pixels; setting them again does not change the mask.
    return m_result;
}

// ---- Select and move

CBinarySelectAndMoveTool::CBlobWithEdge::CBlobWithEdge(const CBlob &blob, int planeWidth)
    : pixelCount(blob.GetPixelCount())
    , rect(blob.GetBoundingRect().normalized())
{
    blob.CopyPixels(pixels);
    blob.CopyEdgePixels(edge);
    // In a plane 100 pixels wide, a blob whose first pixel is (7,3) gets label 3 * 100 + 7 = 307.
    // A blob without pixels gets -1, which no pixel position can give.
    label = pixels.empty() ? -1 : pixels.front().y() * planeWidth + pixels.front().x();
}

CBinarySelectAndMoveTool::CBinarySelectAndMoveTool(const CBitplaneBuffer &bitplanes, int bitplane)
    : CBinaryFillPaintTool(bitplanes, bitplane, false)
{
    // The base is built without its own analysis because it would look for unset pixels; this tool
    // needs the set ones.
    analyse(false);
}

CBinarySelectAndMoveTool::~CBinarySelectAndMoveTool() = default;

bool CBinarySelectAndMoveTool::inSelectedRect(const QPoint &point) const
{
    // Tests the bounding rectangles and not the pixels, so a press in an empty corner of a
    // selected blob's rectangle still grabs the selection.
    return std::any_of(m_selection.begin(), m_selection.end(),
                       [&](const auto &entry) { return entry.second->rect.contains(point); });
}

void CBinarySelectAndMoveTool::OnLButtonDown(unsigned flags, const QPoint &client, double zoom, int originX,
                                             int originY)
{
    m_press = m_current = ToImage(client, zoom, originX, originY);
    // Shift and Ctrl edit the selection, so a press with either key held starts a band even over a
    // selected blob.
    m_moving = inSelectedRect(m_press) && !(flags & (kShift | kControl)) ? 1 : 0;
    m_capture = true;
}

void CBinarySelectAndMoveTool::OnMouseMove(unsigned flags, const QPoint &client, double zoom, int originX,
                                           int originY)
{
    m_current = ToImage(client, zoom, originX, originY);
    m_hover = 0;
    // Hover is worked out only with the button up; during a drag m_moving, fixed at the press,
    // decides.
    if (!(flags & kLeftButton))
        m_hover = inSelectedRect(m_current) && !(flags & (kShift | kControl)) ? 1 : 0;
}

void CBinarySelectAndMoveTool::OnLButtonUp(unsigned flags, const QPoint &client, double zoom, int originX,
                                           int originY)
{
    m_current = ToImage(client, zoom, originX, originY);
    // A plain click or band replaces the selection, so the old one must go before
    // SelectBlobsInRect adds to it. The keys are read at the release here, not at the press.
    if (!(flags & (kShift | kControl)) && !m_moving)
        ClearSelection();
    if (m_capture && !m_moving) {
        // The area below leaves out the far column and row, so a click would be empty. Moving the
        // end by (1,1) makes it one pixel: a click at (5,8) gives columns 5 to 5 and rows 8 to 8.
        if (m_current == m_press)
            m_current = m_press + QPoint(1, 1);
        const QRect area = QRect(QPoint(std::min(m_press.x(), m_current.x()), std::min(m_press.y(), m_current.y())),
                                 QPoint(std::max(m_press.x(), m_current.x()) - 1,
                                        std::max(m_press.y(), m_current.y()) - 1));
        SelectBlobsInRect(area, flags);
    } else if (m_capture && m_moving && m_current != m_press) {
        // Set only when the selection really shifted by at least one image pixel. A press and
        // release in place leaves the tool unfinished with its selection intact.
        m_moved = 1;
    }
    m_capture = false;
}

void CBinarySelectAndMoveTool::ClearSelection()
{
    m_selection.clear();
    m_total = 0;
}

void CBinarySelectAndMoveTool::SetProgressWindow(QWidget *window)
{
    m_progressWindow = window;
}

bool CBinarySelectAndMoveTool::labelWholePlane()
{
    if (!m_analyzer)
        analyse(false);
    if (!m_analyzer)
        return false;
    // The labelling is kept for later rectangles; a negative result leaves the flag false, so the
    // next call tries again.
    if (!m_wholePlaneLabelled)
        m_wholePlaneLabelled = m_analyzer->LabelImageAndCreateBlobs(1) >= 0;
    return m_wholePlaneLabelled;
}

void CBinarySelectAndMoveTool::SelectBlobsInRect(const QRect &rect, unsigned flags)
{
    if (!m_analyzer)
        analyse(false);
    if (!m_analyzer || !m_bitplanes)
        return;
    // Only the part of the rectangle on the image can hold blobs.
    const QRect area = rect.intersected(QRect(0, 0, m_bitplanes->GetWidth(), m_bitplanes->GetHeight()));
    if (area.width() == 1 && area.height() == 1 && !m_wholePlaneLabelled) {
        // A click: the blob under it alone is followed and copied.
        if (const CBlob *blob = m_analyzer->FindBlob(area.topLeft(), 1))
            apply(*blob, flags);
        return;
    }
    if (!labelWholePlane())
        return;
    // Gathers each blob once, however many of its pixels are hit. This matters for Ctrl, which
    // toggles: applying a blob twice would select it and deselect it again.
    std::map<int, const CBlob *> found;
    // Widened before the multiplication, as the product of two int sides can overflow an int.
    const qint64 pixels = qint64(area.width()) * area.height();
    // The dialog exists only when a window was given and is still alive, since the QPointer turns
    // null when its widget is destroyed.
    std::optional<CProgressDlg> progress;
    if (m_progressWindow)
        progress.emplace(m_progressWindow.data());
    // Walks whichever is fewer. A 30 x 20 rectangle has 600 pixels: with 5000 blobs the pixels are
    // looked up, with 100 blobs the blobs are tested instead.
    if (pixels < m_analyzer->GetBlobCount()) {
        // Fewer pixels than blobs, so the count fits an int.
        if (progress)
            progress->SetRange(0, int(pixels));
        for (int x = area.left(); x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y) {
                if (const CBlob *blob = m_analyzer->GetBlob(QPoint(x, y)))
                    found.emplace(blob->GetLabel(), blob);
                if (progress)
                    progress->StepIt();
            }
    } else {
        if (progress)
            progress->SetRange(0, m_analyzer->GetBlobCount());
        for (int i = 0; i < m_analyzer->GetBlobCount(); ++i) {
            if (progress)
                progress->StepIt();
            const CBlob *blob = m_analyzer->GetBlob(i);
            if (!blob || found.count(blob->GetLabel()))
                continue;
            // Overlapping bounding boxes are not enough: a ring around the rectangle overlaps it
            // without having a pixel inside. The overlap is therefore searched for a pixel that
            // carries this blob's label, stopping at the first.
            const QRect overlap = blob->GetBoundingRect().normalized().intersected(area);
            bool hit = false;
            for (int x = overlap.left(); x <= overlap.right() && !hit && !overlap.isEmpty(); ++x)
                for (int y = overlap.top(); y <= overlap.bottom() && !hit; ++y) {
                    const CBlob *there = m_analyzer->GetBlob(QPoint(x, y));
                    hit = there && there->GetLabel() == blob->GetLabel();
                }
            if (hit)
                found.emplace(blob->GetLabel(), blob);
        }
    }
    // The labels of the whole plane come in raster order of the blobs' first pixels.
    for (const auto &[label, blob] : found)
        apply(*blob, flags);
}

// Plain and Shift add the blob, Ctrl alone toggles it, and Ctrl with Shift removes it or leaves it
// unselected. The record copies the pixels, so the selection does not depend on the analyzer's
// blobs.
void CBinarySelectAndMoveTool::apply(const CBlob &blob, unsigned flags)
{
    const bool shift = flags & kShift;
    const bool control = flags & kControl;
    auto record = std::make_unique<CBlobWithEdge>(blob, m_bitplanes ? m_bitplanes->GetWidth() : 0);
    const auto selected = m_selection.find(record->label);
    const bool isSelected = selected != m_selection.end();
    const bool remove = (control && !shift && isSelected) || (control && shift);
    // The old entry goes in either case, with its count, so adding a selected blob again replaces
    // it without counting twice: 40 - 40 + 40 stays 40.
    if (isSelected) {
        m_total -= selected->second->pixelCount;
        m_selection.erase(selected);
    }
    if (remove)
        return;
    m_total += record->pixelCount;
    // The label is read before the move, because record is null once it has been moved from.
    const int label = record->label;
    m_selection[label] = std::move(record);
}

std::vector<int> CBinarySelectAndMoveTool::GetSelectedLabels() const
{
    std::vector<int> labels;
    for (const auto &entry : m_selection)
        labels.push_back(entry.first);
    return labels;
}

std::vector<QPoint> CBinarySelectAndMoveTool::selectedPixels(const QPoint &offset) const
{
    std::vector<QPoint> pixels;
    // Held at zero or above, as a negative total would become a huge size in the cast.
    pixels.reserve(std::size_t(std::max(m_total, 0)));
    for (const auto &entry : m_selection)
        for (const QPoint &pixel : entry.second->pixels)
            pixels.push_back(pixel + offset);
    return pixels;
}

std::vector<QPoint> CBinarySelectAndMoveTool::GetPixelsToClear(bool)
{
    // The pixels at their old place, given only after a completed move. They must be cleared
    // before the new ones are set: a blob in columns 10 to 14 moved by 2 lands on 12 to 16, and
    // clearing last would erase 12 to 14 again.
    return m_moved ? selectedPixels(QPoint()) : std::vector<QPoint>();
}

std::vector<QPoint> CBinarySelectAndMoveTool::GetPixelsToSet(bool final)
{
    // The shift is the whole way from press to release in image pixels, so m_press and m_current
    // must stay as they are until this is fetched.
    return final && m_moved ? selectedPixels(m_current - m_press) : std::vector<QPoint>();
}

void CBinarySelectAndMoveTool::Refresh(const CBitplaneBuffer &bitplanes)
{
    // The plane may have changed since the blobs were found (a threshold, an operator, another
    // tool): each selected blob is replaced by the blob that now holds its first pixel, or dropped
    // when that pixel is no longer set; a plane that did not change gives the same blobs.
    m_bitplanes = &bitplanes;
    // The anchors are copied out first, because ClearSelection destroys the records that hold
    // them.
    std::vector<QPoint> anchors;
    for (const auto &entry : m_selection)
        if (!entry.second->pixels.empty())
            anchors.push_back(entry.second->pixels.front());
    ClearSelection();
    // The flag describes the analyzer that is about to be replaced; left true, labelWholePlane
    // would skip labelling the new one.
    m_wholePlaneLabelled = false;
    analyse(false);
    if (!m_analyzer)
        return;
    // When two selected blobs have merged, both anchors find the same blob. Shift only adds, so
    // the second apply replaces the first and the blob stays selected once.
    for (const QPoint &anchor : anchors)
        if (const CBlob *blob = m_analyzer->FindBlob(anchor, 1))
            apply(*blob, kShift);
}

void CBinarySelectAndMoveTool::DrawPreview(QPainter &painter, int originX, int originY, double zoom) const
{
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    // During a move the frames and edge pixels are drawn at the shifted place while the plane
    // itself is unchanged until the release.
    const QPoint offset = m_moving ? m_current - m_press : QPoint();
    for (const auto &entry : m_selection)
        drawBox(painter, entry.second->rect.translated(offset), originX, originY, zoom);
    if (m_moving) {
        painter.setPen(QPen(QColor(0xFF, 0x80, 0x78), 1));
        for (const auto &entry : m_selection)
            for (const QPoint &pixel : entry.second->edge)
                painter.drawPoint(ToClient(pixel + offset, zoom, originX, originY));
    }
    if (m_capture && !m_moving) {
        const QRect band(QPoint(std::min(m_press.x(), m_current.x()), std::min(m_press.y(), m_current.y())),
                         QPoint(std::max(m_press.x(), m_current.x()), std::max(m_press.y(), m_current.y())));
        drawBox(painter, band, originX, originY, zoom);
    }
    painter.restore();
}

// ---- Making the tools

std::unique_ptr<CPaintTool> MakePaintTool(int tool, int bitplane, int size, const CBitplaneBuffer &bitplanes)
{
    // Held to the range before the switch, so the tools that take a size get 1 to 20; the square
    // has no size and the area outline is fixed at 1.
    size = std::clamp(size, 1, 20);
    switch (tool) {
    case 55: return std::make_unique<CPenPaintTool>(bitplane, size);
    case 56: return std::make_unique<CLinePaintTool>(bitplane, size);
    case 57: return std::make_unique<CSquarePaintTool>(bitplane);
    case 58: return std::make_unique<CBinaryFillPaintTool>(bitplanes, bitplane, true);
    case 59: return std::make_unique<CBinarySelectAndMoveTool>(bitplanes, bitplane);
    case 60: return std::make_unique<CAreaPaintTool>(bitplane, 1);
    case 61: return std::make_unique<CErasePaintTool>(bitplane, size);
    // An unknown state gives a null pointer, so the caller must test the result.
    default: return nullptr;
    }
}
