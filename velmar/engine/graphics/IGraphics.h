#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/graphics/ShaderFeatureKey.h"
#include "velmar/engine/math/Matrix3.h"
#include "velmar/engine/math/Matrix4.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/math/Vec4.h"
#include "velmar/io/images/TextureUserRecord.h"

class DisplayObject;
class FrameBuffer;
class GL2ESGraphicsDriver;
class GraphicsOption;
class Layer2D;
class Layer3D;
class RenderData;
class RenderPass;
class RenderPassDeferredLighting;
class RenderPassOp;
class RenderPassShadowMap;
class RenderQueue;
class RenderQueueUnorderedBatch;
class RenderState;
class Shader;
class ShaderCamera;
class ShaderLight;
class ShaderUniformBinding;
class TextureData;
class VertexArrayBinding;
class VertexAttributeArray;
class VolumetricShadowsRenderTarget;
struct TextureIds;

// The per-frame renderer switches that scene nodes read.
struct RenderFlags {
    uint8_t enabled = 1;
    uint8_t perPixelLighting = 1;  // 0 with the "lighting" option low
    uint8_t thirdFlag = 1;
    uint8_t fogOn = 0;
    uint8_t ambientOcclusion = 1;
    // Meshes that carry a light value per vertex send it (attribute slot 8).
    uint8_t vertexLight = 1;
    int32_t reflectionsLevel = 2;  // 0 off, 1 low, 2 high
    float resolutionScale = 1.0f;
};

// A GL name list that any thread may append to while the render thread
// deletes what it holds once per frame. Appending waits while a flush of
// the same list runs.
struct DeletionList {
    std::mutex mutex;
    bool busy = false;
    std::vector<uint32_t> names;
};

// The render pass operations waiting for deletion, linked through the operations.
struct RenderPassOpDeletionList {
    std::mutex mutex;
    bool busy = false;
    RenderPassOp* head = nullptr;
    RenderPassOp* tail = nullptr;
    int32_t count = 0;
};

// A screenshot asked for the next 3-D layer draw, and its pixels once captured.
struct ScreenshotRequest {
    uint8_t requested = 0;
    int32_t captureWidth = 0;
    int32_t captureHeight = 0;
    int32_t outputWidth = 0;
    int32_t outputHeight = 0;
    uint8_t* pixels = nullptr;  // outputWidth x outputHeight RGBA
    bool deliveryScheduled = false;
};

// The device-independent face of the renderer; exactly one instance exists
// (the graphics object), a Graphics20. It holds the global state behind the
// shader uniforms, the bound framebuffers, the current camera, layer and
// program, and the deferred deletions of GL objects.
class IGraphics : public EventDispatcher {
public:
    // Graphics events, dispatched on the graphics object.
    static constexpr int32_t kShadowTexturesChangedEvent = 0;
    static constexpr int32_t kReflectionsChangedEvent = 1;
    static constexpr int32_t kShadowSettingsChangedEvent = 2;
    static constexpr int32_t kShadowsRebuiltEvent = 3;
    static constexpr int32_t kFogToggledEvent = 4;
    static constexpr int32_t kResolutionScaleChangedEvent = 5;
    static constexpr int32_t kLightingQualityChangedEvent = 6;
    static constexpr int32_t kAmbientOcclusionChangedEvent = 7;
    // The screenshot event on the graphics module's dispatcher.
    static constexpr int32_t kScreenshotEvent = 3;

    static constexpr int kMaxLights = 8;
    static constexpr int kShadowMapQueueCount = 4;

    // Matrix modes of the uniform computation.
    static constexpr int32_t kScreenSpaceMatrices = 0;
    static constexpr int32_t kCameraMatrices = 1;
    static constexpr int32_t kModelMatrices = 2;
    static constexpr int32_t kLightMatrices = 3;

    IGraphics();
    ~IGraphics() override;

    virtual void init();
    // The render passes, then the graphics options, applied once.
    virtual void setupOptions();
    virtual void releaseGLResources(Event* event = nullptr);
    virtual void destroyShadowQueues(Event* event = nullptr);

