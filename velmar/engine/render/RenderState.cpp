/*
 * Holds the drawing state of one render item and derives from it the shader program, the texture
 * names per unit and the flags that steer culling and queueing. Most setters return early on an
 * unchanged value, store the new one, drop the cached program and let the controller adjust the
 * key. getShaderProgram later turns that key into a variant of the base shader and resolves the
 * texture names that the variant samples. Changes that affect blending also run
 * updateTranslucency, which passes the result to the owning item's queue flags. Lights are
 * collected first and reach the controller only through refreshLightKey.
 */
#include "velmar/engine/render/RenderState.h"

#include <cstring>

#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/ShaderStateController.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureIds.h"

namespace {

// setFeatureBit applies this mask to the whole word, so only bits 0 to 39 can be stored; setting a
// higher bit has no effect.
constexpr uint64_t kFeatureWordMask = (1ull << 40) - 1;
constexpr int kDiscreteAlphaKeyBit = 52;

}  // namespace

// The result serves as a marker: isTextureSet compares addresses with it, so a slot holding this
// record counts as unset, just like a null slot.
const TextureIds* RenderState::emptyRecord()
{
    return &emptyTexture()->glIds;
}

RenderState::RenderState()
{
    clipX = clipY = 0;
    clipWidth = clipHeight = 0;
    color = -1;
    keyPart = ShaderFeatureKey();
    lightKey = ShaderFeatureKey::allOnes();
    customKeyCache = ShaderFeatureKey::allOnes();
    extraKey = ShaderFeatureKey();
    reset();
}

// Also drops the owner, controller and base shader, so these must be attached again before a
// program can be chosen.
void RenderState::reset()
{
    flags = 0;
    clipX = clipY = 0;
    clipWidth = clipHeight = 0;
    programId = 0;
    perPixelLight = 0;
    occluderTag = 0;
    // Tenths, as in setSpecularIntensity: 10 stands for an intensity of 1.0.
    specularIntensity10 = 10;
    lineWidth10 = 0;
    effectPercentage = 100;
    std::memset(textureNames, 0, sizeof textureNames);
    std::memset(lightSlots, 0, sizeof lightSlots);
    drawFlags = 0;
    colorOverlayValue = 0;
    diffuseMixCount = 0;
    normalMapMixCount = 0;
    color = -1;
    for (Vec2& pair : tiling)
        pair = Vec2{1.0f, 1.0f};
    features = 0;
    for (const TextureIds*& slot : textures)
        slot = nullptr;
    keyPart = ShaderFeatureKey();
    lightKey = ShaderFeatureKey::allOnes();
    owner = nullptr;
    controller = nullptr;
    cachedProgram = nullptr;
    baseShader = nullptr;
    // Read as signed bytes, all ones is -1 for each unit, the table of a program without samplers.
    // That agrees with the zeroed names, and a table that does sample something cannot match it,
    // so its names get resolved.
    cachedSamplerMap[0] = cachedSamplerMap[1] = ~0ull;
    shaderKind = 0;
    extraKey = ShaderFeatureKey();
    customKeyCache = ShaderFeatureKey::allOnes();
    customProgram = nullptr;
    allowAlphaBlending = false;
    forceBlending = false;
}

// Copies the look of the other state but not its place in the scene: owner, controller, base
// shader and extra key stay as they are here. The program caches are dropped because they belong
// to the old features, and keyPart stays empty until the controller builds it again, for example
// through refreshShaderKey.
void RenderState::copyFrom(const RenderState& other)
{
    flags = other.flags;
    std::memcpy(textureNames, other.textureNames, sizeof textureNames);
    std::memcpy(lightSlots, other.lightSlots, sizeof lightSlots);
    perPixelLight = other.perPixelLight;
    drawFlags = other.drawFlags;
    colorOverlayValue = other.colorOverlayValue;
    diffuseMixCount = other.diffuseMixCount;
    normalMapMixCount = other.normalMapMixCount;
    color = other.color;
    for (int i = 0; i < 5; ++i)
        tiling[i] = other.tiling[i];
    features = other.features;
    for (int i = 0; i < kTextureSlotCount; ++i)
        textures[i] = other.textures[i];
    // Material values that only the copied state knows: without them a
    // model's glossiness and blending never reach its draws.
    effectPercentage = other.effectPercentage;
    allowAlphaBlending = other.allowAlphaBlending;
    forceBlending = other.forceBlending;
    cachedProgram = nullptr;
    customProgram = nullptr;
    programId = 0;
    keyPart = ShaderFeatureKey();
    customKeyCache = ShaderFeatureKey::allOnes();
    cachedSamplerMap[0] = cachedSamplerMap[1] = 0;
}

