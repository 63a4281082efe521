#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <vector>

#include "DoorBlockTestWorld.h"
#include "WorldTestSupport.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/DoorBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"

namespace {

constexpr int kWood = 24;
constexpr int kDoor = 86;
constexpr int kDoorTop = 87;

// A built 8 x 6 x 8 world with a grass floor; doors go up through the
// placement rules the way a player builds them.
class DoorBlockTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(8, 6, 8);
        doorworld::layFloorAndBuild(*terrain);
    }

    void TearDown() override
    {
        // Characters released during a test go while the world stands.
        flushReleasedObjects();
        delete terrain;
        WorldTest::TearDown();
    }

    DoorBlock* build(int x, int y, int z, int team = 1, int owner = 3)
    {
        return static_cast<DoorBlock*>(terrain->createBlockAt(kDoor, x, y, z, team, owner));
    }

    // Laid without the placement rules, the way a generated world lays it.
    Block* lay(int type, int x, int y, int z)
    {
        terrain->notBuilt = 1;
        Block* block = terrain->createBlockAt(type, x, y, z, 1, 3);
        terrain->notBuilt = 0;
        return block;
    }

    DoorBlock* doorAt(int x, int y, int z) const { return dynamic_cast<DoorBlock*>(terrain->getBlockAt(x, y, z)); }

    TerrainCharacter* characterAt(int team, float x, float y, float z)
    {
        return doorworld::characterAt(*terrain, team, x, y, z);
    }

    static void moveTo(TerrainCharacter* character, float x, float y, float z)
    {
        character->Object3D::setPosition(x, y, z);
        character->updateCell();
    }

    static bool listed(const std::list<Block*>& list, const Block* block)
    {
        return std::find(list.begin(), list.end(), block) != list.end();
    }

    // Both door cells open or closed, and the door top never open.
    void expectColumn(const DoorBlock* lower, bool open) const
    {
        const DoorBlock* upper = doorAt(lower->cellX, lower->cellY + 1, lower->cellZ);
        const DoorBlock* top = doorAt(lower->cellX, lower->cellY + 2, lower->cellZ);
        ASSERT_TRUE(upper && top);
        for (const DoorBlock* cell : {lower, upper}) {
            EXPECT_EQ(cell->isOpen(), open);
            EXPECT_EQ(cell->passable, open);
            EXPECT_EQ(cell->shootThrough, open);
        }
        EXPECT_FALSE(top->isOpen());
        EXPECT_FALSE(top->passable);
        EXPECT_FALSE(top->shootThrough);
    }

    Terrain* terrain = nullptr;
};

TEST_F(DoorBlockTest, OneBuildMakesTheWholeColumnInOneDoorStructure)
{
    DoorBlock* lower = build(3, 1, 4, 1, 3);
    ASSERT_NE(lower, nullptr);
    DoorBlock* upper = doorAt(3, 2, 4);
    DoorBlock* top = doorAt(3, 3, 4);
    ASSERT_TRUE(upper && top);
    EXPECT_EQ(upper->getTypeId(), kDoor);
    EXPECT_EQ(top->getTypeId(), kDoorTop);
    EXPECT_TRUE(lower->doorPanel);
    EXPECT_TRUE(upper->doorPanel);
    EXPECT_FALSE(top->doorPanel);
    for (const DoorBlock* cell : {lower, upper, top}) {
        EXPECT_EQ(cell->getTeam(), 1);
        EXPECT_EQ(cell->getOwner(), 3);
        EXPECT_EQ(cell->getKind(), 0);
        EXPECT_FALSE(cell->visible);
        EXPECT_EQ(cell->structure, lower->structure);
    }
    BlockStructure* door = lower->structure;
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->kind, kStructureDoor);
    EXPECT_EQ(door->blocks, (std::vector<Block*>{lower, upper, top}));
    // The model is made for each joining block and ends on the lowest one,
    // waiting at the start of its opening animation.
    ASSERT_NE(lower->model, nullptr);
    EXPECT_EQ(upper->model, nullptr);
    EXPECT_EQ(top->model, nullptr);
    EXPECT_TRUE(lower->model->isPlayOnce());
    // Side faces of a door cell take only light add-ons.
    EXPECT_EQ(lower->faces[FacePlusX]->attachLevel, 1);
    EXPECT_EQ(top->faces[FacePlusX]->attachLevel, 255);
    expectColumn(lower, false);
}

