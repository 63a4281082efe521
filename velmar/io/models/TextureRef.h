#pragma once

#include <memory>
#include <string>

#include "velmar/engine/core/ReferenceBase.h"

class TextureData;

// One texture named by a material map. The map decides whether the texture is
// counted as used (retained) while the reference holds it.
struct TextureRef {
    TextureRef();
    TextureRef(TextureRef&&) = default;
    TextureRef& operator=(TextureRef&&) = default;

    // The texture, or null once it has been deleted (the texture cache drops
    // everything when the application goes, possibly before the models).
    TextureData* liveTexture() const;
    void track(TextureData* target);

    std::string textureName;
    TextureData* texture;  // the shared empty texture when there is no name
    bool hasDaVariant = false;  // some indexed file of this name carries "@da"
    std::unique_ptr<ReferenceBase> link;
};
