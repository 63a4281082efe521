/*
 * Creates, steps, stops and deletes the tweens of one clock. A new tween goes into the running
 * list, or into the delayed list when it has a delay, and into a registry keyed by target. An
 * update counts waits down, moves due tweens across and steps the running ones, posting events as
 * it goes. Stopping only chains a tween onto the stop list; cleanUp() later unlinks and deletes
 * it, and does nothing while an update, a finish by name or a background functor is under way. The
 * free functions use the default manager, driven by the global listeners.
 */
#include "velmar/engine/anim/AnimationManager.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "velmar/engine/anim/AnimationTemplated.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace {

std::vector<AnimationManager*>& liveManagers()
{
    // Never destroyed: objects deleted during static destruction still look here.
    static auto* managers = new std::vector<AnimationManager*>();
    return *managers;
}

// Functors running on background threads; they may hold tween pointers, so
// nothing is deleted while one runs. Raised and lowered from those threads.
std::atomic<int32_t> backgroundCount{0};
int32_t listenerUsers = 0;

void stopTweensOfDyingObject(Object* target, bool)
{
    // Every tween goes, waiting or not: none may write into a dead object.
    AnimationManager::targetDestroyed(target);
}

void onAnimationStep(Event*)
{
    // The event steps group 0 only; tweens given another group stay still until update() is called
    // with that number.
    AnimationManager::getDefault().update(0);
}

void onAnimationCleanUp(Event*)
{
    AnimationManager::getDefault().cleanUp();
}

void onAnimationShutDown(Event*)
{
    AnimationManager::getDefault().stopAll();
}

void onBackgroundStart(Event*)
{
    backgroundCount.fetch_add(1);
}

void onBackgroundEnd(Event*)
{
    // A failed exchange reloads count, so the zero check is repeated on the fresh value. An end
    // without a matching start therefore leaves the count at 0; below zero, a later start would no
    // longer raise it above 0 and cleanUp() would delete while a functor runs.
    int32_t count = backgroundCount.load();
    while (count > 0 && !backgroundCount.compare_exchange_weak(count, count - 1)) {
    }
}

struct AnimationListenerUser {
    AnimationListenerUser() { registerAnimationListeners(); }
    ~AnimationListenerUser() { unregisterAnimationListeners(); }
};

AnimationListenerUser animationListenerUser;

// The running tweens in order, then the waiting ones.
template <class Action>
void forEachListed(const IntrusiveList<Animation>& running, const IntrusiveList<Animation>& delayed, Action&& action)
{
    for (Animation* a = running.getFirst(); a; a = running.getNext(a))
        action(a);
    for (Animation* a = delayed.getFirst(); a; a = delayed.getNext(a))
        action(a);
}

void setPausedOf(const std::map<const Object*, std::vector<Animation*>>& registry, const Object* target, bool paused)
{
    auto entry = registry.find(target);
    if (entry != registry.end())
        for (Animation* a : entry->second)
            a->paused = paused;
}

void setPausedByName(const IntrusiveList<Animation>& running, const IntrusiveList<Animation>& delayed,
                     const std::string& name, bool paused)
{
    forEachListed(running, delayed, [&](Animation* a) {
        if (a->getName() == name)
            a->paused = paused;
    });
}

} // namespace

void registerAnimationListeners()
{
    if (listenerUsers++ > 0)
        return;
    addGlobalEventListener(2, FunctorWrapper(&onAnimationShutDown));
    addGlobalEventListener(9, FunctorWrapper(&onBackgroundStart));
    addGlobalEventListener(10, FunctorWrapper(&onBackgroundEnd));
    addGlobalEventListener(12, FunctorWrapper(&onAnimationStep));
    addGlobalEventListener(15, FunctorWrapper(&onAnimationCleanUp));
}

