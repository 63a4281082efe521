#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "velmar/platform/linux/TouchReceiver.h"

// Turns finger events (positions normalised to the window, as SDL gives
// them) into touches in points with their previous positions. A finger is
// known from its press to its release; moves and releases of fingers that
// were never pressed are dropped.
class TouchTracker {
public:
    enum class Phase { began, moved, ended };

    // Answers true and fills `touch` when the event makes a touch callback.
    bool handle(Phase phase, int64_t deviceId, int64_t fingerId, float normalisedX, float normalisedY,
                float windowWidthInPoints, float windowHeightInPoints, PlatformTouch& touch);
    // Ends every known finger (the window lost the input focus: their
    // releases would never arrive); the touches are appended to `touches`.
    void cancelAll(std::vector<PlatformTouch>& touches);
    int activeCount() const { return static_cast<int>(fingers_.size()); }

private:
    struct Finger {
        int64_t id;
        float x;
        float y;
    };
    std::map<std::pair<int64_t, int64_t>, Finger> fingers_;
    int64_t nextId_ = 1;
};
