#pragma once

#include "game/world/GameAction.h"

// The game's named actions on blocks, faces and characters; the name follows
// the type (25 "Paint" to 34 "Reload"), any other type keeps the base name.
class CVGameAction : public GameAction {
public:
    explicit CVGameAction(int32_t actionType);
    // The name of a type, or "Game Action" for a type without one.
    static const char* nameForType(int32_t actionType);
    // Display kind (2 for an action of a block).
    int32_t displayKind = 0;
};
