#include "velmar/io/images/TextureData.h"

TextureData::TextureData(const std::string& textureName)
{
    name = textureName;
    className = "TextureData";
}

TextureData::~TextureData() = default;

bool TextureData::load()
{
    if (hasGLData())
        return true;
    loaded = false;
    // No container loader exists yet, so nothing can give a texture GL data here.
    return false;
}

void TextureData::unload()
{
    // The names are only forgotten: deleting GL names belongs to the graphics
    // front, and no loader creates any yet.
    glIds.textureId = 0;
    glIds.alphaTextureId = 0;
    dispatchEvent(kUnloadedEvent);
}

void TextureData::retain()
{
    ++useCount;
    if (!hasGLData())
        load();
}
