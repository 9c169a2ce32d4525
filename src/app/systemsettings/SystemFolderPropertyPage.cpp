/*
 * Edits the default folders through one table that ties each label and object name to a member of
 * the settings. The constructor builds a row of widgets per entry, and the other methods loop over
 * the same table, so text moves between fields and settings without code for each folder. The
 * sheet reads the result with GetSettings() after OnOK().
 */
#include "app/systemsettings/SystemFolderPropertyPage.h"

#include "platform/Prompts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The order of the table fixes both the rows on screen and the index OnBrowse() takes. Each
// entry's edit pointer stays null until the loop below creates the field.
CSystemFolderPropertyPage::CSystemFolderPropertyPage(const CDefaultFoldersSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_fields{{
          {QStringLiteral("Image comparison suites folder:"), QStringLiteral("ImageComparisonSuitesFolder"),
           &CDefaultFoldersSettings::m_strImageComparisonSuitesFolder},
          {QStringLiteral("Word report templates folder:"), QStringLiteral("WordReportTemplatesFolder"),
           &CDefaultFoldersSettings::m_strWordReportTemplatesFolder},
          {QStringLiteral("Word statistics templates folder:"), QStringLiteral("WordStatisticsTemplatesFolder"),
           &CDefaultFoldersSettings::m_strWordStatisticsTemplatesFolder},
          {QStringLiteral("Excel report templates folder:"), QStringLiteral("ExcelReportTemplatesFolder"),
           &CDefaultFoldersSettings::m_strExcelReportTemplatesFolder},
          {QStringLiteral("Script files folder:"), QStringLiteral("RoutinesFolder"),
           &CDefaultFoldersSettings::m_strRoutinesFolder},
      }}
{
    setObjectName(QStringLiteral("CSystemFolderPropertyPage"));
    setWindowTitle(QStringLiteral("Default folders"));

    auto *box = new QGroupBox(QStringLiteral("Default folders"), this);
    auto *grid = new QGridLayout(box);
    for (int i = 0; i < int(m_fields.size()); ++i) {
        Field &field = m_fields[i];
        field.edit = new QLineEdit(box);
        field.edit->setObjectName(field.name);
        auto *browse = new QPushButton(QStringLiteral("&Browse..."), box);
        browse->setObjectName(field.name + QStringLiteral("Browse"));
        // The index is captured by value, because the loop variable is gone by the time the button
        // is clicked.
        connect(browse, &QPushButton::clicked, this, [this, i] { OnBrowse(i); });
        // Each entry takes two grid rows, the label above the field and its button: entry 0 uses
        // rows 0 and 1, entry 4 uses rows 8 and 9.
        grid->addWidget(new QLabel(field.label, box), i * 2, 0, 1, 2);
        grid->addWidget(field.edit, i * 2 + 1, 0);
        grid->addWidget(browse, i * 2 + 1, 1);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(new QLabel(QStringLiteral("Observe! Changing these settings will affect all users!"), this));
    layout->addStretch(1);
    // Must come after the loop, since it writes through the edit pointers created there.
    ShowValues();
}

void CSystemFolderPropertyPage::ShowValues()
{
    for (Field &field : m_fields)
        field.edit->setText(m_settings.*field.folder);
}

void CSystemFolderPropertyPage::OnOK()
{
    for (const Field &field : m_fields)
        m_settings.*field.folder = field.edit->text();
}

void CSystemFolderPropertyPage::OnBrowse(int field)
{
    if (field < 0 || field >= int(m_fields.size()))
        return;
    // Stores what was typed in all the fields first, because ShowValues() at the end rewrites
    // every one of them from the settings. The page's copy therefore takes typed text even when
    // the folder dialog is cancelled.
    OnOK();
    Field &chosen = m_fields[field];
    QString caption = chosen.label;
    // The last character is cut whatever it is, so a new label in the table must end with a colon
    // too.
    caption.chop(1); // without the colon
    const QString folder = platform::Prompts::current().chooseFolder(caption, m_settings.*chosen.folder);
    // An empty result means the dialog was cancelled and the folder stays as it was.
    if (!folder.isEmpty())
        m_settings.*chosen.folder = folder;
    ShowValues();
}
