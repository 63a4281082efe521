/*
 * Declares a shader controller whose overrides receive a RenderState by reference: getKey()
 * returns a feature key for it, and the handlers answer changes to single features. Every
 * overridden signature has to stay in step with a virtual method of the base class, because
 * override turns a mismatch into a compile error. runRebuildHandlers() is not virtual here and is
 * protected, so derived controllers can call it but cannot replace it through the base interface.
 * Its flag matters to callers because it changes the order in which the handlers run.
 */
#pragma once

#include "velmar/engine/graphics/ShaderStateController.h"

// The general controller: materials, textures, lights, fog and shadows.
class ShaderTypeMega : public ShaderStateController {
public:
    // The key bits that only lighting sets.
    static const ShaderFeatureKey kLightingMask;

    // The default argument also makes this the default constructor; explicit keeps a plain int
    // from turning into a controller unnoticed.
    explicit ShaderTypeMega(int controllerId = 0);
    // Overrides a virtual base destructor, so deleting a controller through a base pointer runs
    // this one too.
    ~ShaderTypeMega() override;

    int getId() const { return id; }

    ShaderFeatureKey getKey(RenderState& state) override;
    void onCustomState1Changed(RenderState& state) override;
    void onCustomState2Changed(RenderState& state) override;
    void onCustomState3Changed(RenderState& state) override;
    void onCustomState4Changed(RenderState& state) override;
    void rebuildKey(RenderState& state) override;
    void onDiffuseTextureChanged(RenderState& state) override;
    void reservedHook(RenderState& state) override;
    void onMixMaskTextureChanged(RenderState& state) override;
    void onNormalMapTextureChanged(RenderState& state) override;
    void onSpecularTextureChanged(RenderState& state) override;
    void onReflectionTextureChanged(RenderState& state) override;
    void onGlossTextureChanged(RenderState& state) override;
    void onLightMapTextureChanged(RenderState& state) override;
    void onShadowMapTextureChanged(RenderState& state) override;
    void onShadowTextureChanged(RenderState& state) override;
    void onLightingChanged(RenderState& state) override;
    void onVertexColorsChanged(RenderState& state) override;
    void onFeature5Changed(RenderState& state) override;
    void onTextureEnabledChanged(RenderState& state) override;
    void onAlphaTextureChanged(RenderState& state) override;
    void onAlphaOnlyTextureChanged(RenderState& state) override;
    void onDiffuseMixesChanged(RenderState& state) override;
    void onNormalMapMixesChanged(RenderState& state) override;
    void onNormalMapChanged(RenderState& state) override;
    void onSpecularMapChanged(RenderState& state) override;
    void onSpecularityChanged(RenderState& state) override;
    void onSpecularIntensityChanged(RenderState& state) override;
    void onReflectionMapChanged(RenderState& state) override;
    void onGlossMapChanged(RenderState& state) override;
    void onGlossAddChanged(RenderState& state) override;
    void onGlossMultiplyChanged(RenderState& state) override;
    void onLightMapChanged(RenderState& state) override;
    void onColorChanged(RenderState& state) override;
    void onShadowReceivingChanged(RenderState& state) override;
    void onFogChanged(RenderState& state) override;
    // The one handler here that is passed the new setting, in on, next to the state.
    void onSkipTransformChanged(RenderState& state, bool on) override;
    void onBlackAndWhiteChanged(RenderState& state) override;
    void onCubeOffsetYChanged(RenderState& state) override;
    void onColorOverlayChanged(RenderState& state) override;
    void onUniformNormalChanged(RenderState& state) override;
    void onLightsCleared(RenderState& state) override;
    void onLightsChanged(RenderState& state) override;

protected:
    // The handlers a rebuild runs for the set features; skipTransformFirst
    // puts the skip-transform handler before the custom states.
    void runRebuildHandlers(RenderState& state, bool skipTransformFirst);

    // Has no initializer here, so the constructor has to set it before getId() reads it.
    int id;
};
