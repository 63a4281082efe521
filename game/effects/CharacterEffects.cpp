/*
 * Starts short visual effects in the current terrain: a fire explosion, pixel puff, lightning ball
 * or bubble at a point, and a white flash on a character, with or without a growing pop. The
 * larger effects are new objects, set up first and then handed to startEffectIn; small particles
 * go to shared systems that can be null, so their users test for that. An explosion call ends with
 * its sound, played at the point the effect left in x, y and z. The pop overwrites the character's
 * scale fields and lets tweens bring them back, with isFieldTweening guarding each axis.
 */
#include "game/effects/CharacterEffects.h"

#include <algorithm>

#include "game/app/Environment.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/ExplosionEffect.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/ParticleRates.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

using Rgb = EffectRgb;

constexpr Rgb kFirePixels{255, 204, 51};
constexpr Rgb kFireSparks{255, 221, 0};
constexpr Rgb kPuffPixels{204, 255, 255};
constexpr Rgb kBubble{137, 181, 199};
constexpr Rgb kWhite{255, 255, 255};
// Colours given to effects keep at least this brightness.
constexpr float kGivenBrightness = 0.9f;
constexpr int32_t kEaseOutQuadratic = 2;
// An absolute scale, not a share of the old one: an axis at 1 and an axis at 2 both start from
// 0.2.
constexpr float kPopScale = 0.2f;
constexpr float kPopSeconds = 0.2f;

// trunc(12 x size); a size that is not a number, negative or absurdly large
// must not turn into an undefined conversion or a flood of pixels.
int puffPixelCount(float size)
{
    // A size of 2.5 gives 30 pixels, 0.05 gives 0.6 and so none, and 100 gives 1200, cut to 1000.
    // A NaN fails the comparison below and ends as 0.
    const float count = 12.0f * size;
    return count > 0.0f ? static_cast<int>(std::min(count, 1000.0f)) : 0;
}

Terrain* worldTerrain()
{
    return currentEnvironment ? currentEnvironment->terrain : nullptr;
}

// Layers three things on one spot: the explosion object, a burst of 30 pixels and a spray of
// sparks. The last two are skipped when their shared system is null.
void fireExplosion(Terrain* terrain, int32_t variant, bool defaultColor, const Rgb& color, float x, float y, float z,
                   float s)
{
    auto* explosion = new ExplosionEffect(std::max(variant, 0), s);
    if (!defaultColor)
        explosion->setColor1(color.r, color.g, color.b, kGivenBrightness);
    // The caller's sound plays once, from the factory.
    explosion->soundName.clear();
    explosion->onGround = false;
    explosion->showSparks = false;
    startEffectIn(terrain, explosion, x, y, z);

    // Read back from the started effect, so the pixels and sparks sit wherever the explosion
    // itself stands. The object must therefore still be alive after startEffectIn.
    const Vec3 at{explosion->x, explosion->y, explosion->z};
    if (PixelExplosionEffect* pixels = sharedPixelExplosion()) {
        const Rgb c = defaultColor ? kFirePixels : color;
        pixels->burstAt(30, c.r, c.g, c.b, at.x, at.y, at.z, s, 15.0f * s, 3.0f);
    }
    if (SingleParticleEffects* single = sharedSingleParticles()) {
        const Rgb c = defaultColor ? kFireSparks : color;
        // The default sparks get the larger bounds: at size 2 they are 1.2 and 1.6, against 0.4
        // and 0.6 for a given colour.
        const float low = defaultColor ? 0.6f : 0.2f;
        const float high = defaultColor ? 0.8f : 0.3f;
        single->emitParticlesOutward(12, 30, c.r, c.g, c.b, s, at.x, at.y, at.z, low * s, high * s, 50.0f * s, 1.0f);
    }
}

