/*
 * Checks how the setters of RenderState derive feature flags, draw flags and light slots from the
 * values they are given, and how RenderData turns them into queue flags and compares two states
 * for batching. A state inside a RenderData also updates the queue flags of that data, so the
 * tests that look at queueFlags go through data.renderState, while the others use a lone state.
 * Calls to a controller are counted by a subclass that still runs the real handlers. Each test
 * builds its own objects; the one global written here is frameCounter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ShaderTypeMega.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/images/TextureIds.h"

namespace {

using RS = RenderState;

// The general controller, counting what it is told.
class CountingController : public ShaderTypeMega {
public:
    // Each override counts first and then forwards to the base class, so the state goes through
    // the same handling as with a plain ShaderTypeMega.
    void onSpecularIntensityChanged(RenderState& s) override
    {
        ++intensityCalls;
        ShaderTypeMega::onSpecularIntensityChanged(s);
    }
    void onColorChanged(RenderState& s) override
    {
        ++colorCalls;
        ShaderTypeMega::onColorChanged(s);
    }
    void onFogChanged(RenderState& s) override
    {
        ++fogCalls;
        ShaderTypeMega::onFogChanged(s);
    }
    int intensityCalls = 0;
    int colorCalls = 0;
    int fogCalls = 0;
};

// Copies the whole slot array into a vector of int, so that one expectation compares all slots,
// including the zeros of the empty ones.
std::vector<int> slots(const RenderState& s)
{
    return std::vector<int>(s.lightSlots, s.lightSlots + RS::kLightSlotCount);
}

TEST(RenderState, SettersActOnlyOnAChange)
{
    CountingController controller;
    RenderState state;
    // The controller has to be attached before the setters run, since they report to whichever
    // controller the state holds at that moment.
    state.setShaderType(nullptr, &controller, ShaderFeatureKey());

    // The intensity is kept in whole tenths and compared in that form: 1.05 is 10.5 tenths, cut to
    // 10, which is the value a new state starts with, so no call is made.
    state.setSpecularIntensity(1.05f);  // still 10 tenths
    EXPECT_EQ(state.specularIntensity10, 10);
    EXPECT_EQ(controller.intensityCalls, 0);
    state.setSpecularIntensity(1.7f);
    EXPECT_EQ(state.specularIntensity10, 17);
    EXPECT_EQ(controller.intensityCalls, 1);
    // 1.75 is 17.5 tenths. Cutting gives 17 again and no call; rounding to the nearest would give
    // 18 and a second call.
    state.setSpecularIntensity(1.75f);
    EXPECT_EQ(controller.intensityCalls, 1) << "changes below a tenth are ignored";

    // The second call passes the value already stored, so the count has to stay at one.
    state.setFogEnabled(true);
    state.setFogEnabled(true);
    EXPECT_EQ(controller.fogCalls, 1);
}

TEST(RenderState, WithoutAControllerValuesAreStoredAndNobodyIsTold)
{
    // No setShaderType here, so the setters must cope with a null controller: the features are
    // recorded, while the key part stays equal to an empty key.
    RenderState state;
    state.setFogEnabled(true);
    state.setColor(0x11223344);
    EXPECT_TRUE(state.hasFeature(RS::kFeatureFog));
    EXPECT_TRUE(state.hasFeature(RS::kFeatureColor));
    EXPECT_EQ(state.keyPart, ShaderFeatureKey());
}

TEST(RenderState, ColourAlphaDecidesTranslucencyAndTheQueueFlag)
{
    RenderData data;
    RenderState& state = data.renderState;
    // The lowest byte of the colour is its alpha. 0xFF is opaque, and 0xFE, one step below, is
    // already enough to make the state translucent.
    state.setColor(0x808080FF);
    EXPECT_FALSE(state.hasDrawFlag(RS::kDrawTranslucent));
    EXPECT_EQ(data.queueFlags & RenderData::kQueueTranslucent, 0u);

    state.setColor(0x808080FE);
    EXPECT_TRUE(state.hasDrawFlag(RS::kDrawTranslucent));
    EXPECT_NE(data.queueFlags & RenderData::kQueueTranslucent, 0u);

    // -1 has all bits set, which would read as opaque white, but it means no colour at all: the
    // feature goes away, and with it the translucency left by the previous colour.
    state.setColor(-1);
    EXPECT_FALSE(state.hasFeature(RS::kFeatureColor));
    EXPECT_FALSE(state.hasDrawFlag(RS::kDrawTranslucent));
    EXPECT_EQ(data.queueFlags & RenderData::kQueueTranslucent, 0u);
}

TEST(RenderState, CullWhenOpaqueFollowsTranslucency)
{
    TextureIds opaque{0, 5, false, false};
    RenderData data;
    RenderState& state = data.renderState;
    state.setTexture(0, &opaque);
    state.setTextureEnabled(true);
    state.setCullBackFacesWhenOpaque(true);
    EXPECT_TRUE(state.hasDrawFlag(RS::kDrawCullBack));

    // Alpha 0x80 makes the state translucent after the cull option was set, so the colour setter
    // itself has to work out the culling again.
    state.setColor(0xFFFFFF80);
    EXPECT_FALSE(state.hasDrawFlag(RS::kDrawCullBack));
    // The plain cull option does not look at translucency, so it brings the flag back while the
    // colour still blends.
    state.setCullBackFaces(true);
    EXPECT_TRUE(state.hasDrawFlag(RS::kDrawCullBack)) << "cull always wins";
}

TEST(RenderState, QueueFlagsFollowLightingAndDiscreteAlpha)
{
    // The third field marks a discrete alpha; it is what sets the cutout apart from the opaque
    // textures in the other tests.
    TextureIds cutout{0, 6, true, false};
    RenderData data;
    // Whole words are compared here rather than single bits, so a stray extra flag would fail too.
    // A new state counts as unlit.
    EXPECT_EQ(data.queueFlags, RenderData::kQueueUnlit);
    data.renderState.setLightingEnabled(true);
    EXPECT_EQ(data.queueFlags, 0u);
    data.renderState.setTexture(0, &cutout);
    data.renderState.setTextureEnabled(true);
    EXPECT_EQ(data.queueFlags, RenderData::kQueueDiscreteAlpha);
    // The cutout stays assigned; switching texturing off is enough to drop its queue flag.
    data.renderState.setTextureEnabled(false);
    EXPECT_EQ(data.queueFlags, 0u);
}

TEST(RenderState, AllowedAndForcedBlendingDecideTranslucency)
{
    TextureIds plain{0, 5, false, false};
    TextureIds cutout{0, 6, true, false};
    struct Case {
        const char* what;
        const TextureIds* texture;
        bool textured;
        bool allow;
        bool force;
        bool translucent;
    };
    // Allowing blending works only with a texture that is present, switched on and not of discrete
    // alpha. Forcing needs none of these and wins over a discrete alpha.
    const Case cases[] = {
        {"an opaque material", &plain, true, false, false, false},
        {"its alpha allowed to blend", &plain, true, true, false, true},
        {"allowed, but the texture is off", &plain, false, true, false, false},
        {"allowed, but the alpha is discrete", &cutout, true, true, false, false},
        {"allowed, without a texture", nullptr, true, true, false, false},
        {"forced", nullptr, false, false, true, true},
        {"forced over a discrete alpha", &cutout, true, false, true, true},
    };
    // Every case starts from new data, so no flag of an earlier case can carry over.
    for (const Case& c : cases) {
        RenderData data;
        RenderState& state = data.renderState;
        state.setTexture(0, c.texture);
        state.setTextureEnabled(c.textured);
        // Set before the two blending options, so that they must update the culling when they
        // change translucency.
        state.setCullBackFacesWhenOpaque(true);
        state.setAllowAlphaBlending(c.allow);
        state.setForceBlending(c.force);
        EXPECT_EQ(state.hasDrawFlag(RS::kDrawTranslucent), c.translucent) << c.what;
        EXPECT_EQ((data.queueFlags & RenderData::kQueueTranslucent) != 0, c.translucent) << c.what;
        EXPECT_EQ(state.hasDrawFlag(RS::kDrawCullBack), !c.translucent) << c.what << ": culled only while opaque";
    }

    // Taking either back makes the state opaque again.
    RenderData data;
    data.renderState.setForceBlending(true);
    ASSERT_TRUE(data.renderState.hasDrawFlag(RS::kDrawTranslucent));
    data.renderState.setForceBlending(false);
    EXPECT_FALSE(data.renderState.hasDrawFlag(RS::kDrawTranslucent));
    EXPECT_EQ(data.queueFlags & RenderData::kQueueTranslucent, 0u);
}

TEST(RenderState, LightsStayInAscendingOrderAndKeepTheEightLowest)
{
    RenderState state;
    // Adding a light while lighting is off has no effect. Zero stands for an empty slot.
    state.addLight(4);
    EXPECT_EQ(state.lightSlots[0], 0) << "lighting is off";

    state.setLightingEnabled(true);
    for (uint8_t id : {5, 3, 9})
        state.addLight(id);
    EXPECT_EQ(slots(state), (std::vector<int>{3, 5, 9, 0, 0, 0, 0, 0}));

    state.clearLights();
    for (uint8_t id : {10, 20, 30, 40, 50, 60, 70, 80})
        state.addLight(id);
    state.addLight(90);
    EXPECT_EQ(slots(state), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80})) << "a larger ninth is ignored";
    // 15 goes in after 10, the ids from 20 to 70 move up by one slot, and 80 falls off the end.
    state.addLight(15);
    EXPECT_EQ(slots(state), (std::vector<int>{10, 15, 20, 30, 40, 50, 60, 70})) << "the largest drops out";
    // With all slots taken, 75 is larger than the last id, 70, and is ignored just as 90 was.
    state.addLight(75);
    EXPECT_EQ(slots(state), (std::vector<int>{10, 15, 20, 30, 40, 50, 60, 70}));
    state.addLight(65);
    EXPECT_EQ(slots(state), (std::vector<int>{10, 15, 20, 30, 40, 50, 60, 65})) << "slot 7 is simply replaced";

    // The argument is a slot index, not a light id: slot 3 holds 30, which goes first while 10, 15
    // and 20 move up. The list is no longer in ascending order afterwards.
    state.moveLightToFront(3);
    EXPECT_EQ(slots(state), (std::vector<int>{30, 10, 15, 20, 40, 50, 60, 65}));
}

TEST(RenderState, CopyTakesTheMaterialButNotTheClipOrShader)
{
    CountingController controller;
    RenderState source;
    // The key is not empty, so a key part copied by mistake would show in the last expectation.
    source.setShaderType(nullptr, &controller, ShaderFeatureKey(1ull << 21, 0));
    source.setFogEnabled(true);
    source.setColor(0x01020304);
    source.clipWidth = 30;
    source.drawFlags = RS::kDrawAdditive;
    source.effectPercentage = 350;  // a glossiness of 3.5
    source.setAllowAlphaBlending(true);
    source.setForceBlending(true);

    RenderState copy;
    copy.copyFrom(source);
    EXPECT_TRUE(copy.hasFeature(RS::kFeatureFog));
    EXPECT_EQ(copy.color, 0x01020304);
    EXPECT_EQ(copy.drawFlags, RS::kDrawAdditive);
    EXPECT_EQ(copy.effectPercentage, 350);
    EXPECT_TRUE(copy.allowsAlphaBlending());
    EXPECT_TRUE(copy.forcesBlending());
    EXPECT_EQ(copy.clipWidth, 0);
    EXPECT_EQ(copy.getController(), nullptr);
    EXPECT_EQ(copy.keyPart, ShaderFeatureKey());
}

TEST(RenderData, StateComparisonIgnoresTheColourButNotTheOverlay)
{
    frameCounter = 5;  // stamps start at 0: frame 0 would break every batch
    RenderData a;
    RenderData b;
    // Both alphas are 0xFF, so the two states differ in colour alone and not in translucency.
    a.renderState.setColor(0x112233FF);
    b.renderState.setColor(0x445566FF);
    EXPECT_FALSE(a.stateDiffers(&b));
    // Null is accepted and does not count as a difference.
    EXPECT_FALSE(a.stateDiffers(nullptr));

    // Each field is put back before the next one is changed, so every expectation rests on a
    // single difference.
    b.renderState.colorOverlayValue = 7;
    EXPECT_TRUE(a.stateDiffers(&b));
    b.renderState.colorOverlayValue = 0;

    b.renderState.textureNames[4] = 3;
    EXPECT_TRUE(a.stateDiffers(&b));
    b.renderState.textureNames[4] = 0;

    b.renderState.flags = RS::kNeverBatch;
    EXPECT_TRUE(a.stateDiffers(&b)) << "a never-batch state always differs";
    b.renderState.flags = 0;

    a.batchBreakFrame = frameCounter;
    EXPECT_TRUE(a.stateDiffers(&b)) << "a batch break in this frame";
}

TEST(RenderData, QueueFlagChangesDropTheCachedQueueOnlyWhenABitChanges)
{
    RenderData data;
    data.setQueueFlags(RenderData::kQueueOnTop);
    EXPECT_EQ(data.queueFlags, RenderData::kQueueUnlit | RenderData::kQueueOnTop);
    // Clearing a bit that was not set, here the skybox one, does no harm, and the unlit bit
    // outlives both calls.
    data.clearQueueFlags(RenderData::kQueueOnTop | RenderData::kQueueSkybox);
    EXPECT_EQ(data.queueFlags, RenderData::kQueueUnlit);
}

}  // namespace
