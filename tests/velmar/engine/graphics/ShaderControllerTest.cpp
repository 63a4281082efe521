/*
 * Checks how three shader controllers turn the settings of a RenderState into feature key bits.
 * The tests give the state a controller, call setters and read bits of keyPart, the stored key
 * that follows those setters. Tests about lights also call refreshLightKey, which derives lightKey
 * from the stored key and the listed lights, so that call has to come before lightKey is read. Bit
 * numbers count within word 0, and 64 is added to reach word 1.
 */
#include <gtest/gtest.h>

#include "velmar/engine/graphics/ShaderLight.h"
#include "velmar/engine/graphics/ShaderTypeDeferredLighting.h"
#include "velmar/engine/graphics/ShaderTypeFlat.h"
#include "velmar/engine/graphics/ShaderTypeMega.h"
#include "velmar/engine/graphics/TextureFormats.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/images/TextureContainers.h"
#include "velmar/io/images/TextureIds.h"

namespace {

constexpr uint64_t bit(int n)
{
    return 1ull << n;
}

using RS = RenderState;

// A render state driven by one of the controllers, with no base shader.
class Controllers : public ::testing::Test {
protected:
    void use(ShaderStateController* controller, ShaderFeatureKey extra = ShaderFeatureKey())
    {
        state.setShaderType(nullptr, controller, extra);
    }
    bool key0(int n) const { return state.keyPart.bit(n); }
    bool final0(int n) const { return state.lightKey.bit(n); }

