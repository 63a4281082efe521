/*
 * Keeps a label over a point of the 3D world by placing it anew at each frame-end event, which the
 * constructor subscribes to. A step takes the point from the target or fixedPosition, tests it
 * against the camera's view, moves the fade factors of label and edge marker, and then applies
 * distance fade, scale and smoothing. Target, reference object and marker are weak references that
 * others may delete. When a label that had a target loses it, the label stops listening and
 * releases itself, so a holder must not count on its pointer afterwards.
 */
#include "game/windows/WorldObjectScreenLabel.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

// A whole fade at the edge of the view takes 1 / 5 = 0.2 seconds.
constexpr float kFadePerSecond = 5.0f;
constexpr float kGoneSeconds = 0.1f;
constexpr float kMarkerReach = 10000.0f;
constexpr float kDegreesPerRadian = 57.29578f;

Vec3 add(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x + b.x, a.y + b.y, a.z + b.z};
}

}  // namespace

WorldObjectScreenLabel::WorldObjectScreenLabel(DisplayObject* followed)
{
    className = "WorldObjectScreenLabel";
    if (followed != nullptr) {
        setObjectReference(&target, followed);
        // Tells a label whose object was deleted from one that never had any and stays at
        // fixedPosition. Only the first kind removes itself.
        hadTarget = true;
    }
    auto* marker = new Sprite();
    marker->width = 0.0f;
    marker->height = 0.0f;
    setObjectReference(&edgeMarker, marker);
    addGlobalEventListener(kFrameEndEvent, FunctorWrapper(this, &WorldObjectScreenLabel::update));
    listening = true;
}

WorldObjectScreenLabel::~WorldObjectScreenLabel()
{
    stopListening();
    releaseEdgeMarker();
}

void WorldObjectScreenLabel::stopListening()
{
    if (!listening)
        return;
    removeGlobalEventListener(kFrameEndEvent, FunctorWrapper(this, &WorldObjectScreenLabel::update));
    listening = false;
}

// Runs from both release and the destructor; clearing the reference first makes the second call
// find nothing to do.
void WorldObjectScreenLabel::releaseEdgeMarker()
{
    Sprite* marker = edgeMarker;
    if (marker == nullptr)
        return;
    setObjectReference(&edgeMarker, static_cast<Sprite*>(nullptr));
    if (!marker->isReleased())
        marker->release(1);
}

void WorldObjectScreenLabel::release(int flags)
{
    // The marker hangs in the 2D layer, not under this label, so the base class's release would
    // not take it along.
    releaseEdgeMarker();
    LabelBox::release(flags);
}

void WorldObjectScreenLabel::setReferenceObject(DisplayObject* object)
{
    setObjectReference(&referenceObject, object);
}

// Null on a label with hadTarget set counts as a deleted object: the next update sends the label
// away for good.
void WorldObjectScreenLabel::setTarget(DisplayObject* object)
{
    setObjectReference(&target, object);
}

DisplayObject* WorldObjectScreenLabel::getTarget() const
{
    return target;
}

Vec3 WorldObjectScreenLabel::getWorldPosition(bool withOffset)
{
    Vec3 p = fixedPosition;
    if (target != nullptr) {
        // The target's position is relative to its parent, hence the conversion. A target without
        // a parent is taken as standing in world space already.
        p = target->getPosition();
        if (target->getParent() != nullptr)
            p = target->getParent()->localToGlobal(p, parentTransform);
    }
    return withOffset ? add(p, worldOffset) : p;
}

void WorldObjectScreenLabel::parkOffScreen(DisplayObject* node)
{
    if (node != nullptr)
        node->setPosition(kOffScreen, kOffScreen, node->z);
}

// The caller must have checked the camera and the marker. On an 800 x 600 screen with margin 20
// the limits are 380 and 280: a direction of (0.6, 0.8) gives (6000, 8000), the x limit cuts that
// to (380, 507), the y limit to (210, 280), and the marker lands at (610, 580).
void WorldObjectScreenLabel::placeEdgeMarker(const Vec3& point)
{
    Camera* camera = layer3D->getCamera();
    const Vec3 q = add(point, projectionOffset);
    const Vec2 s = camera->worldToScreen(q.x, q.y, q.z);
    const float screenW = screenMetrics.frameScreenWidth;
    const float screenH = screenMetrics.frameScreenHeight;
    const float centreX = screenW * 0.5f;
    const float centreY = screenH * 0.5f;
    float dx = s.x - centreX;
    float dy = s.y - centreY;
    // A point behind the camera projects mirrored through the centre.
    if (!camera->isInFront(q.x, q.y, q.z)) {
        dx = -dx;
        dy = -dy;
    }
    const float length = std::hypot(dx, dy);
    // A point projected exactly onto the centre has no direction; a fixed one avoids dividing by
    // zero.
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 0.0f;
        dy = -1.0f;
    }
    float offsetX = dx * kMarkerReach;
    float offsetY = dy * kMarkerReach;
    const float limitX = std::max(0.0f, centreX - edgeMargin);
    const float limitY = std::max(0.0f, centreY - edgeMargin);
    if (std::fabs(offsetX) > limitX) {
        // Both parts shrink by the same factor, which keeps the marker on the line from the centre
        // to the point.
        const float f = limitX / std::fabs(offsetX);
        offsetX *= f;
        offsetY *= f;
    }
    if (std::fabs(offsetY) > limitY) {
        const float f = limitY / std::fabs(offsetY);
        offsetX *= f;
        offsetY *= f;
    }
    edgeMarker->setPosition(centreX + offsetX, centreY + offsetY, edgeMarker->z);
    // A direction along positive y gives 90 - 90 = 0, so an unturned texture has to point that
    // way; positive x gives 180 - 90 = 90.
    edgeMarker->setRotationZ(std::atan2(dy, -dx) * kDegreesPerRadian - 90.0f);
    edgeMarker->setRegistrationX(edgeMarker->width * 0.5f);
    if (edgeMarker->getParent() == nullptr && layer2D != nullptr)
        layer2D->addChildAt(edgeMarker, 0);
}