void lightningBall(Terrain* terrain, bool defaultColor, const Rgb& color, float x, float y, float z, float s)
{
    auto* ball = new LightningEffect(1.0f);
    if (!defaultColor)
        ball->setColor1(color.r, color.g, color.b, kGivenBrightness);
    // The ball is built at size 1 and the requested size goes only into displacement and strike
    // radius: size 2 gives 1.5 and 0.8, while the bolt width stays 6.
    ball->boltWidth = 6.0f;
    ball->recursionDepth = 3;
    ball->displacement = 0.75f * s;
    ball->randomStrikes = true;
    ball->strikeRadius = 0.4f * s;
    ball->strikeDuration = 1.0f;
    ball->strikeRate = 0.4f;
    startEffectIn(terrain, ball, x, y, z);
}

// Rises almost straight up from the moved point, which the sound then uses.
void bubble(bool defaultColor, const Rgb& color, float& x, float& y, float& z)
{
    // The arguments are references and move before the particle is asked for, so the sound shifts
    // even when no particle can be had.
    x += randomFloat(-20.0f, 20.0f);
    y += randomFloat(-20.0f, 20.0f);
    z += randomFloat(-20.0f, 20.0f);
    PixelExplosionEffect* pixels = sharedPixelExplosion();
    Particle* p = pixels ? pixels->addParticle(0) : nullptr;
    if (!p)
        return;
    const Rgb c = defaultColor ? kBubble : color;
    p->x = x;
    p->y = y;
    p->z = z;
    // Clamped before narrowing, since a plain cast would wrap: 300 would become 44, and a green of
    // -1 would become 255.
    p->red = static_cast<uint8_t>(std::clamp(c.r, 0, 255));
    p->green = static_cast<uint8_t>(std::clamp(c.g, 0, 255));
    p->blue = static_cast<uint8_t>(std::clamp(c.b, 0, 255));
    // Cuts the sideways drift that addParticle gave to a thousandth; the rise below replaces the
    // vertical speed outright.
    p->velocity[particle_rate::kX] *= 0.001f;
    p->velocity[particle_rate::kZ] *= 0.001f;
    p->velocity[particle_rate::kY] = randomFloat(1.0f, 2.0f) * frameScale;
}

void teleportFlash(TerrainCharacter* character)
{
    const Vec3 c = character->getCenterPosition();
    const float h = character->getHeight();
    const float sx = character->scaleX;
    const float sy = character->scaleY;
    const float sz = character->scaleZ;
    const float r = character->boundingRadius;
    SingleParticleEffects* single = sharedSingleParticles();
    PixelExplosionEffect* pixels = sharedPixelExplosion();

    if (single) {
        single->emitParticle(14, kWhite.r, kWhite.g, kWhite.b, h, c.x, c.y, c.z, 0.0f, 0.0f, 0.0f);
        single->emitParticle(14, kWhite.r, kWhite.g, kWhite.b, 0.75f * h, c.x, c.y, c.z, 0.0f, 0.0f, 0.0f);
    }

    auto* beam = new LightBeamExplosionEffect(0.3f);
    beam->showSparks = false;
    beam->showBeams = false;
    // The vertical scale is used on all three axes, so the beam keeps its proportions on a
    // character that is stretched or squashed.
    beam->setScale(sy, sy, sy);
    beam->setDuration(0.1f);
    startEffectIn(character->terrain, beam, c.x, c.y, c.z);

    if (pixels) {
        pixels->burstAt(10, kWhite.r, kWhite.g, kWhite.b, c.x, c.y, c.z, 0.6f * h / 50.0f, 2.0f, 3.0f);
        for (int i = 0; i < 12; ++i) {
            Particle* p = pixels->addParticle(0);
            if (!p)
                continue;
            p->x = c.x;
            p->y = c.y;
            p->z = c.z;
            p->velocity[particle_rate::kX] = 0.0f;
            // Speed grows with the character's scaled height: at height 100 and scale 1 it lies
            // between 0 and 32.
            p->velocity[particle_rate::kY] = randomFloat(0.0f, 16.0f) * h * sy / 50.0f;
            p->velocity[particle_rate::kZ] = 0.0f;
            p->x += randomFloat(-r, r) * sx;
            // More room below the centre than above, because these pixels only rise: at height 100
            // and scale 1 they start between 50 below and 30 above.
            p->y += randomFloat(-0.5f * h, 0.3f * h) * sy;
            p->z += randomFloat(-r, r) * sz;
            p->red = p->green = p->blue = 255;
        }
    }

    if (single) {
        if (Particle* glow = single->emitParticle(24, kWhite.r, kWhite.g, kWhite.b, 2.0f * h, c.x, c.y, c.z, 0.0f,
                                                  0.0f, 0.0f)) {
            setFreeValue(glow, 1, 1.0f);
            setFreeValue(glow, 2, 0.1f);
            setFreeValue(glow, 3, 0.3f);
        }
    }
}

