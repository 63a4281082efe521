#pragma once

// Which compressed texture families the GPU takes, read from the GL
// extension string, and which of them the shipped resources use.
struct TextureFormatSupport {
    bool s3tc = false;
    bool atc = false;
    bool astc = false;
    bool pvrtc = false;
    bool etc1 = false;
};

extern TextureFormatSupport textureFormatSupport;
// Set once detectTextureFormatsInUse found a resource with the suffix.
extern bool etcTexturesInUse;

// Sets the support flags from the extension string; needs a current context.
void detectTextureFormats();
// Marks the ".etc.ktx" family when some resource file name ends with it.
void detectTextureFormatsInUse();