void WorldObjectScreenLabel::update(Event*)
{
    if (leaving)
        return;
    if (hadTarget && target == nullptr) {
        leaving = true;
        // The fade releases only a node that has a parent.
        Animation* fade = getParent() != nullptr ? tweenAlpha(this, 0, &alpha, true, kGoneSeconds, 0.0f, 0.0f) : nullptr;
        if (fade != nullptr)
            fade->releaseTargetOnFinish = true;
        else
            release(1);
        stopListening();
        return;
    }
    if (layer3D == nullptr || layer3D->getCamera() == nullptr ||
        (target != nullptr && (target->alpha <= 0.0f || target->getVisibleCount() < 1))) {
        parkOffScreen(this);
        return;
    }
    Camera* camera = layer3D->getCamera();
    const float dt = frameSeconds;
    const Vec3 p = getWorldPosition(true);

    if (camera->isInFrustum(p.x, p.y, p.z)) {
        if (fadeMode)
            visibilityFactor = std::min(1.0f, visibilityFactor + kFadePerSecond * dt);
        if (edgeMarker != nullptr) {
            if (fadeMode) {
                markerFactor -= kFadePerSecond * dt;
                if (markerFactor < 0.01f)
                    markerFactor = 0.0f;
                edgeMarker->alpha = markerFactor;
                appendCumulativeInvalidated(edgeMarker);
            } else {
                parkOffScreen(edgeMarker);
            }
        }
    } else {
        if (fadeMode) {
            markerFactor = std::min(1.0f, markerFactor + kFadePerSecond * dt);
            visibilityFactor -= kFadePerSecond * dt;
            if (visibilityFactor < 0.01f)
                visibilityFactor = 0.0f;
            alpha = baseAlpha * visibilityFactor;
            appendCumulativeInvalidated(this);
        } else {
            parkOffScreen(this);
        }
        // A marker still 0 wide has been given no texture, so it is neither placed nor added to
        // the layer.
        if (edgeMarker != nullptr && edgeMarker->width > 0.0f) {
            if (fadeMode) {
                edgeMarker->alpha = markerFactor;
                appendCumulativeInvalidated(edgeMarker);
            }
            placeEdgeMarker(p);
        }
        // With fadeMode the label goes on to be placed, so it keeps following its point while it
        // fades out.
        if (!fadeMode)
            return;
    }

    // Distance fade, measured to the point without its world offset.
    const Vec3 from = referenceObject != nullptr ? referenceObject->getPosition() : camera->position;
    const float d = std::hypot(p.x - worldOffset.x - from.x, p.y - worldOffset.y - from.y,
                               p.z - worldOffset.z - from.z);
    float m = 1.0f;
    float newAlpha = baseAlpha;
    if (fadeStartDistance >= 0.0f && fadeEndDistance >= 0.0f && d >= fadeStartDistance) {
        // Without a ramp between the two distances the label vanishes at the start distance, and
        // the division below never meets a zero.
        if (fadeStartDistance >= fadeEndDistance) {
            newAlpha = 0.0f;
        } else {
            // With the defaults, 400 and 1000, a distance of 700 gives m = 0.5: half the scale,
            // but 1.5 * 0.5 = 0.75 of the alpha. The alpha therefore starts to fall only beyond
            // 600, later than the scale.
            m = 1.0f - (d - fadeStartDistance) / (fadeEndDistance - fadeStartDistance);
            if (baseScale != -1.0f)
                setScale(m * baseScale, m * baseScale, m * baseScale);
            newAlpha = std::min(baseAlpha, 1.5f * m * baseAlpha);
        }
    } else if (baseScale != -1.0f) {
        setScale(baseScale, baseScale, baseScale);
    }
    alpha = newAlpha * visibilityFactor;
    appendCumulativeInvalidated(this);

    const Vec3 q = add(p, projectionOffset);
    const Vec2 s = camera->worldToScreen(q.x, q.y, q.z);
    // Centres the scaled label on the projected point: 100 wide at scale 0.75, it moves left by
    // 37.5. The screen offset shrinks with m.
    const float wantedX = scaleX * registrationX + s.x + m * screenOffset.x - width * scaleX * 0.5f;
    const float wantedY = scaleY * registrationY + s.y + m * screenOffset.y - height * scaleY * 0.5f;
    if (smoothing > 0.0f) {
        // A smoothing of 0.9 covers a tenth of the remaining way per step, whatever the step's
        // length in time. The floor of 0.01 keeps the label moving at 1 or above.
        const float step = std::max(1.0f - smoothing, 0.01f);
        setPosition(x + (wantedX - x) * step, y + (wantedY - y) * step, z);
    } else {
        setPosition(wantedX, wantedY, z);
    }
}
