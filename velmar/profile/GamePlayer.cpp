/*
 * Stores and restores a player's progress as separate keys in that player's data section, beside
 * one string of profile properties. save writes the parts inside one batch; load first resets the
 * state, so a player without data keeps the defaults, then reads the parts back and applies the
 * audio and cloud settings. Unlocks made elsewhere reach the current player through a hook. Adding
 * or spending goes through the wallet functions and is followed by a save of the currency amounts.
 */
#include "velmar/profile/GamePlayer.h"

#include "velmar/engine/core/DataCollection.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameAchievement.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr char kDataKey[] = "data";

std::function<void(int32_t)>& tutorialWindowHook()
{
    // Created on first use and never deleted, so it can be used whatever the order of static
    // construction and destruction.
    static std::function<void(int32_t)>* hook = new std::function<void(int32_t)>();
    return *hook;
}

std::string achievementKey(int32_t id)
{
    return "achievement" + std::to_string(id);
}

std::string currencyKey(const std::string& name)
{
    return "currency" + name;
}

std::string levelKey(size_t i)
{
    return "level" + std::to_string(i);
}

// The current player's section; writes into the empty player's are ignored.
std::string section()
{
    return playerSectionName(std::string());
}

// Registered currencies of the group in registration order; every one for a
// negative group.
std::vector<GameCurrency*> currenciesOf(int32_t group)
{
    std::vector<GameCurrency*> found;
    for (const std::string& name : getCurrencyOrder()) {
        GameCurrency* currency = getCurrency(name);
        if (currency && (group < 0 || currency->group == group))
            found.push_back(currency);
    }
    return found;
}

// Achievement ids 0 .. registry size - 1, as the flags are stored.
template <class F>
void forEachAchievement(F&& visit)
{
    // Ids are expected to run from 0 without gaps: three achievements are visited as 0, 1 and 2.
    // An id with nothing registered is passed over.
    const int32_t count = static_cast<int32_t>(achievementRegistry().size());
    for (int32_t id = 0; id < count; ++id)
        if (GameAchievement* achievement = findAchievement(id))
            visit(id, *achievement);
}

// An unlock anywhere is recorded by the current game player.
void recordUnlock(int32_t id)
{
    // With no current player, or one that is a plain Profile, the cast gives null and nothing is
    // recorded.
    if (auto* player = dynamic_cast<GamePlayer*>(getCurrentPlayer()))
        player->setAchievementUnlocked(id);
}

} // namespace

GamePlayer::GamePlayer()
{
    className = "GamePlayer";
    // The hook is a plain function that looks up the current player when called, so it is not tied
    // to this object and does not dangle once this player is gone.
    achievementUnlockedHook = &recordUnlock;
    // The cloud's download event is heard once, through Profile's listener,
    // which reaches this class's load.
    if (currentGameNetwork) {
        setObjectReference(&listenedNetwork, currentGameNetwork);
        currentGameNetwork->addEventListener(kGNLoggedIn, FunctorWrapper(this, &GamePlayer::onLoggedIn));
    }
}

GamePlayer::~GamePlayer()
{
    // Null when there was no network at construction or when it has died since; otherwise its
    // listeners must go, or a later login would call a destroyed player.
    if (listenedNetwork)
        listenedNetwork->removeListenersOfObject(this);
}

void GamePlayer::saveAchievements()
{
    const std::string where = section();
    forEachAchievement([&](int32_t id, GameAchievement& achievement) {
        setDataBool(achievementKey(id), achievement.unlocked != 0, where);
    });
}

void GamePlayer::loadAchievements()
{
    const std::string where = section();
    forEachAchievement([&](int32_t id, GameAchievement& achievement) {
        achievement.unlocked = getDataBool(achievementKey(id), where) ? 1 : 0;
    });
}

void GamePlayer::clearAchievementFlags()
{
    // Walks the registry itself rather than the id range, so an achievement is cleared whatever
    // its id.
    for (auto& [id, achievement] : achievementRegistry())
        if (achievement)
            achievement->unlocked = 0;
}

void GamePlayer::setAchievementUnlocked(int32_t id)
{
    // Reached through recordUnlock as well as directly. The key is written whatever
    // unlockAchievement returns, so an unregistered id is stored too.
    unlockAchievement(id);
    setDataBool(achievementKey(id), true, section());
}

void GamePlayer::resetCurrencies(int32_t group)
{
    for (GameCurrency* currency : currenciesOf(group))
        currency->amount = 0;
}

void GamePlayer::loadCurrencies(int32_t group)
{
    const std::string where = section();
    for (GameCurrency* currency : currenciesOf(group))
        currency->amount = getDataInt(currencyKey(currency->name), where);
}

