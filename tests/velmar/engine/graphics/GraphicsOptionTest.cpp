/*
 * Checks one GraphicsOption by itself, without a graphics front: how choices are numbered, how the
 * default and the selection depend on each other, and when `changed` is raised. Building an option
 * raises the flag too, so tests that examine it clear it just before the step in question.
 */
#include <gtest/gtest.h>

#include "velmar/engine/graphics/GraphicsOption.h"

namespace {

// Values match indices, so index 2 is "High" with value "2". Returns its argument so that
// setDefaultChoice can be chained; the option stays the caller's.
GraphicsOption& threeChoices(GraphicsOption& option)
{
    option.addChoice("Off", "0");
    option.addChoice("Low", "1");
    option.addChoice("High", "2");
    return option;
}

TEST(GraphicsOption, ChoicesAreNumberedInTheOrderAdded)
{
    GraphicsOption option("shadows_mode", "Shadow Mode");
    EXPECT_TRUE(option.visible);
    EXPECT_TRUE(option.changed) << "a new option is applied by the first applyOptions";
    EXPECT_EQ(option.getCurrentChoice(), nullptr);
    option.addChoice("On", "1");
    // A disabled choice takes the next index like any other, here 1, and differs by carrying a
    // message.
    const GraphicsOptionChoice* off = option.addDisabledChoice("Off", "0", "Your device does not support shadows.");
    EXPECT_EQ(off->index, 1);
    EXPECT_EQ(off->message, "Your device does not support shadows.");
    EXPECT_TRUE(option.getChoices()[0]->message.empty());
}

TEST(GraphicsOption, DefaultIndexOutOfRangeMeansTheLastChoice)
{
    // With three choices the valid indices are 0 to 2. The cases are far past the end, just past
    // it and negative, and each gives index 2.
    for (int index : {9, 3, -1}) {
        GraphicsOption option("reflections", "Reflections");
        threeChoices(option);
        option.changed = false;
        option.setDefaultChoice(index);
        EXPECT_EQ(option.getDefaultChoice()->label, "High") << index;
        EXPECT_TRUE(option.getDefaultChoice()->isDefault);
        EXPECT_EQ(option.getSelectedChoice(), option.getDefaultChoice()) << "no selection yet: the default is taken";
        EXPECT_TRUE(option.changed);
    }
}

TEST(GraphicsOption, ASelectionOtherThanTheDefaultSurvivesANewDefault)
{
    GraphicsOption option("reflections", "Reflections");
    threeChoices(option).setDefaultChoice(2);
    // Moves the selection off the default, so the new default below must leave both the selection
    // and `changed` alone.
    option.selectValue("1");
    option.changed = false;
    option.setDefaultChoice(0);
    EXPECT_EQ(option.getCurrentChoice()->value, "1");
    EXPECT_FALSE(option.changed);
    EXPECT_FALSE(option.getChoices()[2]->isDefault);
    EXPECT_TRUE(option.getChoices()[0]->isDefault);

    // A selection that was the default follows the new default.
    option.selectValue("0");
    // Index 0 is both default and selection at this point, so moving the default to 1 takes the
    // selection along.
    option.setDefaultChoice(1);
    EXPECT_EQ(option.getCurrentChoice()->value, "1");
}

TEST(GraphicsOption, SelectingByValue)
{
    // `expected` and `changed` describe the state after selecting `text`. An unknown text falls
    // back to the default: from "1", the text "7" gives "2" and a change, but with the default
    // already selected the same text changes nothing.
    struct Case {
        const char* start;  // selected before (nullptr: the default)
        const char* text;
        const char* expected;
        bool changed;
    };
    const Case cases[] = {
        {nullptr, "2", "2", false},  // already current
        {nullptr, "1", "1", true},
        {"1", "1", "1", false},
        {"1", "7", "2", true},      // unknown: the default
        {nullptr, "7", "2", false}, // unknown while the default is selected
        {"1", "", "2", true},       // empty: the default
        {"1", "1 ", "2", true},     // byte for byte
    };
    for (const Case& c : cases) {
        GraphicsOption option("reflections", "Reflections");
        threeChoices(option).setDefaultChoice(2);
        if (c.start != nullptr)
            option.selectValue(c.start);
        // setDefaultChoice and the starting selection raise the flag as well; clearing it here
        // leaves only the effect of `text`.
        option.changed = false;
        option.selectValue(c.text);
        EXPECT_EQ(option.getCurrentChoice()->value, c.expected) << "'" << c.text << "'";
        EXPECT_EQ(option.changed, c.changed) << "'" << c.text << "'";
    }
}

}  // namespace
