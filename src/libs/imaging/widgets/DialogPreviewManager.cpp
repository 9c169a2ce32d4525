/*
 * Keeps a filter dialog's live preview in step with the image view through messages sent over the
 * MessageHub. The first show and later moves ask the view for a source image, which is copied into
 * m_source; UpdatePreviewImage then filters a fresh copy into m_filtered and sends that back. A
 * null m_source means no preview is open, and moves, updates and the destructor then send nothing
 * to the view.
 */
#include "libs/imaging/widgets/DialogPreviewManager.h"

#include "libs/util/widgets/WndPos.h"
#include "platform/MessageHub.h"
#include "platform/MessageParam.h"
#include "platform/RegisteredMessages.h"

#include <QMoveEvent>
#include <QShowEvent>

#include <new>

namespace {

// A given handle wins; a null one falls back to the parent, and a parent that is no MessageTarget
// leaves the view null.
platform::WindowHandle viewOf(QWidget *parent, platform::WindowHandle given)
{
    if (!given.isNull())
        return given;
    if (auto *target = dynamic_cast<platform::MessageTarget *>(parent))
        return target->handle();
    return {};
}

} // namespace

CDialogPreviewManager::CDialogPreviewManager(QWidget *parent, platform::WindowHandle view)
    : QDialog(parent)
    , m_view(viewOf(parent, view))
{
}

CDialogPreviewManager::~CDialogPreviewManager()
{
    // A dialog destroyed without closing (its owner went away) still takes its preview with it.
    if (m_source)
        ClosePreviewImage();
    savePosition();
}

QRect CDialogPreviewManager::screenRect() const
{
    return frameGeometry();
}

bool CDialogPreviewManager::CreatePreviewImage()
{
    using namespace platform::messages;
    static const platform::MessageId create = platform::registeredMessage(imageView::CreatePreviewImage);
    // Dropped before asking, so that a refused request or a failed copy leaves no old source for
    // moveEvent to refresh.
    m_source.reset();
    m_filtered.reset();
    const qint64 token = platform::MessageHub::instance().send(m_view, create, qint64(m_thumbnail ? 1 : 0),
                                                               screenRect());
    const auto *image = token ? dynamic_cast<const CImageInfo *>(platform::ObjectRef::fromToken(quint64(token)).get())
                              : nullptr;
    if (!image)
        return false;
    try {
        m_source = std::make_unique<CImageInfo>(*image);
    } catch (const std::bad_alloc &) {
        return false;
    }
    UpdatePreviewImage();
    return true;
}

void CDialogPreviewManager::UpdatePreviewImage()
{
    using namespace platform::messages;
    static const platform::MessageId update = platform::registeredMessage(imageView::UpdatePreviewImage);
    if (!m_source)
        return;
    try {
        // Each update starts from the unfiltered source, so filters do not pile up: going from
        // strength 3 to 5 applies 5 alone, not 5 on top of 3.
        m_filtered = std::make_unique<CFilterPreviewImage>(*m_source);
    } catch (const std::bad_alloc &) {
        return;
    }
    ApplyToPreviewImage(*m_filtered);
    platform::MessageHub::instance().send(m_view, update, platform::ObjectRef(m_filtered.get()));
}

void CDialogPreviewManager::ClosePreviewImage()
{
    using namespace platform::messages;
    static const platform::MessageId close = platform::registeredMessage(imageView::ClosePreviewImage);
    platform::MessageHub::instance().send(m_view, close);
    // m_filtered stays, so GetFilteredPreview still returns the last result after the close.
    m_source.reset();
}

void CDialogPreviewManager::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_initialised)
        return;
    m_initialised = true;
    // The position is restored before the preview is requested, so the view gets the dialog's
    // final rectangle. The move this causes finds no source yet and is ignored by moveEvent.
    if (!PositionName().isEmpty())
        LoadWndPosFromRegistry(this, PositionName(), WndPosKeepSize);
    OnInitDialog();
    CreatePreviewImage();
}

void CDialogPreviewManager::moveEvent(QMoveEvent *event)
{
    using namespace platform::messages;
    static const platform::MessageId moving = platform::registeredMessage(imageView::MovingPreviewImage);
    QDialog::moveEvent(event);
    if (!m_source || !isVisible())
        return;
    const qint64 token =
        platform::MessageHub::instance().send(m_view, moving, qint64(m_thumbnail ? 1 : 0), screenRect());
    // A block taken anew under the moved window is filtered again with the dialog's values.
    const auto *image = token ? dynamic_cast<const CImageInfo *>(platform::ObjectRef::fromToken(quint64(token)).get())
                              : nullptr;
    // Without a new block the present source and preview stay as they are.
    if (!image)
        return;
    try {
        m_source = std::make_unique<CImageInfo>(*image);
    } catch (const std::bad_alloc &) {
        return;
    }
    UpdatePreviewImage();
}

void CDialogPreviewManager::done(int result)
{
    ClosePreviewImage();
    savePosition();
    QDialog::done(result);
}

void CDialogPreviewManager::savePosition()
{
    // A dialog that was never shown has no position worth keeping, and the flag lets done and a
    // destructor both call this.
    if (m_positionSaved || !m_initialised || PositionName().isEmpty())
        return;
    m_positionSaved = true;
    SaveWndPosToRegistry(this, PositionName());
}
