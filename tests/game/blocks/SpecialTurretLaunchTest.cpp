/*
 * Tests two kinds of special turret on flat worlds: a launcher that sends one vertical missile at
 * a tapped block, and lamps that light the cell they point at. The tests aim them with tap records
 * on block faces and then call updateTurn() directly, one call for each turn. Refusals and delayed
 * orders are read from the recorded alerts. Cells are 50 units wide, so the centre of cell n lies
 * at n x 50 + 25, and the expected points follow from that.
 */
#include <cstring>

#include "SpecialTurretTestWorld.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/ICBMTurretBlock.h"
#include "game/blocks/Projectile.h"
#include "game/blocks/TargetLightBlock.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameAction.h"
#include "game/world/TerrainLight.h"

namespace {

constexpr int kNuke = 67;
// The alerts are compared word for word, so a change to the game's wording has to be made here
// too.
constexpr const char* kBlockInTheWay =
    "A block is in the way! There can't be any blocks above this one when launching a missile.";
constexpr const char* kNeedsReload = "This turret needs to be reloaded before it can attack again.";
constexpr const char* kWhenPowered = "This turret will attack once it is powered.";

} // namespace

// ---- nuke --------------------------------------------------------------------

class NukeTest : public SpecialTurretTest {
protected:
    void SetUp() override
    {
        SpecialTurretTest::SetUp();
        flatWorld(12, 8, 12);
        nuke = turret<ICBMTurretBlock>(kNuke, 1, 1, 1);
        ASSERT_NE(nuke, nullptr);
        aimed = world->getBlockAt(9, 0, 8);
        ASSERT_NE(aimed, nullptr);
    }

    void TearDown() override
    {
        // Missiles launched by a test may still be in flight when it ends, so they are released
        // while the world still stands.
        for (WeaponProjectile* p : activeProjectiles())
            p->release(1);
        SpecialTurretTest::TearDown();
    }

    // Taps the top of the ground block at (9, 0, 8). True means that the order was accepted;
    // without power the launch itself comes later.
    bool tap()
    {
        return nuke->doFaceTargetAction(targetAction(aimed, FaceTop), aimed->getFace(FaceTop));
    }

    // The projectiles this nuke launched.
    std::vector<WeaponProjectile*> launched() const
    {
        std::vector<WeaponProjectile*> out;
        for (WeaponProjectile* p : activeProjectiles())
            if (p->launcherId == nuke->objectId)
                out.push_back(p);
        return out;
    }

    ICBMTurretBlock* nuke = nullptr;
    Block* aimed = nullptr;
};

TEST_F(NukeTest, LoadedOnTheFloorWithItsMissileAndActions)
{
    EXPECT_FLOAT_EQ(nuke->maxHp, 150.0f);
    EXPECT_EQ(nuke->magazineSize, 1);
    // It is built with its single round in place, so the first launch needs no reload.
    EXPECT_EQ(nuke->roundsLeft, 1);
    EXPECT_EQ(nuke->getAmmo(), 1);
    EXPECT_FALSE(nuke->checksLineOfSight);
    EXPECT_FALSE(nuke->turnsY);
    EXPECT_EQ(nuke->attackSound, "turret_icbm.wav");
    ASSERT_NE(nuke->reloadCost, nullptr);
    EXPECT_EQ(nuke->reloadCost->get("gold"), 150);
    EXPECT_NE(nuke->model, nullptr);
    EXPECT_NE(nuke->missileModel, nullptr) << "the missile shows on the launcher";
    EXPECT_EQ(nuke->faces[FaceBottom]->attachLevel, 3);
    EXPECT_EQ(nuke->faces[FacePlusZ]->attachLevel, 0);
    EXPECT_EQ(nuke->getMountFace(), 0);
    GameAction* target = nuke->findAction(TurretBlock::kTargetAction);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->target1, 1) << "aimed at a block area";
    EXPECT_EQ(target->target2, -1);
    EXPECT_NE(nuke->findAction(TurretBlock::kReloadAction), nullptr);
}

