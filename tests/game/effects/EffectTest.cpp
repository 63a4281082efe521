/*
 * Checks an effect's life from delayed start to deletion, and its pausing, colours and following,
 * by stepping frames by hand and reading the effect's fields afterwards. A small effect counts its
 * start hook runs, fades and scheduled ticks, so that a test can tell which path the code under
 * test took. Releasing an object only queues it: it is deleted by the flush inside frame() or by a
 * direct flushReleasedObjects(), and a pointer to it stays usable until then. Tests that depend on
 * time run at 30 and 60 frames per second and compare seconds, not frames. The frame rate and the
 * two pause flags are global, and the fixture's teardown puts them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/effects/Effect.h"
#include "game/effects/SharedEffects.h"
#include "tools/modeltool/ModelDescription.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/Random.h"
#include "tests/game/effects/EffectTestSupport.h"

namespace {

// A small effect: its start hook emits a burst of particles that drift and
// fade out by themselves; a fade-out kills them; it finishes once empty.
class BurstEffect : public Effect {
public:
    // The fade rate is the change of alpha per thirtieth of a second: -0.1 empties a particle in
    // 10 thirtieths, while 0 keeps it alive until a fade-out. Tests that need lasting particles
    // pass 0.
    explicit BurstEffect(int32_t particles = 3, float fadeRate = -0.1f)
        : Effect(1.0f, 1.0f), particles(particles), fadeRate(fadeRate)
    {
        // The effect ends by itself once its last particle is gone. Tests that run it without
        // particles, or want to keep it, must turn this off before the first frame.
        finishWhenEmpty = true;
        motionMode = 2;
    }
    void playSound() override
    {
        Effect::playSound();
        // Counted on each run, so a test can tell a real start from a resume, which must leave the
        // count alone.
        ++hookRuns;
        for (int32_t i = 0; i < particles; ++i) {
            Particle* p = addParticle(0);
            p->velocity[2] = fadeRate;
            p->velocity[3] = 1.0f;  // x, per thirtieth of a second
        }
    }
    void updateParticle(Particle* p, int32_t index) override
    {
        // The base class steps the particle first, so the alpha tested below already includes this
        // frame's fade.
        Effect::updateParticle(p, index);
        if (p->alpha <= 0.0f || fadingOut)
            p->dead = 1;
    }
    void fadeOut() override
    {
        // The base call sets fadingOut. The particles are not killed here but by updateParticle,
        // at the next frame that updates them, so a start before that frame can still save them.
        Effect::fadeOut();
        ++fades;
    }
    // Bound to scheduled calls to show they pause with the effect.
    void tick() { ++ticks; }

    // How many particles one run of the hook emits; with finishWhenEmpty on, they also decide how
    // long the effect lives.
    int32_t particles;
    float fadeRate;
    int32_t hookRuns = 0;
    int32_t fades = 0;
    int32_t ticks = 0;
};

// Counts the effect's finished events.
struct FinishCounter : Object {
    int32_t count = 0;
    void onFinished(Event*) { ++count; }
};

class EffectLifeTest : public EffectTest {
protected:
    BurstEffect* addToWorld(BurstEffect* effect)
    {
        world->addChild(effect);
        return effect;
    }
};

TEST_F(EffectLifeTest, DelayedStartWaitsThenRunsTheHookOnceAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        auto* e = addToWorld(new BurstEffect());
        e->start(0.5f);
        EXPECT_TRUE(e->startDelayPending);
        // The wait is 15 frames at 30 per second and 30 at 60. The hook must still be waiting one
        // frame earlier and must run exactly on the last one, so a start that is a frame early or
        // late fails.
        const int32_t waitFrames = framesFor(0.5f);
        frames(waitFrames - 1);
        EXPECT_EQ(e->hookRuns, 0) << fps;
        EXPECT_FALSE(e->isActive()) << fps;
        EXPECT_EQ(e->getParticleCount(), 0) << fps;
        frame();
        EXPECT_EQ(e->hookRuns, 1) << fps;
        EXPECT_TRUE(e->isActive()) << fps;
        EXPECT_FALSE(e->startDelayPending) << fps;
        // Further frames show that the scheduled start does not fire a second time.
        frames(5);
        EXPECT_EQ(e->hookRuns, 1) << fps;
        // Release and flush here, so that the next rate begins without this effect in the world.
        world->removeChildAndRelease(e);
        flushReleasedObjects();
    }
}

TEST_F(EffectLifeTest, SecondDelayedStartStartsAtOnceWithoutTheHook)
{
    auto* e = addToWorld(new BurstEffect());
    e->finishWhenEmpty = false;  // it runs without particles here
    e->start(0.5f);
    // The second call overrides the wait: the effect emits at once, but the hook is skipped and
    // stays due. The call scheduled by the first start is still pending.
    e->start(0.5f);
    EXPECT_TRUE(e->emitting);
    EXPECT_EQ(e->hookRuns, 0);
    frames(framesFor(0.5f) + 2);  // the scheduled restart finds it running
    EXPECT_EQ(e->hookRuns, 0);
    EXPECT_TRUE(e->emitting);
    EXPECT_FALSE(e->startDelayPending);
    // The effect has to be stopped first, because a start on a running effect does nothing and
    // would leave the hook still due.
    e->stopEmitting();
    e->start(0.0f);
    EXPECT_EQ(e->hookRuns, 1) << "the hook still due runs at the next start";
}

TEST_F(EffectLifeTest, StartOnARunningEffectDoesNothingButResumesAFadingOne)
{
    // A fade rate of 0 keeps the particles alive, so nothing but the calls below can change the
    // effect's state.
    auto* e = addToWorld(new BurstEffect(3, 0.0f));
    e->start(0.0f);
    ASSERT_EQ(e->hookRuns, 1);
    e->start(0.0f);
    e->start(0.3f);
    EXPECT_FALSE(e->startDelayPending) << "a running effect schedules nothing";
    EXPECT_EQ(e->hookRuns, 1);
    e->fadeOut();
    EXPECT_TRUE(e->fadingOut);
    // No frame has run since the fade-out, so no particle has been marked dead yet and the effect
    // resumes with its burst intact and without a new hook run.
    e->start(0.0f);
    EXPECT_FALSE(e->fadingOut);
    EXPECT_TRUE(e->emitting);
    EXPECT_EQ(e->hookRuns, 1);
}

TEST_F(EffectLifeTest, FinishPostsOnceRemovesAndIgnoresLaterCalls)
{
    auto* e = addToWorld(new BurstEffect());
    FinishCounter counter;
    e->addEventListener(Effect::kFinishedEvent, FunctorWrapper(&counter, &FinishCounter::onFinished));
    e->start(0.0f);
    e->finish();
    // Finishing again, or stopping afterwards, must not post a second event: listeners may count
    // on hearing it once.
    e->finish();
    e->stop();
    EXPECT_EQ(counter.count, 1);
    EXPECT_TRUE(e->isFinished());
    EXPECT_FALSE(e->isActive());
    // Only the link to the parent goes at once. The object itself lives until the next flush,
    // which is why e can still be used below.
    EXPECT_EQ(e->getParent(), nullptr) << "taken out of its parent at once";
    e->start(0.0f);
    EXPECT_FALSE(e->emitting);
    e->stopEmitting();
    e->removeEventListener(Effect::kFinishedEvent, FunctorWrapper(&counter, &FinishCounter::onFinished));
    // The limit of 0.1 seconds is 3 frames at 30 per second, but the deletion has to come in the
    // first, with that frame's flush.
    EXPECT_EQ(framesUntilDeleted(e, 0.1f), 1);
    EXPECT_EQ(world->getNumChildren(), 0);
}

TEST_F(EffectLifeTest, AnEffectWithoutAParentReleasesItself)
{
    // Never added to a layer, so there is no parent to take it out and release it; finish() has to
    // queue the deletion itself.
    auto* e = new BurstEffect();
    e->start(0.0f);
    e->finish();
    EXPECT_EQ(framesUntilDeleted(e, 0.1f), 1);
}

TEST_F(EffectLifeTest, KeptAfterFinishingItStaysFrozen)
{
    auto* e = addToWorld(new BurstEffect(2, 0.0f));
    e->removeWhenFinished = false;
    e->finishWhenEmpty = false;
    e->start(0.0f);
    frame();
    // Read after one frame, so the particles have already been moving; the exact comparison below
    // then shows that finishing stopped them.
    const float x = e->getFirstParticle()->x;
    e->finish();
    frames(10);
    EXPECT_EQ(e->getParent(), world);
    EXPECT_EQ(e->getParticleCount(), 2);
    EXPECT_EQ(e->getFirstParticle()->x, x);
    // With removeWhenFinished off the effect does not leave by itself, so the test takes it out.
    world->removeChildAndRelease(e);
}

TEST_F(EffectLifeTest, FinishesWhenEmptyAndLeavesTheWorldInBoundedTimeWithoutSyncedDraws)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        // The counter is compared before and after a whole life, so neither the colour's
        // brightness draw nor the particles may advance it.
        const int32_t drawsBefore = srands;
        auto* e = addToWorld(new BurstEffect(4, -0.1f));  // fades in 10 thirtieths
        e->setColor1(200, 100, 50, 0.5f);
        e->start(0.0f);
        const int32_t took = framesUntilDeleted(e, 2.0f);
        // A result of -1 means the effect was still there after 2 seconds. The expected life is
        // about 10 frames at 30 per second and 20 at 60, with two frames of slack at either rate.
        ASSERT_GT(took, 0) << fps;
        // One third of a second of fading, give or take a frame, at any rate.
        EXPECT_NEAR(static_cast<float>(took) / static_cast<float>(fps), 10.0f / 30.0f, 2.0f / fps) << fps;
        EXPECT_EQ(srands, drawsBefore) << fps;
        EXPECT_EQ(world->getNumChildren(), 0) << fps;
    }
}

TEST_F(EffectLifeTest, StopEmittingFreezesParticlesAndPausesItsCalls)
{
    auto* e = addToWorld(new BurstEffect(1, 0.0f));
    e->start(0.0f);
    // Due after 6 frames at 30 per second. One passes before the stop, the 15 stopped frames must
    // not count, and the 9 after the resume are more than the rest needs.
    scheduleCall(FunctorWrapper(static_cast<BurstEffect*>(e), &BurstEffect::tick), nullptr, 0.2f);
    frame();
    // A copy, not a pointer, because the particle itself goes on changing and the old values are
    // needed for the comparisons.
    const Particle before = *e->getFirstParticle();
    e->stopEmitting();
    EXPECT_FALSE(e->isActive());
    frames(framesFor(0.5f));
    EXPECT_EQ(e->ticks, 0) << "its scheduled call waits";
    EXPECT_EQ(e->getFirstParticle()->x, before.x);
    EXPECT_EQ(e->getFirstParticle()->age, before.age);
    e->start(0.0f);
    EXPECT_EQ(e->hookRuns, 1) << "resuming does not repeat the start hook";
    frames(framesFor(0.3f));
    EXPECT_EQ(e->ticks, 1);
    EXPECT_GT(e->getFirstParticle()->x, before.x);
}

TEST_F(EffectLifeTest, HandlesTheFinishAnimationEventOnly)
{
    auto* e = addToWorld(new BurstEffect());
    e->start(0.0f);
    // An event finishes the effect only if it has type 0, carries data and names
    // finishEffectAnimation. The cases below break one condition at a time, and a null event must
    // be ignored too. No frame runs here, so the effect cannot finish by running empty instead.
    DataEvent other(0);
    other.stringValues["name"] = "otherAnimation";
    e->handleEvent(&other);
    DataEvent wrongType(5);
    wrongType.stringValues["name"] = "finishEffectAnimation";
    e->handleEvent(&wrongType);
    Event plain(0);
    e->handleEvent(&plain);
    e->handleEvent(nullptr);
    EXPECT_FALSE(e->isFinished());
    DataEvent finishing(0);
    finishing.stringValues["name"] = "finishEffectAnimation";
    e->handleEvent(&finishing);
    EXPECT_TRUE(e->isFinished());
}

// ---- pause groups --------------------------------------------------------------------------------

TEST_F(EffectLifeTest, PauseFreezesEveryEffectInTheSameFrameAndResumesWithoutAJump)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        // At -0.01 a particle needs 100 thirtieths to fade. The effect runs for only four frames
        // outside the pause, so its particles outlive the test while their alpha still changes
        // measurably.
        auto* inWorld = addToWorld(new BurstEffect(2, -0.01f));
        auto* onScreen = new BurstEffect(2, -0.01f);
        screen->addChild(onScreen);
        // The layer an effect hangs under sets this flag, and the flag decides which pause group
        // it belongs to; the rest of the test needs one effect in each.
        ASSERT_TRUE(inWorld->flags & Object3D::kIn3DLayer);
        ASSERT_FALSE(onScreen->flags & Object3D::kIn3DLayer);
        inWorld->start(0.0f);
        onScreen->start(0.0f);
        frames(3);
        const Particle worldBefore = *inWorld->getFirstParticle();
        const Particle screenBefore = *onScreen->getFirstParticle();
        pauseEffects(true, true);
        EXPECT_FALSE(inWorld->isActive());
        EXPECT_FALSE(onScreen->isActive());
        EXPECT_TRUE(inWorld->emitting) << "the pause functions leave emitting alone";
        // One whole second at either rate. If the pause merely postponed the time, the first frame
        // after it would show a jump.
        frames(fps);
        EXPECT_EQ(inWorld->getFirstParticle()->x, worldBefore.x) << fps;
        EXPECT_EQ(inWorld->getFirstParticle()->age, worldBefore.age) << fps;
        EXPECT_EQ(onScreen->getFirstParticle()->alpha, screenBefore.alpha) << fps;
        resumeEffects(true, true);
        frame();
        // One frame's step, not the paused second's.
        EXPECT_NEAR(inWorld->getFirstParticle()->x, worldBefore.x + frameScale, 1e-4f) << fps;
        EXPECT_NEAR(inWorld->getFirstParticle()->age, worldBefore.age + frameSeconds, 1e-5f) << fps;
        world->removeChildAndRelease(inWorld);
        screen->removeChildAndRelease(onScreen);
        flushReleasedObjects();
    }
}

TEST_F(EffectLifeTest, EachGroupPausesByItsLayerAndMovesWithIt)
{
    auto* e = addToWorld(new BurstEffect(1, 0.0f));
    e->start(0.0f);
    // The first argument stands for the 2D group and the second for the 3D group, as the two flags
    // below show.
    pauseEffects(false, true);
    EXPECT_FALSE(effects3DRunning);
    EXPECT_TRUE(effects2DRunning);
    EXPECT_FALSE(e->isActive());
    // Adding it to the screen also moves it out of the world's group. It becomes active without a
    // start, since activity is judged by the group it is in now.
    screen->addChild(e);  // now in the 2D group, which runs
    EXPECT_TRUE(e->isActive());
    pauseEffects(true, false);
    EXPECT_FALSE(e->isActive());
    resumeEffects(true, false);
    EXPECT_TRUE(e->isActive());
    // Resuming one group must not touch the other, although the effect that was paused with it has
    // since moved away.
    EXPECT_FALSE(effects3DRunning);
    resumeEffects(false, true);
    EXPECT_TRUE(effects3DRunning);
}

TEST_F(EffectLifeTest, AnEffectFinishedWhilePausedIsStillRemoved)
{
    auto* e = addToWorld(new BurstEffect(2, 0.0f));
    e->start(0.0f);
    pauseEffects(true, true);
    // The effect's group stands still, so its removal must not depend on its own update running.
    e->finish();
    EXPECT_EQ(framesUntilDeleted(e, 0.1f), 1);
    EXPECT_EQ(world->getNumChildren(), 0);
}

TEST_F(EffectLifeTest, PauseEventsReachOnlyEffectsThatListen)
{
    auto* listening = addToWorld(new BurstEffect(1, 0.0f));
    auto* deaf = addToWorld(new BurstEffect(1, 0.0f));
    // Without this call an effect is still frozen by its group but keeps emitting set. With it,
    // the pause and resume events also stop and start the effect.
    listening->addPauseListeners();
    listening->start(0.0f);
    deaf->start(0.0f);
    pauseEffects(true, true);
    EXPECT_FALSE(listening->emitting) << "event 81 stopped it";
    EXPECT_TRUE(deaf->emitting);
    resumeEffects(true, true);
    EXPECT_TRUE(listening->emitting) << "event 82 started it again";
    EXPECT_TRUE(listening->isActive());
    // The start on resuming is not a new beginning, so the hook must not run again.
    EXPECT_EQ(listening->hookRuns, 1);
    listening->removePauseListeners();
    EXPECT_FALSE(effectsDispatcher().hasEventListenerOf(Effect::kEffectsPausedEvent, listening));
    EXPECT_FALSE(effectsDispatcher().hasEventListenerOf(Effect::kEffectsResumedEvent, listening));
}

TEST_F(EffectLifeTest, TheDestructorDropsThePauseListeners)
{
    auto* e = addToWorld(new BurstEffect());
    e->addPauseListeners();
    world->removeChildAndRelease(e);
    flushReleasedObjects();
    // The effect is deleted by now, so e may serve only as the address to look for, not as an
    // effect.
    EXPECT_FALSE(effectsDispatcher().hasEventListenerOf(Effect::kEffectsPausedEvent, e));
    pauseEffects(true, true);  // must not reach the deleted effect
    resumeEffects(true, true);
}

// ---- colours -------------------------------------------------------------------------------------

TEST_F(EffectLifeTest, ColoursTakeOneFreeBrightnessDrawAndStoreFloats)
{
    const int32_t drawsBefore = srands;
    BurstEffect e;
    // A minimum above 1 leaves no room for dimming and must not brighten either: 255 stays 255 and
    // does not become 382.5.
    e.setColor1(255, 0, 0, 1.5f);
    EXPECT_EQ(e.color1.red, 255.0f);
    EXPECT_EQ(e.color1.green, 0.0f);
    EXPECT_EQ(e.color1.blue, 0.0f);
    // Fractions are cut off, not rounded: 30.7 is stored as 30.
    e.setColor2Floats(10.9f, 20.2f, 30.7f, 1.0f);
    EXPECT_EQ(e.color2.red, 10.0f);
    EXPECT_EQ(e.color2.green, 20.0f);
    EXPECT_EQ(e.color2.blue, 30.0f);
    e.setColor3Hex(0x102030, 1.0f);
    EXPECT_EQ(e.color3.red, 16.0f);
    EXPECT_EQ(e.color3.green, 32.0f);
    EXPECT_EQ(e.color3.blue, 48.0f);

    // Minimum 0: dimmed between black and full, the same factor on every channel.
    bool dimmed = false;
    for (int i = 0; i < 50; ++i) {
        e.setColor1(200, 100, 50, 0.0f);
        // Recovers the random factor from the red channel, so that green and blue can be checked
        // against the same factor.
        const float f = e.color1.red / 200.0f;
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
        EXPECT_NEAR(e.color1.green, 100.0f * f, 1e-3f);
        EXPECT_NEAR(e.color1.blue, 50.0f * f, 1e-3f);
        // Shows that the factor really varies. With an even draw, the chance that all 50 stay at
        // 0.9 or above is about half a percent.
        dimmed = dimmed || f < 0.9f;
    }
    EXPECT_TRUE(dimmed);
    // A negative minimum counts as 0; a half minimum never goes below half.
    for (int i = 0; i < 50; ++i) {
        e.setColor2(100, 100, 100, 0.5f);
        EXPECT_GE(e.color2.red, 50.0f);
        e.setColor3(100, 100, 100, -2.0f);
        EXPECT_GE(e.color3.red, 0.0f);
    }
    EXPECT_EQ(srands, drawsBefore);
}

// ---- following -----------------------------------------------------------------------------------

TEST_F(EffectLifeTest, FollowsAnObjectInWorldCoordinatesEveryFrame)
{
    auto* holder = new DisplayObject();
    world->addChild(holder);
    holder->setPosition(100.0f, 0.0f, 0.0f);
    auto* target = new DisplayObject();
    holder->addChild(target);
    target->setPosition(0.0f, 50.0f, 0.0f);
    auto* e = addToWorld(new BurstEffect());
    // The position is set at once, before any frame: holder, target and offset add up to 100 + 0 +
    // 1 = 101 and 0 + 50 + 2 = 52.
    e->attachTo(target, "", false, 1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(e->x, 101.0f);
    EXPECT_FLOAT_EQ(e->y, 52.0f);
    EXPECT_FLOAT_EQ(e->z, 3.0f);
    // The effect is told nothing of the move; the next frame has to pick it up, giving y = 10 + 2
    // = 12 and z = -20 + 3 = -17.
    target->setPosition(0.0f, 10.0f, -20.0f);
    frame();
    EXPECT_FLOAT_EQ(e->x, 101.0f);
    EXPECT_FLOAT_EQ(e->y, 12.0f);
    EXPECT_FLOAT_EQ(e->z, -17.0f);
}

TEST_F(EffectLifeTest, AnEffectOnItsFollowedParentSitsAtItsZeroPoint)
{
    auto* target = new DisplayObject();
    world->addChild(target);
    target->setPosition(40.0f, 40.0f, 40.0f);
    auto* e = new BurstEffect();
    target->addChild(e);
    // As a child the effect already moves with the target, so adding the target's position would
    // count it twice. The offset is dropped as well in this case.
    e->attachTo(target, "", false, 5.0f, 6.0f, 7.0f);
    EXPECT_EQ(e->x, 0.0f);
    EXPECT_EQ(e->y, 0.0f);
    EXPECT_EQ(e->z, 0.0f);
}

TEST_F(EffectLifeTest, MirrorsTheFollowedAlphaAndVisibility)
{
    auto* target = new DisplayObject();
    world->addChild(target);
    auto* e = addToWorld(new BurstEffect());
    // The third argument turns the mirroring on; the other tests pass false.
    e->attachTo(target, "", true, 0.0f, 0.0f, 0.0f);
    target->alpha = 0.25f;
    target->setVisible(0);
    frame();
    EXPECT_EQ(e->alpha, 0.25f);
    EXPECT_EQ(e->getVisibleCount(), 0);
    target->setVisible(1);
    frame();
    EXPECT_EQ(e->getVisibleCount(), 1);
}

TEST_F(EffectLifeTest, DeletingTheFollowedObjectDetachesAndEndsTheEffect)
{
    auto* target = new DisplayObject();
    world->addChild(target);
    auto* ending = addToWorld(new BurstEffect(2, 0.0f));
    ending->removeWhenFinished = false;  // detach turns it back on
    auto* staying = addToWorld(new BurstEffect(2, 0.0f));
    // Both effects lose the same target, and this switch alone decides whether the loss fades the
    // effect out.
    staying->endOnDetach = false;
    for (BurstEffect* e : {ending, staying}) {
        e->attachTo(target, "", false, 1.0f, 1.0f, 1.0f);
        e->start(0.0f);
    }
    world->removeChildAndRelease(target);
    // The particles are updated before the flush that deletes the target, so the fade-out begins
    // in this frame but kills the particles only in the next.
    frame();  // the target is deleted
    EXPECT_EQ(ending->getFollowedObject(), nullptr);
    EXPECT_EQ(staying->getFollowedObject(), nullptr);
    EXPECT_EQ(staying->followOffset.x, 0.0f);
    EXPECT_EQ(ending->fades, 1);
    EXPECT_TRUE(ending->removeWhenFinished);
    EXPECT_EQ(staying->fades, 0);
    EXPECT_GT(framesUntilDeleted(ending, 0.5f), 0) << "its particles die, it finishes and goes";
    frames(3);
    EXPECT_EQ(staying->getParent(), world);
    EXPECT_FALSE(staying->isFinished());
}

TEST_F(EffectLifeTest, ReattachingMovesTheDeletionWatch)
{
    auto* first = new DisplayObject();
    auto* second = new DisplayObject();
    world->addChild(first);
    world->addChild(second);
    auto* e = addToWorld(new BurstEffect());
    e->attachTo(first, "", false, 0.0f, 0.0f, 0.0f);
    e->attachTo(second, "", false, 0.0f, 0.0f, 0.0f);
    // A watch left on the first object would end the effect when that object goes, although it
    // follows another by then.
    EXPECT_FALSE(first->hasPropertyListenerOf("deleted", e));
    EXPECT_TRUE(second->hasPropertyListenerOf("deleted", e));
    world->removeChildAndRelease(first);
    frame();
    EXPECT_EQ(e->getFollowedObject(), second);
    EXPECT_EQ(e->fades, 0);
    world->removeChildAndRelease(e);
    flushReleasedObjects();
    EXPECT_FALSE(second->hasPropertyListenerOf("deleted", e)) << "the destructor dropped it";
}

// A model with a "hand" point at (1, 2, 0), written into a scratch folder.
class EffectOnModelTest : public EffectLifeTest {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/cv_effect_model_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The closing slash is needed because file names are appended to this string directly.
        dir = std::string(pattern) + "/";
        ModelSource source;
        ModelSourceMaterial plain;
        plain.name = "plain";
        source.materials = {plain};
        ModelSourceMesh box;
        box.name = "box";
        box.size[0] = box.size[1] = box.size[2] = 2.0f;
        box.positionType = "float";
        box.uvs2 = false;
        source.meshes = {box};
        source.dummies.push_back({"hand", {1, 2, 0, 0, 0, 0}});
        std::string error;
        ASSERT_TRUE(writeModelFiles(source, dir + "hand.vqb2", error)) << error;
        setResourceRoot(dir);
        // Models are kept by name, so one cached earlier must not stand in for the file just
        // written.
        modelCache().clear();
        EffectLifeTest::SetUp();
    }
    void TearDown() override
    {
        // The layers are deleted and the releases flushed before the cache is emptied, and the
        // folder goes last, when nothing should read from it.
        EffectLifeTest::TearDown();
        modelCache().clear();
        setResourceRoot("/");
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    std::string dir;
};

TEST_F(EffectOnModelTest, FollowsANamedPointInsideAndOutsideTheModel)
{
    auto* model = new Model("hand.vqb2");
    world->addChild(model);
    model->setPosition(100.0f, 0.0f, 0.0f);
    ASSERT_TRUE(model->findAttachmentPoint("hand"));
    auto* inside = new BurstEffect();
    model->addChild(inside);
    // Unlike an effect attached to its parent without a point, this one keeps its offset: the
    // point's y of 2 plus 0.5 gives 2.5, with the model's own position left out.
    inside->attachTo(model, "hand", false, 0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(inside->x, 1.0f) << "in the model's own space";
    EXPECT_FLOAT_EQ(inside->y, 2.5f);
    auto* outside = addToWorld(new BurstEffect());
    // The same point seen from outside adds the model's position: 100 + 1 = 101.
    outside->attachTo(model, "hand", false, 0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(outside->x, 101.0f) << "in world coordinates";
    EXPECT_FLOAT_EQ(outside->y, 2.5f);
    auto* noPoint = addToWorld(new BurstEffect());
    noPoint->attachTo(model, "", false, 0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(noPoint->x, 100.0f);
    EXPECT_FLOAT_EQ(noPoint->y, 0.5f);
}

// ---- shared effects -------------------------------------------------------------------------------

TEST_F(EffectLifeTest, SharedEffectSlotsClearWhenTheirEffectIsDeleted)
{
    EXPECT_EQ(getSharedEffect(SharedEffectSlot::Blood), nullptr);
    auto* e = addToWorld(new BurstEffect());
    setSharedEffect(SharedEffectSlot::Blood, e);
    // One effect may fill several slots, and its deletion has to clear each of them, or a later
    // caller would get a dangling pointer.
    setSharedEffect(SharedEffectSlot::Shooting, e);
    EXPECT_EQ(getSharedEffect(SharedEffectSlot::Blood), e);
    EXPECT_EQ(getSharedEffect(SharedEffectSlot::SingleParticles), nullptr);
    world->removeChildAndRelease(e);
    flushReleasedObjects();
    EXPECT_EQ(getSharedEffect(SharedEffectSlot::Blood), nullptr);
    EXPECT_EQ(getSharedEffect(SharedEffectSlot::Shooting), nullptr);
}

TEST_F(EffectLifeTest, PerFrameFactorsDecayAlikeAtBothRates)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        float value = 1.0f;
        for (int32_t i = 0; i < fps; ++i)  // one second
            value *= perFrame(0.9f);
        // At 60 frames per second each factor is the square root of 0.9, and 60 of them make the
        // same 0.9 to the power 30, about 0.042, as 30 full factors do.
        EXPECT_NEAR(value, std::pow(0.9f, 30.0f), 1e-4f) << fps;
    }
    setFrameRate(60);
    EXPECT_NEAR(perFrame(0.81f), 0.9f, 1e-6f);
}

TEST(EffectModuleTest, ParticleFreeValuesHoldFloats)
{
    Particle p;
    setFreeValue(&p, 1, -2.5f);
    setFreeValue(&p, 3, 1e-3f);
    // Only the indices 1 to 3 exist. Writes to 0 and 4 are ignored and reading them gives 0, as
    // does a value never set.
    setFreeValue(&p, 4, 9.0f);
    setFreeValue(&p, 0, 9.0f);
    EXPECT_EQ(freeValue(&p, 1), -2.5f);
    EXPECT_EQ(freeValue(&p, 2), 0.0f);
    EXPECT_EQ(freeValue(&p, 3), 1e-3f);
    EXPECT_EQ(freeValue(&p, 4), 0.0f);
    EXPECT_EQ(freeValue(&p, 0), 0.0f);
}

TEST(EffectModuleTest, SharedTextureNamesAreTheGeneratedSheets)
{
    const std::vector<std::pair<const char*, const char*>> names = {
        {explosionParticlesTexture, "explosionParticles.pvr"}, {singleParticlesTexture, "singleParticles.pvr"},
        {auraParticlesTexture, "auraParticles.pvr"},           {shootingParticlesTexture, "shootingParticles.pvr"},
        {environmentParticlesTexture, "environmentParticles.pvr"}, {sunParticlesTexture, "sunParticles.pvr"}};
    std::ifstream manifest(CV_TEXTURE_MANIFEST);
    ASSERT_TRUE(manifest.good()) << CV_TEXTURE_MANIFEST;
    std::set<std::string> files;
    for (std::string line; std::getline(manifest, line);)
        if (line.rfind("file ", 0) == 0)
            files.insert(line.substr(5, line.find(' ', 5) - 5));
    for (const auto& [constant, expected] : names) {
        // The name alone is not enough: the constant must also be listed in the manifest, or the
        // effects would ask for a texture that was not generated.
        EXPECT_STREQ(constant, expected);
        EXPECT_TRUE(files.count(constant)) << constant << " is not a generated texture";
    }
}

}  // namespace
