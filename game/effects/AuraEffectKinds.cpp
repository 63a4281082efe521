// The particle recipes of AuraEffect, chosen by an aura's kind.
#include <algorithm>
#include <cmath>

#include "game/effects/AuraEffect.h"
#include "game/effects/ParticleRates.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/math/Rotation.h"
#include "velmar/engine/scene/Object3D.h"

namespace pr = particle_rate;

namespace {

// These codes are passed as the easing argument of the tweens below; the tweens of a ring's turns
// and rise pass 0 instead.
constexpr int32_t kEaseIn = 1;
constexpr int32_t kEaseOut = 2;
constexpr int32_t kEaseInOut = 3;

// The clamp has to come before the cast, because converting a float that does not fit a byte is
// undefined in C++. The cast drops the fraction, so 193.6 becomes 193.
uint8_t channel(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

void tintParticle(Particle* p, const EffectColor& c, float brightness)
{
    p->red = channel(c.red * brightness);
    p->green = channel(c.green * brightness);
    p->blue = channel(c.blue * brightness);
}

void setSize(Particle* p, float size)
{
    p->width = p->height = size;
}

void lieFlat(Particle* p)
{
    // Mode 0 is also read back later: updateKind uses it to tell the ground disc of kinds 0 to 3
    // from the upright glow.
    p->billboardMode = 0;
    p->rotationX = 90.0f;
}

void setScaleRates(Particle* p, float rate)
{
    p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = p->velocity[pr::kScaleZ] = rate;
}

// Ends a fade-in once alpha reaches the cap.
void capFadeIn(Particle* p, float cap)
{
    // Testing for a positive rate leaves a particle alone once it fades out. The rate then rests
    // at 0, which fadeOutAfter and the effect's own fade-out both accept as a state to start from.
    if (p->velocity[pr::kFade] > 0.0f && p->alpha >= cap) {
        p->alpha = cap;
        p->velocity[pr::kFade] = 0.0f;
    }
}

// Sets a fade-out unless the particle already fades out.
void fadeOutAfter(Particle* p, float age, float rate)
{
    // The sign of the rate records whether the fade-out has begun, so a negative rate is set once
    // and then kept. A fade-in still under way at that age is cut short.
    if (p->age > age && p->velocity[pr::kFade] >= 0.0f)
        p->velocity[pr::kFade] = rate;
}

// Position on a circle about the orbit centre (free values 0 and 1) at the
// particle's rotation y, of the radius in free value 2.
void orbit(Particle* p)
{
    float sine = 0.0f, cosine = 1.0f;
    tableSinCos(p->rotationY, sine, cosine);
    // The recipe must have stored the centre's x and z in free values 1 and 2 and the radius in 3.
    // At rotation 0 the particle sits at the centre's x plus the radius.
    const float radius = freeValue(p, 3);
    p->x = freeValue(p, 1) + cosine * radius;
    p->z = freeValue(p, 2) + sine * radius;
}

// Random angles on all three axes, each turning at R(4, 8) either way.
void tumble(Particle* p)
{
    p->rotationX = randomFloat(0.0f, 360.0f);
    p->rotationY = randomFloat(0.0f, 360.0f);
    p->rotationZ = randomFloat(0.0f, 360.0f);
    p->velocity[pr::kRotationX] = randomFloat(4.0f, 8.0f) * randomSign();
    p->velocity[pr::kRotationY] = randomFloat(4.0f, 8.0f) * randomSign();
    p->velocity[pr::kSpin] = randomFloat(4.0f, 8.0f) * randomSign();
}

// The endless form of a tween: the field moves by delta every frame until stopped.
void turnEndlessly(Animation* tween, float delta)
{
    tween->change = delta;
}

}  // namespace

// Builds a particle of the given kind at its starting state; updateKind then drives it, reading
// the free values stored here, so the two switches must agree on what each slot holds. Null comes
// back for a kind out of range, but also for 36 to 38, which add a ring as a child instead of a
// particle.
Particle* AuraEffect::addParticle(int16_t kind)
{
    if (kind < 0 || kind >= kKindCount)
        return nullptr;
    if (kind >= 36 && kind <= 38) {
        addEnergyRing(kind);
        return nullptr;
    }
    const float W = width, H = height, D = depth;
    const float s = sizeFactor;
    // An extra value of 0 or less counts as 1, so the speeds and radii multiplied by it keep their
    // plain size.
    const float e = extraValue > 0.0f ? extraValue : 1.0f;
    const float ft = frameSeconds;
    // M is the largest side after scaling, B the larger ground side before it. A box of 2 x 4 x 1
    // (W, H, D) with s 1.5 gives M 6 and B 2, so sizes built on B multiply by s themselves where
    // they want it.
    const float M = std::max(std::max(W, H) * s, D * s);
    const float B = std::max(W, D);
    // Without a current aura this is -1. The recipes test for a value above 0, so an aura with
    // opacity 0 takes the same defaults.
    const float opacity = currentAura != nullptr ? currentAura->opacity : -1.0f;

    // The random rotation z set here is only a start: a recipe that needs a fixed angle, such as
    // kind 6, overwrites it afterwards.
    auto make = [&]() {
        Particle* p = ParticleSystem::addParticle(kind);
        p->spare2 = kUntagged;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        return p;
    };
    // Halos and ground rings fade in to the aura's opacity and pulse in scale.
    auto pulsing = [&](Particle* p) {
        p->alpha = 0.01f;
        p->velocity[pr::kFade] = 0.08f;
        // Free value 1 holds the alpha cap that updateKind hands to capFadeIn for these kinds.
        setFreeValue(p, 1, opacity > 0.0f ? opacity : randomFloat(0.6f, 0.75f));
        tintParticle(p, color1, randomFloat(0.9f, 1.0f));
        // The three axes share one duration, so they stay in step and the sprite keeps its
        // proportions while it pulses.
        const float d = randomFloat(0.6f, 0.8f);
        for (float* field : {&p->scaleX, &p->scaleY, &p->scaleZ}) {
            Animation* tween = tweenFloat(this, kEaseInOut, field, false, d, 1.1f, 0.0f);
            tween->setRepeat(0, -1, d, 0.0f);
        }
    };
    auto spark = [&](Particle* p, float size) {
        p->frame = 4;
        setSize(p, size);
        p->velocity[pr::kSpin] = randomFloat(-10.0f, 10.0f);
        tintParticle(p, color1, randomFloat(0.9f, 1.0f));
    };

    Particle* p = nullptr;
    switch (kind) {
    case 0: case 1: case 2: case 3: {
        const float v = M * ft * 0.05f;
        // A glow starts in the second colour and keeps the first, dimmed by the same factor f, in
        // free values 1 to 3. updateKind moves the tint there once the fade-in has ended.
        auto glow = [&](bool disc) {
            Particle* g = make();
            g->frame = (kind == 0 || kind == 2) ? 3 : 4;
            setSize(g, M * randomFloat(1.3f, 1.5f) * (disc ? 0.6f : 1.0f));
            g->x = randomFloat(-0.1f * W, 0.1f * W);
            g->y = disc ? 0.05f * H : randomFloat(0.4f * H, 0.6f * H);
            g->z = randomFloat(-0.1f * D, 0.1f * D);
            if (disc)
                lieFlat(g);
            g->velocity[pr::kX] = randomFloat(-v, v);
            g->velocity[pr::kZ] = randomFloat(-v, v);
            if (!disc)
                g->velocity[pr::kY] = randomFloat(0.0f, v);
            g->velocity[pr::kSpin] = randomFloat(1.0f, 3.0f) * randomSign();
            setScaleRates(g, randomFloat(0.01f, 0.03f));
            g->alpha = 0.0f;
            // Kinds 0 and 1 are the strong glows: they fade in five times as fast as 2 and 3, and
            // updateKind allows them a higher alpha.
            g->velocity[pr::kFade] = kind <= 1 ? 0.1f : 0.02f;
            const float f = randomFloat(0.95f, 1.0f);
            tintParticle(g, color2, f);
            setFreeValue(g, 1, color1.red * f);
            setFreeValue(g, 2, color1.green * f);
            setFreeValue(g, 3, color1.blue * f);
            return g;
        };
        // With ground discs on, one call adds two particles, and only the upright glow is
        // returned. Anything the caller does to the result does not reach the disc.
        if (groundDiscs)
            glow(true);
        p = glow(false);
        break;
    }
    case 4: case 5:
        p = make();
        p->frame = kind == 4 ? 10 : 11;
        setSize(p, W * randomFloat(2.4f, 2.6f) * s);
        p->y = 0.5f * H;
        p->velocity[pr::kSpin] = randomFloat(-2.0f, 2.0f);
        pulsing(p);
        break;
    case 12: case 13: case 21:
        p = make();
        p->frame = kind == 12 ? 10 : kind == 13 ? 11 : 15;
        setSize(p, W * randomFloat(2.4f, 2.6f) * s);
        lieFlat(p);
        p->y = 0.05f * H;
        p->velocity[pr::kSpin] = randomFloat(2.0f, 5.0f) * randomSign();
        pulsing(p);
        break;
    case 6:
        p = make();
        p->frame = 6;
        p->width = randomFloat(1.2f, 1.4f) * W * s;
        p->height = randomFloat(1.8f, 2.4f) * H * s;
        p->billboardMode = 0;
        p->y = randomFloat(0.4f, 0.6f) * H;
        // The clock term makes successive sheets walk around the body: an advance of 0.6 is a full
        // turn (0.6 x 600 = 360), with up to 20 degrees of scatter either way.
        p->rotationY = randomFloat(-20.0f, 20.0f) + clock * 600.0f;
        p->rotationZ = randomChance(0.5f) ? 180.0f : 0.0f;
        // The pivot offset holds the sheet away from the centre, and updateKind pushes it further
        // out on each update.
        p->pivotZ = -randomFloat(0.3f, 0.4f) * W;
        p->scaleY = randomFloat(1.0f, 1.2f);
        p->velocity[pr::kRotationY] = randomFloat(-3.0f, 3.0f);
        p->velocity[pr::kScaleX] = randomFloat(0.06f, 0.08f) * s;
        p->velocity[pr::kScaleY] = -randomFloat(0.01f, 0.02f) * s;
        p->alpha = 0.0f;
        // updateKind fades this kind out at the same rate with the sign turned, so both fades are
        // equally steep.
        p->velocity[pr::kFade] = ft / 0.2f;
        tintParticle(p, color1, randomFloat(0.95f, 1.0f));
        break;
    case 7: case 10: {
        p = make();
        spark(p, 14.0f * s * randomFloat(0.8f, 1.0f));
        // The start is drawn on the x axis and then turned about y, which leaves its height alone
        // and spreads the sparks over a ring 0.4 to 0.6 of the width from the centre.
        Vec3 start{randomFloat(0.4f, 0.6f) * W, randomFloat(-0.1f, 0.3f) * H, 0.0f};
        fastRotateVec3Y(start, randomFloat(0.0f, 360.0f));
        p->x = start.x;
        // Kind 10 is kind 7 upside down. With H 100 and a start height of 20, kind 7 begins at 20
        // and rises, while kind 10 begins at 80 and sinks.
        p->y = kind == 10 ? H - start.y : start.y;
        p->z = start.z;
        const float rise = randomFloat(0.03f, 0.04f) * H * e;
        p->velocity[pr::kY] = kind == 10 ? -rise : rise;
        setScaleRates(p, -randomFloat(0.012f, 0.018f));
        p->velocity[pr::kFade] = -0.03f;
        break;
    }
    case 8:
        p = make();
        spark(p, 12.0f * s * randomFloat(0.8f, 1.0f));
        p->x = randomFloat(-0.1f, 0.1f) * randomSign() * W;
        p->y = randomFloat(-0.1f, 0.6f) * H;
        p->z = randomFloat(-0.1f, 0.1f) * randomSign() * D;
        // The starting point becomes the centre of the orbit. updateKind draws the radius in step
        // by step, so the spark spirals inward while it rises.
        setFreeValue(p, 1, p->x);
        setFreeValue(p, 2, p->z);
        setFreeValue(p, 3, randomFloat(0.6f, 0.8f) * W);
        p->rotationY = randomFloat(0.0f, 360.0f);
        p->velocity[pr::kRotationY] = randomFloat(8.0f, 16.0f);
        p->velocity[pr::kY] = randomFloat(0.02f, 0.03f) * H * e;
        setScaleRates(p, -randomFloat(0.012f, 0.018f));
        p->velocity[pr::kFade] = -0.03f;
        break;
    case 39: {
        p = make();
        spark(p, 12.0f * s);
        const float radius = 0.4f * W * e;
        setFreeValue(p, 1, 0.0f);
        setFreeValue(p, 2, 0.0f);
        setFreeValue(p, 3, radius);
        // This is where orbit() puts a particle at rotation 0, so the first update continues from
        // here without a jump. With no random angle, these sparks start from one point and follow
        // one circle at the height of the box.
        p->x = radius;
        p->y = H;
        p->rotationY = 0.0f;
        p->velocity[pr::kRotationY] = 12.0f;
        setScaleRates(p, -randomFloat(0.012f, 0.018f));
        p->velocity[pr::kFade] = -0.02f;
        break;
    }
    case 9:
        p = make();
        spark(p, 12.0f * s * randomFloat(0.8f, 1.0f));
        p->x = randomFloat(-0.2f, 0.2f) * W;
        p->y = 0.5f * H + randomFloat(-0.25f, 0.25f) * H;
        p->z = randomFloat(-0.2f, 0.2f) * D;
        // The speeds are shares of the box's sides, so the burst spreads in the box's proportions.
        // updateKind damps them, which makes the sparks shoot out and then hang.
        p->velocity[pr::kX] = randomFloat(-0.15f, 0.15f) * e * W;
        p->velocity[pr::kY] = randomFloat(-0.15f, 0.15f) * e * H;
        p->velocity[pr::kZ] = randomFloat(-0.15f, 0.15f) * e * D;
        setScaleRates(p, -randomFloat(0.015f, 0.024f));
        p->velocity[pr::kFade] = -0.04f;
        break;
    case 11: {
        p = make();
        p->frame = 4;
        setSize(p, 12.0f * s * randomFloat(0.8f, 1.0f));
        tintParticle(p, color1, randomFloat(0.9f, 1.0f));
        // Turning this vector about y and then x gives a point on a sphere around the origin, from
        // which the spark is drawn inward.
        Vec3 start{0.0f, 0.0f, randomFloat(1.0f, 1.2f) * W * e};
        fastRotateVec3Y(start, randomFloat(0.0f, 360.0f));
        fastRotateVec3X(start, randomFloat(0.0f, 360.0f));
        const float pull = randomFloat(0.04f, 0.06f);
        // The velocity comes from the start before half the height is added to the position, so
        // the spark heads for the middle of the box. With a pull of 0.05 it would arrive after 1 /
        // 0.05 = 20 steps.
        p->velocity[pr::kX] = -start.x * pull;
        p->velocity[pr::kY] = -start.y * pull;
        p->velocity[pr::kZ] = -start.z * pull;
        p->x = start.x;
        p->y = start.y + 0.5f * H;
        p->z = start.z;
        p->scaleX = p->scaleY = randomFloat(0.3f, 0.4f);
        p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = randomFloat(0.1f, 0.2f);
        p->alpha = 0.01f;
        p->velocity[pr::kFade] = randomFloat(0.2f, 0.3f);
        break;
    }
    case 14:
        p = make();
        p->frame = 9;
        p->width = randomFloat(0.5f, 0.6f) * W * s;
        p->height = randomFloat(0.7f, 0.8f) * H * s;
        p->billboardMode = 0;
        p->y = randomFloat(0.0f, 0.05f) * H;
        p->rotationY = randomFloat(0.0f, 360.0f);
        // The pivot depends on the height just drawn, so the size has to be set first.
        p->pivotY = -0.45f * p->height;
        p->scaleY = randomFloat(1.0f, 1.2f);
        // Free value 1 is the distance from the centre and 2 the outward speed. The x and z
        // positions are not set here, since updateKind works them out from these and rotation y.
        setFreeValue(p, 1, randomFloat(0.4f, 0.5f) * W * s);
        setFreeValue(p, 2, randomFloat(0.03f, 0.04f) * W * s);
        p->velocity[pr::kRotationX] = 1.5f;
        p->velocity[pr::kRotationY] = randomFloat(-3.0f, 3.0f);
        p->velocity[pr::kScaleX] = randomFloat(0.06f, 0.08f);
        p->velocity[pr::kScaleY] = -randomFloat(0.02f, 0.03f);
        p->alpha = 0.0f;
        p->velocity[pr::kFade] = ft / 0.1f;
        tintParticle(p, color1, randomFloat(0.95f, 1.0f));
        break;
    case 15: case 16: case 17: case 18: case 19: case 20:
        p = make();
        p->frame = kind == 15 ? 12 : kind == 17 ? 14 : 13;
        setSize(p, B * 1.5f * s);
        lieFlat(p);
        p->y = 0.1f * H;
        // Stored so that updateParticle can size kinds 15 to 17 anew from the current width and
        // depth; kinds 18 to 20 keep the size they are born with.
        setFreeValue(p, 1, s);
        if (kind == 15 || kind == 19 || kind == 20)
            p->velocity[pr::kSpin] = 5.0f;
        p->alpha = 0.0f;
        // updateKind has no case for kinds 15 to 20, so nothing there ends them: they stay until
        // the effect's own fade-out or something outside the recipe removes them.
        p->velocity[pr::kFade] = ft / 0.3f;
        tintParticle(p, color1, 1.0f);
        break;
    case 22: case 23: case 24: case 25: case 26: case 27: case 29: case 30: case 31: {
        p = make();
        // Each group of three starts again at look 0. Kind 26, for example, gives 26 - 25 = 1 and
        // so frame 13.
        const int32_t look = (kind - (kind >= 29 ? 29 : kind >= 25 ? 25 : 22));
        p->frame = 12 + look;
        setSize(p, B * 1.5f * s);
        lieFlat(p);
        const float u = H * 0.02f * e;
        // Kinds 29 to 31 start at the top and sink at once. The others wait near the ground with
        // their speed parked in free value 1 until updateKind releases them.
        if (kind >= 29) {
            p->y = H;
            setFreeValue(p, 1, -u);
            p->velocity[pr::kY] = -u;
        } else {
            p->y = 0.1f * H;
            setFreeValue(p, 1, u);
        }
        p->alpha = 0.75f;
        tintParticle(p, color1, 1.0f);
        break;
    }
    case 28:
        p = make();
        p->frame = 10;
        setSize(p, M * randomFloat(1.1f, 1.45f));
        p->billboardMode = 0;
        p->y = 0.5f * H;
        tumble(p);
        p->alpha = 0.0f;
        p->velocity[pr::kFade] = 0.1f;
        tintParticle(p, color1, randomFloat(0.8f, 1.0f));
        break;
    case 32: {
        p = make();
        p->frame = 15;
        setSize(p, randomFloat(3.0f, 4.0f) * s);
        // A placeholder position: updateKind replaces it on the first update with a point on a
        // sphere whose radius is in free value 1.
        p->x = W / 2.0f;
        p->y = H / 2.0f;
        p->z = D / 2.0f;
        tumble(p);
        setFreeValue(p, 1, std::max(W, H) * randomFloat(0.4f, 0.6f));
        const float target = opacity > 0.0f ? opacity : 1.0f;
        setFreeValue(p, 2, target);
        p->alpha = 0.0f;
        // Scaling the rate by the target makes the fade-in take ten steps whatever the opacity: a
        // target of 0.5 rises by 0.05 a step.
        p->velocity[pr::kFade] = 0.1f * target;
        tintParticle(p, color1, randomFloat(0.9f, 1.0f));
        break;
    }
    case 33: {
        p = make();
        p->frame = 1;
        setSize(p, M * randomFloat(0.6f, 1.0f));
        // The chance is drawn only when ground discs are on. About three in ten puffs then lie
        // flat near the ground, and those get no upward drift.
        const bool flat = groundDiscs && randomChance(0.3f);
        const float v = M * ft * 0.2f;
        if (flat) {
            lieFlat(p);
            p->x = randomFloat(-0.25f * W, 0.25f * W);
            p->y = 0.05f * H;
            p->z = randomFloat(-0.25f * D, 0.25f * D);
        } else {
            p->x = randomFloat(-0.3f * W, 0.3f * W);
            p->y = randomFloat(0.2f * H, 0.6f * H);
            p->z = randomFloat(-0.3f * D, 0.3f * D);
        }
        p->velocity[pr::kX] = randomFloat(-v, v);
        p->velocity[pr::kZ] = randomFloat(-v, v);
        if (!flat)
            p->velocity[pr::kY] = randomFloat(0.0f, v);
        p->velocity[pr::kSpin] = randomFloat(1.0f, 3.0f) * randomSign();
        setScaleRates(p, randomFloat(0.0f, 0.04f));
        p->alpha = 0.0f;
        p->velocity[pr::kFade] = 0.08f;
        setFreeValue(p, 1, randomFloat(0.4f, 0.8f));
        tintParticle(p, color1, randomFloat(0.9f, 1.0f));
        break;
    }
    // Like kinds 7 and 10, this one has no case in updateKind, so the rates set here carry it to
    // its end.
    case 34:
        p = make();
        p->frame = 3;
        setSize(p, 30.0f * s * randomFloat(0.7f, 1.0f));
        p->velocity[pr::kSpin] = randomFloat(-10.0f, 10.0f);
        p->x = randomFloat(-0.3f, 0.5f) * randomSign() * W;
        p->y = randomFloat(-0.1f, 0.3f) * H;
        p->z = randomFloat(0.3f, 0.5f) * randomSign() * D;
        p->velocity[pr::kX] = randomFloat(-0.01f, 0.01f) * W;
        p->velocity[pr::kY] = randomFloat(0.02f, 0.03f) * H * e;
        p->velocity[pr::kZ] = randomFloat(-0.01f, 0.01f) * D;
        setScaleRates(p, -randomFloat(0.012f, 0.018f));
        p->velocity[pr::kFade] = -0.03f;
        tintParticle(p, color1, randomFloat(0.9f, 1.0f));
        break;
    case 35:
        p = make();
        p->frame = 12;
        setSize(p, B * 1.5f);
        lieFlat(p);
        p->y = 0.01f * H;
        // Read by updateKind as the share of the growth rate kept per step, so the ring spreads
        // quickly at first and then slows.
        setFreeValue(p, 1, 0.9f);
        p->velocity[pr::kScaleX] = p->velocity[pr::kScaleY] = 0.2f * s;
        p->alpha = 0.75f;
        p->velocity[pr::kFade] = -0.03f;
        tintParticle(p, color1, randomFloat(0.9f, 1.0f));
        break;
    default:
        break;
    }
    return p;
}

// Adds a tube that turns, brightens and fades as a child of the effect. It is no particle, so
// updateKind does not touch it: tweens started here run its whole life, and the last fade releases
// it.
void AuraEffect::addEnergyRing(int32_t kind)
{
    // The rings read the emitting aura's interval: outside an emission there is none.
    if (currentAura == nullptr)
        return;
    const float W = width, H = height, D = depth;
    const float s = sizeFactor;
    // A life of its own only from a positive extra value: a negative one would
    // make the tweens below endless and the ring would never go.
    const float life =
        (kind == 38 || extraValue <= 0.0f) ? std::max(currentAura->interval, 0.2f) : extraValue;
    // Kind 38 takes its life from the interval even with a positive extra value, which it uses for
    // its climb. An interval of 0.1 is raised to 0.2, so T falls between 0.18 and 0.22.
    const float T = life * randomFloat(0.9f, 1.1f);
    // Kind 36 is turned about all three axes, so its radius takes the height into account too.
    const float r = (kind == 36 ? std::max({W, D, H}) : std::max(W, D)) * s;

    auto* ring = new Tube(24, false, r, r, r / 4.0f, 1.0f);
    ring->name = "energy";
    ring->setUnlit(true);
    ring->setUseAlphaTexture(true);
    ring->setTexture(auraParticlesTexture, 128.0f, 128.0f);
    ring->setFrameLayout(16, 4, 4);
    ring->setFrame(4.0f);
    ring->setColorRGB(channel(color1.red), channel(color1.green), channel(color1.blue), -1.0f);
    // Half of the r / 4 handed to the tube above, which puts the pivot at mid-height.
    ring->setRegistrationY(r / 8.0f);
    ring->rotationOrder = 8;
    addChild(ring);

    // An endless turn moves by a fixed step per frame, so the step is scaled to the frame rate.
    // That happens once, when the ring is made.
    const float k = frameScale;
    ring->rotate(0.0f, randomFloat(0.0f, 360.0f), 0.0f);
    turnEndlessly(tweenRotationY(ring, 0, &ring->rotationY, false, -1.0f, 0.0f, 0.0f), randomFloat(20.0f, 40.0f) * k);
    if (kind == 36) {
        ring->translate(0.0f, H / 2.0f, 0.0f);
        ring->rotate(randomFloat(0.0f, 360.0f), 0.0f, randomFloat(0.0f, 360.0f));
        turnEndlessly(tweenRotationX(ring, 0, &ring->rotationX, false, -1.0f, 0.0f, 0.0f), randomFloat(1.0f, 2.0f) * k);
        turnEndlessly(tweenRotationZ(ring, 0, &ring->rotationZ, false, -1.0f, 0.0f, 0.0f), randomFloat(1.0f, 2.0f) * k);
    }
    // Kind 38 keeps one width and climbs, while 36 and 37 change their width and stay where they
    // are.
    if (kind == 38) {
        const float scale = randomFloat(0.8f, 1.0f);
        ring->setScale(scale, ring->scaleY, scale);
    } else {
        tweenScaleX(ring, kEaseOut, &ring->scaleX, false, 2.0f * T, 0.6f, 0.0f);
        tweenScaleZ(ring, kEaseOut, &ring->scaleZ, false, 2.0f * T, 0.6f, 0.0f);
    }
    const float a = currentAura->opacity > 0.0f ? currentAura->opacity : 1.0f;
    // The alpha rises from a fifth of a to the full value over T, then the second tween, delayed
    // by T, takes it to 0. With T 1 the ring peaks at 1 and is gone at 2, the same 2T the scale
    // and climb tweens last.
    ring->alpha = 0.2f * a;
    appendCumulativeInvalidated(ring);
    tweenAlpha(ring, kEaseIn, &ring->alpha, false, T, a, 0.0f);
    Animation* vanish = tweenAlpha(ring, kEaseIn, &ring->alpha, false, T, 0.0f, T);
    // This flag is what removes the ring; no other step in this method does.
    vanish->releaseTargetOnFinish = true;
    if (kind == 38) {
        const float rise = extraValue > 0.0f ? extraValue : 1.0f;
        // The extra value stretches the climb: 1 ends at half the height, 2 at the full height.
        tweenY(ring, 0, &ring->y, false, 2.0f * T, H / 2.0f * rise, 0.0f);
    }
}

// Applies the changes over time that plain rates cannot express: caps, delayed fades, orbits and
// damping. It runs after the base class's update and relies on the free values stored by
// addParticle for the same kind.
void AuraEffect::updateKind(Particle* p)
{
    const float k = frameScale;
    const float ft = frameSeconds;
    const float W = width;
    switch (p->type) {
    case 0: case 1: case 2: case 3: {
        const bool strong = p->type <= 1;
        const bool disc = p->billboardMode == 0;
        capFadeIn(p, strong ? (disc ? 0.1f : 0.3f) : (disc ? 0.05f : 0.12f));
        if (strong)
            fadeOutAfter(p, 1.0f, -0.03f);
        else
            fadeOutAfter(p, 0.8f, -0.01f);
        // The colour waits for the fade-in to end. Each update then closes 0.6 of the gap at a
        // frameScale of 1: from 100 toward 200 it goes 160, 184, 193, with fractions dropped.
        if (p->velocity[pr::kFade] <= 0.0f) {
            auto approach = [k](uint8_t& c, float target) {
                c = channel(static_cast<float>(c) + k * (target - static_cast<float>(c)) * 0.6f);
            };
            approach(p->red, freeValue(p, 1));
            approach(p->green, freeValue(p, 2));
            approach(p->blue, freeValue(p, 3));
        }
        break;
    }
    case 4: case 5: case 12: case 13: case 21:
        capFadeIn(p, freeValue(p, 1));
        break;
    case 6:
        p->pivotZ -= k * W * 0.008f;
        fadeOutAfter(p, 0.6f, -ft / 0.2f);
        break;
    case 8:
        orbit(p);
        // The radius shrinks after the position is set, so it counts from the next update. At a
        // frameScale of 1, a start of 0.6 W would take 60 updates to close.
        setFreeValue(p, 3, freeValue(p, 3) - k * W * 0.01f);
        break;
    case 39:
        orbit(p);
        break;
    case 9: {
        const float decay = perFrame(0.9f);
        p->velocity[pr::kX] *= decay;
        p->velocity[pr::kY] *= decay;
        p->velocity[pr::kZ] *= decay;
        break;
    }
    case 11: {
        const float decay = perFrame(0.8f);
        p->velocity[pr::kScaleX] *= decay;
        p->velocity[pr::kScaleY] *= decay;
        if (p->velocity[pr::kFade] > 0.0f && p->alpha >= 1.0f)
            p->velocity[pr::kFade] = -0.08f;
        break;
    }
    case 14: {
        float sine = 0.0f, cosine = 1.0f;
        // Measured from 90 degrees, the offset follows the way the flame faces: rotation y 0 puts
        // it at +z, and 90 at +x.
        tableSinCos(90.0f - p->rotationY, sine, cosine);
        const float radius = freeValue(p, 1);
        p->x = cosine * radius;
        p->z = sine * radius;
        const float speed = freeValue(p, 2);
        setFreeValue(p, 1, radius + k * speed);
        // The outward speed decays, so the flame creeps away from the centre and settles.
        setFreeValue(p, 2, speed * perFrame(0.9f));
        fadeOutAfter(p, 0.6f, -ft / 0.6f);
        break;
    }
    case 22: case 23: case 24:
        if (p->age >= 0.3f)
            p->velocity[pr::kY] = freeValue(p, 1);
        fadeOutAfter(p, 0.4f, -0.035f);
        break;
    case 25: case 26: case 27:
        // A vertical speed of exactly 0 means not yet released. After the release the speed is
        // multiplied instead of set, since setting it again would undo the acceleration.
        if (p->velocity[pr::kY] == 0.0f) {
            if (p->age >= 0.1f)
                p->velocity[pr::kY] = freeValue(p, 1);
        } else {
            p->velocity[pr::kY] *= perFrame(1.2f);
        }
        fadeOutAfter(p, 0.1f, -0.03f);
        break;
    case 28:
        // The alpha turns around at 0.65, so this kind does not become fully opaque.
        if (p->alpha >= 0.65f && p->velocity[pr::kFade] >= 0.0f)
            p->velocity[pr::kFade] = -0.02f;
        break;
    case 29: case 30: case 31:
        fadeOutAfter(p, 0.4f, -0.035f);
        break;
    case 32: {
        Vec3 point{0.0f, freeValue(p, 1), 0.0f};
        // The x turn must come first: the point starts on the y axis, where a turn about y would
        // not move it.
        fastRotateVec3X(point, p->rotationX);
        fastRotateVec3Y(point, p->rotationY);
        p->x = point.x;
        p->y = point.y + 0.5f * height;
        p->z = point.z;
        const float target = freeValue(p, 2);
        // The fade-out starts at the target with no hold between, so the particle twinkles.
        if (p->velocity[pr::kFade] > 0.0f && p->alpha >= target)
            p->velocity[pr::kFade] = -0.1f;
        break;
    }
    case 33:
        capFadeIn(p, freeValue(p, 1));
        fadeOutAfter(p, 1.0f, -0.05f);
        break;
    case 35: {
        const float decay = perFrame(freeValue(p, 1));
        p->velocity[pr::kScaleX] *= decay;
        p->velocity[pr::kScaleY] *= decay;
        break;
    }
    default:
        break;
    }
}

// The base update runs first, then the rules of the kind, then the overrides below, so these have
// the last word on angle, size and fade.
void AuraEffect::updateParticle(Particle* p, int32_t index)
{
    ParticleSystem::updateParticle(p, index);
    updateKind(p);
    const int16_t kind = p->type;
    // Taking the angle from the clock keeps particles of these kinds in step with one another,
    // whenever they were born.
    if (kind == 16 || kind == 23)
        p->rotationZ = clock * 150.0f;
    // Sizing on each update lets these rings follow a width or depth that changes while they live.
    if (kind >= 15 && kind <= 17)
        setSize(p, std::max(width, depth) * 1.5f * freeValue(p, 1));
    // Particles already fading keep their own rate; those rising or holding get a common one.
    if (fadingOut && p->velocity[pr::kFade] >= 0.0f)
        p->velocity[pr::kFade] = -0.1f;
    // Alpha 0 alone is not the end, since many kinds are born with it and a positive rate. The
    // check follows the override above so that a particle still invisible when the effect fades
    // out goes in the same update.
    if (p->alpha <= 0.0f && p->velocity[pr::kFade] < 0.0f)
        p->dead = 1;
}
