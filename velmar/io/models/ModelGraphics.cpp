/*
 * Passes the model code's questions and buffer work to the global graphics object and driver. The
 * settings are read afresh on each call, so a changed option shows at once. A buffer is generated,
 * mapped, filled, unmapped and at the end queued for deletion. Name 0 stands for no buffer, and
 * the map, unmap and delete steps ignore it.
 */
#include "velmar/io/models/ModelGraphics.h"

#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderState.h"

namespace {

constexpr uint32_t kStaticDraw = 35044;  // GL_STATIC_DRAW

}  // namespace

int32_t modelShadowMode()
{
    return graphics ? graphics->shadowMode : 0;
}

bool modelReducedLighting()
{
    return graphics && graphics->lightingQualityLow != 0;
}

bool modelNormalMapMixesSupported()
{
    return graphics && graphics->supportsNormalMapMixes != 0;
}

bool modelShadowVolumesListedOnly()
{
    return graphics && graphics->shadowVolumesListedOnly != 0;
}

bool modelPerPixelLighting()
{
    // The flags are tested as well as the graphics object; without either, per-pixel lighting
    // counts as off.
    const RenderFlags* flags = graphics ? graphics->getRenderFlags() : nullptr;
    return flags && flags->perPixelLighting != 0;
}

bool addShadowModeListener(const FunctorWrapper& listener)
{
    // False tells the caller that nothing was registered, so no shadow event will reach the
    // listener.
    if (!graphics)
        return false;
    graphics->addEventListener(IGraphics::kShadowSettingsChangedEvent, listener);
    return true;
}

void removeShadowModeListener(const FunctorWrapper& listener)
{
    if (graphics)
        graphics->removeEventListener(IGraphics::kShadowSettingsChangedEvent, listener);
}

bool modelCanUpload()
{
    return graphics && graphicsDriver;
}

uint32_t modelGenBuffer()
{
    // Needs both objects, since a buffer without a driver could not be mapped. The 0 returned
    // otherwise can go through the later steps without effect.
    return graphics && graphicsDriver ? graphics->genBuffer() : 0;
}

void* modelMapArrayBuffer(uint32_t buffer, uint32_t size)
{
    if (buffer == 0 || !graphicsDriver)
        return nullptr;
    // The size is narrowed to int, so it must stay below 2 GiB.
    return graphicsDriver->mapVertexBuffer(buffer, static_cast<int>(size), kStaticDraw);
}

void modelUnmapArrayBuffer(uint32_t buffer)
{
    if (buffer != 0 && graphicsDriver)
        graphicsDriver->unmapVertexBuffer(buffer);
}

void modelDeleteBufferLater(uint32_t buffer)
{
    // Needs no driver, because the graphics object takes over the deletion.
    if (buffer != 0 && graphics)
        graphics->deleteBufferLater(buffer);
}

void applyShadowShader(RenderState& state)
{
    state.setShaderType(getShaderType(0), getShaderController(0), ShaderFeatureKey());
}

void lockModelGraphics()
{
    lockGraphics();
}

void unlockModelGraphics()
{
    unlockGraphics();
}
