// The saved-games sub-screen: its rows per mode, the details of the selected
// row, the start options, deleting and where Play leads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/LoadGameScreen.h"
#include "game/app/MainMenu.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/SavedGameInfo.h"
#include "game/progress/ServerWindow.h"
#include "game/windows/DifficultyWindow.h"
#include "game/windows/TerrainSetupWindow.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/TerrainMap.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleButton.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Confirmations are kept with their callbacks; the test answers them.
class ConfirmingTopLayer : public TopLayer {
public:
    // The question's text is added to a growing list, but one callback is held at a time, so a
    // second question replaces the first one's answer. The null return means that code asking
    // through this layer gets no window to work with.
    ConfirmWindow* showConfirm(const std::string& text, const FunctorWrapper& callback, int32_t) override
    {
        confirms.push_back(text);
        pending = callback;
        return nullptr;
    }
    AlertWindow* showAlert(const std::string& text, bool, int32_t) override
    {
        alerts.push_back(text);
        return nullptr;
    }
    // Answers yes to the latest question by running its stored callback with a null event. The
    // callback stays in place afterwards, so a test calls this once per question; saying no is
    // simply not calling it.
    void accept() { pending.callEvent(nullptr); }
    std::vector<std::string> confirms;
    std::vector<std::string> alerts;
    FunctorWrapper pending;
};

// Records the session's end.
class EndRecordingNetwork : public IGameNetwork {
public:
    // Keeps the reasons in call order, so a test can check both how often the session was ended
    // and with which number.
    void endSession(int32_t reason) override { reasons.push_back(reason); }
    std::vector<int32_t> reasons;
};

// A row that stops after the date takes the defaults: "Sand Tower" gets level 1, difficulty 0 and
// terrain -1. Terrain -1 is shown as "Random Location", while 0 is a real terrain type, so the two
// must not be mixed up.
struct StoredGame {
    const char* id;
    int32_t mode;
    const char* name;
    int32_t date;
    int32_t level = 1;
    int32_t difficulty = 0;
    int32_t terrain = -1;
};

// Saved games of every mode, written as the saving code writes their metadata.
const std::vector<StoredGame> kGames = {
    {"11", GameModeSurvival, "Old Keep", 100, 12, DifficultyEasier, 0},
    {"12", GameModeSandbox, "Sand Tower", 200},
    {"13", GameModeSurvival, "New Keep", 300, 3, DifficultyNormal, -1},
    {"14", GameModeCoOp, "Shared Wall", 400},
    {"15", GameModeQuickstart, "Quick Fort", 500},
    {"16", GameModeArena, "Arena Base", 600},
    {"17", GameModeSurvival, "A very long fortress name indeed", 50},
};

