/*
 * Lays out a burst of light in one go and then lets it run down by itself. playSound creates the
 * particles through addParticle, which sets size, motion and colour by type, and updateParticle
 * then changes their rates until a negative fade rate has taken their alpha to zero. Puffs and the
 * ring compare their age with the shared `duration`, while beams carry fade times drawn from it,
 * so a change has to go through setDuration. update finishes the effect once a started burst has
 * no particles left.
 */
#include "game/effects/LightBeamExplosionEffect.h"

#include <algorithm>

#include "game/effects/ShotGeometry.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"

namespace {

// Slots of a particle's velocity array. The loops below count on x, y and z lying side by side:
// kSpinX + i covers 6 to 8, and the last of these is kSpinZ.
constexpr int kFade = 2;
constexpr int kVelocityX = 3;
constexpr int kSpinX = 6;
constexpr int kSpinZ = 8;
constexpr int kScaleRateX = 9;
constexpr int kScaleRateY = 10;

constexpr int kAppearTime = 1;
constexpr int kFadeTime = 2;

// The screen flash covers the virtual screen.
constexpr float kScreenWidth = 480.0f;
constexpr float kScreenHeight = 320.0f;
constexpr int32_t kLinear = 0;
constexpr int32_t kQuadraticIn = 1;

void setScaleRates(Particle* p, float rate)
{
    p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = rate;
}

void randomRotation(Particle* p, float spin)
{
    p->rotationX = randomFloat(0.0f, 360.0f);
    p->rotationY = randomFloat(0.0f, 360.0f);
    p->rotationZ = randomFloat(0.0f, 360.0f);
    for (int i = 0; i < 3; ++i)
        p->velocity[kSpinX + i] = randomFloat(-spin, spin);
}

void randomPosition(Particle* p, float spread)
{
    p->x = randomFloat(-spread, spread);
    p->y = randomFloat(-spread, spread);
    p->z = randomFloat(-spread, spread);
}

}  // namespace

LightBeamExplosionEffect::LightBeamExplosionEffect(float sizeFactorValue) : Effect(sizeFactorValue, 1.0f)
{
    className = "LightBeamExplosionEffect";
    setUnlit(true);
    setBillboardMode(2);
    setTexture(explosionParticlesTexture, 128.0f, 128.0f);
    setFrameLayout(16, 4, 4);
    setColor1(255, 255, 255, 1.0f);
    motionMode = 2;
}

// Puffs and the ring read `duration` anew in updateParticle, so storing it is enough for them.
// Beams hold a fade time of their own and have to be visited one by one.
void LightBeamExplosionEffect::setDuration(float seconds)
{
    duration = seconds;
    for (Particle* p = getFirstParticle(); p != nullptr; p = p->next)
        if (p->type == kBeam)
            setFreeValue(p, kFadeTime, randomFloat(duration, duration + 0.1f));
}

void LightBeamExplosionEffect::playSound()
{
    Effect::playSound();
    armed = true;
    addParticle(kGroundRing);
    if (showSparks)
        addParticlesOfType(30, kSpark);
    if (showBeams)
        addParticlesOfType(10, kBeam);
    // Puffs from large to small; the last ones are round glows tinted toward colour 2.
    for (int i = 0; i < 20; ++i) {
        Particle* p = addParticle(kGlowPuff);
        const float size = static_cast<float>(20 - i) * 0.4f / 20.0f + 0.6f;
        p->width *= size;
        p->height *= size;
        // The last three puffs, 17 to 19, lose the off-centre pivot that addParticle gave them and
        // turn about their middle.
        if (i > 16) {
            p->frame = 4;
            p->pivotX = p->pivotY = 0.0f;
            p->billboardMode = 2;
        }
        // Share of colour 2: 0 up to i = 2, then 0.05 more per puff, so 0.4 for i = 10 and 0.85
        // for i = 19.
        const float h = std::clamp(static_cast<float>(i - 2) * 0.05f, 0.0f, 1.0f);
        setParticleColor(p, p->red + h * (color2.red - p->red), p->green + h * (color2.green - p->green),
                         p->blue + h * (color2.blue - p->blue));
    }
    if (screenFlash)
        flashScreen();
}

void LightBeamExplosionEffect::flashScreen()
{
    if (layer2D == nullptr)
        return;
    // Packs the parts as bytes, red highest: 255, 128, 0 gives 16711680 + 32768 + 0, which is
    // 0xFF8000.
    const int32_t rgb = static_cast<int32_t>(color1.red) * 65536 + static_cast<int32_t>(color1.green) * 256 +
                        static_cast<int32_t>(color1.blue);
    auto* fill = new Fill(rgb, kScreenWidth, kScreenHeight, 0.0f);
    tweenAlpha(fill, kLinear, &fill->alpha, true, 0.0f, 0.8f, 0.5f);
    Animation* fade = tweenAlpha(fill, kQuadraticIn, &fill->alpha, false, 1.2f, 0.0f, 0.55f);
    fade->releaseTargetOnFinish = true;
    layer2D->addChild(fill);
}

