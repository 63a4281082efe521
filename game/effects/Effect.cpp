/*
 * Carries an effect from start to removal on top of the particle system: a start that may be
 * delayed, emission, pausing, following an object, and the finish that takes it out of the scene.
 * The flags emitting, finished and startDelayPending hold the state, and update passes a frame to
 * the particle system only while isActive agrees. Two global switches, one for each pause group,
 * are set by pauseEffects and resumeEffects, which then post an event; effects that called
 * addPauseListeners answer it by stopping or starting. The followed object is held by raw pointer,
 * so a listener on its deleted property accompanies that pointer.
 */
#include "game/effects/Effect.h"

#include <algorithm>

#include "game/effects/SharedEffects.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/math/MathHelpers.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

bool effects2DRunning = true;
bool effects3DRunning = true;

namespace {

// Posted by the application after the 2D and 3D layers were updated.
constexpr int32_t kLayersUpdatedEvent = 15;
constexpr const char kDeletedProperty[] = "deleted";
constexpr const char kFinishAnimationName[] = "finishEffectAnimation";

// One brightness draw for the three channels.
void setBrightened(EffectColor& color, int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    // The clamp keeps the lower bound from passing the upper one. A minimum of 1 leaves the colour
    // as given; with 0.5 and a draw of 0.8, a channel of 200 becomes 160. One factor for all three
    // channels changes the brightness but not the hue.
    const float m = std::clamp(minimumBrightness, 0.0f, 1.0f);
    const float f = randomFloat(m, 1.0f);
    color.red = static_cast<float>(r) * f;
    color.green = static_cast<float>(g) * f;
    color.blue = static_cast<float>(b) * f;
}

}  // namespace

EventDispatcher& effectsDispatcher()
{
    // Never destroyed: effects may outlive static destruction order.
    static auto* dispatcher = new EventDispatcher();
    return *dispatcher;
}

void pauseEffects(bool pause2D, bool pause3D)
{
    if (pause2D)
        effects2DRunning = false;
    if (pause3D)
        effects3DRunning = false;
    // Posted after the switches are set, because onPauseEvent reads them through groupRunning.
    // Posted earlier, it would find the group still running and leave the effects emitting.
    effectsDispatcher().dispatchEvent(Effect::kEffectsPausedEvent);
}

void resumeEffects(bool resume2D, bool resume3D)
{
    if (resume2D)
        effects2DRunning = true;
    if (resume3D)
        effects3DRunning = true;
    effectsDispatcher().dispatchEvent(Effect::kEffectsResumedEvent);
}

// ---- life cycle ---------------------------------------------------------------------------------

Effect::Effect(float sizeFactorValue, float auxValueValue) : sizeFactor(sizeFactorValue), auxValue(auxValueValue)
{
    className = "Effect";
    addGlobalEventListener(kLayersUpdatedEvent, FunctorWrapper(this, &Effect::followAttached));
}

Effect::~Effect()
{
    // The dispatchers hold wrappers with this object's address, so the listeners must go before
    // the memory does.
    Effect::removePauseListeners();
    removeGlobalEventListener(kLayersUpdatedEvent, FunctorWrapper(this, &Effect::followAttached));
    if (followedObject != nullptr)
        followedObject->removePropertyListenersOf(kDeletedProperty, this);
    followedObject = nullptr;
    forgetSharedEffect(this);
}

void Effect::playSound()
{
    if (soundName.empty())
        return;
    const Vec3 at = localToGlobal(Vec3{0.0f, 0.0f, 0.0f});
    playSoundAt(soundName, at.x, at.y, at.z);
}

void Effect::finish()
{
    if (finished)
        return;
    emitting = false;
    // Set before the event goes out, so a listener that calls finish or stop again returns at the
    // guard above. removeWhenFinished is read after the event, so a listener can still change it.
    finished = true;
    dispatchEvent(kFinishedEvent);
    if (!removeWhenFinished)
        return;
    if (DisplayObject* owner = getParent(); owner != nullptr)
        owner->removeChildAndRelease(this);
    else
        releaseLater(this);
}

void Effect::stop()
{
    finish();
}

float Effect::getSizeFactor() const
{
    return sizeFactor;
}

