#pragma once

#include <cstdint>

#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/ui/LabelBox.h"

class DisplayObject;
class Event;
class Sprite;

// A HUD label that stays over a point of the 3D world: a followed object (a
// character) or a fixed point. Each step it projects the point through the 3D
// layer's camera, fades with the distance, can fade in and out at the edge of
// the view and point an edge marker at an off-screen point, and goes away by
// itself once its object is deleted. Creators write the settings directly.
class WorldObjectScreenLabel : public LabelBox {
public:
    static constexpr int32_t kFrameEndEvent = 15;
    static constexpr float kOffScreen = -10000.0f;

    explicit WorldObjectScreenLabel(DisplayObject* target = nullptr);
    ~WorldObjectScreenLabel() override;

    virtual void setReferenceObject(DisplayObject* object);
    virtual void setTarget(DisplayObject* object);
    virtual DisplayObject* getTarget() const;
    virtual Vec3 getWorldPosition(bool withOffset);
    // The per-step placement (global event 15).
    virtual void update(Event* event);

    void release(int flags) override;

    // Empty (0 x 0) until its creator gives it a texture.
    Sprite* getEdgeMarker() const { return edgeMarker; }
    DisplayObject* getReferenceObject() const { return referenceObject; }

    bool hadTarget = false;
    float visibilityFactor = 1.0f;
    float markerFactor = 0.0f;
    bool fadeMode = false;
    bool parentTransform = false;
    Vec3 fixedPosition{0.0f, 0.0f, 0.0f};
    Vec3 worldOffset{0.0f, 0.0f, 0.0f};
    Vec3 projectionOffset{0.0f, 0.0f, 0.0f};
    Vec2 screenOffset{0.0f, 0.0f};
    float baseAlpha = 1.0f;
    float baseScale = 1.0f;  // -1 leaves the scale alone
    float fadeStartDistance = 400.0f;
    float fadeEndDistance = 1000.0f;  // either negative: no distance fade
    float edgeMargin = 20.0f;
    float smoothing = 0.0f;

private:
    void parkOffScreen(DisplayObject* node);
    void placeEdgeMarker(const Vec3& point);
    void stopListening();
    void releaseEdgeMarker();

    DisplayObject* target = nullptr;           // weak
    DisplayObject* referenceObject = nullptr;  // weak
    Sprite* edgeMarker = nullptr;              // weak
    bool listening = false;
    bool leaving = false;
};