// A block anywhere above refuses the launch; once it is gone the next tap
// launches a vertical missile at the tapped block's centre.
TEST_F(NukeTest, ABlockAboveRefusesTheLaunchUntilItIsGone)
{
    // Row 6 is five rows above the launcher, so the whole column is checked and not just the next
    // cell.
    handbuilt::put(*world, handbuilt::kBuilding, 1, 6, 1);
    EXPECT_FALSE(tap());
    EXPECT_EQ(alerts.messages, (std::vector<std::string>{kBlockInTheWay}));
    EXPECT_EQ(nuke->stateCode, TurretBlock::kStateIdle);
    // A negative x means that no target is set. The refused tap leaves no order behind that could
    // go off once the column is free.
    EXPECT_LT(nuke->launchTarget.x, 0.0f);
    EXPECT_EQ(nuke->roundsLeft, 1);
    EXPECT_TRUE(launched().empty());

    world->removeBlockAt(1, 6, 1);
    EXPECT_TRUE(tap());
    const std::vector<WeaponProjectile*> missiles = launched();
    ASSERT_EQ(missiles.size(), 1u);
    EXPECT_EQ(missiles[0]->kind, ProjectileNuke);
    // The point is the centre of the tapped block itself, (475, 25, 425). The lamps further down
    // aim at the cell in front of the tapped face instead.
    EXPECT_FLOAT_EQ(missiles[0]->targetPoint.x, 9 * 50.0f + 25.0f);
    EXPECT_FLOAT_EQ(missiles[0]->targetPoint.y, 25.0f);
    EXPECT_FLOAT_EQ(missiles[0]->targetPoint.z, 8 * 50.0f + 25.0f);
    EXPECT_EQ(nuke->roundsLeft, 0);
    EXPECT_EQ(nuke->missileModel, nullptr) << "the missile left with the projectile";
    ASSERT_NE(missiles[0]->model, nullptr);
    EXPECT_EQ(missiles[0]->model->getParent(), missiles[0]) << "and flies as its body";
    // With power the launch happens inside the tap, so the nuke is idle and without a target again
    // before any turn has run.
    EXPECT_EQ(nuke->stateCode, TurretBlock::kStateIdle);
    EXPECT_LT(nuke->launchTarget.x, 0.0f);
}

// Unpowered, the tap is taken and the launch waits; the first turn with
// power sends it.
TEST_F(NukeTest, AnUnpoweredLaunchGoesInTheFirstTurnWithPower)
{
    setPowered(nuke, false);
    EXPECT_TRUE(tap());
    EXPECT_EQ(alerts.messages, (std::vector<std::string>{kWhenPowered}));
    EXPECT_EQ(nuke->stateCode, TurretBlock::kStateAttacking);
    // Waiting for power must neither launch nor use up the round, and the order has to last
    // through these turns.
    for (int i = 0; i < 5; ++i)
        nuke->updateTurn();
    EXPECT_TRUE(launched().empty());
    EXPECT_EQ(nuke->roundsLeft, 1);

    setPowered(nuke, true);
    nuke->updateTurn();
    EXPECT_EQ(launched().size(), 1u);
    EXPECT_EQ(nuke->roundsLeft, 0);
    EXPECT_EQ(nuke->stateCode, TurretBlock::kStateIdle);
}

// Empty, it refuses taps until reloaded; the reload shows a new missile.
TEST_F(NukeTest, AfterALaunchItWaitsForAReload)
{
    ASSERT_TRUE(tap());
    EXPECT_TRUE(nuke->needsReload());
    EXPECT_FALSE(tap());
    EXPECT_EQ(alerts.messages, (std::vector<std::string>{kNeedsReload}));
    EXPECT_EQ(launched().size(), 1u);
    EXPECT_EQ(nuke->missileModel, nullptr);

    // The Reload action costs 150 gold.
    registerCurrency("gold", "Gold", "", "", 0, 100000);
    // One gold short of the price. The refused reload must leave the amount and the empty launcher
    // as they were.
    setCurrencyAmount("gold", 149, 0);
    TurnActionRecord reload;
    reload.actionType = ActionReload;
    reload.playerNumber = 0;
    EXPECT_FALSE(nuke->doGameAction(reload));
    EXPECT_EQ(alerts.messages.back(), "You don't have enough resources to reload this turret.");
    EXPECT_EQ(getCurrencyAmount("gold", 0), 149);
    EXPECT_EQ(nuke->missileModel, nullptr);
    setCurrencyAmount("gold", 200, 0);
    EXPECT_TRUE(nuke->doGameAction(reload));
    EXPECT_EQ(getCurrencyAmount("gold", 0), 50);
    // The currencies are global and would otherwise still be there for later tests.
    clearCurrencies();
    EXPECT_EQ(nuke->roundsLeft, 1);
    EXPECT_NE(nuke->missileModel, nullptr);
    // No turn has run since the first launch, so the cool-down is cancelled to let the second tap
    // launch at once.
    nuke->weapon->cancelCoolDown();
    EXPECT_TRUE(tap());
    EXPECT_EQ(launched().size(), 2u);
}

