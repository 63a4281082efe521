#pragma once

#include <cstdint>

struct TextureIds;

// The GL steps that every texture loader shares. Callers hold the graphics
// lock from the first create to the closing parameters.

// Compressed uploads go through this entry (glCompressedTexImage2D), so a
// test can watch uploads of formats the GPU at hand does not take.
using CompressedUploadFunction = void (*)(uint32_t target, int32_t level, uint32_t internalFormat, int32_t width,
                                          int32_t height, int32_t border, int32_t imageSize, const void* data);
extern CompressedUploadFunction compressedTextureUpload;

// There is a graphics object and a driver to upload through.
bool canUploadTextures();
// Empties the GL error flags, so that a later check sees only our own.
void clearGLErrors();
// The first GL error since clearGLErrors, or 0.
uint32_t takeGLError();

// 2-D (face -1): a new main name, bound on unit 0. Cube face: the main name
// (made when still 0) bound as a cube map on unit 0.
void createAndBindTexture(TextureIds& ids, int face);
// GL_TEXTURE_2D, or the face's cube-map target.
uint32_t uploadTarget(int face);
// Linear filtering; a cube face also clamps to the edge.
void setClosingParameters(int face);
