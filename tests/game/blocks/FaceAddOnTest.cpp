/*
 * Attaches armour, ladders, lights and traps to block faces and checks where they fit, how their
 * models sit and what they do in play. A test gets a face from a placed block and calls
 * attachAddOn() with a type, team and owner, which returns null when the face refuses it.
 * Detaching removes the model, the light and the built count, but the add-on object stays readable
 * until released objects are flushed. Traps arm through the shared TurnClock, so time passes only
 * when a test advances it.
 */
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "HandBuiltWorld.h"
#include "RecordingTarget.h"
#include "WorldTestSupport.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/LightAddOn.h"
#include "game/blocks/TrapAddOn.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/TerrainLight.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"

namespace {

using namespace handbuilt;

class FaceAddOnTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        // Built counts and the turn clock are shared by the whole process. Without these resets,
        // counts or elapsed time from an earlier test would reach the exact expectations below.
        resetBuiltCounts();
        TurnClock::get().reset();
        gameState.destructibleTerrain = true;
        terrain.notBuilt = 0; // in play unless a test says otherwise
    }

    void TearDown() override
    {
        // The clock is reset while the world still exists, before the blocks and traps that
        // schedule calls on it are destroyed.
        TurnClock::get().reset();
        world.reset();
        WorldTest::TearDown();
        BuildableObjectCatalogue::get().destroyAll();
        flushReleasedObjects();
    }


    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(8, 8, 8);
    Terrain& terrain = *world;
};

TEST_F(FaceAddOnTest, EachTypeAttachesOnlyToTheFacesItFits)
{
    // Per add-on and block, the six directions (top, bottom, -x, +x, -z, +z):
    // 1 where the face takes it. Water's faces but the bottom attach at level 1.
    struct Case {
        int addOn;
        int blockType;
        // Character d answers for face d. For example, "100000" for the land mine on ground means
        // the top face takes it and the five others refuse.
        const char* directions;
    };
    const Case cases[] = {
        {150, kBuilding, "001111"}, {150, kGround, "001111"}, {150, kWater, "000000"},
        {153, kBuilding, "001111"}, {153, kGround, "001111"}, {153, kWater, "000000"},
        {151, kBuilding, "000000"}, {151, kGround, "100000"}, {151, kWater, "000000"},
        {152, kBuilding, "000000"}, {152, kGround, "000000"}, {152, kWater, "100000"},
        {155, kBuilding, "111111"}, {155, kGround, "111111"}, {155, kWater, "010000"},
    };
    int y = 1;
    for (const Case& c : cases) {
        Block* block = put(terrain, c.blockType, 3, y, 3);
        for (int d = 0; d < 6; ++d) {
            SCOPED_TRACE(testing::Message() << "add-on " << c.addOn << " block " << c.blockType << " face " << d);
            BlockFace* face = block->getFace(d);
            const bool fits = c.directions[d] == '1';
            // A refusal must leave no trace: null is returned, the face stays empty with type -1,
            // and the built count stays at 0.
            BlockFaceAddOn* addOn = face->attachAddOn(c.addOn, 1, 0);
            EXPECT_EQ(addOn != nullptr, fits);
            EXPECT_EQ(face->addOn, addOn);
            EXPECT_EQ(face->getAddOnType(), fits ? c.addOn : -1);
            EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(c.addOn), fits ? 1 : 0);
            // Also called where nothing was attached, so detaching from an empty face must do no
            // harm and must not push the count below zero.
            face->detachAddOn();
            EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(c.addOn), 0);
        }
        // The next case uses the same cell, so it is emptied before the block is released.
        terrain.setCellBlock(nullptr, 3, y, 3);
        block->markForDeletion(false);
    }
}

