#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/ReferenceBase.h"
#include "velmar/engine/graphics/ShaderFeatureKey.h"
#include "velmar/engine/graphics/ShaderLight.h"
#include "velmar/engine/math/Matrix3.h"
#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec3.h"

class DisplayObject;
class Layer;
struct TextureIds;

enum LightType : int32_t {
    kLightDirectional = 0,
    kLightPoint = 1,
    kLightSpot = 2,
    kLightDirectionalField = 3,
};

// A light source of a layer. Every light takes an id in the process-wide
// light table (the ShaderLight table the renderer reads): the lowest free one
// of 1-253, or the shared 254 when those are taken, which the forward
// shaders never use.
class Light : public EventDispatcher, public ShaderLight {
public:
    static constexpr int32_t kSharedId = 254;
    static constexpr int32_t kLastOwnId = 253;

    explicit Light(LightType type);
    ~Light() override;

    // A light in a layer leaves it and is deleted at once.
    void release(int flags) override;
    std::string toString() const override;
    void applyData(Data* data) override;

    virtual void fadeIn(float duration, float delay);
    virtual void fadeOut(bool removeAfterwards, float duration, float delay);
    virtual void removeAfter(float seconds);
    virtual void remove();
    virtual void attachTo(DisplayObject* node, bool releaseWithNode, float offsetX, float offsetY, float offsetZ);
    virtual void attachToPart(DisplayObject* node, const std::string& pointName, bool releaseWithNode, float offsetX,
                              float offsetY, float offsetZ);
    virtual void updateAttachedPosition(Event* event);
    // Only shadow casters need these, and no light casts shadows.
    virtual void updateShadowCascades();
    virtual bool isInShadowCascade();

    void setLayer(Layer* newLayer) { layer = newLayer; }
    Layer* getLayer() const { return layer; }
    void enable() { enabled = true; }
    void disable() { enabled = false; }
    bool isEnabled() const { return enabled; }
    void setLightType(LightType type);
    void setColor(uint8_t red, uint8_t green, uint8_t blue);
    int32_t getId() const { return lightId; }
    // Back to the state of a light outside any layer.
    void reset();

    // The per-frame step; false when the light is unusable this frame.
    bool update();
    // Whether the light reaches a sphere; leaves the two ranking values.
    bool affectsPoint(const Vec3& point, float radius, float cameraDistance);
    static Light* findShadowLight();

    void computeShaderParameters() override;
    void computeViewSpaceParameters(const ShaderCamera* camera, float scale) override;
    void computeCameraSpaceParameters(const ShaderCamera* camera) override;

    void updateTypeKey();

    // Adds this light's contribution over the G-buffer: point and spot lights
    // mark their volume in the stencil first, then a full-screen grid is lit.
    // The shader samples gbuffer0 as textureNormalMap (packed normal and
    // gloss), gbuffer1 as textureSpecularMap, gbuffer2 as textureDiffuse
    // (colour and specular strength) and the extra texture as
    // textureDepthMap (the G-buffer's depth).
    void renderDeferredLight(const TextureIds* gbuffer0, const TextureIds* gbuffer1, const TextureIds* gbuffer2,
                             const TextureIds* extraTexture, const ShaderFeatureKey& passKey, bool includeAmbient,
                             bool framebufferFetch, bool packedFramebufferFetch);
    // Marks the light volume in the stencil; false for lights without one.
    bool drawStencilVolume(const ShaderFeatureKey& key);
    void buildSphereVolume();
    void buildConeVolume();

    // Used by lights without a shader name of their own when not empty.
    static std::string defaultDeferredShaderName;

