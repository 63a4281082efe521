/*
 * Drives the HUD's targeting, painting and resources windows with simulated input and checks the
 * turn records that come out of the queue. A test opens a window for an action, taps it or moves a
 * slider, and reads queued(); where the effect itself matters, runTurn() carries the queue out and
 * the world is looked at again. The fixtures reach the windows through controls, never delete
 * them, and close those still open before the world goes. Closing can take several frames, so
 * stepUpdateFrames() stands between the input and a check that a window has shut.
 */
#include "tests/game/app/WorldLayerTestWorld.h"

#include <string>
#include <vector>

#include "game/blocks/StorageBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/windows/BlockPaintingWindow.h"
#include "game/windows/BlockResourcesWindow.h"
#include "game/windows/TargetingWindow.h"
#include "game/world/CVGameAction.h"
#include "tests/game/windows/UiFramesSupport.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/core/ButtonEvent.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Slider.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// Used for both x and y of a tap. With the camera set in SetUp(), a tap at (100, 100) lands on the
// top face of cell (5, 1, 5).
constexpr float kCentre = 100.0f;

// A character whose shape on the screen holds every point.
class ShownCharacter : public TerrainCharacter {
public:
    // The x and z of 275 are the middle of cell 5 when a cell is 50 units wide (5 * 50 + 25), so
    // the character stands in the column the camera looks down. Callers choose the height: 300
    // lies between the ground face at 100 and the camera at 600.
    ShownCharacter(Terrain& world, int32_t id, int32_t characterTeam, float height)
    {
        terrain = &world;
        objectId = id;
        team = characterTeam;
        setPosition(275.0f, height, 275.0f);
    }
    // Accepting any point takes the character's shape out of the tests, so mode and team decide
    // whether a tap picks it. A tap far from the centre would hit it too.
    bool hitTestPoint(bool, float, float) override { return true; }
};

// The HUD's own targeting, painting and resources windows over the world
// layer's test world, the camera 500 units above cell (5, 1, 5), whose top
// face the screen's centre looks at.
class TargetingWindowsTest : public WorldLayerTest {
protected:
    // The order matters: the base fixture supplies terrain and controls, and the UI frames are
    // registered before createTargetingWindows() builds windows. The casts are unchecked, so they
    // rely on controls creating exactly these three window types.
    void SetUp() override
    {
        WorldLayerTest::SetUp();
        registerUiFrames();
        meshOfAllBlocks();
        lookDownFrom(275.0f, 600.0f, 275.0f);
        controls->createTargetingWindows();
        targeting = static_cast<TargetingWindow*>(controls->targetingWindow);
        painting = static_cast<BlockPaintingWindow*>(controls->paintingWindow);
        resources = static_cast<BlockResourcesWindow*>(controls->resourcesWindow);
    }
    void TearDown() override
    {
        // A closed window lets go of the terrain before the world layer goes.
        for (Window* window : {static_cast<Window*>(targeting), static_cast<Window*>(painting),
                               static_cast<Window*>(resources)})
            if (window->isOpen())
                controls->closeWindow(window, false);
        // Animations and class-wide listeners are not owned by one window. Left in place, they
        // could still act on objects of this test while the next one runs.
        stopAllAnimations();
        Window::classDispatcher.removeAllEventListeners();
        WorldLayerTest::TearDown();
    }

    // Builds a click at the given screen point; the event lives on the stack, so it is valid just
    // for the duration of the handler call it is passed to.
    static ButtonEvent tapAt(float x, float y)
    {
        ButtonEvent event(kButtonClick);
        event.x = x;
        event.y = y;
        return event;
    }
    // Calls the tap handler directly and so skips the HUD's touch routing. That routing has a test
    // of its own, which goes through handleTouch().
    void tapTargeting(float x = kCentre, float y = kCentre)
    {
        ButtonEvent event = tapAt(x, y);
        targeting->onTap(&event);
    }
    // The terrain's list gets the raw pointer. A test that wants the character gone before the end
    // has to take it out of the list first and then release it, as the enemy targeting test does.
    ShownCharacter* character(int32_t id, int32_t characterTeam, float height)
    {
        auto* shown = new ShownCharacter(*terrain, id, characterTeam, height);
        terrain->characters.push_back(shown);
        return shown;
    }
    Block* groundBlock() { return terrain->getBlockAt(5, 1, 5); }