    // ---- graphics options ----
    virtual void showAllOptions();
    // The options whose key contains "shadow".
    virtual void showShadowOptions();
    virtual void hideAllOptions();
    virtual void hideShadowOptions();
    virtual void showOption(const std::string& key);
    virtual void hideOption(const std::string& key);
    virtual GraphicsOption* getOption(const std::string& key);
    // The existing option of the key, or a new one.
    virtual GraphicsOption* addOption(const std::string& key, const std::string& title);
    // Selects the default choice again.
    virtual void applyOptionValue(const std::string& key);
    // Nothing is applied until applyOptions.
    virtual void setOptionValue(const std::string& key, const std::string& value);
    virtual void saveOptionValue(const std::string& key, const std::string& value);
    // Turns every changed selection into renderer settings, in key order.
    virtual void applyOptions();
    // The visible options by title.
    virtual std::map<std::string, GraphicsOption*> getOptions();

    virtual void setReflectionMap(const std::string& textureName);
    virtual void setClearColor(float r, float g, float b, float a);

    virtual void setAspectLimits(float minimum, float maximum) = 0;
    virtual void clearAspectLimits() = 0;
    virtual bool hasPendingResize() = 0;
    virtual void setPendingSize(int width, int height) = 0;
    virtual void applyPendingResize() = 0;
    virtual void requestScreenshot(int outputWidth, int outputHeight, float regionX, float regionY, float regionWidth,
                                   float regionHeight);
    virtual void dispatchScreenshot(Event* event = nullptr);

    virtual void raiseStateFlag();
    virtual void clearStateFlag();
    virtual void invalidateShadows();
    virtual void setShadowMode(int mode);

    virtual uint32_t genTexture() = 0;
    virtual void setTextureClamp();
    virtual void setTextureRepeat();
    virtual void deleteTextureLater(uint32_t name);

    virtual void setAmbientLight(float r, float g, float b);
    virtual void clearLights();
    virtual void addLight(ShaderLight* light, bool perPixel) = 0;
    virtual void setFogLinear(uint32_t rgb, float start, float end);
    virtual void setFogExponential(uint32_t rgb, bool squared, float density);
    virtual void disableFog();
    virtual bool isFogEnabled();
    virtual void setGlobalColor(int r, int g, int b, float alpha);
    virtual void setGlobalColorPacked(uint32_t rgba);
    virtual void setLightMapModifier(float x);

    virtual void printInfo() = 0;
    virtual void update();
    virtual void setCurrentLayer3D(Layer3D* layer);
    virtual void setCurrentLayer2D(Layer2D* layer);
    virtual void setCamera(ShaderCamera* camera);

    virtual void deleteVertexArrayLater(uint32_t name);
    virtual uint32_t genBuffer() = 0;
    virtual void deleteBufferLater(uint32_t name);

    virtual void useProgram(Shader* program) = 0;
    virtual void pushShader(Shader* program);
    virtual void popShader();
    virtual void warmUpShader(const std::string& shaderName, ShaderFeatureKey key) = 0;
    virtual void addShaderToWarmUp(const std::string& shaderName, ShaderFeatureKey key);
    virtual void warmUpShaders();
    virtual void warmUpShadersPart(int step);
    virtual ShaderUniformBinding* createUniformBinding(int uniformId) = 0;

    virtual void drawElements(RenderData* data, uint32_t mode, int count, uint32_t indexType, int useIndexBuffer,
                              const void* indices, int vertexCount) = 0;
    virtual void drawVertexArray(RenderData* data) = 0;
    // The GL implementation writes through the queue's batch cursors; a front
    // without GL has nothing to batch.
    virtual void batchGeometry(const uint16_t* indices, int triangleCount, VertexAttributeArray* const* streams,
                               int streamCount, RenderQueue* queue, RenderData* data, bool mirrored, float blend);
    virtual bool applyRenderState(RenderState* state, RenderData* data) = 0;
    // True when the mask went into the stencil buffer, false when a scissor box serves.
    virtual bool applyClipMask(DisplayObject* mask);
    virtual void drawScreenQuad(Shader* program, bool withTexCoords, float depth);
    // The pass loop of a frame, through the passes and their frame buffers.
    virtual void renderPasses();
    virtual void clearShadowQueues();
    virtual void updateUniforms();

