/*
 * Pins down a result that carries success or failure, a code and a text, and that converts to a
 * non-zero int on success. Two tables check the stored parts and the text composed for display.
 * The last test shows that text through prompts scripted beforehand, so no real message box waits
 * for an answer; the expected messages must be queued before ShowMessage is called.
 */
#include "libs/util/RetCode.h"

#include "platform/widgets/ScriptedPrompts.h"

#include <gtest/gtest.h>

using platform::Prompts;
using platform::ScriptedPrompts;

namespace {

// Installs scripted prompts for one test; every scripted prompt must have been shown.
struct ScriptedPromptsScope : ScriptedPrompts
{
    ScriptedPromptsScope()
    {
        // A mismatch found by the script becomes a non-fatal failure of the running test, so the
        // rest of the test still runs.
        setFailureHandler([](const QString &failure) { ADD_FAILURE() << failure.toStdString(); });
        Prompts::setCurrent(this);
    }
    ~ScriptedPromptsScope() override
    {
        // Uninstalling comes first, so the global pointer to this object is gone before the object
        // is. Messages that were expected but never shown then fail the test and are listed.
        Prompts::setCurrent(nullptr);
        EXPECT_TRUE(allConsumed()) << remaining().join(QLatin1Char('\n')).toStdString();
    }
};

// The int parameter forces the implicit conversion to int, which is what a caller keeping the
// result in an int flag gets.
int asSuccessFlag(int flag)
{
    return flag;
}

} // namespace

TEST(RetCode, NonZeroAsAnIntMeansSuccess)
{
    const struct
    {
        const char *name;
        CRetCode result;
        int asInt;
        // The code does not tell success from failure: a success may carry 7, and a failure may
        // carry 0.
        quint32 code;
        QString message;
    } cases[] = {
        {"default", CRetCode(), 1, 0, QString()},
        {"success with text", CRetCode::Success(QStringLiteral("done"), 7), 1, 7, QStringLiteral("done")},
        {"failure", CRetCode::Failure(QStringLiteral("Disk full")), 0, 0, QStringLiteral("Disk full")},
        {"failure with code", CRetCode::Failure(QStringLiteral("Too many"), 0x60040201), 0, 0x60040201,
         QStringLiteral("Too many")},
        {"explicit failure", CRetCode(false), 0, 0, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asSuccessFlag(c.result), c.asInt);
        EXPECT_EQ(c.result.IsSuccess(), c.asInt != 0);
        EXPECT_EQ(bool(c.result), c.asInt != 0);
        EXPECT_EQ(c.result.GetCode(), c.code);
        EXPECT_EQ(c.result.GetMessage(), c.message);
    }
}

TEST(RetCode, DisplayTextPutsTheHeadingAboveTheResultsText)
{
    const struct
    {
        // The line break appears only between two parts that exist. Without a text, a non-zero
        // code is written with eight hexadecimal digits, so 0xAB gives 0x000000AB; with code 0 as
        // well, the heading stands alone.
        const char *name;
        CRetCode result;
        QString heading, expected;
    } cases[] = {
        {"heading and text", CRetCode::Failure(QStringLiteral("No connection")), QStringLiteral("Error updating case list"),
         QStringLiteral("Error updating case list\nNo connection")},
        {"text only", CRetCode::Failure(QStringLiteral("No connection")), QString(), QStringLiteral("No connection")},
        {"code without text", CRetCode::Failure(QString(), 0x60040201), QStringLiteral("Search"),
         QStringLiteral("Search\nError code 0x60040201")},
        {"small code", CRetCode::Failure(QString(), 0xAB), QString(), QStringLiteral("Error code 0x000000AB")},
        {"heading only", CRetCode::Failure(QString()), QStringLiteral("Failed"), QStringLiteral("Failed")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.GetDisplayText(c.heading), c.expected);
    }
}

TEST(RetCode, ShowMessageShowsTheDisplayTextAndReturnsTheAnswer)
{
    ScriptedPromptsScope prompts;
    prompts.expectMessage(QStringLiteral("Error updating case list\nNo connection"))
        .withIcon(Prompts::Icon::Information)
        .withButtons(Prompts::Buttons::Ok);
    // The second argument is the scripted answer, which ShowMessage must hand back to its caller.
    prompts.expectMessage(QStringLiteral("Stitching failed"), Prompts::Button::No)
        .withIcon(Prompts::Icon::Error)
        .withButtons(Prompts::Buttons::YesNo);

    // No buttons are given here, so this call also checks that a single Ok is the default.
    EXPECT_EQ(CRetCode::Failure(QStringLiteral("No connection"))
                  .ShowMessage(QStringLiteral("Error updating case list"), Prompts::Icon::Information),
              Prompts::Button::Ok);
    EXPECT_EQ(CRetCode::Failure(QStringLiteral("Stitching failed"))
                  .ShowMessage(QString(), Prompts::Icon::Error, Prompts::Buttons::YesNo),
              Prompts::Button::No);
    ASSERT_EQ(prompts.seen().size(), 2);
    EXPECT_EQ(prompts.seen()[0].text, QStringLiteral("Error updating case list\nNo connection"));
}
