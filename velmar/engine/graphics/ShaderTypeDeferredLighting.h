#pragma once

#include "velmar/engine/graphics/ShaderTypeMega.h"

// Geometry drawn into the deferred G-buffer: the lights come later, so its
// keys never carry light counts, per-pixel or shadow bits.
class ShaderTypeDeferredLighting : public ShaderTypeMega {
public:
    ShaderTypeDeferredLighting();
    ~ShaderTypeDeferredLighting() override;

    void rebuildKey(RenderState& state) override;
    void onLightsCleared(RenderState& state) override;
    void onLightsChanged(RenderState& state) override;
};
