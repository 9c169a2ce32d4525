/*
 * Exercises the parsing of start arguments: a fresh CStartParameters is fed strings through
 * ProcessParam, and the tests check both the returned Outcome and the public fields it filled in.
 * Switches act in the order given, because a later value or default copies the flags in force when
 * it is parsed. Two further groups cover what happens before parsing: WithPrivatePassword rewrites
 * the argument list from a device or an environment variable, and CCommandLinePasswords blanks
 * argv while still returning the full arguments. Some tests touch state outside the object, namely
 * the ProfileStore singleton, the process environment, the current directory and files in the
 * scratch directory.
 */
#include "app/start/StartParams.h"

#include "platform/ProfileStore.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <functional>

namespace {

using Outcome = CStartParameters::Outcome;

TEST(StartParams, WholeWordSwitchesAreRecognisedWithoutRegardToCase)
{
    struct Case
    {
        const char *argument;
        // A predicate rather than a member pointer, because some switches clear a flag and others
        // set a number: /nochangepassword is proved by changePasswordAllowed turning false, /c by
        // startMode becoming 2.
        std::function<bool(const CStartParameters &)> isSet;
    };
    const Case cases[] = {
        {"/replace_", [](const CStartParameters &p) { return p.replaceUnderscores; }},
        {"/READONLY", [](const CStartParameters &p) { return p.defaultsReadOnly; }},
        {"/nochangepassword", [](const CStartParameters &p) { return !p.changePasswordAllowed; }},
        {"/NoExit", [](const CStartParameters &p) { return p.noExit; }},
        {"/dosearchcase", [](const CStartParameters &p) { return p.searchCase; }},
        {"/hidechangedepartment", [](const CStartParameters &p) { return p.hideChangeDepartment; }},
        {"/hidecreatecase", [](const CStartParameters &p) { return p.hideCreateCase; }},
        {"/hidecreatefolder", [](const CStartParameters &p) { return p.hideCreateFolder; }},
        {"/HideSearchCase", [](const CStartParameters &p) { return p.hideSearchCase; }},
        {"/hidesearchimage", [](const CStartParameters &p) { return p.hideSearchImage; }},
        {"/hideopendatabase", [](const CStartParameters &p) { return p.hideOpenDatabase; }},
        {"/enduseinsearch", [](const CStartParameters &p) { return !p.useInSearch; }},
        {"/allcasefieldsreadonly", [](const CStartParameters &p) { return p.allCaseFieldsReadOnly; }},
        {"/c", [](const CStartParameters &p) { return p.startMode == 2; }},
        {"/S", [](const CStartParameters &p) { return p.startMode == 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        CStartParameters params;
        // Checking the default first keeps a row from passing on a field that already had the
        // wanted value. A new object per row also stops one switch from hiding the failure of
        // another.
        EXPECT_FALSE(c.isSet(params)) << "set before the switch";
        EXPECT_EQ(params.ProcessParam(QString::fromLatin1(c.argument)), Outcome::Applied);
        EXPECT_TRUE(c.isSet(params));
    }

    // The switches that undo another need one shared object, since each pair is only meaningful in
    // sequence. useInSearch starts out true, so it must be turned off first for /useinsearch to
    // show any effect.
    CStartParameters params;
    params.ProcessParam(QStringLiteral("/readonly"));
    params.ProcessParam(QStringLiteral("/endreadonly"));
    EXPECT_FALSE(params.defaultsReadOnly);
    params.ProcessParam(QStringLiteral("/enduseinsearch"));
    params.ProcessParam(QStringLiteral("/useinsearch"));
    EXPECT_TRUE(params.useInSearch);
}

TEST(StartParams, LetterSwitchesTakeTheirValueFromTheFourthCharacterAndKeepItsCase)
{
    CStartParameters params;
    // For a one-letter switch the value starts at index 3, after slash, letter and separator:
    // "/u=Anna Lind" gives "Anna Lind". The two-letter /dt shares its first letter with /d, so it
    // has to be told apart before the value is cut, or the text would end up as a database name.
    for (const char *argument : {"/u=Anna Lind", "/X=Se Cret", "/a=Lab North", "/d=LabDB", "/f=Free Text",
                                 "/g=My Search", "/v=EXT-42", "/dt=Saved By Robot"})
        EXPECT_EQ(params.ProcessParam(QString::fromLatin1(argument)), Outcome::Applied) << argument;

    EXPECT_EQ(params.user, QStringLiteral("Anna Lind"));
    EXPECT_EQ(params.password, QStringLiteral("Se Cret"));
    EXPECT_EQ(params.department, QStringLiteral("Lab North"));
    EXPECT_EQ(params.database, QStringLiteral("LabDB"));
    EXPECT_EQ(params.textF, QStringLiteral("Free Text"));
    EXPECT_EQ(params.searchName, QStringLiteral("My Search"));
    EXPECT_EQ(params.externalKey, QStringLiteral("EXT-42"));
    // True because no /enduseinsearch came before /v, so the key took the default state of
    // useInSearch.
    EXPECT_TRUE(params.externalKeyInSearch);
    EXPECT_EQ(params.saveText, QStringLiteral("Saved By Robot"));
    // /d has an effect beyond the object: it also writes the name to the profile, which is a
    // process-wide singleton. A later test that parses /d changes the same entry.
    EXPECT_EQ(platform::ProfileStore::instance().readString(QStringLiteral("Database"),
                                                            QStringLiteral("DefaultDatabase")),
              QStringLiteral("LabDB"));

    // The flag is read when /v is parsed, not when the key is used. Turning it off affects only a
    // /v that follows, which is why the key is given a second time here.
    params.ProcessParam(QStringLiteral("/enduseinsearch"));
    params.ProcessParam(QStringLiteral("/v=EXT-43"));
    EXPECT_FALSE(params.externalKeyInSearch) << "copies the use-in-search flag of the moment";
}

TEST(StartParams, CaseFieldDefaultsCarryTypeValueAndTheFlagsOfTheMoment)
{
    CStartParameters params;
    // The order of these calls is the test. Name is parsed between the two flag switches and their
    // opposites, so it is stored read-only and outside the search; Age and the later fields are
    // parsed after both were undone and get the normal flags.
    params.ProcessParam(QStringLiteral("/readonly"));
    params.ProcessParam(QStringLiteral("/enduseinsearch"));
    params.ProcessParam(QStringLiteral("/tName=Ann Lee"));
    params.ProcessParam(QStringLiteral("/endreadonly"));
    params.ProcessParam(QStringLiteral("/useinsearch"));
    params.ProcessParam(QStringLiteral("/iAge=42"));
    params.ProcessParam(QStringLiteral("/iCount=abc"));
    params.ProcessParam(QStringLiteral("/bActive=1"));
    params.ProcessParam(QStringLiteral("/bInactive=true"));
    params.ProcessParam(QStringLiteral("/eBorn=2001-02-03"));
    params.ProcessParam(QStringLiteral("/eOld=1899-12-31"));
    params.ProcessParam(QStringLiteral("/eBad=no date"));

    const auto &defaults = params.pendingDefaults;
    // Eight entries for eight field arguments: values that cannot be converted, such as "abc" for
    // Count or "no date" for Bad, still leave an entry under their field name. An assertion that
    // stops the test, as the lookups below rely on the entries being there.
    ASSERT_EQ(defaults.size(), 8);
    const CControlDefaultValue &name = defaults[QStringLiteral("Name")];
    EXPECT_EQ(name.GetType(), CControlDefaultValue::TypeText);
    EXPECT_EQ(name.GetText(), QStringLiteral("Ann Lee"));
    EXPECT_FALSE(name.IsEditable());
    EXPECT_FALSE(name.IsUsedInSearch());
    EXPECT_EQ(params.subjectName, QStringLiteral("Ann Lee"));

    const CControlDefaultValue &age = defaults[QStringLiteral("Age")];
    EXPECT_EQ(age.GetType(), CControlDefaultValue::TypeInteger);
    EXPECT_EQ(age.GetInteger(), 42);
    // An integer default can also be read as a real number, so a caller asking for the real value
    // of 42 gets 42.0.
    EXPECT_DOUBLE_EQ(age.GetReal(), 42.0);
    EXPECT_TRUE(age.IsEditable());
    EXPECT_TRUE(age.IsUsedInSearch());
    // Text that is no number yields 0 instead of rejecting the argument, so the stored value alone
    // does not tell "abc" from a real 0.
    EXPECT_EQ(defaults[QStringLiteral("Count")].GetInteger(), 0);

    EXPECT_EQ(defaults[QStringLiteral("Active")].GetType(), CControlDefaultValue::TypeBoolean);
    EXPECT_TRUE(defaults[QStringLiteral("Active")].GetBoolean());
    EXPECT_FALSE(defaults[QStringLiteral("Inactive")].GetBoolean()) << "only \"1\" is true";

    EXPECT_EQ(defaults[QStringLiteral("Born")].GetType(), CControlDefaultValue::TypeDate);
    EXPECT_EQ(defaults[QStringLiteral("Born")].GetDateTime().date(), QDate(2001, 2, 3));
    EXPECT_EQ(defaults[QStringLiteral("Old")].GetType(), CControlDefaultValue::TypeDate);
    // The entry keeps its date type although the value is null, so code using a date default has
    // to test the date itself and not just the type.
    EXPECT_TRUE(defaults[QStringLiteral("Old")].GetDateTime().isNull()) << "a date before 1900 gives no date";
    EXPECT_TRUE(defaults[QStringLiteral("Bad")].GetDateTime().isNull());
}

TEST(StartParams, ReplaceUnderscoresAppliesToFieldNameAndValue)
{
    CStartParameters params;
    // Without the switch, underscores are stored as typed. This entry is also the one that the
    // repeated argument further down must overwrite.
    params.ProcessParam(QStringLiteral("/tName=Ann_Lee"));
    EXPECT_EQ(params.pendingDefaults[QStringLiteral("Name")].GetText(), QStringLiteral("Ann_Lee"));

    // The switch works only on arguments parsed after it; the "Ann_Lee" already stored changes
    // because /tName is given again, not because of the switch.
    params.ProcessParam(QStringLiteral("/replace_"));
    params.ProcessParam(QStringLiteral("/tName=Ann_Lee"));
    params.ProcessParam(QStringLiteral("/tFirst_Name=Bo_Ek"));
    EXPECT_EQ(params.pendingDefaults[QStringLiteral("Name")].GetText(), QStringLiteral("Ann Lee"))
        << "a new default replaces the one of the same field";
    EXPECT_EQ(params.subjectName, QStringLiteral("Ann Lee"));
    EXPECT_EQ(params.pendingDefaults[QStringLiteral("First Name")].GetText(), QStringLiteral("Bo Ek"));
    // Name was given twice but counts once. The size also guards the lookups above, since
    // operator[] on a non-const Qt map inserts a missing key: had the field been stored as
    // "First_Name", looking up "First Name" would have made a third entry.
    EXPECT_EQ(params.pendingDefaults.size(), 2);
}

TEST(StartParams, SubjectFieldsSetTheSubject)
{
    struct Case
    {
        const char *argument;
        const char *subjectName;
        const char *subjectId;
    };
    // The subject is picked up only for exact field names given as text. "/tname" fails on the
    // case of its first letter and "/iPatientID" on its type letter, although PatientID does set
    // the id when it comes with /t.
    const Case cases[] = {
        {"/tName=Ann", "Ann", ""},
        {"/tNamn=Ann", "Ann", ""},
        {"/tPersonnr=19800101-1234", "", "19800101-1234"},
        {"/tPatientID=P-7", "", "P-7"},
        {"/tname=Ann", "", ""},
        {"/iPatientID=7", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument);
        CStartParameters params;
        params.ProcessParam(QString::fromLatin1(c.argument));
        EXPECT_EQ(params.subjectName, QString::fromLatin1(c.subjectName));
        // Both fields are compared on every row, so an argument that sets the name is also shown
        // to leave the id alone, and the other way round.
        EXPECT_EQ(params.subjectId, QString::fromLatin1(c.subjectId));
    }
}

TEST(StartParams, MalformedUnknownAndOverLongArgumentsChangeNothing)
{
    struct Case
    {
        QString argument;
        Outcome outcome;
    };
    // Malformed is for a known field switch that lacks its parts: "/tName" has no separator and
    // value, "/t=Ann" has no field name. Ignored is for anything not recognised, including the
    // empty argument. The last two rows exceed the limit by the length of their prefix, 7 and 3
    // characters.
    const Case cases[] = {
        {QStringLiteral("/t"), Outcome::Malformed},
        {QStringLiteral("/tName"), Outcome::Malformed},
        {QStringLiteral("/t=Ann"), Outcome::Malformed},
        {QStringLiteral("/b"), Outcome::Malformed},
        {QStringLiteral("/"), Outcome::Ignored},
        {QStringLiteral("/q=1"), Outcome::Ignored},
        {QStringLiteral("/nosuchswitch"), Outcome::Ignored},
        {QStringLiteral("/zzz=1"), Outcome::Ignored},
        {QStringLiteral("--help"), Outcome::Ignored},
        {QString(), Outcome::Ignored},
        {QStringLiteral("/tName=") + QString(CStartParameters::MaxArgumentLength, QLatin1Char('a')),
         Outcome::TooLong},
        {QStringLiteral("/u=") + QString(CStartParameters::MaxArgumentLength, QLatin1Char('a')), Outcome::TooLong},
    };
    for (const Case &c : cases) {
        // Shortened so that a failing over-long row does not print its whole argument.
        SCOPED_TRACE(c.argument.left(40).toStdString());
        CStartParameters params;
        EXPECT_EQ(params.ProcessParam(c.argument), c.outcome);
        EXPECT_TRUE(params.pendingDefaults.isEmpty());
        EXPECT_TRUE(params.user.isEmpty());
        EXPECT_EQ(params.startMode, 0);
    }

    CStartParameters params;
    // The limit counts the whole argument, switch included: 3 characters of "/u=" plus
    // MaxArgumentLength - 3 letters is exactly MaxArgumentLength, which is still accepted.
    const QString longest = QStringLiteral("/u=") + QString(CStartParameters::MaxArgumentLength - 3, QLatin1Char('a'));
    EXPECT_EQ(params.ProcessParam(longest), Outcome::Applied) << "the longest argument taken";
}

TEST(StartParams, PasswordsAreLoggedOnlyAsTheirSwitch)
{
    // The cut falls before the separator and the letter keeps its case. Without the leading slash,
    // "x=1" is no password switch and is returned whole, as are the other switches.
    EXPECT_EQ(CStartParameters::LoggableArgument(QStringLiteral("/x=secret")), QStringLiteral("/x"));
    EXPECT_EQ(CStartParameters::LoggableArgument(QStringLiteral("/X=secret")), QStringLiteral("/X"));
    EXPECT_EQ(CStartParameters::LoggableArgument(QStringLiteral("/x")), QStringLiteral("/x"));
    EXPECT_EQ(CStartParameters::LoggableArgument(QStringLiteral("/u=anna")), QStringLiteral("/u=anna"));
    EXPECT_EQ(CStartParameters::LoggableArgument(QStringLiteral("x=1")), QStringLiteral("x=1"));
}

// A password on the command line is visible to every user in the list of processes: it may come from
// standard input ("/x:-") or from LUMAXIS_PASSWORD instead, and the variable is not passed on.
TEST(StartParams, ThePasswordMayComeFromStandardInputOrTheEnvironment)
{
    const QStringList other{QStringLiteral("/u=anna"), QStringLiteral("/tName=Ann")};
    struct Case
    {
        const char *what;
        QStringList arguments;
        QByteArray input;
        QByteArray environment;
        QStringList expected;
    };
    // From the device only the first line counts, without its "\r\n" but with inner spaces kept.
    // The result reuses the separator given, so "/X=-" becomes "/X=secret", while a password from
    // the environment is appended as a new "/x:" argument. Empty input still replaces the dash, so
    // "-" is never taken for the password. Only a lone dash asks for input: "-x" is passed
    // through.
    const Case cases[] = {
        {"from standard input", other + QStringList{QStringLiteral("/x:-")}, "Pa55 word\r\nnext line", {},
         other + QStringList{QStringLiteral("/x:Pa55 word")}},
        {"any separator", {QStringLiteral("/X=-")}, "secret\n", {}, {QStringLiteral("/X=secret")}},
        {"empty input", {QStringLiteral("/x:-")}, {}, {}, {QStringLiteral("/x:")}},
        {"from the environment", other, {}, "env secret", other + QStringList{QStringLiteral("/x:env secret")}},
        {"the command line's own wins", {QStringLiteral("/x=given")}, {}, "env secret", {QStringLiteral("/x=given")}},
        {"a password that is a dash and more", {QStringLiteral("/x=-x")}, "unread", {}, {QStringLiteral("/x=-x")}},
        {"nothing anywhere", other, {}, {}, other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The environment belongs to the process, so each row sets or clears the variable itself
        // instead of depending on what an earlier row or the calling shell left there.
        if (c.environment.isEmpty())
            qunsetenv(CStartParameters::PasswordVariable);
        else
            qputenv(CStartParameters::PasswordVariable, c.environment);
        QBuffer input;
        // The data has to be set before open, because QBuffer ignores setData while it is open.
        input.setData(c.input);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        EXPECT_EQ(CStartParameters::WithPrivatePassword(c.arguments, &input), c.expected);
        // Holds for every row, also where the command line had its own password and the variable's
        // value went unused.
        EXPECT_FALSE(qEnvironmentVariableIsSet(CStartParameters::PasswordVariable)) << "not inherited by programs started later";
    }
    // And the switch the input gave is a password like any other.
    CStartParameters params;
    EXPECT_EQ(params.ProcessParam(QStringLiteral("/x:Pa55 word")), Outcome::Applied);
    EXPECT_EQ(params.password, QStringLiteral("Pa55 word"));
}

// A password on the command line is taken out of the process's own argument memory (what ps shows)
// while the program keeps it; everything else stays as it was given.
TEST(StartParams, PasswordsOnTheCommandLineAreHiddenFromTheProcessList)
{
    // A file whose absolute path begins like a password switch is a file.
    const QString file = QDir(testenv::scratchDir()).filePath(QStringLiteral("x-ray.png"));
    QFile(file).open(QIODevice::WriteOnly);
    // Encoded to bytes because argv holds bytes, not QString.
    const QByteArray fileArgument = QFile::encodeName(file);
    struct Case
    {
        const char *what;
        QByteArray argument;
        QByteArray shown; // what the argument memory holds afterwards, up to its first zero byte
        bool hidden;
    };
    const Case cases[] = {
        {"a password", "/x=Pa55 word", "/x=", true},
        {"any separator, capital letter", "/X:secret", "/X:", true},
        {"an empty password", "/x=", "/x=", false},
        {"standard input", "/x:-", "/x:-", false},
        {"a dash and more is a password", "/x=-x", "/x=", true},
        {"the user", "/u=anna", "/u=anna", false},
        {"a file", fileArgument, fileArgument, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray program("lumaxis");
        QByteArray before("/hidesearchcase");
        // A copy shares its bytes with the table row until the non-const data() below detaches it.
        // Hide therefore overwrites this buffer only, and c.argument still holds the original for
        // the comparison at the end.
        QByteArray argument = c.argument;
        // Built like the argv of main: writable strings, the program name first and a closing null
        // pointer that is not part of the count of 3.
        char *argv[] = {program.data(), before.data(), argument.data(), nullptr};
        const qsizetype size = argument.size();
        const CCommandLinePasswords passwords = CCommandLinePasswords::Hide(3, argv);
        EXPECT_EQ(passwords.AnyHidden(), c.hidden);
        // Constructing from char* stops at the first zero byte, much as a reader of the argument
        // memory would, so "/x=Pa55 word" shows as "/x=".
        EXPECT_EQ(QByteArray(argv[2]), c.shown);
        EXPECT_EQ(argument.size(), size) << "the memory keeps its length";
        if (c.hidden) {
            // Looks at the whole buffer, past the first zero byte: of the 12 bytes in "/x=Pa55
            // word", the 9 after the prefix must all be zero, not merely the first of them.
            EXPECT_EQ(argument.mid(3), QByteArray(size - 3, '\0')) << "nothing of the password is left";
        }
        EXPECT_EQ(QByteArray(argv[1]), QByteArray("/hidesearchcase"));
        // Arguments gets the already blanked argv and puts the hidden text back from what Hide
        // kept, so Hide must run first. The program name is left out of the list.
        EXPECT_EQ(passwords.Arguments(3, argv),
                  (QStringList{QStringLiteral("/hidesearchcase"), QString::fromLocal8Bit(c.argument)}))
            << "the program reads them as given";
    }
    EXPECT_FALSE(CCommandLinePasswords::Advice().contains(QStringLiteral("Pa55")));
}

TEST(StartParams, FileArgumentsAreSortedByKindAndKeepTheirCase)
{
    const QDir folder(testenv::scratchDir());
    // Creates an empty file and returns its path; the QFile closes it on leaving the lambda. As
    // the files have no content, their kind can only come from the suffix.
    auto make = [&](const QString &name) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return folder.filePath(name);
    };
    struct Case
    {
        QString path;
        QString CStartParameters::*member; // null: ignored
    };
    // Suffixes match without regard to case, while the stored path keeps its own. The last two
    // rows show that a fitting suffix is not enough if the file does not exist, and that a folder
    // is not taken.
    const Case cases[] = {
        {make(QStringLiteral("Routine.rou")), &CStartParameters::routineFile},
        {make(QStringLiteral("Routine.SCRIPT")), &CStartParameters::routineFile},
        {make(QStringLiteral("Suite.cmp")), &CStartParameters::comparisonFile},
        {make(QStringLiteral("Sample Image.PNG")), &CStartParameters::imageFile},
        {make(QStringLiteral("notes.txt")), nullptr},
        {folder.filePath(QStringLiteral("missing.png")), nullptr},
        {folder.path(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        CStartParameters params;
        const Outcome outcome = params.ProcessParam(c.path);
        if (!c.member) {
            // Any outcome but Applied will do here; what matters is that none of the three file
            // fields was filled.
            EXPECT_NE(outcome, Outcome::Applied);
            EXPECT_TRUE(params.routineFile.isEmpty() && params.comparisonFile.isEmpty() && params.imageFile.isEmpty());
            continue;
        }
        EXPECT_EQ(outcome, Outcome::Applied) << "an absolute path is a file, not a switch";
        EXPECT_EQ(params.*c.member, c.path);
    }

    // A relative path is kept as the absolute path of the file.
    CStartParameters params;
    // The current directory is shared by the whole process, so it is put back right after parsing
    // and before the result is checked. Suite.cmp was created by the table above.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    EXPECT_EQ(params.ProcessParam(QStringLiteral("Suite.cmp")), Outcome::Applied);
    QDir::setCurrent(previous);
    EXPECT_EQ(params.comparisonFile, folder.filePath(QStringLiteral("Suite.cmp")));
}

TEST(StartParams, ResetRestoresTheSwitchesAStartMaySet)
{
    CStartParameters params;
    // Nine switches are set but eight are reset. /hidecreatefolder is included to show that the
    // reset leaves it alone.
    for (const char *argument : {"/dosearchcase", "/hidechangedepartment", "/hidecreatecase", "/hidesearchcase",
                                 "/hidesearchimage", "/hideopendatabase", "/enduseinsearch",
                                 "/allcasefieldsreadonly", "/hidecreatefolder"})
        params.ProcessParam(QString::fromLatin1(argument));
    params.ResetStartSwitches();
    EXPECT_FALSE(params.searchCase);
    EXPECT_FALSE(params.hideChangeDepartment);
    EXPECT_FALSE(params.hideCreateCase);
    EXPECT_FALSE(params.hideSearchCase);
    EXPECT_FALSE(params.hideSearchImage);
    EXPECT_FALSE(params.hideOpenDatabase);
    // Reset means back to the default, which for this flag is true, not false like the others.
    EXPECT_TRUE(params.useInSearch);
    EXPECT_FALSE(params.allCaseFieldsReadOnly);
    EXPECT_TRUE(params.hideCreateFolder) << "not among the switches a start resets";
}

TEST(StartParams, DatesAreReadInIsoFormAndFrom1900On)
{
    // A date without a time becomes the start of that day in local time. With a time given, that
    // time is kept, and surrounding spaces are dropped.
    EXPECT_EQ(ParseStartDate(QStringLiteral("2024-11-05")), QDate(2024, 11, 5).startOfDay());
    EXPECT_EQ(ParseStartDate(QStringLiteral(" 2024-11-05T14:12:00 ")), QDateTime(QDate(2024, 11, 5), QTime(14, 12)));
    EXPECT_EQ(ParseStartDate(QStringLiteral("1900-01-01")), QDate(1900, 1, 1).startOfDay());
    // The limit is inclusive: 1900-01-01 is accepted and the day before gives a null QDateTime,
    // the same answer as for an impossible month or an empty string.
    EXPECT_TRUE(ParseStartDate(QStringLiteral("1899-12-31")).isNull());
    EXPECT_TRUE(ParseStartDate(QStringLiteral("2024-13-40")).isNull());
    EXPECT_TRUE(ParseStartDate(QString()).isNull());
}

} // namespace
