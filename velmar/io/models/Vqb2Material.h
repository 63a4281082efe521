/*
 * Adds two flags, both off by default, that must both be set for alpha textures.
 */
#pragma once

#include "velmar/io/models/VelmarModelMaterial.h"

class Vqb2Material : public VelmarModelMaterial {
public:
    Vqb2Material(VelmarModelCollection* owner, int32_t materialIndex);

    bool usesAlphaTexture(int textureSet) const override;

    bool alphaOverride = false;
    bool hasAlpha = false;
};
