#pragma once

#include <string>

#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

class Event;
class Layer;
class RenderData;
class TextureData;
class VertexAttributeArray;

// The sky of a 3D layer: one quad just in front of the far plane whose
// corners carry the view directions to the far corners of the camera, so
// that the shader samples a cube map along every pixel's view ray. It goes
// to the layer's sky-box queue, is never culled or batched, and hides
// itself while fog covers the layer unless it ignores fog.
class SkyBox : public DisplayObject {
public:
    // The clip-space depth of the quad: just in front of the far plane.
    static constexpr float kDepth = 0.99999f;

    explicit SkyBox(const std::string& textureName);
    ~SkyBox() override;

    // Faces 0 to 5 (+y, -y, +x, -x, +z, -z) at (u, v) in 0 ... 1; any other
    // face keeps the current direction.
    virtual void setSunFromCubeFace(int32_t face, float u, float v);
    // Turned by the box's rotation, lifted by its y position.
    virtual Vec3 getSunDirection();

    void removeTexture() override;
    void setTexture(const std::string& name, float requestWidth = 0.0f, float requestHeight = 0.0f) override;
    void setIgnoreFog(bool on, bool subtree) override;
    void drawNow() override;
    void submitRenderData(RenderData* data) override;
    bool isCulled() override;
    void prepareRenderData(RenderData* data) override;
    void beforeDrawRenderData(RenderData* data) override;
    void onTextureLoaded() override;
    void onTextureUnloaded() override;
    void onLayerChanged(Layer* newLayer) override;
    void updateFog() override;
    void refreshFogIfNeeded() override;

    void setFogLayer(Layer* layer);
    Layer* getFogLayer() const { return fogLayer; }
    const std::string& getSkyTextureName() const { return skyTextureName; }
    TextureData* getSkyTexture() const { return skyTexture; }
    VertexAttributeArray* getDirectionArray() const { return directions; }

    // The corners every sky box shares, and their strip of two triangles.
    static VertexAttributeArray& sharedCorners();

private:
    void onSkyTextureEvent(Event* event);
    void applyVisibility();

    VertexAttributeArray* directions;
    Vec3 sunDirection{0.0f, 1.0f, 0.0f};
    Layer* fogLayer = nullptr;
    // The same object, kept to ask whether it still lives without calling it.
    DisplayObject* fogNode = nullptr;
    std::string skyTextureName;
    TextureData* skyTexture;
};