TEST_F(FaceAddOnTest, ModelsStandOneUnitOutAndTurnToTheirFace)
{
    struct Case {
        int direction;
        float rotationX, rotationY;
        // The outward direction of the face as a unit step, added to the face's centre to get the
        // expected model position.
        float dx, dy, dz;
    };
    const Case cases[] = {
        {FaceTop, -90, 0, 0, 1, 0},   {FaceBottom, 90, 0, 0, -1, 0}, {FaceMinusX, 0, 90, -1, 0, 0},
        {FacePlusX, 0, -90, 1, 0, 0}, {FaceMinusZ, 0, 180, 0, 0, -1}, {FacePlusZ, 0, 0, 0, 0, 1},
    };
    Block* wall = put(terrain, kBuilding, 2, 3, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        BlockFace* face = wall->getFace(c.direction);
        BlockFaceAddOn* light = face->attachAddOn(BlockFaceAddOn::kLight, 1, 0);
        ASSERT_NE(light, nullptr);
        ASSERT_NE(light->model, nullptr);
        EXPECT_EQ(light->model->getModelName(), "sidelight2.vqb2");
        EXPECT_EQ(light->model->getParent(), &terrain);
        EXPECT_FLOAT_EQ(light->model->rotationX, c.rotationX);
        EXPECT_FLOAT_EQ(light->model->rotationY, c.rotationY);
        // Kept as a copy, so it still holds the old position after the block has moved. One cell
        // up then shows as 50 units more in y.
        const Vec3 centre = face->getCenter();
        EXPECT_FLOAT_EQ(light->model->x, centre.x + c.dx);
        EXPECT_FLOAT_EQ(light->model->y, centre.y + c.dy);
        EXPECT_FLOAT_EQ(light->model->z, centre.z + c.dz);
        // The model follows the block when it moves.
        ASSERT_TRUE(terrain.moveBlock(wall, 2, 4, 4));
        EXPECT_FLOAT_EQ(light->model->y, centre.y + c.dy + 50.0f);
        // Moved back so that the next direction starts from the same cell.
        ASSERT_TRUE(terrain.moveBlock(wall, 2, 3, 4));
        face->detachAddOn();
        EXPECT_EQ(light->model, nullptr) << "detaching in a terrain takes the model away";
    }
    // Each type's model; the depth charge is scaled down.
    struct Named {
        int type;
        Block* block;
        int direction;
        const char* model;
        float scale;
    };
    Block* water = put(terrain, kWater, 5, 2, 5);
    Block* ground = put(terrain, kGround, 5, 1, 1);
    const Named named[] = {
        {150, wall, FacePlusX, "wall_armor.vqb2", 1.0f},
        {153, wall, FaceMinusZ, "ladder.vqb2", 1.0f},
        {151, ground, FaceTop, "mine.vqb2", 1.0f},
        {152, water, FaceTop, "depthcharge.vqb2", 0.6f},
    };
    for (const Named& n : named) {
        SCOPED_TRACE(n.type);
        // The wall's faces are free again because the loop above detached each light. These
        // add-ons stay on until the world goes.
        BlockFaceAddOn* addOn = n.block->getFace(n.direction)->attachAddOn(n.type, 1, 0);
        ASSERT_NE(addOn, nullptr);
        ASSERT_NE(addOn->model, nullptr);
        EXPECT_EQ(addOn->model->getModelName(), n.model);
        EXPECT_FLOAT_EQ(addOn->model->scaleX, n.scale);
        EXPECT_FLOAT_EQ(addOn->model->scaleY, n.scale);
    }
    // A block outside any terrain carries add-ons without a model or an object id.
    Block* detached = createBlock(nullptr, kBuilding, 1, 0);
    BlockFaceAddOn* plate = detached->getFace(FacePlusZ)->attachAddOn(150, 1, 0);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->model, nullptr);
    EXPECT_EQ(plate->objectId, -1);
    detached->markForDeletion(false);
}

TEST_F(FaceAddOnTest, ArmourTakesOneOffAHitThenHalvesItOnItsSideOnly)
{
    // Only the -x face is armoured, so hits that count for another side must arrive in full.
    Block* wall = put(terrain, kBuilding, 3, 2, 3);
    ASSERT_NE(wall->getFace(FaceMinusX)->attachAddOn(BlockFaceAddOn::kArmour, 1, 0), nullptr);
    // The side hit is the axis of the point's smallest offset from the centre.
    struct Case {
        float dx, dy, dz;
        float hit;
        float lost;
    };
    // A hit of 21 from (-10, 20, 20) is nearest the centre on x and negative, so it meets the
    // plate: (21 - 1) / 2 = 10. A hit of 0.5 is less than the one taken off and costs 0 instead of
    // healing. From (20, 10, 20) the smallest offset is y, so the top is hit and the plate does
    // not help.
    const Case cases[] = {
        {-10, 20, 20, 1, 0},   {-10, 20, 20, 21, 10}, {-10, -20, 20, 0.5f, 0}, {-10, 20, -20, 3, 1},
        {10, 20, 20, 21, 21},  {20, 10, 20, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << "," << c.dz << " " << c.hit);
        // Restored for each case, so that the loss is that of one hit.
        wall->hp = wall->maxHp = 1000.0f;
        const Vec3& o = wall->center;
        wall->takeDamageAt(0, c.hit, o.x + c.dx, o.y + c.dy, o.z + c.dz);
        EXPECT_FLOAT_EQ(1000.0f - wall->hp, c.lost);
    }
}

