/*
 * Translates numbered options into bits of the shared modifier mask, leaving the unrelated bits as
 * they were.
 */
#include "velmar/engine/core/EngineOptions.h"

int32_t wantedResourceModifiers = 0;

namespace {

constexpr int32_t kModifier2x = 1 << 0;
constexpr int32_t kModifier4x = 1 << 2;
constexpr int32_t kModifierLowQuality = 1 << 3;
constexpr int32_t kModifierLowResolution = 1 << 4;

} // namespace

void setEngineOption(int32_t option, bool on)
{
    switch (option) {
    case 0:
        wantedResourceModifiers = on ? (wantedResourceModifiers | kModifierLowResolution)
                                     : (wantedResourceModifiers & ~kModifierLowResolution);
        break;
    case 1:
        wantedResourceModifiers = on ? (wantedResourceModifiers | kModifierLowQuality)
                                     : (wantedResourceModifiers & ~kModifierLowQuality);
        break;
    case 2:
        // Quadruple scale includes double scale, so turning double off clears both bits. From 0,
        // option 3 on gives 1 | 4 = 5; option 2 off then gives 0, while option 3 off would leave
        // 1.
        wantedResourceModifiers = on ? (wantedResourceModifiers | kModifier2x)
                                     : (wantedResourceModifiers & ~(kModifier2x | kModifier4x));
        break;
    case 3:
        // Turning quadruple scale off keeps double scale.
        wantedResourceModifiers = on ? (wantedResourceModifiers | kModifier2x | kModifier4x)
                                     : (wantedResourceModifiers & ~kModifier4x);
        break;
    default:
        break;
    }
}
