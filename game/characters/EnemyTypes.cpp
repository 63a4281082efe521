#include "game/characters/Enemy.h"
#include "game/characters/MeleeEnemy.h"
#include "game/characters/ShooterEnemy.h"

Enemy* createEnemy(Terrain* terrain, int32_t enemyType)
{
    Enemy* enemy = nullptr;
    if ((enemyType >= 5610 && enemyType <= 5616) || enemyType == 5628)
        enemy = new MeleeEnemy(terrain, enemyType);
    else if (enemyType >= 5617 && enemyType <= 5621)
        enemy = new ShooterEnemy(terrain, enemyType);
    else if (enemyType == 5622)
        enemy = new DecoyEnemy(terrain, enemyType);
    else if (enemyType == 5623)
        enemy = new KamikazeeEnemy(terrain, enemyType);
    else if (enemyType == 5624 || enemyType == 5625)
        enemy = new JumpPackEnemy(terrain, enemyType);
    else if (enemyType == 5626 || enemyType == 5627)
        enemy = new ShadowEnemy(terrain, enemyType);
    else if (enemyType == 5629)
        enemy = new DoctorEnemy(terrain, enemyType);
    else if (enemyType == 5630)
        enemy = new TechEnemy(terrain, enemyType);
    else
        enemy = new Enemy(terrain, enemyType);
    enemy->applyCatalogueObject();
    return enemy;
}

EnemyTypeInfo getEnemyTypeInfo(int32_t)
{
    return {};
}

void applyEnemyTypeSettings(Enemy*, int32_t) {}