TEST_F(DoorBlockTest, TheThreeBlocksShareFourHundredFiftyHitPoints)
{
    DoorBlock* lower = build(3, 1, 4);
    ASSERT_NE(lower, nullptr);
    BlockStructure* door = lower->structure;
    EXPECT_FLOAT_EQ(door->hp, 450.0f);
    EXPECT_FLOAT_EQ(door->maxHp, 450.0f);
    // A hit on the door top is taken from the whole door.
    DoorBlock* top = doorAt(3, 3, 4);
    top->takeDamage(1, 100.0f, 0.0f);
    EXPECT_FLOAT_EQ(door->hp, 350.0f);
    EXPECT_FLOAT_EQ(top->hp, 150.0f);
    lower->takeDamage(1, 300.0f, 0.0f);
    EXPECT_FLOAT_EQ(door->hp, 50.0f);
    // The last hit on any of them ends all three.
    doorAt(3, 2, 4)->takeDamage(1, 60.0f, 0.0f);
    EXPECT_EQ(terrain->getBlockAt(3, 1, 4), nullptr);
    EXPECT_EQ(terrain->getBlockAt(3, 2, 4), nullptr);
    EXPECT_EQ(terrain->getBlockAt(3, 3, 4), nullptr);
}

TEST_F(DoorBlockTest, ADoorOfTeamZeroIsFiledAndBuiltOnTeamOne)
{
    DoorBlock* lower = build(3, 1, 4, 0, 255);
    ASSERT_NE(lower, nullptr);
    for (int y = 1; y <= 3; ++y) {
        const Block* cell = terrain->getBlockAt(3, y, 4);
        ASSERT_NE(cell, nullptr) << y;
        EXPECT_EQ(cell->getTeam(), 1) << y;
        // The team lists follow the move: removal later finds the block.
        EXPECT_TRUE(listed(terrain->blocksByTeam[1], cell)) << y;
        EXPECT_FALSE(listed(terrain->blocksByTeam[0], cell)) << y;
    }
    terrain->removeBlockAt(3, 1, 4);
    for (const auto& [team, list] : terrain->blocksByTeam)
        for (const Block* block : list)
            EXPECT_NE(block, lower) << team;
}

TEST_F(DoorBlockTest, ADoorIsRefusedWhereEitherCellAboveIsTaken)
{
    for (const int taken : {2, 3}) {
        SCOPED_TRACE(taken);
        Block* wood = lay(kWood, 2, taken, 2);
        ASSERT_NE(wood, nullptr);
        EXPECT_EQ(build(2, 1, 2), nullptr);
        EXPECT_EQ(terrain->getBlockAt(2, 1, 2), nullptr);
        EXPECT_EQ(terrain->getBlockAt(2, taken, 2), wood) << "the block above stays";
        EXPECT_EQ(terrain->countBlocks(kDoor, -1), 0);
        EXPECT_EQ(terrain->countBlocks(kDoorTop, -1), 0);
        terrain->removeBlockAt(2, taken, 2);
    }
    // With both free it goes up.
    EXPECT_NE(build(2, 1, 2), nullptr);
}

TEST_F(DoorBlockTest, ADoorWhoseUpperBlocksCannotBeMadeIsTakenOutWhole)
{
    // Under the world's ceiling the door top (or both upper cells) would lie
    // outside the world: nothing of the door stays.
    struct Case {
        const char* what;
        int y;
    };
    const Case cases[] = {{"no room for the top", 4}, {"no room for either", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Standing on a column of wood.
        for (int y = 1; y < c.y; ++y)
            lay(kWood, 5, y, 6);
        EXPECT_EQ(build(5, c.y, 6), nullptr) << "not reported as placed";
        for (int y = c.y; y < terrain->getSizeY(); ++y)
            EXPECT_EQ(terrain->getBlockAt(5, y, 6), nullptr) << y;
        EXPECT_EQ(terrain->countBlocks(kDoor, -1), 0);
        EXPECT_EQ(terrain->countBlocks(kDoorTop, -1), 0);
        EXPECT_EQ(terrain->blocksByTeam[1].size(), static_cast<size_t>(c.y - 1)) << "only the wood is listed";
        EXPECT_TRUE(terrain->activeBlocks.empty());
        for (int y = 1; y < c.y; ++y)
            terrain->removeBlockAt(5, y, 6);
        deleteQueuedBlocks();
    }
}

TEST_F(DoorBlockTest, AWorldBeingGeneratedOrLoadedGetsSingleCellsOnly)
{
    terrain->notBuilt = 1;
    DoorBlock* lower = build(3, 1, 4, 0, 255);
    terrain->notBuilt = 0;
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->getTeam(), 1);
    EXPECT_EQ(lower->structure, nullptr);
    EXPECT_EQ(terrain->getBlockAt(3, 2, 4), nullptr);
    // Without a door structure nothing watches: it never opens.
    characterAt(1, lower->center.x, 51.0f, lower->center.z);
    lower->updateTurn();
    EXPECT_FALSE(lower->isOpen());
}

