/*
 * Answers for alpha textures from two flags of the material, ignoring which texture set is asked.
 */
#include "velmar/io/models/Vqb2Material.h"

Vqb2Material::Vqb2Material(VelmarModelCollection* owner, int32_t materialIndex)
    : VelmarModelMaterial(owner, materialIndex)
{
    className = "Vqb2Material";
}

bool Vqb2Material::usesAlphaTexture(int /*textureSet*/) const
{
    return alphaOverride && hasAlpha;
}
