/*
 * Translates the numeric codes of a model file into GL types and attribute slots and back, and
 * owns the static read buffer. Type codes are a fixed offset from the GL values, but
 * texture-coordinate kinds depend on the mesh: its material maps and light-map channel decide the
 * slot. These must therefore be set before a stream kind is translated.
 */
#include "velmar/io/models/ModelFormat.h"

#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/VelmarModelCollection.h"
#include "velmar/io/models/VelmarModelMaterial.h"
#include "velmar/io/models/VelmarModelMaterialMap.h"

uint8_t* modelScratchBuffer()
{
    // Callers share this one area, so its contents last only until the next part is read into it.
    alignas(16) static uint8_t scratch[kModelScratchSize];
    return scratch;
}

bool isModelTypeCode(int32_t code)
{
    return code >= 0 && code < kModelTypeCodeCount;
}

bool isStreamTypeCode(int32_t code)
{
    return code == 0 || code == 1 || code == 2 || code == 3 || code == 6;
}

uint32_t glTypeOfCode(int32_t code)
{
    // Does no range check, so the code must have passed isModelTypeCode: 6 gives 5126, GL_FLOAT.
    return 5120u + static_cast<uint32_t>(code);
}

int32_t codeOfGLType(uint32_t glType)
{
    if (glType < 5120u || glType >= 5120u + kModelTypeCodeCount)
        return -1;
    return static_cast<int32_t>(glType - 5120u);
}

namespace {

VelmarModelMaterialMap* mapOf(const VelmarModel& mesh, int slot)
{
    // A mesh without a material gets the shared empty map, which lets callers ask inUse without a
    // special case.
    return mesh.material ? mesh.material->getMap(slot) : emptyMaterialMap();
}

bool usesChannel(const VelmarModelMaterialMap* map, int32_t kind)
{
    // Compared in 64 bits so that an unsigned channel of 4294967295 does not equal a kind of -1.
    return map->inUse() && int64_t(map->channel) == kind;
}

}  // namespace

int32_t streamKindToSlot(int32_t kind, const VelmarModel& mesh)
{
    switch (kind) {
    case 4: return StreamPosition;
    case 5: return StreamNormal;
    case 6: return StreamTangent;
    case 7: return StreamBinormal;
    case 8: return StreamColor;
    default: break;
    }
    // Other kinds are texture channels and the first match wins: diffuse, mix mask, normal or
    // specular, then light map. A channel used by both the diffuse map and the light map thus
    // fills the diffuse slot.
    if (!mesh.collection || !mesh.collection->loadMaterials)
        return -1;
    VelmarModelMaterialMap* diffuse = mapOf(mesh, MapDiffuseColor);
    if (usesChannel(diffuse, kind))
        return StreamDiffuseUV;
    // Only a diffuse map in use has a mix mask; the empty map's channel 0 must
    // not capture the coordinates of the other maps.
    if (diffuse->inUse() && int64_t(diffuse->mixMaskChannel) == kind)
        return StreamMixMaskUV;
    if (usesChannel(mapOf(mesh, MapNormal), kind) || usesChannel(mapOf(mesh, MapSpecularLevel), kind))
        return StreamDiffuseUV;
    if (mesh.lightmapChannel != -1 && kind == mesh.lightmapChannel)
        return StreamLightmapUV;
    return -1;
}

int32_t slotToStreamKind(int32_t slot, const VelmarModel& mesh)
{
    // Undoes the switch in streamKindToSlot and relies on these slots being in the order of kinds
    // 4 to 8.
    if (slot >= StreamPosition && slot <= StreamColor)
        return slot + 4;
    if (slot == StreamDiffuseUV) {
        // These maps share one coordinate slot, so the first one in use names the channel.
        for (int map : {MapDiffuseColor, MapNormal, MapSpecularLevel}) {
            VelmarModelMaterialMap* m = mapOf(mesh, map);
            if (m->inUse())
                return static_cast<int32_t>(m->channel);
        }
        return -1;
    }
    if (slot == StreamLightmapUV)
        return mesh.lightmapChannel;
    if (slot == StreamMixMaskUV)
        return static_cast<int32_t>(mapOf(mesh, MapDiffuseColor)->mixMaskChannel);
    return -1;
}
