/*
 * Holds the textures of a material map and keeps their use counts in step with its state. A name
 * enters through assign, which retains the texture if the map is in use; clear and the destructor
 * give it back, and setEnabled does either for the whole set when the state flips. All of them
 * leave the empty texture uncounted, so that retains and releases stay paired.
 */
#include "velmar/io/models/VelmarModelMaterialMap.h"

#include <cmath>

#include "velmar/io/ResourceVariants.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/models/VelmarModelMaterial.h"

namespace {

constexpr int32_t kDaModifierBit = 1 << 5;

const TextureRef& pickVariant(const TextureRef& base, const std::vector<TextureRef>& variants, int textureSet)
{
    // With two variants, set 2 gives variants[1], while sets 0 and 3 give the base.
    if (textureSet >= 1 && static_cast<size_t>(textureSet - 1) < variants.size())
        return variants[static_cast<size_t>(textureSet - 1)];
    return base;
}

}  // namespace

VelmarModelMaterialMap::~VelmarModelMaterialMap()
{
    forEachReference([this](TextureRef& ref) { clear(ref); });
}

template <class F>
void VelmarModelMaterialMap::forEachReference(F function)
{
    function(texture);
    for (TextureRef& ref : textureSets)
        function(ref);
    function(mixMask);
    for (TextureRef& ref : mixMaskSets)
        function(ref);
    for (TextureRef& ref : mixes)
        function(ref);
    for (std::vector<TextureRef>& variants : mixSets)
        for (TextureRef& ref : variants)
            function(ref);
}

// Does not give back what the reference held before, so callers clear a filled one first or pass a
// new one.
void VelmarModelMaterialMap::assign(TextureRef& ref, const std::string& name)
{
    ref.textureName = name;
    ref.track(getTextureEntry(name));
    if (inUse() && ref.texture != emptyTexture())
        ref.texture->retain();
    ref.hasDaVariant = !name.empty() && hasResourceVariant(name, kDaModifierBit);
}

void VelmarModelMaterialMap::clear(TextureRef& ref)
{
    TextureData* live = ref.liveTexture();
    if (inUse() && live && live != emptyTexture())
        releaseTexture(live);
    ref.textureName.clear();
    ref.track(emptyTexture());
    ref.hasDaVariant = false;
}

void VelmarModelMaterialMap::setTexture(const std::string& name)
{
    if (!texture.textureName.empty())
        clear(texture);
    assign(texture, name);
}

void VelmarModelMaterialMap::setMixMask(const std::string& name)
{
    if (!mixMask.textureName.empty())
        clear(mixMask);
    assign(mixMask, name);
}

void VelmarModelMaterialMap::addTextureSetVariant(const std::string& name)
{
    textureSets.emplace_back();
    assign(textureSets.back(), name);
}

void VelmarModelMaterialMap::addMixMaskSetVariant(const std::string& name)
{
    mixMaskSets.emplace_back();
    assign(mixMaskSets.back(), name);
}

void VelmarModelMaterialMap::addMix(int j, const std::string& name, float tilingX, float tilingY)
{
    tilings.push_back({tilingX, tilingY});
    // A tiling within 0.001 of 1 on both axes counts as none. Once set, the flag is not cleared by
    // later mixes.
    if (std::fabs(tilingX - 1.0f) >= 0.001f || std::fabs(tilingY - 1.0f) >= 0.001f)
        tiled = true;
    if (j <= 0) {
        setTexture(name);
        return;
    }
    mixes.emplace_back();
    assign(mixes.back(), name);
}

void VelmarModelMaterialMap::addMixSetVariant(int /*setIndex*/, int mix, const std::string& name)
{
    if (mix < 0)
        return;
    // Mixes without variants may come before this one: index 2 on an empty list makes three
    // entries, the first two empty.
    if (mixSets.size() <= static_cast<size_t>(mix))
        mixSets.resize(static_cast<size_t>(mix) + 1);
    std::vector<TextureRef>& variants = mixSets[static_cast<size_t>(mix)];
    variants.emplace_back();
    assign(variants.back(), name);
}

void VelmarModelMaterialMap::setEnabled(bool flag)
{
    // The empty map is shared by all materials and must not change. Setting the same state twice
    // would count the textures twice.
    if (this == emptyMaterialMap() || enabled == flag)
        return;
    enabled = flag;
    if (!exists)
        return;
    forEachReference([flag](TextureRef& ref) {
        TextureData* live = ref.liveTexture();
        if (!live || live == emptyTexture())
            return;
        if (flag)
            live->retain();
        else
            releaseTexture(live);
    });
}

TextureData* VelmarModelMaterialMap::getTexture(int textureSet) const
{
    return pickVariant(texture, textureSets, textureSet).texture;
}

TextureData* VelmarModelMaterialMap::getMixMask(int textureSet) const
{
    return pickVariant(mixMask, mixMaskSets, textureSet).texture;
}

TextureData* VelmarModelMaterialMap::getMix(int mix, int textureSet) const
{
    if (mix < 0 || static_cast<size_t>(mix) >= mixes.size())
        return emptyTexture();
    // Gives the reference below an object to bind to when the mix has no variant list.
    static const std::vector<TextureRef> none;
    const std::vector<TextureRef>& variants =
        static_cast<size_t>(mix) < mixSets.size() ? mixSets[static_cast<size_t>(mix)] : none;
    return pickVariant(mixes[static_cast<size_t>(mix)], variants, textureSet).texture;
}

VelmarModelMaterialMap* emptyMaterialMap()
{
    static VelmarModelMaterialMap* empty = new VelmarModelMaterialMap();  // outlives every material
    return empty;
}

VelmarModelMaterialMap* createMaterialMap(VelmarModelMaterial* material, int slot, bool enabled)
{
    if (!material || slot < 0 || slot >= ModelMaterialMapCount || material->maps[slot] != emptyMaterialMap())
        return nullptr;
    auto* map = new VelmarModelMaterialMap();
    // Both flags are set before a texture is assigned, because assign counts a texture only if the
    // map is in use by then.
    map->exists = true;
    map->enabled = enabled;
    map->collection = material->collection;
    material->maps[slot] = map;
    return map;
}
