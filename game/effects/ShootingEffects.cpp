/*
 * Draws the visible parts of gunfire, such as muzzle flames, tracers, beams, bolts, dashed lines
 * and sparks, as particles of one long-lived effect. An emitter works out the shot's geometry,
 * adds particles through addParticle, which fills in defaults for the type, and then overwrites
 * what the call specifies. updateParticle later runs each particle's life from its age, its fade
 * rate and its free values. The free value slots are shared between types with different meanings,
 * so emitter and update code for a type must agree on them. Long shapes are pairs of quads placed
 * at the muzzle and shifted along the shot by a negative pivotX.
 */
#include "game/effects/ShootingEffects.h"

#include <algorithm>
#include <cmath>

#include "game/effects/ShotGeometry.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"

namespace {

// Indexes into a particle's velocity array. The Y and Z speeds follow the X speed, at 4 and 5.
constexpr int kFade = 2;
constexpr int kVelocityX = 3;
constexpr int kSpinZ = 8;
constexpr int kScaleRateX = 9;
constexpr int kScaleRateY = 10;

// Free values: a muzzle burst's target alpha, a beam's or dash's life, a
// bolt's life, length and shot length, a tracer's fade in the second slot,
// a spark beam's colour step per channel.
constexpr int kTargetAlpha = 1;
constexpr int kLife = 1;
constexpr int kBoltLength = 2;
constexpr int kShotLength = 3;
constexpr int kTracerFade = 2;

// A muzzle burst holds its brightness this long (times lifeScale) before it fades.
constexpr float kBurstHoldTime = 0.13f;
constexpr float kTracerHoldTime = 0.06f;
constexpr float kColourStepTime = 0.6f;
constexpr float kSmallestLifeScale = 0.01f;
constexpr float kThirtieth = 1.0f / 30.0f;

// Sheet frames of the types from the tracer (2) to the spark (8).
constexpr int32_t kSheetFrames[] = {0, 1, 11, 10, 2, 8, 9};

Vec3 point(float x, float y, float z)
{
    return Vec3{x, y, z};
}

void place(Particle* p, const Vec3& at)
{
    p->x = at.x;
    p->y = at.y;
    p->z = at.z;
}

void setScaleRates(Particle* p, float rate)
{
    p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = rate;
}

// (r, g, b) + c on each channel, capped at 255.
void setLiftedColor(Particle* p, float r, float g, float b, float c)
{
    setParticleColor(p, std::min(r + c, 255.0f), std::min(g + c, 255.0f), std::min(b + c, 255.0f));
}

void setColorSteps(Particle* p, int32_t r, int32_t g, int32_t b, int32_t r2, int32_t g2, int32_t b2)
{
    // A step is a twentieth of the difference, applied per thirtieth of a second. The 0.6 s of
    // stepping hold 18 of them, so the colour stops about nine tenths of the way: red going from
    // 55 to 255 steps by 10 and ends near 235.
    setFreeValue(p, 1, static_cast<float>(r2 - r) * 0.05f);
    setFreeValue(p, 2, static_cast<float>(g2 - g) * 0.05f);
    setFreeValue(p, 3, static_cast<float>(b2 - b) * 0.05f);
}

uint8_t steppedChannel(uint8_t channel, float by)
{
    // The clamp must come before the cast, because converting a float outside 0 to 255 to uint8_t
    // is undefined.
    return static_cast<uint8_t>(std::clamp(std::round(static_cast<float>(channel) + by), 0.0f, 255.0f));
}

// A spark beam's colour moves toward its second colour for its first 0.6 s.
void stepColor(Particle* p, float k)
{
    if (p->age >= kColourStepTime)
        return;
    p->red = steppedChannel(p->red, k * freeValue(p, 1));
    p->green = steppedChannel(p->green, k * freeValue(p, 2));
    p->blue = steppedChannel(p->blue, k * freeValue(p, 3));
}

// A beam or dash fades once its life is over.
void endBeamAfterLife(Particle* p)
{
    // The sign test makes this act once, when the life runs out. From full alpha the fade then
    // takes about 7 thirtieths of a second.
    if (p->velocity[kFade] >= 0.0f && p->age > freeValue(p, kLife))
        p->velocity[kFade] = -0.15f;
}

}  // namespace

