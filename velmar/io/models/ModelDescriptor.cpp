/*
 * Translates a collection's descriptor tree into materials, texture-set variants and per-mesh
 * shader and light-map settings. readModelMaterials first builds the materials with their maps and
 * only then walks the texture sets, because variants are attached by comparing texture names
 * already stored in the maps. readRenderObjects checks its indices against the collection's
 * meshes, so these must exist before it runs. Lookups go through childOf and elementOf, where an
 * absent node reads as a shared empty one and its fields give that node's defaults.
 */
#include "velmar/io/models/ModelDescriptor.h"

#include <string>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/io/Data.h"
#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Material.h"

namespace {

// Reads without adding the empty nodes that Data::child would leave behind.
const Data& emptyData()
{
    // Never deleted, so a reference handed out by the lookups stays valid until the process ends.
    static const Data* empty = new Data();
    return *empty;
}

const Data& childOf(const Data& node, const char* name)
{
    auto it = node.children.find(name);
    return it == node.children.end() ? emptyData() : it->second;
}

const Data& elementOf(const Data& node, int index)
{
    // A node is its own element 0 and the elements map is searched only from 1 on. A single value
    // and a list therefore read alike: a list of three is the node itself plus elements 1 and 2.
    if (index == 0)
        return node;
    auto it = node.elements.find(index);
    return it == node.elements.end() ? emptyData() : it->second;
}

void readColor(const Data& node, float out[3])
{
    out[0] = childOf(node, "r").floatValue;
    out[1] = childOf(node, "g").floatValue;
    out[2] = childOf(node, "b").floatValue;
}

int mapSlotOfName(const std::string& name)
{
    // The comparison is exact, case and spaces included. A name that matches nothing gives -1, and
    // readMap then ignores the whole map entry.
    if (name == "Diffuse Color")
        return MapDiffuseColor;
    if (name == "Bump")
        return MapBump;
    if (name == "Normal")
        return MapNormal;
    if (name == "Specular Level")
        return MapSpecularLevel;
    if (name == "Reflection")
        return MapReflection;
    if (name == "Glossiness")
        return MapGlossiness;
    return -1;
}

void readMap(Vqb2Material& material, const Data& node, bool fullLighting)
{
    int slot = mapSlotOfName(childOf(node, "name").text);
    if (slot < 0)
        return;
    bool enabled = slot != MapNormal || fullLighting;
    VelmarModelMaterialMap* map = createMaterialMap(&material, slot, enabled);
    if (!map)
        return;
    map->setTexture(childOf(node, "texture").text);
    map->setChannel(static_cast<uint32_t>(childOf(node, "channel").intValue));
    if (slot == MapNormal)
        map->method = static_cast<uint8_t>(childOf(node, "method").intValue);
    // The has tests keep the map's own defaults; reading an absent node would overwrite them with
    // the empty node's values.
    if (node.has("mixMaskChannel"))
        map->mixMaskChannel = static_cast<uint32_t>(childOf(node, "mixMaskChannel").intValue);
    if (node.has("mixMask"))
        map->setMixMask(childOf(node, "mixMask").text);
    if (node.has("mixes")) {
        const Data& mixes = childOf(node, "mixes");
        const Data& tilingsX = childOf(node, "mixTilingsX");
        const Data& tilingsY = childOf(node, "mixTilingsY");
        // The three lists are parallel by j. The mixes list sets the length, and a tiling list
        // that is too short supplies the empty node's floatValue.
        for (int j = 0; j < mixes.count(); ++j)
            map->addMix(j, elementOf(mixes, j).text, elementOf(tilingsX, j).floatValue,
                        elementOf(tilingsY, j).floatValue);
    }
}

// Element 0 of names is the base texture and the variants start at 1: with names a, b and c, a map
// whose texture is a receives b and c. The texture, the mix mask and each mix are compared
// separately, so one map can take variants in several places.
void addSetVariants(VelmarModelMaterialMap& map, const std::string& base, const Data& names)
{
    int count = names.count();
    if (map.texture.textureName == base)
        for (int i = 1; i < count; ++i)
            map.addTextureSetVariant(elementOf(names, i).text);
    if (map.mixMask.textureName == base)
        for (int i = 1; i < count; ++i)
            map.addMixMaskSetVariant(elementOf(names, i).text);
    for (size_t mix = 0; mix < map.mixes.size(); ++mix)
        if (map.mixes[mix].textureName == base)
            for (int i = 1; i < count; ++i)
                map.addMixSetVariant(i, static_cast<int>(mix), elementOf(names, i).text);
}

}  // namespace

