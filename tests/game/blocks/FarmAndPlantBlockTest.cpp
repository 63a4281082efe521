/*
 * Grows, eats, saves and destroys crops, turns tilled ground into soil, and checks the random
 * paint of plants. Most tests lay a ground block at (2, 0, 2) and build on it with
 * createBlockAt(), which applies the placement rules and returns null on refusal. createBlock()
 * makes a loose block for asking about its setup or about canBeAddedAt(). Two kinds of time are in
 * use: updateTurn(), called by hand, drives growth and tilling, while the shared TurnClock drives
 * the growth tweens. The terrain reports one light level for all cells, which a test can change at
 * will.
 */
#include <algorithm>
#include <vector>

#include "WorldTestSupport.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/FoodBlock.h"
#include "game/blocks/TillerBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/Currencies.h"
#include "game/world/GameAction.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/io/Files.h"

namespace {

constexpr int32_t kFarm = 74;
constexpr int32_t kWater = 5;
constexpr int32_t kIce = 8;
constexpr int32_t kGrass = 9;
constexpr int32_t kSnow = 10;
constexpr int32_t kDirt = 11;
constexpr int32_t kSand = 12;
constexpr int32_t kRock = 14;
constexpr int32_t kWood = 24;
constexpr int32_t kDeposit = 80;
constexpr int32_t kBed = 119;
constexpr int32_t kTiller = 120;
constexpr int32_t kTilledSoil = 121;
// Turns seconds into updateTurn() calls: a growth time of 240 seconds is 240 * 30 = 7200 turns.
constexpr int32_t kTurnsPerSecond = 30;

// A built world whose every cell has one light level.
class LitTerrain : public Terrain {
public:
    LitTerrain() : Terrain(6, 6, 6) { notBuilt = 0; }
    // Both light queries ignore the position and return level, so assigning level lights or
    // darkens the whole world at once, even in mid-test.
    int32_t getLightLevel(int32_t, int32_t, int32_t) override { return level; }
    int32_t getLightLevelWorld(float, float, float) override { return level; }
    int32_t level = 16;
};

class FarmTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        TurnClock::get().reset();
    }

    void TearDown() override
    {
        delete terrain;
        TurnClock::get().reset();
        // The growth modification test fills the catalogue and the currencies. Clearing them after
        // each test keeps them from reaching the next one.
        BuildableObjectCatalogue::get().destroyAll();
        clearCurrencies();
        WorldTest::TearDown();
    }

    // Ground of that type at (2, 0, 2), then the block built on it.
    Block* buildOn(int32_t ground, int32_t typeId, int32_t team = 0, int32_t owner = 255)
    {
        // Team 0 and owner 255 stand for a block that belongs to no player.
        terrain->createBlockAt(ground, 2, 0, 2, 0, 255);
        return terrain->createBlockAt(typeId, 2, 1, 2, team, owner);
    }

    FoodBlock* farmOn(int32_t ground)
    {
        // Null when the placement was refused, so callers that expect a farm check the result or
        // rely on a ground known to take it.
        Block* block = buildOn(ground, kFarm);
        return dynamic_cast<FoodBlock*>(block);
    }

    // Removed ice leaves water: take that too.
    void clearCell(int32_t x, int32_t y, int32_t z)
    {
        // Repeats until the cell is empty, because one removal can leave another block in its
        // place.
        while (terrain->getBlockAt(x, y, z))
            terrain->removeBlockAt(x, y, z);
    }

    // Turns until the crop is ripe, at most limit.
    static int32_t turnsToRipen(FoodBlock* food, int32_t limit)
    {
        // Counts from 1, so the result is the number of updateTurn() calls made. A crop not ripe
        // within the limit gives -1, which fails the callers' range checks.
        for (int32_t turn = 1; turn <= limit; ++turn) {
            food->updateTurn();
            if (food->growth >= 1.0f)
                return turn;
        }
        return -1;
    }

    TerrainCharacter* characterWith(float hp, float maxHp)
    {
        auto* character = new TerrainCharacter();
        character->terrain = terrain;
        // The default constructor is not given the terrain, so the links are set by hand. Ids run
        // 300, 301 and so on with the size of the list, which keeps them distinct and lets an eat
        // record name one character.
        character->objectId = 300 + static_cast<int32_t>(terrain->characters.size());
        character->maxHp = maxHp;
        character->hp = hp;
        terrain->characters.push_back(character);
        return character;
    }

    static TurnActionRecord eat(int32_t eaterId, int32_t player = 0)
    {
        TurnActionRecord record;
        record.actionType = FoodBlock::kEatAction;
        // The record goes to the farm, and its target is the character that eats.
        record.targetId = eaterId;
        record.playerNumber = static_cast<uint8_t>(player);
        return record;
    }

    LitTerrain* terrain = new LitTerrain();
};

