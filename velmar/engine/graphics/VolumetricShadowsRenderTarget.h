#pragma once

#include <cstdint>
#include <vector>

#include "velmar/engine/drawables/ShadowVolumeRecord.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ShadowVolumeBufferRing.h"
#include "velmar/engine/math/Vec4.h"

class Camera;
class RenderQueueUnorderedBatch;
class ShaderLight;

// Shadow mode 1: stencil shadow volumes of the frame's casters, counted
// against the receivers' depth, leave a screen-space mask (1 where lit)
// that receivers sample. One exists; the graphics front makes it and draws
// it before the render passes.
class VolumetricShadowsRenderTarget : public FrameBuffer, public VolumetricShadowInput {
public:
    // Below this scale nothing is drawn.
    static constexpr float kMinimumScale = 0.2f;
    static constexpr int kRingEntries = 4;

    VolumetricShadowsRenderTarget();
    ~VolumetricShadowsRenderTarget() override;

    void releaseGL(Event* event = nullptr) override;
    void restoreGL(Event* event = nullptr) override;
    // The frame's volumes for the shadow light; nothing without one.
    virtual void render();

    // The mask's size as a fraction of the screen, at most 1; changes under
    // 0.001 are ignored. The attachments are made again at the next draw.
    void setScale(float value);
    // Draws the frame's volumes as lit by the given light.
    void renderForLight(ShaderLight& light);
    // Forgets the frame's receivers and casters.
    void clearQueues();
    // The camera of the current 3-D layer, for the volumes and the receivers.
    void setCamera(Camera* newCamera);

    void pushCaster(ShadowVolumeRecord* record) override;
    void addReceiver(RenderData* data) override;
    const TextureIds* getMaskTexture() override;

    // Extrudes every caster of the list into the ring's mapped memory, for
    // a light of the type whose first parameter group is g0.
    void writeCasters(int32_t lightType, const Vec4& g0);

    float getScale() const { return scale; }
    Camera* getCamera() const { return camera; }
    RenderQueueUnorderedBatch* getReceiverQueue() const { return receivers; }
    ShadowVolumeRecord* getCasters() const { return casters; }
    ShadowVolumeBufferRing& getRing() { return ring; }

private:
    struct CasterInput;
    void build(ShaderLight& light);
    void extrudeFromPoint(const CasterInput& in, const Vec4& g0);
    void extrudeFromDirection(const CasterInput& in, const Vec4& g0);
    void drawVolumes(int32_t lightType);
    void drawFade();
    // The caster's positions of its animation frame as int16 triples, and the
    // factor that makes them local units again.
    const int16_t* shortPositions(const ShadowVolumeRecord& record, uint32_t frameA, uint32_t frameB, float weight,
                                  float& unit);

    RenderQueueUnorderedBatch* receivers = nullptr;
    Camera* camera = nullptr;
    ShadowVolumeRecord* casters = nullptr;
    ShadowVolumeBufferRing ring;
    float scale = -1.0f;

    // Scratch, kept between frames; it only grows.
    std::vector<int32_t> vertexIndexMap;
    std::vector<float> worldPositions;
    std::vector<uint16_t> selectedTriangles;
    std::vector<int32_t> triangleStamps;
    std::vector<int16_t> positions16;
    std::vector<int8_t> blendedNormals;
    std::vector<float> blendedFloats;
};
