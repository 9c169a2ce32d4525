/*
 * Tests stage patterns, grids of fields with distances in millimetres, from the bytes of their
 * file to the dialogs that edit them and the pattern handed to the stage. Patterns made by a small
 * helper go into a CPatternObjectList, are saved to a scratch file and read back by a second list
 * or by CStagePatterns, which picks the current one by the name remembered in the profile store.
 * The dialog tests queue the answer to a dialog or message in a ScriptedPromptsGuard before the
 * call that opens it; the queued callback then works the widgets, found by object name. The
 * profile store is one shared instance, so the tests that need a remembered name write it before
 * they call Load.
 */
#include "FileBytes.h"
#include "ScriptedPromptsGuard.h"
#include "TestEnvironment.h"
#include "platform/Archive.h"
#include "platform/ProfileStore.h"
#include "routine/editor/PatternDialogs.h"
#include "routine/editor/PatternObject.h"
#include "routine/editor/StagePatterns.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <limits>

namespace {

using testenv::readBytes;
using testenv::writeBytes;

std::unique_ptr<CPatternObject> pattern(const QString &name, int across = 1, int down = 1, double dx = 1.0,
                                        double dy = 1.0)
{
    // The distance mode is left as the constructor sets it, which is to step one field of view. A
    // test that wants custom distances has to set m_nDistanceMode itself.
    auto made = std::make_unique<CPatternObject>();
    made->m_strName = name;
    made->m_nFieldsAcross = across;
    made->m_nFieldsDown = down;
    made->m_dDistanceX = dx;
    made->m_dDistanceY = dy;
    return made;
}

// Gives the names in list order, so that one comparison shows a pattern added, lost or moved.
QStringList names(const CPatternObjectList &list)
{
    QStringList result;
    for (int i = 0; i < list.GetCount(); ++i)
        result << list.GetAt(i)->m_strName;
    return result;
}

using testenv::scratchFile;

} // namespace

// Pins the file format: a change in the order or width of a field breaks this test before it
// breaks files already saved.
TEST(PatternObjectTest, FileHoldsCountThenTaggedRecordsByteForByte)
{
    CPatternObjectList list;
    list.AddTail(pattern(QStringLiteral("P"), 3, 2, 0.5, 0.25));
    list.AddTail(pattern(QStringLiteral("Q")));
    const QString path = scratchFile(QStringLiteral("PatternFile.pat"));
    ASSERT_EQ(list.SavePatternFile(path), 1);

    // Numbers are little-endian. 0150 is the length 1 and "P", 03000000 and 02000000 are 3 across
    // and 2 down, the doubles ending in e03f and d03f are 0.5 and 0.25, and 026d6d is the length 2
    // and "mm".
    const QByteArray record1 = QByteArray::fromHex("01000000" "0150" "03000000" "02000000" "00000000"
                                                   "000000000000e03f" "000000000000d03f" "026d6d"
                                                   "00000000" "000000000000f03f" "026d6d");
    // The helper's defaults: 1 across, 1 down, and 1.0 (ending in f03f) for both distances.
    const QByteArray record2 = QByteArray::fromHex("01000000" "0151" "01000000" "01000000" "00000000"
                                                   "000000000000f03f" "000000000000f03f" "026d6d"
                                                   "00000000" "000000000000f03f" "026d6d");
    // Count 2; class "CPatternObject" with schema 1 takes index 1, the first pattern index 2, so the
    // second pattern's class is referred to as 0x8001.
    const QByteArray expected = QByteArray::fromHex("0200" "ffff" "0100" "0e00") + QByteArray("CPatternObject")
                                + record1 + QByteArray::fromHex("0180") + record2;
    // Compared as hex, so that a failure prints bytes that can be read against the strings above.
    EXPECT_EQ(readBytes(path).toHex(), expected.toHex());

    CPatternObjectList read;
    ASSERT_EQ(read.LoadPatternFile(path), 1);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetAt(0)->Dump(), list.GetAt(0)->Dump());
    EXPECT_EQ(read.GetAt(1)->Dump(), list.GetAt(1)->Dump());
    // Saving what was read must give the same bytes again, which also covers fields that Dump
    // might leave out.
    const QString again = scratchFile(QStringLiteral("again.pat"));
    ASSERT_EQ(read.SavePatternFile(again), 1);
    EXPECT_EQ(readBytes(again), readBytes(path));
}

