#pragma once

#include <cstdint>
#include <string>

struct TurnActionRecord;

// A reusable action owned by a block, a block face, a window or a character.
// Queueing it puts one record of its type into the local player's current turn.
class GameAction {
public:
    explicit GameAction(int32_t actionType);
    virtual ~GameAction();

    GameAction(const GameAction&) = delete;
    GameAction& operator=(const GameAction&) = delete;

    // ---- virtual operations, in slot order ----
    // The queued record (its owner id and kind filled in), or null when the
    // turn engine refuses it.
    virtual TurnActionRecord* queue(bool forced, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0,
                                    float p5 = 0);
    virtual TurnActionRecord* queueWithTarget(bool forced, int32_t targetKind, int32_t targetId, float p1 = 0,
                                              float p2 = 0, float p3 = 0, float p4 = 0, float p5 = 0);
    // The base ignores the target; the game's actions describe it from the object.
    virtual TurnActionRecord* queueForTarget(bool forced, int32_t targetKind, void* target, float p1 = 0,
                                             float p2 = 0, float p3 = 0, float p4 = 0, float p5 = 0);

    std::string name = "Game Action";
    void* owner = nullptr; // the owning block, face or character, not owned
    int32_t ownerId = -1;
    int32_t ownerKind = -1;
    int32_t actionType;
    int16_t target1 = -1;
    int16_t target2 = -1;
    int32_t target3 = -1;
    float targetValue = 999999.0f;
    // What the targeting window asks the player to tap: 0 block, 1 area,
    // 2 unit, 3 enemy, 4 ally, 5 a block to move to; -1 none.
    int32_t targetingKind = -1;

    // The target mode the targeting window asks for: targetingKind when set,
    // else the block's target kind in target1 (-1: no target needed).
    int32_t targetMode() const { return targetingKind >= 0 ? targetingKind : target1; }
    // The team a mode-3 target must not belong to (target2).
    int32_t targetTeam() const { return target2; }
};
