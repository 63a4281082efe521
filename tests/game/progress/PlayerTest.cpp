// The game's Player over the data store in memory and a scratch documents
// directory: its experience rules and levels, its save and load with the
// crafted catalogue, mode progress and crafting currencies, the version-5
// id shift, the saved-game scan and the key names of an action.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../velmar/io/DataStoreTestSupport.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "game/progress/Player.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SavedGame.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameAchievement.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/IStore.h"

namespace {

// A store that owns what the test says.
class OwningStore : public IStore {
public:
    // Owns the single product whose id stands in owned, which is enough to switch the experience
    // doubler on and off.
    bool isPurchased(const std::string& id) override { return id == owned; }
    std::string owned;
};

// SetUp puts the two rare currencies in this group and leaves gold outside it, so the save test
// can tell which currencies are written with a player.
constexpr int32_t kCraftingGroup = 9;

// Gives each test a new player over an empty data store, three achievements and a freshly built
// catalogue. Nearly all of this is process-wide state, so whatever SetUp replaces or fills has to
// be put back or cleared in TearDown, or it leaks into the next test.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetDataStore();
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        previousStore = currentStore;
        setStore(&store);
        gameState.gameMode = GameModeSurvival;
        // -1 means that no character level is preset; with a preset level addExperience gives
        // nothing.
        gameState.fixedCharacterLevel = -1;
        difficulty = DifficultyNormal;
        resetTurnEngine();
        clearCurrencies();
        for (const char* rare : {"rare_green", "rare_blue"})
            registerCurrency(rare, rare, "", "", 0, -1)->group = kCraftingGroup;
        registerCurrency("gold", "gold", "", "", 0, -1);
        clearAchievements();
        for (int32_t id = 0; id < 3; ++id) {
            auto* achievement = new GameAchievement(id);
            // The targets are 2, 3 and 4 for ids 0, 1 and 2, so reaching character level 2 unlocks
            // id 0 and level 3 unlocks id 1.
            achievement->target = 2 + id;
            registerAchievement(achievement);
        }
        BuildableObjectCatalogue::get().destroyAll();
        // The templates are rebuilt and the objects of player 0 created from them, so unlocks and
        // modifications made by an earlier test are gone.
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        setSavedGameList({});
        modeProgressTable().clear();
        resetCurrentPlayer();
        // The pointer is only good until the next resetCurrentPlayer; a test that resets the
        // player has to fetch it again, as the experience test does.
        player = currentGamePlayer();
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        selectPlayer(std::string());
        setCurrentPlayer(nullptr);
        // The next Player declares its actions' properties anew.
        inputActions().clear();
        inputActionNames().clear();
        clearAchievements();
        clearCurrencies();
        BuildableObjectCatalogue::get().destroyAll();
        setSavedGameList({});
        resetTurnEngine();
        setStore(previousStore);
        documentsDirectory = previousDocuments;
        gameState.gameMode = -1;
        resetDataStore();
        // Comes last, so that it also frees what the clearing calls above have released.
        flushReleasedObjects();
    }

    // The data store section that holds one player's keys; tests use it to inspect a save or to
    // write one by hand.
    static std::string section(const std::string& name) { return std::string(PlayerSection) + "." + name; }

    // Joins the records of all queued turns in list order. The tests here run no turns, so queued
    // actions stay in the list and the count grows over a test.
    std::vector<TurnActionRecord> queuedActions() const
    {
        std::vector<TurnActionRecord> records;
        for (const TurnEntry& entry : getTurnList())
            records.insert(records.end(), entry.records.begin(), entry.records.end());
        return records;
    }

    TemporaryDirectory documents;
    std::string previousDocuments;
    OwningStore store;
    IStore* previousStore = nullptr;
    Player* player = nullptr;
};

// The experience for one level is 30 * (level - 1). The threshold for leaving a level is the
// running sum of these, 15 * level * (level + 1): 30 at level 1, 90 at level 2, 180 at level 3.
TEST_F(PlayerTest, ExperienceForALevelAndTheThresholdsALevelSets)
{
    EXPECT_EQ(player->getExperienceForLevel(1), 0);
    EXPECT_EQ(player->getExperienceForLevel(2), 30);
    EXPECT_EQ(player->getExperienceForLevel(3), 30 * 2);
    EXPECT_EQ(player->getExperienceForLevel(10), 270);

    player->setCharacterLevel(3, false, false);
    EXPECT_EQ(getNextLevelThreshold(), 180);
    // 90 is the threshold of level 2, the least total a level 3 player can have. Setting a level
    // lifts the experience to that floor but never lowers it, as the 150 below shows.
    EXPECT_EQ(currentPlayerProfile().experience, 90) << "raised to what level 3 takes";
    // More experience than the level needs is kept.
    currentPlayerProfile().experience = 150;
    player->setCharacterLevel(3, false, false);
    EXPECT_EQ(currentPlayerProfile().experience, 150);
    EXPECT_TRUE(queuedActions().empty()) << "no announcement asked for";
}