TEST_F(FaceAddOnTest, MineArmsAfterFiveSecondsInPlayAndGoesOffOnceUnderAnEnemy)
{
    fillGround(terrain, 0, 0, 7, 7, 1);
    Block* mineBlock = terrain.getBlockAt(3, 1, 3);
    Block* shed = put(terrain, kBuilding, 4, 2, 3, 1);
    shed->hp = shed->maxHp = 1000.0f;
    const int before = srands;
    auto* mine = dynamic_cast<TrapAddOn*>(mineBlock->getFace(FaceTop)->attachAddOn(BlockFaceAddOn::kLandMine, 1, 0));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(srands - before, 1) << "the model's yaw";
    EXPECT_GE(mine->model->rotationY, 0.0f);
    EXPECT_LT(mine->model->rotationY, 360.0f);
    EXPECT_EQ(mine->model->rotationX, 0.0f);
    ASSERT_NE(mine->weapon, nullptr);
    EXPECT_NE(mine->weapon, getBuildableObject(151, 0)->weapon) << "a copy of its own";
    EXPECT_FLOAT_EQ(mine->weapon->aoe, 150.0f);

    const Vec3 top = mineBlock->getFace(FaceTop)->getCenter();
    // Both characters stand 10 units from the mine's centre, far inside its 150 radius, so only
    // their teams can explain who is hurt.
    RecordingTarget* enemy = RecordingTarget::at(terrain, 2, {top.x + 10.0f, top.y, top.z});
    RecordingTarget* friendly = RecordingTarget::at(terrain, 1, {top.x - 10.0f, top.y, top.z});
    EXPECT_FALSE(mine->armed);
    mineBlock->onCharacterEnter(enemy);
    // 4.9 seconds stay just short of the five-second delay. The further 0.2 bring the total to 5.1
    // and arm the mine.
    TurnClock::get().advanceSeconds(4.9f);
    EXPECT_FALSE(mine->armed);
    mineBlock->onCharacterEnter(enemy);
    EXPECT_EQ(mineBlock->getFace(FaceTop)->addOn, mine) << "not armed yet: stepping on it does nothing";
    TurnClock::get().advanceSeconds(0.2f);
    EXPECT_TRUE(mine->armed);

    mineBlock->onCharacterEnter(friendly);
    EXPECT_EQ(mineBlock->getFace(FaceTop)->addOn, mine) << "its own team never sets it off";
    EXPECT_FLOAT_EQ(shed->hp, 1000.0f);

    // Walking onto the face is what sets it off.
    const int armedDraws = srands;
    // The earlier steps called onCharacterEnter() directly. Here the character's change of cell
    // has to lead to that call by itself.
    enemy->setOccupiedCell(FaceTop, 3.0f, 1.0f, 3.0f);
    EXPECT_EQ(mineBlock->getFace(FaceTop)->addOn, nullptr) << "used up";
    EXPECT_EQ(mine->face, nullptr);
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(151), 0);
    EXPECT_EQ(srands - armedDraws, 2) << "the damage roll, then the enemy's lift";
    ASSERT_EQ(enemy->hits.size(), 1u);
    EXPECT_GT(enemy->hits[0], 0.0f);
    EXPECT_TRUE(friendly->hits.empty()) << "the blast spares the trap's team";
    EXPECT_FLOAT_EQ(shed->hp, 1000.0f) << "the trap's team's block is spared too";
    EXPECT_FLOAT_EQ(mineBlock->hp, 300.0f) << "natural ground is not damaged";

    // The face is empty now, so another step on it may neither hurt the enemy nor draw a random
    // number.
    const int used = srands;
    mineBlock->onCharacterEnter(enemy);
    EXPECT_EQ(enemy->hits.size(), 1u);
    EXPECT_EQ(srands, used);
}

TEST_F(FaceAddOnTest, TrapsArmAtOnceWhileTheWorldIsBuiltAndNeverAfterTheyWentAway)
{
    Block* water = put(terrain, kWater, 2, 2, 2);
    Block* ground = put(terrain, kGround, 5, 1, 5);
    // A non-zero notBuilt marks a world still being built. The trap then arms while it is being
    // attached, without waiting for the clock.
    terrain.notBuilt = 1;
    auto* charge = dynamic_cast<TrapAddOn*>(water->getFace(FaceTop)->attachAddOn(BlockFaceAddOn::kDepthCharge, 1, 0));
    ASSERT_NE(charge, nullptr);
    EXPECT_TRUE(charge->armed) << "placed while loading";

    terrain.notBuilt = 0;
    auto* mine = dynamic_cast<TrapAddOn*>(ground->getFace(FaceTop)->attachAddOn(BlockFaceAddOn::kLandMine, 1, 0));
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->armed);
    ground->getFace(FaceTop)->detachAddOn();
    // Released, not yet deleted: its arming call is gone with it.
    TurnClock::get().advanceSeconds(6.0f);
    EXPECT_FALSE(mine->armed);
}

