#pragma once

#include <QList>
#include <QMap>
#include <QSet>
#include <QSize>

class QDockWidget;
class QMainWindow;
class QWidget;

// The main window's docking panes: one QDockWidget per pane id (its object name), created in a fixed
// order with their places and minimum sizes, and their layout kept in the profile.
namespace panes {

enum PaneId {
    CaseSearch = 4000,
    CasePreview = 4002,
    Results = 4003,
    Statistics = 4004,
    Compare = 4005,
    RoutineEditor = 4006,
    Montage = 4007,
    Multifocus = 4008,
    ImageExplorer = 4009,
};

struct PaneSpec
{
    int id;
    QSize initialSize;
    Qt::DockWidgetArea area;
    int below;          // the pane this one docks under; 0 for none
    QSize minimumSize;
    bool openAtFirst;
};

// The nine panes in creation order.
const QList<PaneSpec> &Specs();

// The pane's title: the first line of its string.
QString PaneTitle(int id);

class DockingPanes
{
public:
    explicit DockingPanes(QMainWindow *window);

    // Creates the panes in order, each holding the window given for its id, or a placeholder with
    // the pane's title; the panes on the right share one place as tabs (the statistics under the
    // results); then closes all but those open at first.
    void Create(const QMap<int, QWidget *> &contents);

    QDockWidget *Pane(int id) const;
    bool IsOpen(int id) const;
    // Shows and raises a closed pane, at its initial size the first time; nothing for an open one.
    // The window stays within the screen's available area.
    void Show(int id);
    void Close(int id);
    // Closed: show it; open: close it.
    void Toggle(int id);

    // The layout of the window's toolbars and panes, with a version number, and its restore; a
    // restore of a missing, damaged or older layout changes nothing and answers false. The pane
    // titles are set again from the string table after a restore.
    //
    // Qt keeps the panes' sizes in pixels and lays them out against the window as it is when the
    // layout is applied. At creation the window has neither its image view nor its final size (a
    // window system maximises it after it is shown), so the panes would take all the room and keep
    // it: the layout is applied again once the window shows with its view, and at each change of
    // size until the window has the size the layout was saved at (savedWindowSize, when known).
    static constexpr int LayoutVersion = 1;
    // What the dock separators and the window's frame take of the width beside the panes.
    static constexpr int SeparatorAllowance = 16;
    // The widths at first of panes side by side within room: their initial widths as far as room goes,
    // never below their least widths unless those do not fit either.
    static QList<int> FirstWidths(const QList<PaneSpec> &panes, int room);
    //
    // The profile keeps the layout under `section`: "State" (the window's state), "WindowSize" (the
    // window's size then, "width x height") and "PaneSizes" (each pane in sight, "id:width x height",
    // separated by spaces). A pane's least size never makes it larger than the operator left it.
    void SaveLayout(const QString &section) const;
    bool RestoreLayout(const QString &section);

    // The window calls these after it was shown and after each change of its size (its layout has
    // placed the view then): a restored layout waiting for the window's final size is applied, and
    // the view keeps its room.
    void WindowShown();
    void WindowResized();

    // The image view in the centre keeps at least ImageWidthShare of the window's width and
    // ImageHeightShare of the height it shares with panes above or below it, whatever a restored
    // layout, a pane shown or a smaller window asks: the panes beside (above, below) give way, their
    // least sizes too. Once the operator has dragged a pane's splitter himself, the sizes are his.
    static constexpr double ImageWidthShare = 0.5;
    static constexpr double ImageHeightShare = 2.0 / 3.0;
    void KeepImageRoom();
    // True once the operator dragged a splitter between the panes and the view in this run.
    bool OperatorSizedPanes() const { return m_operatorSized; }

    // When the window's least size would pass the screen's available area, the open panes' least
    // sizes give way.
    void KeepWithinScreen();

private:
    friend class WindowWatcher;
    void ApplyInitialSize(int id);
    // Takes the layout into the window and names the panes again; false when it does not restore.
    bool ApplyLayout(const QByteArray &layout);
    // The sizes of the panes in sight, and their text in the profile.
    QMap<int, QSize> PaneSizes() const;
    static QString SizesToText(const QMap<int, QSize> &sizes);
    static QMap<int, QSize> SizesFromText(const QString &text);
    void ApplyPendingLayout();
    // The open panes docked in an area and in sight (not behind another's tab).
    QList<QDockWidget *> DockedIn(Qt::DockWidgetArea area) const;
    // Takes `missing` pixels from the docked panes of the two areas, by their present sizes.
    bool GiveWay(Qt::DockWidgetArea first, Qt::DockWidgetArea second, Qt::Orientation orientation, int missing);
    void OperatorDraggedSplitter();
    // The first widths of the panes open at first, from the window's present width.
    void ApplyFirstWidths();

    QMainWindow *m_window;
    QMap<int, QDockWidget *> m_panes;
    QSet<int> m_sized;
    bool m_firstWidthsPending = false; // no layout restored: the widths are given again at the first show
    // A restored layout to apply again until the window has the size it was saved at.
    QByteArray m_pendingLayout;
    QSize m_pendingSize;
    QMap<int, QSize> m_restoredSizes;
    int m_pendingResizes = 0;
    // A restoreState is under way, and the window was resized meanwhile.
    bool m_applyingLayout = false;
    bool m_resizedWhileApplying = false;
    bool m_operatorSized = false;
};

} // namespace panes
