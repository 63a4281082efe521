#pragma once

#include <cstdint>

#include "velmar/engine/graphics/ShaderFeatureKey.h"
#include "velmar/engine/math/Vec2.h"

class RenderData;
class Shader;
class ShaderStateController;
struct TextureIds;

// The material and fixed-function state of one draw: shader feature bits,
// texture slots, colours, lights and the draw flags that become culling,
// depth, blending and line state. Every setter acts only on a change and
// tells the shader-type controller, which keeps the key part current; the
// program for the key is looked up again lazily.
class RenderState {
public:
    // Feature bits.
    static constexpr int kFeatureTexture = 0;
    static constexpr int kFeatureMixTiling = 1;
    static constexpr int kFeatureColor = 2;
    static constexpr int kFeatureColorOverlay = 3;
    static constexpr int kFeatureVertexColors = 4;
    static constexpr int kFeatureVertexColorAlpha = 5;
    static constexpr int kFeatureLightMap = 6;
    static constexpr int kFeatureNormalMap = 7;
    static constexpr int kFeatureSpecularMap = 8;
    static constexpr int kFeatureGlossMap = 9;
    static constexpr int kFeatureReflectionMap = 10;
    static constexpr int kFeatureSpecularity = 11;
    static constexpr int kFeatureLighting = 12;
    static constexpr int kFeatureFog = 13;
    static constexpr int kFeatureAlphaTexture = 14;
    static constexpr int kFeatureAlphaOnlyTexture = 15;
    static constexpr int kFeatureSkipTransform = 16;
    static constexpr int kFeatureBlackAndWhite = 17;
    static constexpr int kFeatureShadowReceiving = 20;
    static constexpr int kFeatureCullBackFaces = 21;
    static constexpr int kFeatureCullBackFacesWhenOpaque = 22;
    static constexpr int kFeatureCubeOffsetY = 23;
    static constexpr int kFeatureGlossAdd = 24;
    static constexpr int kFeatureGlossMultiply = 25;
    static constexpr int kFeatureUniformNormal = 26;
    static constexpr int kFeatureCustomState1 = 27;
    static constexpr int kFeaturePerPixel = 31;
    static constexpr int kFeatureForcePerPixel = 32;

    // Draw flags.
    static constexpr uint16_t kDrawCullBack = 1u << 0;
    static constexpr uint16_t kDrawCullFront = 1u << 1;
    static constexpr uint16_t kDrawTranslucent = 1u << 2;
    static constexpr uint16_t kDrawNoDepthWrite = 1u << 3;
    static constexpr uint16_t kDrawNoDepthTest = 1u << 4;
    static constexpr uint16_t kDrawCameraSpace = 1u << 5;
    static constexpr uint16_t kDrawLines = 1u << 6;
    static constexpr uint16_t kDrawAdditive = 1u << 7;
    static constexpr uint16_t kDrawReverseSubtract = 1u << 8;
    static constexpr uint16_t kDrawDiscreteAlpha = 1u << 9;
    static constexpr uint16_t kDrawDepthGreater = 1u << 10;
    static constexpr uint16_t kDrawDepthLessEqual = 1u << 11;

    // Flags byte.
    static constexpr uint8_t kNeverBatch = 1u << 0;
    static constexpr uint8_t kTooLargeToBatch = 1u << 1;

    static constexpr int kTextureSlotCount = 19;
    static constexpr int kUnitCount = 16;
    static constexpr int kLightSlotCount = 8;
    static constexpr int kAlphaTextureSlot = 12;
    static constexpr uint32_t kCubeMapNameBit = 0x80000000u;

    RenderState();
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;

    void reset();
    void copyFrom(const RenderState& other);

    // ---- shader selection ----
    void setShaderType(Shader* base, ShaderStateController* newController, ShaderFeatureKey extra);
    void refreshShaderKey();
    // False when a program is cached; else chooses and caches one (true).
    bool getShaderProgram();
    Shader* getCustomShaderProgram();

