#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velmar/platform/linux/GLContext.h"

class FrameBuffer;

// The context version this test program runs on: 30, or 20 in the program
// that forces a strict OpenGL ES 2 driver.
int testContextVersion();

// A headless context on Mesa with the graphics object made as the platform
// view makes it: a view framebuffer of size x size pixels whose colour
// storage comes from the drawable, with packed depth and stencil.
class GraphicsFixture : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;

    // RGBA of one pixel of the bound read framebuffer (origin bottom left).
    std::vector<uint8_t> pixelAt(int x, int y);

    std::unique_ptr<GLContext> context;
    FrameBuffer* view = nullptr;
    uint32_t viewName = 0;
};

// A 2x2 RGBA texture of one colour.
uint32_t makeSolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
