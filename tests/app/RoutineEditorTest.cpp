// The routine editor in the running program, used as the operator uses it: steps composed from the
// palette (double click and drag), edited through their dialogs, moved by dragging, saved, opened
// again and run with the editor's Run command, the image frame executing each step on the view's
// image. Closing the program with unsaved changes asks first.

#include "HexFixtures.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "app/frame/Mainfrm.h"
#include "app/start/Lumaxis.h"
#include "libs/imaging/ImageInfo.h"
#include "libs/util/RetCode.h"
#include "platform/Archive.h"
#include "platform/MessageHub.h"
#include "platform/ProfileStore.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"
#include "resources/StringTable.h"
#include "routine/commands/CmdObject.h"
#include "routine/commands/CmdObjectDataSource.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/StepCatalogue.h"
#include "routine/editor/CommandListCtrl.h"
#include "routine/editor/CommandListWnd.h"
#include "routine/editor/OperationsTree.h"
#include "routine/editor/RoutineXTPFrameWnd.h"
#include "routine/editor/StepDrag.h"
#include "view/LumaxisView.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>
#include <QToolButton>
#include <QMimeData>
#include <QTest>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace {

using Button = platform::Prompts::Button;
using Editor = CRoutineXTPFrameWnd;

// The system's drag stood in for: the step is dropped at a point of the step list.
struct DropOnList
{
    QWidget *viewport;
    QPoint point;

