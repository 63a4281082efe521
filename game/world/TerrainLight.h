#pragma once

#include <cstdint>
#include <vector>

#include "game/world/Terrain.h"
#include "velmar/engine/core/Object.h"

// One cell a light reaches and what it added to that cell's light level.
struct LitCell {
    uint8_t x = 0;
    uint8_t y = 0;
    uint8_t z = 0;
    uint8_t amount = 0;
};

// A point light of the block world, placed in a cell by a lamp or a light
// add-on. It floods the open cells around it and remembers what it added to
// each, so that taking it away costs one pass and no search. Made only by
// Terrain::addLightAt and Terrain::addLightAtWorld; the terrain owns the
// lights in its list.
class TerrainLight : public Object {
public:
    // Appended to the terrain's lights when a terrain is given.
    TerrainLight(Terrain* terrain, uint8_t intensity, float radius);
    ~TerrainLight() override;

    TerrainLight(const TerrainLight&) = delete;
    TerrainLight& operator=(const TerrainLight&) = delete;

    // Withdraws the light's contributions; nothing once it left its terrain.
    virtual void removeFromTerrain();
    void release(int flags) override;

    Terrain* terrain; // null once the light has left it or the terrain is gone
    CellCoords cell{-1.0f, -1.0f, -1.0f};
    CellCoords position{-1.0f, -1.0f, -1.0f};
    uint8_t ownerFlag = 1;
    std::vector<LitCell> litCells;
    uint8_t intensity;
    float radius; // world units
    int32_t ownerValue = -2;
    bool pending = false; // recomputed by the next turn update
    int32_t faceDirection = -1;
};

// A lamp lets go of its light: one still in a terrain's list leaves it and is
// released; one the terrain already let go (the terrain is going) belongs to
// the terrain's own release. Either way the pointer becomes null.
void releaseBlockLight(TerrainLight*& light);
