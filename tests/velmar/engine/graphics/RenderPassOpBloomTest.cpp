/*
 * Checks without a graphics object how bloom settings turn into blur weights and how a render pass
 * keeps its doubly linked list of operations. One test drives a single bloom operation through
 * setter calls and compares its tables with freshly built ones. The others add, remove and delete
 * operations, then look at the count, the neighbours' links and the pass's bloom pointer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "velmar/engine/graphics/BlurWeights.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassOpBloom.h"

namespace {

// Without a graphics object: the kernel and weight rules need no GL.
TEST(BloomSettings, KernelFollowsRadiusTimesDownscaleCappedAt22)
{
    struct Step {
        const char* what;
        bool downscaleCall;
        float value;
        float downscale;
        int kernel;
    };
    // Applied in order to one operation (radius 20, downscale 0.5 at start).
    const Step steps[] = {
        {"radius 100", false, 100.0f, 0.5f, 22},
        {"back to 20", false, 20.0f, 0.5f, 10},
        {"7.9 truncates", false, 7.9f, 0.5f, 3},
        {"radius 20 again", false, 20.0f, 0.5f, 10},
        {"a change under 0.01 is ignored", true, 0.505f, 0.5f, 10},
        {"too small is clamped", true, 0.05f, 0.1f, 2},
        {"too large is clamped", true, 2.0f, 1.0f, 20},
        {"0.52 is taken", true, 0.52f, 0.52f, 10},
        {"a negative radius gives no blur", false, -5.0f, 0.52f, 0},
    };
    // The kernel is radius times downscale, truncated: 20 x 0.5 = 10, 7.9 x 0.5 = 3.95 gives 3,
    // and 100 x 0.5 = 50 is capped at 22. State carries over between rows, so a row's result
    // depends on those before it.
    RenderPassOpBloom bloom;
    EXPECT_EQ(bloom.getKernelSize(), 10);
    EXPECT_EQ(bloom.getBlurWeights().size(), 6u) << "21 taps fold to the centre and five pairs";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.downscaleCall)
            bloom.setDownscale(step.value);
        else
            bloom.setRadius(step.value);
        EXPECT_FLOAT_EQ(bloom.getDownscale(), step.downscale);
        EXPECT_EQ(bloom.getKernelSize(), step.kernel);
        std::vector<float> weights;
        std::vector<float> offsets;
        // Built from the expected kernel, not the operation's own, so tables left stale by a
        // setter show up.
        buildBlurWeights(step.kernel, weights, offsets);
        EXPECT_EQ(bloom.getBlurWeights(), weights);
        EXPECT_EQ(bloom.getBlurOffsets(), offsets);
    }
    bloom.setRadius(100.0f);
    EXPECT_EQ(bloom.getBlurWeights().size(), 12u) << "45 taps fold to the centre and eleven pairs";
}

TEST(BloomSettings, EnableBloomLinksOneOperationAtTheFrontAndDisableTakesItOut)
{
    RenderPass pass(true, true);
    RenderPassOpBloom other;
    pass.addOp(&other);
    RenderPassOpBloom* bloom = pass.enableBloom();
    ASSERT_NE(bloom, nullptr);
    EXPECT_EQ(pass.enableBloom(), bloom);
    EXPECT_EQ(pass.getOpCount(), 2);
    EXPECT_EQ(pass.getFirstOp(), bloom);
    EXPECT_EQ(bloom->next, &other);
    EXPECT_EQ(other.previous, bloom);
    EXPECT_EQ(bloom->getRenderPass(), &pass);

    // No graphics object here, so nothing waits for a flush.
    pass.disableBloom();
    EXPECT_EQ(pass.getBloomOp(), nullptr);
    EXPECT_EQ(pass.getOpCount(), 1);
    EXPECT_EQ(pass.getFirstOp(), &other);
    EXPECT_EQ(other.previous, nullptr);
    // This operation lives on the stack, so the pass has to let go of it without deleting it.
    pass.removeOp(&other);
}

TEST(BloomSettings, AnOperationDeletedWhileLinkedLeavesItsPass)
{
    RenderPass pass(true, true);
    RenderPassOpBloom* first = new RenderPassOpBloom();
    RenderPassOpBloom* middle = new RenderPassOpBloom();
    RenderPassOpBloom* last = new RenderPassOpBloom();
    pass.addOp(first);
    pass.addOp(middle);
    pass.addOp(last);
    // The destructor itself has to join the two neighbours; no removeOp() call comes first.
    delete middle;
    EXPECT_EQ(pass.getOpCount(), 2);
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(last->previous, first);
    // The pass's own bloom pointer is dropped too when its operation goes.
    RenderPassOpBloom* bloom = pass.enableBloom();
    delete bloom;
    EXPECT_EQ(pass.getBloomOp(), nullptr);
    EXPECT_EQ(pass.getFirstOp(), first);
}

}  // namespace
