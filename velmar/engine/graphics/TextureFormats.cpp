/*
 * Records which compressed texture families the GL extensions offer, and answers from the
 * container marks whether ETC files occur.
 */
#include "velmar/engine/graphics/TextureFormats.h"

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/io/images/TextureContainers.h"

TextureFormatSupport textureFormatSupport;

void detectTextureFormats()
{
    // Older drivers advertise a family under a vendor's name only.
    textureFormatSupport.s3tc =
        hasGLExtension("GL_EXT_texture_compression_s3tc") || hasGLExtension("GL_OES_texture_compression_S3TC");
    textureFormatSupport.atc =
        hasGLExtension("GL_AMD_compressed_ATC_texture") || hasGLExtension("GL_ATI_texture_compression_atitc");
    textureFormatSupport.pvrtc = hasGLExtension("GL_IMG_texture_compression_pvrtc");
    // Either profile sets the flag, so it does not tell HDR support from LDR.
    textureFormatSupport.astc = hasGLExtension("GL_KHR_texture_compression_astc_hdr") ||
                                hasGLExtension("GL_KHR_texture_compression_astc_ldr");
    textureFormatSupport.etc1 = hasGLExtension("GL_OES_compressed_ETC1_RGB8_texture");
}

void detectTextureFormatsInUse()
{
    computeContainerOrder();
}

// Reads the mark without computing it, so detectTextureFormatsInUse() has to run first.
bool etcTexturesInUse()
{
    return textureContainerPresent[kContainerEtc];
}