TEST_F(PlayerTest, ExperienceGainedByModeDifficultyAndTheDoubler)
{
    const std::string doubler = store.productIdPrefix + "experiencedoubler";
    struct Case {
        const char* what;
        int32_t mode;
        int32_t difficulty;
        bool doubled;
        int32_t points;
        int32_t gained;
    };
    // The steps run in a fixed order with integer division: double, halve for easy, halve for
    // quickstart, and keep at least 1. For 10 points with all three, 10 becomes 20, 10, then 5;
    // doubling last would give 10, 5, 2, then 4. Without the doubler 10 ends at 2, and 7 on easy
    // at 3.
    const Case cases[] = {
        {"survival, normal", GameModeSurvival, DifficultyNormal, false, 7, 7},
        {"survival, hard", GameModeSurvival, DifficultyHard, false, 7, 7},
        {"easy halves, at least 1", GameModeSurvival, DifficultyEasier, false, 1, 1},
        {"easy halves", GameModeSurvival, DifficultyEasier, false, 7, 3},
        {"quickstart on easy: both halvings keep 1", GameModeQuickstart, DifficultyEasier, false, 1, 1},
        {"quickstart on easy", GameModeQuickstart, DifficultyEasier, false, 10, 2},
        {"sandbox earns nothing", GameModeSandbox, DifficultyNormal, false, 10, 0},
        {"sandbox earns nothing, even on easy", GameModeSandbox, DifficultyEasier, true, 10, 0},
        {"doubler", GameModeSurvival, DifficultyNormal, true, 10, 20},
        {"doubler before the halvings", GameModeQuickstart, DifficultyEasier, true, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new player for each case makes the total equal to the gain. The largest gain is 20,
        // below the first threshold of 30, so the level has to stay 1.
        resetCurrentPlayer();
        player = currentGamePlayer();
        store.owned = c.doubled ? doubler : std::string();
        gameState.gameMode = c.mode;
        difficulty = c.difficulty;
        player->addExperience(c.points);
        EXPECT_EQ(currentPlayerProfile().experience, c.gained);
        EXPECT_EQ(currentPlayerProfile().characterLevel, 1);
    }

    // A preset character level earns nothing.
    resetCurrentPlayer();
    player = currentGamePlayer();
    store.owned.clear();
    gameState.gameMode = GameModeSurvival;
    difficulty = DifficultyNormal;
    // The mode and difficulty are back to ones that earn in full, so only the preset level can be
    // the reason for the 0.
    gameState.fixedCharacterLevel = 5;
    player->addExperience(10);
    EXPECT_EQ(currentPlayerProfile().experience, 0);
}

TEST_F(PlayerTest, OnePointPastTheThresholdGainsOneLevelSavesAnnouncesAndUnlocks)
{
    // A named player is selected so that the save on level-up has a section to write to, which is
    // checked below.
    ASSERT_TRUE(selectPlayer("keeper"));
    ASSERT_EQ(getNextLevelThreshold(), 30);
    player->addExperience(30);
    EXPECT_EQ(currentPlayerProfile().characterLevel, 1) << "equal to the threshold is not past it";
    EXPECT_TRUE(queuedActions().empty());

    // Read just before the decisive point, so the comparison counts only the save made by the
    // level-up.
    const int32_t saves = getPlayerSaveCount();
    // The total becomes 31, past the 30 of level 1, and the next threshold moves to 90.
    player->addExperience(1);
    EXPECT_EQ(currentPlayerProfile().characterLevel, 2);
    EXPECT_EQ(getNextLevelThreshold(), 90);
    EXPECT_EQ(getPlayerSaveCount(), saves + 1);
    EXPECT_FALSE(getDataString("data", section("keeper")).empty());
    const std::vector<TurnActionRecord> actions = queuedActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].actionType, ActionCharacterLevel);
    EXPECT_EQ(actions[0].ownerKind, 10);
    EXPECT_EQ(actions[0].ownerId, getNetworkLocalPlayerNumber());
    // The first parameter carries the new level, so the other devices can be told which level was
    // reached.
    EXPECT_FLOAT_EQ(actions[0].params[0], 2.0f);
    EXPECT_TRUE(findAchievement(0)->unlocked) << "target 2 reached";
    EXPECT_FALSE(findAchievement(1)->unlocked);

    // A big gain still raises one level only.
    player->addExperience(1000);
    // The total is now 1031, past the thresholds of levels 2 to 7 (840 for level 7), yet one call
    // moves from level 2 to 3 only.
    EXPECT_EQ(currentPlayerProfile().characterLevel, 3);
    EXPECT_TRUE(findAchievement(1)->unlocked);
    EXPECT_EQ(queuedActions().size(), 2u);
}

