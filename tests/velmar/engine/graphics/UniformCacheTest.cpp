/*
 * Checks when shader uniforms are sent to GL and which engine values they are read from. Three of
 * the tests count GL calls inside a CountingScope and compare the tally with what a draw or an
 * upload should cost. A binding keeps a copy of the last value sent and skips the upload while the
 * source still matches it, so the order of draws and value changes decides the expected counts.
 * The last test checks the bindings themselves, by id, without drawing.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/ShaderUniformBinding.h"

namespace {

// The 64-bit literal matters: the keys below use bit 51, and shifting a 32-bit 1 that far is
// undefined.
constexpr uint64_t bit(int n)
{
    return 1ull << n;
}

using Uniforms = GraphicsFixture;

TEST_F(Uniforms, BoundValuesUploadOnlyWhenTheyChangeAndEachProgramKeepsItsOwnCopy)
{
    // Fog on, positions in clip space: fogColor and fogParams are bound, and
    // the vertex stage's pointSize is uploaded on every draw.
    Shader* fogged = getShaderVariant(0, ShaderFeatureKey(bit(4) | bit(51), 0));
    Shader* foggedTextured = getShaderVariant(0, ShaderFeatureKey(bit(4) | bit(6) | bit(51), 0));
    ASSERT_TRUE(fogged->usesUniform(Shader::kUniformFogColor));
    ASSERT_TRUE(fogged->usesUniform(Shader::kUniformPointSize));
    view->bind(true);

    CountingScope<&GLFunctions::uniform3fv, &GLFunctions::uniform1f> counting;
    graphics->fogColor = Vec4{};
    graphics->fogParams = Vec3{};
    graphics->drawScreenQuad(fogged, false, 0.0f);
    EXPECT_EQ(callsOf<&GLFunctions::uniform3fv>(), 0) << "zeros match the zero-filled copies";

    graphics->setFogLinear(0x336699, 10.0f, 20.0f);
    // Starts the tally again, so the counts of 2 below cover only the draws after the fog was set.
    counting.reset();
    graphics->drawScreenQuad(fogged, false, 0.0f);
    EXPECT_EQ(callsOf<&GLFunctions::uniform3fv>(), 2) << "colour and parameters";
    graphics->setFogLinear(0x336699, 10.0f, 20.0f);
    graphics->drawScreenQuad(fogged, false, 0.0f);
    EXPECT_EQ(callsOf<&GLFunctions::uniform3fv>(), 2) << "the same values again";
    EXPECT_EQ(callsOf<&GLFunctions::uniform1f>(), 2) << "the point size goes up on every draw";

    // There is no reset before this draw, so the 4 is the first program's 2 uploads plus 2 for
    // this program.
    graphics->drawScreenQuad(foggedTextured, false, 0.0f);
    EXPECT_EQ(callsOf<&GLFunctions::uniform3fv>(), 4) << "another program has its own copies";

    GLfloat colour[3] = {};
    // Reads the colour back from the program itself, which shows the value arrived and not just
    // that a call was made. Red 0x33 is 51 / 255 = 0.2 and blue 0x99 is 153 / 255 = 0.6.
    glGetUniformfv(fogged->getProgramName(), fogged->getUniformLocation(Shader::kUniformFogColor), colour);
    EXPECT_FLOAT_EQ(colour[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(colour[2], 0x99 / 255.0f);
}

TEST_F(Uniforms, ComparisonIsOnBitPatterns)
{
    CountingScope<&GLFunctions::uniform1f> counting;
    float value = 0.0f;
    ShaderUniformBinding_Float binding(&value);
    binding.location = -1;  // GL ignores location -1
    binding.allocateCache(4);
    binding.uploadIfChanged(binding.source);
    EXPECT_EQ(callsOf<&GLFunctions::uniform1f>(), 0);
    // -0.0f == 0.0f is true for floats, but the sign bit differs, so a bitwise comparison sees a
    // change and uploads once.
    value = -0.0f;
    binding.uploadIfChanged(binding.source);
    EXPECT_EQ(callsOf<&GLFunctions::uniform1f>(), 1);
    binding.uploadIfChanged(binding.source);
    EXPECT_EQ(callsOf<&GLFunctions::uniform1f>(), 1);
}

TEST_F(Uniforms, ProgramsWithoutAUniformNeverTouchIt)
{
    Shader* blur = getShaderVariant(4, ShaderFeatureKey(ShaderFeatureKey::ofKind(4).word0 | 3 | bit(9), 0));
    // Must hold first, or a count of zero calls would say nothing about programs that lack the
    // uniform.
    ASSERT_FALSE(blur->usesUniform(Shader::kUniformPointSize));
    view->bind(true);
    CountingScope<&GLFunctions::uniform1f> counting;
    graphics->drawScreenQuad(blur, true, 0.0f);
    EXPECT_EQ(callsOf<&GLFunctions::uniform1f>(), 0);
}

TEST_F(Uniforms, CreatedBindingsPointAtTheFrontsValues)
{
    struct Case {
        int id;
        const void* source;
        // In bytes for one element; an array such as id 59 has 4 elements of 12 bytes, 48 in
        // total.
        uint32_t elementSize;
        uint32_t count;
    };
    const Case cases[] = {
        {3, &graphics->globalColor, 16, 1},
        {7, &graphics->fogColor, 12, 1},
        {19, &graphics->lightMapModifier, 8, 1},
        {57, &graphics->accumulatedTime, 4, 1},
        {59, graphics->cascadeProjection1, 12, 4},
        {63, &graphics->pixelLightParams, 64, 1},
        {52, &graphics->tiling[3], 8, 1},
        {88, &graphics->customUniforms[0].value3, 12, 1},
        {105, &graphics->customUniforms[4].value4, 16, 1},
    };
    for (const Case& c : cases) {
        ShaderUniformBinding* binding = graphics->createUniformBinding(c.id);
        ASSERT_NE(binding, nullptr) << c.id;
        // Compares addresses, not values: the binding has to read the live field, so that later
        // changes to it are seen.
        EXPECT_EQ(binding->source, c.source) << c.id;
        EXPECT_EQ(binding->getElementSize(), c.elementSize) << c.id;
        EXPECT_EQ(binding->count, c.count) << c.id;
        delete binding;
    }
    for (int computed : {0, 4, 5, 9, 27, 56, 64})
        EXPECT_EQ(graphics->createUniformBinding(computed), nullptr) << computed;
}

}  // namespace
