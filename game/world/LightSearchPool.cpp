/*
 * Builds the pool at full size once; later calls share it.
 */
#include "game/world/LightSearchPool.h"

std::vector<LightSearchNode>& lightSearchPool()
{
    static std::vector<LightSearchNode> pool(kLightSearchPoolSize);
    return pool;
}