void unregisterAnimationListeners()
{
    // The zero test comes first so that an unmatched call cannot take the count negative: from -1,
    // the next two registrations would both add the listeners and each frame event would step
    // twice.
    if (listenerUsers == 0 || --listenerUsers > 0)
        return;
    removeGlobalEventListener(2, FunctorWrapper(&onAnimationShutDown));
    removeGlobalEventListener(9, FunctorWrapper(&onBackgroundStart));
    removeGlobalEventListener(10, FunctorWrapper(&onBackgroundEnd));
    removeGlobalEventListener(12, FunctorWrapper(&onAnimationStep));
    removeGlobalEventListener(15, FunctorWrapper(&onAnimationCleanUp));
}

AnimationManager::AnimationManager(const float* stepsPerSecond) : AnimationManager(stepsPerSecond, true) {}

// The rate is kept as a pointer and read at each conversion, so the float must outlive the manager
// and may change while it runs.
AnimationManager::AnimationManager(const float* stepsPerSecond, bool drawsSynced)
    : stepsPerSecond(stepsPerSecond), drawsSynced(drawsSynced)
{
    liveManagers().push_back(this);
    stopAnimationsOfHook = &stopTweensOfDyingObject;
}

AnimationManager::~AnimationManager()
{
    // Left first, so that an object dying from here on no longer makes targetDestroyed() enter a
    // manager that is being taken apart.
    auto& managers = liveManagers();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
    // Stopped tweens stay linked until clean-up, so the two lists hold them all.
    std::vector<Animation*> owned;
    forEachListed(running, delayed, [&](Animation* a) { owned.push_back(a); });
    running.clear();
    delayed.clear();
    registry.clear();
    stopHead = stopTail = nullptr;
    stopCount = 0;
    for (Animation* a : owned)
        delete a;
}

AnimationManager& AnimationManager::getDefault()
{
    // The frame clock: what it moves only shows, so it draws freely.
    static AnimationManager manager(&framesPerSecond, false);
    return manager;
}

float AnimationManager::toWholeSteps(float seconds) const
{
    // Halves round away from zero: 0.25 s at 30 steps per second is 7.5 and becomes 8 steps. The
    // result is fixed at that moment, so a later change of the rate leaves tweens already made at
    // their old step count.
    return std::round(seconds * *stepsPerSecond);
}

template <class Transform>
Animation* AnimationManager::create(Object* target, const Transform& transform, int32_t easing, float* field,
                                    bool overwrite, float duration, float endValue, float delay)
{
    const float stepSeconds = 1.0f / *stepsPerSecond;
    // A duration under one step, 0 included, is raised to one step. Without a wait the end value
    // is written at once, yet the tween is still made and takes its single step, so its listeners
    // get their event. A negative duration passes untouched and makes an endless tween.
    if (duration >= 0.0f && duration < stepSeconds) {
        duration = stepSeconds;
        if (!(delay > 0.0f))
            writeTweenedValue(transform, field, endValue);
    }
    // Runs before the new tween is registered, so it cannot stop itself. A delayed tween without
    // overwrite leaves earlier ones moving until it starts, when startIfDue() stops them.
    if (delay == 0.0f || overwrite)
        stopEarlier(target, field, true);

    auto* a = new AnimationTemplated<Transform>(this, transform);
    a->target = target;
    a->duration = toWholeSteps(duration);
    a->delay = toSteps(delay);
    a->easing = getEasingFunction(easing);
    a->field = field;
    a->startValue = a->getValue();
    a->endValue = endValue;
    // For an endless tween this is what each step adds: from 10 with an end value of 12, a step
    // adds 2.
    a->change = endValue - a->startValue;
    a->repeatFrom = a->startValue;
    a->repeatDuration = duration;
    a->repeatEasing = easing;

    if (delay == 0.0f) {
        a->started = true;
        running.append(a);
    } else {
        delayed.append(a);
    }
    registry[target].push_back(a);
    // The factor is copied at creation, so setSpeedFactor() affects only tweens made after it.
    auto speedEntry = speedTable.find(target);
    if (speedEntry != speedTable.end())
        a->speed = speedEntry->second;
    return a;
}

