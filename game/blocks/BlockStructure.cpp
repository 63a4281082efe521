#include "game/blocks/BlockStructure.h"

#include <algorithm>
#include <cstdlib>

#include "game/blocks/Block.h"
#include "game/blocks/TreeStructure.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

bool faceAdjacent(const Block* a, const Block* b)
{
    int dx = std::abs(a->cellX - b->cellX);
    int dy = std::abs(a->cellY - b->cellY);
    int dz = std::abs(a->cellZ - b->cellZ);
    return dx + dy + dz == 1;
}

}  // namespace

BlockStructure::BlockStructure(Terrain* terrain, int32_t sizeX, int32_t sizeY, int32_t sizeZ)
    : terrain(terrain),
      objectId(terrain ? nextObjectId() : -1),
      sizeX(static_cast<float>(sizeX)),
      sizeY(static_cast<float>(sizeY)),
      sizeZ(static_cast<float>(sizeZ))
{
    className = "BlockStructure";
    hp = 0.0f;
    maxHp = 0.0f;
    setState(4);
}

BlockStructure::~BlockStructure()
{
    // Every release path empties the list first; a member still listed must
    // not keep pointing at a deleted structure.
    for (Block* block : blocks)
        if (block && block->structure == this)
            block->structure = nullptr;
    blocks.clear();
}

void BlockStructure::eraseMember(Block* block)
{
    blocks.erase(std::remove(blocks.begin(), blocks.end(), block), blocks.end());
}

Block* BlockStructure::addBlock(Block* block)
{
    if (!block || block->structure)
        return nullptr;
    block->structure = this;
    blocks.push_back(block);
    if (sharesHitPoints) {
        hp += block->hp;
        maxHp += block->maxHp;
    }
    // The block already belongs here: only its class's own additions run.
    block->setStructure(this);
    return block;
}

Block* BlockStructure::addBlockAt(Block* block, int32_t x, int32_t y, int32_t z)
{
    if (!block || block->structure)
        return block;
    if (!addBlock(block))
        return block;
    if (block->cellX < 0) {
        block->cellX = static_cast<int16_t>(x);
        block->cellY = static_cast<int16_t>(y);
        block->cellZ = static_cast<int16_t>(z);
    }
    return block;
}

void BlockStructure::removeBlock(Block* block)
{
    if (!block || block->structure != this)
        return;
    if (sharesHitPoints) {
        releaseBlocks();
        return;
    }
    block->structure = nullptr;
    eraseMember(block);
    if (blocks.empty())
        release(1);
    else if (rigid)
        splitDisconnected();
}

void BlockStructure::releaseBlocks()
{
    if (!blocks.empty()) {
        float share = std::max(static_cast<float>(truncateToInt32(hp / static_cast<float>(blocks.size()))), 1.0f);
        for (Block* block : blocks) {
            block->structure = nullptr;
            if (sharesHitPoints)
                block->hp = std::min(block->maxHp, share);
        }
    }
    blocks.clear();
    release(1);
}

void BlockStructure::destroyWithBlocks()
{
    std::vector<Block*> members;
    members.swap(blocks);
    for (Block* block : members) {
        block->structure = nullptr;
        block->removeFromTerrain();
        block->markForDeletion(true);
    }
    release(1);
}

void BlockStructure::kill()
{
    if (dead)
        return;
    Destructable<EventDispatcher>::kill();
    std::vector<Block*> members;
    members.swap(blocks);
    for (Block* block : members) {
        block->structure = nullptr;
        block->destroy();
    }
    release(1);
}

int32_t BlockStructure::getBlockCount()
{
    return static_cast<int32_t>(blocks.size());
}

Vec3 BlockStructure::getCell()
{
    return Vec3{cellX, cellY, cellZ};
}

Vec3 BlockStructure::getWorldPosition()
{
    return Vec3{cellX * 50.0f, cellY * 50.0f, cellZ * 50.0f};
}

void BlockStructure::moveBy(int32_t dx, int32_t dy, int32_t dz)
{
    if (!terrain)
        return;
    std::vector<Block*> members = blocks;
    // Saturating sums: an offset from outside cannot wrap into the world.
    for (Block* block : members)
        terrain->moveBlock(block, truncateToInt32(static_cast<double>(block->cellX) + dx),
                           truncateToInt32(static_cast<double>(block->cellY) + dy),
                           truncateToInt32(static_cast<double>(block->cellZ) + dz));
}

void BlockStructure::splitDisconnected()
{
    size_t n = blocks.size();
    if (n == 0)
        return;
    float share = std::max(hp / static_cast<float>(n), 1.0f);
    int32_t reachedMark = nextUniqueId();
    int32_t expandedMark = nextUniqueId();

    std::vector<Block*> group{blocks.front()};
    blocks.front()->splitMark = reachedMark;
    size_t reached = 1;
    size_t cursor = 0;
    for (;;) {
        bool found = false;
        Block* current = blocks[cursor];
        if (current->splitMark == reachedMark) {
            int finds = 0;
            for (Block* other : blocks) {
                if (finds >= 6)
                    break;
                if (other->splitMark == reachedMark || other->splitMark == expandedMark)
                    continue;
                if (!faceAdjacent(other, current))
                    continue;
                other->splitMark = reachedMark;
                group.push_back(other);
                ++reached;
                ++finds;
            }
            found = finds > 0;
            current->splitMark = expandedMark;
        }
        if (reached == n)
            return;
        cursor = found ? 0 : cursor + 1;
        if (cursor < blocks.size())
            continue;

        // The group is complete and does not hold every block: it leaves.
        BlockStructure* split = createStructure(terrain, kind);
        for (Block* block : group) {
            block->structure = nullptr;
            if (sharesHitPoints) {
                float given = std::min(block->maxHp, share);
                block->hp = given;
                hp -= given;
                maxHp -= block->maxHp;
            }
            eraseMember(block);
            if (split)
                split->addBlock(block);
        }
        group.clear();
        group.push_back(blocks.front());
        blocks.front()->splitMark = reachedMark;
        ++reached;
        cursor = 0;
    }
}

BlockStructure* createStructure(Terrain* terrain, int32_t kind)
{
    switch (kind) {
    case kStructureDoor: {
        auto* structure = new BlockStructure(terrain, 0, 0, 0);
        structure->kind = kStructureDoor;
        structure->rigid = true;
        structure->sharesHitPoints = true;
        return structure;
    }
    case kStructureTree:
        return new TreeStructure(terrain, -1);
    case kStructurePlain: {
        auto* structure = new BlockStructure(terrain, 0, 0, 0);
        structure->kind = kStructurePlain;
        return structure;
    }
    default:
        return nullptr;
    }
}
