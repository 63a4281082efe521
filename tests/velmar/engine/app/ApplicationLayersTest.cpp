/*
 * Checks how the application drives its root layers: installing and replacing them, passing input,
 * updating, preparing the draw, changing screens and handing render queues to the passes. Scripted
 * layers append their label and the call's name to one shared list, so a test clears the list,
 * acts on the application and compares the exact sequence. The fixture installs a scripted top
 * layer; the tests add the 2D and 3D layers and also reach them through the globals layer2D and
 * layer3D. A replaced layer is first only released and goes with the next update, so deletion
 * flags are read after that call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/graphics/RenderPass.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/ui/Window.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

// Shared by all scripted layers, so the order of entries is the order of calls across layers.
// Installing layers logs their builds too, which is why tests clear it just before the action they
// check.
std::vector<std::string> steps;

// Logs what the application asks of a root layer; consumes the touches and
// keys of one finger or key code.
template <class Base>
class ScriptedLayer : public Base {
public:
    explicit ScriptedLayer(std::string label, int32_t consumeCode = -1, bool* deletedFlag = nullptr)
        : label(std::move(label)), consumeCode(consumeCode), deletedFlag(deletedFlag)
    {
    }
    ~ScriptedLayer() override
    {
        // Written from the destructor, so the bool must outlive the layer. The tests use locals
        // and make sure an update deletes the layer before they end.
        if (deletedFlag != nullptr)
            *deletedFlag = true;
    }
    void buildContent() override { steps.push_back(label + ".build"); }
    void update() override { steps.push_back(label + ".update"); }
    void prepareDraw() override { steps.push_back(label + ".draw"); }
    // Zero means the layer has no transition to wait for. With 1 the application marks the layer
    // as in transition until it dispatches the finished event.
    int32_t transitionIn() override { return inResult; }
    int32_t transitionOut() override { return outResult; }
    int32_t handleTouch(InputEvent* event) override
    {
        steps.push_back(label + ".touch");
        // Zero reports the event as consumed and stops it; 1 lets it go on to the next layer. With
        // the default -1 the codes used in these tests are never consumed.
        return event->code == consumeCode ? 0 : 1;
    }
    int32_t handleKey(InputEvent* event) override
    {
        steps.push_back(label + ".key");
        return event->code == consumeCode ? 0 : 1;
    }
    void handleEvent(Event* event) override { steps.push_back(label + ".heard" + std::to_string(event->type)); }

    std::string label;
    int32_t consumeCode;
    bool* deletedFlag;
    int32_t inResult = 0;
    int32_t outResult = 0;
};

using Scripted2D = ScriptedLayer<Layer2D>;
using Scripted3D = ScriptedLayer<Layer3D>;
using ScriptedTop = ScriptedLayer<TopLayer>;

class ApplicationLayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setFrameRate(60);
        steps.clear();
        application = new VelmarApplication();
        // With the loading pause on, a screen change empties the 2D and 3D layers, so it stays off
        // except where a test wants that.
        application->setLoadingPause(false);
        top = new ScriptedTop("top");
        application->setTopLayer(top);
    }
    void TearDown() override
    {
        delete application;
        // Runs after the application is gone, so that objects released up to then do not linger
        // into the next test.
        flushReleasedObjects();
        steps.clear();
    }
    int32_t touch(int32_t code)
    {
        // The phase keeps its default; only the code matters to the scripted layers.
        InputEvent event;
        event.code = code;
        return application->handleInputEvent(&event);
    }
    int32_t key(int32_t code)
    {
        InputEvent event;
        event.phase = InputEvent::kKeyDown;
        event.code = code;
        return application->handleKeyEvent(&event);
    }

    VelmarApplication* application = nullptr;
    ScriptedTop* top = nullptr;
};

TEST_F(ApplicationLayersTest, ReplacedLayersGoAtTheEndOfTheStep)
{
    steps.clear();
    bool aDeleted = false, bDeleted = false;
    auto* a = new Scripted2D("a", -1, &aDeleted);
    auto* b = new Scripted3D("b", -1, &bDeleted);
    application->setLayers(a, b);
    EXPECT_EQ(layer2D, a);
    EXPECT_EQ(layer3D, b);
    EXPECT_EQ(steps, (std::vector<std::string>{"a.build", "b.build"}));
    // Each hears what the other dispatches.
    steps.clear();
    a->dispatchEvent(77);
    b->dispatchEvent(78);
    EXPECT_EQ(steps, (std::vector<std::string>{"b.heard77", "a.heard78"}));

    auto* c = new Scripted2D("c");
    auto* d = new Scripted3D("d");
    application->setLayers(c, d);
    EXPECT_FALSE(aDeleted) << "released, deleted later";
    EXPECT_TRUE(a->isReleased());
    // The update deletes what was released before it, so a and b must not be touched from here on.
    application->update();
    EXPECT_TRUE(aDeleted);
    EXPECT_TRUE(bDeleted);
    steps.clear();
    c->dispatchEvent(5);
    EXPECT_EQ(steps, (std::vector<std::string>{"d.heard5"}));

    // One layer at a time: the survivor no longer calls the one that went.
    bool dDeleted = false;
    // The flag is attached only now because d was built without one.
    d->deletedFlag = &dDeleted;
    application->setLayer3D(nullptr);
    application->update();
    EXPECT_TRUE(dDeleted);
    steps.clear();
    c->dispatchEvent(6);
    EXPECT_TRUE(steps.empty());
    application->setLayer2D(c);
    EXPECT_TRUE(steps.empty()) << "the layer in place is neither released nor built again";
    EXPECT_FALSE(c->isReleased());
}

TEST_F(ApplicationLayersTest, TouchesPassTopThen2DThen3DUnlessPaused)
{
    // The top layer consumes nothing, so code 2 stops at the 2D layer and code 3 at the 3D layer,
    // while code 9 passes through all three and comes back as 1.
    application->setLayers(new Scripted2D("2d", 2), new Scripted3D("3d", 3));
    steps.clear();
    EXPECT_EQ(touch(2), 0);
    EXPECT_EQ(steps, (std::vector<std::string>{"top.touch", "2d.touch"}));
    steps.clear();
    EXPECT_EQ(touch(9), 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"top.touch", "2d.touch", "3d.touch"}));

    auto* pinned = new Window();
    application->setPopup(pinned);
    ASSERT_TRUE(application->isPaused());
    steps.clear();
    // The 3D layer would have consumed code 3, so the result 1 shows that it was never asked.
    EXPECT_EQ(touch(3), 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"top.touch"})) << "paused: the top layer only";
    steps.clear();
    EXPECT_EQ(key(3), 0) << "the pause does not stop key events";
    EXPECT_EQ(steps, (std::vector<std::string>{"top.key", "2d.key", "3d.key"}));
    application->setPopup(nullptr);  // the top layer releases it

    // Set by hand instead of starting a real transition. For touches one layer in transition shuts
    // out the 3D layer as well; for keys only the marked layer is skipped.
    layer2D->transitionFlag = 1;
    steps.clear();
    EXPECT_EQ(touch(3), 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"top.touch"})) << "nor during a transition";
    steps.clear();
    key(9);
    EXPECT_EQ(steps, (std::vector<std::string>{"top.key", "3d.key"})) << "a layer in transition gets no keys";
    layer2D->transitionFlag = 0;
}

TEST_F(ApplicationLayersTest, UpdateAndDrawPreparationInTheirOrder)
{
    application->setLayers(new Scripted2D("2d"), new Scripted3D("3d"));
    steps.clear();
    application->update();
    EXPECT_EQ(steps, (std::vector<std::string>{"top.update", "2d.update", "3d.update"}));
    steps.clear();
    // Drawing is prepared from back to front, the reverse of the update order.
    application->prepareDraw();
    EXPECT_EQ(steps, (std::vector<std::string>{"3d.draw", "2d.draw", "top.draw"}));

    auto* pinned = new Window();
    application->setPopup(pinned);
    steps.clear();
    // With a popup pinned, both the update and the draw preparation skip the 2D and 3D layers.
    application->update();
    application->prepareDraw();
    EXPECT_EQ(steps, (std::vector<std::string>{"top.update", "top.draw"}));
    application->setPopup(nullptr);  // the top layer releases it
}

TEST_F(ApplicationLayersTest, ScreenChangesWaitForEveryRootLayersTransition)
{
    auto* l2 = new Scripted2D("2d");
    auto* l3 = new Scripted3D("3d");
    application->setLayers(l2, l3);
    // Only the 2D layer holds up the change; the other two return 0 and need no waiting for.
    l2->outResult = 1;
    EXPECT_TRUE(application->setState(-50));
    EXPECT_EQ(l2->transitionFlag, 1);
    EXPECT_TRUE(isScreenTransitionRunning());
    // The refused request is not kept for later: once the transition ends the state becomes -50,
    // not -60.
    EXPECT_FALSE(application->setState(-60)) << "refused while a transition runs";
    EXPECT_EQ(application->getState(), -1);
    l2->dispatchTransitionFinished();
    EXPECT_EQ(l2->transitionFlag, 0);
    EXPECT_EQ(application->getState(), -50);

    // With the loading pause the screen empties its layers on the way.
    application->setLoadingPause(true);
    // No layer has an out transition now, so the layers are already gone when setState returns.
    l2->outResult = 0;
    bool gone2D = false;
    l2->deletedFlag = &gone2D;
    EXPECT_TRUE(application->setState(-70));
    EXPECT_EQ(layer2D, nullptr);
    EXPECT_EQ(layer3D, nullptr);
    application->update();
    EXPECT_TRUE(gone2D);
}

// Looks through the buckets of each pass in the global list. It compares addresses only and never
// reads the queue itself.
bool passesHold(const RenderQueue* queue)
{
    for (RenderPass* pass = renderPassList.head; pass != nullptr; pass = pass->next)
        for (const auto& bucket : pass->getBuckets())
            for (const RenderQueue* q : bucket)
                if (q == queue)
                    return true;
    return false;
}

TEST_F(ApplicationLayersTest, RootLayersHandTheirQueuesToThePassesWhileInstalled)
{
    FakeGraphics fake;
    fake.setupOptions();
    auto* a = new Scripted2D("a");
    auto* b = new Scripted3D("b");
    application->setLayers(a, b);
    RenderQueue* aQueue = a->findRenderQueue("l2d");
    RenderQueue* bQueue = b->findRenderQueue("l3dOpaque");
    RenderQueue* topQueue = top->findRenderQueue("l2dTop");
    EXPECT_TRUE(passesHold(aQueue));
    EXPECT_TRUE(passesHold(bQueue));
    EXPECT_TRUE(passesHold(topQueue));
    // 3D, then 2D, then the top layer: the 3D layer's top-UI queue comes first.
    const auto& bucket = fake.getPass2D()->getBuckets()[0];
    // Asserted rather than expected, because the fixed indices below would run past the end of a
    // shorter bucket.
    ASSERT_EQ(bucket.size(), 5u);
    EXPECT_EQ(bucket[0], b->findRenderQueue("l3dTopUi"));
    EXPECT_EQ(bucket[1], aQueue);
    EXPECT_EQ(bucket[4], topQueue);

    // The old layers are only released here and still exist until the update below, so the passes
    // must drop their queues at the replacement, not at the deletion.
    application->setLayers(new Scripted2D("c"), new Scripted3D("d"));
    EXPECT_FALSE(passesHold(aQueue)) << "no pass keeps a queue of a layer that goes";
    EXPECT_FALSE(passesHold(bQueue));
    EXPECT_TRUE(passesHold(topQueue));
    EXPECT_EQ(fake.getPass2D()->getBuckets()[0].size(), 5u) << "each queue once";
    application->update();

    // After a frame every layer queue is empty again.
    RenderData item;
    // The queue holds a pointer to the local item, and finishFrame empties it while the item still
    // exists. The numbered queue made for 3 is dropped altogether, not just emptied.
    RenderQueue* cQueue = layer2D->findRenderQueue("l2d");
    cQueue->addItem(&item);
    bool created = false;
    layer3D->getRenderQueue(3, &created);
    EXPECT_FALSE(cQueue->isEmpty());
    application->finishFrame();
    EXPECT_TRUE(cQueue->isEmpty());
    EXPECT_TRUE(layer3D->getNumberedQueues().empty());
    // The layers are removed and flushed here because fake is a local and is destroyed before
    // TearDown runs.
    application->setLayers(nullptr, nullptr);
    application->setTopLayer(nullptr);
    application->update();
}

}  // namespace
