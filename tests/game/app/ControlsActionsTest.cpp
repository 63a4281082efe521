// The HUD's controls against the turn engine: what each queues for the
// current turn, with which parameters and extra bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/app/WorldCamera.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/world/TurnActionRecord.h"
#include "game/app/Application.h"
#include "game/app/Environment.h"
#include "tests/game/app/ControlsTestSupport.h"
#include "tests/game/app/HudTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// Feeds input to a built HUD with one local character and reads back, through queued(), the
// records left in the entry of the device's local turn. SetUp empties the turn engine after
// building, so a test starts from an empty turn, and the case loops that count records empty it
// again for each case. The tests here stop at the queued record and execute no turn. Effects that
// bypass the engine, such as the chosen view, the target hour or the HUD state, are checked
// directly. Much of the state is global, so a test that points a global at one of its locals has
// to undo that before it ends.
class ControlsActionsTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        // The day icon, besides the HUD's frames.
        addTextureFrame("ui_icon_sun", "hud_layout_atlas.png", 20.0f, 20.0f, 100.0f, 0.0f, 1.0f);
        // Made before build(), so that the HUD is built with a local character in place. The
        // fixture owns it and deletes it in TearDown.
        player = new TerrainPlayerCharacter(nullptr, 0);
        player->isLocal = true;
        currentLocalCharacter = player;
        build();
        // What the build queued (the play state) is not the controls' doing.
        resetTurnEngine();
    }
    void TearDown() override
    {
        // The base tear-down runs while the character still exists. Deleting the character first
        // could leave currentLocalCharacter pointing at freed memory during it.
        HudTest::TearDown();
        delete player;
        flushReleasedObjects();
        // One test moves the camera, and its position is global, so it goes back to the origin for
        // the next test.
        worldCameraX = worldCameraY = worldCameraZ = 0.0f;
    }
    // The records this device queued for its current turn, in order.
    static std::vector<TurnActionRecord> queued()
    {
        std::vector<TurnActionRecord> out;
        // A turn without an entry gives an empty list, so callers need not tell "no entry" from
        // "nothing queued". The records are copied, and the result stays valid when the engine is
        // reset or queues more.
        if (TurnEntry* entry = findTurnEntry(getTurnEngine(), getLocalTurn()))
            out.assign(entry->records.begin(), entry->records.end());
        return out;
    }
    // Keeps the queue order. The result is a snapshot: after another action has been queued it
    // must be called again to see it.
    static std::vector<TurnActionRecord> queued(int type)
    {
        std::vector<TurnActionRecord> out;
        for (const TurnActionRecord& r : queued())
            if (r.actionType == type)
                out.push_back(r);
        return out;
    }
    // Sends the event straight to the button, so no touch position or visibility is involved. A
    // failed ASSERT returns from this helper only; the calling test goes on.
    static void click(Button* button, ButtonEventCode code = kButtonClick)
    {
        ASSERT_NE(button, nullptr);
        button->dispatchEvent(code);
    }
    // Reads the raw byte as signed: a stored 206 comes back as -50.
    static int8_t byteOf(const TurnActionRecord& r, int i) { return static_cast<int8_t>(r.reserved[i]); }

    TerrainPlayerCharacter* player = nullptr;
};

TEST_F(ControlsActionsTest, StickAndFlyInputGiveTheMovementBytes)
{
    struct Case {
        // The axes swap places on the way out: axisY ends up in byte 1 (forward) and axisX in byte
        // 2 (sideways). Each is clamped to -1..1, multiplied by 100 and cut towards zero, so axes
        // -0.5 and 0.25 give forward 25 and sideways -50, and 3.0 gives 100.
        float axisX, axisY;
        int fly; // +1 fly-up clicked, -1 fly-down clicked, 0 none
        int8_t vertical, forward, sideways;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0, 0, 100, 0},
        {0.0f, 0.0f, 1, 1, 0, 0},
        {0.0f, 0.0f, -1, -1, 0, 0},
        {-0.5f, 0.25f, 1, 1, 25, -50},
        {0.999f, -0.333f, -1, -1, -33, 99},   // truncated, not rounded
        {-1.0f, -1.0f, 0, 0, -100, -100},
        {3.0f, -2.0f, 0, 0, -100, 100},       // a stick past its rim stays at full
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axes " << c.axisX << ", " << c.axisY << " fly " << c.fly);
        resetTurnEngine();
        // A click queues no movement record of its own, or two would be found below. It takes
        // effect through the next movement action, which carries it in byte 0 and is due even with
        // both axes at zero.
        if (c.fly > 0)
            click(controls->flyUpButton);
        if (c.fly < 0)
            click(controls->flyDownButton);
        controls->queueMovementAction(c.axisX, c.axisY);
        const auto moves = queued(9);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].ownerKind, ActionObjectCharacter);
        EXPECT_EQ(byteOf(moves[0], 0), c.vertical);
        EXPECT_EQ(byteOf(moves[0], 1), c.forward);
        EXPECT_EQ(byteOf(moves[0], 2), c.sideways);
        // Bytes 3 to 6 are the places for item codes. No item is in use here, so they must be 0.
        for (int i = 3; i < 7; ++i)
            EXPECT_EQ(moves[0].reserved[i], 0) << "byte " << i;
        // Sent once: the inputs are spent.
        EXPECT_EQ(controls->verticalInput, 0);
    }
}

