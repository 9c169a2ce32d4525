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
    static constexpr int LayoutVersion = 1;
    // What the dock separators and the window's frame take of the width beside the panes.
    static constexpr int SeparatorAllowance = 16;
    // The widths at first of panes side by side within room: their initial widths as far as room goes,
    // never below their least widths unless those do not fit either.
    static QList<int> FirstWidths(const QList<PaneSpec> &panes, int room);
    QByteArray SaveLayout() const;
    bool RestoreLayout(const QByteArray &layout);

    // When the window's least size would pass the screen's available area, the open panes' least
    // sizes give way.
    void KeepWithinScreen();

private:
    void ApplyInitialSize(int id);
    // The first widths of the panes open at first, from the window's present width.
    void ApplyFirstWidths();

    QMainWindow *m_window;
    QMap<int, QDockWidget *> m_panes;
    QSet<int> m_sized;
    bool m_firstWidthsPending = false; // no layout restored: the widths are given again at the first show
};

} // namespace panes
