#include "game/app/Environment.h"

#include <algorithm>

#include "game/blocks/Projectile.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"

Environment::Environment()
{
    className = "Environment";
    currentEnvironment = this;
}

Environment::~Environment()
{
    beingDestroyed = true;
    if (currentEnvironment == this) {
        currentEnvironment = nullptr;
        if (currentLocalCharacter == localCharacter)
            currentLocalCharacter = nullptr;
    }
    setTerrain(nullptr);
}

void Environment::setTerrain(Terrain* newTerrain)
{
    if (terrain == newTerrain)
        return;
    if (terrain) {
        // The terrain lets its characters go with it.
        localCharacter = nullptr;
        playerCharacters.clear();
        if (opponent && opponent->terrain == terrain)
            opponent->terrain = nullptr;
        terrain->release(1);
    }
    terrain = newTerrain;
    // The enemy side spawns into the world of the game being played.
    if (opponent && newTerrain && currentEnvironment == this)
        opponent->terrain = newTerrain;
}

void Environment::addPlayerCharacter(TerrainCharacter* character)
{
    if (!character || std::find(playerCharacters.begin(), playerCharacters.end(), character) != playerCharacters.end())
        return;
    playerCharacters.push_back(character);
    if (character->isLocal) {
        localCharacter = character;
        if (currentEnvironment == this)
            currentLocalCharacter = character;
    }
}

TerrainCharacter* Environment::getPlayerCharacter(int32_t playerNumber) const
{
    for (TerrainCharacter* character : playerCharacters)
        if (character->playerNumber == playerNumber)
            return character;
    return nullptr;
}

bool Environment::removePlayerCharacter(int32_t playerNumber)
{
    TerrainCharacter* character = getPlayerCharacter(playerNumber);
    if (!character)
        return false;
    writeSyncLog("remove character of player %d", playerNumber);
    playerCharacters.erase(std::find(playerCharacters.begin(), playerCharacters.end(), character));
    if (character == localCharacter) {
        localCharacter = nullptr;
        if (currentLocalCharacter == character)
            currentLocalCharacter = nullptr;
    }
    // Released, it tells its listeners that it left and is skipped by every
    // search; it leaves the terrain's list when it is deleted.
    character->release(1);
    return true;
}

void Environment::handlePlayerAction(const TurnActionRecord& action)
{
    if (action.actionType == ActionPlayerLeft)
        removePlayerCharacter(action.ownerId);
}

void Environment::updateDayNight(float seconds)
{
    if (!terrain)
        return;
    constexpr float kFlashBrightness = 0.9f;
    int32_t colour[3] = {255, 255, 255};
    if (!isScreenFlashing()) {
        terrain->setAmbientColor(colour[0], colour[1], colour[2], dayBrightness);
        return;
    }
    const Vec3 flash = getScreenFlashColor();
    const float wanted[3] = {flash.x, flash.y, flash.z};
    for (int i = 0; i < 3; ++i)
        colour[i] = std::max(colour[i], static_cast<int32_t>(wanted[i]));
    fadeScreenFlash(seconds);
    terrain->setAmbientColor(colour[0], colour[1], colour[2], kFlashBrightness);
}
