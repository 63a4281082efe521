/*
 * Drives light blocks through creation, power changes and removal, and reads the result both on
 * the TerrainLight they own and in the terrain's cells. The terrain starts empty with a brightness
 * of zero, so a level above zero comes from a lamp. Power is set by writing to the lamp's
 * powerObject; the lamp's turn update turns that into an intensity and a pending flag, and the
 * terrain's turn update then recomputes the cells. A level that a power change should alter is
 * therefore read after a terrain turn.
 */
#include <algorithm>

#include "../world/HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/LightBlock.h"
#include "game/world/GameAction.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "game/world/TurnActionRecord.h"

namespace {

// A dark 12-cell world (no ambient floor) where lights can be read cell by cell.
class LightBlockTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // The terrain lives wholly inside the base fixture's set-up: it is created after it and
        // deleted before its tear-down.
        terrain = new Terrain(12, 12, 12);
        terrain->notBuilt = 0;
        terrain->floatingBlocks = true;
        terrain->brightness = 0.0f;
    }

    void TearDown() override
    {
        delete terrain;
        WorldTest::TearDown();
    }

    LightBlock* light(int32_t type, int32_t x, int32_t y, int32_t z)
    {
        // The cast gives null for any other class of block. That is recorded as a failure without
        // ending the test, so the caller still receives the pointer.
        auto* block = dynamic_cast<LightBlock*>(terrain->createBlockAt(type, x, y, z, 1, -1));
        EXPECT_NE(block, nullptr);
        return block;
    }

    bool listed(const TerrainLight* l) const
    {
        // Only addresses are compared and the light is not dereferenced, so a pointer kept from
        // before a removal can still be looked up.
        return std::find(terrain->lights.begin(), terrain->lights.end(), l) != terrain->lights.end();
    }

    Terrain* terrain = nullptr;
};

TEST_F(LightBlockTest, ALampShinesWhilePoweredAndGoesDarkTheTurnAfterItsPowerIsCut)
{
    LightBlock* lamp = light(LightBlock::kLightType, 5, 5, 5);
    ASSERT_NE(lamp->terrainLight, nullptr);
    ASSERT_NE(lamp->powerObject, nullptr);
    EXPECT_FLOAT_EQ(lamp->powerObject->getNeed(), 1.0f);
    // Moved into place, the light went with it.
    EXPECT_FLOAT_EQ(lamp->lightCell.x, 5.0f);
    EXPECT_FLOAT_EQ(lamp->terrainLight->cell.y, 5.0f);
    EXPECT_FLOAT_EQ(lamp->terrainLight->radius, 500.0f);
    EXPECT_EQ(lamp->terrainLight->intensity, 0);

    lamp->powerObject->received = 0.0f;
    terrain->updateTurn();
    EXPECT_EQ(lamp->terrainLight->intensity, 0) << "unpowered from the start";
    EXPECT_EQ(terrain->getLightLevel(6, 5, 5), 0);

    lamp->powerObject->received = 1.0f;
    terrain->updateTurn();
    EXPECT_EQ(lamp->terrainLight->intensity, 16);
    EXPECT_FALSE(lamp->terrainLight->pending) << "recomputed in the same turn's lights step";
    EXPECT_GT(terrain->getLightLevel(6, 5, 5), 0);

    lamp->powerObject->received = 0.0f;
    // Updating the lamp alone stops between its own step and the terrain's lights step, so the
    // pending flag can be seen before a recompute clears it.
    lamp->updateTurn();
    EXPECT_EQ(lamp->terrainLight->intensity, 0);
    EXPECT_TRUE(lamp->terrainLight->pending);
    terrain->updateTurn();
    EXPECT_EQ(terrain->getLightLevel(6, 5, 5), 0);

    // Turning on again sets pending once; a lamp already on leaves it alone.
    lamp->powerObject->received = 1.0f;
    lamp->updateTurn();
    EXPECT_TRUE(lamp->terrainLight->pending);
    // Clearing the flag by hand makes a second setting visible: the lamp is still powered, so the
    // next update must find nothing to change.
    lamp->terrainLight->pending = false;
    lamp->updateTurn();
    EXPECT_FALSE(lamp->terrainLight->pending);
}

TEST_F(LightBlockTest, ALampNotYetInPlaceStaysDark)
{
    // createBlock makes the block without putting it into a cell. Full power is then not enough,
    // and the intensity stays at 0.
    auto* loose = dynamic_cast<LightBlock*>(createBlock(terrain, LightBlock::kLightType, 1, -1));
    ASSERT_NE(loose, nullptr);
    loose->powerObject->received = 1.0f;
    loose->updateTurn();
    EXPECT_EQ(loose->terrainLight->intensity, 0);
    loose->markForDeletion(false);
}

