/*
 * Checks how the names in a step's text are replaced by values, how a variable is set by its name,
 * and how values, leading numbers and versions are converted. Names with "#" are looked up in the
 * steps from the list's current step upwards, while "@" names reach the point counting settings.
 * Replacing passes over omitted steps, but setting a value does not. The fixture's results
 * therefore depend on its row order and current step. A slow model of the rule is compared with
 * the real expansion on random texts.
 */
#include "routine/commands/RoutineVariables.h"

#include "FakeStepServices.h"
#include "ScriptedPromptsGuard.h"
#include "StepTestDriver.h"
#include "libs/util/ModuleVersion.h"
#include "routine/commands/DialogueSteps.h"
#include "routine/commands/JumpSteps.h"
#include "routine/commands/LoopSteps.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

namespace {

// A step that owns a variable and nothing else.
std::unique_ptr<CCmdTrace> variableStep(const QString &name, double value, bool enabled = true)
{
    auto step = std::make_unique<CCmdTrace>();
    step->SetVariableName(name);
    step->SetVariableValue(value);
    step->SetEnabled(enabled);
    return step;
}

// The search goes from the current step at row 7 up to row 0, so of two steps with the same name
// the one further down is met first. Adding or moving a row changes what the tests below expect.
class RoutineVariables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loop = &driver.add<CCmdDo>();                                      // 0
        driver.append(variableStep(QStringLiteral("#RetValue"), 1));       // 1
        driver.append(variableStep(QStringLiteral("#Hidden"), 9, false));  // 2
        driver.append(variableStep(QStringLiteral("#Val"), 2.5));          // 3
        driver.append(variableStep(QStringLiteral("#Neg"), -3));           // 4
        driver.append(variableStep(QStringLiteral("#Three"), 3));          // 5
        driver.append(variableStep(QStringLiteral("#RetValue"), 4, false)); // 6: omitted, so row 1 is seen
        asker = &driver.add<CCmdTrace>();                                  // 7: the current step
        driver.setCurrentStep(7);
        // The counter starts from 0 and is shown plus one, so 2 appears as field 3. The number of
        // fields is shown as it is.
        driver.setFieldCounter(2);
        driver.setNumberOfFields(5);
    }

    QString expand(const QString &text) const { return asker->ReplaceVariables(text); }

    FakeStepServices services;
    StepTestDriver driver;
    // Both point to steps that the driver owns. They are set in SetUp() and are valid as long as
    // the driver is.
    CCmdDo *loop = nullptr;
    CCmdTrace *asker = nullptr;
};

} // namespace