// Swaps the program's globals (documents directory, top layer, 2D layer, network, game state) for
// test ones and puts seven stored games on disk. A test then opens the screen for a mode, drives
// it by dispatching events to its rows and buttons, and reads the result from the screen and from
// the globals it writes.
class LoadGameScreenTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        // The description of a selected game names the resource of its terrain by the currency's
        // display name, so the currency has to be registered before a screen is opened.
        registerCurrency("rare_green", "Rare Green Minerals", "", "icon_rare_green", 0, -1);
        clearAllData();
        previousDocuments = documentsDirectory;
        documentsDirectory = documents.path;
        previousTop = topLayer;
        top = new ConfirmingTopLayer();
        topLayer = top;
        previousLayer = layer2D;
        layer2D = screen;
        previousNetwork = currentGameNetwork;
        setGameNetwork(&network);
        gameState = GameStateRecord{};
        // The games are the selected player's, kept in its section.
        resetCurrentPlayer();
        selectPlayer("player");
        // The dates do not follow the order of writing: the survival games are written with dates
        // 100, 300 and 50 and must be listed as 300, 100, 50. A list in writing order, or in its
        // reverse, would fail the row test.
        for (const StoredGame& game : kGames) {
            SavedGameInfo info = newSavedGameInfo();
            info.id = game.id;
            info.mode = game.mode;
            info.name = game.name;
            info.date = game.date;
            info.level = game.level;
            info.difficulty = game.difficulty;
            info.terrainMapType = game.terrain;
            writeGameMetadata(info);
            // The Player lists only games whose data file is there.
            documents.write(std::string("game") + game.id + ".dat", "x");
        }
    }

    void TearDown() override
    {
        // The derived menu fixture deletes the screen itself and clears the pointer before calling
        // this, which makes this delete a harmless one on null. Any other fixture built on this
        // one has to clear the pointer too, or the screen is deleted twice.
        delete loadScreen;
        loadScreen = nullptr;
        UITest::TearDown();
        layer2D = previousLayer;
        // The global goes back to the earlier layer before the test's layer is deleted, so it does
        // not point at freed memory in between.
        topLayer = previousTop;
        delete top;
        setGameNetwork(previousNetwork == getGameNetwork() ? nullptr : previousNetwork);
        documentsDirectory = previousDocuments;
        selectPlayer(std::string());
        clearAllData();
        setSavedGameList({});
        currentSaveId.clear();
        gameState = GameStateRecord{};
    }

    // The mode is set before the screen is built because the constructor fills the list from the
    // mode in the game state. A second call in one test deletes the earlier screen, so row
    // pointers taken from it must not be used again.
    LoadGameScreen* open(int32_t mode)
    {
        startNewGame(mode);
        delete loadScreen;
        loadScreen = new LoadGameScreen();
        screen->addChild(loadScreen);
        return loadScreen;
    }

    // A row as a word: headers by their text, buttons by their label,
    // spacers as "-".
    static std::string describe(DisplayObject* item)
    {
        // Buttons are tested first and give their bare label, so "New Game" stays as it is, while
        // a header holding a text field becomes "[Survival Mode]".
        if (auto* row = dynamic_cast<ListLabelButton*>(item))
            return row->getLabel();
        for (int32_t i = 0; i < item->getNumChildren(); ++i)
            if (auto* text = dynamic_cast<TextField*>(item->getChildAt(i)))
                return "[" + text->getText() + "]";
        return "-";
    }

    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        for (DisplayObject* item : loadScreen->getList()->getItems())
            out.push_back(describe(item));
        return out;
    }

    // Compares the label as shown, so a shortened name has to be asked for in its shortened form.
    // Gives null when no row matches, which the deletion tests use as proof that a row is gone.
    // Look the row up again after a deletion instead of keeping the pointer.
    ListLabelButton* rowLabelled(const std::string& label) const
    {
        for (DisplayObject* item : loadScreen->getList()->getItems())
            if (auto* row = dynamic_cast<ListLabelButton*>(item); row != nullptr && row->getLabel() == label)
                return row;
        return nullptr;
    }

    static int32_t labelColour(ListLabelButton* row) { return row->getLabelField()->getColor(); }

    // Sends the click straight to the row, with no touch position involved. A failed ASSERT leaves
    // this helper but not the test that called it, so the label is added to the message to show
    // which row was missing.
    void press(const std::string& label)
    {
        ListLabelButton* row = rowLabelled(label);
        ASSERT_NE(row, nullptr) << label;
        row->dispatchEvent(kButtonClick);
    }

    // Fires the row's first action, which only raises the question. The game stays stored until
    // the test calls accept() on the top layer.
    void askDelete(const std::string& label)
    {
        ListLabelButton* row = rowLabelled(label);
        ASSERT_NE(row, nullptr) << label;
        row->dispatchEvent(ListLabelButton::kFirstActionEvent);
    }

    void clickPlay() { loadScreen->getPlayButton()->dispatchEvent(kButtonClick); }

    TemporaryDirectory documents;
    std::string previousDocuments;
    TopLayer* previousTop = nullptr;
    // Owned by the fixture: made in SetUp and deleted in TearDown. The previous layers and network
    // are borrowed pointers, kept just to be put back.
    ConfirmingTopLayer* top = nullptr;
    Layer2D* previousLayer = nullptr;
    IGameNetwork* previousNetwork = nullptr;
    EndRecordingNetwork network;
    LoadGameScreen* loadScreen = nullptr;
};

