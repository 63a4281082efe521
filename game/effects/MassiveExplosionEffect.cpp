/*
 * Runs a large explosion in two phases. playSound starts the fire phase with fireballs, ground
 * dust and a ring; update then adds puffs by the clock and has burning fireballs leave smoke
 * behind them. When no fireball burns any more, the smoke is told to fade and firePhase is
 * cleared, which also lets the ground discs go. From then on the effect finishes at the first
 * update in which updateParticle reports nothing visible. sizeFactor and clock are read by
 * addParticle, so both must hold the right values before a particle is added.
 */
#include "game/effects/MassiveExplosionEffect.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/effects/ExplosionParticles.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"

using namespace explosion;

namespace {

constexpr int32_t kFlashPuffFrame = 1;
constexpr int32_t kFireballFrame = 2;
constexpr int32_t kDiscFrame = 4;
constexpr int32_t kRingFrame = 13;

constexpr int32_t kGroundDiscCount = 2;
constexpr int32_t kGroundDustCount = 10;
// Fireballs and the flash ring are made this much larger than the rest.
constexpr float kDetonationScale = 1.5f;
// Shared by updateParticle, which removes a fireball at this scale, and update, which counts
// larger ones as burning. The two tests have to agree.
constexpr float kFireballDeadScale = 0.25f;
// Flash puffs come during the first seconds, the smoke column and late dust
// during the first six.
constexpr float kFlashPuffTime = 2.4f;
constexpr float kSmokeTime = 6.0f;

// Free values of column puffs and ground dust.
constexpr int kTargetAlpha = 1;
constexpr int kFadeStart = 2;




// A puff that fades in to its target alpha and fades out from its fade start.
void fadeInAndOut(Particle* p, float fadeOutRate)
{
    if (p->velocity[kFade] > 0.0f && p->alpha >= freeValue(p, kTargetAlpha))
        p->velocity[kFade] = 0.0f;
    // Tested second, so a fade-out that is due wins even if the target alpha has not been reached.
    if (p->age >= freeValue(p, kFadeStart))
        p->velocity[kFade] = fadeOutRate;
}

}  // namespace

MassiveExplosionEffect::MassiveExplosionEffect(float sizeFactorValue, int32_t variantValue)
    : Effect(sizeFactorValue, 1.0f), variant(variantValue)
{
    className = "MassiveExplosionEffect";
    setUnlit(true);
    setBillboardMode(2);
    useExplosionSheet(*this);
    setDefaultFireColor(*this);
    setColor2(255, 204, 51, 1.0f);
    // Set last, so the colour step that this call recomputes is based on the final colours 1 and
    // 3.
    setColor3(51, 51, 51, 1.0f);
}

// Fireballs and their smoke move towards colour 3 by this step. It depends on both colours, so
// both setters call this, and the random factor is drawn again each time.
void MassiveExplosionEffect::recomputeColorStep()
{
    colorDifference(colorStep, color1, color3, randomFloat(0.1f, 0.16f));
}

void MassiveExplosionEffect::setColor1(int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    Effect::setColor1(r, g, b, minimumBrightness);
    recomputeColorStep();
}

void MassiveExplosionEffect::setColor3(int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    Effect::setColor3(r, g, b, minimumBrightness);
    recomputeColorStep();
}

void MassiveExplosionEffect::playSound()
{
    Effect::playSound();
    firePhase = true;
    nothingVisible = false;
    // Must be reset before dust is added, because addParticle derives the dust's distance and
    // alpha from the clock.
    clock = 0.0f;
    if (columnMode)
        addParticlesOfType(kGroundDiscCount, kGroundDisc);
    addParticlesOfType(kGroundDustCount, kGroundDust);
    const float baseSize = sizeFactor;
    // addParticle takes its scale from sizeFactor, so the member is raised for these two types: a
    // fireball of 70 becomes 105 at a base size of 1. It has to be restored, as updateParticle
    // uses it for the fall of the fireballs.
    sizeFactor = baseSize * kDetonationScale;
    if (showFireballs)
        addParticlesOfType(fireballCount, kFireball);
    if (showRing)
        addParticle(kFlashRing);
    sizeFactor = baseSize;
    if (screenFlash)
        showScreenFlash();
}

