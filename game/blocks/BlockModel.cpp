// A block drawn by a model.
#include "game/blocks/Block.h"

void Block::setModel(TerrainModel*) {}
void Block::refreshModel() {}
