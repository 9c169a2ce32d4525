/*
 * Runs single routine steps against a fake shell, view and document, and checks what they ask of
 * those and how they report their end. A test adds steps to the driver, scripts the prompts it
 * expects, then executes or edits a step by its index. The outcome is read from two sides: the
 * calls recorded by the fakes and the answer strings collected by the driver. Both lists keep
 * growing within a test, so tests clear them or skip entries between stages. The path functions
 * are checked directly on strings, and the record tests compose archives by hand to pin the stored
 * layout.
 */
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepBytes.h"
#include "StepTestDriver.h"
#include "routine/commands/CaseSteps.h"
#include "routine/commands/ImageBufferSteps.h"
#include "routine/commands/ProgramSteps.h"
#include "routine/commands/RoutinePaths.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QDir>
#include <QFile>

using Icon = platform::Prompts::Icon;
using platform::Archive;

namespace {

// There is no SetUp: constructing the members has to be enough to put the fakes in place. Services
// are declared before the driver, so they outlive the steps it holds.
class ProgramSteps : public ::testing::Test
{
protected:
    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    StepTestDriver driver;
};

// Reads one step and demands that the archive is then used up, so a record read too short fails
// even if the step itself looks right. The caller owns the step.
std::unique_ptr<CCmdObject> readBack(const QByteArray &bytes)
{
    Archive archive(bytes);
    auto step = ReadStepObject(archive);
    EXPECT_TRUE(archive.atEnd());
    return step;
}

} // namespace

TEST_F(ProgramSteps, NamesCategoriesVariablesAndEdits)
{
    struct Case
    {
        // A unique_ptr makes the struct impossible to copy, so the loop below has to take each
        // entry by reference.
        std::unique_ptr<CCmdObject> step;
        const char *name;
        int category;
        const char *variable;
        bool interactiveEdit;
    };
    Case cases[] = {
        {std::make_unique<CCmdBlankLine>(), "Blank line", 5, "", false},
        {std::make_unique<CCmdComment>(), "Comment", 5, "", false},
        {std::make_unique<CCmdBurnRuler>(), "Burn in scale bar in image", 5, "", true},
        {std::make_unique<CCmdBurnRulerWithSerialize>(), "Burn in scale bar in image", 5, "", true},
        {std::make_unique<CCmdClearResultWindow>(), "Clear result window", 5, "", false},
        {std::make_unique<CCmdShowStatistics>(), "Show statistics", 5, "", false},
        {std::make_unique<CCmdExportToExcel>(), "Export to Excel", 5, "", false},
        {std::make_unique<CCmdSaveImageAsBackgroundImage>(), "Save image as background", 5, "", false},
        {std::make_unique<CCmdNewCase>(), "New case", 5, "", false},
        {std::make_unique<CCmdOpenCase>(), "Open case", 5, "", true},
        {std::make_unique<CCmdCloseCases>(), "Close open cases", 5, "", false},
        {std::make_unique<CCmdShowBitplanes>(), "Show bitplanes", 5, "", false},
        {std::make_unique<CCmdShowResultWindow>(), "Show result window", 5, "", false},
        {std::make_unique<CCmdHideResultWindow>(), "Hide result windows", 5, "", false},
        {std::make_unique<CCmdDeleteLastMeasurement>(), "Delete last measurement", 5, "", false},
        {std::make_unique<CCmdExportToExcelTemplate>(), "Export to Excel template", 5, "#ExcelPath", false},
        {std::make_unique<CCmdSaveImage>(), "Save image to file", 5, "#Path", false},
        {std::make_unique<CCmdSaveImageInCase>(), "Save to case", 5, "", false},
        {std::make_unique<CCmdImageRetain>(), "Store image in image buffer", 1, "", false},
        {std::make_unique<CCmdImageRestore>(), "Restore image from image buffer", 1, "", false},
        {std::make_unique<CCmdClearImageBuffer>(), "Clear images from buffer", 1, "", false},
    };
    for (Case &c : cases) {
        // Puts the step's name into failure messages. The two scale bar steps share one name, so
        // the trace alone does not tell them apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.step->GetName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.step->GetCategory(), c.category);
        EXPECT_EQ(c.step->GetVariableName(), QString::fromLatin1(c.variable));
        EXPECT_EQ(c.step->NeedsInteractiveEdit(), c.interactiveEdit);
        // A freshly made step counts as not configured, whichever kind it is in the table.
        EXPECT_FALSE(c.step->IsConfigured());
    }
    // The blank line is the exception: it has a name, but its display name is empty, while the
    // comment step shows its name.
    EXPECT_EQ(CCmdBlankLine().GetDisplayName(), QString());
    EXPECT_EQ(CCmdComment().GetDisplayName(), QStringLiteral("Comment"));
}