    TargetingWindow* targeting = nullptr;
    BlockPaintingWindow* painting = nullptr;
    BlockResourcesWindow* resources = nullptr;
};

// Opens and closes the same window once per mode, so text left over from one case is visible to
// the next.
TEST_F(TargetingWindowsTest, ThePromptFollowsTheTargetMode)
{
    struct Case {
        int32_t mode;
        const char* prompt;
    };
    // The order of the rows is part of the test: mode 6 must come straight after mode 5, because
    // its expected text is the one that mode 5 left behind.
    const Case cases[] = {
        {0, "Tap on a block to target it:"},   {1, "Tap on a block to target that area:"},
        {2, "Tap on a unit to target it:"},    {3, "Tap on an enemy to target it:"},
        {4, "Tap on an ally to target it:"},   {5, "Tap on a block to move to it:"},
        // Any other mode leaves the text as it was.
        {6, "Tap on a block to move to it:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        controls->openTargetingForAction(6, c.mode, -1, 0.0f, 0.0f, 0.0f);
        EXPECT_TRUE(targeting->isOpen());
        // The qualified name calls the version in Controls itself, even where a derived class
        // overrides it.
        EXPECT_TRUE(controls->Controls::isTargetingOpen()) << "world taps pick nothing meanwhile";
        EXPECT_EQ(targeting->getPrompt()->getText(), c.prompt);
        EXPECT_EQ(controls->getChildAt(0), targeting) << "under every other element";
        controls->closeTargeting();
        // closeTargeting() starts the closing; the window is checked after two frames, and the
        // next case then starts from a closed window.
        stepUpdateFrames(2);
        EXPECT_FALSE(targeting->isOpen());
    }
    EXPECT_FALSE(targeting->notifyClassDispatcher);
    EXPECT_EQ(targeting->getCancelButton()->getLabelField()->getText(), "CANCEL");
    // Child 0 is the lowest, so the catcher lies under the CANCEL button and does not take the
    // button's taps.
    EXPECT_EQ(targeting->getTapCatcher(), targeting->getChildAt(0));
}

// Follows one tap into a full record: owner, target face, target cell and parameters. The values
// 3, 4 and 5 differ so that swapped parameters would show.
TEST_F(TargetingWindowsTest, ATappedFaceBecomesThePlayerActionsTargetWithTheHudsParameters)
{
    controls->openTargetingForAction(6, 0, -1, 3.0f, 4.0f, 5.0f);
    tapTargeting();
    const std::vector<TurnActionRecord> records = queued();
    ASSERT_EQ(records.size(), 1u);
    const TurnActionRecord& r = records[0];
    EXPECT_EQ(r.actionType, 6);
    EXPECT_EQ(r.ownerKind, ActionObjectPlayer);
    EXPECT_EQ(r.ownerId, kPlayer);
    // The target kind is the top-face constant plus the face index, and the top face has index 0.
    EXPECT_EQ(r.targetKind, ActionObjectFaceTop + 0);
    EXPECT_EQ(r.targetId, groundBlock()->objectId);
    EXPECT_EQ(r.targetCell[0], 5);
    EXPECT_EQ(r.targetCell[1], 1);
    EXPECT_EQ(r.targetCell[2], 5);
    EXPECT_FLOAT_EQ(r.params[0], 3.0f);
    EXPECT_FLOAT_EQ(r.params[1], 4.0f);
    EXPECT_FLOAT_EQ(r.params[2], 5.0f);
    // The HUD passes three parameters, so the fourth slot must stay at zero.
    EXPECT_FLOAT_EQ(r.params[3], 0.0f);
    stepUpdateFrames(2);
    EXPECT_FALSE(targeting->isOpen());
    // Closing resets what the HUD set.
    for (float p : targeting->actionParams)
        EXPECT_EQ(p, 0.0f);
    // A leftover pointer or parameter would leak into the next opening, which may be for an action
    // of another owner.
    EXPECT_EQ(targeting->pendingAction, nullptr);
}

// Goes through controls->handleTouch() instead of calling onTap(), to prove the routing: the press
// queues nothing and the release at the same point queues one action.
TEST_F(TargetingWindowsTest, OnlyATapOnTheHudReachesTheTargetingWindow)
{
    controls->openTargetingForAction(6, 0, -1, 0.0f, 0.0f, 0.0f);
    stepUpdateFrames(2);
    InputEvent press = touch(InputEvent::kPress, kCentre, kCentre);
    controls->handleTouch(&press);
    EXPECT_TRUE(queued().empty()) << "a press alone queues nothing";
    InputEvent release = touch(InputEvent::kTapRelease, kCentre, kCentre);
    controls->handleTouch(&release);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].actionType, 6);
    EXPECT_EQ(queued()[0].targetKind, ActionObjectFaceTop + 0);
}

