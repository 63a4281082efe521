// The pause window over a built HUD: the nesting-counted pause, the buttons
// and their confirmations, the catalogue tabs and categories, buying through
// the pending item and placing from the catalogue into a slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/GameTopLayer.h"
#include "game/app/WindowAnimation.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BehaviorRegistry.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "game/windows/BuildableActionToggle.h"
#include "game/windows/BuildableObjectListItem.h"
#include "game/windows/ConfirmQuitWindow.h"
#include "game/windows/GamePauseWindow.h"
#include "game/windows/PauseWindow.h"
#include "game/windows/TutorialWindowKD.h"
#include "game/world/SavedGame.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnActionRecord.h"
#include "tests/game/app/HudTestSupport.h"
#include "tests/game/characters/PlayerCommandTestWorld.h"
#include "tests/game/windows/SilentTopLayer.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/engine/math/Random.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Drives the pause window through a built HUD and checks what it asks, opens, queues and logs,
// without leaving the test's screen. A silent top layer keeps the texts of alerts and questions,
// and a test answers the latest question itself; a window subclass counts quits where the real one
// would change the screen. Time passes only when a test steps it, so transitions need a step
// before their result is checked. Much of the state is global (save id, game state, placing
// object, network), which is why the fixture sets it up and clears it around each test.
std::vector<std::string> traced;
// A plain function fits the trace hook but can hold no state of its own, so the lines go to the
// vector above; the test that installs it clears that vector first.
void traceLine(const std::string& line)
{
    traced.push_back(line);
}

// What the window asked the top layer for, cost questions included.
class PauseTopLayer : public KeyedSilentTopLayer<TopLayerKD> {
public:
    // Keeps the text and the callback like the other questions, so confirmLast() can answer a cost
    // question too. It returns null because no window is made here.
    ConfirmWindow* showCostConfirm(const std::string& text, const GameCurrencyAmount&,
                                   const FunctorWrapper& callback) override
    {
        record(text, callback);
        return nullptr;
    }
};

// Counts the screen changes it would ask for instead of making them.
class CountingPauseWindow : public PauseWindow {
public:
    // The event defaults to null, so the method works as a button's callback and as a direct call
    // alike.
    void quit(Event* = nullptr) override { ++quits; }
    void retry(Event* = nullptr) override { ++retries; }
    int quits = 0;
    int retries = 0;
};

// A game network in a match: no saving or reloading, a plain quit question.
class InMatchNetwork : public IGameNetwork {
public:
    // The answers are fixed, so the window takes its multiplayer branches while no connection
    // exists.
    bool isInGame() override { return true; }
    bool isInSession() override { return true; }
};

// Puts the recording top layer, a local player and a catalogue around the HUD of the base fixture.
// Tests make their own pause window with make(), and TearDown releases it as long as the window
// pointer still names it.
class PauseWindowTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        // The former pointer is kept because top is a member of the fixture and dies with it;
        // TearDown has to put the old one back before that.
        previousTop = topLayer;
        topLayer = &top;
        // The save id and info decide between the reload questions and whether the camera works,
        // so each test starts as a game that was never saved.
        currentSaveId.clear();
        currentSaveInfo = SavedGameInfo{};
        setUpBuildableCatalogue();
        // The player is in place before the HUD is built, so HUD code that asks for the local
        // character already finds one.
        player = new TerrainPlayerCharacter(nullptr, 0);
        player->isLocal = true;
        currentLocalCharacter = player;
        build();
        currentControls = controls;
        resetTurnEngine();
    }
    void TearDown() override
    {
        // Placing is ended while the HUD and window still exist, so whatever listens for its end
        // is still alive to hear it.
        endPlacingObject();
        // The HUD lets go of the window before it is released. Tests that released theirs already
        // have set the pointer to null, which skips this and avoids a second release.
        if (window) {
            controls->removeWindow(window);
            window->release(1);
            window = nullptr;
        }
        currentControls = nullptr;
        HudTest::TearDown();
        // The alerts and windows of the recording layer go while it is still the global top layer;
        // the old one comes back straight after.
        top.closeAllAlerts();
        top.releaseAllWindows();
        topLayer = previousTop;
        delete player;
        flushReleasedObjects();
        BuildableObjectCatalogue::get().destroyAll();
        clearCurrencies();
        flushReleasedObjects();
        currentSaveId.clear();
        currentSaveInfo = SavedGameInfo{};
        setGameNetwork(nullptr);
    }
    // A pause window of the test's own, registered with the HUD like the HUD's.
    CountingPauseWindow* make()
    {
        // The pointer is overwritten without releasing an earlier window, so a test that calls
        // this in a loop has to remove and release the previous one itself.
        window = new CountingPauseWindow();
        controls->addWindow(window);
        return window;
    }
    void openIt()
    {
        // Opening goes through the HUD, not through the window's own show(), so the HUD's part in
        // it runs too. Half a second is then stepped to let the opening get done.
        controls->openWindow(window, 5503, false);
        seconds(0.5f);
    }
    std::vector<std::string> rowLabels() const
    {
        // Labels come out in child order, which the tests compare as the order of the row. The
        // cast is unchecked, so the row may hold nothing but label buttons.
        std::vector<std::string> out;
        for (DisplayObject* child : window->buttonRow->getChildList())
            out.push_back(static_cast<LabelButton*>(child)->getLabel());
        return out;
    }
    std::vector<BuildableObject*> tiles() const
    {
        // Gives the entries behind the tiles now listed, in list order, so a result can be
        // compared directly with one of the window's category lists.
        std::vector<BuildableObject*> out;
        for (DisplayObject* item : window->itemList->getItems())
            out.push_back(static_cast<BuildableObjectListItem*>(item)->entry);
        return out;
    }
    static void tap(DisplayObject* tile)
    {
        // Sends the click event straight to the tile and skips hit testing, so it works wherever
        // the tile lies. Tests about positions send touches through the layer instead.
        tile->dispatchEvent(kButtonClick);
    }
    // The first listed entry of a category.
    BuildableObject* firstOf(int32_t category) const
    {
        // front() on an empty vector is undefined, so an empty category gives null, and callers
        // assert on that before using the entry.
        return window->itemLists[category].empty() ? nullptr : window->itemLists[category].front();
    }

    PauseTopLayer top;
    TopLayer* previousTop = nullptr;
    TerrainPlayerCharacter* player = nullptr;
    CountingPauseWindow* window = nullptr;
};

