#pragma once

#include "libs/imaging/Annotation.h"
#include "libs/imaging/ColorRef.h"
#include "platform/Serializable.h"

#include <QPointF>
#include <QString>

#include <functional>

namespace platform {
class Archive;
}

// What every annotation kind of the library shares: it is stored with the image (an archive record)
// and edited with the mouse while selected. A press on a handle drags that handle, a press on the
// body moves the whole annotation; the first press on a new annotation creates it there.
class CAnnoObject : public CAnnotation, public platform::Serializable
{
    LUMAXIS_SERIAL(CAnnoObject)
public:
    void DoLButtonDown(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom) override;
    bool DoMouseMove(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom) override;
    void DoLButtonUp(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom) override;
    bool DoLButtonDblClk(QWidget *view, unsigned flags, const QPoint &client, int ox, int oy, double zoom) override;
    bool UnSelect() override;

    // Whether the mouse has made it yet (a new one is made by its first press).
    bool IsCreated() const { return m_created; }
    bool IsDragging() const { return m_drag != Drag::None; }

    // Checks of stored values for the field lists of the kinds (platform::RecordFields): anything out
    // of range refuses the whole record.
    static void checkCoordinate(double value);
    static void checkColor(quint32 value);
    static std::function<void(qint32)> checkBounded(int low, int high, const char *what);
    static std::function<void(quint16)> checkVersion(quint16 version, const char *kind);

    // The left-button bit of the mouse flags.
    static constexpr unsigned LeftButtonFlag = 0x1;

protected:
    CAnnoObject() = default;
    CAnnoObject(const CAnnoObject &) = default;
    CAnnoObject &operator=(const CAnnoObject &) = default;

    // The first press of a new annotation at an image point; the handle the drag then pulls, or -1
    // to move the whole annotation.
    virtual int BeginCreation(const QPointF &image) = 0;
    void MarkCreated() { m_created = true; }
    void MarkChanged() { m_changed = true; }

private:
    enum class Drag { None, Body, Handle };

    Drag m_drag = Drag::None;
    int m_handle = -1;
    QPointF m_last;
    bool m_created = false;
    bool m_changed = false;
    bool m_justCreated = false;
};
