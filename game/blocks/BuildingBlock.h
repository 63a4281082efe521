#pragma once

#include "game/blocks/Block.h"

// The walls the player builds, glass, fences and the barracks' own block: the
// factory's default class (types 1, 24-55, 83, 84).
class BuildingBlock : public Block {
public:
    BuildingBlock(Terrain* terrain, int32_t typeId);

    // Paintable blocks get Paint and Repaint; the barracks' block Upgrade below level 3.
    void init() override;
    bool isSeeThrough() const override;
};