// Changes one value of each kind a save covers, checks the stored keys, switches to another player
// to wipe the state in memory, then switches back to prove that the values come from the store.
TEST_F(PlayerTest, SaveAndLoadKeepLevelCraftedObjectsModeProgressAndCraftingCurrencies)
{
    ASSERT_TRUE(selectPlayer("builder"));
    player->setCharacterLevel(4, false, false);
    currentPlayerProfile().colors[1] = 0x123456;
    BuildableObjectCatalogue& catalogue = BuildableObjectCatalogue::get();
    BuildableObject* locked = nullptr;
    BuildableObject* moddable = nullptr;
    for (BuildableObject* object : catalogue.getLocalTable()) {
        if (object == nullptr)
            continue;
        // Picks two different objects: the first that accepts modifications, and the first of the
        // others, whose unlock state is changed. Empty table slots are skipped.
        if (moddable == nullptr && !object->allowedModifications.empty())
            moddable = object;
        else if (locked == nullptr)
            locked = object;
    }
    ASSERT_NE(locked, nullptr);
    ASSERT_NE(moddable, nullptr);
    // Flipped from the catalogue's default whichever way that is, because an object equal to its
    // default would not be saved.
    locked->unlocked = !locked->unlockedByDefault;
    const bool lockedState = locked->unlocked;
    // One slot above the default differs from the catalogue and guarantees room for the
    // modification installed next.
    moddable->modificationSlots = moddable->defaultModificationSlots + 1;
    const int32_t modId = moddable->allowedModifications.front()->modId;
    ASSERT_NE(moddable->installModification(modId), nullptr);
    // Ids and expected values are copied out here, since switching players resets the catalogue
    // objects; after the switch they are looked up again by id.
    const int32_t lockedId = locked->catalogueId;
    const int32_t moddableId = moddable->catalogueId;
    const int32_t slots = moddable->modificationSlots;
    ASSERT_TRUE(recordBestLevel(GameModeSurvival, DifficultyHard, 12));
    setCurrencyAmount("rare_green", 7, CurrencyOwner::kCurrentWallet);
    setCurrencyAmount("gold", 40, CurrencyOwner::kCurrentWallet);
    player->save();

    const std::string keys = section("builder");
    EXPECT_EQ(getDataInt("dataVersion", keys), 6);
    EXPECT_EQ(getDataInt("numObjects", keys), 2) << "only objects that differ from the catalogue";
    // The modes are all written, although only survival has a best level here.
    EXPECT_EQ(getDataInt("numModes", keys), 5);
    EXPECT_EQ(getDataInt("mode0.maxLevelHard", keys), 12);
    EXPECT_EQ(getDataInt("currencyrare_green", keys), 7);
    EXPECT_FALSE(hasData("currencygold", keys)) << "only the crafting group";

    // Another player in between resets everything.
    ASSERT_TRUE(selectPlayer("other"));
    EXPECT_EQ(currentPlayerProfile().characterLevel, 1);
    // The other player sees the catalogue's default, the opposite of the saved state.
    EXPECT_NE(getBuildableObject(lockedId, 0)->unlocked, lockedState);
    EXPECT_EQ(getCurrencyAmount("rare_green", CurrencyOwner::kCurrentWallet), 0);
    EXPECT_EQ(getBestLevel(GameModeSurvival, DifficultyHard), 0);

    ASSERT_TRUE(selectPlayer("builder"));
    EXPECT_EQ(currentPlayerProfile().characterLevel, 4);
    EXPECT_EQ(currentPlayerProfile().colors[1], 0x123456);
    EXPECT_EQ(getNextLevelThreshold(), 15 * 4 * 5);
    EXPECT_EQ(getBuildableObject(lockedId, 0)->unlocked, lockedState);
    BuildableObject* loaded = getBuildableObject(moddableId, 0);
    EXPECT_EQ(loaded->modificationSlots, slots);
    ASSERT_EQ(loaded->installedModifications.size(), 1u);
    EXPECT_EQ(loaded->installedModifications[0]->modId, modId);
    EXPECT_EQ(getBestLevel(GameModeSurvival, DifficultyHard), 12);
    EXPECT_EQ(getCurrencyAmount("rare_green", CurrencyOwner::kCurrentWallet), 7);
}

