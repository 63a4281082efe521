#pragma once

#include <cstdint>
#include <vector>

class BlockFace;

// A node of the path search over block faces. The search gives the floats
// and links their roles; here they only start as 0, 1e8, 1e8 and null.
struct PathSearchNode {
    float value0 = 0.0f;
    float value1 = 1e8f;
    float value2 = 1e8f;
    BlockFace* link0 = nullptr;
    BlockFace* link1 = nullptr;
    BlockFace* link2 = nullptr;
};

constexpr int32_t kPathNodePoolSize = 10000;
// The program's one pool of path-search nodes, created on first use.
std::vector<PathSearchNode>& pathNodePool();
