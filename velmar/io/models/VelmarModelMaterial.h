#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"

class VelmarModelCollection;
class VelmarModelMaterialMap;

// Map slots of a material.
enum ModelMaterialMapSlot : int {
    MapDiffuseColor = 0,
    MapBump = 1,
    MapNormal = 2,
    MapSpecularLevel = 3,
    MapReflection = 4,
    MapGlossiness = 5,
    ModelMaterialMapCount = 6,
};

// A model material as the descriptor gives it (the name is EventDispatcher::name).
class VelmarModelMaterial : public EventDispatcher {
public:
    VelmarModelMaterial(VelmarModelCollection* owner, int32_t materialIndex);
    ~VelmarModelMaterial() override;

    virtual bool usesAlphaTexture(int textureSet) const = 0;

    // The map in the slot; the shared empty map when the material has none there.
    VelmarModelMaterialMap* getMap(int slot) const;
    bool mapInUse(int slot) const;

    std::string shaderName;
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    float diffuse[3] = {0.0f, 0.0f, 0.0f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float glossiness = 0.0f;
    float specularIntensity = 1.0f;
    float emission = 0.0f;  // lighting is on while below 1
    int32_t index = 0;
    VelmarModelCollection* collection = nullptr;
    VelmarModelMaterialMap* maps[ModelMaterialMapCount];
};
