#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdlib>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"

namespace {

// A white 8 x 8 unit square in its node's x-y plane, facing its +z, finely
// divided so that vertex lighting shows where a point light falls. The
// layer's camera sits at the origin looking down -z with a 45 degree view:
// at z = -10 the 64 pixels span 8.28 units, 7.7 pixels a unit.
class LightingSpace : public GraphicsFixture {
protected:
    static constexpr int kCells = 32;

    void SetUp() override
    {
        GraphicsFixture::SetUp();
        frameCounter = 1;
        world = new Layer3D();
        world->getCamera()->setScreenSize(64.0f, 64.0f);
        world->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
        world->getCamera()->updateMatrices();
        graphics->setCamera(world->getCamera());
        graphics->setAmbientLight(0.2f, 0.2f, 0.2f);

        node = new DisplayObject();
        world->addChild(node);
        data = node->addRenderData(new RenderData());
        data->resizeBufferRing(2);
        data->setGeometry(&geometry);
        geometry.addAttributeArray(&positions);
        geometry.addAttributeArray(&normals);
        const uint32_t side = kCells + 1;
        positions.setVertexCount(side * side);
        normals.setVertexCount(side * side);
        auto* p = reinterpret_cast<float*>(positions.getData());
        auto* n = reinterpret_cast<int8_t*>(normals.getData());
        for (uint32_t row = 0; row < side; ++row) {
            for (uint32_t col = 0; col < side; ++col) {
                const uint32_t v = row * side + col;
                p[v * 3] = -4.0f + 8.0f * static_cast<float>(col) / kCells;
                p[v * 3 + 1] = -4.0f + 8.0f * static_cast<float>(row) / kCells;
                p[v * 3 + 2] = 0.0f;
                n[v * 3] = 0;
                n[v * 3 + 1] = 0;
                n[v * 3 + 2] = 127;
            }
        }
        auto* indices = static_cast<uint16_t*>(std::malloc(kCells * kCells * 6 * sizeof(uint16_t)));
        uint16_t* out = indices;
        for (uint32_t row = 0; row < kCells; ++row) {
            for (uint32_t col = 0; col < kCells; ++col) {
                const auto a = static_cast<uint16_t>(row * side + col);
                const auto b = static_cast<uint16_t>(a + 1);
                const auto c = static_cast<uint16_t>(a + side);
                const auto d = static_cast<uint16_t>(c + 1);
                for (uint16_t i : {a, b, d, a, d, c})
                    *out++ = i;
            }
        }
        data->vertexCount = static_cast<int32_t>(side * side);
        data->createIndexBuffer()->setTriangles(true, indices, 0, 0, kCells * kCells * 2, GL_UNSIGNED_SHORT);

        RenderState& state = data->renderState;
        state.setShaderType(getShaderType(0), getShaderController(0), ShaderFeatureKey());
        state.setLightingEnabled(true);
        view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    }

    void TearDown() override
    {
        graphics->setCamera(nullptr);
        delete world;
        flushReleasedObjects();
        GraphicsFixture::TearDown();
    }

    Light* addLight(LightType type)
    {
        auto* light = new Light(type);
        world->addLight(light);
        return light;
    }