TEST_F(LoadGameScreenTest, EachModeListsItsStartRowsThenOnlyItsOwnGamesNewestFirst)
{
    struct Case {
        int32_t mode;
        std::vector<std::string> rows;
    };
    // The 32-character name "A very long fortress name indeed" comes out as its first 17
    // characters plus three dots, 20 in all. The "-" at both ends are the spacer items, which are
    // part of the list and so count as items.
    const std::vector<Case> cases = {
        {GameModeSurvival,
         {"-", "[Survival Mode]", "New Game", "New Keep", "Old Keep", "A very long fortr...", "-"}},
        {GameModeQuickstart, {"-", "[Quickstart Mode]", "New Game", "Quick Fort", "-"}},
        {GameModeSandbox, {"-", "[Sandbox Mode]", "Upload/Download", "New Game", "Sand Tower", "-"}},
        {GameModeCoOp,
         {"-", "[Co-Op Mode]", "Start Game", "[Or build a base...]", "Upload/Download", "Build New Base",
          "Shared Wall", "-"}},
        {GameModeArena,
         {"-", "[Arena Mode]", "Start Game", "[Or build a base...]", "Upload/Download", "Build New Base",
          "Arena Base", "-"}},
    };
    for (const Case& c : cases) {
        open(c.mode);
        EXPECT_EQ(rows(), c.rows) << "mode " << c.mode;
        // The row that starts something new is the one highlighted at first.
        const bool multiplayer = c.mode >= GameModeCoOp;
        // The comparison above relies on the order of the mode constants: co-op and arena are not
        // below GameModeCoOp, and the three single player modes are. A mode inserted between them
        // would change which first row is expected here.
        ListLabelButton* first = rowLabelled(multiplayer ? "Start Game" : "New Game");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(loadScreen->getSelectedRow(), first);
        EXPECT_EQ(labelColour(first), 0xffcc33);
        // In the match modes the highlighted row and the new-game row differ: "Start Game" is
        // selected at first, while "Build New Base" is the row that begins a new map. In the other
        // modes both are "New Game".
        EXPECT_EQ(loadScreen->getNewGameRow(), multiplayer ? rowLabelled("Build New Base") : first);
        // Survival and quickstart have no sharing row, so the check is skipped for them; that it
        // is absent there is already proved by the row lists above.
        if (ListLabelButton* sharing = rowLabelled("Upload/Download")) {
            EXPECT_EQ(labelColour(sharing), multiplayer ? 0x666666 : 0xffffff) << "mode " << c.mode;
        }
    }
}

TEST_F(LoadGameScreenTest, WithoutAModeTheListIsEmptyAndEnteringEndsTheNetworkSession)
{
    // The mode is written directly and the screen built by hand, because open() would start a new
    // game first. Storing it in the fixture's pointer lets TearDown delete it.
    gameState.gameMode = GameModeNone;
    loadScreen = new LoadGameScreen();
    EXPECT_EQ(loadScreen->getList()->getItemCount(), 0);
    EXPECT_EQ(network.reasons, std::vector<int32_t>{51});
}