    virtual void bindRenderbuffer(uint32_t name) = 0;
    virtual FrameBuffer* getDefaultFramebuffer();
    virtual FrameBuffer* getViewFramebuffer();
    virtual FrameBuffer* getDrawFramebuffer();
    virtual FrameBuffer* getReadFramebuffer();
    virtual void createViewFramebuffer(uint32_t glName) = 0;
    virtual void destroyViewFramebuffer() = 0;
    virtual bool bindDrawFramebuffer(FrameBuffer* framebuffer) = 0;
    virtual bool bindReadFramebuffer(FrameBuffer* framebuffer) = 0;
    virtual bool bindFramebuffer(FrameBuffer* framebuffer) = 0;

    // A clip rectangle in virtual units to a pixel scissor box inside the
    // viewport; width 65535 means nothing is visible.
    virtual void toScissorRect(const float rect[4], int16_t& x, int16_t& y, uint16_t& width, uint16_t& height);
    // The depth texture of the shadow-map pass's target; none without that pass.
    virtual const TextureIds* getShadowMapTexture();
    virtual const RenderFlags* getRenderFlags();
    virtual void flushDeletions() = 0;
    // An operation already in the list stays where it is.
    virtual void deleteRenderPassOpLater(RenderPassOp* op);
    // Replaces the main pass with a deferred lighting pass once; none on a
    // context older than ES 3.0 or without packed depth-stencil.
    virtual RenderPassDeferredLighting* enableDeferredLighting();
    // The main pass once deferred lighting is on, else none.
    virtual RenderPassDeferredLighting* getDeferredLightingPass();

    // ---- not virtual ----
    RenderQueueUnorderedBatch* getShadowMapQueue(int index) const;
    RenderPassShadowMap* getShadowMapPass() const { return shadowMapPass; }
    // The shadow-volume target of shadow mode 1; none before setupOptions.
    VolumetricShadowsRenderTarget* getShadowRenderTarget() const { return shadowRenderTarget; }
    RenderPass* getMainPass() const;
    RenderPass* getPass2D() const { return pass2D; }
    const std::map<std::string, GraphicsOption*>& getAllOptions() const { return options; }
    const RenderPassOpDeletionList& getRenderPassOpDeletions() const { return renderPassOpDeletions; }
    // A framebuffer that dies is forgotten wherever the front holds it.
    void forgetFramebuffer(FrameBuffer* framebuffer);
    // A program whose GL object went is no longer the cached current one.
    void forgetProgram(Shader* program);
    void setCascadeShadowData(int cascade, const Matrix4& matrix, Vec3 a, Vec3 b);

    // Matrix state for the uniforms (computed lazily, once per model matrix).
    void useScreenSpaceMatrices();
    void useCameraMatrices();
    void useModelMatrix(const Matrix4* model);
    // The light mode of a shadow pass: the model matrix stays combined with it.
    void useLightMatrices(const Matrix4& lightViewProjection);
    // A new model matrix in whatever mode is current (the light mode keeps).
    void setModelMatrixKeepingMode(const Matrix4* model);
    const Matrix4* getWorldToLocalMatrix();
    const Matrix4* getModelViewMatrix();
    void setOverlayColor(uint32_t rgba);
    // A captured screenshot (malloc'ed, outputWidth x outputHeight RGBA) is
    // kept until global event 14 delivers it.
    void storeScreenshotPixels(uint8_t* pixels);

    Shader* getCurrentProgram() const { return currentProgram; }
    RenderQueue* getCurrentRenderQueue() const { return currentRenderQueue; }
    void setCurrentRenderQueue(RenderQueue* queue) { currentRenderQueue = queue; }
    ShaderCamera* getCamera() const { return camera; }
    Layer3D* getCurrentLayer3D() const { return currentLayer3D; }
    Layer2D* getCurrentLayer2D() const { return currentLayer2D; }
    RenderData* getDirectDrawData() const { return directDrawData; }
    VertexArrayBinding* getOwnVertexArrayBinding() const { return ownVertexArrayBinding; }
    ScreenshotRequest& getScreenshotRequest() { return screenshot; }
    const std::string& getReflectionMapName() const { return reflectionMapName; }
    // None once the texture itself is gone (the texture clears the record).
    TextureData* getReflectionTexture() const { return reflectionUser.texture; }
    const std::vector<std::pair<std::string, ShaderFeatureKey>>& getWarmUpList() const { return warmUpList; }
    int32_t getMatrixMode() const { return matrixMode; }
    const Matrix4* getModelMatrix() const { return modelMatrix; }

