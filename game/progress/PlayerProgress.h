#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "velmar/services/Device.h"

// What the player crafted onto one entry of the local catalogue table, kept
// only for entries that differ from a freshly built catalogue.
struct CraftedObjectState {
    int32_t id = -1;
    bool unlocked = true;
    int32_t modSlots = 0;
    // Mod ids in installation order.
    std::vector<int32_t> mods;
};

// What the game reads and writes of the current player's profile. Until
// profiles are stored every player starts as a new one; saving goes through
// a hook that the profile store installs.
struct PlayerProfile {
    // The profile's "name"; empty until a player is selected.
    std::string name;
    int32_t characterLevel = 1;
    int32_t colors[3] = {0x333333, 0x444444, 0x555555};
    // Best completed level by game mode, then by difficulty (0 normal, 1 easier, 2 hard).
    std::map<int32_t, std::map<int32_t, int32_t>> bestLevels;
    // Unlocked achievements by id.
    std::map<int32_t, bool> achievements;
    int32_t experience = 0;
    // Tutorials shown once, by number.
    std::map<int32_t, bool> tutorialsSeen;
    // The "firstPerson" setting: the character stays in first person outside the barracks.
    bool firstPerson = false;
    // How fast a drag turns the view, looking around and while attacking,
    // and whether either axis is turned the other way.
    float screenRotationSpeed = 0.4f;
    float shootRotationSpeed = 0.4f;
    bool inverseX = false;
    bool inverseY = false;
    // The "autoPlaceMoveStick" setting: the move stick appears where the finger lands.
    bool autoPlaceMoveStick = true;
    // Experience the character needs for its next level.
    int32_t nextLevelExperience = 0;
    // The options list binds these (ints as switches or choice indexes);
    // the sound engine's switches and volumes are copied from them.
    int32_t soundEnabled = 1;
    int32_t musicEnabled = 1;
    int32_t vibrateEnabled = 1;
    float soundVolume = 1.0f;
    float musicVolume = 1.0f;
    // 0 low, 1 high; a new profile takes the device's highest allowed.
    int32_t graphicsQuality = deviceMaxGraphicsQuality;
    int32_t shadowQuality = 0;
    int32_t iCloudAutomatic = 0;
    int32_t iPodEnabled = 0;
    // Stored graphics-option values by option key.
    std::map<std::string, std::string> graphicsOptions;
    // Unlocks, slot counts and installed modifications, by catalogue id order.
    std::vector<CraftedObjectState> craftedObjects;
};

PlayerProfile& currentPlayerProfile();
// A new player: level 1, default colours, no progress and no achievements.
void resetCurrentPlayer();
// Makes the named player current: a new profile of that name (profiles are
// not stored yet, so there is nothing of it to load).
void selectPlayer(const std::string& name);

int32_t getPlayerCharacterLevel();

// Experience the local player earns (an enemy's death, for one).
void addPlayerExperience(int32_t points);
// True the first time the tutorial is asked for, which marks it seen; false
// after that, and while a multiplayer game runs unless forced.
bool showTutorialOnce(int32_t tutorial, bool force);
// The seen flag of a tutorial in the current profile (stored as "tutorial<i>").
bool isTutorialSeen(int32_t tutorial);
void markTutorialSeen(int32_t tutorial);
// Where a tutorial that showTutorialOnce marked seen is shown (the run's
// tutorial window installs it); none shows nothing.
void setTutorialPresenter(std::function<void(int32_t)> presenter);

// Keeps the higher of the stored best level and the given one; true when it rose.
bool recordBestLevel(int32_t mode, int32_t difficulty, int32_t level);
// 0 when nothing was recorded.
int32_t getBestLevel(int32_t mode, int32_t difficulty);

// Saves the current profile through the installed hook (none: nothing is
// written), after copying the local catalogue's crafted state into it.
void saveCurrentPlayer();
// The local catalogue table's crafted state copied into the current profile;
// without a local table the profile keeps what it holds.
void recordCraftedObjects();
// The current profile's crafted state put onto the local catalogue table
// (after a profile is loaded). Unknown ids and mods the entry does not allow
// are skipped with an error line; returns how many entries were skipped.
int32_t applyCraftedObjects();
void setPlayerSaveHook(std::function<void(const PlayerProfile&)> hook);
// How many profiles are stored on this device (the profile store sets it).
int32_t getStoredPlayerCount();
void setStoredPlayerCount(int32_t count);

// The stored graphics settings handed to the graphics object.
void applyGraphicsOptions();
void applyGraphicsQuality();
void applyShadowQuality();
// Stores the value among the profile's graphics options and hands it on.
void setStoredGraphicsOption(const std::string& key, const std::string& value);

// How many saves were asked for since the last reset.
int32_t getPlayerSaveCount();
