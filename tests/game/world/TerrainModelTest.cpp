/*
 * Checks how models in a terrain take on its light level, how a buildable object becomes a set of
 * model parts or a textured box, and how a block owns and replaces its model. The fixture's
 * terrain answers every light question with one settable level and notes the world positions asked
 * for, so a test can tell a fresh lookup from a level that was kept or taken from a parent model.
 * Relighting is driven by a global event, which the tests send themselves in place of a frame
 * update. Released models are freed by a separate flush, and the catalogue is rebuilt on demand
 * because each teardown empties it.
 */
#include <vector>

#include "WorldTestSupport.h"
#include "game/blocks/Block.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/io/Files.h"

namespace {

// A terrain whose light level is one value everywhere, and which records the
// points it was asked about.
class LitTerrain : public Terrain {
public:
    LitTerrain() : Terrain(4, 4, 4) {}
    // Lookups by cell are answered but not recorded, so the asked list holds world positions only.
    int32_t getLightLevel(int32_t, int32_t, int32_t) override { return level; }
    int32_t getLightLevelWorld(float x, float y, float z) override
    {
        asked.push_back({x, y, z});
        return level;
    }

    int32_t level = 9;
    std::vector<Vec3> asked;
};

class TerrainModelTest : public WorldTest {
protected:
    void TearDown() override
    {
        // The catalogue and the currencies are shared by the whole process, so they are emptied
        // here to keep one test's entries out of the next.
        BuildableObjectCatalogue::get().destroyAll();
        clearCurrencies();
        WorldTest::TearDown();
    }

    static void afterUpdate() { dispatchGlobalEvent(TerrainModel::kUpdatedEvent); }

    static const BuildableObject& object(int32_t id)
    {
        // The catalogue is empty after a teardown, so a test's first lookup fills it and later
        // ones find it filled.
        if (!getBuildableObjectTemplate(id))
            rebuildBuildableObjectTemplates();
        const BuildableObject* found = getBuildableObjectTemplate(id);
        EXPECT_NE(found, nullptr) << "catalogue id " << id;
        return *found;
    }

    static Vec3 positionOf(DisplayObject* node) { return {node->x, node->y, node->z}; }