// A position counts along a row first: in a grid 3 across, position 4 is row 4 / 3 = 1 and column
// 4 % 3 = 1, and position 2 is the last of row 0.
TEST(PatternObjectTest, PositionsRunRowByRow)
{
    const auto grid = pattern(QStringLiteral("grid"), 3, 2);
    EXPECT_EQ(grid->GetPositionCount(), 6);
    EXPECT_EQ(grid->GetRowOfPosition(4), 1);
    EXPECT_EQ(grid->GetColumnOfPosition(4), 1);
    EXPECT_EQ(grid->GetRowOfPosition(2), 0);
    EXPECT_EQ(grid->GetColumnOfPosition(2), 2);
    // 40 thou is 1 mm at this program's 0.025 mm a thou, and shows as 40 again.
    EXPECT_DOUBLE_EQ(CPatternObject::FromDisplayUnit(40.0, QStringLiteral("thou")), 1.0);
    EXPECT_DOUBLE_EQ(CPatternObject::ToDisplayUnit(1.0, QStringLiteral("thou")), 40.0);
    // Millimetres are the stored unit, so a distance shown in "mm" passes through unchanged.
    EXPECT_DOUBLE_EQ(CPatternObject::FromDisplayUnit(40.0, QStringLiteral("mm")), 40.0);
}

// A load has to be all or nothing. Each list holds a pattern before the load, so a reader that
// emptied the list first, or added the patterns it managed to read, would be caught by the names.
TEST(PatternObjectTest, DamagedFileFailsAndChangesNothing)
{
    CPatternObjectList source;
    source.AddTail(pattern(QStringLiteral("first"), 2, 2));
    source.AddTail(pattern(QStringLiteral("second"), 4, 1));
    const QString path = scratchFile(QStringLiteral("source.pat"));
    ASSERT_EQ(source.SavePatternFile(path), 1);
    const QByteArray bytes = readBytes(path);

    const QString damaged = scratchFile(QStringLiteral("damaged.pat"));
    // Tries each shorter length, from the empty file to one byte missing, so that the cut falls
    // inside every field in turn. The full length is left out because that file loads.
    for (qsizetype length = 0; length < bytes.size(); ++length) {
        writeBytes(damaged, bytes.left(length));
        CPatternObjectList list;
        list.AddTail(pattern(QStringLiteral("kept")));
        EXPECT_EQ(list.LoadPatternFile(damaged), 0) << length;
        EXPECT_EQ(names(list), QStringList{QStringLiteral("kept")}) << length;
    }

    // A missing file, another class, a distance that is no number.
    CPatternObjectList list;
    list.AddTail(pattern(QStringLiteral("kept")));
    EXPECT_EQ(list.LoadPatternFile(scratchFile(QStringLiteral("missing.pat"))), 0);
    QByteArray otherClass = bytes;
    // The changed name has the same 14 letters, so the length before it still fits and only the
    // class itself is wrong.
    otherClass.replace(QByteArray("CPatternObject"), QByteArray("CPatternObjecX"));
    writeBytes(damaged, otherClass);
    EXPECT_EQ(list.LoadPatternFile(damaged), 0);
    QByteArray notANumber = bytes;
    const QByteArray nan = QByteArray::fromHex("000000000000f87f");
    // Finds the first 1.0 in the file, which is the X distance of "first". Eight bytes replace
    // eight, so the fields after it stay in place.
    const qsizetype distance = bytes.indexOf(QByteArray::fromHex("000000000000f03f"));
    notANumber.replace(distance, 8, nan);
    writeBytes(damaged, notANumber);
    EXPECT_EQ(list.LoadPatternFile(damaged), 0);
    // The same list has been through three failed loads by now and still holds just its own
    // pattern.
    EXPECT_EQ(names(list), QStringList{QStringLiteral("kept")});
}

