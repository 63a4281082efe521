#pragma once

#include <cstdint>

// One touch as the engine view sees it: where it is and where it was at the
// previous event, in the view's points (origin top left, y down).
struct PlatformTouch {
    int64_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float previousX = 0.0f;
    float previousY = 0.0f;
};

// The engine view's touch callbacks, on the main thread.
class TouchReceiver {
public:
    virtual ~TouchReceiver() = default;

    virtual void touchesBegan(const PlatformTouch* touches, int count) = 0;
    virtual void touchesMoved(const PlatformTouch* touches, int count) = 0;
    virtual void touchesEnded(const PlatformTouch* touches, int count) = 0;
    virtual void touchesCancelled(const PlatformTouch* touches, int count) = 0;
};