void GamePlayer::saveCurrencies(int32_t group)
{
    const std::string where = section();
    // save has already opened a batch when it calls this, so the begin and end pairs nest and must
    // stay balanced.
    beginDataBatch();
    for (GameCurrency* currency : currenciesOf(group))
        setDataInt(currencyKey(currency->name), currency->amount, where);
    endDataBatch();
}

void GamePlayer::addCurrency(const std::string& name, int32_t n)
{
    // The amount goes to the current wallet, while the save writes the registered currencies' own
    // amounts for all groups.
    addToCurrency(name, n, CurrencyOwner::kCurrentWallet);
    saveCurrencies(-1);
}

bool GamePlayer::spendCurrency(const std::string& name, int32_t n)
{
    // A refused payment returns before the save, so nothing is written.
    if (!payCurrency(name, n, CurrencyOwner::kCurrentWallet))
        return false;
    saveCurrencies(-1);
    return true;
}

bool GamePlayer::spendAmount(const GameCurrencyAmount& amount)
{
    if (!payAmount(amount, CurrencyOwner::kCurrentWallet))
        return false;
    saveCurrencies(-1);
    return true;
}

void GamePlayer::resetTutorials(int32_t count)
{
    Profile::resetTutorials(count);
}

void GamePlayer::resetTutorialRange(int32_t first, int32_t end)
{
    Profile::resetTutorialRange(first, end);
}

bool GamePlayer::checkTutorial(int32_t tutorial, bool force)
{
    if (isTutorialSeen(tutorial))
        return false;
    // During a network game an unforced tutorial is refused without being marked, so it can still
    // be shown later.
    if (!force && currentGameNetwork && currentGameNetwork->isInGame())
        return false;
    // Marked before the hook runs, so the mark is already in place if the tutorial window looks at
    // it. The change stays in memory until the settings are next saved.
    profileSettings().tutorials[tutorial] = 1;
    if (tutorialWindowHook())
        tutorialWindowHook()(tutorial);
    return true;
}

void GamePlayer::save()
{
    // The empty name is the guest, whose progress is not kept.
    if (getCurrentPlayerName().empty())
        return;
    // The string writes below name no section, so the player's own has to be selected first.
    selectPlayerSection();
    beginDataBatch();
    setDataString(kDataKey, saveProperties());
    saveCurrencies(-1);
    saveAchievements();
    const std::vector<Object*> objects = getLevelObjects();
    for (size_t i = 0; i < objects.size(); ++i) {
        // The key is the object's place in the collection, so the order must be the same when load
        // runs. An object with empty text writes nothing, and a text stored earlier under its key
        // stays.
        const std::string text = objects[i]->saveProperties();
        if (!text.empty())
            setDataString(levelKey(i), text);
    }
    endDataBatch();
    applyAudioSettings(false);
}

bool GamePlayer::load()
{
    // These resets come before the empty-name test, so switching to the guest also drops the
    // previous player's amounts and unlocked flags.
    resetSettings(true);
    resetCurrencies(-1);
    resetLevelObjects();
    clearAchievementFlags();
    if (getCurrentPlayerName().empty())
        return false;
    // This string decides whether the player counts as stored: when it is empty, the currency,
    // achievement and level keys are not read either, and load returns false after applying the
    // default settings.
    const std::string data = getDataString(kDataKey);
    if (!data.empty()) {
        loadCurrencies(-1);
        loadAchievements();
        const std::vector<Object*> objects = getLevelObjects();
        for (size_t i = 0; i < objects.size(); ++i)
            if (hasData(levelKey(i)))
                objects[i]->loadProperties(getDataString(levelKey(i)));
        loadProperties(data);
    }
    applyAudioSettings(false);
    applyCloudSettings();
    return !data.empty();
}

void GamePlayer::onLoggedIn(Event*)
{
    reportUnlockedAchievements();
}

void setTutorialWindowHook(std::function<void(int32_t)> hook)
{
    // An empty function uninstalls the hook; checkTutorial tests for that before calling it.
    tutorialWindowHook() = std::move(hook);
}

DataCollection& levelObjects()
{
    static DataCollection* collection = new DataCollection();
    return *collection;
}

std::vector<Object*> getLevelObjects()
{
    return levelObjects().getVector();
}

void resetLevelObjects()
{
    for (Object* object : getLevelObjects())
        object->reapplyProperties();
}

void releaseLevelObjects()
{
    // The list is copied before clear, which would otherwise lose the pointers, and the collection
    // is emptied before the releases, so it does not hold objects that are already gone.
    const std::vector<Object*> objects = getLevelObjects();
    levelObjects().clear();
    for (Object* object : objects)
        object->release(1);
}
