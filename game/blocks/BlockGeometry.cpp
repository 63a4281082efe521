// A block's faces in its chunk mesh.
#include "game/blocks/Block.h"

void Block::buildGeometry() {}
void Block::removeGeometry() {}
void Block::updateFace(int32_t, bool) {}
void Block::removeFaceGeometry(int32_t) {}
