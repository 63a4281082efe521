/*
 * Collects line segments as vertex pairs and submits them as one non-indexed line draw. Pen calls
 * append to the positions array, which the render data's geometry refers to, and bring the draw
 * count and the drawable flag along. The bounds used for culling are recomputed only after the
 * array's change counter has moved. Each frame the inherited render path tests isCulled, then
 * calls prepareRenderData and submitRenderData.
 */
#include "velmar/engine/scene/Canvas.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>

#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"

Canvas::Canvas() : positions(new VertexAttributeArray(0, GL_FLOAT, 3, 0, false))
{
    className = "Canvas";
    width = 0.0f;
    height = 0.0f;
    depth = 0.0f;
    appendDimensionsInvalidated(this);
    RenderData* data = addRenderData(new RenderData());
    data->resizeBufferRing(1);
    data->renderState.setDrawAsLines(true);
    data->renderState.lineWidth10 = 10;
    // An array draw uses no indices, so indexCount holds the vertex count, and lineTo and clear
    // must keep it current.
    data->createIndexBuffer()->setArrayDraw(GL_LINES, 0);
    data->createGeometry()->addAttributeArray(positions);
}

Canvas::~Canvas()
{
    // The canvas owns the array that its geometry points to; the base destructor deletes the
    // render data afterwards.
    delete positions;
}

void Canvas::updateDrawable()
{
    if (positions->vertexCount >= 1 && lineWidth >= 1.0f)
        flags |= kDrawable;
    else
        flags &= ~kDrawable;
}

void Canvas::moveTo(float px, float py, float pz)
{
    pen = Vec3{px, py, pz};
}

void Canvas::lineTo(float px, float py, float pz)
{
    // Both ends are stored for each segment, so three joined lines take six vertices.
    positions->push3f(pen.x, pen.y, pen.z);
    positions->push3f(px, py, pz);
    ++positions->changeCounter;
    positions->reserve(positions->vertexCount + 2);
    pen = Vec3{px, py, pz};
    mainRenderData->getIndexBuffer()->indexCount = positions->vertexCount;
    updateDrawable();
}

void Canvas::setLineStyle(int32_t rgb, float newLineWidth, float lineAlpha)
{
    lineWidth = newLineWidth;
    // Kept in tenths in one byte: 3.5 becomes 35, and widths from 25.5 up stay at 255.
    mainRenderData->renderState.lineWidth10 =
        static_cast<uint8_t>(std::clamp(static_cast<int32_t>(newLineWidth * 10.0f), 0, 255));
    updateDrawable();
    const float product = lineAlpha * 255.0f;
    // 0.5 gives 127. Negative and NaN alphas also end as 255.
    const int32_t alphaValue = product >= 0.0f && product < 254.0f ? static_cast<int32_t>(product) : 255;
    lineColor = static_cast<int32_t>((static_cast<uint32_t>(rgb & 0xFFFFFF) << 8) | static_cast<uint32_t>(alphaValue));
}

void Canvas::clear()
{
    positions->release();
    pen = Vec3{};
    mainRenderData->getIndexBuffer()->indexCount = 0;
    mainRenderData->renderState.setVertexColorAlpha(false);
    updateDrawable();
}

void Canvas::updateBoundingSphere()
{
    // The stamp starts at -1, so the first call computes the bounds.
    if (static_cast<int32_t>(positions->changeCounter) == boundsStamp)
        return;
    boundsStamp = static_cast<int32_t>(positions->changeCounter);
    const uint32_t count = positions->vertexCount;
    const float* p = reinterpret_cast<const float*>(positions->getData());
    if (count == 0 || p == nullptr) {
        boundsCentre = Vec3{};
        boundsRadius = 0.0f;
        return;
    }
    Vec3 low{p[0], p[1], p[2]};
    Vec3 high = low;
    for (uint32_t i = 1; i < count; ++i) {
        const float* v = p + i * 3;
        low = Vec3{std::min(low.x, v[0]), std::min(low.y, v[1]), std::min(low.z, v[2])};
        high = Vec3{std::max(high.x, v[0]), std::max(high.y, v[1]), std::max(high.z, v[2])};
    }
    // The centre is that of the bounding box and the radius reaches its corner: points (0, 0, 0)
    // and (6, 8, 0) give (3, 4, 0) and 5.
    boundsCentre = Vec3{(low.x + high.x) / 2.0f, (low.y + high.y) / 2.0f, (low.z + high.z) / 2.0f};
    const float dx = high.x - boundsCentre.x, dy = high.y - boundsCentre.y, dz = high.z - boundsCentre.z;
    boundsRadius = std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool Canvas::isCulled()
{
    updateBoundingSphere();
    Layer* owner = getLayer();
    if (owner == nullptr || owner->getCamera() == nullptr)
        return false;
    // The radius is local and needs worldScale to become a world length; the centre is transformed
    // by the test itself.
    return owner->getCamera()->isSphereOutside(boundsCentre, world, boundsRadius * worldScale, getDrawDistance());
}

void Canvas::prepareRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    data->renderState.setColor(lineColor);
    data->selectRenderQueue(this, getLayer());
    data->renderState.getShaderProgram();
}

void Canvas::submitRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    data->vertexCount = static_cast<int32_t>(positions->vertexCount);
    // Only the ordered opaque queue gets a depth here, taken from the canvas origin.
    if (data->queueFlags & RenderData::kQueueOrderedOpaque) {
        computeDepth(0.0f, 0.0f, 0.0f, 1.0f);
        data->sortDepth = getSortDepth();
    }
    data->submitToQueue(getRenderQueueIndex(), getLayer());
}

BatchedGeometry Canvas::drawTriangles(RenderQueue*, RenderData*)
{
    return BatchedGeometry{};
}

void Canvas::setTexture(const std::string&, float, float) {}

void Canvas::setTextureRegion(int32_t, int32_t, int32_t, int32_t) {}

void Canvas::reservedHook() {}
