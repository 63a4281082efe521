#pragma once

#include <cstdint>

#include "velmar/engine/scene/Layer.h"

class Event;

// A 3D screen layer: thirteen queues chosen by the queue flags of each
// item, handed to the render passes in a fixed order.
class Layer3D : public Layer {
public:
    static constexpr int32_t kQueueCount = 13;
    // In the order they stand in the named queues.
    static const char* const kQueueNames[kQueueCount];

    Layer3D();
    ~Layer3D() override;

    // The queue that items with these flags go to.
    static const char* queueNameFor(uint32_t queueFlags);

    void prepareDraw() override;
    void attachQueuesToPasses() override;
    RenderQueue* getRenderQueueFor(DisplayObject* node, uint32_t queueFlags) override;

    // Shader key bits that the queues hand to their items.
    static constexpr int kShadowMapBit = 34;
    static constexpr int kShadowCascadeFirstBit = 36;  // a 3-bit field
    static constexpr int kShadowMapSamplerBit = 39;
    static constexpr int kShadowMapBlurBit = 40;
    static constexpr int kShadowVolumetricBit = 45;
    static constexpr int kReflectionsBit = 64 + 1;
    static constexpr int kReflectionFresnelBit = 64 + 2;
    static constexpr int kAmbientOcclusionBit = 64 + 3;

    // With deferred lighting, gives the queues the shader key bits of the
    // ambient occlusion, the reflections and the shadow mode (none while
    // rendering forward); items then choose their queues again.
    virtual void refreshQueueShaderState();
    virtual void handleGraphicsEvent7(Event* event);
    virtual void handleGraphicsEvent2(Event* event);
    virtual void handleGraphicsEvent6(Event* event);

    // Draws this frame's queues (all but the top-UI one) into the capture
    // of a requested screenshot.
    void captureScreenshot();

private:
    void listenToGraphics(bool on);

    bool listeningToGraphics = false;
};
