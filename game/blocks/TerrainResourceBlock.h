#pragma once

#include "game/blocks/Block.h"

// The mineral deposit (type 80): natural ground that mining blocks draw from,
// dressed as the ground around it.
class TerrainResourceBlock : public Block {
public:
    // With a terrain the deposit holds 200-400 minerals (synchronised draw).
    TerrainResourceBlock(Terrain* terrain, int32_t typeId);

    // Always saved with its amount.
    bool hasFaceAddOns() override;

    // Only a natural block: takes its type and the materials of its faces.
    virtual void copyGroundFrom(const Block* block);
    virtual int32_t getMineralAmount() const;
    // At most what is left; a deposit at 0 keeps its cell.
    virtual int32_t takeMinerals(int32_t n);
    virtual void setMineralAmount(int32_t n);

    int32_t mineralAmount = 0;
    int32_t groundType = 0;
};
