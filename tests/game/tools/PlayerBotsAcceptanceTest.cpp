// A player's bots on command in the running game: the commands travel as
// turn action records through the game's action controller, and the bots act
// in the terrain's turn update alone. A bot follows its owner's character, a
// dog bot mines a deposit and a constructor bot mends a damaged own block.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../world/HandBuiltWorld.h"
#include "../world/WorldTestSupport.h"
#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/characters/Bot.h"
#include "game/characters/Enemy.h"
#include "game/items/TerrainItem.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/characters/NPCAI.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "velmar/profile/Currencies.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"

namespace {

constexpr int32_t kOwner = 1;

// A 40 x 40 field of flat ground (tops at y 1) under a world layer and the
// game's action controller, in the battle phase during an attack, with the
// owner's character out in the world at cell (30, 20).
class PlayerBotsAcceptanceTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        network.startGame();
        setGameNetwork(&network);
        setActionController(new CVGameActionController());
        gameState.gamePhase = GamePhaseBattle;
        gameState.attackState = 1;
        gameState.botsAllowed = true;
        registerCurrency("minerals", "Minerals", "", "", 0, 100000);
        registerCurrency("gold", "Gold", "", "", 0, 100000);
        controls = std::make_unique<Controls>();
        env = new Environment();
        terrain = new Terrain(40, 12, 40);
        handbuilt::fillGround(*terrain, 0, 0, 39, 39, 1);
        handbuilt::coverTops(*terrain);
        handbuilt::linkFlatSurface(*terrain, 0, 0, 39, 39, 1);
        env->setTerrain(terrain);
        owner = new TerrainPlayerCharacter(terrain, kOwner);
        owner->team = 1;
        owner->isLocal = true;
        owner->setupDefaultEquipment();
        owner->placeAtCell(30, 2, 20);
        env->addPlayerCharacter(owner);
        owner->setPlayState(TerrainPlayerCharacter::kInWorld);
    }

    void TearDown() override
    {
        setActionController(nullptr);
        delete env; // the terrain and its characters go with it
        controls.reset();
        flushReleasedObjects();
        TurnClock::get().reset();
        currentLocalBot = nullptr;
        setGameNetwork(nullptr);
        clearCurrencies();
        BuildableObjectCatalogue::get().destroyAll();
        WorldTest::TearDown();
    }

    // A unit command of the owner's player to the bot, as a record executes.
    void command(Bot* bot, int32_t type, int32_t player = kOwner)
    {
        TurnActionRecord record;
        record.actionType = static_cast<uint8_t>(type);
        record.playerNumber = static_cast<uint8_t>(player);
        record.ownerKind = ActionObjectCharacter;
        record.ownerId = bot->objectId;
        getActionController()->executeAction(record);
    }

    void runTurns(int32_t turns)
    {
        for (int32_t i = 0; i < turns; ++i) {
            terrain->updateTurn();
            TurnClock::get().advance();
            deleteQueuedBlocks();
        }
    }

    // An enemy killed at the cell whose drop is a coin: the loot chance is a
    // synchronised draw, so the first seed from `seed` on that drops one.
    TerrainItem* killedEnemysDrop(int32_t x, int32_t z, uint32_t& seed)
    {
        for (;; ++seed) {
            const size_t before = terrain->items.size();
            seedSyncedRandom(seed);
            Enemy* enemy = createEnemy(terrain, 5610);
            terrain->placeCharacterAt(enemy, x, 2, z);
            terrain->addChild(enemy);
            enemy->kill();
            if (terrain->items.size() > before)
                return terrain->items.back();
        }
    }

    bool listed(const TerrainItem* item) const
    {
        for (const TerrainItem* i : terrain->items)
            if (i == item)
                return true;
        return false;
    }

    static float distance(const TerrainCharacter* a, const TerrainCharacter* b)
    {
        return std::hypot(a->x - b->x, a->z - b->z);
    }

    LoopbackGameNetwork network{kOwner};
    std::unique_ptr<Controls> controls;
    Environment* env = nullptr;
    Terrain* terrain = nullptr;
    TerrainPlayerCharacter* owner = nullptr;
};

TEST_F(PlayerBotsAcceptanceTest, AKilledEnemysDropIsCollectedByThePlayerAndByACollectingBotAndPays)
{
    uint32_t seed = 1;
    // The owner's character walks over the first drop.
    TerrainItem* drop = killedEnemysDrop(30, 20, seed);
    ASSERT_EQ(drop->kind, TerrainItem::kCoin);
    const int32_t loot = drop->reward->get("gold");
    ASSERT_GT(loot, 0);
    runTurns(1);
    EXPECT_FALSE(listed(drop)) << "taken by the character standing on it";
    EXPECT_EQ(getCurrencyAmount("gold", kOwner), loot);

    // The second lies far from everyone; the owner's bot, told to collect,
    // fetches it for the owner.
    owner->placeAtCell(5, 2, 5);
    Bot* bot = env->setPlayerBot(300, kOwner, 1);
    ASSERT_NE(bot, nullptr);
    TerrainItem* second = killedEnemysDrop(10, 10, ++seed);
    const int32_t more = second->reward->get("gold");
    ASSERT_GT(std::hypot(bot->x - second->x, bot->z - second->z), 200.0f);
    command(bot, Bot::kActionCollect);
    EXPECT_EQ(bot->ai->aiType, Bot::kAICollect);
    int32_t i = 0;
    for (; i < 1500 && listed(second); ++i) {
        runTurns(1);
    }
    EXPECT_FALSE(listed(second)) << "the bot never reached the coin";
    EXPECT_EQ(getCurrencyAmount("gold", kOwner), loot + more);
}