ShootingEffects::ShootingEffects(float sizeFactorValue) : Effect(sizeFactorValue, 1.0f)
{
    className = "ShootingEffects";
    setCulling(1, true);
    lifeScale = 1.0f;
    setTexture(shootingParticlesTexture, 64.0f, 64.0f);
    setFrameLayout(16, 4, 4);
    // The effect stays in place while it has no particles, ready for the next shot.
    removeWhenFinished = false;
    motionMode = 2;
    start(0.0f);
}

float ShootingEffects::safeLifeScale() const
{
    // Burst rates are divided by this value, so a lifeScale of zero or less becomes 0.01 instead
    // of dividing by zero or turning a fade-in into a fade-out.
    return std::max(lifeScale, kSmallestLifeScale);
}

void ShootingEffects::addCrossedPair(int16_t type, const Vec3& from, const ShotGeometry& shot, Particle** a,
                                     Particle** b)
{
    *a = addParticle(type);
    *b = addParticle(type);
    // Only direction and start are set here. Callers still give the pair its width, height and
    // pivotX, which decide the stretch of the shot it covers.
    shot.orientCrossedPair(*a, *b);
    place(*a, from);
    place(*b, from);
}

// ---- emitters ---------------------------------------------------------------------------------

void ShootingEffects::emitMuzzleBurst(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ,
                                      float toX, float toY, float toZ, float size)
{
    const Vec3 from = point(fromX, fromY, fromZ);
    const ShotGeometry shot = ShotGeometry::between(from, point(toX, toY, toZ));
    const auto rf = static_cast<float>(r);
    const auto gf = static_cast<float>(g);
    const auto bf = static_cast<float>(b);
    // One random size for the whole burst, so flames, glows and flash stay in proportion to each
    // other.
    const float s = size * randomFloat(0.9f, 1.1f);
    // Three layers of flame, each shorter and paler than the last.
    for (int w = 0; w < 3; ++w) {
        const auto wf = static_cast<float>(w);
        Particle* across = addParticle(kMuzzleBurst);
        Particle* pair[2] = {nullptr, nullptr};
        addCrossedPair(kMuzzleBurst, from, shot, &pair[0], &pair[1]);
        place(across, from);
        across->frame = 7;
        // addParticle picked a random flame frame for each quad; copying one makes both planes of
        // the pair show the same flame.
        pair[1]->frame = pair[0]->frame;
        // With s = 100 the three layers are 90 to 110, 60 to 80 and 30 to 50 high.
        const float h = s * (randomFloat(0.9f, 1.1f) - 0.3f * wf);
        const float width = randomFloat(0.6f, 0.9f) * h;
        const float f = randomFloat(0.8f, 1.0f);
        // The lift toward white is 0 for the first layer, about 46 to 77 for the second and 92 to
        // 122 for the third, so the shortest flame is the palest core.
        const float c = w > 0 ? randomFloat(0.3f * wf, 0.3f * wf + 0.2f) * 153.0f : 0.0f;
        for (Particle* p : {across, pair[0], pair[1]}) {
            p->width = width;
            p->height = h;
            setLiftedColor(p, rf * f, gf * f, bf * f, c);
        }
        across->scaleX = across->scaleY = across->scaleZ = 1.2f;
        // The quad's centre lies 0.45 of its width along the shot, which leaves a twentieth of it
        // behind the muzzle.
        pair[0]->pivotX = pair[1]->pivotX = -0.45f * width;
        across->rotationX = 0.0f;
        across->rotationY = shot.yaw + 90.0f;
        across->rotationZ = shot.pitch;
    }
    // Two glows a little way out along the shot.
    for (int w = 0; w < 2; ++w) {
        const auto wf = static_cast<float>(w);
        Particle* p = addParticle(kMuzzleBurst);
        p->frame = 7;
        const Vec3 at = shot.pointAlong(from, s * randomFloat(0.1f, 0.15f));
        place(p, Vec3{at.x + s * randomFloat(-0.03f, 0.03f), at.y + s * randomFloat(-0.03f, 0.03f),
                      at.z + s * randomFloat(-0.03f, 0.03f)});
        p->billboardMode = 2;
        p->width = p->height = 0.5f * s - 0.2f * wf;
        setLiftedColor(p, rf, gf, bf, randomFloat(0.6f * wf, 0.6f * wf + 0.2f) * 153.0f);
        // The first glow peaks at an alpha of 0.4 to 0.7, the second, paler one at 0.7 to 1.0.
        setFreeValue(p, kTargetAlpha, 0.3f * wf + randomFloat(0.4f, 0.7f));
    }
    // One wide faint flash around the muzzle.
    Particle* flash = addParticle(kMuzzleBurst);
    flash->frame = 11;
    place(flash, Vec3{from.x + s * randomFloat(-0.03f, 0.03f), from.y + s * randomFloat(-0.03f, 0.03f),
                      from.z + s * randomFloat(-0.03f, 0.03f)});
    flash->billboardMode = 2;
    flash->rotationZ = randomFloat(0.0f, 360.0f);
    flash->width = flash->height = 5.0f * s * randomFloat(0.8f, 1.0f);
    const float f = randomFloat(0.4f, 0.6f);
    // Moves each channel 40 to 60 percent of the way to 255: at f = 0.5 a channel of 55 becomes
    // 155.
    setParticleColor(flash, rf + (255.0f - rf) * f, gf + (255.0f - gf) * f, bf + (255.0f - bf) * f);
    setFreeValue(flash, kTargetAlpha, randomFloat(0.08f, 0.12f));
}