TEST(GamePauseWindowTest, TwoCallersKeepTheWorldPausedUntilTheSecondResumeInEitherOrder)
{
    EventDispatcher& windows = Window::sharedClassDispatcher();
    // The flag lives on the dispatcher shared by the window class and not on one window, so the
    // test needs no window at all to watch it.
    windows.addIntProperty("paused", 0, true);
    for (int order = 0; order < 2; ++order) {
        SCOPED_TRACE(order);
        // Checked at the start of both passes, so a count left over from the first would fail the
        // second here.
        ASSERT_EQ(GamePauseWindow::getPauseCount(), 0);
        GamePauseWindow::pauseAll();  // the pause window
        EXPECT_EQ(windows.getIntProperty("paused"), 1);
        EXPECT_TRUE(areBehaviorsPaused());
        GamePauseWindow::pauseAll();  // a tutorial on top of it
        EXPECT_EQ(GamePauseWindow::getPauseCount(), 2);
        // The count goes 1, 2, 1, 0 over the four calls. The flag and the behaviours change at the
        // first pause and the last resume, and this resume in between must leave both alone.
        GamePauseWindow::resumeAll();
        EXPECT_EQ(windows.getIntProperty("paused"), 1) << "still paused by the other caller";
        EXPECT_TRUE(areBehaviorsPaused());
        GamePauseWindow::resumeAll();
        EXPECT_EQ(windows.getIntProperty("paused"), 0);
        EXPECT_FALSE(areBehaviorsPaused());
    }
    // A resume without a pause resumes and leaves the count at 0.
    pauseAllBehaviors();
    // The flag is raised by hand while the count is still 0, to stand for a pause nobody counted.
    // The resume must lower the flag without taking the count to -1; from -1 the next pause would
    // reach 0 and the check for 1 below would fail.
    windows.setIntProperty("paused", 1);
    GamePauseWindow::resumeAll();
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 0);
    EXPECT_EQ(windows.getIntProperty("paused"), 0);
    EXPECT_FALSE(areBehaviorsPaused());
    GamePauseWindow::pauseAll();
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 1) << "the next pause pauses again";
    // Balances the pause above, because the count is static and would carry over into later tests.
    GamePauseWindow::resumeAll();
}

TEST_F(PauseWindowTest, TheGenericWindowPausesWhileOpenAndAsksBeforeRetryAndQuit)
{
    auto* generic = new GamePauseWindow();
    EXPECT_EQ(generic->getClassName(), "GamePauseWindow");
    EXPECT_EQ(generic->modalType, 5503);
    // The window becomes the current one by being constructed, before it is added to the HUD or
    // shown.
    EXPECT_EQ(GamePauseWindow::getCurrent(), generic);
    controls->addWindow(generic);
    generic->show(false, -1);
    seconds(0.5f);
    ASSERT_TRUE(generic->built);
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 1);
    EXPECT_EQ(generic->resumeButton->getLabel(), "Resume");
    // One step is a button's height plus a gap of 5. At a height of 40 that makes 45, so quit lies
    // 135 below resume's y, three places down the column.
    const float step = generic->resumeButton->height + 5.0f;
    EXPECT_FLOAT_EQ(generic->resumeButton->y, generic->height / 2.0f + 60.0f);
    EXPECT_FLOAT_EQ(generic->quitButton->y, generic->resumeButton->y - 3.0f * step);

    // Both methods only ask. The questions stay unanswered, so neither a retry nor a quit follows
    // and the window can still be resumed.
    generic->confirmRetry();
    generic->confirmQuit();
    EXPECT_EQ(top.questions, (std::vector<std::string>{"GamePauseWindow.retryConfirm", "GamePauseWindow.quitConfirm"}));

    generic->onResume();
    seconds(1.0f);
    EXPECT_FALSE(generic->isOpen());
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 0);
    // Destroyed while open, it resumes the world and stops being current.
    generic->show(false, -1);
    seconds(0.5f);
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 1);
    // The window is still open when it is removed and released. The flush makes its destruction
    // happen before the count is read, so the check covers the destructor and not a normal close.
    controls->removeWindow(generic);
    generic->release(1);
    flushReleasedObjects();
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 0);
    EXPECT_EQ(GamePauseWindow::getCurrent(), nullptr);
}

