/*
 * Decides which compressed texture files are tried, and in what order, from the names in
 * resourceIndex and the flags in textureFormatSupport. computeContainerOrder gathers both and
 * hands them to rankContainers, whose result stays in textureContainerOrder until
 * resetContainerOrder. The index and the format flags therefore have to be filled before the first
 * computation.
 */
#include "velmar/io/images/TextureContainers.h"

#include <GLES2/gl2.h>

#include "velmar/engine/graphics/TextureFormats.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Files.h"

bool textureContainerPresent[kContainerCount] = {};
int32_t textureContainerOrder[kContainerCount] = {-1, -1, -1, -1, -1};
bool preferPngTextures = false;

namespace {

bool orderFixed = false;

}  // namespace

const char* containerSuffix(int32_t container)
{
    static const char* const suffixes[kContainerCount] = {".dxt5.dds", ".atc.ktx", ".astc", ".pvr", ".etc.ktx"};
    return container >= 0 && container < kContainerCount ? suffixes[container] : "";
}

const char* containerPathSuffix(int32_t container)
{
    return container == kContainerDds ? ".dxt.dds" : containerSuffix(container);
}

bool containerSupported(int32_t container)
{
    switch (container) {
    case kContainerDds: return textureFormatSupport.s3tc;
    case kContainerAtc: return textureFormatSupport.atc;
    case kContainerAstc: return textureFormatSupport.astc;
    case kContainerPvr: return textureFormatSupport.pvrtc;
    case kContainerEtc: return textureFormatSupport.etc1;
    default: return false;
    }
}

void rankContainers(const bool present[kContainerCount], const bool supported[kContainerCount],
                    int32_t order[kContainerCount])
{
    // A higher number is a better place, and -1 means absent. With DDS, ASTC and ETC present and
    // only the last two supported, the first pass gives ETC 0, ASTC 1, DDS 2; the second raises
    // ETC to 3 and ASTC to 4. The order becomes 2, 4, 0, -1, -1.
    int priority[kContainerCount] = {-1, -1, -1, -1, -1};
    int next = 0;
    for (int c : {4, 3, 2, 1, 0})
        if (present[c])
            priority[c] = next++;
    // Supported containers rank above every unsupported one.
    for (int c : {4, 0, 1, 3, 2})
        if (present[c] && supported[c])
            priority[c] = next++;
    for (int i = 0; i < kContainerCount; ++i)
        order[i] = -1;
    for (int place = 0; place < kContainerCount; ++place) {
        int best = -1;
        for (int c = 0; c < kContainerCount; ++c)
            if (priority[c] >= 0 && (best < 0 || priority[c] > priority[best]))
                best = c;
        if (best < 0)
            break;
        order[place] = best;
        priority[best] = -1;
    }
}

void computeContainerOrder()
{
    if (orderFixed)
        return;
    // Set before the scan: later changes to the index or the format flags have no effect until
    // resetContainerOrder.
    orderFixed = true;
    for (int c = 0; c < kContainerCount; ++c)
        textureContainerPresent[c] = false;
    for (const std::string& name : resourceIndex) {
        for (int c = 0; c < kContainerCount; ++c) {
            // No suffix is the ending of another, so a name marks one container at most.
            if (!textureContainerPresent[c] && endsWith(name, containerSuffix(c))) {
                textureContainerPresent[c] = true;
                break;
            }
        }
    }
    bool supported[kContainerCount];
    for (int c = 0; c < kContainerCount; ++c)
        supported[c] = containerSupported(c);
    rankContainers(textureContainerPresent, supported, textureContainerOrder);
}

void resetContainerOrder()
{
    orderFixed = false;
    for (int c = 0; c < kContainerCount; ++c) {
        textureContainerPresent[c] = false;
        textureContainerOrder[c] = -1;
    }
}

// A table is needed because the faces do not follow GL's numbering: face 0 is negative Y. Other
// face numbers give 0, which is no GL target.
uint32_t cubeFaceTarget(int face)
{
    static const uint32_t targets[6] = {
        GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
        GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
    };
    return face >= 0 && face < 6 ? targets[face] : 0;
}
