#pragma once

#include "platform/Trackable.h"

#include <QByteArray>
#include <QRect>
#include <QString>

class CCmdObject;
class QMimeData;
class QWidget;

// The drag format of routine steps, "CF_CMDOBJECTPOINTER": steps are dragged from the command palette
// into the step list and moved within it. The data names the step by a token that only this running
// program resolves, and the main window of the program that offers it, so a drop from another copy of
// the program, or of a step deleted since, is refused.
namespace cmdobjectformat {

// The format's name as a MIME type (Qt's name for a format registered by name).
QString MimeType();

} // namespace cmdobjectformat

// Offers one step for the length of a drag. It owns nothing: the step belongs to whoever started the
// drag (the palette's new step, or the list's own step).
class COleCmdObjectDataSource
{
public:
    explicit COleCmdObjectDataSource(CCmdObject *step);

    // Runs the drag from the widget and gives its result; Qt::IgnoreAction when nothing took the step.
    Qt::DropAction DoCmdDragDrop(Qt::DropActions allowed, const QRect &startRect, QWidget *dragSource);
    // The data of "CF_CMDOBJECTPOINTER"; false for any other format.
    bool OnRenderGlobalData(const QString &format, QByteArray &data) const;
    // Mime data holding the format, for a drag or the clipboard; the caller owns it.
    QMimeData *CreateMimeData() const;

private:
    CCmdObject *m_pCmdObject;
};

// Accepts a dragged step and keeps it for the step list's drop handling, which reads and clears it.
class COleCmdObjectDropTarget
{
public:
    // Copy when Ctrl is held as the drag enters, else move; while it moves over, always move.
    Qt::DropAction OnDragEnter(Qt::KeyboardModifiers keys) const;
    Qt::DropAction OnDragOver() const;
    // Takes the step when the data is of this program's running copy and names a living step.
    bool OnDrop(const QMimeData *data);

    // The step of the last accepted drop; null once it is gone or cleared.
    CCmdObject *GetDroppedStep() const;
    void ClearDroppedStep() { m_dropped = {}; }

private:
    platform::ObjectRef m_dropped;
};
