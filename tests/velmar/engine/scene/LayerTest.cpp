#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Light.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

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
        flags |= kDrawable;
    }
    void render() override { log->push_back(name); }
    std::vector<std::string>* log;
};

class LayerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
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
    EXPECT_NEAR(layer->getCamera()->position.z, 386.27f, 1e-2f);
    layer->setSize(240.0f, 160.0f);
    EXPECT_FLOAT_EQ(layer->getCamera()->position.x, 120.0f);
    EXPECT_FLOAT_EQ(layer->getCamera()->getScreenWidth(), 240.0f);
    // The screen size follows global event 21 until auto resize is off.
    screenMetrics.screenWidth = 568.0f;
    dispatchGlobalEvent(Layer::kScreenResizedEvent);
    EXPECT_EQ(layer->width, 568.0f);
    layer->resize(100.0f, 100.0f);
    EXPECT_FALSE(layer->isAutoResize());
    dispatchGlobalEvent(Layer::kScreenResizedEvent);
    EXPECT_EQ(layer->width, 100.0f);
    layer->enableAutoResize();
    EXPECT_EQ(layer->width, 568.0f) << "applied at once";
    delete layer;

    auto* world = new Layer3D();
    EXPECT_TRUE(world->flags & Object3D::kIn3DLayer);
    EXPECT_TRUE(world->getCamera()->is3D);
    EXPECT_EQ(world->getCamera()->position.z, 0.0f) << "a 3D camera does not place itself";
    auto* child = new DisplayObject();
    world->addChild(child);
    EXPECT_TRUE(child->flags & Object3D::kIn3DLayer);
    delete world;  // releases the child
}

TEST_F(LayerTest, PrepareDrawWalksTheRenderListFromItsCamera)
{
    frameCounter = 100;
    std::vector<std::string> drawn;
    auto* layer = new Layer2D();
    layer->prepareDraw();
    EXPECT_EQ(layer->getLastRenderedFrame(), 0u) << "an empty layer does nothing";
    auto* a = new Counted(&drawn, "A");
    auto* b = new Counted(&drawn, "B");
    layer->addChild(a);
    a->addChild(b);
    auto* light = new Light(kLightPoint);
    layer->addLight(light);
    layer->prepareDraw();
    EXPECT_EQ(drawn, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(layer->getLastRenderedFrame(), 100u);
    EXPECT_EQ(fake.getCurrentLayer2D(), layer);
    EXPECT_EQ(fake.getCamera(), layer->getCamera());
    EXPECT_EQ(layer->getFirstActiveLight(), light);
    EXPECT_EQ(currentViewVolume.corners[7].z, layer->getCamera()->worldFrustum.corners[7].z);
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
    drawn.clear();
    world->prepareDraw();
    EXPECT_EQ(drawn, (std::vector<std::string>{"C"}));
    EXPECT_EQ(fake.getCurrentLayer3D(), world);
    world->setVisible(0);
    drawn.clear();
    ++frameCounter;
    world->prepareDraw();
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(world->getLastRenderedFrame(), 101u) << "stamped even when not drawn";
    layer->removeAndReleaseAllChildren();
    world->removeAndReleaseAllChildren();
    delete layer;
    delete world;
}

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

TEST_F(LayerTest, FlashFadesOutAndGoes)
{
    setFrameRate(30);
    auto* layer = new Layer2D();
    layer->flashScreen(0xFFFFFF, 0.8f, 0.1f, 0.0f);
    ASSERT_EQ(layer->getNumChildren(), 1);
    auto* flash = dynamic_cast<Fill*>(layer->getChildAt(0));
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->width, 480.0f);
    EXPECT_EQ(flash->alpha, 0.8f);
    EXPECT_EQ(flash->getColor(), 0xFFFFFF);
    for (int i = 0; i < 4; ++i)
        updateAnimations(0);
    cleanUpAnimations();
    flushReleasedObjects();
    EXPECT_EQ(layer->getNumChildren(), 0) << "released when faded out";
    delete layer;
}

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
    for (int i = 0; i < 14; ++i)
        dispatchGlobalEvent(11);
    EXPECT_FALSE(layer->isWindowClosingAllowed());
    for (int i = 0; i < 2; ++i)
        dispatchGlobalEvent(11);
    EXPECT_TRUE(layer->isWindowClosingAllowed());
    layer->suspendWindowClosing(10.0f);
    layer->allowWindowClosing();
    EXPECT_TRUE(layer->isWindowClosingAllowed());
    delete layer;
}

}  // namespace
