/*
 * Draws a small scene into a G-buffer, runs deferred lights over it and compares the resulting
 * pixels, GL call counts, driver state and shader keys with values worked out by hand. The fixture
 * sets up the camera and G-buffer. Tests that draw into the view call prepareGBuffer first, which
 * leaves the view bound with the scene's depth in it, then add lights, render them with light()
 * and read pixels back. Lights accumulate in the bound target, so a test's expected value is the
 * sum of the lights it has drawn. The helper functions repeat the lighting formula on the CPU to
 * supply those values.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

namespace {

using Pixel = std::vector<uint8_t>;

// Deferred-light key bits.
constexpr int kGlobalAmbient = 0;
// These are bit positions, not masks. Keys are built with 1ull << n because word0 is 64 bits wide
// and the tests set bits as high as 59, which a shift of a plain int could not reach.
constexpr int kIncludeReflections = 4;
constexpr int kReflectionCube = 5;
constexpr int kReflectionsEnabled = 13;
constexpr int kReflectionFresnel = 14;
constexpr int kFog = 16;

// A G-buffer drawn with the deferred geometry shader, as the deferred pass
// lays it out without framebuffer fetch: colour 0 holds colour and specular
// strength, colour 1 the packed view normal and gloss, and the depth is a
// texture. The camera hangs 200 units above the floor (y = 0), looking
// straight down; screen up is world -z. The lights draw into the view with
// the G-buffer's depth copied in, as the pass does.
class DeferredLightDraw : public GraphicsFixture {
protected:
    // The expected values depend on the numbers set here: the camera height of 200 enters the
    // floor projection, and the ambient of 0.25 enters kAmbientShare. Change them together.
    void SetUp() override
    {
        GraphicsFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be looked for here before the graphics objects are used.
        if (HasFatalFailure())
            return;
        // Several colour targets, glBlitFramebuffer and glReadBuffer need OpenGL ES 3.0.
        ASSERT_GE(glContextVersion, 30);
        layer = new Layer3D();
        camera = layer->getCamera();
        camera->setScreenSize(static_cast<float>(kSize), static_cast<float>(kSize));
        camera->setPosition(0.0f, 200.0f, 0.0f);
        camera->rotationX = 90.0f;
        // The axes checked below come from the matrices, so position and rotation have to be set
        // before this call. The three assertions pin the orientation that floorPixelX, floorPixelY
        // and floorPoint take for granted: right is world +x and up is world -z.
        camera->updateMatrices();
        Vec3 forward, up, right;
        camera->getAxes(forward, up, right);
        ASSERT_NEAR(forward.y, -1.0f, 1e-5f);
        ASSERT_NEAR(up.z, -1.0f, 1e-5f);
        ASSERT_NEAR(right.x, 1.0f, 1e-5f);

        gbuffer = new FrameBuffer();
        gbuffer->setSize(kSize, kSize, false);
        gbuffer->attachColor(5, true, 0, 0);
        gbuffer->attachColor(5, true, 0, 1);
        gbuffer->attachColor(5, true, 0, 2);
        gbuffer->createDepthStencilAttachments(true, true, true);
        ASSERT_TRUE(gbuffer->isComplete());
        // Zero in the colour targets marks pixels without geometry, which the tests expect to stay
        // black under a light.
        gbuffer->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        graphics->setAmbientLight(0.25f, 0.25f, 0.25f);
    }

    // GoogleTest calls this even when SetUp failed part way, so graphics may still be null here,
    // and layer and gbuffer may be the null pointers they start as, which delete accepts.
    void TearDown() override
    {
        if (graphics != nullptr)
            graphics->setReflectionMap("");
        // The entries are looked up by name in the texture cache rather than owned by the test, so
        // they are put back to an unloaded state. Otherwise a later test asking for the same name
        // would find it marked as loaded.
        for (const std::string& name : textures) {
            TextureData* t = getTextureEntry(name);
            t->glIds = TextureIds{};
            t->isCubeMap = false;
            t->loaded = false;
        }
        // This is static and outlives the fixture. ShaderNameFromTheLightThenTheModuleDefault ends
        // with it set, which would change the shader picked in later tests.
        Light::defaultDeferredShaderName.clear();
        delete layer;
        flushReleasedObjects();
        // The frame buffer goes before the base TearDown, while the graphics set up by the base
        // fixture are still there.
        delete gbuffer;
        GraphicsFixture::TearDown();
    }

    // Only type and position are set here. Other fields keep the defaults of Light, and tests
    // change them through the returned pointer before they call light().
    Light* addLight(LightType type, float px, float py, float pz)
    {
        Light* light = new Light(type);
        light->x = px;
        light->y = py;
        light->z = pz;
        layer->addLight(light);
        return light;
    }

    // A horizontal rectangle of the grey deferred material, facing up.
    // Unlit, it is drawn with the shader of deferred geometry no light reaches.
    void drawRectangle(float x0, float x1, float z0, float z1, float height, bool unlit = false,
                       Vec4 colour = Vec4{0.5f, 0.5f, 0.5f, 1.0f})
    {
        // Four corners in world space, shared by two triangles (0, 1, 2 and 2, 3, 0). The stride
        // of 12 passed below is three 4-byte floats.
        const float positions[12] = {x0, height, z0, x0, height, z1, x1, height, z1, x1, height, z0};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        Shader* program =
            unlit ? getShaderVariant(2, ShaderFeatureKey::ofKind(2))
                  : getShaderVariant(1, ShaderFeatureKey(ShaderFeatureKey::ofKind(1).word0 | (1ull << 58), 0));
        ASSERT_NE(program, nullptr);
        // The name shows that the wanted shader was really built and no other one took its place,
        // since the pixel checks would otherwise measure the wrong material. Like other fatal
        // assertions it leaves this function only, and the calling test runs on.
        ASSERT_EQ(program->getName(), unlit ? "DL_NoLight" : "DL_FirstPass");
        graphics->globalColor = colour;
        // The rectangle has no normal attribute, so its normal comes from this uniform. It points
        // up, which is why pointShare can use the vertical part of the light direction as the
        // cosine.
        graphics->uniformLocalNormal = Vec3{0.0f, 1.0f, 0.0f};
        graphics->setCamera(camera);
        graphics->useProgram(program);
        graphics->useCameraMatrices();
        RenderData* data = graphics->getDirectDrawData();
        data->beginDirectDraw(program, 1);
        data->setShaderAttributePointer(Shader::kAttributePosition, 0, GL_FLOAT, 3, false, 12, positions);
        // A scissor rectangle left over from earlier drawing would cut off part of the rectangle.
        gbuffer->resetScissor();
        graphics->drawElements(data, GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0, indices, 4);
        data->endDirectDraw();
    }

    // The floor reaches x = 40, so the right fifth of the view holds no
    // geometry; the occluder is a small rectangle 60 units up around (20, 0).
    void prepareGBuffer(bool withOccluder)
    {
        // Binding with true starts from a cleared G-buffer.
        // UnlitGeometryShowsItsColourOnceThroughTheAmbientLight later binds with false to keep the
        // floor drawn here.
        gbuffer->bind(true);
        // The full state is set explicitly because drawing a light leaves blending on or off by
        // case, depth writes off and the depth function at GL_GREATER. With culling off, the
        // winding of the rectangle does not matter.
        graphicsDriver->disableBlending();
        graphicsDriver->disableStencilTest();
        graphicsDriver->disableCulling();
        graphicsDriver->enableColorWrite();
        graphicsDriver->enableDepthTest();
        graphicsDriver->setDepthFunc(GL_LESS);
        graphicsDriver->enableDepthWrite();
        drawRectangle(-90.0f, 40.0f, -90.0f, 90.0f, 0.0f);
        if (withOccluder)
            drawRectangle(10.0f, 30.0f, -10.0f, 10.0f, 60.0f);

        // Black, so a pixel that no light reaches reads as 0 in the colour channels.
        view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        copyDepthIntoView();
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The view cleared with the G-buffer's depth in it, as the pass copies
    // it before the lights; the view is then read from.
    void copyDepthIntoView()
    {
        // The order matters: the clear touches the view's own depth and must come before the copy,
        // or it would wipe the copied values. Call this again after adding geometry to the
        // G-buffer, as the view holds a copy and not the same depth buffer.
        view->bind(false);
        view->clear(true, true, true);
        graphics->bindReadFramebuffer(gbuffer);
        graphics->bindDrawFramebuffer(view);
        // Source and destination have the same size, and GL_NEAREST is the one filter that GL
        // allows for depth.
        glBlitFramebuffer(0, 0, kSize, kSize, 0, 0, kSize, kSize, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        // The blit needed the G-buffer as read framebuffer. Without this switch back, the pixel
        // checks would read the G-buffer instead of the lit view.
        graphics->bindReadFramebuffer(view);
    }

    // Draws into whatever framebuffer is bound, which after prepareGBuffer is the view. The colour
    // textures go in as 1, 2, 0 and not in attachment order, so the packed normal and gloss come
    // first and the material colour third.
    void light(Light* l, bool includeAmbient, ShaderFeatureKey passKey = ShaderFeatureKey(), bool fetch = false)
    {
        l->renderDeferredLight(&gbuffer->getColorTexture(1), &gbuffer->getColorTexture(2),
                               &gbuffer->getColorTexture(0), &gbuffer->getDepthTexture(), passKey, includeAmbient,
                               fetch, false);
    }

    // The view pixel that shows a floor point, and the floor point at a pixel's centre.
    int floorPixelX(float wx) { return static_cast<int>((wx / (200.0f * camera->tanX) + 1.0f) * 0.5f * kSize); }
    // The sign of wz is flipped because screen up is world -z: a floor point at z = -30 lands
    // above the middle of the view. The formula holds for points at height 0. For a point at
    // height h, scale its x and z by 200 / (200 - h) first, as the tests do for the occluder.
    int floorPixelY(float wz) { return static_cast<int>((-wz / (200.0f * camera->tanY) + 1.0f) * 0.5f * kSize); }
    Vec3 floorPoint(int px, int py)
    {
        // The added 0.5 moves from the pixel's corner to its centre, where the shader evaluates
        // the light. The expected value therefore belongs to the pixel really read, not to the
        // rounded world position that was asked for.
        const float ndcX = (static_cast<float>(px) + 0.5f) / (0.5f * kSize) - 1.0f;
        const float ndcY = (static_cast<float>(py) + 0.5f) / (0.5f * kSize) - 1.0f;
        return Vec3{ndcX * 200.0f * camera->tanX, 0.0f, -ndcY * 200.0f * camera->tanY};
    }

    // Null until SetUp creates them, so that TearDown can run after an early failure.
    Layer3D* layer = nullptr;
    Camera* camera = nullptr;
    FrameBuffer* gbuffer = nullptr;
    // Names of the cache entries a test has filled. A test adds each name as it fetches the entry,
    // and TearDown resets them.
    std::vector<std::string> textures;
};

// Compares red, green and blue with one value in the range 0 to 1 and ignores alpha. The tolerance
// of 2.5 steps out of 255 leaves room for rounding in the 8-bit material colour, the packed normal
// and the blended sum.
void expectGrey(const Pixel& p, float value, const std::string& what)
{
    ASSERT_EQ(p.size(), 4u);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(p[c], value * 255.0f, 2.5f) << what << " channel " << c;
}

// The stored grey of the material, and its share of the 0.25 ambient.
constexpr float kAlbedo = 128.0f / 255.0f;
// The material is drawn with 0.5, but 0.5 x 255 = 127.5 is stored as 128, hence 0.502 as albedo.
// Its ambient share is 0.1255, which reads back as 32.
constexpr float kAmbientShare = kAlbedo * 0.25f;

// A positional light's diffuse share at a floor point facing up: colour 1,
// ambient fraction 0.2, diffuse factor and intensity 1.
float pointShare(const Vec3& light, const Vec3& p, float fadeStart, float fadeEnd)
{
    // Needs fadeEnd above fadeStart and a light that is not exactly at p, since both differences
    // are divisors. For a light at (20, 10, 0) with fade 10 to 40 and p = (20, 0, 22), the
    // distance is 24.17, the attenuation 15.83 / 30 = 0.528 and the cosine 0.414, so the share is
    // 0.502 x (0.2 + 0.331) x 0.528 = 0.141.
    const Vec3 d{light.x - p.x, light.y - p.y, light.z - p.z};
    const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    float attenuation = (fadeEnd - distance) / (fadeEnd - fadeStart);
    attenuation = attenuation < 0.0f ? 0.0f : (attenuation > 1.0f ? 1.0f : attenuation);
    // A light below the floor plane counts as facing away: its cosine is held at 0, and only the
    // ambient fraction of 0.2 is left.
    const float facing = d.y / distance > 0.0f ? d.y / distance : 0.0f;
    return kAlbedo * (0.2f + 0.8f * facing) * attenuation;
}

// The reach of 40 around a light at height 10 ends at height 50, below the occluder at 60. The
// occluder therefore has to stay black although it covers the light on screen.
TEST_F(DeferredLightDraw, PointLightLightsOnlyGeometryInsideItsVolume)
{
    prepareGBuffer(true);
    const Vec3 at{20.0f, 10.0f, 0.0f};
    Light* point = addLight(kLightPoint, at.x, at.y, at.z);
    point->fadeStart = 10.0f;
    point->fadeEnd = 40.0f;
    // Every pixel the grid reaches also gets the ambient, so the drawn area shows.
    point->deferredKey.setBit(kGlobalAmbient, true);
    light(point, false);

    struct Case {
        int px, py;
        bool drawn;
        const char* what;
    };
    // The volume's outline spans about x -22..62 and z -42..42 at the floor.
    const Case cases[] = {
        {floorPixelX(20.0f), floorPixelY(22.0f), true, "floor beside the occluder"},
        {floorPixelX(0.0f), floorPixelY(0.0f), true, "floor left of the occluder"},
        {floorPixelX(20.0f), floorPixelY(-30.0f), true, "floor far from the light, still inside"},
        {floorPixelX(-60.0f), floorPixelY(0.0f), false, "floor left of the volume"},
        {floorPixelX(20.0f), floorPixelY(60.0f), false, "floor below the volume on screen"},
        {floorPixelX(55.0f), floorPixelY(0.0f), false, "no geometry inside the volume's outline"},
        // The occluder lies in front of the volume: both faces fail the depth test there.
        {floorPixelX(20.0f * 200.0f / 140.0f), floorPixelY(0.0f), false, "occluder over the light"},
        {floorPixelX(12.0f * 200.0f / 140.0f), floorPixelY(8.0f * 200.0f / 140.0f), false, "occluder corner"},
    };
    for (const Case& c : cases) {
        // The light share is computed for the centre of the pixel. Beside the occluder it is about
        // 0.141, and with the ambient of 0.1255 the pixel reads about 68.
        const Vec3 floor = floorPoint(c.px, c.py);
        const float expected = c.drawn ? pointShare(at, floor, 10.0f, 40.0f) + kAmbientShare : 0.0f;
        expectGrey(pixelAt(c.px, c.py), expected, c.what);
    }
}

// A directional light has no volume to mark, so it is expected to reach the floor and the occluder
// alike in a single pass without touching the stencil.
TEST_F(DeferredLightDraw, DirectionalLightLightsEveryGeometryPixel)
{
    prepareGBuffer(true);
    Light* sun = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    sun->directionX = 0.0f;
    sun->directionY = 1.0f;
    sun->directionZ = 0.0f;
    sun->diffuseFactor = 0.5f;
    CountingScope<&GLFunctions::clear> counting;
    light(sun, true);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 0) << "no stencil clear";
    EXPECT_FALSE(graphicsDriver->isStencilTestEnabled());

    // Facing the light: 0.502 x 0.5 x (0.2 + 0.8), plus the ambient share.
    const float lit = kAlbedo * 0.5f + kAmbientShare;
    int geometry = 0;
    for (int py = 0; py < kSize; ++py) {
        for (int px = 0; px < kSize; ++px) {
            const Vec3 floor = floorPoint(px, py);
            // Pixels within one of the floor's edge at x = 40 may go either way.
            if (std::fabs(floor.x - 40.0f) < 3.0f)
                continue;
            // The occluder needs no case of its own, since it has the same material and normal as
            // the floor. Its right edge at x = 30, 60 units up, appears at 30 x 200 / 140 = 42.9,
            // inside the band from 37 to 43 that is skipped above.
            const bool onFloor = floor.x < 40.0f;
            expectGrey(pixelAt(px, py), onFloor ? lit : 0.0f, "pixel " + std::to_string(px) + "," +
                                                                   std::to_string(py));
            geometry += onFloor;
            // One wrong pixel is enough. Going on could print a failure for thousands of them.
            if (HasFailure())
                return;
        }
    }
    // Keeps the loop from passing on an empty picture: the floor has to fill more than half of the
    // view.
    EXPECT_GT(geometry, kSize * kSize / 2);
}

TEST_F(DeferredLightDraw, SpotLightMarksTheConeBelowIt)
{
    prepareGBuffer(false);
    const Vec3 at{-40.0f, 100.0f, 0.0f};
    Light* spot = addLight(kLightSpot, at.x, at.y, at.z);
    spot->directionX = 0.0f;
    spot->directionY = -1.0f;
    spot->directionZ = 0.0f;
    spot->fadeStart = 10.0f;
    spot->fadeEnd = 200.0f;
    spot->spotInnerAngle = 20.0f;
    // The angle is the full opening of the cone, not the half angle. At 100 units below the light
    // the radius is 100 x tan(15°) = 26.8.
    spot->spotOuterAngle = 30.0f;
    spot->deferredKey.setBit(kGlobalAmbient, true);
    light(spot, false);

    // Apex at the light, base centre 200 units below it.
    Vec3 apex, base;
    // The cone's local space has its apex at the origin and runs along -z. The matrix turns -z
    // into the light's direction, so the local point 200 down the axis lands at y = 100 - 200 =
    // -100, which is fadeEnd away from the light.
    matrixTransformPoint(apex, Vec3{0.0f, 0.0f, 0.0f}, spot->volumeModelMatrix);
    matrixTransformPoint(base, Vec3{0.0f, 0.0f, -200.0f}, spot->volumeModelMatrix);
    EXPECT_NEAR(apex.x, -40.0f, 1e-4f);
    EXPECT_NEAR(apex.y, 100.0f, 1e-4f);
    EXPECT_NEAR(apex.z, 0.0f, 1e-4f);
    EXPECT_NEAR(base.x, -40.0f, 1e-4f);
    EXPECT_NEAR(base.y, -100.0f, 1e-4f);
    EXPECT_NEAR(base.z, 0.0f, 1e-4f);

    // Straight below: 100 from the light, (200 - 100) / 190 of the light, on the axis.
    const int cx = floorPixelX(-40.0f), cy = floorPixelY(0.0f);
    const Vec3 below = floorPoint(cx, cy);
    // On the axis the cosine is 1 and the inner angle takes nothing away, so pointShare serves for
    // a spot too: 0.502 x 100 / 190 + 0.1255 = 0.390, about 99 when read back.
    expectGrey(pixelAt(cx, cy), pointShare(at, below, 10.0f, 200.0f) + kAmbientShare, "below the spot");
    // The cone meets the floor in a circle of about 27; 40 aside is outside it.
    expectGrey(pixelAt(floorPixelX(0.0f), cy), 0.0f, "floor beside the cone");
    expectGrey(pixelAt(floorPixelX(-40.0f), floorPixelY(-45.0f)), 0.0f, "floor above the cone on screen");
}

// Checks the culling of a light by its reach of 200 against the planes of the view. Each plane
// gets one light just beyond it and one that reaches across, so both a missing and an overeager
// test would show. Two draws mean one for marking the volume and one for the grid.
TEST_F(DeferredLightDraw, PositionalLightsOutsideTheViewDrawNothing)
{
    prepareGBuffer(false);
    const float far = camera->getFarDistance();
    const float near = camera->getNearDistance();
    // The camera looks down from y = 200; d is the depth along the view.
    struct Case {
        const char* what;
        float depth;
        float sideways;
        int draws;
    };
    const Case cases[] = {
        {"250 behind the far plane", far + 250.0f, 0.0f, 0},
        {"150 behind the far plane", far + 150.0f, 0.0f, 2},
        {"250 before the near plane", near - 250.0f, 0.0f, 0},
        {"150 before the near plane", near - 150.0f, 0.0f, 2},
        // At depth 100 the edge is 100 tanX + 200 secX = 41.4 + 216.5 away from the axis.
        {"300 aside at depth 100", 100.0f, 300.0f, 0},
        {"250 aside at depth 100", 100.0f, 250.0f, 2},
    };
    for (const Case& c : cases) {
        // Depth is measured down from the camera at y = 200, so depth 100 is a light at y = 100.
        // With a reach of 200, a light 250 behind the far plane stops 50 short of it, and one at
        // 150 reaches 50 across.
        Light* point = addLight(kLightPoint, c.sideways, 200.0f - c.depth, 0.0f);
        point->fadeStart = 100.0f;
        point->fadeEnd = 200.0f;
        // A new scope for each light makes the count start over, so the expected number is per
        // light and not a running total.
        CountingScope<&GLFunctions::drawElements> counting;
        light(point, false);
        EXPECT_EQ(callsOf<&GLFunctions::drawElements>(), c.draws) << c.what;
        layer->removeLight(point);
        delete point;
    }
    // The same in the vertical direction of the screen (world -z).
    for (const float sideways : {300.0f, 250.0f}) {
        Light* point = addLight(kLightPoint, 0.0f, 100.0f, -sideways);
        point->fadeEnd = 200.0f;
        CountingScope<&GLFunctions::drawElements> counting;
        light(point, false);
        // The limit of 260 separates the two distances in the list. The view is square, so the
        // edge lies 257.9 from the axis here as well: 300 is out of reach and 250 is not.
        EXPECT_EQ(callsOf<&GLFunctions::drawElements>(), sideways > 260.0f ? 0 : 2) << sideways;
        layer->removeLight(point);
        delete point;
    }
}

// An intensity of 0.005 is not zero but still counts as dark. A point light at the same place
// draws twice in StencilAndBlendingPerLightType, so it is the intensity that stops it here and not
// its position. Asking for the ambient does not bring either light back.
TEST_F(DeferredLightDraw, DisabledAndDarkLightsDrawNothing)
{
    prepareGBuffer(false);
    Light* dim = addLight(kLightPoint, 0.0f, 10.0f, 0.0f);
    dim->intensity = 0.005f;
    Light* off = addLight(kLightDirectional, 0.0f, 10.0f, 0.0f);
    off->disable();
    CountingScope<&GLFunctions::drawElements> counting;
    light(dim, true);
    light(off, true);
    EXPECT_EQ(callsOf<&GLFunctions::drawElements>(), 0);
}

// Covers what a light leaves behind in the driver as well as how it draws. Code that draws
// geometry after a light has to set its own depth function and depth writes, because the light
// leaves GL_GREATER and no writing.
TEST_F(DeferredLightDraw, StencilAndBlendingPerLightType)
{
    prepareGBuffer(false);
    Light* point = addLight(kLightPoint, 0.0f, 10.0f, 0.0f);
    Light* spot = addLight(kLightSpot, 0.0f, 50.0f, 0.0f);
    spot->directionY = -1.0f;
    Light* sun = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    Light* field = addLight(kLightDirectionalField, 0.0f, 0.0f, 0.0f);
    struct Case {
        Light* light;
        bool fetch;
        int clears;
    };
    // A volume clears the stencil before marking it and again after the grid.
    const Case cases[] = {{point, false, 2}, {spot, false, 2}, {sun, false, 0}, {field, false, 0},
                          {point, true, 2},  {spot, true, 2},  {sun, true, 0},  {field, true, 0}};
    for (const Case& c : cases) {
        const std::string what = "type " + std::to_string(c.light->lightType) + (c.fetch ? " fetch" : "");
        CountingScope<&GLFunctions::clear, &GLFunctions::drawElements> counting;
        // Anything printed while the shaders are built is dropped, as this test looks at state and
        // call counts only. DeferredShadersBuildForTheKeysLightsMake is the one that checks the
        // log.
        testing::internal::CaptureStdout();
        light(c.light, false, ShaderFeatureKey(), c.fetch);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(callsOf<&GLFunctions::clear>(), c.clears) << what;
        EXPECT_EQ(callsOf<&GLFunctions::drawElements>(), c.clears == 0 ? 1 : 2) << what;
        // With framebuffer fetch the shader reads the sum so far and adds to it itself. Blending
        // on top of that would count the earlier light twice.
        EXPECT_EQ(graphicsDriver->isBlendingEnabled(), !c.fetch) << what;
        if (!c.fetch) {
            EXPECT_EQ(graphicsDriver->getBlendMode(), 1) << what;
        }
        EXPECT_FALSE(graphicsDriver->isDepthWriteEnabled()) << what;
        EXPECT_EQ(graphicsDriver->getDepthFunc(), GL_GREATER) << what;
        EXPECT_TRUE(graphicsDriver->isColorWriteEnabled()) << what;
        // The stencil is left cleared and off, so later full-screen draws are not held back.
        EXPECT_FALSE(graphicsDriver->isStencilTestEnabled()) << what;
        EXPECT_EQ(graphics->forcedShadowCascade, 0) << what;
    }
}

TEST_F(DeferredLightDraw, TwoLightsAddUp)
{
    prepareGBuffer(false);
    Light* first = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    Light* second = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    for (Light* l : {first, second}) {
        l->directionX = 0.0f;
        l->directionY = 1.0f;
        l->directionZ = 0.0f;
        l->diffuseFactor = 0.25f;
    }
    // The ambient belongs to one light of the frame. If both lights brought it, the sum would hold
    // 0.1255 too much. As drawn it is 0.502 x 0.25 x 2 + 0.1255 = 0.376, about 96.
    light(first, true);
    light(second, false);
    const int px = floorPixelX(-40.0f), py = floorPixelY(0.0f);
    expectGrey(pixelAt(px, py), kAlbedo * 0.25f * 2.0f + kAmbientShare, "two lights");
}

TEST_F(DeferredLightDraw, ShaderKeyFromTheLightThePassAndTheFrontsSettings)
{
    prepareGBuffer(false);
    Light* point = addLight(kLightPoint, 0.0f, 10.0f, 0.0f);
    Light* sun = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    // Learns the key from the program left current by the draw, so the light must be one that
    // really draws. Without a program it returns a key of all ones, which equals none of the
    // expected keys.
    auto keyAfter = [&](Light* l, bool includeAmbient, ShaderFeatureKey passKey) {
        light(l, includeAmbient, passKey);
        Shader* program = graphics->getCurrentProgram();
        return program != nullptr ? program->getKey() : ShaderFeatureKey::allOnes();
    };
    const ShaderFeatureKey none;
    // Taken before the first draw. The later comparisons with these values also show that the
    // ambient, pass and fog bits go into the key of one draw and do not stick to the light.
    const uint64_t pointBits = point->deferredKey.word0;
    const uint64_t sunBits = sun->deferredKey.word0;
    ASSERT_EQ(point->deferredKey.kind(), 5);

    // Ambient goes with directional lights only.
    EXPECT_EQ(keyAfter(point, true, none), ShaderFeatureKey(pointBits, 0));
    EXPECT_EQ(keyAfter(sun, true, none), ShaderFeatureKey(sunBits | 1ull << kGlobalAmbient, 0));
    EXPECT_EQ(keyAfter(sun, false, none), ShaderFeatureKey(sunBits, 0));
    // The pass's bits join in, its kind does not.
    const ShaderFeatureKey pass(ShaderFeatureKey::ofKind(3).word0 | 1ull << 7 | 1ull << 15, 0);
    EXPECT_EQ(keyAfter(point, false, pass), ShaderFeatureKey(pointBits | 1ull << 7 | 1ull << 15, 0));
    EXPECT_EQ(graphics->getCurrentProgram()->getName(), "DL_DefaultLight");

    graphics->setFogLinear(0x808080u, 10.0f, 500.0f);
    EXPECT_EQ(keyAfter(point, false, none), ShaderFeatureKey(pointBits | 1ull << kFog, 0));
    graphics->disableFog();
    // Drawn again without fog to show that the fog setting is looked up for each draw.
    EXPECT_EQ(keyAfter(point, false, none), ShaderFeatureKey(pointBits, 0));
}

TEST_F(DeferredLightDraw, ReflectionBitsForTheAmbientDirectionalLight)
{
    prepareGBuffer(false);
    Light* sun = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    const uint64_t sunBits = sun->deferredKey.word0;
    // Bits 0, 4, 13 and 14 together, 0x6011. A cube map adds bit 5, which makes 0x6031.
    const uint64_t reflections = 1ull << kGlobalAmbient | 1ull << kIncludeReflections |
                                 1ull << kReflectionsEnabled | 1ull << kReflectionFresnel;

    TextureData* flat = getTextureEntry("deferred-reflection-2d");
    textures.push_back(flat->name);
    flat->glIds.textureId = makeSolidTexture(40, 80, 120, 255);
    flat->loaded = true;
    graphics->setReflectionMap(flat->name);
    ASSERT_EQ(graphics->getReflectionTexture(), flat);
    // The reflection bits are expected at this level, so a different setting should fail here and
    // not in the key comparisons below.
    ASSERT_EQ(graphics->getRenderFlags()->reflectionsLevel, 2);
    light(sun, true);
    EXPECT_EQ(graphics->getCurrentProgram()->getKey(), ShaderFeatureKey(sunBits | reflections, 0));
    // Without the ambient there is nothing to reflect.
    light(sun, false);
    EXPECT_EQ(graphics->getCurrentProgram()->getKey(), ShaderFeatureKey(sunBits, 0));

    TextureData* cube = getTextureEntry("deferred-reflection-cube");
    textures.push_back(cube->name);
    GLuint cubeName = graphics->genTexture();
    graphicsDriver->bindTextureCube(0, cubeName);
    // glTexImage2D writes to the texture on the active unit, so unit 0 has to be active after the
    // cube map is bound there.
    graphicsDriver->setActiveTexture(0);
    const uint8_t texel[4] = {40, 80, 120, 255};
    // A cube map is complete only when its six faces have the same size and format. At 1 x 1 there
    // is a single mip level, so no further levels are needed.
    for (int face = 0; face < 6; ++face)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    cube->glIds.textureId = cubeName;
    cube->glIds.isCubeMap = true;
    cube->isCubeMap = true;
    cube->loaded = true;
    graphics->setReflectionMap(cube->name);
    light(sun, true);
    EXPECT_EQ(graphics->getCurrentProgram()->getKey(),
              ShaderFeatureKey(sunBits | reflections | 1ull << kReflectionCube, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A texture without GL data counts as no reflection map.
    cube->glIds.textureId = 0;
    // The entry is still marked as loaded and is still the current reflection map, so it is the
    // missing GL name that removes the reflection bits. The ambient bit stays.
    light(sun, true);
    EXPECT_EQ(graphics->getCurrentProgram()->getKey(), ShaderFeatureKey(sunBits | 1ull << kGlobalAmbient, 0));
    cube->glIds.textureId = cubeName;
}

// The light's own name wins, then the static default, and DL_DefaultLight is used when both are
// empty. The last case sets both to show the order.
TEST_F(DeferredLightDraw, ShaderNameFromTheLightThenTheModuleDefault)
{
    prepareGBuffer(false);
    Light* sun = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    struct Case {
        const char* own;
        const char* moduleDefault;
        const char* expected;
    };
    const Case cases[] = {{"", "", "DL_DefaultLight"},
                          {"", "DL_Reflections", "DL_Reflections"},
                          {"DL_Reflections", "", "DL_Reflections"},
                          {"DL_DefaultLight", "DL_Reflections", "DL_DefaultLight"}};
    for (const Case& c : cases) {
        sun->shaderName = c.own;
        Light::defaultDeferredShaderName = c.moduleDefault;
        light(sun, false);
        ASSERT_NE(graphics->getCurrentProgram(), nullptr);
        EXPECT_EQ(graphics->getCurrentProgram()->getName(), c.expected) << c.own << " / " << c.moduleDefault;
    }
}

// A shader that does not compile would be replaced by another one, so a valid program alone proves
// little. The test also compares the name and expects an empty log.
TEST_F(DeferredLightDraw, DeferredShadersBuildForTheKeysLightsMake)
{
    // Starts from kind 5, the kind of a light's deferredKey, and sets the listed bits. The
    // DL_NoLight cases build their keys by hand because that shader draws geometry and has kind 2.
    auto bits = [](std::initializer_list<int> list) {
        uint64_t w = ShaderFeatureKey::ofKind(5).word0;
        for (int b : list)
            w |= 1ull << b;
        return ShaderFeatureKey(w, 0);
    };
    struct Case {
        const char* name;
        ShaderFeatureKey key;
    };
    std::vector<Case> cases = {
        {"DL_DefaultLight", bits({6, 17})},
        {"DL_DefaultLight", bits({0, 6, 17, 16})},
        {"DL_DefaultLight", bits({3, 6, 10, 11, 12, 17})},
        {"DL_DefaultLight", bits({3, 22, 6, 17, 2, 7, 9, 15})},
        {"DL_DefaultLight", bits({0, 4, 13, 14})},
        {"DL_DefaultLight", bits({0, 4, 5, 13, 14, 16})},
        {"DL_Reflections", bits({0})},
        {"DL_Reflections", bits({5, 14})},
        {"DL_NoLight", ShaderFeatureKey(ShaderFeatureKey::ofKind(2).word0 | 1ull << 6, 0)},
    };
    // glGetString can return null, which is taken as the extension being absent. Keys with bit 8,
    // or bit 59 for DL_NoLight, are added only where the driver offers framebuffer fetch, as their
    // shaders could not be built elsewhere.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions != nullptr && std::string(extensions).find("GL_EXT_shader_framebuffer_fetch") != std::string::npos) {
        cases.push_back({"DL_DefaultLight", bits({3, 6, 8, 17})});
        cases.push_back({"DL_NoLight", ShaderFeatureKey(ShaderFeatureKey::ofKind(2).word0 | 1ull << 59, 0)});
    }
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        Shader* shader = getShaderVariantByName(c.name, c.key);
        const std::string log = testing::internal::GetCapturedStdout();
        ASSERT_NE(shader, nullptr);
        EXPECT_NE(shader->getProgramName(), 0u) << c.name << " " << std::hex << c.key.word0;
        EXPECT_EQ(shader->getName(), c.name) << std::hex << c.key.word0 << " fell back:\n" << log;
        EXPECT_EQ(log, "") << c.name;
        // Light shaders take the position of their volume or grid from this attribute. DL_NoLight
        // is left out because it draws geometry.
        if (std::string(c.name) != "DL_NoLight") {
            EXPECT_TRUE(shader->usesAttribute(Shader::kAttributePositionWorld)) << c.name;
        }
    }
}

TEST_F(DeferredLightDraw, WithFramebufferFetchLightsAddIntoTheLightSumInPlace)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions == nullptr || std::string(extensions).find("GL_EXT_shader_framebuffer_fetch") == std::string::npos)
        GTEST_SKIP() << "no framebuffer fetch";
    // The framebuffer-fetch G-buffer adds the light sum as colour 3; the
    // lights draw into the G-buffer itself and get only its depth.
    delete gbuffer;
    gbuffer = new FrameBuffer();
    gbuffer->setSize(kSize, kSize, false);
    for (int i = 0; i < 3; ++i)
        gbuffer->attachColor(5, true, 0, i);
    gbuffer->attachColor(3, true, 0, 3);
    gbuffer->createDepthStencilAttachments(true, true, true);
    ASSERT_TRUE(gbuffer->isComplete());
    gbuffer->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // prepareGBuffer is not used because no view is involved: the G-buffer stays bound, and its
    // own depth serves the lights directly.
    gbuffer->bind(true);
    graphicsDriver->disableBlending();
    graphicsDriver->disableStencilTest();
    graphicsDriver->enableDepthTest();
    graphicsDriver->setDepthFunc(GL_LESS);
    graphicsDriver->enableDepthWrite();
    drawRectangle(-90.0f, 40.0f, -90.0f, 90.0f, 0.0f);

    const Vec3 at{-40.0f, 10.0f, 0.0f};
    Light* point = addLight(kLightPoint, at.x, at.y, at.z);
    point->fadeStart = 10.0f;
    point->fadeEnd = 40.0f;
    Light* sun = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    sun->directionX = 0.0f;
    sun->directionY = 1.0f;
    sun->directionZ = 0.0f;
    sun->diffuseFactor = 0.25f;
    const ShaderFeatureKey pass(1ull << 8, 0);
    // The three colour textures are null since the shader reads these values from the bound
    // targets. Passing bit 8 selects the shader variant that does so.
    sun->renderDeferredLight(nullptr, nullptr, nullptr, &gbuffer->getDepthTexture(), pass, true, true, false);
    point->renderDeferredLight(nullptr, nullptr, nullptr, &gbuffer->getDepthTexture(), pass, false, true, false);
    ASSERT_EQ(graphics->getCurrentProgram()->getName(), "DL_DefaultLight");
    EXPECT_TRUE(graphics->getCurrentProgram()->getKey().bit(8));

    // 0.502 x 0.25 + 0.1255 = 0.251, about 64 when read back.
    const float sunShare = kAlbedo * 0.25f + kAmbientShare;
    const int bx = floorPixelX(-40.0f), by = floorPixelY(4.0f);
    // This point is about 73 units from the point light, beyond its fadeEnd of 40, so the sun is
    // the only light there.
    const int fx = floorPixelX(20.0f), fy = floorPixelY(-40.0f);
    const int ex = floorPixelX(60.0f);
    // glReadPixels reads one colour attachment at a time, chosen here. Attachment 3 holds the
    // light sum.
    glReadBuffer(GL_COLOR_ATTACHMENT3);
    expectGrey(pixelAt(bx, by), sunShare + pointShare(at, floorPoint(bx, by), 10.0f, 40.0f), "near the point light");
    expectGrey(pixelAt(fx, fy), sunShare, "sun only");
    expectGrey(pixelAt(ex, fy), 0.0f, "no geometry");
    // The material targets keep what the geometry wrote.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    expectGrey(pixelAt(fx, fy), kAlbedo, "colour target");
    glReadBuffer(GL_COLOR_ATTACHMENT1);
    // The floor faces the camera: view normal (0, 0, 1).
    const Pixel normal = pixelAt(fx, fy);
    // Components from -1 to 1 are packed into 0 to 1, so 0 is stored as 128 and 1 as 255.
    EXPECT_NEAR(normal[0], 128, 1);
    EXPECT_NEAR(normal[2], 255, 1);
    // The choice of read buffer is kept by the framebuffer, so it is set back to the first
    // attachment.
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DeferredLightDraw, UnlitGeometryShowsItsColourOnceThroughTheAmbientLight)
{
    prepareGBuffer(false);
    // Over the floor, nearer to the camera.
    gbuffer->bind(false);
    // Has to come before the first light, while the depth function is still GL_LESS from
    // prepareGBuffer and depth writes are on. At height 5 the rectangle passes the depth test
    // against the floor and replaces it.
    drawRectangle(-70.0f, -50.0f, -10.0f, 10.0f, 5.0f, true, Vec4{0.8f, 0.2f, 0.4f, 1.0f});
    // The rectangle changed the G-buffer's depth, so the copy made in prepareGBuffer no longer
    // matches it.
    copyDepthIntoView();

    Light* sun = addLight(kLightDirectional, 0.0f, 0.0f, 0.0f);
    sun->directionX = 0.0f;
    sun->directionY = 1.0f;
    sun->directionZ = 0.0f;
    Light* point = addLight(kLightPoint, -60.0f, 10.0f, 0.0f);
    point->fadeStart = 10.0f;
    point->fadeEnd = 40.0f;
    light(sun, true);
    light(point, false);

    // At height 5 the rectangle is 195 from the camera, so its centre at x = -60 appears where the
    // floor has x = -61.5.
    const int ux = floorPixelX(-60.0f * 200.0f / 195.0f), uy = floorPixelY(0.0f);
    const Pixel unlit = pixelAt(ux, uy);
    // The drawn colour times 255: 0.8 gives 204, 0.2 gives 51 and 0.4 gives 102. It is neither
    // scaled by the ambient of 0.25 nor raised by the point light just 5 units above it.
    EXPECT_NEAR(unlit[0], 204, 2);
    EXPECT_NEAR(unlit[1], 51, 2);
    EXPECT_NEAR(unlit[2], 102, 2);
    // The lit floor next to it gets both lights.
    const int fx = floorPixelX(-60.0f), fy = floorPixelY(25.0f);
    // The sun keeps its default diffuse factor and adds the full albedo of 0.502. With the ambient
    // of 0.1255 and about 0.109 from the point light at a distance of 26.9, the floor reads about
    // 188.
    expectGrey(pixelAt(fx, fy),
               kAlbedo + kAmbientShare + pointShare(Vec3{-60.0f, 10.0f, 0.0f}, floorPoint(fx, fy), 10.0f, 40.0f),
               "lit floor");
}

}  // namespace
