#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "velmar/profile/Profile.h"

class DataCollection;
class GameCurrencyAmount;
class IGameNetwork;

// The generic game profile: a Profile that also keeps the achievements'
// unlocked flags ("achievement" + id) and the currencies' global amounts
// ("currency" + name) in the player's section, reports unlocked achievements
// after a game-network login and tells the tutorial window which tutorial
// is first shown.
class GamePlayer : public Profile {
public:
    GamePlayer();
    ~GamePlayer() override;

    virtual void saveAchievements();
    virtual void loadAchievements();
    virtual void setAchievementUnlocked(int32_t id);
    // A negative group means every group.
    virtual void resetCurrencies(int32_t group);
    virtual void loadCurrencies(int32_t group);
    virtual void saveCurrencies(int32_t group);
    virtual void addCurrency(const std::string& name, int32_t n);
    virtual bool spendCurrency(const std::string& name, int32_t n);
    virtual bool spendAmount(const GameCurrencyAmount& amount);

    void resetTutorials(int32_t count) override;
    void resetTutorialRange(int32_t first, int32_t end) override;
    bool checkTutorial(int32_t tutorial, bool force) override;
    void save() override;
    bool load() override;

    // Game-network event 12: unlocked achievements go to the game centre.
    void onLoggedIn(Event* event = nullptr);

protected:
    // Every registered achievement's unlocked flag cleared.
    void clearAchievementFlags();

private:
    // The game network whose login event this player listens to; nulled when it dies.
    IGameNetwork* listenedNetwork = nullptr;
};

// Told which tutorial checkTutorial shows first; none installed: nothing.
void setTutorialWindowHook(std::function<void(int32_t)> hook);

// The objects whose properties the generic save and load keep under
// "level" + i, in collection order (the game places none there).
DataCollection& levelObjects();
std::vector<Object*> getLevelObjects();
void resetLevelObjects();
void releaseLevelObjects();
