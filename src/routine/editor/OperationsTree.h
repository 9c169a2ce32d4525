#pragma once

#include "platform/MessageHub.h"

#include <QTimer>
#include <QTreeWidget>

#include <memory>
#include <vector>

class CCmdObject;

// The routine editor's command palette: a root "Commands" with one folder per step category and one
// item per step class a routine can use, sorted by text inside each folder. It keeps one prototype of
// each class the step catalogue offers (stepcatalogue::PaletteClasses, in their ranks) for its texts
// and category. Double click, Enter or Space on an item send a new step of that class (with the class's
// defaults, not the prototype's state) to the parent window as "CmdTreeItemSelected"; a press on an
// item starts, 100 ms later, a drag of a new step that the step list takes where it is dropped.
class COperationsTree : public QTreeWidget
{
    Q_OBJECT
public:
    // Item data role holding an item's prototype index (-1 on the root and the folders).
    static constexpr int PrototypeRole = Qt::UserRole + 1;
    static constexpr int DragDelayMs = 100;

    explicit COperationsTree(QWidget *parent = nullptr);
    ~COperationsTree() override;

    // parent: the window that receives "CmdTreeItemSelected" (the routine editor frame).
    void Create(platform::WindowHandle parent);

    // The registered message the palette sends.
    static platform::MessageId CmdTreeItemSelectedMessage();

    int GetPrototypeCount() const { return int(m_prototypes.size()); }
    const CCmdObject *GetPrototype(const QTreeWidgetItem *item) const;
    QString GetToolTipText(const QTreeWidgetItem *item) const;
    // A new step of the item's class; null on the root and the folders.
    std::unique_ptr<CCmdObject> CreateStep(const QTreeWidgetItem *item) const;
    QTreeWidgetItem *GetFolder(int category) const;
    // The item of the class name, or null.
    QTreeWidgetItem *FindClassItem(const QString &className) const;

    QTimer &GetDragTimer() { return m_dragTimer; }
    // The drag timer's work: a drag of a new step of the selected item.
    void OnDragTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void BuildTree();
    QTreeWidgetItem *AddTreeItem(QTreeWidgetItem *parent, int image, const QString &text, int prototype,
                                 const QString &toolTip);
    // Sends a new step of the selected item to the parent window.
    void sendNewStep();

    std::vector<std::unique_ptr<CCmdObject>> m_prototypes;
    std::vector<QTreeWidgetItem *> m_folders;
    platform::WindowHandle m_parentWnd;
    QTimer m_dragTimer;
};
