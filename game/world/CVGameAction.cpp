/*
 * Names the game's actions and completes queued records with what is needed to find their owner
 * and target again. The base class queues the record first; then the objects themselves supply id,
 * cell and kind, with describeBlock serving blocks and faces alike. queueForTarget goes through
 * queue, so the owner is filled in before the target.
 */
#include "game/world/CVGameAction.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/TurnActionRecord.h"

namespace {

// Id, cell and kind byte of a block or one of its faces; false without a block.
bool describeBlock(void* object, int32_t kind, int32_t& id, uint8_t cell[3], uint8_t& kindByte)
{
    Block* block = nullptr;
    kindByte = ActionObjectBlock;
    if (kind == ActionObjectFace) {
        auto* face = static_cast<BlockFace*>(object);
        if (!face || face->direction >= Block::kFaceCount)
            return false;
        block = face->block;
        // The face's direction travels inside the kind byte: direction 2 becomes
        // ActionObjectFaceTop + 2, and the receiver subtracts to get it back.
        kindByte = static_cast<uint8_t>(ActionObjectFaceTop + face->direction);
    } else {
        block = static_cast<Block*>(object);
    }
    if (!block)
        return false;
    id = block->objectId;
    // The record has one byte per axis, so only coordinates from 0 to 255 arrive as they were.
    cell[0] = static_cast<uint8_t>(block->cellX & 0xff);
    cell[1] = static_cast<uint8_t>(block->cellY & 0xff);
    cell[2] = static_cast<uint8_t>(block->cellZ & 0xff);
    return true;
}

} // namespace

const char* CVGameAction::nameForType(int32_t type)
{
    static const char* const names[] = {"Paint", "Repaint", "Repair", "Get", "Put",
                                        "Rotate", "Target", "Untarget", "Use Special", "Reload"};
    // Type 25 is entry 0 and type 34 entry 9; a new name needs both the table and this range
    // changed.
    if (type >= 25 && type <= 34)
        return names[type - 25];
    return "Game Action";
}

CVGameAction::CVGameAction(int32_t type) : GameAction(type)
{
    name = nameForType(type);
}

TurnActionRecord* CVGameAction::queue(bool forced, float p1, float p2, float p3, float p4, float p5)
{
    TurnActionRecord* record = GameAction::queue(forced, p1, p2, p3, p4, p5);
    if (!record || !owner)
        return record;
    if (ownerKind == ActionObjectFace || ownerKind == ActionObjectBlock) {
        // Work on copies, because describeBlock sets the kind byte even when it then finds no
        // block. The record keeps its old id and kind in that case.
        int32_t id = record->ownerId;
        uint8_t kindByte = record->ownerKind;
        if (describeBlock(owner, ownerKind, id, record->ownerCell, kindByte)) {
            record->ownerId = id;
            record->ownerKind = kindByte;
        }
    } else if (ownerKind == ActionObjectCharacter) {
        record->ownerId = static_cast<TerrainCharacter*>(owner)->objectId;
    }
    return record;
}

TurnActionRecord* CVGameAction::queueForTarget(bool forced, int32_t targetKind, void* target, float p1, float p2,
                                               float p3, float p4, float p5)
{
    TurnActionRecord* record = queue(forced, p1, p2, p3, p4, p5);
    // Without a target the record goes back with its owner described and its target fields as
    // queue left them.
    if (!record || !target)
        return record;
    if (targetKind == ActionObjectFace || targetKind == ActionObjectBlock) {
        int32_t id = -1;
        uint8_t kindByte = ActionObjectNone;
        if (describeBlock(target, targetKind, id, record->targetCell, kindByte)) {
            record->targetId = id;
            record->targetKind = kindByte;
        }
    } else if (targetKind == ActionObjectCharacter) {
        record->targetId = static_cast<TerrainCharacter*>(target)->objectId;
        record->targetKind = ActionObjectCharacter;
    }
    return record;
}
