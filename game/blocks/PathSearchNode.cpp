/*
 * Hands out one 10,000-node pool that keeps its contents between calls.
 */
#include "game/blocks/PathSearchNode.h"

std::vector<PathSearchNode>& pathNodePool()
{
    static std::vector<PathSearchNode> pool(kPathNodePoolSize);
    return pool;
}
