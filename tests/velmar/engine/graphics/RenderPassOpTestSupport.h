#pragma once

#include <cstdint>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/graphics/ShaderFeatureKey.h"

class FrameBuffer;
class RenderPass;

// What one draw call saw: the program's key, the draw framebuffer and the
// textures on the diffuse and second-mix units.
struct DrawRecord {
    ShaderFeatureKey key;
    FrameBuffer* target = nullptr;
    uint32_t diffuse = 0;
    uint32_t mix2 = 0;
};

// The render pass operations on the program's headless square, with a
// white texture, opaque clip-space triangles and a log of draw calls.
class PassOps : public GraphicsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every draw call between the two lands in `draws`.
    void startRecording();
    void stopRecording();

    // Opaque triangles in clip space, in one colour.
    void drawTriangles(const std::vector<float>& xy, float r, float g, float b);
    // The red channel of every pixel of the bound read framebuffer.
    std::vector<uint8_t> redChannel();
    // Pixels neither black nor full: the smoothed edge of a multisampled draw.
    static int countPartial(const std::vector<uint8_t>& channel);

    RenderPass* savedMain = nullptr;
    uint32_t white = 0;
    std::vector<DrawRecord> draws;
};

// The square covers pixels 24..39 of the 64 x 64 view.
extern const std::vector<float> kSquare;
// One slanted edge across the view.
extern const std::vector<float> kSlantedTriangle;