TEST_F(ProgramSteps, ResultWindowStepsSendTheirCommandsBeforeTheyComplete)
{
    driver.add<CCmdShowResultWindow>();
    driver.add<CCmdHideResultWindow>();
    driver.run();
    // WM_COMMAND (273) with the command id, sent.
    EXPECT_EQ(services.shell.mainWindow.received, (QStringList{QStringLiteral("273(41029,0)"), QStringLiteral("273(41030,0)")}));
    // The answers are kept apart from the window's messages: the other list shows what reached the
    // main window, this one how each step ended.
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("CmdCompleted(0,0)"), QStringLiteral("CmdCompleted(0,0)")}));
}

TEST_F(ProgramSteps, DeleteLastMeasurementNeedsTheDocument)
{
    driver.add<CCmdDeleteLastMeasurement>();
    driver.execute(0);
    EXPECT_EQ(services.document.calls, QStringList{QStringLiteral("DeleteLastMeasure()")});
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
    // The same step runs again with the document gone. It then has nothing to delete from and
    // cancels instead of completing.
    services.withoutDocument();
    driver.answers.clear();
    driver.execute(0);
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCancelled(0,0)")});
}

TEST_F(ProgramSteps, ImageBufferStepsAndTheirMissingImage)
{
    CCmdImageRetain &store = driver.add<CCmdImageRetain>();
    CCmdImageRestore &restore = driver.add<CCmdImageRestore>();
    driver.add<CCmdClearImageBuffer>();
    // The index counts from 0 and the texts count from 1, so index 2 reads as buffer 3.
    store.SetBufferIndex(2);
    restore.SetBufferIndex(2);
    EXPECT_EQ(store.GetParameterText(), QStringLiteral("Image buffer:3"));
    EXPECT_EQ(restore.GetParameterText(), QStringLiteral("Restore from Image buffer 3"));

    // An empty buffer: "No image", and the run goes on.
    prompts.expectMessage(11053);
    driver.execute(1);
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});

    driver.answers.clear();
    // The run returns the indices of the steps it went through, in order. Storing comes before
    // restoring, so this time no message is expected.
    EXPECT_EQ(driver.run(), (std::vector<int>{0, 1, 2}));
    // The first recorded call belongs to the lone restore above, so mid(1) skips it and leaves the
    // calls of this run.
    EXPECT_EQ(services.view.calls.mid(1), (QStringList{QStringLiteral("StoreImageInBuffer(2)"),
                                                      QStringLiteral("RestoreImageFromBuffer(2)"),
                                                      QStringLiteral("ClearImageBuffers()")}));
    // An index the view refuses.
    restore.SetBufferIndex(7);
    prompts.expectMessage(QStringLiteral("No image"));
    // A refused index ends in the same message as an empty buffer, so the user sees no difference
    // between the two.
    driver.execute(1);

    // A missing view is treated differently from a missing image: storing and clearing cancel,
    // where the restore without an image completed.
    services.withoutView();
    driver.answers.clear();
    driver.execute(0);
    driver.execute(2);
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("CmdCancelled(0,0)"), QStringLiteral("CmdCancelled(0,0)")}));
}

