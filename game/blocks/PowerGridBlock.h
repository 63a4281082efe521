#pragma once

#include <vector>

#include "game/blocks/PowerBlock.h"

struct PowerGridEntry;

// The power block (type 70): powers its team's blocks within a cube of
// powerRange around its centre, from the capacity of its team's grid.
class PowerGridBlock : public PowerBlock {
public:
    static constexpr float kBaseRange = 400.0f; // 8 cells

    // With a terrain it joins the list of grid blocks.
    PowerGridBlock(Terrain* terrain, int32_t typeId);
    ~PowerGridBlock() override;

    void applyObjectStats() override;
    void onAddedToTerrain() override;
    void onRemovedFromTerrain() override;

    virtual PowerGridEntry* getGridEntry();
    virtual void reservedGridHook();
    // Called on every grid block by each recomputation; does nothing here.
    virtual void onGridRecompute();

    // Whether a point lies in the cube of powerRange around the centre.
    bool inRange(const Vec3& point) const;
    // Placed in a terrain, alive and not on its way out.
    bool isOnGrid() const;

    float powerRange = kBaseRange;
    // Between being added to a terrain and being taken out of it.
    bool placed = false;
};

// Every grid block made with a terrain and not yet deleted, in creation order.
const std::vector<PowerGridBlock*>& powerGridBlocks();
