/*
 * Runs an explosion as a particle effect with two phases. playSound emits the opening particles
 * and starts the fire phase, in which update lets the fire particles shed smoke and adds random
 * flashes and glow puffs. Once no fire is large enough to burn, endFirePhase turns the remaining
 * fire into smoke and gives every particle a fade, and update finishes the effect when nothing is
 * visible. The phases are tied together by firePhase, and nothingVisible is reset by update and
 * cleared by updateParticle for each particle still alive. Kind 1 is a variant whose fire is
 * almost transparent and shows mainly through its smoke trail.
 */
#include "game/effects/ExplosionEffect.h"

#include "game/effects/ExplosionParticles.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/math/Rotation.h"

using namespace explosion;

namespace {

// Frames of the explosion sheet.
constexpr int32_t kGlowFrame = 0;
constexpr int32_t kFlashFrame = 1;
constexpr int32_t kChunkFrame = 2;
constexpr int32_t kDiscFrame = 4;
constexpr int32_t kRingFrame = 13;
constexpr int32_t kBigGlowFrame = 15;

// Fire burns (throws smoke) above these scales.
constexpr float kBurnScale = 0.4f;
// This lies below kFireDeadScale, so a trail fire burns until it is removed. Other fire stops
// burning at 0.4 and may still shrink towards 0.25 while a larger one keeps the phase going.
constexpr float kTrailBurnScale = 0.05f;
constexpr float kFireDeadScale = 0.25f;
// Flashes and glow puffs keep coming for this long after the start.
constexpr float kFlashTime = 0.3f;
constexpr float kGlowPuffTime = 0.2f;




// Changes the rate, not the scale, so calling it on each update makes a particle shrink faster and
// faster.
void lowerScaleRatesXY(Particle* p, float amount)
{
    p->velocity[kScaleRateX] -= amount;
    p->velocity[kScaleRateY] -= amount;
}

}  // namespace

ExplosionEffect::ExplosionEffect(int32_t kindValue, float sizeFactorValue) : Effect(sizeFactorValue, 1.0f), kind(kindValue)
{
    className = "ExplosionEffect";
    setUnlit(true);
    setBillboardMode(2);
    useExplosionSheet(*this);
    setDefaultFireColor(*this);
    setColor2(51, 51, 51, 1.0f);
    setColor3(255, 204, 0, 1.0f);
}

// colorStep depends on both colours, so both setters have to call this. Each call draws a new
// random share, so even setting the same colour again changes the step.
void ExplosionEffect::recomputeColorStep()
{
    colorDifference(colorStep, color1, color2, randomFloat(0.1f, 0.16f));
}

void ExplosionEffect::setColor1(int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    Effect::setColor1(r, g, b, minimumBrightness);
    recomputeColorStep();
}

void ExplosionEffect::setColor2(int32_t r, int32_t g, int32_t b, float minimumBrightness)
{
    Effect::setColor2(r, g, b, minimumBrightness);
    recomputeColorStep();
}

// Particle positions are relative to the effect, so subtracting y cancels its height and leaves
// the shadow slightly above height zero. With sizeFactor 1.5 and y 40 the result is -37, which is
// 3 above zero.
float ExplosionEffect::groundY() const
{
    return 2.0f * sizeFactor - y;
}

// Starts the visible explosion as well as the sound. firePhase has to be set here, since update
// would otherwise go straight to waiting for the particles to vanish.
void ExplosionEffect::playSound()
{
    Effect::playSound();
    firePhase = true;
    nothingVisible = false;
    setRotationVector(Vec3{rotationX, randomFloat(0.0f, 360.0f), rotationZ});
    if (onGround && showShadow)
        addParticlesOfType(2, kGroundShadow);
    addParticlesOfType(1, kBigGlow);
    addParticlesOfType(kFireCount, kFire);
    addParticlesOfType(kDebrisCount, kDebris);
    if (showSparks)
        addParticlesOfType(kSparkCount, kSpark);
    addParticlesOfType(1, kShockRing);
    addParticlesOfType(1, kGlowPuff);
}

