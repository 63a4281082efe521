#pragma once

#include "game/blocks/BlockStructure.h"

// The fortress to defend: a structure of blocks with an anchor, four doors,
// levels and attack warnings.
class Barracks : public BlockStructure {
public:
    static constexpr int32_t kKilledEvent = 12373;

    explicit Barracks(Terrain* terrain);
    ~Barracks() override;

    // Once per turn, right after the terrain's turn update.
    virtual void update();
};
