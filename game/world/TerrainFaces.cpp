// Face visibility, surface links, corner and column shading.
#include "game/world/Terrain.h"

#include "game/blocks/Block.h"

void Terrain::updateBlockFaces(int32_t, int32_t, int32_t) {}
void Terrain::updateCornerShading(int32_t, int32_t, int32_t) {}
bool Terrain::isBlockMeshed(const Block* block) const
{
    return block && !block->transparent && !block->noCornerShade;
}
void Terrain::updateColumnShading(int32_t, int32_t, Block*) {}
void Terrain::refreshFaceLights(Block*) {}