    // ---- settings and capabilities ----
    int32_t shadowMode = 0;  // 0 off, 1 shadow volumes, 2 shadow map
    float shadowStrength = 0.3f;  // how dark shadows are, 0..1 (the profile's shadow quality)
    uint8_t lightingQualityLow = 0;
    // The driver takes normal-map mixes; models put them into their states only then.
    uint8_t supportsNormalMapMixes = 0;
    // Shadow volumes only for the models named in shadowVolumeModelNames.
    uint8_t shadowVolumesListedOnly = 0;
    uint8_t noNormalMaps = 0;
    uint8_t noReflectionMaps = 0;
    uint8_t noSpecularity = 0;
    struct CustomUniformSet {
        float value1 = 0.0f;
        Vec2 value2;
        Vec3 value3;
        Vec4 value4;
    };
    CustomUniformSet customUniforms[5];
    float cubeMapOffsetY = 0.0f;
    Vec2 pixelDims;
    Vec2 halfPixelDims;
    Vec4 blurWeights[3];
    Vec4 blurOffsets[3];
    float bloomStrength = 0.0f;
    Vec2 dofFocus;
    Vec2 cameraDepthProjParams;
    Vec2 depthNonPerspectiveClipSpaceToNormalizedLinearParams;
    Vec2 depthNormalizedLinearToActualParams;
    uint8_t reservedFlag = 0;
    float globalSpecularIntensity = 1.0f;
    float glossMultiplier = 1.0f;
    float glossAddend = 0.0f;
    uint8_t fogDirty = 0;

    int32_t lightCount = 0;
    Matrix3 lightColors[kMaxLights];
    Matrix4 lightParams[kMaxLights];
    Matrix3 pixelLightColors;
    Matrix4 pixelLightParams;
    Vec3 ambientColor{0.2f, 0.2f, 0.2f};
    Vec4 fogColor{0.0f, 0.0f, 0.0f, 1.0f};
    Vec3 fogParams;
    Vec2 tiling[5] = {{1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 1.0f}};
    float pointSize = 1.0f;
    Vec4 globalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Vec4 colorOverlay;
    Vec3 uniformLocalNormal;
    Vec3 uniformWorldNormal;
    // The single light of a deferred light pass.
    Vec3 dirToLight;
    Vec3 lightColor;
    Vec3 lightStrength;
    Vec2 lightFadeParams;
    Vec4 lightSpotParams;
    float lightFalloffExponent = 0.0f;
    float shadowMapBias = 0.0004f;
    int32_t forcedShadowCascade = 0;  // 0: the cascade of the shader key

    uint8_t volumeShadowSubmission = 1;
    uint8_t cascadedShadowMaps = 0;
    int32_t shadowMapSize = 1024;
    uint8_t trapezoidProjection = 1;
    uint8_t shadowMapBlur1 = 0;
    uint8_t shadowMapBlur2 = 0;
    float shadowTargetScale = 0.2f;

    uint8_t supportsTwoChannelTextures = 0;
    uint8_t supportsShadowSamplers = 0;
    uint8_t supportsShaderTextureLod = 0;
    uint8_t hasStencilBits = 0;
    uint8_t supportsDepthTextures = 0;
    uint8_t supportsPackedDepthStencil = 0;
    uint8_t hasMoreThanEightTextureUnits = 0;
    int32_t textureUnitCount = 8;

    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float accumulatedTime = 0.0f;
    std::string glVersion;
    std::string glVendor;
    std::string glRenderer;
    Vec2 lightMapModifier;
    Vec2 windowToNormalized;

