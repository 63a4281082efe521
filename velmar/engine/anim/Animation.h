#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/anim/EasingCurves.h"
#include "velmar/engine/scene/IntrusiveList.h"

class AnimationManager;
class EventDispatcher;
class FunctorWrapper;
class Object;

// A tween: moves one float of a target from its current value to an end value
// over whole steps of its manager's clock along an easing curve, optionally
// after a delay and repeating back and forth. Made and owned by an
// AnimationManager; holders may change the public settings right after making it.
class Animation {
public:
    // Events posted on the tween's dispatcher, with the tween as target.
    static constexpr int32_t kFinished = 0;
    static constexpr int32_t kStepped = 1;
    static constexpr int32_t kDelayOver = 2;

    virtual ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    virtual float getValue() const = 0;
    // Writes the float and tells the scene graph what changed.
    virtual void setValue(float value) = 0;

    // A negative easing keeps the current repeat easing.
    void setRepeat(int32_t count, int32_t easingIndex, float durationSeconds, float delaySeconds);
    void setRepeatFrom(int32_t count, int32_t easingIndex, float durationSeconds, float from, float delaySeconds);
    // Inert from now on; deleted by the manager's next clean-up.
    void stop();
    bool isStopping() const;
    // Writes the curve's value at the current elapsed time.
    void applyValue();

    void setName(const std::string& newName);
    // Empty without a dispatcher.
    const std::string& getName() const;
    void addEventListener(int32_t type, const FunctorWrapper& listener);
    void addAnyEventListener(const FunctorWrapper& listener);
    EventDispatcher* getDispatcher() const { return dispatcher; }
    AnimationManager* getManager() const { return manager; }

    IntrusiveLink<Animation> runningLinks;
    IntrusiveLink<Animation> delayedLinks;
    Animation* stopLink = nullptr;
    EventDispatcher* dispatcher = nullptr;  // owned; made on first use
    uint8_t group = 0;
    bool releaseTargetOnFinish = false;
    bool paused = false;
    bool started = false;
    Object* target = nullptr;  // not owned; null once the target has died
    float delay = 0.0f;        // steps
    float duration = 0.0f;     // whole steps; negative runs endlessly
    float elapsed = 0.0f;      // steps
    EasingFunction easing = nullptr;
    float* field = nullptr;
    float startValue = 0.0f;
    float endValue = 0.0f;
    float change = 0.0f;  // per step for an endless tween
    float speed = 1.0f;   // steps advanced per step
    bool repeat = false;
    int32_t repeatCount = 0;  // legs after the first; 0 repeats endlessly
    int32_t repeatsDone = 0;
    float repeatFrom = 0.0f;
    float repeatDelay = 0.0f;     // seconds
    float repeatDuration = 0.0f;  // seconds
    int32_t repeatEasing = 0;
    bool randomRepeatDelay = false;
    float randomRepeatDelayMin = 0.5f;
    float randomRepeatDelayMax = 1.0f;
    bool randomRepeatDuration = false;
    float randomRepeatDurationMin = 0.5f;
    float randomRepeatDurationMax = 1.0f;
    bool randomRepeatEnd = false;
    float randomRepeatEndMin = 0.0f;
    float randomRepeatEndMax = 1.0f;

protected:
    explicit Animation(AnimationManager* manager) : manager(manager) {}

private:
    friend class AnimationManager;
    void post(int32_t type);
    EventDispatcher* getOrMakeDispatcher();

    AnimationManager* manager;
};
