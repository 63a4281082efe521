#include "game/characters/ShooterEnemy.h"

ShooterEnemy::ShooterEnemy(Terrain* terrain, int32_t enemyType) : Enemy(terrain, enemyType < 0 ? 5617 : enemyType)
{
    className = "ShooterEnemy";
}

bool ShooterEnemy::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

DoctorEnemy::DoctorEnemy(Terrain* terrain, int32_t enemyType) : ShooterEnemy(terrain, enemyType < 0 ? 5629 : enemyType)
{
    className = "DoctorEnemy";
}

TechEnemy::TechEnemy(Terrain* terrain, int32_t enemyType) : ShooterEnemy(terrain, enemyType < 0 ? 5630 : enemyType)
{
    className = "TechEnemy";
}
