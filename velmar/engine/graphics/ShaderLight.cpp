/*
 * Keeps raw, unowned light pointers that lookup and registration reach by id, both refusing ids
 * out of range. A dying light clears its own entries, so those ids then find null.
 */
#include "velmar/engine/graphics/ShaderLight.h"

namespace {

ShaderLight* lightTable[ShaderLight::kTableSize] = {};

}  // namespace

ShaderLight::~ShaderLight()
{
    // A light does not store its id and may be entered under several.
    for (ShaderLight*& entry : lightTable) {
        if (entry == this)
            entry = nullptr;
    }
}

void ShaderLight::computeShaderParameters() {}
void ShaderLight::computeCameraSpaceParameters(const ShaderCamera*) {}
void ShaderLight::computeViewSpaceParameters(const ShaderCamera*, float) {}

ShaderLight* findShaderLight(int id)
{
    return id >= 1 && id < ShaderLight::kTableSize ? lightTable[id] : nullptr;
}

void setShaderLight(int id, ShaderLight* light)
{
    if (id >= 1 && id < ShaderLight::kTableSize)
        lightTable[id] = light;
}
