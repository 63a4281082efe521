/*
 * Maps a render state's features, textures and lights onto the bits of its material key. The state
 * holds two keys: the handlers edit keyPart, and onLightsChanged copies it, adds the light bits
 * and stores the result as lightKey, which getKey prefers. rebuildKey empties keyPart and reruns
 * the handlers of the features that are on; later events patch their own bits. Some handlers read
 * bits that others wrote, such as 30, 31, 33 and 49, so the order of calls matters.
 */
#include "velmar/engine/graphics/ShaderTypeMega.h"

#include <initializer_list>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ShaderLight.h"
#include "velmar/engine/graphics/TextureFormats.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/images/TextureIds.h"

namespace {

using RS = RenderState;

// Builds a mask from bit numbers: {5, 8} gives 0x120. Numbers must lie in 0-63, as a wider shift
// is undefined. It serves word 1 masks as well.
constexpr uint64_t bits0(std::initializer_list<int> list)
{
    uint64_t mask = 0;
    for (int b : list)
        mask |= 1ull << b;
    return mask;
}

// Includes both ends, so range(0, 3) is 0xF.
constexpr uint64_t range(int first, int last)
{
    uint64_t mask = 0;
    for (int b = first; b <= last; ++b)
        mask |= 1ull << b;
    return mask;
}

// Word-0 bit helpers on the stored key.
void set0(RenderState& s, int bit, bool on)
{
    s.keyPart.setBit(bit, on);
}
void clear0(RenderState& s, std::initializer_list<int> list)
{
    s.keyPart.word0 &= ~bits0(list);
}
void set1(RenderState& s, int bit, bool on)
{
    // setBit counts through both words, so word 1 bit 5 is passed as 69.
    s.keyPart.setBit(64 + bit, on);
}

bool feature(const RenderState& s, int bit)
{
    return s.hasFeature(bit);
}

// Whether two slots hold the same (set) record.
bool sameTexture(const RenderState& s, int a, int b)
{
    // The check on the first slot keeps two empty slots from counting as a shared texture.
    return s.isTextureSet(a) && s.getTexture(a) == s.getTexture(b);
}

}  // namespace

// The bits that go when lighting is switched off. Besides the light count and shadows these
// include normal map (10), specular (11, 33), reflection (29, 32) and gloss (30), which is why
// onLightingChanged reruns those handlers when lighting comes back.
const ShaderFeatureKey ShaderTypeMega::kLightingMask(range(0, 3) | bits0({5, 10, 11, 17, 19, 20, 22, 23, 24}) |
                                                         range(29, 40) | range(43, 46) | bits0({48, 57, 58}),
                                                     bits0({5, 8, 9, 10}));

ShaderTypeMega::ShaderTypeMega(int controllerId) : id(controllerId) {}

ShaderTypeMega::~ShaderTypeMega() = default;

ShaderFeatureKey ShaderTypeMega::getKey(RenderState& state)
{
    // A word 0 of all ones marks a light key that has not been computed. A real material key
    // cannot look like that, since its kind is at most 3.
    ShaderFeatureKey key = state.lightKey.word0 != ~0ull ? state.lightKey : state.keyPart;
    // These three bits are read from the features at the time of the call and override what the
    // handlers stored. Only the local copy changes.
    key.setBit(7, feature(state, RS::kFeatureColor));
    key.setBit(8, feature(state, RS::kFeatureVertexColors));
    key.setBit(58, feature(state, RS::kFeatureUniformNormal));
    return key;
}

void ShaderTypeMega::onCustomState1Changed(RenderState& state)
{
    // The four custom states map features 27-30 to key bits 12-15 in order.
    set0(state, 12, feature(state, 27));
}

void ShaderTypeMega::onCustomState2Changed(RenderState& state)
{
    set0(state, 13, feature(state, 28));
}

void ShaderTypeMega::onCustomState3Changed(RenderState& state)
{
    set0(state, 14, feature(state, 29));
}

void ShaderTypeMega::onCustomState4Changed(RenderState& state)
{
    set0(state, 15, feature(state, 30));
}

