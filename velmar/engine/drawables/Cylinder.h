#pragma once

#include <cstdint>

#include "velmar/engine/drawables/Tube.h"

// A tube closed by a fan at each end. The caps face outward, so the whole
// mesh is closed and consistently wound, as stencil shadows need.
class Cylinder : public Tube {
public:
    Cylinder(int32_t segmentCount, float top, float bottom, float cylinderHeight);

    void generateMesh(bool keep) override;
};
