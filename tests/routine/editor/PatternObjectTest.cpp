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
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

namespace {

using testenv::readBytes;
using testenv::writeBytes;

std::unique_ptr<CPatternObject> pattern(const QString &name, int across = 1, int down = 1, double dx = 1.0,
                                        double dy = 1.0)
{
    auto made = std::make_unique<CPatternObject>();
    made->m_strName = name;
    made->m_nFieldsAcross = across;
    made->m_nFieldsDown = down;
    made->m_dDistanceX = dx;
    made->m_dDistanceY = dy;
    return made;
}

QStringList names(const CPatternObjectList &list)
{
    QStringList result;
    for (int i = 0; i < list.GetCount(); ++i)
        result << list.GetAt(i)->m_strName;
    return result;
}

using testenv::scratchFile;

} // namespace

TEST(PatternObjectTest, FileHoldsCountThenTaggedRecordsByteForByte)
{
    CPatternObjectList list;
    list.AddTail(pattern(QStringLiteral("P"), 3, 2, 0.5, 0.25));
    list.AddTail(pattern(QStringLiteral("Q")));
    const QString path = scratchFile(QStringLiteral("PatternFile.pat"));
    ASSERT_EQ(list.SavePatternFile(path), 1);

    const QByteArray record1 = QByteArray::fromHex("01000000" "0150" "03000000" "02000000" "00000000"
                                                   "000000000000e03f" "000000000000d03f" "026d6d"
                                                   "00000000" "000000000000f03f" "026d6d");
    const QByteArray record2 = QByteArray::fromHex("01000000" "0151" "01000000" "01000000" "00000000"
                                                   "000000000000f03f" "000000000000f03f" "026d6d"
                                                   "00000000" "000000000000f03f" "026d6d");
    // Count 2; class "CPatternObject" with schema 1 takes index 1, the first pattern index 2, so the
    // second pattern's class is referred to as 0x8001.
    const QByteArray expected = QByteArray::fromHex("0200" "ffff" "0100" "0e00") + QByteArray("CPatternObject")
                                + record1 + QByteArray::fromHex("0180") + record2;
    EXPECT_EQ(readBytes(path).toHex(), expected.toHex());

    CPatternObjectList read;
    ASSERT_EQ(read.LoadPatternFile(path), 1);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetAt(0)->Dump(), list.GetAt(0)->Dump());
    EXPECT_EQ(read.GetAt(1)->Dump(), list.GetAt(1)->Dump());
    const QString again = scratchFile(QStringLiteral("again.pat"));
    ASSERT_EQ(read.SavePatternFile(again), 1);
    EXPECT_EQ(readBytes(again), readBytes(path));
}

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
    EXPECT_DOUBLE_EQ(CPatternObject::FromDisplayUnit(40.0, QStringLiteral("mm")), 40.0);
}

TEST(PatternObjectTest, DamagedFileFailsAndChangesNothing)
{
    CPatternObjectList source;
    source.AddTail(pattern(QStringLiteral("first"), 2, 2));
    source.AddTail(pattern(QStringLiteral("second"), 4, 1));
    const QString path = scratchFile(QStringLiteral("source.pat"));
    ASSERT_EQ(source.SavePatternFile(path), 1);
    const QByteArray bytes = readBytes(path);

    const QString damaged = scratchFile(QStringLiteral("damaged.pat"));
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
    otherClass.replace(QByteArray("CPatternObject"), QByteArray("CPatternObjecX"));
    writeBytes(damaged, otherClass);
    EXPECT_EQ(list.LoadPatternFile(damaged), 0);
    QByteArray notANumber = bytes;
    const QByteArray nan = QByteArray::fromHex("000000000000f87f");
    const qsizetype distance = bytes.indexOf(QByteArray::fromHex("000000000000f03f"));
    notANumber.replace(distance, 8, nan);
    writeBytes(damaged, notANumber);
    EXPECT_EQ(list.LoadPatternFile(damaged), 0);
    EXPECT_EQ(names(list), QStringList{QStringLiteral("kept")});
}

