/*
 * Exercises the player object that adds currencies, achievements and level objects to a profile,
 * by changing values in memory and then reading the stored data back. Selecting a player swaps
 * these values: those of the player chosen are loaded, or defaults are taken and saved for a new
 * one. The empty name selects the guest, whose values stay in memory. The currencies and
 * achievements live in global registries, so the fixture fills them before it installs the player
 * and empties them afterwards.
 */
#include "ProfileTestSupport.h"

#include "velmar/engine/core/DataCollection.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameAchievement.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "velmar/profile/GamePlayer.h"

namespace {

class GamePlayerTest : public ProfileFixture {
protected:
    void SetUp() override
    {
        ProfileFixture::SetUp();
        clearCurrencies();
        registerCurrency("gold", "Gold", "", "", 0, 500);
        // A group other than the one gold is in, so that a reset by group has something to leave
        // alone.
        registerCurrency("wood", "Wood", "", "", 0, 500)->group = 9;
        clearAchievements();
        for (int32_t id = 0; id < 3; ++id) {
            auto* achievement = new GameAchievement(id);
            achievement->idName = "ach." + std::to_string(id);
            achievement->target = 1;
            registerAchievement(achievement);
        }
        player = new GamePlayer();
        setCurrentPlayer(player);
    }

    void TearDown() override
    {
        // The tutorial test's hook writes to a vector on its own stack, so it must not outlive
        // that test.
        setTutorialWindowHook(nullptr);
        ProfileFixture::TearDown();
        clearAchievements();
        clearCurrencies();
        flushReleasedObjects();
    }

    static int32_t amount(const std::string& name) { return getCurrency(name)->amount; }
    static bool unlocked(int32_t id) { return findAchievement(id)->unlocked != 0; }

    GamePlayer* player = nullptr;
};

// A level object with one persistent setting.
class LevelThing : public Object {
public:
    // The 3 is the default that a player without stored data gets, in place of the member's
    // initial 0.
    LevelThing() { bindIntProperty("height", &height, 3, true, false); }
    int32_t height = 0;
};

} // namespace

TEST_F(GamePlayerTest, CurrenciesAreKeptPerPlayer)
{
    selectPlayer("quinn");
    EXPECT_EQ(stored("quinn", "currencygold"), "0") << "a new player's amounts are saved at once";

    player->addCurrency("gold", 30);
    EXPECT_EQ(stored("quinn", "currencygold"), "30");
    // More than the 30 held is refused whole: the amount stays 30, and the next spend of 10 leaves
    // 20.
    EXPECT_FALSE(player->spendCurrency("gold", 50));
    EXPECT_EQ(amount("gold"), 30);
    EXPECT_TRUE(player->spendCurrency("gold", 10));
    EXPECT_EQ(stored("quinn", "currencygold"), "20");

    GameCurrencyAmount price;
    price.set("wood", 5);
    EXPECT_FALSE(player->spendAmount(price));
    player->addCurrency("wood", 8);
    EXPECT_TRUE(player->spendAmount(price));
    EXPECT_EQ(stored("quinn", "currencywood"), "3");

    selectPlayer("rex");
    EXPECT_EQ(amount("gold"), 0);
    EXPECT_EQ(amount("wood"), 0);
    selectPlayer("quinn");
    EXPECT_EQ(amount("gold"), 20);
    EXPECT_EQ(amount("wood"), 3);

    // A group reset leaves the other groups alone.
    player->resetCurrencies(9);
    EXPECT_EQ(amount("wood"), 0);
    EXPECT_EQ(amount("gold"), 20);
    // The reset changed the amount in memory and not the stored 3, so a load of the same group
    // brings it back.
    player->loadCurrencies(9);
    EXPECT_EQ(amount("wood"), 3);

    // The guest starts from nothing and loads nothing.
    selectPlayer(std::string());
    EXPECT_EQ(amount("gold"), 0);
    EXPECT_FALSE(player->load());
}

TEST_F(GamePlayerTest, AchievementsAreKeptPerPlayer)
{
    selectPlayer("sam");
    EXPECT_EQ(stored("sam", "achievement2"), "0");
    player->setAchievementUnlocked(2);
    EXPECT_TRUE(unlocked(2));
    EXPECT_EQ(stored("sam", "achievement2"), "1");

    // An unlock from anywhere is recorded by the current player.
    unlockAchievement(1);
    EXPECT_EQ(stored("sam", "achievement1"), "1");

    selectPlayer("tia");
    EXPECT_FALSE(unlocked(1));
    EXPECT_FALSE(unlocked(2));
    selectPlayer("sam");
    EXPECT_TRUE(unlocked(1));
    EXPECT_TRUE(unlocked(2));
    EXPECT_FALSE(unlocked(0));

    // The guest's unlocks are not stored anywhere.
    selectPlayer(std::string());
    EXPECT_FALSE(unlocked(1));
    unlockAchievement(0);
    EXPECT_TRUE(getDataKeys("Velmar.EmptyPlayer").empty());
}

TEST_F(GamePlayerTest, LoginReportsTheUnlockedAchievements)
{
    selectPlayer("uma");
    player->setAchievementUnlocked(0);
    player->setAchievementUnlocked(2);
    // Leaves just what the login itself sends to be compared.
    network.reports.clear();

    network.dispatchEvent(kGNLoggedIn);
    const std::vector<std::pair<std::string, float>> expected = {{"ach.0", 100.0f}, {"ach.2", 100.0f}};
    EXPECT_EQ(network.reports, expected);

    network.reports.clear();
    network.localLogin = false;  // a guest login counts for nothing
    network.dispatchEvent(kGNLoggedIn);
    // Restored, so the unsupported network alone has to stop the next login.
    network.localLogin = true;
    network.networkSupported = false;
    network.dispatchEvent(kGNLoggedIn);
    EXPECT_TRUE(network.reports.empty());
}

TEST_F(GamePlayerTest, CheckTutorialTellsTheTutorialWindowOnce)
{
    std::vector<int32_t> shown;
    setTutorialWindowHook([&shown](int32_t tutorial) { shown.push_back(tutorial); });
    player->resetTutorials(8);

    network.inGame = true;
    // Refused during a multiplayer game and not marked as seen, which is why the same call
    // succeeds once the game is over. Forcing it afterwards doesn't show it again.
    EXPECT_FALSE(showTutorialOnce(6, false));
    EXPECT_TRUE(shown.empty());
    network.inGame = false;
    EXPECT_TRUE(showTutorialOnce(6, false));
    EXPECT_FALSE(showTutorialOnce(6, true));
    EXPECT_EQ(shown, std::vector<int32_t>{6});
}

TEST_F(GamePlayerTest, GenericSaveKeepsLevelObjects)
{
    LevelThing first;
    Object bare;  // no persistent properties: no key
    levelObjects().add(&first);
    levelObjects().add(&bare);
    selectPlayer("vic");
    first.height = 11;
    saveCurrentPlayer();
    // The key is built from the object's index in levelObjects(), so the bare object would have
    // been "level1".
    EXPECT_TRUE(hasData("level0", "Velmar.Player.vic"));
    EXPECT_FALSE(hasData("level1", "Velmar.Player.vic"));

    first.height = 4;
    EXPECT_TRUE(player->load());
    EXPECT_EQ(first.height, 11);

    // Without stored data the level objects go back to their defaults.
    selectPlayer("wes");
    EXPECT_EQ(first.height, 3);
    // Both objects are locals, so the global list drops them before they go out of scope.
    levelObjects().clear();
}
