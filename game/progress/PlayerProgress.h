#pragma once
// What the game reads and writes of the current player: the game's bound
// settings (the Player's properties), the character's level, and the
// profile's free functions for everything else.
#include <cstdint>
#include <string>

#include "velmar/profile/Profile.h"

// The game's bound setting variables; the current Player's properties are
// bound to these fields.
struct PlayerProfile {
    int32_t characterLevel = 1;
    // "characterExperience"
    int32_t experience = 0;
    // "characterColor1" to "characterColor3"
    int32_t colors[3] = {0xFF0000, 0x444444, 0x555555};
    // The move stick appears where the finger lands.
    int32_t autoPlaceMoveStick = 1;
    // How fast a drag turns the view, looking around and while attacking,
    // and whether either axis is turned the other way.
    float screenRotationSpeed = 0.4f;
    float shootRotationSpeed = 0.35f;
    int32_t inverseX = 0;
    int32_t inverseY = 0;
    // The character stays in first person outside the barracks.
    int32_t firstPerson = 1;
    // The world layer's detail switch.
    int32_t graphics = 0;
    // Experience the character needs for its next level (not stored).
    int32_t nextLevelExperience = 0;
};

PlayerProfile& currentPlayerProfile();
// A new Player becomes the current profile with no player selected, so every
// setting, the crafting currencies, the achievements and the catalogue are
// back at their defaults (the guest's state, which is never stored).
void resetCurrentPlayer();

int32_t getPlayerCharacterLevel();
// Experience the local player earns (an enemy's death, for one).
void addPlayerExperience(int32_t points);

// Keeps the higher of the mode's best level on that difficulty and the given
// one; true when it rose.
bool recordBestLevel(int32_t mode, int32_t difficulty, int32_t level);
// 0 when nothing was recorded.
int32_t getBestLevel(int32_t mode, int32_t difficulty);

// How many profiles are stored on this device.
int32_t getStoredPlayerCount();

// How many times the Player was asked to save since the last reset.
int32_t getPlayerSaveCount();
void countPlayerSave();