TEST_F(ProgramSteps, ImageBufferIndexIsEditedInItsDialog)
{
    CCmdImageRetain &store = driver.add<CCmdImageRetain>();
    // The callback acts on the dialog while it is open, in place of the user. The buttons are
    // numbered from 1, so Buffer4 gives index 3.
    prompts.expectDialog(QStringLiteral("CSelectBufferIndexDlg"), QDialog::Accepted, [](QDialog &dialog) {
        dialog.findChild<QAbstractButton *>(QStringLiteral("Buffer4"))->setChecked(true);
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(store.GetBufferIndex(), 3);
    EXPECT_TRUE(store.IsConfigured());
    // An accepted edit gives two answers: message 2037 carrying the step, then the completion. The
    // cancelled edit below gives no 2037.
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("2037(step,0)"), QStringLiteral("EditCompleted(0,0)")}));

    driver.answers.clear();
    // Another button is checked before the dialog is rejected. The index staying at 3 shows that
    // the choice is taken over on acceptance alone.
    prompts.expectDialog(QStringLiteral("CSelectBufferIndexDlg"), QDialog::Rejected, [](QDialog &dialog) {
        dialog.findChild<QAbstractButton *>(QStringLiteral("Buffer1"))->setChecked(true);
    });
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(store.GetBufferIndex(), 3);
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
}

// With no parameters there is no dialog to script. The edit succeeds at once, without the 2037
// answer, and the step stays unconfigured.
TEST_F(ProgramSteps, StepsWithoutParametersCompleteTheirEditWithoutBeingConfigured)
{
    CCmdClearImageBuffer &clear = driver.add<CCmdClearImageBuffer>();
    CCmdDeleteLastMeasurement &remove = driver.add<CCmdDeleteLastMeasurement>();
    EXPECT_TRUE(driver.edit(0));
    EXPECT_TRUE(driver.edit(1));
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("EditCompleted(0,0)"), QStringLiteral("EditCompleted(0,0)")}));
    EXPECT_FALSE(clear.IsConfigured());
    EXPECT_FALSE(remove.IsConfigured());
}

TEST_F(ProgramSteps, ParameterTexts)
{
    services.shell.bitplaneNames[0] = QStringLiteral("Grains");
    services.shell.bitplaneNames[2] = QStringLiteral("Pores");
    CCmdShowBitplanes show;
    EXPECT_EQ(show.GetParameterText(), QString());
    // Bits 0 and 2 are set, which the text shows as planes 1 and 3 with the names given above,
    // lowest bit first.
    show.SetMask(0b101);
    EXPECT_EQ(show.GetParameterText(), QStringLiteral("Grains(1), Pores(3)"));
    // 0x8000 is bit 15, the highest of 16 planes. It has no name here, so the text falls back to
    // "Plane" with the number 16.
    show.SetMask(0x8000);
    EXPECT_EQ(show.GetParameterText(), QStringLiteral("Plane(16)"));

    CCmdOpenCase open;
    EXPECT_EQ(open.GetParameterText(), QString());
    open.SetCaseIds({4, 17, -9});
    EXPECT_EQ(open.GetParameterText(), QStringLiteral("4, 17, -9"));

    CCmdBurnRulerWithSerialize ruler;
    const QStringList names = {QStringLiteral("Top left"), QStringLiteral("Top middle"), QStringLiteral("Top right"),
                               QStringLiteral("Middle left"), QStringLiteral("Middle"), QStringLiteral("Middle right"),
                               QStringLiteral("Bottom left"), QStringLiteral("Bottom middle"),
                               QStringLiteral("Bottom Right")};
    // No position has been set yet, so this pins the default: position 8, the last entry of the
    // list.
    EXPECT_EQ(ruler.GetParameterText(), QStringLiteral("Bottom Right"));
    // The loop goes one step past each end of the valid range 0 to 8. Positions -1 and 9 must give
    // an empty text.
    for (int position = -1; position <= 9; ++position) {
        ruler.GetRuler().position = position;
        // The range check is the condition of the conditional expression, so names.at is not
        // evaluated for a position outside the list.
        EXPECT_EQ(ruler.GetParameterText(), position >= 0 && position <= 8 ? names.at(position) : QString()) << position;
    }
    CCmdSaveImage save;
    save.SetPath(QStringLiteral("Field#CurrentField.jpg"));
    EXPECT_EQ(save.GetParameterText(), QStringLiteral("Field#CurrentField.jpg"));
}