TEST_F(LoadGameScreenTest, ASurvivalGameShowsItsRoundDifficultyAndLocationAndOffersLoad)
{
    open(GameModeSurvival);
    EXPECT_EQ(loadScreen->getTitleText()->getText(), "New Game");
    EXPECT_EQ(loadScreen->getPlayButton()->getLabel(), "Play");
    EXPECT_EQ(loadScreen->getDescriptionText()->getText(), "Random Location\nRandom Resource Type");
    EXPECT_EQ(loadScreen->getMapButton()->alpha, 1.0f);

    // Selecting a row also writes to the game state: the stored terrain 0 of this game becomes the
    // chosen terrain. Its level 12 and DifficultyEasier give the line "Round 12 (Easy)".
    press("Old Keep");
    EXPECT_EQ(loadScreen->getSelectedId(), "11");
    EXPECT_EQ(gameState.chosenTerrainType, 0);
    EXPECT_EQ(loadScreen->getTitleText()->getText(), "Old Keep");
    EXPECT_EQ(loadScreen->getPlayButton()->getLabel(), "Load");
    EXPECT_EQ(loadScreen->getMapButton()->alpha, 0.0f);
    const std::string location = getTerrainTypeName(0);
    const std::string mineral = getRareMineralForTerrainType(0);
    // The expected text depends on which mineral the terrain code names for type 0. The one
    // currency registered in SetUp is rare_green, so for a different mineral the line expected is
    // the random one.
    const std::string resource =
        mineral == "rare_green" ? "\n    Rare Green Minerals" : std::string("\nRandom Resource Type");
    EXPECT_EQ(loadScreen->getDescriptionText()->getText(), "Round 12 (Easy)\n" + location + resource);
    EXPECT_EQ(labelColour(rowLabelled("Old Keep")), 0xffcc33);
    EXPECT_EQ(labelColour(rowLabelled("New Game")), 0x666666);
    // No preview image was saved with it.
    EXPECT_EQ(loadScreen->getPreview()->alpha, 0.0f);

    // Terrain -1 makes both the location and the resource random, though the round and difficulty
    // still come from the saved game. The highlight has to leave the previously selected row as
    // well.
    press("New Keep");
    EXPECT_EQ(loadScreen->getDescriptionText()->getText(), "Round 3 (Normal)\nRandom Location\nRandom Resource Type");
    EXPECT_EQ(labelColour(rowLabelled("Old Keep")), 0x666666);
}

TEST_F(LoadGameScreenTest, ASavedPreviewImageIsShownAtItsFixedSize)
{
    // The preview is found by the game's id, here 13 for "New Keep". The bytes are no image, which
    // is fine because the test draws nothing: it checks the visibility and the 86 x 86 size. Game
    // 11 has no such file, so selecting it hides the preview again.
    documents.write("game13.png", "not read until drawn");
    open(GameModeSurvival);
    press("New Keep");
    EXPECT_EQ(loadScreen->getPreview()->alpha, 1.0f);
    EXPECT_EQ(loadScreen->getPreview()->width, 86.0f);
    EXPECT_EQ(loadScreen->getPreview()->height, 86.0f);
    press("Old Keep");
    EXPECT_EQ(loadScreen->getPreview()->alpha, 0.0f);
}

TEST_F(LoadGameScreenTest, MultiplayerRowsDescribeTheMatchOrTheBaseAndOnlyTheBaseTakesAMap)
{
    open(GameModeCoOp);
    EXPECT_EQ(loadScreen->getDescriptionText()->getText(),
              "Start a new multiplayer game. You can select your starting base after the match is created.");
    EXPECT_EQ(loadScreen->getMapButton()->alpha, 0.0f);
    press("Build New Base");
    EXPECT_EQ(loadScreen->getDescriptionText()->getText(),
              "Build and upload a new base to use it as the starting location for multiplayer games.");
    EXPECT_EQ(loadScreen->getMapButton()->alpha, 1.0f);
    // No option rows in co-op: no floating blocks, no Christmas theme.
    EXPECT_EQ(loadScreen->getOptionsColumn()->getNumChildren(), 0);
}

