/*
 * Checks what a loaded Vqb2Collection answers for a given time, and how changing its scale or
 * lighting level alters its meshes. The fixture writes the seed model and loads it anew for each
 * test, so changes to the collection do not carry over. Expected values follow from the stored
 * frames at 0, 5 and 10: dummies are blended between them, while bounds and spheres are taken from
 * a stored frame. The lighting test also reaches the shared texture cache, whose use counts must
 * follow the level.
 */
#include "tests/velmar/io/models/ModelTestSupport.h"

#include <cmath>

#include "tools/modeltool/SeedModels.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

class ModelCollectionTest : public ModelFilesTest {
protected:
    void SetUp() override
    {
        ModelFilesTest::SetUp();
        writeModel(seedModelSource(false), "seed.vqb2");
        ASSERT_TRUE(seed.load("seed.vqb2"));
    }

    Vqb2Collection seed;  // stored frames at 0, 5 and 10 of 11 frames
};

TEST_F(ModelCollectionTest, FrameIndexClampsTheTimeToTheFrames)
{
    // The stored frame is the last one at or before the time, so 9.99 still gives 1. The value
    // 1e30 does not fit an int32_t and NAN compares false with everything, so both need handling
    // before the time becomes an index.
    struct Case {
        float time;
        int32_t stored;
    } cases[] = {{-3.0f, 0}, {0.0f, 0}, {4.9f, 0}, {5.0f, 1}, {9.99f, 1}, {10.0f, 2}, {10.5f, 2}, {1e30f, 2},
                 {NAN, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(seed.getFrameIndex(c.time), c.stored);
    }
    EXPECT_EQ(seed.lastFrame, 10);
}

TEST_F(ModelCollectionTest, DummiesBlendBetweenStoredFrames)
{
    // At 2.5 the blend is half way from 0 to 5: y = 1 + 0.5 x 0.25 = 1.125. The turn from 170 to
    // -170 counts as +20 degrees, not -340, so half of it gives 180.
    struct Case {
        float time;
        float y;
        float rotationY;
    } cases[] = {
        {0.0f, 1.0f, 170.0f},
        {2.5f, 1.125f, 180.0f},   // 170 to -170 goes the short way, through 180
        {5.0f, 1.25f, -170.0f},
        {7.5f, 1.375f, -160.0f},
        {10.0f, 1.5f, -150.0f},   // the last stored frame: its values as they are
        {10.9f, 1.5f, -150.0f},
        {40.0f, 1.5f, -150.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Vec3 position, rotation;
        seed.getDummyTransform("hand", c.time, position, rotation);
        EXPECT_FLOAT_EQ(position.y, c.y);
        EXPECT_FLOAT_EQ(rotation.y, c.rotationY);
        EXPECT_FLOAT_EQ(seed.getDummyPosition("hand", c.time).y, c.y);
    }
    // The starting values are not zero, so the checks can tell written from untouched: an unknown
    // dummy zeroes the position but leaves the rotation alone.
    Vec3 position{1, 2, 3}, rotation{4, 5, 6};
    seed.getDummyTransform("foot", 2.0f, position, rotation);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.z, 0.0f);
    EXPECT_EQ(rotation.y, 5.0f);
    EXPECT_FALSE(seed.hasDummy("foot"));
    EXPECT_TRUE(seed.hasDummy("head"));
}

TEST_F(ModelCollectionTest, ScaleAppliesOnceAndIgnoresTinyChanges)
{
    Vec4 sphere = seed.meshes[0]->getSphere(0, 1.0f);
    seed.setScale(2.0f);
    // The factor is absolute. Setting 2 twice must give a radius of 2 times the original, not 4
    // times.
    seed.setScale(2.0f);
    EXPECT_FLOAT_EQ(seed.meshes[0]->getSphere(0, 1.0f).w, sphere.w * 2.0f);
    EXPECT_FLOAT_EQ(seed.getDummyPosition("head", 0.0f).y, 4.0f);
    Vec3 position, rotation;
    // Scale reaches positions only: the hand's y goes from 1 to 2 while its angle stays at 170.
    seed.getDummyTransform("hand", 0.0f, position, rotation);
    EXPECT_FLOAT_EQ(position.y, 2.0f);
    EXPECT_FLOAT_EQ(rotation.y, 170.0f);

    seed.setScale(2.0009f);
    EXPECT_EQ(seed.scaleFactor, 2.0f);
    // Going back to 1 must undo the scale from the factor in force, or the radius would stay
    // doubled.
    seed.setScale(1.0f);
    EXPECT_FLOAT_EQ(seed.meshes[0]->getSphere(0, 1.0f).w, sphere.w);
}

TEST_F(ModelCollectionTest, BoundsCoverAllMeshesPerStoredFrame)
{
    // Body: 1 x 2 x 0.5 around (0, 1, 0), moved up 0.25 per stored frame;
    // stored at scale 256, the bounds read back in model units.
    Vec3 lo, hi;
    seed.getBoundsAtTime(5.0f, 1.0f, lo, hi);
    EXPECT_FLOAT_EQ(lo.x, -0.5f);
    EXPECT_FLOAT_EQ(lo.y, 0.25f);      // the body's bottom, 0.25 up
    EXPECT_FLOAT_EQ(hi.x, 1.125f);     // the shield reaches to 1.125
    EXPECT_FLOAT_EQ(hi.y, 2.25f);
    // The second argument scales the result only: 2.25 x 0.5 = 1.125.
    seed.getBoundsAtTime(5.0f, 0.5f, lo, hi);
    EXPECT_FLOAT_EQ(hi.y, 1.125f);

    // The flat shield fills nothing of its sphere; the body fills enough.
    EXPECT_EQ(seed.meshes[1]->sparseBoxFlags, std::vector<bool>(3, true));
    EXPECT_EQ(seed.meshes[0]->sparseBoxFlags, std::vector<bool>(3, false));

    // With no meshes to join, the bounds keep their starting values, a minimum of 1e9 above a
    // maximum of -1e9. A caller can recognise the empty box by that order.
    ModelSource empty = seedModelSource(false);
    empty.meshes.clear();
    writeModel(empty, "empty.vqb2");
    Vqb2Collection none;
    ASSERT_TRUE(none.load("empty.vqb2"));
    none.getBoundsAtTime(0.0f, 1.0f, lo, hi);
    EXPECT_EQ(lo.x, 1e9f);
    EXPECT_EQ(hi.z, -1e9f);
    none.getBoundsAtTime(10.0f, 1.0f, lo, hi);
    EXPECT_EQ(lo.y, 1e9f);
}

TEST_F(ModelCollectionTest, MeshSpheresFollowTheTime)
{
    const VelmarModel& body = *seed.meshes[0];
    Vec4 first = body.getSphere(0, 1.0f);
    Vec4 last = body.getSphere(2, 1.0f);
    // The first and last spheres must differ, or the clamping checks below would pass with either
    // frame.
    EXPECT_NE(first.y, last.y);
    EXPECT_EQ(body.getSphereAtTime(-4.0f, 1.0f).y, first.y);
    EXPECT_EQ(body.getSphereAtTime(500.0f, 1.0f).y, last.y);
    EXPECT_EQ(body.getSphereAtTime(500.0f, 2.0f).w, last.w * 2.0f);
    Vec3 lo, hi;
    // Time 7 takes stored frame 1 as it is, 0.25 up; a blend with frame 2 would give 0.35.
    body.getBoundsAtTime(7.0f, 1.0f, lo, hi);
    EXPECT_FLOAT_EQ(lo.y, 0.25f);
}

TEST_F(ModelCollectionTest, LightingLevelDropsAndRereadsTangents)
{
    VelmarModel& body = *seed.meshes[0];
    VertexAttributeArray& tangents = body.streams[StreamTangent];
    ASSERT_TRUE(tangents.getData());
    // Copied now because the low level frees the array; the reread bytes are compared with this
    // copy.
    std::vector<uint8_t> original(tangents.getData(), tangents.getData() + body.vertexCount * 3);
    TextureData* normalTexture = getTextureEntry("seed_skin_n.png");
    EXPECT_EQ(normalTexture->useCount, 1);
    EXPECT_TRUE(body.renderStates[0][0]->hasFeature(RenderState::kFeatureNormalMap));

    seed.refreshLightingLow();
    EXPECT_FALSE(seed.fullLighting);
    EXPECT_FALSE(tangents.getData() || body.streams[StreamBinormal].getData());
    // The geometry must let go of the array along with its data, or drawing would still refer to
    // it. The stream itself stays declared.
    EXPECT_FALSE(body.geometry->containsAttributeArray(&tangents));
    EXPECT_TRUE(body.hasStream(StreamTangent));
    EXPECT_TRUE(body.streams[StreamNormal].getData());
    EXPECT_EQ(normalTexture->useCount, 0);
    for (auto& states : body.renderStates)
        for (RenderState* state : states)
            EXPECT_FALSE(state->hasFeature(RenderState::kFeatureNormalMap));

    seed.refreshLightingHigh();
    EXPECT_TRUE(seed.fullLighting);
    ASSERT_TRUE(tangents.getData());
    EXPECT_EQ(std::vector<uint8_t>(tangents.getData(), tangents.getData() + body.vertexCount * 3), original);
    EXPECT_TRUE(body.geometry->containsAttributeArray(&tangents));
    EXPECT_EQ(normalTexture->useCount, 1);
    EXPECT_TRUE(body.renderStates[5][1]->hasFeature(RenderState::kFeatureNormalMap));
    // The state holds the address of the texture's ids, so the pointers are compared and not the
    // ids.
    EXPECT_EQ(body.renderStates[5][1]->getTexture(2), &normalTexture->glIds);
}

}  // namespace
