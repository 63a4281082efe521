#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/app/MainMenu.h"
#include "game/app/MapVoteItem.h"
#include "game/app/MapVoteScreen.h"
#include "game/app/PlayerVoteItem.h"
#include "game/app/PlayerVoteScreen.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/progress/ServerWindow.h"
#include "velmar/profile/Currencies.h"
#include "game/world/PreGameVotes.h"
#include "game/windows/TerrainSetupWindow.h"
#include "tests/game/world/VotingDeviceSupport.h"
#include "tests/velmar/engine/app/TopLayerFixture.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/DropDown.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ServiceSettings.h"
#include "../../velmar/services/FakeNetworking.h"

namespace {

// The HTTP stand-in, recording what it was asked to fetch; every request fails at its first tick.
class RecordingNetworking : public FakeNetworking {
public:
    void tick() { answerAll(NetworkingRequest::kFailedEvent); }
};

// The first draw of syncedRandomInt(0, 1) after the seed.
int32_t drawAfterSeedForTest(int32_t seed)
{
    RandomGenerator generator;
    generator.seed(seed);
    return generator.intRange(0, 1);
}

std::vector<const PlayerRecord*> allRecords()
{
    std::vector<const PlayerRecord*> records;
    for (const PlayerRecord& record : playersList)
        records.push_back(&record);
    return records;
}

// Ash (0) shows the vote screen; Bryn (1) is the other device of the match,
// voting through the same messages without a screen.
class VoteScreensTest : public TopLayerFixture {
protected:
    void SetUp() override
    {
        TopLayerFixture::SetUp();
        layer = new Layer2D();
        application->setLayer2D(layer);
        setNetworking(&networking);
        registerCurrency("rare_white", "Rare White Minerals", "", "icon_rare_white", 0, -1);
        registerCurrency("rare_blue", "Rare Blue Minerals", "", "icon_rare_blue", 0, -1);
    }
    void TearDown() override
    {
        {
            auto scope = ash.activate();
            if (mapScreen)
                mapScreen->release(1);
            if (optionsScreen)
                optionsScreen->release(1);
            flushReleasedObjects();
        }
        setNetworking(nullptr);
        clearCurrencies();
        clearServiceSettingOverride("contentServer");
        BuildableObjectCatalogue::get().destroyAll();
        deleteApplication();
        flushReleasedObjects();
    }

    void startMatch(int32_t mode) { match.start(mode, 77); }
    void exchange() { match.exchange(); }

    std::string rowText(MapVoteItem* row) { return row->getLabel()->getText(); }

    // The texts of the open alerts.
    std::vector<std::string> alertTexts()
    {
        std::vector<std::string> texts;
        for (AlertWindow* alert : top->getAlerts())
            if (alert->isOpen() || alert->isOpening())
                texts.push_back(alert->getMessageField()->getText());
        return texts;
    }