// Runs handlers only for features that are on, so keyPart must be empty on entry; a stale bit of a
// feature now off would otherwise survive.
void ShaderTypeMega::runRebuildHandlers(RenderState& state, bool skipTransformFirst)
{
    if (feature(state, RS::kFeatureUniformNormal))
        onUniformNormalChanged(state);
    // Reaches the specularity, normal-map and gloss handlers itself, which is why they have no
    // step of their own here.
    if (feature(state, RS::kFeatureLighting))
        onLightingChanged(state);
    // Comes after lighting because onSpecularityChanged may set bit 31 from the slots alone; this
    // handler settles it against the specular-map feature.
    if (feature(state, RS::kFeatureTexture))
        onTextureEnabledChanged(state);
    if (feature(state, RS::kFeatureVertexColors))
        onVertexColorsChanged(state);
    if (feature(state, RS::kFeatureColor))
        onColorChanged(state);
    if (feature(state, RS::kFeatureLightMap))
        onLightMapChanged(state);
    // Lighting has already run this handler when it is on; this call covers unlit states, which
    // may reflect too.
    if (feature(state, RS::kFeatureReflectionMap))
        onReflectionMapChanged(state);
    if (feature(state, RS::kFeatureFog))
        onFogChanged(state);
    if (feature(state, RS::kFeatureColorOverlay))
        onColorOverlayChanged(state);
    if (feature(state, RS::kFeatureBlackAndWhite))
        onBlackAndWhiteChanged(state);
    // The handler here writes only bit 51, which the custom states leave alone, so the two
    // positions matter only to overriding handlers.
    if (skipTransformFirst && feature(state, RS::kFeatureSkipTransform))
        onSkipTransformChanged(state, true);
    if (feature(state, 27))
        onCustomState1Changed(state);
    if (feature(state, 28))
        onCustomState2Changed(state);
    if (feature(state, 29))
        onCustomState3Changed(state);
    if (feature(state, 30))
        onCustomState4Changed(state);
    if (!skipTransformFirst && feature(state, RS::kFeatureSkipTransform))
        onSkipTransformChanged(state, true);
}

void ShaderTypeMega::rebuildKey(RenderState& state)
{
    state.keyPart = ShaderFeatureKey();
    state.clearLights();
    runRebuildHandlers(state, false);
    // Joined last, so no handler can clear an extra bit during the rebuild.
    state.keyPart = state.keyPart | state.getExtraKey();
}

void ShaderTypeMega::onDiffuseTextureChanged(RenderState& state)
{
    if (feature(state, RS::kFeatureTexture))
        onTextureEnabledChanged(state);
}

void ShaderTypeMega::reservedHook(RenderState&) {}

void ShaderTypeMega::onMixMaskTextureChanged(RenderState& state)
{
    // Refreshes both mix counts, since either may depend on the mask.
    onDiffuseMixesChanged(state);
    onNormalMapMixesChanged(state);
}

void ShaderTypeMega::onNormalMapTextureChanged(RenderState& state)
{
    if (feature(state, RS::kFeatureNormalMap))
        onNormalMapChanged(state);
}

void ShaderTypeMega::onSpecularTextureChanged(RenderState& state)
{
    if (feature(state, RS::kFeatureSpecularMap))
        onSpecularMapChanged(state);
}

void ShaderTypeMega::onReflectionTextureChanged(RenderState& state)
{
    if (feature(state, RS::kFeatureReflectionMap))
        onReflectionMapChanged(state);
}

void ShaderTypeMega::onGlossTextureChanged(RenderState& state)
{
    if (feature(state, RS::kFeatureGlossMap))
        onGlossMapChanged(state);
}

void ShaderTypeMega::onLightMapTextureChanged(RenderState& state)
{
    onLightMapChanged(state);
}

void ShaderTypeMega::onShadowMapTextureChanged(RenderState&) {}

void ShaderTypeMega::onShadowTextureChanged(RenderState&) {}

void ShaderTypeMega::onLightingChanged(RenderState& state)
{
    if (!feature(state, RS::kFeatureLighting)) {
        state.keyPart = state.keyPart & ~kLightingMask;
        // The slots and the per-pixel light are emptied along with the bits, so a later
        // onLightsChanged finds no lights to count.
        for (uint8_t& slot : state.lightSlots)
            slot = 0;
        state.perPixelLight = 0;
        return;
    }
    set0(state, 5, true);
    // Switching lighting off stripped the bits of these features, so each one that is on has to be
    // worked out again.
    if (feature(state, RS::kFeatureSpecularity))
        onSpecularityChanged(state);
    if (feature(state, RS::kFeatureNormalMap))
        onNormalMapChanged(state);
    if (feature(state, RS::kFeatureGlossMap))
        onGlossMapChanged(state);
    if (feature(state, RS::kFeatureReflectionMap))
        onReflectionMapChanged(state);
}