    // The controllers are declared before the state that is given pointers to them, so they are
    // destroyed after it.
    ShaderTypeMega mega;
    ShaderTypeDeferredLighting deferred;
    ShaderTypeFlat flat;
    RenderState state;
    TextureIds diffuse{0, 11, false, false};
    TextureIds specular{0, 12, false, false};
    TextureIds normalMap{0, 13, false, false};
};

TEST_F(Controllers, LightingOffClearsTheLightingMaskButKeepsTheRest)
{
    // Kind 2 goes in through the extra key so that the test can see the kind bits survive when
    // lighting is cleared.
    use(&mega, ShaderFeatureKey::ofKind(2));
    state.setTexture(0, &diffuse);
    state.setTextureEnabled(true);
    state.setFogEnabled(true);
    state.setColor(0x336699FF);
    state.setCustomState1(true);
    state.setLightingEnabled(true);
    state.setSpecularityEnabled(true);
    state.addLight(3);
    state.setPixelLight(7);
    state.keyPart.word0 |= 5;  // a light count, as the lights would set it
    ASSERT_TRUE(key0(5));
    ASSERT_TRUE(key0(33));

    state.setLightingEnabled(false);
    // Masking leaves only lighting bits, so equality with an empty key shows that the count 5 in
    // bits 0 to 3, bit 5 and bit 33 have gone together.
    EXPECT_EQ(state.keyPart & ShaderTypeMega::kLightingMask, ShaderFeatureKey());
    EXPECT_EQ(state.keyPart.kind(), 2);
    EXPECT_TRUE(key0(6));   // texture
    EXPECT_TRUE(key0(4));   // fog
    EXPECT_TRUE(key0(8));   // colour
    EXPECT_TRUE(key0(12));  // custom state 1
    // Switching lighting off also empties the light list and drops the per-pixel light, so a
    // caller has to add lights again after switching it back on.
    EXPECT_EQ(state.lightSlots[0], 0);
    EXPECT_EQ(state.perPixelLight, 0);
}

TEST_F(Controllers, SpecularityNeedsLightingAndAnIntensity)
{
    use(&mega);
    state.setTexture(3, &specular);
    state.setSpecularMapEnabled(true);
    state.setSpecularityEnabled(true);
    EXPECT_FALSE(key0(33)) << "lighting is off";
    EXPECT_FALSE(key0(11));

    // The earlier specular calls were remembered although they set no bits. Enabling lighting
    // alone makes bits 33 and 11 appear, so the order of these setters does not matter.
    state.setLightingEnabled(true);
    EXPECT_TRUE(key0(33));
    EXPECT_TRUE(key0(11));
    EXPECT_FALSE(key0(23)) << "an intensity of 1.0 needs no intensity define";

    state.setSpecularIntensity(2.5f);
    EXPECT_TRUE(key0(23));
    state.setSpecularIntensity(0.0f);
    EXPECT_FALSE(key0(33));
    EXPECT_FALSE(key0(23));
}

TEST_F(Controllers, CubeMapDiffuseClearsMixesAndEtcAlpha)
{
    // Texture support is global, so it is saved here and put back at the end. Only EXPECT checks
    // lie between, so a failed check still reaches the restore.
    const TextureFormatSupport savedSupport = textureFormatSupport;
    const bool savedInUse = textureContainerPresent[kContainerEtc];
    textureFormatSupport.etc1 = true;
    textureContainerPresent[kContainerEtc] = true;

    TextureIds etc{21, 22, false, false};
    TextureIds cube{0, 23, false, true};
    use(&mega);
    state.setDiffuseMixes(2, true);
    state.setUseAlphaTexture(true);
    state.setTexture(0, &etc);
    state.setTextureEnabled(true);
    // The mix count is a two-bit field at bit 26 and its flag is bit 28. Reading three bits from
    // 26 further down therefore covers both at once.
    EXPECT_EQ(ShaderFeatureKey::field(state.keyPart.word0, 26, 2), 2u);
    EXPECT_TRUE(key0(28));
    EXPECT_TRUE(key0(42)) << "an ETC texture with its alpha texture";
    // The alpha slot holds the same TextureIds object as slot 0, not a separate texture.
    EXPECT_EQ(state.getTexture(RS::kAlphaTextureSlot), &etc);

    state.setTexture(0, &cube);
    EXPECT_EQ(ShaderFeatureKey::field(state.keyPart.word0, 26, 3), 0u);
    EXPECT_FALSE(key0(42));
    EXPECT_TRUE(key0(49));
    EXPECT_EQ(state.getTexture(RS::kAlphaTextureSlot), nullptr);

    textureFormatSupport = savedSupport;
    textureContainerPresent[kContainerEtc] = savedInUse;
}

TEST_F(Controllers, OverlayNeedsAnAlphaAboveTwo)
{
    use(&mega);
    // The low byte of the packed colour is the alpha. 0x02 is still too low and 0x03 is the first
    // value that sets the bit.
    state.setColorOverlay(true, 0x11223302);
    EXPECT_FALSE(key0(55));
    state.setColorOverlay(true, 0x11223303);
    EXPECT_TRUE(key0(55));
    state.setColorOverlay(false, 0x11223303);
    EXPECT_FALSE(key0(55));
}

TEST_F(Controllers, WithoutAPixelLightNormalAndGlossMapsNeedTheReflectionMap)
{
    TextureIds gloss{0, 31, false, false};
    TextureIds reflection{0, 32, false, false};
    use(&mega);
    state.setLightingEnabled(true);
    state.setTexture(2, &normalMap);
    state.setNormalMapEnabled(true);
    state.setTexture(14, &gloss);
    state.setGlossMapEnabled(true);
    state.setTexture(3, &specular);
    state.setSpecularityEnabled(true);
    ASSERT_TRUE(key0(10));
    ASSERT_TRUE(key0(30));

    // The refresh filters a copy: bits 10, 30 and 33 are dropped from lightKey while keyPart keeps
    // them, so they can return once their condition holds.
    state.refreshLightKey();
    EXPECT_FALSE(final0(10));
    EXPECT_FALSE(final0(30));
    EXPECT_FALSE(final0(33)) << "specularity needs the per-pixel light";
    EXPECT_TRUE(key0(10)) << "the stored key keeps them";

    state.setTexture(6, &reflection);
    state.setReflectionMapEnabled(true);
    state.refreshLightKey();
    EXPECT_TRUE(final0(29));
    EXPECT_TRUE(final0(10));
    EXPECT_TRUE(final0(30));

    state.setPixelLight(4);
    state.refreshLightKey();
    EXPECT_TRUE(final0(43));
}

TEST_F(Controllers, LightListSetsCountTypesAndPutsTheShadowCasterFirst)
{
    ShaderLight point;
    point.lightType = 1;
    ShaderLight spot;
    spot.lightType = 2;
    spot.reverseDiffuse = true;
    ShaderLight caster;
    caster.castsShadows = true;
    setShaderLight(2, &point);
    setShaderLight(5, &spot);
    setShaderLight(9, &caster);

    // Two states list the same three lights in different orders, to show that the key and the
    // first slot do not depend on the order of addLight calls.
    RenderState other;
    for (RenderState* s : {&state, &other}) {
        s->setShaderType(nullptr, &mega, ShaderFeatureKey());
        s->setLightingEnabled(true);
        s->setShadowReceiving(true);
    }
    for (uint8_t id : {9, 2, 5})
        state.addLight(id);
    // Light 9 comes second here, so this state shows the shadow caster being moved to the front.
    // The other state already adds it first.
    for (uint8_t id : {5, 9, 2})
        other.addLight(id);
    state.refreshLightKey();
    other.refreshLightKey();

    EXPECT_EQ(ShaderFeatureKey::field(state.lightKey.word0, 0, 4), 3u);
    EXPECT_TRUE(final0(44)) << "a reverse-diffuse light";
    EXPECT_TRUE(state.lightKey.bit(64 + 8)) << "a spot light";
    EXPECT_FALSE(final0(48));
    EXPECT_TRUE(final0(46)) << "a listed light casts shadows";
    EXPECT_TRUE(final0(45)) << "without shadow maps, volumetric shadows";
    EXPECT_EQ(state.lightSlots[0], 9);
    EXPECT_EQ(state.lightKey, other.lightKey);
    EXPECT_EQ(state.lightSlots[0], other.lightSlots[0]);
}

TEST_F(Controllers, GetKeySetsColourVertexColourAndUniformNormalFromTheFeatures)
{
    use(&mega);
    state.setColor(0x10203040);
    state.setUniformNormal(true);
    // getKey works out the key from the state and returns it. With a colour set and no vertex
    // colours it picks bit 7 and not bit 8.
    const ShaderFeatureKey key = mega.getKey(state);
    EXPECT_TRUE(key.bit(7));
    EXPECT_FALSE(key.bit(8));
    EXPECT_TRUE(key.bit(58));
    EXPECT_FALSE(key0(7)) << "the stored key itself is left alone";
}

TEST_F(Controllers, DeferredRebuildKeepsTheLightsAndNeverKeysThem)
{
    use(&mega);
    state.setLightingEnabled(true);
    state.addLight(3);
    use(&deferred);
    EXPECT_EQ(state.lightSlots[0], 3) << "its rebuild leaves the light list";
    state.refreshLightKey();
    // Word 0 with every bit set marks a light key that has not been computed, which is what the
    // refresh leaves under this controller.
    EXPECT_EQ(state.lightKey.word0, ~0ull) << "no light key is computed";
    EXPECT_EQ(ShaderFeatureKey::field(state.keyPart.word0, 0, 4), 0u);
    EXPECT_TRUE(key0(5));
}

TEST_F(Controllers, FlatControllerKeysOnlyColourFogAndTransform)
{
    // These setters run before any controller is set. The later call to use has to build the key
    // from the values stored here.
    state.setTexture(0, &diffuse);
    state.setTextureEnabled(true);
    state.setLightingEnabled(true);
    state.setFogEnabled(true);
    state.setSkipTransform(true);
    state.setColor(0x112233FF);
    // A non-zero name is planted so that the check below can tell clearing from a slot that was
    // empty all along.
    state.textureNames[3] = 99;
    use(&flat);
    EXPECT_FALSE(key0(6));
    EXPECT_FALSE(key0(5));
    EXPECT_TRUE(key0(4));
    EXPECT_TRUE(key0(51));
    EXPECT_TRUE(key0(8)) << "a colour shows as a varying colour";
    EXPECT_FALSE(key0(7));
    EXPECT_EQ(state.textureNames[3], 0u) << "nothing stays bound";

    // -1 is 0xFFFFFFFF, opaque white, which counts as no colour. Bit 8 then comes back only
    // through vertex colours.
    state.setColor(-1);
    EXPECT_FALSE(key0(8));
    state.setVertexColorsEnabled(true);
    EXPECT_TRUE(key0(8));
}

TEST_F(Controllers, ChangingOnlyTheExtraKeyRebuildsTheKey)
{
    use(&mega, ShaderFeatureKey(bit(21), 0));
    EXPECT_TRUE(key0(21));
    // Controller and base shader are the same as before, so a shortcut that compared only those
    // two would leave bit 21 set.
    use(&mega, ShaderFeatureKey(bit(22), 0));
    EXPECT_FALSE(key0(21));
    EXPECT_TRUE(key0(22));
}

}  // namespace
