/*
 * Tests the base character that other units build on: its registration with a terrain, cell and
 * face occupancy, damage and death, velocity, water, timed effects, game actions, icons, equipment
 * and catalogue bonuses. The fixture gives each test a fresh terrain with one layer of ground, and
 * standing puts a character on it. Effects that depend on time are driven by calling updateTurn
 * repeatedly, at 30 turns to the second. Release only marks an object and tells its listeners; the
 * object stays in the terrain's list until flushReleasedObjects runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/BuildableObjectModification.h"
#include "game/items/TurnClock.h"
#include "game/world/GameAction.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/Event.h"

using namespace handbuilt;

namespace {

// Counts the characters a face's add-on hears arrive and leave.
class CountingAddOn : public BlockFaceAddOn {
public:
    explicit CountingAddOn(BlockFace* face) : BlockFaceAddOn(face, 153) {}
    // Only counts, so a test can tell one notification from two and see whether the old face heard
    // the exit.
    void onCharacterEnter(TerrainCharacter*) override { ++entered; }
    void onCharacterExit(TerrainCharacter*) override { ++left; }
    int entered = 0;
    int left = 0;
};

// A character that counts its death hook.
class CountingCharacter : public TerrainCharacter {
public:
    using TerrainCharacter::TerrainCharacter;
    // Counts calls, so a second death would show up as 2.
    void onKilled() override { ++killedHooks; }
    int killedHooks = 0;
};

// Global because the listener is a plain function with no object to write to. SetUp empties it, or
// events from an earlier test would be compared too.
std::vector<int32_t> heardEvents;
void hear(Event* event)
{
    heardEvents.push_back(event->type);
}

// The ground layer is at block height 1, which spans y 50 to 100, so feet at 101 stand just above
// it. Columns 0 to 7 are filled, and the centre of column n lies at n * 50 + 25, for example 125
// for column 2.
class TerrainCharacterTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        heardEvents.clear();
        terrain = new Terrain(8, 8, 8);
        fillGround(*terrain, 0, 0, 7, 7, 1);
    }

    void TearDown() override
    {
        delete terrain;
        // The turn clock is shared by the whole process, so it is reset to keep one test's turns
        // out of the next.
        TurnClock::get().reset();
        WorldTest::TearDown();
    }

    // Standing on the ground of column (x, z): feet at y = 101.
    TerrainCharacter* standing(float x, float z)
    {
        auto* c = new TerrainCharacter(terrain);
        c->setPosition(x, 101.0f, z);
        c->updateCell();
        // Set by hand to match the position, so a new character starts without an apparent move
        // behind it.
        c->previousPosition = Vec3{x, 101.0f, z};
        return c;
    }

    void runTurns(TerrainCharacter* c, int turns)
    {
        for (int i = 0; i < turns; ++i)
            c->updateTurn();
    }

    Terrain* terrain = nullptr;
};

TEST_F(TerrainCharacterTest, ATerrainGivesIdsListsAndTakesItsCharactersBack)
{
    // Read first, because the counter belongs to the shared game state and the test can rely only
    // on the ids being consecutive from here.
    const int32_t next = gameState.objectIdCounter;
    auto* first = new TerrainCharacter(terrain);
    auto* second = new TerrainCharacter(terrain);
    EXPECT_EQ(first->objectId, next);
    EXPECT_EQ(second->objectId, next + 1);
    ASSERT_EQ(terrain->characters.size(), 2u);
    EXPECT_EQ(terrain->characters.front(), first);
    EXPECT_EQ(terrain->getCharacterById(next + 1), second);

    TerrainCharacter lone;
    EXPECT_EQ(lone.objectId, -1) << "no terrain, no id";
    // Two ids were used, by first and second; the character without a terrain took none.
    EXPECT_EQ(gameState.objectIdCounter, next + 2);

    first->addEventListener(TerrainCharacter::kRemovedEvent, FunctorWrapper(&hear));
    first->release(1);
    first->release(1);
    EXPECT_EQ(heardEvents, std::vector<int32_t>{TerrainCharacter::kRemovedEvent}) << "told once";
    // The flush deletes the object, so first must not be used after this line.
    flushReleasedObjects();
    ASSERT_EQ(terrain->characters.size(), 1u) << "deletion leaves the list";
    EXPECT_EQ(terrain->characters.front(), second);
}

TEST_F(TerrainCharacterTest, KillingLeavesTheFaceSetsTheStateAndTellsListenersOnce)
{
    auto* c = new CountingCharacter(terrain);
    c->setOccupiedCell(FaceTop, 2, 1, 2);
    c->addEventListener(TerrainCharacter::kKilledEvent, FunctorWrapper(&hear));
    // A hit of 5 on 3 health is more than enough to kill in one blow.
    c->maxHp = c->hp = 3.0f;
    // Death has to give up the occupied face too, or the face would go on counting a dead
    // character as present; -1 means no face.
    c->takeDamageFrom(nullptr, 5.0f, 0, 0, 0);
    EXPECT_EQ(c->dead, 1);
    EXPECT_EQ(c->getState(), TerrainCharacter::kStateDead);
    EXPECT_EQ(c->getOccupiedFace(), -1);
    EXPECT_EQ(c->killedHooks, 1);
    EXPECT_EQ(heardEvents, std::vector<int32_t>{TerrainCharacter::kKilledEvent});

    c->takeDamageFrom(nullptr, 5.0f, 0, 0, 0);
    EXPECT_EQ(c->killedHooks, 1) << "a dead character is not killed again by hits";
    EXPECT_EQ(terrain->characters.size(), 1u) << "death does not remove it";
}

// Entering is tied to a change of cell or face, not to the call itself. Without that, a character
// that stands still and sets its cell again would trigger the add-on each time.
TEST_F(TerrainCharacterTest, TheSameCellAndFaceNotifiesTheFaceOnce)
{
    BlockFace* top = topFace(*terrain, 3, 1, 3);
    ASSERT_NE(top, nullptr);
    auto* addOn = new CountingAddOn(top);
    top->addOn = addOn;
    auto* c = standing(175, 175);
    c->setOccupiedCell(FaceTop, 3, 1, 3);
    c->setOccupiedCell(FaceTop, 3, 1, 3);
    EXPECT_EQ(addOn->entered, 1);
    EXPECT_EQ(c->getBlockAtOccupiedCell(), terrain->getBlockAt(3, 1, 3));
    EXPECT_EQ(c->getOccupiedFaceRecord(), top);
    EXPECT_FALSE(c->isClimbing());

    // Same block, other face: this still counts as a move, so the top face hears an exit. A side
    // face is what makes the character a climber.
    c->setOccupiedCell(FaceMinusX, 3, 1, 3);
    EXPECT_EQ(addOn->left, 1) << "the old face is left first";
    EXPECT_TRUE(c->isClimbing());
    c->applyVelocity(false, 0, 1, 0);
    EXPECT_EQ(c->getOccupiedFace(), -1) << "flying leaves the face";
    EXPECT_EQ(c->getOccupiedCell().x, -1.0f);
    // The add-on is taken off before it is deleted, so the face holds no dangling pointer when
    // TearDown deletes the terrain.
    top->addOn = nullptr;
    delete addOn;
}

TEST_F(TerrainCharacterTest, VelocityJumpsAndTheImmobilisedCharacter)
{
    auto* c = standing(125, 125);
    c->setImmobilized(true);
    // The first argument asks for the airborne state, yet an immobilised character ignores the
    // whole call, velocity included.
    c->applyVelocity(true, 5, 5, 5);
    EXPECT_FALSE(c->isAirborne()) << "not even the airborne flag";
    EXPECT_EQ(c->velocity.y, 0.0f);
    c->jump();
    EXPECT_FALSE(c->isAirborne());
    c->setImmobilized(false);

    // Size affects the jump: at 0.4 the expected upward speed is 15 * 0.82 = 12.3.
    c->size = 0.4f;
    c->jump();
    EXPECT_TRUE(c->isAirborne());
    EXPECT_FLOAT_EQ(c->velocity.y, 15.0f * (0.7f + 0.12f));
    c->jump();
    EXPECT_FLOAT_EQ(c->velocity.y, 15.0f * (0.7f + 0.12f)) << "no jump while airborne";

    // The sums are 20, 12.3 + 30 = 42.3 and -40. Sideways speed is held within 15 in either
    // direction and upward speed at 20, so they end as 15, 20 and -15.
    c->applyVelocity(true, 20, 30, -40);
    EXPECT_FLOAT_EQ(c->velocity.x, 15.0f) << "added while airborne, then clamped";
    EXPECT_FLOAT_EQ(c->velocity.y, 20.0f);
    EXPECT_FLOAT_EQ(c->velocity.z, -15.0f);
}

TEST_F(TerrainCharacterTest, WaterAndGround)
{
    // The two water blocks in column (4, 4) span y 100 to 150 and 150 to 200. Feet at 106 are
    // therefore in the lower one and feet at 160 in the upper one.
    put(*terrain, kWater, 4, 2, 4);
    put(*terrain, kWater, 4, 3, 4);
    struct Case {
        const char* what;
        float x, y, z;
        int waterLevel;
        bool inWater, submerged;
    };
    // The sea cases use column (2, 2), which has no water blocks, so there only the terrain's
    // water level can make the character wet.
    const Case cases[] = {
        {"dry ground", 125, 101, 125, 0, false, false},
        {"feet in a water block, head in another", 225, 101 + 5, 225, 0, true, true},
        {"head above the top water block", 225, 160, 225, 0, true, false},
        {"below the sea level", 125, 101, 125, 3, true, true},
        {"the head out of the sea", 125, 120, 125, 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        terrain->waterLevel = c.waterLevel;
        TerrainCharacter character(terrain);
        character.setPosition(c.x, c.y, c.z);
        character.updateCell();
        EXPECT_EQ(character.isInWater(), c.inWater);
        EXPECT_EQ(character.isSubmerged(), c.submerged);
    }
    // Back to no sea, so the probes below meet only blocks.
    terrain->waterLevel = 0;
    TerrainCharacter probe(terrain);
    // Starts in the upper water block at y 190 and must pass both water blocks to reach the ground
    // at height 1. The second probe starts at y 390, in the top layer, and falls through empty
    // air.
    EXPECT_EQ(probe.findSolidBlockBelow(225, 190, 225), terrain->getBlockAt(4, 1, 4)) << "through the water";
    EXPECT_EQ(probe.findSolidBlockBelow(125, 390, 125), terrain->getBlockAt(2, 1, 2));
}

// At 30 turns a second the slow lasts 15 turns, the stun 30 and the shrink 60. The checks fall
// after 14, 16, 31 and 61 turns, so each effect is seen both running and ended, and none may end
// another early.
TEST_F(TerrainCharacterTest, TimersRunDownEachTurnAndEndTheirEffects)
{
    auto* c = standing(125, 125);
    c->stun(1.0f);
    c->slow(0.5f);
    c->shrink(2.0f);
    runTurns(c, 14);
    EXPECT_TRUE(c->isSlowed());
    runTurns(c, 2);
    EXPECT_FALSE(c->isSlowed()) << "half a second at 30 turns a second";
    EXPECT_TRUE(c->isStunned());
    runTurns(c, 15);
    EXPECT_FALSE(c->isStunned());
    EXPECT_TRUE(c->isShrunk());
    runTurns(c, 30);
    EXPECT_FALSE(c->isShrunk());
    // The end of the shrink must also give the radius back, not just clear the flag.
    EXPECT_FLOAT_EQ(c->boundingRadius, 20.0f);
}

TEST_F(TerrainCharacterTest, PoisonTicksOnceASecondOnlyWhileAnAttackRuns)
{
    auto* c = standing(125, 125);
    c->maxHp = c->hp = 100.0f;
    gameState.attackState = 0;
    // Damage of 2 per tick for 3 seconds, which is 90 turns once an attack runs.
    c->poison(2.0f, 3.0f);
    runTurns(c, 60);
    EXPECT_FLOAT_EQ(c->hp, 100.0f);
    EXPECT_FLOAT_EQ(c->poisonTimer, 3.0f) << "the timer waits for the attack";

    gameState.attackState = 1;
    c->turnCounter = 25; // ticks follow the character's own counter: turn 30 is 5 turns away
    runTurns(c, 5);
    EXPECT_FLOAT_EQ(c->hp, 98.0f);
    // The counter goes from 30 to 115, passing 60 and 90, so two more ticks take 98 to 94. The 90
    // turns of poison are then used up, and the 5 turns after them reach 120 without a fourth
    // tick.
    runTurns(c, 85);
    EXPECT_FLOAT_EQ(c->hp, 94.0f) << "turns 30, 60 and 90";
    runTurns(c, 5);
    EXPECT_FALSE(c->isPoisoned());
    EXPECT_FLOAT_EQ(c->hp, 94.0f);
}

TEST_F(TerrainCharacterTest, RegenerationEveryFiveSecondsWhereTheRulesAllowIt)
{
    struct Case {
        const char* what;
        int team, mode, attack;
        float healed;
    };
    // The second row is the only one without healing. Each other row differs from it in one value,
    // team, attack or mode, which shows that any one of them is enough to allow it.
    const Case cases[] = {
        {"an enemy", 2, GameModeSurvival, 0, 3},
        {"a player's side in survival, no attack", 1, GameModeSurvival, 0, 0},
        {"during an attack", 1, GameModeSurvival, 1, 3},
        {"another mode", 1, GameModeSandbox, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameState.gameMode = c.mode;
        gameState.attackState = c.attack;
        auto* character = standing(125, 125);
        character->team = c.team;
        character->regenAmount = 3;
        character->maxHp = 100.0f;
        character->hp = 50.0f;
        // Five seconds are 150 turns: nothing may happen after 149, and the next turn heals.
        runTurns(character, 149);
        EXPECT_FLOAT_EQ(character->hp, 50.0f);
        runTurns(character, 1);
        EXPECT_FLOAT_EQ(character->hp, 50.0f + c.healed);
        // Removed and flushed so that the next case starts with no character left over from this
        // one.
        character->release(1);
        flushReleasedObjects();
    }
}

TEST_F(TerrainCharacterTest, TheUpdateScalesTheModelAndKeepsThePreviousPosition)
{
    auto* c = standing(125, 125);
    // The drawn scale is the product of both values, 2.0 * 0.5 = 1.0, and is only applied by the
    // update.
    c->modelScale = 2.0f;
    c->size = 0.5f;
    c->setPosition(130, 101, 140);
    runTurns(c, 1);
    EXPECT_FLOAT_EQ(c->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(c->scaleY, 1.0f);
    EXPECT_FLOAT_EQ(c->getHeight(), 47.5f);
    EXPECT_EQ(c->turnCounter, 1);
    EXPECT_FLOAT_EQ(c->previousPosition.x, 130.0f);
    EXPECT_FLOAT_EQ(c->previousPosition.z, 140.0f);
    // The height comes from the body centre: 101 + 32.5 = 133.5, and 133.5 / 50 falls in cell 2.
    // Likewise x 130 and z 140 both lie between 100 and 150.
    const Vec3 cell = c->getCellPosition();
    EXPECT_EQ(cell.x, 2.0f);
    EXPECT_EQ(cell.y, 2.0f) << "the body centre, 32.5 above the feet";
    EXPECT_EQ(cell.z, 2.0f);
}

TEST_F(TerrainCharacterTest, GameActionsAreOwnedOncePerType)
{
    auto* c = standing(125, 125);
    GameAction* move = c->getOrCreateGameAction(37, "Move");
    // A second request for a type returns the existing action, and the new name is ignored.
    EXPECT_EQ(c->getOrCreateGameAction(37, "Other"), move);
    EXPECT_EQ(move->name, "Move");
    EXPECT_EQ(move->owner, c);
    EXPECT_EQ(move->ownerId, c->objectId);
    EXPECT_EQ(move->ownerKind, 10);
    GameAction* follow = c->getOrCreateGameAction(38, "");
    EXPECT_EQ(c->findGameAction(38), follow);
    EXPECT_TRUE(c->hasGameAction(follow));

    // Has the type of an owned action but is another object: hasGameAction compares identity,
    // hasGameActionOfType only the type.
    GameAction stranger(37);
    EXPECT_FALSE(c->hasGameAction(&stranger));
    EXPECT_TRUE(c->hasGameActionOfType(&stranger));
    c->removeGameActions(37);
    EXPECT_EQ(c->findGameAction(37), nullptr);
    EXPECT_FALSE(c->hasGameActionOfType(&stranger));
    EXPECT_EQ(c->gameActions.size(), 1u);
}

// The same record is sent twice because type 36 is a toggle: the first shows the marker under the
// child name "1", the second takes it away. The icon container exists only while it holds
// something.
TEST_F(TerrainCharacterTest, TheBaseHandlesOnlyTheMarkerToggle)
{
    auto* c = standing(125, 125);
    TurnActionRecord record{};
    record.actionType = 36;
    EXPECT_TRUE(c->doGameAction(record));
    EXPECT_TRUE(c->markerShown);
    ASSERT_NE(c->statusIcons, nullptr);
    EXPECT_NE(c->statusIcons->getChildByName("1"), nullptr);
    EXPECT_TRUE(c->doGameAction(record));
    EXPECT_FALSE(c->markerShown);
    EXPECT_EQ(c->statusIcons, nullptr) << "the last icon gone, the container goes";

    for (int type : {7, 9, 10, 37}) {
        record.actionType = type;
        EXPECT_FALSE(c->doGameAction(record)) << type;
    }
    // The record still carries type 37 from the last pass of the loop, so the base class also
    // turns down that action when it is aimed at a character, a block or a face.
    EXPECT_FALSE(c->doGameActionOnCharacter(record, c));
    EXPECT_FALSE(c->doGameActionOnBlock(record, terrain->getBlockAt(1, 1, 1)));
    EXPECT_FALSE(c->doBuildAction(record, topFace(*terrain, 1, 1, 1)));
}

TEST_F(TerrainCharacterTest, IconsThreeToSevenShareOneSlot)
{
    auto* c = standing(125, 125);
    // Showing maps 3 to 7 to the child name "3", so 5 replaces 6 instead of joining it. Hiding
    // does no such mapping, so the shared icon goes only when 3 is asked for.
    c->showStatusIcon(6, 255, 255, 255);
    c->showStatusIcon(5, 255, 255, 255);
    ASSERT_NE(c->statusIcons, nullptr);
    EXPECT_EQ(c->statusIcons->getNumChildren(), 1);
    EXPECT_NE(c->statusIcons->getChildByName("3"), nullptr);
    c->hideStatusIcon(5);
    EXPECT_EQ(c->statusIcons->getNumChildren(), 1) << "hiding uses the raw number: no child named 5";
    c->showStatusIcon(9, 136, 238, 0);
    EXPECT_EQ(c->statusIcons->getNumChildren(), 2);
    c->hideStatusIcon(3);
    c->hideStatusIcon(9);
    EXPECT_EQ(c->statusIcons, nullptr);

    TerrainCharacter lone;
    EXPECT_EQ(lone.showStatusIcon(1, 255, 255, 255), nullptr) << "no terrain, no icons";
}

TEST_F(TerrainCharacterTest, EquipmentModelsBindToBodyPointsAndDetachByNameAndPoint)
{
    auto* c = standing(125, 125);
    TerrainModel* vest = c->attachEquipmentModel("vest.vqb2", 3);
    TerrainModel* hat = c->attachEquipmentModel("hat.vqb2", 1);
    // Same file as the vest but with a placement that has no body point, to show that detaching
    // looks at the point as well as the name.
    TerrainModel* loose = c->attachEquipmentModel("vest.vqb2", 9);
    EXPECT_EQ(c->getAttachmentPointName(vest), "body");
    EXPECT_EQ(c->getAttachmentPointName(hat), "head");
    EXPECT_EQ(c->getAttachmentPointName(loose), "") << "other placements are plain children";
    EXPECT_EQ(loose->getParent(), c);
    ASSERT_EQ(c->equipmentModels.size(), 3u);

    c->detachEquipmentModel("vest.vqb2", 2);
    EXPECT_EQ(c->equipmentModels.size(), 2u) << "placements 2 and 3 share the body point";
    // A detached model is only marked as released at this point, so it can still be asked.
    EXPECT_TRUE(vest->isReleased());
    c->detachEquipmentModel("hat.vqb2", 4);
    EXPECT_FALSE(hat->isReleased()) << "the legs are another point";
    // Placement 0, like 9, names no body point, so it matches the loose model.
    c->detachEquipmentModel("vest.vqb2", 0);
    EXPECT_TRUE(loose->isReleased());
    EXPECT_EQ(c->equipmentModels, std::list<TerrainModel*>{hat});
}

TEST_F(TerrainCharacterTest, TheCatalogueEntrysModificationsAddToTheCharacter)
{
    rebuildBuildableObjectTemplates();
    // The entries for player 0 must exist before one can be looked up, and they are made once the
    // templates have been rebuilt.
    createBuildableObjects(0);
    BuildableObject* entry = getBuildableObject(300, 0);
    ASSERT_NE(entry, nullptr);
    // The totals are written directly, so the test needs no real modifications to add up.
    BuildableObjectModification& totals = *entry->modificationTotals;
    totals.hpBonus = 5;
    totals.regen = 2;
    totals.moveSpeedBonus = 0.5f;
    totals.armorBonus = 0.1f;
    totals.meleeArmorBonus = 0.2f;
    totals.rangedArmorBonus = 0.3f;
    totals.speedAdjustment = -0.25f;

    auto* c = standing(125, 125);
    c->objectType = 300;
    c->playerNumber = 0;
    c->modelScale = 1.5f;
    c->maxHp = c->hp = 10.0f;
    // The bonus of 5 goes to both maximum and current health, 10 + 5 = 15, so a character at full
    // health stays full.
    c->applyCatalogueObject();
    EXPECT_FLOAT_EQ(c->scaleY, 1.5f);
    EXPECT_FLOAT_EQ(c->maxHp, 15.0f);
    EXPECT_FLOAT_EQ(c->hp, 15.0f);
    EXPECT_EQ(c->regenAmount, 2);
    EXPECT_FLOAT_EQ(c->moveSpeedBonus, 0.5f);
    EXPECT_FLOAT_EQ(c->armor, 0.1f);
    EXPECT_FLOAT_EQ(c->meleeArmor, 0.2f);
    EXPECT_FLOAT_EQ(c->rangedArmor, 0.3f);
    EXPECT_FLOAT_EQ(c->speedModifier, -0.25f);

    // No entry has this type, so health keeps its starting value of 10.
    auto* unknown = standing(175, 175);
    unknown->objectType = 99999;
    unknown->modelScale = 2.0f;
    unknown->applyCatalogueObject();
    EXPECT_FLOAT_EQ(unknown->scaleX, 2.0f) << "the scale is set even without an entry";
    EXPECT_FLOAT_EQ(unknown->maxHp, 10.0f);
    // The catalogue is shared by the whole process and TearDown does not empty it, so the changed
    // entry is removed here.
    BuildableObjectCatalogue::get().destroyAll();
}

} // namespace
