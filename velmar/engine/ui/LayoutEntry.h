#pragma once

#include <cstdint>
#include <string>

class DisplayObject;

// One component a LayoutManager places: where it sits relative to its
// anchor, and the position the user gave it, if any.
class LayoutEntry {
public:
    // storedX or storedY at this value: not moved, the computed place holds.
    static constexpr float kNotMoved = -1000.0f;

    bool sizeWithScale = false;
    bool addRegistration = true;
    bool scaled = false;
    std::string key;
    DisplayObject* component = nullptr;  // not owned
    // Not owned; cleared when it dies, and then the target layer anchors.
    DisplayObject* anchor = nullptr;
    int32_t anchorId = 0;
    int32_t componentId = 0;
    int32_t alignment = 0;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    // x, y, width and height of the component and the two offsets, as last checked.
    float snapshot[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float storedX = kNotMoved;
    float storedY = kNotMoved;
    float tweenDuration = 0.0f;
    float baseScaleX = 1.0f;
    float baseScaleY = 1.0f;
};
