#pragma once

#include <cstdint>
#include <vector>

// A node of the light spread: its cost (99999999 = not reached yet) and the
// links of the search's ordered queue.
struct LightSearchNode {
    int32_t cost = 99999999;
    int32_t value = 99999999;
    LightSearchNode* previous = nullptr;
    LightSearchNode* next = nullptr;
    LightSearchNode* parent = nullptr;
};

// The program's one pool of light-spread nodes, created on first use.
std::vector<LightSearchNode>& lightSearchPool();
constexpr int32_t kLightSearchPoolSize = 5000;
