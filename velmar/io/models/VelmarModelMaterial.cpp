/*
 * Fills a material's map slots with the shared empty map, so that getMap gives a usable map even
 * for an unused slot or one out of range, and on destruction deletes just the maps that were
 * created for this material.
 */
#include "velmar/io/models/VelmarModelMaterial.h"

#include "velmar/io/models/VelmarModelMaterialMap.h"

VelmarModelMaterial::VelmarModelMaterial(VelmarModelCollection* owner, int32_t materialIndex)
    : index(materialIndex), collection(owner)
{
    className = "VelmarModelMaterial";
    for (VelmarModelMaterialMap*& map : maps)
        map = emptyMaterialMap();
}

VelmarModelMaterial::~VelmarModelMaterial()
{
    for (VelmarModelMaterialMap*& map : maps) {
        if (map != emptyMaterialMap())
            delete map;
        map = emptyMaterialMap();
    }
}

VelmarModelMaterialMap* VelmarModelMaterial::getMap(int slot) const
{
    if (slot < 0 || slot >= ModelMaterialMapCount)
        return emptyMaterialMap();
    return maps[slot];
}

bool VelmarModelMaterial::mapInUse(int slot) const
{
    return getMap(slot)->inUse();
}