TEST_F(PlayerTest, OlderDataMovesObjectIdsAboveTwoTwentyNineBySeventy)
{
    // 305 is 235 + 70: an object stored as 235 by version 5 is now 305. Version 6 data already
    // uses the new ids, so there 235 means another object and 305 keeps its initial state.
    BuildableObject* moved = getBuildableObject(305, 0);
    ASSERT_NE(moved, nullptr);
    const bool initial = moved->unlocked;
    const std::string keys = section("veteran");
    for (int32_t version : {5, 6}) {
        SCOPED_TRACE(version);
        // The keys are written while no player is selected, and the select below loads them. The
        // second round replaces the version and the object entry of the first.
        selectPlayer(std::string());
        setDataString("data", "characterLevel=1", keys);
        setDataInt("dataVersion", version, keys);
        setDataInt("numObjects", 1, keys);
        setDataInt("object0.type", 235, keys);
        setDataBool("object0.unlocked", !initial, keys);
        // Default slots and no modifications leave the unlock state as the only thing that can
        // show where the entry landed.
        setDataInt("object0.numModSlots", moved->defaultModificationSlots, keys);
        setDataInt("object0.numMods", 0, keys);
        ASSERT_TRUE(selectPlayer("veteran"));
        EXPECT_EQ(getBuildableObject(305, 0)->unlocked, version == 5 ? !initial : initial);
    }
}

TEST_F(PlayerTest, ADamagedObjectCountReadsOnlyTheEntriesThatAreThere)
{
    BuildableObject* stored = getBuildableObject(305, 0);
    ASSERT_NE(stored, nullptr);
    const bool initial = stored->unlocked;
    // One flag per table slot, with an empty slot as false, so that positions still match when the
    // table is walked again after the load.
    std::vector<bool> before;
    for (const BuildableObject* object : BuildableObjectCatalogue::get().getLocalTable())
        before.push_back(object != nullptr && object->unlocked);
    const std::string keys = section("damaged");
    setDataString("data", "characterLevel=1", keys);
    setDataInt("dataVersion", 6, keys);
    // The count claims far more entries than the single object0 written below. The load must stop
    // at what exists instead of trusting it.
    setDataInt("numObjects", 99999999, keys);
    setDataInt("object0.type", 305, keys);
    setDataBool("object0.unlocked", !initial, keys);
    // A negative slot count must not reach the object, and the huge modification count below has
    // no entries behind it.
    setDataInt("object0.numModSlots", -4, keys);
    setDataInt("object0.numMods", 5000000, keys);
    ASSERT_TRUE(selectPlayer("damaged"));
    EXPECT_EQ(getBuildableObject(305, 0)->unlocked, !initial);
    EXPECT_GE(getBuildableObject(305, 0)->modificationSlots, 0);
    size_t changed = 0;
    size_t i = 0;
    // The index advances once per slot, empty or not, which keeps it in step with the flags taken
    // before.
    for (const BuildableObject* object : BuildableObjectCatalogue::get().getLocalTable())
        changed += (object != nullptr && object->unlocked) != before[i++] ? 1 : 0;
    EXPECT_EQ(changed, 1u) << "absent entries are not read as object 0";

    // A level far beyond any reachable one loads without overflowing.
    currentPlayerProfile().characterLevel = INT32_MAX;
    player->save();
    selectPlayer(std::string());
    ASSERT_TRUE(selectPlayer("damaged"));
    EXPECT_EQ(currentPlayerProfile().characterLevel, INT32_MAX);
    // 15 * level * (level + 1) does not fit in 32 bits at this level, so the threshold is held at
    // the largest value. No experience can be past it, which also keeps the level from being
    // raised beyond its range.
    EXPECT_EQ(getNextLevelThreshold(), INT32_MAX);
    player->addExperience(5);
    EXPECT_EQ(currentPlayerProfile().characterLevel, INT32_MAX);
}