    RecordingNetworking networking;
    Layer2D* layer = nullptr;
    VotingMatch match;
    VotingDevice& ash = match.ash;
    VotingDevice& bryn = match.bryn;
    MapVoteScreen* mapScreen = nullptr;
    PlayerVoteScreen* optionsScreen = nullptr;
};

TEST_F(VoteScreensTest, LoadOpensTheSharingWindowToChooseAndItsChoiceIsAnnounced)
{
    startMatch(GameModeCoOp);
    {
        auto scope = ash.activate();
        mapScreen = new MapVoteScreen();
        mapScreen->onEnter();
        auto* sharing = dynamic_cast<ServerWindow*>(mapScreen->getMapWindow());
        ASSERT_NE(sharing, nullptr);
        EXPECT_EQ(sharing->getMode(), ServerWindow::kModeChoose);
        mapScreen->getRows()[0]->getLoadButton()->dispatchEvent(kButtonClick);
        EXPECT_TRUE(sharing->isOpen() || sharing->isOpening());
        EXPECT_TRUE(alertTexts().empty());
        // The window leaves its choice as the pending map and closes.
        pendingMapKey = "812";
        pendingMapName = "Shared Spire";
        sharing->dispatchEvent(5500);
    }
    exchange();
    {
        auto scope = bryn.activate();
        EXPECT_STREQ(getPlayerRecord(0)->pendingMapKey, "812") << "Bryn's device heard Ash's choice";
    }
}

TEST_F(VoteScreensTest, RowsShowEveryPlayersChoiceAndAgreeCopiesOne)
{
    startMatch(GameModeCoOp);
    {
        auto scope = ash.activate();
        mapScreen = new MapVoteScreen();
        mapScreen->onEnter();
        ASSERT_EQ(mapScreen->getRows().size(), 2u);
        MapVoteItem* local = mapScreen->getRows()[0];
        EXPECT_TRUE(local->isLocal());
        EXPECT_EQ(local->getRowHeight(), 65.0f);
        EXPECT_NE(local->getMapButton(), nullptr);
        EXPECT_NE(local->getLoadButton(), nullptr);
        EXPECT_EQ(mapScreen->getRows()[1]->getRowHeight(), 50.0f);
        EXPECT_NE(mapScreen->getRows()[1]->getAgreeButton(), nullptr);
        EXPECT_EQ(rowText(local), "You - L.1\nNo Preference");
        EXPECT_EQ(local->getMineralIcon(), nullptr);
    }
    {
        auto scope = bryn.activate();
        gameState.chosenTerrainType = 4;
        sendGameMessage(TurnMessagePlayerRecord, true);
    }
    exchange();
    {
        auto scope = ash.activate();
        MapVoteItem* theirs = mapScreen->findVoteItem(1);
        ASSERT_NE(theirs, nullptr);
        EXPECT_EQ(rowText(theirs), "Bryn - L.1\n     Tropical Islands");
        EXPECT_NE(theirs->getMineralIcon(), nullptr) << "a terrain vote shows its rare mineral";

        // AGREE takes Bryn's location into the set-up and announces it.
        theirs->getAgreeButton()->dispatchEvent(kButtonClick);
        EXPECT_EQ(gameState.chosenTerrainType, 4);
        EXPECT_EQ(rowText(mapScreen->getRows()[0]), "You - L.1\n     Tropical Islands");
    }
    exchange();
    {
        auto scope = bryn.activate();
        EXPECT_EQ(getPlayerRecord(0)->chosenTerrainType, 4) << "Bryn's device heard Ash agree";
    }
    {
        // MAP opens the terrain window; its choice, once closed, is announced too.
        auto scope = ash.activate();
        mapScreen->getRows()[0]->getMapButton()->dispatchEvent(kButtonClick);
        TerrainSetupWindow* terrain = mapScreen->getTerrainWindow();
        EXPECT_TRUE(terrain->isOpen() || terrain->isOpening());
        gameState.chosenTerrainType = 8;
        terrain->dispatchEvent(5500);
        EXPECT_EQ(rowText(mapScreen->getRows()[0]), "You - L.1\n     Frozen Tundra");
    }
    exchange();
    {
        auto scope = bryn.activate();
        EXPECT_EQ(getPlayerRecord(0)->chosenTerrainType, 8);
    }

    // Bryn leaves: the row goes at the next update and Ash alone decides
    // (with the game's minimum of one player the match would end instead).
    ash.network.minimumPlayers = 0;
    match.hub.leave(&bryn.network);
    auto scope = ash.activate();
    mapScreen->finishVoting();
    ASSERT_EQ(mapScreen->getRows().size(), 1u);
    EXPECT_EQ(mapScreen->findVoteItem(1), nullptr);
    mapScreen->onMapChosen();
    EXPECT_TRUE(mapScreen->isAllReady());
    EXPECT_EQ(gameState.chosenTerrainType, 8);
    EXPECT_EQ(srands, 1);
}

TEST_F(VoteScreensTest, TheCountdownStartsAtTheFirstReadyPlayerAndMakesTheLocalPlayerReady)
{
    startMatch(GameModeCoOp);
    {
        auto scope = ash.activate();
        mapScreen = new MapVoteScreen();
        mapScreen->onEnter();
        gameState.chosenTerrainType = 2;
        mapScreen->refreshVoteItems();
        EXPECT_EQ(mapScreen->getCountdown(), 0.0f);
    }
    VotingMatch::readyWithMap(bryn, "keep9", "Bryn's Keep");
    exchange();
    auto scope = ash.activate();
    EXPECT_EQ(mapScreen->getCountdown(), 30.0f) << "Bryn's ready starts the countdown";
    EXPECT_NE(rowText(mapScreen->findVoteItem(1)).find("\nReady!"), std::string::npos);
    EXPECT_FALSE(mapScreen->isAllReady());

    mapScreen->updateCountdown();
    EXPECT_EQ(mapScreen->getHeaderText()->getText(), "Choose the game location (29)");
    const int32_t drawsBefore = srands;
    ASSERT_EQ(drawsBefore, 0);
    int32_t frames = 1;
    while (mapScreen->getCountdown() > 0.0f && frames < 5000) {
        mapScreen->updateCountdown();
        ++frames;
    }
    // 30 seconds of frame steps, give or take the last step's rounding.
    EXPECT_NEAR(frames, 30.0f * framesPerSecond, 1.0f);
    EXPECT_EQ(mapScreen->getCountdown(), -1.0f);
    EXPECT_EQ(mapScreen->getHeaderText()->getText(), "Choose the game location (00)");
    EXPECT_TRUE(hasPlayerValue(0, "map")) << "the countdown's end made Ash ready";
    EXPECT_EQ(mapScreen->getReadyButton()->alpha, 0.3f);
    EXPECT_TRUE(mapScreen->isAllReady());
    EXPECT_EQ(srands - drawsBefore, 1) << "one tie-break draw";
    // A terrain and a map with one vote each: the draw decides.
    const bool terrainWon = drawAfterSeedForTest(77) == 0;
    EXPECT_EQ(gameState.chosenTerrainType, terrainWon ? 2 : -1);
    EXPECT_EQ(pendingMapKey, terrainWon ? "" : "keep9");
    const std::string expected = terrainWon ? "This game will be played on snowy hills terrain."
                                            : "This game will be played on the loaded map: Bryn's Keep";
    EXPECT_EQ(alertTexts(), std::vector<std::string>{expected});
    const int32_t ashTerrain = gameState.chosenTerrainType;
    const std::string ashKey = pendingMapKey;
    scope.reset();

    // Bryn's device hears Ash's ready and tallies the same records alike.
    exchange();
    auto other = bryn.activate();
    ASSERT_TRUE(allPlayersHaveValue("map"));
    MapVoteResult theirs = tallyMapVotes(allRecords());
    applyMapVoteResult(theirs);
    EXPECT_EQ(srands, 1);
    EXPECT_EQ(gameState.chosenTerrainType, ashTerrain);
    EXPECT_EQ(pendingMapKey, ashKey);
}

// A preview comes only from the sharing server, with a time-out; the stand-in
// fails it and the preview stays plain black.
TEST_F(VoteScreensTest, PreviewsAreFetchedOnlyFromTheSharingServerAndAFailureLeavesThemBlack)
{
    setServiceSettingOverride("contentServer", "http://127.0.0.1:8190");
    struct Case {
        const char* url;
        bool fetched;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8190/images/keep.png", true},
        {"http://127.0.0.1:8190", false},
        {"http://127.0.0.1:8191/images/keep.png", false},
        {"http://127.0.0.1:8190.evil.example/keep.png", false},
        {"http://127.0.0.1:8190@10.0.0.1/keep.png", false},
        {"file:///etc/passwd", false},
        {"https://127.0.0.1:8190/images/keep.png", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapVoteItem::isAllowedPreviewAddress(c.url), c.fetched) << c.url;

    startMatch(GameModeCoOp);
    auto scope = ash.activate();
    mapScreen = new MapVoteScreen();
    PlayerRecord* record = getPlayerRecord(1);
    MapVoteItem* row = mapScreen->findVoteItem(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        networking.sent.clear();
        std::strncpy(record->pendingMapImage, c.url, sizeof record->pendingMapImage - 1);
        row->refresh();
        networking.tick();
        ASSERT_EQ(networking.sent.size(), c.fetched ? 1u : 0u);
        if (c.fetched) {
            EXPECT_EQ(networking.sent[0].url, c.url);
            EXPECT_GT(networking.sent[0].timeout, 0);
            EXPECT_EQ(networking.sent[0].responseKind, NetworkingRequest::kResponseBinary);
            EXPECT_EQ(networking.sent[0].savePath, "gamePreview1.png");
        }
        EXPECT_EQ(row->getPendingRequest(), nullptr) << "the failed request is forgotten";
        EXPECT_FALSE(row->isImageLoaded());
        EXPECT_EQ(row->getPreview()->color, 0x000000);
        // The same address again asks nothing more.
        networking.sent.clear();
        row->refresh();
        networking.tick();
        EXPECT_TRUE(networking.sent.empty());
        std::memset(record->pendingMapImage, 0, sizeof record->pendingMapImage);
        row->refresh();
    }
    flushReleasedObjects();
}

TEST_F(VoteScreensTest, TheOptionsVoteStartsOnTheDefaultsAndAlertsTheResult)
{
    startMatch(GameModeArena);
    {
        auto scope = ash.activate();
        optionsScreen = new PlayerVoteScreen();
        optionsScreen->onEnter();
        ASSERT_EQ(optionsScreen->getRows().size(), 2u);
        PlayerVoteItem* local = optionsScreen->findVoteItem(0);
        PlayerVoteItem* theirs = optionsScreen->findVoteItem(1);
        ASSERT_EQ(local->getChooserCount(), 2);
        EXPECT_EQ(local->getChoiceValue(1), 204);
        EXPECT_EQ(local->getChoiceValue(2), 0);
        EXPECT_EQ(local->getChoiceValue(3), -1);
        EXPECT_EQ(local->getChooser(1)->getItemCount(), 4);
        EXPECT_TRUE(local->getChooser(1)->isEnabled());
        EXPECT_FALSE(theirs->getChooser(1)->isEnabled()) << "another player's chooser cannot be opened";
        const PlayerRecord* mine = getPlayerRecord(-1);
        EXPECT_EQ(mine->optionVotes[0], 204);
        EXPECT_EQ(mine->optionVotes[1], 0);
        EXPECT_EQ(mine->optionVotes[2], -1);
        EXPECT_EQ(mine->optionVotes[3], -1);
        EXPECT_EQ(local->getLabel()->getText(), "You") << "arena plays at a fixed level";
    }
    exchange();
    {
        auto scope = bryn.activate();
        EXPECT_EQ(getPlayerRecord(0)->optionVotes[0], 204) << "the defaults were announced";
        PlayerRecord* own = getPlayerRecord(-1);
        own->optionVotes[0] = 204;
        own->optionVotes[1] = 0;
        setPlayerValue(getNetworkLocalPlayerNumber(), "options", 1);
        sendGameMessage(TurnMessageOptionsReady, true);
    }
    exchange();
    auto scope = ash.activate();
    EXPECT_EQ(optionsScreen->findVoteItem(1)->getLabel()->getText(), "Bryn - Ready!");
    EXPECT_EQ(optionsScreen->getCountdown(), 30.0f);
    optionsScreen->getReadyButton()->dispatchEvent(kButtonClick);
    EXPECT_TRUE(optionsScreen->isAllReady());
    EXPECT_EQ(srands, 4);
    EXPECT_EQ(gameState.optionResults[0], 204);
    EXPECT_EQ(gameState.optionResults[1], 0);
    EXPECT_EQ(gameState.optionResults[2], -1);
    EXPECT_EQ(gameState.optionResults[3], -1);
    EXPECT_FALSE(gameState.destructibleTerrain);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"This game will be played with the following settings:\n"
                                                     "\nMachine Guns\nIndestructable terrain"});
}

