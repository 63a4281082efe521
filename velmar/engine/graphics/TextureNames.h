#pragma once

#include <cstdint>

struct TextureIds;

// The GL-name operations of a texture record: names come from the graphics
// object and go back to it for deletion on the render thread.

// A new GL name for the separate alpha texture.
void generateFirstTextureId(TextureIds* ids);
// A new GL name for the texture itself.
void generateSecondTextureId(TextureIds* ids);
void setSecondTextureId(TextureIds* ids, uint32_t name);
// Queues the texture name, then the alpha name, for deletion and clears
// both; names that are 0 are skipped.
void releaseTextureIds(TextureIds* ids);
// The release when a record dies.
void destroyTextureIds(TextureIds* ids);
