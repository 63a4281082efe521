/*
 * Builds a box mesh once and afterwards stretches it in place. generateMesh() fills vertices, uvs
 * and triangles and records the dimensions used; beforeSubmit() compares those with the node's
 * current dimensions and moves only the vertices of the axes that changed. Bounds and sphere are
 * derived from the recorded dimensions, so they describe the vertices as they are, not a size
 * still waiting to be applied.
 */
#include "velmar/engine/drawables/Box.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"

Box::Box(const std::string& textureName, int32_t mode, bool insideBox, float boxWidth, float boxHeight,
         float boxDepth)
    : uvMode(mode), inside(insideBox)
{
    className = "Box";
    width = boxWidth;
    height = boxHeight;
    depth = boxDepth;
    // Must precede generateMesh(), which builds from these values unchecked.
    clampDimensions();
    if (!textureName.empty())
        setTexture(textureName);
    generateMesh(false);
}

void Box::clampDimensions()
{
    width = std::max(width, kMinimumSize);
    height = std::max(height, kMinimumSize);
    depth = std::max(depth, kMinimumSize);
}

void Box::generateMesh(bool keep)
{
    // Six faces need 12 triangles and 24 vertices; corners are not shared because normals and uvs
    // differ per face.
    if (!keep)
        reserveGeometry(12, 24, true);
    const float w = width, h = height, d = depth;
    builtWidth = w;
    builtHeight = h;
    builtDepth = d;
    const float s = inside ? -1.0f : 1.0f;
    struct Face {
        Vec3 corners[4];
        Vec3 normal;
        uint16_t quad[4];
    };
    // Corner order matches the uv tables below, while the quad indices are ordered to wind
    // counter-clockwise seen from outside. Changing one order means changing the other.
    const Face faces[6] = {
        {{{w, 0, 0}, {w, h, 0}, {0, h, 0}, {0, 0, 0}}, {0, 0, -1}, {3, 2, 1, 0}},
        {{{0, 0, d}, {w, 0, d}, {w, h, d}, {0, h, d}}, {0, 0, 1}, {4, 5, 6, 7}},
        {{{0, h, 0}, {w, h, 0}, {w, h, d}, {0, h, d}}, {0, 1, 0}, {11, 10, 9, 8}},
        {{{0, 0, 0}, {w, 0, 0}, {w, 0, d}, {0, 0, d}}, {0, -1, 0}, {12, 13, 14, 15}},
        {{{w, 0, 0}, {w, 0, d}, {w, h, d}, {w, h, 0}}, {1, 0, 0}, {19, 18, 17, 16}},
        {{{0, 0, d}, {0, 0, 0}, {0, h, 0}, {0, h, d}}, {-1, 0, 0}, {23, 22, 21, 20}},
    };
    Vec2 uvs[24];
    if (uvMode == 1) {
        const Vec2 whole[24] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1},
                                {0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0},
                                {1, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
        std::copy(whole, whole + 24, uvs);
    } else {
        // Cut positions of the cross. For a cube, u1 and u2 are 1/3 and 2/3, and a, b and c are
        // 1/4, 1/2 and 3/4. Four faces stack in the middle column and the two x faces sit on
        // either side of the top one.
        const float u1 = h / (2.0f * h + w);
        const float u2 = (h + w) / (2.0f * h + w);
        const float g = 2.0f * (h + d);
        const float a = d / g;
        const float c = 1.0f - d / g;
        const float b = c - h / g;
        const Vec2 cross[24] = {{u2, a}, {u2, 0}, {u1, 0}, {u1, a}, {u1, b}, {u2, b}, {u2, c}, {u1, c},
                                {u1, 1}, {u2, 1}, {u2, c}, {u1, c}, {u1, a}, {u2, a}, {u2, b}, {u1, b},
                                {1, 1},  {1, c},  {u2, c}, {u2, 1}, {0, c},  {0, 1},  {u1, 1}, {u1, c}};
        std::copy(cross, cross + 24, uvs);
    }
    const Vec4 white{255.0f, 255.0f, 255.0f, 1.0f};
    for (int f = 0; f < 6; ++f) {
        const Face& face = faces[f];
        const Vec3 normal{face.normal.x * s, face.normal.y * s, face.normal.z * s};
        for (int v = 0; v < 4; ++v)
            addVertex(face.corners[v], &normal, &uvs[f * 4 + v], &white);
        addQuad(face.quad[0], face.quad[1], face.quad[2], face.quad[3]);
    }
    computeBounds();
    setBoundingSphere();
    boundsDirty = false;
    mainRenderData->getIndexBuffer()->setTriangles(false, triangles, 0, 0, triangleCount, GL_UNSIGNED_SHORT);
    deriveDrawable();
}

void Box::computeBounds()
{
    setBoundsBox(Vec3{0.0f, 0.0f, 0.0f}, Vec3{builtWidth, builtHeight, builtDepth});
}

void Box::setBoundingSphere()
{
    sphereCentre = Vec3{builtWidth * 0.5f, builtHeight * 0.5f, builtDepth * 0.5f};
    // Half the space diagonal: a 2 x 3 x 6 box has a diagonal of 7 and a radius of 3.5.
    sphereRadius = 0.5f * std::sqrt(builtWidth * builtWidth + builtHeight * builtHeight + builtDepth * builtDepth);
}

// Each coordinate is either 0 or the full size, so a positive one marks a far vertex. The minimum
// size keeps this working: a side shrunk to 0 could never be found and grown again.
void Box::moveFarVertices(int axis, float value)
{
    float* p = reinterpret_cast<float*>(positions->getData());
    for (uint32_t i = 0; p != nullptr && i < positions->vertexCount; ++i)
        if (p[i * 3 + axis] > 0.0f)
            p[i * 3 + axis] = value;
}

void Box::beforeSubmit()
{
    // Clamped before comparing, so a size of 0 becomes 0.01 and is not seen as a new change on
    // every submission.
    clampDimensions();
    bool moved = false;
    const float wanted[3] = {width, height, depth};
    float* built[3] = {&builtWidth, &builtHeight, &builtDepth};
    for (int axis = 0; axis < 3; ++axis) {
        // Exact comparison is enough, since the built value is a plain copy of the wanted one.
        if (wanted[axis] == *built[axis])
            continue;
        moveFarVertices(axis, wanted[axis]);
        *built[axis] = wanted[axis];
        moved = true;
    }
    if (!moved)
        return;
    // Only positions have moved; triangles, normals and uvs stay as generated.
    boundsDirty = true;
    markVertexArraysChanged();
}
