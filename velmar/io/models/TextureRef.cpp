#include "velmar/io/models/TextureRef.h"

#include "velmar/io/images/TextureCache.h"

TextureRef::TextureRef() : texture(emptyTexture()) {}
