#include "game/blocks/DoorBlock.h"

#include <vector>

#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/BlockStructure.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kEnemyTeam = 2;

// The terrain files placed blocks by team: a placed block changes team only
// by leaving its team list and joining the new one, or the old list would
// keep a block it no longer owns.
void moveToTeam(Block& block, int32_t team)
{
    if (block.getTeam() == team)
        return;
    Terrain* terrain = block.terrain;
    const bool placed = terrain && terrain->getBlockAt(block.cellX, block.cellY, block.cellZ) == &block;
    if (placed)
        terrain->unregisterBlockLists(&block);
    block.typeWord.team = static_cast<uint8_t>(team);
    if (placed)
        terrain->registerBlockLists(&block);
}

bool isDoorStructure(const BlockStructure* structure)
{
    return structure && structure->kind == kStructureDoor;
}

} // namespace

bool isDoorPanel(const Block* block)
{
    return block && block->getTypeId() == DoorBlock::kDoorType;
}

DoorBlock::DoorBlock(Terrain* world, int32_t typeId) : ActiveBlock(world, typeId), doorPanel(typeId == kDoorType)
{
    typeWord.kind = BlockKindNone;
    setHitPoints(*this, 150.0f);
    // The model draws the door.
    visible = false;
    passable = false;
    if (doorPanel)
        setSideAttachLevels(*this, 1);
}

bool DoorBlock::canBeAddedAt(int32_t x, int32_t y, int32_t z)
{
    if (!doorPanel)
        return true;
    if (!terrain)
        return false;
    // The upper door cell stands on the lower one; a new door needs its two
    // cells above free.
    if (isDoorPanel(terrain->getBlockAt(x, y - 1, z)))
        return true;
    return !terrain->getBlockAt(x, y + 1, z) && !terrain->getBlockAt(x, y + 2, z);
}

void DoorBlock::onAddedToTerrain()
{
    Block::onAddedToTerrain();
    if (getTeam() == 0)
        moveToTeam(*this, 1);
    if (!terrain || !terrain->isBuilt() || !doorPanel)
        return;
    const Block* below = getBlockBelow();
    // The upper cell, while the lower one is building the column.
    if (isDoorPanel(below) && !below->structure)
        return;
    buildColumn();
}

void DoorBlock::buildColumn()
{
    const int32_t x = cellX;
    const int32_t y = cellY;
    const int32_t z = cellZ;
    // Made with this block's team and owner, so that each is set up once as
    // what it will be.
    Block* upper = nullptr;
    Block* top = nullptr;
    if (Block* made = createBlock(terrain, kDoorType, getTeam(), getOwner())) {
        upper = terrain->replaceBlockAtWith(made, x, y + 1, z);
        if (!upper)
            made->markForDeletion(true);
    }
    if (upper) {
        if (Block* made = createBlock(terrain, kDoorTopType, getTeam(), getOwner())) {
            top = terrain->replaceBlockAtWith(made, x, y + 2, z);
            if (!top)
                made->markForDeletion(true);
        }
    }
    if (!upper || !top) {
        if (upper)
            upper->removeFromTerrain();
        removeFromTerrain();
        return;
    }
    BlockStructure* door = createStructure(terrain, kStructureDoor);
    door->addBlock(this);
    door->addBlock(upper);
    door->addBlock(top);
}

void DoorBlock::setStructure(BlockStructure* newStructure)
{
    Block::setStructure(newStructure);
    if (!isDoorStructure(structure))
        return;
    Block* lowest = this;
    while (Block* below = lowest->getBlockBelow()) {
        if (below->structure != structure)
            break;
        lowest = below;
    }
    lowest->setModel(new TerrainModel(terrain, kModelName));
    if (lowest->model)
        lowest->model->setAnimationPlayOnce("open", false, 0.0f);
}

void DoorBlock::updateTurn()
{
    ActiveBlock::updateTurn();
    if (powerObject && !powerObject->isPowered())
        return;
    if (!terrain || !structure || structure->blocks.empty() || structure->blocks.front() != this)
        return;

    bool friendNear = false;
    bool doorwayTaken = false;
    const float reach = triggerDistance * triggerDistance;
    for (const TerrainCharacter* character : terrain->characters) {
        const float dx = character->x - center.x;
        const float dy = character->y - center.y;
        const float dz = character->z - center.z;
        if (character->team != kEnemyTeam && dx * dx + dy * dy + dz * dz < reach) {
            friendNear = true;
            break;
        }
        const Vec3& cell = character->currentCell;
        if (cell.x == cellX && cell.z == cellZ && cell.y >= cellY && cell.y <= cellY + 1)
            doorwayTaken = true;
    }
    if (!friendNear && doorwayTaken)
        return;
    // Copied: a member's swing must not change the list being walked.
    const std::vector<Block*> members = structure->blocks;
    for (Block* member : members) {
        auto* door = dynamic_cast<DoorBlock*>(member);
        if (!door)
            continue;
        if (friendNear)
            door->open();
        else
            door->close();
    }
}

void DoorBlock::open()
{
    swing(true);
}

void DoorBlock::close()
{
    swing(false);
}

bool DoorBlock::isOpen() const
{
    return opened;
}

void DoorBlock::swing(bool toOpen)
{
    if (!doorPanel || opened == toOpen)
        return;
    opened = toOpen;
    shootThrough = toOpen;
    passable = toOpen;
    if (!model)
        return;
    // Closing runs the opening animation backwards.
    model->playSpeed = toOpen ? 1.0f : -1.0f;
    model->playAnimation();
    playSoundAt(kSoundName, center.x, center.y, center.z);
}
