/*
 * Looks up a quick message's text in a fixed table, where the slot is the index plus one because
 * indexes start at -1.
 */
#include "game/multiplayer/QuickMessages.h"

#include <array>

namespace {

// Indexes -1 to 28 are the in-game set, 30 to 41 the end-of-game set.
constexpr int32_t kFirstIndex = -1;
constexpr std::array<const char*, 43> kTexts = {
    "Ping location...", "Hello", "Okay", "No", ":)", ":(", "?", "Nice", "Not good", "Where are you?", "Look",
    "Attack", "Defend", "Move", "Follow me", "Collect gold", "Watch out", "Help", "I'm building", "I'm fighting",
    "I need minerals", "I need gold", "I'm dead", "The barracks...", "Your bot...", "Build walls", "Build turrets",
    "Build mines", "Build lights", "Build farms", "", "Hello", "Bye", ":)", ":(", "Nice", "Friend me", "Good game",
    "Tough game", "Bad game...", "Play again?", "Okay", "No",
};

}  // namespace

std::string getQuickMessageText(int32_t index)
{
    // Widened first, as 2147483647 plus one would overflow 32 bits. Index 29 lands on the empty
    // entry between the sets, so it reads like an unknown index.
    const int64_t slot = static_cast<int64_t>(index) - kFirstIndex;
    if (slot < 0 || slot >= static_cast<int64_t>(kTexts.size()))
        return "";
    return kTexts[static_cast<size_t>(slot)];
}
