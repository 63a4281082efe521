#pragma once

#include <cstdint>

#include "velmar/engine/drawables/Primitive.h"

// An open tube about the y axis from 0 to its height: a ring of quads whose
// top-ring vertices have even indices and bottom-ring vertices odd ones,
// closed by two seam vertices at angle 0. Owners change the four parameters
// directly; the next submission rescales the vertices, or builds the mesh
// again when the segment count changed.
class Tube : public Primitive {
public:
    static constexpr int32_t kMinimumSegments = 3;
    static constexpr float kMinimumSize = 0.01f;

    Tube(int32_t segmentCount, bool skipGeneration, float top, float bottom, float tubeHeightValue,
         float textureUScale);

    void generateMesh(bool keep) override;
    void computeBounds() override;
    void setBoundingSphere() override;
    void beforeSubmit() override;

    int32_t segments;
    float topRadius;
    float bottomRadius;
    float tubeHeight;
    float uScale;

protected:
    void clampParameters();
    void adoptParameters();

    // The parameters the vertices were built or scaled for.
    int32_t builtSegments = 0;
    float builtTopRadius = 0.0f;
    float builtBottomRadius = 0.0f;
    float builtHeight = 0.0f;
};
