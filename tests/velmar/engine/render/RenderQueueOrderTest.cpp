#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace {

// Queues draw in a frame after the first update; stamp 0 would mean a break.
class FrameOne : public ::testing::Environment {
public:
    void SetUp() override { frameCounter = 1; }
};
const auto* const frameOne = ::testing::AddGlobalTestEnvironment(new FrameOne);

// Items that differ only in the words a queue compares: a texture name
// stands for the state.
class Items {
public:
    RenderData* make(const std::string& label, uint32_t state = 1)
    {
        auto data = std::make_unique<RenderData>();
        data->renderState.textureNames[0] = state;
        labels.push_back(label);
        data->sortDepth = 0.0f;
        owned.push_back(std::move(data));
        return owned.back().get();
    }
    std::string labelOf(const RenderData* data) const
    {
        for (size_t i = 0; i < owned.size(); ++i)
            if (owned[i].get() == data)
                return labels[i];
        return "?";
    }

private:
    std::vector<std::unique_ptr<RenderData>> owned;
    std::vector<std::string> labels;
};

// The walk of a queue as labels, a "|" before every item that starts a batch.
std::string walk(RenderQueue& queue, const Items& items)
{
    std::string out;
    RenderQueueIterator* it = queue.createIterator();
    for (bool first = true; it->current != nullptr; queue.nextItem(it), first = false) {
        if (!first && it->startsGroup)
            out += "|";
        out += items.labelOf(it->current);
    }
    delete it;
    return out;
}

TEST(RenderQueueOrder, UnorderedQueueBucketsEqualStatesAndDrawsOddOnesLast)
{
    Items items;
    RenderQueueUnorderedBatch queue("l3dOpaque");
    EXPECT_TRUE(queue.isEmpty());
    RenderData* a = items.make("A", 1);
    RenderData* x = items.make("X", 2);
    RenderData* b = items.make("B", 1);
    RenderData* c = items.make("C", 1);
    RenderData* big = items.make("S", 1);
    big->renderState.flags = RenderState::kTooLargeToBatch;
    RenderData* never = items.make("N", 2);
    never->renderState.flags = RenderState::kNeverBatch;
    for (RenderData* item : {a, x, b, big, c, never})
        queue.addItem(item);
    EXPECT_FALSE(queue.isEmpty());
    EXPECT_EQ(queue.getBucketCount(), 2);
    // A third equal item goes right after the bucket's first; the side list
    // comes last, newest first, every item a batch of its own.
    EXPECT_EQ(walk(queue, items), "ACB|X|N|S");

    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(walk(queue, items), "");
}

TEST(RenderQueueOrder, UnorderedQueueDropsStatesBeyondItsBuckets)
{
    Items items;
    RenderQueueUnorderedBatch queue("q");
    for (uint32_t s = 1; s <= RenderQueueUnorderedBatch::kMaxBuckets; ++s)
        queue.addItem(items.make("b", s));
    RenderData* extra = items.make("extra", 5000);
    queue.addItem(extra);
    EXPECT_EQ(queue.getBucketCount(), RenderQueueUnorderedBatch::kMaxBuckets);
    RenderData* equal = items.make("equal", 7);
    queue.addItem(equal);
    EXPECT_EQ(queue.getBucket(6)->queueNext, equal) << "a known state still joins its bucket";
    EXPECT_EQ(walk(queue, items).find("extra"), std::string::npos);

    // Only dropped items: the queue stays empty.
    RenderQueueUnorderedBatch full("full");
    for (uint32_t s = 1; s <= RenderQueueUnorderedBatch::kMaxBuckets; ++s)
        full.addItem(items.make("b", s));
    full.clear();
    EXPECT_TRUE(full.isEmpty());
}

TEST(RenderQueueOrder, SortedQueueDrawsFarFirstAndKeepsSubmissionOrderForEqualDepths)
{
    struct Case {
        std::vector<float> depths;
        std::string expected;
    };
    const Case cases[] = {
        {{5.0f, 9.0f, 5.0f, 1.0f}, "9|5a|5b|1"},
        {{1.0f, 2.0f, 3.0f}, "3|2|1"},
        // NaN is smaller than nothing: it goes to the end, and so does
        // whatever is not deeper than what stands before it.
        {{2.0f, NAN, 7.0f, 2.0f}, "7|2a|nan|2b"},
        {{NAN, 4.0f}, "nan|4"},
    };
    for (const Case& c : cases) {
        Items items;
        RenderQueueSortedBatch queue("l3dAlpha");
        std::map<float, int> seen;
        int state = 1;
        for (float d : c.depths) {
            std::string label = std::isnan(d) ? "nan" : std::to_string(static_cast<int>(d));
            const int count = std::count(c.depths.begin(), c.depths.end(), d);
            if (!std::isnan(d) && count > 1)
                label += static_cast<char>('a' + seen[d]++);
            // Each a state of its own, so every item is a batch.
            RenderData* item = items.make(label, static_cast<uint32_t>(state++));
            item->sortDepth = d;
            queue.addItem(item);
        }
        EXPECT_EQ(walk(queue, items), c.expected);
    }
}