TEST(RoutinePaths, RelativePathsResolveAgainstTheRoutinesFolder)
{
    const QString routine = QStringLiteral("/R/r.script");
    // Each pair is a stored path and its resolved form. Backslashes turn into slashes, and a path
    // then starting with a slash is taken as absolute. Anything else is put behind the routine's
    // folder without tidying, which is why "./" survives in the third result.
    const std::pair<const char *, const char *> cases[] = {
        {"img.jpg", "/R/img.jpg"},
        {"/data/img.jpg", "/data/img.jpg"},
        {".\\a\\img.jpg", "/R/./a/img.jpg"},
        {"sub/img.jpg", "/R/sub/img.jpg"},
        {"\\\\server\\img.jpg", "//server/img.jpg"},
        {"D:\\img.jpg", "/R/D:/img.jpg"}, // a Windows drive is no root here
    };
    for (const auto &[stored, resolved] : cases)
        EXPECT_EQ(routinepaths::GetAbsolutePath(routine, QString::fromLatin1(stored)), QString::fromLatin1(resolved)) << stored;
    // Without a routine file a relative path stays relative.
    EXPECT_EQ(routinepaths::GetAbsolutePath(QString(), QStringLiteral("img.jpg")), QStringLiteral("img.jpg"));

    // The way back: a file below the routine's folder is stored without the folder part.
    EXPECT_EQ(routinepaths::PathToStore(routine, QStringLiteral("/R/sub/a.jpg")), QStringLiteral("sub/a.jpg"));
    // These paths look alike but lie outside the folder and are kept whole: "/r" differs from "/R"
    // in case, and "/Rx" merely begins with the same letters. The comparison has to include the
    // slash after the folder name.
    EXPECT_EQ(routinepaths::PathToStore(routine, QStringLiteral("/r/sub/a.jpg")), QStringLiteral("/r/sub/a.jpg"));
    EXPECT_EQ(routinepaths::PathToStore(routine, QStringLiteral("/Rx/a.jpg")), QStringLiteral("/Rx/a.jpg"));
    EXPECT_EQ(routinepaths::PathToStore(QString(), QStringLiteral("/R/a.jpg")), QStringLiteral("/R/a.jpg"));

    // With a routine file the stored name is resolved beside it. Without one the result is the
    // fallback folder alone, and the file name is dropped.
    EXPECT_EQ(routinepaths::GetInitialFileLocation(routine, QStringLiteral("t.xlsx"), QStringLiteral("/routines")),
              QStringLiteral("/R/t.xlsx"));
    EXPECT_EQ(routinepaths::GetInitialFileLocation(QString(), QStringLiteral("t.xlsx"), QStringLiteral("/routines")),
              QStringLiteral("/routines"));
}

TEST_F(ProgramSteps, SaveImageExpandsAndResolvesItsPathAndGoesOnWhenTheSaveFails)
{
    CCmdSaveImage &save = driver.add<CCmdSaveImage>();
    save.SetRoutinePath(QStringLiteral("/R/r.script"));
    save.SetPath(QStringLiteral("Field#CurrentField.jpg"));
    // The counter starts at 0, so 2 stands for the third field and the name becomes Field3.jpg.
    driver.setFieldCounter(2);
    // The shell reports a failed save, yet the step completes, so one lost image does not stop a
    // routine.
    services.shell.saveSucceeds = false;
    driver.execute(0);
    EXPECT_EQ(services.shell.calls, QStringList{QStringLiteral("SaveImageToFile(/R/Field3.jpg)")});
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});
}

