#pragma once

#include <cstdint>

#include "game/blocks/Block.h"
#include "velmar/engine/math/Vec3.h"

class TerrainLight;

// A lamp that lights the cells around it through a terrain light: the Light
// (type 75), which shines while powered, and the barracks' own lights
// (type 4), which always shine.
class LightBlock : public ActiveBlock {
public:
    static constexpr int32_t kLightType = 75;
    static constexpr int32_t kBarracksLightType = 4;

    LightBlock(Terrain* terrain, int32_t typeId);
    ~LightBlock() override;

    // A barracks light of the local team carries the barracks' Upgrade action
    // while the barracks can still rise.
    void init() override;
    void markForDeletion(bool queue) override;
    // The light follows the block into its cell.
    void translate(float dx, float dy, float dz) override;
    // On at lightLevelOn while placed and powered, else off; the terrain
    // recomputes a changed light in its next turn update.
    void updateTurn() override;

    bool isBarracksLight() const { return getTypeId() == kBarracksLightType; }

    Vec3 lightCell{-1.0f, -1.0f, -1.0f};
    TerrainLight* terrainLight = nullptr; // owned
    uint8_t lightLevelOn;
    float lightRadius; // world units
};
