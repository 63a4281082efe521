#pragma once

#include <cstdint>
#include <vector>

struct TerrainCell;

// A node of the light spread: its cost and the links of the search's queue
// (and, once the cell is done, of the done chain), with the cell it stands for.
struct LightSearchNode {
    int32_t cost = 0;
    LightSearchNode* previous = nullptr;
    LightSearchNode* next = nullptr;
    TerrainCell* cell = nullptr;
};

// The program's one pool of light-spread nodes, created on first use. One
// spread never takes more than its size.
std::vector<LightSearchNode>& lightSearchPool();
constexpr int32_t kLightSearchPoolSize = 5000;