TEST_F(ProgramSteps, ExportToATemplateNeedsTheTemplateFile)
{
    const QString folder = testenv::scratchDir();
    CCmdExportToExcelTemplate &exporter = driver.add<CCmdExportToExcelTemplate>();
    exporter.SetRoutinePath(folder + QStringLiteral("/r.script"));
    exporter.SetPath(QStringLiteral("template.xlsx"));

    // Nothing exists at the path yet. The step has to show the message, send nothing to the
    // results window, and still complete.
    prompts.expectMessage(QStringLiteral("File not found."));
    driver.execute(0);
    EXPECT_TRUE(services.shell.resultsWindow.received.isEmpty());
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("CmdCompleted(0,0)")});

    // An empty file will do, since the fake window just records the request and nobody opens the
    // template.
    QFile file(folder + QStringLiteral("/template.xlsx"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // No prompt is scripted this time: the file is found and its full path, in quotes, goes to the
    // results window.
    driver.execute(0);
    EXPECT_EQ(services.shell.resultsWindow.received,
              QStringList{QStringLiteral("ExportToExcelTemplate(\"%1/template.xlsx\",0)").arg(folder)});
}

TEST_F(ProgramSteps, PathEditsStoreInsideTheRoutinesFolderRelatively)
{
    CCmdSaveImage &save = driver.add<CCmdSaveImage>();
    save.SetRoutinePath(QStringLiteral("/R/r.script"));

    // Scripts the file dialog's answer. The chosen file lies below /R, so the step keeps the path
    // relative and the routine's folder can be moved as a whole.
    prompts.expectSaveFile(QStringLiteral("/R/out/field.png"));
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(save.GetPath(), QStringLiteral("out/field.png"));
    EXPECT_TRUE(save.IsConfigured());
    EXPECT_EQ(driver.answers, (QStringList{QStringLiteral("2037(step,0)"), QStringLiteral("EditCompleted(0,0)")}));

    // Outside the folder the full path; without an extension the default one.
    prompts.expectSaveFile(QStringLiteral("/elsewhere/field"));
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(save.GetPath(), QStringLiteral("/elsewhere/field.jpg"));

    driver.answers.clear();
    // No file chosen means a cancelled edit, and the path from the edit before must survive it.
    prompts.expectSaveFile(QString());
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(save.GetPath(), QStringLiteral("/elsewhere/field.jpg"));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});

    CCmdExportToExcelTemplate &exporter = driver.add<CCmdExportToExcelTemplate>();
    exporter.SetRoutinePath(QStringLiteral("/R/r.script"));
    // The template is an input, so its edit asks with an open dialog where the save step uses a
    // save dialog. The relative form is stored by the same rule.
    prompts.expectOpenFile(QStringLiteral("/R/templates/t.xlsx"));
    EXPECT_TRUE(driver.edit(1));
    EXPECT_EQ(exporter.GetPath(), QStringLiteral("templates/t.xlsx"));
}

