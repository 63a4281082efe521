// The canned texts every device turns a message index into.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "game/multiplayer/QuickMessages.h"

namespace {

TEST(QuickMessagesTest, EveryIndexGivesTheTextOfTheTable)
{
    // Entry i holds the text of index i - 1, because the first text belongs to index -1: "Ping
    // location..." is entry 0, "Help" is entry 17 and so index 16.
    const char* const inGame[] = {
        "Ping location...", "Hello", "Okay", "No", ":)", ":(", "?", "Nice", "Not good", "Where are you?",
        "Look", "Attack", "Defend", "Move", "Follow me", "Collect gold", "Watch out", "Help", "I'm building",
        "I'm fighting", "I need minerals", "I need gold", "I'm dead", "The barracks...", "Your bot...",
        "Build walls", "Build turrets", "Build mines", "Build lights", "Build farms",
    };
    for (int32_t i = 0; i < 30; ++i)
        EXPECT_EQ(getQuickMessageText(i - 1), inGame[i]) << "index " << i - 1;
    // The second block begins at 30 and carries its own indexes. Some texts occur in both blocks,
    // such as "Hello" at 0 and 30, so a text does not identify its index.
    const struct {
        int32_t index;
        const char* text;
    } later[] = {
        {30, "Hello"},      {31, "Bye"},         {32, ":)"},          {33, ":("},
        {34, "Nice"},       {35, "Friend me"},   {36, "Good game"},   {37, "Tough game"},
        {38, "Bad game..."}, {39, "Play again?"}, {40, "Okay"},        {41, "No"},
    };
    for (const auto& c : later)
        EXPECT_EQ(getQuickMessageText(c.index), c.text) << "index " << c.index;
}

TEST(QuickMessagesTest, IndexesOutsideTheTableAndTheGapHaveNoText)
{
    // 29 lies between the blocks, -2 and 42 just outside the ends. The extreme values would expose
    // a lookup that shifts the index before checking its range.
    for (int32_t index : {29, -2, 42, 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()})
        EXPECT_EQ(getQuickMessageText(index), "") << "index " << index;
}

} // namespace
