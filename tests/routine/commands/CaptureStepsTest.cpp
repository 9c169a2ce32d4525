/*
 * Runs the routine steps that freeze, load and restore images against fake services, without a
 * real view, database or user. A test adds steps to the driver, sets the state of the fake view
 * and shell, scripts the prompts it expects, then executes or edits a step by its row. The outcome
 * is read from the calls the fakes recorded, the answers the step gave, and the shell's
 * restoreImage, which acts as the routine image buffer. Recorded calls and answers are cleared
 * between runs in the same test, so that a comparison covers a single run.
 */
#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepTestDriver.h"
#include "routine/commands/CaptureSteps.h"
#include "routine/commands/StepSetupDialogs.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using Button = platform::Prompts::Button;
using Buttons = platform::Prompts::Buttons;
using Icon = platform::Prompts::Icon;

namespace {

// GoogleTest builds a new fixture for each test, so steps and fake state don't carry over. Members
// are destroyed in reverse order, so the driver goes before the services and the prompts.
class CaptureSteps : public ::testing::Test
{
protected:
    ScriptedPromptsGuard prompts;
    FakeStepServices services;
    StepTestDriver driver;
};

} // namespace

TEST_F(CaptureSteps, NamesAndWhatEachDoesToTheView)
{
    struct Case
    {
        std::unique_ptr<CCmdObject> step;
        const char *name;
        QStringList calls;
        bool keepsImage; // the routine image buffer takes the working image
    };
    // Not const, because the loop moves each step out. The first two steps share a name and a view
    // call; what separates them is whether the buffer is filled.
    Case cases[] = {
        {std::make_unique<CCmdFreezeImage2>(), "Freeze image", {QStringLiteral("Freeze(1,0)")}, false},
        {std::make_unique<CCmdFreezeImage>(), "Freeze image", {QStringLiteral("Freeze(1,0)")}, true},
        {std::make_unique<CCmdSaveToImageBuffer>(), "Save image to image buffer", {QStringLiteral("Freeze(1,0)")}, true},
        {std::make_unique<CCmdUnfreezeImage>(), "Unfreeze image", {QStringLiteral("Freeze(0,0)")}, false},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These checks must come before the move below, which leaves c.step null.
        EXPECT_EQ(c.step->GetName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.step->GetCategory(), CCmdObject::CategoryCapture);
        EXPECT_EQ(c.step->GetParameterText(), QString());
        EXPECT_FALSE(c.step->IsConfigured());
        services.view.calls.clear();
        // An empty image has width 0, so a width of 64 afterwards proves that this step filled the
        // buffer.
        services.shell.restoreImage = CImageInfo();
        driver.answers.clear();
        // Taken before the append, the count is the row the new step will get: 0 for the first
        // case, 1 for the second.
        const int row = driver.stepCount();
        driver.append(std::move(c.step));
        driver.execute(row);
        EXPECT_EQ(services.view.calls, c.calls);
        EXPECT_EQ(driver.answers, kCompleted);
        EXPECT_EQ(services.shell.restoreImage.GetWidth(), c.keepsImage ? 64 : 0);
    }
}

TEST_F(CaptureSteps, WithoutAViewEveryCaptureStepIsCancelled)
{
    services.withoutView();
    driver.add<CCmdFreezeImage2>();
    driver.add<CCmdSaveToImageBuffer>();
    driver.add<CCmdUnfreezeImage>();
    driver.add<CCmdLoadImage>();
    driver.add<CCmdRestoreImage>();
    driver.add<CCmdRestoreImageClearBitplanes>();
    for (int row = 0; row < driver.stepCount(); ++row) {
        driver.answers.clear();
        driver.execute(row);
        EXPECT_EQ(driver.answers, kCancelled) << row;
    }
}

