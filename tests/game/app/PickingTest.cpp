/*
 * Sends touches and mouse clicks at a world seen from straight above and checks what they pick and
 * which actions they queue. A press highlights the face or character under the point, a move may
 * turn it into a look-around, and a tap release queues an action for the coming turn or opens a
 * menu. The queue is read back as records, and the world changes when runTurn carries them out.
 * The tool in gameState, the game phase, the play state and the device class decide which of these
 * paths a touch takes, so tests set them before sending it.
 */
#include "WorldLayerTestWorld.h"

#include <array>
#include <string>
#include <vector>

#include "game/blocks/Barracks.h"
#include "game/blocks/FaceDirection.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/engine/ui/Window.h"

namespace {

// The middle of the screen in both axes, where the camera's ray runs straight down to cell (5, 1,
// 5).
constexpr float kCentre = 100.0f;

// A character whose shape on the screen holds every point.
class ShownCharacter : public TerrainCharacter {
public:
    // Registers nothing by itself: a test has to push the character into terrain->characters
    // before a pick can find it.
    ShownCharacter(Terrain& world, int32_t id, float px, float py, float pz)
    {
        terrain = &world;
        objectId = id;
        team = 2;
        setPosition(px, py, pz);
    }
    // With a hit at every point, only the distance along the ray decides between the character and
    // the ground.
    bool hitTestPoint(bool, float, float) override { return true; }
};

// From 500 units straight above the middle of cell (5, 1, 5), whose top
// face (y = 100) the screen's centre looks at.
class PickingTest : public WorldLayerTest {
protected:
    // The base fixture comes first, since it provides the world and the player used here. Cells
    // are 50 units wide: 5 x 50 + 25 = 275 is the middle of cell 5, and the camera at 600 is 500
    // above the top face at 100.
    void SetUp() override
    {
        WorldLayerTest::SetUp();
        meshOfAllBlocks();
        lookDownFrom(275.0f, 600.0f, 275.0f);
        // A tap with the place tool needs a selected object, as there would be nothing to put down
        // otherwise.
        player->selectedObject = getBuildableObject(kWood, kPlayer);
    }

    // Ends with kTapRelease, the phase that acts. A touch that ends with kRelease goes another
    // way, as the drag test shows.
    void tap(float x = kCentre, float y = kCentre)
    {
        send(touch(InputEvent::kPress, x, y));
        send(touch(InputEvent::kTapRelease, x, y));
    }

    // Comparing the whole list of types checks the number of queued actions along with their kind
    // and order.
    static std::vector<int> types(const std::vector<TurnActionRecord>& records)
    {
        std::vector<int> list;
        for (const TurnActionRecord& r : records)
            list.push_back(r.actionType);
        return list;
    }
};

} // namespace

TEST_F(PickingTest, APickRayFindsTheFaceUnderThePointAndTheNearerCharacter)
{
    environment->onWorldTap(kCentre, kCentre);
    EXPECT_EQ(environment->highlightedCell, (std::array<int32_t, 3>{5, 1, 5}));
    EXPECT_EQ(environment->highlightedFace, FaceTop);
    EXPECT_EQ(environment->selectedCharacter, -1) << "only the interact mode picks characters";
    // Drops the first highlight, so that the -1 checked after the next tap is not confused with an
    // old selection.
    environment->clearSelection();

    // In the interact mode a character between the camera and the ground wins.
    gameState.hudTool = Environment::kSelectInteract;
    // At height 300 the character is 300 units from the camera, while the face is 500 away, so the
    // character is hit first.
    auto* nearer = new ShownCharacter(*terrain, 77, 275.0f, 300.0f, 275.0f);
    terrain->characters.push_back(nearer);
    environment->onWorldTap(kCentre, kCentre);
    EXPECT_EQ(environment->selectedCharacter, 77);
    EXPECT_EQ(environment->highlightedCell[0], -1) << "the tap ends with the character";
    environment->clearSelection();

    // Below the ground it is farther than the face: the face wins.
    nearer->setPosition(275.0f, 20.0f, 275.0f);
    // Moved to height 20, it is 580 units from the camera against 500 for the face. The character
    // is still hit on the screen but loses on distance.
    environment->onWorldTap(kCentre, kCentre);
    EXPECT_EQ(environment->selectedCharacter, -1);
    EXPECT_EQ(environment->highlightedCell, (std::array<int32_t, 3>{5, 1, 5}));
}

