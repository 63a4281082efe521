#pragma once

#include <cstdint>
#include <vector>

class Block;
class Terrain;

constexpr int32_t kMaxBlockTypeId = 122;

// What the factory makes for a block type id: the class and the kind its
// constructor sets.
struct BlockTypeInfo {
    const char* className; // null: no block (0, 105, beyond 122)
    uint8_t kind;
    const char* what;
};

const BlockTypeInfo& blockTypeInfo(int32_t typeId);

// The one way to make a block: the class for the id is constructed, team and
// owner are stamped (an owner of -1 is stored as 255), then init runs. Null
// for an id without a block, or whose class the game does not have yet (an
// error line says which). The block is in no cell yet; the terrain may be null
// (a detached block).
Block* createBlock(Terrain* terrain, int32_t typeId, int32_t team, int32_t owner);
// Whether createBlock can make the type: the game has its class.
bool hasBlockClass(int32_t typeId);

// Blocks waiting to be deleted at the end of the turn, in queueing order.
// Only Block::markForDeletion adds to it.
std::vector<Block*>& blockDeleteQueue();
// Deletes every queued block, first to last, and empties the queue.
void deleteQueuedBlocks();
