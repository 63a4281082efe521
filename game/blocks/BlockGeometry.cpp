// A block's faces in its chunk mesh.
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"

// Faces that already have a quad are skipped by buildQuad, so building twice adds nothing.
void Block::buildGeometry()
{
    if (!visible || placeholder)
        return;
    for (BlockFace* face : faces)
        if (face)
            face->buildQuad();
}

// Visibility is not tested, so a block hidden after it was built can still be cleared.
void Block::removeGeometry()
{
    for (BlockFace* face : faces)
        if (face)
            face->removeQuad();
}

void Block::updateFace(int32_t index, bool build)
{
    if (!visible || placeholder)
        return;
    BlockFace* face = getFace(index);
    if (!face)
        return;
    if (build)
        face->buildQuad();
    else
        face->removeQuad();
}

void Block::removeFaceGeometry(int32_t index)
{
    if (BlockFace* face = getFace(index))
        face->removeQuad();
}
