#include <gtest/gtest.h>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassOpMSAA.h"

namespace {

// What a strict ES 2 context lacks is refused and the forward renderer stays
// as it was; the ES 3 program runs these features themselves.
using Es2Refusal = GraphicsFixture;

TEST_F(Es2Refusal, DeferredLightingLeavesTheForwardMainPass)
{
    RenderPass* forward = graphics->getMainPass();
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(graphics->enableDeferredLighting(), nullptr);
    EXPECT_EQ(graphics->getMainPass(), forward);
    EXPECT_EQ(graphics->getDeferredLightingPass(), nullptr);
    EXPECT_EQ(deferredLightingSwitch, 0);
}

TEST_F(Es2Refusal, MultisamplingNeedsAFramebufferBlit)
{
    ASSERT_FALSE(RenderPassOpMSAA::canResolve()) << "Mesa's strict ES 2 has none of the blit extensions";
    RenderPass pass(true, true);
    pass.enableMSAA();
    EXPECT_EQ(pass.getMSAAOp(), nullptr);
    EXPECT_EQ(pass.getOpCount(), 0);
}

}  // namespace
