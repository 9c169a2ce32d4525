/*
 * Turns mouse events on a selected annotation into creating, moving or reshaping it, and supplies
 * range checks for stored records. A press picks what the drag will pull, moves apply it through
 * the kind's MoveAdorner() or Move(), and the release ends it. These steps share m_drag, m_handle
 * and m_last, the image point the drag has caught up with. Changes set m_changed, which UnSelect()
 * hands over and clears.
 */
#include "libs/annotations/AnnoObject.h"

#include "platform/Archive.h"

#include <QWidget>

#include <cmath>
#include <utility>

LUMAXIS_IMPLEMENT_SERIAL(CAnnoObject, platform::Serializable, 0)

namespace {

// Coordinates further out than this are no image's.
constexpr double kCoordinateLimit = 1.0e6;

QPointF imagePoint(const QPoint &client, int ox, int oy, double zoom)
{
    // The negated test also catches NaN, so the divisions below get a positive zoom. With origin
    // 100, zoom 2 and client 50 the image coordinate is 125.
    if (!(zoom > 0.0))
        zoom = 1.0;
    return QPointF(ox + client.x() / zoom, oy + client.y() / zoom);
}

} // namespace

void CAnnoObject::DoLButtonDown(QWidget *, unsigned, const QPoint &client, int ox, int oy, double zoom)
{
    const QPointF image = imagePoint(client, ox, oy, zoom);
    m_last = image;
    if (!m_created) {
        m_created = true;
        m_justCreated = true;
        m_changed = true;
        // A handle index makes the rest of this first drag stretch the new annotation; -1 makes it
        // carry the whole one.
        m_handle = BeginCreation(image);
        m_drag = m_handle >= 0 ? Drag::Handle : Drag::Body;
        return;
    }
    m_handle = GetAdorner(image, zoom);
    if (m_handle >= 0)
        m_drag = Drag::Handle;
    else if (TestObject(QPoint(int(std::floor(image.x())), int(std::floor(image.y())))))
        m_drag = Drag::Body;
    else
        m_drag = Drag::None;
}

bool CAnnoObject::DoMouseMove(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom)
{
    if (m_drag == Drag::None)
        return false;
    // The button came up where nobody saw it: the drag is over.
    if (!(flags & LeftButtonFlag)) {
        m_drag = Drag::None;
        return false;
    }
    const QPointF image = imagePoint(client, ox, oy, zoom);
    if (m_drag == Drag::Handle) {
        MoveAdorner(m_handle, image);
        m_last = image;
    } else {
        // Whole image pixels; what is left over waits for the next move.
        const int dx = int(std::trunc(image.x() - m_last.x()));
        const int dy = int(std::trunc(image.y() - m_last.y()));
        if (dx == 0 && dy == 0)
            return true;
        Move(dx, dy);
        // Advancing by the whole pixels only keeps the fraction: at zoom 4 a move of 3 client
        // pixels is 0.75 and does nothing, the next 3 make 1.5, which moves by 1 and leaves 0.5.
        m_last += QPointF(dx, dy);
    }
    m_changed = true;
    if (view)
        view->update();
    return true;
}

void CAnnoObject::DoLButtonUp(QWidget *view, unsigned, const QPoint &, int, int, double)
{
    m_drag = Drag::None;
    // The flag is cleared before the dialog opens, so only the release after creation can bring it
    // up.
    if (std::exchange(m_justCreated, false) && DoubleClickAfterCreation())
        EditProperties(view);
}

bool CAnnoObject::DoLButtonDblClk(QWidget *view, unsigned, const QPoint &, int, int, double)
{
    m_drag = Drag::None;
    if (!EditProperties(view))
        return false;
    m_changed = true;
    return true;
}

bool CAnnoObject::UnSelect()
{
    m_drag = Drag::None;
    m_justCreated = false;
    return std::exchange(m_changed, false);
}

void CAnnoObject::checkCoordinate(double value)
{
    // isfinite() is needed as well because NaN would pass the limit comparison.
    if (!std::isfinite(value) || std::abs(value) > kCoordinateLimit)
        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                         QStringLiteral("annotation coordinate out of range"));
}

void CAnnoObject::checkColor(quint32 value)
{
    if (value > 0xFFFFFF)
        throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                         QStringLiteral("annotation colour out of range"));
}

std::function<void(qint32)> CAnnoObject::checkBounded(int low, int high, const char *what)
{
    // The lambda keeps the bare pointer, so the text must outlive it; a string literal does.
    return [low, high, what](qint32 value) {
        if (value < low || value > high)
            throw platform::ArchiveException(platform::ArchiveException::Kind::generic,
                                             QStringLiteral("annotation %1 out of range").arg(QLatin1String(what)));
    };
}

std::function<void(quint16)> CAnnoObject::checkVersion(quint16 version, const char *kind)
{
    return [version, kind](quint16 stored) {
        if (stored != version)
            throw platform::ArchiveException(platform::ArchiveException::Kind::badSchema, QLatin1String(kind));
    };
}