TEST_F(PickingTest, ATapQueuesOnePlaceActionThatBuildsOnlyWhenTheTurnRuns)
{
    ASSERT_NE(player->getSelectedObject(), nullptr);
    tap();
    const std::vector<TurnActionRecord> records = queued();
    ASSERT_EQ(types(records), (std::vector<int>{Environment::kSelectPlace}));
    const TurnActionRecord& place = records[0];
    EXPECT_EQ(place.ownerKind, ActionObjectCharacter);
    EXPECT_EQ(place.ownerId, kPlayer);
    // The kind carries the face as an offset from ActionObjectFaceTop, so the target cell and the
    // side to build on travel in one record.
    EXPECT_EQ(place.targetKind, ActionObjectFaceTop + static_cast<int>(FaceTop));
    EXPECT_EQ(place.targetCell[0], 5);
    EXPECT_EQ(place.targetCell[1], 1);
    EXPECT_EQ(place.targetCell[2], 5);
    // The object to build goes along as a float parameter, so the turn does not have to ask what
    // the player has selected by then.
    EXPECT_FLOAT_EQ(place.params[0], static_cast<float>(kWood));
    EXPECT_EQ(terrain->getBlockAt(5, 2, 5), nullptr) << "queued, not built";
    EXPECT_EQ(environment->highlightedCell[0], -1) << "the release clears the selection";

    runTurn();
    // The record names the block that was tapped, (5, 1, 5). Its top face leads one cell up, so
    // the new block stands at (5, 2, 5).
    Block* built = terrain->getBlockAt(5, 2, 5);
    ASSERT_NE(built, nullptr) << "the turn builds on the top face";
    EXPECT_EQ(built->getTypeId(), kWood);
}

TEST_F(PickingTest, ADragLooksAroundAndNeverActs)
{
    send(touch(InputEvent::kPress, kCentre, kCentre));
    EXPECT_EQ(environment->highlightedCell[0], 5) << "the press highlights";
    // Three points across: farther than the drag limit of about 2.24.
    send(touch(InputEvent::kMove, kCentre + 3.0f, kCentre, 3.0f, 0.0f));
    EXPECT_TRUE(environment->dragged);
    EXPECT_FLOAT_EQ(environment->lookFactor, 1.0f);
    EXPECT_EQ(environment->highlightedCell[0], -1) << "a drag clears the selection";
    // Yaw: factor x dx x 2 x speed 0.4 / the camera's field of view.
    EXPECT_FLOAT_EQ(controls->lookInput[1], 3.0f * 2.0f * 0.4f / camera->zoom);
    EXPECT_FLOAT_EQ(controls->lookInput[0], 0.0f);
    // The touch ends with kRelease after a drag: nothing is queued, and touchStartX goes back to
    // -1, which stands for no touch in progress.
    send(touch(InputEvent::kRelease, kCentre + 3.0f, kCentre));
    EXPECT_TRUE(queued().empty());
    EXPECT_FLOAT_EQ(environment->touchStartX, -1.0f);

    // Two points across stays a tap: the press's highlight survives the move.
    send(touch(InputEvent::kPress, kCentre, kCentre));
    // 2 is below the limit of about 2.24, so this small movement does not count as a drag.
    send(touch(InputEvent::kMove, kCentre + 2.0f, kCentre, 2.0f, 0.0f));
    EXPECT_EQ(environment->highlightedCell[0], 5);

    // The profile turns either axis the other way.
    currentPlayerProfile().inverseX = true;
    // Only inverseX is set. The yaw for dx = 2 becomes -1.6 / zoom, while dy = 1 gives a pitch of
    // -0.8 / zoom.
    send(touch(InputEvent::kMove, kCentre + 2.0f, kCentre, 2.0f, 1.0f));
    EXPECT_FLOAT_EQ(controls->lookInput[1], -2.0f * 2.0f * 0.4f / camera->zoom);
    EXPECT_FLOAT_EQ(controls->lookInput[0], 1.0f * -2.0f * 0.4f / camera->zoom);
}

