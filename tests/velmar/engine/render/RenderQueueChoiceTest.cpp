/*
 * Checks how an item, its node and a layer together pick a render queue, and what that pick does
 * to the item. selectRenderQueue turns the queue flags and the kind of layer into a named queue,
 * caches it on the item and rewrites the depth flags. submitToQueue then links the item into the
 * cached queue or, given an index, into a numbered one held by the layer. Selection has to come
 * before submission, and a cached choice stands until setQueueFlags or clearCachedQueue drops it.
 */
#include <gtest/gtest.h>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

bool noDepthTest(const RenderData& data)
{
    return data.renderState.hasDrawFlag(RenderState::kDrawNoDepthTest);
}

bool noDepthWrites(const RenderData& data)
{
    return data.renderState.hasDrawFlag(RenderState::kDrawNoDepthWrite);
}

TEST(RenderQueueChoice, TheQueueDecidesTheDepthRulesOfItsItems)
{
    Layer3D world;
    Layer2D hud;
    DisplayObject flat;
    DisplayObject model;
    // The two nodes differ in this flag alone, so the two l3dTop rows, equal in layer and queue
    // flags, show what the node itself adds to the depth rules.
    model.depthTested3D = true;

    struct Case {
        Layer* layer;
        DisplayObject* node;
        uint32_t flags;
        const char* queue;
        bool noTest;
        bool noWrites;
    };
    const Case cases[] = {
        // 3D queues force the depth test; their depth-write setting decides writes.
        {&world, &flat, 0, "l3dOpaque", false, false},
        {&world, &flat, RenderData::kQueueTranslucent, "l3dAlpha", false, true},
        {&world, &flat, RenderData::kQueueSkybox | RenderData::kQueueTranslucent, "l3dSkyboxAlpha", false, true},
        // Queues drawn over everything leave both to the item.
        {&world, &flat, RenderData::kQueueOnTop, "l3dTop", true, true},
        {&world, &model, RenderData::kQueueOnTop, "l3dTop", false, false},
        // The 2D layer's queues: plain nodes neither test nor write depth.
        {&hud, &flat, 0, "l2d", true, true},
        {&hud, &model, RenderData::kQueueOnTop, "l2dTop", false, false},
    };
    for (const Case& c : cases) {
        RenderData data;
        data.queueFlags = c.flags;
        // Both flags start as the opposite of what the row expects, so a choice that left either
        // one untouched would fail. The l3dAlpha row, for example, starts with the test off and
        // writes on, and must end with the test on and writes off.
        data.renderState.setDrawFlag(RenderState::kDrawNoDepthTest, !c.noTest);
        data.renderState.setDrawFlag(RenderState::kDrawNoDepthWrite, !c.noWrites);
        data.selectRenderQueue(c.node, c.layer);
        ASSERT_NE(data.getCachedQueue(), nullptr) << c.queue;
        EXPECT_STREQ(data.getCachedQueue()->getName(), c.queue);
        EXPECT_EQ(noDepthTest(data), c.noTest) << c.queue;
        EXPECT_EQ(noDepthWrites(data), c.noWrites) << c.queue;
    }
}

TEST(RenderQueueChoice, AForcedIndexDivertsIntoANumberedQueueDrawnAfterItsFirstItem)
{
    Layer2D hud;
    DisplayObject node;
    RenderData first, second, third;
    for (RenderData* data : {&first, &second, &third}) {
        data->node = &node;
        data->selectRenderQueue(&node, &hud);
    }
    RenderQueue* ordered = hud.findRenderQueue("l2d");
    ASSERT_EQ(first.getCachedQueue(), ordered);
    ASSERT_TRUE(ordered->acceptsNumberedQueues());
    // The first item of an index stays in the layer's own queue and gains a nested one; the second
    // finds that queue and is linked there. Index -1 asks for no diversion, so third follows first
    // directly in the ordered list.
    first.submitToQueue(4, &hud);
    second.submitToQueue(4, &hud);
    third.submitToQueue(-1, &hud);
    ASSERT_NE(first.nestedQueue, nullptr) << "the first item of index 4 keeps the queue the layer made";
    EXPECT_EQ(hud.getNumberedQueues().at(4), first.nestedQueue);
    EXPECT_FALSE(first.nestedQueue->isEmpty()) << "the second went into it";
    auto* list = static_cast<RenderQueueOrderedBatch*>(ordered);
    EXPECT_EQ(list->getHead(), &first);
    EXPECT_EQ(first.queueNext, &third) << "the first still goes into its own queue, the second does not";

    // Queues that take no numbered queues ignore the index.
    Layer3D world;
    RenderData opaque;
    opaque.queueFlags = 0;
    opaque.selectRenderQueue(&node, &world);
    opaque.submitToQueue(4, &world);
    EXPECT_EQ(opaque.nestedQueue, nullptr);
    EXPECT_TRUE(world.getNumberedQueues().empty());
    EXPECT_FALSE(world.findRenderQueue("l3dOpaque")->isEmpty());
    // The items were declared after their layers and are destroyed before them, so the queues are
    // emptied while the linked items still exist.
    hud.clearRenderQueues();
    world.clearRenderQueues();
}

TEST(RenderQueueChoice, TheChoiceIsKeptUntilAQueueFlagChanges)
{
    Layer3D world;
    DisplayObject node;
    RenderData data;
    data.queueFlags = 0;
    data.selectRenderQueue(&node, &world);
    RenderQueue* opaque = data.getCachedQueue();
    ASSERT_NE(data.renderState.getBaseShader(), nullptr) << "the queue's shader type";
    data.queueFlags = RenderData::kQueueTranslucent;  // written past the setter: no new choice is due
    EXPECT_FALSE(data.selectRenderQueue(&node, &world));
    EXPECT_EQ(data.getCachedQueue(), opaque);
    // Back to 0 first, so the setter below sees a real change; the direct write above left the
    // translucent flag in the field.
    data.queueFlags = 0;
    data.setQueueFlags(RenderData::kQueueTranslucent);
    EXPECT_EQ(data.getCachedQueue(), nullptr);
    data.selectRenderQueue(&node, &world);
    EXPECT_STREQ(data.getCachedQueue()->getName(), "l3dAlpha");

    // Dropping the choice alone keeps the flags; the next choice reads them.
    data.queueFlags = 0;  // past the setter again
    data.clearCachedQueue();
    EXPECT_EQ(data.getCachedQueue(), nullptr);
    EXPECT_EQ(data.queueFlags, 0u);
    data.selectRenderQueue(&node, &world);
    EXPECT_EQ(data.getCachedQueue(), opaque);
}

}  // namespace
