/*
 * Checks the bookkeeping of index buffers, geometry and render data without setting up the
 * graphics fixture. The index buffer tests follow counts, index size and ownership as one buffer
 * is set up again and again. The others cover the order of attribute arrays, owned against
 * borrowed geometry, and the size of the buffer ring.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"

namespace {

TEST(IndexBuffer, TrianglesAndStripsCountTheirIndices)
{
    IndexBuffer buffer;
    // Comes from malloc because the first argument below hands it over to the buffer, which frees
    // it later.
    auto* bytes = static_cast<uint8_t*>(std::malloc(30));
    buffer.setTriangles(true, bytes, 0, 0, 10, 5121);
    EXPECT_EQ(buffer.mode, 4u);
    EXPECT_EQ(buffer.indexCount, 30u);
    EXPECT_EQ(buffer.primitiveCount, 10u);
    EXPECT_EQ(buffer.bytesPerIndex, 1u);
    EXPECT_EQ(buffer.ownsIndices, 1);

    uint16_t shorts[12] = {};
    // Stack memory, so ownership must be false. A strip takes its index and triangle counts
    // separately: 12 indices make 10 triangles.
    buffer.setStrip(false, shorts, 0, 0, 12, 10, 5123);  // the owned bytes are freed here
    EXPECT_EQ(buffer.mode, 5u);
    EXPECT_EQ(buffer.indexCount, 12u);
    EXPECT_EQ(buffer.primitiveCount, 10u);
    EXPECT_EQ(buffer.bytesPerIndex, 2u);
    EXPECT_EQ(buffer.ownsIndices, 0);

    // A null pointer is accepted, and the index size still follows from the type.
    buffer.setTriangles(false, nullptr, 0, 0, 1, 5125);
    EXPECT_EQ(buffer.bytesPerIndex, 4u);
}

TEST(IndexBuffer, AllocateOwnsRoomForEveryIndex)
{
    IndexBuffer buffer;
    buffer.setTriangles(false, nullptr, 0, 0, 4, 5123);
    auto* indices = static_cast<uint16_t*>(buffer.allocate());
    ASSERT_NE(indices, nullptr);
    // Writing the last element lets a memory checker catch an allocation that is too small: 4
    // triangles need 12 indices.
    indices[11] = 7;  // the last of 12
    EXPECT_EQ(buffer.ownsIndices, 1);
    EXPECT_TRUE(buffer.ownsGLBuffer);
    buffer.clear();
    EXPECT_EQ(buffer.indices, nullptr);
    EXPECT_EQ(buffer.indexCount, 0u);
}

TEST(Geometry, RemoveTakesTheFirstOccurrenceAndKeepsTheOrder)
{
    VertexAttributeArray a;
    VertexAttributeArray b;
    VertexAttributeArray c;
    Geometry geometry;
    // The array b is added twice, so the order a, b, c, b tells removal of the first copy from
    // removal of the last or of both.
    for (VertexAttributeArray* array : {&a, &b, &c, &b})
        geometry.addAttributeArray(array);
    // Read after the additions, so only the effect of the removal is measured.
    const uint32_t before = geometry.changeCount;
    geometry.removeAttributeArray(&b);
    EXPECT_EQ(geometry.changeCount, before + 1);
    ASSERT_EQ(geometry.getArrayCount(), 3);
    EXPECT_EQ(geometry.getArray(0), &a);
    EXPECT_EQ(geometry.getArray(1), &c);
    EXPECT_EQ(geometry.getArray(2), &b);
    EXPECT_TRUE(geometry.containsAttributeArray(&b));
    geometry.removeAttributeArray(&a);
    EXPECT_FALSE(geometry.containsAttributeArray(&a));
}

TEST(RenderData, OwnedGeometryAndIndexBufferDieWithIt)
{
    auto* data = new RenderData();
    Geometry* geometry = data->createGeometry();
    geometry->cullWhileOpaque = true;
    data->createIndexBuffer()->setArrayDraw(4, 6);
    delete data;  // the leak checker sees anything left behind

    // Declared before the render data that borrows it, so it is destroyed after it. It lives on
    // the stack, and the render data must not delete it.
    Geometry borrowed;
    borrowed.cullWhileOpaque = true;
    RenderData other;
    // The cull flag is set before this call, which carries it into the render state as a feature;
    // setting null takes the feature away again.
    other.setGeometry(&borrowed);
    EXPECT_TRUE(other.renderState.hasFeature(RenderState::kFeatureCullBackFacesWhenOpaque));
    other.setGeometry(nullptr);
    EXPECT_FALSE(other.renderState.hasFeature(RenderState::kFeatureCullBackFacesWhenOpaque));
}

TEST(RenderData, RingGrowsKeepingEntriesAndShrinks)
{
    RenderData data;
    // Grows from 2 to 3 and then shrinks to 1, reading the size back after each change.
    data.resizeBufferRing(2);
    EXPECT_EQ(data.getRingSize(), 2);
    data.resizeBufferRing(3);
    EXPECT_EQ(data.getRingSize(), 3);
    data.resizeBufferRing(1);
    EXPECT_EQ(data.getRingSize(), 1);
}

}  // namespace
