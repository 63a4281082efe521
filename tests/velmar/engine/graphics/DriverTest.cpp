/*
 * Checks the driver's shadow copies of GL state: a call that would change nothing must not reach
 * GL, and one that changes something must. CountingScope wraps entries of the GL function table
 * for the length of a test, so calls are counted and still carried out, and some results are read
 * back from GL itself. Further tests cover what the driver forgets when a texture or buffer is
 * deleted, the linked list of vertex array records, error texts, mapped buffers and depth
 * textures.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/VertexArrayBinding.h"
#include "velmar/io/images/TextureIds.h"

namespace {

using Driver = GraphicsFixture;

TEST_F(Driver, RedundantViewportScissorAndSwitchesCostNoCall)
{
    CountingScope<&GLFunctions::viewport, &GLFunctions::scissor, &GLFunctions::enable, &GLFunctions::disable,
                  &GLFunctions::depthMask, &GLFunctions::colorMask, &GLFunctions::clearColor>
        counting;
    GL2ESGraphicsDriver& d = *graphicsDriver;
    // Each setting is made twice with equal values; the second is answered from the driver's copy.
    d.setViewport(1, 2, 30, 40);
    d.setViewport(1, 2, 30, 40);
    EXPECT_EQ(callsOf<&GLFunctions::viewport>(), 1);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 30) << "the one call reached GL";

    d.setScissor(0, 0, 8, 8);
    d.setScissor(0, 0, 8, 8);
    EXPECT_EQ(callsOf<&GLFunctions::scissor>(), 1);

    d.enableBlending();
    d.enableBlending();
    d.disableBlending();
    d.disableBlending();
    d.disableDepthTest();
    d.disableDepthTest();
    // Three calls: blending on, blending off and depth test off. The last counts because the depth
    // test is on when the test starts.
    EXPECT_EQ(callsOf<&GLFunctions::enable>() + callsOf<&GLFunctions::disable>(), 3);

    d.disableDepthWrite();
    d.disableDepthWrite();
    d.disableColorWrite();
    d.disableColorWrite();
    d.setClearColor(0.5f, 0.0f, 0.0f, 1.0f);
    d.setClearColor(0.5f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(callsOf<&GLFunctions::depthMask>(), 1);
    EXPECT_EQ(callsOf<&GLFunctions::colorMask>(), 1);
    EXPECT_EQ(callsOf<&GLFunctions::clearColor>(), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Driver, BlendModeTransitionsMakeOnlyTheCallsTheyNeed)
{
    CountingScope<&GLFunctions::blendFunc, &GLFunctions::blendFuncSeparate, &GLFunctions::blendEquationSeparate>
        counting;
    auto calls = [] {
        return callsOf<&GLFunctions::blendFunc>() + callsOf<&GLFunctions::blendFuncSeparate>() +
               callsOf<&GLFunctions::blendEquationSeparate>();
    };
    GL2ESGraphicsDriver& d = *graphicsDriver;
    // Mode 2 needs another blend function and another equation than mode 0. Modes 1 and 2 share
    // the function, so going from 2 to 1 costs the equation alone.
    d.setBlendMode(2);
    EXPECT_EQ(calls(), 2) << "0 to 2: the function and the equation";
    GLint equation = 0;
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation);
    EXPECT_EQ(equation, GL_FUNC_REVERSE_SUBTRACT);

    counting.reset();
    d.setBlendMode(1);
    EXPECT_EQ(calls(), 1) << "2 to 1: the equation only";
    EXPECT_EQ(callsOf<&GLFunctions::blendEquationSeparate>(), 1);

    counting.reset();
    d.setBlendMode(1);
    EXPECT_EQ(calls(), 0);

    // Back to plain alpha blending, read from GL to show that the driver's copy and the real state
    // agree.
    d.setBlendMode(0);
    GLint source = 0;
    GLint destination = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &source);
    glGetIntegerv(GL_BLEND_DST_RGB, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);

    counting.reset();
    d.setBlendMode(7);
    EXPECT_EQ(calls(), 0) << "an unknown mode is only stored";
    EXPECT_EQ(d.getBlendMode(), 7);
}

TEST_F(Driver, StencilFacesKeepSeparateCopies)
{
    CountingScope<&GLFunctions::stencilFunc, &GLFunctions::stencilFuncSeparate, &GLFunctions::stencilOp,
                  &GLFunctions::stencilOpSeparate>
        counting;
    GL2ESGraphicsDriver& d = *graphicsDriver;
    // Front and back are remembered apart. Setting the front leaves the back as it was, so the
    // same values for both faces still need a call.
    d.setStencilFunc(GL_EQUAL, 1, 0xFF, GL_FRONT);
    EXPECT_EQ(callsOf<&GLFunctions::stencilFuncSeparate>(), 1);
    d.setStencilFunc(GL_EQUAL, 1, 0xFF, GL_FRONT_AND_BACK);
    EXPECT_EQ(callsOf<&GLFunctions::stencilFunc>(), 1) << "the back copy still differed";
    EXPECT_EQ(d.getStencilFuncs(true)[0], GL_EQUAL);
    // Both copies now hold these values, so neither call reaches GL and the total stays at 1 + 1 =
    // 2.
    d.setStencilFunc(GL_EQUAL, 1, 0xFF, GL_BACK);
    d.setStencilFunc(GL_EQUAL, 1, 0xFF, GL_FRONT_AND_BACK);
    EXPECT_EQ(callsOf<&GLFunctions::stencilFunc>() + callsOf<&GLFunctions::stencilFuncSeparate>(), 2);

    d.setStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE, 0x1234);
    EXPECT_EQ(callsOf<&GLFunctions::stencilOp>() + callsOf<&GLFunctions::stencilOpSeparate>(), 0)
        << "an unknown face is ignored";
    // GL_REPLACE would stand here if the unknown face had been stored.
    EXPECT_EQ(d.getStencilOps(false)[2], GL_KEEP);
}

TEST_F(Driver, TexturesStayBoundPerUnitAndAreForgottenBeforeDeletion)
{
    CountingScope<&GLFunctions::bindTexture, &GLFunctions::activeTexture> counting;
    GL2ESGraphicsDriver& d = *graphicsDriver;
    // The name 41 was never generated; ES creates a texture at its first bind. Units 0 and 3 each
    // take one call, and the last bind is free although unit 3 was used in between.
    d.bindTexture2D(0, 41);
    d.bindTexture2D(3, 41);
    d.bindTexture2D(3, 41);
    d.bindTexture2D(0, 41);
    EXPECT_EQ(callsOf<&GLFunctions::bindTexture>(), 2);

    counting.reset();
    d.forgetTexture(0);
    EXPECT_EQ(callsOf<&GLFunctions::bindTexture>(), 0) << "the name 0 is ignored";
    // The texture sits in two units, and each is bound back to 0. Otherwise a new texture given
    // the recycled name 41 would look bound already and its bind would be skipped.
    d.forgetTexture(41);
    EXPECT_EQ(callsOf<&GLFunctions::bindTexture>(), 2);
    EXPECT_EQ(d.getBoundTexture2D(0), 0u);
    EXPECT_EQ(d.getBoundTexture2D(3), 0u);

    d.bindTexture2D(d.getTextureUnitCount(), 5);  // outside the units: ignored, not a crash
}

TEST_F(Driver, LineWidthScalesWithContentAndIsAtLeastOnePixel)
{
    // The metrics are global, so the old scale is put back at the end for the tests that follow.
    const float savedScale = screenMetrics.contentScale;
    screenMetrics.contentScale = 2.0f;
    GL2ESGraphicsDriver& d = *graphicsDriver;
    // 0.3 * 2 = 0.6 gives the minimum of one pixel, and 1.6 * 2 = 3.2 gives 3.
    d.setLineWidth(0.3f);
    EXPECT_EQ(d.getLineWidthPixels(), 1);
    d.setLineWidth(1.6f);
    EXPECT_EQ(d.getLineWidthPixels(), 3);
    screenMetrics.contentScale = savedScale;
}

TEST_F(Driver, DeletingTheCurrentElementBufferResetsTheRecordsCache)
{
    CountingScope<&GLFunctions::bindBuffer> counting;
    VertexArrayBinding binding(graphicsDriver->genVertexArray());
    const uint32_t buffer = graphics->genBuffer();
    // The record remembers its element buffer, so the second bind costs nothing.
    binding.bindWithIndexBuffer(buffer);
    binding.bindWithIndexBuffer(buffer);
    EXPECT_EQ(callsOf<&GLFunctions::bindBuffer>(), 1);

    // GL may hand a deleted name out again. If the record still held it, binding the new buffer
    // would be taken for a repeat and skipped, so deletion sets the record back to 0.
    graphicsDriver->deleteBuffers(1, &buffer);
    EXPECT_EQ(binding.getElementBuffer(), 0u);
    const uint32_t next = graphics->genBuffer();
    binding.bindWithIndexBuffer(next);
    EXPECT_EQ(callsOf<&GLFunctions::bindBuffer>(), 2);
    graphicsDriver->deleteBuffers(1, &next);
}

TEST_F(Driver, RecordsAndRegistry)
{
    // Other records may be linked already, so the counts are taken relative to this one.
    const int before = VertexArrayBindingRegistry::count();
    {
        VertexArrayBinding a(0);
        VertexArrayBinding b(0);
        EXPECT_EQ(VertexArrayBindingRegistry::count(), before + 2);
        // The tail stays b, so appending a linked record does not move it to the end either.
        VertexArrayBindingRegistry::append(&a);
        EXPECT_EQ(VertexArrayBindingRegistry::count(), before + 2) << "a linked record is not appended twice";
        EXPECT_EQ(VertexArrayBindingRegistry::tail(), &b);

        // Reserving grows the array but never shrinks it: asking for 4 after 6 keeps all six, with
        // the contents of the last.
        a.reserveAttributes(6);
        a.getAttributes()[5].buffer = 9;
        a.reserveAttributes(4);
        EXPECT_EQ(a.getAttributeCount(), 6);
        EXPECT_EQ(a.getAttributes()[5].buffer, 9u);
        a.bind();
        EXPECT_EQ(getCurrentVertexArrayBinding(), &a);
    }
    // Leaving the block destroys both records. They unlink themselves, and the current binding,
    // which was a, becomes null and does not dangle.
    EXPECT_EQ(VertexArrayBindingRegistry::count(), before);
    EXPECT_EQ(getCurrentVertexArrayBinding(), nullptr);
}

TEST_F(Driver, ErrorTextsAndNoSeparateStencil)
{
    GL2ESGraphicsDriver& d = *graphicsDriver;
    EXPECT_STREQ(d.errorString(1282), "invalid operation");
    EXPECT_STREQ(d.errorString(36055), "framebuffer incomplete missing attachment");
    EXPECT_STREQ(d.errorString(1283), "unknown gl error");
    EXPECT_EQ(d.createStencilRenderbuffer(16, 16), 0u);
}

TEST_F(Driver, MappedVertexBufferReachesGL)
{
    const uint32_t buffer = graphics->genBuffer();
    auto* bytes = static_cast<uint8_t*>(graphicsDriver->mapVertexBuffer(buffer, 16, GL_STREAM_DRAW));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    graphicsDriver->unmapVertexBuffer(buffer);
    // Unmapping leaves the buffer bound. Deleting it must clear the driver's copy too, as GL
    // itself falls back to buffer 0.
    EXPECT_EQ(graphicsDriver->getBoundArrayBuffer(), buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    graphicsDriver->deleteBuffers(1, &buffer);
    EXPECT_EQ(graphicsDriver->getBoundArrayBuffer(), 0u);
}

// A 2.0 context without a blit extension has only GL_FRAMEBUFFER to name.
TEST_F(Driver, DiscardingNamesATargetTheContextKnows)
{
    // Takes away an error left from before, so the check below speaks for the two discards alone.
    glGetError();
    graphicsDriver->discardDrawFramebuffer(true, 1);
    graphicsDriver->discardReadFramebuffer(false, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A depth texture read without comparison must filter by the nearest texel
// to be complete; compared, it filters the comparisons linearly.
TEST_F(Driver, DepthTexturesAreCompleteWithAndWithoutComparison)
{
    if (graphics->supportsDepthTextures == 0)
        GTEST_SKIP() << "no depth textures on this context";
    // Asks about the texture bound to the active unit, so it relies on createDepthTexture leaving
    // the new one bound.
    auto filters = [] {
        GLint mag = 0;
        GLint min = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        return std::make_pair(mag, min);
    };
    TextureIds depth;
    graphicsDriver->createDepthTexture(&depth, 16, 16);
    ASSERT_NE(depth.textureId, 0u);
    EXPECT_EQ(filters(), std::make_pair(GLint{GL_NEAREST}, GLint{GL_NEAREST}));
    if (graphics->supportsShadowSamplers != 0) {
        graphicsDriver->enableDepthCompare();
        EXPECT_EQ(filters(), std::make_pair(GLint{GL_LINEAR}, GLint{GL_LINEAR}));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Deletion is queued, and the flush carries it out while the context is still there.
    graphics->deleteTextureLater(depth.textureId);
    graphics->flushDeletions();
}

}  // namespace