Animation* AnimationManager::tweenAlpha(DisplayObject* target, int32_t easing, float* field, bool overwrite,
                                        float duration, float endValue, float delay)
{
    return create(target, FloatAlphaTransform{target}, easing, field, overwrite, duration, endValue, delay);
}

Animation* AnimationManager::tweenScaleX(Object3D* target, int32_t easing, float* field, bool overwrite,
                                         float duration, float endValue, float delay)
{
    // All three scale methods build the same transform, so only field decides which axis moves;
    // the caller must pass the float that belongs to the axis.
    return create(target, FloatScaleTransform{target}, easing, field, overwrite, duration, endValue, delay);
}

Animation* AnimationManager::tweenScaleY(Object3D* target, int32_t easing, float* field, bool overwrite,
                                         float duration, float endValue, float delay)
{
    return create(target, FloatScaleTransform{target}, easing, field, overwrite, duration, endValue, delay);
}

Animation* AnimationManager::tweenScaleZ(Object3D* target, int32_t easing, float* field, bool overwrite,
                                         float duration, float endValue, float delay)
{
    return create(target, FloatScaleTransform{target}, easing, field, overwrite, duration, endValue, delay);
}

Animation* AnimationManager::tweenX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                                    float endValue, float delay)
{
    return create(target, FloatPositionTransform{target}, easing, field, overwrite, duration, endValue, delay);
}

Animation* AnimationManager::tweenY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                                    float endValue, float delay)
{
    return create(target, FloatPositionTransform{target}, easing, field, overwrite, duration, endValue, delay);
}

Animation* AnimationManager::tweenRotationX(Object3D* target, int32_t easing, float* field, bool overwrite,
                                            float duration, float endValue, float delay)
{
    // Unlike scale and position, each rotation axis has its own change flag, so field and flag
    // must name the same axis.
    return create(target, FloatRotationTransform{target, Object3D::kRotationXChanged}, easing, field, overwrite,
                  duration, endValue, delay);
}

Animation* AnimationManager::tweenRotationY(Object3D* target, int32_t easing, float* field, bool overwrite,
                                            float duration, float endValue, float delay)
{
    return create(target, FloatRotationTransform{target, Object3D::kRotationYChanged}, easing, field, overwrite,
                  duration, endValue, delay);
}

Animation* AnimationManager::tweenRotationZ(Object3D* target, int32_t easing, float* field, bool overwrite,
                                            float duration, float endValue, float delay)
{
    return create(target, FloatRotationTransform{target, Object3D::kRotationZChanged}, easing, field, overwrite,
                  duration, endValue, delay);
}

Animation* AnimationManager::tweenDimension(DisplayObject* target, int32_t easing, float* field, bool overwrite,
                                            float duration, float endValue, float delay)
{
    return create(target, FloatDimensionTransform{target}, easing, field, overwrite, duration, endValue, delay);
}

Animation* AnimationManager::tweenRegistrationY(Object3D* target, int32_t easing, float* field, bool overwrite,
                                                float duration, float endValue, float delay)
{
    return create(target, FloatRegistrationTransform{target, 1}, easing, field, overwrite, duration, endValue,
                  delay);
}

Animation* AnimationManager::tweenRegistrationZ(Object3D* target, int32_t easing, float* field, bool overwrite,
                                                float duration, float endValue, float delay)
{
    return create(target, FloatRegistrationTransform{target, 2}, easing, field, overwrite, duration, endValue,
                  delay);
}

Animation* AnimationManager::tweenFloat(Object* target, int32_t easing, float* field, bool overwrite, float duration,
                                        float endValue, float delay)
{
    return create(target, 0.0f, easing, field, overwrite, duration, endValue, delay);
}

void AnimationManager::stopEarlier(const Object* target, const float* field, bool includeDelayed)
{
    // Mode 0 clears only the same field, mode 1 everything on the target, so a tween of x ends one
    // of alpha too. Any other mode lets tweens overlap.
    if (overwriteMode == 0)
        stopAnimationsOfField(target, field, includeDelayed);
    else if (overwriteMode == 1)
        stopAnimationsOf(target, includeDelayed);
}