void ShaderTypeMega::onVertexColorsChanged(RenderState& state)
{
    // Bit 8 is shared: either feature keeps it set, so turning vertex colours off leaves it on
    // while the colour feature is on.
    set0(state, 8, feature(state, RS::kFeatureColor) || feature(state, RS::kFeatureVertexColors));
}

void ShaderTypeMega::onFeature5Changed(RenderState&) {}

void ShaderTypeMega::onTextureEnabledChanged(RenderState& state)
{
    // The feature being off and an empty diffuse slot are treated alike: bits that depend on the
    // diffuse texture are cleared, and so is the discrete-alpha draw flag.
    if (!feature(state, RS::kFeatureTexture) || !state.isTextureSet(0)) {
        state.setDrawFlag(RS::kDrawDiscreteAlpha, false);
        clear0(state, {6, 26, 27, 28, 31, 42, 49, 50, 52, 56});
        return;
    }
    const TextureIds* diffuse = state.getTexture(0);
    set0(state, 6, true);
    set0(state, 52, diffuse->discreteAlpha);
    state.setDrawFlag(RS::kDrawDiscreteAlpha, diffuse->discreteAlpha);
    // A cube map excludes the 2D options: mixes (26-28), specular sharing (31), separate ETC alpha
    // (42) and alpha-only (56). Bits 49 and 50 are cleared with them and then set afresh.
    if (diffuse->isCubeMap) {
        clear0(state, {26, 27, 28, 31, 49, 50, 56, 42});
        set0(state, 49, true);
        set0(state, 50, feature(state, RS::kFeatureCubeOffsetY));
        state.setTextureSlotDirect(RS::kAlphaTextureSlot, nullptr);
        return;
    }
    clear0(state, {31, 49, 50});
    // Has to be settled before the ETC test below, which reads bit 31.
    if (feature(state, RS::kFeatureSpecularMap))
        set0(state, 31, sameTexture(state, 3, 0));
    if (state.diffuseMixCount != 0) {
        // The field keeps two bits, so counts of 1-3 fit and a 4 would be stored as 0.
        ShaderFeatureKey::setField(state.keyPart.word0, 26, 2, state.diffuseMixCount);
        set0(state, 28, feature(state, RS::kFeatureMixTiling));
    } else {
        clear0(state, {26, 27, 28});
    }
    set0(state, 56, feature(state, RS::kFeatureAlphaOnlyTexture));
    // ETC1 has no alpha: such textures come with a separate alpha texture.
    const bool hasAlpha = diffuse->discreteAlpha;
    // The separate alpha texture is used only if ETC1 is supported and in use, the diffuse record
    // names one, and something reads the alpha: the alpha feature, a specular map shared with the
    // diffuse (bit 31) or discrete alpha. An alpha-only texture rules it out.
    const bool etcAlpha = textureFormatSupport.etc1 && etcTexturesInUse() && diffuse->alphaTextureId != 0 &&
                          !feature(state, RS::kFeatureAlphaOnlyTexture) &&
                          (feature(state, RS::kFeatureAlphaTexture) || state.keyPart.bit(31) || hasAlpha);
    set0(state, 42, etcAlpha);
    // The slot takes the diffuse record itself, which carries the alpha texture's id.
    state.setTextureSlotDirect(RS::kAlphaTextureSlot, etcAlpha ? diffuse : nullptr);
}

void ShaderTypeMega::onAlphaTextureChanged(RenderState& state)
{
    // Runs the whole texture handler because the ETC bit and the alpha slot depend on several
    // conditions together.
    onTextureEnabledChanged(state);
}

void ShaderTypeMega::onAlphaOnlyTextureChanged(RenderState& state)
{
    onTextureEnabledChanged(state);
}

void ShaderTypeMega::onDiffuseMixesChanged(RenderState& state)
{
    if (state.isTextureSet(0) && state.diffuseMixCount != 0) {
        ShaderFeatureKey::setField(state.keyPart.word0, 26, 2, state.diffuseMixCount);
        set0(state, 28, feature(state, RS::kFeatureMixTiling));
    } else {
        clear0(state, {26, 27, 28});
    }
}

void ShaderTypeMega::onNormalMapMixesChanged(RenderState& state)
{
    // An empty normal-map slot forces the count to 0, whatever the state asks for.
    const uint64_t count = state.isTextureSet(2) ? state.normalMapMixCount : 0;
    ShaderFeatureKey::setField(state.keyPart.word1, 6, 2, count);
}