    // The full-screen grid the deferred light shader runs over: 3 x 3
    // vertices row by row from the top left, on the far plane.
    static constexpr float kGridPositions[27] = {-1.0f, 1.0f,  1.0f, 0.0f, 1.0f,  1.0f, 1.0f, 1.0f,  1.0f,
                                                 -1.0f, 0.0f,  1.0f, 0.0f, 0.0f,  1.0f, 1.0f, 0.0f,  1.0f,
                                                 -1.0f, -1.0f, 1.0f, 0.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f};
    static constexpr float kGridTexCoords[18] = {0.0f, 1.0f,  0.5f, 1.0f,  1.0f, 1.0f, 0.0f, 0.5f, 0.5f,
                                                 0.5f, 1.0f,  0.5f, 0.0f,  0.0f, 0.5f, 0.0f, 1.0f, 0.0f};
    static constexpr uint16_t kGridIndices[24] = {0, 3, 4, 4, 1, 0, 1, 4, 5, 5, 2, 1,
                                                  3, 6, 7, 7, 4, 3, 4, 7, 8, 8, 5, 4};

    static Light* getLight(int32_t id);

    // ---- data ----
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rotationX = 0.0f, rotationY = 0.0f;
    int32_t priority = 0;
    uint32_t categories = 1;
    uint32_t perPixelCategories = 0;
    // Links of the node's light ranking and of the layer's active lights.
    Light* rankPrevious = nullptr;
    Light* rankNext = nullptr;
    Light* activeNext = nullptr;
    bool activeLinked = false;
    bool strictRange = false;
    uint8_t colorR = 255, colorG = 255, colorB = 255;
    float intensity = 1.0f;
    float ambientFraction = 0.2f;
    float diffuseFactor = 1.0f;
    float specularFactor = 1.0f;
    float fadeStart = 100.0f;
    float fadeEnd = 200.0f;
    float shadowColorR = 0.0f, shadowColorG = 0.0f, shadowColorB = 0.0f;
    float width = 0.0f;  // half extent of a directional field across its direction
    float directionX = 0.0f, directionY = 1.0f, directionZ = 0.0f;
    float spotInnerAngle = 20.0f;
    float spotOuterAngle = 21.0f;
    float attachOffsetX = 0.0f, attachOffsetY = 0.0f, attachOffsetZ = 0.0f;
    std::string attachPointName;
    ReferenceBase attachedNode;
    bool releaseWithNode = true;
    ShaderFeatureKey deferredKey = ShaderFeatureKey::ofKind(5);
    std::string shaderName;
    bool blinnPhong = true;
    bool lightBounce = false;
    bool skyLightFactor = false;
    bool specularity = true;
    float falloffExponent = 1.0f;
    float shadowBias = 0.0004f;
    float rankFacing = 0.0f;
    float rankDistance = 0.0f;
    Matrix3 fieldRotation;
    bool prefersPerPixel = false;
    // Flicker.
    int32_t flickerCounter = 0;
    int32_t flickerPhaseLength = 0;
    int32_t flickerPhase = 0;  // 0 waiting, 1 preparing, 2 flickering
    std::vector<int32_t> darkFrames;
    bool darkNow = false;
    float darkFadeStart = 0.0f;
    float darkFadeEnd = 100.0f;
    int32_t flickerLengthMin = 0, flickerLengthMax = 0;
    int32_t darkCountMin = 0, darkCountMax = 0;
    int32_t waitLengthMin = 0, waitLengthMax = 0;
    float turnSpeedX = 0.0f;
    float turnSpeedY = 0.0f;
    int32_t animationMode = 0;  // 0 none, 1 flicker, 2 turn
    // The deferred light volume, built by the deferred light pass.
    std::vector<uint16_t> volumeIndices;
    std::vector<float> volumeVertices;
    int32_t volumeTriangleCount = 0;
    int32_t volumeVertexCount = 0;
    Matrix4 volumeModelMatrix;

private:
    void fillParameters(const Vec3& pos, const Vec3& dir, const Vec3& fieldRow, float distanceScale);
    // Position, direction and the field's third row, in the camera's view space when there is a camera.
    void vectorsSeenFrom(const ShaderCamera* camera, Vec3& pos, Vec3& dir, Vec3& row) const;
    void listenForAttachment();

    int32_t lightId = 0;
    Layer* layer = nullptr;
    bool enabled = false;
    bool attachmentListening = false;
};