TEST_F(PauseWindowTest, TheHudsPauseButtonOpensItsPauseWindowWhichDoesNotPauseByItself)
{
    ASSERT_NE(dynamic_cast<PauseWindow*>(controls->pauseWindow), nullptr);
    // Two separate pauses are told apart here: the HUD's own flag, which follows the opening and
    // closing of the window, and the counted pause of the world, which has to stay at 0.
    controls->onPausePressed();
    seconds(0.5f);
    EXPECT_TRUE(controls->pauseWindow->isOpen());
    EXPECT_TRUE(paused) << "the HUD pauses through the window's opening";
    EXPECT_EQ(GamePauseWindow::getPauseCount(), 0) << "the game's pause window leaves the world's pause alone";
    controls->closeWindow(controls->pauseWindow, false);
    seconds(0.5f);
    EXPECT_FALSE(paused);
    // The application's interruption opens it too.
    controls->showPauseWindow();
    seconds(0.5f);
    EXPECT_TRUE(controls->pauseWindow->isOpen());
    controls->closeWindow(controls->pauseWindow, false);
    seconds(0.5f);
}

TEST_F(PauseWindowTest, ASinglePlayerGameOffersSaveQuitReloadAndQuitAsksAboutSaving)
{
    make();
    // Compares names and order at once, so a button that moved fails just like one that is absent.
    EXPECT_EQ(rowLabels(), (std::vector<std::string>{"SAVE", "QUIT", "RELOAD"}));
    ASSERT_NE(window->cameraButton, nullptr);
    window->confirmQuit();
    seconds(0.5f);
    EXPECT_TRUE(window->confirmQuitWindow->isOpen() || window->confirmQuitWindow->isOpening());
    EXPECT_TRUE(top.questions.empty());
    // Event 5600 from the question window stands for the player's yes. The pause window listens
    // for it and calls quit(), which the subclass only counts.
    window->confirmQuitWindow->dispatchEvent(5600);
    EXPECT_EQ(window->quits, 1);

    // In quickstart during an attack the plain question comes instead.
    gameState.gameMode = GameModeQuickstart;
    // Both values are set together, mode and attack, and the same confirmQuit() now goes to the
    // top layer instead of opening the save question again.
    gameState.attackState = 1;
    window->confirmQuit();
    ASSERT_EQ(top.questions, std::vector<std::string>{"Are you sure you want to quit?"});
    // Runs the callback kept with the recorded question. The count goes from 1 to 2, so it shows
    // this answer and not the earlier one.
    top.confirmLast();
    EXPECT_EQ(window->quits, 2);
}

// The quit question as the program opens it, through the game's window
// animation on the desktop: whichever way it slides in, it ends drawn on the
// top layer, opaque and inside the screen, and its drawn QUIT quits.
TEST_F(PauseWindowTest, TheQuitQuestionEndsVisibleOnTheScreenAndItsQuitButtonQuits)
{
    // The transition hooks are static and shared by the windows of the whole program, so the old
    // ones are kept to be put back after install() has replaced them.
    const Window::TransitionHook savedOpen = Window::openTransitionHook;
    const Window::TransitionHook savedClose = Window::closeTransitionHook;
    WindowAnimation::install();
    deviceClass = 2;
    addTextureFrame("ui_button", "hud_layout_atlas.png", 60.0f, 20.0f, 200.0f, 0.0f, 1.0f);
    make();
    openIt();
    ConfirmQuitWindow* question = window->confirmQuitWindow;
    ASSERT_NE(question, nullptr);
    // Index 0 stands for a slide with the bar unrotated and index 1 for one with it rotated.
    bool seen[2] = {false, false};
    // Seeds are tried in turn until both ways in have come up, at most 64 of them. Fixed seeds
    // make each run take the same ways, so a failure can be repeated from the traced seed.
    for (int32_t seed = 1; seed <= 64 && !(seen[0] && seen[1]); ++seed) {
        SCOPED_TRACE(seed);
        // The generator is seeded right before the question opens, since the animation takes its
        // way in from it.
        freeRandomGenerator.seed(seed);
        window->confirmQuit();
        seconds(1.5f);
        DisplayObject::validateInvalidatedObjects();
        ASSERT_TRUE(question->isOpen());
        EXPECT_FALSE(question->isOpening()) << "the opening transition finished";
        ASSERT_EQ(question->layer, static_cast<Layer2D*>(&top));
        EXPECT_EQ(question->getParent(), static_cast<DisplayObject*>(&top));
        float alpha = 1.0f;
        // Walks from the question up to the root and multiplies the alphas, as a hidden or faint
        // parent hides the child as well. An alpha of 0.95 under opaque parents passes, but a
        // parent at 0.5 would bring the product to 0.475 and fail.
        for (DisplayObject* node = question; node != nullptr; node = node->getParent()) {
            EXPECT_GE(node->getVisibleCount(), 1);
            alpha *= node->alpha;
        }
        EXPECT_GT(alpha, 0.9f);
        // Two opposite corners are taken through the parents' transforms, so scaling and placement
        // by the layer count in the bounds check. Smallest and largest are picked afterwards,
        // because a flipped axis can swap the two.
        const Vec3 low = question->localToGlobal(Vec3{0.0f, 0.0f, 0.0f}, true);
        const Vec3 high = question->localToGlobal(Vec3{question->width, question->height, 0.0f}, true);
        EXPECT_GT(question->width, 0.0f);
        EXPECT_GT(question->height, 0.0f);
        EXPECT_GE(std::min(low.x, high.x), 0.0f);
        EXPECT_GE(std::min(low.y, high.y), 0.0f);
        EXPECT_LE(std::max(low.x, high.x), screenMetrics.screenWidth);
        EXPECT_LE(std::max(low.y, high.y), screenMetrics.screenHeight);
        const DisplayObject* bar = question->getChildByName(WindowAnimation::kBarName);
        ASSERT_NE(bar, nullptr);
        // The bar's rotation is the trace the chosen way leaves on the window, so it tells which
        // of the two this seed gave.
        seen[bar->rotationZ != 0.0f ? 1 : 0] = true;
        // Closed again before the next seed, so that every round tests a fresh opening and not a
        // window that is already there.
        question->hide(false);
        seconds(0.5f);
    }
    EXPECT_TRUE(seen[0] && seen[1]) << "both ways in were tried";

    // A tap at the drawn centre of its QUIT answers it.
    window->confirmQuit();
    seconds(1.5f);
    DisplayObject::validateInvalidatedObjects();
    LabelButton* quit = question->getConfirmButton();
    ASSERT_NE(quit, nullptr);
    ASSERT_GT(quit->width, 0.0f);
    const Vec3 c = quit->localToGlobal(Vec3{quit->width * 0.5f, quit->height * 0.5f, 0.0f}, true);
    // A tap is a press and a release at the same point. The press alone must mark the button as
    // pressed, which shows that the touch hit this button and not something drawn over it.
    InputEvent press = record(InputEvent::kPress, c.x, c.y);
    top.handleTouch(&press);
    EXPECT_TRUE(quit->isPressed()) << "pressed at its drawn centre " << c.x << ", " << c.y;
    InputEvent release = record(InputEvent::kTapRelease, c.x, c.y, 0, 1);
    top.handleTouch(&release);
    seconds(1.0f);
    EXPECT_EQ(window->quits, 1);
    // Puts the shared hooks back, so later tests open their windows as they did before.
    Window::openTransitionHook = savedOpen;
    Window::closeTransitionHook = savedClose;
}

