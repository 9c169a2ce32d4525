/*
 * Fills a tree with an item for each step class that can be made by name, and turns keys, double
 * clicks and held presses into new steps. The constructor makes the prototypes once; Create then
 * stores the receiving window and builds the items, which refer to the prototypes by index.
 * Sending and dragging share one path: CreateStep makes an object from the current item, stepdrag
 * holds it while the message or the drag runs, and Discard ends the offer. The handlers therefore
 * rely on the current item being the one the user acted on.
 */
#include "routine/editor/OperationsTree.h"

#include "platform/ClassRegistry.h"
#include "platform/MessageHub.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/editor/StepDrag.h"
#include "routine/editor/StepIcons.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Gives null when the name is not registered, the class has no create function or it is not
// derived from CCmdObject. The cast comes before release(), so after a failed cast the first owner
// still deletes the object, and after a good one there is exactly one owner.
std::unique_ptr<CCmdObject> createByName(const QString &className)
{
    const QByteArray name = className.toLatin1();
    const platform::ClassInfo *info = platform::ClassRegistry::find(name.constData());
    if (!info || !info->create || !info->isDerivedFrom(CCmdObject::staticClassInfo()))
        return nullptr;
    std::unique_ptr<platform::Serializable> object = info->create();
    if (auto *step = dynamic_cast<CCmdObject *>(object.get())) {
        object.release();
        return std::unique_ptr<CCmdObject>(step);
    }
    return nullptr;
}

} // namespace

platform::MessageId COperationsTree::CmdTreeItemSelectedMessage()
{
    // The name is registered on the first call; the static keeps the id for later calls.
    static const platform::MessageId id =
        platform::MessageHub::instance().registerMessage(QStringLiteral("CmdTreeItemSelected"));
    return id;
}

COperationsTree::COperationsTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("COperationsTree"));
    // The palette offers what the step classes registered, in their ranks.
    for (const platform::ClassInfo *info : stepcatalogue::PaletteClasses()) {
        // A class that cannot be made is left out, so an index into m_prototypes need not equal
        // the rank in the catalogue.
        if (std::unique_ptr<CCmdObject> prototype = createByName(QString::fromLatin1(info->name)))
            m_prototypes.push_back(std::move(prototype));
    }
    m_dragTimer.setSingleShot(true);
    m_dragTimer.setInterval(DragDelayMs);
    connect(&m_dragTimer, &QTimer::timeout, this, &COperationsTree::OnDragTimer);
}

// Defined here because the header only forward-declares CCmdObject, and deleting the prototypes
// needs the complete class.
COperationsTree::~COperationsTree() = default;

void COperationsTree::Create(platform::WindowHandle parent)
{
    m_parentWnd = parent;
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setIndentation(16);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWindowTitle(QStringLiteral("Operation Builder"));
    BuildTree();
    if (QTreeWidgetItem *root = topLevelItem(0))
        root->setExpanded(true);
}

QTreeWidgetItem *COperationsTree::AddTreeItem(QTreeWidgetItem *parent, int image, const QString &text, int prototype,
                                              const QString &toolTip)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setIcon(0, QIcon(stepicons::CategoryImage(image)));
    item->setData(0, PrototypeRole, prototype);
    item->setToolTip(0, toolTip);
    return item;
}

void COperationsTree::BuildTree()
{
    clear();
    // clear() has deleted the items these pointers lead to, so they must go with it.
    m_folders.clear();
    const QString rootText = platform::loadString(IDS_COMMANDS);
    QTreeWidgetItem *root = AddTreeItem(nullptr, 0, rootText, -1, rootText);
    for (int category = 0; category < CCmdObject::CategoryCount; ++category) {
        const QString folderText = CCmdObject::GetCategoryName(category);
        QTreeWidgetItem *folder = AddTreeItem(root, category, folderText, -1, folderText);
        // Empty categories get a folder too, which keeps the position in m_folders equal to the
        // category for GetFolder.
        m_folders.push_back(folder);
        // Each text travels with its prototype's index, so sorting cannot break the link.
        // Prototypes 0 "Wait", 1 "move" and 2 "Align" of one category become Align (2), move (1),
        // Wait (0).
        std::vector<std::pair<QString, int>> items;
        for (int index = 0; index < int(m_prototypes.size()); ++index) {
            const CCmdObject &prototype = *m_prototypes[std::size_t(index)];
            if (prototype.GetCategory() == category)
                items.emplace_back(prototype.GetName(), index);
        }
        // Sorted by text, as the tree sorts: without regard to case.
        std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
            return QString::compare(a.first, b.first, Qt::CaseInsensitive) < 0;
        });
        for (const auto &[text, index] : items)
            AddTreeItem(folder, category, text, index, m_prototypes[std::size_t(index)]->GetDescription());
    }
}