    // Draws the node lit by one light; the red channel of a pixel is what
    // the white square reflects there.
    // Without the render data the vertices count as world coordinates, as
    // the queues' copied batches give them.
    void draw(Light* light, bool withData = true)
    {
        DisplayObject::validateInvalidatedObjects();
        node->updateWorldTransform();
        light->update();
        RenderState& state = data->renderState;
        state.clearLights();
        state.addLight(static_cast<uint8_t>(light->getId()));
        state.refreshLightKey();
        view->bind(true);
        ASSERT_TRUE(graphics->applyRenderState(&state, withData ? data : nullptr));
        graphics->drawVertexArray(data);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    int red(int x, int y) { return pixelAt(x, y)[0]; }

    Layer3D* world = nullptr;
    DisplayObject* node = nullptr;
    RenderData* data = nullptr;
    Geometry geometry;
    VertexAttributeArray positions{0, GL_FLOAT, 3, 0, false};
    VertexAttributeArray normals{1, GL_BYTE, 3, 0, true};
};

TEST_F(LightingSpace, APointLightFallsOnAnOffsetNodeWhereItIs)
{
    // The square's middle at x = 2 (pixel 47); the lamp 2 units in front of it.
    node->setPosition(2.0f, 0.0f, -10.0f);
    Light* lamp = addLight(kLightPoint);
    lamp->x = 2.0f;
    lamp->y = 0.0f;
    lamp->z = -8.0f;
    lamp->fadeStart = 1.0f;
    lamp->fadeEnd = 3.0f;
    draw(lamp);
    // Falloff (3 - 2) / (3 - 1) = 0.5 on full diffuse: 0.2 ambient + 0.5 = 0.7.
    EXPECT_NEAR(red(47, 32), 178, 6) << "under the lamp";
    // 3.6 units from the lamp at x = -1 (pixel 24): out of reach, ambient only.
    EXPECT_NEAR(red(24, 32), 51, 3);
    EXPECT_NEAR(red(47, 55), 51, 3) << "3 units above the middle";
}

TEST_F(LightingSpace, APointLightFollowsATurnedNodeAndCamera)
{
    // The square turned in its plane, the camera rolled: the lit spot stays
    // on the square where the lamp is, wherever the picture shows it.
    node->setPosition(0.0f, 0.0f, -10.0f);
    node->setRotationZ(60.0f);
    Camera* camera = world->getCamera();
    camera->rotationZ = 30.0f;
    camera->rotationDirty = true;
    camera->updateMatrices();
    Light* lamp = addLight(kLightPoint);
    lamp->x = 2.0f;
    lamp->y = 0.0f;
    lamp->z = -8.0f;
    lamp->fadeStart = 1.0f;
    lamp->fadeEnd = 3.0f;
    draw(lamp);
    int32_t x = 0;
    int32_t y = 0;
    camera->worldToScreenPixels(2.0f, 0.0f, -10.0f, x, y);
    ASSERT_TRUE(x > 4 && x < 60 && y > 4 && y < 60) << x << ", " << y;
    EXPECT_NEAR(red(x, y), 178, 6) << "under the lamp";
    camera->worldToScreenPixels(-2.0f, 0.0f, -10.0f, x, y);
    EXPECT_NEAR(red(x, y), 51, 3) << "4.5 units from the lamp";
}

TEST_F(LightingSpace, WorldSpaceVerticesAreLitWhereTheLampIs)
{
    // The square at z = 0 as given; the camera 10 units back and rolled.
    Camera* camera = world->getCamera();
    camera->setPosition(0.0f, 0.0f, 10.0f);
    camera->rotationZ = 30.0f;
    camera->rotationDirty = true;
    camera->updateMatrices();
    Light* lamp = addLight(kLightPoint);
    lamp->x = -2.0f;
    lamp->y = 1.0f;
    lamp->z = 2.0f;
    lamp->fadeStart = 1.0f;
    lamp->fadeEnd = 3.0f;
    draw(lamp, false);
    int32_t x = 0;
    int32_t y = 0;
    camera->worldToScreenPixels(-2.0f, 1.0f, 0.0f, x, y);
    EXPECT_NEAR(red(x, y), 178, 6) << "under the lamp";
    camera->worldToScreenPixels(2.0f, -1.0f, 0.0f, x, y);
    EXPECT_NEAR(red(x, y), 51, 3) << "4.5 units from it";
}

TEST_F(LightingSpace, ADirectionalLightSeesTheNodesFacingInTheWorld)
{
    Light* sun = addLight(kLightDirectional);
    sun->directionX = 0.0f;
    sun->directionY = 0.0f;
    sun->directionZ = 1.0f;  // towards the camera
    sun->setColor(128, 128, 128);
    node->setPosition(0.0f, 0.0f, -10.0f);
    draw(sun);
    // 0.2 ambient + 0.5 x (0.2 + 0.8 x 1).
    EXPECT_NEAR(red(32, 32), 179, 4) << "facing the light";

    // Half a turn about y: the square's front now faces away from the light.
    node->rotate(0.0f, 180.0f, 0.0f);
    draw(sun);
    EXPECT_NEAR(red(32, 32), 77, 4) << "0.2 + 0.5 x 0.2: the light's ambient share only";

    // The camera turned 40 degrees aside, the square moved onto its line of
    // sight still facing the world's +z: lit as before.
    node->rotate(0.0f, 180.0f, 0.0f);
    Camera* camera = world->getCamera();
    camera->rotationY = 40.0f;
    camera->rotationDirty = true;
    camera->updateMatrices();
    const Vec3 forward = camera->getForward();
    ASSERT_LT(forward.z, -0.5f);
    const float t = -10.0f / forward.z;
    node->setPosition(forward.x * t, forward.y * t, -10.0f);
    draw(sun);
    EXPECT_NEAR(red(32, 32), 179, 4);
}

}  // namespace
