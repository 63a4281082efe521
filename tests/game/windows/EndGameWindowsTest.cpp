/*
 * Steps the end-of-battle windows frame by frame and checks their rows, titles, buttons and
 * traffic with the sharing server. Each test sets the global game state first, then opens a
 * window, because the window builds its rows from those globals when it is shown. Time passes only
 * through frames() and seconds(), at 60 frames a second, which lets the tests pin down when
 * counters start and stop. Requests end up in a recording fake, and a test decides when and how
 * each one is answered. The fixture resets the shared globals around each test, so a new global
 * that these windows read belongs in SetUp too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/GameButton.h"
#include "game/windows/GameEndGameWindow.h"
#include "game/windows/GameOverWindow.h"
#include "game/windows/LevelCompleteWindow.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/LoadGame.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ServiceSettings.h"
#include "../../velmar/services/FakeNetworking.h"

namespace {

// Keeps what each request carried when the service took it; answers only when told.
class RecordingNetworking : public FakeNetworking {
public:
    // Collects what is still waiting, then returns the whole log. The size therefore counts
    // earlier requests as well, until a test clears sent.
    std::vector<Sent>& taken()
    {
        collect();
        return sent;
    }
    void finish(size_t index, const std::string& reply)
    {
        // Collecting first lets a test answer a request without having called taken(). An index
        // past the log throws from at().
        collect();
        answer(getRequest(sent.at(index).requestId), NetworkingRequest::kFinishedEvent, reply);
    }
    void fail(size_t index)
    {
        // A failure carries no reply text, unlike finish().
        collect();
        answer(getRequest(sent.at(index).requestId), NetworkingRequest::kFailedEvent);
    }
};

class EndGameWindowsTest : public UITest {
protected:
    // Puts the globals the windows read into a known state: a survival game with no save, no
    // shared fortress, no players and no rewards. Tests change just what they need before opening
    // a window.
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        screenMetrics.screenWidth = 480.0f;
        screenMetrics.screenHeight = 320.0f;
        gameState = GameStateRecord{};
        gameState.gameMode = GameModeSurvival;
        gameState.chosenTerrainType = 0;
        difficulty = DifficultyNormal;
        currentSaveId.clear();
        playedSharedFortressKey.clear();
        playersList.clear();
        clearPlayerStats();
        getGameRewards().clear();
        getWaveLoot().clear();
        getWaveBonus().clear();
        currentLevel = 0;
        battleTime = 0.0f;
        totalKills = blocksBuilt = totalBlocksLost = levelKills = levelBlocksLost = 0;
        currentControls = nullptr;
        // With no barracks the game-over window takes it as destroyed, which the title test relies
        // on.
        currentBarracks = nullptr;
        currentLocalCharacter = nullptr;
        setGameNetwork(nullptr);
        // Gold has a symbol and minerals have none, so both kinds of value text can be checked.
        // The tests use "doubloons" as a currency that is deliberately not registered here.
        GameCurrency* gold = registerCurrency("gold", "Gold", "", "ui_icon_gold", 0, -1);
        gold->symbol = "$";
        registerCurrency("minerals", "Minerals", "", "ui_icon_minerals", 0, -1);
        setNetworking(&net);
        setServiceSettingOverride("contentServer", "http://127.0.0.1:9/share/");
    }
    // The fake is detached while it still exists, and scheduled calls are cancelled before the
    // windows go, so nothing fires into a window that is being torn down.
    void TearDown() override
    {
        setNetworking(nullptr);
        clearServiceSettingOverride("contentServer");
        cancelAllScheduledCalls(nullptr);
        // These listeners belong to the Window class and not to one window, so they would outlive
        // the test that added them.
        Window::classDispatcher.removeAllEventListeners();
        playersList.clear();
        clearPlayerStats();
        getGameRewards().clear();
        getWaveLoot().clear();
        getWaveBonus().clear();
        currentSaveId.clear();
        playedSharedFortressKey.clear();
        gameState = GameStateRecord{};
        UITest::TearDown();
        clearCurrencies();
        flushReleasedObjects();
    }
    // Adds the window to the screen before showing it and hands back the same pointer, so creation
    // and opening fit in one expression.
    template <class W>
    W* open(W* window)
    {
        screen->addWindow(window);
        window->show(false, -1);
        return window;
    }
    // Adding a half rounds to the nearest frame, so 0.7 s gives 42 frames even if the product
    // comes out slightly below 42.
    void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
    static std::vector<std::string> labels(const GameEndGameWindow* window)
    {
        std::vector<std::string> out;
        for (const EndGameStatRow& row : window->getRows())
            out.push_back(row.label);
        return out;
    }
    // Reads the text as drawn, which can differ from the row's value while the counter is still
    // running. at() throws if the row has no value box.
    static std::string valueText(const GameEndGameWindow* window, size_t row)
    {
        return window->getValueBoxes().at(row)->getTextField()->getText();
    }
    // The panel's buttons that show, left to right.
    static std::vector<std::string> shownButtons(Sprite* panel)
    {
        // Position comes first in the pair so that sorting orders the buttons by x. The order of
        // the children in the panel doesn't matter.
        std::vector<std::pair<float, std::string>> shown;
        for (int32_t i = 0; i < panel->getNumChildren(); ++i) {
            DisplayObject* child = panel->getChildAt(i);
            // Buttons that don't apply stay in the panel with zero alpha, so being a child doesn't
            // mean being shown.
            if (child->alpha <= 0.0f)
                continue;
            std::string text;
            if (child->getClassName() == "LabelButton")
                text = static_cast<LabelButton*>(child)->getLabelField()->getText();
            else
                text = static_cast<TextField*>(child->getChildAt(child->getNumChildren() - 1))->getText();
            shown.emplace_back(child->x, text);
        }
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> out;
        for (const auto& entry : shown)
            out.push_back(entry.second);
        return out;
    }
    // Sets just the number and the team, and leaves the record's other fields at their defaults.
    static PlayerRecord player(int32_t number, int32_t team)
    {
        PlayerRecord record;
        record.playerNumber = number;
        record.team = team;
        return record;
    }

    // A member, so it stays alive through TearDown, where the global pointer to it is cleared.
    RecordingNetworking net;
};

TEST_F(EndGameWindowsTest, ARowPrintsItsNumberWithItsDecimalsOrAsAClock)
{
    struct Case {
        int32_t decimals;
        bool clock;
        float value;
        const char* text;
    };
    // Decimals outside 0 to 4 (here 9 and -1) print four places. 7.25 is exact in binary, so one
    // decimal is a tie and goes to the even digit, 7.2. The clock leaves out prefix and suffix:
    // 3725 s is 1 h, 2 min and 5 s.
    const Case cases[] = {
        {0, false, 7.25f, "<7>"},       {1, false, 7.25f, "<7.2>"},   {2, false, 7.25f, "<7.25>"},
        {3, false, 7.25f, "<7.250>"},   {4, false, 7.25f, "<7.2500>"}, {9, false, 7.25f, "<7.2500>"},
        {-1, false, 7.25f, "<7.2500>"}, {0, true, 3725.0f, "01:02:05"},
    };
    for (const Case& c : cases) {
        EndGameStatRow row;
        row.prefix = "<";
        row.suffix = ">";
        row.decimals = c.decimals;
        row.timeFormat = c.clock;
        EXPECT_EQ(GameEndGameWindow::formatStatValue(row, c.value), c.text) << c.decimals;
    }
}

TEST_F(EndGameWindowsTest, RowsCountUpOneAfterAnotherAndFinishOnTheirOwn)
{
    auto* window = new GameEndGameWindow(-1);
    // Equal targets make the rows comparable: at any moment the differences between them come from
    // their start times alone.
    for (int i = 0; i < 5; ++i)
        window->addStat("Row " + std::to_string(i) + ":", "", 0, 10.0f, 0.0f);
    window->addStat("Money:", "", 2, 7.25f, 0.0f);
    // addStat returns the new row, so the clock format can be set on it before the window opens
    // and builds its texts.
    window->addStat("Time:", "", 0, 3725.0f, 0.0f).timeFormat = true;
    open(window);
    ASSERT_TRUE(window->isBuilt());
    EXPECT_EQ(window->getColumn()->alpha, 0.0f);
    EXPECT_GT(window->getColumn()->getChildByName("0")->y, window->getColumn()->getChildByName("1")->y)
        << "the first row at the top";

    // 0.2 s is 12 frames, so 11 frames must leave the window in stage 0 and the twelfth must
    // reveal the column.
    frames(11);
    EXPECT_EQ(window->getStage(), 0) << "the reveal comes 0.2 s (12 frames) after opening";
    frames(1);
    ASSERT_EQ(window->getStage(), 1);
    EXPECT_EQ(window->getColumn()->alpha, 1.0f);

    // Row i starts 0.2 s x i after the reveal and counts for 0.6 s.
    seconds(0.7f);
    // A reference, so the checks after later frames see the current numbers. At 0.7 s row 0 is
    // done, row 1 is 0.5 s into its count, row 2 is 0.3 s in, and row 4 hasn't begun.
    const std::vector<float>& shown = window->getDisplayedValues();
    EXPECT_EQ(shown[0], 10.0f);
    EXPECT_GT(shown[1], 0.0f);
    EXPECT_LT(shown[2], 10.0f);
    EXPECT_EQ(shown[4], 0.0f) << "the fifth row waits 0.8 s";
    // Now 0.85 s after the reveal, the fifth row has been counting for 0.05 s and must lie
    // strictly between zero and its target.
    seconds(0.15f);
    EXPECT_GT(shown[4], 0.0f);
    EXPECT_LT(shown[4], 10.0f);

    // With 7 rows the finish comes (7 + 3) x 0.2 s = 120 frames after the
    // reveal (a frame early: the call scheduled by the reveal counts its own pass).
    frames(118 - 42 - 9);
    EXPECT_EQ(window->getStage(), 1);
    frames(2);
    EXPECT_EQ(window->getStage(), 2);
    // The stage is checked first, and the texts are read one frame later, once the finished values
    // have been written into them.
    frames(1);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(valueText(window, i), "10");
    EXPECT_EQ(valueText(window, 5), "7.25");
    EXPECT_EQ(valueText(window, 6), "01:02:05");
}

TEST_F(EndGameWindowsTest, ATapFinishesEveryCounterAtOnce)
{
    auto* window = new GameEndGameWindow(-1);
    for (int i = 0; i < 5; ++i)
        window->addStat("Row:", " kills", 0, 40.0f, i == 3 ? 8.0f : 0.0f);
    open(window);
    frames(12);
    ASSERT_EQ(window->getStage(), 1);
    seconds(0.3f);
    // Makes sure the tap has work to do: 0.3 s after the reveal the last row hasn't even started,
    // as it waits 0.8 s.
    ASSERT_LT(window->getDisplayedValues()[4], 40.0f);
    // The stage must change within the dispatch itself, before another frame runs. The texts get
    // one more frame.
    window->getTapArea()->dispatchEvent(kButtonPress);
    EXPECT_EQ(window->getStage(), 2);
    frames(1);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(window->getDisplayedValues()[i], 40.0f);
        EXPECT_EQ(valueText(window, i), "40 kills");
        // Rows that hadn't started yet must become visible too, not just jump to their final
        // number. Each row is found in the column by its index as a name.
        EXPECT_EQ(window->getColumn()->getChildByName(std::to_string(i))->alpha, 1.0f);
    }
    // The automatic step was replaced: nothing more happens by itself.
    seconds(3.0f);
    EXPECT_EQ(window->getStage(), 2);
}

TEST_F(EndGameWindowsTest, TheGameOverRowsFollowTheGameMode)
{
    struct Case {
        int32_t mode;
        std::vector<std::string> rows;
        std::vector<float> values;
        std::vector<bool> clock;
    };
    // Survival and co-op share the full list, quickstart has a shorter one, and sandbox also drops
    // the level. Mode 7 matches no listed mode and must give an empty window, not a default list.
    const Case cases[] = {
        {GameModeSurvival,
         {"Level:", "Total Time:", "Total Enemies Killed:", "Total Blocks Built:", "Total Blocks Lost:"},
         {6, 3725, 41, 77, 9},
         {false, true, false, false, false}},
        {GameModeCoOp,
         {"Level:", "Total Time:", "Total Enemies Killed:", "Total Blocks Built:", "Total Blocks Lost:"},
         {6, 3725, 41, 77, 9},
         {false, true, false, false, false}},
        {GameModeQuickstart, {"Level:", "Time Survived:", "Enemies Killed:"}, {6, 3725, 41}, {false, true, false}},
        {GameModeSandbox, {"Time Survived:", "Enemies Killed:"}, {3725, 41}, {true, false}},
        {7, {}, {}, {}},
    };
    for (const Case& c : cases) {
        gameState.gameMode = c.mode;
        currentLevel = 6;
        battleTime = 3725.0f;
        totalKills = 41;
        blocksBuilt = 77;
        totalBlocksLost = 9;
        auto* window = open(new GameOverWindow());
        EXPECT_EQ(labels(window), c.rows) << c.mode;
        // Both sizes bound the loop because the label check above doesn't stop the test. A missing
        // row then gives a failure instead of a read past the end.
        for (size_t i = 0; i < c.rows.size() && i < window->getRows().size(); ++i) {
            EXPECT_EQ(window->getRows()[i].value, c.values[i]) << c.mode << " " << i;
            EXPECT_EQ(window->getRows()[i].timeFormat, c.clock[i]) << c.mode << " " << i;
        }
        // The window leaves the screen, is released and is flushed before the next case, so two
        // cases never have windows on the screen together.
        screen->removeChild(window);
        window->release(0);
        flushReleasedObjects();
    }
}

TEST_F(EndGameWindowsTest, TheGameOverTitleSaysWhatEnded)
{
    auto* window = open(new GameOverWindow());
    EXPECT_EQ(window->getTitleField()->getText(), "Your barracks was destroyed!") << "no barracks left";
    // Hiding and showing the same window proves that the title is worked out at each opening and
    // not just when the window is built.
    window->hide(false);
    gameState.barracksGame = false;
    window->show(false, -1);
    EXPECT_EQ(window->getTitleField()->getText(), "");
}

TEST_F(EndGameWindowsTest, VersusStandingsShareAPlaceAtEqualScoresAndHighlightThePlayer)
{
    gameState.gameMode = GameModeArena;
    gameState.barracksGame = false;
    // Player numbers are taken relative to the local player, so the test doesn't depend on which
    // number that is.
    const int32_t me = getNetworkLocalPlayerNumber();
    playersList = {player(me, 1), player(me + 1, 1), player(me + 2, 2), player(me + 3, 2)};
    // Team 1: 200 + 50; team 2: 300 - 50 + 0.
    addPlayerStat(me, "player_kills", 2.0f);
    addPlayerStat(me + 1, "player_kills", 0.5f);
    addPlayerStat(me + 2, "player_kills", 3.0f);
    addPlayerStat(me + 2, "player_deaths", 50.0f);
    auto* window = open(new GameOverWindow());
    // Places are given to teams, not players, so with the teams level even the player without a
    // score is first. The local player is listed as "You".
    const std::vector<std::string> expected = {
        "1. You - Team 1",
        "1. Player " + std::to_string(me + 1) + " - Team 1",
        "1. Player " + std::to_string(me + 2) + " - Team 2",
        "1. Player " + std::to_string(me + 3) + " - Team 2",
    };
    EXPECT_EQ(labels(window), expected);
    const EndGameStatRow& mine = window->getRows()[0];
    EXPECT_EQ(mine.labelFont, "endGameStatLabelTextHighlight");
    EXPECT_EQ(mine.valueFont, "endGameStatValueTextHighlight");
    // The value is the number of kills, not the score of 200. Deaths appear in the suffix.
    EXPECT_EQ(mine.value, 2.0f);
    EXPECT_EQ(mine.suffix, " kills - 0 deaths");
    EXPECT_EQ(window->getRows()[2].suffix, " kills - 50 deaths");
    EXPECT_TRUE(window->getRows()[1].labelFont.empty());
    // Sharing first place counts as a victory as long as the team has scored.
    EXPECT_EQ(window->victorious, 1);
    EXPECT_EQ(window->getTitleField()->getText(), "You were victorious!");

    // A second opening keeps its rows and the flag, whatever the players did since.
    window->hide(false);
    // Nine kills add 900 and would lift team 2 to 1150, so rebuilding the standings would change
    // both the places and the title.
    addPlayerStat(me + 3, "player_kills", 9.0f);
    window->show(false, -1);
    EXPECT_EQ(labels(window), expected);
    EXPECT_EQ(window->getTitleField()->getText(), "You were victorious!");
}

TEST_F(EndGameWindowsTest, VersusStandingsWithoutScoreOrTeamsOfOne)
{
    gameState.gameMode = GameModeArena;
    const int32_t me = getNetworkLocalPlayerNumber();
    // With one player per team the label leaves the team out.
    playersList = {player(me, 1), player(me + 1, 2)};
    {
        // Nobody scored: one place, no victory.
        auto* window = open(new GameOverWindow());
        EXPECT_EQ(labels(window), (std::vector<std::string>{"1. You", "1. Player " + std::to_string(me + 1)}));
        EXPECT_EQ(window->victorious, 0);
        EXPECT_EQ(window->getTitleField()->getText(), "Player standings");
    }
    // The other player now has 100 points and the local one -3, so the places separate and the
    // local player drops to the second row.
    addPlayerStat(me + 1, "player_kills", 1.0f);
    addPlayerStat(me, "player_deaths", 3.0f);
    auto* window = open(new GameOverWindow());
    EXPECT_EQ(labels(window), (std::vector<std::string>{"1. Player " + std::to_string(me + 1), "2. You"}));
    EXPECT_EQ(window->getRows()[1].suffix, " kills - 3 deaths");
    EXPECT_EQ(window->victorious, 0);
}

TEST_F(EndGameWindowsTest, EarnedCurrenciesShowOnlyRegisteredOnes)
{
    gameState.gameMode = GameModeArena;
    // A single player gives one standings row, so the currency rows start at index 1 and the
    // expected total is 1 + 2.
    playersList = {player(getNetworkLocalPlayerNumber(), 1)};
    getGameRewards().add("gold", 30);
    // Stands between the two registered currencies, so skipping it must not leave a hole or end
    // the list early.
    getGameRewards().add("doubloons", 5);  // not registered
    getGameRewards().add("minerals", 2);
    auto* window = open(new GameOverWindow());
    const std::vector<EndGameStatRow>& rows = window->getRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].label, "Earned Gold:");
    EXPECT_EQ(rows[1].value, 30.0f);
    // The prefix is the currency's symbol, which is why the counted text ends as $30.
    EXPECT_EQ(rows[1].prefix, "$");
    EXPECT_EQ(rows[1].iconTexture, "ui_icon_gold");
    EXPECT_EQ(rows[1].iconOffsetX, -4.0f);
    EXPECT_EQ(rows[1].iconOffsetY, -5.0f);
    EXPECT_EQ(rows[1].iconPlacement, 2);
    EXPECT_EQ(rows[1].gapAbove, 8.0f) << "the first currency row stands apart in versus games";
    EXPECT_EQ(rows[2].label, "Earned Minerals:");
    EXPECT_EQ(rows[2].gapAbove, 0.0f);
    seconds(3.0f);
    EXPECT_EQ(valueText(window, 1), "$30");
}

TEST_F(EndGameWindowsTest, ReloadAndLeadersShowOnlyWhereTheyMeanSomething)
{
    struct Case {
        const char* what;
        int32_t mode;
        int32_t difficultyLevel;
        const char* saveId;
        int32_t players;
        std::vector<std::string> buttons;
    };
    // Reload needs a save and a single player. Leaders needs a difficulty above the easier one and
    // a mode other than sandbox. Each case changes one condition of the first.
    const Case cases[] = {
        {"saved survival", GameModeSurvival, DifficultyNormal, "12", 1, {"EXIT", "RELOAD", "LEADERS"}},
        {"never saved", GameModeSurvival, DifficultyNormal, "", 1, {"EXIT", "LEADERS"}},
        {"multiplayer", GameModeCoOp, DifficultyNormal, "12", 2, {"EXIT", "LEADERS"}},
        {"easier", GameModeSurvival, DifficultyEasier, "12", 1, {"EXIT", "RELOAD"}},
        {"sandbox", GameModeSandbox, DifficultyNormal, "12", 1, {"EXIT", "RELOAD"}},
        {"quickstart", GameModeQuickstart, DifficultyNormal, "12", 1, {"EXIT", "RELOAD", "LEADERS"}},
    };
    for (const Case& c : cases) {
        gameState.gameMode = c.mode;
        difficulty = c.difficultyLevel;
        currentSaveId = c.saveId;
        playersList.clear();
        for (int32_t i = 0; i < c.players; ++i)
            playersList.push_back(player(i, 1));
        auto* window = open(new GameOverWindow());
        Sprite* panel = window->getButtonPanel();
        EXPECT_EQ(shownButtons(panel), c.buttons) << c.what;
        float widths = 0.0f;
        for (int32_t i = 0; i < panel->getNumChildren(); ++i)
            if (panel->getChildAt(i)->alpha > 0.0f)
                widths += panel->getChildAt(i)->width + 3.0f;
        // The panel has 8 units of margin at both ends and 3 between buttons. The loop adds a gap
        // after the last button too, so 3 is taken off: two buttons give 8 + w1 + 3 + w2 + 8.
        EXPECT_EQ(panel->width, 8.0f + widths + 8.0f - 3.0f) << c.what;
        EXPECT_EQ(panel->x, (window->width - panel->width) * 0.5f) << c.what;
        EXPECT_EQ(panel->y, 10.0f);
        // Checked in the cases that hide the button as well: it exists and carries the board's id
        // either way.
        GameButton* leaders = window->getLeaderboardButton();
        EXPECT_EQ(leaders->kind, GameButton::kLeaderboard);
        EXPECT_EQ(leaders->parameters, std::vector<std::string>{getLeaderboardId()}) << c.what;
        screen->removeChild(window);
        window->release(0);
        flushReleasedObjects();
    }
}

TEST_F(EndGameWindowsTest, OnlyADownloadedFortressAsksTheSharingServer)
{
    auto* window = open(new GameOverWindow());
    EXPECT_TRUE(net.taken().empty());
    // Waits well past the time the panel needs to appear in the other tests, so a late arrival
    // would be noticed.
    seconds(1.0f);
    EXPECT_EQ(window->getRatingPanel()->alpha, 0.0f);
}

TEST_F(EndGameWindowsTest, TheRatingPanelShowsOnlyForAUsableAnswer)
{
    struct Case {
        const char* what;
        bool fails;
        std::string reply;
        bool panel;
        std::string key;
        int32_t percent;
        int32_t ratings;
    };
    // The fields shared by the full records. The text ends in a comma because each case appends
    // its own version, mode, key and ratings.
    const std::string record =
        R"("name":"Keep","author":"Ann","level":12,"terrainMapType":3,"blockCount":900,"downloads":4,)"
        R"("dataKey":"d1","imageKey":"i1","imageURL":"http://127.0.0.1:9/i.png","deviceId":"dev",)";
    // The panel depends on success alone, while the fortress is filled only from a usable record.
    // Percent -1 means no record was taken, and 0 means there are no ratings to divide by. 3 of 8
    // is 37.5, cut to 37. The 20-digit key is too large for a signed 64-bit number and must keep
    // its digits, and 12.5 loses its fraction.
    const Case cases[] = {
        {"the request failed", true, "", false, "", -1, 0},
        {"an empty answer", false, "", false, "", -1, 0},
        {"not an answer", false, "{\"success\":", false, "", -1, 0},
        {"no success", false, R"({"success":0,"games":[]})", false, "", -1, 0},
        {"no games", false, R"({"success":1,"games":[]})", true, "", -1, 0},
        {"no ratings", false,
         R"({"success":1,"games":[{)" + record + R"("version":6,"mode":0,"key":12345678901234567890,"upRatings":0,"ratings":0}]})",
         true, "12345678901234567890", 0, 0},
        {"rated", false,
         R"({"success":1,"games":[{)" + record + R"("version":5,"mode":0,"key":"k77","upRatings":3,"ratings":8}]})", true,
         "k77", 37, 8},
        {"a fractional key", false,
         R"({"success":1,"games":[{)" + record + R"("version":6,"mode":0,"key":12.5,"upRatings":1,"ratings":1}]})", true,
         "12", 100, 1},
        {"a newer version", false,
         R"({"success":1,"games":[{)" + record + R"("version":7,"mode":0,"key":"k77","upRatings":3,"ratings":8}]})", true,
         "", -1, 0},
        {"another mode", false,
         R"({"success":1,"games":[{)" + record + R"("version":6,"mode":2,"key":"k77","upRatings":3,"ratings":8}]})", true,
         "", -1, 0},
    };
    for (const Case& c : cases) {
        // Empties the log so that index 0 is this case's request and the count of one isn't
        // disturbed by earlier cases.
        net.sent.clear();
        playedSharedFortressKey = "k77";
        auto* window = open(new GameOverWindow());
        ASSERT_EQ(net.taken().size(), 1u) << c.what;
        EXPECT_EQ(net.sent[0].url, "http://127.0.0.1:9/share/cindervale/client/get");
        EXPECT_EQ(net.sent[0].parameters, (std::map<std::string, std::string>{{"key", "k77"}}));
        // Shorter than the 15 s a rating gets.
        EXPECT_EQ(net.sent[0].timeout, 5);
        EXPECT_EQ(net.sent[0].responseKind, NetworkingRequest::kResponseText);
        EXPECT_TRUE(net.sent[0].sign);
        EXPECT_EQ(window->getAction(), "get");
        if (c.fails)
            net.fail(0);
        else
            net.finish(0, c.reply);
        // Request and action are cleared after failures and unreadable answers too, so the window
        // doesn't go on waiting.
        EXPECT_EQ(window->getRequest(), nullptr) << c.what;
        EXPECT_EQ(window->getAction(), "") << c.what;
        seconds(0.3f);
        EXPECT_EQ(window->getRatingPanel()->alpha, c.panel ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ(window->getRatingPanel()->registrationY, 0.0f) << c.what;
        // Refers into the window, so it may be used only until the release at the end of the case.
        const SavedGameInfo& fortress = window->sharedFortress;
        EXPECT_EQ(fortress.sharingKey, c.key) << c.what;
        EXPECT_EQ(fortress.ratingPercent, c.percent) << c.what;
        EXPECT_EQ(fortress.ratings, c.ratings) << c.what;
        // Details are compared only where a record was accepted. A newer version or another mode
        // leaves the key empty even though the panel shows.
        if (!c.key.empty()) {
            EXPECT_EQ(fortress.name, "Keep");
            EXPECT_EQ(fortress.author, "Ann");
            EXPECT_EQ(fortress.level, 12);
            EXPECT_EQ(fortress.terrainMapType, 3);
            EXPECT_EQ(fortress.blockCount, 900);
            EXPECT_EQ(fortress.downloads, 4);
            EXPECT_EQ(fortress.dataKey, "d1");
            EXPECT_EQ(fortress.imageKey, "i1");
            EXPECT_EQ(fortress.imageAddress, "http://127.0.0.1:9/i.png");
            EXPECT_EQ(fortress.deviceId, "dev");
        }
        screen->removeChild(window);
        window->release(0);
        flushReleasedObjects();
    }
}

TEST_F(EndGameWindowsTest, AThumbSendsOneRatingAndTheRatingPanelGoes)
{
    playedSharedFortressKey = "k77";
    auto* window = open(new GameOverWindow());
    ASSERT_EQ(net.taken().size(), 1u);
    net.finish(0, R"({"success":1,"games":[{"version":6,"mode":0,"key":"k77","upRatings":3,"ratings":8}]})");
    // Gives the panel time to come in, so the later check for zero alpha really shows it leaving.
    seconds(0.3f);
    ASSERT_EQ(window->getRatingPanel()->alpha, 1.0f);

    window->getThumbUp()->dispatchEvent(kButtonClick);
    // Two in total: the listing request from the opening and the rating just sent.
    ASSERT_EQ(net.taken().size(), 2u);
    EXPECT_EQ(net.sent[1].url, "http://127.0.0.1:9/share/cindervale/client/rate");
    // Thumb up goes out as rating 1. The count of 8 is passed on as the listing gave it, without
    // adding this vote, and the device id is this device's own.
    EXPECT_EQ(net.sent[1].parameters,
              (std::map<std::string, std::string>{
                  {"deviceId", deviceIdentifier}, {"key", "k77"}, {"rating", "1"}, {"ratings", "8"}}));
    EXPECT_EQ(net.sent[1].timeout, 15) << "the service's default";
    EXPECT_TRUE(net.sent[1].sign);
    EXPECT_EQ(window->getRequest(), nullptr) << "nothing waits for the rating";
    // Both thumbs are switched off, so the player can't send a second or an opposite vote.
    EXPECT_FALSE(window->getThumbUp()->isEnabled());
    EXPECT_FALSE(window->getThumbDown()->isEnabled());
    seconds(0.1f);
    EXPECT_EQ(window->getRatingPanel()->alpha, 0.0f);
}

TEST_F(EndGameWindowsTest, ThumbsDoNothingForAFortressTheServerDidNotReturn)
{
    playedSharedFortressKey = "k77";
    auto* window = open(new GameOverWindow());
    // The version is too new, so the panel comes in but the window holds no fortress key. finish()
    // collects the request itself, so taken() isn't needed first.
    net.finish(0, R"({"success":1,"games":[{"version":7,"mode":0,"key":"k77","ratings":8}]})");
    seconds(0.3f);
    window->getThumbDown()->dispatchEvent(kButtonClick);
    // Still just the listing request. With no key to rate, the click must also leave the thumb
    // enabled and the panel in place.
    EXPECT_EQ(net.taken().size(), 1u);
    EXPECT_TRUE(window->getThumbDown()->isEnabled());
    EXPECT_EQ(window->getRatingPanel()->alpha, 1.0f);
}

TEST_F(EndGameWindowsTest, TheLevelCompleteWindowSumsUpTheLevelAtEveryOpening)
{
    // The level counter has already moved on when this window opens, so level 2 is announced as
    // level 1 complete.
    currentLevel = 2;
    levelKills = 7;
    levelBlocksLost = 3;
    // Zero amounts are treated differently: loot of 0 minerals gets no row, while a bonus of 0
    // minerals does. The unregistered currency is left out of both.
    getWaveLoot().add("gold", 40);
    getWaveLoot().add("minerals", 0);
    getWaveLoot().add("doubloons", 5);
    getWaveBonus().add("gold", 125);
    getWaveBonus().add("minerals", 0);
    getWaveBonus().add("doubloons", 1);
    auto* window = open(new LevelCompleteWindow());
    EXPECT_EQ(window->modalType, 5503);
    EXPECT_EQ(window->getTitleField()->getText(), "Level 1 Complete!");
    EXPECT_EQ(labels(window), (std::vector<std::string>{"Enemies Killed:", "Blocks Lost:", "Mined Gold:",
                                                         "Bonus Gold:", "Bonus Minerals:"}));
    // Loot and bonus rows place the same gold icon at different offsets, so the two kinds are
    // checked separately.
    EXPECT_EQ(window->getRows()[2].iconOffsetX, 2.0f);
    EXPECT_EQ(window->getRows()[2].iconOffsetY, -4.0f);
    EXPECT_EQ(window->getRows()[3].iconOffsetX, 1.0f);
    EXPECT_EQ(window->getRows()[3].iconOffsetY, -6.0f);
    EXPECT_EQ(shownButtons(window->getButtonPanel()), (std::vector<std::string>{"SAVE", "CONTINUE", "LEADERS"}));
    seconds(3.0f);
    EXPECT_EQ(valueText(window, 0), "7");
    EXPECT_EQ(valueText(window, 3), "$125");

    // The button closes the window but doesn't destroy it, so the same object can be shown again
    // below.
    window->getContinueButton()->dispatchEvent(kButtonClick);
    EXPECT_FALSE(window->isOpen());
    currentLevel = 3;
    levelKills = 11;
    getWaveLoot().clear();
    getWaveBonus().clear();
    // Unlike the versus standings, the rows are built anew: the old loot and bonus rows must be
    // gone and the new kill count taken.
    window->show(false, -1);
    EXPECT_EQ(window->getTitleField()->getText(), "Level 2 Complete!");
    EXPECT_EQ(labels(window), (std::vector<std::string>{"Enemies Killed:", "Blocks Lost:"}));
    EXPECT_EQ(window->getRows()[0].value, 11.0f);
}

}  // namespace