    Qt::DropAction operator()(CCmdObject *step, QWidget *) const
    {
        COleCmdObjectDataSource data(step);
        std::unique_ptr<QMimeData> mime(data.CreateMimeData());
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        // The drag enters first: it makes the widget the drop's target.
        QDragEnterEvent enter(point, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(QPointF(point), actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

class RoutineEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testenv::scratchDir();
        // Steps are edited when the operator asks, not as they are added.
        platform::ProfileStore::instance().writeInt(QStringLiteral("RoutineWnd"),
                                                    QStringLiteral("EditCommandsWhenAdded"), 0);
        ASSERT_TRUE(m_app.InitInstance());
        m_frame = m_app.GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        m_editor = m_frame->GetRoutineEditor();
        ASSERT_NE(m_editor, nullptr);
        ASSERT_FALSE(m_editor->GetEditWhenAdded());
        // The editor's pane, as View script editor opens it.
        ASSERT_TRUE(m_frame->ExecuteCommand(41038));
        m_frame->resize(1400, 1000);
        m_frame->show();
        settle();
    }

    void TearDown() override
    {
        stepdrag::SetRunner({});
        EXPECT_EQ(m_app.ExitInstance(), 0);
    }

    void settle() { platform::MessageHub::instance().runUntilIdle(1000000); }

    CCommandListCtrl &list() { return m_editor->GetStepList(); }
    CCommandListWnd &window() { return *m_editor->GetListWnd(); }
    COperationsTree &palette() { return *m_editor->GetPalette(); }

    QTreeWidgetItem *paletteItem(const char *className)
    {
        QTreeWidgetItem *item = palette().FindClassItem(QString::fromLatin1(className));
        EXPECT_NE(item, nullptr) << className;
        if (item) {
            item->parent()->setExpanded(true);
            palette().scrollToItem(item);
            palette().setCurrentItem(item);
        }
        return item;
    }

    void doubleClickPalette(const char *className)
    {
        QTreeWidgetItem *item = paletteItem(className);
        ASSERT_NE(item, nullptr);
        QTest::mouseDClick(palette().viewport(), Qt::LeftButton, {}, palette().visualItemRect(item).center());
        settle();
    }

    QPoint cell(int row, int column, double fraction = 0.5)
    {
        const QRect rect = window().visualRect(window().model()->index(row, column));
        return QPoint(rect.center().x(), rect.top() + int(rect.height() * fraction));
    }

    QStringList classes()
    {
        QStringList names;
        for (int row = 0; row < list().GetStepCount(); ++row)
            names << QString::fromLatin1(list().GetStepAt(row)->classInfo().name);
        return names;
    }

    // A grey scene opened in the main window as the operator opens an image.
    void openScene()
    {
        cv::Mat bgr(60, 80, CV_8UC3, cv::Scalar(50, 50, 50));
        bgr(cv::Rect(10, 10, 20, 20)).setTo(cv::Scalar(200, 200, 200));
        CImageInfo image;
        ASSERT_TRUE(image.SetPixels(bgr));
        const QString path = QDir(m_folder).filePath(QStringLiteral("scene.tif"));
        ASSERT_TRUE(int(image.SaveImage(path, 100, 0)));
        ASSERT_NE(m_frame->OpenImageFile(path), 0);
        ASSERT_NE(m_frame->GetActiveLumaxisView(), nullptr);
    }

    int viewPixel(int x, int y)
    {
        const CImageInfo *image = m_frame->GetActiveLumaxisView()->GetImage();
        return image->mat().at<cv::Vec3b>(y, x)[1];
    }

    QString m_folder;
    ScriptedPromptsGuard m_prompts;
    CSorbelinApp m_app;
    CMainFrame *m_frame = nullptr;
    Editor *m_editor = nullptr;
};

} // namespace

TEST_F(RoutineEditorTest, ComposeEditReorderSaveReopenAndRun)
{
    openScene();

    // Composed from the palette: two by double click, one dragged onto the list's first row.
    doubleClickPalette("CCmdInverse");
    doubleClickPalette("CCmdSetVariable");
    ASSERT_EQ(list().GetStepCount(), 2);
    QTreeWidgetItem *label = paletteItem("CCmdLabel");
    ASSERT_NE(label, nullptr);
    stepdrag::SetRunner(DropOnList{window().viewport(), cell(0, 1, 0.25)});
    QTest::mousePress(palette().viewport(), Qt::LeftButton, {}, palette().visualItemRect(label).topLeft() + QPoint(30, 4));
    QTest::mouseRelease(palette().viewport(), Qt::LeftButton, {}, palette().visualItemRect(label).topLeft() + QPoint(30, 4));
    ASSERT_TRUE(palette().GetDragTimer().isActive());
    palette().OnDragTimer();
    settle();
    EXPECT_EQ(classes(), (QStringList{"CCmdLabel", "CCmdInverse", "CCmdSetVariable"}));
    EXPECT_EQ(m_editor->windowTitle(), QStringLiteral("Script Editor - Script1*"));

    // Each step edited through its dialog, by the editor's Edit step command. The set value step
    // first; then the label, which is the current step: its edit goes on into a run of the routine.
    m_prompts.expectDialog(QStringLiteral("CEditSetValueDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QComboBox *>(QStringLiteral("Target"))->setEditText(QStringLiteral("#Passes"));
        dialog.findChild<QComboBox *>(QStringLiteral("Expression"))->setEditText(QStringLiteral("7"));
    });
    window().selectRow(2);
    ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_EDIT_STEP));
    settle();
    m_prompts.expectDialog(QStringLiteral("CSetLabelDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("Label"))->setText(QStringLiteral("Begin"));
    });
    window().selectRow(0);
    ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_EDIT_STEP));
    settle();
    EXPECT_FALSE(list().IsRunning());
    ASSERT_TRUE(m_prompts.allConsumed());
    EXPECT_EQ(window().item(0, 0)->text(), QStringLiteral("1 Begin"));
    EXPECT_EQ(window().item(2, 2)->text(), QStringLiteral("#Passes = 7 (7)"));

    // The set value step dragged by its number onto the upper half of row 1.
    stepdrag::SetRunner(DropOnList{window().viewport(), cell(1, 1, 0.25)});
    QTest::mousePress(window().viewport(), Qt::LeftButton, {}, cell(2, 0));
    settle();
    EXPECT_EQ(classes(), (QStringList{"CCmdLabel", "CCmdSetVariable", "CCmdInverse"}));
    EXPECT_EQ(window().item(1, 0)->text(), QStringLiteral("2"));

    // Saved under a name, the title follows; a new routine, then the file opened again.
    const QString path = QDir(m_folder).filePath(QStringLiteral("composed.script"));
    m_prompts.expectSaveFile(path);
    ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_SAVE));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(m_editor->windowTitle(), QStringLiteral("Script Editor - composed.script"));
    ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_NEW));
    EXPECT_EQ(list().GetStepCount(), 0);
    m_prompts.expectOpenFile(path);
    ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_OPEN));
    settle();
    ASSERT_EQ(classes(), (QStringList{"CCmdLabel", "CCmdSetVariable", "CCmdInverse"}));
    EXPECT_EQ(static_cast<CCmdLabel *>(list().GetStepAt(0))->GetLabel(), QStringLiteral("Begin"));
    EXPECT_EQ(window().item(1, 2)->text(), QStringLiteral("#Passes = 7 (7)"));
    EXPECT_FALSE(list().IsModified());

    // Run from the editor: every step in turn is the highlighted one, then the run ends.
    QList<int> highlighted;
    QObject::connect(&list(), &CCommandListCtrl::stateImagesChanged, &window(), [&] {
        if (list().IsRunning() && (highlighted.isEmpty() || highlighted.back() != list().GetCurrentStep()))
            highlighted << list().GetCurrentStep();
    });
    const int before = viewPixel(15, 15);
    ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_RUN));
    EXPECT_TRUE(list().IsRunning());
    EXPECT_FALSE(window().isEnabled()) << "no editing while the routine runs";
    settle();
    EXPECT_EQ(highlighted, (QList<int>{0, 1, 2}));
    EXPECT_FALSE(list().IsRunning());
    EXPECT_TRUE(window().isEnabled());
    EXPECT_EQ(list().GetCurrentStep(), 0);
    EXPECT_DOUBLE_EQ(list().GetStepAt(1)->GetVariableValue(), 7.0);
    EXPECT_EQ(viewPixel(15, 15), 255 - before) << "the inverse step ran on the view's image";
    EXPECT_TRUE(m_prompts.allConsumed());
}

