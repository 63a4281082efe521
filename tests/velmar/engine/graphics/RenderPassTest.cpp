#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GLCallCounter.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/graphics/RenderPassOp.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

// A queue that notes when it is drawn; one item makes it non-empty.
class LoggedQueue : public RenderQueueOrderedBatch {
public:
    // The label doubles as the entry written to the log when the queue is drawn.
    LoggedQueue(const char* label, std::vector<std::string>* sink) : RenderQueueOrderedBatch(label), log(sink) {}
    void fill() { addItem(&item); }
    void render(FrameBuffer*) override { log->push_back(getName()); }

    std::vector<std::string>* log;
    RenderData item;
};

// An operation that notes its steps, standing for the post-processing kinds.
class LoggedOp : public RenderPassOp {
public:
    // The optional flag is raised by the destructor, which lets a test see when a pass or a flush
    // really deletes the operation.
    LoggedOp(std::vector<std::string>* sink, bool whole, bool* gone = nullptr) : log(sink), drawsWhole(whole), deleted(gone) {}
    ~LoggedOp() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    FrameBuffer* getTarget() override
    {
        log->push_back("target");
        // The target is built on the first request and kept; a width of 0 means it has no size
        // yet. The request is logged each time, built or not.
        if (target.getWidth() == 0) {
            target.setSize(8, 8, false);
            target.attachColor(5, true, 0, 0);
        }
        return &target;
    }
    void process() override { log->push_back("process"); }
    void finish(FrameBuffer*) override { log->push_back("finish"); }
    // Tells the front whether the operation covers the whole target, in which case the front
    // leaves out its own clear.
    bool drawsFinalImage() const override { return drawsWhole; }

    std::vector<std::string>* log;
    bool drawsWhole;
    bool* deleted;
    FrameBuffer target;
};

using Passes = GraphicsFixture;

TEST_F(Passes, QueuesDrawByBucketThenInListOrder)
{
    std::vector<std::string> log;
    LoggedQueue a("a", &log), b("b", &log), c("c", &log), d("d", &log);
    for (LoggedQueue* q : {&a, &b, &c, &d})
        q->fill();
    RenderPass pass(true, true);
    pass.addQueue(2, &d);
    pass.addQueue(0, &b);
    pass.addQueue(1, &c);
    // Position 0 puts a ahead of b, which was added earlier, so the buckets hold {a, b}, {c} and
    // {d}.
    pass.insertQueue(0, &a, 0);
    ASSERT_EQ(pass.getBuckets().size(), 3u);

    struct Case {
        int first, count;
        std::vector<std::string> drawn;
    };
    // The arguments are a first bucket and a count, where a count of -1 means all the rest. A
    // count past the end is cut: {1, 10} draws buckets 1 and 2. A negative first is raised to 0
    // before the count applies: {-5, 2} draws buckets 0 and 1, not nothing.
    const Case cases[] = {
        {-1, -1, {"a", "b", "c", "d"}}, {1, 10, {"c", "d"}}, {0, 1, {"a", "b"}}, {-5, 2, {"a", "b", "c"}},
        {3, -1, {}},                     {1, 0, {}},
    };
    for (const Case& k : cases) {
        log.clear();
        pass.renderQueues(view, k.first, k.count);
        EXPECT_EQ(log, k.drawn) << k.first << ", " << k.count;
    }
}

TEST_F(Passes, BucketsGrowOnDemandAndQueuesLeaveEveryBucket)
{
    std::vector<std::string> log;
    LoggedQueue a("a", &log), b("b", &log), c("c", &log);
    RenderPass pass(true, true);
    pass.addQueue(0, &a);
    pass.addQueue(1, &b);
    // Adding to bucket 5 while two exist makes six, with 2 to 4 left empty.
    pass.addQueue(5, &c);
    ASSERT_EQ(pass.getBuckets().size(), 6u);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_TRUE(pass.getBuckets()[i].empty());
    EXPECT_EQ(pass.getBuckets()[5], std::vector<RenderQueue*>{&c});

    // Positions out of range are brought to the nearest end: 7 appends a after b, and -2 puts c in
    // front.
    pass.insertQueue(1, &a, 7);
    pass.insertQueue(1, &c, -2);
    EXPECT_EQ(pass.getBuckets()[1], (std::vector<RenderQueue*>{&c, &b, &a}));
    // By now a stands in buckets 0 and 1, and c in 1 and 5; one removal has to clear both places,
    // or a bucket would keep a pointer to a queue that may be gone.
    pass.removeQueue(&a);
    pass.removeQueue(&c);
    EXPECT_TRUE(pass.getBuckets()[0].empty());
    EXPECT_EQ(pass.getBuckets()[1], std::vector<RenderQueue*>{&b});
    EXPECT_TRUE(pass.getBuckets()[5].empty());
}

