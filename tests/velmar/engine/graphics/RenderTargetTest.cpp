/*
 * Checks when a framebuffer really clears, which attachments it can hold and who owns them, and
 * what binding it publishes. Many of the tests count calls to single entries of the GL function
 * table, because a skipped clear or a needless delete would not show in the pixels. Targets made
 * inside a test are locals, so tests that bind one bind the view again before it is destroyed.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"

namespace {

using RenderTargets = GraphicsFixture;

TEST_F(RenderTargets, ClearsAreSkippedWhileTheTargetIsStillClear)
{
    CountingScope<&GLFunctions::clear> counting;
    // The first argument forces the clear. Without it, a target that is still marked clear is left
    // alone.
    view->clear(true, true, true);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 1);
    view->clear(false, true, true);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 1) << "nothing was drawn since";
    // The unforced call asks for nothing and the forced one ignores the mark, so the pair adds a
    // single clear.
    view->clear(false, false, false);
    view->clear(true, true, true);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 2) << "forced";

    view->setClearColor(0.0005f, 0.0f, 0.0f, 1.0f);
    view->clear(false, true, false);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 2) << "a change under 0.001 keeps the mark";
    // A difference of about 0.5 is well above the tolerance, so the mark is dropped and an
    // unforced clear goes through.
    view->setClearColor(0.5f, 0.0f, 0.0f, 1.0f);
    view->clear(false, true, false);
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 3);
}

TEST_F(RenderTargets, ASmallerViewportIsLetterboxedBlack)
{
    view->setViewport(16, 16, 32, 32);
    view->setClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    CountingScope<&GLFunctions::clear> counting;
    view->clear(true, true, true);
    // One clear paints the surround black and one fills the viewport with green. The viewport
    // covers pixels 16 to 47, so (2, 2) lies outside it and (32, 32) inside. The scissor stays on
    // the viewport afterwards.
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 2);
    EXPECT_TRUE(graphicsDriver->isScissorTestEnabled());
    EXPECT_EQ(graphicsDriver->getScissor().x, 16);
    EXPECT_EQ(graphicsDriver->getScissor().width, 32);
    EXPECT_EQ(pixelAt(2, 2), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(32, 32), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST_F(RenderTargets, TextureTargetsTakeTheFormatOfTheirType)
{
    const bool es3 = glContextVersion >= 30;
    struct Case {
        int type;
        bool renderable;  // in this context
    };
    // Types 2 and 8 can be rendered to only in an ES 3 context. For 6 and 9 completeness is not
    // checked in either context.
    const Case cases[] = {{1, true}, {3, true}, {4, true}, {5, true}, {2, es3}, {6, false}, {8, es3}, {9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // GL keeps errors until they are read, so one left from an earlier case would be blamed on
        // this one.
        while (glGetError() != GL_NO_ERROR) {
        }
        FrameBuffer target;
        target.setSize(8, 8, false);
        target.attachColor(c.type, true, 0, 0);
        // Completeness is asked before the error is read, so the error covers that query too.
        const bool complete = target.isComplete();
        const GLenum error = glGetError();
        if (c.renderable) {
            EXPECT_TRUE(complete);
            EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
        }
        if (!es3 && (c.type == 2 || c.type >= 6)) {
            EXPECT_NE(error, static_cast<GLenum>(GL_NO_ERROR)) << "no such format in ES 2: GL refuses it";
        }
        // The attachment is counted even where GL refused its format.
        EXPECT_EQ(target.getAttachmentCount(), 1);
        graphics->bindFramebuffer(view);
    }
    graphics->flushDeletions();
}

TEST_F(RenderTargets, PackedDepthStencilTexturesAttachOnceOrTwice)
{
    CountingScope<&GLFunctions::framebufferTexture2D> counting;
    FrameBuffer target;
    target.setSize(16, 16, false);
    target.attachColor(5, true, 0, 0);
    // Attaching the colour texture goes through the same GL entry, so the count restarts here. ES
    // 3 has a combined depth and stencil attachment point; ES 2 needs one call for each.
    counting.reset();
    target.createDepthStencilAttachments(true, true, true);
    EXPECT_EQ(callsOf<&GLFunctions::framebufferTexture2D>(), glContextVersion >= 30 ? 1 : 2);
    EXPECT_TRUE(target.hasDepth());
    EXPECT_TRUE(target.hasStencil());
    EXPECT_TRUE(target.isComplete());
    graphics->bindFramebuffer(view);
}

TEST_F(RenderTargets, ReleaseAndRestoreRemakeOnlyWhatTheTargetOwns)
{
    FrameBuffer owner;
    owner.setSize(16, 16, false);
    owner.attachColor(5, true, 0, 0);
    const uint32_t shared = owner.getColorTexture(0).textureId;

    FrameBuffer borrower;
    borrower.setSize(16, 16, false);
    // A texture id of 0 makes the target create its own texture, and any other id is borrowed. The
    // depth and stencil storage made next belongs to the borrower itself.
    borrower.attachColor(5, true, shared, 0);
    borrower.createDepthStencilAttachments(true, true, false);
    EXPECT_FALSE(borrower.ownsAttachmentTextures());
    EXPECT_EQ(borrower.getColorTexture(0).textureId, shared);

    // The owner lets go of its texture: the borrower lets go of it first.
    owner.releaseAttachments(false);
    EXPECT_EQ(borrower.getColorTexture(0).textureId, 0u);
    EXPECT_TRUE(borrower.hasDepth()) << "only the colour was shared";

    // A borrowed texture is attached again so that the events meet a target with both kinds. Event
    // 23 drops the GL objects and event 24 makes them again, but only those the target created.
    borrower.attachColor(5, true, makeSolidTexture(1, 2, 3, 4), 0);
    dispatchGlobalEvent(23);
    EXPECT_EQ(borrower.getName(), 0u);
    EXPECT_FALSE(borrower.hasDepth());
    dispatchGlobalEvent(24);
    EXPECT_NE(borrower.getName(), 0u);
    EXPECT_EQ(borrower.getColorTexture(0).textureId, 0u) << "a borrowed texture is not made again";
    EXPECT_TRUE(borrower.hasDepth());
    EXPECT_TRUE(view->hasColorAttachment0()) << "the view got its storage back";
    graphics->bindFramebuffer(view);
    graphics->flushDeletions();
}

TEST_F(RenderTargets, TheWrappedDisplayFramebufferOwnsNothing)
{
    CountingScope<&GLFunctions::deleteRenderbuffers, &GLFunctions::deleteFramebuffers> counting;
    {
        // Name 0 is the default framebuffer. The inner block ends the wrapper's life while the
        // calls are still being counted, so a delete in its destructor would show.
        FrameBuffer display(0u);
        EXPECT_FALSE(display.hasDepth());
        display.setDisplayBacked();
        EXPECT_TRUE(display.hasColorAttachment0());
        EXPECT_TRUE(display.hasDepth());
        EXPECT_TRUE(display.hasStencil());
    }
    EXPECT_EQ(callsOf<&GLFunctions::deleteRenderbuffers>(), 0);
    EXPECT_EQ(callsOf<&GLFunctions::deleteFramebuffers>(), 0);
}

TEST_F(RenderTargets, BindingPublishesThePixelSize)
{
    FrameBuffer target;
    target.setSize(32, 16, false);
    target.attachColor(5, true, 0, 0);
    target.bind(true);
    EXPECT_EQ(graphics->getDrawFramebuffer(), &target);
    // The published sizes are reciprocals: a width of 32 gives 1/32, and half a pixel of a height
    // of 16 gives 0.5/16.
    EXPECT_FLOAT_EQ(graphics->pixelDims.x, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(graphics->halfPixelDims.y, 0.5f / 16.0f);
    EXPECT_FALSE(graphicsDriver->isDepthTestEnabled()) << "no depth, no depth test";
    EXPECT_EQ(graphicsDriver->getViewport().width, 32);
    graphics->bindFramebuffer(view);
}

}  // namespace