// Writes a record by hand, in the layout of the byte test above, with counts no grid can have. The
// load succeeds and raises both counts to 1, so that code which divides by the number of columns
// never meets a zero.
TEST(PatternObjectTest, GridOfNoColumnsFromAFileBecomesOneColumn)
{
    QByteArray bytes;
    {
        // The inner block ends the archive before its bytes are written to the file.
        platform::Archive archive(&bytes);
        archive.writeCount(1);
        // 0xFFFF announces a class not yet named in this file; its schema 1, the name's length 14
        // and the name follow.
        archive.writeWord(0xFFFF);
        archive.writeWord(1);
        archive.writeWord(14);
        archive.writeBytes(QByteArray("CPatternObject"));
        archive.writeLong(1);
        archive.writeString(QStringLiteral("broken"));
        archive.writeLong(0);  // across
        archive.writeLong(-3); // down
        archive.writeLong(0);
        archive.writeDouble(1.0);
        archive.writeDouble(1.0);
        archive.writeString(QStringLiteral("mm"));
        archive.writeLong(0);
        archive.writeDouble(1.0);
        archive.writeString(QStringLiteral("mm"));
    }
    const QString path = scratchFile(QStringLiteral("zero.pat"));
    writeBytes(path, bytes);
    CPatternObjectList list;
    ASSERT_EQ(list.LoadPatternFile(path), 1);
    EXPECT_EQ(list.GetAt(0)->m_nFieldsAcross, 1);
    EXPECT_EQ(list.GetAt(0)->m_nFieldsDown, 1);
    // With one column, any position is in column 0, even 5, which lies beyond this grid of one
    // field.
    EXPECT_EQ(list.GetAt(0)->GetColumnOfPosition(5), 0);
}