TEST_F(CaptureSteps, LoadImageResolvesItsPathAgainstTheRoutinesFolder)
{
    struct Case
    {
        const char *routine;
        const char *stored;
        const char *loaded;
    };
    // The folder is joined as plain text, so "./a.jpg" gives "/R/./a.jpg" with the dot kept.
    // Backslashes become slashes, and an absolute path ignores the routine's folder.
    const Case cases[] = {
        {"/R/x.rou", "Images/a.jpg", "/R/Images/a.jpg"},
        {"/R/x.rou", "./a.jpg", "/R/./a.jpg"},
        {"/R/x.rou", "Images\\a.jpg", "/R/Images/a.jpg"}, // made on Windows
        {"/R/x.rou", "/img/a.jpg", "/img/a.jpg"},
        {"/R/x.rou", "Field%counter%.jpg", "/R/Field3.jpg"},
        {"/R/x.rou", "Field#CurrentField.tif", "/R/Field3.tif"},
        {"", "a.jpg", "a.jpg"}, // a routine never saved has no folder
    };
    CCmdLoadImage &load = driver.add<CCmdLoadImage>();
    EXPECT_EQ(load.GetPath(), QStringLiteral("Image.jpg"));
    EXPECT_EQ(load.GetVariableName(), QString());
    // The counter is zero-based but expands as one more: 2 turns "Field%counter%.jpg" into
    // "Field3.jpg".
    driver.setFieldCounter(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // Takes the path of the routine file, not its folder: "/R/x.rou" makes "/R/" the base.
        load.SetRoutinePath(QString::fromLatin1(c.routine));
        load.SetPath(QString::fromLatin1(c.stored));
        EXPECT_EQ(load.GetParameterText(), QString::fromLatin1(c.stored)); // as stored, before expansion
        services.view.calls.clear();
        driver.answers.clear();
        driver.execute(0);
        EXPECT_EQ(services.view.calls, QStringList{QStringLiteral("LoadImageFile(%1)").arg(QString::fromLatin1(c.loaded))});
        EXPECT_EQ(driver.answers, kCompleted);
    }
}

TEST_F(CaptureSteps, AFailedLoadSaysSoAndStillRefreshesTheRoutineImageBuffer)
{
    driver.add<CCmdLoadImage>();
    services.view.imageLoads = false;
    // A size and colour unlike the usual 64-wide image show that the buffer was copied from the
    // view even though the load failed.
    services.view.image.InitImage(30, 20, RGB(1, 2, 3));
    prompts.expectMessage(QStringLiteral("File not found."));
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCancelled);
    EXPECT_EQ(services.shell.restoreImage.GetWidth(), 30);
    EXPECT_EQ(services.shell.restoreImage.GetPixelColor(0, 0), RGB(1, 2, 3));
}

TEST_F(CaptureSteps, LoadImageEditStoresAFileInsideTheRoutinesFolderRelatively)
{
    CCmdLoadImage &load = driver.add<CCmdLoadImage>();
    load.SetRoutinePath(QStringLiteral("/R/x.rou"));
    prompts.expectOpenFile(QStringLiteral("/R/Images/a.jpg"));
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(load.GetPath(), QStringLiteral("Images/a.jpg"));
    // A file outside "/R" can't be expressed below the routine's folder, so it stays absolute.
    prompts.expectOpenFile(QStringLiteral("/D/a.jpg"));
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(load.GetPath(), QStringLiteral("/D/a.jpg"));

    // Without a routine path there is no folder to be relative to, so the same file that was
    // shortened above is now kept whole.
    load.SetRoutinePath(QString());
    prompts.expectOpenFile(QStringLiteral("/R/Images/a.jpg"));
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(load.GetPath(), QStringLiteral("/R/Images/a.jpg"));
    EXPECT_EQ(load.GetInitialFileLocation(), services.shell.routinesFolder);

    driver.answers.clear();
    // An empty file name stands for a dismissed dialog: the edit fails and the former path
    // survives.
    prompts.expectOpenFile(QString());
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(load.GetPath(), QStringLiteral("/R/Images/a.jpg"));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
}

