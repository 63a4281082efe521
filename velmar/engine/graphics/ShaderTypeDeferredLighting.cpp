/*
 * Builds the base key from ShaderTypeMega's handlers but, unlike its parent, does not clear the
 * state's lights on a rebuild and ignores both light events.
 */
#include "velmar/engine/graphics/ShaderTypeDeferredLighting.h"

#include "velmar/engine/render/RenderState.h"

ShaderTypeDeferredLighting::ShaderTypeDeferredLighting() : ShaderTypeMega(1) {}

ShaderTypeDeferredLighting::~ShaderTypeDeferredLighting() = default;

void ShaderTypeDeferredLighting::rebuildKey(RenderState& state)
{
    // The lights stay: they are drawn later, one by one.
    state.keyPart = ShaderFeatureKey();
    // True places the skip-transform handler ahead of the custom-state ones.
    runRebuildHandlers(state, true);
    state.keyPart = state.keyPart | state.getExtraKey();
}

void ShaderTypeDeferredLighting::onLightsCleared(RenderState&) {}

void ShaderTypeDeferredLighting::onLightsChanged(RenderState&) {}
