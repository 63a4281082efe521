#include "game/characters/Enemy.h"

#include "game/progress/GameCurrencyAmount.h"

Enemy::Enemy(Terrain* terrain, int32_t enemyType) : TerrainNPC(terrain, enemyType)
{
    className = "Enemy";
    team = 2;
    reward = new GameCurrencyAmount();
}

Enemy::~Enemy()
{
    if (reward)
        reward->release(1);
    reward = nullptr;
}

bool Enemy::setState(int16_t newState)
{
    return TerrainNPC::setState(newState);
}

void Enemy::updateTurn()
{
    TerrainNPC::updateTurn();
}

void Enemy::kill()
{
    TerrainNPC::kill();
}

void Enemy::showHitEffect() {}

void Enemy::onKilled()
{
    TerrainNPC::onKilled();
}

void Enemy::computePathToGoal() {}

void Enemy::setIdleState() {}