TEST_F(LoadGameScreenTest, SandboxOffersFloatingBlocksOnByDefaultAndTheBoxWritesTheSetUp)
{
    open(GameModeSandbox);
    ASSERT_EQ(loadScreen->getOptionsColumn()->getNumChildren(), 1) << "the Christmas theme ended in 2017";
    // The check box and the global must agree from the moment the screen opens, before the player
    // touches the box.
    EXPECT_TRUE(loadScreen->isOptionChecked("floatingBlocks"));
    EXPECT_TRUE(floatingBlocks);
    auto* row = loadScreen->getOptionsColumn()->getChildByName("floatingBlocks");
    ASSERT_NE(row, nullptr);
    auto* toggle = dynamic_cast<ToggleButton*>(row->getChildByName("toggle"));
    ASSERT_NE(toggle, nullptr);
    // Flipping the box writes the global at once, with no need to press Play.
    toggle->toggle();
    EXPECT_FALSE(floatingBlocks);
    // The choice outlives the rebuilding of the options on another selection.
    press("Sand Tower");
    press("New Game");
    EXPECT_FALSE(loadScreen->isOptionChecked("floatingBlocks"));
    EXPECT_FALSE(floatingBlocks);

    open(GameModeQuickstart);
    EXPECT_EQ(loadScreen->getOptionsColumn()->getNumChildren(), 0);
    EXPECT_EQ(rowLabelled("Upload/Download"), nullptr);
}

TEST_F(LoadGameScreenTest, DeletingAsksFirstAndTheSelectionFollowsWhatRemains)
{
    open(GameModeSurvival);
    press("Old Keep");

    // Cancelled: the confirmation's callback never runs.
    askDelete("New Keep");
    ASSERT_EQ(top->confirms.size(), 1u);
    EXPECT_EQ(top->confirms[0], "Are you sure you want to permanently delete the game: New Keep?");
    // Asking merely remembers the id. The game is still stored at this point, and accepting both
    // deletes it and clears the remembered id.
    EXPECT_EQ(loadScreen->getDeleteCandidate(), "13");
    EXPECT_TRUE(hasSavedGame("13"));

    // Another game deleted: the selected one stays selected and highlighted.
    top->accept();
    EXPECT_FALSE(hasSavedGame("13"));
    EXPECT_EQ(loadScreen->getDeleteCandidate(), "");
    EXPECT_EQ(rowLabelled("New Keep"), nullptr);
    EXPECT_EQ(loadScreen->getSelectedId(), "11");
    EXPECT_EQ(loadScreen->getSelectedRow(), rowLabelled("Old Keep"));
    EXPECT_EQ(labelColour(rowLabelled("Old Keep")), 0xffcc33);
    EXPECT_EQ(loadScreen->getPlayButton()->getLabel(), "Load");

    // The selected game deleted: back to the first row, nothing to load.
    askDelete("Old Keep");
    // With the selected game gone, the selection falls back to the first button row, and the
    // terrain it had put in the game state (0) returns to -1. Otherwise a new game would start on
    // the deleted game's terrain.
    top->accept();
    EXPECT_FALSE(hasSavedGame("11"));
    EXPECT_EQ(loadScreen->getSelectedId(), "");
    EXPECT_EQ(loadScreen->getSelectedRow(), rowLabelled("New Game"));
    EXPECT_EQ(labelColour(rowLabelled("New Game")), 0xffcc33);
    EXPECT_EQ(gameState.chosenTerrainType, -1);
    EXPECT_EQ(loadScreen->getPlayButton()->getLabel(), "Play");
    EXPECT_EQ(rows(), (std::vector<std::string>{"-", "[Survival Mode]", "New Game", "A very long fortr...", "-"}));
    // Games of the other modes are untouched.
    EXPECT_TRUE(hasSavedGame("12"));
    EXPECT_TRUE(hasSavedGame("16"));
}

