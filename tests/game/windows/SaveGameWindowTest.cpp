/*
 * Runs the save window against real saved-game storage in a temporary directory and reads the
 * results back from the window, the saved game list and the disk. The code under test works on
 * globals such as gameState, currentSaveId, currentSaveInfo, topLayer and currentEnvironment, so
 * the fixture sets them before each test and puts them back or resets them afterwards. Typing is
 * imitated with events on textInputDispatcher and clicks with events on the buttons, while alerts
 * end up in a recording top layer. The name rules are tested without the fixture, since they are
 * static functions of the window.
 */
#include <gtest/gtest.h>

#include "game/progress/PlayerProgress.h"

#include <string>
#include <vector>

#include "game/app/Environment.h"
#include "game/blocks/BlockFactory.h"
#include "game/progress/SavedGameInfo.h"
#include "game/windows/SaveGameWindow.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "tests/velmar/io/DataStoreTestSupport.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/input/InputTextField.h"
#include "velmar/engine/input/TextInput.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/ui/AlertWindow.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/ListLabelButton.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/services/Device.h"

namespace {

// Compared as a whole with the recorded alerts, so a new wording in the window has to be repeated
// here.
constexpr char kInvalid[] = "You have entered an invalid game name. Please try again.";

// The top layer's alerts as texts; with `openWindows` the alerts really open.
class RecordingTopLayer : public TopLayer {
public:
    // The text is recorded in both modes, but by default the caller gets null because no alert
    // window is made.
    AlertWindow* showAlert(const std::string& text, bool confirm, int32_t type) override
    {
        alerts.push_back(text);
        return openWindows ? TopLayer::showAlert(text, confirm, type) : nullptr;
    }
    std::vector<std::string> alerts;
    bool openWindows = false;
};

// Each test gets a fresh world, an empty list of saved games and a closed window that it opens
// itself.
class SaveGameWindowTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerUiFrames();
        gameState = GameStateRecord{};
        // A fixed seed gives the tests the same random sequence on each run.
        seedSyncedRandom(1234);
        clearAllData();
        // Saved games are kept in the selected player's section.
        resetCurrentPlayer();
        selectPlayer("player");
        previousDocuments = documentsDirectory;
        // Tests build file names by appending straight to this path, as in path + "game" + id +
        // ".dat".
        documentsDirectory = documents.path;
        previousTop = topLayer;
        top = new RecordingTopLayer();
        // Installed before the window is made, so whatever alert a test provokes is recorded.
        topLayer = top;
        previousDeviceClass = deviceClass;
        currentSaveId.clear();
        currentSaveInfo = SavedGameInfo{};
        setSavedGameList({});
        // The window lists saved games of the current mode, so the mode has to be set before a
        // test opens it.
        gameState.gameMode = GameModeSurvival;
        terrain = new Terrain(16, 16, 16);
        terrain->generateWorld(6, 77, 6);
        // Saving is refused while currentEnvironment is null, so both the terrain and the
        // environment are in place before a test saves.
        environment.terrain = terrain;
        currentEnvironment = &environment;
        window = new SaveGameWindow();
        screen->addWindow(window);
    }

    void TearDown() override
    {
        // Both pointers to the terrain are cleared before it is deleted, so nothing run later in
        // the teardown can reach it through them.
        currentEnvironment = nullptr;
        environment.terrain = nullptr;
        delete terrain;
        UITest::TearDown();
        // The global leaves the recorder before the recorder is deleted, but only after the base
        // teardown has run with it still installed.
        topLayer = previousTop;
        delete top;
        flushReleasedObjects();
        deleteQueuedBlocks();
        documentsDirectory = previousDocuments;
        deviceClass = previousDeviceClass;
        currentSaveId.clear();
        currentSaveInfo = SavedGameInfo{};
        setSavedGameList({});
        selectPlayer(std::string());
        clearAllData();
        gameState = GameStateRecord{};
    }

    // An ASSERT that fails in here returns from this helper only; the calling test goes on with
    // its next line.
    void openWindow()
    {
        window->show(true, -1);
        // The window needs frames to finish opening, so its state is checked only after thirty of
        // them.
        frames(30);
        ASSERT_TRUE(window->isOpen());
        ASSERT_NE(window->getNameField(), nullptr);
    }

    // What the keyboard reports when the player starts and ends typing.
    static void beginEditing() { textInputDispatcher.dispatchEvent(kTextEditingBeganEvent); }
    // The event lives on the stack and is gone when this returns, so listeners can use it only
    // during the dispatch.
    static void endEditing(const std::string& text)
    {
        DataEvent event(kTextEditingEndedEvent, static_cast<EventDispatcher*>(&textInputDispatcher));
        event.stringValues["text"] = text;
        textInputDispatcher.dispatchEventObject(&event);
    }
    // Sends only the two keyboard events and leaves the field's own text alone; a test that needs
    // text in the field sets it separately.
    void typeName(const std::string& text)
    {
        beginEditing();
        endEditing(text);
    }
    // The click event goes straight to the button, so this works without a touch and does not test
    // whether touches are enabled.
    void clickSave() { window->getSaveButton()->dispatchEvent(kButtonClick); }

    // Saves a game of the given mode under a name as the current game.
    std::string saveAs(const std::string& name, int32_t mode)
    {
        // The mode is swapped just for this save, which lets a test store a game of one mode while
        // the window will open in another.
        const int32_t kept = gameState.gameMode;
        gameState.gameMode = mode;
        // Cleared first so that the id returned can only come from this save. The new game stays
        // current afterwards, and tests that want another one set it themselves.
        currentSaveId.clear();
        EXPECT_TRUE(saveGame(name));
        gameState.gameMode = kept;
        return currentSaveId;
    }

    // Labels come in list order. The cast relies on each item of the game list being a
    // ListLabelButton.
    std::vector<std::string> rowLabels() const
    {
        std::vector<std::string> labels;
        for (DisplayObject* item : window->getGameList()->getItems())
            labels.push_back(static_cast<ListLabelButton*>(item)->getLabel());
        return labels;
    }

    // Declared as a member so that the directory outlives TearDown, which still works with the
    // saved data.
    TemporaryDirectory documents;
    std::string previousDocuments;
    TopLayer* previousTop = nullptr;
    RecordingTopLayer* top = nullptr;
    int32_t previousDeviceClass = 0;
    // Borrows the terrain, which the fixture creates and deletes.
    Environment environment;
    Terrain* terrain = nullptr;
    // Made once per test and reopened as needed; the fixture does not delete it itself.
    SaveGameWindow* window = nullptr;
};

}  // namespace