void Effect::start(float delay)
{
    // A positive delay only schedules restart, which clears the flag and comes back with 0; the
    // sound and the first burst belong to that second pass. Without a pending delay, a running
    // effect is left alone, but a fading one falls through and has its fade cancelled below.
    if (!startDelayPending) {
        if (emitting && !fadingOut)
            return;
        if (finished)
            return;
        startDelayPending = delay > 0.0f;
        if (startDelayPending) {
            scheduleCall(FunctorWrapper(this, &Effect::restart), nullptr, delay);
            return;
        }
        // Cleared first, so the start hook runs once in the effect's life and a resume after a
        // pause does not repeat the burst. The position is brought up to date before the sound,
        // which is played where the effect stands.
        if (playSoundOnStart) {
            playSoundOnStart = false;
            updateAttachedPosition();
            playSound();
        }
    }
    // Tested again because playSound is virtual and an override may have finished the effect.
    if (finished)
        return;
    emitting = true;
    fadingOut = false;
    resumeScheduledCallsOf(this, -1);
    resumeAnimationsOf(this);
}

void Effect::restart()
{
    startDelayPending = false;
    start(0.0f);
}

// Unlike finish, this can be undone: finished stays false, and start wakes the scheduled calls and
// animations that are paused here.
void Effect::stopEmitting()
{
    if (!emitting || finished)
        return;
    emitting = false;
    pauseScheduledCallsOf(this, -1);
    pauseAnimationsOf(this);
}

void Effect::fadeOut()
{
    fadingOut = true;
}

bool Effect::groupRunning() const
{
    return (flags & kIn3DLayer) != 0 ? effects3DRunning : effects2DRunning;
}

bool Effect::isActive() const
{
    return emitting && !finished && groupRunning();
}

bool Effect::isFinished() const
{
    return finished;
}

void Effect::update(Event* event)
{
    if (!isActive())
        return;
    ParticleSystem::update(event);
    // Counted after the particles were updated, so the effect can end in the same frame as its
    // last particle.
    if (finishWhenEmpty && getParticleCount() == 0)
        finish();
}

void Effect::handleEvent(Event* event)
{
    ParticleSystem::handleEvent(event);
    // An animation ends the effect by sending a data event of type 0 in which one of the string
    // values, under whatever key, is the finish name. isDataEvent must be tested before the
    // static_cast relies on it.
    if (event == nullptr || event->type != 0 || !event->isDataEvent())
        return;
    const auto& values = static_cast<DataEvent*>(event)->stringValues;
    const bool finishing = std::any_of(values.begin(), values.end(),
                                       [](const auto& entry) { return entry.second == kFinishAnimationName; });
    if (finishing)
        finish();
}

// ---- colours ------------------------------------------------------------------------------------

void Effect::setColor1(int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    setBrightened(color1, r, g, b, minimumBrightness);
}

void Effect::setColor2(int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    setBrightened(color2, r, g, b, minimumBrightness);
}

void Effect::setColor3(int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    setBrightened(color3, r, g, b, minimumBrightness);
}

void Effect::setColor1Hex(int32_t rgb, float minimumBrightness)
{
    int r = 0, g = 0, b = 0;
    colorToRGB(rgb, r, g, b);
    // Goes through the virtual setColor1, so an override such as the one in
    // EnergySphereExplosionEffect also sees colours given as hex or floats.
    setColor1(r, g, b, minimumBrightness);
}

void Effect::setColor2Hex(int32_t rgb, float minimumBrightness)
{
    int r = 0, g = 0, b = 0;
    colorToRGB(rgb, r, g, b);
    setColor2(r, g, b, minimumBrightness);
}

void Effect::setColor3Hex(int32_t rgb, float minimumBrightness)
{
    int r = 0, g = 0, b = 0;
    colorToRGB(rgb, r, g, b);
    setColor3(r, g, b, minimumBrightness);
}

void Effect::setColor1Floats(float r, float g, float b, float minimumBrightness)
{
    // The casts drop the fraction: 254.9 becomes 254.
    setColor1(static_cast<int32_t>(r), static_cast<int32_t>(g), static_cast<int32_t>(b), minimumBrightness);
}

void Effect::setColor2Floats(float r, float g, float b, float minimumBrightness)
{
    setColor2(static_cast<int32_t>(r), static_cast<int32_t>(g), static_cast<int32_t>(b), minimumBrightness);
}

void Effect::setColor3Floats(float r, float g, float b, float minimumBrightness)
{
    setColor3(static_cast<int32_t>(r), static_cast<int32_t>(g), static_cast<int32_t>(b), minimumBrightness);
}

// ---- following ----------------------------------------------------------------------------------

