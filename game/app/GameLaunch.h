#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A game the program starts at once, past the menu: filled from the command
// line before the application is made, read when the main menu would open.
struct GameLaunch {
    // The game mode of the new single game; -1: none, the menu opens.
    int32_t startMode = -1;
    // The synchronised generator's seed; none: seeded from the clock.
    std::optional<int32_t> seed;
    // The terrain type of the generated world; -1: the game set-up's own.
    int32_t terrainType = -1;
    // The name of a local saved game to load instead; empty: none.
    std::string savedGameName;
    // The profile selected once the content is loaded; empty: "player".
    std::string playerName;

    bool isSet() const { return startMode >= 0 || !savedGameName.empty(); }
};

// The program's start option; startMode -1 unless the command line set it.
extern GameLaunch gameLaunch;
