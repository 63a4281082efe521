#pragma once

#include "game/blocks/BlockFaceAddOn.h"
#include "velmar/engine/math/Vec3.h"

class TerrainLight;

// A small lamp on any face: while attached the terrain holds a light at the
// block's cell (plus lightOffset), shining from the face's direction.
class LightAddOn : public BlockFaceAddOn {
public:
    static constexpr int32_t kStrength = 16;
    static constexpr float kRange = 400.0f;

    explicit LightAddOn(BlockFace* face);
    ~LightAddOn() override;

    void onAttached() override;
    void onDetached(bool flag) override;
    void translate(float dx, float dy, float dz) override;

    TerrainLight* light = nullptr; // in the terrain's light list while attached
    Vec3 lightOffset{0.0f, 0.0f, 0.0f}; // cells
};