// Changes the bit only. Telling the controller, dropping the cached program and updating derived
// flags are left to the caller.
void RenderState::setFeatureBit(int bit, bool on)
{
    const uint64_t mask = 1ull << bit;
    features = (on ? (features | mask) : (features & ~mask)) & kFeatureWordMask;
}

bool RenderState::isTextureSet(int slot) const
{
    const TextureIds* record = getTexture(slot);
    return record != nullptr && record != emptyRecord();
}

// Stores the pointer and nothing else: resolved names, shader key and translucency keep their old
// values, unlike with setTexture. A slot out of range is ignored.
void RenderState::setTextureSlotDirect(int slot, const TextureIds* record)
{
    if (slot >= 0 && slot < kTextureSlotCount)
        textures[slot] = record;
}

// ---------------------------------------------------------------------------
// Shader selection

void RenderState::setShaderType(Shader* base, ShaderStateController* newController, ShaderFeatureKey extra)
{
    if (base == baseShader && newController == controller && extra == extraKey)
        return;
    cachedProgram = nullptr;
    customProgram = nullptr;
    programId = 0;
    keyPart = ShaderFeatureKey();
    lightKey = ShaderFeatureKey::allOnes();
    customKeyCache = ShaderFeatureKey::allOnes();
    // The kind must be known before recomputePerPixelBit reads it, and both must be in place
    // before the controller rebuilds the key from this state.
    if (base != baseShader) {
        baseShader = base;
        shaderKind = base != nullptr ? base->getKey().kind() : 0;
        cachedSamplerMap[0] = cachedSamplerMap[1] = ~0ull;
        recomputePerPixelBit();
    }
    extraKey = extra;
    controller = newController;
    if (controller != nullptr)
        controller->rebuildKey(*this);
}

// Rebuilds the key from the current state and forces the next getShaderProgram to choose again.
// Without a controller the key is empty, so only the light key or the extra key can still ask for
// a variant.
void RenderState::refreshShaderKey()
{
    cachedProgram = nullptr;
    if (controller != nullptr)
        controller->rebuildKey(*this);
    else
        keyPart = ShaderFeatureKey();
}

