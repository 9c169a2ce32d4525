#pragma once

#include "acquisition/AcquisitionSupport.h"
#include "acquisition/FrameCommands.h"
#include "libs/imaging/MontageBuilder.h"
#include "resources/CommandIds.h"

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

class CImageInfo;
class QAction;
class QButtonGroup;
class QLineEdit;
class QScrollBar;
class QToolBar;

// The row of numbered thumbnails of the stack's source images; a left press drags an image out, a
// right press offers to remove it.
class CMultifocusImageStripWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CMultifocusImageStripWnd(QWidget *parent = nullptr);

    void SetBuilder(CMontageBuilder *builder) { m_builder = builder; }
    // Sets the scroll bar's range from the window's size and the number of images.
    void UpdateScrollRange();
    // The image's place in a cell: scaled to fit, centred; empty for an image without pixels.
    static QRect FitRect(const QRect &cell, const CImageInfo &image);
    // The index of the image whose cell holds the point; -1 for none.
    int HitTest(QPoint point) const;
    int GetScrollPosition() const;
    void SetScrollPosition(int position);
    // A horizontal scroll by one of the scroll bar's actions (QAbstractSlider::SliderAction).
    void Scroll(int action, int position = 0);
    QScrollBar *GetScrollBar() const { return m_scrollBar; }
    // The cells as painted, from the image at the scroll position on.
    QRect CellRect(int visibleIndex) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The context menu; tests answer it. Returns the chosen command or 0.
    virtual int ChooseFromContextMenu(QPoint point);
    virtual void DragImageOut(const CImageInfo &image);

private:
    void onCommand(int id);

    CMontageBuilder *m_builder = nullptr;
    QScrollBar *m_scrollBar;
    int m_rightClicked = -1;
};

// The large view of the result or, while browsing, of one source image, with its label.
class CMultifocusResultWnd : public QWidget
{
    Q_OBJECT
public:
    explicit CMultifocusResultWnd(QWidget *parent = nullptr);
    ~CMultifocusResultWnd() override;

    void SetMouseMode(int mode) { m_mouseMode = mode; }
    int GetMouseMode() const { return m_mouseMode; }
    void SetAutoZoom(int autoZoom);
    int GetAutoZoom() const { return m_autoZoom; }
    void SetZoom(double zoom);
    double GetZoom() const { return m_zoom; }
    void SetWheelOff(int off) { m_wheelOff = off; }
    int GetWheelOff() const { return m_wheelOff; }
    void SetScrollPosition(int x, int y, bool redraw);
    QPoint GetScrollPosition() const { return QPoint(m_scrollX, m_scrollY); }
    void SetImage(const CImageInfo *image, const QString &label);
    const CImageInfo *GetImage() const { return m_image; }
    QString GetLabel() const { return m_label; }
    // Writes the zoom to the profile (also done when the window is destroyed).
    void SaveSettings() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    virtual void DragImageOut(const CImageInfo &image);

private:
    void fit();

    const CImageInfo *m_image = nullptr;
    int m_scrollX = 0;
    int m_scrollY = 0;
    double m_zoom = 0.25;
    int m_autoZoom = 0;
    int m_mouseMode = 0;
    QPoint m_pressPoint;
    QPoint m_pressScroll;
    bool m_capturing = false;
    QString m_label;
    int m_wheelOff = 1;
};

// "Multifocus Options": the stacking mode and the object-size threshold.
class CMultifocusOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMultifocusOptionsDlg(QWidget *parent = nullptr);

    int m_stackingMode = 0;
    int m_objectSizeThreshold = 15;

    void ExchangeToControls();
    void accept() override;

    QButtonGroup *m_modeGroup;
    QLineEdit *m_thresholdEdit;
};

// The multifocus tool window of docking pane 4008: images of one field at different focus heights
// are added (from the camera, from files, by dropping) and stacked by the builder into one image in
// which every part is sharp; the strip shows the sources, the result window the result.
class CMultifocusXTPFrameWnd : public QMainWindow
{
    Q_OBJECT
public:
    // Files taken from one open dialog at most.
    static constexpr int MaxFiles = 30;

    explicit CMultifocusXTPFrameWnd(QWidget *owner = nullptr);
    ~CMultifocusXTPFrameWnd() override;

    bool CreatePane(QWidget *parent);
    int OnDropImages(const QMimeData *data);
    void AddCurrentImage();
    // Stacks the image; the flag has no effect. The builder's message on failure.
    void AddImage(const CImageInfo &image, int flag);
    CImageInfo *GetImage(int index) { return m_builder.GetImage(index); }
    CImageInfo *GetResultImage() { return m_builder.GetMultiFocusImage(); }
    int IsFileAdded(const QString &path) const { return m_addedFiles.contains(path) ? 1 : 0; }
    void AddImagesFromFiles();

    CMontageBuilder &GetBuilder() { return m_builder; }
    CMultifocusImageStripWnd *GetStrip() const { return m_strip; }
    CMultifocusResultWnd *GetResultWnd() const { return m_result; }
    int GetStackingMode() const { return m_stackingMode; }
    bool IsBrowsing() const { return m_browsing; }
    int GetBrowseIndex() const { return m_browseIndex; }
    const QStringList &GetAddedFiles() const { return m_addedFiles; }

    void SetViewProvider(acquisition::ViewProvider provider) { m_view = std::move(provider); }
    bool ExecuteCommand(int id);
    void UpdateCommands();
    QAction *GetAction(int id) const { return m_commands.action(id); }
    // A wheel step while browsing (positive up, negative down).
    void BrowseWheel(int delta);

protected:
    void wheelEvent(QWheelEvent *event) override;
    // The wheel over the strip or the result window reaches the frame while browsing.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createCommands();
    void createBars();
    void layoutChildren();
    void toggleBrowsing();
    void showResult();

    CMultifocusImageStripWnd *m_strip;
    CMultifocusResultWnd *m_result;
    CMontageBuilder m_builder;
    int m_stackingMode = 0;
    QStringList m_addedFiles;
    int m_browseIndex = 0;
    bool m_browsing = false;
    acquisition::FrameCommands m_commands{this};
    QToolBar *m_toolBar = nullptr;
    acquisition::ViewProvider m_view;
};