    LitTerrain terrain;
};

TEST_F(TerrainModelTest, LevelSelectsExactlyOneLevelLight)
{
    struct Case {
        int32_t level;
        int32_t light;
    };
    // The light is the level held to 1 to 16, so 0 selects light 1 and 200 selects light 16. The
    // stored level is not held to that range: the model still reports 0 or 200.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {9, 9}, {16, 16}, {17, 16}, {200, 16}};
    for (const Case& c : cases) {
        TerrainModel model;
        model.setLightLevel(c.level);
        EXPECT_EQ(model.getLightLevel(), static_cast<uint8_t>(c.level)) << c.level;
        // A set bit shuts out one category of lights. Level 9 clears bit 9 alone, which lets in
        // that level's light and no other.
        EXPECT_EQ(model.lightExclusionMask, ~(1u << c.light)) << c.level;
        // The scene's ordinary lights (category 0) never reach it.
        EXPECT_NE(model.lightExclusionMask & 1u, 0u) << c.level;
    }
}

TEST_F(TerrainModelTest, MaskIsUntouchedUntilTheFirstLevel)
{
    TerrainModel model(&terrain, "");
    EXPECT_EQ(model.getClassName(), "TerrainModel");
    EXPECT_EQ(model.lightExclusionMask, defaultLightExclusionMask);
    EXPECT_EQ(model.getLightLevel(), 0);
}

TEST_F(TerrainModelTest, ModelOnTheTerrainTakesTheLevelAtItsPositionAfterEachUpdate)
{
    auto* model = new TerrainModel(&terrain, "");
    model->setPosition(125.0f, 60.0f, 80.0f);
    terrain.addChild(model);
    afterUpdate();
    EXPECT_EQ(model->getLightLevel(), 9);
    // One update leads to exactly one lookup, made with the model's own position in the terrain.
    ASSERT_EQ(terrain.asked.size(), 1u);
    EXPECT_EQ(terrain.asked[0].x, 125.0f);
    EXPECT_EQ(terrain.asked[0].y, 60.0f);
    EXPECT_EQ(terrain.asked[0].z, 80.0f);
    terrain.level = 3;
    afterUpdate();
    EXPECT_EQ(model->getLightLevel(), 3);
    EXPECT_EQ(model->lightExclusionMask, ~(1u << 3));
    model->release(1);
}

TEST_F(TerrainModelTest, ModelOnAModelFollowsTheParentsStoredLevel)
{
    auto* holder = new TerrainModel(&terrain, "");
    holder->setLightLevel(7); // no parent: keeps its level
    auto* part = new TerrainModel(&terrain, "");
    // The part's parent is now a model, so it copies the level stored there, 7, and not the
    // terrain's 9. Both models know the terrain, yet neither may ask it. The holder's level does
    // not change during the event, so the order in which the two are notified does not matter.
    holder->addChild(part);
    afterUpdate();
    EXPECT_EQ(holder->getLightLevel(), 7);
    EXPECT_EQ(part->getLightLevel(), 7);
    EXPECT_TRUE(terrain.asked.empty());
    holder->release(1);
}

TEST_F(TerrainModelTest, MissingTerrainOrParentLeavesTheLevel)
{
    // The two models each lack one thing: this one has a parent but no terrain, the loose one a
    // terrain but no parent. Either gap has to leave the level as it was set.
    auto* noTerrain = new TerrainModel(nullptr, "");
    noTerrain->setLightLevel(4);
    terrain.addChild(noTerrain);
    TerrainModel loose(&terrain, "");
    loose.setLightLevel(5);
    afterUpdate();
    EXPECT_EQ(noTerrain->getLightLevel(), 4);
    EXPECT_EQ(loose.getLightLevel(), 5);
    EXPECT_TRUE(terrain.asked.empty());
    noTerrain->release(1);
}

TEST_F(TerrainModelTest, DeletedModelNoLongerListens)
{
    auto* model = new TerrainModel(&terrain, "");
    terrain.addChild(model);
    model->release(1);
    // The release alone only queues the model; this call deletes it, and with it its listener must
    // go.
    flushReleasedObjects();
    // A listener left behind would be called on freed memory here.
    afterUpdate();
    EXPECT_TRUE(terrain.asked.empty());
}

TEST_F(TerrainModelTest, PlantObjectIsABoxOfTheSharedPlantTexture)
{
    const BuildableObject& plant = object(89);
    ASSERT_TRUE(plant.tintedIcon);
    TerrainBlockModel model(&terrain, plant);
    EXPECT_EQ(model.getClassName(), "TerrainBlockModel");
    ASSERT_NE(model.iconBox, nullptr);
    ASSERT_EQ(model.getNumChildren(), 1);
    EXPECT_EQ(model.getChildAt(0), model.iconBox);
    // A plant takes this shared texture instead of the icon named in its own entry, and its look
    // comes from the tint.
    EXPECT_EQ(TerrainBlockModel::boxTextureFor(plant), "block_face23");
    // The mask keeps the lower 24 bits, the part of the tint that the box's colour holds.
    EXPECT_EQ(model.iconBox->color, plant.iconTint & 0xFFFFFF);
    EXPECT_EQ(model.iconBox->getUVMode(), 1);
    EXPECT_FALSE(model.iconBox->isInside());
    // Half of a 50-unit cell in x and z and nothing in y: the box is centred over the model's
    // origin and stands on it.
    EXPECT_EQ(model.iconBox->registrationX, 25.0f);
    EXPECT_EQ(model.iconBox->registrationY, 0.0f);
    EXPECT_EQ(model.iconBox->registrationZ, 25.0f);
    // The box is lit by the model's level light as well.
    model.setLightLevel(12);
    EXPECT_EQ(model.iconBox->lightExclusionMask, ~(1u << 12));
}

TEST_F(TerrainModelTest, TintedWallUsesItsOwnIcon)
{
    const BuildableObject& wall = object(24);
    ASSERT_TRUE(wall.tintedIcon);
    // Without the plant flag a tinted object is still shown as a box, but with its own icon as the
    // texture.
    ASSERT_NE(wall.plantFlag, 1);
    TerrainBlockModel model(&terrain, wall);
    ASSERT_NE(model.iconBox, nullptr);
    EXPECT_EQ(TerrainBlockModel::boxTextureFor(wall), wall.iconName);
}

TEST_F(TerrainModelTest, ModelFilesArePlacedPerObject)
{
    // The expected positions are listed in the order of the object's model files, and their number
    // is also the expected number of children.
    struct Case {
        int32_t id;
        std::vector<Vec3> children;
    };
    const Case cases[] = {
        {152, {{3, 4, 3}}},               // depth charge: the sound file is skipped
        {151, {{3, 4, 3}}},               // land mine
        {150, {{0, 4, 4}}},               // block armour
        {153, {{0, 4, 4}}},               // ladder
        {56, {{0, 0, 0}, {0, 24, 0}}},    // a turret: base and gun
        {65, {{0, 0, 0}, {0, 36, 0}}},    // freeze gun
        {67, {{0, 0, 0}, {3, 10, 0}}},    // nuke
        {76, {{0, 0, 0}, {0, 24, 0}}},    // spotlight: base and lamp
        {62, {{0, 0, 0}}},                // a turret of one model file
        {74, {{0, 0, 0}}},                // the farm lists three: only the first
    };
    // Model files are looked up below this directory. The root is global, so it is set back after
    // the loop.
    setResourceRoot(CV_TEST_RESOURCE_DIR);
    for (const Case& c : cases) {
        const BuildableObject& source = object(c.id);
        TerrainBlockModel model(&terrain, source);
        EXPECT_EQ(model.iconBox, nullptr) << c.id;
        ASSERT_EQ(model.getNumChildren(), static_cast<int32_t>(c.children.size())) << c.id;
        for (size_t i = 0; i < c.children.size(); ++i) {
            auto* part = dynamic_cast<TerrainModel*>(model.getChildAt(static_cast<int32_t>(i)));
            ASSERT_NE(part, nullptr) << c.id;
            // Child i must come from name i, so the entries that are passed over have to lie
            // behind the ones in use.
            EXPECT_EQ(part->getModelName(), source.modelNames[i]) << c.id;
            EXPECT_EQ(part->terrain, &terrain) << c.id;
            const Vec3 at = positionOf(part);
            EXPECT_EQ(at.x, c.children[i].x) << c.id << " child " << i;
            EXPECT_EQ(at.y, c.children[i].y) << c.id << " child " << i;
            EXPECT_EQ(at.z, c.children[i].z) << c.id << " child " << i;
        }
    }
    setResourceRoot("/");
}

TEST_F(TerrainModelTest, ObjectWithoutLooksGivesAnEmptyModel)
{
    // The object has nothing but an id: no tinted icon and no model files to build from.
    BuildableObject bare(5000);
    TerrainBlockModel model(&terrain, bare);
    EXPECT_EQ(model.getNumChildren(), 0);
    EXPECT_EQ(model.iconBox, nullptr);
}

// ---- a block's model ---------------------------------------------------------

TEST_F(TerrainModelTest, BlockModelStandsOnTheCellFloorInTheTerrain)
{
    Block* block = createBlock(&terrain, 24, 0, -1);
    // The model stands in the middle of the cell's floor: x = 2.5 * 50 = 125, y = 1 * 50 = 50 and
    // z = 3.5 * 50 = 175.
    block->moveToCell(2, 1, 3);
    const int32_t before = terrain.getNumChildren();
    // Built without a terrain on purpose: setModel has to hand over the block's own.
    auto* model = new TerrainModel(nullptr, "");
    block->setModel(model);
    ASSERT_EQ(block->model, model);
    EXPECT_EQ(model->terrain, &terrain);
    EXPECT_EQ(model->getParent(), &terrain);
    EXPECT_EQ(model->x, 125.0f);
    EXPECT_EQ(model->y, 50.0f);
    EXPECT_EQ(model->z, 175.0f);
    EXPECT_EQ(model->alpha, 1.0f);

    // It moves with the block and is relit there.
    block->moveToCell(1, 2, 3);
    EXPECT_EQ(model->x, 75.0f);
    EXPECT_EQ(model->y, 100.0f);
    EXPECT_EQ(model->z, 175.0f);
    // No update event has been sent, so the level of 9 was fetched by the move itself.
    EXPECT_EQ(model->getLightLevel(), 9);

    block->setPaintColor(10, 20, 30, 255);
    // The three paint values are packed into one number, red highest: 10, 20, 30 is 0A, 14, 1E.
    EXPECT_EQ(model->color, 0x0A141E);

    // A new model replaces the old one, which leaves the terrain.
    auto* second = new TerrainModel(nullptr, "");
    block->setModel(second);
    EXPECT_EQ(model->getParent(), nullptr);
    EXPECT_EQ(block->model, second);
    // One more child than before the first model, so the second took the first one's place instead
    // of joining it.
    EXPECT_EQ(terrain.getNumChildren(), before + 1);

    // Deletion gives the model up with the block.
    block->markForDeletion(true);
    EXPECT_EQ(block->model, nullptr);
    EXPECT_EQ(second->getParent(), nullptr);
}

TEST_F(TerrainModelTest, PlaceholderModelIsInvisible)
{
    Block* block = createBlock(&terrain, 9, 0, -1);
    // The flag has to be set before the model is handed over, as setModel makes the model
    // transparent when it takes it.
    block->placeholder = true;
    block->setModel(new TerrainModel(nullptr, ""));
    ASSERT_NE(block->model, nullptr);
    EXPECT_EQ(block->model->alpha, 0.0f);
    block->markForDeletion(false);
}

TEST_F(TerrainModelTest, DetachedBlockKeepsNoModel)
{
    Block* block = createBlock(nullptr, 24, 0, -1);
    // The model knows a terrain but the block does not, and it is the block's that counts, so the
    // model is not kept.
    block->setModel(new TerrainModel(&terrain, ""));
    EXPECT_EQ(block->model, nullptr);
    block->setModel(nullptr);
    block->markForDeletion(false);
}

TEST_F(TerrainModelTest, SettingTheSameModelAgainKeepsIt)
{
    Block* block = createBlock(&terrain, 24, 0, -1);
    auto* model = new TerrainModel(nullptr, "");
    block->setModel(model);
    // The second call must not run as a replacement, which would take the old model, here the same
    // object, out of the terrain.
    block->setModel(model);
    EXPECT_EQ(block->model, model);
    EXPECT_EQ(model->getParent(), &terrain);
    block->markForDeletion(false);
}

} // namespace
