/*
 * Turns finger events into touches in points by remembering each held finger's last position under
 * its device and finger ids. A press stores the finger under a fresh touch id, moves update it,
 * and a release or cancelAll removes it.
 */
#include "velmar/platform/linux/TouchTracker.h"

#include <cmath>

bool TouchTracker::handle(Phase phase, int64_t deviceId, int64_t fingerId, float normalisedX, float normalisedY,
                          float windowWidthInPoints, float windowHeightInPoints, PlatformTouch& touch)
{
    if (!std::isfinite(normalisedX) || !std::isfinite(normalisedY))
        return false;
    const float x = normalisedX * windowWidthInPoints;
    const float y = normalisedY * windowHeightInPoints;
    const auto key = std::make_pair(deviceId, fingerId);
    auto found = fingers_.find(key);

    if (phase == Phase::began) {
        // A press for a finger still held means its release was lost: the
        // old touch is forgotten and a new one starts.
        Finger& finger = fingers_[key];
        finger = Finger{nextId_++, x, y};
        touch = PlatformTouch{finger.id, x, y, x, y};
        return true;
    }
    if (found == fingers_.end())
        return false;
    Finger& finger = found->second;
    // Filled before the stored position changes: a move from x 100 to 120 reports 120 with
    // previousX 100, and the next move has 120 as its previous x.
    touch = PlatformTouch{finger.id, x, y, finger.x, finger.y};
    if (phase == Phase::moved) {
        finger.x = x;
        finger.y = y;
    } else {
        fingers_.erase(found);
    }
    return true;
}

void TouchTracker::cancelAll(std::vector<PlatformTouch>& touches)
{
    for (const auto& [key, finger] : fingers_)
        touches.push_back(PlatformTouch{finger.id, finger.x, finger.y, finger.x, finger.y});
    fingers_.clear();
}
