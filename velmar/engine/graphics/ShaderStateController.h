/*
 * Declares the events through which a render state reports a change and has its shader key
 * adjusted. Implementations receive the state by reference and write the result into it, so a
 * caller reports a change after making it, not before. rebuildKey derives the key afresh, the
 * change handlers patch parts of it, and getKey gives the variant to draw with.
 */
#pragma once

#include "velmar/engine/graphics/ShaderFeatureKey.h"

class RenderState;

// Turns a render state's feature bits, textures and lights into the key of
// its shader variant, updating the state's stored key in place on every
// change. The objects hold no per-state data and are shared.
class ShaderStateController {
public:
    virtual ~ShaderStateController();

    // ShaderTypeMega prefers the light-adjusted key here, so report light changes before asking
    // for it.
    virtual ShaderFeatureKey getKey(RenderState& state) = 0;
    virtual void onCustomState1Changed(RenderState& state) = 0;
    virtual void onCustomState2Changed(RenderState& state) = 0;
    virtual void onCustomState3Changed(RenderState& state) = 0;
    virtual void onCustomState4Changed(RenderState& state) = 0;
    // Starts from an empty key, whereas the handlers below patch the stored one.
    virtual void rebuildKey(RenderState& state) = 0;
    virtual void onDiffuseTextureChanged(RenderState& state) = 0;
    // Does nothing in ShaderTypeMega.
    virtual void reservedHook(RenderState& state) = 0;
    virtual void onMixMaskTextureChanged(RenderState& state) = 0;
    virtual void onNormalMapTextureChanged(RenderState& state) = 0;
    virtual void onSpecularTextureChanged(RenderState& state) = 0;
    virtual void onReflectionTextureChanged(RenderState& state) = 0;
    virtual void onGlossTextureChanged(RenderState& state) = 0;
    virtual void onLightMapTextureChanged(RenderState& state) = 0;
    virtual void onShadowMapTextureChanged(RenderState& state) = 0;
    virtual void onShadowTextureChanged(RenderState& state) = 0;
    virtual void onLightingChanged(RenderState& state) = 0;
    virtual void onVertexColorsChanged(RenderState& state) = 0;
    virtual void onFeature5Changed(RenderState& state) = 0;
    virtual void onTextureEnabledChanged(RenderState& state) = 0;
    virtual void onAlphaTextureChanged(RenderState& state) = 0;
    virtual void onAlphaOnlyTextureChanged(RenderState& state) = 0;
    virtual void onDiffuseMixesChanged(RenderState& state) = 0;
    virtual void onNormalMapMixesChanged(RenderState& state) = 0;
    virtual void onNormalMapChanged(RenderState& state) = 0;
    virtual void onSpecularMapChanged(RenderState& state) = 0;
    virtual void onSpecularityChanged(RenderState& state) = 0;
    virtual void onSpecularIntensityChanged(RenderState& state) = 0;
    virtual void onReflectionMapChanged(RenderState& state) = 0;
    virtual void onGlossMapChanged(RenderState& state) = 0;
    virtual void onGlossAddChanged(RenderState& state) = 0;
    virtual void onGlossMultiplyChanged(RenderState& state) = 0;
    virtual void onLightMapChanged(RenderState& state) = 0;
    virtual void onColorChanged(RenderState& state) = 0;
    virtual void onShadowReceivingChanged(RenderState& state) = 0;
    virtual void onFogChanged(RenderState& state) = 0;
    // The only event that carries its new value; ShaderTypeMega writes it straight to the key
    // without reading the state's feature.
    virtual void onSkipTransformChanged(RenderState& state, bool on) = 0;
    virtual void onBlackAndWhiteChanged(RenderState& state) = 0;
    virtual void onCubeOffsetYChanged(RenderState& state) = 0;
    virtual void onColorOverlayChanged(RenderState& state) = 0;
    virtual void onUniformNormalChanged(RenderState& state) = 0;
    // In ShaderTypeMega this removes light bits from the base key, while onLightsChanged derives a
    // second key from that base and the light slots.
    virtual void onLightsCleared(RenderState& state) = 0;
    virtual void onLightsChanged(RenderState& state) = 0;
};