TEST_F(RoutineEditorTest, TheMainWindowsScriptCommandsGoThroughTheEditor)
{
    // File "New Script" with a modified routine asks first; Cancel keeps it.
    doubleClickPalette("CCmdComment");
    m_prompts.expectMessage(11125, Button::Cancel);
    ASSERT_TRUE(m_frame->ExecuteCommand(40825));
    EXPECT_EQ(list().GetStepCount(), 1);
    // Open Script: the editor's open dialog; cancelled, nothing changes.
    m_prompts.expectMessage(11125, Button::No);
    m_prompts.expectOpenFile(QString());
    ASSERT_TRUE(m_frame->ExecuteCommand(40816));
    EXPECT_EQ(list().GetStepCount(), 1);
    // The toolbar's Run and Stop reach the list.
    ASSERT_TRUE(m_frame->ExecuteCommand(41036));
    settle();
    EXPECT_FALSE(list().IsRunning()) << "a comment runs at once";
}

TEST_F(RoutineEditorTest, ClosingWithUnsavedChangesAsksAndHonoursTheAnswer)
{
    doubleClickPalette("CCmdBlankLine");
    ASSERT_TRUE(list().IsModified());
    m_prompts.expectMessage(11125, Button::Cancel).withButtons(platform::Prompts::Buttons::YesNoCancel);
    m_frame->close();
    settle();
    EXPECT_TRUE(m_frame->isVisible()) << "Cancel keeps the program open";
    EXPECT_EQ(list().GetStepCount(), 1);

    // Yes, then the save dialog cancelled: still nothing lost, the program stays.
    m_prompts.expectMessage(11125, Button::Yes);
    m_prompts.expectSaveFile(QString());
    m_frame->close();
    settle();
    EXPECT_TRUE(m_frame->isVisible());

    // Yes with a name: saved, then the program closes.
    const QString path = QDir(m_folder).filePath(QStringLiteral("on-exit.script"));
    m_prompts.expectMessage(11125, Button::Yes);
    m_prompts.expectSaveFile(path);
    m_frame->close();
    settle();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_frame->isVisible(); }, testenv::kHangGuardMs));
}