TEST_F(FarmTest, FarmChoosesItsCropFromTheGroundBelow)
{
    struct Case {
        int32_t ground;
        int32_t crop;
        float modelY; // -1: no model
    };
    const Case cases[] = {
        {kGrass, FoodBlock::BerryTree, 50}, {kDirt, FoodBlock::BerryTree, 50}, {13, FoodBlock::BerryTree, 50},
        {kSnow, FoodBlock::Wheat, 50},      {kSand, FoodBlock::Wheat, 50},     {kRock, FoodBlock::Wheat, 50},
        {15, FoodBlock::Wheat, 50},         {16, FoodBlock::Wheat, 50},        {kWater, FoodBlock::Rice, 40},
        {7, FoodBlock::Rice, 40},           {kBed, FoodBlock::NoCrop, -1},     {kTilledSoil, FoodBlock::NoCrop, -1},
    };
    // Indexed by cropKind, so the order must match the crop values: rice, berry tree, wheat.
    const char* const models[] = {"farm_rice.vqb2", "farm_berrytree.vqb2", "farm_wheat.vqb2"};
    setResourceRoot(CV_TEST_RESOURCE_DIR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ground);
        FoodBlock* farm = farmOn(c.ground);
        ASSERT_NE(farm, nullptr);
        EXPECT_EQ(farm->cropKind, c.crop);
        // A farm without a crop has no model, and its crop kind is not looked up in models.
        if (c.modelY < 0) {
            EXPECT_EQ(farm->model, nullptr);
        } else {
            ASSERT_NE(farm->model, nullptr);
            EXPECT_EQ(farm->model->getModelName(), models[c.crop]);
            // The cell's floor is at 1 * 50 = 50, and rice sits 10 lower, at 40. In x and z the
            // model stands in the middle of cell 2: 2.5 * 50 = 125.
            EXPECT_EQ(farm->model->y, c.modelY);
            EXPECT_EQ(farm->model->x, 125.0f);
            EXPECT_EQ(farm->model->z, 125.0f);
        }
        terrain->removeBlockAt(2, 1, 2);
        terrain->removeBlockAt(2, 0, 2);
    }
    setResourceRoot("/");
}

TEST_F(FarmTest, FarmIsRefusedOnIceAndOffTheGround)
{
    for (int32_t ground : {kIce, 2, kWood}) {
        SCOPED_TRACE(ground);
        EXPECT_EQ(buildOn(ground, kFarm), nullptr);
        // The next ground goes into the same cell, so leftovers such as the water under removed
        // ice must be gone first.
        clearCell(2, 0, 2);
    }
    Block* farm = createBlock(terrain, kFarm, 0, 255);
    EXPECT_FALSE(farm->canBeAddedAt(3, 3, 3)); // nothing below
    farm->markForDeletion(false);
}