// The root and the folders carry -1, which fails the range test, so a null result also tells the
// callers that an item is no step. The tree keeps ownership of the prototype.
const CCmdObject *COperationsTree::GetPrototype(const QTreeWidgetItem *item) const
{
    if (!item)
        return nullptr;
    bool ok = false;
    const int index = item->data(0, PrototypeRole).toInt(&ok);
    return ok && index >= 0 && index < int(m_prototypes.size()) ? m_prototypes[std::size_t(index)].get() : nullptr;
}

QString COperationsTree::GetToolTipText(const QTreeWidgetItem *item) const
{
    return item ? item->toolTip(0) : QString();
}

std::unique_ptr<CCmdObject> COperationsTree::CreateStep(const QTreeWidgetItem *item) const
{
    const CCmdObject *prototype = GetPrototype(item);
    // A new object of the prototype's class: the class's own defaults.
    return prototype ? createByName(QString::fromLatin1(prototype->classInfo().name)) : nullptr;
}

QTreeWidgetItem *COperationsTree::GetFolder(int category) const
{
    return category >= 0 && category < int(m_folders.size()) ? m_folders[std::size_t(category)] : nullptr;
}

QTreeWidgetItem *COperationsTree::FindClassItem(const QString &className) const
{
    for (QTreeWidgetItem *folder : m_folders) {
        for (int i = 0; i < folder->childCount(); ++i) {
            const CCmdObject *prototype = GetPrototype(folder->child(i));
            // Compared with the class name, with regard to case, not with the text shown in the
            // tree.
            if (prototype && QLatin1String(prototype->classInfo().name) == className)
                return folder->child(i);
        }
    }
    return nullptr;
}

void COperationsTree::sendNewStep()
{
    std::unique_ptr<CCmdObject> step = CreateStep(currentItem());
    if (!step)
        return;
    // The parent takes the step from the holder; a step it did not take goes.
    CCmdObject *offered = stepdrag::Hold(std::move(step));
    // The message carries a bare pointer while the holder still owns the step, so the receiver has
    // to take it before send returns.
    platform::MessageHub::instance().send(m_parentWnd, CmdTreeItemSelectedMessage(), platform::MessageParam(offered), 0);
    stepdrag::Discard(offered);
}

void COperationsTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        // On a folder nothing happens.
        sendNewStep();
        // Accepted on a folder as well, so these keys do not reach the tree's own handling.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void COperationsTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton || !GetPrototype(currentItem()))
        return;
    // The first press of the double click started this timer; if it is still waiting, the same
    // gesture would also begin a drag.
    m_dragTimer.stop();
    sendNewStep();
}

void COperationsTree::mousePressEvent(QMouseEvent *event)
{
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    QTreeWidgetItem *item = itemAt(event->position().toPoint());
    if (!item || !GetPrototype(item))
        return;
    // Only a press on the item itself (icon or label), not beside it.
    const QRect itemRect = visualItemRect(item);
    // The item's rectangle can be wider than its label, so the limit is computed. With a left edge
    // at 32, a 60 pixel text and a 16 pixel icon, presses up to x = 32 + 60 + 16 + 8 = 116 count.
    const int textWidth = fontMetrics().horizontalAdvance(item->text(0)) + iconSize().width() + 8;
    if (event->position().x() > itemRect.left() + textWidth)
        return;
    // OnDragTimer reads the current item when the delay is over, so the pressed item must be
    // current before the timer starts.
    setCurrentItem(item);
    m_dragTimer.start();
}

void COperationsTree::OnDragTimer()
{
    m_dragTimer.stop();
    std::unique_ptr<CCmdObject> step = CreateStep(currentItem());
    if (!step)
        return;
    CCmdObject *dragged = stepdrag::Hold(std::move(step));
    stepdrag::Run(dragged, this);
    // Not dropped (or refused): the new step goes.
    stepdrag::Discard(dragged);
}