// The third argument of openTargetingForAction() is the acting team. Mode 3 refuses team 0 and
// that team, so with kTeam acting a character of team 2 is queued; mode 2 takes teams 0 and kTeam
// alike, and mode 4 takes kTeam.
TEST_F(TargetingWindowsTest, EnemyTargetingSkipsTeamZeroAndTheActionsOwnTeam)
{
    struct Case {
        int32_t mode;
        int32_t characterTeam;
        bool queued;
    };
    const Case cases[] = {
        {3, 0, false}, {3, kTeam, false}, {3, 2, true},
        {2, 0, true},  {2, kTeam, true},  {4, kTeam, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " team " << c.characterTeam);
        ShownCharacter* shown = character(77, c.characterTeam, 300.0f);
        controls->openTargetingForAction(7, c.mode, kTeam, 1.0f, 0.0f, 0.0f);
        // The queue is not emptied between cases, so a case compares with the count before its own
        // tap. The first accepted case goes from 0 to 1, the next from 1 to 2.
        const size_t before = queued().size();
        tapTargeting();
        const std::vector<TurnActionRecord> records = queued();
        ASSERT_EQ(records.size(), before + (c.queued ? 1u : 0u));
        if (c.queued) {
            EXPECT_EQ(records.back().targetKind, ActionObjectCharacter);
            EXPECT_EQ(records.back().targetId, 77);
            EXPECT_FLOAT_EQ(records.back().params[0], 1.0f);
        }
        // A tap that found nothing keeps the window open.
        EXPECT_EQ(targeting->isOpen() && !targeting->isClosing(), !c.queued);
        controls->closeTargeting();
        stepUpdateFrames(2);
        // Taken out of the list before the release, so the terrain never keeps a pointer to a
        // released character. Without the removal, the character of one case would also answer the
        // tap of the next.
        terrain->characters.remove(shown);
        shown->release(1);
    }
    // The local player's own character is never a target.
    controls->openTargetingForAction(7, 2, kTeam, 0.0f, 0.0f, 0.0f);
    const size_t before = queued().size();
    tapTargeting();
    EXPECT_EQ(queued().size(), before);
}

// Changes attachLevel on the real face between two identical taps: 0 is refused with an alert and
// 255 is accepted. The refusal leaves the window open, so the second tap needs no new opening.
TEST_F(TargetingWindowsTest, AMoveTargetMustBeAFaceAUnitCanStandOn)
{
    Block* ground = groundBlock();
    BlockFace* top = ground->getFace(0);
    ASSERT_NE(top, nullptr);
    top->attachLevel = 0;
    controls->openTargetingForAction(8, 5, kTeam, 0.0f, 0.0f, 0.0f);
    const int32_t children = targeting->getNumChildren();
    tapTargeting();
    EXPECT_TRUE(queued().empty());
    // The local variable top, a block face, hides the fixture's member of the same name, so this->
    // is needed to reach the recorded alerts.
    ASSERT_EQ(this->top.alerts.size(), 1u);
    EXPECT_EQ(this->top.alerts[0], "You can't move a unit there.");
    EXPECT_EQ(targeting->getNumChildren(), children) << "no feedback dot";

    EXPECT_TRUE(targeting->isOpen());

    top->attachLevel = 255;
    tapTargeting();
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].actionType, 8);
}

