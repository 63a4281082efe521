/*
 * Exercises the sharing of power among blocks. Blocks that supply or need power carry a BlockPower
 * participant; a recomputation adds up each team's capacity from its power blocks and the boosters
 * in their range, hands units to consumers within reach, and shows or hides their warning icons.
 * With the terrain's notBuilt at 0, adding, removing, destroying or landing a block triggers that
 * recomputation, while a bare move does not. Results are read from the per-team entry and from the
 * test's Consumer blocks. Further tests cover where sources may be built and how modifications
 * change supply, range and need.
 */
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/PowerBlock.h"
#include "game/blocks/PowerGrid.h"
#include "game/blocks/PowerGridBlock.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "game/world/TerrainModel.h"
#include "velmar/io/Files.h"

namespace {

constexpr int32_t kPowerBlock = 70;
constexpr int32_t kBooster = 71;
// Consumer borrows this type id, so modifications installed for it in the catalogue reach a
// Consumer when init runs.
constexpr int32_t kMachineGun = 56;

// A consumer the way turrets, lights and mines will be: need 1 unless told
// otherwise; it writes '+' for every warning shown and '-' for every one hidden.
class Consumer : public ActiveBlock {
public:
    // The default owner 255 is what -1 becomes in a byte. The block lets go of the participant
    // when it is removed or deleted, so tests never delete it themselves.
    Consumer(Terrain* terrain, int32_t team, float need = 1.0f, int32_t owner = 255)
        : ActiveBlock(terrain, kMachineGun)
    {
        typeWord.kind = BlockKindTurret;
        typeWord.team = static_cast<uint8_t>(team);
        typeWord.owner = static_cast<uint8_t>(owner);
        powerObject = new BlockPower(this, need, 0.0f);
    }

    void showIcon() override { icons += '+'; }
    void hideIcon() override { icons += '-'; }

    // The null test matters after a removal, when the block has already dropped its participant.
    bool powered() const { return powerObject && powerObject->isPowered(); }

    std::string icons;
};

class PowerGridTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(24, 20, 24);
        // At 0, each added or removed block recomputes the grid at once; most tests read results
        // straight after a placement and rely on it. Some of them also place blocks with nothing
        // underneath, with floatingBlocks on.
        terrain->notBuilt = 0;
        terrain->floatingBlocks = true;
    }

    void TearDown() override
    {
        delete terrain;
        WorldTest::TearDown();
        // Both lists are shared by all tests and outlive the terrain, so they are checked last. A
        // participant left behind would take part in the next test's recomputations.
        EXPECT_TRUE(blockPowers().empty());
        EXPECT_TRUE(powerGridBlocks().empty());
    }

    // Goes through createBlockAt and so through the placement rules. The check is not fatal,
    // because a fatal assertion cannot be used in a function that returns a value; a refused block
    // comes back as null.
    Block* power(int32_t typeId, int32_t x, int32_t y, int32_t z, int32_t team = 1)
    {
        Block* block = terrain->createBlockAt(typeId, x, y, z, team, -1);
        EXPECT_NE(block, nullptr) << typeId << " at " << x << "," << y << "," << z;
        return block;
    }

    // Hands over a ready-made object, since createBlockAt could not build the test's own class.
    // addBlockAt returns the same pointer when the block was placed.
    Consumer* consumer(int32_t x, int32_t y, int32_t z, int32_t team = 1, float need = 1.0f)
    {
        auto* block = new Consumer(terrain, team, need);
        EXPECT_EQ(terrain->addBlockAt(block, x, y, z), block);
        return block;
    }

    // Dereferences without a check, so it may only be asked for a team that has an entry.
    static const PowerGridEntry& entry(int32_t team) { return *getPowerGridEntry(team); }

    Terrain* terrain = nullptr;
};