TEST_F(ControlsActionsTest, TheMovementActionCarriesTheLookAndTheCameraAndSpendsTheItemCodes)
{
    worldCameraX = 120.0f;
    worldCameraY = 340.5f;
    worldCameraZ = -60.0f;
    controls->setLookInput(1.5f, -2.25f, 0.0f);
    // Five codes, out of order, for four places: 7, 12, 33 and 41 go with the first action and 90
    // has to wait.
    for (int id : {41, 7, 12, 90, 33})
        player->objectsInUse[id] = true;

    controls->queueMovementAction(0.0f, 0.0f);

    const auto moves = queued(9);
    ASSERT_EQ(moves.size(), 1u);
    // Parameters 0 and 1 are the look, 2 to 4 the camera's x, y and z. These values are exact in
    // binary floating point, so comparing them with EXPECT_EQ is sound.
    const float expected[5] = {1.5f, -2.25f, 120.0f, 340.5f, -60.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(moves[0].params[i], expected[i]) << "parameter " << i;
    // The first four codes in id order, each taken off the list.
    EXPECT_EQ(moves[0].reserved[3], 7);
    EXPECT_EQ(moves[0].reserved[4], 12);
    EXPECT_EQ(moves[0].reserved[5], 33);
    EXPECT_EQ(moves[0].reserved[6], 41);
    // Has to be an ASSERT: begin() of an empty container must not be dereferenced on the next
    // line.
    ASSERT_EQ(player->objectsInUse.size(), 1u);
    EXPECT_EQ(player->objectsInUse.begin()->first, 90);
    // The look is spent like the fly input; left in place, it would go out again with the
    // following action.
    EXPECT_EQ(controls->lookInput[0], 0.0f);
    EXPECT_EQ(controls->lookInput[1], 0.0f);

    // The last code goes with the next frame's action.
    controls->queueMovementAction(0.0f, 0.0f);
    // By now the axes and the look are zero, so the waiting code alone is enough to make an action
    // due.
    ASSERT_EQ(queued(9).size(), 2u);
    EXPECT_EQ(queued(9)[1].reserved[3], 90);
    EXPECT_TRUE(player->objectsInUse.empty());
}

TEST_F(ControlsActionsTest, NoInputQueuesNoMovementButATurnOfTheViewDoes)
{
    controls->queueMovementAction(0.0f, 0.0f);
    // The HUD's own frame must not queue a movement either.
    controls->update();
    EXPECT_TRUE(queued(9).empty());

    // The third look value only makes the action due; it is not sent.
    controls->setLookInput(0.0f, 0.0f, 0.5f);
    controls->queueMovementAction(0.0f, 0.0f);
    ASSERT_EQ(queued(9).size(), 1u);
    EXPECT_EQ(queued(9)[0].params[0], 0.0f);
    EXPECT_EQ(queued(9)[0].params[1], 0.0f);
    // Spent although it was never sent. Left at 0.5, it would keep making actions due without any
    // new input.
    EXPECT_EQ(controls->lookInput[2], 0.0f);
}

TEST_F(ControlsActionsTest, WithoutALocalCharacterNoControlQueuesAnything)
{
    // Cleared only after the HUD is built, so the buttons exist and each control has to notice the
    // missing character at the moment it is used.
    currentLocalCharacter = nullptr;
    click(controls->flyUpButton);
    controls->queueMovementAction(1.0f, 1.0f);
    click(controls->jumpButton, kButtonPress);
    controls->toggleCrouch();
    controls->sendSlotContent(5, 2);
    controls->reloadSlotObject(5);
    // Checked without a type filter, so a stray record of any kind fails the test.
    EXPECT_TRUE(queued().empty());
}

TEST_F(ControlsActionsTest, CharacterControlsQueueTheirActionsWithTheirParameters)
{
    struct Case {
        const char* control;
        // Lambdas without captures convert to this plain function pointer. The character is passed
        // along because one case has to change it before using the control.
        void (*use)(Controls&, TerrainPlayerCharacter&);
        int type;
        // The expected first two parameters. sendSlotContent(31, 6) passes its arguments on in
        // order as 31 and 6, and an emptied slot travels as -1.
        float p0, p1;
    };
    const Case cases[] = {
        {"jump button press", [](Controls& c, TerrainPlayerCharacter&) { c.jumpButton->dispatchEvent(kButtonPress); },
         10, 0, 0},
        {"crouch while standing", [](Controls& c, TerrainPlayerCharacter&) { c.toggleCrouch(); }, 11, 0, 0},
        {"crouch while crouching",
         [](Controls& c, TerrainPlayerCharacter& p) {
             // The character's flag selects the action: type 11 while standing, 12 while
             // crouching.
             p.crouching = true;
             c.toggleCrouch();
         },
         12, 0, 0},
        {"slot content change", [](Controls& c, TerrainPlayerCharacter&) { c.sendSlotContent(31, 6); }, 17, 31, 6},
        {"slot emptied", [](Controls& c, TerrainPlayerCharacter&) { c.sendSlotContent(-1, 2); }, 17, -1, 2},
        {"slot double tap", [](Controls& c, TerrainPlayerCharacter&) { c.reloadSlotObject(44); }, 21, 44, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        resetTurnEngine();
        // The crouching case leaves the flag set, so it is cleared for the cases that follow.
        player->crouching = false;
        c.use(*controls, *player);
        const auto records = queued();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].actionType, c.type);
        EXPECT_EQ(records[0].ownerKind, ActionObjectCharacter);
        EXPECT_EQ(records[0].ownerId, player->objectId);
        EXPECT_EQ(records[0].params[0], c.p0);
        EXPECT_EQ(records[0].params[1], c.p1);
    }
}

