#pragma once

#include <cstdint>
#include <map>

class Block;

// The grid of one team, rebuilt by every recomputation.
struct PowerGridEntry {
    float capacity = 0.0f; // supply that reaches the team's power blocks
    float used = 0.0f;     // handed out
    float demand = 0.0f;   // what the team's candidates need
};

// Made with all values 0 on first use; the entries are never dropped, so the
// pointer stays good.
PowerGridEntry* getPowerGridEntry(int32_t team);
const std::map<int32_t, PowerGridEntry>& powerGridEntries();

// Every team's capacity, then every participant's share in construction
// order; the newest go without first when capacity runs short. Team-0 power
// blocks power any team once the team's own grid cannot.
void recomputePowerGrid();

// Whether the block would get power in cell (x, y, z) now. A block without a
// power object needs none; a null block gets none.
bool canBePoweredAt(int32_t x, int32_t y, int32_t z, const Block* block);