TEST_F(PowerGridTest, APowerBlockAlonePowersFiveAndTheNewestGoesWithout)
{
    power(kPowerBlock, 10, 0, 10);
    std::vector<Consumer*> consumers;
    // Cells 11 to 16 are all within eight cells of the power block, so the sixth goes without for
    // lack of units, not for distance.
    for (int32_t i = 0; i < 6; ++i)
        consumers.push_back(consumer(11 + i, 0, 10));
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(consumers[i]->powered()) << i;
        EXPECT_EQ(consumers[i]->icons, "") << i;
    }
    EXPECT_FALSE(consumers[5]->powered());
    EXPECT_EQ(consumers[5]->icons, "+");
    EXPECT_FLOAT_EQ(entry(1).capacity, 5.0f);
    EXPECT_FLOAT_EQ(entry(1).used, 5.0f);
    // Demand counts what is asked for, six units, while used counts only the five handed out.
    EXPECT_FLOAT_EQ(entry(1).demand, 6.0f);

    // Taking one away recomputes: the sixth is powered and its warning goes.
    terrain->removeBlockAt(12, 0, 10);
    // Cell 12 held consumers[1], which must not be read any more. Five consumers now share five
    // units.
    EXPECT_TRUE(consumers[5]->powered());
    EXPECT_EQ(consumers[5]->icons, "+-");
    EXPECT_FLOAT_EQ(entry(1).used, 5.0f);
    EXPECT_FLOAT_EQ(entry(1).demand, 5.0f);

    // Nothing changed: no icon is shown or hidden again.
    recomputePowerGrid();
    EXPECT_EQ(consumers[5]->icons, "+-");
    EXPECT_EQ(consumers[0]->icons, "");
}

TEST_F(PowerGridTest, TheWarningShowsOnTheFirstRecomputationThenOnlyWhenPowerIsLost)
{
    // Added while the world is still being built: nothing is recomputed yet.
    terrain->notBuilt = 1;
    Consumer* lone = consumer(3, 0, 3);
    EXPECT_EQ(lone->icons, "");
    terrain->notBuilt = 0;
    terrain->updatePowerGrid();
    EXPECT_EQ(lone->icons, "+"); // never powered, but it is its first recomputation
    // A second pass with nothing changed must not add another '+'.
    terrain->updatePowerGrid();
    EXPECT_EQ(lone->icons, "+");

    power(kPowerBlock, 4, 0, 3);
    EXPECT_TRUE(lone->powered());
    EXPECT_EQ(lone->icons, "+-");

    // A power block taken away (not destroyed) stops powering at once.
    terrain->removeBlockAt(4, 0, 3);
    EXPECT_FALSE(lone->powered());
    EXPECT_EQ(lone->icons, "+-+");

    // A powered consumer's first recomputation shows and hides nothing.
    Block* grid = power(kPowerBlock, 6, 0, 6);
    // The power block is placed first, so this consumer is already in range when it is first
    // looked at.
    Consumer* second = consumer(7, 0, 6);
    EXPECT_EQ(second->icons, "");
    grid->destroy();
    EXPECT_EQ(second->icons, "+");
    EXPECT_FLOAT_EQ(entry(1).capacity, 0.0f);
}

TEST_F(PowerGridTest, BoostersCountOnceAndOnlyWithinTheirTeamsRange)
{
    power(kPowerBlock, 2, 0, 2);
    power(kPowerBlock, 6, 0, 2);
    EXPECT_FLOAT_EQ(entry(1).capacity, 10.0f);
    power(kBooster, 4, 0, 2); // within both power blocks' range
    // 5 + 5 + 3. Counting the booster once for each power block in range would give 16.
    EXPECT_FLOAT_EQ(entry(1).capacity, 13.0f);
    power(kBooster, 20, 0, 20);   // beyond 8 cells of both
    power(kBooster, 3, 0, 3, 2);  // another team's, beside them
    EXPECT_FLOAT_EQ(entry(1).capacity, 13.0f);
    EXPECT_FLOAT_EQ(entry(2).capacity, 0.0f);
    // Type 109 supplies 5, which lifts 13 to 18.
    power(109, 5, 0, 3);
    EXPECT_FLOAT_EQ(entry(1).capacity, 18.0f);

    // A booster beside a power block that was taken away adds nothing.
    terrain->removeBlockAt(2, 0, 2);
    terrain->removeBlockAt(6, 0, 2);
    EXPECT_FLOAT_EQ(entry(1).capacity, 0.0f);
}