    // ---- setters ----
    void setTextureEnabled(bool on);
    void setVertexColorsEnabled(bool on);
    void setVertexColorAlpha(bool on);
    void setLightMapEnabled(bool on);
    void setNormalMapEnabled(bool on);
    void setSpecularMapEnabled(bool on);
    void setGlossMapEnabled(bool on);
    void setReflectionMapEnabled(bool on);
    void setSpecularityEnabled(bool on);
    void setLightingEnabled(bool on);
    void setFogEnabled(bool on);
    void setUseAlphaTexture(bool on);
    void setTextureIsAlphaOnly(bool on);
    void setSkipTransform(bool on);
    void setShadowReceiving(bool on);
    void setCubeOffsetY(bool on);
    void setGlossAdd(bool on);
    void setGlossMultiply(bool on);
    void setUniformNormal(bool on);
    void setCustomState1(bool on);
    void setCullBackFaces(bool on);
    void setCullBackFacesWhenOpaque(bool on);
    void setColor(int32_t rgba);
    void setColorOverlay(bool on, int32_t value);
    void setDiffuseMixes(uint8_t count, bool varyingTiling);
    void setNormalMapMixes(uint8_t count);
    void setSpecularIntensity(float intensity);
    void setDrawAsLines(bool on);
    void setTexture(int slot, const TextureIds* record);
    // The diffuse texture's own alpha may blend: a textured state whose
    // texture is not discrete-alpha counts as translucent.
    void setAllowAlphaBlending(bool on);
    // Translucent whatever the texture and colours say.
    void setForceBlending(bool on);
    bool allowsAlphaBlending() const { return allowAlphaBlending; }
    bool forcesBlending() const { return forceBlending; }

    // ---- lights ----
    void clearLights();
    void addLight(uint8_t lightId);
    void setPixelLight(uint8_t lightId);
    void moveLightToFront(int n);
    void refreshLightKey();

    // Resolves the sampler unit that reads this slot for the cached program.
    void resolveTextureUnit(int slot);
    void updateTranslucency();
    void updateDiscreteAlphaQueueFlag();
    void updateUnlitQueueFlag();

    bool hasFeature(int bit) const { return ((features >> bit) & 1) != 0; }
    void setFeatureBit(int bit, bool on);
    bool hasDrawFlag(uint16_t flag) const { return (drawFlags & flag) != 0; }
    void setDrawFlag(uint16_t flag, bool on) { drawFlags = on ? (drawFlags | flag) : (drawFlags & ~flag); }
    // A slot that holds neither none nor the shared empty record.
    bool isTextureSet(int slot) const;
    const TextureIds* getTexture(int slot) const { return slot >= 0 && slot < kTextureSlotCount ? textures[slot] : nullptr; }
    // Written by the controller only (the separate alpha texture slot).
    void setTextureSlotDirect(int slot, const TextureIds* record);

    Shader* getProgram() const { return cachedProgram; }
    void clearCachedProgram() { cachedProgram = nullptr; }
    Shader* getBaseShader() const { return baseShader; }
    ShaderStateController* getController() const { return controller; }
    const ShaderFeatureKey& getExtraKey() const { return extraKey; }
    RenderData* getOwner() const { return owner; }
    void setOwner(RenderData* data) { owner = data; }

    // The shared empty texture record, which counts as no texture.
    static const TextureIds* emptyRecord();

    // ---- data ----
    uint8_t flags = 0;
    int16_t clipX = 0;
    int16_t clipY = 0;
    uint16_t clipWidth = 0;
    uint16_t clipHeight = 0;
    uint16_t programId = 0;
    uint8_t perPixelLight = 0;
    uint8_t occluderTag = 0;
    uint8_t specularIntensity10 = 10;
    uint8_t lineWidth10 = 0;
    // The gloss value, glossiness x 100: the draw's glossiness is the
    // graphics-wide gloss scaled by it (so 100 is 1.0). Wider than a byte
    // because materials and primitives give glossiness above 2.55.
    int16_t effectPercentage = 100;
    uint32_t textureNames[kUnitCount] = {};
    uint8_t lightSlots[kLightSlotCount] = {};
    uint16_t drawFlags = 0;
    int32_t colorOverlayValue = 0;
    uint8_t diffuseMixCount = 0;
    uint8_t normalMapMixCount = 0;
    int32_t color = -1;
    Vec2 tiling[5];
    uint64_t features = 0;  // 40 bits
    ShaderFeatureKey keyPart;
    // The final key with the lights; word 0 all ones while unset.
    ShaderFeatureKey lightKey = ShaderFeatureKey::allOnes();

private:
    // The boolean-setter protocol for one feature bit.
    void changeFeature(int bit, bool on, void (ShaderStateController::*notify)(RenderState&));
    void recomputePerPixelBit();
    void recomputeCullBack();
    void resolveAllUnits(const int8_t* table);
    uint32_t resolvedName(int slot) const;

    const TextureIds* textures[kTextureSlotCount] = {};
    RenderData* owner = nullptr;
    ShaderStateController* controller = nullptr;
    Shader* cachedProgram = nullptr;
    Shader* baseShader = nullptr;
    uint64_t cachedSamplerMap[2] = {~0ull, ~0ull};
    int32_t shaderKind = 0;
    ShaderFeatureKey extraKey;
    ShaderFeatureKey customKeyCache = ShaderFeatureKey::allOnes();
    Shader* customProgram = nullptr;
    bool allowAlphaBlending = false;
    bool forceBlending = false;
};
