#include "game/blocks/PowerGridBlock.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/PowerGrid.h"
#include "game/items/BuildableObjectModification.h"

namespace {

std::vector<PowerGridBlock*>& gridBlocks()
{
    static std::vector<PowerGridBlock*> list;
    return list;
}

} // namespace

const std::vector<PowerGridBlock*>& powerGridBlocks()
{
    return gridBlocks();
}

PowerGridBlock::PowerGridBlock(Terrain* world, int32_t typeId) : PowerBlock(world, typeId)
{
    setHitPoints(*this, 50.0f);
    if (world)
        gridBlocks().push_back(this);
}

PowerGridBlock::~PowerGridBlock()
{
    auto& list = gridBlocks();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void PowerGridBlock::applyObjectStats()
{
    PowerBlock::applyObjectStats();
    const BuildableObjectModification* totals = appliedModifications();
    if (totals && totals->rangeBonus != 0.0f)
        powerRange += totals->rangeBonus;
}

void PowerGridBlock::onAddedToTerrain()
{
    // Placed before the base recomputes, so the new block powers at once.
    placed = true;
    PowerBlock::onAddedToTerrain();
}

void PowerGridBlock::onRemovedFromTerrain()
{
    // Out of the grid before the base recomputes: a power block taken away
    // no longer carries the boosters and consumers around it.
    placed = false;
    PowerBlock::onRemovedFromTerrain();
}

PowerGridEntry* PowerGridBlock::getGridEntry()
{
    return getPowerGridEntry(getTeam());
}

void PowerGridBlock::reservedGridHook() {}

void PowerGridBlock::onGridRecompute() {}

bool PowerGridBlock::inRange(const Vec3& point) const
{
    return std::fabs(center.x - point.x) <= powerRange && std::fabs(center.y - point.y) <= powerRange &&
           std::fabs(center.z - point.z) <= powerRange;
}

bool PowerGridBlock::isOnGrid() const
{
    return placed && terrain && !dead && !markedForDeletion;
}