// Mode 2 wants a unit and the test adds none, so the tap finds no target and leaves a dot as
// feedback.
TEST_F(TargetingWindowsTest, ATapOnNothingOnlyFlashesADotThatGoesAway)
{
    controls->openTargetingForAction(7, 2, kTeam, 0.0f, 0.0f, 0.0f);
    stepUpdateFrames(2);
    // Counted after the window has opened. The dot is added last, so its child index equals this
    // count.
    const int32_t children = targeting->getNumChildren();
    tapTargeting(30.0f, 40.0f);
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(targeting->isOpen());
    ASSERT_EQ(targeting->getNumChildren(), children + 1);
    auto* dot = targeting->getChildAt(children);
    EXPECT_FLOAT_EQ(dot->x, 30.0f);
    EXPECT_FLOAT_EQ(dot->y, 40.0f);
    // The dot has to be gone within 45 frames. Flushing the released objects comes before the
    // count, so that a release still waiting does not disturb it.
    stepUpdateFrames(45);
    flushReleasedObjects();
    EXPECT_EQ(targeting->getNumChildren(), children);

    // CANCEL ends it without an action.
    targeting->getCancelButton()->dispatchEvent(kButtonClick);
    stepUpdateFrames(2);
    EXPECT_FALSE(targeting->isOpen());
    EXPECT_TRUE(queued().empty());
}

// An action with no targeting kind set is turned away by setBlockForAction(), which then follows
// no block and keeps no pending action. With targetingKind 0 the block is followed and its tap is
// queued.
TEST_F(TargetingWindowsTest, ABlocksActionNeedsATargetModeToBeFollowed)
{
    Block* ground = groundBlock();
    CVGameAction untargeted(27);
    untargeted.owner = ground;
    untargeted.ownerId = ground->objectId;
    untargeted.ownerKind = ActionObjectBlock;
    targeting->setBlockForAction(ground, &untargeted);
    EXPECT_EQ(targeting->getFollowedBlock(), nullptr);
    EXPECT_EQ(targeting->pendingAction, nullptr);

    // The window keeps the address of this action, not a copy, so the action must outlive the
    // opening that uses it.
    CVGameAction aimed(ActionTarget);
    aimed.owner = ground;
    aimed.ownerId = ground->objectId;
    aimed.ownerKind = ActionObjectBlock;
    aimed.targetingKind = 0;
    controls->openTargetingForBlock(ground, &aimed, 2.0f, 0.0f, 0.0f);
    EXPECT_EQ(targeting->getFollowedBlock(), ground);
    EXPECT_EQ(targeting->pendingAction, &aimed);
    tapTargeting();
    const std::vector<TurnActionRecord> records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, ActionTarget);
    EXPECT_EQ(records[0].ownerKind, ActionObjectBlock);
    EXPECT_EQ(records[0].ownerId, ground->objectId);
    EXPECT_EQ(records[0].targetKind, ActionObjectFaceTop + 0);
    EXPECT_FLOAT_EQ(records[0].params[0], 2.0f);
    stepUpdateFrames(2);

    // Without a tap: an action needing no target is queued at once.
    targeting->setBlock(ground);
    targeting->pendingAction = &untargeted;
    targeting->actionParams[0] = 9.0f;
    targeting->runPendingAction();
    ASSERT_EQ(queued().size(), 2u);
    EXPECT_EQ(queued()[1].actionType, 27);
    EXPECT_FLOAT_EQ(queued()[1].params[0], 9.0f);
}

// Shows the two stages of an order: the tap puts a record in the queue and leaves the turret
// alone, and runTurn() then resolves target id 77 to the character and assigns it. The targeting
// mode comes from the turret's own action, as the prompt proves.
TEST_F(TargetingWindowsTest, ATurretsTargetActionAimsItAtTheTappedEnemyWhenTheTurnRuns)
{
    auto* turret = dynamic_cast<TurretBlock*>(terrain->createBlockAt(64, 7, 2, 7, gameState.localTeam, kPlayer));
    ASSERT_NE(turret, nullptr);
    GameAction* aim = turret->findAction(ActionTarget);
    ASSERT_NE(aim, nullptr);
    ShownCharacter* enemy = character(77, 2, 300.0f);
    controls->openTargetingForBlock(turret, aim);
    EXPECT_EQ(targeting->getPrompt()->getText(), "Tap on an enemy to target it:");
    tapTargeting();
    const std::vector<TurnActionRecord> records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, ActionTarget);
    EXPECT_EQ(records[0].ownerKind, ActionObjectBlock);
    EXPECT_EQ(records[0].ownerId, turret->objectId);
    EXPECT_EQ(records[0].targetKind, ActionObjectCharacter);
    EXPECT_EQ(records[0].targetId, 77);
    EXPECT_EQ(turret->assignedTarget, nullptr) << "queued, not done";
    runTurn();
    EXPECT_EQ(turret->assignedTarget, enemy);
    // Drops the turret's pointer to the test character before the fixture starts taking the world
    // apart.
    turret->assignedTarget = nullptr;
}

