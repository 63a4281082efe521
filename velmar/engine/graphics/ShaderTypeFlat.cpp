/*
 * Keys geometry drawn in plain colour: a rebuild lets only vertex colours, colour, skip-transform,
 * fog and the state's extra key reach the key, then drops lights and texture names. The long run
 * of empty overrides stops ShaderTypeMega's handlers from adding texture, material or light bits
 * when such a feature changes later.
 */
#include "velmar/engine/graphics/ShaderTypeFlat.h"

#include <cstring>

#include "velmar/engine/render/RenderState.h"

ShaderTypeFlat::ShaderTypeFlat() : ShaderTypeMega(3) {}

ShaderTypeFlat::~ShaderTypeFlat() = default;

void ShaderTypeFlat::rebuildKey(RenderState& state)
{
    state.keyPart = ShaderFeatureKey();
    // Has to precede onColorChanged, since both write bit 8 and the later one decides. With the
    // colour feature on, a colour of -1 and no vertex colours, this call sets the bit and the next
    // one clears it.
    onVertexColorsChanged(state);
    onColorChanged(state);
    onSkipTransformChanged(state, state.hasFeature(RenderState::kFeatureSkipTransform));
    onFogChanged(state);
    // Joined after the handlers, so none of them can clear an extra bit during the rebuild.
    state.keyPart = state.keyPart | state.getExtraKey();
    state.clearLights();
    // Nothing is sampled: no texture may stay bound for it.
    std::memset(state.textureNames, 0, sizeof state.textureNames);
}

void ShaderTypeFlat::onColorChanged(RenderState& state)
{
    state.keyPart.setBit(7, false);
    // A colour of -1, all bits set, counts as no colour.
    state.keyPart.setBit(8, state.color != -1 || state.hasFeature(RenderState::kFeatureVertexColors));
}

void ShaderTypeFlat::onCustomState1Changed(RenderState&) {}
void ShaderTypeFlat::onCustomState2Changed(RenderState&) {}
void ShaderTypeFlat::onCustomState3Changed(RenderState&) {}
void ShaderTypeFlat::onCustomState4Changed(RenderState&) {}
void ShaderTypeFlat::onDiffuseTextureChanged(RenderState&) {}
void ShaderTypeFlat::onMixMaskTextureChanged(RenderState&) {}
void ShaderTypeFlat::onNormalMapTextureChanged(RenderState&) {}
void ShaderTypeFlat::onSpecularTextureChanged(RenderState&) {}
void ShaderTypeFlat::onReflectionTextureChanged(RenderState&) {}
void ShaderTypeFlat::onGlossTextureChanged(RenderState&) {}
void ShaderTypeFlat::onLightMapTextureChanged(RenderState&) {}
void ShaderTypeFlat::onLightingChanged(RenderState&) {}
void ShaderTypeFlat::onTextureEnabledChanged(RenderState&) {}
void ShaderTypeFlat::onAlphaTextureChanged(RenderState&) {}
void ShaderTypeFlat::onAlphaOnlyTextureChanged(RenderState&) {}
void ShaderTypeFlat::onDiffuseMixesChanged(RenderState&) {}
void ShaderTypeFlat::onNormalMapMixesChanged(RenderState&) {}
// The inherited handler would set bit 10 for a bound normal map.
void ShaderTypeFlat::onNormalMapChanged(RenderState&) {}
void ShaderTypeFlat::onSpecularMapChanged(RenderState&) {}
void ShaderTypeFlat::onSpecularityChanged(RenderState&) {}
void ShaderTypeFlat::onSpecularIntensityChanged(RenderState&) {}
void ShaderTypeFlat::onReflectionMapChanged(RenderState&) {}
void ShaderTypeFlat::onGlossMapChanged(RenderState&) {}
void ShaderTypeFlat::onGlossAddChanged(RenderState&) {}
void ShaderTypeFlat::onGlossMultiplyChanged(RenderState&) {}
void ShaderTypeFlat::onLightMapChanged(RenderState&) {}
void ShaderTypeFlat::onShadowReceivingChanged(RenderState&) {}
void ShaderTypeFlat::onBlackAndWhiteChanged(RenderState&) {}
void ShaderTypeFlat::onCubeOffsetYChanged(RenderState&) {}
void ShaderTypeFlat::onColorOverlayChanged(RenderState&) {}
void ShaderTypeFlat::onUniformNormalChanged(RenderState&) {}
void ShaderTypeFlat::onLightsCleared(RenderState&) {}
// The inherited handler would derive a separate light key from the slots.
void ShaderTypeFlat::onLightsChanged(RenderState&) {}