    Matrix4 cascadeMatrices[4];
    Vec3 cascadeProjection1[4];
    Vec3 cascadeProjection2[4];
    Matrix4 lightViewProjection;

protected:
    // Waits while the list is being flushed, then appends.
    static void appendToDeletionList(DeletionList& list, uint32_t name);
    // Every pass of the list, and the operations queued for deletion; the
    // implementation calls it while its driver still exists.
    void destroyPasses();
    void deleteShadowMapQueues();
    void deleteQueuedRenderPassOps();
    // Display nodes refresh their fog, then graphics event 4.
    void notifyFogToggled();
    void declareOptions();
    void applyOptionByKey(const std::string& key, const std::string& value);
    // Leaves the texture's users and gives the counted use back.
    void releaseReflectionTexture();

    std::string reflectionMapName;
    // The counted use of the reflection texture, entered in its users.
    TextureUserRecord reflectionUser;
    std::vector<std::pair<std::string, ShaderFeatureKey>> warmUpList;
    std::map<std::string, GraphicsOption*> options;
    RenderPassShadowMap* shadowMapPass = nullptr;
    VolumetricShadowsRenderTarget* shadowRenderTarget = nullptr;
    RenderPass* pass2D = nullptr;
    RenderQueueUnorderedBatch* shadowMapQueues[kShadowMapQueueCount] = {};

    FrameBuffer* defaultFramebuffer = nullptr;
    FrameBuffer* viewFramebuffer = nullptr;
    FrameBuffer* readFramebuffer = nullptr;
    FrameBuffer* drawFramebuffer = nullptr;

    Shader* currentProgram = nullptr;
    Shader* pushedProgram = nullptr;
    Layer3D* currentLayer3D = nullptr;
    Layer2D* currentLayer2D = nullptr;
    RenderQueue* currentRenderQueue = nullptr;
    ShaderCamera* camera = nullptr;

    ScreenshotRequest screenshot;
    RenderFlags renderFlags;

    DeletionList textureDeletions;
    DeletionList bufferDeletions;
    DeletionList vertexArrayDeletions;
    RenderPassOpDeletionList renderPassOpDeletions;

    VertexArrayBinding* ownVertexArrayBinding = nullptr;
    RenderData* directDrawData = nullptr;

    // Matrix state of the uniform computation.
    Matrix4 identity;
    const Matrix4* modelMatrix = nullptr;
    Matrix4 modelViewMatrix;
    Matrix4 worldToLocalMatrix;
    bool modelViewComputed = false;
    bool worldToLocalComputed = false;
    int32_t matrixMode = kModelMatrices;

    float lastSpecularIntensity = -1.0f;
    float lastGlossMultiplier = 1.0f;
    float lastGlossAddend = 0.0f;
    uint8_t shadowsInvalid = 0;
};

// ---- module level ----
extern IGraphics* graphics;
extern GL2ESGraphicsDriver* graphicsDriver;
// 30 or 20, set by the platform view when it makes the context; 0 until then.
extern int32_t glContextVersion;
// 1 once deferred lighting is on; it arrives with its pass operation.
extern int32_t deferredLightingSwitch;
// The text saveOptionValue hands on: "config|" key "|" value.
std::string makeOptionConfigKey(const std::string& key, const std::string& value);
// Drawn frames; wraps from 4294967294 to 0, so it never holds the "never" stamp.
extern uint32_t frameCounter;
constexpr uint32_t kNeverFrame = 4294967295u;
// Screenshots are delivered here.
EventDispatcher& getGraphicsModuleDispatcher();

// Makes the graphics object for the known context version and starts it.
void createGraphics();
void destroyGraphics();

// Whether name followed by one blank occurs in the extension string (read
// once per graphics object).
bool hasGLExtension(const std::string& name);
// Replaces the kept extension string (the graphics object reads it anew).
void setGLExtensionsString(const std::string& extensions);

// The platform's callbacks: make the context current on this thread; give
// the bound renderbuffer the view's drawable storage (true) or take it away.
using ContextCallback = void (*)(void* data);
using DrawableStorageCallback = bool (*)(void* data, bool allocate);
void setContextCallbacks(ContextCallback callback, void* data);
void setDrawableStorageCallbacks(DrawableStorageCallback callback, void* data);
void makeContextCurrent();
bool callDrawableStorage(bool allocate);