TEST_F(FaceAddOnTest, TheTrapWeaponIsTheOwnersOutsideNetworkGames)
{
    Block* ground = put(terrain, kGround, 5, 1, 5);
    BuildableObject* owned = getBuildableObject(151, 0);
    // Changed before the mine is attached, so the new mine must pick up 175 from its owner's
    // object. The template keeps 150, which shows that the value came from the owner and that the
    // shared template was not touched.
    owned->weapon->aoe = 175.0f; // as a crafted modification would
    auto* mine = dynamic_cast<TrapAddOn*>(ground->getFace(FaceTop)->attachAddOn(BlockFaceAddOn::kLandMine, 1, 0));
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(mine->weapon, nullptr);
    EXPECT_FLOAT_EQ(mine->weapon->aoe, 175.0f);
    EXPECT_FLOAT_EQ(getBuildableObjectTemplate(151)->weapon->aoe, 150.0f);
}

TEST_F(FaceAddOnTest, ALightShinesWhileAttachedAndGoesOutWithItsBlock)
{
    Block* wall = put(terrain, kBuilding, 2, 3, 4);
    auto* lamp = dynamic_cast<LightAddOn*>(wall->getFace(FacePlusX)->attachAddOn(BlockFaceAddOn::kLight, 1, 0));
    ASSERT_NE(lamp, nullptr);
    EXPECT_FALSE(lamp->sidesOnly);
    ASSERT_NE(lamp->light, nullptr);
    // Attaching also enters the light in the terrain's list, and the list and the add-on must
    // refer to the same object.
    ASSERT_EQ(terrain.lights.size(), 1u);
    EXPECT_EQ(terrain.lights.front(), lamp->light);
    EXPECT_EQ(lamp->light->intensity, 16);
    EXPECT_FLOAT_EQ(lamp->light->radius, 400.0f);
    EXPECT_EQ(lamp->light->faceDirection, FacePlusX);
    // The light's position is held in cells, not world units, so it equals the wall's cell (2, 3,
    // 4).
    EXPECT_FLOAT_EQ(lamp->light->cell.x, 2.0f);
    EXPECT_FLOAT_EQ(lamp->light->cell.y, 3.0f);
    ASSERT_TRUE(terrain.moveBlock(wall, 2, 5, 4));
    EXPECT_FLOAT_EQ(lamp->light->cell.y, 5.0f) << "the light follows its block";

    wall->getFace(FacePlusX)->detachAddOn();
    EXPECT_EQ(lamp->light, nullptr);
    EXPECT_TRUE(terrain.lights.empty());

    // The wall now stands at y 5 after the move above, which is why the removal below names cell
    // (2, 5, 4).
    lamp = dynamic_cast<LightAddOn*>(wall->getFace(FaceTop)->attachAddOn(BlockFaceAddOn::kLight, 1, 0));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(terrain.lights.size(), 1u);
    terrain.removeBlockAt(2, 5, 4);
    EXPECT_TRUE(terrain.lights.empty()) << "a removed block takes its light with it";
}

TEST_F(FaceAddOnTest, HitsOnMetalAddOnsSoundMetal)
{
    Block* wall = put(terrain, kBuilding, 2, 3, 4);
    // The lamp is not metal, so a hit on it must sound like the face beneath. Giving the top face
    // sand makes that choice visible.
    wall->getFace(FaceTop)->material = 4; // sand
    BlockFaceAddOn* plate = wall->getFace(FaceMinusX)->attachAddOn(BlockFaceAddOn::kArmour, 1, 0);
    BlockFaceAddOn* ladder = wall->getFace(FacePlusX)->attachAddOn(BlockFaceAddOn::kLadder, 1, 0);
    BlockFaceAddOn* lamp = wall->getFace(FaceTop)->attachAddOn(BlockFaceAddOn::kLight, 1, 0);
    const std::regex metal("^impact_metal[1-4]\\.wav$");
    // The number in the file name varies between calls, so the patterns accept the whole range and
    // several rounds are tried.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(std::regex_match(getAddOnImpactSound(plate), metal));
        EXPECT_TRUE(std::regex_match(getAddOnImpactSound(ladder), metal));
        EXPECT_TRUE(std::regex_match(getAddOnImpactSound(lamp), std::regex("^impact_sand[12]\\.wav$")));
        EXPECT_TRUE(std::regex_match(getAddOnImpactSound(nullptr), std::regex("^impact_default[1-3]\\.wav$")));
    }
}

} // namespace
