#include "game/characters/TerrainPlayerCharacter.h"


// Until the commands lands these keep the character's earlier behaviour.
GameAction* TerrainPlayerCharacter::getOrCreateGameAction(int32_t actionType, const std::string& actionName)
{
    return TerrainCharacter::getOrCreateGameAction(actionType, actionName);
}

bool TerrainPlayerCharacter::doGameAction(const TurnActionRecord& action)
{
    return TerrainCharacter::doGameAction(action);
}

void TerrainPlayerCharacter::markObjectInUse(int32_t objectId)
{
    objectsInUse[objectId] = true;
}

void TerrainPlayerCharacter::useSelectedObject(bool) {}

void TerrainPlayerCharacter::queueRelease(int32_t) {}

void TerrainPlayerCharacter::releaseSelected()
{
    usingFlag = false;
}

void TerrainPlayerCharacter::queueReloadSelected() {}

void TerrainPlayerCharacter::attackWith(BuildableObject*) {}

void TerrainPlayerCharacter::queueEnterBarracks() {}

void TerrainPlayerCharacter::queueCloseDoor(Event*) {}
