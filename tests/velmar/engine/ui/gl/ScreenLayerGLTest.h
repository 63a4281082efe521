/*
 * Starts graphics on a headless surface and puts one layer on it, which derived tests fill, step
 * and draw. SetUp makes the layer that fill and drawFrame use, so a derived fixture runs it first
 * and runs TearDown last.
 */
#pragma once

#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/io/fonts/FontCache.h"

// A 2D layer drawn headless on a 480 x 320 surface, one unit a pixel, with
// frames stepped as the update thread steps them.
class ScreenLayerGLTest : public HeadlessGraphicsFixture {
protected:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 320;

    void SetUp() override
    {
        HeadlessSurface surface;
        surface.width = kWidth;
        surface.height = kHeight;
        surface.setupOptions = true;
        startGraphics(surface);
        // An ASSERT that fails inside startGraphics returns only from that call, so the failure is
        // looked up here before the layer is built.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(screenMetrics.screenWidth, 480.0f);
        ASSERT_EQ(screenMetrics.screenHeight, 320.0f);
        setFrameRate(60);
        layer = new Layer2D();
        layer->attachQueuesToPasses();
    }

    void TearDown() override
    {
        // Deleting the layer comes first, so that what it releases can be flushed while graphics
        // still run.
        delete layer;
        flushReleasedObjects();
        stopAllAnimations();
        cleanUpAnimations();
        deleteAllFonts();
        stopGraphics();
    }

    void frames(int count) { stepUpdateFrames(count); }

    void drawFrame()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        layer->prepareDraw();
        graphics->renderPasses();
        layer->clearRenderQueues();
        view->bind(false);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    Fill* fill(int32_t colour, float x, float y, float w, float h)
    {
        auto* f = new Fill(colour, w, h, 1.0f);
        f->setPosition(x, y, 0.0f);
        layer->addChild(f);
        return f;
    }

    // RGBA of an opaque 0xRRGGBB colour.
    static std::vector<uint8_t> rgb(int32_t colour)
    {
        // The casts keep the low byte: 0x3A6EA5 gives 0x3A, 0x6E and 0xA5.
        return {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour),
                255};
    }

    // Null until SetUp passes its checks; TearDown may still delete it after an early return.
    Layer2D* layer = nullptr;
};
