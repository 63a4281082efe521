/*
 * Takes tweens through their life in hand-driven steps: creation, takeover of a field by a newer
 * tween, stopping, pausing, forced finishing, loss of the target and removal. All tests but the
 * last use the TweenTest fixture, whose step() raises the log's counter before calling update(0),
 * so events can be matched to exact steps. Stopping only marks a tween; it stays in its manager,
 * still readable, until cleanUp() drops it, so state is checked before cleaning up. Table rows
 * share one manager and therefore end with stopAll() and cleanUp(). The last test sets the
 * frame-driven default manager beside a separate one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TweenTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Object3D.h"

namespace {

// Starts the same named tween again when one finishes, as looping effects do.
class Restarter : public Object {
public:
    AnimationManager* manager = nullptr;
    Object* owner = nullptr;
    float* field = nullptr;
    int32_t restarts = 0;
    Animation* latest = nullptr;

    // Called while the manager is still finishing the old tween, so the new one joins the manager
    // in the middle of that work. It listens on the new tween too, so a finish loop that picked up
    // new arrivals would never end.
    void onFinished(Event*)
    {
        ++restarts;
        // The field already stands at 1 when the old tween finishes, so this one runs from 1 to 1.
        // Only its name and its presence in the manager matter.
        latest = manager->tweenFloat(owner, 0, field, false, 1.0f, 1.0f, 0.0f);
        latest->setName("fade");
        latest->addEventListener(Animation::kFinished, FunctorWrapper(this, &Restarter::onFinished));
    }
};

// Deletes a node from a finished listener.
class Deleter : public Object {
public:
    DisplayObject* node = nullptr;
    void onFinished(Event*)
    {
        // The manager is still handling the finish at this point, so whatever it does to the
        // target after the listeners have run must first check that the target still exists.
        delete node;
        // The null pointer later proves to the test that the listener ran.
        node = nullptr;
    }
};

} // namespace

// The overwrite mode decides what an undelayed tween stops when it is created: mode 0 stops the
// tween on the same field, mode 1 stops the target's tween on another field as well, and mode 2
// stops neither.
TEST_F(TweenTest, SameFieldWithoutDelayTakesOverWhereItStands)
{
    // The manager was given the address of fps, so a change made here counts for tweens created
    // afterwards. At 10 frames per second a tween from 0 to 10 over one second moves by exactly 1
    // per step.
    fps = 10.0f;
    const struct {
        int32_t mode;
        bool sameFieldStopped;
        bool otherFieldStopped;
    } cases[] = {{0, true, false}, {1, true, true}, {2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The two starting tweens are made under mode 0 in every row, where they leave each other
        // alone because their fields differ. The mode under test is set only just before the third
        // tween.
        tweens.overwriteMode = 0;
        value = 0.0f;
        other = 0.0f;
        log.entries.clear();
        // The step counter has to restart with each row, since the expected events are given as
        // steps 1 to 3.
        log.step = 0;
        Animation* first = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 10.0f, 0.0f);
        Animation* side = tweens.tweenFloat(&owner, 0, &other, false, 1.0f, 10.0f, 0.0f);
        log.listenTo(first);
        step(3);
        tweens.overwriteMode = c.mode;
        // Three steps have brought the field to 3, so the new tween starts there and its change is
        // 0 - 3 = -3. It does not start from the first tween's start value.
        Animation* second = tweens.tweenFloat(&owner, 0, &value, false, 0.3f, 0.0f, 0.0f);
        EXPECT_EQ(first->isStopping(), c.sameFieldStopped);
        EXPECT_EQ(side->isStopping(), c.otherFieldStopped);
        EXPECT_EQ(second->startValue, 3.0f);
        EXPECT_EQ(second->change, -3.0f);
        // In mode 2 both tweens keep writing the same field, so no single final value is expected
        // there.
        if (c.sameFieldStopped) {
            // 0.3 seconds is three frames, so the second tween reaches 0 here. The log follows
            // only the first tween: it shows its three steps and no finish, because being taken
            // over does not count as finishing.
            step(3);
            EXPECT_EQ(value, 0.0f);
            EXPECT_EQ(log.count(Animation::kFinished), 0);
            EXPECT_EQ(log.stepsOf(Animation::kStepped), stepRange(1, 3));
        }
        tweens.stopAll();
        tweens.cleanUp();
    }
}

// A delayed tween leaves the running one alone when it is created and takes the field over only
// once its delay has run out.
TEST_F(TweenTest, DelayedTweenTakesOverWhenItStarts)
{
    fps = 10.0f;
    Animation* first = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 10.0f, 0.0f);
    log.listenTo(first);
    Animation* later = tweens.tweenFloat(&owner, 0, &value, false, 0.3f, -5.0f, 0.2f);
    EXPECT_FALSE(first->isStopping());
    step(2);
    EXPECT_EQ(value, 2.0f);
    EXPECT_FALSE(first->isStopping());
    // The delay of 0.2 seconds covers steps 1 and 2. In step 3 the later tween stops the first,
    // takes 2 as its start and makes its first move of three: the change is -5 - 2 = -7, so the
    // field becomes 2 - 7/3.
    step();
    EXPECT_TRUE(first->isStopping());
    EXPECT_EQ(later->startValue, 2.0f);
    EXPECT_FLOAT_EQ(value, 2.0f - 7.0f / 3.0f);
    EXPECT_EQ(log.count(Animation::kFinished), 0);
    tweens.stopAll();
    tweens.cleanUp();

    // The overwrite flag stops it at once.
    Animation* running = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 10.0f, 0.0f);
    tweens.tweenFloat(&owner, 0, &value, true, 0.3f, -5.0f, 0.2f);
    EXPECT_TRUE(running->isStopping());
}

// Each row runs one stop call on the same four tweens and names those it should hit: A runs on
// value, B runs unnamed on other, C waits on value, and D belongs to another target. The last
// argument of the calls decides whether waiting tweens such as C are included.
TEST_F(TweenTest, StoppingByTargetFieldAndName)
{
    Object owner2;
    float value2 = 0.0f;
    const struct {
        const char* label;
        std::function<void(AnimationManager&)> stop;
        const char* stopped;
    } cases[] = {
        {"of target", [&](AnimationManager& m) { m.stopAnimationsOf(&owner, false); }, "AB"},
        {"of target, delayed too", [&](AnimationManager& m) { m.stopAnimationsOf(&owner, true); }, "ABC"},
        {"of field", [&](AnimationManager& m) { m.stopAnimationsOfField(&owner, &value, false); }, "A"},
        {"of field, delayed too", [&](AnimationManager& m) { m.stopAnimationsOfField(&owner, &value, true); }, "AC"},
        {"by name", [&](AnimationManager& m) { m.stopAnimationsByName(&owner, "a", false); }, "A"},
        {"by name, delayed too", [&](AnimationManager& m) { m.stopAnimationsByName(&owner, "a", true); }, "AC"},
        {"by the empty name", [&](AnimationManager& m) { m.stopAnimationsByName(&owner, "", true); }, "B"},
        {"all", [&](AnimationManager& m) { m.stopAll(); }, "ABCD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A and C can share a field because C is delayed and does not take over at creation.
        Animation* t[4] = {
            tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.0f),
            tweens.tweenFloat(&owner, 0, &other, false, 1.0f, 1.0f, 0.0f),
            tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.5f),
            tweens.tweenFloat(&owner2, 0, &value2, false, 1.0f, 1.0f, 0.0f),
        };
        t[0]->setName("a");
        t[2]->setName("a");
        // D carries the same name as A and C, so the rows by name also prove that a name is
        // matched only within the given target.
        t[3]->setName("a");
        EXPECT_EQ(t[1]->getName(), "");
        // Asking an unnamed tween for its name gives an empty string and leaves it without a
        // dispatcher.
        EXPECT_EQ(t[1]->getDispatcher(), nullptr);
        c.stop(tweens);
        // Collects the letters of the stopped tweens in order, so one string comparison shows both
        // missed and wrongly stopped ones.
        std::string stopped;
        for (int i = 0; i < 4; ++i)
            if (t[i]->isStopping())
                stopped += static_cast<char>('A' + i);
        EXPECT_EQ(stopped, c.stopped);
        tweens.stopAll();
        tweens.cleanUp();
        EXPECT_TRUE(tweens.getAnimationsOf(&owner).empty());
    }
}

TEST_F(TweenTest, StoppedTweenIsInertUntilCleanUp)
{
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.0f);
    log.listenTo(a);
    step();
    const float before = value;
    a->stop();
    // A second stop must not count the tween twice, or the stopping count below would be 2.
    a->stop();
    EXPECT_TRUE(a->isStopping());
    EXPECT_EQ(tweens.getStoppingCount(), 1);
    // Forty steps are more than the 30 frames the tween would have lasted, so a tween that was
    // still alive would have moved the field and finished by now.
    step(40);
    EXPECT_EQ(value, before);
    EXPECT_EQ(log.entries.size(), 1u);  // the one step before stopping
    // A stopped tween still counts as running until cleanUp() takes it out of the manager.
    EXPECT_EQ(tweens.getRunningCount(), 1);
    tweens.cleanUp();
    EXPECT_EQ(tweens.getRunningCount(), 0);
    EXPECT_EQ(tweens.getStoppingCount(), 0);
    EXPECT_TRUE(tweens.getAnimationsOf(&owner).empty());
}

// Pausing by target reaches that target's running and waiting tweens, while pausing by name
// reaches tweens of that name on different targets.
TEST_F(TweenTest, PauseAndResumeByTargetAndByName)
{
    fps = 10.0f;
    Object owner2;
    float value2 = 0.0f;
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 10.0f, 0.0f);
    Animation* waiting = tweens.tweenFloat(&owner, 0, &other, false, 1.0f, 10.0f, 0.2f);
    Animation* b = tweens.tweenFloat(&owner2, 0, &value2, false, 1.0f, 10.0f, 0.0f);
    a->setName("pulse");
    b->setName("pulse");
    log.listenTo(waiting);

    tweens.pauseAnimationsOf(&owner);
    step(3);
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(value2, 3.0f);
    EXPECT_TRUE(log.entries.empty());  // the paused delay does not run out
    tweens.resumeAnimationsOf(&owner);
    // The waiting tween uses up the first of its two delay frames here. The tween on value
    // continues from 0, so the three paused steps are not caught up.
    step();
    EXPECT_EQ(value, 1.0f);

    tweens.pauseAnimationsByName("pulse");
    // The first of these steps ends the delay of the waiting tween and the second makes its first
    // move, which puts other at 1. Both tweens named pulse stand still meanwhile.
    step(2);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(value2, 4.0f);
    EXPECT_FLOAT_EQ(other, 1.0f);  // unnamed: runs on
    tweens.resumeAnimationsByName("pulse");
    step();
    EXPECT_EQ(value, 2.0f);
    EXPECT_EQ(value2, 5.0f);
}

// Finishing by name puts the field on its end value, sends the finished event and marks the tween
// as stopping. The result tells whether any tween was finished, and the flag decides whether
// waiting ones take part.
TEST_F(TweenTest, FinishByName)
{
    fps = 10.0f;
    Animation* running = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.0f);
    Animation* waiting = tweens.tweenFloat(&owner, 0, &other, false, 1.0f, 4.0f, 1.0f);
    running->setName("fade");
    waiting->setName("fade");
    running->paused = true;  // finishing ignores pausing
    log.listenTo(running);
    log.listenTo(waiting);
    step(2);

    EXPECT_FALSE(tweens.finishAnimationsByName("none", true));
    // Two steps have used up only 2 of the 10 delay frames, so the second tween is still waiting
    // and is left out.
    EXPECT_TRUE(tweens.finishAnimationsByName("fade", false));
    EXPECT_EQ(value, 1.0f);
    EXPECT_TRUE(running->isStopping());
    EXPECT_FALSE(waiting->isStopping());
    EXPECT_EQ(other, 0.0f);
    ASSERT_EQ(log.count(Animation::kFinished), 1);
    EXPECT_EQ(log.entries.back().target, running);

    // A waiting tween skips the rest of its delay and goes straight to its end value, although it
    // has never moved before.
    EXPECT_TRUE(tweens.finishAnimationsByName("fade", true));
    EXPECT_EQ(other, 4.0f);
    EXPECT_EQ(waiting->delay, 0.0f);
    EXPECT_TRUE(waiting->isStopping());
    EXPECT_EQ(log.count(Animation::kFinished), 2);
    // Stopping ones are not finished again.
    EXPECT_FALSE(tweens.finishAnimationsByName("fade", true));
    EXPECT_EQ(log.count(Animation::kFinished), 2);
}

TEST_F(TweenTest, FinishByNameEndsWhenAListenerStartsTheTweenAgain)
{
    Restarter restarter;
    restarter.manager = &tweens;
    restarter.owner = &owner;
    restarter.field = &value;
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.0f);
    a->setName("fade");
    a->addEventListener(Animation::kFinished, FunctorWrapper(&restarter, &Restarter::onFinished));
    // The listener adds a new tween named fade during this call. The call must finish only the
    // tween that was there when it began; otherwise it would finish each successor and never
    // return.
    EXPECT_TRUE(tweens.finishAnimationsByName("fade", true));
    EXPECT_EQ(restarter.restarts, 1);
    ASSERT_NE(restarter.latest, nullptr);
    EXPECT_FALSE(restarter.latest->isStopping());
}

TEST_F(TweenTest, FindTweenOnGivesTheRunningTweenOfTheField)
{
    fps = 10.0f;
    EXPECT_EQ(tweens.findTweenOn(&owner, &value), nullptr);
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 10.0f, 0.0f);
    tweens.tweenFloat(&owner, 0, &other, false, 1.0f, 10.0f, 0.5f);
    EXPECT_EQ(tweens.findTweenOn(&owner, &value), a);
    EXPECT_EQ(tweens.findTweenOn(&owner, &other), nullptr);  // still waiting
    step(5);
    // Redirected while it runs.
    a->endValue = 20.0f;
    a->change = 20.0f;
    step();
    EXPECT_EQ(value, 12.0f);
    a->stop();
    EXPECT_EQ(tweens.findTweenOn(&owner, &value), nullptr);
}

// Global event 9 holds cleanUp() back and event 10 lets it work again. Stopped tweens stay in the
// manager between the two.
TEST_F(TweenTest, CleanUpWaitsForBackgroundFunctors)
{
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.0f);
    a->stop();
    dispatchGlobalEvent(9);
    tweens.cleanUp();
    EXPECT_EQ(tweens.getStoppingCount(), 1);
    EXPECT_EQ(tweens.getRunningCount(), 1);
    dispatchGlobalEvent(10);
    tweens.cleanUp();
    EXPECT_EQ(tweens.getStoppingCount(), 0);
    EXPECT_EQ(tweens.getRunningCount(), 0);

    // The count never drops below zero.
    dispatchGlobalEvent(10);
    dispatchGlobalEvent(10);
    dispatchGlobalEvent(9);
    tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.0f)->stop();
    tweens.cleanUp();
    EXPECT_EQ(tweens.getStoppingCount(), 1);
    dispatchGlobalEvent(10);
    tweens.cleanUp();
    EXPECT_EQ(tweens.getStoppingCount(), 0);
}

// Deleting a target stops its tweens in every manager that holds some and clears their target
// pointer. The tween objects themselves stay until cleanUp(), so they can still be read here.
TEST_F(TweenTest, DeadTargetsAreNeverTouchedAgain)
{
    fps = 10.0f;
    AnimationManager& frameTweens = AnimationManager::getDefault();
    auto* node = new DisplayObject();
    Animation* fade = tweens.tweenAlpha(node, 0, &node->alpha, false, 1.0f, 0.0f, 0.0f);
    // The delay is three frames and only two steps are made before the delete, so this tween is
    // still waiting when its target goes.
    Animation* slide = tweens.tweenX(node, 0, &node->x, false, 1.0f, 5.0f, 0.3f);
    Animation* spin = frameTweens.tweenRotationZ(node, 0, &node->rotationZ, false, 1.0f, 90.0f, 0.0f);
    log.listenTo(fade);
    log.listenTo(slide);
    log.listenTo(spin);
    step(2);
    updateAnimations(0);
    const size_t eventsBefore = log.entries.size();

    delete node;  // in both managers, waiting tweens included
    EXPECT_TRUE(fade->isStopping());
    EXPECT_TRUE(slide->isStopping());
    EXPECT_TRUE(spin->isStopping());
    EXPECT_EQ(fade->target, nullptr);
    // Stepping them now would write into freed memory.
    step(20);
    for (int i = 0; i < 20; ++i)
        updateAnimations(0);
    EXPECT_EQ(log.entries.size(), eventsBefore);
    EXPECT_EQ(log.count(Animation::kFinished), 0);
    tweens.cleanUp();
    cleanUpAnimations();
    EXPECT_EQ(tweens.getRunningCount() + tweens.getDelayedCount(), 0);
    EXPECT_EQ(frameTweens.getRunningCount(), 0);
}

// With the flag set, finishing takes the target out of its parent and releases it.
TEST_F(TweenTest, ReleaseTargetOnFinish)
{
    DisplayObject parent;
    auto* child = new DisplayObject();
    parent.addChild(child);
    Animation* a = tweens.tweenAlpha(child, 0, &child->alpha, false, 0.1f, 0.0f, 0.0f);
    a->releaseTargetOnFinish = true;
    // 0.1 seconds at 30 frames per second is three frames, so nothing may be released after two
    // steps.
    step(2);
    EXPECT_FALSE(child->isReleased());
    step();
    EXPECT_EQ(parent.getNumChildren(), 0);
    EXPECT_TRUE(child->isReleased());
    flushReleasedObjects();
    tweens.cleanUp();

    // Without a parent nothing is released.
    DisplayObject loose;
    // This target is a local object without a parent, so finishing must leave its lifetime alone.
    tweens.tweenAlpha(&loose, 0, &loose.alpha, false, 0.1f, 0.0f, 0.0f)->releaseTargetOnFinish = true;
    step(3);
    EXPECT_FALSE(loose.isReleased());
    tweens.cleanUp();

    // A finished listener may delete the target first; the release then leaves it alone.
    Deleter deleter;
    deleter.node = new DisplayObject();
    parent.addChild(deleter.node);
    // A zero duration makes the tween finish in the very next step. The finished event goes out
    // before the release, so the listener's delete comes first.
    Animation* b = tweens.tweenAlpha(deleter.node, 0, &deleter.node->alpha, false, 0.0f, 0.0f, 0.0f);
    b->releaseTargetOnFinish = true;
    b->addEventListener(Animation::kFinished, FunctorWrapper(&deleter, &Deleter::onFinished));
    step();
    EXPECT_EQ(deleter.node, nullptr);
    EXPECT_EQ(parent.getNumChildren(), 0);
    tweens.cleanUp();
    EXPECT_EQ(tweens.getRunningCount(), 0);
}

// Each row tweens one field for a single step and compares the node's flags and three invalidation
// lists with what that kind of tween should mark.
TEST_F(TweenTest, EachKindMarksWhatItChanged)
{
    using Make = Animation* (AnimationManager::*)(DisplayObject*, int32_t, float*, bool, float, float, float);
    using MakeOnTransform = Animation* (AnimationManager::*)(Object3D*, int32_t, float*, bool, float, float, float);
    // The values are single bits, so a row can name several lists at once.
    enum List { kNone = 0, kCumulative = 1, kRotation = 2, kDimensions = 4 };
    // Some functions take a DisplayObject and others an Object3D, so there are two pointer types,
    // and each row fills exactly one of them.
    const struct {
        const char* kind;
        Make make;
        MakeOnTransform makeOnTransform;
        float DisplayObject::*field;
        float start, end, halfway;
        uint32_t flagsSet;
        int lists;
    } rows[] = {
        {"alpha", &AnimationManager::tweenAlpha, nullptr, &DisplayObject::alpha, 1.0f, 0.0f, 0.5f, 0u, kCumulative},
        {"scale x", nullptr, &AnimationManager::tweenScaleX, &DisplayObject::scaleX, 1.0f, 3.0f, 2.0f, 0x1000u,
         kCumulative},
        {"scale y", nullptr, &AnimationManager::tweenScaleY, &DisplayObject::scaleY, 1.0f, 3.0f, 2.0f, 0x1000u,
         kCumulative},
        {"scale z", nullptr, &AnimationManager::tweenScaleZ, &DisplayObject::scaleZ, 1.0f, 3.0f, 2.0f, 0x1000u,
         kCumulative},
        {"x", nullptr, &AnimationManager::tweenX, &DisplayObject::x, 0.0f, 4.0f, 2.0f, 0x1000u, kNone},
        {"y", nullptr, &AnimationManager::tweenY, &DisplayObject::y, 0.0f, 4.0f, 2.0f, 0x1000u, kNone},
        // Angles run numerically: 350 to 10 passes 180, not 0.
        {"rotation x", nullptr, &AnimationManager::tweenRotationX, &DisplayObject::rotationX, 350.0f, 10.0f, 180.0f,
         0x1180u, kRotation},
        {"rotation y", nullptr, &AnimationManager::tweenRotationY, &DisplayObject::rotationY, 0.0f, 90.0f, 45.0f,
         0x1280u, kRotation},
        {"rotation z", nullptr, &AnimationManager::tweenRotationZ, &DisplayObject::rotationZ, 0.0f, -90.0f, -45.0f,
         0x1480u, kRotation},
        {"height", &AnimationManager::tweenDimension, nullptr, &DisplayObject::height, 10.0f, 20.0f, 15.0f, 0u,
         kDimensions},
        {"registration y", nullptr, &AnimationManager::tweenRegistrationY, &DisplayObject::registrationY, 0.0f, 4.0f,
         2.0f, 0x1001u, kNone},
        // Below 0.001 the setter leaves the registration-in-use bit clear.
        {"registration z", nullptr, &AnimationManager::tweenRegistrationZ, &DisplayObject::registrationZ, 0.0f,
         0.0008f, 0.0004f, 0x1000u, kNone},
    };
    fps = 10.0f;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.kind);
        DisplayObject node;
        float* field = &(node.*r.field);
        *field = r.start;
        // The node is taken off all three lists first, so that finding it there afterwards can
        // only be the work of the tween. The flags are read after this for the same reason.
        removeCumulativeInvalidated(&node);
        removeRotationInvalidated(&node);
        removeDimensionsInvalidated(&node);
        const uint32_t flagsBefore = node.flags;
        if (r.make)
            (tweens.*r.make)(&node, 0, field, false, 0.2f, r.end, 0.0f);
        else
            (tweens.*r.makeOnTransform)(&node, 0, field, false, 0.2f, r.end, 0.0f);
        EXPECT_EQ(node.flags, flagsBefore);  // nothing written before the first step
        // 0.2 seconds at 10 frames per second is two frames, so one step lands halfway. For
        // rotation x that is 350 - 340/2 = 180.
        step();
        EXPECT_FLOAT_EQ(*field, r.halfway);
        // The comparison is exact, so a tween that sets one bit too many fails as well.
        EXPECT_EQ(node.flags, flagsBefore | r.flagsSet);
        EXPECT_EQ(Object3D::cumulativeInvalidatedList.contains(&node), (r.lists & kCumulative) != 0);
        EXPECT_EQ(Object3D::rotationInvalidatedObjects.contains(&node), (r.lists & kRotation) != 0);
        EXPECT_EQ(DisplayObject::dimensionsInvalidatedList.contains(&node), (r.lists & kDimensions) != 0);
        tweens.stopAll();
        tweens.cleanUp();
        // Takes the node off the dimensions list before it goes out of scope at the end of the
        // row.
        removeDimensionsInvalidated(&node);
    }

    // A plain float tells nobody.
    DisplayObject node;
    removeCumulativeInvalidated(&node);
    const uint32_t flagsBefore = node.flags;
    // tweenFloat() writes the number and nothing else. Code that tweens a transform field this way
    // has to mark the node itself.
    tweens.tweenFloat(&node, 0, &node.z, false, 0.2f, 4.0f, 0.0f);
    step();
    EXPECT_EQ(node.z, 2.0f);
    EXPECT_EQ(node.flags, flagsBefore);
    EXPECT_FALSE(Object3D::cumulativeInvalidatedList.contains(&node));
    EXPECT_FALSE(Object3D::rotationInvalidatedObjects.contains(&node));
}

// The free functions work on the default manager, which moves one frame on global event 12 and
// cleans up on event 15. A manager with its own clock moves only when its update() is called.
TEST(DefaultTweens, FrameEventsDriveTheDefaultInstanceOnly)
{
    AnimationManager& frameTweens = AnimationManager::getDefault();
    float turnsPerSecond = 10.0f;
    AnimationManager turnTweens(&turnsPerSecond);
    Object owner;
    float onFrames = 0.0f;
    float onTurns = 0.0f;
    // 30 units over one second are 1 per frame only at an engine rate of 30, so tests that change
    // the rate must put it back.
    Animation* a = tweenFloat(&owner, 0, &onFrames, false, 1.0f, 30.0f, 0.0f);
    turnTweens.tweenFloat(&owner, 0, &onTurns, false, 1.0f, 10.0f, 0.0f);
    EXPECT_EQ(frameTweens.findTweenOn(&owner, &onFrames), a);
    EXPECT_EQ(turnTweens.findTweenOn(&owner, &onFrames), nullptr);

    dispatchGlobalEvent(12);
    dispatchGlobalEvent(12);
    EXPECT_EQ(onFrames, 2.0f);
    EXPECT_EQ(onTurns, 0.0f);
    turnTweens.update(0);
    EXPECT_EQ(onTurns, 1.0f);
    EXPECT_EQ(onFrames, 2.0f);

    // The other manager has a tween on the same owner, which neither this call nor event 15 may
    // touch.
    stopAnimationsOf(&owner, true);
    EXPECT_TRUE(a->isStopping());
    EXPECT_EQ(turnTweens.getStoppingCount(), 0);
    dispatchGlobalEvent(15);
    EXPECT_EQ(frameTweens.getRunningCount(), 0);
    EXPECT_EQ(turnTweens.getRunningCount(), 1);
}