// Sets up one fire particle; its direction depends on fireCount, the number shaped before it. The
// first rises almost straight up, and the later ones spread out around it.
void ExplosionEffect::shapeFire(Particle* p)
{
    const float s = sizeFactor;
    setSquare(p, (kind == 1 ? 40.0f : 50.0f) * s);
    p->frame = kGlowFrame;
    placeInBox(p, -20.0f, 25.0f, 0.0f, 25.0f, -25.0f, 25.0f, s);
    Vec3 v;
    if (fireCount == 0) {
        v = Vec3{randomFloat(-10.0f, 10.0f) * s, randomFloat(13.0f, 16.0f) * s, 0.0f};
    } else {
        // Ten directions round the circle, each tilted out of the vertical.
        v = Vec3{0.0f, randomFloat(14.0f, 20.0f) * s, 0.0f};
        // The tilt must come before the turn, because turning a vertical vector about Y would
        // leave it unchanged. With fireCount 3 the turn is 108 degrees give or take 10.8, so
        // neighbouring directions stay at least 14.4 degrees apart.
        fastRotateVec3X(v, randomFloat(40.0f, 85.0f));
        fastRotateVec3Y(v, 36.0f * static_cast<float>(fireCount) + randomFloat(-10.8f, 10.8f));
    }
    v.x *= fireVelocityScale.x;
    v.y *= fireVelocityScale.y;
    v.z *= fireVelocityScale.z;
    // Away from the ground the blast may also go downwards, so the vertical speed gets a random
    // sign.
    if (!onGround)
        v.y *= randomSign();
    if (kind == 1) {
        v.x *= 0.75f;
        v.y *= 0.75f;
        v.z *= 0.75f;
    }
    p->velocity[kVelocityX] = v.x;
    p->velocity[kVelocityY] = v.y;
    p->velocity[kVelocityZ] = v.z;
    ++fireCount;
    p->rotationZ = randomFloat(0.0f, 360.0f);
    if (kind == 1) {
        setScaleXY(p, randomFloat(0.9f, 1.0f));
        // Nearly invisible, yet above the zero at which updateParticle removes a particle. The
        // fire has to live on because emitSmoke uses it as the moving source of the trail.
        p->alpha = 0.01f;
        setScaleRatesXY(p, -randomFloat(0.015f, 0.018f));
    } else {
        setScaleXY(p, randomFloat(0.9f, 1.2f));
        p->velocity[kFade] = -0.03f;
        setScaleRatesXY(p, -randomFloat(0.014f, 0.018f));
    }
    setParticleColor(p, color1);
    // A personal share of the common step makes the fire particles change colour at different
    // speeds.
    setOwnColorStep(p, colorStep, randomFloat(0.6f, 1.0f));
}

Particle* ExplosionEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    const float s = sizeFactor;
    switch (type) {
    case kGlowPuff:
        p->frame = kGlowFrame;
        setSquare(p, randomFloat(80.0f, 120.0f) * s);
        p->billboardMode = 2;
        p->x = randomFloat(-35.0f, 35.0f) * s;
        p->y = randomFloat(0.0f, 35.0f) * s;
        if (!onGround)
            p->y *= randomSign();
        p->z = randomFloat(-35.0f, 35.0f) * s;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->alpha = randomFloat(0.7f, 0.9f);
        setScaleRatesXY(p, 0.01f);
        setOffsetColor(p, color1, randomInt(0, 34));
        break;
    case kFlash:
        p->frame = kFlashFrame;
        setSquare(p, randomFloat(60.0f, 130.0f) * s);
        p->billboardMode = 2;
        placeInBox(p, -35.0f, 35.0f, -35.0f, 35.0f, -35.0f, 35.0f, s);
        p->velocity[kSpinZ] = randomFloat(3.0f, 5.0f) * randomSign();
        p->rotationZ = randomFloat(0.0f, 360.0f);
        setScaleXY(p, 0.6f);
        setScaleRatesXY(p, 0.16f);
        p->velocity[kFade] = -0.02f;
        setOffsetColor(p, color1, randomInt(0, 34));
        break;
    case kBigGlow:
        p->frame = kBigGlowFrame;
        setSquare(p, randomFloat(500.0f, 520.0f) * s);
        // On the ground the glow lies flat like the shadow and the ring, and is much stronger than
        // in the air.
        p->billboardMode = onGround ? 0 : 2;
        p->y = s;
        p->velocity[kSpinZ] = randomFloat(1.0f, 2.0f) * randomSign();
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->rotationX = 90.0f;
        setScaleRatesXY(p, 0.001f);
        p->alpha = onGround ? 0.7f : 0.2f;
        setOffsetColor(p, color1, randomInt(0, 34));
        break;
    case kFire:
        shapeFire(p);
        break;
    case kGroundShadow:
        p->frame = kDiscFrame;
        setSquare(p, 200.0f * s);
        p->billboardMode = 0;
        p->y = groundY();
        p->rotationX = 90.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        setScaleXY(p, 0.4f);
        setParticleColor(p, 0.0f, 0.0f, 0.0f);
        break;
    case kDebris:
        p->frame = kChunkFrame;
        setSquare(p, randomFloat(8.0f, 12.0f) * s);
        p->billboardMode = 2;
        placeInBox(p, -15.0f, 15.0f, 0.0f, 15.0f, -15.0f, 15.0f, s);
        throwOut(p, 2.0f, 10.0f, onGround, s);
        p->rotationZ = randomFloat(0.0f, 360.0f);
        setScaleXY(p, randomFloat(0.6f, 1.0f));
        // Debris starts invisible and fades in. The fade must have raised alpha before
        // updateParticle reaches its test at the end, which removes anything at zero.
        p->alpha = 0.0f;
        p->velocity[kFade] = 0.25f;
        setScaleRatesXY(p, -randomFloat(0.012f, 0.018f));
        setParticleColor(p, color2);
        break;
    case kSpark: {
        p->frame = kDiscFrame;
        setSquare(p, randomFloat(5.0f, 10.0f) * s);
        p->billboardMode = 2;
        placeInBox(p, -5.0f, 5.0f, 0.0f, 5.0f, -5.0f, 5.0f, s);
        throwOut(p, 2.0f, 12.0f, onGround, s);
        p->velocity[kSpinZ] = randomFloat(4.0f, 8.0f) * randomSign();
        p->rotationZ = randomFloat(0.0f, 360.0f);
        setScaleRatesXY(p, -randomFloat(0.012f, 0.036f));
        const float f = randomFloat(0.0f, 0.2f);
        // Moves each channel the fraction f of its way to 255, so it cannot overshoot. The default
        // third colour 255, 204, 0 with f at 0.2 becomes 255, 214.2, 51.
        const auto lighten = [f](float c) { return c + f * (255.0f - c); };
        setParticleColor(p, lighten(color3.red), lighten(color3.green), lighten(color3.blue));
        break;
    }
    case kShockRing:
        p->frame = kRingFrame;
        setSquare(p, 100.0f * s);
        p->billboardMode = 0;
        p->rotationX = 90.0f;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        setScaleXY(p, 0.4f);
        setScaleRatesXY(p, 0.35f);
        p->alpha = 0.6f;
        setParticleColor(p, color2);
        break;
    default:
        break;
    }
    return p;
}