// Returns true when this call chose a program, and false when one was already cached or there is
// no base shader. False therefore does not mean that no program is available.
bool RenderState::getShaderProgram()
{
    if (cachedProgram != nullptr || baseShader == nullptr)
        return false;
    // An all-ones word 0 marks the light key as unset, as reset and setShaderType leave it, and
    // keyPart is used instead. A light key that is set replaces keyPart rather than being merged
    // with it.
    ShaderFeatureKey key = lightKey.word0 != ~0ull ? lightKey : keyPart;
    // The extra key adds only the feature bits of its word 0, so its other bits there cannot alter
    // the key, while its word 1 is merged whole.
    key = key | ShaderFeatureKey(extraKey.word0 & ShaderFeatureKey::kFeatureMask0, extraKey.word1);
    Shader* program = key.hasFeatures() ? baseShader->getVariant(key) : baseShader;
    cachedProgram = program;
    // The capacity belongs to the chosen variant, so the flag is worked out again with each
    // program. An item with exactly the capacity still fits; one vertex more sets the flag.
    // Without an owner the flag is cleared.
    const bool tooLarge = owner != nullptr && owner->vertexCount > program->getBatchVertexCapacity();
    flags = tooLarge ? (flags | kTooLargeToBatch) : (flags & ~kTooLargeToBatch);
    programId = static_cast<uint16_t>(program->getRegistryIndex());

    // Indexed by texture unit; an entry is the texture slot that the unit samples, or -1 for none.
    const int8_t* table = program->getTextureSlotsOfUnits();
    bool anySampler = false;
    for (int unit = 0; unit < kUnitCount; ++unit)
        anySampler = anySampler || table[unit] != -1;
    // Zeroing the names removes those left by the previous program, which would otherwise stay in
    // a state that samples nothing.
    if (!anySampler) {
        std::memset(textureNames, 0, sizeof textureNames);
        cachedSamplerMap[0] = cachedSamplerMap[1] = ~0ull;
        return true;
    }
    // With the same table the names resolved earlier still hold, because setTexture resets the
    // stored map whenever it changes a slot. Variants that sample the same slots thus skip the
    // lookup.
    if (std::memcmp(table, cachedSamplerMap, sizeof cachedSamplerMap) == 0)
        return true;
    std::memcpy(cachedSamplerMap, table, sizeof cachedSamplerMap);
    resolveAllUnits(table);
    return true;
}

// An unset slot gives 0. The cube map test comes first, so a cube map in the alpha slot yields its
// tagged textureId and not alphaTextureId.
uint32_t RenderState::resolvedName(int slot) const
{
    if (!isTextureSet(slot))
        return 0;
    const TextureIds* record = textures[slot];
    if (record->isCubeMap)
        return record->textureId | kCubeMapNameBit;
    if (slot == kAlphaTextureSlot)
        return record->alphaTextureId;
    return record->textureId;
}

// With table entries 0, 2, -1, unit 0 gets the name of slot 0, unit 1 that of slot 2, and unit 2
// gets 0.
void RenderState::resolveAllUnits(const int8_t* table)
{
    for (int unit = 0; unit < kUnitCount; ++unit)
        textureNames[unit] = table[unit] < 0 ? 0 : resolvedName(table[unit]);
}

// Updates the names in place after one slot changed. Without a cached program there is no table to
// go by, and getShaderProgram resolves the units later. The loop does not stop at the first match
// because several units may sample the same slot.
void RenderState::resolveTextureUnit(int slot)
{
    if (cachedProgram == nullptr)
        return;
    const int8_t* table = cachedProgram->getTextureSlotsOfUnits();
    for (int unit = 0; unit < kUnitCount; ++unit) {
        if (table[unit] == slot)
            textureNames[unit] = resolvedName(slot);
    }
}

// Finds a variant from the controller's getKey alone, leaving out the light key and extra key. It
// has its own cache and does not touch cachedProgram, programId or the texture names.
Shader* RenderState::getCustomShaderProgram()
{
    if (controller == nullptr || baseShader == nullptr)
        return nullptr;
    const ShaderFeatureKey key = controller->getKey(*this);
    // The key alone is not enough: the all-ones value also stands for an empty cache, so the
    // pointer has to be checked as well.
    if (key == customKeyCache && customProgram != nullptr)
        return customProgram;
    customKeyCache = key;
    customProgram = baseShader->getVariant(key);
    return customProgram;
}

// ---------------------------------------------------------------------------
// Setters

void RenderState::changeFeature(int bit, bool on, void (ShaderStateController::*notify)(RenderState&))
{
    if (hasFeature(bit) == on)
        return;
    // The bit is stored before the callback, which is handed this state and must find the new
    // value in it.
    setFeatureBit(bit, on);
    if (controller != nullptr) {
        cachedProgram = nullptr;
        if (notify != nullptr)
            (controller->*notify)(*this);
    }
}

