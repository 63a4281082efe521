#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/scene/IntrusiveList.h"

class DisplayObject;
class Event;
class Object;
class Object3D;

// Owns and steps tweens. The default instance is stepped by global event 12
// and cleaned up by global event 15 on the frame clock; game logic keeps a
// second instance that it steps and cleans up once per turn. Seconds turn
// into steps at *stepsPerSecond, read at each use. Update thread only.
//
// The random repeat options draw from the free generator in the default
// instance and from the synchronised one in every other: those are turn
// clocks, whose tweens change game state.
class AnimationManager {
public:
    explicit AnimationManager(const float* stepsPerSecond = &framesPerSecond);
    // Deletes every tween it still owns.
    ~AnimationManager();
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    static AnimationManager& getDefault();
    bool drawsFromSyncedGenerator() const { return drawsSynced; }

    // Creation: easing is a curve index, duration and delay are in seconds. With
    // no delay, or with overwrite set, earlier tweens of the field are stopped first.
    Animation* tweenAlpha(DisplayObject* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay);
    Animation* tweenScaleX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                           float endValue, float delay);
    Animation* tweenScaleY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                           float endValue, float delay);
    Animation* tweenScaleZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                           float endValue, float delay);
    Animation* tweenX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                      float delay);
    Animation* tweenY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                      float delay);
    Animation* tweenRotationX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                              float endValue, float delay);
    Animation* tweenRotationY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                              float endValue, float delay);
    Animation* tweenRotationZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                              float endValue, float delay);
    Animation* tweenDimension(DisplayObject* target, int32_t easing, float* field, bool overwrite, float duration,
                              float endValue, float delay);
    Animation* tweenRegistrationY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                                  float endValue, float delay);
    Animation* tweenRegistrationZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                                  float endValue, float delay);
    // The target is the object that owns the variable: the tween stops when it dies.
    Animation* tweenFloat(Object* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay);

    // One step of the tweens of the group.
    void update(int32_t group);
    // Deletes the stopped tweens, unless a background functor runs or a step
    // or an event of this manager is under way.
    void cleanUp();

    void stopAnimationsOf(const Object* target, bool includeDelayed);
    void stopAnimationsOfField(const Object* target, const float* field, bool includeDelayed);
    void stopAnimationsByName(const Object* target, const std::string& name, bool includeDelayed);
    void stopAll();
    void pauseAnimationsOf(const Object* target);
    void resumeAnimationsOf(const Object* target);
    void pauseAnimationsByName(const std::string& name);
    void resumeAnimationsByName(const std::string& name);
    // Jumps matching tweens to their end value with event 0; whether any was.
    bool finishAnimationsByName(const std::string& name, bool includeDelayed);
    // The newest started tween of the field that is not stopping, or null.
    Animation* findTweenOn(const Object* target, const float* field) const;

    // Tweens made for the target from now on advance by this many steps per step.
    void setSpeedFactor(const Object* target, float factor);

    // 0 stops earlier tweens of the same field, 1 every earlier tween of the
    // target, any other value none.
    int32_t overwriteMode = 0;

    int32_t getRunningCount() const { return running.getCount(); }
    int32_t getDelayedCount() const { return delayed.getCount(); }
    int32_t getStoppingCount() const { return stopCount; }
    // The target's tweens in creation order, stopping ones included until clean-up.
    std::vector<Animation*> getAnimationsOf(const Object* target) const;

    // Every live manager stops the dying target's tweens and forgets the target.
    static void targetDestroyed(Object* target);

private:
    friend class Animation;

    AnimationManager(const float* stepsPerSecond, bool drawsSynced);

    template <class Transform>
    Animation* create(Object* target, const Transform& transform, int32_t easing, float* field, bool overwrite,
                      float duration, float endValue, float delay);
    void stopEarlier(const Object* target, const float* field, bool includeDelayed);
    void stopMatching(const Object* target, bool includeDelayed, const float* field, const std::string* name);
    void forgetTarget(Object* target);
    void addToStopList(Animation* animation);
    bool isOnStopList(const Animation* animation) const;
    // Whether the waiting tween moved to the running list.
    bool startIfDue(Animation* animation, int32_t group);
    void stepRunning(Animation* animation, int32_t group);
    void startNextLeg(Animation* animation);
    float toSteps(float seconds) const { return seconds * *stepsPerSecond; }
    float drawRepeatSetting(float min, float max) const;
    float toWholeSteps(float seconds) const;
    bool skipped(const Animation* animation, int32_t group) const;

    const float* stepsPerSecond;
    bool drawsSynced;
    IntrusiveList<Animation> running{&Animation::runningLinks};
    IntrusiveList<Animation> delayed{&Animation::delayedLinks};
    Animation* stopHead = nullptr;
    Animation* stopTail = nullptr;
    int32_t stopCount = 0;
    std::map<const Object*, std::vector<Animation*>> registry;  // creation order per target
    std::map<const Object*, float> speedTable;
    bool updating = false;
    int32_t busy = 0;  // steps and event posts under way
};

// The default instance, on the frame clock.
Animation* tweenAlpha(DisplayObject* target, int32_t easing, float* field, bool overwrite, float duration,
                      float endValue, float delay);
Animation* tweenScaleX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                       float delay);
Animation* tweenScaleY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                       float delay);
Animation* tweenScaleZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                       float delay);
Animation* tweenX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                  float delay);
Animation* tweenY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                  float delay);
Animation* tweenRotationX(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay);
Animation* tweenRotationY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay);
Animation* tweenRotationZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay);
Animation* tweenDimension(DisplayObject* target, int32_t easing, float* field, bool overwrite, float duration,
                          float endValue, float delay);
Animation* tweenRegistrationY(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                              float endValue, float delay);
Animation* tweenRegistrationZ(Object3D* target, int32_t easing, float* field, bool overwrite, float duration,
                              float endValue, float delay);
Animation* tweenFloat(Object* target, int32_t easing, float* field, bool overwrite, float duration, float endValue,
                      float delay);

void updateAnimations(int32_t group);
void cleanUpAnimations();
void stopAnimationsOf(const Object* target, bool includeDelayed);
void stopAnimationsOfField(const Object* target, const float* field, bool includeDelayed);
void stopAnimationsByName(const Object* target, const std::string& name, bool includeDelayed);
void stopAllAnimations();
void pauseAnimationsOf(const Object* target);
void resumeAnimationsOf(const Object* target);
void pauseAnimationsByName(const std::string& name);
void resumeAnimationsByName(const std::string& name);
bool finishAnimationsByName(const std::string& name, bool includeDelayed);
Animation* findTweenOn(const Object* target, const float* field);

// The default instance's global listeners (12 step, 15 clean-up, 2 shut-down)
// and the background count (9 up, 10 down); counted, so only the first
// registration adds them and the last unregistration removes them.
void registerAnimationListeners();
void unregisterAnimationListeners();
