/*
 * Emits particles for a set of named auras, kept in a map and driven by one running clock. Adding
 * an aura creates or merges an entry, and the per-frame update emits for each entry whose interval
 * has passed, counts timed ones down and removes the expired. While emitting, the effect's own
 * size, colours and extra value are overwritten with the entry's and put back afterwards.
 * Particles carry their aura's serial, so removing an aura can find the ones it left behind.
 */
#include "game/effects/AuraEffect.h"

#include "game/effects/ParticleRates.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace pr = particle_rate;

// At 0.1 an aura emits about ten times a second. One-shots can share the 0 of kind 34 because
// kEmittedOnce, not the interval, stops them repeating.
float AuraEffect::defaultInterval(int32_t kind)
{
    switch (kind) {
    case 0: case 1: case 2: case 3: case 6: case 9: case 11:
    case 25: case 26: case 27: case 38:
        return 0.1f;
    case 7: case 8: case 10: case 32: case 33:
        return 0.15f;
    case 14:
        return 0.03f;
    case 22: case 23: case 24: case 28: case 29: case 30: case 31: case 35: case 39:
        return 0.25f;
    case 36: case 37:
        return 0.5f;
    default:  // the one-shots, and 34 that emits every frame
        return 0.0f;
    }
}

bool AuraEffect::isOneShot(int32_t kind)
{
    return kind == 4 || kind == 5 || kind == 12 || kind == 13 || (kind >= 15 && kind <= 21);
}

AuraEffect::AuraEffect(float sizeFactorValue) : Effect(sizeFactorValue, 1.0f)
{
    className = "AuraEffect";
    useAuraSheet(*this);
    width = 50.0f * sizeFactorValue;
    height = 80.0f * sizeFactorValue;
    depth = 50.0f * sizeFactorValue;
    // With this true, update would finish the effect as soon as it holds neither auras nor
    // particles, which is already so before the first addAura.
    removeWhenFinished = false;
    setColor1(109, 255, 240, 1.0f);
    setColor2(255, 255, 255, 1.0f);
}

void useAuraSheet(Effect& effect)
{
    effect.setTexture(auraParticlesTexture, 128.0f, 128.0f);
    effect.setFrameLayout(16, 4, 4);
    effect.setUnlit(true);
    effect.setBillboardMode(2);
    effect.motionMode = 2;
}

void AuraEffect::playSound()
{
    // An aura makes no sound and has no start burst.
}

void counterRotateToParent(DisplayObject& effect)
{
    const DisplayObject* parent = effect.getParent();
    if (parent == nullptr)
        return;
    effect.rotationOrder = 8;
    effect.setRotationVector(Vec3{-parent->rotationX, -parent->rotationY, -parent->rotationZ});
}

void AuraEffect::followAttached(Event* event)
{
    if (counterRotate)
        counterRotateToParent(*this);
    Effect::followAttached(event);
}

bool AuraEffect::hasAura(const std::string& name) const
{
    return auras.contains(name);
}

// The pointer stays valid while other auras come and go, since map nodes do not move, but not once
// this aura is erased.
AuraEntry* AuraEffect::findAura(const std::string& name)
{
    auto found = auras.find(name);
    return found != auras.end() ? &found->second : nullptr;
}

int32_t AuraEffect::getAuraCount() const
{
    return static_cast<int32_t>(auras.size());
}

AuraEntry* AuraEffect::addAura(const std::string& name, int32_t kind, int32_t red, int32_t green, int32_t blue,
                               float size, float duration, float interval, float extra)
{
    if (kind < 0 || kind >= kKindCount) {
        logError(__FILE__, __func__, __LINE__, "aura \"%s\" has unknown kind %d", name.c_str(), kind);
        return nullptr;
    }
    if (interval < 0.0f)
        interval = defaultInterval(kind);
    // The range keeps the serial within the int16_t it is cast to when particles are tagged: 32000
    // is followed by -32000.
    serialCounter = serialCounter >= kSerialLimit ? -kSerialLimit : serialCounter + 1;

    if (AuraEntry* existing = findAura(name)) {
        if (stackAuras) {
            // Only duration and refCount merge; the new kind, colours and size are dropped. Two
            // timed adds keep the longer time (3 s left plus a new 5 s gives 5 s), a permanent add
            // makes a timed aura permanent, and a timed add leaves a permanent one unchanged.
            const bool newTimed = duration > 0.0f;
            const bool oldTimed = existing->duration > 0.0f;
            if (newTimed && oldTimed)
                existing->duration = std::max(existing->duration, duration);
            else if (!newTimed && oldTimed)
                existing->duration = duration;
            else if (!newTimed && !oldTimed)
                ++existing->refCount;
            return existing;
        }
        if (!replaceAuras)
            return existing;
        removeAura(name);
    }

    AuraEntry& entry = auras[name];
    entry.kind = kind;
    entry.serial = serialCounter;
    entry.duration = duration;
    entry.size = size;
    entry.opacity = -1.0f;
    entry.color = EffectColor{static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue)};
    entry.color2 = color2;
    entry.color3 = color3;
    entry.interval = interval;
    // Backdated by one interval, so the next active update emits at once.
    entry.lastEmit = clock - interval;
    entry.refCount = 1;
    entry.extra = extra;
    return &entry;
}

