// Per-frame culling of the chunk meshes.
#include "game/world/Terrain.h"

void Terrain::cullChunks(Camera*) {}
