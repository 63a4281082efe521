/*
 * Checks layers as the roots of what is drawn: choosing a render queue from flag bits, handing
 * queues to render passes, drawing through the layer's camera, and stacking windows over a shared
 * backdrop. A fake graphics object supplies the settings, and its events make layers recompute
 * what they derived from them. Time does not pass by itself: tests step animations with
 * updateAnimations and the window-closing delay with global event 11. Released objects stay
 * readable until they are flushed, which the fixture does in its teardown, so tests can still
 * inspect them before that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/Window.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

// Several bits can be set at once, and the pairs pin which wins. Read together they give the order
// 0x80, 0x1, 0x400, 0x20, 0x4, 0x200, 0x800, 0x10, 0x1000. For example, 0x4 with 0x200 is ordered
// opaque, while 0x200 with 0x800 is opaque first. The skybox bit 0x8 is split by 0x20 into two
// queues, and flags without a match end in l3dOpaque.
TEST(LayerQueueChoice, ThreeDimensionalFirstMatchWins)
{
    struct Case {
        uint32_t flags;
        const char* queue;
    };
    const Case cases[] = {
        {0x0, "l3dOpaque"},
        {0x20 | 0x8, "l3dSkyboxAlpha"},
        {0x8, "l3dSkybox"},
        {0x40 | 0x20, "l3dTop"},
        {0x4 | 0x200, "l3dOrderedOpaque"},
        {0x1000 | 0x10, "l3dDiscreteAlpha"},
        {0x80 | 0x1, "l3dTopUi"},
        {0x1 | 0x400, "l3dBottom"},
        {0x400 | 0x20, "l3dOpaqueObscured"},
        {0x20 | 0x4, "l3dAlpha"},
        {0x200 | 0x800, "l3dOpaqueFirst"},
        {0x800 | 0x10, "l3dDlAfter"},
        {0x1000, "l3dManualShader"},
        {0x100, "l3dOpaque"},
        {0x2, "l3dOpaque"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Layer3D::queueNameFor(c.flags), c.queue) << std::hex << c.flags;
}

// The temporary alpha queue needs both 0x20 and 0x100; either bit alone stays in l2d. The top bit
// 0x40 wins even over that pair.
TEST(LayerQueueChoice, TwoDimensional)
{
    struct Case {
        uint32_t flags;
        const char* queue;
    };
    const Case cases[] = {
        {0x20, "l2d"}, {0x120, "l2dTempAlpha"}, {0x100, "l2d"}, {0x0, "l2d"}, {0x800, "l2d"},
        {0x40, "l2dTop"}, {0x40 | 0x120, "l2dTop"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Layer2D::queueNameFor(c.flags), c.queue) << std::hex << c.flags;
}

// Records the walk as a drawable does.
class Counted : public DisplayObject {
public:
    explicit Counted(std::vector<std::string>* drawnLog, const std::string& label) : log(drawnLog)
    {
        name = label;
        // Marks the object as something to draw, so that the layer's walk calls its render.
        flags |= kDrawable;
    }
    void render() override { log->push_back(name); }
    std::vector<std::string>* log;
};

class LayerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Released objects are deleted first, so the validation that follows runs over those that
        // remain. Both work on state shared between tests.
        flushReleasedObjects();
        DisplayObject::validateInvalidatedObjects();
    }
    FakeGraphics fake;
};

TEST_F(LayerTest, ScreenCameraAndSize)
{
    auto* layer = new Layer2D();
    EXPECT_EQ(layer->width, 480.0f);
    EXPECT_EQ(layer->height, 320.0f);
    EXPECT_EQ(layer->getLayer(), layer);
    EXPECT_EQ(layer->flags & Object3D::kLocalTransform, 0u);
    EXPECT_TRUE(layer->isTouchEnabled());
    ASSERT_NE(layer->getCamera(), nullptr);
    // This is 160 / tan(22.5 degrees): the distance from which a 45 degree view spans exactly the
    // 320 units of height.
    EXPECT_NEAR(layer->getCamera()->position.z, 386.27f, 1e-2f);
    // The camera follows the size and stays centred, at x = 240 / 2. Setting the size this way
    // leaves auto resize on, as the next event shows.
    layer->setSize(240.0f, 160.0f);
    EXPECT_FLOAT_EQ(layer->getCamera()->position.x, 120.0f);
    EXPECT_FLOAT_EQ(layer->getCamera()->getScreenWidth(), 240.0f);
    // The screen size follows global event 21 until auto resize is off.
    screenMetrics.screenWidth = 568.0f;
    dispatchGlobalEvent(Layer::kScreenResizedEvent);
    EXPECT_EQ(layer->width, 568.0f);
    // Unlike setSize, this also turns auto resize off, so the event below no longer changes the
    // width.
    layer->resize(100.0f, 100.0f);
    EXPECT_FALSE(layer->isAutoResize());
    dispatchGlobalEvent(Layer::kScreenResizedEvent);
    EXPECT_EQ(layer->width, 100.0f);
    // Turning it back on takes the current 568 without waiting for another event.
    layer->enableAutoResize();
    EXPECT_EQ(layer->width, 568.0f) << "applied at once";
    delete layer;

    auto* world = new Layer3D();
    EXPECT_TRUE(world->flags & Object3D::kIn3DLayer);
    EXPECT_TRUE(world->getCamera()->is3D);
    // The 2D camera above is moved back to fit the screen, while this one stays at the origin
    // until it is placed.
    EXPECT_EQ(world->getCamera()->position.z, 0.0f) << "a 3D camera does not place itself";
    auto* child = new DisplayObject();
    world->addChild(child);
    // The bit is handed down when the child is added.
    EXPECT_TRUE(child->flags & Object3D::kIn3DLayer);
    delete world;  // releases the child
}

TEST_F(LayerTest, PrepareDrawWalksTheRenderListFromItsCamera)
{
    // A known frame number makes the stamp below recognisable.
    frameCounter = 100;
    std::vector<std::string> drawn;
    auto* layer = new Layer2D();
    // With zero alpha prepareDraw returns before stamping, so the last rendered frame is still 0.
    layer->alpha = 0.0f;
    layer->prepareDraw();
    EXPECT_EQ(layer->getLastRenderedFrame(), 0u) << "a transparent layer does nothing";
    layer->alpha = 1.0f;
    auto* a = new Counted(&drawn, "A");
    auto* b = new Counted(&drawn, "B");
    layer->addChild(a);
    a->addChild(b);
    auto* light = new Light(kLightPoint);
    layer->addLight(light);
    layer->prepareDraw();
    // B hangs under A, so the walk draws the parent before its child.
    EXPECT_EQ(drawn, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(layer->getLastRenderedFrame(), 100u);
    EXPECT_EQ(fake.getCurrentLayer2D(), layer);
    EXPECT_EQ(fake.getCamera(), layer->getCamera());
    EXPECT_EQ(layer->getFirstActiveLight(), light);
    // Preparing a layer makes its camera's frustum the current view volume; one corner stands for
    // the rest.
    EXPECT_EQ(currentViewVolume.corners[7].z, layer->getCamera()->worldFrustum.corners[7].z);
    // A light without intensity is unusable, but this shows only after the next full walk. The
    // transparent pass in between draws nothing.
    light->intensity = 0.0f;
    layer->alpha = 0.0f;
    drawn.clear();
    layer->prepareDraw();
    EXPECT_TRUE(drawn.empty()) << "a transparent layer is not drawn";
    layer->alpha = 1.0f;
    layer->prepareDraw();
    EXPECT_EQ(layer->getFirstActiveLight(), nullptr) << "an unusable light is left out";

    auto* world = new Layer3D();
    auto* c = new Counted(&drawn, "C");
    world->addChild(c);
    // The layer's last walk logged A and B again, so the log is emptied before the 3D layer draws.
    drawn.clear();
    world->prepareDraw();
    EXPECT_EQ(drawn, (std::vector<std::string>{"C"}));
    EXPECT_EQ(fake.getCurrentLayer3D(), world);
    world->setVisible(0);
    drawn.clear();
    // Moving to frame 101 tells a fresh stamp from the one left by the previous draw. Hiding a
    // layer differs here from zero alpha, which returned before the stamp.
    ++frameCounter;
    world->prepareDraw();
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(world->getLastRenderedFrame(), 101u) << "stamped even when not drawn";
    layer->removeAndReleaseAllChildren();
    world->removeAndReleaseAllChildren();
    delete layer;
    delete world;
}

// Ignores fog and registers with its layer, as sky boxes do.
class FogFreeProbe : public DisplayObject {
public:
    // One entry per notification; a null entry means the object no longer has a layer.
    std::vector<Layer*> told;
    void onLayerChanged(Layer* newLayer) override { told.push_back(newLayer); }
};

// The draw distance is the smaller of the fog end, 300, and the camera's far distance, 900.
// Registering one object that ignores fog lifts the limit to 900 for the fogged node too, because
// they share a camera; unregistering brings 300 back.
TEST_F(LayerTest, FogFreeObjectsSetTheDrawDistanceAndHearWhenTheLayerGoes)
{
    auto* world = new Layer3D();
    fake.setFogOn(true);
    fake.fogParams = Vec3{10.0f, 300.0f, 0.0f};
    world->getCamera()->setFarDistance(900.0f);
    auto* node = new DisplayObject();
    world->addChild(node);
    EXPECT_EQ(node->getDrawDistance(), 300.0f) << "fogged";
    FogFreeProbe probe;
    probe.setIgnoreFog(true, false);
    world->registerFogFreeObject(&probe);
    EXPECT_TRUE(world->isFogFreeObjectPresent());
    // With something that ignores fog, the fog end no longer limits drawing.
    EXPECT_EQ(world->getCamera()->getFogDistance(), 900.0f);
    EXPECT_EQ(node->getDrawDistance(), 900.0f);
    world->unregisterFogFreeObject(&probe);
    EXPECT_FALSE(world->isFogFreeObjectPresent());
    EXPECT_EQ(world->getCamera()->getFogDistance(), 300.0f);
    EXPECT_EQ(node->getDrawDistance(), 300.0f);
    world->registerFogFreeObject(&probe);
    // Earlier notifications are dropped, so the single null expected at the end must come from
    // deleting the layer.
    probe.told.clear();
    // The node is detached and deleted by the test, so the layer's destructor has no part in it.
    world->removeChild(node);
    delete node;
    delete world;
    EXPECT_EQ(probe.told, (std::vector<Layer*>{nullptr})) << "told that its layer is gone";
    fake.setFogOn(false);
}

// An item remembers the queue it chose. Since these settings change what queues hand to their
// items, the remembered choice is dropped and the next selection picks up the new bits.
TEST_F(LayerTest, GraphicsEventsMakeItemsChooseTheirQueuesAgain)
{
    auto* world = new Layer3D();
    auto* node = new DisplayObject();
    world->addChild(node);
    auto* data = node->addRenderData(new RenderData());
    const uint32_t before = data->queueFlags;
    fake.dispatchEvent(IGraphics::kShadowSettingsChangedEvent);
    fake.dispatchEvent(IGraphics::kAmbientOcclusionChangedEvent);
    fake.dispatchEvent(IGraphics::kLightingQualityChangedEvent);
    EXPECT_EQ(data->queueFlags, before) << "the flags stay, only the choice is forgotten";
    EXPECT_EQ(data->getCachedQueue(), nullptr);
    world->removeChild(node);
    delete node;
    delete world;
    // Gone layers no longer listen.
    fake.dispatchEvent(IGraphics::kShadowSettingsChangedEvent);
}

// Queues fall into two groups. The "full" ones get the shadow, reflection and occlusion bits; the
// "technique" ones get shadow bits without b34 and nothing in word 1. These bits are handed out
// only while deferred lighting is on.
TEST_F(LayerTest, QueuesHandTheirItemsTheShadowReflectionAndOcclusionBits)
{
    constexpr uint64_t b34 = 1ull << 34, cascade1 = 1ull << 36, b39 = 1ull << 39, b40 = 1ull << 40,
                       b45 = 1ull << 45;
    // Word 1: bit 1 reflections, bit 2 reflection Fresnel, bit 3 ambient occlusion.
    struct Case {
        int32_t shadowMode;
        uint8_t blur1, blur2, cascaded;
        int32_t reflections;
        uint8_t occlusion;
        // Reflection level 1 with occlusion gives bits 1 and 3, so 0xA, and level 2 adds bit 2.
        // Shadow mode 1 sets b45 and ignores the blurs. Mode 2 sets b34 for the full group,
        // cascade1 unless cascades are on, b39 for the first blur and b40 for the second. With
        // shadow mode 0 the blurs have no effect.
        ShaderFeatureKey full, technique;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, {0, 0}, {0, 0}},
        {0, 1, 1, 0, 1, 1, {0, 0xA}, {0, 0}},
        {0, 0, 0, 0, 2, 0, {0, 0x6}, {0, 0}},
        {1, 1, 1, 0, 2, 1, {b45, 0xE}, {b45, 0}},
        {2, 1, 0, 0, 0, 0, {b34 | cascade1 | b39, 0}, {cascade1 | b39, 0}},
        {2, 0, 1, 1, 1, 0, {b34 | b40, 0x2}, {b40, 0}},
    };
    // These six are the queues that share the first bucket of the main pass under deferred
    // lighting.
    const char* const full[] = {"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque", "l3dOrderedOpaque",
                                "l3dDiscreteAlpha"};
    const char* const technique[] = {"l3dDlAfter", "l3dManualShader", "l3dSkybox", "l3dSkyboxAlpha", "l3dAlpha",
                                     "l3dTop"};
    auto* world = new Layer3D();
    auto* node = new DisplayObject();
    world->addChild(node);
    RenderData* data = node->addRenderData(new RenderData());
    data->renderState.setLightingEnabled(true);  // a lit item: the opaque queue
    // This switch is global. It is set back to 0 further down, both for the forward check and so
    // that later tests find it off.
    deferredLightingSwitch = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE("shadow mode " + std::to_string(c.shadowMode) + ", reflections " +
                     std::to_string(c.reflections) + ", occlusion " + std::to_string(c.occlusion));
        fake.shadowMode = c.shadowMode;
        fake.shadowMapBlur1 = c.blur1;
        fake.shadowMapBlur2 = c.blur2;
        fake.cascadedShadowMaps = c.cascaded;
        fake.flags().reflectionsLevel = c.reflections;
        fake.flags().ambientOcclusion = c.occlusion;
        // Writing the fields changes nothing by itself; the queues recompute their bits on the
        // event. One event covers the reflection and occlusion fields as well.
        fake.dispatchEvent(IGraphics::kShadowSettingsChangedEvent);
        for (const char* name : full)
            EXPECT_EQ(world->findRenderQueue(name)->getOwnerData(), c.full) << name;
        for (const char* name : technique)
            EXPECT_EQ(world->findRenderQueue(name)->getOwnerData(), c.technique) << name;
        EXPECT_EQ(world->findRenderQueue("l3dTopUi")->getOwnerData(), ShaderFeatureKey()) << "left alone";
        // An item that chooses its queue again carries the queue's bits into its key.
        ASSERT_EQ(data->getCachedQueue(), nullptr);
        // The event left the item without a queue. Choosing again finds the lit, opaque queue and
        // copies its bits into the item's key.
        data->selectRenderQueue(node, world);
        EXPECT_EQ(data->getCachedQueue(), world->findRenderQueue("l3dOpaque"));
        EXPECT_EQ(data->renderState.getExtraKey(), c.full);
    }
    // Rendering forward, the items' own states decide: the queues hand nothing.
    deferredLightingSwitch = 0;
    // A different event kind serves here, since either one makes the layer work out its queues'
    // bits anew.
    fake.dispatchEvent(IGraphics::kAmbientOcclusionChangedEvent);
    for (const char* name : full)
        EXPECT_EQ(world->findRenderQueue(name)->getOwnerData(), ShaderFeatureKey()) << name;
    for (const char* name : technique)
        EXPECT_EQ(world->findRenderQueue(name)->getOwnerData(), ShaderFeatureKey()) << name;
    fake.shadowMode = 0;
    fake.flags() = RenderFlags();
    world->removeChild(node);
    delete node;
    delete world;
}

// At 30 frames a second the 0.1 second fade lasts three frames, so four updates run it to its end.
TEST_F(LayerTest, FlashFadesOutAndGoes)
{
    setFrameRate(30);
    auto* layer = new Layer2D();
    layer->flashScreen(0xFFFFFF, 0.8f, 0.1f, 0.0f);
    // The backdrop is child 0, so the flash must be child 1 for the cast below to find it.
    ASSERT_EQ(layer->getNumChildren(), 2) << "over the backdrop";
    auto* flash = dynamic_cast<Fill*>(layer->getChildAt(1));
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->width, 480.0f);
    EXPECT_EQ(flash->alpha, 0.8f);
    EXPECT_EQ(flash->getColor(), 0xFFFFFF);
    for (int i = 0; i < 4; ++i)
        updateAnimations(0);
    // The finished animation is cleared and the released fill deleted, in that order. After the
    // flush the flash pointer must not be used.
    cleanUpAnimations();
    flushReleasedObjects();
    EXPECT_EQ(layer->getNumChildren(), 1) << "released when faded out";
    delete layer;
}

// Each event 11 counts as one frame, so half a second is 15 of them and after 14 closing is still
// blocked.
TEST_F(LayerTest, WindowClosingCanBeSuspended)
{
    setFrameRate(30);
    auto* layer = new Layer2D();
    layer->suspendWindowClosing(0.5f);
    EXPECT_FALSE(layer->isWindowClosingAllowed());
    for (int i = 0; i < 14; ++i)
        dispatchGlobalEvent(11);
    EXPECT_FALSE(layer->isWindowClosingAllowed());
    layer->suspendWindowClosing(0.5f);  // starts the half second again
    // By now 28 events have passed since the first call. Still being blocked shows that the second
    // call restarted the delay instead of leaving the old one running.
    for (int i = 0; i < 14; ++i)
        dispatchGlobalEvent(11);
    EXPECT_FALSE(layer->isWindowClosingAllowed());
    // This makes 16 events since the restart, one more than the 15 needed.
    for (int i = 0; i < 2; ++i)
        dispatchGlobalEvent(11);
    EXPECT_TRUE(layer->isWindowClosingAllowed());
    layer->suspendWindowClosing(10.0f);
    // Allowing closing ends the wait at once, whatever is left of the ten seconds.
    layer->allowWindowClosing();
    EXPECT_TRUE(layer->isWindowClosingAllowed());
    delete layer;
}

// Copies the names into strings, so that comparing two lists compares text and not pointers.
std::vector<std::string> namesOf(const std::vector<RenderQueue*>& queues)
{
    std::vector<std::string> names;
    for (const RenderQueue* q : queues)
        names.push_back(q->getName());
    return names;
}

// A 2D layer lists two queues and keeps a third, for temporary alpha, outside that list. Looking
// it up by name fails; it is reached through its own getter or by flags holding both 0x20 and
// 0x100.
TEST_F(LayerTest, TwoDimensionalQueues)
{
    auto* layer = new Layer2D();
    EXPECT_EQ(namesOf(layer->getRenderQueues()), (std::vector<std::string>{"l2d", "l2dTop"}));
    for (RenderQueue* q : layer->getRenderQueues()) {
        EXPECT_NE(dynamic_cast<RenderQueueOrderedBatch*>(q), nullptr);
        EXPECT_EQ(q->camera, layer->getCamera());
        // The queues of a 2D layer leave depth testing and writing to their items, but clear the
        // depth buffer before they draw.
        EXPECT_FALSE(q->forcesDepthTest);
        EXPECT_FALSE(q->hasDepthWriteSetting);
        EXPECT_TRUE(q->clearDepthFirst);
    }
    RenderQueue* temp = layer->getTempAlphaQueue();
    ASSERT_NE(dynamic_cast<RenderQueueSortedBatch*>(temp), nullptr);
    EXPECT_STREQ(temp->getName(), "l2dTempAlpha");
    EXPECT_EQ(layer->findRenderQueue("l2dTempAlpha"), nullptr) << "not among the named queues";
    EXPECT_EQ(layer->getRenderQueueFor(nullptr, 0x120), temp);
    EXPECT_EQ(layer->getRenderQueueFor(nullptr, 0x20), layer->findRenderQueue("l2d"));
    EXPECT_EQ(layer->getRenderQueueFor(nullptr, 0x40), layer->findRenderQueue("l2dTop"));

    // Numbered queues are made on demand and go after each frame.
    bool created = false;
    // The first request for a number makes the queue and sets the flag. The second returns the
    // same queue and sets the flag to false, so a caller knows when to set one up.
    RenderQueue* nested = layer->getRenderQueue(7, &created);
    EXPECT_TRUE(created);
    EXPECT_STREQ(nested->getName(), "nested");
    EXPECT_NE(dynamic_cast<RenderQueueUnorderedBatch*>(nested), nullptr);
    EXPECT_FALSE(nested->forcesDepthTest) << "a 2D layer's flag";
    EXPECT_EQ(layer->getRenderQueue(7, &created), nested);
    EXPECT_FALSE(created);
    layer->clearRenderQueues();
    EXPECT_TRUE(layer->getNumberedQueues().empty());
    delete layer;
}

// The list here is in the layer's own order. The order of drawing is set separately when the
// queues join the passes, where l3dDlAfter and l3dManualShader move ahead of the skybox.
TEST_F(LayerTest, ThreeDimensionalQueuesAndTheirSettings)
{
    auto* world = new Layer3D();
    EXPECT_EQ(namesOf(world->getRenderQueues()),
              (std::vector<std::string>{"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque",
                                        "l3dOrderedOpaque", "l3dSkybox", "l3dDiscreteAlpha", "l3dSkyboxAlpha",
                                        "l3dAlpha", "l3dTop", "l3dTopUi", "l3dDlAfter", "l3dManualShader"}));
    struct Case {
        const char* name;
        char kind;  // o ordered, u unordered, s sorted, b obscured
        bool depthTest;
        // Three states are folded into one number: -1 expects no depth-write setting, 1 a setting
        // that allows writes, and 0 a setting that forbids them.
        int writes;  // -1 left to the items, 1 on, 0 off
    };
    const Case cases[] = {
        {"l3dBottom", 'o', false, -1},      {"l3dOpaqueFirst", 'u', true, 1}, {"l3dOpaqueObscured", 'b', true, 0},
        {"l3dOpaque", 'u', true, 1},        {"l3dOrderedOpaque", 's', true, 1}, {"l3dSkybox", 'o', true, 1},
        {"l3dDiscreteAlpha", 'u', true, 1}, {"l3dSkyboxAlpha", 'o', true, 0},  {"l3dAlpha", 's', true, 0},
        {"l3dTop", 'o', false, -1},         {"l3dTopUi", 'o', false, -1},     {"l3dDlAfter", 'u', true, 1},
        {"l3dManualShader", 'u', true, 1},
    };
    for (const Case& c : cases) {
        RenderQueue* q = world->findRenderQueue(c.name);
        ASSERT_NE(q, nullptr) << c.name;
        // The concrete class is turned into a letter for comparison with the table. A class
        // outside these four gives '?', which matches no row.
        const char kind = dynamic_cast<RenderQueueOrderedBatch*>(q)     ? 'o'
                          : dynamic_cast<RenderQueueUnorderedBatch*>(q) ? 'u'
                          : dynamic_cast<RenderQueueSortedBatch*>(q)    ? 's'
                          : dynamic_cast<RenderQueueObscuredObjects*>(q) ? 'b'
                                                                         : '?';
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(q->forcesDepthTest, c.depthTest) << c.name;
        EXPECT_EQ(q->hasDepthWriteSetting, c.writes >= 0) << c.name;
        EXPECT_EQ(q->noDepthWrites, c.writes == 0) << c.name;
        EXPECT_EQ(q->camera, world->getCamera()) << c.name;
        EXPECT_EQ(world->getRenderQueueFor(nullptr, 0), world->findRenderQueue("l3dOpaque"));
    }
    EXPECT_EQ(world->getRenderQueueFor(nullptr, 0x28), world->findRenderQueue("l3dSkyboxAlpha"));
    bool created = false;
    // Zero is a valid queue number. In a 3D layer a numbered queue forces depth testing and writes
    // depth, whereas the 2D one above does not force the test.
    RenderQueue* nested = world->getRenderQueue(0, &created);
    EXPECT_TRUE(nested->forcesDepthTest);
    EXPECT_TRUE(nested->hasDepthWriteSetting);
    EXPECT_FALSE(nested->noDepthWrites);
    delete world;
}

// A missing pass or bucket gives an empty list, so a check for emptiness holds whether the bucket
// was emptied or does not exist.
std::vector<std::string> bucketNames(RenderPass* pass, size_t bucket)
{
    if (pass == nullptr || pass->getBuckets().size() <= bucket)
        return {};
    return namesOf(pass->getBuckets()[bucket]);
}

// A 3D layer feeds two passes: twelve of its queues go to the main pass, and l3dTopUi joins the 2D
// pass ahead of the queues of the 2D layer attached after it.
TEST_F(LayerTest, QueuesGoToTheirPassesInOrderAndLeaveThem)
{
    // Sets up the options first, because the main and 2D passes are needed before layers can
    // attach to them.
    fake.setupOptions();
    ASSERT_NE(fake.getMainPass(), nullptr);
    ASSERT_NE(fake.getPass2D(), nullptr);
    auto* world = new Layer3D();
    auto* hud = new Layer2D();
    world->attachQueuesToPasses();
    hud->attachQueuesToPasses();
    EXPECT_EQ(bucketNames(fake.getMainPass(), 0),
              (std::vector<std::string>{"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque",
                                        "l3dOrderedOpaque", "l3dDlAfter", "l3dManualShader", "l3dSkybox",
                                        "l3dDiscreteAlpha", "l3dSkyboxAlpha", "l3dAlpha", "l3dTop"}));
    EXPECT_EQ(bucketNames(fake.getPass2D(), 0), (std::vector<std::string>{"l3dTopUi", "l2d", "l2dTop"}));
    // Detaching takes out this layer's queues and leaves those of the other layer in place and in
    // order.
    world->detachQueuesFromPasses();
    EXPECT_TRUE(bucketNames(fake.getMainPass(), 0).empty());
    EXPECT_EQ(bucketNames(fake.getPass2D(), 0), (std::vector<std::string>{"l2d", "l2dTop"}));

    // With deferred lighting the opaque queues move to the first-pass shader
    // and the rest to later buckets.
    deferredLightingSwitch = 1;
    // The switch is read while attaching. It can be turned off right afterwards, and the buckets
    // and shaders keep what was chosen.
    world->attachQueuesToPasses();
    deferredLightingSwitch = 0;
    // Discrete alpha now sits beside the opaque queues in bucket 0. Those with the other shader
    // follow in bucket 1, and l3dTop is last, alone in bucket 2.
    EXPECT_EQ(bucketNames(fake.getMainPass(), 0),
              (std::vector<std::string>{"l3dBottom", "l3dOpaqueFirst", "l3dOpaqueObscured", "l3dOpaque",
                                        "l3dOrderedOpaque", "l3dDiscreteAlpha"}));
    EXPECT_EQ(bucketNames(fake.getMainPass(), 1),
              (std::vector<std::string>{"l3dDlAfter", "l3dManualShader", "l3dSkybox", "l3dSkyboxAlpha", "l3dAlpha"}));
    EXPECT_EQ(bucketNames(fake.getMainPass(), 2), (std::vector<std::string>{"l3dTop"}));
    EXPECT_EQ(world->findRenderQueue("l3dOpaque")->getShader(), getShaderType(1));
    EXPECT_EQ(world->findRenderQueue("l3dAlpha")->getShader(), getShaderType(0));
    // Neither layer is detached by hand here, so the empty buckets below show that the destructors
    // do it.
    delete hud;
    delete world;
    EXPECT_TRUE(bucketNames(fake.getPass2D(), 0).empty()) << "layers leave the passes when they go";
    EXPECT_TRUE(bucketNames(fake.getMainPass(), 2).empty());
}

// A 2D layer with windows; the backdrop's fades are run to their end.
class WindowLayerTest : public LayerTest {
protected:
    // The rate is fixed before the layer exists, so that fade lengths come out as a known number
    // of updates.
    void SetUp() override
    {
        setFrameRate(30);
        layer = new Layer2D();
    }
    // Deleting the layer releases its children, the base teardown then deletes them, and the
    // animations are cleaned up once their targets are gone.
    void TearDown() override
    {
        delete layer;
        LayerTest::TearDown();
        cleanUpAnimations();
    }
    // Registers a new window with the layer but does not open it; it stays closed with zero alpha
    // until openWindow.
    Window* window(const std::string& label)
    {
        auto* w = new Window();
        w->name = label;
        layer->addWindow(w);
        return w;
    }
    // Ten updates are a third of a second at 30 frames, long enough for the window and backdrop
    // fades used here.
    void settle()
    {
        for (int i = 0; i < 10; ++i)
            updateAnimations(0);
    }
    // A higher index is nearer the top, so comparing indexes compares stacking.
    int32_t indexOf(DisplayObject* node) const { return layer->getChildIndex(node); }

    Layer2D* layer = nullptr;
};

// The backdrop is child 0 from the start, transparent and disabled. Registering a window twice has
// no effect, and another layer cannot take over a window that already has one.
TEST_F(WindowLayerTest, BackdropStartsHiddenUnderEverything)
{
    Button* backdrop = layer->getBackdrop();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(layer->getChildAt(0), backdrop);
    EXPECT_EQ(backdrop->alpha, 0.0f);
    EXPECT_FALSE(layer->isBackdropEnabled());
    Window* w = window("w");
    EXPECT_EQ(w->layer, layer);
    EXPECT_EQ(w->alpha, 0.0f);
    EXPECT_EQ(layer->getWindows().size(), 1u);
    layer->addWindow(w);
    EXPECT_EQ(layer->getWindows().size(), 1u) << "registered once";
    auto* other = new Layer2D();
    other->addWindow(w);
    EXPECT_EQ(w->layer, layer) << "a window belongs to one layer";
    delete other;
    EXPECT_EQ(layer->findWindowByName("w"), w);
    EXPECT_EQ(layer->findWindowByName("x"), nullptr);
}

// A plain window needs no backdrop. Opening a modal one over it puts the backdrop between them,
// which gives the order plain, backdrop, modal and keeps touches from reaching the plain window.
TEST_F(WindowLayerTest, ModalWindowOverAPlainOneGetsTheBackdropBetween)
{
    Window* plain = window("plain");
    Window* modal = window("modal");
    layer->openWindow(plain, Layer2D::kModalNone, false);
    EXPECT_TRUE(plain->isOpen());
    EXPECT_FALSE(layer->isBackdropEnabled());
    layer->openWindow(modal, Layer2D::kModalDark, false);
    EXPECT_TRUE(modal->isOpen());
    EXPECT_EQ(modal->modalType, Layer2D::kModalDark);
    EXPECT_TRUE(layer->isBackdropEnabled());
    EXPECT_LT(indexOf(plain), indexOf(layer->getBackdrop()));
    EXPECT_LT(indexOf(layer->getBackdrop()), indexOf(modal));
    // The windows open without a transition, but the backdrop still fades, so its alpha is final
    // only after some updates.
    settle();
    EXPECT_EQ(layer->getBackdrop()->alpha, 1.0f);
    EXPECT_EQ(layer->getTopOpenWindow(), modal);
    EXPECT_EQ(layer->getWindowBelow(modal), plain);
    EXPECT_EQ(layer->getWindowBelow(plain), nullptr);

    // No modal window is left, so the backdrop is switched off and fades to zero while the plain
    // window stays open.
    layer->closeWindow(modal, false);
    EXPECT_FALSE(modal->isOpen());
    EXPECT_FALSE(layer->isBackdropEnabled());
    settle();
    EXPECT_EQ(layer->getBackdrop()->alpha, 0.0f);
    EXPECT_EQ(layer->getTopOpenWindow(), plain);
}

// One backdrop serves both modal windows and sits directly beneath the topmost. When that one
// closes, it moves under the remaining window and takes on that window's look.
TEST_F(WindowLayerTest, ClosingTheTopModalMovesTheBackdropUnderTheNext)
{
    Window* first = window("first");
    Window* second = window("second");
    layer->openWindow(first, Layer2D::kModalDark, false);
    layer->openWindow(second, Layer2D::kModalInvisible, false);
    EXPECT_EQ(indexOf(layer->getBackdrop()) + 1, indexOf(second));
    settle();
    // It cannot be zero: touch routing passes over children whose alpha is zero, and then the
    // windows below would get the touches.
    EXPECT_EQ(layer->getBackdrop()->alpha, 0.001f) << "invisible, but taking touches";
    layer->closeWindow(second, false);
    EXPECT_TRUE(layer->isBackdropEnabled());
    EXPECT_EQ(indexOf(layer->getBackdrop()) + 1, indexOf(first));
    settle();
    EXPECT_EQ(layer->getBackdrop()->alpha, 1.0f) << "faded as the remaining window asks";
}

TEST_F(WindowLayerTest, WithoutItsTransitionAWindowIsShownAndTakenAwayAtOnce)
{
    Window* w = window("w");
    // The background gives the window an area of 100 by 80, so (50, 40) lies on it and (150, 40)
    // beside it.
    w->setPartColor(kPartBackground, 0x333333, 100.0f, 80.0f);
    auto touchAt = [&](float x, float y) {
        // No frame runs between the steps, so pending layout and transforms are settled here
        // before the touch is tested against them.
        DisplayObject::validateInvalidatedObjects();
        InputEvent press;
        press.type = InputEvent::kTouchType;
        press.phase = InputEvent::kPress;
        press.x = x;
        press.y = y;
        return layer->handleTouch(&press);
    };
    // A result of 1 means the touch went unused, and 0 means that something took it.
    EXPECT_EQ(touchAt(50.0f, 40.0f), 1) << "registered and closed: nothing takes it";

    layer->openWindow(w, Layer2D::kModalNone, false);
    EXPECT_EQ(w->alpha, 1.0f);
    EXPECT_EQ(touchAt(50.0f, 40.0f), 0) << "the open window takes a touch on it";
    EXPECT_EQ(touchAt(150.0f, 40.0f), 1);
    // Without a transition the alpha drops to zero in the same call, and with it the window stops
    // taking touches.
    layer->closeWindow(w, false);
    EXPECT_EQ(w->alpha, 0.0f);
    EXPECT_EQ(touchAt(50.0f, 40.0f), 1);

    // Opened at once in the middle of an animated close: the close's fade
    // does not take it away again, nor the open's fade bring back one closed.
    layer->openWindow(w, Layer2D::kModalNone, true);
    settle();
    // One update leaves the closing fade half done when the window is opened again. Settling
    // afterwards gives a leftover fade time to pull the alpha down, so a final value of 1 shows it
    // was stopped.
    layer->closeWindow(w, true);
    updateAnimations(0);
    layer->openWindow(w, Layer2D::kModalNone, false);
    settle();
    EXPECT_EQ(w->alpha, 1.0f);
    // The reverse case: an opening fade is interrupted by an immediate close, and the alpha must
    // stay at zero.
    layer->closeWindow(w, false);
    layer->openWindow(w, Layer2D::kModalNone, true);
    updateAnimations(0);
    layer->closeWindow(w, false);
    settle();
    EXPECT_EQ(w->alpha, 0.0f);
}

// Records the layer asking it to hide.
class HideProbe : public Window {
public:
    // Only notes the request and does not close anything, so the window stays open until the test
    // closes it.
    void hide(bool animated) override { hides.push_back(animated); }
    std::vector<bool> hides;
};

// Of the four modal types, the two TapCloses ones react to the backdrop. The layer asks the window
// to hide once, with animation, and does not close it directly.
TEST_F(WindowLayerTest, TapOnTheBackdropHidesOnlyWindowsThatAskForIt)
{
    auto* alert = new HideProbe();
    layer->addWindow(alert);
    struct Case {
        int32_t type;
        bool hides;
    };
    for (Case c : {Case{Layer2D::kModalDark, false}, Case{Layer2D::kModalDarkTapCloses, true},
                   Case{Layer2D::kModalInvisible, false}, Case{Layer2D::kModalInvisibleTapCloses, true}}) {
        alert->hides.clear();
        layer->openWindow(alert, c.type, false);
        ASSERT_TRUE(alert->isOpen());
        // The same event sent by the layer itself must be ignored, so the sender matters and not
        // just the type.
        layer->dispatchEvent(kButtonClick);
        EXPECT_TRUE(alert->hides.empty()) << "only clicks of the backdrop count";
        layer->getBackdrop()->dispatchEvent(kButtonClick);
        EXPECT_EQ(alert->hides, c.hides ? std::vector<bool>{true} : std::vector<bool>{}) << c.type;
        // The probe's hide leaves the window open, so it is closed here to let the next type start
        // afresh.
        layer->closeWindow(alert, false);
    }
}

// A close requested during the suspension leaves the window open. After 16 events, one more than
// half a second needs, the same request goes through.
TEST_F(WindowLayerTest, ClosingWaitsWhileSuspended)
{
    Window* w = window("w");
    layer->openWindow(w, -1, false);
    EXPECT_EQ(w->modalType, Layer2D::kModalNone) << "a negative type takes the window's own";
    layer->suspendWindowClosing(0.5f);
    layer->closeWindow(w, false);
    EXPECT_TRUE(w->isOpen());
    for (int i = 0; i < 16; ++i)
        dispatchGlobalEvent(11);
    layer->closeWindow(w, false);
    EXPECT_FALSE(w->isOpen());
}

// Adding a child while a modal window is open must not cover it. The new node is slipped in below,
// giving the order node, backdrop, window at indexes 0, 1 and 2.
TEST_F(WindowLayerTest, NewChildrenStayUnderTheOpenWindow)
{
    Window* w = window("w");
    layer->openWindow(w, Layer2D::kModalDark, false);
    auto* late = new DisplayObject();
    layer->addChild(late);
    const int32_t last = layer->getNumChildren() - 1;
    EXPECT_EQ(indexOf(w), last);
    EXPECT_EQ(indexOf(layer->getBackdrop()), last - 1);
    EXPECT_LT(indexOf(late), last - 1);
}

// Opening an open window again sends no second event, and a window that was not registered cannot
// be opened at all.
TEST_F(WindowLayerTest, OpenedAndClosedEventsAndRemoval)
{
    struct Log : Object {
        std::vector<int32_t> types;
        void onEvent(Event* e) { types.push_back(e->type); }
    } log;
    layer->addAnyEventListener(FunctorWrapper(&log, &Log::onEvent));
    Window* w = window("w");
    Window* stranger = new Window();
    layer->openWindow(stranger, Layer2D::kModalDark, false);
    EXPECT_FALSE(stranger->isOpen()) << "not registered";
    layer->openWindow(w, Layer2D::kModalDark, false);
    layer->openWindow(w, Layer2D::kModalDark, false);
    layer->closeWindow(w, false);
    // The listener hears events of any type, so the two of interest are counted rather than the
    // whole list compared.
    EXPECT_EQ(std::count(log.types.begin(), log.types.end(), Layer2D::kWindowOpenedEvent), 1);
    EXPECT_EQ(std::count(log.types.begin(), log.types.end(), Layer2D::kWindowClosedEvent), 1);

    layer->openWindow(w, Layer2D::kModalDark, false);
    // Removing an open window detaches it from the tree and clears its layer without releasing it,
    // so it can be registered again below.
    layer->removeWindow(w);
    EXPECT_EQ(w->layer, nullptr);
    EXPECT_EQ(w->getParent(), nullptr);
    EXPECT_FALSE(layer->isBackdropEnabled()) << "the backdrop follows the windows that are left";
    layer->addWindow(w);
    Window* second = window("second");
    layer->openWindow(second, -1, false);
    layer->closeAllWindows();
    EXPECT_FALSE(second->isOpen());
    // Release only marks the window. It is deleted at the flush in teardown, which is why its
    // state can still be read here.
    layer->removeAndReleaseWindow(second);
    EXPECT_TRUE(second->isReleased());
    layer->releaseAllWindows();
    EXPECT_TRUE(w->isReleased());
    EXPECT_TRUE(layer->getWindows().empty());
    // The log is local to this test and the layer lives until teardown, so the listener has to be
    // removed first.
    layer->removeListenersOfObject(&log);
    // This window was not accepted by the layer, so nobody else would delete it.
    delete stranger;
}

}  // namespace