void MassiveExplosionEffect::showScreenFlash()
{
    if (layer2D == nullptr)
        return;
    auto* flash = new Fill(0xFFFFFF, kFlashWidth, kFlashHeight, flashAlpha);
    if (Animation* fade = tweenAlpha(flash, 0, &flash->alpha, false, 2.0f, 0.0f, 0.05f))
        fade->releaseTargetOnFinish = true;
    layer2D->addChild(flash);
}

Particle* MassiveExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    const int32_t smokeFrame = variant == 1 ? 1 : 0;
    switch (type) {
    case kFlashPuff:
        p->frame = kFlashPuffFrame;
        setSquare(p, randomFloat(60.0f, 130.0f) * s);
        p->billboardMode = 2;
        placeInBox(p, -35.0f, 35.0f, -35.0f, 35.0f, -35.0f, 35.0f, s);
        p->scaleX = p->scaleY = 0.6f;
        setScaleRatesXY(p, 0.16f);
        p->velocity[kFade] = -0.02f;
        setOffsetColor(p, color2, randomInt(0, 34));
        break;
    case kFireball: {
        p->frame = kFireballFrame;
        setSquare(p, 70.0f * s);
        p->billboardMode = 2;
        placeInBox(p, -25.0f, 25.0f, 0.0f, 5.0f, -25.0f, 25.0f, s);
        float vx = randomFloat(4.0f, 14.0f) * randomSign() * s;
        float vy = randomFloat(4.0f, 14.0f) * s;
        float vz = randomFloat(4.0f, 14.0f) * randomSign() * s;
        // In column mode the fireballs rise in a narrower fan: sideways 3 to 10.5 and upward 5 to
        // 17.5, times s. Otherwise half of them start downward.
        if (columnMode) {
            vx *= 0.75f;
            vy *= 1.25f;
            vz *= 0.75f;
        } else {
            vy *= randomSign();
        }
        p->velocity[kVelocityX] = vx;
        p->velocity[kVelocityY] = vy;
        p->velocity[kVelocityZ] = vz;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->scaleX = p->scaleY = randomFloat(0.5f, 1.0f);
        p->velocity[kFade] = -0.03f;
        setScaleRatesXY(p, -randomFloat(0.012f, 0.018f));
        setParticleColor(p, color1);
        setOwnColorStep(p, colorStep, randomFloat(0.5f, 1.0f));
        break;
    }
    case kColumnPuff:
        p->frame = smokeFrame;
        setSquare(p, randomFloat(40.0f, 70.0f) * s);
        p->billboardMode = 2;
        placeInBox(p, -5.0f, 5.0f, 30.0f, 50.0f, -5.0f, 5.0f, s);
        p->velocity[kVelocityX] = randomFloat(-0.2f, 0.2f) * randomSign() * s;
        p->velocity[kVelocityY] = randomFloat(3.4f, 4.0f) * s;
        p->velocity[kVelocityZ] = randomFloat(-0.2f, 0.2f) * randomSign() * s;
        p->pivotY = -randomFloat(0.0f, 0.4f) * p->height;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpinZ] = randomFloat(-1.0f, 1.0f);
        p->alpha = 0.0f;
        p->velocity[kFade] = randomFloat(0.08f, 0.1f);
        setParticleColor(p, color3, randomFloat(0.9f, 1.0f));
        setFreeValue(p, kTargetAlpha, columnTargetAlpha);
        setFreeValue(p, kFadeStart, randomFloat(5.0f, 6.0f));
        break;
    case kGroundDisc:
        p->frame = kDiscFrame;
        setSquare(p, 200.0f * s);
        p->billboardMode = 0;
        // Taking off the effect's own y keeps the disc at ground level: with the effect at 50 and
        // s = 1 this gives -48, and 50 - 48 is 2.
        p->y = 2.0f * s - y;
        p->rotationX = 90.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->scaleX = p->scaleY = 0.4f;
        setParticleColor(p, 0.0f, 0.0f, 0.0f);
        break;
    case kFlashRing:
        p->frame = kRingFrame;
        setSquare(p, 100.0f * s);
        p->billboardMode = 0;
        p->rotationX = 90.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->scaleX = p->scaleY = 0.4f;
        setScaleRatesXY(p, 0.4f);
        p->alpha = 0.75f;
        setParticleColor(p, 51.0f, 51.0f, 51.0f);
        break;
    case kGroundDust: {
        p->frame = smokeFrame;
        setSquare(p, randomFloat(55.0f, 75.0f) * s);
        p->billboardMode = 2;
        p->pivotY = -(p->width * randomFloat(-0.2f, 0.2f));
        // Dust made later lies farther out and is fainter.
        const float theta = randomFloat(0.0f, 2.0f * std::numbers::pi_v<float>);
        const float a = s * (clock * 45.0f + 30.0f);
        p->x = a * std::cos(theta);
        p->y = randomFloat(20.0f, 60.0f) * s;
        p->z = a * std::sin(theta);
        p->velocity[kVelocityY] = randomFloat(0.1f, 0.3f);
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpinZ] = randomFloat(-3.0f, 3.0f);
        setScaleRatesXY(p, 0.01f);
        p->alpha = 0.0f;
        p->velocity[kFade] = randomFloat(0.02f, 0.03f);
        setParticleColor(p, color3, randomFloat(0.9f, 1.0f));
        // The size cancels out, so alpha depends on the clock alone: 1 - 30 / 150 = 0.8 at the
        // start, and 0.2 from 2 s on, where the distance is 120. The test on s avoids a division
        // by zero.
        setFreeValue(p, kTargetAlpha, s > 0.0f ? std::max(1.0f - a / (150.0f * s), 0.2f) : 0.2f);
        setFreeValue(p, kFadeStart, randomFloat(2.0f, 3.0f));
        break;
    }
    default:
        break;
    }
    return p;
}

void MassiveExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    const float* damp = frameDamping();
    const float k = frameScale;
    const float s = sizeFactor;
    switch (p->type) {
    case kFlashPuff:
        scaleRates(p, kScaleRateX, kScaleRateZ, damp[kDamp075]);
        break;
    case kFireball: {
        p->velocity[kScaleRateX] -= 0.003f * k;
        p->velocity[kScaleRateY] -= 0.003f * k;
        p->velocity[kVelocityX] *= damp[kDamp095];
        p->velocity[kVelocityZ] *= damp[kDamp095];
        p->velocity[kVelocityY] -= 1.2f * s * k;
        stepOwnColorToward(p, color3, k);
        if (p->scaleX <= kFireballDeadScale)
            p->dead = 1;
        break;
    }
    case kSmoke:
        stepColorToward(p, color3, colorStep, k);
        break;
    case kColumnPuff:
        if (p->age >= 3.5f) {
            // The column spreads as it rises.
            const float rate = p->velocity[kScaleRateX] + (0.01f - p->velocity[kScaleRateX]) * 0.1f;
            p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = p->velocity[kScaleRateZ] = rate;
            p->velocity[kVelocityY] *= damp[kDamp098];
            p->pivotY *= damp[kDamp098];
            p->velocity[kVelocityX] *= damp[kGrow102];
            p->velocity[kVelocityZ] *= damp[kGrow102];
        } else {
            scaleRates(p, kScaleRateX, kScaleRateZ, damp[kDamp080]);
        }
        fadeInAndOut(p, -0.03f);
        break;
    case kGroundDisc:
        if (!firePhase)
            p->velocity[kFade] = -0.035f;
        // Covers half of the remaining way to full size when k is 1: 0.4, 0.7, 0.85.
        p->scaleX += k * (1.0f - p->scaleX) * 0.5f;
        p->scaleY += k * (1.0f - p->scaleY) * 0.5f;
        break;
    case kFlashRing:
        if (p->age > 0.165f)
            p->velocity[kFade] = -0.03f;
        p->velocity[kScaleRateX] *= damp[kDamp090];
        p->velocity[kScaleRateY] *= damp[kDamp090];
        break;
    case kGroundDust:
        p->velocity[kVelocityX] *= damp[kDamp092];
        p->velocity[kVelocityZ] *= damp[kDamp092];
        fadeInAndOut(p, -0.02f);
        break;
    default:
        break;
    }
    if (p->dead != 0)
        return;
    // A puff at alpha 0 that is still fading in counts as visible. Removal needs a negative fade
    // rate as well, or new dust and column puffs would die at birth.
    if (p->alpha > 0.0f || p->velocity[kFade] >= 0.0f)
        nothingVisible = false;
    else
        p->dead = 1;
}