TEST_F(Passes, APassDrawsOncePerFrameAndOnlyOnScreen)
{
    std::vector<std::string> log;
    LoggedQueue a("a", &log);
    a.fill();
    RenderPass pass(true, true);
    pass.addQueue(0, &a);
    pass.prepare();
    EXPECT_TRUE(pass.hasContent());
    frameCounter = 10;
    pass.render(view);
    // The same frame number again: the pass finds its stamp equal to the counter and draws
    // nothing.
    pass.render(view);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(pass.getFrameStamp(), 10u);
    frameCounter = 11;
    pass.render(view);
    EXPECT_EQ(log.size(), 2u);

    // The counter moves on as well, so it is the switch and not the stamp that stops this draw.
    pass.onScreen = 0;
    frameCounter = 12;
    pass.render(view);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(Passes, APassWithNothingQueuedLeavesItsOffscreenTargetAlone)
{
    std::vector<std::string> log;
    LoggedQueue empty("empty", &log);
    RenderPass pass(true, true);
    // Being off screen does not stop renderOffscreen, as the second half shows.
    pass.onScreen = 0;
    pass.addQueue(0, &empty);
    auto* op = new LoggedOp(&log, false);
    pass.addOp(op);
    pass.prepare();
    EXPECT_FALSE(pass.hasContent());
    pass.renderOffscreen();
    EXPECT_TRUE(log.empty()) << "not even the target is asked for";

    empty.fill();
    // Whether there is content is settled in prepare, so it has to run again after the queue is
    // filled. The queue is drawn between asking for the target and processing it; finish is not
    // part of this step.
    pass.prepare();
    pass.renderOffscreen();
    EXPECT_EQ(log, (std::vector<std::string>{"target", "empty", "process"}));
}

TEST_F(Passes, OperationsChainOnceAndDieWithTheirPassOrAtTheNextFlush)
{
    std::vector<std::string> log;
    bool firstGone = false;
    bool secondGone = false;
    {
        RenderPass pass(true, true);
        auto* op = new LoggedOp(&log, false, &firstGone);
        pass.addOp(op);
        // Adding the same operation again changes nothing. Since a pass deletes what is in its
        // chain, an operation linked twice or in two passes would be deleted twice.
        pass.addOp(op);
        EXPECT_EQ(pass.getOpCount(), 1);
        EXPECT_EQ(op->getRenderPass(), &pass);
        RenderPass other(true, true);
        other.addOp(op);
        EXPECT_EQ(other.getOpCount(), 0) << "an operation in a chain is not taken by another";
    }
    EXPECT_TRUE(firstGone);

    RenderPass pass(true, true);
    auto* op = new LoggedOp(&log, false, &secondGone);
    pass.addOp(op);
    // Taken out of the chain, the operation is no longer deleted by the pass. It goes to the
    // deferred list instead, where a second request for the same one is not counted.
    pass.removeOp(op);
    graphics->deleteRenderPassOpLater(op);
    graphics->deleteRenderPassOpLater(op);
    EXPECT_EQ(graphics->getRenderPassOpDeletions().count, 1);
    EXPECT_FALSE(secondGone) << "never inside a frame";
    graphics->flushDeletions();
    EXPECT_TRUE(secondGone);
    EXPECT_EQ(graphics->getRenderPassOpDeletions().count, 0);
    EXPECT_EQ(graphics->getRenderPassOpDeletions().head, nullptr);
}

TEST_F(Passes, PassListKeepsLinkedPassesWhereTheyStand)
{
    RenderPassList list;
    RenderPass a(true, true), b(true, true), c(true, true);
    list.append(&a);
    list.append(&c);
    list.insertBefore(&c, &b);
    // Appending a pass that is already linked does not move it to the tail, and inserting b again
    // leaves it between a and c.
    list.append(&a);
    list.insertBefore(nullptr, &b);
    EXPECT_EQ(list.count, 3);
    EXPECT_EQ(list.head, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(list.tail, &c);
    EXPECT_EQ(c.previous, &b);

    // remove returns the pass that followed, so a loop can go on from there. Null means either
    // that the tail was removed or that the pass was not linked.
    EXPECT_EQ(list.remove(&b), &c);
    EXPECT_EQ(list.remove(&b), nullptr) << "not linked any more";
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(list.remove(&c), nullptr);
    EXPECT_EQ(list.remove(&a), nullptr);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
}

// The frame drawn by the front's pass loop into the view.
class FrameLoop : public GraphicsFixture {
protected:
    void TearDown() override
    {
        // A test may have pointed this at a Layer3D on its own stack, which is gone by the time
        // TearDown runs.
        layer3D = nullptr;
        GraphicsFixture::TearDown();
    }
    std::vector<uint8_t> centre()
    {
        // Binding the view first makes the pixel come from it, whatever the frame left bound for
        // reading.
        graphics->bindReadFramebuffer(view);
        return pixelAt(kSize / 2, kSize / 2);
    }
};

TEST_F(FrameLoop, TheMainPassClearsToTheBackgroundAndTheTwoDPassDrawsOverIt)
{
    std::vector<std::string> log;
    LoggedQueue scene("scene", &log), hud("hud", &log), shadow("shadow", &log);
    scene.fill();
    hud.fill();
    shadow.fill();
    // These passes belong to the graphics object while the queues are locals, so each queue is
    // removed again before the test returns. The queues only log, which leaves the clear colour
    // visible at the centre.
    graphics->getMainPass()->addQueue(0, &scene);
    graphics->getPass2D()->addQueue(0, &hud);
    graphics->getShadowMapPass()->addQueue(1, &shadow);
    graphics->setClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    frameCounter = 100;
    graphics->renderPasses();
    EXPECT_EQ(log, (std::vector<std::string>{"scene", "hud"})) << "no shadow light: the shadow map draws nothing";
    EXPECT_EQ(centre(), (std::vector<uint8_t>{0, 0, 255, 255}));
    graphics->getMainPass()->removeQueue(&scene);
    graphics->getPass2D()->removeQueue(&hud);
    graphics->getShadowMapPass()->removeQueue(&shadow);
}

TEST_F(FrameLoop, AFrontWhoseMainPassIsOffClearsTheTargetItself)
{
    graphics->setClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    graphics->getMainPass()->onScreen = 0;
    // The view starts out black, so red at the centre can only come from the front's own clear.
    view->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    view->bind(true);
    frameCounter = 200;
    graphics->renderPasses();
    EXPECT_EQ(centre(), (std::vector<uint8_t>{255, 0, 0, 255})) << "the clear colour";

    // Fog in a 3D scene: the fog colour instead.
    Layer3D world;
    layer3D = &world;
    graphics->setFogLinear(0x00FF00, 10.0f, 100.0f);
    // A new frame number lets the loop draw again. Fog colour 0x00FF00 reads back as 0, 255, 0.
    frameCounter = 201;
    graphics->renderPasses();
    EXPECT_EQ(centre(), (std::vector<uint8_t>{0, 255, 0, 255}));
    graphics->disableFog();
    graphics->getMainPass()->onScreen = 1;
}

TEST_F(FrameLoop, TheShadowMapQueuesGoWithGlobalEventFourAndLeaveThePassEmpty)
{
    ASSERT_EQ(graphics->getShadowMapPass()->getBuckets()[0].size(), 4u);
    dispatchGlobalEvent(4);
    EXPECT_EQ(graphics->getShadowMapQueue(0), nullptr);
    EXPECT_TRUE(graphics->getShadowMapPass()->getBuckets()[0].empty()) << "no pass keeps a queue that went";
    // The loop and the clearing of shadow queues must both cope with queues that no longer exist.
    frameCounter = 400;
    graphics->renderPasses();
    graphics->clearShadowQueues();
}

TEST_F(FrameLoop, AnOperationThatDrawsTheWholeTargetSparesTheClear)
{
    std::vector<std::string> log;
    LoggedQueue scene("scene", &log);
    scene.fill();
    RenderPass* main = graphics->getMainPass();
    main->addQueue(0, &scene);
    auto* texture = new LoggedOp(&log, false);
    main->addOp(texture);
    CountingScope<&GLFunctions::clear> counting;
    frameCounter = 300;
    graphics->renderPasses();
    EXPECT_EQ(log, (std::vector<std::string>{"target", "scene", "process", "finish"}));
    const int withTextureOp = callsOf<&GLFunctions::clear>();
    EXPECT_EQ(withTextureOp, 2) << "the operation's own target, then the view by the front";

    // Removal comes before delete because the pass deletes operations still in its chain. The
    // counter is then reset so that the second frame is counted alone.
    main->removeOp(texture);
    delete texture;
    auto* whole = new LoggedOp(&log, true);
    main->addOp(whole);
    counting.reset();
    frameCounter = 301;
    graphics->renderPasses();
    EXPECT_EQ(callsOf<&GLFunctions::clear>(), 1) << "only the operation's own target";
    main->removeQueue(&scene);
    main->removeOp(whole);
    delete whole;
}

}  // namespace
