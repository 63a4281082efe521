/*
 * Drives the follow items frame by frame and checks where their followers end up. A test makes
 * nodes, adds an item through the fixture, sets its fields and calls updateFollowItems() once for
 * each frame. Items wait, run and become done, and cleanUpFollowItems() later releases those that
 * are done. The item list, the frame rate, the 3D layer and the resource root are shared by the
 * whole program, so each test has to put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/modeltool/ModelDescription.h"
#include "velmar/engine/anim/FollowItem.h"
#include "velmar/engine/anim/FollowManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"

namespace {

// Global events that announce the start and end of background work, during which clean-up is held
// back.
constexpr int32_t kBackgroundStartEvent = 9;
constexpr int32_t kBackgroundEndEvent = 10;

class FollowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedRate = framesPerSecond;
        setFrameRate(30);
    }
    void TearDown() override
    {
        // Items go first, while the nodes they point to still exist. All nodes are then detached
        // before any is deleted, since one may be the child of another, and the flush comes after
        // that.
        stopAllFollowItems();
        cleanUpFollowItems();
        for (DisplayObject* n : nodes)
            n->removeAllChildren();
        for (DisplayObject* n : nodes)
            delete n;
        flushReleasedObjects();
        setFrameRate(static_cast<int32_t>(savedRate));
    }
    // The fixture owns the node and deletes it in TearDown, unless the test calls forget().
    DisplayObject* node(float px = 0.0f, float py = 0.0f, float pz = 0.0f)
    {
        auto* n = new DisplayObject();
        n->setPosition(px, py, pz);
        nodes.push_back(n);
        return n;
    }
    // For nodes the test deletes itself or that an item releases, which TearDown would otherwise
    // delete a second time.
    void forget(DisplayObject* n) { std::erase(nodes, n); }
    // Adds the item before its fields are set, which works because nothing reads them until the
    // next update. The test does not delete the item: clean-up releases it.
    FollowItem* follow(int32_t mode, Object3D* follower, Object* target)
    {
        auto* item = new FollowItem();
        item->mode = mode;
        item->follower = follower;
        item->target = target;
        addFollowItem(item);
        return item;
    }

    float savedRate = 30.0f;
    std::vector<DisplayObject*> nodes;
};

TEST_F(FollowTest, SmoothingClosesTheSameShareOfTheGapAtAnyFrameRate)
{
    DisplayObject* target = node(10.0f, 0.0f, 0.0f);
    DisplayObject* follower = node();
    FollowItem* item = follow(FollowItem::kModePosition, follower, target);
    item->smoothing = 0.5f;
    updateFollowItems();
    EXPECT_TRUE(item->started);
    EXPECT_FLOAT_EQ(follower->x, 5.0f) << "half the way in one thirtieth of a second";
    updateFollowItems();
    EXPECT_FLOAT_EQ(follower->x, 7.5f);
    EXPECT_TRUE(follower->flags & Object3D::kLocalTransform);

    // At 60 frames a second each step must close 1 - sqrt(0.5) = 0.293 of the gap, so that two
    // steps leave the same half as one step at 30.
    setFrameRate(60);
    DisplayObject* second = node();
    follow(FollowItem::kModePosition, second, target)->smoothing = 0.5f;
    updateFollowItems();
    EXPECT_NEAR(second->x, 10.0f * (1.0f - std::sqrt(0.5f)), 1e-4f);
    updateFollowItems();
    EXPECT_NEAR(second->x, 5.0f, 1e-4f) << "two sixtieths make one thirtieth";

    // Without a smoothing value the follower jumps the whole way, offset included, in its first
    // step.
    DisplayObject* jumper = node();
    FollowItem* jump = follow(FollowItem::kModePosition, jumper, target);
    jump->offsetY = 3.0f;
    updateFollowItems();
    EXPECT_EQ(jumper->x, 10.0f);
    EXPECT_EQ(jumper->y, 3.0f);
}

TEST_F(FollowTest, DelayPostsAnEventAndTheItemStartsAtTheNextStep)
{
    DisplayObject* target = node(1.0f, 0.0f, 0.0f);
    DisplayObject* follower = node();
    FollowItem* item = follow(FollowItem::kModePosition, follower, target);
    // A step lasts 0.033 s: after the first the delay still runs, the second brings 0.067 s and
    // posts the event, and only the third moves the follower.
    item->delay = 0.05f;
    // The handler is a plain function pointer and cannot capture, so the counter is static and has
    // to be set to 0 on each run.
    static int posted;
    posted = 0;
    item->addEventListener(FollowItem::kDelayOverEvent, FunctorWrapper(+[](Event*) { ++posted; }));
    updateFollowItems();
    EXPECT_EQ(posted, 0);
    EXPECT_EQ(follower->x, 0.0f);
    updateFollowItems();
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(item->started);
    EXPECT_EQ(follower->x, 0.0f);
    updateFollowItems();
    EXPECT_TRUE(item->started);
    EXPECT_EQ(follower->x, 1.0f);
    EXPECT_EQ(posted, 1);
}

TEST_F(FollowTest, DurationEndsTheItemAndCleanUpTakesIt)
{
    DisplayObject* target = node();
    DisplayObject* forever = node();
    FollowItem* endless = follow(FollowItem::kModePosition, forever, target);
    DisplayObject* brief = node();
    // The item releases this follower when it ends, and the flush at the end of the test deals
    // with it.
    forget(brief);
    FollowItem* item = follow(FollowItem::kModePosition, brief, target);
    item->duration = 0.1f;
    item->releaseFollowerWhenDone = true;
    int steps = 0;
    // 0.1 s is three steps of a thirtieth, or four if the sum falls just short through rounding.
    // The limit of 10 keeps a broken duration from looping forever.
    while (!item->done && steps < 10) {
        updateFollowItems();
        ++steps;
    }
    EXPECT_GE(steps, 3);
    EXPECT_LE(steps, 4);
    EXPECT_TRUE(brief->isReleased());
    // An item that is done still counts as running until clean-up takes it out.
    EXPECT_EQ(followItemsRunning(), 2);
    cleanUpFollowItems();
    EXPECT_EQ(followItemsRunning(), 1);
    EXPECT_TRUE(item->isReleased());
    for (int i = 0; i < 100; ++i)
        updateFollowItems();
    EXPECT_FALSE(endless->done) << "a duration of 0 never ends by itself";
    // Comes last because the checks above still read item and brief after their release.
    flushReleasedObjects();
}

TEST_F(FollowTest, ScreenModeParksWhatTheCameraCannotSee)
{
    auto* world = new Layer3D();
    world->getCamera()->setScreenSize(480.0f, 320.0f);
    world->getCamera()->setPosition(0.0f, 0.0f, 0.0f);
    layer3D = world;
    // The target needs a parent to have a place on the screen, which the loose node further down
    // shows.
    DisplayObject* holder = node();
    DisplayObject* target = node(0.0f, 0.0f, -10.0f);
    holder->addChild(target);
    DisplayObject* label = node(7.0f, 7.0f, 7.0f);
    FollowItem* item = follow(FollowItem::kModeScreen, label, target);
    item->offsetX = 5.0f;
    item->offsetY = 6.0f;
    item->offsetZ = 1.0f;  // no smoothing
    updateFollowItems();
    // A point straight ahead falls on the middle of the 480 by 320 screen, so 240 + 5 and 160 + 6.
    EXPECT_NEAR(label->x, 245.0f, 1e-3f);
    EXPECT_NEAR(label->y, 166.0f, 1e-3f);
    EXPECT_EQ(label->z, 0.0f);
    target->setPosition(0.0f, 0.0f, 10.0f);  // behind the camera
    updateFollowItems();
    // Far outside the screen on both axes, so the label is out of sight while its target is.
    EXPECT_EQ(label->x, -10000.0f);
    EXPECT_EQ(label->y, -10000.0f);
    // A target without a parent has no place on the screen either.
    DisplayObject* loose = node(0.0f, 0.0f, -10.0f);
    DisplayObject* other = node();
    follow(FollowItem::kModeScreen, other, loose)->offsetZ = 1.0f;
    updateFollowItems();
    EXPECT_EQ(other->x, -10000.0f);
    // The global pointer is cleared before the layer it points to is deleted.
    layer3D = nullptr;
    delete world;
}

TEST_F(FollowTest, OrbitRotationAndParentedItems)
{
    DisplayObject* centre = node(1.0f, 0.0f, 0.0f);
    DisplayObject* moon = node();
    FollowItem* orbit = follow(FollowItem::kModeOrbit, moon, centre);
    orbit->radius = 2.0f;
    orbit->angle = 90.0f;
    orbit->angleStep = 10.0f;
    updateFollowItems();
    EXPECT_NEAR(moon->x, -1.0f, 1e-5f);  // (0, 0, -2) turned a quarter about y, plus the centre
    EXPECT_NEAR(moon->z, 0.0f, 1e-5f);
    // The step is added after the place is worked out: the moon stands at 90 degrees while the
    // angle already reads 100.
    EXPECT_EQ(orbit->angle, 100.0f);

    DisplayObject* turner = node();
    turner->rotationY = 45.0f;
    DisplayObject* copy = node();
    FollowItem* rotation = follow(FollowItem::kModeRotation, copy, turner);
    // In this mode the offsets are degrees added to the target's rotation, not distances.
    rotation->offsetZ = 10.0f;
    updateFollowItems();
    EXPECT_EQ(copy->rotationY, 45.0f);
    EXPECT_EQ(copy->rotationZ, 10.0f);
    EXPECT_EQ(copy->flags & Object3D::kRotatedAll, Object3D::kRotatedAll);

    // A follower inside its target works in the target's own coordinates.
    DisplayObject* parent = node(50.0f, 50.0f, 50.0f);
    DisplayObject* child = node();
    parent->addChild(child);
    FollowItem* inside = follow(FollowItem::kModePosition, child, parent);
    inside->offsetX = 1.0f;
    inside->offsetY = 2.0f;
    inside->offsetZ = 3.0f;
    updateFollowItems();
    // Only the offset remains: 1, and not 51 as it would be in world coordinates.
    EXPECT_EQ(child->x, 1.0f);
    EXPECT_EQ(child->z, 3.0f);
}

TEST_F(FollowTest, DyingFollowersAndTargetsStopTheirItems)
{
    DisplayObject* target = node();
    DisplayObject* follower = node();
    FollowItem* first = follow(FollowItem::kModePosition, follower, target);
    DisplayObject* waitingFollower = node();
    FollowItem* waiting = follow(FollowItem::kModePosition, waitingFollower, target);
    // Far longer than one step, so this item is still waiting when its target dies.
    waiting->delay = 5.0f;
    waiting->releaseFollowerWithTarget = true;
    updateFollowItems();
    forget(follower);
    delete follower;
    // Deleting a follower ends its item at once, without an update in between.
    EXPECT_TRUE(first->done);
    EXPECT_FALSE(waiting->done);
    forget(target);
    delete target;
    EXPECT_TRUE(waiting->done) << "waiting items go too";
    EXPECT_TRUE(waitingFollower->isReleased()) << "and take their follower with them";
    // Released through the item, so TearDown must not delete it as well.
    forget(waitingFollower);

    // Background work holds the clean-up back.
    dispatchGlobalEvent(kBackgroundStartEvent);
    cleanUpFollowItems();
    // Both items are done, yet they stay in the lists while background work is counted.
    EXPECT_EQ(followItemsRunning() + followItemsWaiting(), 2);
    dispatchGlobalEvent(kBackgroundEndEvent);
    dispatchGlobalEvent(kBackgroundEndEvent);  // never below 0
    cleanUpFollowItems();
    EXPECT_EQ(followItemsRunning() + followItemsWaiting(), 0);
    // From here on first and waiting may no longer be read.
    flushReleasedObjects();

    DisplayObject* a = node();
    DisplayObject* b = node();
    FollowItem* started = follow(FollowItem::kModePosition, a, b);
    FollowItem* notYet = follow(FollowItem::kModePosition, a, b);
    notYet->delay = 1.0f;
    // One step starts the item without a delay and leaves the other one waiting.
    updateFollowItems();
    stopFollowItemsOfFollower(a, false);
    EXPECT_TRUE(started->done);
    EXPECT_FALSE(notYet->done) << "waiting items only on request";
    stopAllFollowItems();
    EXPECT_TRUE(notYet->done);
}

// A follower tracking a model's attachment point, from a model the model tool wrote.
TEST_F(FollowTest, FollowerTracksAnAttachmentPoint)
{
    // mkdtemp writes the chosen name over the X characters, so this must be an array that can be
    // changed.
    char pattern[] = "/tmp/cv_follow_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = std::string(pattern) + "/";
    ModelSource source;
    // Two stored frames for eleven played ones; the frames between them are worked out from these
    // two.
    source.storedFrames = {0, 10};
    source.frameCount = 11;
    ModelSourceMaterial plain;
    plain.name = "plain";
    source.materials = {plain};
    ModelSourceMesh body;
    body.name = "body";
    body.positionType = "float";
    body.uvs2 = false;
    source.meshes = {body};
    // One record of six floats for each stored frame, position first: the hand is at (1, 0, 0) in
    // frame 0 and at (1, 2, 0) in frame 10.
    source.dummies.push_back({"hand", {1, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0}});
    std::string error;
    ASSERT_TRUE(writeModelFiles(source, dir + "walker.vqb2", error)) << error;
    // Lets the model below be found in the temporary folder by its bare name.
    setResourceRoot(dir);
    {
        DisplayObject* scene = node();
        auto* walker = new Model("walker.vqb2");
        nodes.push_back(walker);
        scene->addChild(walker);
        walker->setPosition(0.0f, 0.0f, -10.0f);
        DisplayObject* torch = node();
        FollowItem* item = follow(FollowItem::kModeAttachmentPoint, torch, walker);
        item->partName = "hand";
        item->offsetX = 100.0f;  // not added in this mode
        updateFollowItems();
        // The hand at (1, 0, 0) plus the walker's place at z = -10.
        EXPECT_FLOAT_EQ(torch->x, 1.0f);
        EXPECT_FLOAT_EQ(torch->y, 0.0f);
        EXPECT_FLOAT_EQ(torch->z, -10.0f);
        for (float frame : {5.0f, 10.0f}) {
            walker->setFrame(frame);
            updateFollowItems();
            // The height goes evenly from 0 to 2 over ten frames, so frame 5 gives 1.
            EXPECT_FLOAT_EQ(torch->y, frame / 5.0f) << "frame " << frame;
        }
        // Inside the model the point stays in the model's coordinates.
        DisplayObject* held = node();
        walker->addChild(held);
        follow(FollowItem::kModeAttachmentPoint, held, walker)->partName = "hand";
        updateFollowItems();
        // 0 and not -10, because the walker's own place is left out. The height is 2 because the
        // walker still stands at frame 10.
        EXPECT_FLOAT_EQ(held->z, 0.0f);
        EXPECT_FLOAT_EQ(held->y, 2.0f);
    }
    // The work of TearDown is done here by hand, because the models must be gone before the cache
    // is cleared. Emptying the node list keeps TearDown from deleting them again.
    stopAllFollowItems();
    cleanUpFollowItems();
    for (DisplayObject* n : nodes)
        n->removeAllChildren();
    for (DisplayObject* n : nodes)
        delete n;
    nodes.clear();
    modelCache().clear();
    setResourceRoot("/");
    EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
