/*
 * Places a camera behind an eye point and eases its distance and field of view. The methods change
 * no members, so the caller carries both values from frame to frame. place uses offsetAt for its
 * probes and for the result, so the camera ends up on the path that was tested.
 */
#include "game/app/WorldCamera.h"

#include <algorithm>
#include <cmath>

float worldCameraX = 0.0f;
float worldCameraY = 0.0f;
float worldCameraZ = 0.0f;

WorldCamera::WorldCamera(float firstPersonBase, float thirdPersonDistance)
    : firstPersonBase(firstPersonBase), thirdPersonDistance(thirdPersonDistance)
{
}

float WorldCamera::firstPersonThreshold(float size) const
{
    return std::min(kFirstPersonMost, firstPersonBase * size);
}

float WorldCamera::ease(float value, float target, float frameScale)
{
    // At a frameScale of 1 a fifth of the gap is closed, so 10 towards 0 gives 8. A larger scale
    // closes less: 2 gives 0.04 of the gap.
    return value + (target - value) * std::pow(0.2f, frameScale);
}

Vec3 WorldCamera::offsetAt(float e, const Vec3& look, float size) const
{
    const float full = thirdPersonDistance * size;
    // Runs from 0 at the eye to 1 at full distance, so the side shift and the rise grow with it. A
    // full distance of 0 must not be divided by.
    const float r = full > 0.0f ? e / full : 0.0f;
    // The look turned a quarter to the right about the vertical axis.
    const float sideX = -look.z * kSideShift * size;
    const float sideZ = look.x * kSideShift * size;
    return {r * sideX - look.x * e, kRise * r - look.y * e, r * sideZ - look.z * e};
}

WorldCamera::Placement WorldCamera::place(const Vec3& eye, const Vec3& look, float size, float d,
                                          const StopTest& stops) const
{
    const float wanted = d * size;
    const float threshold = firstPersonThreshold(size);
    float e = wanted;
    if (wanted <= 0.01f) {
        e = wanted;
    } else if (wanted > threshold) {
        bool stopped = false;
        // Probes a margin beyond the wanted distance, so a wall just behind that spot also pulls
        // the camera in. An empty test stops nothing.
        for (e = threshold; e <= wanted + kWallMargin; e += 1.0f) {
            const Vec3 offset = offsetAt(e, look, size);
            if (stops && stops(Vec3{eye.x + offset.x, eye.y + offset.y, eye.z + offset.z})) {
                stopped = true;
                break;
            }
        }
        if (stopped)
            e -= kWallMargin;
        // Without a stop the loop ends past wanted plus the margin; this and the min below bring e
        // back to wanted.
        if (e > wanted)
            e -= kWallMargin;
        e = std::min(e, wanted);
        if (e <= threshold)
            e = 0.0f;
    }
    Placement placement;
    placement.distance = e;
    placement.offset = e <= 0.01f ? Vec3{0.0f, 0.0f, 0.0f} : offsetAt(e, look, size);
    // A wanted distance above 0.01 but within the threshold is never probed; it counts as first
    // person yet keeps its offset.
    placement.firstPerson = e <= threshold;
    return placement;
}

float WorldCamera::smoothDistance(float distance, float limit, bool firstPersonWanted, float frameScale) const
{
    float target = thirdPersonDistance;
    // The limit applies before the easing: going to first person from 8 with a limit of 3 starts
    // at 3 and gives 2.4 at a frameScale of 1.
    if (firstPersonWanted) {
        distance = std::min(distance, limit);
        target = 0.0f;
    } else {
        distance = std::max(distance, limit);
    }
    return ease(distance, target, frameScale);
}

float WorldCamera::easeFieldOfView(float fieldOfView, float target, float frameScale)
{
    if (std::fabs(target - fieldOfView) > 0.001f)
        return ease(fieldOfView, target, frameScale);
    return fieldOfView;
}
