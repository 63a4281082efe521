#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "velmar/engine/drawables/Primitive.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

// Stands in for a texture that a loader has put on the GPU.
inline TextureData* fakeLoadedTexture(const std::string& name, int pixelW, int pixelH, uint32_t glName = 7)
{
    TextureData* t = getTextureEntry(name);
    t->glIds.textureId = glName;
    t->loaded = true;
    t->textureWidth = pixelW;
    t->textureHeight = pixelH;
    t->imageWidth = 0;
    t->imageHeight = 0;
    t->scale = 1.0f;
    return t;
}

inline Vec3 vertexAt(const Primitive& p, uint32_t i)
{
    const float* f = reinterpret_cast<const float*>(p.getPositionArray()->getData()) + i * 3;
    return Vec3{f[0], f[1], f[2]};
}

inline std::vector<int> normalBytesAt(const Primitive& p, uint32_t i)
{
    const int8_t* n = reinterpret_cast<const int8_t*>(p.getNormalArray()->getData()) + i * 3;
    return {n[0], n[1], n[2]};
}

inline Vec2 sourceUVAt(const Primitive& p, uint32_t i)
{
    const float* f = reinterpret_cast<const float*>(p.getSourceTexCoordArray()->getData()) + i * 2;
    return Vec2{f[0], f[1]};
}

inline std::vector<uint16_t> storedTriangles(const Primitive& p)
{
    return std::vector<uint16_t>(p.getTriangles(), p.getTriangles() + p.getTriangleCount() * 3);
}

// Positions rounded to a grid, so vertices that share a place compare equal.
using PointKey = std::tuple<long, long, long>;
inline PointKey pointKey(const Vec3& v)
{
    return {std::lround(v.x * 1000.0f), std::lround(v.y * 1000.0f), std::lround(v.z * 1000.0f)};
}

// For a closed surface every directed edge between two places occurs exactly
// once and its reverse exactly once; a face wound the other way repeats an
// edge of its neighbour. Returns the offending edges as text (empty = closed).
inline std::vector<std::string> windingFaults(const Primitive& p)
{
    std::map<std::pair<PointKey, PointKey>, int> directed;
    const std::vector<uint16_t> t = storedTriangles(p);
    for (size_t i = 0; i < t.size(); i += 3) {
        for (int e = 0; e < 3; ++e) {
            const PointKey a = pointKey(vertexAt(p, t[i + e]));
            const PointKey b = pointKey(vertexAt(p, t[i + (e + 1) % 3]));
            if (a == b)
                continue;  // a degenerate edge at a pole or a seam
            ++directed[{a, b}];
        }
    }
    std::vector<std::string> faults;
    auto text = [](const PointKey& k) {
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
inline int inwardFaces(const Primitive& p, const Vec3& centre)
{
    int inward = 0;
    const std::vector<uint16_t> t = storedTriangles(p);
    for (size_t i = 0; i < t.size(); i += 3) {
        const Vec3 a = vertexAt(p, t[i]), b = vertexAt(p, t[i + 1]), c = vertexAt(p, t[i + 2]);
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

// Owns the nodes of one test under a 3D layer whose camera looks down -z from the origin.
class DrawablesTest : public SceneTest {
protected:
    void SetUp() override
    {
        root = own(new Layer3D());
        root->getCamera()->setScreenSize(480.0f, 320.0f);
        root->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
        root->getCamera()->updateMatrices();
    }
    template <class T>
    T* add(T* n)
    {
        own(n);
        root->addChild(n);
        return n;
    }
    // Validation and world matrices as one frame's draw preparation does them.
    void settle(DisplayObject* n)
    {
        DisplayObject::validateInvalidatedObjects();
        for (DisplayObject* a = n; a; a = a->getParent())
            chain.insert(chain.begin(), a);
        for (DisplayObject* a : chain)
            a->updateWorldTransform();
        chain.clear();
    }

    FakeGraphics fake;
    Layer3D* root = nullptr;
    std::vector<DisplayObject*> chain;
};
