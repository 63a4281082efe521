/*
 * Checks GLContext against the installed GL driver, headless and behind an SDL window, from
 * creation through rendering and presenting to release. The tests fill PlatformOptions through
 * sized(), create a context, make it current and let ViewFramebuffer take its colour storage from
 * it, because GL calls act on whatever context the calling thread has current. Results are judged
 * by pixels read back and by words in the reported errors. The window and fallback tests steer SDL
 * and EGL through environment variables, which belong to the whole process and so are set before
 * the context is created.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/velmar/platform/linux/gl/GLTestSupport.h"
#include "velmar/platform/linux/GLContext.h"
#include "velmar/platform/linux/SDLWindowContext.h"

namespace {

// Fields not set here keep their defaults; tests that need a scale set it on the result. The tests
// pass 30 or 20 as maxApiVersion and expect apiVersion() to give the same number back.
PlatformOptions sized(bool headless, int width, int height, int maxApiVersion = 30)
{
    PlatformOptions options;
    options.headless = headless;
    options.width = width;
    options.height = height;
    options.maxApiVersion = maxApiVersion;
    return options;
}

// Clears the view framebuffer to 0x336699ff and checks every pixel.
void clearAndCheck(GLContext& context, ViewFramebuffer& view)
{
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_TRUE(view.storageOk) << context.lastError();
    ASSERT_TRUE(view.complete);
    // GL_FRAMEBUFFER binds the draw and the read target together, so the clear and the later
    // glReadPixels both use the view.
    glBindFramebuffer(GL_FRAMEBUFFER, view.framebuffer);
    glViewport(0, 0, context.drawableWidth(), context.drawableHeight());
    // The components are exact in eight bits: 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153,
    // so the comparison needs no tolerance.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const auto pixels = readPixels(context.drawableWidth(), context.drawableHeight());
    EXPECT_EQ(countOther(pixels, Rgba{51, 102, 153, 255}), 0);
}

}  // namespace

TEST(HeadlessGLContext, ClearsAndReadsBackAtEachApiVersion)
{
    for (int version : {30, 20}) {
        SCOPED_TRACE(version);
        std::string error;
        auto context = GLContext::create(sized(true, 64, 48, version), &error);
        ASSERT_NE(context, nullptr) << error;
        EXPECT_TRUE(context->isHeadless());
        EXPECT_EQ(context->apiVersion(), version);
        EXPECT_EQ(context->widthInPoints(), 64);
        EXPECT_EQ(context->heightInPoints(), 48);
        EXPECT_EQ(context->drawableWidth(), 64);
        EXPECT_EQ(context->drawableHeight(), 48);
        EXPECT_EQ(context->refreshRate(), 60);
        // Creating a context must not leave it current, or another thread could not take it.
        EXPECT_FALSE(context->isCurrentOnAnyThread());

        ASSERT_TRUE(context->makeCurrent()) << context->lastError();
        {
            // The inner scope ends before releaseCurrent(), so the view deletes its GL names while
            // the context is still current.
            ViewFramebuffer view(*context);
            clearAndCheck(*context, view);
            // present() depends on the bound renderbuffer and fails when none is bound, as the
            // misuse test shows.
            glBindRenderbuffer(GL_RENDERBUFFER, view.renderbuffer);
            EXPECT_TRUE(context->present()) << context->lastError();
        }
        context->releaseCurrent();
        EXPECT_FALSE(context->isCurrentOnAnyThread());
    }
}

TEST(HeadlessGLContext, ScaleSizesTheDrawableAndFormatsChooseTheStorage)
{
    PlatformOptions options = sized(true, 64, 48);
    options.scale = 2.0f;
    auto context = GLContext::create(options, nullptr);
    ASSERT_NE(context, nullptr);
    // The drawable is the size in points times the scale: 64 * 2 = 128 and 48 * 2 = 96.
    EXPECT_EQ(context->drawableWidth(), 128);
    EXPECT_EQ(context->drawableHeight(), 96);
    EXPECT_FLOAT_EQ(context->scale(), 2.0f);
    ASSERT_TRUE(context->makeCurrent());

    struct Case {
        GLContext::ColorFormat format;
        GLint internalFormat;
    } cases[] = {{GLContext::ColorFormat::rgba8, GL_RGBA8}, {GLContext::ColorFormat::rgb565, GL_RGB565}};
    for (const Case& c : cases) {
        // The format has to be set before the view is built, because the ViewFramebuffer
        // constructor allocates the storage.
        context->setDrawableProperties(c.format, true);
        ViewFramebuffer view(*context);
        ASSERT_TRUE(view.storageOk) << context->lastError();
        GLint width = 0;
        GLint height = 0;
        GLint format = 0;
        // These queries read the bound renderbuffer, which is the view's: its constructor leaves
        // it bound.
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
        EXPECT_EQ(width, 128);
        EXPECT_EQ(height, 96);
        EXPECT_EQ(format, c.internalFormat);
        // A pure red survives even 565.
        glBindFramebuffer(GL_FRAMEBUFFER, view.framebuffer);
        // Full red is 31 of 31 in five bits and expands to 255 again. A value such as 0.2 would
        // not come back: it is stored as 6 of 31 and reads as about 49 instead of 51.
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(countOther(readPixels(128, 96), Rgba{255, 0, 0, 255}), 0);

        // Releasing drops the storage but keeps the renderbuffer name, so the query below is still
        // valid and reports a width of 0.
        EXPECT_TRUE(context->releaseDrawableStorage());
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
        EXPECT_EQ(width, 0);
    }
    context->releaseCurrent();
}

TEST(HeadlessGLContext, BadSizesAreRefusedWithAReason)
{
    // Besides zero, negative and non-finite values, three cases fail only after multiplying: (1 <<
    // 30) * 4 is 2^32 and does not fit an int, 40000 * 2 gives a width of 80000, and 64 * 0.001 is
    // less than one pixel.
    struct Case {
        int width;
        int height;
        float scale;
    } cases[] = {{0, 48, 1.0f}, {64, -1, 1.0f}, {64, 48, 0.0f}, {64, 48, -2.0f}, {64, 48, NAN},
                 {64, 48, INFINITY}, {1 << 30, 48, 4.0f}, {40000, 48, 2.0f}, {64, 48, 0.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " @" + std::to_string(c.scale));
        PlatformOptions options = sized(true, c.width, c.height);
        options.scale = c.scale;
        std::string error;
        EXPECT_EQ(GLContext::create(options, &error), nullptr);
        EXPECT_NE(error.find("headless"), std::string::npos) << error;
    }
}

TEST(HeadlessGLContext, MisuseFailsInsteadOfTouchingTheWrongState)
{
    auto context = GLContext::create(sized(true, 64, 48), nullptr);
    ASSERT_NE(context, nullptr);
    // Not current on this thread.
    EXPECT_FALSE(context->allocateDrawableStorage());
    // lastError() is read after this call, so it is the message of present() that must mention the
    // context not being current.
    EXPECT_FALSE(context->present());
    EXPECT_NE(context->lastError().find("current"), std::string::npos);

    ASSERT_TRUE(context->makeCurrent());
    // Making the context current again on the thread that already has it succeeds.
    EXPECT_TRUE(context->makeCurrent());
    // Binding name 0 leaves no renderbuffer, so the two calls below fail for that reason although
    // the context is current now.
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    EXPECT_FALSE(context->allocateDrawableStorage());
    EXPECT_FALSE(context->present());
    EXPECT_NE(context->lastError().find("renderbuffer"), std::string::npos);
    context->releaseCurrent();
}

TEST(HeadlessGLContext, ASecondThreadIsRefusedCleanlyWhileAnotherHasTheContext)
{
    auto context = GLContext::create(sized(true, 64, 48), nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->makeCurrent());
    // The main thread leaves the context alone until join(), so the calls in here do not overlap
    // with its own.
    std::thread other([&] {
        EXPECT_FALSE(context->makeCurrent());
        EXPECT_NE(context->lastError().find("another thread"), std::string::npos);
        EXPECT_FALSE(context->isCurrentOnThisThread());
        context->releaseCurrent();  // not this thread's: no effect
    });
    other.join();
    EXPECT_TRUE(context->isCurrentOnThisThread());
    context->releaseCurrent();
    EXPECT_FALSE(context->isCurrentOnAnyThread());
}

TEST(OffscreenWindowGLContext, PresentBlitsIntoTheWindowAndRestoresState)
{
    // SDL picks its video driver when video starts, so the variable must be set before the context
    // is created.
    ASSERT_EQ(setenv("SDL_VIDEODRIVER", "offscreen", 1), 0);
    for (int version : {30, 20}) {
        SCOPED_TRACE(version);
        std::string error;
        auto context = GLContext::create(sized(false, 64, 48, version), &error);
        ASSERT_NE(context, nullptr) << error;
        // A window that cannot be opened falls back to headless, and then the rest would pass
        // without testing the window.
        ASSERT_FALSE(context->isHeadless());
        EXPECT_EQ(context->apiVersion(), version);
        EXPECT_EQ(context->widthInPoints(), 64);
        EXPECT_EQ(context->heightInPoints(), 48);
        EXPECT_EQ(context->drawableWidth(), 64);
        EXPECT_FLOAT_EQ(context->scale(), 1.0f);
        EXPECT_GT(context->refreshRate(), 0);
        context->show();

        ASSERT_TRUE(context->makeCurrent()) << context->lastError();
        // The window starts black.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Black differs from the view's colour in every pixel, so the final check cannot pass on
        // what the window held before.
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        {
            ViewFramebuffer view(*context);
            clearAndCheck(*context, view);
            // State the engine's cache believes in: a scissor box and the
            // view framebuffer bound.
            glEnable(GL_SCISSOR_TEST);
            // Blits obey the scissor box. If present() left it active, 16 of the 3072 pixels would
            // arrive.
            glScissor(0, 0, 4, 4);
            glBindRenderbuffer(GL_RENDERBUFFER, view.renderbuffer);
            ASSERT_TRUE(context->present()) << context->lastError();

            // A query that fails leaves -1, which matches no framebuffer name.
            GLint read = -1;
            GLint draw = -1;
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
            EXPECT_EQ(read, static_cast<GLint>(view.framebuffer));
            EXPECT_EQ(draw, static_cast<GLint>(view.framebuffer));
            EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));

            // The off-screen window is a pbuffer, whose contents survive the
            // swap: the whole frame arrived, not just the scissor box.
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            EXPECT_EQ(countOther(readPixels(64, 48), Rgba{51, 102, 153, 255}), 0);
            glDisable(GL_SCISSOR_TEST);
        }
        context->releaseCurrent();
    }
    unsetenv("SDL_VIDEODRIVER");
}

TEST(GLContextFallback, NoUsableDisplayFallsBackToHeadless)
{
    struct Case {
        const char* name;
        const char* driver;  // SDL_VIDEODRIVER, or none
    } cases[] = {{"no display at all", nullptr}, {"a video driver that does not exist", "no_such_driver"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With both display variables gone, SDL cannot reach a desktop of the machine that runs
        // the tests.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (c.driver != nullptr)
            setenv("SDL_VIDEODRIVER", c.driver, 1);
        else
            unsetenv("SDL_VIDEODRIVER");
        std::string error;
        auto context = GLContext::create(sized(false, 64, 48), &error);
        ASSERT_NE(context, nullptr) << error;
        EXPECT_TRUE(context->isHeadless());
        ASSERT_TRUE(context->makeCurrent());
        ViewFramebuffer view(*context);
        clearAndCheck(*context, view);
        context->releaseCurrent();
    }
    unsetenv("SDL_VIDEODRIVER");
}

namespace {

// Exits 0 when both requests fail with errors that name what is missing.
void createWithoutAnyEGLDriver()
{
    // EGL itself is there, with no driver behind it. The loader reads this
    // once per process, hence the fresh process of a death test.
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json", 1);
    // The window request must fail at SDL first and then at its headless fallback, so that its
    // error can carry both reasons.
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    std::string windowed;
    std::string headless;
    const bool windowedFailed = GLContext::create(sized(false, 64, 48), &windowed) == nullptr;
    const bool headlessFailed = GLContext::create(sized(true, 64, 48), &headless) == nullptr;
    // The windowed error must name the missing window and the failed surfaceless fallback. The
    // headless error must not speak of a window, since none was asked for.
    const bool named = windowed.find("no window") != std::string::npos &&
                       windowed.find("surfaceless") != std::string::npos &&
                       headless.find("no headless GL") != std::string::npos &&
                       headless.find("no window") == std::string::npos;
    // EXPECT_EXIT matches its pattern against stderr, so the messages have to be printed there.
    std::fprintf(stderr, "windowed: %s\nheadless: %s\n", windowed.c_str(), headless.c_str());
    std::exit(windowedFailed && headlessFailed && named ? 0 : 1);
}

}  // namespace

TEST(GLContextFallback, NoGLAtAllIsAClearError)
{
    // The threadsafe style runs the test program anew for the child. A plain fork would inherit an
    // EGL loader that earlier tests have already initialised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(createWithoutAnyEGLDriver(), testing::ExitedWithCode(0), "windowed: no window");
}