// The two patterns called "Same" differ in size, so the result tells which of them was picked.
TEST(PatternObjectTest, CurrentPatternIsTheLastOfTheRememberedName)
{
    const QString path = scratchFile(QStringLiteral("PatternFile.pat"));
    {
        CPatternObjectList list;
        list.AddTail(pattern(QStringLiteral("Same"), 2, 1));
        list.AddTail(pattern(QStringLiteral("Other")));
        list.AddTail(pattern(QStringLiteral("Same"), 5, 4));
        ASSERT_EQ(list.SavePatternFile(path), 1);
    }
    auto &profile = platform::ProfileStore::instance();
    // Written before Load, since Load is what looks the name up.
    profile.writeString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern"), QStringLiteral("Same"));
    CStagePatterns patterns(path);
    patterns.Load();
    ASSERT_NE(patterns.GetCurrentPattern(), nullptr);
    EXPECT_EQ(patterns.GetList().IndexOf(patterns.GetCurrentPattern()), 2);
    const auto current = patterns.GetCurrentStagePattern();
    ASSERT_TRUE(current.has_value());
    // 5 x 4 positions of the last "Same"; the first one would give 2.
    EXPECT_EQ(current->positions(), 20);

    // Names are compared with case; no match, no current pattern.
    profile.writeString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern"), QStringLiteral("same"));
    patterns.Load();
    // The second Load also has to drop the pattern found by the first, or index 2 would still be
    // current.
    EXPECT_EQ(patterns.GetCurrentPattern(), nullptr);
    EXPECT_FALSE(patterns.GetCurrentStagePattern().has_value());
    // Without a current pattern the remembered name stays.
    patterns.SaveCurrentName();
    EXPECT_EQ(profile.readString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern")), QStringLiteral("same"));
    // With a current pattern set, saving replaces the remembered name.
    patterns.SetCurrentPattern(patterns.GetList().GetAt(1));
    patterns.SaveCurrentName();
    EXPECT_EQ(profile.readString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern")), QStringLiteral("Other"));
}

namespace {

// Fills the pattern editor as an operator would.
std::function<void(QDialog &)> typePattern(const QString &name, int across, int down, const QString &x,
                                           const QString &y, const QString &unit)
{
    // Captures by value, because the callback runs when the dialog opens, after the arguments are
    // gone.
    return [=](QDialog &dialog) {
        // Chosen first, so that the boxes hold typed distances and not the field of view.
        dialog.findChild<QRadioButton *>(QStringLiteral("distanceCustom"))->setChecked(true);
        dialog.findChild<QLineEdit *>(QStringLiteral("name"))->setText(name);
        dialog.findChild<QSpinBox *>(QStringLiteral("fieldsAcross"))->setValue(across);
        dialog.findChild<QSpinBox *>(QStringLiteral("fieldsDown"))->setValue(down);
        // A null string leaves the number the editor has put in the box.
        if (!x.isNull())
            dialog.findChild<QLineEdit *>(QStringLiteral("distanceX"))->setText(x);
        if (!y.isNull())
            dialog.findChild<QLineEdit *>(QStringLiteral("distanceY"))->setText(y);
        // Set last: the unit gives a new meaning to the numbers already in the boxes, so 40 typed
        // before it becomes 40 thou, 1 mm.
        dialog.findChild<QComboBox *>(QStringLiteral("unit"))->setCurrentText(unit);
    };
}

// The button's slots run before click() returns. For "add" that includes the whole nested editor,
// whose answer must therefore be queued beforehand.
void click(QDialog &dialog, const char *button)
{
    dialog.findChild<QPushButton *>(QString::fromLatin1(button))->click();
}

} // namespace

TEST(PatternObjectTest, EditStagePatternsAddsInThouAndSavesOnOk)
{
    const QString path = scratchFile(QStringLiteral("PatternFile.pat"));
    CStagePatterns patterns(path);
    patterns.Load();
    ScriptedPromptsGuard prompts;
    // The outer callback queues the inner dialogs one at a time, each just before the click that
    // opens it. Capturing prompts by reference is fine because it outlives EditStagePatterns.
    prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Accepted, [&prompts](QDialog &dialog) {
        // Typed in thou; then a second pattern where only the unit changes from the default 1.0 mm.
        prompts.expectDialog(QStringLiteral("CEditPatternDialog"), QDialog::Accepted,
                             typePattern(QStringLiteral("Thou grid"), 3, 2, QStringLiteral("40"),
                                         QStringLiteral("80"), QStringLiteral("thou")));
        click(dialog, "add");
        prompts.expectDialog(QStringLiteral("CEditPatternDialog"), QDialog::Accepted,
                             typePattern(QStringLiteral("A switched"), 1, 1, QString(), QString(),
                                         QStringLiteral("thou")));
        click(dialog, "add");
    });
    EXPECT_TRUE(patterns.EditStagePatterns(nullptr));

    CPatternObjectList read;
    ASSERT_EQ(read.LoadPatternFile(path), 1);
    ASSERT_EQ(read.GetCount(), 2);
    const CPatternObject &thou = *read.GetAt(0);
    EXPECT_EQ(thou.m_strName, QStringLiteral("Thou grid"));
    EXPECT_EQ(thou.m_nFieldsAcross, 3);
    EXPECT_EQ(thou.m_nFieldsDown, 2);
    // 40 x 0.025 = 1.0 mm and, for Y, 80 x 0.025 = 2.0 mm. The unit is kept beside them for
    // display.
    EXPECT_DOUBLE_EQ(thou.m_dDistanceX, 1.0);
    EXPECT_DOUBLE_EQ(thou.m_dDistanceY, 2.0);
    EXPECT_EQ(thou.m_strDistanceUnit, QStringLiteral("thou"));
    // The box still said 1.0 when the unit changed, so it was taken as 1 thou.
    EXPECT_DOUBLE_EQ(read.GetAt(1)->m_dDistanceX, 0.025);
    // The last one added was selected, so it became current.
    ASSERT_NE(patterns.GetCurrentPattern(), nullptr);
    EXPECT_EQ(patterns.GetCurrentPattern()->m_strName, QStringLiteral("A switched"));

    // The editor shows stored millimetres in the pattern's unit.
    CEditPatternDialog editor(*read.GetAt(0), std::nullopt);
    // Parsed by locale, as the box may use a decimal comma.
    EXPECT_EQ(QLocale().toDouble(editor.findChild<QLineEdit *>(QStringLiteral("distanceX"))->text()), 40.0);
}

// The setup dialog works on the live list. Cancel therefore does not bring back a removed pattern
// in memory; it only leaves the file as it was.
TEST(PatternObjectTest, CancelSavesNothingAndARemovedCurrentPatternIsCurrentNoMore)
{
    const QString path = scratchFile(QStringLiteral("PatternFile.pat"));
    {
        CPatternObjectList list;
        list.AddTail(pattern(QStringLiteral("only")));
        ASSERT_EQ(list.SavePatternFile(path), 1);
    }
    const QByteArray before = readBytes(path);
    platform::ProfileStore::instance().writeString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern"),
                                                   QStringLiteral("only"));
    CStagePatterns patterns(path);
    patterns.Load();
    ASSERT_NE(patterns.GetCurrentPattern(), nullptr);

    ScriptedPromptsGuard prompts;
    prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Rejected, [](QDialog &dialog) {
        auto *list = dialog.findChild<QListWidget *>(QStringLiteral("patterns"));
        EXPECT_EQ(list->count(), 1);
        EXPECT_EQ(list->currentRow(), 0); // the current pattern is preselected
        click(dialog, "remove");
        EXPECT_EQ(list->count(), 0);
    });
    EXPECT_FALSE(patterns.EditStagePatterns(nullptr));
    EXPECT_EQ(patterns.GetList().GetCount(), 0);
    // The list owns its patterns, so a current pattern kept after the removal would point to an
    // object no longer there.
    EXPECT_EQ(patterns.GetCurrentPattern(), nullptr);
    EXPECT_EQ(readBytes(path), before);

    // OK on the empty list: no current pattern, and the empty list is saved.
    prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Accepted);
    EXPECT_TRUE(patterns.EditStagePatterns(nullptr));
    EXPECT_EQ(patterns.GetCurrentPattern(), nullptr);
    // An empty list is just its 16-bit count of 0.
    EXPECT_EQ(readBytes(path), QByteArray::fromHex("0000"));
}

