/*
 * Checks what sets the bot classes apart: their settings and second weapons, the support bot's
 * shield and chain lightning, teleporting, digging, repairing, the carried light and the points
 * that shots leave from. BotKindTest builds a flat field and steps single bots by hand through
 * updateTurn(), attack() or setIdleState(). BotLaunchPointTest adds model files with named points,
 * and BotCommandTest lets bots act on a command by themselves. The game code reads global state
 * such as gameState, the network, the turn clock, currencies and the synced generator, so the
 * fixtures set it up before any bot exists and clear it afterwards. Several tests count draws
 * through srands, since players' machines stay in step only if each takes the same number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/SyncLogSupport.h"
#include "ScratchModelFolder.h"
#include "game/blocks/Block.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/characters/BotKinds.h"
#include "game/characters/NPCAI.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "velmar/profile/Currencies.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "game/world/TerrainPath.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"

namespace {

using namespace handbuilt;

constexpr float kFeet = 51.0f;  // on ground one block high (row 0)
constexpr int32_t kOwner = 3;   // the bots' player

// Bots on a 24 x 12 x 24 field of natural ground at 30 turns a second, with
// the sync trace on. Bots never decide on their own here (their decision
// counter is held back), so only the behaviour under test moves anything.
class BotKindTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set first, because times in seconds become turns at this rate: 10 seconds are 300 turns
        // in the tests below.
        setFrameRate(30);
        gameState = GameStateRecord{};
        gameState.gamePhase = GamePhaseBattle;
        // A fixed seed makes hit chances and damage rolls come out the same in every run.
        seedSyncedRandom(777);
        network.startGame();
        setGameNetwork(&network);
        clearSyncLog();
        // Some tests ask the log which branch the code took, so it is emptied and switched on
        // before any bot acts.
        setSyncLogging(true);
        // Digging pays into this currency, and the tests read the amount for each player, so it
        // has to be registered first.
        registerCurrency("minerals", "Minerals", "", "", 0, 100000);
        fillGround(terrain, 0, 0, 23, 23, 0);
    }

    void TearDown() override
    {
        // The loop walks a copy because a release may change the terrain's own list.
        const std::list<TerrainCharacter*> left = terrain.characters;
        for (TerrainCharacter* c : left)
            c->release(1);
        // Characters hold a pointer to the terrain, so they are deleted while it still exists.
        flushReleasedObjects();
        setSyncLogging(false);
        clearSyncLog();
        // The network is a member of the fixture, so the global pointer must not outlive it.
        setGameNetwork(nullptr);
        world.reset();
        // Destroying the terrain only queues its blocks; this call deletes them.
        deleteQueuedBlocks();
        clearCurrencies();
        flushReleasedObjects();
        TurnClock::get().reset();
        gameState = GameStateRecord{};
    }

    // A bot of the player standing at (x, z), on team 1, its own decisions held back.
    template <class T>
    T* bot(int32_t type, float bx, float bz)
    {
        // T has to be the class that belongs to type, since the constructor is called directly and
        // nothing here checks the pair.
        auto* b = new T(&terrain, type);
        // Commands are accepted only from this player number, the one that command() fills in.
        b->playerNumber = kOwner;
        b->team = 1;
        b->decisionCounter = -1000000;
        stand(b, bx, bz);
        return b;
    }

    void stand(TerrainCharacter* c, float cx, float cz)
    {
        c->setPosition(cx, kFeet, cz);
        // The cell is worked out from the position, so this has to follow setPosition().
        c->updateCell();
        // Makes the placement look like standing still; otherwise the first turn would see a jump
        // from the old position.
        c->previousPosition = c->getPosition();
        // Cells are 50 units wide, so x 325 gives 6.5 and, with the fraction cut off, cell 6.
        c->setOccupiedCell(FaceTop, std::trunc(cx / 50.0f), 0.0f, std::trunc(cz / 50.0f));
    }

    // A plain character of a team, with hit points to lose.
    TerrainCharacter* character(int32_t team, float cx, float cz, int32_t id = -1)
    {
        auto* c = new TerrainCharacter(&terrain);
        c->team = team;
        if (id >= 0)
            c->objectId = id;
        c->setFloatProperty("maxHp", 1000.0f);
        c->setFloatProperty("hp", 1000.0f);
        stand(c, cx, cz);
        return c;
    }

    // An instant-hit ranged weapon that never runs out.
    static GameWeapon* gun(float range)
    {
        auto* w = new GameWeapon();
        w->attackKind = 1;
        w->range = range;
        // Equal limits make every hit cost exactly 10, so tests can compare hit points exactly,
        // though the damage roll is still drawn.
        w->minDamage = 10.0f;
        w->maxDamage = 10.0f;
        return w;
    }

    // Attacking the target, already turned toward it.
    static void aimAt(TerrainNPC* b, TerrainCharacter* target)
    {
        b->setTargetCharacter(target);
        b->setState(TerrainCharacter::kStateAttacking);
        // The target has to be set before this line, because the heading toward it is what gets
        // copied.
        b->rotationY = b->targetHeading;
    }

    static TurnActionRecord command(int32_t type)
    {
        TurnActionRecord record;
        record.actionType = static_cast<uint8_t>(type);
        record.playerNumber = kOwner;
        return record;
    }

    // The bot walks toward the goal cell along a straight path on the ground.
    static void walkStraight(TerrainNPC* b, float length)
    {
        // Fills in the bot's path by hand, without a path search, so that its length is exactly
        // the one asked for. The length must be at least 50, or there would be no steps to divide
        // by.
        TerrainPath* path = b->path;
        path->reset();
        const Vec3 start = b->getPosition();
        path->waypoints.clear();
        // Steps are about one cell long: 450 gives 9 steps of 50, while 399 gives 7 steps of 57.
        const int steps = static_cast<int>(length / 50.0f);
        for (int i = 0; i <= steps; ++i) {
            Waypoint w;
            w.x = start.x + length * static_cast<float>(i) / static_cast<float>(steps);
            w.y = start.y;
            w.z = start.z;
            w.cellX = std::trunc(w.x / 50.0f);
            w.cellZ = std::trunc(w.z / 50.0f);
            w.distanceFromStart = length * static_cast<float>(i) / static_cast<float>(steps);
            // The last waypoint has nothing after it, so its segment is 0.
            w.segmentLength = i < steps ? length / static_cast<float>(steps) : 0.0f;
            path->waypoints.push_back(w);
        }
        // The count is kept apart from the vector and has to match it: one more waypoint than
        // there are steps.
        path->waypointCount = steps + 1;
        path->currentIndex = 0;
        path->travelled = 0.0f;
        path->failed = path->finished = path->partial = false;
        b->goalSet = true;
        // The goal is the cell of the last waypoint: from x 75 a length of 450 ends at 525, which
        // is cell 10.
        b->goalCell = Vec3{std::trunc((start.x + length) / 50.0f), 0.0f, std::trunc(start.z / 50.0f)};
        b->setState(TerrainCharacter::kStateWalking);
    }

    // The bot has reached the block at the cell as its goal and stands there.
    static void goalAt(TerrainNPC* b, const Block* block)
    {
        b->goalSet = true;
        b->goalCell = Vec3{float(block->cellX), float(block->cellY), float(block->cellZ)};
        b->path->failed = false;
    }

    // The bot's light-burst children of the name, checked to fade at once
    // when unnamed.
    static int shieldEffects(const TerrainCharacter* b, const std::string& name)
    {
        int n = 0;
        for (int32_t i = 0; i < b->getNumChildren(); ++i) {
            // Children of other types give null here and are skipped along with effects of another
            // name.
            auto* glow = dynamic_cast<LightBeamExplosionEffect*>(b->getChildAt(i));
            if (!glow || glow->name != name)
                continue;
            ++n;
            if (name.empty()) {
                EXPECT_FLOAT_EQ(glow->duration, 0.0f);
            }
        }
        return n;
    }

    static void runTurns(TerrainCharacter* c, int turns)
    {
        // Stops early if the character is released in one of its turns, since it must not be
        // updated after that.
        for (int i = 0; i < turns && !c->isReleased(); ++i) {
            c->updateTurn();
            // The clock moves on after each turn, so weapon cooldowns run along with the bot's own
            // turn counter.
            TurnClock::get().advance();
        }
    }

    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(24, 12, 24);
    // Bound to the object above, which is why world must be declared first. It must not be used
    // after TearDown() has reset world.
    Terrain& terrain = *world;
    LoopbackGameNetwork network{1};
};

// ---- what each kind sets up -------------------------------------------------

TEST_F(BotKindTest, EachKindTakesItsClassSettingsCommandsAndSecondWeapon)
{
    struct Case {
        int32_t type;
        const char* className;
        int32_t kind;
        bool hover;
        int32_t kindCommand;  // -1 none
        float faceDistance;   // the main path's distance from a side face
        float waterRaise;     // over a liquid goal
        bool preferFlagged;
        int32_t secondKind;   // the second weapon's projectile type, -1 melee, -2 none
    };
    const Case cases[] = {
        {300, "ShooterBot", 311, true, -1, 24.0f, 10.0f, false, -2},
        {302, "ShooterBot", 311, true, -1, 24.0f, 10.0f, false, 2},
        {307, "ShooterBot", 311, true, -1, 24.0f, 10.0f, true, 1},
        {303, "FutureBot", 311, true, -1, 24.0f, 10.0f, false, -2},
        {304, "SupportBot", 311, true, Bot::kActionShield, 24.0f, 10.0f, false, -2},
        {308, "LightBot", 311, true, -1, 24.0f, 10.0f, false, -2},
        {309, "LightBot", 311, true, -1, 24.0f, 10.0f, false, -2},
        {301, "ConstructorBot", 312, false, Bot::kActionRepair, 18.0f, 12.5f, false, -2},
        {305, "MeleeBot", 312, true, -1, 25.0f, 12.5f, false, -1},
        {306, "DogBot", 312, false, Bot::kActionMine, 13.0f, 12.5f, false, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Bot* b = nullptr;
        // Bots are constructed directly, without an owner or a position, since only what the
        // constructors set is examined. Types 300, 302 and 307 have no case of their own and are
        // shooters.
        switch (c.type) {
        case 301: b = new ConstructorBot(&terrain, c.type); break;
        case 303: b = new FutureBot(&terrain, c.type); break;
        case 304: b = new SupportBot(&terrain, c.type); break;
        case 305: b = new MeleeBot(&terrain, c.type); break;
        case 306: b = new DogBot(&terrain, c.type); break;
        case 308:
        case 309: b = new LightBot(&terrain, c.type); break;
        default: b = new ShooterBot(&terrain, c.type); break;
        }
        EXPECT_EQ(b->getClassName(), c.className);
        EXPECT_EQ(b->objectType, c.type);
        EXPECT_EQ(b->characterKind, c.kind);
        EXPECT_EQ(b->alwaysFullSpeed, c.hover);
        if (c.hover) {
            EXPECT_LE(b->registrationY, -10.0f) << "the bob starts at -10 and sinks toward -18";
        }
        // Each of the three special commands is looked up on each bot, so a kind must have its own
        // and neither of the others. With kindCommand at -1 all three must be missing.
        for (int32_t command : {Bot::kActionMine, Bot::kActionRepair, Bot::kActionShield})
            EXPECT_EQ(b->findGameAction(command) != nullptr, command == c.kindCommand) << command;
        ASSERT_NE(b->path, nullptr);
        EXPECT_FLOAT_EQ(b->path->wallOffset, c.faceDistance);
        EXPECT_FLOAT_EQ(b->path->waterRaise, c.waterRaise);
        ASSERT_NE(b->ai, nullptr);
        EXPECT_EQ(b->ai->preferFlagged, c.preferFlagged);
        if (c.secondKind == -2) {
            EXPECT_EQ(b->secondWeapon, nullptr);
        } else {
            ASSERT_NE(b->secondWeapon, nullptr);
            // Only the value -1 stands for a melee weapon; from 0 up the number is the projectile
            // type compared below.
            EXPECT_EQ(b->secondWeapon->melee, c.secondKind == -1);
            EXPECT_TRUE(b->secondWeapon->canUse()) << "loaded at once";
            if (c.secondKind >= 0) {
                EXPECT_EQ(b->secondWeapon->attackKind, c.secondKind);
            }
        }
        b->release(1);
    }
    // The loop only releases the bots; this deletes them together.
    flushReleasedObjects();
}

TEST_F(BotKindTest, TheSecondWeaponsCarryTheirOwnFigures)
{
    auto* attacker = new ShooterBot(&terrain, Bot::kAttacker);
    const GameWeapon& rockets = *attacker->secondWeapon;
    EXPECT_FLOAT_EQ(rockets.range, 1000.0f);
    EXPECT_FLOAT_EQ(rockets.aoe, 100.0f);
    EXPECT_FLOAT_EQ(rockets.groupSize, 6.0f);
    EXPECT_FLOAT_EQ(rockets.reloadDuration, 30.0f);
    EXPECT_FLOAT_EQ(rockets.spread, 300.0f);
    // The clip starts with as many uses as groupSize, so six rockets are ready without a reload.
    EXPECT_EQ(attacker->secondWeapon->getGroupUses(), 6) << "a full clip";
    ASSERT_EQ(rockets.attackSounds.size(), 1u);
    EXPECT_EQ(rockets.attackSounds[0], "attack_ranged_rocket.wav");

    auto* sniper = new ShooterBot(&terrain, Bot::kSniper);
    const GameWeapon& heavy = *sniper->secondWeapon;
    EXPECT_FLOAT_EQ(heavy.range, 10000.0f);
    EXPECT_FLOAT_EQ(heavy.minDamage, 150.0f);
    EXPECT_FLOAT_EQ(heavy.maxDamage, 200.0f);
    EXPECT_FLOAT_EQ(heavy.coolDownDuration, 30.0f);
    EXPECT_FLOAT_EQ(heavy.armorPiercing, 1.0f);
    EXPECT_FLOAT_EQ(heavy.recoilDistance, 15.0f);

    auto* bruiser = new MeleeBot(&terrain, Bot::kBruiser);
    const GameWeapon& punch = *bruiser->secondWeapon;
    EXPECT_FLOAT_EQ(punch.range, 0.0f);
    EXPECT_FLOAT_EQ(punch.aoe, 250.0f);
    EXPECT_FLOAT_EQ(punch.minDamage, 80.0f);
    EXPECT_FLOAT_EQ(punch.maxDamage, 100.0f);
    EXPECT_FLOAT_EQ(punch.coolDownDuration, 60.0f);
    // The casts give the list one common type, which the loop needs to deduce it.
    for (Bot* b : {static_cast<Bot*>(attacker), static_cast<Bot*>(sniper), static_cast<Bot*>(bruiser)})
        b->release(1);
}

// ---- shooters ---------------------------------------------------------------

TEST_F(BotKindTest, TheSniperKeepsItsHeavyShotForMarkedTargets)
{
    auto* sniper = bot<ShooterBot>(Bot::kSniper, 300, 300);
    // The gun takes the place of the sniper's own weapon. It does exactly 10 damage, which makes
    // it easy to tell from the heavy shot.
    sniper->weapon = gun(2000.0f);
    TerrainCharacter* enemy = character(2, 300, 600);
    aimAt(sniper, enemy);

    sniper->attack(nullptr);
    EXPECT_TRUE(sniper->secondWeapon->canUse()) << "an unmarked target: the own weapon only";
    EXPECT_LT(enemy->hp, 1000.0f);

    // Time passes so that the gun is not held back by its last shot; what keeps it silent next is
    // the marked target.
    TurnClock::get().advanceSeconds(1.0f);
    enemy->flagged = true;
    const float before = enemy->hp;
    sniper->attack(nullptr);
    EXPECT_FALSE(sniper->secondWeapon->canUse()) << "the heavy shot cools down";
    EXPECT_LE(enemy->hp, before - 150.0f) << "150 to 200 from the heavy shot alone";
    // If the first shot left 990, the heavy shot leaves 790 to 840. The limit of 780.01 lies just
    // above the 780 that a roll of 200 plus a hit from the gun would leave.
    EXPECT_GT(enemy->hp, before - 200.0f - 10.0f + 0.01f) << "and nothing from the own weapon";
}

TEST_F(BotKindTest, TheAttackerFiresRocketsAndItsGunInTheSameTurn)
{
    auto* attacker = bot<ShooterBot>(Bot::kAttacker, 300, 300);
    attacker->weapon = gun(2000.0f);
    // A cooldown makes the shot visible: the gun cannot be used again right after it has fired.
    attacker->weapon->coolDownDuration = 1.0f;
    TerrainCharacter* enemy = character(2, 300, 600);
    aimAt(attacker, enemy);

    // Projectiles are added as children of the terrain, so a higher count means that one was
    // launched.
    const int32_t projectilesBefore = terrain.getNumChildren();
    attacker->attack(nullptr);
    EXPECT_EQ(attacker->secondWeapon->getGroupUses(), 5) << "one rocket";
    EXPECT_FALSE(attacker->weapon->canUse()) << "and the gun, cooling down";
    EXPECT_GT(terrain.getNumChildren(), projectilesBefore) << "the rocket flies";
}

TEST_F(BotKindTest, AShooterHoldsFireUntilAimedAndFacingAndDropsAHiddenTarget)
{
    auto* shooter = bot<ShooterBot>(Bot::kStandard, 300, 300);
    shooter->weapon = gun(2000.0f);
    TerrainCharacter* enemy = character(2, 300, 600);
    aimAt(shooter, enemy);

    // Two frames of aiming are asked for. The first call adds one frame to aimTime, and the second
    // still does not fire.
    shooter->attackTimer = 2.0f * frameSeconds;
    shooter->attack(nullptr);
    EXPECT_FLOAT_EQ(shooter->aimTime, frameSeconds) << "aiming";
    shooter->attack(nullptr);
    EXPECT_FLOAT_EQ(enemy->hp, 1000.0f);

    // The aiming is done by now, so only the heading keeps the shooter from firing.
    shooter->targetHeading = shooter->rotationY + 3.0f;
    shooter->attack(nullptr);
    EXPECT_FLOAT_EQ(enemy->hp, 1000.0f) << "3 degrees off";

    // The heading is right again, which leaves the hidden target as the only reason not to fire.
    // The bot forgets the target instead of waiting for it.
    shooter->targetHeading = shooter->rotationY;
    enemy->targetable = false;
    shooter->attack(nullptr);
    EXPECT_EQ(shooter->getTargetCharacter(), nullptr);
    EXPECT_FLOAT_EQ(enemy->hp, 1000.0f);
}

// ---- melee ------------------------------------------------------------------

TEST_F(BotKindTest, TheBruisersPunchWaitsForThreeEnemiesInReach)
{
    auto* bruiser = bot<MeleeBot>(Bot::kBruiser, 300, 300);
    bruiser->weapon = new GameWeapon();
    bruiser->weapon->melee = true;
    // The second weapon reaches 250 units. Of these five characters only the first two count: one
    // is too far away, one is on the bot's team and one belongs to team 0.
    character(2, 300, 500);  // 200 away
    character(2, 500, 300);
    character(2, 300, 560);  // 260 away: out of reach
    character(1, 300, 350);  // a friend
    character(0, 350, 300);  // nobody's

    bruiser->updateAttack(nullptr);
    EXPECT_TRUE(bruiser->secondWeapon->canUse()) << "two enemies never trigger it";

    TerrainCharacter* third = character(2, 100, 300);
    bruiser->updateAttack(nullptr);
    EXPECT_FALSE(bruiser->secondWeapon->canUse()) << "three do";

    third->release(1);
    // The punch cools down for 60 seconds, so after 61 it is ready again and only the number of
    // enemies can hold it back.
    TurnClock::get().advanceSeconds(61.0f);
    ASSERT_TRUE(bruiser->secondWeapon->canUse());
    // The third enemy is released but not yet deleted, so the count has to leave it out by itself.
    bruiser->updateAttack(nullptr);
    EXPECT_TRUE(bruiser->secondWeapon->canUse()) << "a released enemy is not counted";
}

TEST_F(BotKindTest, AMeleeBotRunsOnlyWhileItsPathReachesTheGoal)
{
    auto* dog = bot<DogBot>(Bot::kDog, 300, 300);
    dog->setState(TerrainCharacter::kStateIdle);
    dog->updateTurn();
    EXPECT_FLOAT_EQ(dog->currentSpeed, 4.5f) << "no goal";
    // The speed is chosen anew each turn: 5.0 needs a goal and a path that is not partial, and
    // anything else gives 4.5. The three updates go through these conditions one at a time.
    dog->goalSet = true;
    dog->path->partial = true;
    dog->updateTurn();
    EXPECT_FLOAT_EQ(dog->currentSpeed, 4.5f) << "a path that stops short";
    dog->path->partial = false;
    dog->updateTurn();
    EXPECT_FLOAT_EQ(dog->currentSpeed, 5.0f);
}

// ---- the support bot's shield -------------------------------------------------

TEST_F(BotKindTest, TheShieldProtectsTheOwnerOnlyWithinReachAndCountsOnceEachWay)
{
    auto* support = bot<SupportBot>(Bot::kSupport, 300, 300);
    // Carrying the player's id is what makes this character the owner that the support bot looks
    // for.
    TerrainCharacter* owner = character(1, 300, 400, kOwner);
    ASSERT_EQ(terrain.getCharacterById(kOwner), owner);

    support->updateTurn();
    EXPECT_EQ(owner->invulnerableCount, 0) << "no shield yet";

    // The same command with player number 4, which does not own the bot.
    TurnActionRecord stranger = command(Bot::kActionShield);
    stranger.playerNumber = kOwner + 1;
    EXPECT_FALSE(support->doGameAction(stranger)) << "another player's command";
    EXPECT_FALSE(support->shieldActive);

    EXPECT_TRUE(support->doGameAction(command(Bot::kActionShield)));
    EXPECT_TRUE(support->shieldActive);
    EXPECT_EQ(support->ai->aiType, Bot::kAIFollowOnly);
    stranger.actionType = Bot::kActionFollow;
    EXPECT_FALSE(support->doGameAction(stranger));
    EXPECT_TRUE(support->shieldActive) << "another player cannot lower it either";
    EXPECT_EQ(shieldEffects(support, "shieldEffect"), 4);

    struct Step {
        float ownerZ;
        int32_t count;
    };
    // The bot stands at z 300 and reaches less than 200 units: 499 is 199 away and protected, 500
    // is exactly 200 away and is not. The repeated positions check that staying inside adds no
    // second request.
    const Step steps[] = {
        {400, 1}, {400, 1}, {499, 1}, {500, 0}, {520, 0}, {450, 1}, {450, 1},
    };
    for (const Step& s : steps) {
        owner->setPosition(300, kFeet, s.ownerZ);
        support->updateTurn();
        EXPECT_EQ(owner->invulnerableCount, s.count) << "owner at z " << s.ownerZ;
    }

    // The command succeeds although the shield is already up, and the owner's count must stay at
    // 1.
    EXPECT_TRUE(support->doGameAction(command(Bot::kActionShield))) << "again: nothing new";
    support->updateTurn();
    EXPECT_EQ(owner->invulnerableCount, 1);
    owner->takeDamageFrom(nullptr, 50.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(owner->hp, 1000.0f) << "shielded";

    EXPECT_TRUE(support->doGameAction(command(Bot::kActionFollow)));
    EXPECT_FALSE(support->shieldActive);
    // Checked before the next update: lowering the shield withdraws the request itself and does
    // not leave it to the next turn.
    EXPECT_EQ(owner->invulnerableCount, 0) << "the protection goes at once";
    owner->takeDamageFrom(nullptr, 50.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(owner->hp, 950.0f);
    EXPECT_EQ(support->getChildByName("shieldEffect"), nullptr);
    EXPECT_EQ(shieldEffects(support, ""), 4) << "renamed, fading out";
    support->updateTurn();
    // The request has already been withdrawn, so a further turn must not take the count below 0.
    EXPECT_EQ(owner->invulnerableCount, 0);
}

TEST_F(BotKindTest, ADestroyedSupportBotLeavesNoOwnerInvulnerable)
{
    TerrainCharacter* owner = character(1, 300, 400, kOwner);
    // Invulnerability is counted, not switched. With this request in place the bot's own brings
    // the count to 2, and its end must leave exactly 1.
    owner->setInvulnerable(true);  // another source's request stays

    auto* support = bot<SupportBot>(Bot::kSupport, 300, 300);
    support->doGameAction(command(Bot::kActionShield));
    support->updateTurn();
    ASSERT_EQ(owner->invulnerableCount, 2);
    support->release(1);
    EXPECT_EQ(owner->invulnerableCount, 1) << "released inside the turn";

    // A second bot goes through the same steps but dies instead of being released, since both ways
    // out have to withdraw the request.
    auto* killed = bot<SupportBot>(Bot::kSupport, 300, 300);
    killed->doGameAction(command(Bot::kActionShield));
    killed->updateTurn();
    ASSERT_EQ(owner->invulnerableCount, 2);
    killed->kill();
    EXPECT_EQ(owner->invulnerableCount, 1) << "killed";
    flushReleasedObjects();
    // Deleting the two bots must not withdraw anything again, which would bring the count to 0 and
    // expose the owner.
    EXPECT_EQ(owner->invulnerableCount, 1) << "deletion changes nothing more";
}

TEST_F(BotKindTest, TheRequestIsWithdrawnFromTheCharacterThatGotIt)
{
    auto* support = bot<SupportBot>(Bot::kSupport, 300, 300);
    TerrainCharacter* first = character(1, 300, 400, kOwner);
    support->doGameAction(command(Bot::kActionShield));
    support->updateTurn();
    ASSERT_EQ(first->invulnerableCount, 1);

    // The owner's character leaves the world (its id finds nobody), then a
    // new one stands in its place.
    first->objectId = 999;
    // The id lookup now finds nobody, so the bot has to remember which character it protected and
    // withdraw the request from that one.
    support->updateTurn();
    EXPECT_EQ(first->invulnerableCount, 0) << "a missing owner must not keep the old one shielded";

    // The newcomer has the owner's id and stands 120 units away, so the shield passes to it on the
    // next turn.
    TerrainCharacter* second = character(1, 300, 420, kOwner);
    support->updateTurn();
    EXPECT_EQ(second->invulnerableCount, 1);
    EXPECT_EQ(first->invulnerableCount, 0);
}

TEST_F(BotKindTest, AShieldingSupportBotDoesNotAttack)
{
    auto* support = bot<SupportBot>(Bot::kSupport, 300, 300);
    // The enemy is 200 units away and the gun reaches 500, so nothing but the shield stands in the
    // way of an attack.
    support->weapon = gun(500.0f);
    TerrainCharacter* enemy = character(2, 300, 500);
    support->doGameAction(command(Bot::kActionShield));
    support->setState(TerrainCharacter::kStateAttacking);
    const int32_t draws = srands;
    support->attack(nullptr);
    EXPECT_FLOAT_EQ(enemy->hp, 1000.0f);
    // Not one draw was taken, so the attack ended before any chance or damage was rolled.
    EXPECT_EQ(srands, draws);
}

// ---- the support bot's chain lightning ----------------------------------------

TEST_F(BotKindTest, ChainLightningHitsEveryEnemyInRangeForOneUse)
{
    auto* support = bot<SupportBot>(Bot::kSupport, 300, 300);
    support->weapon = gun(500.0f);
    support->weapon->coolDownDuration = 1.0f;
    // Full accuracy makes every shot a hit, but the chance is still drawn, and this shows in the
    // count below.
    support->accuracy = 1.0f;
    // The distances are 200, 400 and 510 against a range of 500, so two enemies are hit and the
    // third is not.
    TerrainCharacter* near = character(2, 300, 500);
    TerrainCharacter* far = character(2, 700, 300);
    TerrainCharacter* beyond = character(2, 300, 810);  // 510 away
    TerrainCharacter* friendly = character(1, 350, 300);
    support->setState(TerrainCharacter::kStateAttacking);

    const int32_t draws = srands;
    support->attack(nullptr);
    EXPECT_FLOAT_EQ(near->hp, 990.0f);
    EXPECT_FLOAT_EQ(far->hp, 990.0f);
    EXPECT_FLOAT_EQ(beyond->hp, 1000.0f);
    EXPECT_FLOAT_EQ(friendly->hp, 1000.0f);
    EXPECT_FALSE(support->weapon->canUse()) << "one use, cooling down";
    // Per hit: the chance, then the damage roll; no offsets for a sure hit.
    EXPECT_EQ(srands - draws, 2 * 2);
    EXPECT_TRUE(syncLogHas("instant hit no aoe"));
    // Both members serve only while the attack runs and are cleared when it ends.
    EXPECT_FALSE(support->lightningAttack);
    EXPECT_EQ(support->attackLightning, nullptr);

    {
        SCOPED_TRACE("a refused first use stops the whole attack");
        clearSyncLog();
        const int32_t again = srands;
        // The weapon is still cooling down because the clock has not moved, so the attack must
        // stop before the first draw.
        support->attack(nullptr);
        EXPECT_EQ(srands, again);
        EXPECT_FLOAT_EQ(near->hp, 990.0f);
        EXPECT_FALSE(syncLogHas("instant hit"));
    }
}

TEST_F(BotKindTest, ChainLightningResolvesEachHitByTheWeapon)
{
    struct Case {
        const char* name;
        int32_t attackKind;
        float aoe;
        float accuracy;
        const char* line;
        int32_t draws;  // for one target, the damage roll included
    };
    const Case cases[] = {
        {"a sure hit", 1, 0.0f, 1.0f, "instant hit no aoe", 2},
        // At no accuracy the chance is not drawn; the offsets still are.
        {"a sure miss", 1, 0.0f, 0.0f, "instant hit miss", 3},
        {"an area hit", 1, 80.0f, 0.5f, "instant hit aoe", 4},
        {"a projectile", 3, 0.0f, 0.5f, "projectile", 3},
    };
    for (const Case& c : cases) {
        // The log is emptied for each case, or a line from an earlier one could satisfy the check.
        SCOPED_TRACE(c.name);
        clearSyncLog();
        auto* support = bot<SupportBot>(Bot::kSupport, 300, 300);
        support->weapon = gun(500.0f);
        support->weapon->attackKind = c.attackKind;
        support->weapon->aoe = c.aoe;
        support->accuracy = c.accuracy;
        TerrainCharacter* enemy = character(2, 300, 600);
        support->setState(TerrainCharacter::kStateAttacking);
        const int32_t draws = srands;
        support->attack(nullptr);
        EXPECT_TRUE(syncLogHas(c.line));
        // Only the sure hit and the area hit cost hit points within the call: the miss has
        // accuracy 0, and the projectile is not of kind 1.
        EXPECT_EQ(enemy->hp < 1000.0f, c.accuracy > 0.0f && c.attackKind == 1) << "a projectile hits later";
        // The blast's blocks and a projectile's own construction may draw
        // more; the rest is exact.
        if (c.attackKind == 1 && c.aoe <= 0.0f) {
            EXPECT_EQ(srands - draws, c.draws);
        } else {
            EXPECT_GE(srands - draws, c.draws);
        }
        // Bot and enemy are removed so that the next support bot finds only its own target in
        // range.
        support->release(1);
        enemy->release(1);
        flushReleasedObjects();
    }
}

// ---- the future bot's teleport ------------------------------------------------

TEST_F(BotKindTest, TheFutureBotTeleportsOnlyTowardAFarGoalAndStopsAStepShort)
{
    struct Case {
        float length;
        bool jumps;
    };
    // The limit lies between 399 and 450: shorter paths are walked, longer ones jumped. The
    // longest, 1000 from x 75, still ends inside the field of 24 cells, which is 1200 units wide.
    const Case cases[] = {{300.0f, false}, {399.0f, false}, {450.0f, true}, {1000.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        auto* future = bot<FutureBot>(Bot::kFuture, 75, 75);
        walkStraight(future, c.length);
        const float startX = future->x;
        future->updateTurn();
        const float moved = future->x - startX;
        if (c.jumps) {
            // A jump covers at most 800 units and stops about one step before the end. At a speed
            // of 4.5 the path of 450 needs at least 445.5 units, and the path of 1000 needs 800,
            // each less 0.01 for rounding.
            EXPECT_GE(moved, std::min(800.0f, c.length - future->currentSpeed) - 0.01f);
            EXPECT_LE(moved, c.length + 0.01f) << "never past the end";
            // Ten seconds are 300 turns. One is subtracted because the turn counter has already
            // moved on within this update.
            EXPECT_EQ(future->nextTeleportTurn, future->turnCounter + 300 - 1) << "10 seconds on";
        } else {
            EXPECT_LT(moved, 10.0f) << "only walking";
            EXPECT_EQ(future->nextTeleportTurn, 0);
        }
        future->release(1);
        flushReleasedObjects();
    }
}

TEST_F(BotKindTest, TheFutureBotTeleportsAtMostOncePerInterval)
{
    auto* future = bot<FutureBot>(Bot::kFuture, 75, 75);
    walkStraight(future, 1000.0f);
    future->teleportDistance = 100.0f;  // small hops, so the path lasts
    future->updateTurn();
    const float afterFirst = future->x;
    runTurns(future, 30);
    // Thirty turns of walking at 4.5 come to 135 units. One more hop of 100 would go well past the
    // 0.5 allowed on top.
    EXPECT_LT(future->x - afterFirst, 30 * 4.5f + 0.5f) << "walking only for the next 10 seconds";
}

TEST_F(BotKindTest, AnAirborneFutureBotSkipsItsWholeUpdate)
{
    auto* future = bot<FutureBot>(Bot::kFuture, 300, 300);
    auto* standard = bot<ShooterBot>(Bot::kStandard, 500, 300);
    future->airborne = true;
    standard->airborne = true;
    const int32_t turns = future->turnCounter;
    const int32_t decisions = future->decisionCounter;
    // The log line does not say which bot wrote it, so the future bot has to run first, on an
    // empty log.
    clearSyncLog();
    future->updateTurn();
    EXPECT_EQ(future->turnCounter, turns);
    // Neither counter moved, so an airborne future bot loses the turn altogether instead of merely
    // standing still in it.
    EXPECT_EQ(future->decisionCounter, decisions);
    EXPECT_FALSE(syncLogHas("soldier gameupdate"));
    standard->updateTurn();
    EXPECT_TRUE(syncLogHas("soldier gameupdate")) << "every other bot writes its line, airborne or not";
}

// ---- the dog bot digs ----------------------------------------------------------

TEST_F(BotKindTest, TheDogBotDigsMineralsOnlyWhileAnAttackRuns)
{
    auto* deposit = static_cast<TerrainResourceBlock*>(put(terrain, 80, 6, 1, 6));
    ASSERT_NE(deposit, nullptr);
    // One mineral is enough for a single dig and shows what happens at the deposit once it is
    // empty.
    deposit->setMineralAmount(1);
    // This is cell (6, 5), right beside the deposit at (6, 6).
    auto* dog = bot<DogBot>(Bot::kDog, 325, 275);
    dog->ai->aiType = Bot::kAIMine;
    goalAt(dog, deposit);
    // Becoming idle is what starts the work, so the mode and the goal have to be set before this
    // call.
    dog->setIdleState();
    ASSERT_TRUE(dog->working);
    // The first dig is due after 300 turns, which is 10 seconds; nothing is paid when work begins.
    EXPECT_EQ(dog->nextWorkTurn, dog->turnCounter + 300);

    gameState.attackState = 0;
    // 400 turns are more than one interval, so without the attack condition a mineral would have
    // been paid.
    runTurns(dog, 400);
    EXPECT_EQ(getCurrencyAmount("minerals", kOwner), 0) << "no attack: no minerals";
    // The due turn is moved along while no attack runs, so the dog has a full interval ahead of it
    // when one begins.
    EXPECT_EQ(dog->nextWorkTurn, dog->turnCounter + 300) << "the countdown waits";

    gameState.attackState = 1;
    runTurns(dog, 300);
    EXPECT_EQ(getCurrencyAmount("minerals", kOwner), 1) << "the last mineral";
    EXPECT_EQ(deposit->getMineralAmount(), 0);
    // The dog goes on working at the empty deposit, but a dig there brings nothing.
    runTurns(dog, 300);
    EXPECT_EQ(getCurrencyAmount("minerals", kOwner), 1) << "nothing from the empty deposit";

    Block* ground = terrain.getBlockAt(2, 0, 2);
    // Only the goal changes and the dog stays where it is: what it earns depends on the goal
    // block. Ground pays one mineral for each dig, without a deposit to run dry.
    goalAt(dog, ground);
    runTurns(dog, 300);
    EXPECT_EQ(getCurrencyAmount("minerals", kOwner), 2) << "away from a deposit: one a dig";

    dog->ai->aiType = Bot::kAIFollow;
    dog->updateTurn();
    EXPECT_FALSE(dog->working) << "another mode stops the work";
}

TEST_F(BotKindTest, TheDogBotStartsWorkOnlyAtADepositInMineMode)
{
    auto* deposit = put(terrain, 80, 6, 1, 6);
    auto* dog = bot<DogBot>(Bot::kDog, 325, 275);
    dog->ai->aiType = Bot::kAIMine;
    dog->setState(TerrainCharacter::kStateWalking);
    // The goal is plain ground. In mine mode the call then changes neither the work flag nor the
    // state.
    goalAt(dog, terrain.getBlockAt(2, 0, 2));
    dog->setIdleState();
    EXPECT_FALSE(dog->working);
    EXPECT_EQ(dog->getState(), TerrainCharacter::kStateWalking) << "nothing happens";

    goalAt(dog, deposit);
    // The goal is now the deposit, but in another mode it means nothing and the bot becomes idle
    // in the usual way.
    dog->ai->aiType = Bot::kAIFollow;
    dog->setIdleState();
    EXPECT_FALSE(dog->working) << "follow mode idles as a melee bot";
    EXPECT_EQ(dog->getState(), TerrainCharacter::kStateIdle);
}

// ---- the constructor bot repairs ---------------------------------------------

TEST_F(BotKindTest, TheConstructorBotHealsItsTeamsBlocksByKind)
{
    struct Case {
        const char* name;
        int32_t typeId;
        int32_t team;
        float perSecond;
    };
    // The rate depends on the kind of block, 10 a second for a building block and 1 for the two
    // guns, and another team's block is not worked on at all.
    const Case cases[] = {
        {"an own building block", kBuilding, 1, 10.0f},
        {"an own turret", 62, 1, 1.0f},
        {"the barracks gun", 3, 1, 1.0f},
        {"another team's block", kBuilding, 2, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block* block = put(terrain, c.typeId, 8, 1, 8, c.team);
        ASSERT_NE(block, nullptr);
        // 50 points are missing and at most 20 are healed below, so maxHp never cuts the result
        // short.
        block->hp = block->maxHp - 50.0f;
        // Cell (8, 7), right beside the block at (8, 8).
        auto* builder = bot<ConstructorBot>(Bot::kConstructor, 425, 375);
        builder->ai->aiType = Bot::kAIRepair;
        goalAt(builder, block);
        builder->setIdleState();
        EXPECT_EQ(builder->working, c.team == 1);
        const float before = block->hp;
        // Healing comes once every 30 turns, so 61 turns contain two rounds: 2 times 10 is 20 for
        // the building block and 2 times 1 is 2 for a gun.
        runTurns(builder, 61);
        EXPECT_FLOAT_EQ(block->hp - before, 2.0f * c.perSecond);
        builder->release(1);
        flushReleasedObjects();
        // The cell has to be empty for the next case, and the removed block is only queued until
        // the call below deletes it.
        terrain.removeBlockAt(8, 1, 8);
        deleteQueuedBlocks();
    }
}

TEST_F(BotKindTest, TheConstructorBotStopsWhenItsModeOrStateChanges)
{
    Block* block = put(terrain, kBuilding, 8, 1, 8, 1);
    block->hp = block->maxHp - 50.0f;
    auto* builder = bot<ConstructorBot>(Bot::kConstructor, 425, 375);
    builder->ai->aiType = Bot::kAIRepair;
    goalAt(builder, block);
    builder->setIdleState();
    ASSERT_TRUE(builder->working);
    // The work flag is not touched by setState(); it falls in the next update, when the bot finds
    // that it is no longer idle.
    builder->setState(TerrainCharacter::kStateAttacking);
    builder->updateTurn();
    EXPECT_FALSE(builder->working) << "no longer idle";
    const float hp = block->hp;
    runTurns(builder, 61);
    EXPECT_FLOAT_EQ(block->hp, hp);

    // Work can be taken up again through the same call, which also brings the bot back to the idle
    // state.
    builder->setIdleState();
    ASSERT_TRUE(builder->working);
    builder->ai->aiType = Bot::kAIFollow;
    builder->updateTurn();
    EXPECT_FALSE(builder->working) << "another mode";
}

// ---- the light bot ---------------------------------------------------------------

TEST_F(BotKindTest, TheLightBotCarriesItsLightAndTakesItAwayWhenReleased)
{
    // The count is taken first so that only the change matters and not how many lights the terrain
    // starts with.
    const size_t lightsBefore = terrain.lights.size();
    auto* lamp = bot<LightBot>(Bot::kLight, 325, 325);
    ASSERT_NE(lamp->light, nullptr);
    EXPECT_EQ(terrain.lights.size(), lightsBefore + 1);
    EXPECT_EQ(lamp->light->intensity, 16);
    EXPECT_FLOAT_EQ(lamp->light->radius, 300.0f);

    // The cell is written by hand so that the call below has a known position to pass on to the
    // light.
    lamp->currentCell = Vec3{6, 1, 6};
    lamp->applyAreaEffect();
    EXPECT_FLOAT_EQ(lamp->light->cell.x, 6.0f);
    EXPECT_FLOAT_EQ(lamp->light->cell.z, 6.0f);

    lamp->release(1);
    // The light goes with the release, before flushReleasedObjects() deletes the bot.
    EXPECT_EQ(terrain.lights.size(), lightsBefore) << "inside the turn";
    flushReleasedObjects();

    auto* rudolph = new LightBot(&terrain, Bot::kRudolph);
    ASSERT_NE(rudolph->light, nullptr);
    EXPECT_FLOAT_EQ(rudolph->light->radius, 150.0f);
    rudolph->release(1);

    auto* loose = new LightBot(nullptr, Bot::kLight);
    EXPECT_EQ(loose->light, nullptr) << "no terrain, no light";
    // This bot belongs to no terrain, so the test deletes it directly instead of releasing it.
    delete loose;
    EXPECT_EQ(terrain.lights.size(), lightsBefore);
}

// ---- launch points ---------------------------------------------------------------

// Bot models with named points written to a scratch resource folder under the
// names the type table loads. Every point rises 10 units from the rest frame 0
// to frame 10, which a shot must not follow.
class BotLaunchPointTest : public BotKindTest {
protected:
    void SetUp() override
    {
        // The models have to be written and mounted before any bot is made, because a bot loads
        // its model by name.
        models.open("/tmp/cv_bot_models");
        models.write("starter_bot.vqb2", {point("shoot", 0, 40, -10)});
        std::vector<ModelSourceDummy> barrels, missiles;
        // The number of each point is also its x offset, positive for barrels and negative for
        // missiles, so the place a shot leaves from tells which point was picked.
        for (int i = 1; i <= 6; ++i) {
            barrels.push_back(point("shoot0" + std::to_string(i), float(i), 30, -5));
            missiles.push_back(point("missle0" + std::to_string(i), -float(i), 45, 0));
        }
        models.write("future_bot.vqb2", barrels);
        models.write("attacker_bot.vqb2", missiles);
        models.write("support_bot.vqb2", {point("node01", -10, 30, 0), point("node02", 10, 30, 0)});
        models.mount();
        BotKindTest::SetUp();
    }

    void TearDown() override
    {
        // The bots go first, while the folder that their models came from is still there.
        BotKindTest::TearDown();
        models.close();
    }

    static ModelSourceDummy point(const std::string& name, float px, float py, float pz)
    {
        // Two frames of six numbers each, position first. They differ only in y, which is 10
        // higher in the second.
        return {name, {px, py, pz, 0, 0, 0, px, py + 10, pz, 0, 0, 0}};
    }

    // The next synchronised whole number from 1 to 6, without using it up.
    static int peekDie()
    {
        const RandomGenerator saved = syncedRandomGenerator;
        const int32_t count = srands;
        const int n = syncedRandomInt(1, 6);
        syncedRandomGenerator = saved;
        srands = count;
        return n;
    }

    static void expectNear(const Vec3& a, const Vec3& b)
    {
        EXPECT_NEAR(a.x, b.x, 1e-3f);
        EXPECT_NEAR(a.y, b.y, 1e-3f);
        EXPECT_NEAR(a.z, b.z, 1e-3f);
    }

    ScratchModelFolder models;
};

TEST_F(BotLaunchPointTest, TheStandardBotShootsFromItsMuzzleAtTheRestFrame)
{
    auto* shooter = bot<ShooterBot>(Bot::kStandard, 300, 300);
    const int32_t draws = srands;
    // The point lies 40 above the feet and 10 toward negative z: y is 51 + 40 and z is 300 - 10.
    expectNear(shooter->updateAimPoint(nullptr, 0, 0, 0), Vec3{300, kFeet + 40, 290});
    // In this frame the model's point is 10 higher. The result must stay at the rest frame, so a
    // shot does not depend on the state of the animation.
    shooter->setFrame(10.0f);
    expectNear(shooter->updateAimPoint(nullptr, 0, 0, 0), Vec3{300, kFeet + 40, 290});
    // Turned a quarter about y: local -z points along +x.
    shooter->rotationY = 90.0f;
    // The angle was written directly, so the flag that marks the object as turned has to be set by
    // hand.
    shooter->flags |= Object3D::kRotatedY;
    expectNear(shooter->updateAimPoint(nullptr, 0, 0, 0), Vec3{310, kFeet + 40, 300});
    EXPECT_EQ(srands, draws);
}

TEST_F(BotLaunchPointTest, TheFutureBotAndTheAttackersRocketsPickABarrelBySynchronisedDraw)
{
    auto* future = bot<FutureBot>(Bot::kFuture, 300, 300);
    for (int shot = 0; shot < 6; ++shot) {
        // The peek comes before the counter is read, and since it restores the counter, the one
        // draw seen below is the bot's own.
        const int n = peekDie();
        const int32_t draws = srands;
        // A draw of 4, for example, picks shoot04 and puts the shot at x 304.
        expectNear(future->updateAimPoint(nullptr, 0, 0, 0), Vec3{300.0f + float(n), kFeet + 30, 295});
        EXPECT_EQ(srands, draws + 1);
    }

    auto* attacker = bot<ShooterBot>(Bot::kAttacker, 300, 300);
    const int n = peekDie();
    // The rockets take the missile points, which lie on the other side: a draw of 4 gives x 296,
    // at 45 above the feet.
    expectNear(attacker->updateAimPoint(attacker->secondWeapon, 0, 0, 0), Vec3{300.0f - float(n), kFeet + 45, 300});
    const int32_t draws = srands;
    expectNear(attacker->updateAimPoint(nullptr, 0, 0, 0), attacker->getCenterPosition());
    EXPECT_EQ(srands, draws) << "the machine gun fires from the body centre, no draw";
}

TEST_F(BotLaunchPointTest, TheSupportBotsLightningLeavesTheNodeNearerEachTarget)
{
    auto* support = bot<SupportBot>(Bot::kSupport, 300, 300);
    support->weapon = gun(500.0f);
    support->accuracy = 1.0f;
    // The target stands at x 600, so the node at x 310 is 290 away along x and the one at 290 is
    // 310 away: the second is nearer.
    character(2, 600, 300);
    support->setState(TerrainCharacter::kStateAttacking);
    support->attack(nullptr);
    expectNear(support->node1Point, Vec3{290, kFeet + 30, 300});
    expectNear(support->node2Point, Vec3{310, kFeet + 30, 300});
    expectNear(support->launchPoint, support->node2Point);

    TurnClock::get().advanceSeconds(1.0f);
    // The terrain's list may change as characters are released, so the loop walks a copy.
    const std::list<TerrainCharacter*> all = terrain.characters;
    for (TerrainCharacter* c : all)
        if (c != support)
            c->release(1);
    // The new target is on the other side, at x 100, which makes the first node the nearer one,
    // 190 against 210.
    character(2, 100, 300);
    support->attack(nullptr);
    expectNear(support->launchPoint, support->node1Point);
    EXPECT_FALSE(support->lightningAttack);
    // Outside an attack: the shooter's rule (no muzzle named for this type).
    expectNear(support->updateAimPoint(nullptr, 100, 83, 300), support->getCenterPosition());
}

// ---- on command, through the bot's own decisions ---------------------------------

// A bot made by the factory for the player, given a command record and left
// to its own decisions; returns what the run drew.
// The blocks worked on lie in the ground's surface, which is linked for the
// path search.
class BotCommandTest : public BotKindTest {
protected:
    void SetUp() override
    {
        BotKindTest::SetUp();
        // This has to follow the base setup, which lays the ground that is linked here.
        linkGround();
    }

    void TearDown() override
    {
        // The grid was built from this terrain, so it is dropped before the base class destroys
        // the world.
        buildGoalClaimGrid(nullptr);
        BotKindTest::TearDown();
    }

    void linkGround()
    {
        // The surface is linked before the claim grid is built on top of it.
        linkFlatSurface(terrain, 0, 0, 23, 23, 0);
        buildGoalClaimGrid(&terrain);
    }

    // A block of the type in place of the ground at (x, 0, z).
    Block* inGround(int32_t typeId, int x, int z, int32_t team, int32_t owner)
    {
        // The old ground block is removed and really deleted before the new one takes its cell.
        // The whole surface is then linked again, because its faces have changed.
        terrain.removeBlockAt(x, 0, z);
        deleteQueuedBlocks();
        Block* block = terrain.createBlockAt(typeId, x, 0, z, team, owner);
        linkGround();
        return block;
    }

    Bot* commanded(int32_t type, int32_t actionType, float bx, float bz)
    {
        // Unlike bot(), this goes through the factory and leaves the decision counter alone, so
        // the bot acts on the command by itself.
        Bot* b = createBot(&terrain, type, kOwner);
        b->team = 1;
        // The factory does not put the bot into the world, so it is added here before it is
        // placed.
        terrain.addChild(b);
        stand(b, bx, bz);
        EXPECT_TRUE(b->doGameAction(command(actionType)));
        return b;
    }
};

TEST_F(BotCommandTest, MinedOnCommandTheDogBotWalksToADepositAndDigsIt)
{
    // Digging pays only while an attack runs, so without this the test would end with no minerals.
    gameState.attackState = 1;
    auto* deposit = static_cast<TerrainResourceBlock*>(inGround(80, 12, 5, 0, -1));
    ASSERT_NE(deposit, nullptr);
    deposit->setMineralAmount(5);
    auto* dog = static_cast<DogBot*>(commanded(Bot::kDog, Bot::kActionMine, 125, 275));
    ASSERT_EQ(dog->ai->aiType, Bot::kAIMine);

    // 40 seconds leave time for the walk of ten cells and for at least two digs of 10 seconds
    // each.
    runTurns(dog, 40 * 30);
    EXPECT_TRUE(dog->working);
    EXPECT_GE(getCurrencyAmount("minerals", kOwner), 2) << "at least one dig of two";
    // What the player gained and what is left must add up to the 5 at the start, so none came from
    // digging plain ground on the way.
    EXPECT_EQ(getCurrencyAmount("minerals", kOwner) + deposit->getMineralAmount(), 5) << "all from the deposit";
}

TEST_F(BotCommandTest, RepairOnCommandTheConstructorBotMendsADamagedOwnBlock)
{
    Block* wall = inGround(kBuilding, 9, 5, 1, kOwner);
    ASSERT_NE(wall, nullptr);
    wall->hp = wall->maxHp - 40.0f;
    // This damaged block is one cell from the builder and the own one three cells away, so it is
    // left alone because of its team and not because of the distance.
    Block* foreign = inGround(kBuilding, 5, 5, 2, -1);
    ASSERT_NE(foreign, nullptr);
    foreign->hp = foreign->maxHp - 40.0f;
    auto* builder = static_cast<ConstructorBot*>(commanded(Bot::kConstructor, Bot::kActionRepair, 325, 275));
    ASSERT_EQ(builder->ai->aiType, Bot::kAIRepair);

    // The 40 missing points take about 4 seconds to heal; the rest of the 30 seconds is for
    // deciding and walking.
    runTurns(builder, 30 * 30);
    EXPECT_FLOAT_EQ(wall->hp, wall->maxHp) << "mended, 10 a second";
    EXPECT_FLOAT_EQ(foreign->hp, foreign->maxHp - 40.0f) << "another team's block is left alone";
}

TEST_F(BotCommandTest, TheSameCommandsGiveTheSameDrawsTwice)
{
    auto run = [this]() {
        // Both runs start from the same seed, and the draws are counted from here, because srands
        // itself keeps counting across runs.
        seedSyncedRandom(4321);
        const int32_t start = srands;
        gameState.attackState = 1;
        Block* deposit = inGround(80, 12, 5, 0, -1);
        static_cast<TerrainResourceBlock*>(deposit)->setMineralAmount(5);
        Bot* dog = commanded(Bot::kDog, Bot::kActionMine, 125, 275);
        Bot* support = commanded(Bot::kSupport, Bot::kActionShield, 125, 325);
        Bot* future = commanded(Bot::kFuture, Bot::kActionHunt, 125, 375);
        // All three bots share one generator, so they are updated in the same order each turn;
        // another order would hand the draws to different bots.
        for (int turn = 0; turn < 20 * 30; ++turn) {
            for (Bot* b : {dog, support, future})
                b->updateTurn();
            TurnClock::get().advance();
        }
        const Vec3 where = dog->getPosition();
        const std::vector<float> result{float(srands - start), where.x, where.z,
                                        float(getCurrencyAmount("minerals", kOwner))};
        for (Bot* b : {dog, support, future})
            b->release(1);
        flushReleasedObjects();
        // The ground goes back where the deposit was, and money and clock are reset as well, so
        // that the second run begins in the same world as the first.
        inGround(kGround, 12, 5, 0, -1);
        setCurrencyAmount("minerals", 0, kOwner);
        TurnClock::get().reset();
        return result;
    };
    const std::vector<float> first = run();
    // Guards against an empty comparison: two runs without any draw would also be equal.
    EXPECT_GT(first[0], 0.0f) << "the bots drew";
    EXPECT_EQ(run(), first);
}

// A block standing on the ground fills its own cell, so the bots can only
// come beside it; they must still dig and mend there.
TEST_F(BotCommandTest, OnAWorldWithItsOwnFacesTheBotsWorkBlocksStandingOnTheGround)
{
    gameState.attackState = 1;
    // Row 1 is on top of the ground, while inGround() puts a block into row 0, level with the
    // surface.
    auto* deposit = static_cast<TerrainResourceBlock*>(terrain.createBlockAt(80, 12, 1, 5, 0, -1));
    ASSERT_NE(deposit, nullptr);
    deposit->setMineralAmount(5);
    Block* wall = terrain.createBlockAt(kBuilding, 9, 1, 12, 1, kOwner);
    ASSERT_NE(wall, nullptr);
    wall->hp = wall->maxHp - 40.0f;
    // The faces come from the world itself here and not from linkGround(). They are worked out
    // after both blocks are placed, and the claim grid after the faces.
    terrain.updateWorldFaces();
    buildGoalClaimGrid(&terrain);

    auto* dog = commanded(Bot::kDog, Bot::kActionMine, 125, 275);
    auto* builder = commanded(Bot::kConstructor, Bot::kActionRepair, 325, 475);
    // The two bots share one loop so that the clock advances once a turn; two calls of runTurns()
    // would let them work one after the other.
    for (int turn = 0; turn < 40 * 30; ++turn) {
        dog->updateTurn();
        builder->updateTurn();
        TurnClock::get().advance();
    }
    EXPECT_GE(getCurrencyAmount("minerals", kOwner), 2);
    EXPECT_FLOAT_EQ(wall->hp, wall->maxHp);
}

} // namespace
