#pragma once

#include <cstdint>

#include "game/blocks/BlockStructure.h"

// The structure of a generated tree: a trunk and a crown of leaf blocks in
// cells relative to its root at (0, 0, 0). A tree keeps its members' own hit
// points and stays rigid.
class TreeStructure : public BlockStructure {
public:
    // Draws the trunk height from the synchronised generator.
    TreeStructure(Terrain* terrain, int32_t treeKind);

    // Builds the crown, then the trunk from the top down to the root.
    void generate();

    int32_t treeKind;
    int32_t trunkHeight;
    float trunkWidth = 12.0f;
    int32_t crownTop;
    int32_t crownBottom;
    int32_t crownRadius = 1;

private:
    Block* hasMemberAt(int32_t x, int32_t y, int32_t z) const;
    void buildSmallTop(int32_t leafType);
    void buildSquareCrown(int32_t climate, int32_t r1, int32_t r2, int32_t scheme);
    void buildTrunk();
};