// Accept with a bad number shows the message, keeps the editor open and writes nothing to the
// pattern; a second accept with a good number closes it. Only one message is queued, for the first
// try.
TEST(PatternObjectTest, EditorRefusesADistanceThatIsNoNumber)
{
    CPatternObject edited;
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("Please enter a number."));
    // Set before the editor is made, since the editor takes the pattern's mode when it opens.
    edited.m_nDistanceMode = CPatternObject::DistanceCustom;
    CEditPatternDialog editor(edited, std::nullopt);
    editor.show();
    editor.findChild<QLineEdit *>(QStringLiteral("distanceX"))->setText(QStringLiteral("far"));
    editor.accept();
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(edited.m_dDistanceX, 1.0);
    editor.findChild<QLineEdit *>(QStringLiteral("distanceX"))->setText(QStringLiteral("2.5"));
    editor.accept();
    EXPECT_FALSE(editor.isVisible());
    EXPECT_DOUBLE_EQ(edited.m_dDistanceX, 2.5);
}

namespace {

// The 10x field of the simulated camera: 1280 x 960 pixels of 0.645 µm.
services::FieldOfView tenTimes()
{
    services::FieldOfView field;
    // 1280 x 0.000645 mm = 0.8256 mm, and 960 x 0.000645 mm = 0.6192 mm below.
    field.widthMm = 0.8256;
    field.heightMm = 0.6192;
    field.text = QStringLiteral("825.6 x 619.2 \u00B5m");
    return field;
}

} // namespace