TEST_F(FarmTest, CropsAcceptTheirOwnGround)
{
    struct Case {
        int32_t crop;
        int32_t ground;
        bool accepted;
    };
    const Case cases[] = {
        {115, kGrass, true}, {115, kSnow, true},  {115, kDirt, true},   {115, 13, true},
        {115, kRock, true},  {115, kSand, false}, {115, 15, false},     {117, kGrass, true},
        {117, kSand, false}, {117, kIce, false},  {115, kBed, true},    {117, kTilledSoil, true},
        {118, kSand, true},  {118, kIce, true},   {116, kBed, true},    {116, kGrass, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.crop << " on " << c.ground);
        terrain->createBlockAt(c.ground, 2, 0, 2, 0, 255);
        // The crop is made loose and only asked about the cell. A refusal then still leaves an
        // object to test, and nothing is placed above the ground.
        Block* crop = createBlock(terrain, c.crop, 0, 255);
        EXPECT_EQ(crop->canBeAddedAt(2, 1, 2), c.accepted);
        crop->markForDeletion(false);
        clearCell(2, 0, 2);
    }
    // Rice stands in water itself.
    terrain->createBlockAt(kGrass, 2, 0, 2, 0, 255);
    terrain->createBlockAt(kWater, 2, 1, 2, 0, 255);
    Block* rice = createBlock(terrain, 116, 0, 255);
    // The cell asked about is the one the water fills. One cell higher, on top of the water, rice
    // is refused.
    EXPECT_TRUE(rice->canBeAddedAt(2, 1, 2));
    EXPECT_FALSE(rice->canBeAddedAt(2, 2, 2));
    rice->markForDeletion(false);
}

TEST_F(FarmTest, FoodTypesAreSetUpPerType)
{
    struct Case {
        int32_t type;
        float hp;
        bool heightOnly;
        int32_t waterPlacement;
        const char* model; // "" none
    };
    // The farm has no model here because its crop comes from the ground below it, and this loose
    // block has none. The crop types bring their own model.
    const Case cases[] = {
        {kFarm, 20, false, 2, ""},
        {115, 20, true, 0, "farm_wheat.vqb2"},
        {116, 5, true, 2, "farm_rice.vqb2"},
        {117, 5, true, 0, "farm_berrytree.vqb2"},
        {118, 20, true, 0, "tree.vqb2"},
    };
    setResourceRoot(CV_TEST_RESOURCE_DIR);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* food = dynamic_cast<FoodBlock*>(createBlock(terrain, c.type, 0, 255));
        ASSERT_NE(food, nullptr);
        EXPECT_EQ(food->getKind(), BlockKindFarm);
        EXPECT_TRUE(food->active);
        EXPECT_TRUE(food->transparent);
        EXPECT_TRUE(food->passable);
        EXPECT_FALSE(food->visible);
        EXPECT_FLOAT_EQ(food->maxHp, c.hp);
        EXPECT_FLOAT_EQ(food->growthTime, 240.0f);
        EXPECT_EQ(food->nourishment, 100);
        EXPECT_EQ(food->scalesHeightOnly, c.heightOnly);
        EXPECT_EQ(food->waterPlacement, c.waterPlacement);
        EXPECT_EQ(food->model ? food->model->getModelName() : std::string(), c.model);
        EXPECT_EQ(food->faces[FaceTop]->attachLevel, 0);
        EXPECT_EQ(food->faces[FaceMinusX]->attachLevel, 0);
        EXPECT_EQ(food->faces[FaceBottom]->attachLevel, 255);
        food->markForDeletion(false);
    }
    setResourceRoot("/");
}

TEST_F(FarmTest, OnlyTheLocalTeamsFarmOffersEat)
{
    Block* local = createBlock(terrain, kFarm, gameState.localTeam, 0);
    GameAction* action = local->findAction(FoodBlock::kEatAction);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->name, "Eat");
    Block* other = createBlock(terrain, kFarm, gameState.localTeam + 1, 1);
    EXPECT_EQ(other->findAction(FoodBlock::kEatAction), nullptr);
    local->markForDeletion(false);
    other->markForDeletion(false);
}

