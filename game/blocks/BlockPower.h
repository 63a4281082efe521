#pragma once

#include <vector>

#include "velmar/engine/core/Object.h"

class Block;

// The power participant of one block: what it draws from its team's grid,
// what it adds to it, and what the last grid recomputation gave it. Owned by
// its block; every participant is on one global list in construction order,
// which is the order the grid powers them in.
class BlockPower : public Object {
public:
    BlockPower(Block* block, float need, float supply);
    ~BlockPower() override;

    BlockPower(const BlockPower&) = delete;
    BlockPower& operator=(const BlockPower&) = delete;

    virtual float getNeed() const;
    virtual void setNeed(float value);
    virtual float getReceived() const;
    virtual void setReceived(float value);
    // Powered when the last recomputation gave it all it needs.
    virtual bool isPowered() const;
    virtual float getSupply() const;
    virtual void setSupply(float value);

    // The block lets its participant go: it forgets the block and is released.
    static void detachAndRelease(BlockPower*& object);

    bool firstUpdate = true; // until the first recomputation has handled it
    float need;
    float received = 0.0f;
    float supply;
    Block* block; // not owned; null once the block is marked or deleted
};

// Every participant alive, in the order they were constructed.
const std::vector<BlockPower*>& blockPowers();
