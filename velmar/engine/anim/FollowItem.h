#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"

class Object3D;

// One display node (the follower) following another object (the target)
// every frame: its position, a model's attachment point, its place on the
// screen, an orbit around it, or its rotation. Stepped and cleaned up by the
// follow manager; the creator fills the fields and hands it over.
class FollowItem : public EventDispatcher {
public:
    // Posted on the item when its delay has run out.
    static constexpr int32_t kDelayOverEvent = 2;

    static constexpr int32_t kModePosition = 3;
    static constexpr int32_t kModeAttachmentPoint = 4;
    static constexpr int32_t kModeScreen = 5;
    static constexpr int32_t kModeOrbit = 6;
    static constexpr int32_t kModeRotation = 7;

    FollowItem();
    ~FollowItem() override;

    int32_t mode = 0;      // any other value does nothing
    float delay = 0.0f;    // seconds left before the item starts
    float elapsed = 0.0f;  // seconds since it started
    float duration = 0.0f; // above 0: it ends when elapsed reaches it
    bool started = false;
    bool paused = false;
    bool done = false;
    bool releaseFollowerWhenDone = false;
    bool releaseFollowerWithTarget = false;
    Object3D* follower = nullptr;
    Object* target = nullptr;  // an Object3D; a Model for attachment points
    float angleStep = 0.0f;    // degrees per frame, orbits
    float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;
    // Below 1 the follower closes that fraction of the gap per thirtieth of
    // a second; 1 or more it jumps.
    float smoothing = 1.0f;
    float radius = 0.0f;  // orbits
    float angle = 0.0f;   // degrees, orbits
    std::string partName; // attachment point
};