TEST_F(FarmTest, ModelGrowsWithTheCrop)
{
    FoodBlock* berry = farmOn(kGrass);
    ASSERT_NE(berry->model, nullptr);
    // One turn adds about 1/7200, far below a tenth, so the floor of 0.1 applies before the berry
    // tree's factor: 0.1 * 0.75 = 0.075.
    berry->updateTurn();
    // Never smaller than a tenth.
    EXPECT_FLOAT_EQ(berry->model->scaleX, 0.1f * 0.75f);
    berry->growth = 0.6f;
    berry->updateTurn();
    // Read after the turn, because updateTurn() first adds a little growth and then scales the
    // model by the new value.
    const float s = berry->growth;
    EXPECT_GT(s, 0.6f);
    EXPECT_FLOAT_EQ(berry->model->scaleX, s * 0.75f);
    EXPECT_FLOAT_EQ(berry->model->scaleY, s * 0.75f);
    EXPECT_FLOAT_EQ(berry->model->scaleZ, s * 0.75f);

    terrain->removeBlockAt(2, 1, 2);
    terrain->removeBlockAt(2, 0, 2);
    FoodBlock* wheat = farmOn(kSnow);
    wheat->growth = 0.6f;
    wheat->updateTurn();
    EXPECT_FLOAT_EQ(wheat->model->scaleX, wheat->growth); // not the berry tree's three quarters
    EXPECT_FLOAT_EQ(wheat->model->scaleY, wheat->model->scaleZ);

    // Only the farm is removed. The snow stays and takes crop 115, which stretches in height alone
    // and keeps its full width and depth.
    terrain->removeBlockAt(2, 1, 2);
    auto* crop = dynamic_cast<FoodBlock*>(terrain->createBlockAt(115, 2, 1, 2, 0, 255));
    ASSERT_NE(crop, nullptr);
    crop->growth = 0.5f;
    crop->updateTurn();
    EXPECT_EQ(crop->model->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(crop->model->scaleY, crop->growth);
    EXPECT_EQ(crop->model->scaleZ, 1.0f);
}

TEST_F(FarmTest, LitCropRipensInItsGrowthTimeAndDarkOneTenTimesSlower)
{
    FoodBlock* lit = farmOn(kGrass);
    // Level 1 already counts as lit, so a crop there must ripen at full speed, in about 7200
    // turns. The limit of 8000 leaves room for a late one to be counted.
    terrain->level = 1;
    const int32_t turns = turnsToRipen(lit, 8000);
    EXPECT_NEAR(turns, 240 * kTurnsPerSecond, 20);
    EXPECT_EQ(lit->growth, 1.0f);
    lit->updateTurn();
    EXPECT_EQ(lit->growth, 1.0f); // ripe stays ripe

    lit->growth = 0.0f;
    // 100 seconds give 3000 of 7200 turns, or about 0.417 when lit and 0.042 in the dark. Both
    // stay under 1, so the cap on growth cannot hide the ratio of ten.
    for (int32_t turn = 0; turn < 100 * kTurnsPerSecond; ++turn)
        lit->updateTurn();
    const float litGrowth = lit->growth;
    lit->growth = 0.0f;
    terrain->level = 0;
    for (int32_t turn = 0; turn < 100 * kTurnsPerSecond; ++turn)
        lit->updateTurn();
    EXPECT_NEAR(litGrowth, 100.0f / 240.0f, 0.002f);
    EXPECT_NEAR(lit->growth * 10.0f, litGrowth, 0.002f);
}

TEST_F(FarmTest, NothingGrowsWhileFoodDoesNotGrow)
{
    FoodBlock* farm = farmOn(kGrass);
    gameState.foodGrows = false;
    for (int32_t turn = 0; turn < 100; ++turn)
        farm->updateTurn();
    EXPECT_EQ(farm->growth, 0.0f);
}

TEST_F(FarmTest, UnpoweredFarmDoesNotGrow)
{
    FoodBlock* farm = farmOn(kGrass);
    farm->powerObject = new BlockPower(farm, 5.0f, 0.0f);
    // With a power object that has received nothing, a turn adds no growth. Once the full 5
    // arrive, the same call does.
    farm->updateTurn();
    EXPECT_EQ(farm->growth, 0.0f);
    farm->powerObject->setReceived(5.0f);
    farm->updateTurn();
    EXPECT_GT(farm->growth, 0.0f);
}

TEST_F(FarmTest, GrowthModificationRipensIn180Seconds)
{
    // The order matters: currencies first, then the templates, then player 0's objects made from
    // them, and only then the modifications on the farm object.
    registerCurrency("gold", "Gold", "", "", 0, 100000);
    registerCurrency("wood", "Wood", "", "", 0, 100000);
    registerCurrency("minerals", "Minerals", "", "", 0, 100000);
    rebuildBuildableObjectTemplates();
    createBuildableObjects(0);
    BuildableObject* farmObject = getBuildableObject(kFarm, 0);
    ASSERT_NE(farmObject, nullptr);
    ASSERT_NE(farmObject->installModification(19), nullptr);
    ASSERT_NE(farmObject->installModification(20), nullptr);
    farmObject->applyModifications();

    terrain->createBlockAt(kGrass, 2, 0, 2, 0, 255);
    // Owned by player 0, whose farm object was modified. The farm takes its growth time and
    // nourishment when it is created, so the modifications have to be applied before this.
    auto* farm = dynamic_cast<FoodBlock*>(terrain->createBlockAt(kFarm, 2, 1, 2, gameState.localTeam, 0));
    ASSERT_NE(farm, nullptr);
    EXPECT_FLOAT_EQ(farm->growthTime, 180.0f);
    EXPECT_EQ(farm->nourishment, 110);
    // 180 seconds are 5400 turns, well apart from the 7200 of an unmodified farm.
    EXPECT_NEAR(turnsToRipen(farm, 8000), 180 * kTurnsPerSecond, 20);
}

TEST_F(FarmTest, ModificationsThatTakeAllTheTimeRipenAtOnce)
{
    FoodBlock* farm = farmOn(kGrass);
    // A growth time of zero has no rate to divide by. The crop must be exactly full after one
    // turn, not infinite or undefined.
    farm->growthTime = 0.0f;
    farm->updateTurn();
    EXPECT_EQ(farm->growth, 1.0f);
}

TEST_F(FarmTest, EatingHealsUpToTheMaximumAndUsesUpTheCrop)
{
    FoodBlock* farm = farmOn(kGrass);
    TerrainCharacter* hungry = characterWith(40.0f, 100.0f);
    farm->growth = 1.0f;
    EXPECT_TRUE(farm->doGameAction(eat(hungry->objectId)));
    // The meal is used up whole even though 40 of its 100 points find no use: the growth falls to
    // 0, not to 0.4.
    EXPECT_FLOAT_EQ(hungry->hp, 100.0f); // 100 offered, 60 taken
    EXPECT_EQ(farm->growth, 0.0f);

    // Half grown gives half.
    TerrainCharacter* weak = characterWith(20.0f, 100.0f);
    farm->growth = 0.5f;
    EXPECT_TRUE(farm->doGameAction(eat(weak->objectId)));
    // Nourishment scales with growth: 100 * 0.5 = 50, so 20 becomes 70.
    EXPECT_FLOAT_EQ(weak->hp, 70.0f);
    EXPECT_EQ(farm->growth, 0.0f);
}

TEST_F(FarmTest, EatingAtFullHealthOrWithoutAnEaterChangesNothing)
{
    FoodBlock* farm = farmOn(kGrass);
    TerrainCharacter* full = characterWith(100.0f, 100.0f);
    farm->growth = 0.8f;
    EXPECT_FALSE(farm->doGameAction(eat(full->objectId)));
    EXPECT_FALSE(farm->doGameAction(eat(full->objectId, 3)));
    EXPECT_FLOAT_EQ(farm->growth, 0.8f);

    // No character has this id, since the helper numbers them from 300. An unknown eater and a
    // dead one are both refused, and the crop stays.
    EXPECT_FALSE(farm->doGameAction(eat(999)));
    TerrainCharacter* dead = characterWith(10.0f, 100.0f);
    dead->dead = 1;
    EXPECT_FALSE(farm->doGameAction(eat(dead->objectId)));
    EXPECT_FLOAT_EQ(dead->hp, 10.0f);
    EXPECT_FLOAT_EQ(farm->growth, 0.8f);
}

TEST_F(FarmTest, TakingTheProduceEmptiesTheFarm)
{
    FoodBlock* farm = farmOn(kGrass);
    farm->setGrowth(0.9f, 2.0f);
    // Halfway through the two-second tween, so it is still running when the produce is taken.
    TurnClock::get().advanceSeconds(1.0f);
    EXPECT_GT(farm->growth, 0.0f);
    // No item is handed out, yet the call still empties the farm and stops the tween.
    EXPECT_EQ(farm->takeProducedItem(), nullptr);
    EXPECT_EQ(farm->growth, 0.0f);
    // The stopped tween writes nothing more.
    TurnClock::get().advanceSeconds(2.0f);
    EXPECT_EQ(farm->growth, 0.0f);
}

TEST_F(FarmTest, GrowthIsTweenedOnTheTurnClockWithinRange)
{
    FoodBlock* farm = farmOn(kGrass);
    // The target is held to the range 0 to 1, so asking for 3 ends at 1. Nothing changes until the
    // clock moves.
    farm->setGrowth(3.0f, 1.0f);
    EXPECT_EQ(farm->getGrowth(), 0.0f);
    TurnClock::get().advanceSeconds(0.5f);
    EXPECT_GT(farm->getGrowth(), 0.0f);
    EXPECT_LT(farm->getGrowth(), 1.0f);
    // Together with the half second before, 1.1 seconds have passed, which is beyond the
    // one-second tween.
    TurnClock::get().advanceSeconds(0.6f);
    EXPECT_EQ(farm->getGrowth(), 1.0f);
    // Shorter than a turn: at once.
    farm->addGrowth(-0.25f, 0.0f);
    EXPECT_FLOAT_EQ(farm->getGrowth(), 0.75f);
    farm->addGrowth(-5.0f, 0.0f);
    EXPECT_EQ(farm->getGrowth(), 0.0f);
}

TEST_F(FarmTest, DeletedFarmLeavesNoTweenBehind)
{
    FoodBlock* farm = farmOn(kGrass);
    farm->setGrowth(1.0f, 5.0f);
    terrain->removeBlockAt(2, 1, 2);
    // Removing the block only queues it. This call frees it, so a surviving tween would now hold a
    // pointer to freed memory.
    deleteQueuedBlocks();
    // A tween left running would write into the freed block.
    TurnClock::get().advanceSeconds(1.0f);
}

TEST_F(FarmTest, CropDiesWhenTheGroundUnderItGoes)
{
    FoodBlock* farm = farmOn(kGrass);
    farm->updateTurn();
    EXPECT_EQ(terrain->getBlockAt(2, 1, 2), farm);
    terrain->removeBlockAt(2, 0, 2);
    // Losing the ground does not remove the farm at once. It looks below itself on its next turn
    // and dies then.
    EXPECT_EQ(terrain->getBlockAt(2, 1, 2), farm);
    farm->updateTurn();
    // The farm can still be read here because it is marked for deletion and not yet freed.
    EXPECT_TRUE(farm->dead);
    EXPECT_TRUE(farm->markedForDeletion);
    EXPECT_EQ(terrain->getBlockAt(2, 1, 2), nullptr);
}

TEST_F(FarmTest, GrowthIsSavedAsWholeHundredths)
{
    struct Case {
        float growth;
        int32_t stored;
        float loaded;
    };
    // Hundredths are cut off, not rounded: 0.999 is stored as 99 and comes back as 0.99. A crop
    // that is not quite ripe therefore does not load as ripe.
    const Case cases[] = {{0.5f, 50, 0.5f}, {0.123f, 12, 0.12f}, {0.0f, 0, 0.0f}, {1.0f, 100, 1.0f},
                          {0.999f, 99, 0.99f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.growth);
        EXPECT_EQ(FoodBlock::growthToRecord(c.growth), c.stored);
        EXPECT_FLOAT_EQ(FoodBlock::growthFromRecord(c.stored), c.loaded);
    }
    // A damaged record cannot give a crop more than full or less than nothing.
    EXPECT_EQ(FoodBlock::growthFromRecord(-40), 0.0f);
    EXPECT_EQ(FoodBlock::growthFromRecord(250), 1.0f);
}

// ---- tiller and hydroponic bed ----------------------------------------------

TEST_F(FarmTest, TillerTakesTheCellOfNaturalGround)
{
    struct Case {
        int32_t target;
        bool accepted;
    };
    const Case cases[] = {{kGrass, true}, {kSand, true}, {kDeposit, true}, {kRock, true},
                          {kWater, false}, {kWood, false}, {kBed, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        terrain->createBlockAt(kGrass, 2, 0, 2, 0, 255);
        ASSERT_NE(terrain->createBlockAt(c.target, 2, 1, 2, 0, 255), nullptr);
        // The tiller is built into the cell the target already fills, not above it. When accepted
        // it takes the target's place, and when refused the target stays, so one removal empties
        // the cell either way.
        Block* tiller = terrain->createBlockAt(kTiller, 2, 1, 2, 1, 0);
        EXPECT_EQ(tiller != nullptr, c.accepted);
        if (tiller) {
            EXPECT_EQ(terrain->getBlockAt(2, 1, 2), tiller);
        }
        terrain->removeBlockAt(2, 1, 2);
        terrain->removeBlockAt(2, 0, 2);
    }
    // Nothing to till.
    Block* tiller = createBlock(terrain, kTiller, 1, 0);
    EXPECT_FALSE(tiller->canBeAddedAt(4, 4, 4));
    tiller->markForDeletion(false);
    Block* soil = createBlock(terrain, kTilledSoil, 1, 0);
    // Unlike the tiller, tilled soil does not need ground already in its cell.
    EXPECT_TRUE(soil->canBeAddedAt(4, 4, 4));
    soil->markForDeletion(false);
}

TEST_F(FarmTest, TillerBecomesTilledSoilAfterTwentySeconds)
{
    terrain->createBlockAt(kGrass, 2, 0, 2, 0, 255);
    terrain->createBlockAt(kGrass, 2, 1, 2, 0, 255);
    Block* tiller = terrain->createBlockAt(kTiller, 2, 1, 2, 1, 0);
    ASSERT_NE(tiller, nullptr);
    int32_t turns = 0;
    // Runs until another block appears in the cell. The bound of 1000 turns, against about 600
    // expected, stops the loop if that does not happen.
    while (terrain->getBlockAt(2, 1, 2) == tiller && turns < 1000) {
        tiller->updateTurn();
        ++turns;
    }
    EXPECT_NEAR(turns, 20 * kTurnsPerSecond, 2);
    Block* soil = terrain->getBlockAt(2, 1, 2);
    ASSERT_NE(soil, nullptr);
    EXPECT_EQ(soil->getTypeId(), kTilledSoil);
    // The soil belongs to nobody, although the tiller was built by team 1 and owner 0.
    EXPECT_EQ(soil->getTeam(), 0);
    EXPECT_EQ(soil->getOwner(), 255);
    EXPECT_TRUE(tiller->markedForDeletion);

    // Tilled soil renews itself on the same count, with full hit points.
    soil->hp = 30.0f;
    Block* renewed = soil;
    for (int32_t turn = 0; turn < 20 * kTurnsPerSecond + 2 && renewed == soil; ++turn) {
        soil->updateTurn();
        renewed = terrain->getBlockAt(2, 1, 2);
    }
    ASSERT_NE(renewed, soil);
    EXPECT_EQ(renewed->getTypeId(), kTilledSoil);
    EXPECT_FLOAT_EQ(renewed->hp, 100.0f);
}

TEST_F(FarmTest, FallingTillerDoesNotCount)
{
    terrain->createBlockAt(kGrass, 2, 0, 2, 0, 255);
    terrain->createBlockAt(kGrass, 2, 1, 2, 0, 255);
    auto* tiller = dynamic_cast<TillerBlock*>(terrain->createBlockAt(kTiller, 2, 1, 2, 1, 0));
    ASSERT_NE(tiller, nullptr);
    tiller->falling = true;
    // 30 seconds are 900 turns, well past the 600 a standing tiller needs, so a count that ran on
    // would have replaced it.
    for (int32_t turn = 0; turn < 30 * kTurnsPerSecond; ++turn)
        tiller->updateTurn();
    EXPECT_EQ(tiller->tillElapsed, 0.0f);
    EXPECT_EQ(terrain->getBlockAt(2, 1, 2), tiller);
    tiller->falling = false;
}

TEST_F(FarmTest, TillerBedAndSoilAreSetUp)
{
    struct Case {
        int32_t type;
        int32_t material;
        int32_t sideAttach;
        bool climbable;
        bool replacesTarget;
        bool active;
    };
    const Case cases[] = {{kTiller, 3, 0, false, true, true},
                          {kTilledSoil, 3, 255, true, false, true},
                          {kBed, 48, 1, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Block* block = createBlock(terrain, c.type, 0, 255);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->getKind(), BlockKindOther);
        EXPECT_FLOAT_EQ(block->maxHp, 100.0f);
        EXPECT_EQ(block->replacesTarget, c.replacesTarget);
        EXPECT_EQ(block->active, c.active);
        for (int32_t i = 0; i < Block::kFaceCount; ++i)
            EXPECT_EQ(block->faces[i]->material, c.material) << "face " << i;
        // Covers the four sides only. It relies on their face values following one another, with
        // the top and bottom outside the range.
        for (int32_t i = FaceMinusX; i <= FacePlusZ; ++i) {
            EXPECT_EQ(block->faces[i]->attachLevel, c.sideAttach) << "face " << i;
            EXPECT_EQ(block->faces[i]->climbable, c.climbable) << "face " << i;
        }
        EXPECT_FALSE(block->faces[FaceTop]->climbable);
        block->markForDeletion(false);
    }
}

// ---- plants ------------------------------------------------------------------

TEST_F(FarmTest, PlantPaintIsOneShadeOfItsKind)
{
    static constexpr int32_t kTints[6][3] = {{255, 238, 187}, {244, 179, 131}, {191, 255, 242},
                                             {230, 255, 191}, {255, 251, 155}, {255, 211, 249}};
    // The shades are drawn at random, so many blocks are made to try the range.
    for (int32_t round = 0; round < 30; ++round) {
        Block* grass = createBlock(terrain, 89, 0, 255);
        // The red channel gives the offset, from 0 to 34, and the other two must share it. An
        // offset of 10 gives 135, 156 and 70.
        const int32_t c = grass->paintColor[0] - 125;
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 34);
        EXPECT_EQ(grass->paintColor[1], 146 + c);
        EXPECT_EQ(grass->paintColor[2], 60 + c);

        Block* plains = createBlock(terrain, 98, 0, 255);
        const int32_t p = plains->paintColor[0] - 87;
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 34);
        EXPECT_EQ(plains->paintColor[1], 114 + p);
        // Blue rises half as fast and is cut to a whole number: an offset of 5 gives int(53.5) =
        // 53.
        EXPECT_EQ(plains->paintColor[2], static_cast<int32_t>(p * 0.5f + 51.0f));

        // Coral: one of six tints, every channel darkened by the same factor.
        Block* coral = createBlock(terrain, 103, 0, 255);
        // channel = int(tint x f): each channel bounds f; some tint must leave a
        // common f within 0.65-0.8.
        bool matched = false;
        for (const auto& tint : kTints) {
            // Narrows the range of factors that could have given all three channels. For the tint
            // (255, 238, 187) painted (178, 166, 130), red allows 0.6980 to 0.7020, green 0.6975
            // to 0.7017 and blue 0.6952 to 0.7005, which leaves 0.6980 to 0.7005.
            float low = 0.65f;
            float high = 0.8f;
            for (int32_t i = 0; i < 3; ++i) {
                // Cutting to a whole number means value / tint <= f < (value + 1) / tint. The
                // lower bound is eased by 0.0001 so that float error does not rule out a true
                // match.
                low = std::max(low, coral->paintColor[i] / static_cast<float>(tint[i]) - 1e-4f);
                high = std::min(high, (coral->paintColor[i] + 1) / static_cast<float>(tint[i]));
            }
            matched = matched || low < high;
        }
        EXPECT_TRUE(matched) << int(coral->paintColor[0]) << " " << int(coral->paintColor[1]) << " "
                             << int(coral->paintColor[2]);
        for (Block* block : {grass, plains, coral})
            block->markForDeletion(false);
    }
    // Bushes keep the base paint.
    Block* bush = createBlock(terrain, 88, 0, 255);
    EXPECT_EQ(bush->paintColor[0], 238);
    bush->markForDeletion(false);
}

} // namespace