// The force bit wins over everything, then a non-zero shader kind rules per-pixel out. For kind 0
// a normal or reflection map is enough, whereas a specular map counts only with specularity on.
// The result is written without a call to the controller.
void RenderState::recomputePerPixelBit()
{
    bool perPixel;
    if (hasFeature(kFeatureForcePerPixel))
        perPixel = true;
    else if (shaderKind != 0)
        perPixel = false;
    else if (hasFeature(kFeatureNormalMap) || hasFeature(kFeatureReflectionMap))
        perPixel = true;
    else
        perPixel = hasFeature(kFeatureSpecularMap) && hasFeature(kFeatureSpecularity);
    setFeatureBit(kFeaturePerPixel, perPixel);
}

// The unconditional feature wins; the other one culls only while the state is neither translucent
// nor has the discrete alpha bit in its key. It reads kDrawTranslucent, so updateTranslucency
// stores that flag before calling here.
void RenderState::recomputeCullBack()
{
    bool cull;
    if (hasFeature(kFeatureCullBackFaces))
        cull = true;
    else
        cull = hasFeature(kFeatureCullBackFacesWhenOpaque) && !hasDrawFlag(kDrawTranslucent) &&
               !keyPart.bit(kDiscreteAlphaKeyBit);
    setDrawFlag(kDrawCullBack, cull);
}

void RenderState::setTextureEnabled(bool on)
{
    if (hasFeature(kFeatureTexture) == on)
        return;
    changeFeature(kFeatureTexture, on, &ShaderStateController::onTextureEnabledChanged);
    if (owner != nullptr)
        updateTranslucency();
    updateDiscreteAlphaQueueFlag();
}

void RenderState::setVertexColorsEnabled(bool on)
{
    if (hasFeature(kFeatureVertexColors) == on)
        return;
    changeFeature(kFeatureVertexColors, on, &ShaderStateController::onVertexColorsChanged);
    if (owner != nullptr)
        updateTranslucency();
}

// Has an effect on translucency only while vertex colours are enabled too, since
// updateTranslucency requires both bits.
void RenderState::setVertexColorAlpha(bool on)
{
    if (hasFeature(kFeatureVertexColorAlpha) == on)
        return;
    changeFeature(kFeatureVertexColorAlpha, on, &ShaderStateController::onFeature5Changed);
    if (owner != nullptr)
        updateTranslucency();
}

void RenderState::setLightMapEnabled(bool on)
{
    changeFeature(kFeatureLightMap, on, &ShaderStateController::onLightMapChanged);
}

void RenderState::setNormalMapEnabled(bool on)
{
    if (hasFeature(kFeatureNormalMap) == on)
        return;
    changeFeature(kFeatureNormalMap, on, &ShaderStateController::onNormalMapChanged);
    recomputePerPixelBit();
}

void RenderState::setSpecularMapEnabled(bool on)
{
    if (hasFeature(kFeatureSpecularMap) == on)
        return;
    changeFeature(kFeatureSpecularMap, on, &ShaderStateController::onSpecularMapChanged);
    recomputePerPixelBit();
}

void RenderState::setGlossMapEnabled(bool on)
{
    changeFeature(kFeatureGlossMap, on, &ShaderStateController::onGlossMapChanged);
}

void RenderState::setReflectionMapEnabled(bool on)
{
    if (hasFeature(kFeatureReflectionMap) == on)
        return;
    changeFeature(kFeatureReflectionMap, on, &ShaderStateController::onReflectionMapChanged);
    recomputePerPixelBit();
}

void RenderState::setSpecularityEnabled(bool on)
{
    if (hasFeature(kFeatureSpecularity) == on)
        return;
    changeFeature(kFeatureSpecularity, on, &ShaderStateController::onSpecularityChanged);
    recomputePerPixelBit();
}

// Lights already in the slots stay there when lighting goes off; addLight merely refuses new ones
// until it is on again.
void RenderState::setLightingEnabled(bool on)
{
    if (hasFeature(kFeatureLighting) == on)
        return;
    changeFeature(kFeatureLighting, on, &ShaderStateController::onLightingChanged);
    updateUnlitQueueFlag();
}