TEST_F(PowerGridTest, TheRangeIsACubeWhoseFacesAreIn)
{
    // In the middle of the terrain, so that offsets of up to nine cells either way stay inside its
    // 24 by 20 by 24 cells.
    power(kPowerBlock, 9, 9, 9);
    struct Case {
        int32_t dx, dy, dz;
        bool in;
    };
    // Each axis is compared by itself: (-8, 8, 8) is in although it lies almost 14 cells away in a
    // straight line, while (8, 9, 0) is out because of its one offset of nine.
    const Case cases[] = {
        {8, 0, 0, true},  {9, 0, 0, false}, {0, 8, 0, true},  {0, -9, 0, false},
        {0, 0, -8, true}, {0, 0, 9, false}, {-8, 8, 8, true}, {8, 9, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << "," << c.dz);
        const int32_t x = 9 + c.dx, y = 9 + c.dy, z = 9 + c.dz;
        // Made without a terrain and never placed: it only asks. The answer has to agree with what
        // the consumer placed in the same cell then gets.
        Consumer probe(nullptr, 1);
        EXPECT_EQ(canBePoweredAt(x, y, z, &probe), c.in);
        Consumer* placed = consumer(x, y, z);
        EXPECT_EQ(placed->powered(), c.in);
        EXPECT_EQ(placed->icons, c.in ? "" : "+");
        // Taken away again, so that each case finds the five units free.
        terrain->removeBlockAt(x, y, z);
    }
}

TEST_F(PowerGridTest, NeutralPowerBlocksPowerAnyTeamAfterItsOwnGrid)
{
    power(kPowerBlock, 5, 0, 5, 0);
    Consumer* visitor = consumer(6, 0, 5, 1);
    EXPECT_TRUE(visitor->powered());
    // A unit is booked as used on the grid that gives it, but as demand on the consumer's own
    // team.
    EXPECT_FLOAT_EQ(entry(0).used, 1.0f);
    EXPECT_FLOAT_EQ(entry(0).demand, 0.0f); // the neutral grid's demand is its own team's
    EXPECT_FLOAT_EQ(entry(1).demand, 1.0f);

    // The team's own grid comes first.
    power(kPowerBlock, 7, 0, 5, 1);
    EXPECT_TRUE(visitor->powered());
    // The unit moves from the neutral grid to the team's own as soon as that one can supply it.
    EXPECT_FLOAT_EQ(entry(0).used, 0.0f);
    EXPECT_FLOAT_EQ(entry(1).used, 1.0f);

    // Neutral blocks are not powered by a team's grid.
    terrain->removeBlockAt(5, 0, 5);
    // Stands right beside the team 1 power block at (7, 0, 5), so distance cannot be the reason it
    // stays without power.
    Consumer* neutral = consumer(6, 0, 6, 0);
    EXPECT_FALSE(neutral->powered());
    EXPECT_FLOAT_EQ(entry(0).demand, 1.0f);
}

TEST_F(PowerGridTest, CanBePoweredAtAsksTheTeamThenTheNeutralGrid)
{
    Consumer probe(nullptr, 1);
    Block* wall = createBlock(nullptr, 24, 1, -1);
    // No block at all is refused, whereas a block without a participant is accepted even where no
    // grid reaches.
    EXPECT_FALSE(canBePoweredAt(1, 0, 1, nullptr));
    EXPECT_TRUE(canBePoweredAt(1, 0, 1, wall)); // it needs no power
    EXPECT_FALSE(canBePoweredAt(1, 0, 1, &probe));

    power(kPowerBlock, 2, 0, 2);
    EXPECT_TRUE(canBePoweredAt(1, 0, 1, &probe));
    for (int32_t i = 0; i < 5; ++i)
        consumer(3 + i, 0, 2);
    EXPECT_FALSE(canBePoweredAt(1, 0, 1, &probe)); // all five units handed out

    power(kPowerBlock, 2, 0, 20, 0);
    EXPECT_TRUE(canBePoweredAt(2, 0, 19, &probe));
    // Nine cells from the power blocks at z 2 and z 20 alike, so just outside both ranges.
    EXPECT_FALSE(canBePoweredAt(2, 0, 11, &probe));
    wall->markForDeletion(false);
}

