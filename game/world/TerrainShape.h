#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

class Block;
class Terrain;

// One mesh of the block world: the quads of many block faces in flat vertex
// arrays, drawn in one call. The terrain itself is one with kind -1 (no quads).
// Writing quads and drawing come with the renderer; this holds the data.
class TerrainShape : public DisplayObject {
public:
    static constexpr int32_t kTerrainKind = -1;
    static constexpr int32_t kSolidKind = 0;
    static constexpr int32_t kWaterKind = 1;
    static constexpr int32_t kPlantKind = 2;

    TerrainShape(int32_t kind, float sizeX, float sizeY, float sizeZ);
    ~TerrainShape() override;

    int32_t kind;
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
    std::list<Block*> meshBlocks; // the blocks whose faces this mesh holds; the terrain keeps it
};