void RenderState::setFogEnabled(bool on)
{
    changeFeature(kFeatureFog, on, &ShaderStateController::onFogChanged);
}

void RenderState::setUseAlphaTexture(bool on)
{
    if (hasFeature(kFeatureAlphaTexture) == on)
        return;
    changeFeature(kFeatureAlphaTexture, on, &ShaderStateController::onAlphaTextureChanged);
    if (owner != nullptr)
        updateTranslucency();
}

void RenderState::setTextureIsAlphaOnly(bool on)
{
    if (hasFeature(kFeatureAlphaOnlyTexture) == on)
        return;
    changeFeature(kFeatureAlphaOnlyTexture, on, &ShaderStateController::onAlphaOnlyTextureChanged);
    if (owner != nullptr)
        updateTranslucency();
}

// Written out instead of using changeFeature because this callback also takes the new value, which
// the shared callback type has no room for.
void RenderState::setSkipTransform(bool on)
{
    if (hasFeature(kFeatureSkipTransform) == on)
        return;
    setFeatureBit(kFeatureSkipTransform, on);
    if (controller != nullptr) {
        cachedProgram = nullptr;
        controller->onSkipTransformChanged(*this, on);
    }
}

void RenderState::setShadowReceiving(bool on)
{
    changeFeature(kFeatureShadowReceiving, on, &ShaderStateController::onShadowReceivingChanged);
}

void RenderState::setCubeOffsetY(bool on)
{
    changeFeature(kFeatureCubeOffsetY, on, &ShaderStateController::onCubeOffsetYChanged);
}

void RenderState::setGlossAdd(bool on)
{
    changeFeature(kFeatureGlossAdd, on, &ShaderStateController::onGlossAddChanged);
}

void RenderState::setGlossMultiply(bool on)
{
    changeFeature(kFeatureGlossMultiply, on, &ShaderStateController::onGlossMultiplyChanged);
}

void RenderState::setUniformNormal(bool on)
{
    changeFeature(kFeatureUniformNormal, on, &ShaderStateController::onUniformNormalChanged);
}

void RenderState::setCustomState1(bool on)
{
    changeFeature(kFeatureCustomState1, on, &ShaderStateController::onCustomState1Changed);
}

// Culling is a draw flag and not part of the program choice, so the cached program is kept and the
// controller is not told.
void RenderState::setCullBackFaces(bool on)
{
    if (hasFeature(kFeatureCullBackFaces) == on)
        return;
    setFeatureBit(kFeatureCullBackFaces, on);
    recomputeCullBack();
}

void RenderState::setCullBackFacesWhenOpaque(bool on)
{
    if (hasFeature(kFeatureCullBackFacesWhenOpaque) == on)
        return;
    setFeatureBit(kFeatureCullBackFacesWhenOpaque, on);
    recomputeCullBack();
}

void RenderState::setColor(int32_t rgba)
{
    if (rgba == color)
        return;
    color = rgba;
    // -1 is all bits set, white with full alpha, and counts as no colour, so the feature is off
    // for it.
    setFeatureBit(kFeatureColor, rgba != -1);
    if (controller != nullptr) {
        cachedProgram = nullptr;
        controller->onColorChanged(*this);
    }
    if (owner != nullptr)
        updateTranslucency();
}

void RenderState::setColorOverlay(bool on, int32_t value)
{
    // Switching off stores 0 whatever value is passed, so a call with (false, 5) on a state whose
    // overlay is already off with 0 changes nothing.
    const int32_t stored = on ? value : 0;
    if (hasFeature(kFeatureColorOverlay) == on && colorOverlayValue == stored)
        return;
    colorOverlayValue = stored;
    setFeatureBit(kFeatureColorOverlay, on);
    if (controller != nullptr) {
        cachedProgram = nullptr;
        controller->onColorOverlayChanged(*this);
    }
}

