#pragma once

#include "cases/CasePanes.h"
#include "libs/imaging/ImageInfo.h"
#include "platform/WindowHandle.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

#include <memory>
#include <set>
#include <vector>

class QMenu;

// One image shown in the case image preview.
struct CThumbnailData
{
    int caseKey = -1;
    int imageId = -1;
    QString imageIdentifier;
    QString imageName;
    CImageInfo image;   // the preview picture with the image's stored data
    QImage picture;     // what is drawn; null until the preview is loaded
    bool loaded = false;
};

// The case image preview pane: the images of the cases selected in the case search pane as a grid of
// thumbnails. The cells appear at once; their pictures are read one after another from the event
// loop, so a long list never holds up the window. Thumbnails are selected with the mouse (Ctrl and
// Shift as in lists) and Ctrl+A; a double click opens the image's case and shows the image in the
// view; the context menu compares the selected images.
class CImagePreviewWnd : public QAbstractScrollArea, public ICaseImagePreview
{
public:
    static constexpr int kGap = 2;
    static constexpr int kMargin = 6;

    struct Cell
    {
        std::unique_ptr<CThumbnailData> data;
        QRect rect; // in content coordinates
    };

    CImagePreviewWnd();
    ~CImagePreviewWnd() override;

    virtual bool CreatePane(QWidget *parent, int id = 4002);
    void SetMainWindow(platform::WindowHandle window) { m_mainWindow = window; }

    // ---- ICaseImagePreview
    void SetCases(CDatabaseUI *database, const QList<CaseListItem> &cases, int cellWidth, int cellHeight) override;
    // The selected images' database keys, in display order; their number.
    int GetSelectedImages(QList<int> &imageKeys) override;
    QList<const CThumbnailData *> GetSelectedThumbnails() const;

    // Reads every picture still waiting (what the event loop would do one by one); their number.
    int LoadPendingThumbnails();
    int PendingCount() const;

    // The cells of a client area of that size: the layout rectangle is the client area less a margin
    // of 6 at the left and top and the scroll bars' room at the right and bottom; a row takes cells
    // while they fit, and always its first one. rows counts the rows that hold cells.
    static QList<QRect> LayoutCells(const QSize &client, int scrollBarWidth, int scrollBarHeight, const QSize &cell,
                                    int count, int &rows);
    void LayoutCells();

    const std::vector<Cell> &GetCells() const { return m_cells; }
    int GetRows() const { return m_rows; }
    const CThumbnailData *GetAnchor() const { return m_anchor; }
    bool IsSelected(int index) const;
    // The first cell that holds the point of the viewport; -1 for none.
    int HitTest(const QPoint &viewportPoint) const;

    // What the mouse and keys do, at points of the viewport.
    void OnLButtonDown(const QPoint &point, bool shift, bool ctrl);
    void OnRButtonDown(const QPoint &point, bool shift, bool ctrl);
    void OnSelectAll();
    // Opens the case of the image under the point and shows the image; false when nothing was shown.
    bool OnLButtonDblClk(const QPoint &point);
    // The context menu: at a cell of the point (viewport), or from the keyboard at the anchor.
    QMenu *OnContextMenu(const QPoint &point, bool fromKeyboard);
    // The wheel: whole steps scroll lines, the rest waits for the next notch.
    void OnMouseWheel(int delta);
    int GetWheelStep() const { return m_wheelStep; }
    int GetWheelRemainder() const { return m_wheelRemainder; }
    void ScrollLines(int lines);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateScrollRanges();
    void scheduleLoading();
    bool loadNext();
    void computeWheelStep();
    int indexOf(const CThumbnailData *data) const;
    QPoint toContent(const QPoint &viewportPoint) const;

    CDatabaseUI *m_database = nullptr;
    platform::WindowHandle m_mainWindow;
    std::vector<Cell> m_cells;
    std::set<const CThumbnailData *> m_selection;
    const CThumbnailData *m_anchor = nullptr;
    QSize m_cellSize{96, 96};
    int m_rows = 1;
    int m_wheelStep = 0;
    int m_wheelRemainder = 0;
    quint64 m_generation = 0;
    bool m_loadingScheduled = false;
};