TEST_F(LoadGameScreenTest, ALocationChosenForANewGameIsShownAndOutlivesDeletingAnotherGame)
{
    open(GameModeSurvival);
    loadScreen->getMapButton()->dispatchEvent(kButtonClick);
    frames(30);
    // Either state counts, so the test does not depend on how many frames the opening animation
    // takes.
    EXPECT_TRUE(loadScreen->getTerrainWindow()->isOpen() || loadScreen->getTerrainWindow()->isOpening());
    // The window stores its choice in the set-up, then closes.
    gameState.chosenTerrainType = 3;
    // The test plays the window's part: it stores the choice itself and then sends the closed
    // event, on which the screen writes its description anew.
    loadScreen->getTerrainWindow()->dispatchEvent(Window::kClosedEvent);
    const std::string location = getTerrainTypeName(3);
    // rfind with position 0 can match at index 0 alone, so the result 0 means that the text starts
    // with the location.
    EXPECT_EQ(loadScreen->getDescriptionText()->getText().rfind(location, 0), 0u);

    askDelete("Old Keep");
    top->accept();
    EXPECT_FALSE(hasSavedGame("11"));
    // Deleting a game that is not selected must leave the set-up alone: the terrain stays 3 here,
    // while deleting the selected game resets it to -1.
    EXPECT_EQ(gameState.chosenTerrainType, 3);
    EXPECT_EQ(loadScreen->getSelectedRow(), rowLabelled("New Game"));
    EXPECT_EQ(loadScreen->getDescriptionText()->getText().rfind(location, 0), 0u);

    // In a match mode the base row keeps its highlight the same way.
    open(GameModeArena);
    press("Build New Base");
    askDelete("Arena Base");
    top->accept();
    EXPECT_EQ(loadScreen->getSelectedRow(), rowLabelled("Build New Base"));
    EXPECT_EQ(labelColour(rowLabelled("Build New Base")), 0xffcc33);
    EXPECT_EQ(labelColour(rowLabelled("Start Game")), 0x666666);
    EXPECT_EQ(loadScreen->getMapButton()->alpha, 1.0f);
}

TEST_F(LoadGameScreenTest, TheGamepadMovesDownTheRowsAndAcrossToPlayAndFollowsADeletion)
{
    open(GameModeSurvival);
    loadScreen->activateFocus();
    FocusManager& focus = loadScreen->getFocusManager();
    ASSERT_TRUE(focus.isActive());
    // New Game, three saved games, Map and Play.
    EXPECT_EQ(focus.getComponentCount(), 6);
    // The first number is the column and the second the row within it. Column 0 holds the list's
    // buttons without headers and spacers: New Game 0, New Keep 1, Old Keep 2. Column 1 holds Map
    // 0 and Play 1.
    ASSERT_TRUE(focus.focusCell(0, 2));
    EXPECT_EQ(focus.getFocused(), rowLabelled("Old Keep"));
    // Activating the focused row selects it just as a click does.
    focus.getFocused()->activateFocused();
    EXPECT_EQ(loadScreen->getSelectedId(), "11");
    ASSERT_TRUE(focus.focusCell(1, 1));
    EXPECT_EQ(focus.getFocused(), loadScreen->getPlayButton());

    askDelete("New Keep");
    top->accept();
    EXPECT_EQ(focus.getComponentCount(), 5);
    // Deleting a game rebuilds the list, so the focus grid has to be rebuilt with it. A component
    // that is neither of the two buttons nor in the current list would be a pointer to a row that
    // no longer belongs to the screen.
    for (DisplayObject* component : focus.getComponents())
        EXPECT_TRUE(component == loadScreen->getMapButton() || component == loadScreen->getPlayButton() ||
                    loadScreen->getList()->indexOfItem(component) >= 0)
            << "a row of the old list";
    loadScreen->deactivateFocus();
}

TEST_F(LoadGameScreenTest, UploadDownloadOpensTheSharingWindowAndADownloadJoinsTheList)
{
    open(GameModeSandbox);
    ServerWindow* sharing = loadScreen->getSharingWindow();
    ASSERT_NE(sharing, nullptr);
    EXPECT_EQ(sharing->getMode(), ServerWindow::kModeBrowse);
    press("Upload/Download");
    EXPECT_TRUE(sharing->isOpen() || sharing->isOpening());
    EXPECT_TRUE(top->alerts.empty());
    // The row only opens the window: the selection stays.
    EXPECT_EQ(loadScreen->getSelectedRow(), rowLabelled("New Game"));

    // A fortress saved by the window shows in the list once the window says so.
    SavedGameInfo info = newSavedGameInfo();
    info.id = "18";
    info.mode = GameModeSandbox;
    info.name = "Downloaded Dune";
    info.sharingKey = "4402";
    writeGameMetadata(info);
    // Metadata alone does not get a game listed; the data file has to be there too. Even with both
    // on disk the open list does not change by itself, as the next check shows, until the window's
    // event makes it rebuild.
    documents.write("game18.dat", "x");
    EXPECT_EQ(rowLabelled("Downloaded Dune"), nullptr);
    sharing->dispatchEvent(ServerWindow::kGameDownloadedEvent);
    EXPECT_NE(rowLabelled("Downloaded Dune"), nullptr);
}

