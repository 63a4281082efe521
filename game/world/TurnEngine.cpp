#include "game/world/TurnEngine.h"

int32_t getLocalTurn()
{
    return 0;
}

int32_t getPendingTurn()
{
    return 0;
}

TurnActionRecord* queueTurnAction(int32_t, bool, float, float, float, float, float)
{
    return nullptr;
}

void addSyncChecksum(int32_t) {}
