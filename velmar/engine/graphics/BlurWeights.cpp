/*
 * Computes normalised Gaussian weights, then merges neighbouring taps so that a shader needs about
 * half the texture fetches. buildBlurWeights calls gaussian with a growing sigma until the
 * outermost weight is large enough, then folds one side of the symmetric bell.
 * copyBlurWeightsToGraphics packs the result into three vectors of four components.
 */
#include "velmar/engine/graphics/BlurWeights.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "velmar/engine/graphics/IGraphics.h"

namespace {

// A kernel of 22 folds into the centre and 11 pairs, exactly the twelve entries the graphics front
// takes.
constexpr int kMaxKernel = 22;
constexpr float kPairThreshold = 0.0001f;

void gaussian(int k, double sigma, std::vector<float>& weights, std::vector<float>& offsets)
{
    const double pi = 3.14159265358979323846;
    const std::size_t n = static_cast<std::size_t>(2 * k + 1);
    weights.assign(n, 0.0f);
    offsets.assign(n, 0.0f);
    double sum = 0.0;
    std::vector<double> raw(n);
    for (int x = -k; x <= k; ++x) {
        const double w = std::exp(-(x * x) / (2.0 * sigma * sigma)) / std::sqrt(2.0 * pi * sigma * sigma);
        raw[static_cast<std::size_t>(x + k)] = w;
        sum += w;
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Dividing by the sum makes the weights add up to 1, so the blur keeps the overall
        // brightness.
        weights[i] = static_cast<float>(raw[i] / sum);
        offsets[i] = static_cast<float>(static_cast<int>(i) - k);
    }
}

} // namespace

void buildBlurWeights(int kernelSize, std::vector<float>& weights, std::vector<float>& offsets)
{
    const int k = kernelSize < 0 ? 0 : (kernelSize > kMaxKernel ? kMaxKernel : kernelSize);
    double sigma = 1.0;
    gaussian(k, sigma, weights, offsets);
    // Widen the bell until the outermost taps carry enough to matter.
    while (weights[0] < 0.02f && sigma + 0.5 < 20.0) {
        // Index 0 is still the tap at -k here. Sigma ends at 19.5 at the latest, which a kernel of
        // 22 reaches.
        sigma += 0.5;
        gaussian(k, sigma, weights, offsets);
    }
    if (k == 0)
        return;

    std::vector<float> foldedWeights;
    std::vector<float> foldedOffsets;
    foldedWeights.push_back(weights[static_cast<std::size_t>(k)]);
    foldedOffsets.push_back(0.0f);
    for (int x = 1; x <= k; x += 2) {
        const float w0 = weights[static_cast<std::size_t>(k + x)];
        // An odd kernel leaves its last tap without a partner, so that tap keeps its own whole
        // offset.
        if (x + 1 > k) {
            foldedWeights.push_back(w0);
            foldedOffsets.push_back(static_cast<float>(x));
            break;
        }
        const float w1 = weights[static_cast<std::size_t>(k + x + 1)];
        const float pair = w0 + w1;
        if (pair < kPairThreshold)
            continue;
        // One bilinear fetch between the two taps reads both with these weights.
        foldedWeights.push_back(pair);
        // For a kernel of 2 the weights 0.244 and 0.054 at offsets 1 and 2 become 0.299 at about
        // 1.18.
        foldedOffsets.push_back((static_cast<float>(x) * w0 + static_cast<float>(x + 1) * w1) / pair);
    }
    weights = std::move(foldedWeights);
    offsets = std::move(foldedOffsets);
}

void copyBlurWeightsToGraphics(IGraphics& front, const std::vector<float>& weights,
                               const std::vector<float>& offsets)
{
    float w[12] = {};
    float o[12] = {};
    for (std::size_t i = 0; i < 12; ++i) {
        if (i < weights.size())
            w[i] = weights[i];
        if (i < offsets.size())
            o[i] = offsets[i];
    }
    for (int v = 0; v < 3; ++v) {
        front.blurWeights[v] = Vec4{w[v * 4], w[v * 4 + 1], w[v * 4 + 2], w[v * 4 + 3]};
        front.blurOffsets[v] = Vec4{o[v * 4], o[v * 4 + 1], o[v * 4 + 2], o[v * 4 + 3]};
    }
}