void ShootingEffects::emitTracer(float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                                 float minimumLength, float maximumLength, float thickness)
{
    // Zero or negative lengths ask for defaults: with sizeFactor 1 the range is 100 to 200. A
    // maximum below the minimum is raised to it, so the random range is never reversed.
    if (minimumLength <= 0.0f)
        minimumLength = 100.0f * sizeFactor;
    if (maximumLength <= 0.0f)
        maximumLength = 2.0f * minimumLength;
    else if (maximumLength < minimumLength)
        maximumLength = minimumLength;
    const float len = randomFloat(minimumLength, maximumLength) * randomFloat(0.9f, 1.0f);
    const Vec3 from = point(fromX, fromY, fromZ);
    const ShotGeometry shot = ShotGeometry::between(from, point(toX, toY, toZ));
    // A shot shorter than one and a half tracers shows none. This also keeps the range for the
    // offset below in order, since 0.5 * len can then not exceed shot.length - len.
    if (1.5f * len > shot.length)
        return;
    Particle* a = nullptr;
    Particle* b = nullptr;
    addCrossedPair(kTracer, from, shot, &a, &b);
    const float height = randomFloat(0.9f, 1.1f) * thickness;
    // The tracer's centre starts between half a length from the muzzle and a full length before
    // the target. For len 100 on a shot of 400 that is 50 to 300 units out, which leaves room for
    // it to move on while it fades.
    const float offset = -randomFloat(0.5f * len, shot.length - len);
    // A rate per thirtieth of a second, like every rate here: scaled by
    // 30 / fps once more it would last twice as long at 60 fps.
    const float fade = a->alpha * 0.3f;
    for (Particle* p : {a, b}) {
        p->width = len;
        p->height = height;
        p->pivotX = offset;
        setFreeValue(p, kTracerFade, fade);
    }
}

