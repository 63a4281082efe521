#pragma once

#include <cstdint>

#include "velmar/engine/drawables/Primitive.h"

// A sphere about the zero point: one vertex at each pole and rings - 1
// rings of segments + 1 vertices between them (the last repeats the first
// for the texture seam). Owners change the parameters directly; while
// locked, the next submission leaves the mesh alone.
class Sphere : public Primitive {
public:
    static constexpr int32_t kMinimumSegments = 3;
    static constexpr int32_t kMinimumRings = 2;
    static constexpr float kMinimumRadius = 0.01f;

    Sphere(int32_t segmentCount, int32_t ringCount, float sphereRadiusValue);

    void generateMesh(bool keep) override;
    void computeBounds() override;
    void setBoundingSphere() override;
    void beforeSubmit() override;

    int32_t segments;
    int32_t rings;
    float radius;
    bool locked = false;

private:
    void clampParameters();

    int32_t builtSegments = 0;
    int32_t builtRings = 0;
    float builtRadius = 0.0f;
};
