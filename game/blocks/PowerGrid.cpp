// The power grid: every team's capacity and what each consumer receives.
#include "game/blocks/PowerGrid.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/PowerGridBlock.h"
#include "game/world/Terrain.h"

namespace {

std::map<int32_t, PowerGridEntry>& entries()
{
    static std::map<int32_t, PowerGridEntry> map;
    return map;
}

// A participant's block takes part while it stands in a world, alive and not
// on its way out.
bool takesPart(const Block* block)
{
    return block && block->terrain && !block->dead && !block->markedForDeletion;
}

// The first grid block of the team that is on the grid and reaches the point.
PowerGridBlock* gridBlockReaching(int32_t team, const Vec3& point)
{
    for (PowerGridBlock* grid : powerGridBlocks())
        if (grid->getTeam() == team && grid->isOnGrid() && grid->inRange(point))
            return grid;
    return nullptr;
}

// Whether a team's grid reaches the point and has `need` to spare there.
bool hasSpareAt(int32_t team, const Vec3& point, float need)
{
    if (!gridBlockReaching(team, point))
        return false;
    const PowerGridEntry* entry = getPowerGridEntry(team);
    return entry->capacity - entry->used >= need;
}

// Draws the participant's need from the team's grid if it reaches and has
// enough left; all grid blocks of a team share one entry.
bool drawFrom(int32_t team, BlockPower& power)
{
    if (!hasSpareAt(team, power.block->center, power.need))
        return false;
    power.received = power.need;
    getPowerGridEntry(team)->used += power.need;
    return true;
}

void addSupply(const BlockPower& power)
{
    const Block* block = power.block;
    if (!takesPart(block) || !(power.supply > 0.0f))
        return;
    // The supply counts once, however many of the team's power blocks reach it.
    if (gridBlockReaching(block->getTeam(), block->center))
        getPowerGridEntry(block->getTeam())->capacity += power.supply;
}

void handOut(BlockPower& power)
{
    const bool wasPowered = power.isPowered();
    power.received = 0.0f;
    Block* block = power.block;
    if (power.need > 0.0f && takesPart(block)) {
        const int32_t team = block->getTeam();
        getPowerGridEntry(team)->demand += power.need;
        // Neutral power blocks power any team, after the team's own grid.
        if (!drawFrom(team, power) && team != 0)
            drawFrom(0, power);
    }
    if (block) {
        const bool powered = power.isPowered();
        if (powered && !wasPowered && !power.firstUpdate)
            block->hideIcon();
        else if (!powered && (wasPowered || power.firstUpdate))
            block->showIcon();
    }
    power.firstUpdate = false;
}

} // namespace

PowerGridEntry* getPowerGridEntry(int32_t team)
{
    return &entries()[team];
}

const std::map<int32_t, PowerGridEntry>& powerGridEntries()
{
    return entries();
}

void recomputePowerGrid()
{
    for (PowerGridBlock* grid : powerGridBlocks())
        grid->onGridRecompute();
    for (auto& [team, entry] : entries())
        entry = PowerGridEntry{};
    // Icons shown in the demand pass add no participants, but keep to the
    // list as it stood.
    const std::vector<BlockPower*> participants = blockPowers();
    for (const BlockPower* power : participants)
        addSupply(*power);
    for (BlockPower* power : participants)
        handOut(*power);
}

bool canBePoweredAt(int32_t x, int32_t y, int32_t z, const Block* block)
{
    if (!block)
        return false;
    const BlockPower* power = block->powerObject;
    if (!power)
        return true;
    const Vec3 centre{x * Terrain::kBlockSize + 25.0f, y * Terrain::kBlockSize + 25.0f, z * Terrain::kBlockSize + 25.0f};
    return hasSpareAt(block->getTeam(), centre, power->need) || hasSpareAt(0, centre, power->need);
}

void Terrain::updatePowerGrid()
{
    recomputePowerGrid();
}
