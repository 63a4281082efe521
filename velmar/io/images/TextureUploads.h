#pragma once

#include <cstdint>

struct TextureIds;

// The GL steps that every texture loader shares. Callers hold the graphics
// lock from the first create to the closing parameters.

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
