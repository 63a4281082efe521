#include "velmar/engine/scene/Layer3D.h"

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Light.h"

const char* const Layer3D::kQueueNames[Layer3D::kQueueCount] = {
    "l3dBottom",       "l3dOpaqueFirst",    "l3dOpaqueObscured", "l3dOpaque", "l3dOrderedOpaque",
    "l3dSkybox",       "l3dDiscreteAlpha",  "l3dSkyboxAlpha",    "l3dAlpha",  "l3dTop",
    "l3dTopUi",        "l3dDlAfter",        "l3dManualShader",
};

Layer3D::Layer3D()
{
    className = "Layer3D";
    setTouchEnabled(true);
    flags |= kIn3DLayer;
    camera = new Camera(this);
    camera->is3D = true;
    camera->setScreenSize(width, height);
    listenToGraphics(true);
}

Layer3D::~Layer3D()
{
    listenToGraphics(false);
    delete camera;
    camera = nullptr;
}

void Layer3D::listenToGraphics(bool on)
{
    if (graphics == nullptr || on == listeningToGraphics)
        return;
    listeningToGraphics = on;
    const FunctorWrapper event7(this, &Layer3D::handleGraphicsEvent7);
    const FunctorWrapper event2(this, &Layer3D::handleGraphicsEvent2);
    const FunctorWrapper event6(this, &Layer3D::handleGraphicsEvent6);
    if (on) {
        graphics->addEventListener(IGraphics::kAmbientOcclusionChangedEvent, event7);
        graphics->addEventListener(IGraphics::kShadowSettingsChangedEvent, event2);
        graphics->addEventListener(IGraphics::kLightingQualityChangedEvent, event6);
    } else {
        graphics->removeEventListener(IGraphics::kAmbientOcclusionChangedEvent, event7);
        graphics->removeEventListener(IGraphics::kShadowSettingsChangedEvent, event2);
        graphics->removeEventListener(IGraphics::kLightingQualityChangedEvent, event6);
    }
}

const char* Layer3D::queueNameFor(uint32_t queueFlags)
{
    if (queueFlags == 0)
        return "l3dOpaque";
    if (queueFlags & RenderData::kQueueOnTop)
        return "l3dTop";
    if (queueFlags & RenderData::kQueueOnTopUi)
        return "l3dTopUi";
    if (queueFlags & RenderData::kQueueBottom)
        return "l3dBottom";
    if (queueFlags & RenderData::kQueueObscured)
        return "l3dOpaqueObscured";
    if (queueFlags & RenderData::kQueueSkybox)
        return (queueFlags & RenderData::kQueueTranslucent) ? "l3dSkyboxAlpha" : "l3dSkybox";
    if (queueFlags & RenderData::kQueueTranslucent)
        return "l3dAlpha";
    if (queueFlags & RenderData::kQueueOrderedOpaque)
        return "l3dOrderedOpaque";
    if (queueFlags & RenderData::kQueueOpaqueFirst)
        return "l3dOpaqueFirst";
    if (queueFlags & RenderData::kQueueUnlit)
        return "l3dDlAfter";
    if (queueFlags & RenderData::kQueueDiscreteAlpha)
        return "l3dDiscreteAlpha";
    if (queueFlags & RenderData::kQueueManualShader)
        return "l3dManualShader";
    return "l3dOpaque";
}

void Layer3D::prepareDraw()
{
    lastRenderedFrame = frameCounter;
    if (getVisibleCount() < 1 || alpha <= 0.001f || !hasChildren())
        return;
    if (graphics != nullptr && graphics->shadowMode == 2) {
        for (int32_t id = 1; id <= Light::kSharedId; ++id)
            if (Light* light = Light::getLight(id))
                light->updateShadowCascades();
    }
    if (graphics != nullptr) {
        graphics->setCamera(camera);
        graphics->setCurrentLayer3D(this);
    }
    camera->updateMatrices();
    currentViewVolume = camera->worldFrustum;
    prepareLights();
    drawWalk();
}

void Layer3D::refreshQueueShaderState()
{
    // Every item chooses its queue again, so the new shader words reach it.
    DisplayObject* end = getDisplayListLast();
    for (DisplayObject* n = this; n; n = n->getDisplayListNext()) {
        n->forgetCachedQueues();
        if (n == end)
            break;
    }
}

void Layer3D::handleGraphicsEvent7(Event*)
{
    refreshQueueShaderState();
}

void Layer3D::handleGraphicsEvent2(Event*)
{
    refreshQueueShaderState();
}

void Layer3D::handleGraphicsEvent6(Event*)
{
    refreshQueueShaderState();
}