bool AnimationManager::skipped(const Animation* a, int32_t group) const
{
    // A skipped tween is frozen rather than dropped: neither its wait nor its elapsed time
    // advances.
    return a->paused || a->group != group || isOnStopList(a);
}

void AnimationManager::update(int32_t group)
{
    // A listener may call update() again; the nested call returns so that no tween is stepped
    // twice in one walk.
    if (updating)
        return;
    updating = true;
    // Raised for the whole walk so a cleanUp() from a listener cannot delete the tween the loop
    // stands on.
    ++busy;
    for (Animation* a = delayed.getFirst(); a;) {
        Animation* next = delayed.getNext(a);
        if (!startIfDue(a, group))
            next = delayed.getNext(a);  // also reaches tweens added by a listener of its event
        a = next;
    }
    // Tweens started above and tweens that listeners add are stepped in this walk too.
    for (Animation* a = running.getFirst(); a; a = running.getNext(a))
        stepRunning(a, group);
    --busy;
    updating = false;
}

bool AnimationManager::startIfDue(Animation* a, int32_t group)
{
    if (skipped(a, group))
        return false;
    // The wait is tested before it is counted down, so the tween starts one update after its delay
    // runs out. With delay 2 and speed 1, the first update leaves 1, the second leaves 0 and posts
    // kDelayOver, and the third starts it and also takes its first step, as running tweens are
    // walked next.
    if (a->delay <= 0.0f) {
        // Must come before started is set: with waiting tweens excluded, this tween is passed over
        // and only the earlier ones stop.
        stopEarlier(a->target, a->field, false);
        a->started = true;
        // The value may have moved during the wait, so the distance is measured again: created at
        // 0 for an end of 10 but now at 4, the change becomes 6. An endless tween keeps its
        // per-step change from creation.
        if (a->duration >= 0.0f) {
            a->startValue = a->getValue();
            a->change = a->endValue - a->startValue;
        }
        delayed.remove(a);
        running.append(a);
        return true;
    }
    a->delay -= a->speed;
    if (a->delay <= 0.0f)
        a->post(Animation::kDelayOver);
    return false;
}

void AnimationManager::stepRunning(Animation* a, int32_t group)
{
    if (skipped(a, group))
        return;
    // This is the pause before a repeat leg, since the first wait is spent in the delayed list.
    // The step that ends it moves nothing.
    if (a->delay > 0.0f) {
        a->delay -= a->speed;
        if (a->delay <= 0.0f)
            a->post(Animation::kDelayOver);
        return;
    }
    // An endless tween builds on the current value, not on a curve, so changes made to the float
    // from outside are kept. It posts no kStepped and goes on until it is stopped.
    if (a->duration < 0.0f) {
        a->setValue(a->getValue() + a->change);
        return;
    }
    // Capped so the last step lands on the end of the curve: with duration 10 and speed 3, elapsed
    // goes 3, 6, 9, 10.
    a->elapsed = std::min(a->duration, a->elapsed + a->speed);
    a->setValue(a->easing(static_cast<int>(a->duration), a->elapsed, a->startValue, a->change));
    // Writing the value can run code that stops this tween; a stopped one must not post or start
    // another leg.
    if (isOnStopList(a))
        return;
    if (a->elapsed >= a->duration) {
        // A count of 2 gives three legs in all, and 0 never runs out. The end of a leg that has a
        // successor posts kStepped, not kFinished.
        if (a->repeat && (a->repeatCount == 0 || a->repeatsDone < a->repeatCount)) {
            startNextLeg(a);
            a->post(Animation::kStepped);
            return;
        }
        // Stopped before posting, so a listener that asks already sees the tween as ending and
        // findTweenOn() passes it over. The raised busy count keeps it allocated until this
        // returns.
        a->stop();
        a->post(Animation::kFinished);
        // A listener may have destroyed the target; its death nulls the pointer.
        if (a->releaseTargetOnFinish && a->target) {
            auto* node = dynamic_cast<DisplayObject*>(a->target);
            if (node && node->getParent())
                node->getParent()->removeChildAndRelease(node);
        }
        return;
    }
    a->post(Animation::kStepped);
}

