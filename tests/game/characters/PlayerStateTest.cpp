/*
 * Drives a player character through its play states (in the barracks, active in the barracks, in
 * the world, gone) and through single turn updates, and checks what each step leaves behind. State
 * changes arrive either by setPlayState or as a turn action record, which is checked before it is
 * carried out. Much is judged through recorders: the sync log, the HUD, the top layer's messages
 * and the playing sounds. Player 1 is the character on this device and player 2 one controlled
 * elsewhere, and several rules differ between the two. Tests clear the logs just before the step
 * they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PlayerStateTestWorld.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/items/CharacterEquipmentObject.h"

namespace {

using namespace playertest;
using P = TerrainPlayerCharacter;

class PlayerStateTest : public PlayerWorld {
protected:
    // The spawn effects' light beams standing in the world.
    int32_t spawnBeams()
    {
        // Beams from earlier cases may still be standing, so callers compare the count before and
        // after a step instead of using it as it is.
        int32_t n = 0;
        for (DisplayObject* child : terrain->getChildList())
            n += dynamic_cast<LightBeamExplosionEffect*>(child) ? 1 : 0;
        return n;
    }
};

TEST_F(PlayerStateTest, PlayStatesSetTheFlagsVisibilityAndHudOnTheOwnersDeviceAndSpawnElsewhere)
{
    // One transition and the full set of flags expected after it; local chooses player 1's
    // character over player 2's.
    struct Case {
        int32_t from, to;
        bool local;
        bool attackable, targetable, invulnerable, immobilized, visible;
        int32_t viewMode;   // -1: left as it was (2)
        int16_t hudState;   // -1: left as it was
        bool spawnEffect;
    };
    // View mode and HUD state change for the local character alone, while the spawn effect appears
    // for the remote one alone. That effect marks a crossing between the world and the barracks,
    // so the two moves between barracks states show none.
    const Case cases[] = {
        {P::kInWorld, P::kInBarracks, true, false, false, true, true, false, 1, 100, false},
        {P::kInWorld, P::kInBarracksActive, true, true, false, true, true, false, 1, 101, false},
        {P::kInBarracksActive, P::kInWorld, true, true, true, false, false, true, 0, 102, false},
        {P::kInWorld, P::kInBarracks, false, false, false, true, true, false, -1, -1, true},
        {P::kInBarracksActive, P::kInBarracks, false, false, false, true, true, false, -1, -1, false},
        {P::kInBarracks, P::kInBarracksActive, false, true, false, true, true, false, -1, -1, false},
        {P::kInWorld, P::kInBarracksActive, false, true, false, true, true, false, -1, -1, true},
        {P::kInBarracksActive, P::kInWorld, false, true, true, false, false, true, -1, -1, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.from) + " -> " + std::to_string(c.to) + (c.local ? " here" : " there");
        P* p = player(c.local ? 1 : 2, 3, 3);
        // A character from player() is already in the world, so asking for kInWorld returns false;
        // the second half of the condition accepts that.
        ASSERT_TRUE(p->setPlayState(c.from) || p->playState == c.from) << what;
        // Known values set after the starting state is reached, so a later difference can come
        // from the tested transition alone. The HUD's -1 is also what the table expects where
        // nothing should change.
        p->setViewMode(2);
        controls->setState(-1);
        clearSyncLog();
        const int32_t beams = spawnBeams();

        EXPECT_TRUE(p->setPlayState(c.to)) << what;
        EXPECT_EQ(p->getPlayState(), c.to) << what;
        EXPECT_EQ(p->attackable, c.attackable) << what;
        EXPECT_EQ(p->targetable, c.targetable) << what;
        EXPECT_EQ(p->invulnerable, c.invulnerable) << what;
        EXPECT_EQ(p->isImmobilized(), c.immobilized) << what;
        EXPECT_EQ(p->getVisibleCount() > 0, c.visible) << what;
        EXPECT_EQ(p->getViewMode(), c.viewMode < 0 ? 2 : c.viewMode) << what;
        EXPECT_EQ(controls->getState(), c.hudState) << what;
        EXPECT_EQ(spawnBeams() - beams, c.spawnEffect ? 1 : 0) << what;
        // Comparing the whole log also proves that one transition writes exactly one line.
        EXPECT_EQ(getSyncLog(),
                  std::vector<std::string>{"play state: " + std::to_string(c.to) + " (prev " + std::to_string(c.from) + ")"})
            << what;
    }
}

TEST_F(PlayerStateTest, TheSameStateAgainChangesNothingAndTheDeadOnlyGoInside)
{
    P* p = player(1, 3, 3);
    clearSyncLog();
    // The character already stands in the world, so the call is refused and must leave no line in
    // the sync log.
    EXPECT_FALSE(p->setPlayState(P::kInWorld));
    EXPECT_TRUE(getSyncLog().empty());

    // Set directly, so none of the steps of a real death take part. From here kInBarracks is the
    // single state accepted, and once inside, the dead character cannot go back out.
    p->dead = 1;
    for (int32_t state : {P::kInBarracksActive, P::kGone})
        EXPECT_FALSE(p->setPlayState(state)) << state;
    EXPECT_EQ(p->getPlayState(), P::kInWorld);
    EXPECT_TRUE(p->setPlayState(P::kInBarracks));
    EXPECT_FALSE(p->setPlayState(P::kInWorld));
    EXPECT_EQ(p->getPlayState(), P::kInBarracks);
}

TEST_F(PlayerStateTest, GoingInAndOutInAnyOrderLeavesNoImmobiliseRequestBehind)
{
    P* p = player(1, 3, 3);
    // A request of its own from elsewhere (a jet pack's flight) outlives the barracks.
    p->setImmobilized(true);
    for (int32_t state : {P::kInBarracks, P::kInBarracksActive, P::kInBarracks, P::kInBarracksActive})
        p->setPlayState(state);
    // One request from above and one for being inside: four moves between the barracks states add
    // a single request, not four. Leaving gives back that one and keeps the other, so the count
    // falls to 1.
    EXPECT_EQ(p->immobilizedCount, 2);
    p->setPlayState(P::kInWorld);
    EXPECT_EQ(p->immobilizedCount, 1);
    p->setImmobilized(false);
    EXPECT_FALSE(p->isImmobilized());

    // A new character starts inside without holding any.
    P* fresh = player(2, 5, 5);
    // Writing the field skips setPlayState, so the character is inside without having made a
    // request. Going out must not leave the count unbalanced.
    fresh->playState = P::kInBarracks;
    fresh->setPlayState(P::kInBarracksActive);
    fresh->setPlayState(P::kInWorld);
    EXPECT_FALSE(fresh->isImmobilized());
}

TEST_F(PlayerStateTest, ThePlayStateActionTakesOnlyAPlayStateFromTheCharactersOwnPlayer)
{
    // The number carried by the record, the player it claims to come from, and what the character,
    // which belongs to player 2, makes of it.
    struct Case {
        float value;
        int32_t from;
        bool accepted;
        int32_t state;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The accepted range runs from 1410 to 1413 after truncation, so 1411.9 counts as 1411 while
    // 1409 and 1414 fall outside. 3.0e9 and NaN do not fit an int32_t, and converting them would
    // be undefined behaviour, so they have to be refused before the conversion.
    const Case cases[] = {
        {1411.0f, 2, true, P::kInBarracksActive},
        {1411.9f, 2, true, P::kInBarracksActive}, // truncated
        {1410.0f, 2, true, P::kInBarracks},
        {1413.0f, 2, true, P::kGone},
        {1409.0f, 2, false, P::kInWorld},
        {1414.0f, 2, false, P::kInWorld},
        {-1412.0f, 2, false, P::kInWorld},
        {3.0e9f, 2, false, P::kInWorld},
        {nan, 2, false, P::kInWorld},
        {1411.0f, 1, false, P::kInWorld}, // another player's record
    };
    for (const Case& c : cases) {
        P* p = player(2, 4, 4);
        clearSyncLog();
        EXPECT_EQ(p->doPlayStateAction(playStateRecord(c.value, c.from)), c.accepted) << c.value << " from " << c.from;
        EXPECT_EQ(p->getPlayState(), c.state) << c.value << " from " << c.from;
        if (!c.accepted) {
            // A refused record must not reach the sync log, where it would look like a state
            // change.
            EXPECT_TRUE(getSyncLog().empty()) << c.value;
        }
    }
}

TEST_F(PlayerStateTest, TheCharactersActionEntryPointCarriesOutThePlayStateAction)
{
    P* p = player(2, 4, 4);
    EXPECT_TRUE(p->doGameAction(playStateRecord(1411.0f, 2)));
    EXPECT_EQ(p->getPlayState(), P::kInBarracksActive);
    // A valid state from player 1 and an invalid one from the owner are both refused through this
    // entry point too, and the state stays where the first action put it.
    EXPECT_FALSE(p->doGameAction(playStateRecord(1412.0f, 1)));
    EXPECT_FALSE(p->doGameAction(playStateRecord(2000.0f, 2)));
    EXPECT_EQ(p->getPlayState(), P::kInBarracksActive);
}

TEST_F(PlayerStateTest, CoOpAnnouncesTheBarracksDuringAnAttackButNoExitInItsFirstSecond)
{
    struct Case {
        int32_t mode, attack;
        float attackTime;
        int32_t number;
        std::vector<std::string> messages;
    };
    // Messages need co-op mode and a running attack. The local player is addressed as "You", the
    // other by name. At 0.5 s into the attack the entry is still announced but the exit is not.
    const Case cases[] = {
        {GameModeCoOp, 1, 5.0f, 1, {"You have entered the barracks.", "You have exited the barracks."}},
        {GameModeCoOp, 1, 5.0f, 2, {"Bravo has entered the barracks.", "Bravo has exited the barracks."}},
        {GameModeCoOp, 1, 0.5f, 2, {"Bravo has entered the barracks."}},
        {GameModeCoOp, 0, 5.0f, 1, {}},
        {GameModeSurvival, 1, 5.0f, 1, {}},
    };
    for (const Case& c : cases) {
        gameState.gameMode = c.mode;
        gameState.attackState = c.attack;
        attackTime = c.attackTime;
        top.messages.clear();
        P* p = player(c.number, 4, 4);
        // In and straight out again, so a case yields at most one entry message followed by one
        // exit message.
        EXPECT_TRUE(p->doPlayStateAction(playStateRecord(1411.0f, c.number)));
        EXPECT_TRUE(p->doPlayStateAction(playStateRecord(1412.0f, c.number)));
        EXPECT_EQ(top.messages, c.messages) << c.number << " " << c.attackTime;
        // The durations are not cleared between cases, so this looks again at those of earlier
        // messages too.
        for (float seconds : top.durations)
            EXPECT_FLOAT_EQ(seconds, 2.0f);
    }
}

TEST_F(PlayerStateTest, AGonePlayerLeavesTheWorldElsewhereAndDiesOnItsOwnDevice)
{
    P* other = player(2, 4, 4);
    int32_t events = 0;
    // A minimal listener: it adds one to the test's counter for each event it receives.
    struct Counter : Object {
        int32_t* n = nullptr;
        void count(Event*) { ++*n; }
    } counter;
    counter.n = &events;
    other->addEventListener(3555, FunctorWrapper(&counter, &Counter::count));
    EXPECT_TRUE(other->setPlayState(P::kGone));
    EXPECT_EQ(events, 1);
    EXPECT_FLOAT_EQ(other->x, -10000.0f);
    EXPECT_EQ(other->getVisibleCount(), 0);
    EXPECT_FALSE(other->targetable);
    EXPECT_FALSE(other->dead);
    // The character lives until TearDown but the counter ends with this test, so the listener has
    // to come off first.
    other->removeEventListener(3555, FunctorWrapper(&counter, &Counter::count));

    // With no delay an ordinary death is revived by the next update, so staying dead below is due
    // to the gone state and not to a countdown still running.
    gameState.respawnDelay = 0.0f;
    P* own = player(1, 6, 6);
    EXPECT_TRUE(own->setPlayState(P::kGone));
    EXPECT_TRUE(own->dead);
    EXPECT_EQ(own->getPlayState(), P::kGone) << "a character that left is not brought back";
    clearSyncLog();
    turns(own, 3);
    EXPECT_TRUE(own->dead);
    EXPECT_TRUE(getSyncLog().empty()) << "the update skips a gone character";
}

TEST_F(PlayerStateTest, EachUpdateTracesTheCharacterAndAddsItToTheChecksum)
{
    P* p = player(1, 3, 3);
    // Differs from the 200 hp the character is made with, so the trace must show the current value
    // and not the maximum.
    p->hp = 150.0f;
    clearSyncLog();
    const int32_t before = getTurnEngine().checksum;
    p->updateTurn();
    const std::vector<std::string> lines = syncLines("move to");
    ASSERT_EQ(lines.size(), 1u);
    char expected[160];
    std::snprintf(expected, sizeof expected, "Alpha move to %f %f %f (hp: %f)", double(p->x), double(p->y),
                  double(p->z), 150.0);
    EXPECT_EQ(lines[0], expected);
    // The sum is truncated once, after the addition. At the starting place (175, 51, 175) with 150
    // hp it comes to 551.
    EXPECT_EQ(getTurnEngine().checksum - before, static_cast<int32_t>(p->x + p->y + p->z + p->hp));
    EXPECT_EQ(getSyncLog().back(), lines[0]) << "the trace line comes after every step that moves the character";

    // The revival is the update's last step: after the trace line.
    gameState.respawnDelay = 0.0f;
    // 1000 damage against 150 hp is certain to kill.
    p->takeDamageFrom(nullptr, 1000.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(p->dead);
    clearSyncLog();
    p->updateTurn();
    ASSERT_GE(getSyncLog().size(), 2u);
    // The last two lines fix the order: the move is traced first, then the revival puts the
    // character back in the world.
    EXPECT_NE(getSyncLog()[getSyncLog().size() - 2].find("Alpha move to"), std::string::npos);
    EXPECT_EQ(getSyncLog().back(), "play state: 1412 (prev 1410)");
}

TEST_F(PlayerStateTest, TheGroundIsTheHighestBlockUnderTheBodyAndAGapWiderThanItLetsItFall)
{
    // A two-cell gap in the floor along x at x = 6..7: a body centred over
    // its middle touches no ground; one at its edge still stands on the floor.
    for (int z = 0; z < kSize; ++z)
        for (int x : {6, 7})
            terrain->removeBlockAt(x, 0, z);
    deleteQueuedBlocks();
    P* over = player(1, 6, 3);
    // The gap spans x = 300 to 400. The body reaches 20 to either side, so its corners at 330 and
    // 370 both lie over removed cells.
    over->Object3D::setPosition(350.0f, 51.0f, 175.0f);
    // Keeps the two positions equal, so the placement itself does not look like a move made in the
    // last turn.
    over->previousPosition = over->getPosition();
    turns(over, 1);
    EXPECT_TRUE(over->airborne) << "nothing under any corner of the body";

    P* edge = player(2, 6, 8);
    edge->Object3D::setPosition(310.0f, 51.0f, 425.0f); // the corners at x = 290 reach cell 5
    edge->previousPosition = edge->getPosition();
    turns(edge, 1);
    EXPECT_FALSE(edge->airborne);
    EXPECT_NEAR(edge->y, 51.0f, 0.001f);

    // A raised block under one corner is the one stood on: the body rises onto it.
    handbuilt::put(*terrain, handbuilt::kGround, 11, 1, 11);
    // The centre at 540 is still over cell 10, where the floor is lower; the corner alone reaches
    // the raised block, and the highest block under the body decides.
    P* step = player(2, 10, 10);
    step->Object3D::setPosition(540.0f, 95.0f, 540.0f); // corner (560, 560) over cell (11, 11)
    step->previousPosition = step->getPosition();
    turns(step, 1);
    EXPECT_FALSE(step->airborne);
    EXPECT_GT(step->y, 95.0f) << "eases up toward the raised top at 101";
}

TEST_F(PlayerStateTest, ClimbingEndsWhenTheHeadingTurnsAwayFromTheWall)
{
    struct Case {
        int32_t face;
        float heading;
        bool keeps;
    };
    // Each face has one heading that looks straight at the wall: 90 for face 2, 270 for 3, 180 for
    // 4 and 0 for 5. Being 20 degrees off keeps the climb, 85 degrees off (175 or 5 on face 2)
    // ends it. The -20 case shows that the difference is taken around the circle.
    const Case cases[] = {
        {2, 175.0f, false}, {2, 90.0f, true},  {2, 5.0f, false},  {3, 270.0f, true}, {3, 100.0f, false},
        {4, 180.0f, true},  {4, 50.0f, false}, {5, 0.0f, true},   {5, 180.0f, false}, {5, -20.0f, true},
    };
    for (const Case& c : cases) {
        P* p = player(1, 3, 3);
        p->setImmobilized(true); // keeps it off the fall test
        p->climbing = true;
        p->climbedFace = c.face;
        p->yaw = c.heading;
        p->setRotationVector({0.0f, c.heading, 0.0f});
        p->updateTurn();
        EXPECT_EQ(p->climbing, c.keeps) << "face " << c.face << " heading " << c.heading;
        // Ending the climb must also reset the face to -1, so no stale wall is remembered.
        EXPECT_EQ(p->climbedFace, c.keeps ? c.face : -1) << "face " << c.face << " heading " << c.heading;
    }
}

TEST_F(PlayerStateTest, TheZipLineLoopFollowsTheRidingSpeedAndStopsBelowAFifthOfAStep)
{
    P* p = player(1, 3, 3);
    p->onZipLine = true;
    p->airborne = true; // hanging: no slide slows the speed read
    struct Step {
        float speed;
        int32_t level; // 0: none playing
    };
    // The same character takes all the speeds in turn. The level changes between 7.4 and 7.6,
    // stops rising at 5 however fast the ride, and is still 1 at 0.6 before the sound ends at 0.4.
    for (const Step s : {Step{5.0f, 2}, Step{7.4f, 2}, Step{7.6f, 3}, Step{30.0f, 5}, Step{0.6f, 1}, Step{0.4f, 0}}) {
        p->velocity = {s.speed, 0.0f, 0.0f};
        p->updateTurn();
        // Looks at all five loops, so a level change that forgot to stop the previous loop would
        // fail here.
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(p->hasNamedEffect(zipSound(n)), n == s.level) << s.speed << " level " << n;
    }
}

TEST_F(PlayerStateTest, NamedSoundsPlayOnceByNameAndStopTogether)
{
    P* p = player(1, 3, 3);
    p->startNamedEffect(zipSound(1), 0.0f);
    // A second start under a name already playing adds no entry, which is why the size below is 2
    // and not 3.
    p->startNamedEffect(zipSound(1), 0.0f);
    p->startNamedEffect(zipSound(2), 0.5f);
    EXPECT_EQ(p->namedEffects.size(), 2u);
    EXPECT_TRUE(isSoundPlaying(zipSound(1)));
    p->stopNamedEffect(zipSound(1), 0.0f);
    EXPECT_FALSE(p->hasNamedEffect(zipSound(1)));
    EXPECT_FALSE(isSoundPlaying(zipSound(1)));
    // A sound that cannot be found must not leave an entry, or the name would count as playing.
    p->startNamedEffect("no_such_sound.wav", 0.0f);
    EXPECT_FALSE(p->hasNamedEffect("no_such_sound.wav"));
    p->stopAllNamedEffects(0.0f);
    EXPECT_TRUE(p->namedEffects.empty());
    EXPECT_FALSE(isSoundPlaying(zipSound(2)));
}

// An equipment item that counts its updates.
class CountingItem : public CharacterEquipmentObject {
public:
    CountingItem() : CharacterEquipmentObject(200) {}
    // Does nothing but count, leaving out whatever the base class does in an update.
    void updateItem() override { ++updates; }
    int32_t updates = 0;
};

TEST_F(PlayerStateTest, InsideOnlyTheBuildingSlotsItemsRunAndOutsideOnlyTheEquipmentSlots)
{
    P* p = player(1, 3, 3);
    auto* building = new CountingItem();
    auto* outside = new CountingItem();
    auto* both = new CountingItem();
    // Slots 1 and 2 belong to the building group, 5 and 6 to the equipment group; the third item
    // sits in one slot of either group.
    p->slots[1] = building;
    p->slots[5] = outside;
    p->slots[2] = both;
    p->slots[6] = both;

    p->updateTurn();
    EXPECT_EQ(building->updates, 0);
    EXPECT_EQ(outside->updates, 1);
    EXPECT_EQ(both->updates, 1) << "an item in two slots runs once";

    p->setPlayState(P::kInBarracksActive);
    p->updateTurn();
    EXPECT_EQ(building->updates, 1);
    EXPECT_EQ(outside->updates, 1);
    EXPECT_EQ(both->updates, 2);

    // In this state both groups run, unlike in kInBarracksActive: building goes from 1 to 2 and
    // outside from 1 to 2. The shared item still gains just one, from 2 to 3, though both its
    // slots take part.
    p->setPlayState(P::kInBarracks);
    p->updateTurn();
    EXPECT_EQ(building->updates, 2);
    EXPECT_EQ(outside->updates, 2);
    EXPECT_EQ(both->updates, 3);
    // The slots are emptied before the items are released, so the character is not left pointing
    // at them when TearDown releases it.
    p->slots.assign(P::kSlotCount, nullptr);
    for (CountingItem* item : {building, outside, both})
        item->release(1);
}

TEST_F(PlayerStateTest, TheRespawnCountdownShowsWholeSecondsAndRevivesAtZeroButNotAfterTheGame)
{
    gameState.gamePhase = GamePhaseBattle;
    P* p = player(1, 3, 3);
    // The fields of a character waiting to respawn are set by hand, without a death, so the
    // countdown starts at exactly 2.5 s.
    p->dead = 1;
    p->hp = 0.0f;
    p->playState = P::kInBarracks;
    p->respawnTimer = 2.5f;
    int32_t turnsTaken = 0;
    // The limit of 200 turns makes a missing revival fail the test instead of hanging it.
    while (p->dead && turnsTaken < 200) {
        turns(p, 1);
        ++turnsTaken;
    }
    EXPECT_NEAR(turnsTaken, 75, 1) << "2.5 s at 30 turns a second";
    std::vector<std::string> seen;
    // The line may be shown again on each turn, so repeats in a row are folded into one. Seconds
    // are rounded down: 2.5 begins as "2 seconds".
    for (const std::string& line : controls->lines)
        if (seen.empty() || seen.back() != line)
            seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{"Respawn in 2 seconds...", "Respawn in 1 second...",
                                              "Respawn in 0 seconds..."}));
    EXPECT_FALSE(p->dead);
    EXPECT_FLOAT_EQ(p->hp, p->maxHp);
    EXPECT_EQ(p->getPlayState(), P::kInWorld);
    // -1 means that no countdown is running.
    EXPECT_FLOAT_EQ(p->respawnTimer, -1.0f);
    EXPECT_TRUE(controls->message.empty()) << "the countdown line goes with the revival";

    gameState.gamePhase = GamePhaseGameOver;
    P* late = player(2, 5, 5);
    late->dead = 1;
    late->playState = P::kInBarracks;
    late->respawnTimer = 0.1f;
    // 30 turns are a full second, ten times what the timer has left, yet after the game it must
    // not even count down.
    turns(late, 30);
    EXPECT_TRUE(late->dead);
    EXPECT_FLOAT_EQ(late->respawnTimer, 0.1f);
}

TEST_F(PlayerStateTest, ACloakedCharacterVanishesOnEveryDevice)
{
    for (int32_t number : {1, 2}) {
        P* p = player(number, 3 + number, 3);
        // The update carries the cloak over into alpha, so one turn is run after each switch. A
        // single turn is enough for the full change, for the local character and the remote one
        // alike.
        p->setCloaked(true);
        p->updateTurn();
        EXPECT_FLOAT_EQ(p->alpha, 0.0f) << number;
        p->setCloaked(false);
        p->updateTurn();
        EXPECT_FLOAT_EQ(p->alpha, 1.0f) << number;
    }
}

} // namespace
