/*
 * Turns an anchor point with a width and height into the rectangle's four edges, with y growing
 * upwards. The anchor decides whether an edge lies on the point, half the size away or the full
 * size away.
 */
#include "velmar/engine/scene/AnchoredRect.h"

// Unknown anchors measure across like the top-right corner and up and down
// like the top-left one.

float AnchoredRect::left() const
{
    switch (anchor) {
    case kTopLeft:
    case kBottomLeft:
        return x;
    case kCentre:
        // Centred at x 10 with width 4, the edges are 8 and 12.
        return x - width / 2.0f;
    default:
        return x - width;
    }
}

float AnchoredRect::right() const
{
    switch (anchor) {
    case kTopLeft:
    case kBottomLeft:
        return x + width;
    case kCentre:
        return x + width / 2.0f;
    default:
        return x;
    }
}

float AnchoredRect::bottom() const
{
    switch (anchor) {
    case kBottomLeft:
    case kBottomRight:
        return y;
    case kCentre:
        return y - height / 2.0f;
    default:
        return y - height;
    }
}

float AnchoredRect::top() const
{
    switch (anchor) {
    case kBottomLeft:
    case kBottomRight:
        return y + height;
    case kCentre:
        return y + height / 2.0f;
    default:
        return y;
    }
}
