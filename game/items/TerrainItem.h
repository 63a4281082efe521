#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/TerrainModel.h"

class GameCurrencyAmount;
class Terrain;
class TerrainCharacter;
class TerrainPlayerCharacter;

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

    // Not collected or expired, a character of a player (and of the item's
    // team when it has one): a bot takes coins only, a player's character
    // also health packs, and equipment and turret items while it has an empty
    // equipment slot.
    virtual bool canBeCollectedBy(TerrainCharacter* character);
    // The pickup: the reward paid, the health or the slot object given, then
    // the item leaves the world. Nothing when the character may not take it.
    virtual void collect(TerrainCharacter* character);
    // Seconds until it disappears (0: never); no change once expired.
    virtual void setLifetime(float seconds);
    virtual bool isExpired() const { return expired; }
    virtual bool isCollected() const { return collected; }
    // Spins, and ages toward its lifetime.
    void updateTurn() override;

    int32_t objectId;
    int32_t kind = -1; // -1: an item made by model name
    int32_t team = 0;  // 0: anyone may take it
    float radius = 20.0f;   // the pickup radius
    float halfSize = 18.0f; // half the width of its box; the box is twice as high
    bool collectable = true;
    bool collected = false;
    bool expired = false;
    bool toWaveReward = false; // the reward goes to the wave's loot, not the collector's wallet
    float lifetime = 0.0f;
    float age = 0.0f;
    float spinSign = 0.0f;
    // A health pack's health; for equipment and turret items the catalogue id
    // it holds (replaced at pickup by candidates when it does not fit); -1 none.
    float heldObjectId = -1.0f;
    std::vector<int32_t> candidateIds;
    GameCurrencyAmount* reward = nullptr; // owned: given on pickup

private:
    // The tries of a pickup: the held id, then candidates drawn from the
    // synchronised generator, until one fits the slot (at most 100).
    void giveTurret(TerrainPlayerCharacter* player);
    void giveEquipment(TerrainPlayerCharacter* player);
    // The next held id from the candidates; false when there are none.
    bool drawCandidate();
    void leaveWorld();
    void expire();
    void vanish();
};

// Makes an item of the kind and adds it to the terrain's display.
TerrainItem* createTerrainItem(Terrain* terrain, int32_t kind);
