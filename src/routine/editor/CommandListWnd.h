#pragma once

#include "platform/Trackable.h"

#include <QColor>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>

#include <array>
#include <vector>

class CCmdObject;
class CCommandListCtrl;

// How a parameter text is drawn: plain pieces and boxes that show a bitplane's number in the
// bitplane's colour. The names are the display names of the 16 bitplanes ("name(n)").
namespace parametertext {

struct Run
{
    QString text;
    int bitplane = -1; // -1: plain text; else the box of this bitplane index, text " n "
};

std::vector<Run> Split(const QString &text, const QStringList &displayNames);
// The box colour of a bitplane and the colour of the number on it (black on the light colours).
QColor BoxColour(int bitplane);
QColor BoxTextColour(const QColor &box);

} // namespace parametertext

// The window of the routine step list: a report of the steps (number with state and category images,
// command, parameters with bitplane boxes, comment) and the end row, the multi-field block shaded in
// the Command column. Steps are moved by dragging them by their number, palette steps dropped in at
// any row; a click in the Comments cell edits the comment in place; double click or Enter edits the
// step; Delete deletes, F2 edits the comment; the right button offers the context menu. The list
// (CCommandListCtrl) holds the routine: this window shows it and turns events into its calls.
class CCommandListWnd : public QTableWidget
{
    Q_OBJECT
public:
    // The commands of the list window are ID_ROUTINE_ ids of resources/CommandIds.h.
    // The block's shade in the Command column.
    static QColor BlockColour() { return QColor(200, 200, 255); }

    explicit CCommandListWnd(CCommandListCtrl &list, QWidget *parent = nullptr);
    ~CCommandListWnd() override;

    CCommandListCtrl &GetList() const { return m_list; }
    // Runs a command of the list window; false for another command.
    bool OnCommand(int id);

    // The display names of the 16 bitplanes as the parameter texts name them: read when the window is
    // made and again when the list's parameter texts are refreshed for new names (message 2104), not
    // for every row it paints.
    const QStringList &BitplaneDisplayNames() const { return m_bitplaneNames; }
    // Whether the Command cell of the row is in the multi-field block.
    bool IsInFieldBlock(int row) const;

    // The comment editor over a step's Comments cell; null while none is open.
    QLineEdit *GetCommentEditor() const { return m_commentEditor; }
    void OnEditComment();
    void CommitComment();
    void CancelComment();

    // The context menu at a point of the viewport (shown without waiting); the menu last shown.
    QMenu *ShowContextMenu(const QPoint &viewportPoint);
    QMenu *GetContextMenu() const { return m_contextMenu; }

    // Keeps the Comments column filling the rest of the width (at least 80).
    void FitCommentsColumn();

    // The drop of a step at a viewport point: the row under it and the half of that row.
    void DropStepAt(CCmdObject *step, const QPoint &viewportPoint);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readBitplaneNames();
    void refreshRows();
    void refreshRow(int row);
    void refreshStates();
    void openCommentEditor(int row, const QRect &cell);
    void postCommand(int id);

    CCommandListCtrl &m_list;
    QPointer<QLineEdit> m_commentEditor;
    platform::ObjectRef m_commentStep;
    QPointer<QMenu> m_contextMenu;
    QStringList m_bitplaneNames;
};
