#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/io/models/TextureRef.h"

class TextureData;
class VelmarModelCollection;
class VelmarModelMaterial;

struct MixTiling {
    float x = 1.0f;
    float y = 1.0f;
};

// One texture map of a material (diffuse, bump, normal, specular level,
// reflection or glossiness), with its texture-set variants and mixes. Its
// textures are counted users of the texture cache exactly while it is in use.
class VelmarModelMaterialMap {
public:
    VelmarModelMaterialMap() = default;
    virtual ~VelmarModelMaterialMap();
    VelmarModelMaterialMap(const VelmarModelMaterialMap&) = delete;
    VelmarModelMaterialMap& operator=(const VelmarModelMaterialMap&) = delete;

    uint32_t channel = 0;
    bool enabled = false;
    bool exists = false;
    uint8_t method = 255;
    bool tiled = false;
    VelmarModelCollection* collection = nullptr;
    uint32_t mixMaskChannel = 0;
    TextureRef mixMask;
    std::vector<TextureRef> mixMaskSets;
    std::vector<TextureRef> mixes;
    std::vector<std::vector<TextureRef>> mixSets;
    std::vector<MixTiling> tilings;  // mix 0 (the primary texture) first
    TextureRef texture;
    std::vector<TextureRef> textureSets;

    bool inUse() const { return exists && enabled; }

    void setTexture(const std::string& name);
    void setMixMask(const std::string& name);
    void addTextureSetVariant(const std::string& name);
    void addMixMaskSetVariant(const std::string& name);
    // j = 0 replaces the primary texture; j >= 1 appends additional mix j.
    void addMix(int j, const std::string& name, float tilingX, float tilingY);
    // mix: 0-based index of the additional mix; the variants are appended in set order.
    void addMixSetVariant(int setIndex, int mix, const std::string& name);
    void setChannel(uint32_t newChannel) { channel = newChannel; }
    void setEnabled(bool flag);

    // Texture set s picks variant s - 1 when it exists, else the base texture.
    TextureData* getTexture(int textureSet) const;
    TextureData* getMixMask(int textureSet) const;
    TextureData* getMix(int mix, int textureSet) const;

private:
    void assign(TextureRef& ref, const std::string& name);
    void clear(TextureRef& ref);
    template <class F>
    void forEachReference(F function);
};

// Stands in every unused map slot; never in use and never destroyed.
VelmarModelMaterialMap* emptyMaterialMap();

// A new map in the material's slot when the slot is still empty, else none:
// the first map of a slot wins.
VelmarModelMaterialMap* createMaterialMap(VelmarModelMaterial* material, int slot, bool enabled);