TEST_F(RoutineEditorTest, ScreenshotOfTheEditorWithARoutine)
{
    // A routine with a bitplane in its parameters and a field block.
    const QString path = QDir(m_folder).filePath(QStringLiteral("shown.script"));
    {
        CCommandListCtrl routine;
        for (const char *name : {"CCmdLabel", "CCmdThresholdBW", "CCmdBitplaneFill", "CCmdObjectMeasure", "CCmdComment"}) {
            QTreeWidgetItem *item = palette().FindClassItem(QString::fromLatin1(name));
            ASSERT_NE(item, nullptr) << name;
            routine.InsertCommand(palette().CreateStep(item), -1);
        }
        CRoutineMultifieldSetup setup;
        setup.m_nStartStep = 1;
        setup.m_nEndStep = 3;
        routine.SetMultifieldSetup(setup);
        routine.GetStepAt(4)->SetComment(QStringLiteral("done"));
        routine.GetStepAt(2)->SetBreakpoint(true);
        ASSERT_TRUE(routine.SaveRoutine(path));
    }
    ASSERT_TRUE(m_editor->OpenRoutine(path));
    // The pane floated and large enough to show the routine whole.
    auto *pane = qobject_cast<QDockWidget *>(m_editor->parentWidget());
    ASSERT_NE(pane, nullptr);
    pane->setFloating(true);
    pane->resize(900, 600);
    settle();
    QApplication::processEvents();

    const QImage shot = m_editor->grab().toImage();
    shot.save(QDir(m_folder).filePath(QStringLiteral("routine-editor.png")));
    // LUMAXIS_SHOT keeps the picture and the routine for a look outside the test.
    if (qEnvironmentVariableIsSet("LUMAXIS_SHOT")) {
        shot.save(qEnvironmentVariable("LUMAXIS_SHOT"));
        QFile::copy(path, qEnvironmentVariable("LUMAXIS_SHOT") + QStringLiteral(".script"));
    }
    ASSERT_FALSE(shot.isNull());
    // The block's shade in the Command column of step 2, not in step 1's.
    const QPoint list = window().mapTo(m_editor, window().viewport()->pos());
    const auto corner = [this, list](int row) {
        return list + window().visualRect(window().model()->index(row, 1)).bottomRight() - QPoint(3, 2);
    };
    const QPoint inBlock = corner(1);
    const QPoint outside = corner(0);
    EXPECT_EQ(QColor(shot.pixel(inBlock)), CCommandListWnd::BlockColour());
    EXPECT_NE(QColor(shot.pixel(outside)), CCommandListWnd::BlockColour());
    // A bitplane box of the threshold step's parameters, in the bitplane's colour.
    const QRect parameters = window().visualRect(window().model()->index(1, 2)).translated(list);
    const QStringList names = window().BitplaneDisplayNames();
    const auto runs = parametertext::Split(window().item(1, 2)->text(), names);
    int boxed = -1;
    for (const auto &run : runs)
        if (run.bitplane >= 0)
            boxed = run.bitplane;
    ASSERT_GE(boxed, 0) << qPrintable(window().item(1, 2)->text());
    const QColor box = parametertext::BoxColour(boxed);
    bool found = false;
    for (int x = parameters.left(); x < parameters.right() && !found; ++x)
        found = QColor(shot.pixel(x, parameters.center().y())) == box;
    EXPECT_TRUE(found) << "the box of bitplane " << boxed;
    EXPECT_EQ(m_editor->windowTitle(), QStringLiteral("Script Editor - shown.script"));
}

