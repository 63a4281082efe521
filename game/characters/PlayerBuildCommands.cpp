#include "game/characters/TerrainPlayerCharacter.h"


// Until building lands these keep the character's earlier behaviour.
bool TerrainPlayerCharacter::doBuildAction(const TurnActionRecord& action, BlockFace* face)
{
    return TerrainCharacter::doBuildAction(action, face);
}