// Applies the per-type behaviour after the base update. Steps are multiplied by frameScale and
// damping comes from frameDamping, so both follow the frame length.
void ExplosionEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    const float* damp = frameDamping();
    const float k = frameScale;
    const float s = sizeFactor;
    switch (p->type) {
    case kGlowPuff:
        if (p->age > 0.1f) {
            p->velocity[kFade] = -0.2f;
            stepColorToward(p, color2, colorStep, 2.0f * k);
        }
        // The rate starts at 0.01, so one update with k at 1 already takes it to -0.02 and the
        // puff begins to shrink.
        lowerScaleRatesXY(p, 0.03f * k);
        p->velocity[kScaleRateZ] -= 0.03f * k;
        break;
    case kFlash:
        scaleRates(p, kScaleRateX, kScaleRateY, damp[kDamp075]);
        p->velocity[kSpinZ] *= damp[kDamp090];
        break;
    case kBigGlow:
        if (p->age > 0.1f)
            p->velocity[kFade] = onGround ? -0.07f : -0.02f;
        break;
    case kFire: {
        const bool trail = kind == 1;
        lowerScaleRatesXY(p, (trail ? 0.002f : 0.003f) * k);
        const float damping = damp[trail ? kDamp097 : kDamp094];
        p->velocity[kVelocityX] *= damping;
        p->velocity[kVelocityY] *= damping;
        p->velocity[kVelocityZ] *= damping;
        stepOwnColorToward(p, color2, k);
        if (p->scaleX <= kFireDeadScale)
            p->dead = 1;
        break;
    }
    case kSmoke:
        stepColorToward(p, color2, colorStep, k);
        break;
    case kGroundShadow:
        // The shadow stays dark while the fire lasts. Afterwards this fixed rate replaces the
        // random fade that endFirePhase gave it.
        if (!firePhase)
            p->velocity[kFade] = -0.035f;
        // Covers half of the remaining distance to full size when k is 1: 0.4 becomes 0.7, then
        // 0.85.
        p->scaleX += k * (1.0f - p->scaleX) * 0.5f;
        p->scaleY += k * (1.0f - p->scaleY) * 0.5f;
        break;
    case kDebris:
        lowerScaleRatesXY(p, 0.003f * k);
        p->velocity[kVelocityX] *= damp[kDamp095];
        p->velocity[kVelocityZ] *= damp[kDamp095];
        // Only the sideways speed is damped; the vertical speed keeps dropping, so debris arcs
        // downwards.
        p->velocity[kVelocityY] -= s * k;
        if (p->scaleX < 0.3f)
            p->velocity[kFade] = -0.15f;
        break;
    case kSpark: {
        const float damping = damp[kDamp090];
        for (int r = kVelocityX; r <= kVelocityZ; ++r)
            p->velocity[r] *= damping;
        for (int r = kScaleRateX; r <= kScaleRateZ; ++r)
            p->velocity[r] *= damping;
        if (p->scaleX < 0.2f)
            p->velocity[kFade] = -0.1f;
        break;
    }
    case kShockRing:
        if (p->age > 0.165f)
            p->velocity[kFade] = -0.03f;
        scaleRates(p, kScaleRateX, kScaleRateY, damp[kDamp090]);
        break;
    default:
        break;
    }
    if (p->alpha <= 0.0f)
        p->dead = 1;
    else if (p->dead == 0)
        nothingVisible = false;
}

