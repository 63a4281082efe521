#pragma once

#include <cstdint>
#include <string>

#include "game/characters/TerrainNPC.h"

class GameCurrencyAmount;
class Terrain;

// An enemy of team 2 whose kind is fixed by its type id (5610 to 5630):
// loot and experience when it dies, blood and death sounds, the decision
// clock of about once a second and the attack trigger.
class Enemy : public TerrainNPC {
public:
    static constexpr int32_t kFirstTypeId = 5610;
    static constexpr int32_t kLastTypeId = 5630;

    // Draws the model scale from the synchronised generator (after the NPC's
    // decision-counter draw); the tint comes from the free one.
    Enemy(Terrain* terrain, int32_t enemyType);
    ~Enemy() override;

    bool setState(int16_t newState) override;
    void updateTurn() override;
    void kill() override;
    void showHitEffect() override;
    void onKilled() override;
    void computePathToGoal() override;
    void setIdleState() override;
    // Tells the wave planner while still inside the turn.
    void release(int flags) override;

    // The weapon damage factor of the easier difficulty at a session level.
    static float easierDamageFactor(int32_t level);

    GameCurrencyAmount* reward = nullptr; // owned: "gold" and the kind's amount
    // Set by applyEnemyTypeSettings, which gives an enemy its kind's row once.
    bool typeSettingsApplied = false;

protected:
    // The coin the enemy may leave: one chance, a second one when flagged.
    void dropLoot();
    // The planner hears once of an enemy leaving, at its kill or its release.
    void reportRemoval();

    bool removalReported = false;
};

// Set while an explosion deals damage whose deaths show no blood or sounds.
extern bool deathEffectsSuppressed;

struct EnemyTypeInfo {
    std::string name;
    std::string description;
};

// The class of the type table for the id; anything outside 5610-5630 is a
// plain Enemy. Owned by the caller (the wave planner adds it to the terrain).
Enemy* createEnemy(Terrain* terrain, int32_t enemyType);
// Both strings empty for an id outside the table.
EnemyTypeInfo getEnemyTypeInfo(int32_t enemyType);
// The per-kind settings of the type table (hp, speeds, experience, scale,
// armour, weapon stats, gold, sounds, models, aura); each subclass
// constructor calls it last for its own id.
void applyEnemyTypeSettings(Enemy* enemy, int32_t enemyType);