TEST(RenderQueueOrder, SortedQueueHoldsAtMost1024Items)
{
    Items items;
    RenderQueueSortedBatch queue("q");
    for (int i = 0; i < RenderQueueSortedBatch::kMaxItems; ++i)
        queue.addItem(items.make("i"));
    RenderData* last = items.make("dropped");
    last->sortDepth = 100.0f;
    queue.addItem(last);
    EXPECT_EQ(queue.getItemCount(), RenderQueueSortedBatch::kMaxItems);
    EXPECT_NE(queue.getHead(), last) << "the deepest item would lead the list had it been taken";
}

TEST(RenderQueueOrder, OrderedQueueFollowsAnItemWithItsNestedQueue)
{
    Items items;
    RenderQueueOrderedBatch queue("l2d");
    RenderQueueUnorderedBatch nested("nested");
    EXPECT_TRUE(queue.acceptsNumberedQueues());
    EXPECT_FALSE(nested.acceptsNumberedQueues());
    RenderData* a = items.make("A", 1);
    RenderData* b = items.make("B", 1);
    RenderData* c = items.make("C", 1);
    RenderData* n1 = items.make("n1", 1);
    RenderData* n2 = items.make("n2", 2);
    a->nestedQueue = &nested;
    nested.addItem(n1);
    nested.addItem(n2);
    queue.addItem(a);
    queue.addItem(b);
    queue.addItem(c);
    // The nested items in their own queue's order right after A; leaving the
    // nested queue always starts a batch.
    EXPECT_EQ(walk(queue, items), "An1|n2|BC");

    // An empty nested queue is stepped over.
    nested.clear();
    EXPECT_EQ(walk(queue, items), "ABC");

    nested.addItem(n1);
    queue.clear();
    EXPECT_EQ(a->nestedQueue, nullptr) << "clearing forgets the nested queue";
    EXPECT_TRUE(nested.isEmpty()) << "and empties it";
}

TEST(RenderQueueOrder, OrderedQueueStartsANewBatchAfterABreak)
{
    Items items;
    RenderQueueOrderedBatch queue("l2d");
    RenderData* a = items.make("A");
    RenderData* b = items.make("B");
    RenderData* c = items.make("C");
    queue.addItem(a);
    queue.breakBatch();
    EXPECT_TRUE(queue.isBreakPending());
    queue.addItem(b);
    queue.addItem(c);
    EXPECT_FALSE(queue.isBreakPending());
    EXPECT_EQ(b->batchBreakFrame, frameCounter);
    EXPECT_EQ(walk(queue, items), "A|BC");
}

// Nodes whose split source is themselves, carrying the group colour.
class GroupNode : public DisplayObject {
public:
    explicit GroupNode(int32_t colour) { enableRenderDataSplit(colour, false); }
};

TEST(RenderQueueOrder, ObscuredQueueGroupsItemsByObject)
{
    Items items;
    RenderQueueObscuredObjects queue("l3dOpaqueObscured");
    GroupNode first(static_cast<int32_t>(0xFF0000FFu));
    GroupNode second(-1);
    ASSERT_EQ(first.getSplitSource(), &first) << "a split node is its own split source";
    RenderData* a = items.make("a", 1);
    RenderData* b = items.make("b", 1);
    RenderData* c = items.make("c", 2);
    RenderData* d = items.make("d", 1);
    a->node = b->node = &first;
    c->node = d->node = &second;
    for (RenderData* item : {a, c, b, d})
        queue.addItem(item);
    // Newest first within a group; every group starts a batch.
    EXPECT_EQ(walk(queue, items), "ba|d|c");
    RenderQueueIterator* it = queue.createIterator();
    EXPECT_EQ(it->groupNumber, 0);
    EXPECT_EQ(it->groupColor, static_cast<int32_t>(0xFF0000FFu));
    queue.nextItem(it);
    queue.nextItem(it);
    EXPECT_EQ(it->groupNumber, 1);
    EXPECT_EQ(it->groupColor, -1);
    delete it;
    queue.clear();
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.getFirstGroup(), nullptr);
}

TEST(RenderQueueOrder, BufferRingLengthFollowsThePerformanceValue)
{
    EXPECT_EQ(RenderQueue::ringLengthFor(600), 2);
    EXPECT_EQ(RenderQueue::ringLengthFor(601), 3);
    EXPECT_EQ(RenderQueue::ringLengthFor(256), 2);
}

}  // namespace
