/*
 * Checks how seconds turn into steps and what a tween writes and reports at each one: durations,
 * delays, repeated legs, curves, random repeat settings, speed factors and groups. Rates are
 * mostly set to 10 so that the frames can be counted by hand. A leg of n frames writes on n steps;
 * the last step of the whole tween sends the finished event in place of a stepped one, while the
 * end of a leg that is followed by another still sends a stepped one. A delay uses up its own
 * steps first and reports its end without writing the field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TweenTestSupport.h"
#include "velmar/engine/anim/EasingCurves.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Object3D.h"

namespace {

// Makes one more tween from inside a listener, once.
class Spawner : public Object {
public:
    AnimationManager* manager = nullptr;
    Object* owner = nullptr;
    float* field = nullptr;
    Animation* made = nullptr;

    void onStep(Event*)
    {
        // Only the first event makes a tween. Without this check each later step would add another
        // on the same field.
        if (!made)
            made = manager->tweenFloat(owner, 0, field, false, 1.0f, 10.0f, 0.0f);
    }
};

} // namespace

// A duration is held in whole frames and is at least one: 0.25 seconds at 30 per second is 7.5 and
// becomes 8, and 0.01 seconds at 60 is 0.6 and becomes 1.
TEST(TweenFrames, DurationIsWholeFramesAtTheEngineRate)
{
    const struct {
        int32_t fps;
        float seconds;
        int32_t frames;
    } cases[] = {
        {60, 0.25f, 15}, {30, 0.25f, 8}, {30, 1.0f, 30}, {60, 1.0f, 60},
        {30, 0.1f, 3},   {60, 0.1f, 6},  {30, 0.0f, 1},  {60, 0.01f, 1},
    };
    Object owner;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fps << " fps, " << c.seconds << " s");
        setFrameRate(c.fps);
        float value = 0.0f;
        EventLog log;
        Animation* a = tweenFloat(&owner, 0, &value, false, c.seconds, 1.0f, 0.0f);
        log.listenTo(a);
        EXPECT_EQ(a->duration, static_cast<float>(c.frames));
        // A tween shorter than a frame is already at its end.
        EXPECT_EQ(value, c.frames == 1 ? 1.0f : 0.0f);
        // The two extra rounds let a late finish show up in the log, and the bound keeps a tween
        // that never finishes from hanging the test.
        for (int32_t i = 0; i < c.frames + 2 && log.count(Animation::kFinished) == 0; ++i) {
            ++log.step;
            updateAnimations(0);
            if (log.step == 1) {
                EXPECT_FLOAT_EQ(value, 1.0f / static_cast<float>(c.frames));
            }
        }
        EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{c.frames});
        // The last frame sends only the finished event. For a one-frame tween the expected range
        // runs from 1 to 0 and is empty.
        EXPECT_EQ(log.stepsOf(Animation::kStepped), stepRange(1, c.frames - 1));
        EXPECT_EQ(value, 1.0f);
        cleanUpAnimations();
        EXPECT_EQ(AnimationManager::getDefault().getRunningCount(), 0);
    }
    // The engine rate is shared by the whole program, and the test of the default manager counts
    // on 30 frames per second.
    setFrameRate(30);
}

TEST_F(TweenTest, DelayCountsDownUnroundedThenStartsNextStep)
{
    const struct {
        float fps;
        float delay;
        // The delay loses one frame per step and is over once nothing is left. For 0.08 seconds at
        // 30 per second it goes 2.4, 1.4, 0.4 and then below zero, so it ends in step 3.
        int32_t delayOverStep;  // the step of event 2; the next one writes
        int32_t frames;
    } cases[] = {
        {30.0f, 0.5f, 15, 3},
        {60.0f, 0.25f, 15, 6},
        {30.0f, 0.08f, 3, 3},  // 2.4 frames: a rounded delay would end a step early
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fps << " fps, delay " << c.delay);
        fps = c.fps;
        value = 0.0f;
        log.entries.clear();
        log.step = 0;
        Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 0.1f, 1.0f, c.delay);
        log.listenTo(a);
        EXPECT_FALSE(a->started);
        EXPECT_EQ(tweens.getDelayedCount(), 1);
        step(c.delayOverStep);
        EXPECT_EQ(value, 0.0f);
        // The step that ends the delay sends its own event and leaves the field alone. The first
        // write comes one step later, together with the switch to started.
        EXPECT_EQ(log.stepsOf(Animation::kDelayOver), std::vector<int32_t>{c.delayOverStep});
        EXPECT_EQ(log.count(Animation::kStepped), 0);
        step();
        EXPECT_TRUE(a->started);
        EXPECT_EQ(tweens.getDelayedCount(), 0);
        EXPECT_FLOAT_EQ(value, 1.0f / static_cast<float>(c.frames));
        EXPECT_EQ(log.stepsOf(Animation::kStepped), std::vector<int32_t>{c.delayOverStep + 1});
        EXPECT_EQ(log.entries.front().target, a);
        tweens.stopAll();
        tweens.cleanUp();
    }
}

TEST_F(TweenTest, ZeroDurationLastsOneFrame)
{
    DisplayObject node;
    // Takes the new node off the list, so that finding it there below is due to the tween.
    removeCumulativeInvalidated(&node);
    // A zero duration without a delay writes the end value during creation, but the finished event
    // waits for the next step. That gives the caller time to add a listener.
    Animation* now = tweens.tweenAlpha(&node, 0, &node.alpha, false, 0.0f, 0.25f, 0.0f);
    log.listenTo(now);
    // Written at once, through the alpha marking.
    EXPECT_EQ(node.alpha, 0.25f);
    EXPECT_TRUE(Object3D::cumulativeInvalidatedList.contains(&node));
    step();
    EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{1});
    EXPECT_EQ(log.count(Animation::kStepped), 0);
    EXPECT_EQ(node.alpha, 0.25f);
    tweens.cleanUp();

    // With a delay nothing is written until the one frame after it.
    log.entries.clear();
    log.step = 0;
    Animation* later = tweens.tweenAlpha(&node, 0, &node.alpha, false, 0.0f, 1.0f, 0.1f);
    log.listenTo(later);
    EXPECT_EQ(node.alpha, 0.25f);
    // 0.1 seconds at 30 per second is three frames of waiting. Step 4 then writes the value and
    // finishes at once.
    step(3);
    EXPECT_EQ(node.alpha, 0.25f);
    EXPECT_EQ(log.stepsOf(Animation::kDelayOver), std::vector<int32_t>{3});
    step();
    EXPECT_EQ(node.alpha, 1.0f);
    EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{4});
    EXPECT_EQ(log.count(Animation::kStepped), 0);
    tweens.cleanUp();
    // The node is a local object, so it leaves the list before it goes out of scope.
    removeCumulativeInvalidated(&node);
}

// Runs every index from -1 to 25 and expects exactly the value that getEasingFunction() gives for
// the same index.
TEST_F(TweenTest, EveryCurveIsSteppedOverWholeFrames)
{
    fps = 10.0f;
    for (int32_t index = -1; index <= 25; ++index) {
        SCOPED_TRACE(index);
        value = 2.0f;
        tweens.tweenFloat(&owner, index, &value, false, 1.0f, 5.0f, 0.0f);
        const EasingFunction curve = getEasingFunction(index);
        for (int32_t k = 1; k <= 10; ++k) {
            step();
            // The curve takes the frame count, the frame reached, the start value and the change,
            // here 5 - 2 = 3. The comparison is exact, so the tween must pass on the curve's
            // result unrounded, at the last frame too.
            EXPECT_EQ(value, curve(10, static_cast<float>(k), 2.0f, 3.0f)) << "frame " << k;
        }
        EXPECT_EQ(tweens.getStoppingCount(), 1);
        tweens.cleanUp();
    }

    // An odd frame count leaves the whole-frame-half curves short of the end value.
    fps = 15.0f;
    value = 0.0f;
    // The loop above has pushed the counter to 270, and the finish is expected at step 15 counted
    // from here.
    log.step = 0;
    Animation* a = tweens.tweenFloat(&owner, 9, &value, false, 1.0f, 1.0f, 0.0f);
    log.listenTo(a);
    step(15);
    // The tween finishes about 0.0102 short of 1, which shows that finishing by steps does not
    // pull the field onto the end value.
    EXPECT_NEAR(value, 0.989796f, 1e-5f);
    EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{15});
    tweens.cleanUp();
}

// A negative duration means no end. The change of 2 is added on every step, so 5 steps give 10 and
// 105 give 210, and neither stepped nor finished events are sent.
TEST_F(TweenTest, EndlessTweenAddsItsChangeEveryStep)
{
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, -1.0f, 2.0f, 0.0f);
    log.listenTo(a);
    EXPECT_LT(a->duration, 0.0f);
    step(5);
    EXPECT_EQ(value, 10.0f);
    step(100);
    EXPECT_EQ(value, 210.0f);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_FALSE(a->isStopping());
}

TEST_F(TweenTest, RepeatRunsBackWithTheRepeatCurve)
{
    fps = 10.0f;
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 0.4f, 1.0f, 0.0f);
    // One repeat adds a second leg of 0.4 seconds, four frames, that runs back to the start value.
    a->setRepeat(1, 3, 0.4f, 0.0f);
    log.listenTo(a);
    // Forward linear, then back along quadratic in-out from 1 to 0.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 0.875f, 0.5f, 0.125f, 0.0f};
    for (float e : expected) {
        step();
        EXPECT_FLOAT_EQ(value, e) << "step " << log.step;
    }
    // Step 4 ends the first leg but sends a stepped event, since another leg follows. Only step 8
    // finishes the tween.
    EXPECT_EQ(log.stepsOf(Animation::kStepped), stepRange(1, 7));
    EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{8});
    EXPECT_EQ(a->repeatsDone, 1);
}

TEST_F(TweenTest, RepeatFromWithDelayBetweenLegs)
{
    fps = 10.0f;
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 0.2f, 1.0f, 0.0f);
    // The first repeated leg heads for 5 instead of the tween's own start value. The last argument
    // is a wait of 0.2 seconds, two frames, before each repeated leg.
    a->setRepeatFrom(2, -1, 0.2f, 5.0f, 0.2f);
    log.listenTo(a);
    // 0 -> 1, two waiting steps, 1 -> 5, two waiting steps, 5 -> 1 (the second leg's start).
    const float expected[] = {0.5f, 1.0f, 1.0f, 1.0f, 3.0f, 5.0f, 5.0f, 5.0f, 3.0f, 1.0f};
    for (float e : expected) {
        step();
        EXPECT_FLOAT_EQ(value, e) << "step " << log.step;
    }
    EXPECT_EQ(log.stepsOf(Animation::kDelayOver), (std::vector<int32_t>{4, 8}));
    // Steps 3, 4, 7 and 8 belong to the waits and send no stepped event. Step 10 is missing
    // because it finishes the tween.
    EXPECT_EQ(log.stepsOf(Animation::kStepped), (std::vector<int32_t>{1, 2, 5, 6, 9}));
    EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{10});
}

// The draws replace the fixed repeat settings: each repeated leg waits 0.1 seconds, one frame, and
// lasts 0.3 seconds, three frames, instead of the 0.2 given to setRepeat().
TEST_F(TweenTest, RandomRepeatSettingsDrawFromTheirRanges)
{
    fps = 10.0f;
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 0.2f, 1.0f, 0.0f);
    a->setRepeat(3, -1, 0.2f, 0.0f);
    // Equal bounds make every draw known.
    a->randomRepeatDelay = true;
    a->randomRepeatDelayMin = a->randomRepeatDelayMax = 0.1f;
    a->randomRepeatDuration = true;
    a->randomRepeatDurationMin = a->randomRepeatDurationMax = 0.3f;
    a->randomRepeatEnd = true;
    a->randomRepeatEndMin = a->randomRepeatEndMax = 7.0f;
    log.listenTo(a);
    step(2);
    EXPECT_EQ(value, 1.0f);
    // The first repeated leg goes back to the start; its delay and length are drawn.
    step(1);
    EXPECT_EQ(value, 1.0f);
    step(1);
    EXPECT_FLOAT_EQ(value, 2.0f / 3.0f);
    step(2);
    EXPECT_FLOAT_EQ(value, 0.0f);
    // Later legs end on a drawn value.
    step(2);
    EXPECT_FLOAT_EQ(value, 7.0f / 3.0f);
    step(2);
    EXPECT_FLOAT_EQ(value, 7.0f);
    // The last leg runs from 7 to a drawn 7, so the value stands still and only the events show
    // that it took place.
    step(4);
    EXPECT_FLOAT_EQ(value, 7.0f);
    EXPECT_EQ(log.stepsOf(Animation::kDelayOver), (std::vector<int32_t>{3, 7, 11}));
    EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{14});
}

// Compares the four state words and the carry. Equal states mean that nothing was drawn between
// two copies.
bool sameState(const RandomGenerator& a, const RandomGenerator& b)
{
    return a.x0 == b.x0 && a.x1 == b.x1 && a.x2 == b.x2 && a.x3 == b.x3 && a.carry == b.carry;
}

// A turn clock's tweens change game state, so their random repeats must come
// from the synchronised sequence and be counted; the frame clock's must leave
// that sequence alone.
TEST(TweenRandomRepeats, DrawFromTheGeneratorOfTheirClock)
{
    const struct {
        const char* option;
        void (*enable)(Animation*);
        // Delay and length are drawn for both repeated legs. The first repeated leg always returns
        // to the start value, so only the second draws its end.
        int32_t draws;  // two repeated legs; only the second draws its end
    } cases[] = {
        {"delay",
         [](Animation* a) {
             a->randomRepeatDelay = true;
             a->randomRepeatDelayMin = 0.1f;
             a->randomRepeatDelayMax = 0.4f;
         },
         2},
        {"duration",
         [](Animation* a) {
             a->randomRepeatDuration = true;
             a->randomRepeatDurationMin = 0.1f;
             a->randomRepeatDurationMax = 0.4f;
         },
         2},
        {"end",
         [](Animation* a) {
             a->randomRepeatEnd = true;
             a->randomRepeatEndMin = 2.0f;
             a->randomRepeatEndMax = 9.0f;
         },
         1},
    };
    float turnsPerSecond = 10.0f;
    AnimationManager turnTweens(&turnsPerSecond);
    AnimationManager& frameTweens = AnimationManager::getDefault();
    EXPECT_TRUE(turnTweens.drawsFromSyncedGenerator());
    EXPECT_FALSE(frameTweens.drawsFromSyncedGenerator());
    for (const auto& c : cases) {
        for (AnimationManager* manager : {&turnTweens, &frameTweens}) {
            const bool turnClock = manager == &turnTweens;
            SCOPED_TRACE(std::string(c.option) + (turnClock ? " on the turn clock" : " on the frame clock"));
            seedSyncedRandom(77);
            // Finds out which value the first draw after this seed gives. The bounds must match
            // those of the end row, because the field is compared with this number below.
            const float firstSyncedDraw = syncedRandomFloat(2.0f, 9.0f);
            // Seeding again rewinds the sequence and the draw count, so the tween gets that same
            // first value and srands counts only its own draws.
            seedSyncedRandom(77);
            const RandomGenerator freeBefore = freeRandomGenerator;
            const RandomGenerator syncedBefore = syncedRandomGenerator;

            Object owner;
            float value = 0.0f;
            Animation* a = manager->tweenFloat(&owner, 0, &value, false, 0.1f, 1.0f, 0.0f);
            a->setRepeat(2, -1, 0.1f, 0.0f);
            c.enable(a);
            // The limit only guards against a tween that never ends. At 30 frames per second the
            // longest row needs about 3 + 2 * (12 + 3) = 33 steps.
            for (int step = 0; step < 200 && !a->isStopping(); ++step)
                manager->update(0);
            ASSERT_TRUE(a->isStopping()) << "the tween never finished";
            // The owner and the value are locals of this round, so the tween has to leave the
            // manager before they go.
            manager->cleanUp();

            if (turnClock) {
                EXPECT_EQ(srands, c.draws);
                EXPECT_TRUE(sameState(freeRandomGenerator, freeBefore)) << "drew from the free generator";
                if (c.draws == 1) {
                    EXPECT_EQ(value, firstSyncedDraw) << "the leg ends on the synchronised draw";
                }
            } else {
                EXPECT_EQ(srands, 0);
                EXPECT_TRUE(sameState(syncedRandomGenerator, syncedBefore)) << "drew from the synchronised generator";
                // The frame clock must really have drawn something; an unchanged state would mean
                // that the random option was ignored.
                EXPECT_FALSE(sameState(freeRandomGenerator, freeBefore)) << "drew nothing";
            }
        }
    }
}

TEST_F(TweenTest, RepeatCountZeroNeverEnds)
{
    fps = 10.0f;
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 0.2f, 1.0f, 0.0f);
    a->setRepeat(0, -1, 0.2f, 0.0f);
    log.listenTo(a);
    // Legs alternate 0 -> 1 and 1 -> 0, two steps each.
    step(98);
    EXPECT_EQ(value, 1.0f);
    step(2);
    EXPECT_EQ(value, 0.0f);
    // The count goes up each time a leg ends and another follows, so the first leg is counted as
    // well.
    EXPECT_EQ(a->repeatsDone, 50);
    EXPECT_EQ(log.count(Animation::kFinished), 0);
    EXPECT_FALSE(a->isStopping());
}

TEST_F(TweenTest, RepeatedLegShorterThanAStepLastsOneStep)
{
    fps = 10.0f;
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 0.2f, 1.0f, 0.0f);
    // A repeat length of 0 is raised to one frame, so the whole way back is made in step 3.
    a->setRepeat(1, -1, 0.0f, 0.0f);
    log.listenTo(a);
    step(2);
    EXPECT_EQ(value, 1.0f);
    step();
    EXPECT_EQ(value, 0.0f);  // not a zero-frame curve's NaN
    EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{3});
}

TEST_F(TweenTest, ListenerMadeTweenIsSteppedInTheSameStep)
{
    fps = 10.0f;
    Spawner spawner;
    spawner.manager = &tweens;
    spawner.owner = &owner;
    spawner.field = &other;
    Animation* a = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.0f);
    a->addEventListener(Animation::kStepped, FunctorWrapper(&spawner, &Spawner::onStep));
    step();
    ASSERT_NE(spawner.made, nullptr);
    // The new tween was added while the manager was stepping its tweens and was still reached in
    // the same round, so it already stands at 1 of 10.
    EXPECT_EQ(spawner.made->elapsed, 1.0f);
    EXPECT_EQ(other, 1.0f);
    EXPECT_EQ(tweens.getRunningCount(), 2);
}

TEST_F(TweenTest, SpeedFactorAndGroups)
{
    fps = 10.0f;
    // The factor is stored for the target and copied into the speed of tweens made afterwards.
    // With 2 the tween covers two frames per step, so its ten frames take five steps.
    tweens.setSpeedFactor(&owner, 2.0f);
    Animation* fast = tweens.tweenFloat(&owner, 0, &value, false, 1.0f, 1.0f, 0.0f);
    log.listenTo(fast);
    EXPECT_EQ(fast->speed, 2.0f);
    step();
    EXPECT_FLOAT_EQ(value, 0.2f);
    step(4);
    EXPECT_EQ(log.stepsOf(Animation::kFinished), std::vector<int32_t>{5});

    // Stopping the target's tweens forgets its factor.
    tweens.stopAnimationsOf(&owner, true);
    // The new tween is back at normal speed, so a caller who wants the factor after such a stop
    // has to set it again.
    EXPECT_EQ(tweens.tweenFloat(&owner, 0, &other, false, 1.0f, 1.0f, 0.0f)->speed, 1.0f);
    tweens.stopAll();
    tweens.cleanUp();

    other = 0.0f;
    Animation* grouped = tweens.tweenFloat(&owner, 0, &other, false, 1.0f, 1.0f, 0.0f);
    grouped->group = 1;
    // update() moves only tweens whose group equals its argument. step() passes 0, so this tween
    // waits for update(1), which makes its first move of 1/10.
    step(3);
    EXPECT_EQ(other, 0.0f);
    tweens.update(1);
    EXPECT_FLOAT_EQ(other, 0.1f);
}
