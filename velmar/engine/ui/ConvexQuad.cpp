#include "velmar/engine/ui/ConvexQuad.h"

namespace {

// True when every point of `other` lies on the side of edge i of `quad`
// away from the quad's own points.
bool separatedBy(const ConvexQuad& quad, int edge, const ConvexQuad& other)
{
    const Vec2 n = quad.normals[edge];
    const Vec2 p = quad.points[edge];
    // Orient the normal away from the quad: its opposite corner must lie behind it.
    const Vec2 opposite = quad.points[(edge + 2) % 4];
    const float inside = n.x * (opposite.x - p.x) + n.y * (opposite.y - p.y);
    const float sign = inside > 0.0f ? -1.0f : 1.0f;
    for (const Vec2& q : other.points) {
        if (sign * (n.x * (q.x - p.x) + n.y * (q.y - p.y)) <= 0.0f)
            return false;
    }
    return true;
}

}  // namespace

void setConvexQuad(ConvexQuad& quad, const Vec2 corners[4])
{
    for (int i = 0; i < 4; ++i) {
        quad.points[i] = corners[i];
        const Vec2& a = corners[i];
        const Vec2& b = corners[(i + 1) % 4];
        quad.normals[i] = Vec2{b.y - a.y, a.x - b.x};
    }
}

void setViewSquare(ConvexQuad& quad)
{
    const Vec2 corners[4] = {{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    setConvexQuad(quad, corners);
}

int convexQuadsOverlap(const ConvexQuad& a, const ConvexQuad& b)
{
    for (int i = 0; i < 4; ++i)
        if (separatedBy(a, i, b) || separatedBy(b, i, a))
            return 0;
    return 1;
}
