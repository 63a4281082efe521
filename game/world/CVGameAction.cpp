#include "game/world/CVGameAction.h"

const char* CVGameAction::nameForType(int32_t type)
{
    static const char* const names[] = {"Paint", "Repaint", "Repair", "Get", "Put",
                                        "Rotate", "Target", "Untarget", "Use Special", "Reload"};
    if (type >= 25 && type <= 34)
        return names[type - 25];
    return "Game Action";
}

CVGameAction::CVGameAction(int32_t type) : GameAction(type)
{
    name = nameForType(type);
}
