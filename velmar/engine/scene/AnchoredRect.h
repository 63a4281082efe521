#pragma once

#include <cstdint>

// A rectangle whose (x, y) is one of its points, chosen by the anchor; y
// grows upwards. 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right,
// 4 centre.
class AnchoredRect {
public:
    static constexpr int32_t kTopLeft = 0;
    static constexpr int32_t kTopRight = 1;
    static constexpr int32_t kBottomLeft = 2;
    static constexpr int32_t kBottomRight = 3;
    static constexpr int32_t kCentre = 4;

    AnchoredRect() = default;
    AnchoredRect(float rectX, float rectY, float rectWidth, float rectHeight)
        : x(rectX), y(rectY), width(rectWidth), height(rectHeight)
    {
    }

    float left() const;
    float right() const;
    float bottom() const;
    float top() const;

    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    int32_t anchor = kBottomLeft;
};