TEST(PatternObjectTest, GridOfNoColumnsFromAFileBecomesOneColumn)
{
    QByteArray bytes;
    {
        platform::Archive archive(&bytes);
        archive.writeCount(1);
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
    EXPECT_EQ(list.GetAt(0)->GetColumnOfPosition(5), 0);
}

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
    profile.writeString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern"), QStringLiteral("Same"));
    CStagePatterns patterns(path);
    patterns.Load();
    ASSERT_NE(patterns.GetCurrentPattern(), nullptr);
    EXPECT_EQ(patterns.GetList().IndexOf(patterns.GetCurrentPattern()), 2);
    const auto current = patterns.GetCurrentStagePattern();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->positions(), 20);

    // Names are compared with case; no match, no current pattern.
    profile.writeString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern"), QStringLiteral("same"));
    patterns.Load();
    EXPECT_EQ(patterns.GetCurrentPattern(), nullptr);
    EXPECT_FALSE(patterns.GetCurrentStagePattern().has_value());
    // Without a current pattern the remembered name stays.
    patterns.SaveCurrentName();
    EXPECT_EQ(profile.readString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern")), QStringLiteral("same"));
    patterns.SetCurrentPattern(patterns.GetList().GetAt(1));
    patterns.SaveCurrentName();
    EXPECT_EQ(profile.readString(QStringLiteral("Pattern"), QStringLiteral("CurrentPattern")), QStringLiteral("Other"));
}

namespace {

// Fills the pattern editor as an operator would.
std::function<void(QDialog &)> typePattern(const QString &name, int across, int down, const QString &x,
                                           const QString &y, const QString &unit)
{
    return [=](QDialog &dialog) {
        dialog.findChild<QLineEdit *>(QStringLiteral("name"))->setText(name);
        dialog.findChild<QSpinBox *>(QStringLiteral("fieldsAcross"))->setValue(across);
        dialog.findChild<QSpinBox *>(QStringLiteral("fieldsDown"))->setValue(down);
        if (!x.isNull())
            dialog.findChild<QLineEdit *>(QStringLiteral("distanceX"))->setText(x);
        if (!y.isNull())
            dialog.findChild<QLineEdit *>(QStringLiteral("distanceY"))->setText(y);
        dialog.findChild<QComboBox *>(QStringLiteral("unit"))->setCurrentText(unit);
    };
}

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
    EXPECT_DOUBLE_EQ(thou.m_dDistanceX, 1.0);
    EXPECT_DOUBLE_EQ(thou.m_dDistanceY, 2.0);
    EXPECT_EQ(thou.m_strDistanceUnit, QStringLiteral("thou"));
    EXPECT_DOUBLE_EQ(read.GetAt(1)->m_dDistanceX, 0.025);
    // The last one added was selected, so it became current.
    ASSERT_NE(patterns.GetCurrentPattern(), nullptr);
    EXPECT_EQ(patterns.GetCurrentPattern()->m_strName, QStringLiteral("A switched"));

    // The editor shows stored millimetres in the pattern's unit.
    CEditPatternDialog editor(*read.GetAt(0), QString());
    EXPECT_EQ(QLocale().toDouble(editor.findChild<QLineEdit *>(QStringLiteral("distanceX"))->text()), 40.0);
}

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
    EXPECT_EQ(patterns.GetCurrentPattern(), nullptr);
    EXPECT_EQ(readBytes(path), before);

    // OK on the empty list: no current pattern, and the empty list is saved.
    prompts.expectDialog(QStringLiteral("CPatternSetupDialog"), QDialog::Accepted);
    EXPECT_TRUE(patterns.EditStagePatterns(nullptr));
    EXPECT_EQ(patterns.GetCurrentPattern(), nullptr);
    EXPECT_EQ(readBytes(path), QByteArray::fromHex("0000"));
}

TEST(PatternObjectTest, EditorRefusesADistanceThatIsNoNumber)
{
    CPatternObject edited;
    ScriptedPromptsGuard prompts;
    prompts.expectMessage(QStringLiteral("Please enter a number."));
    CEditPatternDialog editor(edited, QStringLiteral("1.0 x 0.8 mm"));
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
