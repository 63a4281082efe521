#include "game/characters/EnemyPlayer.h"

EnemyPlayer::EnemyPlayer(int32_t level) : level(level)
{
    className = "EnemyPlayer";
}

EnemyPlayer::~EnemyPlayer() = default;

void EnemyPlayer::planLevel()
{
    squadPlan.clear();
    activeTurns = 0;
}

void EnemyPlayer::setLevel(int32_t newLevel)
{
    level = newLevel;
    planLevel();
}

void EnemyPlayer::addSquadEntry(int32_t a, int32_t b, int32_t c, int32_t d)
{
    squadPlan.insert(squadPlan.end(), {a, b, c, d});
}

void EnemyPlayer::update()
{
    if (idle)
        return;
    ++activeTurns;
}

void EnemyPlayer::onEnemyRemoved(TerrainCharacter*) {}