TEST_F(ProgramSteps, SavingIntoACaseNeedsExactlyOneOpenCase)
{
    struct Case
    {
        bool database;
        bool loggedOn;
        int openCases;
        bool stores;
        // Null means that no message may appear; the loop scripts a prompt just for the rows that
        // have a text.
        const char *message;
        const char *answer;
    };
    // The rows follow the checks. Without a database the text says "case"; with one it uses the
    // shell's own word in lower case. The second row has an open case but no logon and is refused
    // like having none open. Two open cases are refused too, since the target would be unclear.
    const Case cases[] = {
        {false, false, 0, true, "Can't save image since there is no case is open. ", "CmdCancelled(0,0)"},
        {true, false, 1, true, "Can't save image since there is no study is open. ", "CmdCancelled(0,0)"},
        {true, true, 0, true, "Can't save image since there is no study is open. ", "CmdCancelled(0,0)"},
        {true, true, 2, true, "You can not have multiple cases open when saving images to a case.", "CmdCancelled(0,0)"},
        {true, true, 1, true, nullptr, "CmdCompleted(0,0)"},
        {true, true, 1, false, nullptr, "CmdCancelled(0,0)"}, // the database refused the image
    };
    driver.add<CCmdSaveImageInCase>();
    services.shell.caseWord = QStringLiteral("Study");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.database << c.loggedOn << c.openCases << c.stores);
        services.shell.hasDatabase = c.database;
        services.shell.loggedOn = c.loggedOn;
        services.shell.openCases = c.openCases;
        services.shell.storeSucceeds = c.stores;
        services.shell.calls.clear();
        if (c.message)
            prompts.expectMessage(QString::fromLatin1(c.message)).withIcon(Icon::Error);
        driver.answers.clear();
        driver.execute(0);
        EXPECT_EQ(driver.answers, QStringList{QString::fromLatin1(c.answer)});
        // A refusal with a message must come before any attempt to store. The last two rows both
        // reach the database once, and the failed store cancels without a message.
        EXPECT_EQ(services.shell.calls.size(), c.message ? 0 : 1);
    }
    // The calls are cleared at the start of each pass, so this looks at the last row alone.
    EXPECT_EQ(services.shell.calls, QStringList{QStringLiteral("StoreImageInOpenCase(64x48,0)")});
}