// Three games cover the cases of the scan: 7 has keys and a file, 123 has keys only, and Temp has
// both but is the download, which is neither listed nor deleted.
TEST_F(PlayerTest, TheSavedGameScanDropsGamesWithoutTheirFileAndIgnoresTheDownload)
{
    ASSERT_TRUE(selectPlayer("scanner"));
    SavedGameInfo kept = newSavedGameInfo();
    kept.id = "7";
    kept.mode = GameModeSurvival;
    kept.difficulty = DifficultyEasier;
    kept.level = 9;
    writeGameMetadata(kept);
    documents.write("game7.dat", "x");
    SavedGameInfo lost = kept;
    lost.id = "123";
    writeGameMetadata(lost);
    SavedGameInfo download = kept;
    download.id = "Temp";
    writeGameMetadata(download);
    documents.write("gameTemp.dat", "x");

    player->refreshSavedGameList();
    ASSERT_EQ(savedGameList().size(), 1u);
    EXPECT_EQ(savedGameList()[0].id, "7");
    EXPECT_FALSE(hasData("game123.id")) << "the keys of a game without its file are deleted";
    EXPECT_TRUE(hasData("gameTemp.id"));

    // The best level is taken from the listed games: the game with level 9 on the easier
    // difficulty sets maxLevelEasy to 9.
    player->updateModeProgress(GameModeSurvival);
    EXPECT_EQ(getModeProgress(GameModeSurvival).maxLevelEasy, 9);
    EXPECT_EQ(getModeProgress(GameModeSurvival).modeId, GameModeSurvival);

    // Another player's list and best levels are their own.
    saveCurrentPlayer();
    ASSERT_TRUE(selectPlayer("someone else"));
    EXPECT_TRUE(savedGameList().empty());
    EXPECT_EQ(getBestLevel(GameModeSurvival, DifficultyEasier), 0);
    ASSERT_TRUE(selectPlayer("scanner"));
    ASSERT_EQ(savedGameList().size(), 1u);
    EXPECT_EQ(getBestLevel(GameModeSurvival, DifficultyEasier), 9);

    // A listed game whose file went away leaves the list.
    std::remove((documents.path + "game7.dat").c_str());
    // Nothing notices the removed file by itself; the list is corrected when it is scanned again.
    player->refreshSavedGameList();
    EXPECT_TRUE(savedGameList().empty());
}

TEST_F(PlayerTest, KeyNamesOfAnActionNeedAllFourDirections)
{
    EXPECT_EQ(getInputKeyNames("Move"), "W S A D");
    player->addInputAction("Strafe", -1, -1, 0, 0, 0);
    // One direction is left at -1, and a single unset key is enough to make the whole text empty
    // instead of listing the other three.
    player->setDirectionalInput("Strafe", 27, 23, 5, -1);
    EXPECT_EQ(getInputKeyNames("Strafe"), "");
    EXPECT_EQ(getInputKeyNames("Look"), "") << "a single-key action";
    EXPECT_EQ(getInputKeyNames("No Such Action"), "");
    EXPECT_EQ(getInputAction("Pause").key, 75);
    EXPECT_EQ(getInputAction("Slot 4").key, 35);
}

// Changes a setting, a profile value and a key binding for one player, and checks that the next
// one starts from the defaults and that each gets their own values back.
TEST_F(PlayerTest, AProfileSwitchKeepsEachPlayersSettingsApart)
{
    ASSERT_TRUE(selectPlayer("anna"));
    profileSettings().musicVolume = 0.25f;
    currentPlayerProfile().inverseY = 1;
    player->setInputAction("Reload", 9, -1, 0, 0, 0);
    // Saved before the switch, so that the later select of anna has these values to load.
    saveCurrentPlayer();
    ASSERT_TRUE(selectPlayer("ben"));
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 1.0f);
    EXPECT_EQ(currentPlayerProfile().inverseY, 0);
    profileSettings().musicVolume = 0.75f;
    saveCurrentPlayer();

    ASSERT_TRUE(selectPlayer("anna"));
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.25f);
    EXPECT_EQ(currentPlayerProfile().inverseY, 1);
    EXPECT_EQ(getInputAction("Reload").key, 9);
    ASSERT_TRUE(selectPlayer("ben"));
    EXPECT_FLOAT_EQ(profileSettings().musicVolume, 0.75f);
    EXPECT_EQ(currentPlayerProfile().inverseY, 0);
    // The default key, not the 9 that anna bound: bindings are replaced on a switch as well and do
    // not carry over.
    EXPECT_EQ(getInputAction("Reload").key, 22);
}

}  // namespace