TEST_F(ControlsActionsTest, FlyDownPressedWhileFlyUpIsHeldCancelsFlyUp)
{
    // Fly-up, shown as while the character hovers, held by a finger on it.
    Button* up = controls->flyUpButton;
    up->alpha = 1.0f;
    controls->flyDownButton->alpha = 1.0f;
    DisplayObject::validateInvalidatedObjects();
    InputEvent press;
    press.phase = InputEvent::kPress;
    // Somewhere on the button: its drawn area depends on its registration.
    for (float fx : {0.0f, 0.5f, -0.5f})
        for (float fy : {0.0f, 0.5f, -0.5f}) {
            // Tries the centre and points 45 percent of the size to either side, nine in all: for
            // a width of 100 the x offsets are 0, 45 and -45. They are converted because the touch
            // is given in global coordinates.
            const Vec3 at = up->localToGlobal(Vec3{fx * up->width * 0.9f, fy * up->height * 0.9f, 0.0f});
            press.x = at.x;
            press.y = at.y;
            // Stops sending presses once one has landed.
            if (!up->isPressed())
                up->handleTouch(&press);
        }
    // Without a held button the cancelling below would pass without proving anything.
    ASSERT_TRUE(up->isPressed());

    controls->flyDownButton->dispatchEvent(kButtonPress);
    EXPECT_FALSE(up->isPressed());
    controls->flyDownButton->dispatchEvent(kButtonRepeat);
    // -1 shows that nothing of the held fly-up is left in the input.
    EXPECT_EQ(controls->verticalInput, -1);
}

TEST_F(ControlsActionsTest, StartWaveExplainsItselfOnceThenQueuesTheStartForcedWithNoParameters)
{
    ASSERT_NE(controls->startWaveButton, nullptr);
    // Gives the label something to lose, so that the empty text at the end proves that the start
    // cleared it.
    controls->levelText->setText("L.3 - Idle");

    click(controls->startWaveButton);
    EXPECT_TRUE(queued(ActionStartWave).empty()) << "the first tap shows the tutorial";

    click(controls->startWaveButton);
    const auto starts = queued(ActionStartWave);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].ownerKind, ActionObjectPlayer);
    // When the action runs, parameter 1 can name a wave of the attack window. All zeros therefore
    // mean that no wave was picked.
    for (float p : starts[0].params)
        EXPECT_EQ(p, 0.0f);
    EXPECT_EQ(controls->levelText->getText(), "");
}

