// The registry of the image filters: one registration per command and per step class, registrations
// that are whole, and what is made of them made for every one, whenever it registers.
#include "libs/imaging/FilterRegistry.h"

#include "libs/imaging/FilterParameterObjects.h"
#include "libs/imaging/ImageInfo.h"
#include "resources/CommandIds.h"
#include "resources/StringIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using filterregistry::Filter;
using filterregistry::Parameter;

// A registration mistake shows here, not as a dialog that clamps a default or a check that enables
// nothing: every parameter is a field of the filter's value object (whose defaults lie in the
// parameters' ranges), every key is the filter's once, every choice default is offered, every radio
// pair has two texts and is enabled by a check box of its filter, and every menu text is written as
// the menus' are.
TEST(FilterRegistry, EveryRegistrationIsWhole)
{
    ASSERT_GE(filterregistry::Filters().size(), 30u);
    std::set<int> commands;
    std::set<std::string> stepClasses;
    for (const Filter *filter : filterregistry::Filters()) {
        SCOPED_TRACE(filter->step.className ? filter->step.className : std::to_string(filter->menu.command));
        EXPECT_TRUE(filter->menu.command != 0 || filter->step.className) << "neither a command nor a step";
        EXPECT_TRUE(filter->menu.command == 0 || commands.insert(filter->menu.command).second);
        EXPECT_EQ(filter->menu.command != 0, filter->menu.place == registration::MenuPlace::ImageFilters);
        if (filter->menu.command != 0) {
            const QString text = registration::MenuText(filter->menu);
            EXPECT_EQ(text.count(QLatin1Char('&')), 1) << "one letter chooses it";
            EXPECT_EQ(text.endsWith(QLatin1String("...")), !filter->parameters.empty()) << "\"...\": a dialog";
        }
        EXPECT_TRUE(!filter->step.className || stepClasses.insert(filter->step.className).second);
        EXPECT_TRUE(!filter->step.className || !registration::StepName(filter->step).isEmpty());
        EXPECT_TRUE(filter->apply);
        EXPECT_EQ(filter->parameters.empty(), filter->dialog.objectName == nullptr);
        EXPECT_EQ(filter->parameters.empty(), filter->values.make == nullptr);
        const std::unique_ptr<platform::Serializable> object = filterregistry::MakeValueObject(*filter);
        filterregistry::FieldRefs refs;
        if (object)
            filter->values.listRefs(*object, refs);
        const filterregistry::Values defaults = filterregistry::DefaultValues(*filter);
        ASSERT_EQ(defaults.size(), filter->parameters.size());
        std::set<std::string> keys;
        for (std::size_t i = 0; i < filter->parameters.size(); ++i) {
            const Parameter &parameter = filter->parameters[i];
            SCOPED_TRACE(parameter.key);
            EXPECT_TRUE(keys.insert(parameter.key).second);
            EXPECT_NE(parameter.label, nullptr);
            const bool text = parameter.kind == Parameter::Kind::ChoiceText;
            EXPECT_NE(text ? static_cast<void *>(refs.text(parameter.key)) : refs.number(parameter.key), nullptr)
                << "a field of the value object";
            switch (parameter.kind) {
            case Parameter::Kind::Integer:
                EXPECT_LE(parameter.minimum, parameter.maximum);
                EXPECT_EQ(filterregistry::HeldToRange(parameter, defaults[i].number), defaults[i].number);
                if (parameter.profileKey) {
                    EXPECT_EQ(filterregistry::HeldToRange(parameter, parameter.profileDefault), parameter.profileDefault);
                }
                break;
            case Parameter::Kind::ChoiceText:
                EXPECT_TRUE(parameter.choices.contains(defaults[i].text));
                break;
            case Parameter::Kind::Check:
                EXPECT_TRUE(defaults[i].number == 0 || defaults[i].number == 1);
                break;
            case Parameter::Kind::RadioPair:
                EXPECT_EQ(parameter.options.size(), 2);
                EXPECT_TRUE(defaults[i].number == 0 || defaults[i].number == 1);
                if (parameter.enabledBy) {
                    bool byCheck = false;
                    for (const Parameter &other : filter->parameters)
                        byCheck |= qstrcmp(other.key, parameter.enabledBy) == 0 && other.kind == Parameter::Kind::Check;
                    EXPECT_TRUE(byCheck) << parameter.enabledBy;
                }
                break;
            case Parameter::Kind::Real:
            case Parameter::Kind::Choice:
            case Parameter::Kind::Plane: ADD_FAILURE() << "no filter dialog offers this kind"; break;
            }
        }
    }
}

