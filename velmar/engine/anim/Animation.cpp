/*
 * Holds the parts of a tween that do not depend on what it moves: repeat settings, stopping,
 * naming and events. Stopping is handed to the manager, which keeps the tween linked until its
 * clean-up, so a stopped tween can still be read until then. The dispatcher is made only when a
 * name or listener needs it, and posting without one does nothing.
 */
#include "velmar/engine/anim/Animation.h"

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/EventDispatcher.h"

Animation::~Animation()
{
    delete dispatcher;
}

void Animation::setRepeat(int32_t count, int32_t easingIndex, float durationSeconds, float delaySeconds)
{
    repeat = true;
    repeatCount = count;
    repeatDuration = durationSeconds;
    repeatDelay = delaySeconds;
    if (easingIndex >= 0)
        repeatEasing = easingIndex;
}

void Animation::setRepeatFrom(int32_t count, int32_t easingIndex, float durationSeconds, float from, float delaySeconds)
{
    setRepeat(count, easingIndex, durationSeconds, delaySeconds);
    // Only this variant changes where the first repeat goes; setRepeat() alone leaves it at the
    // value read at creation.
    repeatFrom = from;
}

void Animation::stop()
{
    manager->addToStopList(this);
}

bool Animation::isStopping() const
{
    return manager->isOnStopList(this);
}

void Animation::applyValue()
{
    setValue(easing(static_cast<int>(duration), elapsed, startValue, change));
}

EventDispatcher* Animation::getOrMakeDispatcher()
{
    if (!dispatcher)
        dispatcher = new EventDispatcher();
    return dispatcher;
}

void Animation::setName(const std::string& newName)
{
    getOrMakeDispatcher()->name = newName;
}

const std::string& Animation::getName() const
{
    static const std::string none;
    return dispatcher ? dispatcher->name : none;
}

void Animation::addEventListener(int32_t type, const FunctorWrapper& listener)
{
    getOrMakeDispatcher()->addEventListener(type, listener);
}

void Animation::addAnyEventListener(const FunctorWrapper& listener)
{
    getOrMakeDispatcher()->addAnyEventListener(listener);
}

void Animation::post(int32_t type)
{
    if (dispatcher)
        dispatcher->dispatchEvent(type, this);
}