TEST_F(PlayerBotsAcceptanceTest, ADeadPlayerRevivesAsTheModeSays)
{
    struct Case {
        int32_t mode;
        float delay; // the mode's respawn delay in seconds; negative: none
        bool revives;
    };
    for (const Case& c : {Case{GameModeCoOp, 2.0f, true}, Case{GameModeSurvival, -1.0f, false}}) {
        SCOPED_TRACE(c.mode);
        gameState.gameMode = c.mode;
        gameState.respawnDelay = c.delay;
        owner->takeDamageFrom(nullptr, 10000.0f, 0.0f, 0.0f, 1.0f);
        ASSERT_TRUE(owner->dead);
        runTurns(30);
        EXPECT_TRUE(owner->dead) << "not before the delay";
        runTurns(60);
        EXPECT_EQ(owner->dead, !c.revives);
        if (c.revives) {
            EXPECT_EQ(owner->getPlayState(), TerrainPlayerCharacter::kInWorld);
            EXPECT_EQ(owner->hp, owner->maxHp);
        }
    }
}

TEST_F(PlayerBotsAcceptanceTest, ABotFollowsItsOwnerOnlyOnItsOwnersCommand)
{
    Bot* bot = env->setPlayerBot(300, kOwner, 1);
    ASSERT_NE(bot, nullptr);
    command(bot, Bot::kActionHunt);
    ASSERT_EQ(bot->ai->aiType, Bot::kAIHunt);
    // Another player's follow command changes nothing.
    command(bot, Bot::kActionFollow, 2);
    EXPECT_EQ(bot->ai->aiType, Bot::kAIHunt);
    // The owner walks away; the bot, told to follow, comes after it.
    owner->placeAtCell(8, 2, 8);
    const float start = distance(bot, owner);
    ASSERT_GT(start, 400.0f);
    command(bot, Bot::kActionFollow);
    EXPECT_EQ(bot->ai->aiType, Bot::kAIFollow);
    runTurns(900);
    EXPECT_LT(distance(bot, owner), 250.0f) << "from " << start;
}

TEST_F(PlayerBotsAcceptanceTest, ADogBotMinesADepositOnCommandForItsOwner)
{
    // Placed as the game places blocks, so that the bots' searches find them.
    ASSERT_TRUE(terrain->createBlockAt(80, 20, 2, 24, 0, 255));
    auto* deposit = dynamic_cast<TerrainResourceBlock*>(terrain->getBlockAt(20, 2, 24));
    ASSERT_NE(deposit, nullptr);
    const int32_t minerals = deposit->getMineralAmount();
    Bot* dog = env->setPlayerBot(Bot::kDog, kOwner, 1);
    ASSERT_NE(dog, nullptr);
    runTurns(60);
    EXPECT_EQ(getCurrencyAmount("minerals", kOwner), 0) << "nothing dug before the command";
    command(dog, Bot::kActionMine);
    EXPECT_EQ(dog->ai->aiType, Bot::kAIMine);
    runTurns(1500);
    const int32_t dug = getCurrencyAmount("minerals", kOwner);
    EXPECT_GT(dug, 0);
    EXPECT_EQ(deposit->getMineralAmount(), minerals - dug) << "what the owner got came out of the deposit";
}

TEST_F(PlayerBotsAcceptanceTest, AConstructorBotRepairsADamagedOwnBlockOnCommand)
{
    ASSERT_TRUE(terrain->createBlockAt(handbuilt::kBuilding, 22, 2, 14, 1, kOwner));
    Block* block = terrain->getBlockAt(22, 2, 14);
    ASSERT_NE(block, nullptr);
    block->maxHp = 300.0f;
    block->hp = 200.0f;
    Bot* builder = env->setPlayerBot(Bot::kConstructor, kOwner, 1);
    ASSERT_NE(builder, nullptr);
    runTurns(60);
    EXPECT_EQ(block->hp, 200.0f) << "no repair before the command";
    command(builder, Bot::kActionRepair);
    EXPECT_EQ(builder->ai->aiType, Bot::kAIRepair);
    runTurns(1500);
    EXPECT_GT(block->hp, 200.0f);
}

} // namespace
