/*
 * Drives the game's top layer frame by frame and checks what it puts over the screen: the block
 * cover between screens, alert and confirmation windows, the price rows of a purchase and the
 * gamepad focus frame. The fixture builds an application at a chosen screen size and hands it the
 * layer; a test then starts something and moves time on with stepUpdateFrames. Game phase,
 * currencies and the current pad are process-wide, so they are put back or cleared afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/FocusCursor.h"
#include "game/app/GameTopLayer.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/windows/AlertWindowKD.h"
#include "game/windows/ConfirmWindowKD.h"
#include "game/windows/CurrencyLabels.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/input/IGamePad.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"

namespace {

class ConnectedPad : public IGamePad {
public:
    ConnectedPad() { supported = true; }
    bool isConnected(int32_t controller) override { return controller == 0; }
};

// The application with the game's top layer over a graphics object without GL.
class TopLayerTest : public ::testing::Test {
protected:
    // The fixed rate lets frame counts stand for seconds: 60 frames are one second in the tests
    // below. The phase is saved because a test overwrites it in the global game state.
    void SetUp() override
    {
        setFrameRate(60);
        registerUiFrames();
        savedPhase = gameState.gamePhase;
        makeApplication(480.0f, 320.0f);
    }
    // Undoes what would outlive the fixture: the phase, the cost switch, the currencies and the
    // listeners on the window class's shared dispatcher. The application goes first, so it no
    // longer exists when these are reset.
    void TearDown() override
    {
        dropApplication();
        gameState.gamePhase = savedPhase;
        setCostOverride(false);
        clearCurrencies();
        Window::classDispatcher.removeAllEventListeners();
        flushReleasedObjects();
        stopAllAnimations();
        stepUpdateFrames(1);
    }
    void makeApplication(float w, float h)
    {
        // The size must be set before the application and the layer are built, which is why a test
        // that wants another grid rebuilds both.
        screenMetrics.screenWidth = w;
        screenMetrics.screenHeight = h;
        application = new VelmarApplication();
        application->setLoadingPause(false);
        top = new TopLayerKD();
        application->setTopLayer(top);
    }
    void dropApplication()
    {
        // The layer is detached before the application is deleted. top keeps its old value until
        // makeApplication assigns it again, so it must not be used in between.
        application->setTopLayer(nullptr);
        delete application;
        application = nullptr;
        flushReleasedObjects();
    }
    // Hands a touch straight to the layer and returns its answer: the cover test expects 0 while
    // covered and 1 after the blocks have gone.
    static int32_t touch(DisplayObject* layer)
    {
        InputEvent event;
        event.type = InputEvent::kTouchType;
        event.phase = 0;
        event.x = 10.0f;
        event.y = 10.0f;
        return layer->handleTouch(&event);
    }
    // Matches by name and keeps child order, which the cost test relies on: index 0 is the price,
    // index 1 the amount held.
    std::vector<DisplayObject*> costLayouts(Window* window)
    {
        std::vector<DisplayObject*> found;
        for (int32_t i = 0; i < window->getNumChildren(); ++i)
            if (window->getChildAt(i)->name == TopLayerKD::kCostLayoutName)
                found.push_back(window->getChildAt(i));
        return found;
    }

    FakeGraphics fake;
    VelmarApplication* application = nullptr;
    TopLayerKD* top = nullptr;
    int32_t savedPhase = 0;
};

TEST_F(TopLayerTest, CoverFillsTheWholeGridAndStopsInput)
{
    dropApplication();
    makeApplication(1024.0f, 768.0f);
    // srands counts the draws that the turn checksum is built on, so a purely visual effect must
    // leave it unchanged.
    const int32_t drawsBefore = srands;
    ASSERT_EQ(top->transitionOut(), 1);
    EXPECT_EQ(top->getRows(), 13);
    EXPECT_EQ(top->getColumns(), 18);
    // The grid has one more block each way than the counts say: 13 rows and 18 columns give 14 x
    // 19 = 266 blocks.
    EXPECT_EQ(top->getBlocks().size(), 14u * 19u);
    EXPECT_TRUE(top->isTransitioning());
    EXPECT_EQ(top->getLoadingField()->getText(), "Loading...");
    EXPECT_EQ(touch(top), 0);
    // Every block starts above its place and one texture set is used for all.
    const std::string texture = top->getBlocks().front()->getTextureName();
    for (DisplayObject* block : top->getBlocks())
        EXPECT_EQ(block->getTextureName(), texture);
    EXPECT_EQ(srands, drawsBefore);

    stepUpdateFrames(120);
    ASSERT_EQ(top->transitionIn(), 1);
    EXPECT_FALSE(top->isTransitioning());
    EXPECT_TRUE(top->getBlocks().empty());
    // The block list empties as soon as the reveal starts, but the blocks stay children while they
    // fall. Three seconds later exactly those 266 children are gone.
    const int32_t childrenWhileFalling = top->getNumChildren();
    stepUpdateFrames(180);
    EXPECT_EQ(top->getNumChildren(), childrenWhileFalling - 14 * 19);
    EXPECT_EQ(touch(top), 1);
}

TEST_F(TopLayerTest, ScreenChangesWhenTheCoverIsCompleteThenTheBlocksClear)
{
    // This only starts the change: the old state stays until the cover is complete. The checks lie
    // on both sides of frame 84, at 60 and at 60 + 30 = 90.
    ASSERT_TRUE(application->setState(-100));
    const int32_t before = application->getState();
    EXPECT_NE(before, -100);
    // 480 x 320: 6 rows, finished after 0.1 x 6 + 0.8 s = 84 frames.
    stepUpdateFrames(60);
    EXPECT_EQ(application->getState(), before);
    EXPECT_TRUE(top->isTransitioning());
    EXPECT_FLOAT_EQ(top->getLoadingField()->alpha, 1.0f);
    EXPECT_GT(top->getBackdropFill()->alpha, 0.5f);
    stepUpdateFrames(30);
    EXPECT_EQ(application->getState(), -100);
    EXPECT_FALSE(top->isTransitioning());
    stepUpdateFrames(120);
    EXPECT_EQ(top->getLoadingField()->alpha, 0.0f);
    EXPECT_EQ(top->getBackdropFill()->alpha, 0.0f);
    EXPECT_FALSE(isScreenTransitionRunning());
}

TEST_F(TopLayerTest, RevealOfTheGameScreenWaitsWhileTheWorldIsLoading)
{
    top->transitionOut();
    stepUpdateFrames(90);
    const size_t covered = top->getBlocks().size();
    gameState.gamePhase = GamePhaseLoading;
    // Elsewhere (the menu before any game has phase 1 too) nothing waits.
    application->Object::setState(-100);
    EXPECT_EQ(top->transitionIn(), 1);
    top->transitionOut();
    stepUpdateFrames(90);
    // Calling Object's setState by name bypasses virtual dispatch, so the state changes without
    // the application starting a transition of its own.
    application->Object::setState(TopLayerKD::kGameScreen);
    // Here 0 means the reveal has not begun. The layer keeps retrying by itself, and a second
    // later the cover is still whole.
    EXPECT_EQ(top->transitionIn(), 0);
    stepUpdateFrames(60);
    EXPECT_EQ(top->getBlocks().size(), covered);
    gameState.gamePhase = GamePhaseLoaded;
    // At 60 frames a second, 16 frames are about 0.267 s, just over one retry interval.
    stepUpdateFrames(16);  // the next retry, 0.25 s on
    EXPECT_TRUE(top->getBlocks().empty());
    EXPECT_EQ(top->transitionFlag, 1);
}

TEST_F(TopLayerTest, StartupAndReloadScreensRunNoCover)
{
    for (int32_t screen : {445, 446}) {
        application->Object::setState(static_cast<int16_t>(screen));
        EXPECT_EQ(top->transitionOut(), 0) << screen;
        EXPECT_EQ(top->transitionIn(), 0) << screen;
        EXPECT_TRUE(top->getBlocks().empty());
    }
}

TEST_F(TopLayerTest, AlertsAreTheGameWindowsAndANameIsShownOnce)
{
    AlertWindow* alert = top->createAlert("lowGold", "Not enough gold", false);
    ASSERT_NE(alert, nullptr);
    EXPECT_NE(dynamic_cast<AlertWindowKD*>(alert), nullptr);
    // A request under a name that is already showing returns null, so a caller must be ready to
    // get no window.
    EXPECT_EQ(top->createAlert("lowGold", "Not enough gold", false), nullptr);
    // The last argument picks the kind of window: true gives a confirmation, false a plain alert.
    AlertWindow* confirm = top->createAlert("", "Sure?", true);
    EXPECT_NE(dynamic_cast<ConfirmWindowKD*>(confirm), nullptr);
    EXPECT_EQ(top->getAlerts().size(), 2u);
}

// Runs once with enough gold and once without: 150 held against a price of 100 leaves the price
// white, 50 held turns it to kShortColour.
TEST_F(TopLayerTest, CostConfirmationShowsThePriceAgainstTheWallet)
{
    registerCurrency("gold", "Gold", "", "", 0, -1);
    GameCurrencyAmount price;
    price.add("gold", 100);
    struct Case {
        int32_t held;
        int32_t costColour;
    };
    for (const Case& c : {Case{150, 0xFFFFFF}, Case{50, kShortColour}}) {
        setCurrencyAmount("gold", c.held, CurrencyOwner::kCurrentWallet);
        ConfirmWindow* window = top->showCostConfirm("Buy the tower?", price, FunctorWrapper());
        ASSERT_NE(window, nullptr);
        std::vector<DisplayObject*> layouts = costLayouts(window);
        ASSERT_EQ(layouts.size(), 2u) << c.held;
        // The static casts depend on what the layer builds: layouts under kCostLayoutName, with
        // the caption as the first child of the price row.
        auto* cost = static_cast<Layout*>(layouts[0]);
        EXPECT_EQ(static_cast<TextField*>(cost->getChildAt(0))->getText(), "Cost:");
        std::vector<TextField*> costFields = amountLabelFields(cost);
        ASSERT_EQ(costFields.size(), 1u);
        EXPECT_EQ(costFields[0]->getText(), "100");
        EXPECT_EQ(costFields[0]->getColor(), c.costColour) << c.held;
        EXPECT_EQ(cost->spacing, 20.0f);
        EXPECT_FLOAT_EQ(cost->y, 75.0f);
        EXPECT_FLOAT_EQ(cost->x, (window->width - cost->width) / 2.0f);
        std::vector<TextField*> held = amountLabelFields(static_cast<Layout*>(layouts[1]));
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0]->getText(), std::to_string(c.held));
        // The held amount is placed from the bottom edge and the price from the top, so only this
        // position changes with the window's height.
        EXPECT_FLOAT_EQ(layouts[1]->y, window->height - 24.0f);
        // Hiding takes the price rows out again. The window itself has to survive the call,
        // because the next line still reads its children.
        window->hide(false);
        EXPECT_TRUE(costLayouts(window).empty()) << c.held;
    }
    // With costs switched off it is a plain confirmation.
    setCostOverride(true);
    // The price is the same as before, so the switch alone removes the rows. TearDown turns it off
    // again.
    ConfirmWindow* plain = top->showCostConfirm("Buy the tower?", price, FunctorWrapper());
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(costLayouts(plain).empty());
}

TEST_F(TopLayerTest, FocusCursorFramesTheFocusedWidget)
{
    ConnectedPad pad;
    // The pad lives on the stack, so the global pointer must be put back before the test returns.
    IGamePad* previous = currentGamePad;
    currentGamePad = &pad;
    FocusManager::cursorCounter = 1;
    {
        auto* widget = new Sprite();
        widget->width = 80.0f;
        widget->height = 30.0f;
        widget->setPosition(100.0f, 50.0f, 0.0f);
        top->addChild(widget);
        FocusManager manager;
        manager.addComponent(widget, 0, 0);
        manager.activate(false, false);
        manager.setFocus(widget);
        FocusCursor* cursor = top->getFocusCursor();
        cursor->follow();
        EXPECT_EQ(cursor->getTarget(), widget);
        EXPECT_EQ(cursor->getVisibleCount(), 1);
        // The frame lies outside the widget by margin plus thickness: the position moves by one
        // inset and the size grows by two, so x is 100 - inset and the width 80 + 2 x inset.
        const float inset = FocusCursor::kMargin + FocusCursor::kThickness;
        EXPECT_FLOAT_EQ(cursor->frameX(), 100.0f - inset);
        EXPECT_FLOAT_EQ(cursor->frameY(), 50.0f - inset);
        EXPECT_FLOAT_EQ(cursor->frameWidth(), 80.0f + 2.0f * inset);
        EXPECT_FLOAT_EQ(cursor->frameHeight(), 30.0f + 2.0f * inset);

        // It follows the widget when it moves, and goes when the pad does.
        widget->setPosition(200.0f, 120.0f, 0.0f);
        // follow() is not called here: the ordinary frame update has to move the cursor.
        stepUpdateFrames(1);
        EXPECT_FLOAT_EQ(cursor->frameX(), 200.0f - inset);
        EXPECT_FLOAT_EQ(cursor->frameY(), 120.0f - inset);
        currentGamePad = previous;
        // The widget still has the focus at this point; the change of pad alone makes the cursor
        // let go of it.
        cursor->follow();
        EXPECT_EQ(cursor->getTarget(), nullptr);
        EXPECT_EQ(cursor->getVisibleCount(), 0);
        // Focus is cleared and the manager deactivated while both it and the widget exist; the
        // manager is destroyed at the end of this block.
        manager.setFocus(nullptr);
        manager.deactivate();
    }
    currentGamePad = previous;
}

}  // namespace