namespace {

// The step's record as a routine file holds it.
QByteArray recordOf(CCmdObject &step)
{
    QByteArray bytes;
    platform::Archive archive(&bytes);
    step.serialize(archive);
    return bytes;
}

// A text the operator changed: a number one more, an empty text filled, another text lengthened.
QString changedText(const QString &text)
{
    bool isNumber = false;
    const double value = text.trimmed().toDouble(&isNumber);
    if (isNumber)
        return value == std::floor(value) ? QString::number(qint64(value) + 1) : QString::number(value + 1.0);
    return text.isEmpty() ? QStringLiteral("Edited") : text + QLatin1Char('2');
}

// What an operator does to a dialog who changes everything it offers, then presses OK: each box ticked
// or cleared, the next choice of each group of options and each list, each number one up (or down at
// its end), each text changed.
void changeEveryField(QDialog &dialog)
{
    const auto usable = [](const QWidget *widget) { return widget->isEnabled() && widget->isVisibleTo(widget->window()); };
    for (QCheckBox *box : dialog.findChildren<QCheckBox *>()) {
        if (usable(box))
            box->click();
    }
    QSet<QObject *> groups;
    for (QRadioButton *radio : dialog.findChildren<QRadioButton *>()) {
        if (usable(radio) && !radio->isChecked() && !groups.contains(radio->parent())) {
            groups.insert(radio->parent());
            radio->click();
        }
    }
    // A choice of buttons (a bitplane picker) gains its first button not pressed; a list of ticks is
    // ticked whole.
    groups.clear();
    for (QToolButton *button : dialog.findChildren<QToolButton *>()) {
        if (usable(button) && button->isCheckable() && !button->isChecked() && !groups.contains(button->parent())) {
            groups.insert(button->parent());
            button->click();
        }
    }
    for (QListWidget *choices : dialog.findChildren<QListWidget *>()) {
        for (int row = 0; usable(choices) && row < choices->count(); ++row) {
            QListWidgetItem *entry = choices->item(row);
            if (entry->flags() & Qt::ItemIsUserCheckable)
                entry->setCheckState(Qt::Checked);
        }
    }
    for (QSpinBox *spin : dialog.findChildren<QSpinBox *>()) {
        if (usable(spin) && !spin->isReadOnly())
            spin->setValue(spin->value() < spin->maximum() ? spin->value() + 1 : spin->value() - 1);
    }
    for (QDoubleSpinBox *spin : dialog.findChildren<QDoubleSpinBox *>()) {
        if (usable(spin) && !spin->isReadOnly())
            spin->setValue(spin->value() < spin->maximum() ? spin->value() + spin->singleStep()
                                                           : spin->value() - spin->singleStep());
    }
    for (QComboBox *combo : dialog.findChildren<QComboBox *>()) {
        if (!usable(combo))
            continue;
        if (combo->isEditable())
            combo->setEditText(changedText(combo->currentText()));
        else if (combo->count() > 1)
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    }
    std::vector<std::pair<QLineEdit *, QString>> typed;
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        if (!usable(edit) || edit->isReadOnly() || qobject_cast<QAbstractSpinBox *>(edit->parent())
            || qobject_cast<QComboBox *>(edit->parent()))
            continue;
        typed.emplace_back(edit, edit->text());
        edit->setText(changedText(edit->text()));
    }
    for (QTextEdit *edit : dialog.findChildren<QTextEdit *>()) {
        if (usable(edit) && !edit->isReadOnly())
            edit->setPlainText(changedText(edit->toPlainText()));
    }
    // OK; a dialog that refuses a changed text (a unit it does not know) gets its texts back and OK
    // again, as the operator would after reading its message, then Cancel.
    dialog.accept();
    if (dialog.isVisible()) {
        for (const auto &[edit, text] : typed)
            edit->setText(text);
        dialog.accept();
    }
    // Still refused: the operator gives up.
    if (dialog.isVisible())
        dialog.reject();
}

