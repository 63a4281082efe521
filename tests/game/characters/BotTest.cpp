/*
 * Exercises bots from creation to loss: the per-type settings, the commands that switch their AI
 * mode, walking with dust, and the two bot slots a world layer keeps for a player. Bots come from
 * two sources: made() calls the factory directly and the fixture releases the result, while
 * Environment::setPlayerBot also places the bot, gives it a team and hands it to the terrain. Many
 * tests compare the srands counter before and after a step to pin down exactly which steps draw
 * from the shared generator. A killed or released bot stays readable until flushReleasedObjects
 * deletes it, and a lost main bot returns only when TurnClock advances, so the order of those two
 * calls matters in the tests about loss.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "game/app/Environment.h"
#include "game/characters/Bot.h"
#include "game/characters/NPCAI.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/math/Random.h"

namespace {

// Keeps the order of the character's own list, so comparing the result checks the order of the
// commands as well as their presence.
std::vector<int32_t> commandTypes(const TerrainCharacter* c)
{
    std::vector<int32_t> types;
    for (const GameAction* action : c->gameActions)
        types.push_back(action->actionType);
    return types;
}

// Fills only the type, the player and the owner kind; a test that needs a target passes the face
// separately to doBuildAction. Both numbers are narrowed to eight bits, so a player of -1 would
// arrive as 255.
TurnActionRecord command(int32_t type, int32_t player)
{
    TurnActionRecord record;
    record.actionType = static_cast<uint8_t>(type);
    record.playerNumber = static_cast<uint8_t>(player);
    record.ownerKind = ActionObjectCharacter;
    return record;
}

// A 40 x 40 world of flat ground (tops at y = 1) held by a world layer, in
// the running game with bots allowed, with the catalogue as a game loads it.
class BotTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The catalogue has to be filled before a bot is made, because a listed bot takes its
        // weapon from its catalogue entry.
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        // The running phase and the bots option together let a lost main bot come back. Tests that
        // switch either one off start from both being on.
        gameState.gamePhase = GamePhaseBattle;
        gameState.botsAllowed = true;
        env = new Environment();
        terrain = new Terrain(40, 12, 40);
        // The ground is filled first, then its tops are covered, then the top faces are linked
        // over the same 40 x 40 area, cells 0 to 39 on both axes.
        handbuilt::fillGround(*terrain, 0, 0, 39, 39, 1);
        handbuilt::coverTops(*terrain);
        handbuilt::linkFlatSurface(*terrain, 0, 0, 39, 39, 1);
        env->setTerrain(terrain);
    }

    void TearDown() override
    {
        // Loose bots hold a pointer to the terrain, so they are released before the world layer
        // takes the terrain down.
        for (Bot* bot : loose)
            bot->release(1);
        // A test may have deleted the layer already and set env to null, in which case this does
        // nothing.
        delete env; // the terrain and its characters go with it
        flushReleasedObjects();
        // The clock, the local bot pointer and the catalogue outlive a single fixture, so they are
        // cleared here to keep one test from affecting the next.
        TurnClock::get().reset();
        currentLocalBot = nullptr;
        BuildableObjectCatalogue::get().destroyAll();
        WorldTest::TearDown();
    }

    // A player's character standing on the ground at the cell; its id is the player number.
    TerrainCharacter* owner(int32_t player, int x, int z, bool local, int32_t team = 1)
    {
        auto* c = new TerrainCharacter(terrain);
        // A bot follows the object whose id equals its player number, so this id is what lets the
        // AI find its owner.
        c->objectId = player;
        c->playerNumber = player;
        c->team = team;
        c->isLocal = local;
        stand(c, x, z);
        env->addPlayerCharacter(c);
        return c;
    }

    static void stand(TerrainCharacter* c, int x, int z)
    {
        // A cell is 50 units wide and the added 25 puts the character at its centre: cell 20 gives
        // 1025. Height 100 goes with the top face of the blocks at y = 1.
        c->setPosition(x * 50.0f + 25.0f, 100.0f, z * 50.0f + 25.0f);
        c->updateCell();
        // Both positions are made equal so that the jump to the new cell leaves no step between
        // them.
        c->previousPosition = c->getPosition();
        c->setOccupiedCell(FaceTop, float(x), 1.0f, float(z));
    }

    // A bot made by the factory alone, standing at the cell.
    Bot* made(int32_t type, int32_t player, int x = 20, int z = 20)
    {
        // This bot enters none of the world layer's slots and gets no owner's team; a test that
        // needs a team sets it by hand. It is recorded in loose so that TearDown releases it.
        Bot* bot = createBot(terrain, type, player);
        stand(bot, x, z);
        loose.push_back(bot);
        return bot;
    }

    // 5 to 8 cells away in x and in z.
    static void expectPlacedNear(const Bot* bot, int x, int z)
    {
        // The two axes are checked separately and either side is accepted. Around x = 12 the bot
        // may stand in cells 4 to 7 or 17 to 20, but not in the owner's own column.
        const Vec3 cell = bot->getCellPosition();
        const int dx = std::abs(static_cast<int>(cell.x) - x);
        const int dz = std::abs(static_cast<int>(cell.z) - z);
        EXPECT_TRUE(dx >= 5 && dx <= 8) << dx;
        EXPECT_TRUE(dz >= 5 && dz <= 8) << dz;
    }

    // The next turn-clock step and the deletion of the released draw nothing
    // and leave the player that many bots.
    void expectQuietTurn(int32_t player, size_t bots)
    {
        // The count is taken before the clock moves, so a draw made by the turn step or by the
        // deletion shows up as a difference.
        const int32_t draws = srands;
        TurnClock::get().advance();
        flushReleasedObjects();
        EXPECT_EQ(srands, draws);
        EXPECT_EQ(botsOf(player), bots);
    }

    // Counts the bots in the terrain's list rather than in the slots, so it also finds one left in
    // the world after its slot was emptied. The cast leaves out the owner's character, which has
    // the same player number, and released bots awaiting deletion are skipped.
    size_t botsOf(int32_t player) const
    {
        size_t n = 0;
        for (TerrainCharacter* c : terrain->characters)
            if (dynamic_cast<Bot*>(c) && c->playerNumber == player && !c->isReleased())
                ++n;
        return n;
    }

    Environment* env = nullptr;
    // Belongs to env once setTerrain has been called; this pointer is only for access.
    Terrain* terrain = nullptr;
    // Bots from made() that TearDown must release. Bots from setPlayerBot must not be added, since
    // they go with the terrain.
    std::vector<Bot*> loose;
};

// ---- the type table and the factory ----------------------------------------

struct TypeRow {
    int32_t type;
    float hp;
    float walk;
    float run;
    // Compared with the bot's alwaysFullSpeed flag; the dust test relies on the same difference
    // between types 300 and 301.
    bool hover;
    float accuracy;
    const char* sound;
    int32_t soundCount;
    // The AI mode the bot starts in, before any command.
    int32_t ai;
    const char* model;
};

// Types 299 and 310 lie just outside the two ends of the table, so an off-by-one in the range
// check would show up in those rows.
TEST_F(BotTest, EveryTypeGetsItsRowOfTheTable)
{
    const TypeRow rows[] = {
        {300, 200, 3.5f, 4.0f, true, 0.75f, "attack_ranged_laser_short.wav", 1, 6, "starter_bot.vqb2"},
        {301, 1500, 3.0f, 4.0f, false, 1.0f, "attack_melee_heavy_clang.wav", 2, 6, "constructor_bot.vqb2"},
        {302, 200, 3.5f, 4.0f, true, 0.8f, "turret_mg.wav", 1, 6, "attacker_bot.vqb2"},
        {303, 200, 4.5f, 4.0f, true, 0.4f, "turret_plasma_miss.wav", 1, 6, "future_bot.vqb2"},
        {304, 200, 4.0f, 4.0f, true, 1.0f, "", 1, 6, "support_bot.vqb2"},
        {305, 1500, 4.0f, 4.5f, true, 1.0f, "explosion_medium.wav", 1, 6, "bruiser_bot.vqb2"},
        {306, 1500, 4.5f, 5.0f, false, 1.0f, "attack_melee_clang.wav", 4, 6, "dog_bot.vqb2"},
        {307, 200, 3.5f, 4.0f, true, 1.0f, "player_attack_rifle.wav", 1, 6, "sniper_bot.vqb2"},
        {308, 200, 6.0f, 4.0f, true, 1.0f, "turret_zapper.wav", 1, 6, "light_bot.vqb2"},
        {309, 200, 8.0f, 4.0f, true, 1.0f, "turret_zapper.wav", 1, 5, "rudolph_bot.vqb2"},
        // Outside the table: the plain soldier's settings.
        {310, 100, 2.5f, 4.0f, false, 1.0f, "", 0, 4, ""},
        {299, 100, 2.5f, 4.0f, false, 1.0f, "", 0, 4, ""},
    };
    for (const TypeRow& row : rows) {
        SCOPED_TRACE(row.type);
        Bot* bot = made(row.type, 3);
        EXPECT_EQ(bot->objectType, row.type);
        EXPECT_FLOAT_EQ(bot->maxHp, row.hp);
        EXPECT_FLOAT_EQ(bot->hp, row.hp);
        EXPECT_FLOAT_EQ(bot->walkSpeed, row.walk);
        EXPECT_FLOAT_EQ(bot->currentSpeed, row.walk);
        EXPECT_FLOAT_EQ(bot->runSpeed, row.run);
        EXPECT_EQ(bot->alwaysFullSpeed, row.hover);
        EXPECT_FLOAT_EQ(bot->accuracy, row.accuracy);
        EXPECT_EQ(bot->attackSound, row.sound);
        EXPECT_EQ(bot->attackSoundCount, row.soundCount);
        // An assertion rather than an expectation, because the lines below read through the
        // pointer.
        ASSERT_NE(bot->ai, nullptr);
        EXPECT_EQ(bot->ai->aiType, row.ai);
        EXPECT_EQ(getBotModelName(row.type), row.model);
        // Every bot: the owner's number, following its character, never hurt.
        EXPECT_EQ(bot->playerNumber, 3);
        EXPECT_EQ(bot->ai->followedId, 3);
        EXPECT_TRUE(bot->invulnerable);
        EXPECT_FLOAT_EQ(bot->modelScale, 1.0f);
        // The call must report that no damage was done, and the hit points are then compared again
        // in case they changed anyway.
        EXPECT_FALSE(bot->takeDamage(0, 50.0f, 0.0f));
        EXPECT_FLOAT_EQ(bot->hp, row.hp);
        // The weapon is the catalogue entry's, for the table's ids only.
        const bool listed = row.type >= 300 && row.type <= 309;
        // Checks both directions: a listed type must have a weapon and an unlisted one must have
        // none.
        ASSERT_EQ(bot->weapon != nullptr, listed);
        if (listed) {
            EXPECT_EQ(bot->weapon->melee, row.type == 301 || row.type == 305 || row.type == 306);
        }
    }
}

TEST_F(BotTest, EachTypeIsItsKindWithMoveFollowCollectHuntButRudolphOnlyMoves)
{
    struct KindRow {
        int32_t type;
        const char* kind;
        std::vector<int32_t> commands;
    };
    // Commands 37 to 40 are common to all types here but 309. One more is added by 301 (42), 304
    // (43) and 306 (41). Type 309 shares its class with 308 yet offers only 37, so the class name
    // alone does not decide the commands.
    const KindRow rows[] = {
        {300, "ShooterBot", {37, 38, 39, 40}},
        {301, "ConstructorBot", {37, 38, 39, 40, 42}},
        {302, "ShooterBot", {37, 38, 39, 40}},
        {303, "FutureBot", {37, 38, 39, 40}},
        {304, "SupportBot", {37, 38, 39, 40, 43}},
        {305, "MeleeBot", {37, 38, 39, 40}},
        {306, "DogBot", {37, 38, 39, 40, 41}},
        {307, "ShooterBot", {37, 38, 39, 40}},
        {308, "LightBot", {37, 38, 39, 40}},
        {309, "LightBot", {37}},
        {310, "Bot", {37, 38, 39, 40}},
        {299, "Bot", {37, 38, 39, 40}},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.type);
        Bot* bot = made(row.type, 0);
        EXPECT_EQ(bot->getClassName(), row.kind);
        EXPECT_EQ(commandTypes(bot), row.commands);
    }
    // Names as the HUD shows them.
    Bot* bot = made(300, 0);
    EXPECT_EQ(bot->findGameAction(38)->name, "Follow");
    EXPECT_EQ(bot->findGameAction(39)->name, "Collect");
    EXPECT_EQ(bot->findGameAction(40)->name, "Hunt");
}

// The names are picked at random, but srands must not move, so asking for a sound cannot change
// the draws that game logic makes later.
TEST_F(BotTest, VoiceNamesComeFromTheFreeGenerator)
{
    EXPECT_EQ(getBotSoundName(299), "");
    EXPECT_EQ(getBotSoundName(310), "");
    EXPECT_EQ(getBotVoiceBase(308), "bot_light");
    EXPECT_EQ(getBotVoiceBase(309), "bot_light");
    EXPECT_EQ(getBotVoiceBase(306), "bot_dog");
    const int32_t draws = srands;
    std::set<std::string> starter;
    std::set<std::string> rudolph;
    // Two names are possible per type. If they are equally likely, 64 picks miss one of them with
    // a chance of about 2 in 2^64, so the exact set comparison below is stable.
    for (int i = 0; i < 64; ++i) {
        starter.insert(getBotSoundName(300));
        rudolph.insert(getBotSoundName(309));
    }
    EXPECT_EQ(starter, (std::set<std::string>{"bot_starter1.wav", "bot_starter2.wav"}));
    EXPECT_EQ(rudolph, (std::set<std::string>{"bot_light1.wav", "bot_light2.wav"}));
    EXPECT_EQ(srands, draws);
}

// ---- commands and modes ------------------------------------------------------

struct ModeRow {
    int32_t type;
    int32_t action;
    int32_t sender; // the record's player; the bot belongs to player 1
    bool taken;
    // For a refused command this is the mode the type started in, for example 6 for type 300 and 4
    // for type 310.
    int32_t aiAfter;
};

TEST_F(BotTest, CommandsSetTheModeOnlyWhenTheOwnerGivesOneTheBotOffers)
{
    // Accepted commands map to modes as follows: 38 to 6, 39 to 9, 40 to 8, 41 to 10, 42 to 11 and
    // 43 to 5. Type 300 already starts in mode 6, so for its command 38 only the return value
    // shows that the command was taken.
    const ModeRow rows[] = {
        {300, 38, 1, true, 6},  {300, 39, 1, true, 9},  {300, 40, 1, true, 8},
        {300, 41, 1, false, 6}, // no MINE on a shooter
        {300, 42, 1, false, 6}, // no REPAIR
        {300, 43, 1, false, 6}, // no Shield
        {300, 40, 2, false, 6}, // another player's record
        {309, 38, 1, false, 5}, {309, 39, 1, false, 5}, {309, 40, 1, false, 5},
        {310, 40, 1, true, 8},  {310, 38, 0, false, 4},
        // The kinds' own commands.
        {306, 41, 1, true, 10}, {306, 41, 0, false, 6}, {301, 42, 1, true, 11}, {301, 41, 1, false, 6},
        {304, 43, 1, true, 5},  {304, 42, 1, false, 6},
    };
    for (const ModeRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.type) + " action " + std::to_string(row.action) + " from " +
                     std::to_string(row.sender));
        // A new bot for each row keeps the mode set by one command from hiding a refusal in the
        // next.
        Bot* bot = made(row.type, 1);
        EXPECT_EQ(bot->doGameAction(command(row.action, row.sender)), row.taken);
        EXPECT_EQ(bot->ai->aiType, row.aiAfter);
    }
}

// No turn is run between a command and its check, so the goal can only come from a decision made
// inside doGameAction. The owner stands 12 cells away, which is 600 units and well beyond the
// stopping distance.
TEST_F(BotTest, FollowDecidesAtOnceAndWalksTowardTheOwner)
{
    owner(1, 32, 20, true);
    Bot* bot = made(300, 1, 20, 20);
    bot->team = 1; // the owner's, as the world layer gives it
    ASSERT_TRUE(bot->doGameAction(command(40, 1)));
    EXPECT_FALSE(bot->hasGoal()); // hunting with nothing to fight: it waits
    ASSERT_TRUE(bot->doGameAction(command(38, 1)));
    ASSERT_TRUE(bot->hasGoal());
    const Vec3 goal = bot->goalCell;
    EXPECT_EQ(goal.x, 32.0f);
    EXPECT_EQ(goal.z, 20.0f);
    // Within 200 units of the owner the bot stops.
    stand(bot, 30, 20);
    // The bot is now 2 cells, or 100 units, from its owner. Moving it by hand triggers no
    // decision, so one is requested here and must drop the old goal.
    bot->makeDecision();
    EXPECT_FALSE(bot->hasGoal());
}

// Move needs a target, so it goes through doBuildAction with a face instead of doGameAction. Type
// 309 is used because this is the one command it offers.
TEST_F(BotTest, MoveSendsTheBotToTheTappedFace)
{
    Bot* bot = made(309, 1);
    TurnActionRecord move = command(37, 1);
    BlockFace* face = terrain->getBlockAt(25, 1, 22)->getFace(FaceTop);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(bot->doBuildAction(move, face));
    EXPECT_EQ(bot->ai->aiType, 3);
    EXPECT_EQ(bot->commandCell.x, 25.0f);
    EXPECT_EQ(bot->commandCell.z, 22.0f);
    EXPECT_EQ(bot->commandFace, FaceTop);
    EXPECT_TRUE(bot->hasGoal());
    // Not from another player.
    Bot* other = made(300, 1);
    // Refused because the record comes from player 0 while the bot belongs to player 1; the bot
    // keeps its starting mode 6.
    EXPECT_FALSE(other->doBuildAction(command(37, 0), face));
    EXPECT_EQ(other->ai->aiType, 6);
}

// ---- walking dust ------------------------------------------------------------

class BotDustTest : public BotTest {
protected:
    void SetUp() override
    {
        BotTest::SetUp();
        particles = new SingleParticleEffects();
        // Dust goes to whatever effect is in this shared slot, so the test's own object is put
        // there to be counted.
        setSharedEffect(SharedEffectSlot::SingleParticles, particles);
    }
    void TearDown() override
    {
        // The slot is emptied before the effect is released, so it never points at a released
        // object.
        setSharedEffect(SharedEffectSlot::SingleParticles, nullptr);
        particles->release(1);
        BotTest::TearDown();
    }

    // Dust raised over the turns while the bot walks along the ground, from
    // where it stands to the end of its row.
    int32_t dustWhileWalking(Bot* bot, int turns, int* moving)
    {
        // The target lies in the bot's own row, at column 38, so the walk is a straight line along
        // x.
        const int row = static_cast<int>(bot->getCellPosition().z);
        // Sent there, so its decisions keep it walking.
        EXPECT_TRUE(bot->doBuildAction(command(37, bot->playerNumber), handbuilt::topFace(*terrain, 38, 1, row)));
        // The result is a difference, so a second walk in the same test does not count the first
        // bot's dust.
        const int32_t before = particles->getParticleCount();
        *moving = 0;
        for (int i = 0; i < turns; ++i) {
            const Vec3 p = bot->getPosition();
            bot->updateTurn();
            TurnClock::get().advance();
            const Vec3 q = bot->getPosition();
            // A turn counts only if the bot is in the walking state and its position really
            // changed, which leaves out turns spent standing or blocked.
            if (bot->movementState == TerrainNPC::kMoveWalk && (p.x != q.x || p.z != q.z))
                ++*moving;
        }
        return particles->getParticleCount() - before;
    }

    SingleParticleEffects* particles = nullptr;
};

TEST_F(BotDustTest, AWalkingBotRaisesDustOnAboutOneTurnInFiveAndAHoveringOneNever)
{
    int moving = 0;
    Bot* walker = made(301, 1, 2, 20);
    const int32_t dust = dustWhileWalking(walker, 200, &moving);
    // The bounds below scale with the number of moving turns, so they would mean little if the bot
    // had hardly walked.
    ASSERT_GT(moving, 150);
    // One in five of the moving turns, far from none and from every one.
    EXPECT_GT(dust, moving / 20);
    // With 200 moving turns the accepted dust is 11 to 99, around an expected 40. The wide margin
    // allows for random draws.
    EXPECT_LT(dust, moving / 2);

    // Starts in row 24 so that its path does not meet the first bot, which is still in row 20.
    Bot* hoverer = made(300, 1, 2, 24);
    EXPECT_EQ(dustWhileWalking(hoverer, 200, &moving), 0);
    // Shows that the hovering bot did travel, so the zero dust is not the result of standing
    // still.
    EXPECT_GT(moving, 150);
}

// ---- the world layer's bots -------------------------------------------------

TEST_F(BotTest, SetPlayerBotCreatesTheOwnersBotNearItWithFourDraws)
{
    owner(1, 12, 28, true, 3);
    // The factory's own draws, counted on a bot made directly.
    int32_t draws = srands;
    made(302, 1);
    // The factory's share is measured rather than written as a number, so the check below isolates
    // the four draws setPlayerBot adds and survives a change in createBot.
    const int32_t factoryDraws = srands - draws;

    draws = srands;
    // The last argument chooses the slot: 1 is the main bot and 0 is the second bot.
    Bot* bot = env->setPlayerBot(302, 1, 1);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(srands - draws, factoryDraws + 4);
    EXPECT_EQ(bot->objectType, 302);
    EXPECT_EQ(bot->playerNumber, 1);
    EXPECT_EQ(bot->team, 3);
    EXPECT_FALSE(bot->attackable);
    EXPECT_EQ(bot->getParent(), terrain);
    EXPECT_NE(std::find(terrain->characters.begin(), terrain->characters.end(), bot), terrain->characters.end());
    EXPECT_EQ(env->getPlayerBot(1, 1), bot);
    EXPECT_EQ(env->mainBot, bot);
    // Set because the owner's character is local.
    EXPECT_EQ(currentLocalBot, bot);
    EXPECT_EQ(env->secondBot, nullptr);
    expectPlacedNear(bot, 12, 28);
}

TEST_F(BotTest, AnotherPlayersBotFillsOnlyThatPlayersSlot)
{
    // Only player 1 is local, so mainBot must keep pointing at that player's bot whatever happens
    // to player 2's.
    owner(1, 20, 20, true);
    owner(2, 10, 10, false, 4);
    Bot* mine = env->setPlayerBot(300, 1, 1);
    Bot* theirs = env->setPlayerBot(305, 2, 1);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(theirs->team, 4);
    EXPECT_EQ(env->getPlayerBot(2, 1), theirs);
    EXPECT_EQ(env->mainBot, mine);
    // Replacing the other player's bot replaces it on this device too.
    Bot* next = env->setPlayerBot(306, 2, 1);
    EXPECT_TRUE(theirs->isReleased());
    EXPECT_EQ(env->getPlayerBot(2, 1), next);
    EXPECT_FALSE(mine->isReleased());
}

TEST_F(BotTest, ABotWithoutAnOwnerCharacterIsOfTeamZeroNearTheWorldsCentre)
{
    // Player 5 has no character to take a team or a position from. The centre of the 40 x 40 world
    // is cell 20, 20, so each coordinate falls in 12 to 15 or 25 to 28.
    Bot* bot = env->setPlayerBot(300, 5, 1);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->team, 0);
    EXPECT_EQ(env->mainBot, nullptr);
    expectPlacedNear(bot, 20, 20);
}

TEST_F(BotTest, ReplacingABotReleasesTheOldOneAndBringsNothingBack)
{
    owner(1, 20, 20, true);
    Bot* first = env->setPlayerBot(300, 1, 1);
    Bot* second = env->setPlayerBot(306, 1, 1);
    ASSERT_NE(second, nullptr);
    // Reading the old bot is valid here because it has been released but not yet flushed. It goes
    // while the phase and the option would let a lost bot return, so the quiet turn that follows
    // shows that a replacement does not count as a loss.
    EXPECT_TRUE(first->isReleased());
    EXPECT_EQ(env->mainBot, second);
    EXPECT_EQ(env->getPlayerBot(1, 1), second);

    // Neither the next turn nor the deletion of the old bot creates one.
    expectQuietTurn(1, 1);

    // A type below 300 only removes, drawing nothing.
    const int32_t draws = srands;
    EXPECT_EQ(env->setPlayerBot(0, 1, 1), nullptr);
    EXPECT_EQ(srands, draws);
    EXPECT_TRUE(second->isReleased());
    EXPECT_EQ(env->mainBot, nullptr);
    EXPECT_EQ(currentLocalBot, nullptr);
    expectQuietTurn(1, 0);
}

TEST_F(BotTest, MainBotsWaitForTheBotsOptionButTheSecondSlotDoesNot)
{
    owner(1, 20, 20, true);
    Bot* main = env->setPlayerBot(300, 1, 1);
    gameState.botsAllowed = false;
    const int32_t draws = srands;
    // The refusal comes before anything is removed: the existing bot stays in place and no draw is
    // made.
    EXPECT_EQ(env->setPlayerBot(301, 1, 1), nullptr);
    EXPECT_FALSE(main->isReleased());
    EXPECT_EQ(srands, draws);

    Bot* companion = env->setPlayerBot(309, 1, 0);
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(env->secondBot, companion);
    EXPECT_EQ(env->mainBot, main);
    // Filling the second slot must not take over the local bot pointer, which stays with the main
    // bot.
    EXPECT_EQ(currentLocalBot, main);
    // The companion takes no commands, on any device.
    EXPECT_TRUE(companion->gameActions.empty());
    EXPECT_FALSE(companion->doGameAction(command(37, 1)));
}

// Killing the bot empties its slot at once, but the replacement is made only when the clock
// advances. That keeps its draws inside the turn instead of at the moment of loss or of deletion.
TEST_F(BotTest, AMainBotLostInTheRunningGameComesBackInsideTheTurnNotOnDeletion)
{
    owner(1, 20, 20, true);
    Bot* bot = env->setPlayerBot(306, 1, 1);
    ASSERT_NE(bot, nullptr);
    const int32_t draws = srands;
    bot->kill();
    EXPECT_TRUE(bot->isReleased());
    EXPECT_EQ(env->mainBot, nullptr);
    EXPECT_EQ(currentLocalBot, nullptr);
    EXPECT_EQ(srands, draws); // nothing yet

    TurnClock::get().advance();
    Bot* back = env->getPlayerBot(1, 1);
    ASSERT_NE(back, nullptr);
    // The old bot has not been flushed yet, so its memory cannot have been reused and comparing
    // the two addresses is meaningful.
    EXPECT_NE(back, bot);
    EXPECT_EQ(back->objectType, 306);
    EXPECT_EQ(env->mainBot, back);
    EXPECT_GT(srands, draws);

    // Deleting the lost bot draws nothing and creates nothing.
    expectQuietTurn(1, 1);
}

TEST_F(BotTest, LostBotsStayGoneOutsideTheRunningGameOrWithoutAPlayer)
{
    owner(1, 20, 20, true);
    Bot* early = env->setPlayerBot(300, 1, 1);
    // The phase is changed only around the kill and is back to battle before the clock advances.
    // The bot still stays gone, so the phase at the moment of loss is what decides.
    gameState.gamePhase = GamePhaseBuild;
    early->kill();
    gameState.gamePhase = GamePhaseBattle;
    TurnClock::get().advance();
    EXPECT_EQ(env->getPlayerBot(1, 1), nullptr);

    Bot* nobodys = env->setPlayerBot(300, -1, 1);
    ASSERT_NE(nobodys, nullptr);
    nobodys->release(1);
    TurnClock::get().advance();
    EXPECT_EQ(env->getPlayerBot(-1, 1), nullptr);

    // Nor once the game set-up stops allowing bots.
    Bot* main = env->setPlayerBot(300, 1, 1);
    // The option is off both at the loss and at the turn step, so this case does not show which of
    // the two moments is checked.
    gameState.botsAllowed = false;
    main->kill();
    TurnClock::get().advance();
    EXPECT_EQ(env->getPlayerBot(1, 1), nullptr);
    // Switched on again so that the second bot's absence below comes from its slot and not from
    // the option.
    gameState.botsAllowed = true;

    // A second bot is not brought back either.
    Bot* companion = env->setPlayerBot(309, 1, 0);
    companion->kill();
    TurnClock::get().advance();
    EXPECT_EQ(env->getPlayerBot(1, 0), nullptr);
    flushReleasedObjects();
    // An empty slot alone would not reveal a bot left in the world, so the terrain's list is
    // counted too.
    EXPECT_EQ(botsOf(1), 0u);
    EXPECT_EQ(botsOf(-1), 0u);
}

TEST_F(BotTest, ABotLostWhileTheWorldLayerGoesIsNotBroughtBack)
{
    owner(1, 20, 20, true);
    env->setPlayerBot(300, 1, 1);
    env->setPlayerBot(309, 1, 0);
    delete env; // releases the terrain with its bots in the running game
    // TearDown deletes env again, so it must be null by then; the terrain pointer is dangling
    // after the delete and is cleared as well.
    env = nullptr;
    terrain = nullptr;
    const int32_t draws = srands;
    TurnClock::get().advance();
    flushReleasedObjects();
    EXPECT_EQ(srands, draws);
    EXPECT_EQ(currentLocalBot, nullptr);
}

// A bot must be removed from the layer that holds it, not from whichever layer currentEnvironment
// names. Creating the second layer makes it current, and the bot is killed in that state.
TEST_F(BotTest, ABotLeavesItsSlotWhicheverWorldLayerIsCurrent)
{
    owner(1, 20, 20, true);
    Bot* bot = env->setPlayerBot(300, 1, 1);
    // A second layer (another peer in the same process) becomes current.
    auto* other = new Environment();
    ASSERT_EQ(currentEnvironment, other);
    bot->kill();
    EXPECT_EQ(env->getPlayerBot(1, 1), nullptr);
    EXPECT_EQ(env->mainBot, nullptr);
    // Here the deletion comes before the turn step, so the bot has to be brought back from what
    // the layer remembers and not from the old object.
    flushReleasedObjects();
    // The layer that held it brings it back into its own world, at its turn.
    TurnClock::get().advance();
    Bot* back = env->getPlayerBot(1, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->terrain, terrain);
    EXPECT_EQ(other->getPlayerBot(1, 1), nullptr);
    // And replacing it later touches only live bots.
    EXPECT_NE(env->setPlayerBot(301, 1, 1), nullptr);
    EXPECT_TRUE(back->isReleased());
    delete other;
    // Points the global back at the fixture's layer, because the one that was current has just
    // been deleted.
    currentEnvironment = env;
}

} // namespace
