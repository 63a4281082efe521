#include <gtest/gtest.h>

#include "tests/velmar/engine/drawables/gl/DrawablesScene.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPassDeferredLighting.h"
#include "velmar/engine/graphics/RenderPassOpDeferredLighting.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

// The drawables' scene lit by the deferred pass on an ES 3 context: the
// layer is the application's 3-D root layer, whose lights the pass draws.
class DeferredDrawablesGL : public DrawablesGL {
protected:
    void SetUp() override
    {
        DrawablesGL::SetUp();
        layer3D = world;
    }

    void TearDown() override
    {
        layer3D = nullptr;
        DrawablesGL::TearDown();
        // The switch is the module's and would outlive this graphics object.
        deferredLightingSwitch = 0;
    }

    void configureGraphics() override
    {
        ASSERT_EQ(glContextVersion, 30);
        pass = graphics->enableDeferredLighting();
        ASSERT_NE(pass, nullptr);
    }

    RenderPassDeferredLighting* pass = nullptr;
};

TEST_F(DeferredDrawablesGL, SceneMatchesItsGoldenImage)
{
    const GoldenScene scene = buildGoldenScene();
    drawFrame();
    ASSERT_FALSE(scene.chest->isNothingDrawn());
    EXPECT_EQ(scene.sparks->getDrawnCount(), 12);
    EXPECT_EQ(graphics->getDeferredLightingPass(), pass);
    // Lit through a G-buffer of the whole surface.
    const FrameBuffer* gbuffer = pass->getDeferredOp()->getFrameBuffer();
    EXPECT_NE(gbuffer->getName(), 0u);
    EXPECT_EQ(gbuffer->getWidth(), kWidth);
    EXPECT_EQ(gbuffer->getHeight(), kHeight);
    EXPECT_TRUE(matchesGoldenImage(readPicture(kWidth, kHeight), CV_DEFERRED_GOLDEN, "deferred_actual.png"));
}

}  // namespace
