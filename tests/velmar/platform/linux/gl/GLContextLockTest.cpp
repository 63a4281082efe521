/*
 * Checks that one GL context can be shared between threads by tying it to a lock: taking the first
 * level makes the context current on that thread, and giving up the last level releases it. The
 * main test lets a render loop and a loader thread take turns, on both kinds of context. The
 * others check that plain requests for the context give way once a lock owns it, and what happens
 * when another thread already holds it. They rely on the rule that a context is current on at most
 * one thread at a time.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tests/velmar/platform/linux/gl/GLTestSupport.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/platform/linux/GLContext.h"
#include "velmar/platform/linux/GLContextLock.h"

namespace {

enum class Backend { headless, offscreenWindow };

const char* nameOf(Backend backend)
{
    return backend == Backend::headless ? "headless EGL" : "off-screen SDL window";
}

// The caller must test the result for null: a failure is recorded here, but a function that
// returns a value cannot stop the test.
std::unique_ptr<GLContext> makeContext(Backend backend)
{
    PlatformOptions options;
    options.width = 64;
    options.height = 48;
    options.headless = backend == Backend::headless;
    // SDL picks its video driver from this variable, so it is set before the context is created
    // and removed afterwards to leave later contexts unaffected.
    if (backend == Backend::offscreenWindow)
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    auto context = GLContext::create(options, &error);
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_NE(context, nullptr) << error;
    if (context) {
        EXPECT_EQ(context->isHeadless(), backend == Backend::headless);
    }
    return context;
}

// Uploads a 4x4 texture of one colour and reads it back through a
// framebuffer object of its own; true when every texel came back.
bool roundTripTexture(uint8_t shade)
{
    // The colour depends on the shade, so mixed-up work from different rounds would show: shade 4
    // gives 4, 251, 7, 255.
    std::vector<Rgba> texels(16, Rgba{shade, static_cast<uint8_t>(255 - shade), 7, 255});
    GLuint texture = 0;
    GLuint framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The pixels are read only when the framebuffer is complete, as reading an incomplete one is a
    // GL error.
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                    countOther(readPixels(4, 4), texels[0]) == 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    // Asked last, so that an error from any of the calls above, the deletes included, fails the
    // round.
    return ok && glGetError() == GL_NO_ERROR;
}

}  // namespace

TEST(GLContextLock, BackgroundThreadWorksUnderTheLockWhileTheRenderThreadDraws)
{
    for (Backend backend : {Backend::headless, Backend::offscreenWindow}) {
        SCOPED_TRACE(nameOf(backend));
        auto context = makeContext(backend);
        ASSERT_NE(context, nullptr);
        // Declared after the context, so the lock goes first and never outlives the context it
        // refers to.
        ThreadLock graphicsLock;
        GLContextLock glLock(graphicsLock, *context);

        glLock.lock();
        // Creating GL objects needs a current context, so the view is made under the lock.
        auto view = std::make_unique<ViewFramebuffer>(*context);
        ASSERT_TRUE(view->storageOk && view->complete);
        glLock.unlock();
        EXPECT_FALSE(context->isCurrentOnAnyThread());

        constexpr int frames = 30;
        std::mutex progressMutex;
        std::condition_variable progressChanged;
        int rounds = 0;
        std::atomic<int> backgroundFailures{0};

        // Loader-style work: runs whenever it gets the lock, never waits for
        // the render thread.
        std::thread background([&] {
            // Sixty rounds, twice the number of frames. The largest shade is 59 * 4 = 236 and
            // still fits a byte.
            for (int i = 0; i < 2 * frames; ++i) {
                glLock.lock();
                // Failures are counted here and checked by the main thread after the join.
                if (!context->isCurrentOnThisThread() || !roundTripTexture(static_cast<uint8_t>(i * 4)))
                    backgroundFailures.fetch_add(1);
                glLock.unlock();
                {
                    // Counting under the mutex keeps the render thread from missing a notify
                    // between testing its condition and going to sleep.
                    std::lock_guard<std::mutex> guard(progressMutex);
                    ++rounds;
                }
                progressChanged.notify_all();
            }
        });

        for (int frame = 0; frame < frames; ++frame) {
            glLock.lock();
            ASSERT_TRUE(context->isCurrentOnThisThread());
            glLock.lock();  // an inner level only counts
            glBindFramebuffer(GL_FRAMEBUFFER, view->framebuffer);
            glViewport(0, 0, 64, 48);
            const auto shade = static_cast<uint8_t>(frame * 8);
            glClearColor(shade / 255.0f, 0.0f, 1.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glLock.unlock();
            // Giving up the inner level must leave the context current, since the reading and
            // presenting below still need it.
            EXPECT_TRUE(context->isCurrentOnThisThread());
            EXPECT_EQ(countOther(readPixels(64, 48), Rgba{shade, 0, 255, 255}), 0) << "frame " << frame;
            // Bound again so that the view's renderbuffer is the current one when present is
            // called.
            glBindRenderbuffer(GL_RENDERBUFFER, view->renderbuffer);
            EXPECT_TRUE(context->present()) << context->lastError();
            glLock.unlock();
            EXPECT_FALSE(context->isCurrentOnThisThread());

            // Each frame the background thread takes the context at least once.
            std::unique_lock<std::mutex> progress(progressMutex);
            // The rounds are a running total: frame 0 waits for the first and frame 29 for the
            // thirtieth. The background thread makes 60 without waiting for this one, so the wait
            // comes to an end.
            progressChanged.wait(progress, [&] { return rounds > frame; });
        }
        background.join();
        EXPECT_EQ(backgroundFailures.load(), 0);

        // Deleting the view's GL objects needs the context as well, so the reset must come before
        // the last unlock.
        glLock.lock();
        view.reset();
        glLock.unlock();
        EXPECT_FALSE(context->isCurrentOnAnyThread());
    }
}

TEST(GLContextLock, PlainMakeCurrentRequestsYieldToTheLock)
{
    auto context = makeContext(Backend::headless);
    ASSERT_NE(context, nullptr);
    // Without the lock the shell's callback makes the context current.
    GLContext::makeCurrentCallback(context.get());
    EXPECT_TRUE(context->isCurrentOnThisThread());
    GLContext::lockReleasingCallback(context.get());
    EXPECT_FALSE(context->isCurrentOnAnyThread());

    ThreadLock graphicsLock;
    // From here on the context belongs to the lock, and the callback that worked above no longer
    // makes it current.
    GLContextLock glLock(graphicsLock, *context);
    EXPECT_TRUE(context->lockOwnsContext());
    // A thread start asking for the context must not pin it there.
    GLContext::makeCurrentCallback(context.get());
    EXPECT_FALSE(context->isCurrentOnAnyThread());

    // This can succeed only if the callback left the context free, because a context held by the
    // main thread could not become current here.
    std::thread other([&] {
        glLock.lock();
        EXPECT_TRUE(context->isCurrentOnThisThread());
        glLock.unlock();
    });
    other.join();
    EXPECT_FALSE(context->isCurrentOnAnyThread());
}

TEST(GLContextLock, SecondThreadIsRefusedCleanlyWhileAnotherHoldsTheContext)
{
    auto context = makeContext(Backend::headless);
    ASSERT_NE(context, nullptr);
    // The main thread holds the context through both parts, so each attempt by another thread has
    // to fail.
    ASSERT_TRUE(context->makeCurrent());

    // Plainly, outside any lock.
    std::thread plain([&] {
        EXPECT_FALSE(context->makeCurrent());
        EXPECT_NE(context->lastError().find("another thread"), std::string::npos);
        EXPECT_FALSE(context->isCurrentOnThisThread());
        context->releaseCurrent();  // not this thread's: no effect
    });
    plain.join();
    EXPECT_TRUE(context->isCurrentOnThisThread());

    // Through the lock: the lock is still taken, and the failure is logged.
    ThreadLock graphicsLock;
    GLContextLock glLock(graphicsLock, *context);
    std::string printed;
    std::thread locked([&] {
        testing::internal::CaptureStdout();
        // The result is 0 although the context could not be made current. The lock level is held
        // all the same, as the count of 1 shows, so the unlock below is still required.
        EXPECT_EQ(glLock.lock(), 0);
        // The capture covers the output of the whole process, and the main thread is waiting in
        // join meanwhile, so the text is that of the lock.
        printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(context->isCurrentOnThisThread());
        EXPECT_EQ(graphicsLock.getLockCount(), 1);
        glLock.unlock();
    });
    locked.join();
    EXPECT_NE(printed.find("ERROR - GLContextLock::levelTaken::"), std::string::npos) << printed;
    EXPECT_NE(printed.find("another thread"), std::string::npos) << printed;
    // Neither the refused lock nor its unlock may take the context away from the thread that holds
    // it.
    EXPECT_TRUE(context->isCurrentOnThisThread());
    context->releaseCurrent();
}
