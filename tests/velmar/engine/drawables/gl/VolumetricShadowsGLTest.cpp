/*
 * Draws the golden scene with shadow volumes and checks the mask they produce, the triangles
 * written and the final picture. configureGraphics switches the shadow mode before the layer's
 * queues are attached, a test names its light and flags casters and receivers, and drawFrame calls
 * beforeRenderPasses to render that light's mask ahead of the passes. A test that leaves light
 * null gets a frame without a mask. The mask is read back from its own target after the frame.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <vector>

#include "tests/velmar/engine/drawables/gl/DrawablesScene.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/drawables/Cylinder.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/engine/drawables/Quad.h"
#include "velmar/engine/drawables/Sphere.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/VolumetricShadowsRenderTarget.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"

namespace {

// The drawables' scene in shadow mode 1. The engine makes no light a shadow
// caster, so the target's own turn in the passes finds no shadow light and
// keeps the mask it had; the frame's volumes are drawn for the scene's sun
// right before the passes, as that turn would draw them.
class ShadowVolumesGL : public DrawablesGL {
protected:
    void configureGraphics() override
    {
        graphics->setShadowMode(1);
        ASSERT_EQ(graphics->shadowMode, 1) << "needs stencil bits and depth textures";
        shadows = graphics->getShadowRenderTarget();
        ASSERT_NE(shadows, nullptr);
    }
    void beforeRenderPasses() override
    {
        if (light != nullptr)
            shadows->renderForLight(*light);
    }
    // The mask's values, one per pixel.
    std::vector<uint8_t> mask()
    {
        graphics->bindReadFramebuffer(shadows);
        const int w = shadows->getWidth();
        const int h = shadows->getHeight();
        std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // Reads go back to the view, or readPicture would take the mask for the picture.
        graphics->bindReadFramebuffer(view);
        std::vector<uint8_t> red;
        for (size_t i = 0; i < rgba.size(); i += 4)
            red.push_back(rgba[i]);
        return red;
    }

    VolumetricShadowsRenderTarget* shadows = nullptr;
    Light* light = nullptr;
};

TEST_F(ShadowVolumesGL, SceneMatchesItsGoldenImage)
{
    const GoldenScene scene = buildGoldenScene();
    scene.sun->castsShadows = true;
    light = scene.sun;
    scene.ground->setReceivesShadows(true, false);
    // The list's type is spelled out because the four pointers have different types and no common
    // one can be deduced.
    for (DisplayObject* caster : std::initializer_list<DisplayObject*>{scene.box, scene.cylinder, scene.ball, scene.chest}) {
        caster->setCastsShadows(true, false);
        caster->setReceivesShadows(true, false);
    }
    drawFrame();
    ASSERT_FALSE(scene.chest->isNothingDrawn());
    EXPECT_EQ(shadows->getWidth(), kWidth / 2) << "the High quality's scale";
    EXPECT_EQ(shadows->getHeight(), kHeight / 2);
    EXPECT_GT(shadows->getRing().trianglesWritten, 0);
    EXPECT_EQ(shadows->getCasters(), nullptr) << "consumed by the draw";
    int lit = 0, shaded = 0;
    // Full light leaves 255 and a shadow about half of that. The band from 121 to 134 allows for
    // small deviations, and other values count as neither.
    for (uint8_t v : mask()) {
        lit += v == 255 ? 1 : 0;
        shaded += v > 120 && v < 135 ? 1 : 0;
    }
    EXPECT_GT(shaded, 0);
    EXPECT_GT(lit, shaded) << "most of the screen is lit";
    EXPECT_TRUE(matchesGoldenImage(readPicture(kWidth, kHeight), CV_SHADOW_VOLUMES_GOLDEN, "shadow_volumes_actual.png"));
}

TEST_F(ShadowVolumesGL, ReceiversWithoutCastersLeaveTheMaskLit)
{
    const GoldenScene scene = buildGoldenScene();
    scene.sun->castsShadows = true;
    // A light is set here, so the mask is rendered, but with no caster marked it has to come out
    // white throughout.
    light = scene.sun;
    scene.ground->setReceivesShadows(true, false);
    drawFrame();
    EXPECT_EQ(shadows->getRing().trianglesWritten, 0) << "no volume";
    const std::vector<uint8_t> values = mask();
    // An empty mask would pass the loop below without one comparison.
    ASSERT_FALSE(values.empty());
    for (uint8_t v : values)
        ASSERT_EQ(v, 255);
}

TEST_F(ShadowVolumesGL, WithoutAShadowLightTheFrameDrawsNoMask)
{
    const GoldenScene scene = buildGoldenScene();
    scene.ground->setReceivesShadows(true, false);
    // light stays null, so beforeRenderPasses renders nothing even though a caster and a receiver
    // are marked; drawFrame still has to leave both queues empty.
    scene.box->setCastsShadows(true, false);
    drawFrame();
    EXPECT_EQ(shadows->getName(), 0u) << "nothing made before a frame with a shadow light";
    EXPECT_EQ(shadows->getCasters(), nullptr) << "emptied after the frame all the same";
    EXPECT_TRUE(shadows->getReceiverQueue()->isEmpty());
}

}  // namespace
