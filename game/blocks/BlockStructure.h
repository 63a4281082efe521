#pragma once

#include <cstdint>
#include <vector>

#include "game/items/Destructable.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/math/Vec3.h"

class Block;
class Terrain;

enum BlockStructureKind : int32_t {
    kStructurePlain = 0,
    kStructureBarracks = 1,
    kStructureTree = 2,
    kStructureDoor = 3,
};

// Several blocks of the world bound into one thing (a door, the barracks, a
// tree). It can pool the members' hit points so that a hit on any member is
// taken from one store, and when rigid it splits into face-joined groups as
// members leave. It never owns its blocks: the terrain does.
class BlockStructure : public Destructable<EventDispatcher> {
public:
    BlockStructure(Terrain* terrain, int32_t sizeX, int32_t sizeY, int32_t sizeZ);
    ~BlockStructure() override;

    void kill() override;

    virtual void releaseBlocks();
    virtual void destroyWithBlocks();
    virtual Block* addBlockAt(Block* block, int32_t x, int32_t y, int32_t z);
    virtual Block* addBlock(Block* block);
    virtual void removeBlock(Block* block);
    virtual int32_t getBlockCount();
    virtual Vec3 getCell();
    virtual Vec3 getWorldPosition();
    virtual void moveBy(int32_t dx, int32_t dy, int32_t dz);
    virtual void splitDisconnected();

    std::vector<Block*> blocks;  // in the order they joined
    Terrain* terrain;
    int32_t objectId;
    int32_t kind = kStructurePlain;
    float cellX = 0.0f;
    float cellY = 0.0f;
    float cellZ = 0.0f;
    float sizeX;
    float sizeY;
    float sizeZ;
    bool falling = false;
    bool rigid = true;
    bool sharesHitPoints = true;

protected:
    // Takes the block out of the member list (every entry) without touching it.
    void eraseMember(Block* block);
};

// Kinds 0 (plain), 2 (tree) and 3 (door); null for any other kind.
BlockStructure* createStructure(Terrain* terrain, int32_t kind);
