/*
 * Builds the dialog for customising toolbars, shortcuts and text labels, one tab for each. The
 * pages edit the dialog's own m_customization directly as the user clicks, and a list is filled
 * again from it after a change that succeeds, so the widgets show the data and do not hold it.
 * Commands travel through the lists as ids stored under Qt::UserRole; the visible text is not
 * parsed. Rows of the toolbar list match positions in the toolbar's controls, which adding and
 * removing depend on.
 */
#include "app/frame/CustomizeDialog.h"

#include "app/frame/ToolbarIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent); // owned by parent
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press one of
    // them instead of OK.
    button->setAutoDefault(false);
    return button;
}

QComboBox *makeCategoryBox(const QList<CommandCategory> &categories, const QString &name, QWidget *parent)
{
    auto *box = new QComboBox(parent); // owned by parent
    box->setObjectName(name);
    for (const CommandCategory &category : categories)
        box->addItem(category.title);
    return box;
}

} // namespace

// The customization comes in by const reference and is edited in the member, so the caller's
// object stays as it was. OK and Cancel only close the dialog with their result; nothing is
// applied here.
CCustomizeDialog::CCustomizeDialog(const ToolbarCustomization &customization,
                                   const QList<CommandCategory> &categories,
                                   const platform::CommandRegistry &registry, QWidget *parent)
    : QDialog(parent)
    , m_customization(customization)
    , m_categories(categories)
    , m_registry(registry)
{
    setObjectName(QStringLiteral("CustomizeDialog"));
    setWindowTitle(tr("Customize"));
    auto *tabs = new QTabWidget(this); // owned by the dialog
    tabs->addTab(createCommandsPage(), tr("Commands"));
    tabs->addTab(createKeyboardPage(), tr("Keyboard"));
    tabs->addTab(createOptionsPage(), tr("Options"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this); // owned
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this); // owned by the dialog
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    resize(620, 460);
}