void RenderState::setDiffuseMixes(uint8_t count, bool varyingTiling)
{
    if (count == diffuseMixCount && hasFeature(kFeatureMixTiling) == varyingTiling)
        return;
    diffuseMixCount = count;
    setFeatureBit(kFeatureMixTiling, varyingTiling);
    if (controller != nullptr) {
        cachedProgram = nullptr;
        controller->onDiffuseMixesChanged(*this);
    }
}

void RenderState::setNormalMapMixes(uint8_t count)
{
    if (count == normalMapMixCount)
        return;
    normalMapMixCount = count;
    if (controller != nullptr) {
        cachedProgram = nullptr;
        controller->onNormalMapMixesChanged(*this);
    }
}

// The fraction beyond tenths is cut off: 1.27 becomes 12.7 and is stored as 12. Values that land
// in the same tenth count as unchanged and keep the program.
void RenderState::setSpecularIntensity(float intensity)
{
    // The byte holds tenths from 0 to 25.5.
    float tenths = intensity * 10.0f;
    // Written as a negated comparison so that NaN ends up as 0 too. Both limits must be applied
    // before the cast, as converting a float outside the byte's range is undefined.
    if (!(tenths >= 0.0f))
        tenths = 0.0f;
    if (tenths > 255.0f)
        tenths = 255.0f;
    const uint8_t value = static_cast<uint8_t>(tenths);
    if (value == specularIntensity10)
        return;
    specularIntensity10 = value;
    if (controller != nullptr) {
        cachedProgram = nullptr;
        controller->onSpecularIntensityChanged(*this);
    }
}

void RenderState::setDrawAsLines(bool on)
{
    setDrawFlag(kDrawLines, on);
}

// Matters only for a texture with alpha in slot 0, so the program stays cached and only
// translucency is worked out again.
void RenderState::setAllowAlphaBlending(bool on)
{
    if (allowAlphaBlending == on)
        return;
    allowAlphaBlending = on;
    if (owner != nullptr)
        updateTranslucency();
}

void RenderState::setForceBlending(bool on)
{
    if (forceBlending == on)
        return;
    forceBlending = on;
    if (owner != nullptr)
        updateTranslucency();
}

void RenderState::setTexture(int slot, const TextureIds* record)
{
    if (slot < 0 || slot >= kTextureSlotCount || textures[slot] == record)
        return;
    // Makes the next getShaderProgram resolve all units, even if the new program has the same
    // table as the last one.
    cachedSamplerMap[0] = cachedSamplerMap[1] = ~0ull;
    textures[slot] = record;
    // The cached program may survive this call, and getShaderProgram then returns early, so the
    // name has to be replaced here.
    if (cachedProgram != nullptr)
        resolveTextureUnit(slot);
    if (controller != nullptr) {
        // Swapping one texture for another often leaves the key alone. Comparing before and after
        // keeps the program in that case and drops it only when the callback really changed the
        // key.
        const ShaderFeatureKey before = keyPart;
        switch (slot) {
        case 0:
            controller->onDiffuseTextureChanged(*this);
            break;
        case 1:
            controller->onLightMapTextureChanged(*this);
            break;
        case 2:
            controller->onNormalMapTextureChanged(*this);
            break;
        case 3:
            controller->onSpecularTextureChanged(*this);
            break;
        case 4:
            controller->onShadowMapTextureChanged(*this);
            break;
        case 6:
            controller->onReflectionTextureChanged(*this);
            break;
        case 11:
            controller->onMixMaskTextureChanged(*this);
            break;
        case 13:
            controller->onShadowTextureChanged(*this);
            break;
        case 14:
            controller->onGlossTextureChanged(*this);
            break;
        default:
            break;
        }
        if (keyPart != before)
            cachedProgram = nullptr;
    }
    // Slot 0 is the one whose alpha decides translucency. This runs without an owner as well, so
    // that the draw flag is right; the queue flags are skipped then.
    if (slot == 0) {
        updateTranslucency();
        updateDiscreteAlphaQueueFlag();
    }
}

// ---------------------------------------------------------------------------
// Derived flags

