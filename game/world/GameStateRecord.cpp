/*
 * One global record; ids are handed out from 100 upwards.
 */
#include "game/world/GameStateRecord.h"

GameStateRecord gameState;

int32_t nextObjectId()
{
    return gameState.objectIdCounter++;
}