QWidget *CCustomizeDialog::createCommandsPage()
{
    auto *page = new QWidget(this); // reparented by the tab widget
    m_toolbar = new QComboBox(page);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    for (int i = 0; i < m_customization.toolbars.size(); ++i) {
        // The index into toolbars is stored with the title because skipped toolbars shift the
        // rows. If toolbar 0 is not offered but 1 and 2 are, row 0 of the box carries 1.
        if (m_customization.toolbars.at(i).offered)
            m_toolbar->addItem(m_customization.toolbars.at(i).title, i);
    }
    m_toolbarControls = new QListWidget(page);
    m_toolbarControls->setObjectName(QStringLiteral("toolbarControls"));
    QComboBox *category = makeCategoryBox(m_categories, QStringLiteral("commandCategory"), page);
    m_commands = new QListWidget(page);
    m_commands->setObjectName(QStringLiteral("commands"));
    QPushButton *add = makeButton(tr("Add >>"), QStringLiteral("addControl"), page);
    QPushButton *remove = makeButton(tr("<< Remove"), QStringLiteral("removeControl"), page);
    QPushButton *reset = makeButton(tr("Reset"), QStringLiteral("resetToolbar"), page);

    auto *grid = new QGridLayout(page); // owned by the page
    grid->addWidget(new QLabel(tr("Categories:"), page), 0, 0);
    grid->addWidget(category, 1, 0);
    grid->addWidget(m_commands, 2, 0);
    auto *middle = new QVBoxLayout; // owned by the grid
    middle->addStretch();
    middle->addWidget(add);
    middle->addWidget(remove);
    middle->addWidget(reset);
    middle->addStretch();
    grid->addLayout(middle, 2, 1);
    grid->addWidget(new QLabel(tr("Toolbar:"), page), 0, 2);
    grid->addWidget(m_toolbar, 1, 2);
    grid->addWidget(m_toolbarControls, 2, 2);

    // The boxes are already filled when these connections are made, so the selection of their
    // first entry goes unnoticed; that is why the lists are filled by hand at the end of this
    // method.
    connect(category, &QComboBox::currentIndexChanged, this, [this](int index) { fillCommandList(m_commands, index); });
    connect(m_toolbar, &QComboBox::currentIndexChanged, this, [this] { refreshToolbarControls(); });
    connect(add, &QPushButton::clicked, this, [this] {
        const int command = selectedCommand(m_commands);
        const int row = m_toolbarControls->currentRow();
        // A new control goes after the one selected, else at the end.
        if (command > 0 && m_customization.addControl(selectedToolbar(), command, row < 0 ? -1 : row + 1)) {
            refreshToolbarControls();
            // The refresh has cleared the selection. Selecting the new control makes the next one
            // land behind it: with row 2 selected, the command goes to 3 and row 3 becomes
            // current. With no selection the last row is chosen.
            m_toolbarControls->setCurrentRow(row < 0 ? m_toolbarControls->count() - 1 : row + 1);
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = m_toolbarControls->currentRow();
        if (m_customization.removeControl(selectedToolbar(), row)) {
            refreshToolbarControls();
            // Keeps the selection in place so that Remove can be clicked repeatedly. Removing row
            // 4 of five leaves four rows, so qMin(4, 3) selects row 3; once the list is empty the
            // result is -1, which selects nothing.
            m_toolbarControls->setCurrentRow(qMin(row, m_toolbarControls->count() - 1));
        }
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        if (m_customization.resetToolbar(selectedToolbar()))
            refreshToolbarControls();
    });
    fillCommandList(m_commands, category->currentIndex());
    refreshToolbarControls();
    return page;
}

QWidget *CCustomizeDialog::createKeyboardPage()
{
    auto *page = new QWidget(this); // reparented by the tab widget
    QComboBox *category = makeCategoryBox(m_categories, QStringLiteral("keyCategory"), page);
    m_keyCommands = new QListWidget(page);
    m_keyCommands->setObjectName(QStringLiteral("keyCommands"));
    m_currentKeys = new QListWidget(page);
    m_currentKeys->setObjectName(QStringLiteral("currentKeys"));
    m_newKey = new QKeySequenceEdit(page);
    m_newKey->setObjectName(QStringLiteral("newKey"));
    QPushButton *assign = makeButton(tr("Assign"), QStringLiteral("assignKey"), page);
    QPushButton *remove = makeButton(tr("Remove"), QStringLiteral("removeKey"), page);

    auto *grid = new QGridLayout(page); // owned by the page
    grid->addWidget(new QLabel(tr("Category:"), page), 0, 0);
    grid->addWidget(category, 1, 0);
    grid->addWidget(new QLabel(tr("Commands:"), page), 2, 0);
    grid->addWidget(m_keyCommands, 3, 0, 4, 1);
    grid->addWidget(new QLabel(tr("Current keys:"), page), 0, 1);
    grid->addWidget(m_currentKeys, 1, 1, 3, 1);
    grid->addWidget(remove, 4, 1);
    grid->addWidget(new QLabel(tr("Press new shortcut key:"), page), 5, 1);
    auto *row = new QHBoxLayout; // owned by the grid
    row->addWidget(m_newKey);
    row->addWidget(assign);
    grid->addLayout(row, 6, 1);

    connect(category, &QComboBox::currentIndexChanged, this, [this](int index) {
        fillCommandList(m_keyCommands, index);
        // The previous command has left the list along with its selection, so its keys must go
        // from the other list too.
        refreshCurrentKeys();
    });
    connect(m_keyCommands, &QListWidget::currentRowChanged, this, [this] { refreshCurrentKeys(); });
    connect(assign, &QPushButton::clicked, this, [this] {
        // The field is cleared only when the key was taken; a refused one stays there for the user
        // to change.
        if (m_customization.assignShortcut(selectedCommand(m_keyCommands), m_newKey->keySequence())) {
            m_newKey->clear();
            refreshCurrentKeys();
        }
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const QListWidgetItem *item = m_currentKeys->currentItem();
        if (!item)
            return;
        // The key is rebuilt from the stored portable text, since the text shown is the platform's
        // own notation.
        const QKeySequence key = QKeySequence::fromString(item->data(Qt::UserRole).toString(),
                                                          QKeySequence::PortableText);
        if (m_customization.removeShortcut(selectedCommand(m_keyCommands), key))
            refreshCurrentKeys();
    });
    fillCommandList(m_keyCommands, category->currentIndex());
    refreshCurrentKeys();
    return page;
}

QWidget *CCustomizeDialog::createOptionsPage()
{
    auto *page = new QWidget(this); // reparented by the tab widget
    m_showHelpText = new QCheckBox(tr("Show text labels under the toolbar icons"), page);
    m_showHelpText->setObjectName(QStringLiteral("showHelpText"));
    m_showHelpText->setChecked(m_customization.showHelpText);
    connect(m_showHelpText, &QCheckBox::toggled, this, [this](bool on) { m_customization.showHelpText = on; });
    auto *layout = new QVBoxLayout(page); // owned by the page
    layout->addWidget(m_showHelpText);
    layout->addStretch();
    return page;
}

// Empties the list first, so an index outside the categories, such as the -1 of an empty box,
// leaves no stale commands behind.
void CCustomizeDialog::fillCommandList(QListWidget *list, int category)
{
    list->clear();
    if (category < 0 || category >= m_categories.size())
        return;
    for (int id : m_categories.at(category).commands) {
        auto *item = new QListWidgetItem(toolbaricons::Icon(id), ToolbarCustomization::commandName(m_registry, id),
                                         list); // owned by the list
        item->setData(Qt::UserRole, id);
    }
}

// Adds the rows in the order of the controls, separators included, because the row numbers are
// passed to addControl and removeControl as positions. Skipping an entry here would make both act
// on the wrong control.
void CCustomizeDialog::refreshToolbarControls()
{
    m_toolbarControls->clear();
    const int toolbar = selectedToolbar();
    if (toolbar < 0)
        return;
    for (int id : m_customization.toolbars.at(toolbar).controls) {
        const QString name = id == 0 ? QStringLiteral("----------") : ToolbarCustomization::commandName(m_registry, id);
        auto *item = new QListWidgetItem(toolbaricons::Icon(id), name, m_toolbarControls); // owned by the list
        item->setData(Qt::UserRole, id);
    }
}

void CCustomizeDialog::refreshCurrentKeys()
{
    m_currentKeys->clear();
    // With no command selected the lookup uses id 0; a missing id yields an empty list and so no
    // rows.
    for (const QKeySequence &key : m_customization.shortcuts.value(selectedCommand(m_keyCommands))) {
        auto *item = new QListWidgetItem(key.toString(QKeySequence::NativeText), m_currentKeys); // owned by the list
        item->setData(Qt::UserRole, key.toString(QKeySequence::PortableText));
    }
}

// Returns 0 when the list is null or has no current item. A separator row would also give 0, so
// the result cannot tell the two apart.
int CCustomizeDialog::selectedCommand(const QListWidget *list) const
{
    const QListWidgetItem *item = list ? list->currentItem() : nullptr;
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

// Gives the index into m_customization.toolbars, not the row in the box, or -1 when nothing is
// selected.
int CCustomizeDialog::selectedToolbar() const
{
    return m_toolbar && m_toolbar->currentIndex() >= 0 ? m_toolbar->currentData().toInt() : -1;
}
