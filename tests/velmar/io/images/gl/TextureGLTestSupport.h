#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "tests/velmar/io/images/TextureFileBuilders.h"
#include "tests/velmar/io/images/TextureTestResources.h"
#include "velmar/engine/graphics/GLFunctions.h"

namespace texturetest {

// A headless graphics object with a resource root of the test's own; the
// texture cache is emptied after every test.
class TextureGLTest : public GraphicsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // RGBA8 of a texture level (or cube face) read through a framebuffer of its own.
    Bytes readTexture(uint32_t target, uint32_t name, int width, int height, int level = 0);
    int32_t textureParameter(uint32_t target, uint32_t name, uint32_t parameter);

    TestResources resources;
};

// Takes the place of the GL table's glCompressedTexImage2D while it lives,
// so that uploads of formats the GPU at hand lacks can be watched.
class CompressedUploadRecorder {
public:
    struct Call {
        uint32_t target;
        int32_t level;
        uint32_t format;
        int32_t width;
        int32_t height;
        int32_t size;
        Bytes data;
    };
    CompressedUploadRecorder();
    ~CompressedUploadRecorder();

    static std::vector<Call> calls;

private:
    decltype(GLFunctions::compressedTexImage2D) saved_;
};

}  // namespace texturetest
