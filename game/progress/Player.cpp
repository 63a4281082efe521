/*
 * Keeps a player's progress in memory and in the keyed data store. The constructor binds named
 * properties to fields of the shared PlayerProfile, so property text can carry those values in and
 * out as one string. load first returns the state to its defaults and then lays the stored values
 * over them, while save writes only what differs from the catalogue, and only for a named player.
 * Experience enters through addExperience, which hands a level change to setCharacterLevel; that
 * recomputes the threshold and may save. The free functions at the end expose the same module
 * state to other code.
 */
#include "game/progress/Player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "game/app/Environment.h"
#include "game/app/GameInputActions.h"
#include "game/app/MainMenu.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SavedGame.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/io/DataManager.h"
#include "velmar/profile/GameAchievement.h"
#include "velmar/profile/InputActions.h"
#include "velmar/profile/Profile.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IStore.h"

namespace {

constexpr int32_t kGameScreenId = -99;
// The character is down: it earns nothing until it is back.
constexpr int32_t kDownPlayState = 1410;
constexpr int32_t kOwnerKindCharacter = 10;
// The currency group the crafting minerals belong to.
constexpr int32_t kCraftingCurrencyGroup = 9;
// Object ids 230-239 of older data moved to 300-309.
constexpr int32_t kMovedObjectIdFloor = 229;
constexpr int32_t kMovedObjectIdShift = 70;
constexpr int32_t kProgressModes = 5;

// This state lives outside the Player object and outlasts it. A new Player overwrites the
// threshold and modes 0 to 4 instead of starting with an empty map.
struct PlayerModule {
    Player* current = nullptr;
    // Total experience that must be exceeded to rise a level: 30 at level 1, 90 at level 2. Only
    // setCharacterLevel writes it.
    int32_t nextLevelThreshold = 0;
    std::map<int32_t, ModeProgress> modes;
};

// The state is made on first use and not freed, so it stays usable while other static objects are
// destroyed at exit.
PlayerModule& module()
{
    static PlayerModule* state = new PlayerModule();
    return *state;
}

// Entry 3 with field "type" gives "object3.type". save and load must build identical keys, so both
// go through here.
std::string objectKey(int32_t entry, const char* field)
{
    return "object" + std::to_string(entry) + "." + field;
}

std::string modeKey(int32_t mode, const char* field)
{
    return "mode" + std::to_string(mode) + "." + field;
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647. Callers do their sums in 64 bits
// first, or the overflow would happen before this sees it.
int32_t saturated(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Decides which objects save writes. An object left out needs no entry because load rebuilds the
// catalogue's defaults before it applies the stored entries.
bool differsFromCatalogue(const BuildableObject& object)
{
    return object.unlocked != object.unlockedByDefault || !object.installedModifications.empty() ||
           object.modificationSlots != object.defaultModificationSlots;
}

// Whether the local character can't earn experience right now.
bool localCharacterIsOut()
{
    // Away from the game screen, or without an environment, there is no character to be out, so
    // experience still counts.
    if (velmarApplication == nullptr || velmarApplication->getState() != kGameScreenId || currentEnvironment == nullptr)
        return false;
    auto* character = dynamic_cast<TerrainPlayerCharacter*>(currentEnvironment->localCharacter);
    // A missing local character, or one of another type, makes the cast give null and counts as
    // out.
    return character == nullptr || character->dead != 0 || character->getPlayState() == kDownPlayState;
}


}  // namespace

Player::Player()
{
    PlayerProfile& game = currentPlayerProfile();
    const bool tablet = deviceClass == 1;
    bindIntProperty("characterLevel", &game.characterLevel, 1, true, false);
    bindIntProperty("characterExperience", &game.experience, 0, true, false);
    bindIntProperty("characterColor1", &game.colors[0], 0xFF0000, true, false);
    bindIntProperty("characterColor2", &game.colors[1], 0x444444, true, false);
    bindIntProperty("characterColor3", &game.colors[2], 0x555555, true, false);
    bindIntProperty("autoPlaceMoveStick", &game.autoPlaceMoveStick, 1, true, false);
    bindFloatProperty("screenRotationSpeed", &game.screenRotationSpeed, tablet ? 0.65f : 0.4f, true, false);
    bindFloatProperty("shootRotationSpeed", &game.shootRotationSpeed, tablet ? 0.65f : 0.35f, true, false);
    bindIntProperty("inverseX", &game.inverseX, 0, true, false);
    bindIntProperty("inverseY", &game.inverseY, 0, true, false);
    bindIntProperty("firstPerson", &game.firstPerson, 1, true, false);
    bindIntProperty("graphics", &game.graphics, devicePerformanceTier > 2 ? 1 : 0, true, false);

    resetTutorials(42);
    resetTutorialRange(5610, 5631);

    struct ActionDefault {
        const char* name;
        int32_t key;
        uint8_t flag1;
    };
    // "Move" has no single key here; its four directional keys are set after the loop has added
    // the action.
    static const ActionDefault kActions[] = {
        {"Move", kNoKey, 0},   {"Look", 1, 0},          {"Bot Menu", 6, 1},      {"Fly/Land", 10, 1},
        {"Reload", 22, 0},     {"Start Wave", 24, 1},   {"Day/Night", 7, 1},     {"Slot 1", 32, 1},
        {"Slot 2", 33, 1},     {"Slot 3", 34, 1},       {"Slot 4", 35, 1},       {"Select Block", 36, 1},
        {"Remove Block", 37, 1}, {"Pause", 75, 1},      {"Message", 26, 1},
    };
    // The pads keep the buttons the game gave them before these keys.
    for (const ActionDefault& action : kActions)
        addInputAction(action.name, action.key, defaultGamepadButton(action.name), action.flag1, 0, 0);
    setDirectionalInput("Move", 27, 23, 5, 8);

    module().current = this;
    // Sets the first threshold, 0 + 30 = 30. Nothing is saved or announced, and a virtual call
    // made in a constructor runs this class's own version.
    setCharacterLevel(1, false, false);
    resetModeProgress();
}

void Player::resetModeProgress()
{
    for (int32_t mode = 0; mode < kProgressModes; ++mode)
        updateModeProgress(mode);
}

Player::~Player()
{
    // Another Player may already have been constructed and taken the slot, as resetCurrentPlayer
    // does. Clearing it without this test would lose the newer one.
    if (module().current == this)
        module().current = nullptr;
}

// Experience for the step into a level, growing by 30 each time: level 1 needs 0, level 2 needs
// 30, level 3 needs 60.
int32_t Player::getExperienceForLevel(int32_t level)
{
    // Wide enough for any stored level; the result saturates.
    const int64_t points = (static_cast<int64_t>(level) - 1) * 20;
    return saturated(static_cast<int64_t>(std::trunc(static_cast<double>(points) * 1.5)));
}

// Sets the level and brings everything derived from it into line. Experience is only ever raised
// here, to the least total the level implies, so a level set directly can't sit above its
// experience.
void Player::setCharacterLevel(int32_t level, bool save, bool announce)
{
    PlayerProfile& game = currentPlayerProfile();
    const int32_t old = game.characterLevel;
    game.characterLevel = level;
    // The sum of getExperienceForLevel(1 .. level), in closed form: a damaged
    // stored level must neither loop for ages nor overflow.
    // Beyond level 20000 the sum exceeds any int anyway.
    const int64_t capped = std::min<int64_t>(level, 20000);
    // Each step is 30 * (n - 1), which sums to 15 * level * (level - 1). For level 3 that is 0 +
    // 30 + 60 = 90.
    const int64_t wide = capped > 1 ? 15 * capped * (capped - 1) : 0;
    const int32_t total = saturated(wide);
    game.experience = std::max(game.experience, total);
    // At level 2 this is 30 + 60 = 90. The highest int level uses its own step because level + 1
    // would overflow.
    module().nextLevelThreshold = saturated(static_cast<int64_t>(total) + getExperienceForLevel(level < INT32_MAX ? level + 1 : level));
    game.nextLevelExperience = module().nextLevelThreshold;

    if (save) {
        beginDataBatch();
        // The parameter hides the method's name, so the call needs this->. The method opens a
        // batch of its own inside the one begun here, which stays open until the unlocks below are
        // done.
        this->save();
    }
    // Only a real rise is announced; setting the same or a lower level stays silent even when
    // announce is true.
    if (old < level && announce)
        queueTurnActionWithIds(ActionCharacterLevel, true, kOwnerKindCharacter, getNetworkLocalPlayerNumber(),
                               static_cast<float>(level));
    // Achievements 0 to 2 are measured against the level. The test is "at least", so a jump past
    // several targets unlocks them all, and it also runs when load restores a level.
    for (int32_t id = 0; id <= 2; ++id) {
        GameAchievement* achievement = findAchievement(id);
        if (achievement != nullptr && game.characterLevel >= achievement->target)
            unlockAchievement(id);
    }
    if (save)
        endDataBatch();
}

// Adjusts the points in a fixed order: doubler, difficulty, then game mode. Because each halving
// truncates, the order matters: 5 points with the doubler on the easier difficulty in quickstart
// go 10, 5, 2.
void Player::addExperience(int32_t points)
{
    if (localCharacterIsOut() || gameState.fixedCharacterLevel > 0)
        return;
    const bool doubled = currentStore->isPurchased(currentStore->productIdPrefix + "experiencedoubler");
    int32_t gained = saturated(static_cast<int64_t>(points) * (doubled ? 2 : 1));
    // Half of 1 truncates to 0, so the floor of 1 keeps a small reward from vanishing.
    if (difficulty == DifficultyEasier)
        gained = std::max(1, static_cast<int32_t>(std::trunc(gained * 0.5)));
    // Sandbox is tested after the difficulty, so its 0 also overrides the floor of 1 above.
    if (gameState.gameMode == GameModeSandbox)
        gained = 0;
    else if (gameState.gameMode == GameModeQuickstart)
        gained = std::max(1, static_cast<int32_t>(std::trunc(gained * 0.5)));
    PlayerProfile& game = currentPlayerProfile();
    game.experience = saturated(static_cast<int64_t>(game.experience) + gained);
    // The comparison is strict: at level 1 a total of 30 stays and 31 rises. One call raises the
    // level by one at most, so a gain spanning more levels is caught up on later calls.
    if (game.experience > module().nextLevelThreshold && game.characterLevel < INT32_MAX)
        setCharacterLevel(game.characterLevel + 1, true, true);
}

// Builds the record from nothing and replaces the old one, so a best level that no listed game
// supports is dropped. Listed normal games at levels 4 and 9 give maxLevelNormal 9; other
// difficulties don't affect that field.
void Player::updateModeProgress(int32_t mode)
{
    ModeProgress progress{mode, 0, 0, 0};
    for (const SavedGameInfo& info : savedGameList()) {
        if (info.mode != mode)
            continue;
        if (info.difficulty == DifficultyNormal)
            progress.maxLevelNormal = std::max(progress.maxLevelNormal, info.level);
        else if (info.difficulty == DifficultyEasier)
            progress.maxLevelEasy = std::max(progress.maxLevelEasy, info.level);
        else if (info.difficulty == DifficultyHard)
            progress.maxLevelHard = std::max(progress.maxLevelHard, info.level);
    }
    module().modes[mode] = progress;
}

namespace {

// Appends the saved games of the current section that the list lacks; keys of
// a game whose data file is gone are deleted.
void scanSavedGames(std::vector<SavedGameInfo>& list)
{
    std::vector<std::string> missing;
    for (const std::string& key : getDataKeys(getDataScope(), "game")) {
        // Only the keys holding a game's id matter, since each game may have several keys under
        // the same prefix.
        if (key.size() < 3 || key.find(".id") == std::string::npos)
            continue;
        const std::string id = getDataString(key);
        // An empty id names no game, and "Temp" is kept out of the list.
        if (id == "Temp" || id.empty())
            continue;
        if (documentExists("game" + id + ".dat")) {
            // The id identifies a game. Entries already listed are kept as they are, so their
            // metadata is not read again.
            const bool listed = std::any_of(list.begin(), list.end(),
                                            [&](const SavedGameInfo& info) { return info.id == id; });
            if (!listed)
                list.push_back(readGameMetadata(id));
        } else {
            missing.push_back(id);
        }
    }
    // Deleting while walking the keys would change what is walked.
    for (const std::string& id : missing)
        deleteSavedGame(id);
    // The screens list the newest game first.
    std::stable_sort(list.begin(), list.end(), [](const SavedGameInfo& a, const SavedGameInfo& b) {
        // Equal dates fall back to the id, so the order doesn't depend on how the store returns
        // its keys.
        return a.date != b.date ? a.date > b.date : a.id < b.id;
    });
}

}  // namespace

// Drops listed games whose file has gone, then lets the scan add new ones. The scan alone never
// removes an entry from the list it is given.
void Player::refreshSavedGameList()
{
    std::vector<SavedGameInfo> list = savedGameList();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const SavedGameInfo& info) { return !documentExists("game" + info.id + ".dat"); }),
               list.end());
    scanSavedGames(list);
    setSavedGameList(std::move(list));
}