TEST_F(NukeTest, NeverPicksATargetAndOtherActionsAreNotHandled)
{
    character(300.0f, 51.0f, 300.0f);
    nuke->updateTarget();
    EXPECT_EQ(nuke->target, nullptr);
    TurnActionRecord other = targetAction(aimed, FaceTop);
    // Only the action type differs from a valid tap, so the refusal can come from nothing else.
    other.actionType = ActionRepair;
    EXPECT_FALSE(nuke->doFaceTargetAction(other, aimed->getFace(FaceTop)));
    EXPECT_EQ(nuke->stateCode, TurretBlock::kStateIdle);
}

// ---- lamps -------------------------------------------------------------------

class LampTest : public SpecialTurretTest {
protected:
    void SetUp() override
    {
        SpecialTurretTest::SetUp();
        // Long and narrow: 24 cells along x leave room for a point beyond the lamp's range of 800
        // units.
        flatWorld(24, 8, 4);
    }

    TargetLightBlock* lamp(int type)
    {
        TargetLightBlock* l = turret<TargetLightBlock>(type, 1, 1, 1);
        EXPECT_NE(l, nullptr);
        return l;
    }

    // Tapping the top of a block aims at the cell above it, so (5, 0, 1) stands for cell (5, 1,
    // 1).
    bool aimAtTopOf(TargetLightBlock* l, int x, int y, int z)
    {
        Block* ground = world->getBlockAt(x, y, z);
        return l->doFaceTargetAction(targetAction(ground, FaceTop), ground->getFace(FaceTop));
    }

    // A wall the beam sees: its faces carry quads.
    Block* wall(int x, int y, int z)
    {
        Block* block = handbuilt::put(*world, handbuilt::kBuilding, x, y, z);
        for (int i = 0; i < 6; ++i)
            block->getFace(i)->geometryIndex = i;
        return block;
    }

    static void run(TargetLightBlock* l, int n)
    {
        for (int i = 0; i < n; ++i)
            l->updateTurn();
    }

    static CellCoords litCell(const TargetLightBlock* l) { return l->terrainLight->cell; }
};

TEST_F(LampTest, ConstructionSettingsByType)
{
    struct Case {
        int type;
        float lightRadius;
        int ownerValue;
    };
    for (const Case& c : {Case{76, 350.0f, -2}, Case{77, 100.0f, -4}}) {
        SCOPED_TRACE(c.type);
        // Gives x = 1 for type 76 and x = 2 for type 77, so both lamps can stand in the same
        // world.
        TargetLightBlock* l = turret<TargetLightBlock>(c.type, 1 + c.type - 76, 1, 2);
        ASSERT_NE(l, nullptr);
        EXPECT_FLOAT_EQ(l->maxHp, 30.0f);
        EXPECT_FLOAT_EQ(l->xAngleRate, 4.0f);
        EXPECT_FLOAT_EQ(l->xAngleLimit, 40.0f);
        EXPECT_TRUE(l->seesInDark);
        EXPECT_EQ(l->checkPeriod, 30);
        ASSERT_NE(l->terrainLight, nullptr);
        EXPECT_FLOAT_EQ(l->terrainLight->radius, c.lightRadius);
        EXPECT_EQ(l->terrainLight->ownerValue, c.ownerValue);
        EXPECT_EQ(l->terrainLight->intensity, 0);
        EXPECT_NE(l->beamModel, nullptr);
        GameAction* target = l->findAction(TurretBlock::kTargetAction);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->target1, c.type == 76 ? 1 : 3) << "block area for the Spotlight, an enemy for the other";
    }
}

