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

// Sets the support flags from the extension string; needs a current context.
void detectTextureFormats();
// Marks the containers that occur among the resources and ranks them for
// loading; the first call does the work (the texture loads share it).
void detectTextureFormatsInUse();
// Some resource is an ".etc.ktx" file, as the containers' presence marks say.
bool etcTexturesInUse();
