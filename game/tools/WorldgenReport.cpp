/*
 * Builds a world from a request and turns it into text that can be compared between runs. generate
 * chains build, describe and dispose, while a caller that wants to keep the world calls build and
 * later dispose itself. build resets the global gameState first, so it must not run while another
 * game still needs that state.
 */
#include "game/tools/WorldgenReport.h"

#include <cinttypes>
#include <cstdio>
#include <map>

#include "game/blocks/Block.h"
#include "game/blocks/BlockFactory.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/core/Object.h"

namespace {

void addLine(std::string& text, const std::string& key, const std::string& value)
{
    text += key;
    text += ' ';
    text += value;
    text += '\n';
}

} // namespace

uint64_t WorldgenReport::digest(const uint8_t* types, int32_t sizeX, int32_t sizeY, int32_t sizeZ)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int32_t x = 0; x < sizeX; ++x)
        for (int32_t z = 0; z < sizeZ; ++z)
            for (int32_t y = 0; y < sizeY; ++y) {
                // In memory z runs fastest, unlike the visiting order, so the index is worked out
                // for each cell: at 80x30x80, cell (1, 2, 3) is (1 * 30 + 2) * 80 + 3 = 2563.
                const size_t index = (static_cast<size_t>(x) * static_cast<size_t>(sizeY) + static_cast<size_t>(y)) *
                                         static_cast<size_t>(sizeZ) +
                                     static_cast<size_t>(z);
                hash ^= types[index];
                hash *= 0x100000001b3ull;
            }
    return hash;
}

Terrain* WorldgenReport::build(const Request& request)
{
    // A new game starts its object ids afresh; plants pick their kind from
    // the ground block's id, so the world depends on it.
    gameState = GameStateRecord{};
    auto* terrain = new Terrain(request.sizeX, request.sizeY, request.sizeZ);
    terrain->generateWorld(request.type, request.seed, 6);
    return terrain;
}

// The type and digest come from the terrain's generator, which must not be null, but the seed
// comes from the request, so pass the one the terrain was built with.
std::string WorldgenReport::describe(const Terrain& terrain, const Request& request)
{
    const TerrainMap* map = terrain.generator;
    // An ordered map, so the block lines come out by ascending type id; types that don't occur get
    // no line.
    std::map<int32_t, int64_t> counts;
    for (int32_t x = 0; x < terrain.getSizeX(); ++x)
        for (int32_t y = 0; y < terrain.getSizeY(); ++y)
            for (int32_t z = 0; z < terrain.getSizeZ(); ++z)
                if (const Block* block = terrain.getBlockAt(x, y, z))
                    ++counts[block->getTypeId()];

    std::string text;
    addLine(text, "type", std::to_string(map->mapType));
    addLine(text, "seed", std::to_string(request.seed));
    addLine(text, "size",
            std::to_string(terrain.getSizeX()) + "x" + std::to_string(terrain.getSizeY()) + "x" +
                std::to_string(terrain.getSizeZ()));
    addLine(text, "water-level", std::to_string(terrain.waterLevel));
    addLine(text, "srands", std::to_string(map->generationDraws));
    for (const auto& [type, count] : counts)
        addLine(text, "blocks." + std::to_string(type), std::to_string(count));
    // Sixteen hex digits and the terminator; zero padding keeps the width fixed.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64,
                  digest(map->typeGrid.data(), map->sizeX, map->sizeY, map->sizeZ));
    addLine(text, "digest", hex);
    return text;
}

void WorldgenReport::dispose(Terrain* terrain)
{
    // The terrain goes first, so that whatever its destruction queues is cleared by the two calls
    // after it.
    delete terrain;
    deleteQueuedBlocks();
    flushReleasedObjects();
}

std::string WorldgenReport::generate(const Request& request)
{
    Terrain* terrain = build(request);
    const std::string text = describe(*terrain, request);
    dispose(terrain);
    return text;
}
