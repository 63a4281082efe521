#pragma once

#include <functional>

#include "velmar/engine/math/Vec3.h"

// Where the world layer's camera sits behind the local character's eye: the
// eased distance, and the walk back from the eye that stops before a wall
// and falls back to first person when there is no room. Plain arithmetic over
// a test of points, so it runs (and is tested) without a world or a camera.
// The world layer keeps the distances; these compute from them.
class WorldCamera {
public:
    static constexpr float kThirdPersonDistance = 180.0f;
    static constexpr float kFirstPersonBase = 75.0f;
    // The first-person threshold never exceeds this, whatever the size.
    static constexpr float kFirstPersonMost = 49.0f;
    // At the full distance the camera sits this far to the side (times the
    // size) and this far up.
    static constexpr float kSideShift = 30.0f;
    static constexpr float kRise = 10.0f;
    // How far the camera keeps from the wall that stopped it.
    static constexpr float kWallMargin = 10.0f;
    static constexpr float kNormalFieldOfView = 0.65f;

    // The point lies inside a block that stops the camera, not above its top.
    using StopTest = std::function<bool(const Vec3&)>;

    struct Placement {
        Vec3 offset;           // from the eye to the camera
        float distance = 0.0f; // the placed distance, 0 in first person
        bool firstPerson = true;
    };

    explicit WorldCamera(float firstPersonBase = kFirstPersonBase, float thirdPersonDistance = kThirdPersonDistance);

    // At or below it the view is first person: min(49, base x size).
    float firstPersonThreshold(float size) const;
    // One frame's step toward the target: value + (target - value) x 0.2^s,
    // s = 30 / frame rate.
    static float ease(float value, float target, float frameScale);
    // Behind the eye by e along the look, to the side and up in proportion
    // to e over the full distance (the third-person distance x size).
    Vec3 offsetAt(float e, const Vec3& look, float size) const;
    // The camera for a wanted distance d (before the size): at the eye up to
    // 0.01, at d up to the threshold, else walked back from the threshold in
    // steps of 1 until a point stops it, then kept 10 from that point, at
    // most d, and first person when that leaves no more than the threshold.
    Placement place(const Vec3& eye, const Vec3& look, float size, float d, const StopTest& stops) const;
    // This frame's distance: in first person it drops to the last
    // placement's limit at once and eases toward 0, else it rises to the
    // limit and eases toward the third-person distance.
    float smoothDistance(float distance, float limit, bool firstPersonWanted, float frameScale) const;
    // The field of view eases toward its target unless within 0.001 of it.
    static float easeFieldOfView(float fieldOfView, float target, float frameScale);

    float firstPersonBase;
    float thirdPersonDistance;
};

// Where the world layer last placed its camera, for the parts of the game
// that follow it without holding the layer.
extern float worldCameraX;
extern float worldCameraY;
extern float worldCameraZ;
