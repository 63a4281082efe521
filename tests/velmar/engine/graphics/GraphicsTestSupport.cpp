/*
 * Brings a graphics front up on a headless GL ES context and takes it down again. startGraphics
 * makes the context current, resets the globals the front reads, creates the front and its
 * shaders, and then builds a view framebuffer in place of a window. stopGraphics destroys the
 * front while the context is still current and releases the context last. The solid-texture helper
 * relies on that same running front and driver.
 */
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"

#include <GLES3/gl3.h>

#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/io/Files.h"

// A failed ASSERT returns from here and leaves the rest unmade, which is why stopGraphics tests
// the front and the context for null.
void HeadlessGraphicsFixture::startGraphics(const HeadlessSurface& surface)
{
    PlatformOptions options;
    options.headless = true;
    options.width = surface.width;
    options.height = surface.height;
    options.maxApiVersion = surface.maxApiVersion;
    std::string error;
    context = GLContext::create(options, &error);
    ASSERT_NE(context, nullptr) << error;
    ASSERT_TRUE(context->makeCurrent()) << context->lastError();
    // A program's tests are only worth their name on the version it runs.
    ASSERT_EQ(context->apiVersion(), surface.maxApiVersion) << "no OpenGL ES " << surface.maxApiVersion / 10 << " context";
    setResourceRoot(surface.resourceRoot.empty() ? std::string(CV_TEST_RESOURCE_DIR) : surface.resourceRoot);
    // Globals left by an earlier test are reset before the front is created.
    orientationFlags = 6;
    interfaceRotation = 0.0f;
    screenMetrics = ScreenMetrics{};
    glContextVersion = context->apiVersion();
    // Hands out a raw pointer to the context, so stopGraphics must clear the callback again.
    setDrawableStorageCallbacks(&GLContext::drawableStorageCallback, context.get());
    createGraphics();
    ASSERT_NE(graphics, nullptr);
    createShaderControllers();

    // The name is generated here and lent to the front; stopGraphics deletes it.
    glGenFramebuffers(1, &viewName);
    graphics->createViewFramebuffer(viewName);
    view = graphics->getViewFramebuffer();
    view->setDisplayBacked();
    view->setSize(surface.width, surface.height, false);
    view->attachColor(9, false, 0, 0);
    view->createDepthStencilAttachments(true, true, false);
    ASSERT_TRUE(view->isComplete());
    // The capabilities are read from the bound framebuffer, so once more now
    // that the view has its stencil.
    graphics->init();
    // A positive limit serves as both bounds and so fixes the aspect ratio; zero leaves it free.
    if (surface.aspectLimit > 0.0f)
        graphics->setAspectLimits(surface.aspectLimit, surface.aspectLimit);
    // The size is only noted here and takes effect in applyPendingResize.
    graphics->setPendingSize(surface.width, surface.height);
    graphics->applyPendingResize();
    if (surface.setupOptions)
        graphics->setupOptions();
}

void HeadlessGraphicsFixture::stopGraphics()
{
    if (graphics != nullptr) {
        destroyShaders();
        destroyGraphics();
    }
    if (context != nullptr) {
        // Needs the context current, so it comes before releaseCurrent.
        glDeleteFramebuffers(1, &viewName);
        context->releaseCurrent();
    }
    setDrawableStorageCallbacks(nullptr, nullptr);
    glContextVersion = 0;
}

// Reads from the bound read framebuffer, with y counted from the bottom. A read that fails with a
// GL error leaves the four zeros.
std::vector<uint8_t> HeadlessGraphicsFixture::pixelAt(int x, int y)
{
    std::vector<uint8_t> rgba(4, 0);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

void GraphicsFixture::SetUp()
{
    HeadlessSurface surface;
    surface.width = kSize;
    surface.height = kSize;
    startGraphics(surface);
}

void GraphicsFixture::TearDown()
{
    stopGraphics();
}

uint32_t makeSolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Two by two texels of four bytes each.
    const uint8_t texels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    GLuint name = graphics->genTexture();
    // Through the driver, so that its binding cache stays true.
    graphicsDriver->bindTexture2D(0, name);
    // The raw GL calls below act on the active unit, so it must be the one the texture was bound
    // to.
    graphicsDriver->setActiveTexture(0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The texture has no mipmaps, and GL's default minifying filter would make it incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The texture stays bound on unit 0, and the caller has to release it.
    return name;
}
