#pragma once

#include "game/world/GameAction.h"

class Block;

// The game's named actions on blocks, faces and characters; the name follows
// the type (25 "Paint" to 34 "Reload"), any other type keeps the base name.
// Queued records describe the owner and the target from the objects
// themselves, so that every device finds the same ones.
class CVGameAction : public GameAction {
public:
    explicit CVGameAction(int32_t actionType);
    // The name of a type, or "Game Action" for a type without one.
    static const char* nameForType(int32_t actionType);

    TurnActionRecord* queue(bool forced, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0,
                            float p5 = 0) override;
    TurnActionRecord* queueForTarget(bool forced, int32_t targetKind, void* target, float p1 = 0, float p2 = 0,
                                     float p3 = 0, float p4 = 0, float p5 = 0) override;

    // Display kind (2 for an action of a block).
    int32_t displayKind = 0;
};
