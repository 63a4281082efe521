#include "game/blocks/TerrainResourceBlock.h"

#include <algorithm>

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockSetup.h"
#include "velmar/engine/math/Random.h"

TerrainResourceBlock::TerrainResourceBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindNatural;
    setHitPoints(*this, 100.0f);
    setFaceMaterials(*this, 16, 16, 16);
    if (world)
        mineralAmount = syncedRandomInt(200, 400);
}

bool TerrainResourceBlock::hasFaceAddOns()
{
    return true;
}

void TerrainResourceBlock::copyGroundFrom(const Block* block)
{
    if (!block || block->getKind() != BlockKindNatural)
        return;
    groundType = block->getTypeId();
    for (int32_t i = 0; i < kFaceCount; ++i)
        faces[i]->material = block->faces[i]->material;
}

int32_t TerrainResourceBlock::getMineralAmount() const
{
    return mineralAmount;
}

int32_t TerrainResourceBlock::takeMinerals(int32_t n)
{
    const int32_t taken = std::clamp(n, 0, mineralAmount);
    setMineralAmount(mineralAmount - taken);
    return taken;
}

void TerrainResourceBlock::setMineralAmount(int32_t n)
{
    mineralAmount = n;
}