// The limit counts characters, not bytes. Thirty-one "c", one two-byte letter and "dd" are 34
// characters in 35 bytes; 32 characters are kept, which is 33 bytes. A cut at byte 32 would split
// the letter in half.
TEST(SaveGameNameRules, NamesAreCutToThirtyTwoCharactersOnWholeCharacters)
{
    const std::string e = "\xC3\xA9";         // two bytes
    const std::string snowman = "\xE2\x98\x83";  // three bytes
    struct Case {
        std::string typed;
        std::string kept;
    } cases[] = {
        {std::string(40, 'a'), std::string(32, 'a')},
        {std::string(32, 'b'), std::string(32, 'b')},
        {"Fort", "Fort"},
        {std::string(31, 'c') + e + "dd", std::string(31, 'c') + e},
        {[&] { std::string s; for (int i = 0; i < 40; ++i) s += snowman; return s; }(),
         [&] { std::string s; for (int i = 0; i < 32; ++i) s += snowman; return s; }()},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::string kept = SaveGameWindow::cutGameName(c.typed);
        EXPECT_EQ(kept, c.kept) << c.typed;
        // Three bytes is the widest character used here, so 32 of them, 96 bytes, is the upper
        // bound; the snowman case reaches it exactly.
        EXPECT_LE(kept.size(), 32u * 3u);
    }
}

