// Reads hand-written step records through the step reader alone. This file names no step class
// and no catalogue of them, so only the routine library itself can have brought the classes in.

#include "../commands/StepBytes.h"
#include "platform/Archive.h"
#include "routine/commands/CmdObject.h"

#include <gtest/gtest.h>

namespace {

// "If #Count >= 3 then goto Done", as a routine file holds it.
QByteArray ifThenRecord()
{
    return stepbytes::write([](platform::Archive &archive) {
        stepbytes::classTag(archive, "CCmdIfThen");
        stepbytes::BaseRecord base;
        base.name = QStringLiteral("If ... then goto ...");
        base.configured = 1;
        base.write(archive);
        archive.writeWord(1); // the flow level
        archive.writeWord(1); // the step's own level
        archive.writeString(QStringLiteral("#Count"));
        archive.writeLong(3);
        archive.writeString(QStringLiteral("3"));
        archive.writeString(QStringLiteral("Done"));
    });
}

} // namespace

TEST(StepReader, EveryStepClassIsThereForAProgramThatNamesNone)
{
    platform::Archive archive(ifThenRecord());
    std::unique_ptr<CCmdObject> step;
    try {
        step = ReadStepObject(archive);
    } catch (const platform::ArchiveException &error) {
        FAIL() << error.what();
    }
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(archive.atEnd());
    EXPECT_STREQ(step->classInfo().name, "CCmdIfThen");
    const QStringList dump = step->Dump();
    EXPECT_TRUE(dump.contains(QStringLiteral("left=#Count"))) << dump.join(u' ').toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("operator=3")));
    EXPECT_TRUE(dump.contains(QStringLiteral("label=Done")));
}
