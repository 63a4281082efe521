#pragma once

#include <vector>

class IGraphics;

// Weights and offsets of a separable Gaussian blur of 2 x kernelSize + 1
// taps (kernelSize is clamped to 0..22), folded for linear sampling: entry 0
// is the centre tap at offset 0, each further entry is sampled at +offset and
// -offset with its weight.
void buildBlurWeights(int kernelSize, std::vector<float>& weights, std::vector<float>& offsets);

// Copies folded weights and offsets into the graphics front's blurWeights and
// blurOffsets values (twelve floats each); unused slots become 0, entries
// beyond twelve are left out.
void copyBlurWeightsToGraphics(IGraphics& front, const std::vector<float>& weights,
                               const std::vector<float>& offsets);