void Effect::attachTo(DisplayObject* object, const std::string& partName, bool mirrorVisibility, float offsetX,
                      float offsetY, float offsetZ)
{
    // The old object must lose its listener before the pointer is overwritten, or it would still
    // report its deletion here. Attaching to the same object again therefore leaves one listener,
    // not two.
    if (followedObject != nullptr)
        followedObject->removePropertyListener(kDeletedProperty, FunctorWrapper(this, &Effect::onFollowedDeleted));
    followedObject = object;
    followedPartName = partName;
    followOffset = Vec3{offsetX, offsetY, offsetZ};
    mirrorFollowedVisibility = mirrorVisibility;
    if (object == nullptr)
        return;
    object->addPropertyListener(kDeletedProperty, FunctorWrapper(this, &Effect::onFollowedDeleted));
    updateAttachedPosition();
}

void Effect::attachTo(DisplayObject* object, const std::string& partName, bool mirrorVisibility, const Vec3& offset)
{
    attachTo(object, partName, mirrorVisibility, offset.x, offset.y, offset.z);
}

void Effect::onFollowedDeleted(int32_t)
{
    // The object is going: its listeners go with it, so only forget it.
    followedObject = nullptr;
    detach();
}

void Effect::detach()
{
    if (followedObject != nullptr)
        followedObject->removePropertyListener(kDeletedProperty, FunctorWrapper(this, &Effect::onFollowedDeleted));
    followedObject = nullptr;
    followedPartName.clear();
    followOffset = Vec3{0.0f, 0.0f, 0.0f};
    mirrorFollowedVisibility = false;
    // A detached effect has nothing left to follow, so it is set to fade and to remove itself,
    // even if removeWhenFinished was off.
    if (endOnDetach) {
        removeWhenFinished = true;
        fadeOut();
    }
}

void Effect::followAttached(Event*)
{
    updateAttachedPosition();
}

void Effect::updateAttachedPosition()
{
    DisplayObject* object = followedObject;
    if (object == nullptr || object->isReleased())
        return;
    // A part name on an object that is not a model gives a null model: the part then counts as the
    // object's origin.
    auto* model = followedPartName.empty() ? nullptr : dynamic_cast<Model*>(object);
    const Vec3 part = model != nullptr ? model->getAttachmentPointPosition(followedPartName, false)
                                       : Vec3{0.0f, 0.0f, 0.0f};
    // A child's position is already relative to its parent, so no conversion is needed here. For
    // another object the point goes through localToGlobal.
    if (object == getParent()) {
        if (followedPartName.empty())
            setPosition(0.0f, 0.0f, 0.0f);
        else
            setPosition(part.x + followOffset.x, part.y + followOffset.y, part.z + followOffset.z);
    } else {
        const Vec3 p{part.x + followOffset.x, part.y + followOffset.y, part.z + followOffset.z};
        setPositionVector(object->localToGlobal(p));
    }
    if (mirrorFollowedVisibility) {
        // Compared first, so the invalidation is not queued on frames where the alpha stays the
        // same.
        if (alpha != object->alpha) {
            alpha = object->alpha;
            appendCumulativeInvalidated(this);
        }
        setVisible(object->getVisibleCount());
    }
}

// ---- pause groups -------------------------------------------------------------------------------

void Effect::addPauseListeners()
{
    effectsDispatcher().addEventListener(kEffectsResumedEvent, FunctorWrapper(this, &Effect::onPauseEvent));
    effectsDispatcher().addEventListener(kEffectsPausedEvent, FunctorWrapper(this, &Effect::onPauseEvent));
}

void Effect::removePauseListeners()
{
    effectsDispatcher().removeEventListener(kEffectsResumedEvent, FunctorWrapper(this, &Effect::onPauseEvent));
    effectsDispatcher().removeEventListener(kEffectsPausedEvent, FunctorWrapper(this, &Effect::onPauseEvent));
}

void Effect::onPauseEvent(Event* event)
{
    if (event == nullptr)
        return;
    if (event->type == kEffectsPausedEvent) {
        // The event does not tell which group was paused, so the effect asks its own switch: a
        // pause of the 2D group alone leaves a 3D effect emitting.
        if (emitting && !groupRunning())
            stopEmitting();
    } else if (event->type == kEffectsResumedEvent) {
        // Finished effects also pass this test, but start returns early for them.
        if (!isActive() && groupRunning())
            start(0.0f);
    }
}