// The value objects are the carriers: their record and defaults are a step's, through them.
TEST(FilterRegistry, ValuesGoThroughTheValueObject)
{
    const Filter *sharpen = filterregistry::ForStepClass("CCmdSharpen");
    ASSERT_NE(sharpen, nullptr);
    CSharpenObject object;
    EXPECT_EQ(filterregistry::ValuesOf(*sharpen, object).number("amount"), 200);
    filterregistry::Values values = filterregistry::ValuesOf(*sharpen, object);
    values.setNumber("radius", 33);
    filterregistry::SetValues(*sharpen, object, values);
    EXPECT_EQ(object.radius, 33);
    EXPECT_EQ(object.amount, 200);

    const Filter *median = filterregistry::ForCommand(ID_FILTER_MEDIAN);
    ASSERT_NE(median, nullptr);
    CNbrCyclesObject cycles;
    filterregistry::SetCaption(*median, cycles, registration::MenuCaption(median->menu));
    EXPECT_EQ(cycles.caption, QStringLiteral("Median"));
    EXPECT_EQ(filterregistry::ValuesOf(*median, cycles).size(), 1u) << "the caption is no parameter";
    filterregistry::SetCaption(*sharpen, object, QStringLiteral("ignored")); // no caption: nothing happens
}

TEST(FilterRegistry, ACommandOrStepClassIsRegisteredOnceAndLaterRegistrationsAreSeen)
{
    // Static: the registry keeps the listener for the life of the process.
    static std::vector<std::string> seen;
    const std::size_t before = filterregistry::Filters().size();
    filterregistry::ForEach([](const Filter &filter) {
        if (filter.step.className)
            seen.emplace_back(filter.step.className);
    });
    EXPECT_FALSE(seen.empty()) << "the filters registered so far";
    seen.clear();

    const auto apply = [](CImageInfo &, const filterregistry::Values &) { return 1; };
    filterregistry::Register(Filter{.step = {.className = "CRegistryTestStep", .name = "Test"}, .apply = apply});
    EXPECT_EQ(seen, std::vector<std::string>{"CRegistryTestStep"}) << "a filter registered later";
    EXPECT_NE(filterregistry::ForStepClass("CRegistryTestStep"), nullptr);
    // The same step class, or a command that has its filter, is refused.
    filterregistry::Register(Filter{.step = {.className = "CRegistryTestStep", .name = "Other"}, .apply = apply});
    const int command = filterregistry::Filters().front()->menu.command;
    ASSERT_NE(command, 0);
    filterregistry::Register(Filter{.menu = {.command = command}, .apply = apply});
    EXPECT_EQ(filterregistry::Filters().size(), before + 1);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_STREQ(filterregistry::ForStepClass("CRegistryTestStep")->step.name, "Test");
}

// A registration names its texts by their string ids, as every text of the menus and the palette is
// kept; a literal stands only where a text has no id. The expected texts are the string table's lines.
TEST(FilterRegistry, RegistrationTextsAreTheStringTablesByIdElseTheirLiteral)
{
    using registration::Menu;
    const struct
    {
        const char *what;
        Menu menu;
        const char *text;
        const char *caption;
    } menus[] = {
        {"a filter's text keeps its \"...\"", {.textId = IDS_FILTER_MEDIAN, .captionId = IDS_CYCLES_MEDIAN}, "&Median...", "Median"},
        {"a plain text", {.textId = IDS_FILTER_GRAYSCALE}, "&Grayscale", "Grayscale"},
        {"a bitplane operator's gets it", {.textId = IDS_BITPLANE_DELTA_THIN, .dotsAdded = true}, "&Delta thin...", "Delta thin"},
        {"no id: the literal", {.text = "&Probe..."}, "&Probe...", "Probe"},
    };
    for (const auto &row : menus) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(registration::MenuText(row.menu), QString::fromUtf8(row.text));
        EXPECT_EQ(registration::MenuCaption(row.menu), QString::fromUtf8(row.caption));
    }
    EXPECT_EQ(registration::StepName({.nameId = IDS_BITPLANE_STEP_THICK}), QStringLiteral("Thick"));
    EXPECT_EQ(registration::StepName({.name = "Medium"}), QStringLiteral("Medium"));
    EXPECT_EQ(registration::DialogTitle({.title = "Number of cycles"}), QStringLiteral("Number of cycles"));
    EXPECT_EQ(registration::DialogTitle({.titleId = IDS_CYCLES_SMOOTH_VERTICAL}), QStringLiteral("Smooth vertical"));

    // The registered commands show their table's texts.
    EXPECT_EQ(registration::MenuText(filterregistry::ForCommand(ID_SHARPEN)->menu), QStringLiteral("&Sharpen..."));
    EXPECT_EQ(registration::MenuCaption(filterregistry::ForCommand(ID_FILTER_SMOOTH_HORIZONTAL)->menu),
              QStringLiteral("Smooth horizontal"));
}
