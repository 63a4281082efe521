#pragma once

#include <cstdint>
#include <vector>

class BlockFace;

// A node of the path search over block faces; the search gives the values
// and links their meaning, here they only get their starting values.
struct PathSearchNode {
    float g = 0.0f;
    float f = 1e8f;
    float h = 1e8f;
    BlockFace* parent = nullptr;
    BlockFace* next = nullptr;
    BlockFace* prev = nullptr;
};

constexpr int32_t kPathNodePoolSize = 10000;
// The program's one pool of path-search nodes, created on first use.
std::vector<PathSearchNode>& pathNodePool();
