/*
 * Follows graphics options from a chosen value to its effect on the front. setOptionValue only
 * selects; applyOptions then carries out the options marked as changed, setting fields, render
 * flags and shadow resources and raising numbered events, while the rebuilding of shadows waits
 * for the next update. Tests therefore select, apply and compare, often moving to another value
 * first so that the step under test is a real change. The last test takes the same options through
 * the data store and back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/Graphics20.h"
#include "velmar/engine/graphics/GraphicsOption.h"
#include "velmar/engine/graphics/GraphicsOptionStore.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassOp.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/io/DataManager.h"
#include "velmar/services/Device.h"

namespace {

// Hears graphics events 0-7 in order, until it goes.
struct EventLog : Object {
    // Unsubscribes only while the front it listened to is still the global one; a front that has
    // been replaced gets no call.
    ~EventLog() override
    {
        if (front != nullptr && front == graphics)
            front->removeListenersOfObject(this);
    }
    void hear(Event* event) { types.push_back(event->type); }
    // Remembers one front only, the last, so a log should listen to a single front.
    void listenTo(IGraphics* target)
    {
        front = target;
        for (int32_t type = 0; type <= 7; ++type)
            front->addEventListener(type, FunctorWrapper(this, &EventLog::hear));
    }
    std::vector<int32_t> types;
    IGraphics* front = nullptr;
};

class GraphicsOptions : public GraphicsFixture {
protected:
    void SetUp() override
    {
        savedPerformance = devicePerformanceValue;
        // Set before the base SetUp, because the choices an option offers are decided while the
        // front is made. 1024 lies above the limit of 300 under which shadows are refused.
        devicePerformanceValue = 1024;
        GraphicsFixture::SetUp();
    }
    void TearDown() override
    {
        // The front goes first, then the saved value returns, so the whole life of the front sees
        // the test's value.
        GraphicsFixture::TearDown();
        devicePerformanceValue = savedPerformance;
    }
    // The value of an option's current choice.
    std::string current(const std::string& key) { return graphics->getOption(key)->getCurrentChoice()->value; }

    int32_t savedPerformance = 0;
};

TEST_F(GraphicsOptions, TheFirstApplicationSetsEveryDefaultAndTellsInKeyOrder)
{
    // Made again step by step, so the events of setupOptions can be heard.
    destroyShaders();
    destroyGraphics();
    // Stored in the global, so the fixture's teardown destroys this front in place of the one it
    // made itself.
    graphics = new Graphics20(glContextVersion);
    graphics->init();
    createShaderControllers();
    EventLog log;
    // Must come before setupOptions, which applies the defaults and raises the events compared
    // below.
    log.listenTo(graphics);
    graphics->setupOptions();

    // Options are applied in the order of their keys: 6 comes from "lighting", 5 from "resolution"
    // and the closing 2s from shadow keys. Event 0 is missing although the shadow map size is set,
    // because the shadow mode is 0 and no map is made.
    EXPECT_EQ(log.types, (std::vector<int32_t>{7, 6, 1, 5, 2, 2}));
    EXPECT_EQ(graphics->shadowMode, 0);
    EXPECT_EQ(graphics->shadowMapSize, 1536);
    EXPECT_FLOAT_EQ(graphics->shadowTargetScale, 0.5f);
    const RenderFlags* flags = graphics->getRenderFlags();
    EXPECT_EQ(flags->perPixelLighting, 1);
    EXPECT_EQ(flags->reflectionsLevel, 2);
    EXPECT_FLOAT_EQ(flags->resolutionScale, 1.0f);
    EXPECT_EQ(flags->ambientOcclusion, 1);
    EXPECT_EQ(graphics->trapezoidProjection, 1);
    EXPECT_EQ(graphics->cascadedShadowMaps, 0);
    for (const auto& entry : graphics->getAllOptions())
        EXPECT_FALSE(entry.second->changed) << entry.first;

    // The passes, in list order.
    ASSERT_EQ(renderPassList.count, 3);
    // The shadow map comes before the main pass, and the 2D pass closes the list so that it draws
    // over the finished scene.
    EXPECT_EQ(renderPassList.head, graphics->getShadowMapPass());
    EXPECT_EQ(renderPassList.head->next, graphics->getMainPass());
    EXPECT_EQ(renderPassList.tail, graphics->getPass2D());
    // The 2D pass keeps the colours already drawn but clears depth, so scene depth cannot hide it.
    EXPECT_EQ(graphics->getPass2D()->clearColorFlag, 0);
    EXPECT_EQ(graphics->getPass2D()->clearDepthFlag, 1);
    EXPECT_EQ(graphics->getMainPass()->clearColorFlag, 1);
    ASSERT_EQ(graphics->getShadowMapPass()->getBuckets().size(), 1u);
    const auto& shadowQueues = graphics->getShadowMapPass()->getBuckets()[0];
    ASSERT_EQ(shadowQueues.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shadowQueues[static_cast<size_t>(i)], static_cast<RenderQueue*>(graphics->getShadowMapQueue(i)));

    // Applying again changes nothing and tells nobody.
    log.types.clear();
    // Every `changed` flag is down by now, so this run finds no work.
    graphics->applyOptions();
    EXPECT_TRUE(log.types.empty());
}

TEST_F(GraphicsOptions, VisibleOptionsAreListedByTitle)
{
    std::vector<std::string> titles;
    // getOptions holds the visible options under their titles, so the walk is alphabetical by
    // title; getAllOptions is walked by key.
    for (const auto& entry : graphics->getOptions())
        titles.push_back(entry.first);
    EXPECT_EQ(titles, (std::vector<std::string>{"Lighting", "Shadow Mode", "Shadow Quality"}));

    // Shows all six shadow keys, two of which were visible already. With lighting that makes
    // seven.
    graphics->showShadowOptions();
    EXPECT_EQ(graphics->getOptions().size(), 7u) << "the six shadow keys and lighting";
    graphics->hideShadowOptions();
    graphics->showOption("resolution");
    graphics->hideOption("lighting");
    // A key that names no option is ignored.
    graphics->hideOption("no such key");
    titles.clear();
    for (const auto& entry : graphics->getOptions())
        titles.push_back(entry.first);
    EXPECT_EQ(titles, (std::vector<std::string>{"Resolution"}));
    graphics->hideAllOptions();
    EXPECT_TRUE(graphics->getOptions().empty());
    graphics->showAllOptions();
    EXPECT_EQ(graphics->getOptions().size(), graphics->getAllOptions().size());
}

TEST_F(GraphicsOptions, ResolutionScaleFollowsTheSurfaceSize)
{
    // The scale depends on the value and on the pixel count. 1920 x 1300 is 2,496,000 pixels and
    // gives 0.5 for "0"; 2048 x 1536 is 3,145,728 and gives 0.35. Value "2" is full scale even on
    // the large surface, and the unknown "x" falls back to the default, also 1.0.
    struct Case {
        int32_t width, height;
        const char* value;
        float scale;
    };
    const Case cases[] = {
        {1920, 1300, "0", 0.5f},  {2048, 1536, "0", 0.35f}, {1920, 1300, "1", 0.75f},
        {2048, 1536, "1", 0.6f},  {2048, 1536, "2", 1.0f},  {1920, 1300, "x", 1.0f},
    };
    EventLog log;
    log.listenTo(graphics);
    for (const Case& c : cases) {
        // Only the product is stored, and startGraphics resets the metrics for the next test.
        screenMetrics.surfacePixelCount = c.width * c.height;
        // Applies a different value first. Without this a case could select what is already
        // current, and applyOptions would skip it and raise no event.
        graphics->setOptionValue("resolution", std::string(c.value) == "0" ? "1" : "0");
        graphics->applyOptions();
        graphics->setOptionValue("resolution", c.value);
        // Drops the event of the preparing step, so exactly one 5 must remain.
        log.types.clear();
        graphics->applyOptions();
        EXPECT_FLOAT_EQ(graphics->getRenderFlags()->resolutionScale, c.scale) << c.width << "x" << c.height << " " << c.value;
        EXPECT_EQ(log.types, std::vector<int32_t>{5});
    }
}

TEST_F(GraphicsOptions, ShadowModesNeedTheDeviceToCarryThem)
{
    // The limit lies between 300 and 301: at 300 the modes 1 and 2 both come out as 0, at 301 they
    // hold. Value "9" matches no choice and falls back to the default, "0".
    struct Case {
        int32_t performance;
        const char* value;
        int32_t mode;
    };
    // The declared option has "Off" alone; these choices stand for values
    // the profile may hand back.
    const Case cases[] = {{300, "1", 0}, {300, "2", 0}, {301, "1", 1}, {301, "2", 2}, {1024, "0", 0}, {1024, "9", 0}};
    GraphicsOption* option = graphics->getOption("shadows_mode");
    option->addChoice("Volumes", "1");
    option->addChoice("Map", "2");
    for (const Case& c : cases) {
        // From another mode, so that each case is a change.
        const std::string value = c.value;
        // Raised for the preparing step, which may have to reach mode 2; the case's own figure is
        // set only afterwards.
        devicePerformanceValue = 1024;
        graphics->setOptionValue("shadows_mode", value == "1" || value == "2" ? "0" : "2");
        graphics->applyOptions();
        devicePerformanceValue = c.performance;
        // Made after the preparing step, so it misses that step's events. It unsubscribes at the
        // end of each round.
        EventLog log;
        log.listenTo(graphics);
        graphics->setOptionValue("shadows_mode", c.value);
        graphics->applyOptions();
        EXPECT_EQ(graphics->shadowMode, c.mode) << c.performance << " " << c.value;
        EXPECT_EQ(log.types, (std::vector<int32_t>{2})) << "settings changed, whatever came of it";
        // Event 3 comes from update and not from applyOptions, and only once, although the mode
        // was applied twice since the last update.
        graphics->update();
        EXPECT_EQ(log.types, (std::vector<int32_t>{2, 3})) << "the shadows are rebuilt at the next update";
    }
}

TEST_F(GraphicsOptions, ShadowMapSizeFollowsItsQualityAndIsMadeAtOnceInMapMode)
{
    GraphicsOption* mode = graphics->getOption("shadows_mode");
    mode->addChoice("Map", "2");
    graphics->setOptionValue("shadows_mode", "2");
    graphics->applyOptions();
    ASSERT_EQ(graphics->shadowMode, 2);
    // Fetched once and used for all sizes: the op is resized in place, not replaced.
    RenderPassOpTexture* op = graphics->getShadowMapPass()->getTextureOp();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getWidth(), 1536);

    struct Case {
        const char* value;
        int32_t size;
        float scale;
    };
    // Quality "2" is current at the start and so comes last. In this order each case differs from
    // the one before it and counts as a change.
    const Case cases[] = {{"0", 512, 0.2f}, {"1", 1024, 0.35f}, {"3", 2048, 0.6f}, {"2", 1536, 0.5f}};
    for (const Case& c : cases) {
        EventLog log;
        log.listenTo(graphics);
        graphics->setOptionValue("shadowmap_resolution", c.value);
        graphics->applyOptions();
        EXPECT_EQ(graphics->shadowMapSize, c.size);
        EXPECT_FLOAT_EQ(graphics->shadowTargetScale, c.scale);
        EXPECT_EQ(op->getWidth(), c.size);
        EXPECT_EQ(op->getFrameBuffer()->getWidth(), c.size);
        EXPECT_EQ(log.types, std::vector<int32_t>{0}) << "the shadow textures changed";
        const TextureIds* texture = graphics->getShadowMapTexture();
        ASSERT_NE(texture, nullptr);
        EXPECT_NE(texture->textureId, 0u) << "made at once in shadow-map mode";
    }

    // Leaving shadows releases the map.
    graphics->setOptionValue("shadows_mode", "0");
    graphics->applyOptions();
    // The texture record itself stays and can still be asked for; only its GL name drops to 0, as
    // does that of the framebuffer.
    EXPECT_EQ(graphics->getShadowMapTexture()->textureId, 0u);
    EXPECT_EQ(op->getFrameBuffer()->getName(), 0u);
}

TEST_F(GraphicsOptions, ReflectionsAndAmbientOcclusionTakeTheirValues)
{
    graphics->setOptionValue("reflections", "7");
    EXPECT_EQ(current("reflections"), "2") << "an unknown value selects the default";
    graphics->setOptionValue("reflections", "0");
    graphics->applyOptions();
    EXPECT_EQ(graphics->getRenderFlags()->reflectionsLevel, 0);
    // The level is 0 at this point, so the fallback to the default shows in the render flags once
    // applied.
    graphics->setOptionValue("reflections", "7");
    graphics->applyOptions();
    EXPECT_EQ(graphics->getRenderFlags()->reflectionsLevel, 2);

    graphics->setOptionValue("ambient_occlusion", "0");
    graphics->applyOptions();
    EXPECT_EQ(graphics->getRenderFlags()->ambientOcclusion, 0);
    // Given a bare key without a value, this ends on the default: ambient occlusion goes from 0
    // back to 1.
    graphics->applyOptionValue("ambient_occlusion");
    graphics->applyOptions();
    EXPECT_EQ(graphics->getRenderFlags()->ambientOcclusion, 1);

    graphics->setOptionValue("no such key", "1");
    graphics->applyOptionValue("no such key");
    // The key and value are joined into one text, "config|reflections|0". No option has that whole
    // text as its key, so the selection stays at "2".
    graphics->saveOptionValue("reflections", "0");
    EXPECT_EQ(current("reflections"), "2") << "the config text names no option";
    EXPECT_EQ(makeOptionConfigKey("reflections", "0"), "config|reflections|0");
}

// Counts how often the front asks it to apply the material quality.
class MaterialNode : public DisplayObject {
public:
    void applyMaterialQuality() override { ++applied; }
    int applied = 0;
};

TEST_F(GraphicsOptions, LowLightingDropsTheMaterialFeaturesOnEveryNode)
{
    // Made after SetUp applied the defaults, so its count starts at 0 and each lighting change
    // below adds exactly one.
    MaterialNode node;
    EventLog log;
    log.listenTo(graphics);
    graphics->setOptionValue("lighting", "0");
    graphics->applyOptions();
    EXPECT_EQ(graphics->lightingQualityLow, 1);
    EXPECT_EQ(graphics->noNormalMaps, 1);
    EXPECT_EQ(graphics->noReflectionMaps, 1);
    EXPECT_EQ(graphics->noSpecularity, 1);
    EXPECT_EQ(graphics->getRenderFlags()->perPixelLighting, 0);
    EXPECT_EQ(node.applied, 1);
    EXPECT_EQ(log.types, std::vector<int32_t>{6});

    graphics->setOptionValue("lighting", "1");
    graphics->applyOptions();
    EXPECT_EQ(graphics->lightingQualityLow, 0);
    EXPECT_EQ(graphics->noSpecularity, 0);
    EXPECT_EQ(graphics->getRenderFlags()->perPixelLighting, 1);
    EXPECT_EQ(node.applied, 2);
}

TEST_F(GraphicsOptions, ChoicesThatStandInForMissingCapabilitiesSaySo)
{
    const GraphicsOption* blur = graphics->getOption("shadowmap_blur1");
    // Without shadow samplers the option keeps a single "Off" choice whose message gives the
    // reason; with them there are two choices and no message.
    if (graphics->supportsShadowSamplers != 0) {
        ASSERT_EQ(blur->getChoices().size(), 2u);
        EXPECT_TRUE(blur->getChoices()[0]->message.empty());
    } else {
        // Mesa's strict ES 2 has no shadow samplers.
        ASSERT_EQ(blur->getChoices().size(), 1u);
        EXPECT_EQ(blur->getChoices()[0]->label, "Off");
        EXPECT_EQ(blur->getChoices()[0]->message, "Your device does not support shadow blur1.");
    }
    // Shadows were offered: depth textures and 1024 above 300.
    EXPECT_TRUE(graphics->getOption("shadows_mode")->getChoices()[0]->message.empty());

    // A weaker device is told it cannot have them.
    destroyShaders();
    destroyGraphics();
    // Lowered before createGraphics, because an existing front keeps the choices it was made with.
    // The limit itself, 300, is already too low.
    devicePerformanceValue = 300;
    createGraphics();
    createShaderControllers();
    const GraphicsOption* mode = graphics->getOption("shadows_mode");
    ASSERT_EQ(mode->getChoices().size(), 1u);
    EXPECT_EQ(mode->getChoices()[0]->message, "Your device does not support shadows.");
}

TEST_F(GraphicsOptions, VisibleOptionsAreKeptUnderTheDeviceCode)
{
    const int32_t savedCode = deviceCode;
    deviceCode = 23;
    // Stored data outlives a front, so the test begins with an empty store and its own scope.
    clearAllData();
    setDataScope("Velmar.Player.tester");
    EXPECT_EQ(graphicsOptionDataKey("lighting"), "23.graphics.lighting");

    graphics->setOptionValue("lighting", "0");
    graphics->setOptionValue("reflections", "1");  // hidden: not kept
    graphics->applyOptions();
    // Writes the three options visible by default. "reflections" was changed as well, but it is
    // hidden and leaves no entry.
    storeGraphicsOptions();
    EXPECT_EQ(getDataString("23.graphics.lighting"), "0");
    EXPECT_EQ(getDataString("23.graphics.shadows_mode"), "0");
    EXPECT_EQ(getDataString("23.graphics.shadowmap_resolution"), "2");
    EXPECT_FALSE(hasData("23.graphics.reflections"));

    // Back at start: stored values are selected and applied; a missing one
    // is the empty text, which selects the default.
    graphics->setOptionValue("lighting", "1");
    // Moves away from the stored values, so the checks after the restore cannot pass by chance.
    graphics->setOptionValue("shadowmap_resolution", "0");
    graphics->applyOptions();
    removeData("23.graphics.shadowmap_resolution");
    // Selects and applies in one go: the render flags and the shadow map size follow without
    // another applyOptions.
    restoreGraphicsOptions();
    EXPECT_EQ(current("lighting"), "0");
    EXPECT_EQ(graphics->getRenderFlags()->perPixelLighting, 0);
    EXPECT_EQ(current("shadowmap_resolution"), "2");
    EXPECT_EQ(graphics->shadowMapSize, 1536);

    // The store, the scope and the device code are global and would leak into other tests. The
    // checks above are all EXPECTs, which do not leave the test, so this point is reached even
    // when one fails.
    clearAllData();
    setDataScope(std::string());
    deviceCode = savedCode;
}

}  // namespace