// The tapped face names the cell in front of it; too far or too steep is refused.
TEST_F(LampTest, SpotlightAimRefusals)
{
    TargetLightBlock* l = lamp(TargetLightBlock::kSpotlightType);
    // From x = 1 to x = 19 is 18 cells of 50 units.
    EXPECT_FALSE(aimAtTopOf(l, 19, 0, 1)) << "900 units away, range 800";
    // Its bottom face names cell (2, 4, 1), one cell across and three up from the lamp. The
    // arctangent of 3 is about 71.6 degrees, well over the limit of 40.
    Block* high = handbuilt::put(*world, handbuilt::kBuilding, 2, 5, 1);
    EXPECT_FALSE(l->doFaceTargetAction(targetAction(high, FaceBottom), high->getFace(FaceBottom)))
        << "the cell under it lies about 72 degrees up";
    EXPECT_EQ(alerts.messages, (std::vector<std::string>{"This light can't shine that far.",
                                                         "This light can't be angled to shine there."}));
    EXPECT_LT(l->beamPoint.x, 0.0f);

    setPowered(l, false);
    EXPECT_TRUE(aimAtTopOf(l, 5, 0, 1));
    EXPECT_EQ(alerts.messages.back(), "This light will shine here once it is powered.");
    EXPECT_FLOAT_EQ(l->beamPoint.x, 275.0f);
    EXPECT_FLOAT_EQ(l->beamPoint.y, 75.0f);
    // With the counter already at the period, the first turn with power checks the beam at once
    // instead of up to 30 turns later.
    EXPECT_EQ(l->checkCounter, l->checkPeriod);
    run(l, 60);
    EXPECT_EQ(l->terrainLight->intensity, 0) << "dark while unpowered";
}

// Powered and turned toward its point, the Spotlight lights that cell; through
// a wall it lights the cell in front of the wall's face, checked once a second.
TEST_F(LampTest, SpotlightLightsItsCellOrTheFirstObstacle)
{
    TargetLightBlock* l = lamp(TargetLightBlock::kSpotlightType);
    // The wall stands at x = 3, between the lamp at 1 and the aimed cell at 5.
    Block* obstacle = wall(3, 1, 1);
    ASSERT_TRUE(aimAtTopOf(l, 5, 0, 1));
    run(l, 1);
    EXPECT_EQ(l->checkCounter, 0) << "the first turn checks the beam";
    // litPoint is where the beam ends, while beamPoint stays where the player aimed. That lets the
    // light move on by itself when the wall goes.
    EXPECT_FLOAT_EQ(l->litPoint.x, 2 * 50.0f + 25.0f) << "in front of the wall's -x face";
    EXPECT_FLOAT_EQ(l->litPoint.y, 75.0f);
    run(l, 59);
    EXPECT_TRUE(l->isShining());
    EXPECT_FLOAT_EQ(litCell(l).x, 2.0f);
    EXPECT_FLOAT_EQ(litCell(l).y, 1.0f);
    EXPECT_FLOAT_EQ(litCell(l).z, 1.0f);
    EXPECT_NEAR(l->currentYAngle, l->wantedYAngle, 5.0f);

    // The next check comes 30 turns after the last one.
    world->removeBlock(obstacle);
    // Removal only queues the block; this call deletes it, and obstacle must not be used
    // afterwards.
    deleteQueuedBlocks();
    // The turns left until the counter reaches the period. Up to the last of them the lamp still
    // lights cell 2, although the wall is gone.
    const int toNextCheck = l->checkPeriod - l->checkCounter;
    run(l, toNextCheck - 1);
    EXPECT_FLOAT_EQ(litCell(l).x, 2.0f);
    run(l, 1);
    EXPECT_FLOAT_EQ(litCell(l).x, 5.0f);
    EXPECT_TRUE(l->isShining());

    // Power gone: dark, and the lamp stops turning.
    setPowered(l, false);
    const float y = l->currentYAngle;
    run(l, 5);
    EXPECT_FALSE(l->isShining());
    EXPECT_EQ(l->terrainLight->intensity, 0);
    EXPECT_FLOAT_EQ(l->currentYAngle, y);
    EXPECT_EQ(l->stateCode, TurretBlock::kStateIdle);
}

