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

// What a headless graphics set-up is made with.
struct HeadlessSurface {
    int width = 480;
    int height = 320;
    // The highest context version asked for: the program's own by default.
    int maxApiVersion = testContextVersion();
    // The widest and the narrowest aspect shown, both this one; 0 leaves them free.
    float aspectLimit = 0.0f;
    // Passes and options made as the application makes them at start.
    bool setupOptions = false;
    // Empty: the build's resources.
    std::string resourceRoot;
};

// A headless context on Mesa with the graphics object made as the platform
// view makes it: a view framebuffer of the surface's size whose colour
// storage comes from the drawable, with packed depth and stencil.
class HeadlessGraphicsFixture : public ::testing::Test {
protected:
    // Failures here are fatal to the test: callers check HasFatalFailure()
    // before building on it.
    void startGraphics(const HeadlessSurface& surface);
    // The graphics object goes before the context; safe after a start that
    // stopped part way.
    void stopGraphics();

    // RGBA of one pixel of the bound read framebuffer (origin bottom left).
    std::vector<uint8_t> pixelAt(int x, int y);

    std::unique_ptr<GLContext> context;
    FrameBuffer* view = nullptr;
    uint32_t viewName = 0;
};

// The headless set-up on a square of size x size pixels at the program's
// context version.
class GraphicsFixture : public HeadlessGraphicsFixture {
protected:
    static constexpr int kSize = 64;

    void SetUp() override;
    void TearDown() override;
};

// A 2x2 RGBA texture of one colour.
uint32_t makeSolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
