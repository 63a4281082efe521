/*
 * Draws plain coloured triangles for render pass tests and logs what each draw call saw. Recording
 * swaps the drawElements entry of the GL function table for recordDraw, which reads the current
 * program, its bound textures and the draw framebuffer, then forwards to the real entry.
 * startRecording and stopRecording bracket the swap, and TearDown ends a recording that a test
 * left on. The drawn result is read back through redChannel and judged with countPartial.
 */
#include "tests/velmar/engine/graphics/RenderPassOpTestSupport.h"

#include <GLES3/gl3.h>

#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderData.h"

namespace {

constexpr int kUniformTextureMix2 = 38;

// A GL entry carries no user data, so the hook finds its log and the real function through these
// two pointers. A null log means that nothing is being recorded.
std::vector<DrawRecord>* drawLog = nullptr;
decltype(gl.drawElements) realDrawElements = nullptr;

void GL_APIENTRY recordDraw(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    if (drawLog != nullptr) {
        DrawRecord record;
        const Shader* program = graphics->getCurrentProgram();
        if (program != nullptr) {
            record.key = program->getKey();
            // The unit is asked for only if the program uses the uniform; otherwise the record
            // keeps texture 0.
            if (program->usesUniform(Shader::kUniformTextureDiffuse))
                record.diffuse = graphicsDriver->getBoundTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse));
            if (program->usesUniform(kUniformTextureMix2))
                record.mix2 = graphicsDriver->getBoundTexture2D(program->getUnitOfUniform(kUniformTextureMix2));
        }
        record.target = graphics->getDrawFramebuffer();
        drawLog->push_back(record);
    }
    realDrawElements(mode, count, type, indices);
}

}  // namespace

// Two triangles with their shared corners written out. On a 64 pixel view the edge at -0.25 falls
// on (-0.25 + 1) / 2 * 64 = 24 and the one at 0.25 on 40.
const std::vector<float> kSquare = {-0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f, -0.25f, -0.25f, 0.25f, 0.25f, -0.25f, 0.25f};
const std::vector<float> kSlantedTriangle = {-0.9f, -0.9f, 0.9f, -0.5f, -0.6f, 0.9f};

void PassOps::SetUp()
{
    GraphicsFixture::SetUp();
    savedMain = mainRenderPass;
    white = makeSolidTexture(255, 255, 255, 255);
}

void PassOps::TearDown()
{
    // The log pointer aims at a member of this fixture, so the hook has to go before the fixture
    // does.
    stopRecording();
    mainRenderPass = savedMain;
    deferredLightingSwitch = 0;
    GraphicsFixture::TearDown();
}

void PassOps::startRecording()
{
    drawLog = &draws;
    // Needs a stopRecording between two starts: a second start would save recordDraw as the real
    // entry, and it would then call itself. Records of an earlier recording stay in the list.
    realDrawElements = gl.drawElements;
    gl.drawElements = &recordDraw;
}

void PassOps::stopRecording()
{
    if (drawLog == nullptr)
        return;
    gl.drawElements = realDrawElements;
    drawLog = nullptr;
}

void PassOps::drawTriangles(const std::vector<float>& xy, float r, float g, float b)
{
    Shader* program = getShaderVariant(0, ShaderFeatureKey((1ull << 51) | (1ull << 6), 0));
    ASSERT_NE(program, nullptr);
    const size_t vertices = xy.size() / 2;
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    // Points gain z = 0 and are indexed in order. The indices are 16 bits wide, which limits a
    // call to 65536 vertices.
    for (size_t i = 0; i < vertices; ++i) {
        positions.insert(positions.end(), {xy[2 * i], xy[2 * i + 1], 0.0f});
        indices.push_back(static_cast<uint16_t>(i));
    }
    // The texture is one solid colour, so a single coordinate serves every vertex.
    const std::vector<float> uv(vertices * 2, 0.5f);
    graphics->globalColor = Vec4{r, g, b, 1.0f};
    graphicsDriver->disableBlending();
    graphicsDriver->disableDepthTest();
    graphics->useProgram(program);
    graphicsDriver->bindTexture2D(program->getUnitOfUniform(Shader::kUniformTextureDiffuse), white);
    RenderData* data = graphics->getDirectDrawData();
    data->beginDirectDraw(program, 1);
    // Strides are in bytes: three floats make 12, two make 8. The arrays are locals that live
    // until after the draw.
    data->setShaderAttributePointer(Shader::kAttributePosition, 0, GL_FLOAT, 3, false, 12, positions.data());
    data->setShaderAttributePointer(Shader::kAttributeTextureCoordDiffuse, 0, GL_FLOAT, 2, false, 8, uv.data());
    if (graphics->getDrawFramebuffer() != nullptr)
        graphics->getDrawFramebuffer()->resetScissor();
    graphics->drawElements(data, GL_TRIANGLES, static_cast<int>(indices.size()), GL_UNSIGNED_SHORT, 0,
                           indices.data(), static_cast<int>(vertices));
    data->endDirectDraw();
    graphics->globalColor = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
}

std::vector<uint8_t> PassOps::redChannel()
{
    std::vector<uint8_t> rgba(static_cast<size_t>(kSize * kSize * 4));
    // Rows come bottom first, so entry 0 is the lower left pixel.
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint8_t> red(static_cast<size_t>(kSize * kSize));
    for (size_t i = 0; i < red.size(); ++i)
        red[i] = rgba[i * 4];
    return red;
}

int PassOps::countPartial(const std::vector<uint8_t>& channel)
{
    int partial = 0;
    // Counts 9 to 246; the margins of 8 let nearly black and nearly full pixels pass as solid.
    for (uint8_t v : channel)
        partial += v > 8 && v < 247 ? 1 : 0;
    return partial;
}
