#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "velmar/engine/scene/DisplayObject.h"

class Camera;
class Event;
class Light;
class RenderQueue;

// The root display node of one screen layer: its camera, its named render
// queues and the numbered ones made on demand each frame, its lights and the
// frame's active lights, and the per-frame draw walk over its render list.
class Layer : public DisplayObject {
public:
    // Dispatched on the layer when its in- or out-transition has finished.
    static constexpr int32_t kTransitionFinishedEvent = 0;
    static constexpr int32_t kScreenResizedEvent = 21;

    Layer();
    ~Layer() override;

    virtual void buildContent();
    virtual void resize(float newWidth, float newHeight);
    virtual void enableAutoResize();
    virtual void disableAutoResize();
    virtual void registerFogFreeObject(DisplayObject* node);
    virtual void unregisterFogFreeObject(DisplayObject* node);
    virtual const std::vector<RenderQueue*>& getRenderQueues() const;
    // The numbered queue n of this frame, made (created = true) when missing.
    virtual RenderQueue* getRenderQueue(int32_t index, bool* created);
    virtual void attachQueuesToPasses() = 0;
    virtual void detachQueuesFromPasses();
    virtual void clearRenderQueues();
    virtual RenderQueue* getRenderQueueFor(DisplayObject* node, uint32_t queueFlags) = 0;
    // Non-zero while the started transition runs.
    virtual int32_t transitionIn();
    virtual int32_t transitionOut();
    virtual void dispatchTransitionFinishedAfter(float seconds);
    virtual void update();
    virtual void prepareDraw();
    virtual void reservedHook1();
    virtual void reservedHook2();
    virtual void reservedHook3();
    virtual void reservedHook4();
    virtual void reservedHook5();
    virtual void reservedHook6();
    virtual void reservedHook7();
    virtual void reservedHook8();
    virtual void dispatchTransitionFinished();
    virtual void setSize(float newWidth, float newHeight);
    virtual void resizeToScreen();

    void updateCumulativeState() override;

    // The named queue, or none.
    RenderQueue* findRenderQueue(const std::string& queueName) const;

    void addLight(Light* light);
    void removeLight(Light* light);
    void deleteLight(Light* light);
    void clearLights();
    const std::vector<Light*>& getLightList() const { return lights; }
    // Before the first light of a higher priority; a linked light stays put.
    void addActiveLight(Light* light);
    void clearActiveLights();
    Light* getFirstActiveLight() const { return activeFirst; }
    int32_t getActiveLightCount() const { return activeCount; }

    // The draw walk over the render list after the layer.
    void drawWalk();
    // Empties the active lights and takes in each light usable this frame.
    void prepareLights();

    Camera* getCamera() const { return camera; }
    bool isFogFreeObjectPresent() const { return fogFreePresent; }
    bool isAutoResize() const { return autoResize; }
    const std::map<int32_t, RenderQueue*>& getNumberedQueues() const { return numberedQueues; }

    // Non-zero while the layer's in- or out-transition plays.
    int32_t transitionFlag = 0;

protected:
    bool getCameraRotation(float& cameraX, float& cameraY) const override;
    // Appends a named queue that draws through the layer's camera; owned by the layer.
    RenderQueue* addNamedQueue(RenderQueue* queue);
    void deleteQueues();
    void onScreenResized(Event* event);
    void reevaluateFogFree();

    Camera* camera = nullptr;
    Light* activeFirst = nullptr;
    Light* activeLast = nullptr;
    int32_t activeCount = 0;
    std::map<std::string, RenderQueue*> namedQueueMap;
    std::vector<RenderQueue*> namedQueues;
    std::map<int32_t, RenderQueue*> numberedQueues;
    std::vector<Light*> lights;
    bool autoResize = true;
    bool fogFreePresent = false;
    std::vector<DisplayObject*> fogFreeObjects;
};
