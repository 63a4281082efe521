/*
 * Checks the sky box from its texture and fog visibility through preparation and drawing to its
 * removal. The box draws a rectangle over the whole view, with corner positions and indices shared
 * by all boxes and view directions of its own, refilled from the camera when it is rendered. Its
 * drawable flag depends on both the texture and the fog of the layer it belongs to. Several tests
 * change the fixture's fake global state and put it back afterwards.
 */
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>

#include "velmar/engine/drawables/SkyBox.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "tests/velmar/engine/drawables/DrawablesTestSupport.h"

namespace {

class SkyBoxTest : public DrawablesTest {
protected:
    void SetUp() override
    {
        DrawablesTest::SetUp();
        fakeLoadedTexture("sky.png", 64, 64, 31);
    }
    void TearDown() override
    {
        // Fog is switched off before the base class cleans up, so a test may end with it still on.
        fake.setFogOn(false);
        DrawablesTest::TearDown();
    }
};

void expectNear(const Vec3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST_F(SkyBoxTest, AnUnknownTextureShowsNothing)
{
    SkyBox* sky = add(new SkyBox("no_such_sky.png"));
    EXPECT_EQ(sky->getSkyTextureName(), "");
    EXPECT_FALSE(sky->flags & Object3D::kDrawable);
    SkyBox* real = add(new SkyBox("sky.png"));
    EXPECT_EQ(real->getSkyTextureName(), "sky.png");
    EXPECT_TRUE(real->flags & Object3D::kDrawable);
    // The render state points at the texture's own ids and holds no copy, so the texture has to
    // outlive that entry. removeTexture() clears the slot along with the drawable flag.
    EXPECT_EQ(real->getMainRenderData()->renderState.getTexture(0), &real->getSkyTexture()->glIds);
    real->removeTexture();
    EXPECT_FALSE(real->flags & Object3D::kDrawable);
    EXPECT_FALSE(real->getMainRenderData()->renderState.isTextureSet(0));
}

TEST_F(SkyBoxTest, FogHidesTheSkyUnlessItIgnoresFog)
{
    SkyBox* sky = add(new SkyBox("sky.png"));
    fake.setFogOn(true);
    // Changing the global fog does not reach the box by itself; updateFog() reads it.
    // setIgnoreFog() takes effect at once and also updates the layer's record of fog-free objects.
    sky->updateFog();
    EXPECT_FALSE(sky->flags & Object3D::kDrawable);
    sky->setIgnoreFog(true, false);
    EXPECT_TRUE(sky->flags & Object3D::kDrawable);
    EXPECT_TRUE(root->isFogFreeObjectPresent());
    sky->setIgnoreFog(false, false);
    EXPECT_FALSE(root->isFogFreeObjectPresent());
    fake.setFogOn(false);
    sky->updateFog();
    EXPECT_TRUE(sky->flags & Object3D::kDrawable);
    EXPECT_EQ(sky->getFogLayer(), root);
    root->removeChild(sky);
    EXPECT_EQ(sky->getFogLayer(), nullptr);
    EXPECT_TRUE(sky->flags & Object3D::kDrawable) << "outside a 3D layer fog does not matter";
    root->addChild(sky);
}

TEST_F(SkyBoxTest, CubeOffsetFollowsTheHeight)
{
    SkyBox* sky = add(new SkyBox("sky.png"));
    RenderData* data = sky->getMainRenderData();
    sky->setPosition(0, 0.0005f, 0);
    sky->prepareRenderData(data);
    // A height this close to zero counts as none. The switch lies somewhere between 0.0005 and
    // 0.002.
    EXPECT_FALSE(data->renderState.hasFeature(RenderState::kFeatureCubeOffsetY));
    sky->setPosition(0, 0.002f, 0);
    sky->prepareRenderData(data);
    EXPECT_TRUE(data->renderState.hasFeature(RenderState::kFeatureCubeOffsetY));
    // Preparing only turns the feature on. The offset itself goes into the shared state just
    // before drawing.
    sky->beforeDrawRenderData(data);
    EXPECT_FLOAT_EQ(fake.cubeMapOffsetY, 0.002f);
    fake.cubeMapOffsetY = 0.0f;
}

TEST_F(SkyBoxTest, SunFromACubeFace)
{
    SkyBox* sky = add(new SkyBox("sky.png"));
    expectNear(sky->getSunDirection(), 0, 1, 0);
    sky->setSunFromCubeFace(2, 0.5f, 0.5f);
    expectNear(sky->getSunDirection(), 1, 0, 0);
    // The coordinates 0 to 1 map to -1 to 1 across the face, and the result is normalised: face 2
    // at (0, 0) gives (1, -1, -1) / sqrt(3). At (0.5, 0.5) only the face's own axis is left.
    sky->setSunFromCubeFace(2, 0.0f, 0.0f);
    const float k = 1.0f / std::sqrt(3.0f);
    expectNear(sky->getSunDirection(), k, -k, -k);
    sky->setSunFromCubeFace(0, 0.0f, 0.0f);
    expectNear(sky->getSunDirection(), -k, k, k);
    // There is no face 9, and the direction from the call before stays in place.
    sky->setSunFromCubeFace(9, 1.0f, 1.0f);
    expectNear(sky->getSunDirection(), -k, k, k);
    // Turned half round about y, and lifted by the box's height.
    sky->rotate(0, 180, 0);
    // The half turn negates x and z, and the height is then added to y, so the result is no longer
    // a unit vector.
    sky->setPosition(0, 2, 0);
    expectNear(sky->getSunDirection(), k, k + 2.0f, -k);
}

TEST_F(SkyBoxTest, CornersCarryTheViewDirectionsToTheFarPlane)
{
    SkyBox* sky = add(new SkyBox("sky.png"));
    Camera* camera = root->getCamera();
    // Moving the camera must leave the directions alone: the expected values use only its far
    // distance and view angles.
    camera->setPosition(3, 4, 5);
    camera->updateMatrices();
    ++frameCounter;
    sky->cullAndRender();
    const float f = camera->getFarDistance();
    const float* d = reinterpret_cast<const float*>(sky->getDirectionArray()->getData());
    // Bottom left, top left, top right, bottom right, with y negated.
    const float expected[12] = {-f * camera->tanX, f * camera->tanY, -f, -f * camera->tanX, -f * camera->tanY, -f,
                                f * camera->tanX,  -f * camera->tanY, -f, f * camera->tanX,  f * camera->tanY,  -f};
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(d[i], expected[i], std::fabs(expected[i]) * 1e-4f + 1e-3f) << i;
    EXPECT_EQ(sky->world.m[12], 0.0f) << "drawn with an identity world matrix";
    EXPECT_EQ(sky->getMainRenderData()->getCachedQueue(), root->findRenderQueue("l3dSkybox"));
    EXPECT_FALSE(root->findRenderQueue("l3dSkybox")->isEmpty());
    const float* corners = reinterpret_cast<const float*>(SkyBox::sharedCorners().getData());
    // The corners are given in clip space, and a depth just under 1 puts the sky behind nearly
    // everything else without being cut off at the far plane.
    EXPECT_EQ(corners[2], 0.99999f);
    EXPECT_EQ(corners[3], -1.0f);
    EXPECT_EQ(corners[4], 1.0f);
    root->clearRenderQueues();
}

TEST_F(SkyBoxTest, BoxesShareTheirCornersAndStrip)
{
    SkyBox* first = add(new SkyBox("sky.png"));
    SkyBox* second = add(new SkyBox("sky.png"));
    const IndexBuffer* strip = first->getMainRenderData()->getIndexBuffer();
    EXPECT_EQ(strip, second->getMainRenderData()->getIndexBuffer());
    EXPECT_EQ(strip->mode, static_cast<uint32_t>(GL_TRIANGLE_STRIP));
    EXPECT_EQ(strip->indexCount, 4u);
    EXPECT_EQ(strip->primitiveCount, 2u);
    const uint16_t* i = static_cast<const uint16_t*>(strip->indices);
    // With corners numbered bottom left, top left, top right, bottom right, the strip forms
    // triangles (0, 3, 1) and (3, 1, 2), which together cover the rectangle.
    EXPECT_EQ((std::vector<uint16_t>(i, i + 4)), (std::vector<uint16_t>{0, 3, 1, 2}));
    EXPECT_EQ(first->getMainRenderData()->getGeometry()->getArray(0), &SkyBox::sharedCorners());
    EXPECT_EQ(second->getMainRenderData()->getGeometry()->getArray(0), &SkyBox::sharedCorners());
    root->removeChild(first);
    forget(first);
    delete first;
    // Deleting one box must leave the shared corners alone, since the other box still draws from
    // them.
    EXPECT_EQ(SkyBox::sharedCorners().vertexCount, 4u);
    EXPECT_NE(SkyBox::sharedCorners().getData(), nullptr);
    EXPECT_TRUE(second->flags & Object3D::kDrawable);
    const RenderState& state = second->getMainRenderData()->renderState;
    EXPECT_TRUE(state.hasFeature(RenderState::kFeatureSkipTransform));
    EXPECT_TRUE(state.hasDrawFlag(RenderState::kDrawNoDepthWrite));
    // The sky does not write depth, and less-or-equal lets it pass at the far end of the depth
    // range.
    EXPECT_TRUE(state.hasDrawFlag(RenderState::kDrawDepthLessEqual));
    EXPECT_TRUE(state.flags & RenderState::kNeverBatch);
}

TEST_F(SkyBoxTest, ALayerThatGoesFirstIsNotCalledAgain)
{
    auto* world = new Layer3D();
    auto* sky = new SkyBox("sky.png");
    world->addChild(sky);
    EXPECT_EQ(sky->getFogLayer(), world);
    // The box is still alive here and is deleted only by the flush below, after its layer is gone.
    // It must have let go of the layer by then, or its destructor would reach into freed memory.
    delete world;  // releases the sky box, deleted with the released objects
    flushReleasedObjects();
}

}  // namespace
