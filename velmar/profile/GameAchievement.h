#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/engine/core/Object.h"

class EventDispatcher;

// A named goal with a numeric target. It can watch an integer owned elsewhere
// and test it against the target; unlocking records it in the current player,
// raises kAchievementUnlockedEvent, reports it to the game network and shows a
// short message.
class GameAchievement : public Object {
public:
    explicit GameAchievement(int32_t id);

    virtual bool isTracking() const;
    virtual bool isReached() const;
    virtual float getProgress() const;
    virtual void track(int32_t* value);
    virtual void unlock();
    // False at once when already unlocked; otherwise unlocks when
    // checkCondition holds and returns the unlocked flag.
    virtual bool update();
    // Fills the texts and the target for the id.
    virtual void loadInfo();
    virtual bool checkCondition();
    // getProgress while tracking, else 0.
    virtual float getDisplayProgress();

    int32_t* watchedValue = nullptr;
    uint8_t tracking = 0;
    int32_t id = 0;
    int32_t gameLevel = -1;
    int32_t target = -1;  // -1: none
    uint8_t unlocked = 0;
    uint8_t higherIsBetter = 1;  // 0: the watched value must fall to the target
    std::string name;
    std::string idName;  // the game network's identifier
    std::string description;
    std::string iconFile;
    std::string imageFile;
    std::string modelFile;
};

constexpr int32_t kAchievementUnlockedEvent = 512;
// The kind of the top layer's message shown on an unlock.
constexpr int32_t kAchievementMessageKind = 513;

// By id; owns its achievements.
std::map<int32_t, GameAchievement*>& achievementRegistry();
GameAchievement* findAchievement(int32_t id);
// Replaces (and releases) an achievement of the same id.
void registerAchievement(GameAchievement* achievement);
// Releases every registered achievement.
void clearAchievements();
// False for an unregistered id, else its unlocked flag afterwards.
bool unlockAchievement(int32_t id);
// Releases every registered achievement, then lets the game create its own.
void createAchievements();
// Set by the game: creates and registers its achievements.
extern void (*createAchievementsHook)();

// Unlocks carry a DataEvent with "type" = id and the texts.
EventDispatcher& achievementsDispatcher();
// Played on every unlock; empty until the game sets its sound.
std::string& achievementUnlockSound();

// Records an unlock in the current player (its "achievement" + id key). Set by
// the player module; none = the unlock is not stored.
extern void (*achievementUnlockedHook)(int32_t id);

// Reports every unlocked achievement to the game network at 100 percent, when
// the network is supported and signed in, so that offline unlocks reach it.
void reportUnlockedAchievements();
