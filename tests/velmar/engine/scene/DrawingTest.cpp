/*
 * Drives the draw walk over small trees of recording nodes and checks which nodes are drawn, in
 * which order and with which render state. Each frame advances the shared frame counter, clears
 * the log and walks the layer, so a test can change a setting and compare the next frame with the
 * last. The remaining tests call one part directly: clipping, occluder slots, sort depth, light
 * choice, queue and shader settings, and the fog and shadow listeners. A fake graphics object
 * supplies the device answers, such as stencil bits, fog and shadow mode.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/graphics/Shader.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Light.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

using Names = std::vector<std::string>;

// A drawable that records what the draw walk did with it.
class Probe : public DisplayObject {
public:
    // The drawable flag and one render data are both set up here, so a probe is submitted unless
    // the walk skips it. The log is shared by all probes of a test and belongs to the fixture.
    explicit Probe(const std::string& label, Names* drawnLog)
    {
        name = label;
        log = drawnLog;
        flags |= kDrawable;
        addRenderData(new RenderData());
    }
    // Counts the questions as well as answering them, which lets a test tell a node that was found
    // visible from one that was not asked.
    bool isCulled() override
    {
        ++cullTests;
        return cullAnswer;
    }
    void submitRenderData(RenderData* data) override
    {
        EXPECT_EQ(data, getMainRenderData());
        log->push_back(name);
    }
    bool cullAnswer = false;
    int32_t cullTests = 0;
    Names* log;
};

class DrawingTest : public SceneTest {
protected:
    void SetUp() override
    {
        // Starts above 0, because a node whose cull answer is valid until frame 0 must count as
        // out of date.
        frameCounter = 10;
        root = layer("layer");
    }
    Probe* probe(const std::string& label) { return own(new Probe(label, &drawn)); }
    // Advances the counter before the walk. A cull answer is kept for the frame it was given in,
    // so without this step the walk would reuse the last answer.
    Names frame()
    {
        ++frameCounter;
        drawn.clear();
        root->drawWalk();
        return drawn;
    }

    FakeGraphics fake;
    TestLayer* root = nullptr;
    Names drawn;
};

TEST_F(DrawingTest, CulledGroupSkipsItsSubtreeForOneFrame)
{
    Probe* a = probe("A");
    Probe* b = probe("B");
    Probe* c = probe("C");
    root->addChild(a);
    a->addChild(b);
    root->addChild(c);
    EXPECT_EQ(frame(), (Names{"A", "B", "C"}));
    a->cullAnswer = true;
    EXPECT_EQ(frame(), (Names{"C"}));
    EXPECT_EQ(b->cullTests, 1) << "B was not even tested";
    EXPECT_TRUE(a->isCulledFlag());
    // The answer holds for this frame and no longer, which is why A is asked again below.
    EXPECT_EQ(a->getCullValidUntil(), frameCounter);
    a->cullAnswer = false;
    EXPECT_EQ(frame(), (Names{"A", "B", "C"})) << "tested again the next frame";
    EXPECT_EQ(a->cullTests, 3);

    // Dropping the group flag limits the cull to A itself: B is then walked and tested on its own.
    a->setCulling(0, false);
    a->cullAnswer = true;
    EXPECT_EQ(frame(), (Names{"B", "C"})) << "without the group flag the children are walked";
}

TEST_F(DrawingTest, PermanentCullModes)
{
    Probe* a = probe("A");
    Probe* b = probe("B");
    Probe* c = probe("C");
    root->addChild(a);
    a->addChild(b);
    root->addChild(c);

    // Mode 2 with the group flag takes the subtree out of the render list and marks B as culled
    // for good, without asking either node.
    a->setCulling(2, true);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "C"})) << "the subtree leaves the render list";
    EXPECT_EQ(b->getCullValidUntil(), DisplayObject::kCullForever);
    EXPECT_TRUE(b->isCulledFlag());
    expectListsConsistent(root);
    // A node added below a group culled for good is culled for good too.
    Probe* d = probe("D");
    b->addChild(d);
    EXPECT_TRUE(d->isCulledFlag());
    EXPECT_EQ(d->getCullValidUntil(), DisplayObject::kCullForever);

    a->setCulling(0, true);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "D", "C"}));
    // A limit of 0 lies before the current frame, so the next walk has to ask again. That is A's
    // first question in this test, hence the count of 1 below.
    EXPECT_EQ(a->getCullValidUntil(), 0u);
    EXPECT_EQ(frame(), (Names{"A", "B", "D", "C"}));
    EXPECT_EQ(a->cullTests, 1) << "tested at the next frame";

    // A has to stay linked here so that the walk can reach B and D, although A itself isn't drawn.
    a->setCulling(2, false);
    EXPECT_EQ(frame(), (Names{"B", "D", "C"})) << "culled, but without the group flag";
    a->setCulling(1, false);
    // The answer would hide A if it were asked for; the unchanged count shows that neither
    // permanent mode asks.
    a->cullAnswer = true;
    EXPECT_EQ(frame(), (Names{"A", "B", "D", "C"})) << "mode 1 never asks";
    EXPECT_EQ(a->cullTests, 1);

    c->setCullingRecursive(2);
    EXPECT_EQ(c->getCullingMode(), 2);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A", "B", "D"}));
    expectListsConsistent(root);
}

TEST_F(DrawingTest, NodesWithoutContentAreWalkedButNotDrawn)
{
    DisplayObject* group = node("group");
    Probe* inner = probe("inner");
    root->addChild(group);
    group->addChild(inner);
    group->setPosition(5.0f, 6.0f, 0.0f);
    inner->setPosition(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(frame(), (Names{"inner"}));
    // Every node the walk reaches gets its world matrix, parents first.
    EXPECT_FLOAT_EQ(inner->world.m[12], 6.0f);
    EXPECT_FLOAT_EQ(inner->world.m[13], 6.0f);
    EXPECT_EQ(inner->getLastRenderedFrame(), frameCounter);
}

TEST_F(DrawingTest, ClipRectanglesIntersectDownTheTree)
{
    Probe* parent = probe("P");
    Probe* child = probe("C");
    Probe* grandchild = probe("G");
    root->addChild(parent);
    parent->addChild(child);
    child->addChild(grandchild);
    parent->setClipRect(0, 0, 100, 100);
    // Spans 50 to 150 on both axes; the parent ends at 100, so 50 units are left in each
    // direction.
    child->setClipRect(50, 50, 100, 100);
    auto rect = [](const DisplayObject* n) {
        const int16_t* r = n->getEffectiveClipRect();
        return std::vector<int>{r[0], r[1], r[2], r[3]};
    };
    EXPECT_EQ(rect(parent), (std::vector<int>{0, 0, 100, 100}));
    EXPECT_EQ(rect(child), (std::vector<int>{50, 50, 50, 50}));
    EXPECT_EQ(rect(grandchild), (std::vector<int>{50, 50, 50, 50})) << "inherited";
    EXPECT_TRUE(child->flags & Object3D::kClipped);
    // The result is copied into the render state as well, which is what the drawing reads.
    const RenderState& state = child->getMainRenderData()->renderState;
    EXPECT_EQ(state.clipX, 50);
    EXPECT_EQ(state.clipWidth, 50);

    child->setClipRect(200, 200, 10, 10);
    // An empty intersection is stored as width -1, because 0 already means that there is no clip.
    // G inherits it and leaves the render list with C.
    EXPECT_EQ(child->getEffectiveClipRect()[2], -1);
    EXPECT_EQ(grandchild->getEffectiveClipRect()[2], -1);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "P"})) << "an empty clip leaves the render list";
    expectListsConsistent(root);

    // Switching the parent's clip off must recompute the nodes below: C falls back to its own
    // rectangle, which is no longer empty, and returns to the render list with G.
    parent->setClipping(false);
    EXPECT_EQ(rect(parent), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(rect(child), (std::vector<int>{200, 200, 10, 10})) << "its own rectangle again";
    EXPECT_EQ(renderOrder(root), (Names{"layer", "P", "C", "G"}));
    EXPECT_FALSE(parent->flags & Object3D::kClipped);
    parent->setClipping(true);
    EXPECT_EQ(rect(parent), (std::vector<int>{0, 0, 100, 100})) << "the requested rectangle is kept";
    EXPECT_EQ(child->getEffectiveClipRect()[2], -1);

    // A node moved under a clipping parent takes the clip at once.
    Probe* moved = probe("M");
    parent->addChild(moved);
    EXPECT_EQ(rect(moved), (std::vector<int>{0, 0, 100, 100}));
    // The inherited clip goes away with the parent and is not left behind on the detached node.
    parent->removeChild(moved);
    EXPECT_EQ(rect(moved), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(DrawingTest, OccludersTakeSlotsAndMaskTheirObscuredNodes)
{
    // Real occluder slots need stencil bits; the next test covers the device without them.
    fake.hasStencilBits = 1;
    std::vector<std::unique_ptr<DisplayObject>> occluders;
    // Fills the table completely, with each new occluder taking the next slot. The last one gets
    // 254, so there are 255 slots and the one requested after the loop has to be refused.
    for (int i = 0; i < DisplayObject::kOccluderSlots; ++i) {
        occluders.push_back(std::make_unique<DisplayObject>());
        occluders.back()->setOccluder(true, true, false, false);
        ASSERT_TRUE(occluders.back()->isOccluderNode()) << i;
        ASSERT_EQ(occluders.back()->getOccluderSlot(), i);
    }
    EXPECT_EQ(DisplayObject::getOccluder(254), occluders.back().get());
    Probe* refused = probe("refused");
    root->addChild(refused);
    refused->setOccluder(true, true, false, false);
    EXPECT_FALSE(refused->isOccluderNode());
    EXPECT_EQ(renderOrder(root), (Names{"layer", "refused"})) << "a refused occluder does not hide itself";
    // Nothing may be linked to an occluder that has no slot.
    Probe* victim = probe("victim");
    victim->setObscuredBy(refused, true, false, false);
    EXPECT_EQ(victim->getObscuredBy(), nullptr);
    EXPECT_EQ(victim->getMainRenderData()->renderState.occluderTag, 0);
    // Destroying one from the middle shows that its own slot is cleared, not just the last.
    occluders[3].reset();
    EXPECT_EQ(DisplayObject::getOccluder(3), nullptr) << "a dying occluder frees its slot";
    occluders.clear();

    Probe* mask = probe("mask");
    Probe* a = probe("A");
    Probe* b = probe("B");
    root->addChild(mask);
    root->addChild(a);
    a->addChild(b);
    // Asking to be obscured by a plain node turns that node into an occluder, here with
    // self-hiding. All slots are free again, so it gets slot 0.
    a->setObscuredByRecursive(mask, true, false, true);
    EXPECT_TRUE(mask->isOccluderNode());
    EXPECT_EQ(mask->getOccluderSlot(), 0);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "refused", "A", "B"})) << "the mask hides itself";
    EXPECT_EQ(mask->getObscuredCount(), 2);
    EXPECT_EQ(mask->getFirstObscured(), b) << "each joins at the front";
    // The tag is the slot number plus 1, because 0 means that no occluder applies.
    EXPECT_EQ(a->getMainRenderData()->renderState.occluderTag, 1);
    EXPECT_EQ(b->getMainRenderData()->renderState.occluderTag, 1);

    // Giving up the role has to release both nodes, clear their tags and put the mask back into
    // the render list.
    mask->setOccluder(false, false, false, false);
    EXPECT_EQ(mask->getObscuredCount(), 0);
    EXPECT_EQ(a->getObscuredBy(), nullptr);
    EXPECT_EQ(b->getMainRenderData()->renderState.occluderTag, 0);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "refused", "mask", "A", "B"}));
    expectListsConsistent(root);

    // Deleting an obscured node takes it off the occluder's list.
    a->setObscuredBy(mask, false, false, false);
    b->setObscuredBy(mask, false, false, false);
    a->removeChild(b);
    // The fixture must let go of B first, or it would be deleted twice.
    forget(b);
    delete b;
    // B was at the front of the list, so the head has to move on to A. A pointer left at B would
    // dangle.
    EXPECT_EQ(mask->getObscuredCount(), 1);
    EXPECT_EQ(mask->getFirstObscured(), a);
    EXPECT_EQ(a->getNextObscured(), nullptr);

    // A dying occluder frees its slot and lets its obscured nodes go.
    root->removeChild(mask);
    forget(mask);
    delete mask;
    EXPECT_EQ(DisplayObject::getOccluder(0), nullptr);
    EXPECT_EQ(a->getObscuredBy(), nullptr);
    EXPECT_EQ(a->getMainRenderData()->renderState.occluderTag, 0);
}

TEST_F(DrawingTest, WithoutStencilOccludersOnlyHide)
{
    fake.hasStencilBits = 0;
    Probe* mask = probe("mask");
    Probe* a = probe("A");
    root->addChild(mask);
    root->addChild(a);
    // With no stencil the mask gets no occluder role, but the request to hide it is still carried
    // out through its visible count.
    a->setObscuredBy(mask, true, false, false);
    EXPECT_FALSE(mask->isOccluderNode());
    EXPECT_EQ(mask->getVisibleCount(), 0);
    EXPECT_EQ(renderOrder(root), (Names{"layer", "A"}));
    // A request without hiding doesn't show the mask again either.
    a->setObscuredBy(mask, false, false, false);
    EXPECT_EQ(mask->getVisibleCount(), 0) << "only a hiding request hides";
}

TEST_F(DrawingTest, SortDepth)
{
    auto* camera = new Camera(root);
    camera->setPosition(0.0f, 0.0f, 10.0f);
    root->setCameraForTest(camera);
    Probe* parent = probe("P");
    Probe* child = probe("C");
    root->addChild(parent);
    parent->addChild(child);
    parent->setPosition(3.0f, 0.0f, 6.0f);
    // One walk brings the world matrices up to date before the depths are computed.
    frame();
    parent->computeDepth(0.0f, 0.0f, 0.0f, 1.0f);
    // From (0, 0, 10) to (3, 0, 6) is sqrt(9 + 16) = 5.
    EXPECT_FLOAT_EQ(parent->getSortDepth(), 5.0f);
    EXPECT_EQ(parent->getSortDepthFrame(), frameCounter);
    // The child builds on its parent's depth: 5 - 1.5 = 3.5. The parent must therefore be computed
    // first in the same frame.
    child->depthOffset = -1.5f;
    child->computeDepth(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(child->getSortDepth(), 3.5f);
    ++frameCounter;
    child->computeDepth(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(child->getSortDepth(), -1.5f) << "a parent depth of an earlier frame counts as 0";
    child->fixedDepth = 42.0f;
    child->computeDepth(0.0f, 0.0f, 0.0f, 1.0f);
    // A fixed depth replaces the whole computation; the offset of -1.5 isn't added to it.
    EXPECT_FLOAT_EQ(child->getSortDepth(), 42.0f);
}

TEST_F(DrawingTest, LightChoiceRanksFiltersAndBounds)
{
    auto* camera = new Camera(root);
    camera->setPosition(0.0f, 0.0f, 0.0f);
    root->setCameraForTest(camera);
    Probe* node = probe("N");
    root->addChild(node);
    std::vector<Light*> lights;
    // Registers the light both with the layer and as active. Lights are created in the order
    // listed below, so their ids ascend in that order too, which the slot checks rely on.
    auto addLight = [&](LightType type, float lx, uint32_t categories) {
        auto* light = new Light(type);
        light->x = lx;
        light->categories = categories;
        light->directionX = 1.0f;
        light->directionY = 0.0f;
        root->addLight(light);
        root->addActiveLight(light);
        lights.push_back(light);
        return light;
    };
    // The point lies at (50, 0, 0), 50 from the camera.
    Light* behind = addLight(kLightPoint, 20.0f, 1);   // facing -1 (between camera and point)
    Light* far = addLight(kLightPoint, 170.0f, 1);     // facing 1, distance 120
    Light* near = addLight(kLightPoint, 60.0f, 1);     // facing 1, distance 10
    Light* sun = addLight(kLightDirectional, 0.0f, 1); // facing -1, distance 0
    Light* otherCategory = addLight(kLightPoint, 55.0f, 2);
    Light* outOfRange = addLight(kLightPoint, 500.0f, 1);
    RenderData* data = node->getMainRenderData();
    data->renderState.setLightingEnabled(true);
    // Points into the live render state, so each later call to selectLights changes what it shows;
    // the vectors below are copies of one state.
    const uint8_t* slots = data->renderState.lightSlots;
    node->selectLights(Vec3{50.0f, 0.0f, 0.0f}, 1.0f, false, true, data);
    // The slots hold ids in ascending order; the excluded category and the
    // light out of range are missing.
    std::vector<int> chosen(slots, slots + 5);
    // The 0 after the last id marks the end of the used slots.
    EXPECT_EQ(chosen, (std::vector<int>{behind->getId(), far->getId(), near->getId(), sun->getId(), 0}));
    EXPECT_EQ(data->renderState.perPixelLight, 0);

    // The rank decides the per-pixel light: facing away first, then nearer.
    far->perPixelCategories = 4;
    near->perPixelCategories = 4;
    node->perPixelLightMask = 4;
    node->selectLights(Vec3{50.0f, 0.0f, 0.0f}, 1.0f, false, true, data);
    // Both candidates face 1, so the distance decides: 10 against 120. The chosen light is taken
    // out of the ordinary slots, which leaves three ids.
    EXPECT_EQ(data->renderState.perPixelLight, near->getId());
    chosen.assign(slots, slots + 4);
    EXPECT_EQ(chosen, (std::vector<int>{behind->getId(), far->getId(), sun->getId(), 0}));
    sun->prefersPerPixel = true;
    node->selectLights(Vec3{50.0f, 0.0f, 0.0f}, 1.0f, false, true, data);
    EXPECT_EQ(data->renderState.perPixelLight, near->getId()) << "a preference counts only when allowed";
    // The third argument allows preferences. The sun then wins although its facing of -1 ranks
    // below that of the near light.
    node->selectLights(Vec3{50.0f, 0.0f, 0.0f}, 1.0f, true, true, data);
    EXPECT_EQ(data->renderState.perPixelLight, sun->getId());

    // Clearing the exclusion takes category 1 (bit 1) in as well.
    node->lightExclusionMask = 0;
    // With no per-pixel mask the near light goes back to an ordinary slot, so the other category
    // comes fifth, at index 4.
    node->perPixelLightMask = 0;
    node->selectLights(Vec3{50.0f, 0.0f, 0.0f}, 1.0f, false, true, data);
    EXPECT_EQ(slots[4], otherCategory->getId());

    // At most light limit + extra lights are collected, in the layer's order;
    // without range tests the far light counts too.
    node->lightLimit = 2;
    node->extraLightCount = 1;
    // 2 + 1 = 3 lights are taken in the layer's order, so the sun is left out however it would
    // rank.
    node->selectLights(Vec3{50.0f, 0.0f, 0.0f}, 1.0f, false, false, data);
    chosen.assign(slots, slots + 4);
    EXPECT_EQ(chosen, (std::vector<int>{behind->getId(), far->getId(), near->getId(), 0}));
    // The limit now exceeds the six lights, so the one at 500 fills the last used slot, index 5.
    node->lightLimit = 8;
    node->selectLights(Vec3{50.0f, 0.0f, 0.0f}, 1.0f, false, false, data);
    EXPECT_EQ(slots[5], outOfRange->getId());
    root->clearLights();
}

TEST_F(DrawingTest, RenderDataSettingsReachEveryRenderData)
{
    Probe* a = probe("A");
    Probe* b = probe("B");
    root->addChild(a);
    a->addChild(b);
    // A second render data on the same node shows that a setting isn't applied to the main one
    // alone.
    a->addRenderData(new RenderData());
    RenderData* first = a->getRenderDataList()[0];
    RenderData* second = a->getRenderDataList()[1];
    RenderData* child = b->getMainRenderData();

    a->setDrawOnTop(true);
    EXPECT_TRUE(first->queueFlags & RenderData::kQueueOnTop);
    EXPECT_TRUE(second->queueFlags & RenderData::kQueueOnTop);
    EXPECT_TRUE(child->queueFlags & RenderData::kQueueOnTop) << "the whole range";
    a->setDrawOnTop(false);
    EXPECT_FALSE(child->queueFlags & RenderData::kQueueOnTop);
    a->setDrawAtBottom(true);
    Probe* late = probe("late");
    b->addChild(late);
    EXPECT_TRUE(late->getMainRenderData()->queueFlags & RenderData::kQueueBottom) << "inherited when added";
    b->removeChild(late);
    EXPECT_FALSE(late->getMainRenderData()->queueFlags & RenderData::kQueueBottom);

    // The argument chooses whether descendants are included; it is not the value. The flag is set
    // on A's own render data and B is left as it was.
    a->setOpaqueFirst(false);
    EXPECT_TRUE(second->queueFlags & RenderData::kQueueOpaqueFirst);
    EXPECT_FALSE(child->queueFlags & RenderData::kQueueOpaqueFirst);
    a->clearOpaqueFirst(true);
    EXPECT_FALSE(first->queueFlags & RenderData::kQueueOpaqueFirst);

    a->setUnlit(true);
    EXPECT_FALSE(second->renderState.hasFeature(RenderState::kFeatureLighting));
    a->setColorOverlay(0x11223344, true);
    EXPECT_TRUE(child->renderState.hasFeature(RenderState::kFeatureColorOverlay));
    // Clears A alone, so B keeps the overlay that the recursive call gave it.
    a->clearColorOverlay(false);
    EXPECT_FALSE(first->renderState.hasFeature(RenderState::kFeatureColorOverlay));
    EXPECT_TRUE(child->renderState.hasFeature(RenderState::kFeatureColorOverlay));

    a->setShowBounds(true);
    EXPECT_EQ(second->renderState.flags & 0x8, 0x8);
    a->setShowBounds(false);
    EXPECT_EQ(second->renderState.flags & 0x8, 0);

    // Mode 1 turns about the y axis only and sets both flags; mode 2 keeps just the general one.
    // Either way the node is registered in the billboard list until mode 0 removes it.
    a->setBillboardMode(1);
    EXPECT_EQ(a->flags & (Object3D::kBillboard | Object3D::kBillboardYOnly),
              Object3D::kBillboard | Object3D::kBillboardYOnly);
    EXPECT_TRUE(DisplayObject::billboardObjects.contains(a));
    // Gives A a rotation first, so that the zeros below prove that entering mode 2 resets it.
    a->setRotationVector(Vec3{10.0f, 20.0f, 0.0f});
    a->setBillboardMode(2);
    EXPECT_EQ(a->rotationX, 0.0f);
    EXPECT_EQ(a->rotationY, 0.0f);
    EXPECT_EQ(a->flags & Object3D::kBillboardYOnly, 0u);
    a->setBillboardMode(0);
    EXPECT_FALSE(DisplayObject::billboardObjects.contains(a));
    EXPECT_EQ(a->flags & Object3D::kBillboard, 0u);

    a->setRenderQueueIndex(3, true);
    EXPECT_EQ(b->getRenderQueueIndex(), 3);

    // Here the argument is the value itself, and it reaches the child without a separate request.
    a->setPreserveDrawOrder(false);
    EXPECT_FALSE(b->getPreserveDrawOrder());
}

TEST_F(DrawingTest, ShaderChoiceOfLineAndSolidModes)
{
    Probe* a = probe("A");
    root->addChild(a);
    RenderData* data = a->getMainRenderData();
    a->setFlatShaderMode(true, false, 2.0f);
    EXPECT_TRUE(a->isLineMode());
    EXPECT_TRUE(data->queueFlags & RenderData::kQueueManualShader);
    // Line mode and solid colour share this base shader, which is why the solid colour check below
    // expects the same one.
    EXPECT_EQ(data->renderState.getBaseShader(), getShaderType(3));
    EXPECT_EQ(data->renderState.lineWidth10, 20);
    EXPECT_TRUE(data->renderState.hasDrawFlag(RenderState::kDrawLines));
    // Line mode stays remembered under the custom shader and takes over again once that is
    // dropped, without being requested a second time.
    a->setShaderName("Custom");
    EXPECT_EQ(data->renderState.getBaseShader(), getShaderByName("Custom")) << "a custom shader beats line mode";
    EXPECT_TRUE(data->queueFlags & RenderData::kQueueManualShader);
    a->setShaderName("");
    EXPECT_EQ(data->renderState.getBaseShader(), getShaderType(3));
    a->setFlatShaderMode(false, false, 0.0f);
    EXPECT_FALSE(data->queueFlags & RenderData::kQueueManualShader);
    EXPECT_FALSE(data->hasExplicitShader());
    a->setSolidColor(0xFF00FF, false);
    EXPECT_EQ(a->getColor(), 0xFF00FF);
    EXPECT_EQ(data->renderState.getBaseShader(), getShaderType(3));
    // Sets the new colour and gives up the flat shader in the same call.
    a->clearSolidColor(0x123456, false);
    EXPECT_EQ(a->getColor(), 0x123456);
    EXPECT_FALSE(data->hasExplicitShader());
}

TEST_F(DrawingTest, FogAndShadowListeners)
{
    auto* world = layer("world", true);
    auto* camera = new Camera(world);
    world->setCameraForTest(camera);
    camera->setFarDistance(800.0f);
    Probe* a = probe("A");
    world->addChild(a);
    RenderData* data = a->getMainRenderData();
    // With no fog the camera's far distance is the limit.
    EXPECT_EQ(a->getDrawDistance(), 800.0f);
    fake.setFogOn(true);
    fake.fogParams = Vec3{10.0f, 300.0f, 0.0f};
    // The camera's listener is called directly so that the new fog end reaches the draw distance:
    // the smaller of 800 and 300 applies.
    camera->onGraphicsFogChanged(nullptr);
    EXPECT_EQ(a->getDrawDistance(), 300.0f) << "the fog end limits a fogged node";
    a->updateFog();
    EXPECT_TRUE(data->renderState.hasFeature(RenderState::kFeatureFog));
    // Ignoring fog removes the feature and also the fog's limit, so the far distance counts again.
    a->setIgnoreFog(true, false);
    EXPECT_FALSE(data->renderState.hasFeature(RenderState::kFeatureFog));
    EXPECT_EQ(a->getDrawDistance(), 800.0f);
    fake.setFogOn(false);

    fake.shadowMode = 2;
    // A receiver needs both the settings and the shadow textures.
    a->setReceivesShadows(true, false);
    EXPECT_TRUE(a->isListeningToShadowSettings());
    EXPECT_TRUE(a->isListeningToShadowTextures());
    // Receiving is switched off first, so what is still listened to afterwards comes from casting
    // alone.
    a->setReceivesShadows(false, false);
    a->setCastsShadows(true, false);
    EXPECT_TRUE(a->isListeningToShadowSettings());
    EXPECT_FALSE(a->isListeningToShadowTextures()) << "a caster needs the shadow map only in mode 1";
    // With neither role left, the node must leave the settings listeners as well.
    a->setCastsShadows(false, false);
    EXPECT_FALSE(a->isListeningToShadowSettings());
}

}  // namespace
