#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/drawables/Primitive.h"

// A box from (0, 0, 0) to (width, height, depth): six faces of four
// vertices each. Uv mode 1 gives every face the whole texture; any other
// mode lays the faces out as a cross. Inside boxes only turn their normals.
// The node's width, height and depth are its dimensions: a change moves the
// far vertices before the next submission.
class Box : public Primitive {
public:
    static constexpr float kMinimumSize = 0.01f;

    Box(const std::string& textureName, int32_t uvMode, bool inside, float boxWidth, float boxHeight, float boxDepth);

    void generateMesh(bool keep) override;
    void computeBounds() override;
    void setBoundingSphere() override;
    void beforeSubmit() override;

    int32_t getUVMode() const { return uvMode; }
    bool isInside() const { return inside; }

private:
    void clampDimensions();
    void moveFarVertices(int axis, float value);

    int32_t uvMode;
    bool inside;
    // The dimensions the vertices were built or moved for.
    float builtWidth = 0.0f;
    float builtHeight = 0.0f;
    float builtDepth = 0.0f;
};
