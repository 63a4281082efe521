#include "velmar/engine/graphics/TextureFormats.h"

#include <string>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/io/Files.h"

TextureFormatSupport textureFormatSupport;
bool etcTexturesInUse = false;

void detectTextureFormats()
{
    textureFormatSupport.s3tc = hasGLExtension("GL_EXT_texture_compression_s3tc");
    textureFormatSupport.atc = hasGLExtension("GL_AMD_compressed_ATC_texture");
    textureFormatSupport.astc = hasGLExtension("GL_KHR_texture_compression_astc_ldr");
    textureFormatSupport.pvrtc = hasGLExtension("GL_IMG_texture_compression_pvrtc");
    textureFormatSupport.etc1 = hasGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
}

void detectTextureFormatsInUse()
{
    static const std::string suffix = ".etc.ktx";
    etcTexturesInUse = false;
    for (const std::string& name : resourceIndex) {
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            etcTexturesInUse = true;
            break;
        }
    }
}