using ScaleTween = Animation* (*)(Object3D*, int32_t, float*, bool, float, float, float);

// From a fifth of its size back to the scale it had, unless something else
// already animates that axis.
void popAxis(TerrainCharacter* character, float* field, ScaleTween tween)
{
    // Delayed tweens count too. A second pop during the first would take a half-grown scale, say
    // 0.5, for the real one and leave the axis there.
    if (isFieldTweening(character, field, true))
        return;
    // Must be read before the field is overwritten, as it is the tween's goal.
    const float v = *field;
    *field = kPopScale;
    // The field was written directly, so the transform has to be marked stale by hand for the
    // small scale to show.
    character->flags |= Object3D::kLocalTransform;
    appendCumulativeInvalidated(character);
    tween(character, kEaseOutQuadratic, field, true, kPopSeconds, v, 0.0f);
}

}  // namespace

void createExplosionEffect(int32_t kind, int32_t variant, int32_t red, int32_t green, int32_t blue,
                           const std::string& soundName, float x, float y, float z, float size)
{
    Terrain* terrain = worldTerrain();
    if (!terrain)
        return;
    // Only red is tested; when it is negative, green and blue are ignored.
    const bool defaultColor = red < 0;
    const Rgb color{red, green, blue};
    const float s = size;
    switch (kind) {
        case 10:
            fireExplosion(terrain, variant, defaultColor, color, x, y, z, s);
            break;
        case 13:
            // The puff keeps its own colour whatever was passed. Size 2 gives 24 pixels, with 0.9
            // and 4 as the scaled arguments.
            if (PixelExplosionEffect* pixels = sharedPixelExplosion())
                pixels->burstAt(puffPixelCount(s), kPuffPixels.r, kPuffPixels.g, kPuffPixels.b, x, y, z, 0.45f * s,
                                2.0f * s, 3.0f);
            break;
        case 14:
            lightningBall(terrain, defaultColor, color, x, y, z, s);
            break;
        case 15:
            bubble(defaultColor, color, x, y, z);
            break;
        default:
            break;
    }
    // Reached for kinds outside the switch as well, which then only make their sound. Without a
    // terrain the method has already returned and nothing plays.
    if (!soundName.empty())
        playSoundAt(soundName, x, y, z);
}

void createDeathEffect(TerrainCharacter* character, int32_t kind)
{
    if (!character || !character->terrain)
        return;
    if (kind != 4 && kind != 5)
        return;
    // The flash comes before the pop because it reads the character's scales, which popAxis sets
    // to 0.2.
    teleportFlash(character);
    if (kind == 5) {
        popAxis(character, &character->scaleX, &tweenScaleX);
        popAxis(character, &character->scaleY, &tweenScaleY);
        popAxis(character, &character->scaleZ, &tweenScaleZ);
    }
}

// Matches by the field's address, so a tween on scaleX says nothing about scaleY. A tween that is
// stopping does not count, and a null target or field gives false.
bool isFieldTweening(Object* target, const float* field, bool includeDelayed)
{
    if (!target || !field)
        return false;
    for (const Animation* tween : AnimationManager::getDefault().getAnimationsOf(target))
        if (tween->field == field && !tween->isStopping() && (tween->started || includeDelayed))
            return true;
    return false;
}