void ExplosionEffect::update(Event* event)
{
    if (!isActive())
        return;
    // Must be set before the base update, so that any particle surviving it can clear the flag
    // again.
    nothingVisible = true;
    clock += frameSeconds;
    Effect::update(event);
    if (finished)
        return;
    if (!firePhase) {
        if (nothingVisible)
            finish();
        return;
    }
    bool burning = false;
    const float burnScale = kind == 1 ? kTrailBurnScale : kBurnScale;
    // Smoke clones go to the end of the list; they are not walked again.
    Particle* last = getLastParticle();
    for (Particle* p = getFirstParticle(); p != nullptr;) {
        Particle* next = p == last ? nullptr : p->next;
        if (p->type == kFire && p->scaleX > burnScale) {
            burning = true;
            // A trail fire smokes on every update once below 0.9. Other fire smokes on about 65
            // updates in 100 while large, and on every one between 0.5 and 0.4.
            if (kind == 1 ? p->scaleX < 0.9f : (p->scaleX < 0.5f || randomChance(0.65f)))
                emitSmoke(p);
        }
        p = next;
    }
    // An empty list at clock 0.1 passes through and may still get a flash or a puff below, while
    // at 0.3 the phase ends. If particles remain but none burns, it ends at once.
    if (!burning) {
        // With nothing left and nothing more to come, the fire is out too:
        // otherwise an emptied effect would wait for ever.
        if (getParticleCount() > 0 || clock >= kFlashTime) {
            endFirePhase();
            return;
        }
    }
    if (clock < kFlashTime && randomChance(0.65f))
        addParticle(kFlash);
    if (clock < kGlowPuffTime && randomChance(0.75f))
        addParticle(kGlowPuff);
}

void ExplosionEffect::emitSmoke(Particle* fire)
{
    const float s = sizeFactor;
    // Cloning comes before the fire is shifted, so the smoke stays where the fire was and takes
    // over its colour and scale.
    Particle* smoke = cloneParticle(fire, false);
    if (kind == 1) {
        fire->x += randomFloat(-1.0f, 1.0f) * s;
        fire->y += randomFloat(-1.0f, 1.0f) * s;
        fire->z += randomFloat(-1.0f, 1.0f) * s;
        // The trail thickens with the age of the fire: 0.2 at age 0.1, and the limit of 0.8 from
        // age 0.4 on.
        smoke->alpha = std::min(2.0f * fire->age, 0.8f);
    } else {
        fire->x += randomFloat(-4.0f, 4.0f) * s;
        fire->y += randomFloat(-4.0f, 8.0f) * s;
        fire->z += randomFloat(-4.0f, 4.0f) * s;
        fire->velocity[kVelocityY] -= 0.1f * s * frameScale;
    }
    smoke->type = kSmoke;
    smoke->frame = kGlowFrame;
    smoke->width = smoke->height * randomFloat(0.8f, 1.2f);
    // Smoke keeps its alpha during the fire phase; endFirePhase gives it the fade that lets it
    // disappear.
    smoke->velocity[kFade] = 0.0f;
    setScaleRatesXY(smoke, 0.01f);
    smoke->velocity[kVelocityX] = 0.0f;
    smoke->velocity[kVelocityY] = 0.5f * s;
    smoke->velocity[kVelocityZ] = 0.0f;
    smoke->rotationZ = randomFloat(0.0f, 360.0f);
    smoke->velocity[kSpinZ] = randomFloat(-0.8f, 0.8f);
}

void ExplosionEffect::endFirePhase()
{
    const float s = sizeFactor;
    for (Particle* p = getFirstParticle(); p != nullptr; p = p->next) {
        if (p->type != kFire)
            continue;
        // The new type also takes these particles out of the kFire branch of updateParticle, which
        // would go on shrinking and removing them.
        p->type = kSmoke;
        p->frame = kGlowFrame;
        setScaleRatesXY(p, 0.01f);
        p->velocity[kVelocityX] = 0.0f;
        p->velocity[kVelocityY] = 0.5f * s;
        p->velocity[kVelocityZ] = 0.0f;
    }
    // Covers all types, not just smoke, with a separate rate for each so that they do not vanish
    // together. A draw of 3 gives -0.05. Without a fade the smoke would stay visible and update
    // could not finish the effect.
    for (Particle* p = getFirstParticle(); p != nullptr; p = p->next)
        p->velocity[kFade] = -static_cast<float>(randomInt(0, 8) + 2) / 100.0f;
    firePhase = false;
}
