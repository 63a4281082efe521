#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "velmar/engine/math/Vec3.h"

// Checks on indexed triangle meshes given as xyz float triples and uint16
// index triples.

inline Vec3 meshVertex(const float* positions, uint32_t i)
{
    return Vec3{positions[i * 3], positions[i * 3 + 1], positions[i * 3 + 2]};
}

// Positions rounded to a grid, so vertices that share a place compare equal.
using MeshPointKey = std::tuple<long, long, long>;
inline MeshPointKey meshPointKey(const Vec3& v)
{
    return {std::lround(v.x * 1000.0f), std::lround(v.y * 1000.0f), std::lround(v.z * 1000.0f)};
}

// For a closed surface every directed edge between two places occurs exactly
// once and its reverse exactly once; a face wound the other way repeats an
// edge of its neighbour. Returns the offending edges as text (empty = closed).
inline std::vector<std::string> meshWindingFaults(const float* positions, const uint16_t* indices,
                                                  int triangleCount)
{
    std::map<std::pair<MeshPointKey, MeshPointKey>, int> directed;
    for (int i = 0; i < triangleCount * 3; i += 3) {
        for (int e = 0; e < 3; ++e) {
            const MeshPointKey a = meshPointKey(meshVertex(positions, indices[i + e]));
            const MeshPointKey b = meshPointKey(meshVertex(positions, indices[i + (e + 1) % 3]));
            if (a == b)
                continue;  // a degenerate edge at a pole or a seam
            ++directed[{a, b}];
        }
    }
    std::vector<std::string> faults;
    auto text = [](const MeshPointKey& k) {
        return "(" + std::to_string(std::get<0>(k)) + "," + std::to_string(std::get<1>(k)) + "," +
               std::to_string(std::get<2>(k)) + ")";
    };
    for (const auto& [edge, count] : directed) {
        auto reverse = directed.find({edge.second, edge.first});
        const int back = reverse == directed.end() ? 0 : reverse->second;
        if (count != 1 || back != 1)
            faults.push_back(text(edge.first) + "->" + text(edge.second) + " x" + std::to_string(count) +
                             " reverse x" + std::to_string(back));
    }
    return faults;
}

// Triangles whose geometric normal ((P1 - P0) x (P2 - P0)) points towards the centre.
inline int meshInwardFaces(const float* positions, const uint16_t* indices, int triangleCount, const Vec3& centre)
{
    int inward = 0;
    for (int i = 0; i < triangleCount * 3; i += 3) {
        const Vec3 a = meshVertex(positions, indices[i]), b = meshVertex(positions, indices[i + 1]),
                   c = meshVertex(positions, indices[i + 2]);
        const Vec3 e1{b.x - a.x, b.y - a.y, b.z - a.z}, e2{c.x - a.x, c.y - a.y, c.z - a.z};
        const Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const Vec3 out{(a.x + b.x + c.x) / 3 - centre.x, (a.y + b.y + c.y) / 3 - centre.y,
                       (a.z + b.z + c.z) / 3 - centre.z};
        const float area = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (area > 1e-6f && n.x * out.x + n.y * out.y + n.z * out.z < 0.0f)
            ++inward;
    }
    return inward;
}
