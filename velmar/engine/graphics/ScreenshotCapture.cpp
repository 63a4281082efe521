#include "velmar/engine/graphics/ScreenshotCapture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/PngCodec.h"

bool captureScreenshot(const std::function<void()>& drawScene)
{
    if (graphics == nullptr || graphicsDriver == nullptr)
        return false;
    ScreenshotRequest& request = graphics->getScreenshotRequest();
    if (request.requested == 0)
        return false;
    request.requested = 0;
    const int captureWidth = request.captureWidth;
    const int captureHeight = request.captureHeight;
    const int outputWidth = request.outputWidth;
    const int outputHeight = request.outputHeight;
    if (captureWidth <= 0 || captureHeight <= 0 || outputWidth <= 0 || outputHeight <= 0 ||
        outputWidth > captureWidth || outputHeight > captureHeight)
        return false;
    const float rotation = interfaceRotation;
    const bool turned = std::fabs(std::fabs(rotation) - 90.0f) < 0.01f;
    const int targetWidth = turned ? captureHeight : captureWidth;
    const int targetHeight = turned ? captureWidth : captureHeight;

    GraphicsLockGuard lock;
    FrameBuffer* previousDraw = graphics->getDrawFramebuffer();
    FrameBuffer* previousRead = graphics->getReadFramebuffer();
    const GL2ESGraphicsDriver::Rect previousViewport = graphicsDriver->getViewport();
    std::vector<uint8_t> raw(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight) * 4);
    bool complete = false;
    {
        FrameBuffer target;
        target.setSize(targetWidth, targetHeight, false);
        target.attachColor(5, true, 0, 0);
        target.createDepthStencilAttachments(true, true, false);
        target.bind(true);
        complete = target.isComplete();
        if (complete) {
            target.resetScissor();
            drawScene();
            graphics->bindReadFramebuffer(&target);
            gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
            gl.readPixels(0, 0, targetWidth, targetHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        }
        if (previousRead != nullptr)
            graphics->bindReadFramebuffer(previousRead);
        if (previousDraw != nullptr)
            graphics->bindDrawFramebuffer(previousDraw);
    }
    graphicsDriver->setViewport(previousViewport.x, previousViewport.y, previousViewport.width,
                                previousViewport.height);
    if (!complete) {
        logError(__FILE__, __func__, __LINE__, "the screenshot target of %dx%d is not complete", targetWidth,
                 targetHeight);
        return false;
    }

    // Upright (top row first) pixel (x, y) of the capture from the target's
    // bottom-up rows, turned against the interface rotation.
    auto sample = [&](int x, int y) -> const uint8_t* {
        int tx;
        int ty;
        if (std::fabs(rotation - 90.0f) < 0.01f) {
            tx = y;
            ty = x;
        } else if (std::fabs(rotation + 90.0f) < 0.01f) {
            tx = targetWidth - 1 - y;
            ty = targetHeight - 1 - x;
        } else if (std::fabs(std::fabs(rotation) - 180.0f) < 0.01f) {
            tx = targetWidth - 1 - x;
            ty = y;
        } else {
            tx = x;
            ty = targetHeight - 1 - y;
        }
        return raw.data() + (static_cast<size_t>(ty) * static_cast<size_t>(targetWidth) + static_cast<size_t>(tx)) * 4;
    };
    const int left = (captureWidth - outputWidth) / 2;
    const int top = (captureHeight - outputHeight) / 2;
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(outputWidth) * outputHeight * 4));
    if (pixels == nullptr)
        return false;
    // Colour only: every delivered pixel is opaque.
    for (int y = 0; y < outputHeight; ++y) {
        for (int x = 0; x < outputWidth; ++x) {
            uint8_t* out = pixels + (static_cast<size_t>(y) * outputWidth + x) * 4;
            std::memcpy(out, sample(left + x, top + y), 3);
            out[3] = 255;
        }
    }
    graphics->storeScreenshotPixels(pixels);
    return true;
}

bool writeScreenshotPng(const std::string& path, const uint8_t* rgba, int width, int height)
{
    std::vector<uint8_t> encoded;
    if (rgba == nullptr || !encodePngRgba(rgba, width, height, encoded)) {
        logError(__FILE__, __func__, __LINE__, "could not encode the screenshot %s", path.c_str());
        return false;
    }
    if (!writeFileAtomically(path, encoded.data(), static_cast<int>(encoded.size()))) {
        logError(__FILE__, __func__, __LINE__, "could not write the screenshot %s", path.c_str());
        return false;
    }
    return true;
}