TEST_F(CaptureSteps, LoadImageFromCaseNeedsOneOpenCaseAndAnImageOfThatNumber)
{
    // A null message means that no prompt is expected, and a null opened means that the shell must
    // record no call.
    struct Case
    {
        bool database;
        bool loggedOn;
        int openCases;
        const char *number;
        const char *message;
        Button reply;
        const char *answer;
        const char *opened;
    };
    // The order of the checks shows here: with no database and no open case, the login message
    // wins. "abc" is read as 0 and so gets the same question as "0", where Yes completes the step
    // without opening anything and No cancels it.
    const Case cases[] = {
        {false, false, 0, "1",
         "You need to login into a database and open a case in order to excecute the 'Load Image from case' command",
         Button::Ok, "CmdCancelled(0,0)", nullptr},
        {true, true, 2, "1", "You can not have more than one case open when using the 'Load image from case' function",
         Button::Ok, "CmdCancelled(0,0)", nullptr},
        {true, true, 0, "1", "A case needs to be open in order execute the 'Load  image from case' function", Button::Ok,
         "CmdCancelled(0,0)", nullptr},
        {true, false, 1, "1", "A case needs to be open in order execute the 'Load  image from case' function",
         Button::Ok, "CmdCancelled(0,0)", nullptr},
        {true, true, 1, "0", "Image number 0 does not exist! \nContinue script anyway?", Button::Yes,
         "CmdCompleted(0,0)", nullptr},
        {true, true, 1, "abc", "Image number 0 does not exist! \nContinue script anyway?", Button::No,
         "CmdCancelled(0,0)", nullptr},
        {true, true, 1, "2", "Could not open image 2 in the case.\nScript aborted!", Button::Ok, "CmdCancelled(0,0)",
         nullptr},
        {true, true, 1, "1", nullptr, Button::Ok, "CmdCompleted(0,0)", "OpenDatabaseImage(77)"},
        {true, true, 1, "#CurrentField", nullptr, Button::Ok, "CmdCompleted(0,0)", "OpenDatabaseImage(77)"},
    };
    CCmdLoadImageFromCase &load = driver.add<CCmdLoadImageFromCase>();
    EXPECT_EQ(load.GetParameterText(), QStringLiteral("Image 1"));
    // Image numbers start at 1 and index this list: "1" opens key 77, while "2" is past the end
    // and fails. "#CurrentField" also gives 1, as the field counter hasn't been moved.
    services.shell.caseImageKeys = {77};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        services.shell.hasDatabase = c.database;
        services.shell.loggedOn = c.loggedOn;
        services.shell.openCases = c.openCases;
        services.shell.calls.clear();
        services.shell.restoreImage = CImageInfo();
        load.SetImageNumber(QString::fromLatin1(c.number));
        if (c.message) {
            auto &expected = prompts.expectMessage(QString::fromLatin1(c.message), c.reply);
            // Just the question about image number 0 offers a choice, so its buttons and icon are
            // checked too.
            if (c.reply != Button::Ok)
                expected.withButtons(Buttons::YesNo).withIcon(Icon::Error);
        }
        driver.answers.clear();
        driver.execute(0);
        EXPECT_EQ(driver.answers, QStringList{QString::fromLatin1(c.answer)});
        EXPECT_EQ(services.shell.calls, c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList());
        // Whatever happened, the buffer holds what the view shows.
        EXPECT_EQ(services.shell.restoreImage.GetWidth(), 64);
    }
}

TEST_F(CaptureSteps, TheImageNumberIsEditedAsTypedAndCancelKeepsIt)
{
    CCmdLoadImageFromCase &load = driver.add<CCmdLoadImageFromCase>();
    prompts.expectDialog(QStringLiteral("CLoadImageFromCaseDlg"), QDialog::Accepted, [](QDialog &dialog) {
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("ImageNumber"));
        // A fatal assertion returns from the lambda alone; the test body carries on after it.
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("1"));
        // The placeholder must be stored unexpanded, so that it can be resolved when the step
        // runs.
        edit->setText(QStringLiteral("%counter%"));
    });
    EXPECT_TRUE(driver.edit(0));
    EXPECT_EQ(load.GetImageNumber(), QStringLiteral("%counter%"));
    EXPECT_EQ(load.GetParameterText(), QStringLiteral("Image %counter%"));
    EXPECT_TRUE(load.IsConfigured());

    driver.answers.clear();
    prompts.expectDialog(QStringLiteral("CLoadImageFromCaseDlg"), QDialog::Rejected, [](QDialog &dialog) {
        // The 9 is typed before the dialog is rejected, which proves that the text is discarded
        // rather than merely unchanged.
        dialog.findChild<QLineEdit *>(QStringLiteral("ImageNumber"))->setText(QStringLiteral("9"));
    });
    EXPECT_FALSE(driver.edit(0));
    EXPECT_EQ(load.GetImageNumber(), QStringLiteral("%counter%"));
    EXPECT_EQ(driver.answers, QStringList{QStringLiteral("EditCancelled(0,0)")});
}

TEST_F(CaptureSteps, RestoreNeedsAnImageOfTheWorkingImagesSize)
{
    driver.add<CCmdRestoreImage>();
    driver.add<CCmdRestoreImageClearBitplanes>();
    // Nothing captured yet: the buffer is empty.
    prompts.expectMessage(QStringLiteral("The image could not be restored! Possible errors are:\n\t* A capture command"));
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCancelled);

    // Matches the fake view's working image in width and height, so the restore is accepted.
    services.shell.restoreImage.InitImage(64, 48, RGB(5, 5, 5));
    driver.answers.clear();
    driver.execute(0);
    EXPECT_EQ(driver.answers, kCompleted);

    // The older step restores whatever the size.
    services.shell.restoreImage.InitImage(20, 10, RGB(5, 5, 5));
    // Drops what the step in row 0 recorded, leaving just the call made by row 1.
    services.view.calls.clear();
    driver.answers.clear();
    driver.execute(1);
    EXPECT_EQ(services.view.calls, QStringList{QStringLiteral("RestoreImageClearBitplanes(20x10)")});
    EXPECT_EQ(driver.answers, kCompleted);
}
