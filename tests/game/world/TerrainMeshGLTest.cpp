// Chunk meshes drawn headless through the engine's 3-D layer and passes.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <vector>

#include "HandBuiltWorld.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TerrainShape.h"
#include "tests/velmar/engine/drawables/gl/DrawablesScene.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

namespace {

using namespace handbuilt;

const std::vector<uint8_t> kClear{0, 0, 64, 255};

class TerrainMeshGL : public DrawablesGL {
protected:
    void SetUp() override
    {
        setFrameRate(30);
        gameState = GameStateRecord{};
        seedSyncedRandom(1234);
        DrawablesGL::SetUp();
        if (HasFatalFailure())
            return;
        // A white atlas: what shows is the vertex colour.
        texture("block_textures.pvr", {{255, 255, 255, 255}}, false);
        world->getCamera()->setFarDistance(30000.0f);
    }

    void TearDown() override
    {
        DrawablesGL::TearDown();
        deleteQueuedBlocks();
        flushReleasedObjects();
        gameState = GameStateRecord{};
    }

    std::vector<uint8_t> pixelOf(float x, float y, float z)
    {
        int32_t px = 0, py = 0;
        world->getCamera()->worldToScreenPixels(x, y, z, px, py);
        return pixelAt(px, py);
    }
};

// A small wall of blocks in one chunk, in front of the camera, painted red.
TEST_F(TerrainMeshGL, ASmallMeshDrawsItsFacesInTheirColours)
{
    auto* terrain = new Terrain(10, 10, 10);
    terrain->setPosition(-225.0f, -225.0f, -1200.0f);
    world->addChild(terrain);
    std::vector<Block*> wall;
    for (int x = 3; x <= 5; ++x)
        for (int y = 3; y <= 5; ++y) {
            Block* block = put(*terrain, kBuilding, x, y, 4);
            block->setPaintColor(200, 40, 40, 255);
            TerrainShape* chunk = terrain->getChunkForBlock(block->meshKind, x, y, 4);
            chunk->meshBlocks.push_back(block);
            block->setChunk(chunk);
            block->updateFace(FacePlusZ, true);
            wall.push_back(block);
        }
    terrain->cullChunks(world->getCamera());
    drawFrame();
    if (HasFatalFailure())
        return;
    // The centre block's +z face is at world (0, 0, -950).
    const std::vector<uint8_t> centre = pixelOf(0.0f, 0.0f, -950.0f);
    // Paint x 0.9 for a z side, x 0.9 terrain brightness.
    EXPECT_NEAR(centre[0], 200 * 0.9 * 0.9, 6.0);
    EXPECT_LT(centre[1], 45);
    EXPECT_EQ(pixelAt(10, 10), kClear);
    EXPECT_EQ(pixelOf(0.0f, 200.0f, -950.0f), kClear) << "above the wall";

    // A block light brighter than the scene's colour lifts the face to it,
    // while the option sends the per-vertex values.
    for (Block* block : wall) {
        BlockFace& face = *block->faces[FacePlusZ];
        std::fill_n(block->chunk->lightValues.begin() + face.geometryIndex * 4, 4, 1.2f);
        block->chunk->invalidateGeometry();
    }
    drawFrame();
    const std::vector<uint8_t> lit = pixelOf(0.0f, 0.0f, -950.0f);
    EXPECT_NEAR(lit[0], 200 * 0.9 * 1.2, 6.0);
    graphics->setOptionValue(kVertexLightOptionKey, "0");
    graphics->applyOptions();
    drawFrame();
    EXPECT_NEAR(pixelOf(0.0f, 0.0f, -950.0f)[0], centre[0], 2.0) << "values kept but not sent";
    graphics->setOptionValue(kVertexLightOptionKey, "1");
    graphics->applyOptions();
    // At night a lamp's light still shows where the scene is darker than it.
    terrain->brightness = 0.3f;
    for (Block* block : wall) {
        BlockFace& face = *block->faces[FacePlusZ];
        std::fill_n(block->chunk->lightValues.begin() + face.geometryIndex * 4, 2, 0.0f);
        std::fill_n(block->chunk->lightValues.begin() + face.geometryIndex * 4 + 2, 2, 0.8f);
        block->chunk->invalidateGeometry();
    }
    drawFrame();
    EXPECT_NEAR(pixelOf(0.0f, 20.0f, -950.0f)[0], 200 * 0.9 * 0.8, 12.0) << "the lit top edge";
    EXPECT_NEAR(pixelOf(0.0f, -20.0f, -950.0f)[0], 200 * 0.9 * 0.3, 12.0) << "the unlit bottom edge";
    terrain->brightness = 0.9f;

    // The last block's quad removed: where it was the clear colour shows.
    terrain->removeBlockAt(5, 5, 4);
    terrain->cullChunks(world->getCamera());
    drawFrame();
    EXPECT_EQ(pixelOf(50.0f, 50.0f, -950.0f), kClear);
    EXPECT_EQ(pixelOf(0.0f, 0.0f, -950.0f)[0], centre[0]);
    world->removeChild(terrain);
    terrain->release(1);
}

// The atlas image's top row is the top of its first tile row: a face that
// takes the whole image as one tile shows the image upright.
TEST_F(TerrainMeshGL, AFaceShowsItsTileUpright)
{
    // Rows as the loaders upload them, the image's bottom row first: red over blue.
    std::vector<uint8_t> rows;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            rows.insert(rows.end(), {uint8_t(row >= 2 ? 255 : 0), 0, uint8_t(row >= 2 ? 0 : 255), 255});
    graphicsDriver->bindTexture2D(0, getTextureEntry("block_textures.pvr")->glIds.textureId);
    graphicsDriver->setActiveTexture(0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());

    auto* terrain = new Terrain(10, 10, 10);
    terrain->setPosition(-225.0f, -225.0f, -1200.0f);
    world->addChild(terrain);
    Block* block = put(*terrain, kBuilding, 4, 4, 4);
    block->setPaintColor(255, 255, 255, 255);
    block->faces[FacePlusZ]->material = 0;
    TerrainShape* chunk = terrain->getChunkForBlock(block->meshKind, 4, 4, 4);
    chunk->atlasColumns = chunk->atlasRows = 1;
    chunk->meshBlocks.push_back(block);
    block->setChunk(chunk);
    block->updateFace(FacePlusZ, true);
    terrain->cullChunks(world->getCamera());
    drawFrame();
    if (HasFatalFailure())
        return;
    const std::vector<uint8_t> upper = pixelOf(0.0f, 15.0f, -950.0f);
    const std::vector<uint8_t> lower = pixelOf(0.0f, -15.0f, -950.0f);
    EXPECT_GT(upper[0], 150) << "red above";
    EXPECT_LT(upper[2], 40);
    EXPECT_GT(lower[2], 150) << "blue below";
    EXPECT_LT(lower[0], 40);
    world->removeChild(terrain);
    terrain->release(1);
}

// A plant tile clear in its upper half (uploaded last): the plant mesh cuts those texels out
// and shows what lies behind, instead of drawing them black.
TEST_F(TerrainMeshGL, APlantsClearTexelsShowWhatIsBehind)
{
    std::vector<uint8_t> rows;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            rows.insert(rows.end(), {uint8_t(row >= 2 ? 0 : 255), uint8_t(row >= 2 ? 0 : 255),
                                     uint8_t(row >= 2 ? 0 : 255), uint8_t(row >= 2 ? 0 : 255)});
    texture("block_plant_textures.pvr", {{255, 255, 255, 255}}, false);
    graphicsDriver->bindTexture2D(0, getTextureEntry("block_plant_textures.pvr")->glIds.textureId);
    graphicsDriver->setActiveTexture(0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());

    auto* terrain = new Terrain(10, 10, 10);
    terrain->setPosition(-225.0f, -225.0f, -1200.0f);
    world->addChild(terrain);
    Block* plant = put(*terrain, 89, 4, 4, 4);
    ASSERT_EQ(plant->faceShape, 1);
    plant->height = 50;
    plant->setPaintColor(255, 255, 255, 255);
    TerrainShape* chunk = terrain->getChunkForBlock(plant->meshKind, 4, 4, 4);
    ASSERT_EQ(chunk->kind, TerrainShape::kPlantKind);
    chunk->atlasColumns = chunk->atlasRows = 1;
    chunk->meshBlocks.push_back(plant);
    plant->setChunk(chunk);
    plant->updateFace(FaceMinusX, true);
    terrain->cullChunks(world->getCamera());
    drawFrame();
    if (HasFatalFailure())
        return;
    // The diagonal quad crosses the cell's centre, world (0, -25 + y, -975).
    EXPECT_EQ(pixelOf(0.0f, 15.0f, -975.0f), kClear) << "the clear upper half";
    const std::vector<uint8_t> lower = pixelOf(0.0f, -15.0f, -975.0f);
    EXPECT_GT(lower[0], 150) << "the opaque lower half";
    EXPECT_GT(lower[1], 150);
    world->removeChild(terrain);
    terrain->release(1);
}

// 130 x 130 faces in one mesh, more than 16-bit indices reach in one draw:
// the last columns (quads 16384 and on) must land where their blocks are,
// not on top of the first ones.
TEST_F(TerrainMeshGL, AMeshPastSixteenThousandQuadsDrawsEveryQuadInItsPlace)
{
    constexpr int kSide = 130;
    Terrain terrain(kSide, kSide, 2);
    auto* big = new TerrainShape(TerrainShape::kSolidKind, kSide, kSide, 1);
    world->addChild(big);
    for (int x = 0; x < kSide; ++x)
        for (int y = 0; y < kSide; ++y) {
            Block* block = put(terrain, kBuilding, x, y, 0);
            const bool late = x * kSide + y >= TerrainShape::kQuadsPerDraw;
            block->paintColor[0] = late ? 255 : 0;
            block->paintColor[1] = late ? 0 : 255;
            block->paintColor[2] = 0;
            for (BlockFace* face : block->faces)
                face->colorR = block->paintColor[0], face->colorG = block->paintColor[1], face->colorB = 0;
            block->chunk = big;
            big->meshBlocks.push_back(block);
            block->faces[FacePlusZ]->buildQuad();
        }
    ASSERT_EQ(big->getQuadCount(), kSide * kSide);
    world->getCamera()->setPosition(3250.0f, 3250.0f, 8300.0f);
    drawFrame();
    if (HasFatalFailure())
        return;
    const std::vector<uint8_t> late = pixelOf(128 * 50.0f + 25.0f, 65 * 50.0f, 50.0f);
    EXPECT_GT(late[0], 150) << "a quad of the second run, red";
    EXPECT_LT(late[1], 40);
    const std::vector<uint8_t> early = pixelOf(2 * 50.0f + 25.0f, 65 * 50.0f, 50.0f);
    EXPECT_GT(early[1], 150) << "a quad of the first run stays green";
    EXPECT_LT(early[0], 40);
    EXPECT_EQ(pixelOf(65 * 50.0f, 132 * 50.0f, 50.0f), kClear) << "above the wall";
    for (Block* block : big->meshBlocks)
        block->chunk = nullptr;
    big->meshBlocks.clear();
    world->removeChild(big);
    big->release(1);
}

} // namespace