TEST_F(PowerGridTest, LandingRecomputesButMovingAloneDoesNot)
{
    power(kPowerBlock, 2, 0, 2);
    Consumer* faller = consumer(20, 0, 20);
    EXPECT_EQ(faller->icons, "+");
    // The new cell is beside the power block, yet the old result stands until onLanded asks for a
    // recomputation.
    ASSERT_TRUE(terrain->moveBlock(faller, 3, 0, 2));
    EXPECT_FALSE(faller->powered());
    faller->onLanded();
    EXPECT_TRUE(faller->powered());
    EXPECT_EQ(faller->icons, "+-");
}

TEST_F(PowerGridTest, PowerSourcesByType)
{
    // The models are loaded from the test resources; the root is put back at the end so that it
    // does not stay set for later tests.
    setResourceRoot(CV_TEST_RESOURCE_DIR);
    struct Case {
        int32_t typeId;
        const char* className;
        float hp, supply;
        const char* model; // "" none
    };
    const Case cases[] = {
        {70, "PowerGridBlock", 50, 5, "block_generator.vqb2"},
        {71, "PowerBlock", 40, 3, "block_genbooster.vqb2"},
        {109, "PowerBlock", 40, 5, "block_genbooster2.vqb2"},
        {110, "PowerBlock", 40, 1, ""},
        {111, "PowerBlock", 40, 1, ""},
        {112, "PowerBlock", 40, 1, ""},
        {113, "PowerBlock", 40, 1, ""},
        {114, "PowerBlock", 40, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        Block* block = createBlock(terrain, c.typeId, 0, -1);
        ASSERT_NE(block, nullptr);
        EXPECT_STREQ(blockTypeInfo(c.typeId).className, c.className);
        EXPECT_NE(dynamic_cast<PowerBlock*>(block), nullptr);
        EXPECT_EQ(block->getKind(), BlockKindPower);
        EXPECT_TRUE(block->active);
        EXPECT_FALSE(block->visible);
        EXPECT_TRUE(block->lightPassesThrough);
        EXPECT_FLOAT_EQ(block->hp, c.hp);
        EXPECT_FLOAT_EQ(block->maxHp, c.hp);
        ASSERT_NE(block->powerObject, nullptr);
        EXPECT_FLOAT_EQ(block->powerObject->getNeed(), 0.0f);
        EXPECT_FLOAT_EQ(block->powerObject->getSupply(), c.supply);
        for (int32_t face = 0; face < Block::kFaceCount; ++face)
            EXPECT_EQ(block->getFace(face)->getAttachLevel(), face == FaceBottom ? 255 : 1) << face;
        EXPECT_EQ(block->waterPlacement, c.typeId == 110 ? 1 : 0);
        // A block without a model is compared as an empty name, which lets one column cover both
        // cases.
        EXPECT_EQ(block->model ? block->model->getModelName() : std::string(), c.model);
        if (block->model) {
            EXPECT_EQ(block->model->getParent(), terrain);
        }
        auto* grid = dynamic_cast<PowerGridBlock*>(block);
        EXPECT_EQ(grid != nullptr, c.typeId == 70);
        if (grid) {
            // 400 is the eight cells seen in the range tests, at 50 a cell.
            EXPECT_FLOAT_EQ(grid->powerRange, 400.0f);
        }
        // The block was never added to the terrain, so the test has to mark it itself.
        block->markForDeletion(false);
    }
    // Only power blocks made with a terrain are on the grid's list.
    Block* detached = createBlock(nullptr, kPowerBlock, 0, -1);
    // This also shows that marking the type 70 block in the loop took it off the list.
    EXPECT_TRUE(powerGridBlocks().empty());
    EXPECT_EQ(detached->model, nullptr);
    detached->markForDeletion(false);
    setResourceRoot("/");
}

TEST_F(PowerGridTest, PlacementRulesOfTheSourcesBuiltIntoTheWorld)
{
    auto* map = new TerrainMap(terrain, 0, 7);
    terrain->generator = map;
    // A flat generated surface at height 5 under every column, so depth can be read from y alone.
    map->heightGrid.assign(24, std::vector<float>(24, 5.0f));
    auto at = [&](int32_t typeId, int32_t x, int32_t y, int32_t z) {
        if (!terrain->getBlockAt(x, y, z))
            terrain->createBlockAt(typeId, x, y, z, 0, -1);
    };
    at(5, 1, 0, 1);   // water
    at(6, 2, 0, 1);   // another shade of water
    at(11, 3, 0, 1);  // dirt
    at(14, 4, 2, 4);  // rock at y 2 under a generated surface of 5
    at(14, 4, 3, 5);  // rock at y 3
    at(24, 6, 2, 6);  // a wall, not natural
    at(9, 8, 0, 8);   // grass

    struct Case {
        int32_t typeId, x, y, z;
        bool allowed;
    };
    // Type 110 needs water of type 5 in its own cell and 113 needs grass right below. Type 111
    // needs natural rock below and enough depth: with the surface at 5, y 3 passes and y 4 does
    // not, though both stand on rock. The last four types are accepted even in empty air.
    const Case cases[] = {
        {110, 1, 0, 1, true},  {110, 2, 0, 1, false}, {110, 5, 0, 5, false}, {110, 3, 1, 1, false},
        {111, 4, 3, 4, true},  {111, 4, 4, 5, false}, {111, 6, 3, 6, false}, {111, 10, 3, 10, false},
        {113, 8, 1, 8, true},  {113, 3, 1, 1, false}, {113, 9, 1, 9, false},
        {112, 12, 5, 12, true}, {114, 12, 5, 12, true}, {71, 12, 5, 12, true}, {70, 12, 5, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " at " << c.x << "," << c.y << "," << c.z);
        Block* block = createBlock(terrain, c.typeId, 0, -1);
        EXPECT_EQ(block->canBeAddedAt(c.x, c.y, c.z), c.allowed);
        block->markForDeletion(false);
    }

    // On the cold maps nothing grows on grass; without a generator nothing is underground.
    map->climateCode = 12;
    Block* onGrass = createBlock(terrain, 113, 0, -1);
    EXPECT_FALSE(onGrass->canBeAddedAt(8, 1, 8));
    // Without a generator there is no climate to forbid the grass cell that was just refused, so
    // the same block is now accepted.
    terrain->generator = nullptr;
    EXPECT_TRUE(onGrass->canBeAddedAt(8, 1, 8));
    Block* underground = createBlock(terrain, 111, 0, -1);
    EXPECT_FALSE(underground->canBeAddedAt(4, 3, 4));
    // Put back so that the terrain holds its map again for the placement below and for TearDown.
    terrain->generator = map;
    onGrass->markForDeletion(false);
    underground->markForDeletion(false);

    // Built into water, the source takes the water's cell.
    Block* intoWater = terrain->createBlockAt(110, 1, 0, 1, 0, -1);
    ASSERT_NE(intoWater, nullptr);
    EXPECT_EQ(terrain->getBlockAt(1, 0, 1), intoWater);
}

class PowerModificationTest : public PowerGridTest {
protected:
    // The templates are rebuilt before player 0's objects are created, so those start without
    // modifications from an earlier test.
    void SetUp() override
    {
        PowerGridTest::SetUp();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
    }

    void TearDown() override
    {
        // The catalogue is shared by all tests; modifications left in it would change the supplies
        // that others expect.
        BuildableObjectCatalogue::get().destroyAll();
        PowerGridTest::TearDown();
    }

    // Call it before the block is made or its init runs, since that is when the block takes its
    // numbers. A failed assertion here ends only this helper, not the test that called it.
    static void install(int32_t id, std::initializer_list<int32_t> mods)
    {
        BuildableObject* object = getBuildableObject(id, 0);
        ASSERT_NE(object, nullptr) << id;
        // Enough slots that none of these installations is refused for lack of room.
        object->modificationSlots = 10;
        for (int32_t mod : mods)
            ASSERT_NE(object->installModification(mod), nullptr) << id << " mod " << mod;
        object->applyModifications();
    }
};

TEST_F(PowerModificationTest, PowerAndRangeModsRaiseSupplyAndRange)
{
    // Modification 18 alone lifts the booster from 3 to 4. With 29 added, the power block goes
    // from 5 to 6 and its range from 400 to 500.
    install(kPowerBlock, {18, 29});
    install(kBooster, {18});
    // The local team's blocks (team 1) of player 0 take their owner's mods.
    auto* grid = dynamic_cast<PowerGridBlock*>(createBlock(terrain, kPowerBlock, 1, 0));
    ASSERT_NE(grid, nullptr);
    EXPECT_FLOAT_EQ(grid->powerObject->getSupply(), 6.0f);
    EXPECT_FLOAT_EQ(grid->powerRange, 500.0f);
    Block* booster = createBlock(terrain, kBooster, 1, 0);
    EXPECT_FLOAT_EQ(booster->powerObject->getSupply(), 4.0f);
    // Another team's blocks are not given the local catalogue's mods.
    auto* other = dynamic_cast<PowerGridBlock*>(createBlock(terrain, kPowerBlock, 2, 0));
    EXPECT_FLOAT_EQ(other->powerObject->getSupply(), 5.0f);
    EXPECT_FLOAT_EQ(other->powerRange, 400.0f);

    // Ten cells out is within the longer range.
    ASSERT_EQ(terrain->addBlockAt(grid, 2, 0, 2), grid);
    ASSERT_EQ(terrain->addBlockAt(booster, 12, 0, 12), booster);
    Consumer* far = consumer(12, 0, 2);
    EXPECT_TRUE(far->powered());
    // 6 from the power block and 4 from the booster, which at ten cells away on x and z counts
    // only thanks to the longer range.
    EXPECT_FLOAT_EQ(entry(1).capacity, 10.0f);
    other->markForDeletion(false);
}

TEST_F(PowerModificationTest, ASelfPoweredConsumerNeedsNoGrid)
{
    install(kMachineGun, {14});
    auto* selfPowered = new Consumer(terrain, 1, 1.0f, 0);
    // Built by hand instead of through createBlock, so init has to be called for the modification
    // to bring the need from 1 to 0.
    selfPowered->init();
    // Another team's block is not given the local catalogue's mods.
    auto* plain = new Consumer(terrain, 2, 1.0f, 0);
    plain->init();
    EXPECT_FLOAT_EQ(selfPowered->powerObject->getNeed(), 0.0f);
    EXPECT_FLOAT_EQ(plain->powerObject->getNeed(), 1.0f);
    ASSERT_EQ(terrain->addBlockAt(selfPowered, 4, 0, 4), selfPowered);
    ASSERT_EQ(terrain->addBlockAt(plain, 5, 0, 4), plain);
    recomputePowerGrid();
    // There is no power block in this world: a need of 0 counts as powered, and the warning never
    // shows.
    EXPECT_TRUE(selfPowered->powered());
    EXPECT_EQ(selfPowered->icons, "");
    EXPECT_FALSE(plain->powered());
    EXPECT_EQ(plain->icons, "+");
}

TEST_F(PowerGridTest, ABlockLetsItsParticipantGo)
{
    Consumer* queued = consumer(1, 0, 1);
    // Kept aside because the removal clears the block's own pointer. Both objects can still be
    // read until flushReleasedObjects runs, and neither may be touched after that.
    BlockPower* participant = queued->powerObject;
    ASSERT_EQ(blockPowers().size(), 1u);
    terrain->removeBlockAt(1, 0, 1);
    EXPECT_EQ(queued->powerObject, nullptr);
    EXPECT_EQ(participant->block, nullptr);
    EXPECT_TRUE(participant->isReleased());
    // A recomputation between the removal and the flush skips it.
    recomputePowerGrid();
    flushReleasedObjects();
    EXPECT_TRUE(blockPowers().empty());

    // Deleted without being marked, a block still takes its participant along.
    auto* direct = new Consumer(nullptr, 1);
    delete direct;
    // Deleting the block only releases the participant; the flush is what takes it off the list.
    flushReleasedObjects();
    EXPECT_TRUE(blockPowers().empty());
}

} // namespace
