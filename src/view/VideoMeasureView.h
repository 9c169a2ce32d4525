#pragma once

#include "view/ImageViewModel.h"
#include "view/MeasureView.h"
#include "view/OverviewDlg.h"
#include "view/PreviewWnd.h"

#include <QPointer>

// The image view level that holds the working image, live video and the operations every other
// part of the program reaches the image through (ImageViewModel); as a widget it turns Qt's events
// into the model's mouse, keyboard and wheel calls and shows its dialogs and menus.
class CVideoMeasureView : public CMeasureView, public ImageViewModel
{
    Q_OBJECT
public:
    explicit CVideoMeasureView(QWidget *parent = nullptr);
    ~CVideoMeasureView() override;

    // Shows the note on interpolated zoom unless the user turned it off; 1 when it was confirmed.
    virtual int ShowDisplayWarning();
    // The view draws all its overlays itself; kept for the frame's calls.
    virtual void UpdateOverlayWindow() {}

    CPreviewWnd *GetPreviewWindow() const { return m_previewWindow.data(); }
    // The overview of the whole image, shown while the zoomed image is larger than the view.
    COverviewDlg *GetOverview() const { return m_overview.data(); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    // The top-level window minimised or restored: the camera is told whether its frames are seen.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // A press that no tool takes drags the image out of the view.
    void StartImageDrag() override;

    QSize GetClientSize() const override { return size(); }
    void Repaint(const QRect &clientArea, bool now) override;
    void ApplyCursor(int cursor) override;
    int RunExtraBitplanesMenu(int shownMask) override;
    QRect ScreenToClient(const QRect &screen) const override;
    QPoint ScreenToClient(const QPoint &screen) const override;
    QPoint CursorPosition() const override;
    QWidget *ViewWidget() override { return this; }
    bool RunFixedSizeRoiDialog(FixedSizeRoiSettings &settings) override;
    void RunFullScreen(const CImageInfo &image) override;
    void ShowInfoPopup(const QString &text) override;
    void ShowContextMenu(const std::vector<ContextMenuEntry> &entries, const QPoint &client) override;
    void ShowPreviewWindow(const CImageInfo *image, const QRect &screenGeometry) override;
    void ClosePreviewWindow() override;
    void UpdateOverview() override;

    static unsigned mouseFlags(const QMouseEvent &event);

private:
    // Visible, in a window that is not minimised.
    bool isSeen() const;

    QPointer<CPreviewWnd> m_previewWindow;
    QPointer<QWidget> m_watchedWindow;
    QPointer<COverviewDlg> m_overview;
};