// "Equal to the field of view" in the pattern editor: while chosen, the distances are the field of view
// shown beside it, greyed, in the unit chosen, and OK stores it whole in millimetres; "Custom
// distance:" takes what is typed. Without a field of view a note says that no calibration gives one,
// and the distances stay as they were.
TEST(PatternObjectTest, EqualToTheFieldOfViewStoresTheFieldOfView)
{
    struct Case
    {
        const char *name;
        qint32 mode;                               // the pattern's mode when the editor opens
        std::optional<services::FieldOfView> field; // given to the editor
        const char *choose;                        // the option the operator clicks, or null
        const char *unit;
        const char *typedX;                        // typed into X (when enabled), or null
        qint32 storedMode;
        double storedX, storedY;
        bool note;
    };
    // In the fourth case only X is typed, so Y keeps 0.6192 from the field of view and not the
    // pattern's own 0.2. In the last there is no field to take, so 0.3 and 0.2 stay although the
    // mode changes.
    const Case cases[] = {
        {"a new pattern steps one field", CPatternObject::DistanceFieldOfView, tenTimes(), nullptr, "mm", nullptr,
         CPatternObject::DistanceFieldOfView, 0.8256, 0.6192, false},
        {"shown in thou, stored in mm", CPatternObject::DistanceFieldOfView, tenTimes(), nullptr, "thou", nullptr,
         CPatternObject::DistanceFieldOfView, 0.8256, 0.6192, false},
        {"chosen over custom distances", CPatternObject::DistanceCustom, tenTimes(), "distanceEqual", "mm", nullptr,
         CPatternObject::DistanceFieldOfView, 0.8256, 0.6192, false},
        {"custom again, typed", CPatternObject::DistanceFieldOfView, tenTimes(), "distanceCustom", "mm", "0.5",
         CPatternObject::DistanceCustom, 0.5, 0.6192, false},
        {"no calibration", CPatternObject::DistanceCustom, std::nullopt, "distanceEqual", "mm", nullptr,
         CPatternObject::DistanceFieldOfView, 0.3, 0.2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 0.3 and 0.2 differ from the field of view, so the stored values show where they came
        // from.
        std::unique_ptr<CPatternObject> edited = pattern(QStringLiteral("Grid"), 3, 3, 0.3, 0.2);
        edited->m_nDistanceMode = c.mode;
        CEditPatternDialog editor(*edited, c.field);
        // The editor must be shown, because isVisible() on the note is false for a child of a
        // hidden window.
        editor.show();
        auto *equal = editor.findChild<QRadioButton *>(QStringLiteral("distanceEqual"));
        auto *x = editor.findChild<QLineEdit *>(QStringLiteral("distanceX"));
        auto *y = editor.findChild<QLineEdit *>(QStringLiteral("distanceY"));
        EXPECT_EQ(equal->text(), c.field ? QStringLiteral("Equal to the field of view (currently 825.6 x 619.2 \u00B5m)")
                                         : QStringLiteral("Equal to the field of view"));
        if (c.choose)
            editor.findChild<QRadioButton *>(QString::fromLatin1(c.choose))->click();
        editor.findChild<QComboBox *>(QStringLiteral("unit"))->setCurrentText(QString::fromLatin1(c.unit));
        EXPECT_EQ(x->isEnabled(), equal->isChecked() ? false : true);
        EXPECT_EQ(editor.findChild<QLabel *>(QStringLiteral("fieldOfViewNote"))->isVisible(), c.note);
        if (equal->isChecked() && c.field) {
            // As the operator reads them: 825.6 µm is 0.8256 mm or 33.024 thou.
            const double perUnit = QString::fromLatin1(c.unit) == QLatin1String("thou") ? 0.025 : 1.0;
            EXPECT_NEAR(QLocale().toDouble(x->text()), 0.8256 / perUnit, 1e-9);
            EXPECT_NEAR(QLocale().toDouble(y->text()), 0.6192 / perUnit, 1e-9);
        }
        // Written in the locale's form, as the editor would expect from an operator.
        if (c.typedX)
            x->setText(QLocale().toString(QString::fromLatin1(c.typedX).toDouble()));
        editor.accept();
        EXPECT_EQ(edited->m_nDistanceMode, c.storedMode);
        EXPECT_DOUBLE_EQ(edited->m_dDistanceX, c.storedX);
        EXPECT_DOUBLE_EQ(edited->m_dDistanceY, c.storedY);
    }
}

// The current pattern, when it steps one field of view, takes the field of view of the moment it is
// used: another objective's field after an objective change; without one (no calibration) it keeps
// its distances and says that the field of view is not known. A pattern of custom distances keeps them.
TEST(PatternObjectTest, ThePatternInUseFollowsTheFieldOfView)
{
    CStagePatterns patterns(scratchFile(QStringLiteral("PatternFile.pat")));
    // AddTail hands back a plain pointer to the pattern, which the list now owns.
    CPatternObject *grid = patterns.GetList().AddTail(pattern(QStringLiteral("Grid"), 3, 3, 0.3, 0.2));
    patterns.SetCurrentPattern(grid);
    services::FieldOfView twentyTimes = tenTimes();
    twentyTimes.widthMm /= 2.0;
    twentyTimes.heightMm /= 2.0;

    std::optional<services::StagePattern> used = patterns.GetCurrentStagePattern(tenTimes());
    ASSERT_TRUE(used.has_value());
    EXPECT_TRUE(used->equalToFieldOfView);
    EXPECT_FALSE(used->fieldOfViewUnknown);
    EXPECT_DOUBLE_EQ(used->distanceX, 0.8256);
    EXPECT_DOUBLE_EQ(used->distanceY, 0.6192);
    used = patterns.GetCurrentStagePattern(twentyTimes);
    EXPECT_DOUBLE_EQ(used->distanceX, 0.4128);
    // Asking for the stage pattern writes the field of view into the pattern itself: half of
    // 0.6192 is 0.3096.
    EXPECT_DOUBLE_EQ(grid->m_dDistanceY, 0.3096) << "the pattern's own distances";
    used = patterns.GetCurrentStagePattern(std::nullopt);
    EXPECT_TRUE(used->fieldOfViewUnknown);
    // "Keeps its distances" means those of the last known field, 0.4128, and not the 0.3 it was
    // made with.
    EXPECT_DOUBLE_EQ(used->distanceX, 0.4128);

    grid->m_nDistanceMode = CPatternObject::DistanceCustom;
    // Put back by hand, since the calls above have overwritten it.
    grid->m_dDistanceX = 0.3;
    used = patterns.GetCurrentStagePattern(tenTimes());
    EXPECT_FALSE(used->equalToFieldOfView);
    EXPECT_FALSE(used->fieldOfViewUnknown);
    EXPECT_DOUBLE_EQ(used->distanceX, 0.3);
}