void ShaderTypeMega::onNormalMapChanged(RenderState& state)
{
    if (feature(state, RS::kFeatureNormalMap) && state.isTextureSet(2)) {
        set0(state, 10, true);
        // Both branches keep bit 58 off in the stored key; getKey fills it in from the feature.
        set0(state, 58, false);
        ShaderFeatureKey::setField(state.keyPart.word1, 6, 2, state.normalMapMixCount);
    } else {
        clear0(state, {10, 58});
        ShaderFeatureKey::setField(state.keyPart.word1, 6, 2, 0);
    }
}

void ShaderTypeMega::onSpecularMapChanged(RenderState& state)
{
    // Bit 33 is written by onSpecularityChanged, so specularity must have been handled first or
    // the map is dropped.
    if (state.isTextureSet(3) && state.keyPart.bit(33)) {
        set0(state, 11, true);
        set0(state, 31, sameTexture(state, 0, 3));
    } else {
        clear0(state, {11, 31});
    }
}

void ShaderTypeMega::onSpecularityChanged(RenderState& state)
{
    if (feature(state, RS::kFeatureSpecularity) && feature(state, RS::kFeatureLighting) &&
        state.specularIntensity10 != 0) {
        // An intensity of 10 needs no extra bit, 15 sets bit 23, and 0 fails the test above and
        // turns specularity off.
        set0(state, 23, state.specularIntensity10 != 10);
        set0(state, 11, feature(state, RS::kFeatureSpecularMap));
        set0(state, 33, true);
        set0(state, 31, sameTexture(state, 3, 0));
    } else {
        clear0(state, {11, 23, 31, 33});
    }
    // A gloss map counts as used only with reflection or lit specularity, so it is judged again
    // after either changes.
    onGlossMapChanged(state);
}

void ShaderTypeMega::onSpecularIntensityChanged(RenderState& state)
{
    onSpecularityChanged(state);
}

void ShaderTypeMega::onReflectionMapChanged(RenderState& state)
{
    if (feature(state, RS::kFeatureReflectionMap) && state.isTextureSet(6)) {
        set0(state, 29, true);
        set0(state, 32, state.getTexture(6)->isCubeMap);
        // Without a graphics object the LOD bit stays off.
        set1(state, 5, graphics != nullptr && graphics->supportsShaderTextureLod != 0);
    } else {
        clear0(state, {29, 32});
        set1(state, 5, false);
    }
    onGlossMapChanged(state);
}

void ShaderTypeMega::onGlossMapChanged(RenderState& state)
{
    const bool used = feature(state, RS::kFeatureGlossMap) && state.isTextureSet(14) &&
                      (feature(state, RS::kFeatureReflectionMap) ||
                       (feature(state, RS::kFeatureLighting) && feature(state, RS::kFeatureSpecularity)));
    if (used) {
        set0(state, 30, true);
        // When the gloss and normal-map slots hold the same record, the gloss map is not a
        // separate one and bit 57 stays clear.
        set0(state, 57, state.getTexture(14) != state.getTexture(2));
        set0(state, 16, feature(state, RS::kFeatureGlossAdd));
        set0(state, 18, feature(state, RS::kFeatureGlossMultiply));
    } else {
        clear0(state, {16, 18, 30, 57});
    }
}

void ShaderTypeMega::onGlossAddChanged(RenderState& state)
{
    // Relies on bit 30 from onGlossMapChanged, so the mode is not set while no gloss map is in
    // use.
    set0(state, 16, state.keyPart.bit(30) && feature(state, RS::kFeatureGlossAdd));
}

void ShaderTypeMega::onGlossMultiplyChanged(RenderState& state)
{
    set0(state, 18, state.keyPart.bit(30) && feature(state, RS::kFeatureGlossMultiply));
}

void ShaderTypeMega::onLightMapChanged(RenderState& state)
{
    set0(state, 9, feature(state, RS::kFeatureLightMap) && state.isTextureSet(1));
}

void ShaderTypeMega::onColorChanged(RenderState& state)
{
    onVertexColorsChanged(state);
    set0(state, 7, false);
}

void ShaderTypeMega::onShadowReceivingChanged(RenderState& state)
{
    // Only the off case acts here. Switching shadows on adds no bits until onLightsChanged has
    // looked for a light that casts them.
    if (!feature(state, RS::kFeatureShadowReceiving))
        clear0(state, {34, 36, 37, 38, 39, 40, 45, 46});
}

void ShaderTypeMega::onFogChanged(RenderState& state)
{
    set0(state, 4, feature(state, RS::kFeatureFog));
}

void ShaderTypeMega::onSkipTransformChanged(RenderState& state, bool on)
{
    set0(state, 51, on);
}