Particle* LightBeamExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kSpark:
        p->frame = 4;
        p->width = p->height = 40.0f * s * randomFloat(0.5f, 1.0f);
        p->billboardMode = 2;
        randomPosition(p, 20.0f * s);
        for (int i = 0; i < 3; ++i)
            p->velocity[kVelocityX + i] = randomFloat(5.0f, 20.0f) * randomSign() * s;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpinZ] = randomFloat(-20.0f, 20.0f);
        p->alpha = randomFloat(0.75f, 1.0f);
        p->velocity[kFade] = -0.03f;
        setScaleRates(p, -randomFloat(0.012f, 0.018f));
        {
            const float f = randomFloat(0.95f, 1.0f);
            setParticleColor(p, color1.red * f, color1.green * f, color1.blue * f);
        }
        break;
    case kGlowPuff:
        p->frame = 7;
        p->width = p->height = 60.0f * s * randomFloat(1.0f, 1.25f);
        p->billboardMode = randomChance(0.5f) ? 0 : 2;
        p->pivotY = -0.35f * p->height;
        randomRotation(p, 1.0f);
        randomPosition(p, 10.0f * s);
        setScaleRates(p, randomFloat(0.2f, 0.3f));
        setParticleColor(p, color1.red, color1.green, color1.blue);
        break;
    case kBeam:
        p->frame = 8;
        p->height = s * randomFloat(800.0f, 1000.0f) * beamLength;
        p->width = 0.2f * p->height;
        p->billboardMode = 2;
        p->pivotY = -0.45f * p->height;
        randomRotation(p, 0.1f * beamSpin);
        randomPosition(p, 5.0f * s);
        p->alpha = 0.0f;
        // A beam waits at alpha 0 and shows at a random age. The limit stays 0.1 s below the
        // duration so that it shows before it has to fade: a duration of 2 gives 0 to 0.5 s, one
        // of 0.4 gives 0 to 0.3 s.
        setFreeValue(p, kAppearTime, randomFloat(0.0f, std::min(duration - 0.1f, 0.5f)));
        setFreeValue(p, kFadeTime, randomFloat(duration, duration + 0.1f));
        setParticleColor(p, color1.red, color1.green, color1.blue);
        break;
    case kGroundRing: {
        p->frame = 15;
        p->width = p->height = randomFloat(300.0f, 320.0f) * s;
        p->billboardMode = 2;
        p->x = 0.0f;
        p->y = s;
        p->z = 0.0f;
        p->rotationX = 90.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpinZ] = randomFloat(1.0f, 2.0f) * randomSign();
        setScaleRates(p, 0.001f);
        p->alpha = 0.4f;
        const auto n = static_cast<float>(randomInt(0, 34));
        setParticleColor(p, std::min(color1.red + n, 254.0f), std::min(color1.green + n, 254.0f),
                         std::min(color1.blue + n, 254.0f));
        break;
    }
    default:
        break;
    }
    return p;
}

void LightBeamExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    const float k = frameScale;
    switch (p->type) {
    case kSpark:
        p->velocity[kScaleRateX] -= 0.002f * k;
        p->velocity[kScaleRateY] -= 0.002f * k;
        for (int i = 0; i < 3; ++i)
            p->velocity[kVelocityX + i] *= perFrame(0.85f);
        break;
    case kGlowPuff:
        // The damped rate makes a puff swell fast at first and then level off.
        p->velocity[kScaleRateX] *= perFrame(0.85f);
        p->velocity[kScaleRateY] *= perFrame(0.85f);
        if (p->age >= duration)
            p->velocity[kFade] = -0.05f;
        break;
    case kBeam:
        if (p->age >= freeValue(p, kAppearTime)) {
            // It shows up once.
            p->alpha = randomFloat(0.7f, 0.9f);
            // A time out of reach switches this branch off; otherwise alpha would be drawn again
            // in each frame and the fade branch below would not be reached.
            setFreeValue(p, kAppearTime, 9999999.0f);
        } else if (p->velocity[kFade] >= 0.0f && p->age >= freeValue(p, kFadeTime)) {
            // Runs once, as the rate is negative from here on. A beam that fadeOut catches before
            // it has shown also comes here and, with alpha still 0, is removed by the test below.
            p->velocity[kFade] = -0.1f;
            setScaleRates(p, -0.1f);
        }
        break;
    case kGroundRing:
        if (p->age >= duration)
            p->velocity[kFade] = -0.04f;
        break;
    default:
        break;
    }
    // The fade rate has to be tested too, or beams still waiting at alpha 0 would be removed.
    if (p->alpha <= 0.0f && p->velocity[kFade] < 0.0f)
        p->dead = 1;
}

void LightBeamExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    Effect::update(event);
    // Without `armed`, an effect that has not burst yet would count as empty and finish on its
    // first update.
    if (armed && getParticleCount() == 0) {
        armed = false;
        finish();
    }
}

void LightBeamExplosionEffect::fadeOut()
{
    Effect::fadeOut();
    setDuration(0.0f);
}