bool AuraEffect::removeAura(const std::string& name)
{
    auto found = auras.find(name);
    if (found == auras.end())
        return false;
    AuraEntry& entry = found->second;
    // With a count of 3, two calls only lower it and the third erases the entry.
    if (stackAuras && entry.refCount-- > 1)
        return true;
    // A one-shot that has emitted leaves lasting particles: let them fade.
    if (entry.lastEmit > clock + entry.interval + 1.0f) {
        // A repeating aura's lastEmit never passes the clock, so only kEmittedOnce gets here;
        // other auras' particles stay as they are.
        for (Particle* p = getFirstParticle(); p != nullptr; p = p->next) {
            if (p->spare2 != entry.serial)
                continue;
            p->spare2 = kUntagged;
            p->velocity[pr::kFade] = -0.1f;
        }
    }
    // Clears the pointer before the erase would leave it dangling.
    if (currentAura == &entry)
        currentAura = nullptr;
    auras.erase(found);
    return true;
}

// An aura with several permanent adds takes several rounds, as each call lowers its count or
// erases it.
void AuraEffect::removeAllAuras()
{
    while (!auras.empty())
        removeAura(auras.begin()->first);
}

// The caller must save and restore the size and colours overwritten here.
void AuraEffect::emitFor(AuraEntry& entry)
{
    currentAura = &entry;
    sizeFactor = entry.size;
    extraValue = entry.extra;
    color1 = entry.color;
    color2 = entry.color2;
    color3 = entry.color3;
    const int32_t emissions = (entry.kind == 4 || entry.kind == 5 || entry.kind == 13) ? 2 : 1;
    for (int32_t i = 0; i < emissions; ++i) {
        // Every record this emission appends carries the aura's serial (a
        // glow's ground disc too).
        Particle* before = getLastParticle();
        addParticle(static_cast<int16_t>(entry.kind));
        for (Particle* p = before != nullptr ? before->next : getFirstParticle(); p != nullptr; p = p->next)
            p->spare2 = static_cast<int16_t>(entry.serial);
    }
    // The huge value keeps clock minus lastEmit far below any interval, so a one-shot is not
    // emitted again.
    entry.lastEmit = isOneShot(entry.kind) ? kEmittedOnce : clock;
    currentAura = nullptr;
}

void AuraEffect::update(Event* event)
{
    if (!isActive())
        return;
    clock += frameSeconds;
    // While fading, no aura emits or counts down; the remaining particles run out first.
    if (fadingOut) {
        if (getParticleCount() == 0) {
            finish();
            return;
        }
        Effect::update(event);
        return;
    }

    const float savedSize = sizeFactor;
    const EffectColor saved1 = color1, saved2 = color2, saved3 = color3;
    for (auto it = auras.begin(); it != auras.end();) {
        AuraEntry& entry = it->second;
        if (entry.interval <= clock - entry.lastEmit)
            emitFor(entry);
        // Counting down after the emission lets even an aura shorter than one frame emit once.
        // Removal in the same step matters, because a remaining duration of 0 or less would
        // otherwise read as permanent.
        if (entry.duration > 0.0f) {
            entry.duration -= frameSeconds;
            if (entry.duration <= 0.0f) {
                const std::string name = it->first;
                removeAura(name);
                // The walk starts again: earlier entries are visited twice this frame.
                it = auras.begin();
                continue;
            }
        }
        ++it;
    }
    sizeFactor = savedSize;
    color1 = saved1;
    color2 = saved2;
    color3 = saved3;
    extraValue = 0.0f;

    if (removeWhenFinished && getParticleCount() == 0 && auras.empty()) {
        finish();
        return;
    }
    Effect::update(event);
}
