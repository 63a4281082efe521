/*
 * Fills and clears the two GL texture names of a record, with 0 standing for no name.
 */
#include "velmar/engine/graphics/TextureNames.h"

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/io/images/TextureIds.h"

void generateFirstTextureId(TextureIds* ids)
{
    // Overwrites the field without queueing an old name, so release that first.
    ids->alphaTextureId = graphics != nullptr ? graphics->genTexture() : 0;
}

void generateSecondTextureId(TextureIds* ids)
{
    ids->textureId = graphics != nullptr ? graphics->genTexture() : 0;
}

void setSecondTextureId(TextureIds* ids, uint32_t name)
{
    ids->textureId = name;
}

void releaseTextureIds(TextureIds* ids)
{
    if (ids->textureId != 0 && graphics != nullptr)
        graphics->deleteTextureLater(ids->textureId);
    // Zeroing each name keeps a repeated release from queueing it twice.
    ids->textureId = 0;
    if (ids->alphaTextureId != 0 && graphics != nullptr)
        graphics->deleteTextureLater(ids->alphaTextureId);
    ids->alphaTextureId = 0;
}

void destroyTextureIds(TextureIds* ids)
{
    releaseTextureIds(ids);
}
