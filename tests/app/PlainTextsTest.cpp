// Texts that come from outside the program (a case database, an image file, a folder on the disk, a
// routine's run) are shown as they stand wherever the program shows them: markup in them is no more
// than text, so "<Enter>" stays, nothing turns italic and no local image is loaded. The boxes of the
// routine steps have their own table in tests/routine/commands.

#include "LabFrameFixture.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "app/frame/LumaxisStatusBar.h"
#include "cases/CaseListItem.h"
#include "cases/CaseListTreeCtrl.h"
#include "cases/FolderPropertiesDlg.h"
#include "libs/casedb/Control.h"
#include "libs/casedb/DatabaseDialogs.h"
#include "libs/casedb/DatabaseUI.h"
#include "libs/casedb/FieldEditors.h"
#include "libs/casedb/ImageSystemInformationPage.h"
#include "libs/comparison/CompareImagesXTPFrameWnd.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/imaging/widgets/ThumbnailAndDescriptionWnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

#include <functional>
#include <memory>

namespace {

// (no "/": the text also names a folder and a file)
const QString kMarkup = QStringLiteral("<i>x<i> <Enter> & <img src=\"photo.png\">");

// What a label or a tooltip shows of its text: the text itself when Qt takes it as plain, else what
// its markup renders to.
QString shownText(const QString &text, Qt::TextFormat format)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString shownText(const QLabel *label)
{
    if (!label)
        return QStringLiteral("(no label)");
    QString shown = shownText(label->text(), label->textFormat());
    if (label->buddy()) {
        // "&&" shows one "&", a single one underlines the next letter
        shown.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QLatin1Char('\x01'), QLatin1Char('&'));
    }
    return shown;
}

// The tooltip a widget shows for the point, as its tooltip event brings it up.
QString tooltipAt(QWidget *widget, const QPoint &at)
{
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : widget->toolTip();
    QToolTip::hideText();
    return text;
}

class PlainTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(labframe::createLab(m_connection, [](CFennixDatabase &database) {
            ASSERT_TRUE(database.SetCaseExpression(kMarkup));
        }));
        auto database = std::make_unique<CFennixDatabase>();
        ASSERT_TRUE(database->Open(m_connection, {}, CFennixDatabase::OpenMode::Existing));
        ASSERT_TRUE(database->Logon(QStringLiteral("admin"), QString::fromLatin1(labframe::kPassword)));
        m_ui = std::make_unique<CDatabaseUI>(std::move(database), platform::WindowHandle());
    }

    CDatabaseConnection m_connection;
    std::unique_ptr<CDatabaseUI> m_ui;
    ScriptedPromptsGuard m_prompts;
};

} // namespace

TEST_F(PlainTexts, TextsFromCasesImagesFoldersAndRunsAreShownAsTheyStand)
{
    struct Row
    {
        const char *where;
        std::function<QString()> shown; // what the operator sees there of a text that holds kMarkup
        QString expected = kMarkup;
    };
    const Row rows[] = {
        {"the status bar's message line (a routine's stop reason, a bar code)",
         [] {
             CLumaxisStatusBar bar;
             bar.SetMessageText(kMarkup);
             return shownText(bar.findChild<QLabel *>(QStringLiteral("MessagePane")));
         }},
        {"a case form's field name",
         [] {
             CControl field;
             field.SetName(kMarkup);
             field.SetValueText(QStringLiteral("Steel"));
             CFieldEditors editors;
             editors.SetFields({field}, false);
             auto *form = editors.findChild<QFormLayout *>();
             return shownText(qobject_cast<QLabel *>(form ? form->labelForField(editors.EditorOf(kMarkup)) : nullptr));
         }},
        {"the case tree's hover text",
         [this] {
             CCaseListTreeCtrl tree;
             tree.SetDatabase(m_ui->GetDatabase());
             CControl title;
             title.SetName(QStringLiteral("Name"));
             title.SetValueText(kMarkup);
             title.SetTitleMarks(true, false);
             const CControlList fields{title};
             tree.FillTree({CaseListItem(1, -1, 100, 0, QStringLiteral("Lab"), m_ui->GetDatabaseName(), &fields, nullptr)});
             tree.resize(400, 300);
             tree.show();
             tree.expandAll();
             QTreeWidgetItem *item = nullptr;
             for (QTreeWidgetItemIterator it(&tree); *it; ++it)
                 if ((*it)->childCount() == 0)
                     item = *it;
             if (!item)
                 return QStringLiteral("(no case in the tree)");
             EXPECT_EQ(item->text(0), kMarkup);
             return shownText(tooltipAt(tree.viewport(), tree.visualItemRect(item).center()), Qt::AutoText);
         }},
        {"the image search's label of the database's word for a case",
         [this] {
             CImageSearchDlg dialog(*m_ui, QString(), -1);
             return shownText(dialog.findChild<QLabel *>(QStringLiteral("CreatedLabel")));
         },
         kMarkup + QStringLiteral(" created on:")},
        {"an image's unit and id on its information page",
         [] {
             CImageInfo image;
             image.InitImage(4, 3, 0);
             image.SetUnit(kMarkup);
             image.SetImageID(kMarkup);
             CImageSystemInformationPage page(-1, image, CDatabaseImageInfo(), 0);
             const QString unit = shownText(page.findChild<QLabel *>(QStringLiteral("pixelSize"))).section(QLatin1Char(' '), 1);
             const QString id = shownText(page.findChild<QLabel *>(QStringLiteral("imageId")));
             return unit == id ? id : unit + QStringLiteral(" / ") + id;
         }},
        {"the image comparison's list of titles",
         [] {
             CImageInfo image;
             image.InitImage(4, 3, 0);
             image.SetTitle(kMarkup);
             CCompareImagesXTPFrameWnd comparison;
             comparison.AddImageToEnd(image);
             return shownText(comparison.findChild<QLabel *>(QStringLiteral("ImageTitles")));
         }},
        {"a folder's properties",
         [] {
             const QString folder = QDir(testenv::scratchDir()).filePath(kMarkup);
             QDir().mkpath(folder);
             CFolderPropertiesDlg dialog(folder);
             return shownText(dialog.findChild<QLabel *>(QStringLiteral("Name")));
         }},
        {"an image file's thumbnail tooltip",
         [] {
             CThumbnailAndDescriptionWnd thumbnail(QStringLiteral("/data/") + kMarkup + QStringLiteral(".png"), nullptr);
             return shownText(thumbnail.toolTip(), Qt::AutoText);
         },
         QStringLiteral("/data/") + kMarkup + QStringLiteral(".png")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.where);
        EXPECT_EQ(row.shown(), row.expected);
    }
}