void AnimationManager::startNextLeg(Animation* a)
{
    // Picked before startValue is overwritten. With 0 to 10 and repeatFrom 5, the legs run 0 to
    // 10, 10 to 5, 5 to 10, then 10 to 5 again. A random end applies from the second repeat on;
    // the first goes to repeatFrom.
    float nextEnd = a->startValue;
    if (a->repeatsDone == 0)
        nextEnd = a->repeatFrom;
    else if (a->randomRepeatEnd)
        nextEnd = drawRepeatSetting(a->randomRepeatEndMin, a->randomRepeatEndMax);
    a->startValue = a->endValue;
    a->endValue = nextEnd;
    a->easing = getEasingFunction(a->repeatEasing);
    a->elapsed = 0.0f;
    const float delaySeconds =
        a->randomRepeatDelay ? drawRepeatSetting(a->randomRepeatDelayMin, a->randomRepeatDelayMax) : a->repeatDelay;
    a->delay = toSteps(delaySeconds);
    float durationSeconds = a->randomRepeatDuration
                                ? drawRepeatSetting(a->randomRepeatDurationMin, a->randomRepeatDurationMax)
                                : a->repeatDuration;
    // Like a new tween, a leg lasts at least one step: a zero-step curve divides by zero.
    const float stepSeconds = 1.0f / *stepsPerSecond;
    if (durationSeconds >= 0.0f && durationSeconds < stepSeconds)
        durationSeconds = stepSeconds;
    // A negative repeat duration of a step or more passes the floor above and turns this leg
    // endless; stepRunning() then adds change at each step and starts no further leg.
    a->duration = toWholeSteps(durationSeconds);
    a->change = a->endValue - a->startValue;
    ++a->repeatsDone;
}

float AnimationManager::drawRepeatSetting(float min, float max) const
{
    return drawsSynced ? syncedRandomFloat(min, max) : randomFloat(min, max);
}

void AnimationManager::cleanUp()
{
    if (backgroundCount.load() > 0 || busy > 0)
        return;
    while (stopHead) {
        Animation* a = stopHead;
        // Out of every list before it goes, so nothing its deletion triggers can reach it.
        auto entry = registry.find(a->target);
        if (entry != registry.end()) {
            auto& list = entry->second;
            list.erase(std::remove(list.begin(), list.end(), a), list.end());
            if (list.empty())
                registry.erase(entry);
        }
        running.remove(a);
        delayed.remove(a);
        stopHead = a->stopLink;
        // isOnStopList() compares against the tail, so a stale one would make a new tween at the
        // same address look stopped.
        if (!stopHead)
            stopTail = nullptr;
        a->stopLink = nullptr;
        --stopCount;
        delete a;
    }
}

void AnimationManager::addToStopList(Animation* a)
{
    // Stopping twice must not link the tween again, which would turn the chain into a loop.
    if (isOnStopList(a))
        return;
    if (stopTail)
        stopTail->stopLink = a;
    else
        stopHead = a;
    stopTail = a;
    ++stopCount;
}

bool AnimationManager::isOnStopList(const Animation* a) const
{
    // The last tween on the list has no follower, so a null link alone does not mean it is free;
    // the tail test covers it.
    return a->stopLink != nullptr || a == stopTail;
}

void AnimationManager::stopMatching(const Object* target, bool includeDelayed, const float* field,
                                    const std::string* name)
{
    auto entry = registry.find(target);
    if (entry == registry.end())
        return;
    // A null filter lets everything through. stop() only adds to the stop list, so the vector
    // being walked does not change.
    for (Animation* a : entry->second) {
        if (!a->started && !includeDelayed)
            continue;
        if (field && a->field != field)
            continue;
        if (name && a->getName() != *name)
            continue;
        a->stop();
    }
}