// The operator at every prompt of a step's edit, through the scripted prompts: each dialog changed
// everywhere and closed with OK, each question answered Yes (the question before New: No), each
// message with OK, each file picker with a file of the scratch folder.
class OperatorPrompts : public platform::ScriptedPrompts
{
public:
    explicit OperatorPrompts(const QString &folder)
        : m_folder(folder)
    {
        setFailureHandler([](const QString &failure) { ADD_FAILURE() << failure.toStdString(); });
    }

    Button messageBox(const QString &text, Buttons buttons, Icon icon, const QString &caption) override
    {
        const bool saveQuestion = platform::loadString(IDS_SAVE_CHANGED) == text;
        expectMessage(QString(), saveQuestion ? Button::No : offers(buttons, Button::Yes) ? Button::Yes : Button::Ok);
        return ScriptedPrompts::messageBox(text, buttons, icon, caption);
    }
    QString openFile(const QString &caption, const QString &folder, const QString &filter, int *filterIndex) override
    {
        expectOpenFile(fileFor(filter, true));
        return ScriptedPrompts::openFile(caption, folder, filter, filterIndex);
    }
    QString saveFile(const QString &caption, const QString &suggested, const QString &filter, int *filterIndex) override
    {
        expectSaveFile(fileFor(filter, false));
        return ScriptedPrompts::saveFile(caption, suggested, filter, filterIndex);
    }
    int runDialog(QDialog &dialog, const QString &name) override
    {
        expectDialog(QString(), QDialog::Accepted, changeEveryField);
        const int result = ScriptedPrompts::runDialog(dialog, name);
        if (result != QDialog::Accepted)
            refused << (name.isEmpty() ? dialog.objectName() : name);
        return result;
    }

    // The dialogs that took none of the changes.
    QStringList refused;

    // Whether a dialog or a file picker was shown since the last call.
    bool takeEditPrompts()
    {
        bool shown = false;
        for (qsizetype i = m_checked; i < seen().size(); ++i)
            shown |= seen()[i].kind != Kind::MessageBox;
        m_checked = seen().size();
        return shown;
    }
    // Whether the question to save the routine first was asked after the first prompts seen.
    bool askedToSaveAfter(qsizetype first) const
    {
        return std::any_of(seen().begin() + first, seen().end(), [](const Seen &prompt) {
            return prompt.kind == Kind::MessageBox && prompt.text == platform::loadString(IDS_SAVE_CHANGED);
        });
    }

    // Installs the prompts for a scope.
    class Installed
    {
    public:
        explicit Installed(platform::Prompts &prompts)
            : m_previous(platform::Prompts::setCurrent(&prompts))
        {
        }
        ~Installed() { platform::Prompts::setCurrent(m_previous); }

    private:
        platform::Prompts *m_previous;
    };

private:
    // A file of the filter's first kind (made, when it is one to open).
    QString fileFor(const QString &filter, bool make)
    {
        static const QRegularExpression firstPattern(QStringLiteral("\\*(\\.[A-Za-z0-9]+)"));
        const QRegularExpressionMatch match = firstPattern.match(filter);
        const QString path =
            QDir(m_folder).filePath(QStringLiteral("edited") + (match.hasMatch() ? match.captured(1) : QString()));
        if (make) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }

    QString m_folder;
    qsizetype m_checked = 0;
};

} // namespace

