/*
 * Helpers that read vertices and triangles back out of a Primitive, pass its mesh to the shared
 * winding checks, and give drawable tests a small scene. The vertex readers expect tightly packed
 * arrays and do not check the index. A test puts its nodes under the root with add, then calls
 * settle before reading anything that depends on validation or world matrices.
 */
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
#include "tests/velmar/engine/scene/MeshWinding.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

// Stands in for a texture that a loader has put on the GPU.
inline TextureData* fakeLoadedTexture(const std::string& name, int pixelW, int pixelH, uint32_t glName = 7)
{
    // Fills the cache entry of that name, so a later lookup finds a texture already marked as
    // loaded.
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
    // Three signed bytes per vertex, widened to int so that they compare with plain lists of
    // numbers.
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
    // The count is in triangles, so the index list is three times as long.
    return std::vector<uint16_t>(p.getTriangles(), p.getTriangles() + p.getTriangleCount() * 3);
}

using PointKey = MeshPointKey;
inline PointKey pointKey(const Vec3& v)
{
    return meshPointKey(v);
}

inline std::vector<std::string> windingFaults(const Primitive& p)
{
    return meshWindingFaults(reinterpret_cast<const float*>(p.getPositionArray()->getData()), p.getTriangles(),
                             static_cast<int>(p.getTriangleCount()));
}

inline int inwardFaces(const Primitive& p, const Vec3& centre)
{
    return meshInwardFaces(reinterpret_cast<const float*>(p.getPositionArray()->getData()), p.getTriangles(),
                           static_cast<int>(p.getTriangleCount()), centre);
}

// Owns the nodes of one test under a 3D layer whose camera looks down -z from the origin.
class DrawablesTest : public SceneTest {
protected:
    void SetUp() override
    {
        root = own(new Layer3D());
        root->getCamera()->setScreenSize(480.0f, 320.0f);
        root->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
        // Comes after size and position, so that the matrices reflect both.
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
        // Inserting at the front puts the topmost parent first, so each parent's world matrix is
        // updated before its child's.
        for (DisplayObject* a = n; a; a = a->getParent())
            chain.insert(chain.begin(), a);
        for (DisplayObject* a : chain)
            a->updateWorldTransform();
        // chain is a member, so entries left here would be updated again by the next settle.
        chain.clear();
    }

    FakeGraphics fake;
    Layer3D* root = nullptr;
    std::vector<DisplayObject*> chain;
};
