#pragma once

#include "game/blocks/Block.h"

class BuildableObjectModification;

// Power sources (types 71, 109-114, and the power block 70 through
// PowerGridBlock): drawn by a model, not meshed; each adds its supply to its
// team's grid while it stands within range of one of the team's power blocks.
class PowerBlock : public ActiveBlock {
public:
    PowerBlock(Terrain* terrain, int32_t typeId);

    // The Power modification adds its bonus to the supply.
    void applyObjectStats() override;
    // 110 into water, 111 underground, 113 on grass outside the cold maps;
    // the others anywhere.
    bool canBeAddedAt(int32_t x, int32_t y, int32_t z) override;

protected:
    // The summed modifications of the owner's catalogue object while they
    // are applied; null otherwise.
    const BuildableObjectModification* appliedModifications() const;
};