void MassiveExplosionEffect::turnToSmoke(Particle* p)
{
    // Changing the type in place hands the particle to the smoke branch of updateParticle, while
    // it keeps its colour, size and scale.
    p->type = kSmoke;
    p->frame = 0;
    setScaleRatesXY(p, 0.02f);
    p->velocity[kVelocityX] = 0.0f;
    p->velocity[kVelocityY] = sizeFactor;
    p->velocity[kVelocityZ] = 0.0f;
}

// The copy flies on as the fireball and the original stays behind as smoke, so the number of
// fireballs does not change. The copy has to be made first, while the original still has its
// fireball type and speed. With a fade rate of 0 the smoke stays until the fire is out.
void MassiveExplosionEffect::emitSmokeFrom(Particle* fireball)
{
    const float s = sizeFactor;
    Particle* q = cloneParticle(fireball, false);
    q->x += randomFloat(-4.0f, 4.0f) * s;
    q->y += randomFloat(-15.0f, 15.0f) * s;
    q->z += randomFloat(-4.0f, 4.0f) * s;
    q->rotationZ = randomFloat(0.0f, 360.0f);
    turnToSmoke(fireball);
    fireball->velocity[kFade] = 0.0f;
    fireball->velocity[kSpinZ] = randomFloat(-0.8f, 0.8f);
}

void MassiveExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    // Set before Effect::update, during which updateParticle clears it for particles that can
    // still be seen.
    nothingVisible = true;
    // Dividing by the frame time's share of 0.65 s gives one puff per 0.65 s on average at
    // different frame rates.
    if (clock < kFlashPuffTime && randomChance(frameSeconds / 0.65f)) {
        Particle* puff = addParticle(kFlashPuff);
        if (clock > 1.0f)
            puff->alpha = 2.0f - clock;
    }
    if (clock < kSmokeTime && showSmoke) {
        // Puffs made in the first second may become fully opaque, later ones less so: 0.5 at 3.5
        // s.
        columnTargetAlpha = std::min((kSmokeTime - clock) / 5.0f, 1.0f);
        addParticle(kColumnPuff);
        // Late dust becomes more frequent: a chance of 0 at the start, 0.5 after 1 s and certain
        // from 2 s on.
        if (randomChance(0.5f * clock))
            addParticle(kGroundDust);
    }
    clock += frameSeconds;
    Effect::update(event);
    if (finished)
        return;
    if (!firePhase) {
        // Smoke puffs added above go through the same update and clear the flag, so the column can
        // still hold the effect open after the fire.
        if (nothingVisible)
            finish();
        return;
    }
    bool burning = false;
    // The fireballs' copies go to the end of the list; they are not walked again.
    Particle* last = getLastParticle();
    for (Particle* p = getFirstParticle(); p != nullptr;) {
        Particle* next = p == last ? nullptr : p->next;
        if (p->type == kFireball && p->scaleX > kFireballDeadScale) {
            burning = true;
            // Below half size a fireball leaves smoke in each update, above it in about a third of
            // them.
            if (p->scaleX < 0.5f || randomChance(0.35f))
                emitSmokeFrom(p);
        }
        p = next;
    }
    if (burning)
        return;
    if (getParticleCount() == 0) {
        // Nothing left and nothing more to come: the fire is out too, or the
        // emptied effect would wait for ever.
        if (clock >= kFlashPuffTime && (clock >= kSmokeTime || !showSmoke))
            firePhase = false;
        return;
    }
    // Reached once no fireball burns, which is at the first update if none were made. The second
    // test is not an else, so a fireball just turned to smoke gets its fade rate too. Rates of
    // 0.02 to 0.1 take an alpha of 1 away in 50 to 10 steps, so the cloud thins unevenly.
    for (Particle* p = getFirstParticle(); p != nullptr; p = p->next) {
        if (p->type == kFireball)
            turnToSmoke(p);
        if (p->type == kSmoke)
            p->velocity[kFade] = -randomFloat(0.02f, 0.1f);
    }
    firePhase = false;
}