// Every step whose edit (dialog or file picker) changes it says so: the title gets its "*", the row
// shows the step's new texts, and File > New asks before the changes are lost. Each step is edited by
// the editor's Edit step command, after a blank line that a run to an on-image edit passes through.
TEST_F(RoutineEditorTest, EveryStepChangedByItsEditMarksTheRoutineAndShowsTheChange)
{
    openScene();
    QStringList withEdit;
    QStringList withoutEdit;
    QStringList refused;
    for (const platform::ClassInfo *info : stepcatalogue::PaletteClasses()) {
        const QString name = QString::fromLatin1(info->name);
        SCOPED_TRACE(name.toStdString());
        OperatorPrompts prompts(m_folder);
        const OperatorPrompts::Installed installed(prompts);
        ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_NEW));
        QTreeWidgetItem *blank = paletteItem("CCmdBlankLine");
        QTreeWidgetItem *item = palette().FindClassItem(name);
        ASSERT_NE(item, nullptr);
        list().InsertCommand(palette().CreateStep(blank), -1);
        list().InsertCommand(palette().CreateStep(item), -1);
        // Saved: nothing is changed yet.
        ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_SAVE_AS));
        settle();
        ASSERT_FALSE(list().IsModified());
        prompts.takeEditPrompts();

        CCmdObject *step = list().GetStepAt(1);
        const QByteArray before = recordOf(*step);
        window().selectRow(1);
        ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_EDIT_STEP));
        settle();
        // An edit on the image that waits for the mouse (a rectangle drawn on the view) ends here.
        if (list().IsRunning()) {
            ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_STOP));
        }
        settle();
        if (!prompts.takeEditPrompts()) {
            withoutEdit << name;
        } else if (!prompts.refused.isEmpty()) {
            refused << name;
        } else {
            withEdit << name;
            EXPECT_NE(recordOf(*step), before) << "the changes reached the step";
            EXPECT_TRUE(m_editor->windowTitle().endsWith(QLatin1Char('*'))) << qPrintable(m_editor->windowTitle());
            EXPECT_TRUE(list().IsModified());
            EXPECT_EQ(window().item(1, CCommandListCtrl::ColumnParameters)->text(), step->GetParameterText());
            EXPECT_EQ(window().item(1, CCommandListCtrl::ColumnCommand)->text(), step->GetDisplayName());
            // File > New asks before the edit is lost (answered No here).
            const qsizetype beforeNew = prompts.seen().size();
            ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_NEW));
            EXPECT_TRUE(prompts.askedToSaveAfter(beforeNew));
        }
        EXPECT_TRUE(prompts.allConsumed());
        if (::testing::Test::HasFatalFailure())
            return;
    }
    // The table reached the dialogs of every kind of step: flow, threshold, filter, bitplane, measure,
    // program and stage steps, and the file pickers.
    for (const char *name : {"CCmdMessageBox", "CCmdInputBox", "CCmdPause2", "CCmdLabel", "CCmdThresholdBW", "CCmdLUT",
                             "CCmdBitplaneErode", "CCmdFieldMeasure", "CCmdShowBitplanes", "CAutofocusStageCmdObject",
                             "CCmdLoadImage", "CCmdSaveImage"})
        EXPECT_TRUE(withEdit.contains(QLatin1String(name))) << name;
    // Every dialog takes the operator's changes, the merge's too.
    EXPECT_TRUE(refused.isEmpty()) << qPrintable(refused.join(QLatin1Char(' ')));
}

namespace {

// The golden step records: one step of every class of the catalogue with values of its own, and the
// parameter text it shows with the bitplanes named "Plane".
struct GoldenStep
{
    QString folder;
    QString className;
    QByteArray record;
    QString parameters;
};

std::vector<GoldenStep> goldenSteps()
{
    std::vector<GoldenStep> steps;
    const QDir root(testenv::fixture(QStringLiteral("routine/steps")));
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        QFile fields(root.filePath(name + QStringLiteral("/fields.txt")));
        if (!fields.open(QIODevice::ReadOnly))
            continue;
        GoldenStep step;
        step.folder = name;
        for (const QString &line : QString::fromUtf8(fields.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("class=")))
                step.className = line.mid(6);
            else if (line.startsWith(QLatin1String("parameters=")))
                step.parameters = line.mid(11);
        }
        step.record = testenv::hexFixture(QStringLiteral("routine/steps/%1/record.hex").arg(name));
        steps.push_back(step);
    }
    return steps;
}

} // namespace

