/*
 * Checks the storage of VertexAttributeArray: the sizes that follow from its format, growing and
 * erasing, the change counts it passes on to a linked Geometry, and the reading of key-framed
 * data. For key frames, an animation frame is looked up in a KeyFrameTable, the array's key map
 * turns the keys into data frames, and getFrameData returns one of these or blends two into a
 * buffer of the caller. The last test covers the shared ring of scratch buffers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/VertexAttributeArray.h"

namespace {

// These are the values of OpenGL's GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT and GL_FLOAT.
constexpr uint32_t kByte = 5120;
constexpr uint32_t kUnsignedByte = 5121;
constexpr uint32_t kShort = 5122;
constexpr uint32_t kFloat = 5126;

TEST(VertexAttributeArray, FormatGivesElementPackedAndStrideSizes)
{
    struct Case {
        uint32_t type;
        uint8_t components;
        uint8_t element, packed, stride;
    };
    // The stride is the packed size rounded up to a multiple of four: 3 bytes take 4 and three
    // shorts, 6 bytes, take 8, while 12 stays 12.
    const Case cases[] = {
        {kUnsignedByte, 3, 1, 3, 4},
        {kFloat, 3, 4, 12, 12},
        {kShort, 3, 2, 6, 8},
        {kByte, 4, 1, 4, 4},
        {kFloat, 2, 4, 8, 8},
    };
    for (const Case& c : cases) {
        VertexAttributeArray array(0, c.type, c.components, 4, false);
        EXPECT_EQ(array.elementSize, c.element) << c.type;
        EXPECT_EQ(array.packedSize, c.packed) << c.type;
        EXPECT_EQ(array.stride, c.stride) << c.type;
    }
}

TEST(VertexAttributeArray, ChangesBumpTheLinkedGeometryUntilItDies)
{
    VertexAttributeArray array(0, kFloat, 3, 0, false);
    {
        // The inner scope makes the geometry die before the array that is linked to it.
        Geometry geometry;
        geometry.addAttributeArray(&array);
        // The baseline is read after the link is made, so it does not matter whether adding the
        // array counts as a change itself.
        const uint32_t afterAdd = geometry.changeCount;
        array.push3f(1.0f, 2.0f, 3.0f);
        EXPECT_EQ(geometry.changeCount, afterAdd + 1);
        const uint32_t counter = array.changeCounter;
        // Clearing is counted twice, once in the array's own counter and once in the geometry.
        array.clear();
        EXPECT_EQ(array.changeCounter, counter + 1);
        EXPECT_EQ(geometry.changeCount, afterAdd + 2);
        array.setFormat(kShort, 3, false);  // the stride changes: 12 to 8
        EXPECT_EQ(geometry.changeCount, afterAdd + 3);
        array.setFormat(kShort, 4, false);  // the stride stays 8
        EXPECT_EQ(geometry.changeCount, afterAdd + 3);
    }
    EXPECT_EQ(array.getGeometry(), nullptr) << "the weak link is cleared when the geometry dies";
    array.push3f(1.0f, 2.0f, 3.0f);  // and nothing dangling is touched
}

TEST(VertexAttributeArray, PushesGrowOneVertexAtATimeAndEraseKeepsTheOrder)
{
    VertexAttributeArray array(0, kFloat, 3, 0, false);
    array.push3f(1.0f, 2.0f, 3.0f);
    array.push3f(4.0f, 5.0f, 6.0f);
    array.push3f(7.0f, 8.0f, 9.0f);
    EXPECT_EQ(array.vertexCount, 3u);
    // The capacity equals the vertex count after three pushes, so no spare room is kept.
    EXPECT_EQ(array.capacity, 3u);

    // The arguments are the first vertex and the number of vertices. Vertex 1, holding 4, 5 and 6,
    // goes, and the vertex after it moves down.
    array.erase(1, 1);
    ASSERT_EQ(array.vertexCount, 2u);
    // Three floats have a stride of 12 with no padding, so the two vertices can be read as six
    // floats in a row.
    const float* data = reinterpret_cast<const float*>(array.getData());
    EXPECT_EQ((std::vector<float>(data, data + 6)), (std::vector<float>{1, 2, 3, 7, 8, 9}));

    // Erasing the last vertices also gives up the storage, so the data pointer becomes null.
    array.erase(0, 2);
    EXPECT_EQ(array.vertexCount, 0u);
    EXPECT_EQ(array.getData(), nullptr);
    EXPECT_EQ(array.capacity, 0u);
}

TEST(VertexAttributeArray, BytePushesFillTheirComponentsOnly)
{
    VertexAttributeArray array(4, kUnsignedByte, 4, 0, true);
    array.push4b(1, 2, 3, 4);
    // Only three of the four components are given, yet the vertex takes its full 4 bytes: it
    // starts at byte 4 and its last given value is at byte 6. The fourth component is left
    // unchecked.
    array.push3b(5, 6, 7);
    ASSERT_EQ(array.vertexCount, 2u);
    const int8_t* data = reinterpret_cast<const int8_t*>(array.getData());
    EXPECT_EQ(data[3], 4);
    EXPECT_EQ(data[4], 5);
    EXPECT_EQ(data[6], 7);
}

// Key frames at animation frames 0 and 10, stored in data frames 0 and 1.
class KeyFramed : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each animation frame maps to the last key at or before it: frames 0 to 9 to key 0, and
        // frame 10 to key 1.
        for (int f = 0; f < 11; ++f)
            frameToKey[f] = f < 10 ? 0 : 1;
        table.frameCount = 11;
        table.keyCount = 2;
        // The table only points at the fixture's arrays, which outlive the attribute arrays local
        // to each test body.
        table.frameToKey = frameToKey;
        table.keyFrames = keyFrames;
    }
    // Two vertices of one component each.
    void make(VertexAttributeArray& array, uint32_t type, const void* frame0, const void* frame1)
    {
        // The format comes first because the size of a data frame depends on it.
        array.setFormat(type, 1, false);
        array.setKeyFrames(2, &table);
        array.setVertexCountAndFrames(2);
        // The key map leads from a key to the data frame that holds it; here both have the same
        // number.
        array.getKeyMap()[0] = 0;
        array.getKeyMap()[1] = 1;
        std::memcpy(array.getData(), frame0, array.frameBytes());
        std::memcpy(array.getData() + array.frameBytes(), frame1, array.frameBytes());
    }

    uint16_t frameToKey[11];
    uint16_t keyFrames[2] = {0, 10};
    KeyFrameTable table;
};

TEST_F(KeyFramed, KeyLookupBlendsBetweenNeighboursAndClamps)
{
    const float a[2] = {0.0f, 10.0f};
    const float b[2] = {10.0f, 30.0f};
    VertexAttributeArray array;
    make(array, kFloat, a, b);
    ASSERT_TRUE(array.isKeyFramed());

    // Frame 5 lies halfway between the keys at 0 and 10, so the weight is 5 / 10.
    VertexAttributeArray::KeyFrames keys = array.findKeyFrames(5.0f);
    EXPECT_EQ(keys.frameA, 0u);
    EXPECT_EQ(keys.frameB, 1u);
    EXPECT_FLOAT_EQ(keys.weight, 0.5f);

    // So close to a key, the lookup settles on that key alone with a weight of exactly zero, and
    // no blending is needed.
    keys = array.findKeyFrames(0.005f);
    EXPECT_EQ(keys.frameA, 0u);
    EXPECT_EQ(keys.frameB, 0u);
    EXPECT_EQ(keys.weight, 0.0f);

    keys = array.findKeyFrames(25.0f);  // past the last frame: frame 10, the last key
    EXPECT_EQ(keys.frameA, 1u);
    EXPECT_EQ(keys.frameB, 1u);

    keys = array.findKeyFrames(-3.0f);  // before the first frame: frame 0
    EXPECT_EQ(keys.frameA, 0u);
    EXPECT_EQ(keys.frameB, 0u);
}

TEST_F(KeyFramed, FrameDataPicksOrBlendsPerType)
{
    const float fa[2] = {0.0f, 10.0f};
    const float fb[2] = {10.0f, 30.0f};
    VertexAttributeArray floats;
    make(floats, kFloat, fa, fb);
    float out[2];
    // Frame 2.5 gives a weight of 0.25: 0 + 10 * 0.25 = 2.5 and 10 + 20 * 0.25 = 15. The result is
    // written to the caller's buffer, and that same pointer is returned.
    const float* blended = reinterpret_cast<const float*>(
        floats.getFrameData(true, reinterpret_cast<uint8_t*>(out), 2.5f));
    EXPECT_EQ(blended, out);
    EXPECT_FLOAT_EQ(out[0], 2.5f);
    EXPECT_FLOAT_EQ(out[1], 15.0f);
    EXPECT_EQ(floats.getFrameData(false, reinterpret_cast<uint8_t*>(out), 2.5f), floats.getData())
        << "without interpolation, data frame A";

    // Shorts: a + floor((b - a) * floor(4095 w) / 4096); w = 0.25 gives 1023.
    const int16_t sa[2] = {0, 100};
    // The second pair shows the rounding: -200 * 1023 / 4096 is about -49.95, which floor takes to
    // -50. Cutting toward zero would give 51 instead of 50.
    const int16_t sb[2] = {4096, -100};
    VertexAttributeArray shorts;
    make(shorts, kShort, sa, sb);
    int16_t sout[2];
    shorts.getFrameData(true, reinterpret_cast<uint8_t*>(sout), 2.5f);
    EXPECT_EQ(sout[0], 1023);  // 4096 * 1023 / 4096
    EXPECT_EQ(sout[1], 50);    // 100 + floor(-200 * 1023 / 4096) = 100 - 50

    // Bytes: a + floor((b - a) * floor(128 w) / 128); w = 0.25 gives 32.
    const int8_t ba[2] = {0, 100};
    // Both products divide by 128 without a remainder, so the direction of rounding plays no part
    // here.
    const int8_t bb[2] = {-128, 20};
    VertexAttributeArray bytes;
    make(bytes, kByte, ba, bb);
    int8_t bout[2];
    bytes.getFrameData(true, reinterpret_cast<uint8_t*>(bout), 2.5f);
    EXPECT_EQ(bout[0], -32);  // -128 * 32 / 128
    EXPECT_EQ(bout[1], 80);   // 100 + (-80 * 32 / 128)
}

TEST(VertexAttributeArray, OneDataFrameIsReturnedWhateverTheFrame)
{
    VertexAttributeArray array(0, kFloat, 3, 2, false);
    array.allocate();
    // With a single data frame there is nothing to blend, so the stored data itself is returned
    // and the null buffer is not needed.
    EXPECT_EQ(array.getFrameData(true, nullptr, 7.0f), array.getData());
}

TEST(ScratchRing, TheEleventhRequestReturnsTheFirstBufferAgain)
{
    // The ring is shared, so the test starts from whatever buffer comes next. The following nine
    // requests must all differ from it, which makes ten buffers; a reference is therefore
    // overtaken by the tenth request after it.
    std::vector<uint8_t>* first = &nextScratchBuffer();
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(&nextScratchBuffer(), first);
    EXPECT_EQ(&nextScratchBuffer(), first);
}

}  // namespace