// Adds a main menu to the fixture, since Play reports where it leads through the menu's state. The
// menu starts at the mode choice, so a test can tell whether Play moved it.
class LoadGameScreenMenuTest : public LoadGameScreenTest {
protected:
    void SetUp() override
    {
        LoadGameScreenTest::SetUp();
        menu = new MainMenu(MainMenu::kGameMode);
        currentMainMenu = menu;
    }
    void TearDown() override
    {
        // The load screen goes before the menu it reports to, and the pointer is cleared because
        // the base TearDown deletes it again.
        delete loadScreen;
        loadScreen = nullptr;
        delete menu;
        currentMainMenu = nullptr;
        pendingGameName.clear();
        LoadGameScreenTest::TearDown();
    }
    MainMenu* menu = nullptr;
};

TEST_F(LoadGameScreenMenuTest, ANewSurvivalGamePassesTheDifficultyWindowOnItsWayToTheEquipScreen)
{
    open(GameModeSurvival);
    clickPlay();
    frames(30);
    DifficultyWindow* difficultyWindow = loadScreen->getDifficultyWindow();
    EXPECT_TRUE(difficultyWindow->isOpen() || difficultyWindow->isOpening());
    EXPECT_NE(menu->getState(), MainMenu::kEquip);
    // Stands for the player pressing start in the window. Until then the menu must not have moved
    // on, which the check before this line makes sure of.
    difficultyWindow->onStartClicked();
    EXPECT_EQ(menu->getState(), MainMenu::kEquip);
    EXPECT_EQ(currentSaveId, "");
}

TEST_F(LoadGameScreenMenuTest, PlayWithoutAGameToLoadGoesToTheEquipScreenInTheOtherSinglePlayerModes)
{
    for (int32_t mode : {GameModeQuickstart, GameModeSandbox}) {
        // The first pass leaves the menu at the equip screen. Without moving it away, the second
        // pass would succeed even if Play did nothing.
        menu->setState(MainMenu::kSavedGames);
        open(mode);
        clickPlay();
        EXPECT_EQ(menu->getState(), MainMenu::kEquip) << "mode " << mode;
        EXPECT_FALSE(loadScreen->getDifficultyWindow()->isOpen());
    }
}

TEST_F(LoadGameScreenMenuTest, LoadingASurvivalGameSetsItForTheGameAndGoesToTheEquipScreen)
{
    open(GameModeSurvival);
    press("Old Keep");
    // A loaded game skips the difficulty window: the menu is at the equip screen straight after
    // the click, with no frames run and no start pressed. The saved id is set by then for the game
    // to pick up.
    clickPlay();
    EXPECT_EQ(currentSaveId, "11");
    EXPECT_EQ(menu->getState(), MainMenu::kEquip);
}

TEST_F(LoadGameScreenMenuTest, StartGameInAMatchModeOpensTheLobbyAndSaysSoWhenThereIsNone)
{
    open(GameModeCoOp);
    // "Start Game" is the row selected on opening, so Play can be pressed without choosing one.
    // With no lobby to open, the menu stays where the fixture put it and the start type remains
    // the ordinary one, not map building.
    clickPlay();
    EXPECT_EQ(top->alerts, std::vector<std::string>{"Multiplayer matches are not available in this version."});
    EXPECT_EQ(menu->getState(), MainMenu::kGameMode);
    EXPECT_EQ(gameState.startType, StartTypeOrdinary);
}

}  // namespace
