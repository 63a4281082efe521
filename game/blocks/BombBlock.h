#pragma once

#include "game/blocks/Block.h"

// A crate of TNT (type 85): its owner sets it off with the Ignite action, and
// it goes off when it is destroyed. The blast damages blocks, natural ground
// and characters of every team and so sets off other crates inside it: chains
// go off in the order the area damage reaches them. It explodes at most once.
class BombBlock : public ActiveBlock {
public:
    static constexpr int32_t kTntType = 85;
    static constexpr uint8_t kTntMaterial = 57;

    BombBlock(Terrain* terrain, int32_t typeId);

    void destroy() override;
    // The weapon is a copy of the local table's; an owner gets the Ignite action.
    void init() override;
    bool doGameAction(const TurnActionRecord& action) override;

    // ---- its own operations, in slot order ----
    // Sets the bomb off from outside, once.
    virtual void detonate();
    virtual void ignite();
    virtual void explode();

    bool ignited = false;
};
