/*
 * Emits short-lived flashes of four kinds and runs each through growing, fading and removal.
 * emitFlash checks the kind, has addParticle fill in the look from kKinds, then overwrites place,
 * scale and colour. After that updateParticle drives the flash by its age: it widens and brightens
 * until kGrowTime, then fades until it is marked dead. The effect itself stays alive between
 * flashes because removeWhenFinished is off.
 */
#include "game/effects/MuzzleFlashEffects.h"

#include <algorithm>

#include "game/effects/ShotGeometry.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr int kFade = 2;
constexpr int kSpinZ = 8;

// A flash brightens while it is this young, then darkens.
constexpr float kGrowTime = 0.1f;

struct FlashKind {
    int32_t frame;
    float size;
    float grownWidth;  // approached while young
    float fadedWidth;  // approached afterwards
};

constexpr FlashKind kKinds[MuzzleFlashEffects::kFlashKinds] = {
    {0, 6.0f, 10.0f, 4.0f},
    {1, 10.0f, 14.0f, 10.0f},
    {2, 6.0f, 10.0f, 6.0f},
    {3, 2.0f, 8.0f, 8.0f},
};

// Stops at 0, because a negative float cast to an unsigned byte has no defined result: 17 less 34
// gives 0.
uint8_t darkened(uint8_t channel, float by)
{
    return static_cast<uint8_t>(std::max(0.0f, static_cast<float>(channel) - by));
}

}  // namespace

MuzzleFlashEffects::MuzzleFlashEffects() : Effect(0.5f, 1.0f)
{
    className = "MuzzleFlashEffects";
    setTexture("muzzleFlash.pvr", 128.0f, 128.0f);
    setFrameLayout(4, 2, 2);
    removeWhenFinished = false;
    motionMode = 2;
    start(0.0f);
}

void MuzzleFlashEffects::aimAt(float x, float y, float z)
{
    lookAt(x, y, z);
}

Particle* MuzzleFlashEffects::emitFlash(int32_t kind, int32_t r, int32_t g, int32_t b, float x, float y, float z,
                                   float scale)
{
    // Checked before anything is added: addParticle would still create a plain base particle for
    // an unknown type.
    if (kind < 0 || kind >= kFlashKinds)
        return nullptr;
    Particle* p = addParticle(static_cast<int16_t>(kind));
    if (!p)
        return nullptr;
    p->x = x;
    p->y = y;
    p->z = z;
    p->scaleX = p->scaleY = p->scaleZ = scale;
    setParticleColor(p, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
    return p;
}

Particle* MuzzleFlashEffects::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    if (type < 0 || type >= kFlashKinds)
        return p;
    const FlashKind& kind = kKinds[type];
    p->frame = kind.frame;
    p->width = p->height = kind.size;
    p->alpha = 0.5f;
    p->billboardMode = 2;
    switch (type) {
    case 1:
        p->rotationZ = static_cast<float>(randomInt(0, 3)) * 90.0f + randomFloat(-10.0f, 10.0f);
        break;
    case 2:
        p->rotationZ = static_cast<float>(randomInt(0, 5)) * 60.0f + randomFloat(-10.0f, 10.0f);
        break;
    case 3:
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpinZ] = randomFloat(-2.0f, 2.0f);
        break;
    default:
        p->rotationZ = randomFloat(0.0f, 360.0f);
        break;
    }
    return p;
}

void MuzzleFlashEffects::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    if (p->type < 0 || p->type >= kFlashKinds)
        return;
    const FlashKind& kind = kKinds[p->type];
    const float k = frameScale;
    const bool young = p->age < kGrowTime;
    if (p->type == 3) {
        p->velocity[kFade] = young ? 0.2f : -0.1f;
        // Kind 3 heads for grownWidth at every age and keeps its colour; only its fade rate turns
        // with age.
        p->width += k * (kind.grownWidth - p->width) * 0.15f;
    } else if (young) {
        p->velocity[kFade] = 0.2f;
        // Closes a share of the remaining gap. At frameScale 1, kind 0 goes from 6 to 8.2, then to
        // 9.19.
        p->width += k * (kind.grownWidth - p->width) * 0.55f;
    } else {
        p->velocity[kFade] = -0.18f;
        p->width += k * (kind.fadedWidth - p->width) * 0.45f;
        // At frameScale 1 a full channel of 255 is black after eight updates.
        const float by = 34.0f * k;
        p->red = darkened(p->red, by);
        p->green = darkened(p->green, by);
        p->blue = darkened(p->blue, by);
    }
    p->height = p->width;
    // The rate is tested too, so a flash at zero alpha that is still brightening survives.
    if (p->alpha <= 0.0f && p->velocity[kFade] < 0.0f)
        p->dead = 1;
}