TEST_F(VoteScreensTest, BackLeadsToTheSavedGamesAndAfterTheVotesTheMenuMovesOnByMode)
{
    struct Case {
        int32_t mode;
        bool options;
        int16_t next;
    };
    const Case cases[] = {
        {GameModeCoOp, false, MainMenu::kEquip},
        {GameModeArena, false, MainMenu::kOptionsVote},
        {GameModeArena, true, MainMenu::kEquip},
    };
    for (const Case& c : cases) {
        startMatch(c.mode);
        auto scope = ash.activate();
        MainMenu menu(MainMenu::kMapVote);
        MenuSubLayer* screen = c.options ? static_cast<MenuSubLayer*>(new PlayerVoteScreen())
                                         : static_cast<MenuSubLayer*>(new MapVoteScreen());
        // Going back leaves the match, so the player is asked first.
        EXPECT_EQ(menu.getBackTarget(), MainMenu::kSavedGames);
        EXPECT_EQ(menu.getBackConfirmation(), "This will end the match for you. Are you sure you want to go back?");
        if (c.options)
            static_cast<PlayerVoteScreen*>(screen)->goToNextScreen();
        else
            static_cast<MapVoteScreen*>(screen)->goToNextScreen();
        EXPECT_EQ(menu.getState(), c.next) << c.mode << " " << c.options;
        screen->release(1);
        flushReleasedObjects();
    }

    // Outside a match: no question on the way back, and READY makes nobody ready.
    MainMenu menu(MainMenu::kMapVote);
    auto* alone = new MapVoteScreen();
    EXPECT_EQ(menu.getBackConfirmation(), "");
    alone->onMapChosen();
    EXPECT_FALSE(hasPlayerValue(0, "map"));
    EXPECT_TRUE(alertTexts().empty()) << "nothing is tallied";
    alone->release(1);
    flushReleasedObjects();
}

} // namespace
