/*
 * Hits, kills and revives player characters and checks what changes on them and what this device
 * shows, plays and logs. Player 1 is the local owner and player 2 someone else, so many tests run
 * the same blow on both to separate game state from feedback. Damage enters through takeDamageFrom
 * with a weapon, or null for an enemy, and a direction; turns() then moves time on, thirty turns
 * to a second, until a revival is due. Recorded effects are pairs of a kind and a strength: 0 red,
 * 1 green, 2 the low-health vignette, 3 white.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "PlayerStateTestWorld.h"
#include "game/effects/BloodEffects.h"
#include "game/effects/SharedEffects.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

using namespace playertest;
using P = TerrainPlayerCharacter;
using Effects = std::vector<std::pair<int32_t, float>>;

// The block id that spawnBlockAt places; its kind is asserted there, so a change in the block
// table fails early.
constexpr int32_t kSpawnBlock = 90;

class PlayerDamageTest : public PlayerWorld {
protected:
    void TearDown() override
    {
        // The weapons are kept until the test is over, since a hit needs its weapon to say who
        // owned it, and are released before the world goes.
        for (GameWeapon* w : weapons)
            w->release(1);
        PlayerWorld::TearDown();
    }

    // A weapon of player `owner` (-1 for an enemy's) without status rolls or push.
    GameWeapon* weaponOf(int32_t owner)
    {
        auto* w = new GameWeapon();
        w->ownerPlayer = owner;
        weapons.push_back(w);
        return w;
    }

    // A player spawn pad, on the terrain's list of spawn blocks.
    void spawnBlockAt(int32_t x, int32_t y, int32_t z)
    {
        Block* block = handbuilt::put(*terrain, kSpawnBlock, x, y, z);
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->getKind(), BlockKindSpawn);
        // Placing the block does not suffice here: revival looks for spawn points on the terrain's
        // list, so the block is entered by hand.
        terrain->registerBlockLists(block);
    }

    std::vector<GameWeapon*> weapons;
};

TEST_F(PlayerDamageTest, TheOwnerFeelsEachHitAndTheSheltered)
{
    struct Case {
        const char* what;
        bool invulnerable;
        float damage, factor;
        Effects effects;
        float hpLost;
    };
    // The strength is a twentieth of the damage: 30 gives 1.5. A sheltered hit uses the full 30
    // although no hp is lost. In the last case 1.5 x 0.5 = 0.75 is taken from the hp but stays
    // under the 1 hp that shows an effect.
    const Case cases[] = {
        {"a plain hit flashes red by the loss", false, 30.0f, 1.0f, {{0, 1.5f}}, 30.0f},
        {"a sheltered one flashes green by the hit", true, 30.0f, 1.0f, {{1, 1.5f}}, 0.0f},
        {"under 1 hp after the damage factor shows nothing", false, 1.5f, 0.5f, {}, 0.75f},
    };
    for (const Case& c : cases) {
        P* p = player(1, 3, 3);
        p->invulnerableCount = c.invulnerable ? 1 : 0;
        p->damageTakenFactor = c.factor;
        controls->effects.clear();
        p->takeDamageFrom(nullptr, c.damage, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(controls->effects, c.effects) << c.what;
        EXPECT_FLOAT_EQ(200.0f - p->hp, c.hpLost) << c.what;
        EXPECT_EQ(anyPlaying("player_hurt", 2), !c.invulnerable && !c.effects.empty()) << c.what;
        // Either of the two cries may have been played, so both are stopped; one left over would
        // be heard by the next case.
        stopSound("player_hurt1.wav");
        stopSound("player_hurt2.wav");
        EXPECT_EQ(p->lastAttackerPlayer, -1) << c.what;
    }

    // Another player's character gives this device no feedback.
    P* other = player(2, 5, 5);
    controls->effects.clear();
    other->takeDamageFrom(nullptr, 30.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(controls->effects.empty());
    EXPECT_FALSE(anyPlaying("player_hurt", 2));
}

TEST_F(PlayerDamageTest, OnlyAPlainHitOnTheOwnersCharacterShakesTheWorldsCamera)
{
    FakeGraphics fake;
    auto* world = new Layer3D();
    world->addChild(terrain);
    Camera* camera = world->getCamera();
    ASSERT_NE(camera, nullptr);
    struct Case {
        const char* what;
        int32_t number;
        bool invulnerable;
        bool shakes;
    };
    for (const Case c : {Case{"the owner's", 1, false, true}, Case{"sheltered", 1, true, false},
                         Case{"another player's", 2, false, false}}) {
        P* p = player(c.number, 3, 3);
        p->invulnerableCount = c.invulnerable ? 1 : 0;
        p->takeDamageFrom(nullptr, 30.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(camera->isShaking(), c.shakes) << c.what;
        if (camera->isShaking()) {
            EXPECT_EQ(camera->getShakeStepCount(), 5);
            EXPECT_FLOAT_EQ(camera->getShakeDuration(), 0.4f);
        }
        // The terrain is taken out before the layer is deleted, because the fixture still needs
        // it. Each case gets a new layer and camera, so a shake from the one before cannot be
        // mistaken for its own.
        world->removeChild(terrain);
        delete world;
        world = new Layer3D();
        world->addChild(terrain);
        camera = world->getCamera();
    }
    world->removeChild(terrain);
    delete world;
}

TEST_F(PlayerDamageTest, TheHurtCryComesOnceASecondAndEveryHitFlashes)
{
    P* p = player(1, 3, 3);
    p->takeDamageFrom(nullptr, 10.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(anyPlaying("player_hurt", 2));
    stopSound("player_hurt1.wav");
    stopSound("player_hurt2.wav");
    // Fifteen turns are half a second, too soon for another cry though the hit still flashes. The
    // 16 turns further down bring the total to 31, just past the full second.
    turns(p, 15);
    p->takeDamageFrom(nullptr, 10.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(anyPlaying("player_hurt", 2)) << "half a second later";
    EXPECT_EQ(controls->effects, (Effects{{0, 0.5f}, {0, 0.5f}}));
    turns(p, 16);
    p->takeDamageFrom(nullptr, 10.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(anyPlaying("player_hurt", 2)) << "after a second";
}

TEST_F(PlayerDamageTest, FallingBelowTheThresholdWarnsOnceAndHealingAboveItLiftsTheWarning)
{
    // Tutorials are offered only outside multiplayer games.
    setGameNetwork(nullptr);
    playersList.resize(1);
    P* p = player(1, 3, 3);
    // 60 - 20 = 40 falls below the threshold of 50, so the vignette comes on with 0.65 after the
    // red flash of 20 / 20 = 1.
    p->hp = 60.0f;
    p->takeDamageFrom(nullptr, 20.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(controls->effects, (Effects{{0, 1.0f}, {2, 0.65f}}));
    EXPECT_TRUE(profileSettings().tutorials[30]);

    controls->effects.clear();
    // The first 5 hp lead to 45 and send nothing. The next 5 reach exactly 50, which already lifts
    // the warning with a strength of 0.
    p->heal(5.0f);
    EXPECT_TRUE(controls->effects.empty()) << "45 is still below 50";
    p->heal(5.0f);
    EXPECT_EQ(controls->effects, (Effects{{2, 0.0f}})) << "50 is not below the threshold";
}

TEST_F(PlayerDamageTest, AHeldRiotShieldFacingTheHitLetsAFewHundredthsThrough)
{
    CharacterEquipmentObject* shield = createEquipmentObject(221);
    ASSERT_NE(shield, nullptr);
    P* p = player(1, 3, 3);
    shield->holder = p;
    p->slots[4] = shield;

    // Looking along -z: a hit travelling along +z comes from the front.
    p->takeDamageFrom(nullptr, 100.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(p->hp, 100.0f) << "in a slot but not in the hand";
    // Only the selected shield protects. From the front 40 becomes 40 x 0.05 = 2, so 100 hp drop
    // to 98; from behind the full 40 leaves 58.
    p->selectedObject = shield;
    p->takeDamageFrom(nullptr, 40.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(p->hp, 98.0f);
    p->takeDamageFrom(nullptr, 40.0f, 0.0f, 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(p->hp, 58.0f) << "from behind";

    // The links between character and shield are cut on both sides before the release, so the
    // teardown meets no pointer to a freed object.
    p->selectedObject = nullptr;
    p->slots[4] = nullptr;
    shield->holder = nullptr;
    shield->release(1);
}

TEST_F(PlayerDamageTest, APlayerIsStunnedAndSlowedForHalfAsLong)
{
    P* p = player(1, 3, 3);
    p->stun(4.0f);
    p->slow(3.0f);
    EXPECT_FLOAT_EQ(p->stunTimer, 2.0f);
    EXPECT_FLOAT_EQ(p->slowTimer, 1.5f);
}

TEST_F(PlayerDamageTest, EveryHitIsTracedBeforeAndAfterTheBaseDamage)
{
    P* p = player(2, 3, 3);
    p->characterLevel = 3;
    // Emptied just before the hit, so front() is the line written before the damage and back() the
    // one after it. Lines from the base damage may stand in between.
    clearSyncLog();
    p->takeDamageFrom(nullptr, 12.5f, 1.0f, 0.0f, -1.0f);
    const std::vector<std::string> lines = getSyncLog();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "player 2 (level 3) take damage: 12.500000, from 1.000000 0.000000 -1.000000, hp: 200.000000");
    EXPECT_EQ(lines.back(),
              "player 2 (level 3) took damage: 12.500000, from 1.000000 0.000000 -1.000000, hp: 187.500000, dead? 0");
}

TEST_F(PlayerDamageTest, DeathMessagesNameTheKillerOnlyInBattleAndEachDeviceSeesItsOwnLine)
{
    struct Case {
        int32_t victim;
        int32_t killer; // -1: an enemy
        int32_t phase;
        float delay;
        std::vector<std::string> messages;
        bool alert;
    };
    // The 500 damage always exceeds the 200 hp. The victim's own device says "You"; the others get
    // the name and the alert sound. Killer 7 is in no player list, so the death is told as if an
    // enemy had caused it. In the build phase nothing is announced, yet the character still goes
    // to the barracks.
    const Case cases[] = {
        {1, -1, GamePhaseBattle, 60.0f, {"You died!"}, false},
        {1, 2, GamePhaseBattle, 60.0f, {"You were killed by Bravo"}, false},
        {2, -1, GamePhaseBattle, 60.0f, {"Bravo has died!"}, true},
        {2, 1, GamePhaseBattle, 0.0f, {"Bravo was killed by Alpha"}, true},
        {2, 7, GamePhaseBattle, 0.0f, {"Bravo has died!"}, true}, // no such player
        {1, 2, GamePhaseBuild, 60.0f, {}, false},
    };
    for (const Case& c : cases) {
        gameState.gamePhase = c.phase;
        gameState.respawnDelay = c.delay;
        top.messages.clear();
        P* p = player(c.victim, 3, 3);
        p->takeDamageFrom(c.killer < 0 ? nullptr : weaponOf(c.killer), 500.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(p->dead);
        EXPECT_EQ(top.messages, c.messages) << c.victim << " by " << c.killer;
        EXPECT_EQ(isSoundPlaying("alert_player_death.wav"), c.alert) << c.victim << " by " << c.killer;
        stopSound("alert_player_death.wav");
        EXPECT_EQ(p->getPlayState(), P::kInBarracks);
        EXPECT_FLOAT_EQ(p->respawnTimer, c.delay);
        EXPECT_FALSE(p->targetable);
        // Cleared by the death, even where a player's weapon dealt the blow.
        EXPECT_EQ(p->lastAttackerPlayer, -1);
    }
}

TEST_F(PlayerDamageTest, AKillerWhoHasLeftTheGameIsStillNamed)
{
    gameState.gamePhase = GamePhaseBattle;
    gameState.respawnDelay = 60.0f;
    // The match goes on without Bravo (at the game's minimum of one it would end).
    network.minimumPlayers = 0;
    network.removeJoinedPlayer(2);
    // The list of joined players can no longer supply the name, so the message must get it from
    // somewhere that outlasts the player's leaving.
    ASSERT_EQ(network.getPlayerByNumber(2, false), nullptr);
    P* p = player(1, 3, 3);
    p->takeDamageFrom(weaponOf(2), 500.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(top.messages, std::vector<std::string>{"You were killed by Bravo"});
}

TEST_F(PlayerDamageTest, WithoutARespawnDelayTheDeadStayDeadUnannouncedWhereTheyFell)
{
    // The respawn delay is not set here; the timer of -1 below shows that no revival is scheduled.
    gameState.gamePhase = GamePhaseBattle;
    P* p = player(1, 3, 3);
    p->takeDamageFrom(nullptr, 500.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_TRUE(p->dead);
    EXPECT_TRUE(top.messages.empty());
    EXPECT_EQ(p->getPlayState(), P::kInWorld);
    EXPECT_FLOAT_EQ(p->respawnTimer, -1.0f);
    // Three seconds pass, enough for a short delay to run out if one had been started.
    turns(p, 90);
    EXPECT_TRUE(p->dead);

    // A second death is no death at all.
    const float deaths = getPlayerStat(1, "player_deaths");
    p->kill();
    EXPECT_FLOAT_EQ(getPlayerStat(1, "player_deaths"), deaths);
}

TEST_F(PlayerDamageTest, RevivalFollowsTheModesDelay)
{
    struct Case {
        int32_t mode;
        float delay;
        int32_t turnsToRevive; // -1: never
    };
    // A delay of 0 revives on the next turn, 60 seconds take 60 x 30 = 1800 turns, and a negative
    // delay never ends.
    const Case cases[] = {{GameModeArena, 0.0f, 1}, {GameModeCoOp, 60.0f, 1800}, {GameModeSurvival, -1.0f, -1}};
    for (const Case& c : cases) {
        gameState.gameMode = c.mode;
        gameState.gamePhase = GamePhaseBattle;
        gameState.respawnDelay = c.delay;
        P* p = player(2, 3, 3);
        p->takeDamageFrom(nullptr, 500.0f, 0.0f, 0.0f, 1.0f);
        int32_t n = 0;
        // The limit lies above the longest wait of 1800, so the case that never revives still ends
        // the loop.
        while (p->dead && n < 2000) {
            turns(p, 1);
            ++n;
        }
        if (c.turnsToRevive < 0) {
            EXPECT_TRUE(p->dead) << c.mode;
            continue;
        }
        EXPECT_NEAR(n, c.turnsToRevive, 1) << c.mode;
        EXPECT_FALSE(p->dead) << c.mode;
        EXPECT_TRUE(p->targetable) << c.mode;
        EXPECT_EQ(p->getPlayState(), P::kInWorld) << c.mode;
        EXPECT_FALSE(p->isImmobilized()) << c.mode;
    }
}

TEST_F(PlayerDamageTest, TheOwnersRevivalFlashesWhiteAndClearsTheCountdown)
{
    gameState.gamePhase = GamePhaseBattle;
    gameState.respawnDelay = 1.0f;
    P* p = player(1, 3, 3);
    p->takeDamageFrom(nullptr, 500.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(controls->effects.back(), (std::pair<int32_t, float>{2, 0.0f})) << "the vignette goes at death";
    // One second is 30 turns; one more allows for rounding in the timer.
    turns(p, 31);
    ASSERT_FALSE(p->dead);
    EXPECT_EQ(controls->effects.back(), (std::pair<int32_t, float>{3, 1.0f}));
    EXPECT_TRUE(controls->message.empty());
    EXPECT_TRUE(isSoundPlaying("player_revive.wav"));
}

// Single-use items go with a death; the rest come back loaded.
TEST_F(PlayerDamageTest, SingleUseItemsAreLostAndTheRestComeBackWithFullClips)
{
    gameState.gamePhase = GamePhaseBattle;
    gameState.respawnDelay = 0.0f;
    auto* p = player(1, 3, 3);
    CharacterEquipmentObject* rifle = createEquipmentObject(201);
    CharacterEquipmentObject* grenade = createEquipmentObject(201);
    ASSERT_TRUE(rifle && grenade);
    // A weapon with known numbers. Its clip holds 2 of 10 at death and must be at 10 after the
    // revival.
    rifle->weapon = new GameWeapon();
    grenade->singleUse = true;
    p->slots[4] = rifle;
    p->slots[6] = grenade;
    rifle->weapon->maxUses = 100.0f;
    rifle->weapon->groupSize = 10.0f;
    rifle->weapon->uses = 50;
    rifle->weapon->groupUses = 2;

    p->takeDamageFrom(nullptr, 500.0f, 0.0f, 0.0f, 1.0f);
    // Only slot 6 reports a change; the rifle in slot 4 is not touched by the death.
    EXPECT_EQ(p->slotChanges, (std::vector<std::pair<int32_t, int32_t>>{{-1, 6}}));
    EXPECT_EQ(p->slots[6], nullptr);
    turns(p, 1);
    ASSERT_FALSE(p->dead);
    EXPECT_EQ(p->slots[4], rifle);
    EXPECT_EQ(rifle->weapon->groupUses, 10);

    // The test releases both objects itself, so the slots are emptied first.
    p->slots.assign(P::kSlotCount, nullptr);
    rifle->release(1);
    grenade->release(1);
}

// Spawn blocks 550 and 650 units (or 550 and 450) from a living enemy player:
// the widest clearance that leaves a block decides.
TEST_F(PlayerDamageTest, RevivalPicksTheSpawnBlockFarthestOutOfTheEnemysReach)
{
    struct Case {
        int32_t nearX, farX; // block cells along x at z = 8; the enemy stands at x = 2
        int32_t expectedX;
    };
    // The enemy's feet at (125, 51, 425); a block's point is 101 above the
    // floor (its top + 1) at its centre: distances are dominated by x.
    const Case cases[] = {{13, 15, 15}, {11, 13, 13}};
    for (const Case& c : cases) {
        for (int32_t x : {c.nearX, c.farX})
            spawnBlockAt(x, 1, 8);
        gameState.respawnDelay = 0.0f;
        gameState.gamePhase = GamePhaseBattle;
        P* enemy = player(2, 2, 8, 2);
        const Block* spawn = terrain->getBlockAt(c.nearX, 1, 8);
        const float top = spawn->corner.y + static_cast<float>(spawn->height) + 1.0f;
        P* p = player(1, 2, 2);
        p->takeDamageFrom(nullptr, 500.0f, 0.0f, 0.0f, 1.0f);
        const int32_t draws = srands;
        turns(p, 1);
        ASSERT_FALSE(p->dead);
        EXPECT_EQ(srands - draws, 1) << "one draw among the points collected";
        EXPECT_EQ(terrain->worldToCell(p->x), c.expectedX);
        EXPECT_FLOAT_EQ(p->y, top);
        // Only living enemies keep a spawn block from being used, so this one must not count in
        // the next round.
        enemy->dead = 1;
        for (int32_t x : {c.nearX, c.farX}) {
            // Off the list before it is removed, or the list would keep a pointer to a block that
            // is gone. Block 11 or 13 left standing would also compete in a later round.
            terrain->unregisterBlockLists(terrain->getBlockAt(x, 1, 8));
            terrain->removeBlockAt(x, 1, 8);
        }
    }
}

TEST_F(PlayerDamageTest, ArenaRevivalDrawsAColumnThenStandsOnItsTopBlock)
{
    gameState.respawnDelay = 0.0f;
    randomStartPositions = true;
    P* p = player(2, 3, 3);
    p->takeDamageFrom(nullptr, 500.0f, 0.0f, 0.0f, 1.0f);
    // The expected column is drawn first, x before z, and the seed is then set again. The revival
    // draws the same two numbers only if it uses the same order and range and draws nothing before
    // them.
    seedSyncedRandom(99);
    const int32_t cx = syncedRandomInt(2, kSize - 2);
    const int32_t cz = syncedRandomInt(2, kSize - 2);
    seedSyncedRandom(99);
    turns(p, 1);
    ASSERT_FALSE(p->dead);
    EXPECT_FLOAT_EQ(p->x, cx * 50.0f + 25.0f);
    EXPECT_FLOAT_EQ(p->z, cz * 50.0f + 25.0f);
    // The floor is layer 0, so the cell above it has its centre at 50 + 25 = 75.
    EXPECT_FLOAT_EQ(p->y, 75.0f) << "the centre of the cell above the floor";
}

TEST_F(PlayerDamageTest, OnlyOtherPlayersCharactersBleed)
{
    auto* blood = new BloodEffects();
    setSharedEffect(SharedEffectSlot::Blood, blood);
    P* own = player(1, 3, 3);
    P* other = player(2, 5, 5);
    // The effect methods are called directly, without any damage, so the particle count depends
    // only on whose character it is.
    own->showHitEffect();
    own->onKilled();
    EXPECT_EQ(blood->getParticleCount(), 0);
    other->showHitEffect();
    const int32_t afterHit = blood->getParticleCount();
    EXPECT_GT(afterHit, 0);
    other->onKilled();
    EXPECT_GT(blood->getParticleCount(), afterHit);
    // The shared slot is emptied before the release, so nothing can reach the freed effect through
    // it.
    setSharedEffect(SharedEffectSlot::Blood, nullptr);
    blood->release(1);
}

} // namespace
