/*
 * Pairs a texture pointer with a link to the same object, so that liveTexture returns null instead
 * of a dangling pointer after deletion.
 */
#include "velmar/io/models/TextureRef.h"

#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

TextureRef::TextureRef() : texture(emptyTexture()), link(std::make_unique<ReferenceBase>()) {}

TextureData* TextureRef::liveTexture() const
{
    return link && link->getTarget() ? texture : nullptr;
}

void TextureRef::track(TextureData* target)
{
    texture = target;
    if (!link)
        link = std::make_unique<ReferenceBase>();
    link->setTarget(target);
}