TEST_F(RoutineVariables, ExpansionFollowsTheTokenRules)
{
    // Two counts make #Iterations 2 in the table below.
    loop->CountIteration();
    loop->CountIteration();
    services.shell.patternPositions = 6;
    services.shell.patternCounter = 4;
    // A token runs from "#" to a space, "-", "/", ".", a line end or the end of the text, and a
    // step matches if its name begins with the token, not the other way round. So "#Ret" finds
    // #RetValue, but "#RetValue=1" is one long token that no name begins with, and it becomes -1.
    const std::pair<const char *, const char *> cases[] = {
        {"#A", "-1"},                         // nothing owns a name beginning with #A
        {"#Ret", "1"},                        // a prefix picks the nearest step whose name begins with it
        {"#RetValue = #RetValue", "1 = 1"},
        {"#RetValue=1", "-1"},                // an equals sign does not end a token
        {"#Val", "2.5000"},
        {"#Neg", "-3"},
        {"#Three", "3"},
        {"#Hidden", "-1"},                    // an omitted step's variable is not seen
        {"#Three-#Neg", "3--3"},              // "-" ends a token
        {"Field#CurrentField.jpg", "Field3.jpg"},
        {"%counter%", "3"},                   // the same as #CurrentField
        {"#FieldOfView of #NoOfFields", "3 of 5"},
        {"#Iterations", "2"},                 // the Do step above
        {"#PatternPosition/#NoOfPatternPositions #IsLastPatternPosition", "4/6 0"},
        {"$Yes $OK $Continue", "1 1 1"},
        {"$Cancel $No", "0 0"},
        {"$Redo", "2"},
        {"$Nothing", "0thing"},               // "$No" replaces inside a longer word
        {"$Other", "$Other"},
        {"  #Three  ", "3"},                  // trimmed
        {"@PointCountGridSize", "@PointCountGridSize"},
        {"no variables", "no variables"},
        {"", ""},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(expand(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

// The rule as it is written: pass after pass, the first "#" token replaced everywhere by the nearest
// enabled step's value whose name begins with it, the built-ins everywhere, an unknown token by -1.
// Slow, and plainly right; the expansion must give what it gives.
static QString expandByTheRule(const QString &original, const StepTestDriver &routine, int start)
{
    // Counts the "#" signs that can start a token. One before a space is left out, one at the very
    // end counts: "# a" gives 0 and is returned unchanged, "a#" gives 1.
    const auto counted = [](const QString &text) {
        int count = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            count += text[i] == u'#' && (i + 1 == text.size() || text[i + 1] != u' ');
        return count;
    };
    const auto ends = [](QChar c) { return QStringLiteral(" -/.\n\r").contains(c); };
    QString text = original;
    // Done before the counting, so that %counter% is counted as a reference like any other.
    text.replace(QStringLiteral("%counter%"), QStringLiteral("#CurrentField"));
    int refs = counted(text);
    // Gives the last token an end, without which the search for the end would run past the text.
    // The count was taken before this, so a "#" at the very end is in refs but not in later
    // counts: "#x #" needs one pass more and gives "-1 #". The final trim removes the space.
    text += u' ';
    while (refs > 0 && text.contains(u'#')) {
        const qsizetype first = text.indexOf(u'#');
        qsizetype end = first + 1;
        while (!ends(text[end]))
            ++end;
        const QString token = text.mid(first, end - first);
        // There is no break, but the nearest step still wins: its value has replaced the token
        // everywhere, so later matches find nothing. The replacement also reaches into longer
        // names. With the steps of the test below, "#a #ab" first takes "#a", finds #abc with the
        // value 4 and becomes "4 4b".
        for (int i = start; i >= 0; --i) {
            const CCmdObject *step = routine.GetStepAt(i);
            if (step && step->IsEnabled() && step->GetVariableName().startsWith(token))
                text.replace(token, routinevariables::FormatValue(step->GetVariableValue()));
        }
        // 3 is the field counter of 2, set in the test below, plus one.
        text.replace(QStringLiteral("#FieldOfView"), QStringLiteral("3"));
        text.replace(QStringLiteral("#CurrentField"), QStringLiteral("3"));
        // If the count has not changed, nothing was replaced in this pass. Writing -1 removes the
        // token, and without that the loop would never end.
        if (counted(text) == refs)
            text.replace(token, QStringLiteral("-1"));
        refs = counted(text);
    }
    return text.trimmed();
}

// Random texts of names that are prefixes of each other, built-ins, "#" alone and "#" inside tokens.
TEST(RoutineVariablesRule, TheExpansionGivesWhatThePassesOfTheRuleGive)
{
    FakeStepServices services;
    StepTestDriver driver;
    // Row i has the value i + 1, and row 2, the first #b, is omitted, so "#b" gives 6 from row 5.
    // #Cur is also the beginning of a built-in name: "#Cur #CurrentField" gives "5 5rentField".
    const QStringList names = {QStringLiteral("#a"), QStringLiteral("#ab"), QStringLiteral("#b"),
                               QStringLiteral("#abc"), QStringLiteral("#Cur"), QStringLiteral("#b")};
    for (int i = 0; i < names.size(); ++i)
        driver.append(variableStep(names[i], i + 1, i != 2));
    CCmdTrace &asker = driver.add<CCmdTrace>();
    driver.setCurrentStep(int(names.size()));
    driver.setFieldCounter(2);

    const QStringList pieces = {QStringLiteral("#"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                QStringLiteral(" "), QStringLiteral("-"), QStringLiteral("."), QStringLiteral("x"),
                                QStringLiteral("#CurrentField"), QStringLiteral("#FieldOfView"),
                                QStringLiteral("%counter%"), QStringLiteral("#Cur")};
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    std::mt19937 random(39);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // From 0 to 11 pieces, so the empty text is tried as well.
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            text += pieces[int(random() % pieces.size())];
        // The model starts at row 6, the current step set above. Both must start at the same row
        // to be comparable.
        ASSERT_EQ(asker.ReplaceVariables(text), expandByTheRule(text, driver, int(names.size()))) << text.toStdString();
    }
}

// Ten thousand and one distinct names in one text are all expanded (the passes stopped at ten
// thousand once), and the step list can afford to do so for each row it draws.
TEST(RoutineVariablesRule, ManyDistinctNamesAreAllExpanded)
{
    FakeStepServices services;
    StepTestDriver driver;
    constexpr int count = 10001;
    QStringList tokens;
    QStringList values;
    for (int i = 0; i < count; ++i) {
        // The zeros in front give all names the same length, so none is the beginning of another.
        // Without them "#V1" would find #V10000, the nearest name that begins with it.
        const QString name = QStringLiteral("#V%1").arg(i, 5, 10, QLatin1Char('0'));
        driver.append(variableStep(name, i));
        tokens << name;
        values << QString::number(i);
    }
    CCmdTrace &asker = driver.add<CCmdTrace>();
    driver.setCurrentStep(count);
    EXPECT_EQ(asker.ReplaceVariables(tokens.join(u' ')), values.join(u' '));
}

TEST_F(RoutineVariables, TheListsCurrentStepStartsTheSearchWhoeverAsks)
{
    // From row 3 the step at row 5 is below the current step and not seen.
    driver.setCurrentStep(3);
    EXPECT_EQ(expand(QStringLiteral("#Three")), QStringLiteral("-1"));
    // The search includes the current row itself, as #Val belongs to row 3.
    EXPECT_EQ(expand(QStringLiteral("#Val")), QStringLiteral("2.5000"));
    // A current step beyond the rows starts at the last row.
    driver.setCurrentStep(100);
    EXPECT_EQ(expand(QStringLiteral("#Three")), QStringLiteral("3"));
}

TEST_F(RoutineVariables, PatternNamesWithoutAPatternAndAtItsLastPosition)
{
    // -1 stands for no pattern. The number of positions is then shown as 0 and not as -1, while
    // the counter is still shown as it is.
    services.shell.patternPositions = -1;
    services.shell.patternCounter = 3;
    EXPECT_EQ(expand(QStringLiteral("#NoOfPatternPositions #IsLastPatternPosition #PatternPosition")),
              QStringLiteral("0 0 3"));
    // The position counts from 1, so the last one is reached when the counter equals the number of
    // positions.
    services.shell.patternPositions = 6;
    services.shell.patternCounter = 6;
    EXPECT_EQ(expand(QStringLiteral("#IsLastPatternPosition")), QStringLiteral("1"));
}

TEST(RoutineVariablesIterations, WithoutADoStepAboveTheNameBecomesMinusOne)
{
    FakeStepServices services;
    StepTestDriver driver;
    // The asking step is row 0 and the Do step lies below it, where the search does not go.
    CCmdTrace &first = driver.add<CCmdTrace>();
    driver.add<CCmdDo>();
    driver.setCurrentStep(0);
    EXPECT_EQ(first.ReplaceVariables(QStringLiteral("#Iterations")), QStringLiteral("-1"));
    // A Do step as the first row counts, omitted or not.
    StepTestDriver second;
    CCmdDo &loop = second.add<CCmdDo>();
    // Omitting the Do step does not hide its count here, whereas an omitted step's variable would
    // not be seen.
    loop.SetEnabled(false);
    loop.CountIteration();
    CCmdTrace &asker = second.add<CCmdTrace>();
    second.setCurrentStep(1);
    EXPECT_EQ(asker.ReplaceVariables(QStringLiteral("#Iterations")), QStringLiteral("1"));
}

TEST_F(RoutineVariables, SetVariableFindsTheNearestOwnerOmittedOrNot)
{
    QString error;
    // The same name expands to -1, because expansion passes over the omitted row 2, but setting it
    // succeeds.
    EXPECT_TRUE(asker->SetVariable(QStringLiteral("#Hidden"), 5, error));
    EXPECT_EQ(driver.step(2).GetVariableValue(), 5.0);
    // A prefix: the nearest step whose name begins with it, here the omitted row 6.
    EXPECT_TRUE(asker->SetVariable(QStringLiteral("#Ret"), 8, error));
    EXPECT_EQ(driver.step(6).GetVariableValue(), 8.0);
    // Row 1 has the same name and keeps its value. As expansion skips row 6, "#RetValue" would
    // still give 1 and not the 8 just set.
    EXPECT_EQ(driver.step(1).GetVariableValue(), 1.0);
}

TEST_F(RoutineVariables, SetVariableRefusesNamesNoStepOwnsAndValuesTheSettingsRefuse)
{
    // A reference to the settings that SetVariable changes, read at the end to see what all the
    // cases left there.
    CPointCountingSettings &settings = services.shell.pointCounting;
    struct Case
    {
        const char *name;
        double value;
        bool accepted;
        const char *error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Planes are given from 1 to 16 and stored from 0. The fraction is cut off before the range is
    // checked, so 16.9 counts as 16 and is stored as 15. Names must match in case, and #Iterations
    // can be read in a text but not set, as no step owns it.
    const Case cases[] = {
        {"@PointCountBitPlaneWholeHit", 1, true, ""},
        {"@PointCountBitPlaneWholeHit", 0, false, "Not a valid value for @PointCountBitPlaneWholeHit"},
        {"@PointCountBitPlaneWholeHit", 17, false, "Not a valid value for @PointCountBitPlaneWholeHit"},
        {"@PointCountBitPlaneHalfHit", 16.9, true, ""},
        {"@PointCountGridSize", 7, false, "Not a valid value for @PointCountGridSize"},
        {"@PointCountGridSize", 8, true, ""},
        {"@PointCountGridSize", nan, false, "Not a valid value for @PointCountGridSize"},
        {"@PointCountAutoCountOnStart", 0, true, ""},
        {"@PointCountAutoCountOnStart", 1e20, false, "Not a valid value for @PointCountAutoCountOnStart"},
        {"@pointcountgridsize", 8, false, "Variable '@pointcountgridsize' does not exist"},
        {"Nothing", 1, false, "Variable 'Nothing' does not exist"},
        {"", 1, false, "Variable '' does not exist"},
        // A "#" name no step owns: the value would go nowhere.
        {"#Nope", 1, false, "Variable '#Nope' does not exist"},
        {"#Iterations", 1, false, "Variable '#Iterations' does not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so an accepted value is also shown to leave the error empty.
        QString error;
        EXPECT_EQ(asker->SetVariable(QString::fromUtf8(c.name), c.value, error), c.accepted);
        EXPECT_EQ(error, QString::fromUtf8(c.error));
    }
    // The cases work on the same settings one after the other. Whole hit is still 0, from the
    // accepted 1, so the refused 0 and 17 after it changed nothing.
    EXPECT_EQ(settings.m_nWholeCountBitplaneIndex, 0);
    EXPECT_EQ(settings.m_nHalfCountBitplaneIndex, 15);
    EXPECT_EQ(settings.m_nGridType, 8);
    EXPECT_EQ(settings.m_nAutoEnable, 0);
}

TEST_F(RoutineVariables, VariableNamesRunFromTheLastStepToTheFirstThenThePointCountingNames)
{
    QStringList names;
    EXPECT_TRUE(asker->GetVariableNames(names));
    // #RetValue is listed twice, for row 6 and for row 1, and omitted steps are listed too. The Do
    // step and the asking step add no name.
    EXPECT_EQ(names, (QStringList{QStringLiteral("#RetValue"), QStringLiteral("#Three"), QStringLiteral("#Neg"),
                                  QStringLiteral("#Val"), QStringLiteral("#Hidden"), QStringLiteral("#RetValue"),
                                  QStringLiteral("@PointCountGridSize"), QStringLiteral("@PointCountBitPlaneWholeHit"),
                                  QStringLiteral("@PointCountBitPlaneHalfHit"),
                                  QStringLiteral("@PointCountAutoCountOnStart")}));
}

TEST(RoutineVariableHelpers, ValuesPrintAsWholeNumbersOrWithFourDecimals)
{
    // A whole number prints without decimals only if it fits into an int: 2147483647 does, and
    // 2147483648 is one too many and gets four decimals. -2147483648 is the lowest int and still
    // fits. 1e-5 is not whole, so it prints as 0.0000 and not as 0.
    const std::pair<double, const char *> cases[] = {
        {2.5, "2.5000"}, {-3, "-3"}, {3, "3"}, {0.0, "0"}, {-0.0, "0"}, {2147483647.0, "2147483647"},
        {2147483648.0, "2147483648.0000"}, {-2147483648.0, "-2147483648"}, {1e-5, "0.0000"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(routinevariables::FormatValue(value), QString::fromLatin1(text)) << value;
    // No number at all is printed, not converted.
    EXPECT_TRUE(routinevariables::FormatValue(std::numeric_limits<double>::quiet_NaN()).contains(QStringLiteral("nan")));
}

TEST(RoutineVariableHelpers, LeadingNumbers)
{
    const std::pair<const char *, int> integers[] = {
        {"2.5000", 2}, {"abc", 0}, {"  -7x", -7}, {"+4", 4}, {"Line 5", 0}, {"99999999999", INT_MAX}, {"", 0},
    };
    for (const auto &[text, value] : integers)
        EXPECT_EQ(routinevariables::LeadingInteger(QString::fromLatin1(text)), value) << text;
    // An exponent belongs to the number, so " -1e3x" is read up to the x and gives -1000.
    const std::pair<const char *, double> doubles[] = {{"2.5", 2.5}, {" -1e3x", -1000.0}, {"x1", 0.0}, {"", 0.0}};
    for (const auto &[text, value] : doubles)
        EXPECT_EQ(routinevariables::LeadingDouble(QString::fromLatin1(text)), value) << text;
}

TEST(RoutineVariableHelpers, VersionText)
{
    CModuleVersion version;
    // Each value holds two numbers of 16 bits, the first in the upper half: 12 and 4 give "12.4".
    version.m_productVersionMS = 12u << 16 | 4u;
    version.m_productVersionLS = 0;
    version.m_fileVersionMS = 12u << 16 | 4u;
    version.m_fileVersionLS = 5113;
    EXPECT_EQ(routinevariables::VersionText(&version), QStringLiteral("12.4"));
    // The upper half of this value becomes the "r" suffix, here 3. The lower half, 5113, is not
    // shown, and with an upper half of 0, as before, the suffix is left out.
    version.m_fileVersionLS = 3u << 16 | 5113u;
    EXPECT_EQ(routinevariables::VersionText(&version), QStringLiteral("12.4r3"));
    EXPECT_EQ(routinevariables::VersionText(nullptr), QStringLiteral("Unknown"));

    // The program's own: the project's version.
    CModuleVersion program;
    // Asserted because the expected text below is built from what this call reads.
    ASSERT_TRUE(program.GetFileVersionInfo());
    const QString expected = routinevariables::VersionText(&program);
    // The step belongs to no list here, so $Version needs neither a driver nor services. It is
    // also replaced directly after a letter.
    EXPECT_EQ(CCmdTrace().ReplaceVariables(QStringLiteral("v$Version")), QStringLiteral("v") + expected);
    EXPECT_TRUE(expected.contains(QLatin1Char('.')));
}