void AnimationManager::stopAnimationsOf(const Object* target, bool includeDelayed)
{
    stopMatching(target, includeDelayed, nullptr, nullptr);
    // Also drops the speed factor, unlike the stops by field or name, so later tweens run at speed
    // 1 until it is set again.
    speedTable.erase(target);
}

void AnimationManager::stopAnimationsOfField(const Object* target, const float* field, bool includeDelayed)
{
    stopMatching(target, includeDelayed, field, nullptr);
}

void AnimationManager::stopAnimationsByName(const Object* target, const std::string& name, bool includeDelayed)
{
    stopMatching(target, includeDelayed, nullptr, &name);
}

void AnimationManager::stopAll()
{
    forEachListed(running, delayed, [](Animation* a) { a->stop(); });
}

void AnimationManager::pauseAnimationsOf(const Object* target)
{
    setPausedOf(registry, target, true);
}

void AnimationManager::resumeAnimationsOf(const Object* target)
{
    setPausedOf(registry, target, false);
}

void AnimationManager::pauseAnimationsByName(const std::string& name)
{
    setPausedByName(running, delayed, name, true);
}

void AnimationManager::resumeAnimationsByName(const std::string& name)
{
    setPausedByName(running, delayed, name, false);
}

bool AnimationManager::finishAnimationsByName(const std::string& name, bool includeDelayed)
{
    ++busy;
    bool any = false;
    // stop() comes before post(), so a listener finishing the same name again does not reach this
    // tween twice. A repeating tween ends on the leg it is in, and paused tweens and those of
    // other groups are finished too.
    auto finish = [&](Animation* a) {
        a->elapsed = a->duration;
        a->stop();
        a->applyValue();
        a->post(Animation::kFinished);
        any = true;
    };
    // Only the tweens there at the call: a finished listener that starts the
    // same named tween again must not keep this walk going.
    Animation* lastRunning = running.getLast();
    // Noted before the running walk, so waiting tweens that its listeners add are left out as
    // well.
    Animation* lastDelayed = delayed.getLast();
    for (Animation* a = lastRunning ? running.getFirst() : nullptr; a; a = running.getNext(a)) {
        if (!isOnStopList(a) && a->getName() == name)
            finish(a);
        if (a == lastRunning)
            break;
    }
    if (includeDelayed) {
        // Finishing leaves the tween in the delayed list, so the walk stays on it.
        for (Animation* a = lastDelayed ? delayed.getFirst() : nullptr; a; a = delayed.getNext(a)) {
            if (!isOnStopList(a) && a->getName() == name) {
                a->delay = 0.0f;
                finish(a);
            }
            if (a == lastDelayed)
                break;
        }
    }
    --busy;
    return any;
}

Animation* AnimationManager::findTweenOn(const Object* target, const float* field) const
{
    auto entry = registry.find(target);
    if (entry == registry.end())
        return nullptr;
    const auto& list = entry->second;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Animation* a = *it;
        // A waiting tween does not move the field yet and a stopped one no longer does, so neither
        // counts. Walking backwards returns the newest match.
        if (a->started && a->field == field && !isOnStopList(a))
            return a;
    }
    return nullptr;
}

void AnimationManager::setSpeedFactor(const Object* target, float factor)
{
    // Keyed by address, hence the erase in forgetTarget(): a later object there must not inherit
    // the factor.
    speedTable[target] = factor;
}

std::vector<Animation*> AnimationManager::getAnimationsOf(const Object* target) const
{
    auto entry = registry.find(target);
    // A copy, so the caller may stop tweens while walking it; it includes waiting tweens and
    // stopped ones not yet cleaned up. The tweens remain the manager's, and a pointer lasts only
    // until its tween is deleted.
    return entry == registry.end() ? std::vector<Animation*>() : entry->second;
}

void AnimationManager::forgetTarget(Object* target)
{
    auto entry = registry.find(target);
    if (entry != registry.end()) {
        for (Animation* a : entry->second)
            a->target = nullptr;
        registry.erase(entry);
    }
    speedTable.erase(target);
}

