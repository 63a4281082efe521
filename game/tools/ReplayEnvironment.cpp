#include "game/tools/ReplayEnvironment.h"

#include <cmath>

#include "game/blocks/Block.h"
#include "game/tools/ReplayActions.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"

namespace {

// A parameter from the wire becomes an integer only when it is a whole number in range.
bool wholeNumber(float value, int32_t min, int32_t max, int32_t& out)
{
    if (!std::isfinite(value) || value < static_cast<float>(min) || value > static_cast<float>(max) ||
        std::floor(value) != value)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

constexpr int32_t kWaterType = 5;

} // namespace

void ReplayEnvironment::handlePlayerAction(const TurnActionRecord& action)
{
    if (action.actionType != 1) {
        Environment::handlePlayerAction(action);
        return;
    }
    if (!runWorldOperation(action))
        ++refused;
}

bool ReplayEnvironment::runWorldOperation(const TurnActionRecord& action)
{
    int32_t operation = 0, x = 0, y = 0, z = 0;
    if (!terrain || !wholeNumber(action.params[0], ReplayPlace, ReplayWater, operation) ||
        !wholeNumber(action.params[1], 0, terrain->getSizeX() - 1, x) ||
        !wholeNumber(action.params[2], 0, terrain->getSizeY() - 1, y) ||
        !wholeNumber(action.params[3], 0, terrain->getSizeZ() - 1, z))
        return false;
    switch (operation) {
    case ReplayPlace: {
        int32_t type = 0;
        // The player's blocks are of its team (1) and owned by it.
        if (!wholeNumber(action.params[4], 1, 122, type) || terrain->getBlockAt(x, y, z) ||
            !terrain->createBlockAt(type, x, y, z, 1, action.playerNumber))
            return false;
        ++placed;
        return true;
    }
    case ReplayRemove:
        if (!terrain->getBlockAt(x, y, z))
            return false;
        terrain->removeBlockAt(x, y, z);
        ++removed;
        return true;
    case ReplayExplode: {
        int32_t radius = 0;
        if (!wholeNumber(action.params[4], 1, 1000, radius))
            return false;
        const float half = Terrain::kBlockSize * 0.5f;
        const Vec3 center(static_cast<float>(x) * Terrain::kBlockSize + half,
                          static_cast<float>(y) * Terrain::kBlockSize + half,
                          static_cast<float>(z) * Terrain::kBlockSize + half);
        // Spares no team and reaches natural ground too.
        terrain->damageBlocksInRadius(-1, 1, nullptr, center, static_cast<float>(radius), kExplosionPush,
                                      kExplosionDamage);
        ++explosions;
        return true;
    }
    case ReplayWater:
        if (terrain->getBlockAt(x, y, z) || !terrain->createBlockAt(kWaterType, x, y, z, 0, 255))
            return false;
        ++waterReleased;
        return true;
    default:
        return false;
    }
}