void ShootingEffects::emitFadingBeam(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ,
                                     float toX, float toY, float toZ, float height, float alpha, float duration)
{
    const Vec3 from = point(fromX, fromY, fromZ);
    const ShotGeometry shot = ShotGeometry::between(from, point(toX, toY, toZ));
    Particle* pair[2] = {nullptr, nullptr};
    addCrossedPair(kFadingBeam, from, shot, &pair[0], &pair[1]);
    shot.spanCrossedPair(pair[0], pair[1], shot.length);
    // No duration fades within a frame rather than dividing by zero; the
    // rate is per thirtieth of a second so that it lasts `duration` at any rate.
    const float seconds = std::max(duration, frameSeconds);
    for (Particle* p : pair) {
        setParticleColor(p, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
        p->height = height;
        p->alpha = alpha;
        // Scaled by alpha so that the duration holds for any starting brightness: alpha 0.8 over
        // 0.5 s gives about -0.053 per thirtieth, which reaches zero after 15 of them.
        p->velocity[kFade] = -(kThirtieth / seconds) * alpha;
    }
}

void ShootingEffects::emitBeam(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ, float toX,
                               float toY, float toZ, float height, float alpha, float life)
{
    const Vec3 from = point(fromX, fromY, fromZ);
    const ShotGeometry shot = ShotGeometry::between(from, point(toX, toY, toZ));
    Particle* pair[2] = {nullptr, nullptr};
    addCrossedPair(kBeam, from, shot, &pair[0], &pair[1]);
    shot.spanCrossedPair(pair[0], pair[1], shot.length);
    for (Particle* p : pair) {
        setParticleColor(p, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
        p->height = height;
        p->alpha = alpha;
        // Replaces the default life of 8 s from addParticle.
        setFreeValue(p, kLife, life);
    }
}

void ShootingEffects::emitTravellingBolt(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ,
                                         float toX, float toY, float toZ, float length, float height, float alpha,
                                         float life)
{
    const Vec3 from = point(fromX, fromY, fromZ);
    const ShotGeometry shot = ShotGeometry::between(from, point(toX, toY, toZ));
    // Only a negative length asks for the default. A shot of 500 then gives 50, and the variation
    // below makes it 40 to 60.
    if (length < 0.0f)
        length = 0.1f * shot.length;
    const float len = length * randomFloat(0.8f, 1.2f);
    // A bolt longer than its shot is dropped before any particle is added.
    if (len > shot.length)
        return;
    Particle* pair[2] = {nullptr, nullptr};
    addCrossedPair(kTravellingBolt, from, shot, &pair[0], &pair[1]);
    const float h = randomFloat(0.9f, 1.1f) * height;
    for (Particle* p : pair) {
        setParticleColor(p, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
        p->alpha = alpha;
        p->height = h;
        // Width and pivot start at zero because updateParticle works both out from the age on
        // every update.
        p->width = 0.0f;
        p->pivotX = 0.0f;
        setFreeValue(p, kLife, life);
        setFreeValue(p, kBoltLength, len);
        setFreeValue(p, kShotLength, shot.length);
    }
}

void ShootingEffects::emitDashedLine(int32_t r, int32_t g, int32_t b, float fromX, float fromY, float fromZ,
                                     float toX, float toY, float toZ, float thickness, float alpha, float life)
{
    const Vec3 from = point(fromX, fromY, fromZ);
    const ShotGeometry shot = ShotGeometry::between(from, point(toX, toY, toZ));
    // A line of no length or no thickness has no dashes to step by.
    if (!(thickness > 0.0f) || !(shot.length > 0.0f))
        return;
    // A line shorter than one dash and gap is drawn as one dash.
    const float count = std::clamp(std::floor(shot.length / (2.5f * thickness)), 1.0f,
                                   static_cast<float>(kMaxDashes));
    // The count is clamped while still a float, so a very long or thin line cannot overflow the
    // integer. A shot of 100 with thickness 4 gives 100 / 10 = 10 dashes.
    const auto n = static_cast<int32_t>(count);
    // Dividing by the clamped count makes the dashes fill the whole line; when the count hits
    // kMaxDashes they grow longer instead of stopping short.
    const float e = shot.length / count;
    for (int32_t i = 0; i < n; ++i) {
        Particle* pair[2] = {nullptr, nullptr};
        addCrossedPair(kDash, shot.pointAlong(from, e * static_cast<float>(i)), shot, &pair[0], &pair[1]);
        shot.spanCrossedPair(pair[0], pair[1], e);
        for (Particle* p : pair) {
            setParticleColor(p, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
            p->alpha = alpha;
            p->height = thickness;
            setFreeValue(p, kLife, life);
        }
    }
}

// The end point gives only the direction here. The reach of the beam and its sparks comes from
// length, even where the two points lie nearer or farther apart.
void ShootingEffects::emitSparkBeam(int32_t r, int32_t g, int32_t b, int32_t r2, int32_t g2, int32_t b2, float fromX,
                                    float fromY, float fromZ, float toX, float toY, float toZ, float length,
                                    float size)
{
    const Vec3 from = point(fromX, fromY, fromZ);
    const ShotGeometry shot = ShotGeometry::between(from, point(toX, toY, toZ));
    const auto rf = static_cast<float>(r);
    const auto gf = static_cast<float>(g);
    const auto bf = static_cast<float>(b);
    Particle* pair[2] = {nullptr, nullptr};
    addCrossedPair(kSparkBeam, from, shot, &pair[0], &pair[1]);
    shot.spanCrossedPair(pair[0], pair[1], 0.18f * length);
    const float height = randomFloat(0.2f, 0.24f) * size;
    for (Particle* p : pair) {
        setParticleColor(p, rf, gf, bf);
        p->height = height;
        setColorSteps(p, r, g, b, r2, g2, b2);
    }
    const Vec3 d = shot.direction();
    for (int i = 0; i < 3; ++i) {
        Particle* p = addParticle(kSpark);
        p->width = p->height = randomFloat(0.6f, 1.2f) * size;
        const float t = randomFloat(0.0f, 0.8f);
        place(p, shot.pointAlong(from, t * length));
        // Speed is 2 to 4 percent of the distance left to the end, so sparks that start farther
        // out move more slowly. With length 100 and t = 0.5 it is 1 to 2 units per thirtieth,
        // before the variation on each axis bends the path a little off the line.
        const float speed = (1.0f - t) * length * randomFloat(0.02f, 0.04f);
        p->velocity[kVelocityX] = d.x * speed * randomFloat(0.8f, 1.2f);
        p->velocity[kVelocityX + 1] = d.y * speed * randomFloat(0.8f, 1.2f);
        p->velocity[kVelocityX + 2] = d.z * speed * randomFloat(0.8f, 1.2f);
        setParticleColor(p, rf, gf, bf);
        setColorSteps(p, r, g, b, r2, g2, b2);
    }
}

// ---- particles -------------------------------------------------------------------------------

Particle* ShootingEffects::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    if (type >= kTracer && type <= kSpark) {
        // The range test above keeps the index inside the table, which relies on the type values
        // from kTracer to kSpark staying consecutive and in the table's order.
        p->frame = kSheetFrames[type - kTracer];
        p->width = 100.0f;
        p->height = 40.0f;
    }
    switch (type) {
    case kMuzzleBurst:
        p->frame = randomInt(4, 6);
        p->width = 0.9f * 60.0f * sizeFactor;
        p->height = 60.0f * sizeFactor;
        p->alpha = 0.0f;
        // Bursts fade in from zero. At lifeScale 1 full alpha takes about 3 thirtieths of a
        // second, and updateParticle stops the rise at the particle's target alpha.
        p->velocity[kFade] = 0.35f / safeLifeScale();
        setScaleRates(p, 0.1f / safeLifeScale());
        setParticleColor(p, 255.0f, 153.0f, 0.0f);
        setFreeValue(p, kTargetAlpha, 1.0f);
        break;
    case kTracer:
        p->alpha = randomFloat(0.3f, 0.6f);
        setParticleColor(p, 255.0f, 204.0f, 51.0f);
        break;
    case kBeam:
        setFreeValue(p, kLife, 8.0f);
        break;
    case kTravellingBolt:
        p->alpha = randomFloat(0.8f, 1.0f);
        setParticleColor(p, 0.0f, 255.0f, 0.0f);
        break;
    case kSparkBeam:
        // Starts flat and invisible; updateParticle eases the scale toward 1 while the alpha
        // rises.
        p->scaleY = 0.4f;
        p->alpha = 0.0f;
        p->velocity[kFade] = 0.1f;
        break;
    case kSpark:
        p->width = p->height = 100.0f * randomFloat(0.5f, 1.5f);
        p->scaleX = p->scaleY = 0.0f;
        setScaleRates(p, 0.1f);
        p->pivotY = -(p->width * randomFloat(0.0f, 0.2f));
        p->billboardMode = 2;
        p->velocity[kSpinZ] = randomFloat(-6.0f, 6.0f);
        p->alpha = 0.0f;
        p->velocity[kFade] = 0.1f;
        break;
    default:
        break;
    }
    return p;
}

void ShootingEffects::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    const float k = frameScale;
    switch (p->type) {
    case kMuzzleBurst: {
        const float target = freeValue(p, kTargetAlpha);
        // True while the burst is still rising or holding. Once the fade-out has begun the rate is
        // negative, so the fade and shrink rates below are not set again while the alpha stays
        // under its target.
        bool hold = p->velocity[kFade] >= 0.0f;
        if (p->alpha >= target) {
            p->velocity[kFade] = 0.0f;
            p->alpha = target;
            hold = true;
        }
        if (hold && p->age >= kBurstHoldTime * safeLifeScale()) {
            // Scaled by the target so that faint and bright particles vanish together: at
            // lifeScale 1 an alpha of 0.1 and one of 1.0 both take a little over 3 thirtieths.
            p->velocity[kFade] = target * -0.3f / safeLifeScale();
            setScaleRates(p, -0.1f / safeLifeScale());
        }
        const float damping = perFrame(0.8f);
        p->velocity[kScaleRateX] *= damping;
        p->velocity[kScaleRateY] *= damping;
        break;
    }
    case kTracer:
        // After the hold, a fade of 0.3 of the starting alpha per thirtieth removes the tracer in
        // about 0.11 s, while it also gets thinner.
        if (p->age >= kTracerHoldTime) {
            p->velocity[kFade] = -freeValue(p, kTracerFade);
            p->velocity[kScaleRateY] = -0.1f;
        }
        // The tracer moves on along the shot.
        p->pivotX -= k * p->width * 0.1f;
        break;
    case kTravellingBolt: {
        const float life = freeValue(p, kLife);
        // The end is decided by age, because a bolt has no fade of its own that would bring its
        // alpha to zero.
        if (p->age > life) {
            p->dead = 1;
            return;
        }
        const float len = freeValue(p, kBoltLength);
        const float shotLength = freeValue(p, kShotLength);
        // Grows out of the muzzle, travels the shot in its life and shrinks into the end.
        const float at = -(shotLength * p->age) / life;
        p->pivotX = at;
        // The pivot is the bolt's centre, so the width is limited to twice the distance to the
        // nearer end of the shot. For a shot of 100, a bolt of 20 and a life of 1 s: at 0.05 s the
        // centre is at 5 and the width 10, at 0.5 s the width is the full 20, and at 0.95 s the
        // centre is at 95 and the width 10 again.
        if (len > -2.0f * at)
            p->width = -2.0f * at;
        else if (0.5f * len - at <= shotLength)
            p->width = len;
        else
            p->width = std::max(0.0f, 2.0f * (at + shotLength));
        break;
    }
    case kDash:
        // Swaps between two sheet frames on every update, so the flicker runs at the frame rate
        // and not at a fixed speed.
        p->frame = p->frame == 2 ? 3 : 2;
        endBeamAfterLife(p);
        break;
    case kBeam:
        endBeamAfterLife(p);
        break;
    case kSparkBeam:
        // Covers 12 percent of the remaining gap per thirtieth, and 20 percent for Y below, so the
        // growth slows as the scale nears 1.
        p->scaleX += k * (1.0f - p->scaleX) * 0.12f;
        p->scaleY += k * (1.0f - p->scaleY) * 0.2f;
        // The near edge starts at the muzzle and the beam travels four of its widths per second. A
        // length of 100 gives a width of 18, so after 0.3 s the centre is 21.6 + 9 = 30.6 units
        // out.
        p->pivotX = -4.0f * p->width * p->age - 0.5f * p->width;
        stepColor(p, k);
        if (p->age > 0.3f)
            p->velocity[kFade] = -0.03f;
        break;
    case kSpark:
        stepColor(p, k);
        if (p->age > 0.75f)
            p->velocity[kFade] = -0.05f;
        // The growth rate of 0.1 falls to zero after 20 thirtieths, where the scale peaks near 1,
        // and then turns negative, so a spark has shrunk away again after about 1.3 s.
        p->velocity[kScaleRateX] -= 0.005f * k;
        p->velocity[kScaleRateY] -= 0.005f * k;
        // Keeps a shrunken spark from turning inside out with a negative scale. X stands for both
        // axes, which start equal and change by the same rates.
        if (p->scaleX < 0.0f)
            p->scaleX = p->scaleY = 0.0f;
        break;
    default:
        break;
    }
    // The fade must be negative as well, because bursts, spark beams and sparks are created with
    // alpha 0 and would otherwise die before they had faded in.
    if (p->alpha <= 0.0f && p->velocity[kFade] < 0.0f)
        p->dead = 1;
}