void RenderState::updateTranslucency()
{
    const bool vertexAlpha = hasFeature(kFeatureVertexColors) && hasFeature(kFeatureVertexColorAlpha);
    const bool colourAlpha = hasFeature(kFeatureColor) && (color & 0xFF) != 0xFF;
    const bool textureAlpha =
        hasFeature(kFeatureTexture) && isTextureSet(0) &&
        (hasFeature(kFeatureAlphaTexture) || hasFeature(kFeatureAlphaOnlyTexture) || allowAlphaBlending) &&
        !textures[0]->discreteAlpha;
    const bool translucent = forceBlending || vertexAlpha || colourAlpha || textureAlpha;
    // Culling and the owner's queue flag are touched only when the result flips.
    if (translucent == hasDrawFlag(kDrawTranslucent))
        return;
    setDrawFlag(kDrawTranslucent, translucent);
    recomputeCullBack();
    if (owner != nullptr) {
        if (translucent)
            owner->setQueueFlags(RenderData::kQueueTranslucent);
        else
            owner->clearQueueFlags(RenderData::kQueueTranslucent);
    }
}

// For a texture in slot 0 with discrete alpha this sets the queue flag that goes with the case
// updateTranslucency leaves out. Without an owner there is nothing to update.
void RenderState::updateDiscreteAlphaQueueFlag()
{
    if (owner == nullptr)
        return;
    const bool discrete = hasFeature(kFeatureTexture) && isTextureSet(0) && textures[0]->discreteAlpha;
    if (discrete)
        owner->setQueueFlags(RenderData::kQueueDiscreteAlpha);
    else
        owner->clearQueueFlags(RenderData::kQueueDiscreteAlpha);
}

void RenderState::updateUnlitQueueFlag()
{
    if (owner == nullptr)
        return;
    if (hasFeature(kFeatureLighting))
        owner->clearQueueFlags(RenderData::kQueueUnlit);
    else
        owner->setQueueFlags(RenderData::kQueueUnlit);
}

// ---------------------------------------------------------------------------
// Lights

void RenderState::clearLights()
{
    std::memset(lightSlots, 0, sizeof lightSlots);
    perPixelLight = 0;
    if (controller != nullptr)
        controller->onLightsCleared(*this);
}

// Keeps the ids ascending, with 0 marking a free slot, so the same distinct lights give the same
// slots in whatever order they are added. Adding 5 to 3, 7, 0 gives 3, 5, 7. When the slots are
// full, an id above all of them is dropped. The controller is not told here.
void RenderState::addLight(uint8_t lightId)
{
    if (!hasFeature(kFeatureLighting) || lightId == 0)
        return;
    int slot = 0;
    while (slot < kLightSlotCount && lightSlots[slot] != 0 && lightSlots[slot] < lightId)
        ++slot;
    if (slot == kLightSlotCount)
        return;
    // Shifts from the end so that no entry is overwritten before it is moved. With full slots the
    // last and highest id falls out.
    if (lightSlots[slot] != 0) {
        for (int i = kLightSlotCount - 1; i > slot; --i)
            lightSlots[i] = lightSlots[i - 1];
    }
    lightSlots[slot] = lightId;
}

void RenderState::setPixelLight(uint8_t lightId)
{
    perPixelLight = lightId;
}

// Moves one light to slot 0 and shifts those before it back by one: with n = 2, slots 3, 5, 7
// become 7, 3, 5. This breaks the ascending order that the search in addLight relies on, so it
// belongs after the last addLight. For n = 0 or out of range nothing happens.
void RenderState::moveLightToFront(int n)
{
    if (n <= 0 || n >= kLightSlotCount)
        return;
    const uint8_t moved = lightSlots[n];
    for (int i = n; i > 0; --i)
        lightSlots[i] = lightSlots[i - 1];
    lightSlots[0] = moved;
}

// Call this once the slots are final, since addLight, setPixelLight and moveLightToFront change
// them without telling the controller.
void RenderState::refreshLightKey()
{
    if (controller != nullptr)
        controller->onLightsChanged(*this);
}