TEST_F(PickingTest, TheFirstRemovalOfTerrainOnlyShowsTheNoteTheSecondQueuesIt)
{
    gameState.hudTool = Environment::kSelectRemove;
    // The first tap is used up by the note and queues nothing, so the player has to tap again to
    // agree to the cost.
    tap();
    EXPECT_TRUE(queued().empty());
    ASSERT_EQ(top.alerts.size(), 1u);
    EXPECT_EQ(top.alerts[0], "Note that it costs $1 to remove terrain blocks.");
    tap();
    EXPECT_EQ(types(queued()), (std::vector<int>{Environment::kSelectRemove}));
    EXPECT_EQ(top.alerts.size(), 1u) << "once in the running program";
    // Until the turn runs the block is still there; the queued record alone removes nothing.
    runTurn();
    EXPECT_EQ(terrain->getBlockAt(5, 1, 5), nullptr);
}

TEST_F(PickingTest, InteractingOpensTheMenuOfWhatWasPicked)
{
    gameState.hudTool = Environment::kSelectInteract;
    tap();
    // The pointers are compared, so the menu must belong to the very block in the world and not to
    // one of the same type.
    EXPECT_EQ(controls->menuBlock, terrain->getBlockAt(5, 1, 5));
    // Placed above the same cell, so the second tap at the same point now meets the character
    // before the block.
    auto* nearer = new ShownCharacter(*terrain, 78, 275.0f, 300.0f, 275.0f);
    terrain->characters.push_back(nearer);
    tap();
    EXPECT_EQ(controls->menuCharacter, nearer);
    EXPECT_TRUE(queued().empty()) << "menus queue nothing by themselves";
}

TEST_F(PickingTest, TheSecondMouseButtonInteractsForItsOwnEventOnly)
{
    deviceClass = 2;
    player->playState = TerrainPlayerCharacter::kInBarracksActive;
    InputEvent press = touch(InputEvent::kPress, kCentre, kCentre);
    press.type = InputEvent::kMouseType;
    press.code = 1;
    send(press);
    // Copied from the press so that type and button stay the same; only the phase differs. A
    // release with another button would not belong to this press.
    InputEvent release = press;
    release.phase = InputEvent::kRelease;
    send(release);
    EXPECT_EQ(controls->menuBlock, terrain->getBlockAt(5, 1, 5));
    // The tool was never changed by the test. The second button borrows the interact mode for its
    // own event, and if the mode stayed, the next ordinary click would open a menu instead of
    // building.
    EXPECT_EQ(gameState.hudTool, Environment::kSelectPlace) << "the mode is back";
    EXPECT_TRUE(queued().empty());
}