// The unit stands under the tap and its hit test accepts any point, yet mode 5 looks for a face:
// the record names the top face of the ground block at height 1, not unit 90.
TEST_F(TargetingWindowsTest, AUnitsMoveActionTakesTheTappedFaceAsItsTarget)
{
    ShownCharacter* unit = character(90, kTeam, 150.0f);
    CVGameAction move(37);
    move.owner = unit;
    move.ownerId = unit->objectId;
    move.ownerKind = ActionObjectCharacter;
    move.targetingKind = 5;
    controls->openTargetingForObject(unit, &move);
    EXPECT_EQ(targeting->getFollowedObject(), unit);
    EXPECT_EQ(targeting->getPrompt()->getText(), "Tap on a block to move to it:");
    tapTargeting();
    const std::vector<TurnActionRecord> records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, 37);
    EXPECT_EQ(records[0].ownerKind, ActionObjectCharacter);
    EXPECT_EQ(records[0].ownerId, 90);
    EXPECT_EQ(records[0].targetKind, ActionObjectFaceTop + 0);
    EXPECT_EQ(records[0].targetCell[1], 1);
}

// The swatch number is read as three base-3 digits, red first and blue last, and a digit d gives
// 51 + 85 * d. Swatch 9 has digits 1, 0, 0 and so the colour (136, 51, 51); swatch 26 has 2, 2, 2
// and gives 221 three times.
TEST_F(TargetingWindowsTest, TheTwentySevenSwatchesRunRedThenGreenThenBlue)
{
    struct Case {
        int32_t n;
        int32_t r, g, b;
    };
    const Case cases[] = {
        {0, 51, 51, 51}, {1, 51, 51, 136}, {2, 51, 51, 221}, {3, 51, 136, 51},
        {9, 136, 51, 51}, {13, 136, 136, 136}, {18, 221, 51, 51}, {26, 221, 221, 221},
    };
    const std::vector<Sprite*>& swatches = painting->getSwatches();
    ASSERT_EQ(swatches.size(), 27u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        int32_t r = 0, g = 0, b = 0;
        BlockPaintingWindow::swatchColor(c.n, r, g, b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        // The sprite holds the colour packed as 0xRRGGBB; swatch 1 (51, 51, 136) is 0x333388.
        EXPECT_EQ(swatches[c.n]->getColor(), (c.r << 16) | (c.g << 8) | c.b);
        // Nine a row, a row for each red.
        EXPECT_FLOAT_EQ(swatches[c.n]->x, 28.0f + static_cast<float>(c.n % 9) * 44.0f);
        EXPECT_FLOAT_EQ(swatches[c.n]->y, 28.0f + static_cast<float>(c.n / 9) * 55.0f);
        EXPECT_EQ(swatches[c.n]->width, 39.0f);
        EXPECT_EQ(swatches[c.n]->height, 50.0f);
    }
    Button* palette = painting->getPalette();
    EXPECT_FLOAT_EQ(palette->x, 18.0f);
    EXPECT_FLOAT_EQ(palette->y, 18.0f);
    // Nine columns span 8 * 44 + 39 = 391 and three rows span 2 * 55 + 50 = 160. A margin of 10 on
    // both sides gives 411 by 180, and the palette's own 18 plus 10 gives the first swatch's 28.
    EXPECT_FLOAT_EQ(palette->width, 411.0f);
    EXPECT_FLOAT_EQ(palette->height, 180.0f);
    EXPECT_EQ(painting->width, 448.0f);
    EXPECT_EQ(painting->height, 256.0f);
    EXPECT_FALSE(painting->hasLastColor());
}

TEST_F(TargetingWindowsTest, ATappedSwatchPaintsTheFollowedBlockOnceAndIsRemembered)
{
    Block* ground = groundBlock();
    GameAction* paint = ground->getAction(ActionPaint, "");
    ASSERT_NE(paint, nullptr);
    painting->setBlockForAction(ground, paint);
    controls->openWindow(painting, Window::kConfirmType, false);

    // Window points to screen points through the window's own placement.
    auto tapWindow = [&](float wx, float wy, int32_t type) {
        const Vec2 screenPoint = painting->localToGlobal2D(true, wx, wy);
        ButtonEvent event(type);
        event.x = screenPoint.x;
        event.y = screenPoint.y;
        painting->onPaletteTap(&event);
    };
    // The 5-pixel gap between swatches 0 and 1 picks nothing.
    tapWindow(28.0f + 41.0f, 50.0f, kButtonRelease);
    EXPECT_TRUE(queued().empty());
    EXPECT_FALSE(painting->hasLastColor());
    EXPECT_TRUE(painting->isOpen());

    // Swatch 10 (136, 51, 136): the release paints, the click after it does not.
    tapWindow(28.0f + 44.0f + 20.0f, 28.0f + 55.0f + 25.0f, kButtonRelease);
    tapWindow(28.0f + 44.0f + 20.0f, 28.0f + 55.0f + 25.0f, kButtonClick);
    const std::vector<TurnActionRecord> records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, ActionPaint);
    EXPECT_EQ(records[0].ownerId, ground->objectId);
    EXPECT_FLOAT_EQ(records[0].params[0], 136.0f);
    EXPECT_FLOAT_EQ(records[0].params[1], 51.0f);
    EXPECT_FLOAT_EQ(records[0].params[2], 136.0f);
    EXPECT_EQ(painting->lastRed, 136);
    EXPECT_EQ(painting->lastGreen, 51);
    EXPECT_EQ(painting->lastBlue, 136);
    // Long enough for the closing to finish, after which the followed block is let go but the
    // remembered colour is kept.
    stepUpdateFrames(60);
    EXPECT_FALSE(painting->isOpen());
    EXPECT_EQ(painting->getFollowedBlock(), nullptr);
    // The colour outlives the opening.
    EXPECT_TRUE(painting->hasLastColor());
}

