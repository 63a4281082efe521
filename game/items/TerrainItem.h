#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/TerrainModel.h"

class GameCurrencyAmount;
class Terrain;
class TerrainCharacter;

// An item lying in the block world. The terrain keeps it on its item list,
// runs its per-turn update and offers it to the characters that walk into its
// pickup radius. It leaves the terrain's list when it is deleted.
class TerrainItem : public TerrainModel {
public:
    static constexpr int32_t kCoin = 0;
    static constexpr int32_t kEquipment = 1;
    static constexpr int32_t kHealthPack = 2;
    static constexpr int32_t kTurret = 4;

    // Takes an object id only with a terrain, like a block.
    TerrainItem(Terrain* terrain, const std::string& modelName);
    // An item of a kind, on the terrain's item list: its model and skin, its
    // candidates, and the spin sign drawn from the synchronised generator.
    TerrainItem(Terrain* terrain, int32_t kind);
    ~TerrainItem() override;

    TerrainItem(const TerrainItem&) = delete;
    TerrainItem& operator=(const TerrainItem&) = delete;

    // Collectable and still in the game (not released).
    virtual bool canBeCollectedBy(TerrainCharacter* character);
    // The pickup: it is no longer collectable, leaves the world and is released.
    virtual void collect(TerrainCharacter* character);
    // Seconds until it disappears (0: never); no change once expired.
    virtual void setLifetime(float seconds);
    virtual bool isExpired() const { return expired; }
    // Spins, and ages toward its lifetime.
    void updateTurn() override;

    int32_t objectId;
    int32_t kind = -1; // -1: an item made by model name
    float radius = 20.0f;
    bool collectable = true;
    bool expired = false;
    float lifetime = 0.0f;
    float age = 0.0f;
    float spinSign = 0.0f;
    float heldObjectId = -1.0f; // the catalogue id of what it holds; -1 none
    std::vector<int32_t> candidateIds;
    GameCurrencyAmount* reward = nullptr; // owned: given on pickup

private:
    void expire();
    void vanish();
};

// Makes an item of the kind and adds it to the terrain's display.
TerrainItem* createTerrainItem(Terrain* terrain, int32_t kind);