TEST_F(PauseWindowTest, ANetworkGameHasNoSaveOrReloadAndAsksThePlainQuestion)
{
    InMatchNetwork network;
    // The network has to be set before the window is made, because the window picks its buttons
    // while it is built.
    setGameNetwork(&network);
    make();
    EXPECT_EQ(rowLabels(), std::vector<std::string>{"QUIT"});
    // Buttons that are not offered stay null instead of being hidden, so code that uses them in a
    // network game has to check first.
    EXPECT_EQ(window->retryButton, nullptr);
    EXPECT_EQ(window->cameraButton, nullptr) << "no screenshots in a multiplayer game";
    window->confirmQuit();
    EXPECT_EQ(top.questions, std::vector<std::string>{"Are you sure you want to quit?"});
    EXPECT_FALSE(window->confirmQuitWindow->isOpen());
    // The network is a local of this test. The global pointer is cleared before the body ends, as
    // TearDown runs only after the object is gone.
    setGameNetwork(nullptr);
}

TEST_F(PauseWindowTest, ReloadAsksByWhetherTheGameWasSavedAndReloadsTheCurrentId)
{
    make();
    struct Case {
        const char* name;
        const char* id;
        const char* question;
    };
    const Case cases[] = {
        {"", "", "Would you like to restart this game?"},
        {"My fort", "12", "Would you like to reload this game from the last time you saved it?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        // The check compares the whole list of questions, so the one from the previous case has to
        // go first.
        top.questions.clear();
        currentSaveInfo.name = c.name;
        currentSaveId = c.id;
        // Neither case expects this value, so the check after the answer passes only if confirming
        // really wrote the current id over it.
        pendingGameName = "stale";
        window->confirmReload();
        ASSERT_EQ(top.questions, std::vector<std::string>{c.question});
        top.confirmLast();
        EXPECT_EQ(pendingGameName, c.id);
    }
    // This global is not among those the fixture resets, so the test clears it itself.
    pendingGameName.clear();
}

TEST_F(PauseWindowTest, SaveAndQuitQuitsOnlyAfterASaveAndWithoutTheSuccessAlert)
{
    // A plain window takes the place of the HUD's save window. It saves nothing; the test sends
    // the events a real one would send, 890 for a finished save and then the close.
    auto* saveWindow = new Window();
    controls->addWindow(saveWindow);
    controls->saveWindow = saveWindow;
    make();

    // Closed without saving: still in the pause window, no alert.
    window->saveAndQuit();
    seconds(0.5f);
    EXPECT_TRUE(saveWindow->isOpen());
    // The close comes without an 890 before it, which is how the pause window recognises that the
    // player backed out.
    saveWindow->dispatchEvent(Window::kClosedEvent);
    EXPECT_EQ(window->quits, 0);
    EXPECT_TRUE(top.alerts.empty());
    // A late save event checks that closing took the listeners off. Were they still there, a save
    // made later for another reason could quit the game.
    saveWindow->dispatchEvent(890);
    EXPECT_EQ(window->saved, 0) << "the listeners went with the close";

    // Saved, then closed: to the main menu, still without the alert.
    window->saveAndQuit();
    // The save only gets noted; the quit follows on the close event. The order of the two events
    // is therefore part of what is tested.
    saveWindow->dispatchEvent(890);
    saveWindow->dispatchEvent(Window::kClosedEvent);
    EXPECT_EQ(window->quits, 1);
    EXPECT_TRUE(top.alerts.empty());

    // The plain SAVE asks the game first: without a world nothing opens.
    controls->closeWindow(saveWindow, false);
    seconds(0.5f);
    window->save();
    seconds(0.5f);
    EXPECT_FALSE(saveWindow->isOpen());
    // Saved from the plain SAVE: the success alert and no quit.
    window->quitAfterSave = 0;
    window->onGameSaved();
    EXPECT_EQ(window->quits, 1);
    EXPECT_EQ(top.alerts, std::vector<std::string>{"Your game was saved successfully!"});

    controls->closeWindow(saveWindow, false);
    // The HUD's pointer is cleared before the window is released, so the HUD's teardown cannot
    // reach a window that is gone.
    controls->saveWindow = nullptr;
    controls->removeWindow(saveWindow);
    saveWindow->release(1);
}

TEST_F(PauseWindowTest, TheCameraOfAGameNeverSavedAlertsAndKeepsTheWindowOpen)
{
    make();
    openIt();
    // Without a save id the method stops at the alert, so neither the closing of the window nor
    // the screenshot mode may have begun.
    window->onCamera();
    seconds(0.5f);
    EXPECT_EQ(top.alerts, std::vector<std::string>{"You must save this game before you can take a screen shot of it."});
    EXPECT_TRUE(window->isOpen());
    EXPECT_FALSE(controls->isScreenshotCatcherShown());
    // Setting the id alone is enough to count as saved here; no save file is read for it.
    currentSaveId = "3";
    // The same call now closes the window and passes on to the HUD, so a longer step lets the
    // closing end before it is checked.
    window->onCamera();
    seconds(1.0f);
    EXPECT_FALSE(window->isOpen());
    EXPECT_TRUE(controls->isScreenshotCatcherShown()) << "a saved game goes to the HUD's screenshot mode";
}

TEST_F(PauseWindowTest, TheHelpButtonShowsTheTopLayersHelpWindow)
{
    make();
    openIt();
    // Fetched before the tap, and it is already the current tutorial window at that point, so the
    // button has an existing window to show.
    TutorialWindowKD* help = top.getTutorialWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(currentTutorialWindow, help);
    tap(window->helpButton);
    seconds(0.5f);
    EXPECT_TRUE(help->isOpen());
    EXPECT_TRUE(window->isOpen()) << "the pause window stays under it";
    help->hide(false);
    seconds(0.5f);
}

// A tap at the drawn centre of a button reaches that button.
TEST_F(PauseWindowTest, TapsAtTheDrawnButtonsReachThem)
{
    deviceClass = 2;  // the desktop: the window is scaled and placed by its own resize
    addTextureFrame("ui_button", "hud_layout_atlas.png", 60.0f, 20.0f, 200.0f, 0.0f, 1.0f);
    make();
    openIt();
    // Sends a real press and release through the HUD at the node's centre, so scaling, placement
    // and hit testing all take part. Nodes that are no Button skip the pressed check but still get
    // the tap.
    auto tapAt = [this](DisplayObject* node) {
        const Vec3 c = node->localToGlobal(Vec3{node->width * 0.5f, node->height * 0.5f, 0.0f}, true);
        DisplayObject::validateInvalidatedObjects();
        InputEvent press = record(InputEvent::kPress, c.x, c.y);
        controls->handleTouch(&press);
        if (auto* button = dynamic_cast<Button*>(node)) {
            EXPECT_TRUE(button->isPressed()) << "pressed at its drawn centre " << c.x << ", " << c.y;
        }
        InputEvent release = record(InputEvent::kTapRelease, c.x, c.y, 0, 1);
        controls->handleTouch(&release);
        seconds(0.5f);
    };
    tapAt(window->quitButton);
    EXPECT_TRUE(window->confirmQuitWindow->isOpen() || window->confirmQuitWindow->isOpening())
            << "QUIT asks about saving";
    // The question is put away before the next tap, so the close mark is tried with the pause
    // window alone.
    window->confirmQuitWindow->hide(false);
    seconds(0.5f);
    tapAt(window->getCloseButton());
    seconds(1.0f);
    EXPECT_FALSE(window->isOpen()) << "the close mark closes the window";
}

TEST_F(PauseWindowTest, ThePanelIsTheScreenLessMarginsUpTo768Wide)
{
    struct Case {
        float screenWidth;
        float expected;
    };
    // The margins take 48 together: 568 gives 520 and 815 gives 767, one short of the limit. At
    // 1024 the rest would be 976, so the limit of 768 applies.
    for (const Case c : {Case{568.0f, 520.0f}, Case{815.0f, 767.0f}, Case{1024.0f, 768.0f}}) {
        SCOPED_TRACE(c.screenWidth);
        // Has to be set before make(), since the panel takes its width from the screen while it is
        // built.
        screenMetrics.screenWidth = c.screenWidth;
        window = nullptr;
        make();
        EXPECT_FLOAT_EQ(window->width, c.expected);
        EXPECT_FLOAT_EQ(window->getBackground()->width, c.expected);
        EXPECT_FLOAT_EQ(window->itemList->width, c.expected);
        EXPECT_FLOAT_EQ(window->registrationY, -22.0f);
        controls->removeWindow(window);
        window->release(1);
    }
    // The last window is already released, so the pointer is cleared to keep TearDown from
    // releasing it again.
    window = nullptr;
}

// The lists hold every listed entry once, by sort order and then by id;
// natural terrain only where terrain building is allowed.
TEST_F(PauseWindowTest, TheItemListsSortTheCatalogueIntoCategories)
{
    for (int mode : {GameModeSurvival, GameModeSandbox}) {
        SCOPED_TRACE(mode);
        // The mode is set before the window is made, because the lists are filled during
        // construction; each pass needs a new window for that reason.
        gameState.gameMode = mode;
        window = nullptr;
        make();
        const bool terrain = mode == GameModeSandbox;
        // The terrain button exists in both modes. Where terrain is not offered it is faded to 0
        // and its list stays empty.
        EXPECT_FLOAT_EQ(window->categoryButtons[PauseWindow::kCategoryTerrain]->alpha, terrain ? 1.0f : 0.0f);
        EXPECT_EQ(window->itemLists[PauseWindow::kCategoryTerrain].empty(), !terrain);
        size_t total = 0;
        for (int32_t category = 0; category < PauseWindow::kCategoryCount; ++category) {
            const auto& list = window->itemLists[category];
            total += list.size();
            for (size_t i = 0; i < list.size(); ++i) {
                const BuildableObject* e = list[i];
                EXPECT_EQ(PauseWindow::categoryOf(e), category) << e->name;
                EXPECT_FALSE(e->hidden);
                EXPECT_NE(e->category, kCategoryBot);
                if (i > 0) {
                    // The order is compared as a signed byte, so a stored 255 counts as -1 and
                    // comes before 0. Comparing it unsigned would put such entries last.
                    const auto before = static_cast<int8_t>(list[i - 1]->listOrder);
                    const auto now = static_cast<int8_t>(e->listOrder);
                    // Both comparisons are strict. An entry listed twice in a row would have equal
                    // order and equal id, and fails here.
                    EXPECT_TRUE(before < now || (before == now && list[i - 1]->catalogueId < e->catalogueId))
                            << list[i - 1]->name << " before " << e->name;
                }
            }
        }
        size_t expected = 0;
        // Counts the entries again straight from the catalogue, over ids 0 to 511, without the
        // window's lists. Ids with no entry give null and are passed over. An entry the sorting
        // dropped makes the total too small, one put into two categories makes it too large.
        for (int32_t id = 0; id <= 511; ++id) {
            BuildableObject* e = getBuildableObject(id, 0);
            if (e && !e->hidden && e->category != kCategoryBot && (e->buildGroup != 0 || terrain))
                ++expected;
        }
        EXPECT_EQ(total, expected);
        EXPECT_GT(total, 0u);
        controls->removeWindow(window);
        window->release(1);
    }
    window = nullptr;
}

TEST_F(PauseWindowTest, CategoryOfFollowsKindThenBuildingType)
{
    // One entry is reused for every case, and each case sets both fields that the category depends
    // on.
    BuildableObject entry(1);
    struct Case {
        int32_t kind;
        uint8_t buildingType;
        int32_t category;
    };
    // For blocks the building type decides: 0 is terrain, 2 walls, 3 and 12 defenses, 4 and 10
    // special. Kind comes first, though: equipment with type 2 stays equipment instead of becoming
    // walls, and a bot gets -1, no category, even with type 3.
    const Case cases[] = {
        {kCategoryBlock, 0, PauseWindow::kCategoryTerrain},    {kCategoryBlock, 2, PauseWindow::kCategoryWalls},
        {kCategoryBlock, 3, PauseWindow::kCategoryDefenses},   {kCategoryBlock, 12, PauseWindow::kCategoryDefenses},
        {kCategoryBlock, 4, PauseWindow::kCategorySpecial},    {kCategoryFaceAddOn, 7, PauseWindow::kCategorySpecial},
        {kCategoryBlock, 10, PauseWindow::kCategorySpecial},   {kCategoryEquipment, 2, PauseWindow::kCategoryEquipment},
        {kCategoryBot, 3, -1},
    };
    for (const Case& c : cases) {
        entry.category = c.kind;
        entry.buildGroup = c.buildingType;
        EXPECT_EQ(PauseWindow::categoryOf(&entry), c.category) << c.kind << " " << int(c.buildingType);
    }
    struct ModeCase {
        std::array<int8_t, 4> modes;
        std::vector<int32_t> offeredIn;
    };
    // A slot of -1 names no mode. Four of them put no limit on the entry, so modes 0 to 4 all
    // offer it; 0, 3, 3, 3 offers it in 0 and 3, the repeats changing nothing; a single 4 leaves
    // just mode 4.
    const ModeCase modeCases[] = {
        {{-1, -1, -1, -1}, {0, 1, 2, 3, 4}},
        {{0, 3, 3, 3}, {0, 3}},
        {{4, -1, -1, -1}, {4}},
    };
    for (const ModeCase& c : modeCases) {
        entry.gameModes = c.modes;
        std::vector<int32_t> offered;
        for (int32_t mode = 0; mode <= 4; ++mode)
            if (PauseWindow::isOfferedInMode(&entry, mode))
                offered.push_back(mode);
        EXPECT_EQ(offered, c.offeredIn);
    }
}

TEST_F(PauseWindowTest, OpeningPicksTheTabByTheHudStateAndTheTabsMoveTheCategory)
{
    make();
    int tabChanges = 0;
    int refills = 0;
    // A listener needs an object and a method, so this small type adds one to the test's own
    // counter for each event it hears.
    struct Counter {
        int* count;
        void onEvent(Event*) { ++*count; }
    } tabCounter{&tabChanges}, refillCounter{&refills};
    window->addEventListener(PauseWindow::kTabChangedEvent, FunctorWrapper(&tabCounter, &Counter::onEvent));
    window->addEventListener(PauseWindow::kItemsRefilledEvent, FunctorWrapper(&refillCounter, &Counter::onEvent));

    // Set before the window opens, because the opening chooses its tab from the HUD's state at
    // that moment.
    controls->setState(Controls::kStateBuilding);
    openIt();
    EXPECT_EQ(window->tabGroup->getSelectedValue(), PauseWindow::kTabBuild);
    EXPECT_EQ(window->categoryGroup->getSelectedValue(), PauseWindow::kCategoryWalls);
    EXPECT_FLOAT_EQ(window->categoryButtons[PauseWindow::kCategoryEquipment]->alpha, 0.0f);
    // The opening itself counts as one tab change, which is why the two switches made by hand
    // later bring the count to 3.
    EXPECT_EQ(tabChanges, 1);
    EXPECT_GE(refills, 1);
    EXPECT_EQ(tiles().size(), window->itemLists[PauseWindow::kCategoryWalls].size());
    EXPECT_EQ(window->infoLine->getText(),
              "Barracks: L.1      Character: L.1      Exp: 0      Lvl Up: 30");

    window->tabGroup->selectByValue(PauseWindow::kTabEquip, true);
    EXPECT_EQ(window->categoryGroup->getSelectedValue(), PauseWindow::kCategoryEquipment)
            << "Equip always shows the equipment";
    EXPECT_FLOAT_EQ(window->categoryButtons[PauseWindow::kCategoryEquipment]->alpha, 1.0f);
    // Compares the entries themselves and their order, which is stricter than the size check made
    // for the walls.
    EXPECT_EQ(tiles(), window->itemLists[PauseWindow::kCategoryEquipment]);
    window->tabGroup->selectByValue(PauseWindow::kTabBuild, true);
    EXPECT_EQ(window->categoryGroup->getSelectedValue(), PauseWindow::kCategoryWalls)
            << "Build never keeps the equipment";
    EXPECT_EQ(tabChanges, 3);
    controls->closeWindow(window, false);
    seconds(0.5f);

    // The window was closed first, as the tab is chosen on opening; a window left open would not
    // show whether the new state is followed.
    controls->setState(Controls::kStateFighting);
    seconds(1.0f);
    openIt();
    EXPECT_EQ(window->tabGroup->getSelectedValue(), PauseWindow::kTabEquip);
    EXPECT_EQ(window->categoryGroup->getSelectedValue(), PauseWindow::kCategoryEquipment);
    controls->closeWindow(window, false);
    seconds(0.5f);
}

TEST_F(PauseWindowTest, TheInfoLineLeavesOutWhatTheGameDoesNotHave)
{
    // Four different numbers are used, so a value printed in the wrong place of the line cannot
    // pass unnoticed.
    currentPlayerProfile().characterLevel = 4;
    currentPlayerProfile().experience = 120;
    currentPlayerProfile().nextLevelExperience = 300;
    gameState.baseLevel = 2;
    EXPECT_EQ(PauseWindow::infoLineText(), "Barracks: L.2      Character: L.4      Exp: 120      Lvl Up: 300");
    // The changes add up. A fixed character level drops the character, experience and level-up
    // parts together, and switching off the barracks below removes the last part and leaves the
    // line empty.
    gameState.fixedCharacterLevel = 1;
    EXPECT_EQ(PauseWindow::infoLineText(), "Barracks: L.2");
    gameState.barracksGame = false;
    EXPECT_EQ(PauseWindow::infoLineText(), "");
}

TEST_F(PauseWindowTest, ATileTapShowsTheFirstReasonItCannotBeUsed)
{
    make();
    BuildableObject* entry = firstOf(PauseWindow::kCategoryWalls);
    ASSERT_NE(entry, nullptr);
    entry->unlocked = entry->available = true;
    entry->requiredCharacterLevel = entry->requiredBaseLevel = 0;
    // Each case carries a function that spoils the entry or the game state. The lambdas capture
    // nothing, so they fit a plain function pointer.
    struct Case {
        const char* what;
        void (*arrange)(BuildableObject*);
        std::string alert;
    };
    const std::string name = entry->name;
    // The first three cases break two rules at once, so they test the order and not only the
    // texts: attack wins over locked, locked over character level, character level over barracks
    // level. The last case breaks the barracks rule alone.
    const Case cases[] = {
        {"attack", [](BuildableObject* e) { gameState.attackState = 1; e->unlocked = false; },
         "You can't change your selected items during an attack."},
        {"locked", [](BuildableObject* e) { e->unlocked = false; e->requiredCharacterLevel = 9; },
         name + " needs to be unlocked before you can use it."},
        {"character level", [](BuildableObject* e) { e->requiredCharacterLevel = 3; e->requiredBaseLevel = 9; },
         "Your character must be at least level 3 to use this object. You are currently level 1."},
        {"barracks level", [](BuildableObject* e) { e->requiredBaseLevel = 2; },
         "You must upgrade your barracks to level 2 before you can use this object."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts from an entry that could be used, so a reason left by the previous
        // case cannot answer for this one.
        entry->unlocked = entry->available = true;
        entry->requiredCharacterLevel = entry->requiredBaseLevel = 0;
        gameState.attackState = 0;
        top.alerts.clear();
        c.arrange(entry);
        window->tapEntry(entry);
        EXPECT_EQ(top.alerts, std::vector<std::string>{c.alert});
        // A refused tap must have no effect besides the alert: no placing begins and no purchase
        // is left pending.
        EXPECT_EQ(getPlacingObject(), nullptr);
        EXPECT_EQ(window->pendingItem, nullptr);
    }
    // The attack flag is cleared as well, so the teardown does not run as if an attack were on.
    gameState.attackState = 0;
}

// Each handler writes its "local:" line with the synchronised draw count.
TEST_F(PauseWindowTest, TheHandlersWriteTheirLinesToTheLockstepTrace)
{
    make();
    traced.clear();
    setSyncTraceHook(&traceLine);
    // The count is read once before any handler runs, and every line has to end with it. A handler
    // that drew a synchronised random number would raise the count and fail its own line or a
    // later one, as local windows must not move the shared sequence.
    const std::string count = " (" + std::to_string(srands) + ")";
    openIt();
    // A tap without an entry does nothing further but still writes its line, so the trace needs no
    // usable catalogue entry.
    window->tapEntry(nullptr);
    window->onHelp();
    window->onOptions();
    window->onCamera();
    window->confirmQuit();
    window->refreshItemLocks();
    controls->closeWindow(window, false);
    seconds(0.5f);
    // The hook is taken out before the checks, so lines written by the teardown do not land in the
    // vector.
    setSyncTraceHook(nullptr);
    std::vector<std::string> local;
    for (const std::string& line : traced)
        if (line.rfind("local: ", 0) == 0)
            local.push_back(line);
    // The two tab lines stand before the opening line, because the tabs are set while the window
    // is still being opened.
    const std::vector<std::string> expected = {
        "local: slot tab change", "local: list tab change", "local: pause window open",
        "local: list item tap",   "local: help btn",        "local: options btn",
        "local: camera btn",      "local: quit",            "local: update item locks",
        "local: pause window close",
    };
    // Placing ends with each refill: the slots' 9278 adds its own line.
    std::vector<std::string> withoutPlacing;
    for (const std::string& line : local)
        if (line.rfind("local: p build action change", 0) != 0)
            withoutPlacing.push_back(line);
    // The sizes are asserted first, since the loop below reads both vectors by the same index.
    ASSERT_EQ(withoutPlacing.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(withoutPlacing[i], expected[i] + count);
}

// Unlocked but not bought: the cost confirmation; its yes queues action 16
// and nothing is paid until the action runs and succeeds.
TEST_F(PauseWindowTest, BuyingGoesThroughThePendingItemAndTheCharactersAction)
{
    make();
    BuildableObject* entry = firstOf(PauseWindow::kCategoryDefenses);
    ASSERT_NE(entry, nullptr);
    entry->unlocked = true;
    // Unlocked but not available is the one pairing that leads to the cost question; were it
    // available, the tap would begin placing instead.
    entry->available = false;
    entry->requiredCharacterLevel = entry->requiredBaseLevel = 0;

    window->tapEntry(entry);
    ASSERT_EQ(top.questions, std::vector<std::string>{entry->name + " needs to be bought before you can use it in this battle."});
    // The entry waits here while the question is open, because the answer arrives later through a
    // callback that is not given the entry.
    EXPECT_EQ(window->pendingItem, entry);
    // Cancelled: the next tap (of anything) leaves nothing pending.
    window->tapEntry(nullptr);
    EXPECT_EQ(window->pendingItem, nullptr);
    // Stands for a late yes after the entry was dropped. With a null pending item the method must
    // queue no action.
    window->buyPendingItem();
    EXPECT_TRUE(queued(16).empty()) << "nothing pending, nothing bought";

    window->tapEntry(entry);
    top.confirmLast();
    // Cleared as soon as the purchase is queued, so a second yes cannot buy the same entry twice.
    EXPECT_EQ(window->pendingItem, nullptr);
    const std::vector<TurnActionRecord> buys = queued(16);
    ASSERT_EQ(buys.size(), 1u);
    EXPECT_EQ(buys[0].ownerKind, 10);
    EXPECT_EQ(buys[0].ownerId, getNetworkLocalPlayerNumber());
    // Action parameters are floats, so the id travels as one. Catalogue ids up to 511 are exact in
    // a float, and the comparison can be for equality.
    EXPECT_EQ(buys[0].params[0], static_cast<float>(entry->catalogueId));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(buys[0].params[i], 0.0f) << i;
    EXPECT_FALSE(entry->available) << "the window itself buys nothing";
}

// A bought entry begins placing; the slot takes it (9279 then 9278) and the
// tiles highlight exactly the entry being placed.
TEST_F(PauseWindowTest, PlacingFromTheCatalogueHighlightsItsTileUntilASlotTakesIt)
{
    make();
    controls->setState(Controls::kStateBuilding);
    openIt();
    ASSERT_GE(window->itemList->getItemCount(), 2);
    auto* first = static_cast<BuildableObjectListItem*>(window->itemList->getItem(0));
    auto* second = static_cast<BuildableObjectListItem*>(window->itemList->getItem(1));
    // Both entries are made usable, as a locked or unbought one would answer the tap with an alert
    // or a question and placing would never begin.
    for (BuildableObjectListItem* tile : {first, second}) {
        tile->entry->unlocked = tile->entry->available = true;
        tile->entry->requiredCharacterLevel = tile->entry->requiredBaseLevel = 0;
    }
    tap(first);
    EXPECT_EQ(getPlacingObject(), first->entry);
    EXPECT_TRUE(first->highlighted);
    EXPECT_FALSE(second->highlighted);
    // A tap on another tile replaces the entry being placed without ending it first, so the
    // highlight has to move: one tile goes dark as the other lights up.
    tap(second);
    EXPECT_EQ(getPlacingObject(), second->entry);
    EXPECT_FALSE(first->highlighted);
    EXPECT_TRUE(second->highlighted);
    // Tapping the entry already being placed ends placing.
    tap(second);
    EXPECT_EQ(getPlacingObject(), nullptr);
    EXPECT_FALSE(second->highlighted);

    // A slot waiting for an entry takes the one being placed and ends
    // placing (9278): no tile stays lit.
    tap(first);
    EXPECT_TRUE(first->highlighted);
    auto* slot = new BuildableActionToggle();
    slot->slotNumber = 2;
    controls->addChild(slot);
    // Puts the slot into its waiting state before the click; it is this state that makes the click
    // take the entry.
    slot->setPlacingMode(1);
    slot->showClicked(nullptr);
    // The slot keeps the entry although placing has ended, so the two checks together show a
    // handover and not a cancelled placing.
    EXPECT_EQ(slot->object, first->entry);
    EXPECT_EQ(getPlacingObject(), nullptr);
    EXPECT_FALSE(first->highlighted);
    controls->closeWindow(window, false);
    seconds(0.5f);
}

}  // namespace
