/*
 * Holds the single program-wide pointer to the installed volumetric shadow input, null while none
 * is set.
 */
#include "velmar/engine/drawables/ShadowVolumeRecord.h"

namespace {

VolumetricShadowInput* installedInput = nullptr;

}  // namespace

VolumetricShadowInput* getVolumetricShadowInput()
{
    return installedInput;
}

void setVolumetricShadowInput(VolumetricShadowInput* input)
{
    installedInput = input;
}
