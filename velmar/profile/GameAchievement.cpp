/*
 * Holds achievements by id in a registry, tests them against watched values and announces each
 * unlock. An achievement borrows a pointer to an integer through track; update compares it with
 * the target and calls unlock, which runs the hook, the event, the network report, the sound and
 * the message in that order. createAchievements empties the registry before its hook runs, so that
 * the hook can register a new set.
 */
#include "velmar/profile/GameAchievement.h"

#include <algorithm>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr int32_t kTestAchievementId = 12908;
constexpr float kUnlockMessageSeconds = 2.0f;

IGameNetwork* gameNetwork()
{
    return currentGameNetwork != nullptr ? currentGameNetwork : getGameNetwork();
}

} // namespace

void (*createAchievementsHook)() = nullptr;
void (*achievementUnlockedHook)(int32_t id) = nullptr;

GameAchievement::GameAchievement(int32_t achievementId) : id(achievementId)
{
    className = "GameAchievement";
    // Runs after the id is set, since it reads it. A derived class's own loadInfo is not reached
    // while the base is being constructed.
    GameAchievement::loadInfo();
    bindIntProperty("gameLevel", &gameLevel, gameLevel, false, false);
}

bool GameAchievement::isTracking() const
{
    // A target of -1 means there is none, so -1 cannot itself be a goal.
    return target != -1 && tracking != 0;
}

bool GameAchievement::isReached() const
{
    if (!isTracking() || watchedValue == nullptr)
        return false;
    // Equality counts as reached both ways. Where lower is better, a target of 60 is reached at 60
    // or 55 but not at 61.
    return higherIsBetter != 0 ? *watchedValue >= target : target >= *watchedValue;
}

float GameAchievement::getProgress() const
{
    if (!isTracking() || watchedValue == nullptr)
        return 0.0f;
    // Where higher is better, 30 towards a target of 120 gives 0.25. Where lower is better the
    // ratio is turned over, so 80 against a target of 60 gives 0.75.
    const float watched = static_cast<float>(*watchedValue);
    const float goal = static_cast<float>(target);
    // A zero divisor reads as reached rather than as infinity or NaN.
    if (higherIsBetter != 0)
        return goal == 0.0f ? 1.0f : std::min(watched / goal, 1.0f);
    return watched == 0.0f ? 1.0f : std::min(goal / watched, 1.0f);
}

void GameAchievement::track(int32_t* value)
{
    // Only the pointer is kept, so the value must outlive its use by this achievement.
    watchedValue = value;
    tracking = 1;
}

void GameAchievement::unlock()
{
    if (unlocked != 0)
        return;
    // Set before the hook and the listeners run, so an unlock that one of them triggers for the
    // same achievement returns at once.
    unlocked = 1;
    if (achievementUnlockedHook != nullptr)
        achievementUnlockedHook(id);

    DataEvent event(kAchievementUnlockedEvent);
    event.intValues["type"] = id;
    event.stringValues["idName"] = idName;
    event.stringValues["name"] = name;
    event.stringValues["description"] = description;
    event.stringValues["iconFile"] = iconFile;
    event.stringValues["imageFile"] = imageFile;
    event.stringValues["modelFile"] = modelFile;
    achievementsDispatcher().dispatchEventObject(&event);

    gameNetwork()->reportAchievement(idName, 100.0f);
    if (!achievementUnlockSound().empty())
        playSound(achievementUnlockSound());
    // Nothing is shown without a top layer.
    showMessage("Achievement Unlocked: " + name, kAchievementMessageKind, kUnlockMessageSeconds);
}

bool GameAchievement::update()
{
    // True only from the call that unlocks, so a caller polling this sees each unlock once.
    if (unlocked != 0)
        return false;
    if (checkCondition())
        unlock();
    return unlocked != 0;
}

void GameAchievement::loadInfo()
{
    if (id != kTestAchievementId)
        return;
    name = "test";
    idName = "TEST_ACHIEVEMENT";
    description = "this is a test";
}

bool GameAchievement::checkCondition()
{
    return isTracking() && isReached();
}

float GameAchievement::getDisplayProgress()
{
    return isTracking() ? getProgress() : 0.0f;
}

std::map<int32_t, GameAchievement*>& achievementRegistry()
{
    static auto* registry = new std::map<int32_t, GameAchievement*>();
    return *registry;
}

GameAchievement* findAchievement(int32_t id)
{
    const auto& registry = achievementRegistry();
    const auto found = registry.find(id);
    return found == registry.end() ? nullptr : found->second;
}

void registerAchievement(GameAchievement* achievement)
{
    if (achievement == nullptr)
        return;
    // The id is the key, so it must be final before registration. The registry takes the
    // achievement over and releases it when it is replaced or cleared.
    GameAchievement*& slot = achievementRegistry()[achievement->id];
    // Registering the same object twice must not release it, as the slot would then keep a dead
    // pointer.
    if (slot != nullptr && slot != achievement)
        slot->release(1);
    slot = achievement;
}

void clearAchievements()
{
    auto& registry = achievementRegistry();
    for (auto& [id, achievement] : registry)
        achievement->release(1);
    registry.clear();
}

bool unlockAchievement(int32_t id)
{
    GameAchievement* achievement = findAchievement(id);
    if (achievement == nullptr)
        return false;
    // Unlocks without testing the condition. The answer is also true when the achievement was
    // unlocked before.
    achievement->unlock();
    return achievement->unlocked != 0;
}

void createAchievements()
{
    // The unlocked flags go with the old objects and have to be restored on the new ones.
    clearAchievements();
    if (createAchievementsHook != nullptr)
        createAchievementsHook();
}

EventDispatcher& achievementsDispatcher()
{
    static auto* dispatcher = new EventDispatcher();
    return *dispatcher;
}

std::string& achievementUnlockSound()
{
    static auto* sound = new std::string();
    return *sound;
}

void reportUnlockedAchievements()
{
    IGameNetwork* network = gameNetwork();
    // Achievements unlocked while logged out can be reported by calling this after login; those
    // reported before are sent again.
    if (!network->isSupported() || !network->isLoggedIn(false))
        return;
    for (const auto& [id, achievement] : achievementRegistry())
        if (achievement->unlocked != 0)
            network->reportAchievement(achievement->idName, 100.0f);
}