// Each step's row shows the values the step holds: a step of every class opened from a saved file
// shows its stored values, and when the values the step holds change under its row (as a run changes
// them, or an edit that sends no notice), the row shows the new ones at once.
TEST_F(RoutineEditorTest, EveryStepsRowShowsTheValuesItHolds)
{
    const std::vector<GoldenStep> golden = goldenSteps();
    ASSERT_GE(golden.size(), stepcatalogue::StepClasses().size());
    QSet<QString> classesSeen;
    for (const GoldenStep &record : golden) {
        SCOPED_TRACE(record.folder.toStdString());
        // The routine file: the step, the bitplanes named "Plane".
        const QString path = QDir(m_folder).filePath(record.folder + QStringLiteral(".script"));
        {
            platform::Archive archive(record.record);
            std::unique_ptr<CCmdObject> step = ReadStepObject(archive);
            ASSERT_NE(step, nullptr);
            CCommandListCtrl routine;
            routine.SetBitplaneNames(QStringList(16, QStringLiteral("Plane")));
            routine.InsertCommand(std::move(step), -1);
            ASSERT_TRUE(routine.SaveRoutine(path));
        }
        m_prompts.expectOpenFile(path);
        ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_OPEN));
        settle();
        ASSERT_GE(list().GetStepCount(), 1);
        CCmdObject *step = list().GetStepAt(0);
        const QString shownClass = QString::fromLatin1(step->classInfo().name);
        // An older class the reader replaces shows its successor's text.
        if (shownClass == record.className) {
            classesSeen.insert(shownClass);
            EXPECT_EQ(window().item(0, CCommandListCtrl::ColumnParameters)->text(), record.parameters);
        }

        // The values change under the row: the step now holds a new step's values.
        const std::unique_ptr<platform::Serializable> made = step->classInfo().create();
        auto *fresh = dynamic_cast<CCmdObject *>(made.get());
        ASSERT_NE(fresh, nullptr);
        platform::Archive freshRecord(recordOf(*fresh));
        step->serialize(freshRecord);
        EXPECT_EQ(window().item(0, CCommandListCtrl::ColumnParameters)->text(), fresh->GetParameterText());
        EXPECT_EQ(window().item(0, CCommandListCtrl::ColumnComments)->text(), fresh->GetComment());
        if (::testing::Test::HasFatalFailure())
            return;
    }
    for (const platform::ClassInfo *info : stepcatalogue::PaletteClasses())
        EXPECT_TRUE(classesSeen.contains(QString::fromLatin1(info->name))) << info->name;
}

// A run changes what the rows show: a trace step's row expands its variable with the value the run
// gave it, the operator's answer to an input box.
TEST_F(RoutineEditorTest, ARunsValuesShowInTheRowsThatExpandThem)
{
    auto box = std::make_unique<CCmdInputBox>();
    box->SetPrompt(QStringLiteral("Width?"));
    box->SetConfigured();
    auto trace = std::make_unique<CCmdTrace>();
    trace->SetText(QStringLiteral("#UserValue"));
    trace->SetConfigured();
    list().InsertCommand(std::move(box), -1);
    list().InsertCommand(std::move(trace), -1);
    settle();
    EXPECT_EQ(window().item(1, CCommandListCtrl::ColumnParameters)->text(), QStringLiteral("#UserValue->-1"));

    m_prompts.expectDialog(QStringLiteral("CInputBoxDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("Answer"))->setText(QStringLiteral("7"));
    });
    ASSERT_TRUE(m_editor->OnCommand(ID_ROUTINE_RUN));
    settle();
    ASSERT_FALSE(list().IsRunning());
    EXPECT_EQ(window().item(0, CCommandListCtrl::ColumnParameters)->text(), QStringLiteral("Width?->#UserValue"));
    EXPECT_EQ(window().item(1, CCommandListCtrl::ColumnParameters)->text(), QStringLiteral("#UserValue->7"));
}