// A crate of the local team at (3, 2, 3) on the ground.
class ResourcesWindowTest : public TargetingWindowsTest {
protected:
    // A failed assertion here makes the test framework skip the test body, so the tests can use
    // crate without checking it. Minerals start at 0, and a test that needs some sets them itself.
    void SetUp() override
    {
        TargetingWindowsTest::SetUp();
        crate = dynamic_cast<StorageBlock*>(
            terrain->createBlockAt(StorageBlock::kWoodenCrateType, 3, 2, 3, gameState.localTeam, kPlayer));
        ASSERT_NE(crate, nullptr);
        setCurrencyAmount("minerals", 0, kPlayer);
    }
    // The block and its action are given before the window opens. The type must be one the crate
    // has an action for, such as ActionPut or ActionGet.
    void open(int32_t type)
    {
        resources->setBlockForAction(crate, crate->findAction(type));
        controls->openWindow(resources, Window::kConfirmType, false);
    }
    Slider* slider(const char* name) { return resources->getSlider(name); }

    StorageBlock* crate = nullptr;
};

// Traces one transfer through two refusals to success. The crate holds 240 of 250, so the gold
// slider stops at 10 although the player has 100.
TEST_F(ResourcesWindowTest, ThePutSliderStopsAtTheRoomLeftAndTheTotalTurnsRedOnlyAboveIt)
{
    crate->producedItem->set("gold", 240);
    setCurrencyAmount("gold", 100, kPlayer);
    setCurrencyAmount("minerals", 100, kPlayer);
    open(ActionPut);
    EXPECT_EQ(resources->getTitle()->getText(), "Store resources in this block:");
    ASSERT_NE(slider("gold"), nullptr);
    ASSERT_NE(slider("minerals"), nullptr);
    EXPECT_FLOAT_EQ(slider("gold")->getMax(), 10.0f);
    EXPECT_FLOAT_EQ(slider("gold")->alpha, 1.0f);
    EXPECT_FLOAT_EQ(slider("gold")->y, 160.0f);
    EXPECT_FLOAT_EQ(slider("minerals")->y, 125.0f);
    EXPECT_FALSE(slider("gold")->inverted);

    slider("gold")->setValue(true, 10.0f);
    // The total is refreshed by a frame, not by setValue(). 240 + 10 = 250 equals the capacity and
    // keeps the normal colour; one mineral more makes 251 and changes it.
    stepUpdateFrames(1);
    EXPECT_EQ(resources->getInfo()->getText(), "Pending storage total: 250 (250 capacity)");
    EXPECT_EQ(resources->getInfo()->getColor(), BlockResourcesWindow::kInfoColor);
    slider("minerals")->setValue(true, 1.0f);
    stepUpdateFrames(1);
    EXPECT_EQ(resources->getInfo()->getText(), "Pending storage total: 251 (250 capacity)");
    EXPECT_EQ(resources->getInfo()->getColor(), BlockResourcesWindow::kOverCapacityColor);

    // More than the room: refused in the window, nothing queued, still open.
    resources->transfer();
    ASSERT_EQ(top.alerts.size(), 1u);
    EXPECT_EQ(top.alerts[0], "There's not enough room in the block for this transfer.");
    EXPECT_TRUE(queued().empty());
    EXPECT_TRUE(resources->isOpen());

    // More than the player holds now.
    slider("minerals")->setValue(true, 0.0f);
    setCurrencyAmount("gold", 5, kPlayer);
    resources->transfer();
    ASSERT_EQ(top.alerts.size(), 2u);
    EXPECT_EQ(top.alerts[1], "You don't have enough resources for this transfer.");
    EXPECT_TRUE(queued().empty());

    // Within both: queued as gold then minerals, and carried out by the turn.
    setCurrencyAmount("gold", 100, kPlayer);
    resources->getTransferButton()->dispatchEvent(kButtonClick);
    const std::vector<TurnActionRecord> records = queued();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].actionType, ActionPut);
    EXPECT_FLOAT_EQ(records[0].params[0], 10.0f);
    EXPECT_FLOAT_EQ(records[0].params[1], 0.0f);
    // Nothing has moved until the turn runs: then the crate goes from 240 to 250 and the player
    // from 100 to 90.
    runTurn();
    EXPECT_EQ(crate->producedItem->get("gold"), 250);
    EXPECT_EQ(getCurrencyAmount("gold", kPlayer), 90);
}

