#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Layer;
class TextureData;
struct TextureFrame;

// The process-wide texture cache: one TextureData per name, with use counts.
// Not locked: update and render thread take turns.

// Stands for the absence of a texture; has no GL data and is never released.
TextureData* emptyTexture();
// The cached texture or none; never creates or loads.
TextureData* findTexture(const std::string& name);
// The cached texture, or a new unloaded entry; the empty texture for "".
TextureData* getTextureEntry(const std::string& name);
// Loads without counting a user. A first load that fails leaves no entry;
// a cached texture is loaded again when needed and returned whatever the result.
TextureData* loadTexture(const std::string& name);
// loadTexture plus one user; none for "" or a failed first load.
TextureData* acquireTexture(const std::string& name);
// One user fewer; the last user unloads it unless it is kept loaded.
void releaseTexture(TextureData* texture);
// Loads and keeps the texture loaded without counting a user; nothing once
// the engine is stopping.
void preloadTexture(const std::string& name);
// No longer kept loaded; unloaded at once when it has no users.
void unpreloadTexture(const std::string& name);
// Loads a cached texture anew from its file (rewritten under the same name).
bool reloadTexture(const std::string& name);

// A render-to-texture texture of width x height pixels cached under the
// name, drawn from the layer and waiting to be drawn; it gets its GL texture
// when it is acquired or preloaded. Asking again for a cached one gives it
// the layer and the size and marks it waiting again. None for an empty name,
// no layer, a side below 1 or above the texture limit, or a name that a
// file texture holds.
TextureData* requestRenderTexture(const std::string& name, int32_t width, int32_t height, Layer* layer);
// The cached render-to-texture textures, in name order.
std::vector<TextureData*> getRenderTextures();

// The cache's answers to global events 4, 23 and 24: delete every texture;
// give every texture's GL data back; load those with users or kept loaded.
void deleteAllTextures();
void releaseAllTextureGraphics();
void restoreAllTextureGraphics();

// Registers (or replaces) a named atlas rectangle; x and y are truncated and
// the scale stored as its inverse. None, with an error line, for a scale of 0
// or a position that does not fit 32 bits.
TextureFrame* addTextureFrame(const std::string& frameName, const std::string& textureName, float width, float height,
                              float x, float y, float scale);
bool hasTextureFrame(const std::string& frameName);
// Never loads anything.
TextureFrame* findTextureFrame(const std::string& frameName);

// Writes width x height RGBA pixels (first row on top) as an 8-bit RGBA PNG.
// Only absolute paths; the file is replaced whole or not at all.
bool saveScreenshotPng(const std::string& path, const uint8_t* pixels, int width, int height);