TEST_F(LightBlockTest, BarracksLightsShineWithoutPowerAndNeverGoOut)
{
    LightBlock* lamp = light(LightBlock::kBarracksLightType, 4, 3, 4);
    // With no power object there is nothing to cut, which is why the light is already at 9 before
    // the first turn and still there after ninety.
    EXPECT_EQ(lamp->powerObject, nullptr);
    EXPECT_EQ(lamp->getKind(), BlockKindBarracks);
    ASSERT_NE(lamp->terrainLight, nullptr);
    EXPECT_EQ(lamp->terrainLight->intensity, 9);
    EXPECT_EQ(lamp->terrainLight->ownerFlag, 0);
    EXPECT_FLOAT_EQ(lamp->terrainLight->radius, 350.0f);
    for (int32_t turn = 0; turn < 90; ++turn)
        terrain->updateTurn();
    EXPECT_EQ(lamp->terrainLight->intensity, 9);
    EXPECT_GT(terrain->getLightLevel(5, 3, 4), 0);
}

TEST_F(LightBlockTest, ThePlacedBarracksLightsItsFourUpperCorners)
{
    handbuilt::fillGround(*terrain, 0, 0, 11, 11, 0);
    auto* barracks = new Barracks(terrain);
    ASSERT_EQ(terrain->placeStructureAt(barracks, 4, 1, 4, false), barracks);
    int32_t lights = 0;
    for (Block* block : barracks->blocks)
        if (auto* lamp = dynamic_cast<LightBlock*>(block)) {
            ASSERT_TRUE(lamp->isBarracksLight());
            // The barracks was placed at row 1, so its lights sit one row above that cell.
            EXPECT_EQ(lamp->cellY, 2);
            // The light followed its block into the barracks' cell.
            ASSERT_NE(lamp->terrainLight, nullptr);
            EXPECT_FLOAT_EQ(lamp->terrainLight->cell.x, lamp->cellX);
            EXPECT_FLOAT_EQ(lamp->terrainLight->cell.y, 2.0f);
            EXPECT_FLOAT_EQ(lamp->terrainLight->cell.z, lamp->cellZ);
            ++lights;
        }
    EXPECT_EQ(lights, 4);
    terrain->updateTurn();
    // The cell read is one above the lights' row 2, so the level there has to have spread from a
    // neighbour.
    EXPECT_GT(terrain->getLightLevel(4, 3, 4), 0) << "above a corner light";
}

TEST_F(LightBlockTest, TheLocalBarracksLightCarriesTheUpgradeWhileTheBarracksCanRise)
{
    struct Case {
        int32_t type;
        int32_t team;
        int32_t baseLevel;
        bool upgrade;
    };
    // The upgrade needs all three conditions: a barracks light, the local team 1 and a base level
    // below 3. Each of the last three rows breaks just one of them.
    const Case cases[] = {
        {LightBlock::kBarracksLightType, 1, 1, true},  {LightBlock::kBarracksLightType, 1, 2, true},
        {LightBlock::kBarracksLightType, 1, 3, false}, {LightBlock::kBarracksLightType, 2, 1, false},
        {LightBlock::kLightType, 1, 1, false},
    };
    for (const Case& c : cases) {
        gameState.localTeam = 1;
        // The state is set before the block is created, so the case holds whether the action is
        // attached at creation or looked up later.
        gameState.baseLevel = c.baseLevel;
        Block* lamp = createBlock(terrain, c.type, c.team, 255);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->findAction(ActionUpgrade) != nullptr, c.upgrade)
            << "type " << c.type << " team " << c.team << " level " << c.baseLevel;
        lamp->markForDeletion(false);
    }
}

TEST_F(LightBlockTest, RemovingALampTakesItsLightAway)
{
    LightBlock* lamp = light(LightBlock::kLightType, 5, 5, 5);
    lamp->powerObject->received = 1.0f;
    terrain->updateTurn();
    ASSERT_GT(terrain->getLightLevel(6, 5, 5), 0);
    // The address is kept because the lamp's own pointer is null once it has been removed.
    TerrainLight* shone = lamp->terrainLight;
    EXPECT_TRUE(listed(shone));

    terrain->removeBlockAt(5, 5, 5);
    EXPECT_FALSE(listed(shone));
    EXPECT_EQ(lamp->terrainLight, nullptr);
    // No turn runs between the removal and this read, so the light must vanish without waiting for
    // the next update.
    EXPECT_EQ(terrain->getLightLevel(6, 5, 5), 0);
}

} // namespace
