#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

class Block;
class Event;
class Terrain;

// One mesh of the block world: the quads of many block faces in flat vertex
// arrays, drawn in one call. The terrain itself is one with kind -1 (no quads).
// Quad k sits at the same place k of all five arrays; the faces write them
// (BlockFaceQuad.cpp).
class TerrainShape : public DisplayObject {
public:
    static constexpr int32_t kTerrainKind = -1;
    static constexpr int32_t kSolidKind = 0;
    static constexpr int32_t kWaterKind = 1;
    static constexpr int32_t kPlantKind = 2;
    static constexpr int32_t kWaterFrames = 32;
    static constexpr float kWaterAlpha = 0.65f;
    // 16-bit indices reach 65536 vertices: one draw covers at most this many
    // quads. A mesh holding more keeps each index relative to its run of
    // quads and is drawn in runs, so no index ever wraps onto a wrong vertex.
    static constexpr int32_t kQuadsPerDraw = 16384;

    TerrainShape(int32_t kind, float sizeX, float sizeY, float sizeZ);
    ~TerrainShape() override;

    TerrainShape(const TerrainShape&) = delete;
    TerrainShape& operator=(const TerrainShape&) = delete;

    // ---- virtual operations, in slot order ----
    // chunkIndex times the node's width, height and depth.
    virtual Vec3 getCorner() const;
    bool isCulled() override;
    virtual bool isAnimated() const;
    virtual void attachTextures();
    virtual void releaseTextures();
    virtual bool hasTextures() const;
    // Per-frame handler (global event 14) while the textures are attached.
    virtual void animateWater(Event* event);
    // Every array change calls it: the node is drawable only with quads.
    virtual void invalidateGeometry();
    virtual bool extraHook1();

    // ---- DisplayObject ----
    bool hitTestPoint(bool includeChildren, float screenX, float screenY) override;
    float raycast(Vec3* hit, bool includeChildren, bool anyHit, float screenX, float screenY) override;
    void releaseRenderData() override;
    void render() override;
    void submitRenderData(RenderData* data) override;
    void prepareRenderData(RenderData* data) override;
    void drawRenderData(RenderData* data) override;
    BatchedGeometry drawTriangles(RenderQueue* queue, RenderData* data) override;
    void onTextureLoaded() override;
    void onTextureUnloaded() override;

    int32_t getQuadCount() const { return static_cast<int32_t>(indices.size() / 6); }
    // A mesh has content with vertices, child nodes or blocks.
    bool hasContent();

    // The vertex number stored for corner `corner` of quad k: relative to the
    // quad's run of kQuadsPerDraw quads, so the same as 4k + corner below the
    // 16-bit limit.
    static uint16_t quadVertex(int32_t quad, int32_t corner)
    {
        return static_cast<uint16_t>((4 * (quad % kQuadsPerDraw) + corner) & 0xFFFF);
    }

    uint32_t bufferId = 0;
    bool culled = false;
    bool animated = false;
    bool texturesAttached = false;
    bool geometryDirty = true;
    float animationTime = 0.0f;
    int32_t waterFrame = 1;
    std::vector<uint16_t> indices;   // six per quad
    std::vector<float> positions;    // twelve per quad
    std::vector<float> texCoords;    // eight per quad
    std::vector<uint8_t> colors;     // sixteen per quad
    std::vector<float> lightValues;  // four per quad
    Terrain* terrain = nullptr;      // not owned
    Vec3 sizeInBlocks;
    Vec3 chunkIndex;
    Vec3 chunkCenter;
    float drawDistance = 999999.0f;
    float textureDistance = 999999.0f;
    int32_t kind;
    int32_t atlasRows = 8;
    int32_t atlasColumns = 8;
    int32_t tilingFactor = 1;
    std::list<Block*> meshBlocks; // the blocks whose faces this mesh holds; the terrain keeps it

private:
    void setAtlasTexture(const std::string& name, int32_t tiles);
    // Uploads the indices into bufferId (render thread).
    void uploadIndices();

    bool listeningToFrames = false;
};

// The name of water frame n: "block_water" + n + ".pvr" (frame 0 is the .png).
std::string waterFrameTextureName(int32_t frame);