void ShaderTypeMega::onBlackAndWhiteChanged(RenderState& state)
{
    set0(state, 41, feature(state, RS::kFeatureBlackAndWhite));
}

void ShaderTypeMega::onCubeOffsetYChanged(RenderState& state)
{
    // Bit 49 comes from onTextureEnabledChanged, so the offset applies only once a cube map is
    // known to be the diffuse texture.
    set0(state, 50, feature(state, RS::kFeatureCubeOffsetY) && state.keyPart.bit(49));
}

void ShaderTypeMega::onColorOverlayChanged(RenderState& state)
{
    // Only the low byte counts: 0x0102 leaves the overlay off, 0x0103 turns it on.
    set0(state, 55, feature(state, RS::kFeatureColorOverlay) && (state.colorOverlayValue & 0xFF) > 2);
}

void ShaderTypeMega::onUniformNormalChanged(RenderState& state)
{
    set0(state, 58, false);
}

void ShaderTypeMega::onLightsCleared(RenderState& state)
{
    state.keyPart.word0 &= ~(range(0, 3) | bits0({24, 34}) | range(36, 40) | range(43, 46));
}

void ShaderTypeMega::onLightsChanged(RenderState& state)
{
    // Works on a copy so that keyPart stays the base without lights; bits of an earlier set of
    // lights then cannot pile up.
    ShaderFeatureKey key = state.keyPart;
    int count = 0;
    bool anyReverse = false;
    bool anySpot = false;
    bool anyField = false;
    int shadowPosition = -1;
    // The first zero ends the list, so the slots have to be filled from the front; a light after a
    // gap would be ignored.
    for (int i = 0; i < RS::kLightSlotCount && state.lightSlots[i] != 0; ++i) {
        // Counted before the lookup, so an id with no light in the table still counts. Slots {7,
        // 9, 0} give 2.
        ++count;
        const ShaderLight* light = findShaderLight(state.lightSlots[i]);
        if (light == nullptr)
            continue;
        anyReverse = anyReverse || light->reverseDiffuse;
        anySpot = anySpot || light->lightType == 2;
        anyField = anyField || light->lightType == 3;
        if (light->castsShadows && shadowPosition < 0)
            shadowPosition = i;
    }
    ShaderFeatureKey::setField(key.word0, 0, 4, static_cast<uint64_t>(count));
    key.setBit(44, anyReverse);
    key.setBit(48, anyField);
    key.setBit(64 + 8, anySpot);

    bool pixelCasts = false;
    if (state.perPixelLight != 0) {
        key.setBit(43, true);
        const ShaderLight* pixel = findShaderLight(state.perPixelLight);
        key.setBit(24, pixel != nullptr && pixel->reverseDiffuse);
        if (pixel != nullptr && pixel->lightType == 3)
            key.setBit(64 + 10, true);
        if (pixel != nullptr && pixel->lightType == 2)
            key.setBit(64 + 9, true);
        pixelCasts = pixel != nullptr && pixel->castsShadows;
    } else {
        // Without a per-pixel light the specular bits go. Normal map and gloss stay only if
        // reflection (bit 29) still needs them.
        key.word0 &= ~bits0({11, 23, 31, 33});
        if (!state.keyPart.bit(29))
            key.word0 &= ~bits0({10, 30, 57});
    }

    if (feature(state, RS::kFeatureShadowReceiving) && (shadowPosition >= 0 || pixelCasts)) {
        if (shadowPosition >= 0) {
            key.setBit(46, true);
            // Has to follow the slot loop, because shadowPosition is an index into the order that
            // loop saw.
            state.moveLightToFront(shadowPosition);
        }
        // Mode 2 selects shadow maps; any other mode, or no graphics object, selects the
        // volumetric bit 45.
        if (graphics != nullptr && graphics->shadowMode == 2) {
            key.setBit(34, true);
            key.setBit(39, graphics->shadowMapBlur1 != 0);
            key.setBit(40, graphics->shadowMapBlur2 != 0);
            // Stores 1 when cascades are off, which writes the one-cascade define, and 0 when they
            // are on, which writes none.
            ShaderFeatureKey::setField(key.word0, 36, 3, graphics->cascadedShadowMaps == 0 ? 1 : 0);
        } else {
            key.setBit(45, true);
        }
    }
    // The cached program is dropped only when the key really differs, so reporting unchanged
    // lights again keeps it.
    if (key != state.lightKey) {
        state.lightKey = key;
        state.clearCachedProgram();
    }
}