void readModelMaterials(Vqb2Collection& collection)
{
    const Data& descriptor = collection.descriptor;

    collection.textureSetCount = 1;
    if (descriptor.has("textureSets")) {
        // The first textureSets entry decides the count, its base included: three names mean three
        // sets, the base and two variants. The floor of 1 keeps the base set when the list is
        // empty.
        int count = childOf(childOf(descriptor, "textureSets"), "texture").count();
        collection.textureSetCount = count < 1 ? 1u : static_cast<uint32_t>(count);
    }

    const Data& properties = childOf(descriptor, "properties");
    // Only ever switches culling on; an absent property or another value leaves the collection's
    // flag as it was.
    if (properties.has("cullBackFaces") && childOf(properties, "cullBackFaces").intValue == 1)
        collection.cullBackFaces = true;

    const Data& list = childOf(childOf(descriptor, "materialSets"), "materials");
    for (int g = 0; g < list.count(); ++g) {
        const Data& node = elementOf(list, g);
        // g is also the material's position in the vector, provided the vector was empty at the
        // start, so materials must be appended in list order.
        auto material = std::make_unique<Vqb2Material>(&collection, g);
        material->name = childOf(node, "name").text;
        // Without a shader entry the material keeps the name it was constructed with.
        if (node.has("shader"))
            material->shaderName = childOf(node, "shader").text;
        readColor(childOf(node, "ambient"), material->ambient);
        readColor(childOf(node, "diffuse"), material->diffuse);
        readColor(childOf(node, "specular"), material->specular);
        material->glossiness = childOf(node, "glossiness").floatValue;
        material->specularIntensity = childOf(node, "specularIntensity").floatValue;
        material->emission = childOf(node, "emission").floatValue;
        material->alphaOverride = childOf(node, "alphaOverride").intValue != 0;
        material->hasAlpha = childOf(node, "hasAlpha").intValue != 0;
        if (node.has("maps")) {
            const Data& maps = childOf(node, "maps");
            for (int m = 0; m < maps.count(); ++m)
                readMap(*material, elementOf(maps, m), collection.fullLighting);
        }
        collection.materials.push_back(std::move(material));
    }

    const Data& sets = childOf(descriptor, "textureSets");
    for (int e = 0; descriptor.has("textureSets") && e < sets.count(); ++e) {
        const Data& names = childOf(elementOf(sets, e), "texture");
        const std::string& base = elementOf(names, 0).text;
        if (base.empty())
            continue;  // an empty base would match every map without a mix mask
        // Each set is tried against the maps in use of every material, so a texture shared by
        // several materials gets its variants in each of them.
        for (auto& material : collection.materials)
            for (int slot = 0; slot < ModelMaterialMapCount; ++slot)
                if (material->mapInUse(slot))
                    addSetVariants(*material->getMap(slot), base, names);
    }
}

bool readRenderObjects(Vqb2Collection& collection)
{
    const Data& descriptor = collection.descriptor;
    // A descriptor without render objects is valid and changes no mesh.
    if (!descriptor.has("renderObjects"))
        return true;
    const Data& list = childOf(descriptor, "renderObjects");
    for (int i = 0; i < list.count(); ++i) {
        const Data& node = elementOf(list, i);
        // An object takes effect only with both light-map fields; otherwise its shader name is not
        // applied and its index is not checked.
        if (!node.has("lightmapChannel") || !node.has("lightmapTexture"))
            continue;
        int32_t index = childOf(node, "index").intValue;
        // With 3 meshes, 0 to 2 pass. The first bad index ends the reading, and meshes handled
        // before it keep their new settings.
        if (index < 0 || static_cast<size_t>(index) >= collection.meshes.size()) {
            logError(__FILE__, __func__, __LINE__, "%s: render object for mesh %d of %zu",
                     collection.filePath.c_str(), index, collection.meshes.size());
            return false;
        }
        VelmarModel& mesh = *collection.meshes[static_cast<size_t>(index)];
        mesh.shaderName = childOf(node, "shader").text;
        mesh.setLightmap(childOf(node, "lightmapChannel").intValue, childOf(node, "lightmapTexture").text);
    }
    return true;
}
