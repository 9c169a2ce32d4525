// The registry of the image filters: one registration per command and per step class, registrations
// that are whole, and what is made of them made for every one, whenever it registers.
#include "libs/imaging/FilterRegistry.h"

#include "libs/imaging/ImageInfo.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using filterregistry::Filter;
using filterregistry::Parameter;

// A registration mistake shows here, not as a dialog that clamps a default or a check that enables
// nothing: every default lies in its range, every key is the filter's once, every choice default is
// offered, and every radio pair has two texts and is enabled by a check box of its filter.
TEST(FilterRegistry, EveryRegistrationIsWhole)
{
    ASSERT_GE(filterregistry::Filters().size(), 30u);
    std::set<int> commands;
    std::set<std::string> stepClasses;
    for (const Filter *filter : filterregistry::Filters()) {
        SCOPED_TRACE(filter->stepClass ? filter->stepClass : std::to_string(filter->command));
        EXPECT_TRUE(filter->command != 0 || filter->stepClass) << "neither a command nor a step";
        EXPECT_TRUE(filter->command == 0 || commands.insert(filter->command).second);
        EXPECT_TRUE(!filter->stepClass || stepClasses.insert(filter->stepClass).second);
        EXPECT_TRUE(!filter->stepClass || filter->stepName);
        EXPECT_TRUE(filter->apply);
        EXPECT_EQ(filter->parameters.empty(), filter->dialog.objectName == nullptr);
        std::set<std::string> keys;
        for (const Parameter &parameter : filter->parameters) {
            SCOPED_TRACE(parameter.key);
            EXPECT_TRUE(keys.insert(parameter.key).second);
            EXPECT_NE(parameter.label, nullptr);
            switch (parameter.kind) {
            case Parameter::Kind::Slider:
                EXPECT_LE(parameter.minimum, parameter.maximum);
                EXPECT_EQ(filterregistry::HeldToRange(parameter, parameter.defaultValue), parameter.defaultValue);
                if (parameter.profileKey) {
                    EXPECT_EQ(filterregistry::HeldToRange(parameter, parameter.profileDefault), parameter.profileDefault);
                }
                break;
            case Parameter::Kind::Choice:
                EXPECT_TRUE(parameter.choices.contains(QString::fromUtf8(parameter.defaultText)));
                break;
            case Parameter::Kind::Check:
                EXPECT_TRUE(parameter.defaultValue == 0 || parameter.defaultValue == 1);
                break;
            case Parameter::Kind::RadioPair:
                EXPECT_EQ(parameter.options.size(), 2);
                if (parameter.enabledBy) {
                    bool byCheck = false;
                    for (const Parameter &other : filter->parameters)
                        byCheck |= qstrcmp(other.key, parameter.enabledBy) == 0 && other.kind == Parameter::Kind::Check;
                    EXPECT_TRUE(byCheck) << parameter.enabledBy;
                }
                break;
            }
        }
        EXPECT_EQ(filterregistry::DefaultValues(*filter).size(), filter->parameters.size());
    }
}

TEST(FilterRegistry, ACommandOrStepClassIsRegisteredOnceAndLaterRegistrationsAreSeen)
{
    // Static: the registry keeps the listener for the life of the process.
    static std::vector<std::string> seen;
    const std::size_t before = filterregistry::Filters().size();
    filterregistry::ForEach([](const Filter &filter) {
        if (filter.stepClass)
            seen.emplace_back(filter.stepClass);
    });
    EXPECT_FALSE(seen.empty()) << "the filters registered so far";
    seen.clear();

    const auto apply = [](CImageInfo &, const filterregistry::Values &) { return 1; };
    filterregistry::Register(Filter{.stepClass = "CRegistryTestStep", .stepName = "Test", .apply = apply});
    EXPECT_EQ(seen, std::vector<std::string>{"CRegistryTestStep"}) << "a filter registered later";
    EXPECT_NE(filterregistry::ForStepClass("CRegistryTestStep"), nullptr);
    // The same step class, or a command that has its filter, is refused.
    filterregistry::Register(Filter{.stepClass = "CRegistryTestStep", .stepName = "Other", .apply = apply});
    const int command = filterregistry::Filters().front()->command;
    ASSERT_NE(command, 0);
    filterregistry::Register(Filter{.command = command, .apply = apply});
    EXPECT_EQ(filterregistry::Filters().size(), before + 1);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_STREQ(filterregistry::ForStepClass("CRegistryTestStep")->stepName, "Test");
}