TEST_F(ProgramSteps, ShowBitplanesEditsItsMaskInTheDialog)
{
    CCmdShowBitplanes &show = driver.add<CCmdShowBitplanes>();
    // Bit 0 is set beforehand, so the callback can check that the dialog opens with the step's
    // present mask.
    show.SetMask(0b1);
    prompts.expectDialog(QStringLiteral("CShowBitplanesDlg"), QDialog::Accepted, [](QDialog &dialog) {
        EXPECT_TRUE(dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane1"))->isChecked());
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane1"))->setChecked(false);
        // Button numbers are one above the bit numbers: Bitplane16 sets bit 15, so with the first
        // plane unchecked the mask becomes 0x8000.
        dialog.findChild<QAbstractButton *>(QStringLiteral("Bitplane16"))->setChecked(true);
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(show.GetMask(), 0x8000);
    prompts.expectDialog(QStringLiteral("CShowBitplanesDlg"), QDialog::Rejected);
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(show.GetMask(), 0x8000);
    // The answers of the first edit are still in the list, so the last entry is the one to check.
    EXPECT_EQ(driver.answers.last(), QStringLiteral("EditCancelled(0,0)"));
}

TEST(ProgramStepRecords, AnOpenCaseStepOfVersionOneLoadsAndIsWrittenBackAsVersionTwo)
{
    // One base record serves both byte strings, so they can differ only in what follows it.
    stepbytes::BaseRecord base;
    base.name = QStringLiteral("Open case");
    // The record is composed by hand in the order the reader expects: class tag, base record,
    // version word, count, then the case ids.
    const QByteArray versionOne = stepbytes::write([&](Archive &archive) {
        stepbytes::classTag(archive, "CCmdOpenCase");
        base.write(archive);
        archive.writeWord(1);
        archive.writeCount(3);
        archive.writeLong(7);
        archive.writeLong(8);
        archive.writeLong(9);
    });
    const auto step = readBack(versionOne);
    auto *open = dynamic_cast<CCmdOpenCase *>(step.get());
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->GetCaseIds(), (QList<qint32>{7, 8, 9}));

    const QByteArray written = stepbytes::write([&](Archive &archive) { archive.writeObject(open); });
    // Version two puts one more word after the version and stores the count in 64 bits. The ids
    // themselves stay 32 bits wide.
    const QByteArray versionTwo = stepbytes::write([&](Archive &archive) {
        stepbytes::classTag(archive, "CCmdOpenCase");
        base.write(archive);
        archive.writeWord(2);
        archive.writeWord(1);
        archive.writeLongLong(3);
        archive.writeLong(7);
        archive.writeLong(8);
        archive.writeLong(9);
    });
    // Comparing as spaced hex text makes a failure show the differing bytes in readable form.
    EXPECT_EQ(written.toHex(' '), versionTwo.toHex(' '));
}

TEST(ProgramStepRecords, ADamagedCaseCountIsRefusedWithoutAllocating)
{
    // One count is negative, one is 2 to the power 40 and beyond 32 bits, and one looks plausible.
    // Just a single id follows in the record, so none of them can be met by the data.
    for (qint64 count : {qint64(-1), qint64(1) << 40, qint64(1000000)}) {
        SCOPED_TRACE(count);
        const QByteArray bytes = stepbytes::write([&](Archive &archive) {
            stepbytes::classTag(archive, "CCmdOpenCase");
            stepbytes::BaseRecord().write(archive);
            archive.writeWord(2);
            archive.writeWord(1);
            archive.writeLongLong(count);
            archive.writeLong(1);
        });
        Archive archive(bytes);
        // The reader is called directly because an exception is expected; the end-of-archive check
        // in readBack would have no meaning here.
        EXPECT_THROW(ReadStepObject(archive), platform::ArchiveException);
    }
}

TEST(ProgramStepRecords, PathRecordsOfBothVersionsAndTheFixedStatisticsIntegers)
{
    // A version-1 save step ends after its path; the template step always has its integer.
    const QByteArray saveOne = stepbytes::write([](Archive &archive) {
        stepbytes::classTag(archive, "CCmdSaveImage");
        stepbytes::BaseRecord().write(archive);
        archive.writeWord(1);
        archive.writeString(QStringLiteral("a.jpg"));
    });
    auto save = readBack(saveOne);
    EXPECT_EQ(static_cast<CCmdSaveImage *>(save.get())->GetPath(), QStringLiteral("a.jpg"));

    const QByteArray templateOne = stepbytes::write([](Archive &archive) {
        stepbytes::classTag(archive, "CCmdExportToExcelTemplate");
        stepbytes::BaseRecord().write(archive);
        archive.writeWord(1);
        archive.writeString(QStringLiteral("t.xlsx"));
        archive.writeLong(5);
    });
    // The value of the trailing integer is not checked, but readBack demands that it has been
    // consumed.
    auto exporter = readBack(templateOne);
    EXPECT_EQ(static_cast<CCmdExportToExcelTemplate *>(exporter.get())->GetPath(), QStringLiteral("t.xlsx"));

    // Other integers than 3 and 2 are read over; 3 and 2 are written again.
    const QByteArray statistics = stepbytes::write([](Archive &archive) {
        stepbytes::classTag(archive, "CCmdShowStatistics");
        stepbytes::BaseRecord().write(archive);
        archive.writeWord(1);
        archive.writeLong(9);
        archive.writeLong(9);
    });
    auto shown = readBack(statistics);
    const QByteArray rewritten = stepbytes::write([&](Archive &archive) { archive.writeObject(shown.get()); });
    // The last eight bytes are the two integers, four bytes each with the lowest byte first, so 3
    // is written as 03 00 00 00. The two nines that were read must leave no trace.
    EXPECT_EQ(rewritten.right(8).toHex(' '), QByteArray("03 00 00 00 02 00 00 00"));
}

TEST(ProgramStepRecords, TheOlderScaleBarStepAlwaysReadsPositionEight)
{
    CCmdBurnRuler older;
    // Position 2 is set so that it differs from the default 8. Reading 8 back shows that the older
    // step's position does not survive storing.
    older.GetRuler().position = 2;
    const auto read = readBack(stepbytes::write([&](Archive &archive) { archive.writeObject(&older); }));
    EXPECT_EQ(static_cast<CCmdBurnRuler *>(read.get())->GetRuler().position, 8);

    CCmdBurnRulerWithSerialize newer;
    newer.GetRuler().position = 2;
    const auto kept = readBack(stepbytes::write([&](Archive &archive) { archive.writeObject(&newer); }));
    // The newer step does keep its position across writing and reading, which is what sets it
    // apart from the older one.
    EXPECT_EQ(static_cast<CCmdBurnRuler *>(kept.get())->GetRuler().position, 2);
}
