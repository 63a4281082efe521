#pragma once

#include <cstdint>
#include <vector>

#include "game/blocks/Block.h"

class AuraEffect;
class TerrainItem;
class Tube;

// The pads that bring things into the world (types 90-95): enemies through
// the enemy player, equipment, health and turret crates lying on the pad, and
// the places where players (90) and bots (92) come back. Item pads wait while
// their last item lies uncollected. Pads take no damage and are never targets.
class SpawnBlock : public ActiveBlock {
public:
    static constexpr int32_t kPlayerSpawn = 90;
    static constexpr int32_t kEnemySpawn = 91;
    static constexpr int32_t kBotSpawn = 92;
    static constexpr int32_t kEquipmentSpawn = 93;
    static constexpr int32_t kHealthSpawn = 94;
    static constexpr int32_t kTurretSpawn = 95;

    // The level actions; their levels are 1, 2 and 3 in this order.
    static constexpr int32_t kActionNormal = 44;
    static constexpr int32_t kActionPowerful = 45;
    static constexpr int32_t kActionAll = 46;

    static constexpr int32_t kLevelNormal = 1;
    static constexpr int32_t kLevelPowerful = 2;
    static constexpr int32_t kLevelAll = 3;

    // Where the saved record keeps the level.
    static constexpr size_t kLevelOffset = 24;

    SpawnBlock(Terrain* terrain, int32_t typeId);

    void init() override;
    // Out-of-range levels from a file fall back to the default (all).
    void readSaveRecord(const uint8_t* record) override;
    void writeSaveRecord(uint8_t* record) const override;
    // An uncollected item goes with its pad.
    void onRemovedFromTerrain() override;
    // The item lying on the pad moves with it.
    void translate(float dx, float dy, float dz) override;
    bool doGameAction(const TurnActionRecord& action) override;
    void updateTurn() override;

    // Stores the level and shows it: the ring of the item pads, the aura at
    // level 2.
    virtual void setSpawnLevel(int32_t level);
    // One spawn when the pad is free; false otherwise.
    virtual bool spawn();
    // Free: not falling or dead, in a terrain, and its last item collected.
    virtual bool canSpawn();

    // The catalogue ids an equipment or turret pad of that level picks from,
    // and the enemy types an enemy pad picks from (with or without the rare
    // ones), in pick order.
    static std::vector<int32_t> equipmentCandidates(int32_t level);
    static std::vector<int32_t> turretCandidates(int32_t level);
    static std::vector<int32_t> enemyCandidates(int32_t level, bool withRare);

    // The interval of the type in seconds; 0 never spawns.
    static float intervalOf(int32_t typeId);

    float spawnTimer = 0.0f;
    int32_t spawnedItemId = -1;
    Tube* spawnRing = nullptr;      // a child of the model
    AuraEffect* spawnAura = nullptr; // a child of the model
    float spawnInterval;
    int32_t spawnLevel = kLevelAll;

private:
    // The item with spawnedItemId in the terrain's list, or null.
    TerrainItem* findSpawnedItem() const;
    void spawnEnemy();
    void spawnItem(int32_t itemKind, const std::vector<int32_t>& candidates);
    void releaseRing();
    void releaseAura();
};
