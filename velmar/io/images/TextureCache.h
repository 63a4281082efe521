#pragma once

#include <string>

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

// Registers (or replaces) a named atlas rectangle; x and y are truncated and
// the scale stored as its inverse. None, with an error line, for a scale of 0
// or a position that does not fit 32 bits.
TextureFrame* addTextureFrame(const std::string& frameName, const std::string& textureName, float width, float height,
                              float x, float y, float scale);
bool hasTextureFrame(const std::string& frameName);
// Never loads anything.
TextureFrame* findTextureFrame(const std::string& frameName);
