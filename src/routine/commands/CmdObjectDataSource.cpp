/*
 * Carries one routine step through a Qt drag as text and turns that text back into the step on the
 * drop side. The source writes the step's token and the main window's number; the target takes the
 * data only when the window part equals its own and the token still resolves to a step. Both sides
 * build the window part with the same helper, so they agree within one running program. The
 * accepted step stays in the target as a reference, to be read after the drop.
 */
#include "routine/commands/CmdObjectDataSource.h"

#include "routine/commands/CmdObject.h"
#include "routine/commands/StepServices.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

namespace {

// The main window of this program as the data names it.
QByteArray mainWindowText()
{
    const IStepShell *shell = StepServices::Shell();
    return QByteArray::number(shell ? shell->GetMainWindow().value() : 0);
}

} // namespace

namespace cmdobjectformat {

QString MimeType()
{
    return QStringLiteral("application/x-qt-windows-mime;value=\"CF_CMDOBJECTPOINTER\"");
}

} // namespace cmdobjectformat

COleCmdObjectDataSource::COleCmdObjectDataSource(CCmdObject *step)
    : m_pCmdObject(step)
{
}

Qt::DropAction COleCmdObjectDataSource::DoCmdDragDrop(Qt::DropActions allowed, const QRect &, QWidget *dragSource)
{
    auto *drag = new QDrag(dragSource); // Qt deletes the drag when it is done
    // The drag takes ownership of the mime data, so nothing here deletes it.
    drag->setMimeData(CreateMimeData());
    return drag->exec(allowed);
}

bool COleCmdObjectDataSource::OnRenderGlobalData(const QString &format, QByteArray &data) const
{
    if (format != cmdobjectformat::MimeType())
        return false;
    // The step's token, then the main window, one to a line.
    data = platform::ObjectRef(m_pCmdObject).toTokenText() + '\n' + mainWindowText();
    return true;
}

QMimeData *COleCmdObjectDataSource::CreateMimeData() const
{
    auto *mime = new QMimeData;
    QByteArray data;
    OnRenderGlobalData(cmdobjectformat::MimeType(), data);
    mime->setData(cmdobjectformat::MimeType(), data);
    return mime;
}

Qt::DropAction COleCmdObjectDropTarget::OnDragEnter(Qt::KeyboardModifiers keys) const
{
    return keys.testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

Qt::DropAction COleCmdObjectDropTarget::OnDragOver() const
{
    return Qt::MoveAction;
}

bool COleCmdObjectDropTarget::OnDrop(const QMimeData *data)
{
    if (!data || !data->hasFormat(cmdobjectformat::MimeType()))
        return false;
    const QByteArray bytes = data->data(cmdobjectformat::MimeType());
    // The first line feed splits the data: "T\n42" gives the token "T" and the window text "42".
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0 || bytes.mid(lineEnd + 1) != mainWindowText())
        return false;
    const platform::ObjectRef step = platform::ObjectRef::fromTokenText(QByteArrayView(bytes).first(lineEnd));
    if (!step.as<CCmdObject>())
        return false;
    // Set only after the checks have passed, so a refused drop leaves the step of an earlier
    // accepted one in place.
    m_dropped = step;
    return true;
}

CCmdObject *COleCmdObjectDropTarget::GetDroppedStep() const
{
    return m_dropped.as<CCmdObject>();
}