// The slider's limit is the smaller of the stored amount and the room under the player's maximum:
// 120 are stored, but 100000 - 99950 leaves 50.
TEST_F(ResourcesWindowTest, GetShowsOnlyWhatTheCrateHoldsWithinThePlayersMaximum)
{
    crate->producedItem->set("gold", 120);
    setCurrencyAmount("gold", 99950, kPlayer); // the maximum is 100000
    open(ActionGet);
    EXPECT_EQ(resources->getTitle()->getText(), "Take resources from this block:");
    ASSERT_NE(slider("gold"), nullptr);
    EXPECT_FLOAT_EQ(slider("gold")->getMax(), 50.0f);
    EXPECT_TRUE(slider("gold")->inverted);
    EXPECT_FLOAT_EQ(slider("gold")->alpha, 1.0f);
    // Nothing of it stored: hidden.
    ASSERT_NE(slider("minerals"), nullptr);
    // The slider exists even for a resource the crate lacks, and alpha 0 hides it; code that looks
    // it up must not take a non-null result as a sign that it is shown.
    EXPECT_FLOAT_EQ(slider("minerals")->alpha, 0.0f);
    // Get shows no pending total.
    stepUpdateFrames(1);
    EXPECT_EQ(resources->getInfo()->getText(), "");

    slider("gold")->setValue(true, 50.0f);
    resources->transfer();
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].actionType, ActionGet);
    EXPECT_FLOAT_EQ(queued()[0].params[0], 50.0f);
    stepUpdateFrames(60);
    EXPECT_FALSE(resources->isOpen());
    EXPECT_EQ(resources->getIconColumn(0)->getNumChildren(), 0) << "emptied on close";
    runTurn();
    // 120 - 50 = 70 stay in the crate, and the player ends exactly at the maximum.
    EXPECT_EQ(crate->producedItem->get("gold"), 70);
    EXPECT_EQ(getCurrencyAmount("gold", kPlayer), 100000);
}

} // namespace
