/*
 * Exercises the graphics front on a live GL context: capability detection, the frame counter,
 * lights, fog, colours, shader warm-up and the deferred deletion of GL names. The fixture makes
 * the global `graphics` before a test body runs and destroys it afterwards, so the tests change
 * its state directly. Effects are observed in three ways: the front's own fields, listeners or
 * display nodes that note what they are told, and counted GL calls. Several tests repeat a setter
 * or an update, because the rule under test is that an unchanged state tells nobody.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/Graphics20.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/graphics/ShaderLight.h"
#include "velmar/engine/graphics/TextureFormats.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/services/Device.h"

namespace {

using Front = GraphicsFixture;

int flushedNames = 0;

// Counts the graphics events it hears.
struct EventLog : Object {
    void hear(Event* event) { types.push_back(event->type); }
    std::vector<int32_t> types;
};

TEST_F(Front, InitDetectsTheCapabilitiesOfThisDriver)
{
    // Shadow samplers are core in ES 3, so the expected flag follows the context version instead
    // of being fixed.
    const bool es3 = glContextVersion >= 30;
    EXPECT_EQ(graphics->supportsShadowSamplers != 0, es3) << "Mesa's ES 2 has no GL_EXT_shadow_samplers";
    EXPECT_EQ(graphics->supportsTwoChannelTextures, 1);
    EXPECT_EQ(graphics->supportsDepthTextures, 1);
    EXPECT_EQ(graphics->supportsPackedDepthStencil, 1);
    EXPECT_EQ(graphics->hasStencilBits, 1) << "the view framebuffer has a stencil";
    EXPECT_EQ(graphics->hasMoreThanEightTextureUnits, 1);
    EXPECT_GT(graphics->textureUnitCount, 8);
    EXPECT_TRUE(textureFormatSupport.s3tc);
    EXPECT_TRUE(textureFormatSupport.etc1);
    EXPECT_EQ(devicePerformanceTier, es3 ? 3 : 2);
    EXPECT_FALSE(graphics->glVersion.empty());
    EXPECT_EQ(static_cast<Graphics20*>(graphics)->hasSeparateReadDrawTargets(), es3);

    // Without a stencil the tier drops to 1, and shadows are refused.
    graphics->bindFramebuffer(graphics->getDefaultFramebuffer());
    // The second init reads the stencil again from the framebuffer now bound, which is no longer
    // the fixture's view. The same call therefore gives another answer.
    graphics->init();
    EXPECT_EQ(graphics->hasStencilBits, 0);
    EXPECT_EQ(devicePerformanceTier, 1);
    graphics->setShadowMode(2);
    EXPECT_EQ(graphics->shadowMode, 0);
}

TEST_F(Front, FrameCounterNeverHoldsTheNeverStamp)
{
    // Two below the largest 32-bit value. The first update gives 4294967294; the second would give
    // 4294967295, the value kept for "never", and so goes straight to 0.
    frameCounter = 4294967293u;
    graphics->update();
    EXPECT_EQ(frameCounter, 4294967294u);
    graphics->update();
    EXPECT_EQ(frameCounter, 0u);
}

TEST_F(Front, EightLightsAtMostAndThePerPixelSlotApart)
{
    ShaderLight light;
    light.shaderParameters[0] = 0.25f;
    light.parameterMatrix[15] = 3.0f;
    graphics->clearLights();
    // Nine adds against a limit of eight: the ninth does not raise the count, and index 7 is the
    // last slot filled.
    for (int i = 0; i < 9; ++i)
        graphics->addLight(&light, false);
    EXPECT_EQ(graphics->lightCount, 8);
    EXPECT_FLOAT_EQ(graphics->lightColors[7].m[0], 0.25f);
    EXPECT_FLOAT_EQ(graphics->lightParams[7].m[15], 3.0f);

    light.shaderParameters[0] = 0.75f;
    // With `true` the light goes to the separate per-pixel fields. It is accepted although the
    // list of eight is full, and the count does not move.
    graphics->addLight(&light, true);
    EXPECT_FLOAT_EQ(graphics->pixelLightColors.m[0], 0.75f);
    EXPECT_EQ(graphics->lightCount, 8);
}

TEST_F(Front, FogEventsOnlyWhenSwitched)
{
    EventLog log;
    graphics->addEventListener(IGraphics::kFogToggledEvent, FunctorWrapper(&log, &EventLog::hear));
    graphics->setFogLinear(0x102030, 100.0f, 300.0f);
    // Only the near distance changes and fog is already on, so no second event follows. The z
    // parameter becomes 1 / (300 - 50), that is 1/250.
    graphics->setFogLinear(0x102030, 50.0f, 300.0f);
    EXPECT_EQ(log.types.size(), 1u);
    EXPECT_FLOAT_EQ(graphics->fogParams.z, 1.0f / 250.0f);
    EXPECT_FLOAT_EQ(graphics->fogColor.x, 0x10 / 255.0f);
    EXPECT_FLOAT_EQ(graphics->fogColor.w, 1.0f);

    // Going from linear to exponential fog is not a switch either. The density lands in y as
    // given, and z, the inverse of the linear range, goes back to 0.
    graphics->setFogExponential(0x000000, true, 0.02f);
    EXPECT_FLOAT_EQ(graphics->fogParams.x, 3.0f);
    EXPECT_FLOAT_EQ(graphics->fogParams.y, 0.02f);
    EXPECT_FLOAT_EQ(graphics->fogParams.z, 0.0f);
    EXPECT_TRUE(graphics->isFogEnabled());

    // The first call turns fog off and raises the second event; the repeated call finds it off and
    // raises none.
    graphics->disableFog();
    graphics->disableFog();
    EXPECT_EQ(log.types.size(), 2u);
    // The log is a local, so its listeners are removed before it goes out of scope and no later
    // event can reach it.
    graphics->removeListenersOfObject(&log);
}

// Notes what the front tells the display nodes.
class ToldNode : public DisplayObject {
public:
    void refreshFogIfNeeded() override { told.push_back("fog"); }
    // std::to_string writes a float with six decimals, hence the "0.500000" in the expected texts.
    void setSpecularIntensity(float intensity) override { told.push_back("specular " + std::to_string(intensity)); }
    void setGlossParameters(float glossiness, float addend, float multiplier) override
    {
        told.push_back("gloss " + std::to_string(glossiness) + " " + std::to_string(addend) + " " +
                       std::to_string(multiplier));
    }
    std::vector<std::string> told;
};

TEST_F(Front, DisplayNodesHearOfFogSwitchesAndMaterialFactorsOnlyWhenTheyChange)
{
    // The node is attached to no parent here and still hears the front.
    ToldNode node;
    graphics->update();  // the first update tells the factors as they stand
    node.told.clear();
    graphics->update();
    EXPECT_TRUE(node.told.empty()) << "nothing changed";

    // Both factors change before one update, which tells them in a fixed order, specular first.
    // The gloss call carries all three of its values although only the addend changed. The second
    // update finds nothing new and stays silent.
    graphics->globalSpecularIntensity = 0.5f;
    graphics->glossAddend = 0.25f;
    graphics->update();
    graphics->update();
    EXPECT_EQ(node.told, (std::vector<std::string>{"specular 0.500000", "gloss 1.000000 0.250000 1.000000"}));

    node.told.clear();
    graphics->setFogLinear(0x102030, 100.0f, 300.0f);
    graphics->setFogExponential(0x102030, false, 0.01f);
    graphics->disableFog();
    graphics->disableFog();
    EXPECT_EQ(node.told, (std::vector<std::string>{"fog", "fog"})) << "on once, off once";
}

TEST_F(Front, LightMapModifierAndColours)
{
    // `first` and `second` are the expected x and y of the modifier. The rows fit y = the input,
    // but at least 0.001, and x = 1 / y - 1: for 0 that is 1 / 0.001 - 1 = 999, for 0.5 it is 1,
    // for 1 it is 0. The lower bound keeps the division finite.
    struct Case {
        float x, first, second;
    };
    for (const Case& c : {Case{0.0f, 999.0f, 0.001f}, Case{0.5f, 1.0f, 0.5f}, Case{1.0f, 0.0f, 1.0f}}) {
        graphics->setLightMapModifier(c.x);
        EXPECT_NEAR(graphics->lightMapModifier.x, c.first, 1e-3f) << c.x;
        EXPECT_FLOAT_EQ(graphics->lightMapModifier.y, c.second) << c.x;
    }
    // Colour channels are given as 0 to 255 and alpha as a fraction: 51 / 255 = 0.2, while 0.5 is
    // kept as it is.
    graphics->setGlobalColor(255, 0, 51, 0.5f);
    EXPECT_FLOAT_EQ(graphics->globalColor.x, 1.0f);
    EXPECT_FLOAT_EQ(graphics->globalColor.z, 0.2f);
    EXPECT_FLOAT_EQ(graphics->globalColor.w, 0.5f);
    // Packed colours hold red in the top byte and alpha in the lowest: green 0x66 is 102 / 255 =
    // 0.4, and alpha is 0.
    graphics->setGlobalColorPacked(0x33669900u);
    EXPECT_FLOAT_EQ(graphics->globalColor.y, 0.4f);
    EXPECT_FLOAT_EQ(graphics->globalColor.w, 0.0f);
    graphics->setOverlayColor(0xFF000033u);  // alpha 0.2, premultiplied
    EXPECT_FLOAT_EQ(graphics->colorOverlay.x, 0.2f);
    EXPECT_FLOAT_EQ(graphics->colorOverlay.w, 0.2f);
}

TEST_F(Front, WarmUpPartsTakeEveryTenthEntry)
{
    // Gives 25 distinct keys: the low four bits run from 1 to 15, and bit 4 marks the second
    // round. Entry 0 has low bits 1, entry 15 has 17 and entry 24 has 26. Equal keys would share a
    // variant and blur which entry was warmed.
    auto keyOf = [](int i) { return ShaderFeatureKey(static_cast<uint64_t>(i % 15 + 1) | (i >= 15 ? 1ull << 4 : 0) |
                                                         (1ull << 51),
                                                     0); };
    for (int i = 0; i < 25; ++i)
        graphics->addShaderToWarmUp("FL_PBR", keyOf(i));
    ASSERT_EQ(graphics->getWarmUpList().size(), 25u);
    Shader* base = getShaderType(0);
    // A key with no variant yet counts as not warmed, so the end iterator is never dereferenced.
    auto warmed = [&](int i) {
        auto found = base->getVariants().find(keyOf(i));
        return found != base->getVariants().end() && found->second->isWarmed();
    };
    // Part 0 of ten takes entries 0, 10 and 20.
    graphics->warmUpShadersPart(0);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(warmed(i), i % 10 == 0) << i;
    // A part number past the end is taken as the last part, 9, which warms entries 9 and 19. Those
    // warmed by part 0 stay warmed.
    graphics->warmUpShadersPart(12);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(warmed(i), i % 10 == 0 || i % 10 == 9) << i;
    EXPECT_EQ(graphics->getCamera(), nullptr) << "the warm-up camera is put back";
}

TEST_F(Front, ReflectionMapThatCannotBeFoundIsForgottenButAnnounced)
{
    EventLog log;
    graphics->addEventListener(IGraphics::kReflectionsChangedEvent, FunctorWrapper(&log, &EventLog::hear));
    // The name differs from the current one, so the event is raised even though the lookup fails
    // and the stored name ends up empty.
    graphics->setReflectionMap("no-such-texture.png");
    EXPECT_EQ(graphics->getReflectionMapName(), "");
    EXPECT_EQ(log.types.size(), 1u);
    graphics->setReflectionMap("");
    EXPECT_EQ(log.types.size(), 1u) << "the same (empty) name changes nothing";
    graphics->removeListenersOfObject(&log);
}

TEST_F(Front, NamesReleasedOnOtherThreadsAreDeletedTogetherOnTheGLThread)
{
    // makeSolidTexture binds each name as well as generating it. That matters below, because
    // glIsTexture is true only for a name that has been bound once.
    std::vector<GLuint> textures;
    for (int i = 0; i < 3; ++i)
        textures.push_back(makeSolidTexture(1, 2, 3, 4));
    GLuint buffer = graphics->genBuffer();
    graphicsDriver->bindArrayBuffer(buffer);
    // Leaves a doomed texture bound on unit 2, and the buffer bound too, so that the flush has
    // cache entries to clear. GL may hand out a deleted name again, and a stale entry would then
    // pass for the new object.
    graphicsDriver->bindTexture2D(2, textures[1]);

    // This thread has no current GL context, so it can only queue names; the deleting is left to
    // the flush on the test's own thread.
    std::thread releaser([&] {
        for (GLuint name : textures)
            graphics->deleteTextureLater(name);
        // Name 0 stands for no texture. Queuing it brings no extra delete call.
        graphics->deleteTextureLater(0);
        graphics->deleteBufferLater(buffer);
    });
    releaser.join();
    EXPECT_TRUE(glIsTexture(textures[0])) << "nothing is deleted before the flush";

    // Declared after the set-up, so that the counts below come from the flushes alone.
    CountingScope<&GLFunctions::deleteTextures, &GLFunctions::deleteBuffers, &GLFunctions::deleteVertexArrays>
        counting;
    graphics->flushDeletions();
    // Three textures go in one call, since the queued names are passed as an array.
    EXPECT_EQ(callsOf<&GLFunctions::deleteTextures>(), 1);
    EXPECT_EQ(callsOf<&GLFunctions::deleteBuffers>(), 1);
    EXPECT_EQ(callsOf<&GLFunctions::deleteVertexArrays>(), 0) << "an empty list makes no call";
    for (GLuint name : textures)
        EXPECT_FALSE(glIsTexture(name));
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_EQ(graphicsDriver->getBoundTexture2D(2), 0u) << "forgotten in the binding cache";
    EXPECT_EQ(graphicsDriver->getBoundArrayBuffer(), 0u);

    // The first flush emptied the queues, so the count stays at 1.
    graphics->flushDeletions();
    EXPECT_EQ(callsOf<&GLFunctions::deleteTextures>(), 1);
}

TEST_F(Front, ManyThreadsQueueWithoutLosingNames)
{
    // Four threads queue 200 names each, 100000 to 100799, with no overlap. The names are made up
    // and belong to no GL object.
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                graphics->deleteVertexArrayLater(static_cast<uint32_t>(100000 + t * kEach + i));
        });
    // Flushes race the queuing threads; every name is deleted exactly once.
    auto* countingDelete = +[](GLsizei n, const GLuint*) { flushedNames += n; };
    flushedNames = 0;
    auto real = gl.deleteVertexArrays;
    // Swapped in before the first flush, and only this thread flushes. So the made-up names never
    // reach GL, and the plain int counter has a single writer.
    gl.deleteVertexArrays = countingDelete;
    for (int i = 0; i < 50; ++i)
        graphics->flushDeletions();
    for (std::thread& thread : threads)
        thread.join();
    // Takes whatever was queued after the fifty racing flushes ended. With the threads joined
    // nothing more can arrive, so the total must be 4 * 200 = 800.
    graphics->flushDeletions();
    // The real function goes back before the fixture's teardown, which may delete real names.
    gl.deleteVertexArrays = real;
    EXPECT_EQ(flushedNames, kThreads * kEach);
}

}  // namespace
