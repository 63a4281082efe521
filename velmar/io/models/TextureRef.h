#pragma once

#include <string>

class TextureData;

// One texture named by a material map. The map decides whether the texture is
// counted as used (retained) while the reference holds it.
struct TextureRef {
    TextureRef();

    std::string textureName;
    TextureData* texture;  // the shared empty texture when there is no name
    bool hasDaVariant = false;  // some indexed file of this name carries "@da"
};
