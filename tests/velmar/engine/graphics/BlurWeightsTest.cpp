#include <gtest/gtest.h>

#include <vector>

#include "velmar/engine/graphics/BlurWeights.h"

namespace {

struct BlurCase {
    int kernel;
    std::vector<float> weights;
    std::vector<float> offsets;
};

// Worked out from the Gaussian by hand and a separate script: sigma starts at
// 1 and grows by 0.5 while the outermost tap is below 0.02 (k = 3 stops at
// 1.5, k = 10 at 6.5, k = 22 at the cap 19.5).
const BlurCase kCases[] = {
    {0, {1.0f}, {0.0f}},
    // Three taps: the centre and the right tap, unfolded.
    {1, {0.451863f, 0.274069f}, {0.0f, 1.0f}},
    {2, {0.402620f, 0.298690f}, {0.0f, 1.182426f}},
    // An odd kernel keeps its last tap on its own.
    {3, {0.270682f, 0.328026f, 0.036633f}, {0.0f, 1.339244f, 3.0f}},
    {10,
     {0.068644f, 0.133307f, 0.118511f, 0.095895f, 0.070624f, 0.047341f},
     {0.0f, 1.491125f, 3.479302f, 5.467502f, 7.455737f, 9.444023f}},
    {22,
     {0.027224f, 0.054270f, 0.053561f, 0.052309f, 0.050552f, 0.048343f, 0.045747f, 0.042838f, 0.039695f,
      0.036397f, 0.033024f, 0.029651f},
     {0.0f, 1.499014f, 3.497699f, 5.496384f, 7.495069f, 9.493754f, 11.49244f, 13.491125f, 15.489811f,
      17.488496f, 19.487182f, 21.485868f}},
};

} // namespace

TEST(BlurWeights, FoldedWeightsAndOffsetsMatchTheGaussian)
{
    for (const BlurCase& c : kCases) {
        SCOPED_TRACE(c.kernel);
        std::vector<float> weights;
        std::vector<float> offsets;
        buildBlurWeights(c.kernel, weights, offsets);
        ASSERT_EQ(weights.size(), c.weights.size());
        ASSERT_EQ(offsets.size(), c.offsets.size());
        float total = weights[0];
        for (std::size_t i = 0; i < weights.size(); ++i) {
            EXPECT_NEAR(weights[i], c.weights[i], 2e-6f) << "weight " << i;
            EXPECT_NEAR(offsets[i], c.offsets[i], 2e-5f) << "offset " << i;
            if (i > 0)
                total += 2.0f * weights[i];
        }
        // The centre once, every other entry on both sides.
        EXPECT_NEAR(total, 1.0f, 1e-5f);
    }
}

TEST(BlurWeights, KernelSizeIsClampedAndOldContentsReplaced)
{
    std::vector<float> capped;
    std::vector<float> cappedOffsets;
    buildBlurWeights(40, capped, cappedOffsets);
    std::vector<float> largest;
    std::vector<float> largestOffsets;
    buildBlurWeights(22, largest, largestOffsets);
    EXPECT_EQ(capped, largest);
    EXPECT_EQ(cappedOffsets, largestOffsets);

    std::vector<float> weights(30, 7.0f);
    std::vector<float> offsets(30, 7.0f);
    buildBlurWeights(-3, weights, offsets);
    EXPECT_EQ(weights, std::vector<float>{1.0f});
    EXPECT_EQ(offsets, std::vector<float>{0.0f});
}