TEST_F(ControlsActionsTest, BuildAndBattleButtonsSwitchTheHudState)
{
    controls->onBuildModePressed();
    EXPECT_EQ(controls->getState(), Controls::kStateBuilding);
    // Outside co-op the distance to the barracks does not matter.
    controls->onReturnToBattlePressed();
    EXPECT_EQ(controls->getState(), Controls::kStateFighting);
}

TEST_F(ControlsActionsTest, TheViewButtonFlipsTheViewAndShowsTheOtherOne)
{
    // The profile is global, so the test sets its starting view itself. Two clicks bring it back.
    currentPlayerProfile().firstPerson = false;
    click(controls->viewButton);
    EXPECT_TRUE(currentPlayerProfile().firstPerson);
    // The icon shows the view that the next click would give, not the current one.
    EXPECT_EQ(controls->viewButton->getIcon()->getTextureName(), "ui_icon_third_person");
    click(controls->viewButton);
    EXPECT_FALSE(currentPlayerProfile().firstPerson);
    EXPECT_EQ(controls->viewButton->getIcon()->getTextureName(), "ui_icon_first_person");
    EXPECT_TRUE(queued().empty()) << "a view choice is the player's own, not the game's";
}

TEST_F(ControlsActionsTest, TheDayNightButtonTurnsTheTargetHourAcrossTen)
{
    Environment world;
    currentEnvironment = &world;
    struct Case {
        int32_t before, after;
    };
    // Hours below 10 go to 17 and hours from 10 on go to 5, so 9 and 10 sit on either side of the
    // switch. Pressing again from 17 gives 5, and from 5 gives 17.
    for (const Case& c : {Case{9, 17}, Case{10, 5}, Case{0, 17}, Case{20, 5}}) {
        world.targetHour = c.before;
        controls->onDayNightPressed();
        EXPECT_EQ(world.targetHour, c.after) << "from " << c.before;
    }
    // The icon shows the hour's half of the day: 10 to 20 the moon.
    Button icons;
    // Lends the HUD a button that lives on this test's stack; the pointer must be cleared before
    // the test returns.
    controls->dayNightButton = &icons;
    // Here the second number is a flag, 1 for the moon and 0 for the sun. Hour 20 still counts as
    // moon, 21 does not.
    for (const Case& c : {Case{9, 0}, Case{10, 1}, Case{20, 1}, Case{21, 0}}) {
        world.targetHour = c.before;
        controls->updateDayNightIcon();
        EXPECT_EQ(icons.getIcon()->getTextureName(), c.after ? "ui_icon_moon" : "ui_icon_sun") << c.before;
    }
    controls->dayNightButton = nullptr;
    currentEnvironment = nullptr;
    EXPECT_TRUE(queued().empty()) << "the hour is the world layer's, not a game action";
}

TEST_F(ControlsActionsTest, InArenaThePauseButtonAsksToQuitAndReloadRemembersTheSavedGame)
{
    // Records the questions instead of showing them, so their number and wording can be checked.
    // The previous layer goes back at the end because this one is a local.
    RecordingTopLayer top;
    TopLayer* previous = topLayer;
    topLayer = &top;

    quitInsteadOfPause = false;
    controls->pauseButton->dispatchEvent(kButtonClick);
    EXPECT_TRUE(top.questions.empty());
    ASSERT_NE(controls->pauseWindow, nullptr);
    // Either state will do, since the window may still be on its way open right after the click.
    EXPECT_TRUE(controls->pauseWindow->isOpen() || controls->pauseWindow->isOpening()) << "the pause window opens";
    controls->closeWindow(controls->pauseWindow, false);

    quitInsteadOfPause = true;
    controls->pauseButton->dispatchEvent(kButtonClick);
    ASSERT_EQ(top.questions.size(), 1u);
    EXPECT_EQ(top.questions[0], "Are you sure you want to quit?");

    controls->confirmRegenerateMap();
    ASSERT_EQ(top.questions.size(), 2u);
    EXPECT_EQ(top.questions[1], "Are you sure you want to regenerate this map?");
    currentSaveId = "fort7";
    // Called directly, as if the question had been answered with yes. It copies the current save
    // id into the name of the pending game.
    controls->regenerateMap();
    EXPECT_EQ(pendingGameName, "fort7");

    currentSaveId.clear();
    pendingGameName.clear();
    quitInsteadOfPause = false;
    topLayer = previous;
}

} // namespace
