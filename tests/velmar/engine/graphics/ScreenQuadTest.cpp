/*
 * Draws one textured full-screen quad through a real shader variant and reads the centre pixel
 * back, which exercises shader, texture binding and framebuffer together.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"

namespace {

using ScreenQuad = GraphicsFixture;

// The literal is 64 bits wide because shifting a plain int by 51 would be undefined. Valid for n
// from 0 to 63.
constexpr uint64_t bit(int n)
{
    return 1ull << n;
}

TEST_F(ScreenQuad, TexturedVariantOverARedTextureReadsBackRedAtTheCentre)
{
    // Material shader, diffuse texture on, positions already in clip space.
    Shader* program = getShaderVariant(0, ShaderFeatureKey(bit(6) | bit(51), 0));
    ASSERT_NE(program, nullptr);
    ASSERT_NE(program->getProgramName(), 0u);
    EXPECT_EQ(program->getName(), "FL_PBR");
    ASSERT_TRUE(program->usesUniform(Shader::kUniformTextureDiffuse));

    const uint32_t red = makeSolidTexture(255, 0, 0, 255);
    // Blue differs from the red texture, so a red centre proves that the quad was drawn.
    view->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    view->bind(true);
    graphicsDriver->bindTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse), red);
    graphicsDriver->disableDepthTest();
    graphics->drawScreenQuad(program, true, 0.0f);

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(pixelAt(kSize / 2, kSize / 2), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_FALSE(view->colorCleared) << "a draw with colour writes on makes the target dirty";
}

}  // namespace