// Unlike refreshSavedGameList, this keeps the listed entries without checking their files, and
// writes the metadata of the whole list back. The list is not moved away because the loop still
// needs it.
void Player::loadSavedGameList()
{
    std::vector<SavedGameInfo> list = savedGameList();
    scanSavedGames(list);
    setSavedGameList(list);
    for (const SavedGameInfo& info : list)
        writeGameMetadata(info);
}

void Player::save()
{
    // Counted before the name check, so requests made with no player selected count too.
    countPlayerSave();
    if (getCurrentPlayerName().empty())
        return;
    selectPlayerSection();
    beginDataBatch();
    saveCurrencies(kCraftingCurrencyGroup);
    saveAchievements();
    setDataInt("dataVersion", kPlayerDataVersion);
    setDataString("data", saveProperties());

    // Numbers only the objects written, leaving no gaps: if the second and fifth objects differ,
    // they become entries 0 and 1. load stops at the first missing entry and relies on this.
    int32_t entries = 0;
    for (const BuildableObject* object : BuildableObjectCatalogue::get().getLocalTable()) {
        if (object == nullptr || !differsFromCatalogue(*object))
            continue;
        setDataInt(objectKey(entries, "type"), object->catalogueId);
        setDataBool(objectKey(entries, "unlocked"), object->unlocked);
        setDataInt(objectKey(entries, "numModSlots"), object->modificationSlots);
        int32_t mods = 0;
        for (const auto& modification : object->installedModifications)
            setDataInt(objectKey(entries, ("mod" + std::to_string(mods++) + ".type").c_str()), modification->modId);
        setDataInt(objectKey(entries, "numMods"), mods);
        ++entries;
    }
    // The count marks where the valid entries end. Nothing here deletes keys left by an earlier,
    // longer save, so load must not read past it.
    setDataInt("numObjects", entries);

    int32_t modes = 0;
    for (const auto& [mode, progress] : module().modes) {
        setDataInt(modeKey(mode, "modeId"), mode);
        setDataInt(modeKey(mode, "maxLevelEasy"), progress.maxLevelEasy);
        setDataInt(modeKey(mode, "maxLevelNormal"), progress.maxLevelNormal);
        setDataInt(modeKey(mode, "maxLevelHard"), progress.maxLevelHard);
        ++modes;
    }
    setDataInt("numModes", modes);
    endDataBatch();
    applyAudioSettings(false);
}

