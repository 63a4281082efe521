/*
 * Turns a reusable action into a record of the current turn. Both targeted variants go through
 * queue, a virtual call, so an override of it also shapes what they produce.
 */
#include "game/world/GameAction.h"

#include "game/world/TurnEngine.h"

GameAction::GameAction(int32_t type) : actionType(type) {}

GameAction::~GameAction() = default;

TurnActionRecord* GameAction::queue(bool forced, float p1, float p2, float p3, float p4, float p5)
{
    return queueTurnActionWithIds(actionType, forced, ownerKind, ownerId, p1, p2, p3, p4, p5);
}

TurnActionRecord* GameAction::queueWithTarget(bool forced, int32_t targetKind, int32_t targetId, float p1, float p2,
                                              float p3, float p4, float p5)
{
    // The target is written after queueing, straight into the queued record; a refused action has
    // none. The kind keeps its low byte, so -1 becomes 255.
    TurnActionRecord* record = queue(forced, p1, p2, p3, p4, p5);
    if (record) {
        record->targetKind = static_cast<uint8_t>(targetKind & 0xff);
        record->targetId = targetId;
    }
    return record;
}

TurnActionRecord* GameAction::queueForTarget(bool forced, int32_t, void*, float p1, float p2, float p3, float p4,
                                             float p5)
{
    return queue(forced, p1, p2, p3, p4, p5);
}
