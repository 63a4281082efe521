/*
 * Answers ray queries against parallelograms, boxes and spheres. The box test describes its six
 * faces as a corner with two edges and hands them one by one to the parallelogram test, keeping
 * the smallest distance. Distances are multiples of the direction's length, so they are world
 * units only for a unit direction. The sphere test stands apart and gives no distance.
 */
#include "velmar/engine/math/Intersection.h"

bool rayParallelogramIntersection(float& t, float cx, float cy, float cz, float e1x, float e1y, float e1z,
                                  float e2x, float e2y, float e2z, float sx, float sy, float sz, float dx,
                                  float dy, float dz)
{
    t = -1.0f;
    const float px = dy * e2z - dz * e2y;
    const float py = dz * e2x - dx * e2z;
    const float pz = dx * e2y - dy * e2x;
    const float det = e1x * px + e1y * py + e1z * pz;
    // The ray is parallel to the plane or the edges span no area, so there is no single crossing
    // to divide for.
    if (det > -1e-5f && det < 1e-5f)
        return false;

    const float inv = 1.0f / det;
    const float ox = sx - cx, oy = sy - cy, oz = sz - cz;
    const float u = (ox * px + oy * py + oz * pz) * inv;
    if (u < 0.0f || u > 1.0f)
        return false;

    const float qx = oy * e1z - oz * e1y;
    const float qy = oz * e1x - ox * e1z;
    const float qz = ox * e1y - oy * e1x;
    const float v = (dx * qx + dy * qy + dz * qz) * inv;
    // v has its own limit of 1; a triangle would limit u + v instead.
    if (v < 0.0f || v > 1.0f)
        return false;

    const float distance = (e2x * qx + e2y * qy + e2z * qz) * inv;
    // Negated so that a NaN distance counts as a miss.
    if (!(distance > 1e-5f))
        return false;
    t = distance;
    return true;
}

bool rayBoxIntersection(float* t, Vec3* hit, float x0, float y0, float z0, float x1, float y1, float z1,
                        float sx, float sy, float sz, float dx, float dy, float dz)
{
    struct Face {
        float cx, cy, cz, e1x, e1y, e1z, e2x, e2y, e2z;
    };
    const float w = x1 - x0, h = y1 - y0, d = z1 - z0;
    // Three faces start at the min corner and three at the max corner with negated edges, so u and
    // v from 0 to 1 cover exactly one face. Edge order is free because the determinant may have
    // either sign.
    const Face faces[6] = {
        {x0, y0, z0, w, 0.0f, 0.0f, 0.0f, h, 0.0f},   // z = z0
        {x0, y0, z0, 0.0f, 0.0f, d, 0.0f, h, 0.0f},   // x = x0
        {x0, y0, z0, w, 0.0f, 0.0f, 0.0f, 0.0f, d},   // y = y0
        {x1, y1, z1, -w, 0.0f, 0.0f, 0.0f, -h, 0.0f}, // z = z1
        {x1, y1, z1, 0.0f, 0.0f, -d, -w, 0.0f, 0.0f}, // y = y1
        {x1, y1, z1, 0.0f, -h, 0.0f, 0.0f, 0.0f, -d}, // x = x1
    };

    bool found = false;
    float best = 1e9f;
    for (const Face& f : faces) {
        float ft;
        if (!rayParallelogramIntersection(ft, f.cx, f.cy, f.cz, f.e1x, f.e1y, f.e1z, f.e2x, f.e2y, f.e2z, sx, sy,
                                          sz, dx, dy, dz))
            continue;
        if (!hit)
            return true;
        if (ft < best) {
            best = ft;
            found = true;
        }
    }
    if (!found)
        return false;
    if (t)
        *t = best;
    *hit = {sx + best * dx, sy + best * dy, sz + best * dz};
    return true;
}

bool rayHitsSphere(float sx, float sy, float sz, float dx, float dy, float dz, float cx, float cy, float cz,
                   float radius)
{
    const float b = 2.0f * (dx * (sx - cx) + dy * (sy - cy) + dz * (sz - cz));
    const float a = dx * dx + dy * dy + dz * dz;
    const float cc = cx * cx + cy * cy + cz * cz;
    const float ss = sx * sx + sy * sy + sz * sz;
    const float sc = sx * cx + sy * cy + sz * cz;
    const float c = cc + ss - 2.0f * sc - radius * radius;
    // The sign of the quadratic's discriminant decides. Start (-5, 0, 0), direction (1, 0, 0) and
    // a unit sphere at the origin give b = -10, a = 1, c = 24, so 100 - 96 = 4: a hit. A tangent
    // line gives 0 and also counts.
    return b * b - 4.0f * a * c >= 0.0f;
}