TEST_F(LampTest, SpotlightAimSurvivesTheSaveRecord)
{
    TargetLightBlock* l = lamp(TargetLightBlock::kSpotlightType);
    ASSERT_TRUE(aimAtTopOf(l, 5, 0, 2));
    uint8_t record[Block::kSaveRecordSize] = {};
    l->writeSaveRecord(record);
    // The record holds cell numbers, not units: three 16-bit values from byte 26 on, low byte
    // first. Here they are (5, 1, 2), the cell above the tapped block.
    EXPECT_EQ(record[26] | (record[27] << 8), 5);
    EXPECT_EQ(record[28] | (record[29] << 8), 1);
    EXPECT_EQ(record[30] | (record[31] << 8), 2);

    TargetLightBlock* copy = turret<TargetLightBlock>(TargetLightBlock::kSpotlightType, 3, 1, 3);
    ASSERT_NE(copy, nullptr);
    // Set to zero so that the check below can pass only if the load itself fills the counter.
    copy->checkCounter = 0;
    copy->readSaveRecord(record);
    EXPECT_FLOAT_EQ(copy->beamPoint.x, 275.0f);
    EXPECT_FLOAT_EQ(copy->beamPoint.y, 75.0f);
    EXPECT_FLOAT_EQ(copy->beamPoint.z, 125.0f);
    // Until the beam is checked, the loaded lamp takes the aimed point as its lit point.
    EXPECT_FLOAT_EQ(copy->litPoint.z, 125.0f);
    EXPECT_EQ(copy->checkCounter, copy->checkPeriod);
    EXPECT_EQ(copy->roundsLeft, 0);

    // Not aimed: every coordinate is saved as -1 and none is read back.
    TargetLightBlock* idle = turret<TargetLightBlock>(TargetLightBlock::kSpotlightType, 5, 1, 3);
    ASSERT_NE(idle, nullptr);
    // Cleared first, so each 0xFF found below must have been written by the idle lamp. As a 16-bit
    // number, -1 is two such bytes.
    std::memset(record, 0, sizeof record);
    idle->writeSaveRecord(record);
    for (int i = 26; i < 32; ++i)
        EXPECT_EQ(record[i], 0xFF) << i;
    // Drops the earlier aim, because a record of -1 leaves the point untouched and the old one
    // would still be there.
    copy->beamPoint = {-1.0f, -1.0f, -1.0f};
    copy->readSaveRecord(record);
    EXPECT_LT(copy->beamPoint.x, 0.0f);
}

// The Target Light follows an enemy only in an attack; it never fires.
TEST_F(LampTest, TargetLightFollowsAnEnemyOnlyDuringAnAttack)
{
    TargetLightBlock* l = lamp(TargetLightBlock::kTargetLightType);
    TerrainCharacter* enemy = character(6 * 50.0f + 25.0f, 51.0f, 75.0f);
    gameState.gamePhase = 3;
    // 90 turns are three check periods, ample time to find the enemy if the phase allowed it.
    run(l, 90);
    EXPECT_EQ(l->target, nullptr);
    EXPECT_FALSE(l->isShining());
    EXPECT_EQ(l->stateCode, TurretBlock::kStateIdle);

    // Phase 5 counts as an attack and phase 3 does not. Nothing else changes between the two runs.
    gameState.gamePhase = 5;
    run(l, 90);
    EXPECT_EQ(l->target, enemy);
    EXPECT_TRUE(l->isShining());
    EXPECT_FLOAT_EQ(litCell(l).x, 6.0f);
    EXPECT_FLOAT_EQ(litCell(l).y, 1.0f);
    EXPECT_FLOAT_EQ(enemy->hp, 1000.0f) << "a lamp never attacks";

    // Its light leaves the world with it.
    TerrainLight* light = l->terrainLight;
    ASSERT_NE(light, nullptr);
    world->removeBlock(l);
    // The lamp can still be read here because the removed block is only queued until
    // deleteQueuedBlocks() runs.
    EXPECT_EQ(l->terrainLight, nullptr);
    // The old pointer is only compared, not followed, since the light itself may be gone by now.
    EXPECT_EQ(std::count(world->lights.begin(), world->lights.end(), light), 0);
}