// The reserved name must match exactly, including case: "_lastId" is refused while "_lastid" and
// "_lastId2" pass. Spaces alone are refused, but spaces around a word are fine.
TEST(SaveGameNameRules, ReservedBlankAndBannedNamesAreRefused)
{
    struct Case {
        const char* name;
        bool refused;
    } cases[] = {
        {"_lastId", true}, {" ", true},           {"     ", true},   {"Crappy Fort", true}, {"_lastid", false},
        {"_lastId2", false}, {" Keep ", false},   {"Fort Ember", false}, {"1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveGameWindow::isRefusedGameName(c.name), c.refused) << '"' << c.name << '"';
}

TEST_F(SaveGameWindowTest, TakesTheAlertLookWithCancelAsItsCloseButton)
{
    EXPECT_EQ(window->getClassName(), "SaveGameWindow");
    EXPECT_EQ(window->modalType, 5504);
    EXPECT_EQ(window->width, 384.0f);
    EXPECT_EQ(window->height, 256.0f);
    // Cancel doubles as the window's close part, so both lookups have to give the very same
    // button.
    EXPECT_EQ(window->getPart(kPartClose), window->getCancelButton());
    EXPECT_EQ(window->getCloseButton(), window->getCancelButton());
    EXPECT_EQ(window->getSaveButton()->getLabel(), "SAVE");
    EXPECT_EQ(window->getCancelButton()->getLabel(), "CANCEL");
    EXPECT_EQ(window->getNameLabel()->y, 256.0f - 35.0f);
    EXPECT_EQ(window->getGameList()->height, 200.0f);
    // The native field exists only while the window is open: it is null before the first opening
    // and null again after Cancel.
    EXPECT_EQ(window->getNameField(), nullptr);

    openWindow();
    window->getCancelButton()->dispatchEvent(kButtonClick);
    frames(30);
    EXPECT_FALSE(window->isOpen());
    EXPECT_EQ(window->getNameField(), nullptr);
}

TEST_F(SaveGameWindowTest, OpeningShowsTheCurrentNameOrAPromptAndMakesTheThirtyTwoCharacterField)
{
    // The device class decides what the field shows, so it is set before the window opens.
    deviceClass = 1;
    openWindow();
    EXPECT_EQ(window->getNameLabel()->getText(), "Tap here to name this game...");
    // The prompt is only label text; the game name stays empty, so it can't be saved as a name.
    EXPECT_EQ(window->getGameName(), "");
    InputTextField* field = window->getNameField();
    EXPECT_EQ(field->maxLength, 32);
    EXPECT_EQ(field->fontName, "Arial");
    EXPECT_EQ(field->fontSize, 14);
    EXPECT_EQ(field->textColour, InputTextField::kColourWhite);
    EXPECT_EQ(field->backgroundColour, InputTextField::kColourClear);
    EXPECT_FALSE(field->autocorrection);
    EXPECT_EQ(field->text, "");
    window->hide(false);

    // The desktop's field shows the name itself.
    deviceClass = 2;
    // The window takes the name from currentSaveInfo when it opens, so the change is made while it
    // is closed.
    currentSaveInfo.name = "Ember Keep";
    openWindow();
    EXPECT_EQ(window->getGameName(), "Ember Keep");
    EXPECT_EQ(window->getNameField()->text, "Ember Keep");
    window->hide(false);
    currentSaveInfo.name.clear();
    openWindow();
    EXPECT_EQ(window->getNameField()->text, "Enter game name...");
}

TEST_F(SaveGameWindowTest, TypedNamesFollowTheRulesAndEditingMakesTheWindowInert)
{
    deviceClass = 1;
    openWindow();
    beginEditing();
    // While the player types, the button and the list take no touches and the label is hidden so
    // that it doesn't show behind the field.
    EXPECT_FALSE(window->getSaveButton()->isTouchEnabled());
    EXPECT_FALSE(window->getGameList()->isTouchEnabled());
    EXPECT_EQ(window->getNameLabel()->alpha, 0.0f);
    endEditing(std::string(40, 'k'));
    EXPECT_TRUE(window->getSaveButton()->isTouchEnabled());
    EXPECT_TRUE(window->getGameList()->isTouchEnabled());
    EXPECT_EQ(window->getNameLabel()->alpha, 1.0f);
    EXPECT_EQ(window->getGameName(), std::string(32, 'k'));
    EXPECT_EQ(window->getNameLabel()->getText(), std::string(32, 'k'));
    // On this device class the label carries the name, so the field is emptied once typing ends.
    EXPECT_EQ(window->getNameField()->text, "");
    EXPECT_TRUE(top->alerts.empty());

    for (const char* refused : {"_lastId", "    ", "crap castle"}) {
        // The field is already empty at this point, so it is filled first; otherwise the check
        // that a refusal empties it would prove nothing.
        window->getNameField()->setText(refused);
        typeName(refused);
        EXPECT_EQ(window->getGameName(), std::string(32, 'k')) << refused;
        EXPECT_EQ(window->getNameField()->text, "") << refused;
    }
    // One alert for each of the three refused names, and none from the long name, which was cut
    // instead of refused.
    EXPECT_EQ(top->alerts, std::vector<std::string>(3, kInvalid));

    // Ending with no text counts as no change: the old name stays and the alert count remains
    // three.
    typeName("");
    EXPECT_EQ(window->getGameName(), std::string(32, 'k'));
    EXPECT_EQ(top->alerts.size(), 3u);
}

TEST_F(SaveGameWindowTest, SaveWithoutANameAsksForOneAndWithANameSavesAnnouncesAndHides)
{
    openWindow();
    EventLog log;
    // Listens from before the first click, so the log would also show an event sent by the save
    // that lacks a name.
    window->addEventListener(SaveGameWindow::kSavedEvent, FunctorWrapper(&log, &EventLog::onEvent));
    clickSave();
    EXPECT_EQ(top->alerts, std::vector<std::string>{"Please specify a name for this game."});
    EXPECT_TRUE(window->isOpen());
    EXPECT_TRUE(currentSaveId.empty());

    typeName("Ember Keep");
    clickSave();
    // Checked before another frame runs, so the event has to be sent within the click itself; the
    // closing takes frames and is checked after them.
    EXPECT_EQ(log.types, std::vector<int32_t>{890});
    frames(30);
    EXPECT_FALSE(window->isOpen());
    ASSERT_FALSE(currentSaveId.empty());
    EXPECT_EQ(getSavedGameName(currentSaveId), "Ember Keep");
    EXPECT_TRUE(fileExistsAtPath(documents.path + "game" + currentSaveId + ".dat"));
    // Still just the alert from the nameless click, so a successful save raises none.
    EXPECT_EQ(top->alerts.size(), 1u);
}

TEST_F(SaveGameWindowTest, AForbiddenOrFailedSaveKeepsTheWindowOpen)
{
    openWindow();
    typeName("Ember Keep");
    // Without a world the game module refuses to save.
    currentEnvironment = nullptr;
    EventLog log;
    window->addEventListener(SaveGameWindow::kSavedEvent, FunctorWrapper(&log, &EventLog::onEvent));
    clickSave();
    // A refused save sends no event, sets no id and leaves the window open, so the player can try
    // again with the name still typed.
    EXPECT_TRUE(log.types.empty());
    EXPECT_TRUE(window->isOpen());
    EXPECT_TRUE(currentSaveId.empty());
    currentEnvironment = &environment;

    // A file that cannot be written.
    documentsDirectory = documents.path + "missing/";
    clickSave();
    EXPECT_TRUE(log.types.empty());
    EXPECT_TRUE(window->isOpen());
    EXPECT_EQ(top->alerts.back(), "There was a problem saving your game. Please try again.");
}

TEST_F(SaveGameWindowTest, TheSameNameOverwritesAnotherNameMakesASecondSavedGame)
{
    const std::string first = saveAs("Ember Keep", GameModeSurvival);
    saveAs("Other Fort", GameModeSurvival);
    // Playing the first saved game again.
    currentSaveId = first;
    // The second saveAs left "Other Fort" as the current game, so both the id and the info go back
    // to the first.
    currentSaveInfo = readGameMetadata(first);

    openWindow();
    EXPECT_EQ(window->getGameName(), "Ember Keep");
    clickSave();
    frames(30);
    EXPECT_EQ(currentSaveId, first);
    // Two games before and two after: saving under the unchanged name wrote over the first one.
    EXPECT_EQ(savedGameList().size(), 2u);

    // Taking the other game's name from its row saves a new game under it.
    openWindow();
    List* list = window->getGameList();
    ListLabelButton* other = nullptr;
    for (DisplayObject* item : list->getItems())
        if (static_cast<ListLabelButton*>(item)->getLabel() == "Other Fort")
            other = static_cast<ListLabelButton*>(item);
    ASSERT_NE(other, nullptr);
    // Clicking a row takes over its name but not its id, so the save that follows doesn't
    // overwrite that row's game.
    other->dispatchEvent(kButtonClick);
    EXPECT_EQ(window->getGameName(), "Other Fort");
    clickSave();
    EXPECT_NE(currentSaveId, first);
    EXPECT_EQ(getSavedGameName(first), "Ember Keep");
    int named = 0;
    for (const SavedGameInfo& info : savedGameList())
        named += info.name == "Other Fort" ? 1 : 0;
    // Names need not be unique: the older "Other Fort" and the new game share one and differ only
    // by id.
    EXPECT_EQ(named, 2);
}

TEST_F(SaveGameWindowTest, TheListHoldsTheSavedGamesOfTheCurrentModeOnly)
{
    const std::string survival = saveAs("Ember Keep", GameModeSurvival);
    saveAs("Sand Castle", GameModeSandbox);
    currentSaveInfo = SavedGameInfo{};
    openWindow();
    EXPECT_EQ(rowLabels(), std::vector<std::string>{"Ember Keep"});
    auto* row = static_cast<ListLabelButton*>(window->getGameList()->getItem(0));
    // The row's name holds the saved game's id while its label shows the game's name; deletion
    // finds the game by that id.
    EXPECT_EQ(row->name, survival);
    EXPECT_EQ(row->getLabelField()->getColor(), 0x6DA3BE);
    EXPECT_EQ(row->width, 384.0f - 16.0f);
    EXPECT_EQ(row->height, 36.0f);
    window->hide(false);

    // Neither saved game has this mode, so the list must come out empty.
    gameState.gameMode = -1;
    openWindow();
    EXPECT_TRUE(rowLabels().empty());
}

TEST_F(SaveGameWindowTest, AnAlertOverTheWindowStopsTheFieldUntilTheLastAlertCloses)
{
    // Alerts have to be real windows here, since the field reacts to them opening and closing.
    top->openWindows = true;
    openWindow();
    InputTextField* field = window->getNameField();
    EXPECT_TRUE(field->inputEnabled);
    AlertWindow* first = top->showAlert("one", false, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(field->inputEnabled);
    AlertWindow* second = top->showAlert("two", false, -1);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(field->inputEnabled);
    // The first alert is still open, so closing the second must not give the field back yet.
    second->hide(false);
    EXPECT_FALSE(field->inputEnabled);
    first->hide(false);
    EXPECT_TRUE(field->inputEnabled);
}

TEST_F(SaveGameWindowTest, AfterAResizeTheFieldStaysCentredOverTheNameLabel)
{
    openWindow();
    // Worked out anew on each call because the label moves when the screen is resized.
    auto centreOfLabel = [&] {
        TextField* label = window->getNameLabel();
        return label->localToGlobal2D(false, label->width * 0.5f, 0.0f);
    };
    InputTextField* field = window->getNameField();
    EXPECT_FLOAT_EQ(field->x, centreOfLabel().x);
    EXPECT_FLOAT_EQ(field->y, centreOfLabel().y - 17.0f);
    const float before = field->x;
    const float keptWidth = screenMetrics.screenWidth;
    screenMetrics.screenWidth += 200.0f;
    window->onScreenResize(nullptr);
    // Put back before the checks, so the changed width can't leak into later tests. The window
    // keeps its new layout, as no second resize is sent.
    screenMetrics.screenWidth = keptWidth;
    // A centred window moves by half of the added width: 200 more gives 100.
    EXPECT_FLOAT_EQ(field->x, before + 100.0f);
    EXPECT_FLOAT_EQ(field->x, centreOfLabel().x);
    EXPECT_FLOAT_EQ(field->y, centreOfLabel().y - 17.0f);
}

TEST_F(SaveGameWindowTest, NewNamesSavedWithinOneSecondEachMakeTheirOwnSavedGame)
{
    // Twelve saves in about a second: ids of seconds and a digit must not repeat.
    std::vector<std::string> ids;
    // Twelve is more than the ten values one digit can take, so an id made of the second and a
    // digit has to cope with running out.
    for (int i = 0; i < 12; ++i) {
        openWindow();
        typeName("Keep " + std::to_string(i));
        clickSave();
        frames(30);
        ids.push_back(currentSaveId);
    }
    ASSERT_EQ(savedGameList().size(), 12u);
    // A repeated id would have overwritten an earlier game, and its lookup would then give a later
    // name.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(getSavedGameName(ids[static_cast<size_t>(i)]), "Keep " + std::to_string(i));
}

TEST_F(SaveGameWindowTest, DeletingARowsSavedGameAsksFirstThenRemovesItAndItsRow)
{
    const std::string doomed = saveAs("Old Keep", GameModeSurvival);
    saveAs("New Keep", GameModeSurvival);
    currentSaveInfo = SavedGameInfo{};
    openWindow();
    ListLabelButton* row = nullptr;
    for (DisplayObject* item : window->getGameList()->getItems())
        if (item->name == doomed)
            row = static_cast<ListLabelButton*>(item);
    ASSERT_NE(row, nullptr);
    // The handler finds the saved game through the event's target, so the row is passed as the
    // sender.
    Event request(ListLabelButton::kFirstActionEvent, static_cast<EventDispatcher*>(row));
    window->onDeleteRequested(&request);
    ASSERT_FALSE(top->alerts.empty());
    EXPECT_EQ(top->alerts.back(), "Are you sure you want to permanently delete the game: Old Keep?");
    EXPECT_TRUE(hasSavedGame(doomed));

    // The recorder opened no alert that could be answered, so the confirmation is called directly.
    window->onDeleteConfirmed();
    EXPECT_FALSE(hasSavedGame(doomed));
    EXPECT_FALSE(fileExistsAtPath(documents.path + "game" + doomed + ".dat"));
    EXPECT_EQ(rowLabels(), std::vector<std::string>{"New Keep"});
    // Nothing is left to delete a second time.
    window->onDeleteConfirmed();
    EXPECT_EQ(savedGameList().size(), 1u);
}