bool Player::load()
{
    // Unlike the generic profile, "iPodEnabled" goes back to its default too.
    resetSettings(false);
    resetCurrencies(kCraftingCurrencyGroup);
    clearAchievementFlags();
    // Before the content is loaded (and after it is released) there is no
    // table to rebuild.
    if (!BuildableObjectCatalogue::get().getLocalTable().empty())
        createBuildableObjects(0);
    // The list and the best levels are the selected player's alone: another
    // player's must not show through.
    setSavedGameList({});
    // Clearing ends every reference handed out by getModeProgress, so none may be held across a
    // load.
    module().modes.clear();
    if (getCurrentPlayerName().empty()) {
        resetModeProgress();
        return false;
    }
    loadSavedGameList();
    resetModeProgress();

    // Non-empty property text is the sign that this player was saved before; without it the
    // defaults stand and load returns false.
    const std::string data = getDataString("data");
    if (!data.empty()) {
        const int32_t version = getDataInt("dataVersion");
        loadCurrencies(kCraftingCurrencyGroup);
        loadAchievements();
        loadProperties(data);
        // Key names come back empty if even one direction is unset, so a partly bound "Move" gets
        // all four defaults again.
        if (hasInputAction("Move") && getInputKeyNames("Move").empty())
            setDirectionalInput("Move", 27, 23, 5, 8);
        // Must follow loadProperties, which brings in the level. It restores the threshold, which
        // isn't stored, and lifts experience that is too low: level 3 with 50 points becomes 90.
        setCharacterLevel(currentPlayerProfile().characterLevel, false, false);

        // Entries are written one after another: a count beyond them (damaged
        // data) must neither read absent keys as object 0 nor spin on.
        const int32_t objects = getDataInt("numObjects");
        for (int32_t i = 0; i < objects && hasData(objectKey(i, "type")); ++i) {
            int32_t id = getDataInt(objectKey(i, "type"));
            // Id 235 from data of version 5 becomes 305, while data already at the current version
            // is left alone.
            if (id > kMovedObjectIdFloor && version < kPlayerDataVersion)
                id += kMovedObjectIdShift;
            BuildableObject* object = getBuildableObject(id, 0);
            // An id the catalogue doesn't know loses only its own entry; the following ones are
            // still read.
            if (object == nullptr)
                continue;
            object->unlocked = getDataInt(objectKey(i, "unlocked")) != 0;
            const int32_t slots = getDataInt(objectKey(i, "numModSlots"));
            // A negative count can't be real, so the object keeps its default slots.
            if (slots >= 0)
                object->modificationSlots = slots;
            const int32_t mods = getDataInt(objectKey(i, "numMods"));
            for (int32_t k = 0; k < mods; ++k) {
                const std::string modKey = objectKey(i, ("mod" + std::to_string(k) + ".type").c_str());
                if (!hasData(modKey))
                    break;
                object->installModification(getDataInt(modKey));
            }
        }

        for (int32_t mode = 0; mode < kProgressModes; ++mode) {
            // The saved-game list gives the starting values; stored ones then replace them, so a
            // best level can outlive the game that set it.
            updateModeProgress(mode);
            if (!hasData(modeKey(mode, "modeId")))
                continue;
            ModeProgress& progress = getModeProgress(mode);
            if (!hasData(modeKey(mode, "maxLevelEasy")))
                continue;
            progress.maxLevelEasy = getDataInt(modeKey(mode, "maxLevelEasy"));
            progress.maxLevelNormal = getDataInt(modeKey(mode, "maxLevelNormal"));
            progress.maxLevelHard = getDataInt(modeKey(mode, "maxLevelHard"));
        }
    }

    if (currentMainMenu != nullptr)
        currentMainMenu->showLevelAndResources();
    applyAudioSettings(true);
    applyCloudSettings();
    return !data.empty();
}

Player* currentGamePlayer()
{
    return module().current;
}

int32_t getNextLevelThreshold()
{
    return module().nextLevelThreshold;
}

ModeProgress& getModeProgress(int32_t mode)
{
    // try_emplace leaves an existing entry untouched. References into a std::map survive later
    // insertions, so callers may write through the result.
    return module().modes.try_emplace(mode).first->second;
}

std::map<int32_t, ModeProgress>& modeProgressTable()
{
    return module().modes;
}

std::string getInputKeyNames(const std::string& action)
{
    if (!hasInputAction(action))
        return std::string();
    const InputAction& record = getInputAction(action);
    std::string names;
    for (int32_t key : record.directionalKeys) {
        if (key == kNoKey)
            return std::string();
        if (!names.empty())
            names += ' ';
        names += getKeyName(key);
    }
    return names;
}