void AnimationManager::targetDestroyed(Object* target)
{
    for (AnimationManager* manager : liveManagers()) {
        // Stopping comes first, since it finds the tweens through the registry entry that
        // forgetTarget() removes.
        manager->stopMatching(target, true, nullptr, nullptr);
        manager->forgetTarget(target);
    }
}

// ---- the default instance --------------------------------------------------

Animation* tweenAlpha(DisplayObject* target, int32_t easing, float* field, bool overwrite, float duration,
                      float endValue, float delay)
{
    // The functions from here on use only the default manager; tweens made on another manager must
    // be stopped, paused or found through that manager.
    return AnimationManager::getDefault().tweenAlpha(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenScaleX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                       float delay)
{
    return AnimationManager::getDefault().tweenScaleX(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenScaleY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                       float delay)
{
    return AnimationManager::getDefault().tweenScaleY(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenScaleZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                       float delay)
{
    return AnimationManager::getDefault().tweenScaleZ(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                  float delay)
{
    return AnimationManager::getDefault().tweenX(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                  float delay)
{
    return AnimationManager::getDefault().tweenY(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenRotationX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay)
{
    return AnimationManager::getDefault().tweenRotationX(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenRotationY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay)
{
    return AnimationManager::getDefault().tweenRotationY(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenRotationZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay)
{
    return AnimationManager::getDefault().tweenRotationZ(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenDimension(DisplayObject* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay)
{
    return AnimationManager::getDefault().tweenDimension(target, easing, field, overwrite, duration, endValue, delay);
}

Animation* tweenRegistrationY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                              float endValue, float delay)
{
    return AnimationManager::getDefault().tweenRegistrationY(target, easing, field, overwrite, duration, endValue,
                                                             delay);
}

Animation* tweenRegistrationZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                              float endValue, float delay)
{
    return AnimationManager::getDefault().tweenRegistrationZ(target, easing, field, overwrite, duration, endValue,
                                                             delay);
}

Animation* tweenFloat(Object* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                      float delay)
{
    return AnimationManager::getDefault().tweenFloat(target, easing, field, overwrite, duration, endValue, delay);
}

void updateAnimations(int32_t group)
{
    // The step listener already drives group 0 on this manager, so a call with 0 advances those
    // tweens once more.
    AnimationManager::getDefault().update(group);
}

void cleanUpAnimations()
{
    AnimationManager::getDefault().cleanUp();
}

void stopAnimationsOf(const Object* target, bool includeDelayed)
{
    AnimationManager::getDefault().stopAnimationsOf(target, includeDelayed);
}

void stopAnimationsOfField(const Object* target, const float* field, bool includeDelayed)
{
    AnimationManager::getDefault().stopAnimationsOfField(target, field, includeDelayed);
}

void stopAnimationsByName(const Object* target, const std::string& name, bool includeDelayed)
{
    AnimationManager::getDefault().stopAnimationsByName(target, name, includeDelayed);
}

void stopAllAnimations()
{
    // Tweens stopped here stay allocated until the next clean-up that is not held off.
    AnimationManager::getDefault().stopAll();
}

void pauseAnimationsOf(const Object* target)
{
    AnimationManager::getDefault().pauseAnimationsOf(target);
}

void resumeAnimationsOf(const Object* target)
{
    AnimationManager::getDefault().resumeAnimationsOf(target);
}

void pauseAnimationsByName(const std::string& name)
{
    AnimationManager::getDefault().pauseAnimationsByName(name);
}

void resumeAnimationsByName(const std::string& name)
{
    // Resuming carries on from the elapsed time where the pause came; nothing is caught up.
    AnimationManager::getDefault().resumeAnimationsByName(name);
}

bool finishAnimationsByName(const std::string& name, bool includeDelayed)
{
    return AnimationManager::getDefault().finishAnimationsByName(name, includeDelayed);
}

Animation* findTweenOn(const Object* target, const float* field)
{
    // Null when nothing is moving the field on this manager; another manager may still be.
    return AnimationManager::getDefault().findTweenOn(target, field);
}