TEST_F(PickingTest, OnTheDesktopAClickPicksAtThePointerWhileBuildingElseAtTheCrosshair)
{
    deviceClass = 2;
    struct Case {
        const char* what;
        int32_t playState;
        float x, y;    // the click
        int32_t cellX; // the cell it builds on, -1 none
    };
    // At the screen's edge the camera's ray meets the ground off cell 5.
    const std::vector<Case> cases = {
        {"building, at the centre", TerrainPlayerCharacter::kInBarracksActive, kCentre, kCentre, 5},
        {"building, toward the edge", TerrainPlayerCharacter::kInBarracksActive, 190.0f, kCentre, -1},
        {"fighting, toward the edge: the crosshair", TerrainPlayerCharacter::kInWorld, 190.0f, kCentre, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->playState = c.playState;
        InputEvent click = touch(InputEvent::kPress, c.x, c.y);
        click.type = InputEvent::kMouseType;
        send(click);
        click.phase = InputEvent::kTapRelease;
        send(click);
        const std::vector<TurnActionRecord> records = queued();
        ASSERT_EQ(types(records), (std::vector<int>{Environment::kSelectPlace}));
        // With -1 an action is still queued, but its cell must differ from 5; the exact cell at
        // the edge is left open. Only x is compared, because the first case builds on column 5 and
        // a later pick there may land one cell higher.
        if (c.cellX >= 0) {
            EXPECT_EQ(records[0].targetCell[0], c.cellX);
        } else {
            EXPECT_NE(records[0].targetCell[0], 5);
        }
        // Runs and passes the turn so that the next case starts with an empty queue; its records
        // would otherwise follow this one's.
        runTurn();
        advanceTurn();
    }
}

TEST_F(PickingTest, InTheBarracksPhaseATapQueuesThePreviewForTheNextTurn)
{
    environment->barracks = new Barracks(terrain);
    gameState.barracksGame = true;
    gameState.gamePhase = GamePhaseBuild;
    send(touch(InputEvent::kPress, kCentre, kCentre));
    EXPECT_TRUE(queued().empty()) << "the press waits for the release";
    send(touch(InputEvent::kTapRelease, kCentre, kCentre));
    const std::vector<TurnActionRecord> records = queued();
    ASSERT_EQ(types(records), (std::vector<int>{ActionTapWorld}));
    // The owner is the player and not the character, unlike the place action queued by a tap in
    // play.
    EXPECT_EQ(records[0].ownerKind, ActionObjectPlayer);
    EXPECT_EQ(records[0].targetCell[0], 5);
    EXPECT_EQ(environment->highlightedCell[0], -1) << "nothing is previewed before the turn";
    runTurn();
    // The tapped cell is the middle of the 3 x 3 footprint, so the corner is one less in x and z:
    // 5 - 1 = 4. It stands on the tapped block, so y is 1 + 1 = 2.
    EXPECT_EQ(environment->highlightedCell, (std::array<int32_t, 3>{4, 2, 4}));
    environment->settleBarracks(false);
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle) << "settled where the preview was";
}

TEST_F(PickingTest, NoTouchActsWhileTheWorldIsNotInPlay)
{
    struct Case {
        const char* what;
        int32_t phase;
        bool targeting;
        int32_t moveFinger;
        float y;
    };
    // Each row has one reason to refuse the touch and leaves the other values as in normal play,
    // so a failure names the check that let it through.
    const std::vector<Case> cases = {
        {"loading", GamePhaseLoading, false, -1, kCentre},
        {"game over", GamePhaseGameOver, false, -1, kCentre},
        {"the targeting window open", GamePhaseBattle, true, -1, kCentre},
        {"the move stick's finger", GamePhaseBattle, false, 0, kCentre},
        {"the HUD's top bar", GamePhaseBattle, false, -1, 170.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameState.gamePhase = c.phase;
        controls->targeting = c.targeting;
        Window::sharedClassDispatcher().addIntProperty("moveFinger", c.moveFinger, true);
        EXPECT_EQ(send(touch(InputEvent::kPress, kCentre, c.y)), 1) << "offered further";
        EXPECT_EQ(send(touch(InputEvent::kTapRelease, kCentre, c.y)), 1);
        EXPECT_TRUE(queued().empty());
        EXPECT_EQ(environment->highlightedCell[0], -1);
    }
    // The property sits on a dispatcher shared by all windows and outlives this test. Left at 0,
    // it would make later touches count as the move stick's finger.
    Window::sharedClassDispatcher().addIntProperty("moveFinger", -1, true);
}
