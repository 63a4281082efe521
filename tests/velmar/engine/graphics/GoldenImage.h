#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// An RGBA picture with its rows from the top, as a PNG stores them.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    // RGBA of one pixel, counted from the bottom left as GL counts.
    std::vector<uint8_t> at(int x, int yFromBottom) const;
};

// The first width x height pixels of the bound read framebuffer.
Picture readPicture(int width, int height);

// Writes the picture, opaque, as `actualFile` in the program's output folder
// in the build tree (CV_TEST_OUTPUT_DIR, whatever the working folder), and
// over the golden when CV_UPDATE_GOLDEN is set; then compares it with the
// golden PNG: colours may differ by `tolerance` per channel, and one pixel in
// `outlierShare` may differ by more, for the edges and line pixels that
// rasterisers round differently. Alpha is not compared.
::testing::AssertionResult matchesGoldenImage(const Picture& picture, const std::string& goldenFile,
                                              const std::string& actualFile, int tolerance = 12,
                                              int outlierShare = 500);