TEST_F(DoorBlockTest, AFriendOpensTheDoorWithinOneHundredFiftyUnits)
{
    struct Case {
        const char* what;
        int team;
        Vec3 offset;
        bool opens;
    };
    const Case cases[] = {
        {"a player at 149 on x", 1, {149.0f, 0.0f, 0.0f}, true},
        {"a player at 150 on x", 1, {150.0f, 0.0f, 0.0f}, false},
        {"a player at 149 on z", 1, {0.0f, 0.0f, -149.0f}, true},
        {"a player at 150 on z", 1, {0.0f, 0.0f, -150.0f}, false},
        {"a player at 149 above", 1, {0.0f, 149.0f, 0.0f}, true},
        {"a bot of the second team at 149", 3, {-149.0f, 0.0f, 0.0f}, true},
        {"a character of nobody at 100", 0, {0.0f, 0.0f, 100.0f}, true},
        {"an enemy at 20", 2, {20.0f, 0.0f, 0.0f}, false},
    };
    DoorBlock* lower = build(3, 1, 3);
    ASSERT_NE(lower, nullptr);
    const Vec3 c = lower->center;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TerrainCharacter* someone =
            characterAt(test.team, c.x + test.offset.x, c.y + test.offset.y, c.z + test.offset.z);
        // Every block updates; only the lower door cell acts for all three.
        for (int y = 1; y <= 3; ++y)
            terrain->getBlockAt(3, y, 3)->updateTurn();
        expectColumn(lower, test.opens);
        // Gone again: the door closes on the next turn.
        terrain->characters.remove(someone);
        someone->release(1);
        lower->updateTurn();
        expectColumn(lower, false);
    }
}

TEST_F(DoorBlockTest, AnEnemyNeverOpensTheDoorButKeepsItOpenInTheDoorway)
{
    DoorBlock* lower = build(3, 1, 3);
    ASSERT_NE(lower, nullptr);
    const Vec3 c = lower->center;
    // In the doorway (lower cell) of a closed door: it stays closed.
    TerrainCharacter* enemy = characterAt(2, c.x, 51.0f, c.z);
    for (int turn = 0; turn < 5; ++turn)
        lower->updateTurn();
    expectColumn(lower, false);

    // A friend opens it; the friend leaves while the enemy stands in the
    // lower cell, then in the upper cell: it stays open.
    TerrainCharacter* player = characterAt(1, c.x + 100.0f, 51.0f, c.z);
    lower->updateTurn();
    expectColumn(lower, true);
    moveTo(player, 375.0f, 51.0f, 375.0f);
    lower->updateTurn();
    expectColumn(lower, true);
    moveTo(enemy, c.x, 101.0f, c.z);
    lower->updateTurn();
    expectColumn(lower, true);

    // In the door top's cell, or beside the door, it no longer holds it.
    moveTo(enemy, c.x, 151.0f, c.z);
    lower->updateTurn();
    expectColumn(lower, false);
    moveTo(enemy, c.x, 51.0f, c.z);
    lower->updateTurn();
    SCOPED_TRACE("not reopened by the enemy");
    expectColumn(lower, false);
}

TEST_F(DoorBlockTest, AnUnpoweredDoorKeepsItsState)
{
    DoorBlock* lower = build(3, 1, 3);
    ASSERT_NE(lower, nullptr);
    lower->powerObject = new BlockPower(lower, 1.0f, 0.0f);
    lower->powerObject->setReceived(0.0f);
    characterAt(1, lower->center.x + 50.0f, 51.0f, lower->center.z);
    lower->updateTurn();
    expectColumn(lower, false);
    lower->powerObject->setReceived(1.0f);
    ASSERT_TRUE(lower->powerObject->isPowered());
    lower->updateTurn();
    expectColumn(lower, true);
}

} // namespace
