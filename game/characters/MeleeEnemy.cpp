#include "game/characters/MeleeEnemy.h"

MeleeEnemy::MeleeEnemy(Terrain* terrain, int32_t enemyType) : Enemy(terrain, enemyType < 0 ? 5610 : enemyType)
{
    className = "MeleeEnemy";
}

bool MeleeEnemy::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

JumpPackEnemy::JumpPackEnemy(Terrain* terrain, int32_t enemyType) : MeleeEnemy(terrain, enemyType < 0 ? 5624 : enemyType)
{
    className = "JumpPackEnemy";
}

ShadowEnemy::ShadowEnemy(Terrain* terrain, int32_t enemyType) : MeleeEnemy(terrain, enemyType < 0 ? 5626 : enemyType)
{
    className = "ShadowEnemy";
}

KamikazeeEnemy::KamikazeeEnemy(Terrain* terrain, int32_t enemyType) : Enemy(terrain, enemyType < 0 ? 5623 : enemyType)
{
    className = "KamikazeeEnemy";
}

DecoyEnemy::DecoyEnemy(Terrain* terrain, int32_t enemyType) : Enemy(terrain, enemyType < 0 ? 5622 : enemyType)
{
    className = "DecoyEnemy";
}
