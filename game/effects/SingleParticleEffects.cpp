/*
 * Emits small quad effects such as fires, puffs, pops, splashes and streaks, and drives them until
 * they are marked dead. The batch emitters pick places, sizes and speeds and go through emit(),
 * which shapes one particle, or a crossed pair for type 12, by its type number. What a type needs
 * later stays on the particle: rates in velocity, numbers in the free value slots and a speed
 * variant in spare2. updateParticle() reads them back by the same type number, so the meaning of a
 * slot has to change in both places together. lifeScale is read at emission and again during
 * updates.
 */
#include "game/effects/SingleParticleEffects.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/math/Rotation.h"
#include "velmar/engine/math/Vec3.h"

namespace {

// Rates of a particle, in the order of Particle::velocity.
enum Rate {
    // These index Particle::velocity directly, so their order is fixed. The x, y and z of a group
    // are neighbours, which emitBurst relies on when it adds an axis number to kVelocityX.
    kWidthRate, kHeightRate, kFade, kVelocityX, kVelocityY, kVelocityZ,
    kSpinX, kSpinY, kSpinZ, kScaleRateX, kScaleRateY, kScaleRateZ,
};

// spare2 says how the speed changes: at the end of updateParticle kSpeedsUp multiplies the
// velocity by 1.05 and kSlowsDown by 0.9 (0.92 for types 26 and 27) per thirtieth of a second.
// Type 12 also reads it to choose which way its registration drifts.
int16_t variantOf(const Particle* p)
{
    return p->spare2;
}

void setVariant(Particle* p, int16_t variant)
{
    p->spare2 = variant;
}

// A factor per thirtieth of a second as a factor for this update; the ones
// the updates use are raised once per frame rate, not once per particle.
float powK(float base)
{
    // A base is found below by exact comparison, so callers have to pass the same float literal as
    // in this list; another base still works, at the price of a pow on each call. At a frameScale
    // of 0.5 the factor 0.8 becomes about 0.894, and two such updates multiply to 0.8 again.
    static constexpr float kBases[] = {0.4f, 0.8f, 0.9f, 0.92f, 0.95f, 1.05f, 1.1f};
    static float scaledFor = -1.0f;
    static float scaled[std::size(kBases)];
    if (scaledFor != frameScale) {
        scaledFor = frameScale;
        for (size_t i = 0; i < std::size(kBases); ++i)
            scaled[i] = std::pow(kBases[i], frameScale);
    }
    for (size_t i = 0; i < std::size(kBases); ++i)
        if (kBases[i] == base)
            return scaled[i];
    return std::pow(base, frameScale);
}

constexpr float kDegrees = 57.29577951308232f;
// The highest type emit accepts. A new type needs a case there and, if it changes over time, one
// in updateParticle.
constexpr int kLastType = 28;

// A colour component as the particle's byte: negative and NaN give 0.
uint8_t colorByte(float value)
{
    // NaN fails every ordered comparison, so only the negated form catches it. Together with the
    // upper bound below this keeps the cast within what a uint8_t can hold.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}

void scaleColor(Particle* p, float f)
{
    p->red = colorByte(p->red * f);
    p->green = colorByte(p->green * f);
    p->blue = colorByte(p->blue * f);
}

void setGrey(Particle* p, float v)
{
    p->red = p->green = p->blue = colorByte(v);
}

void setParticleScale(Particle* p, float x, float y, float z)
{
    p->scaleX = x;
    p->scaleY = y;
    p->scaleZ = z;
}

void setScaleRates(Particle* p, float rate)
{
    p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = p->velocity[kScaleRateZ] = rate;
}

void multiplyScaleRates(Particle* p, float f)
{
    p->velocity[kScaleRateX] *= f;
    p->velocity[kScaleRateY] *= f;
    p->velocity[kScaleRateZ] *= f;
}

void multiplyVelocity(Particle* p, float f)
{
    p->velocity[kVelocityX] *= f;
    p->velocity[kVelocityY] *= f;
    p->velocity[kVelocityZ] *= f;
}

// Colour channels of the small fires drift toward dark grey (51); rounded, so
// that the half steps of 60 frames per second add up like the whole ones.
void stepChannel(uint8_t& channel, float step, float k)
{
    // The step is constant, not a share of what remains, and it stops once the channel is closer
    // to 51 than one whole step, so it can't swing past and back. Red 204 with a step of -7.65
    // goes to 196 at k = 1, and at k = 0.5 through 200 to 196.
    if (std::fabs(static_cast<float>(channel) - 51.0f) >= std::fabs(step))
        channel = colorByte(std::nearbyint(static_cast<float>(channel) + step * k));
}

// A streak's roll when none is given: 10 to 45 degrees either way, half of
// them turned round.
float randomStreakAngle()
{
    const float angle = randomFloat(10.0f, 45.0f);
    const float sign = randomSign();
    return angle * sign + (randomChance(0.5f) ? 180.0f : 0.0f);
}

// Small fires, sparkles and glows: types 0, 1, 2, 4, 6, 7 and 8.
void shapeGlow(Particle* p, int type, float size, bool coloured, float life)
{
    if (type == 0 || type == 2 || type == 6)
        p->frame = randomInt(0, 2);
    else
        p->frame = type == 8 ? 8 : 3;
    p->width = p->height = randomFloat(0.9f, 1.0f) * size;
    p->rotationZ = randomFloat(0.0f, 360.0f);
    scaleColor(p, randomFloat(0.9f, 1.0f));
    const bool fire = type == 0 || type == 1;
    if (fire && !coloured) {
        // One n raises red and green together, so the fires vary from orange (204, 102) to a
        // lighter (255, 153) before f dims both.
        const int n = randomInt(0, 51);
        const float f = randomFloat(0.9f, 1.0f);
        p->red = colorByte(f * static_cast<float>(204 + n));
        p->green = colorByte(f * static_cast<float>(102 + n));
        p->blue = 0;
    }
    p->x += 0.1f * size;
    p->y += 0.1f * size;
    p->z += 0.1f * size;
    p->velocity[kVelocityX] = randomFloat(-0.01f, 0.01f) * size;
    p->velocity[kVelocityY] = randomFloat(0.0f, 0.01f) * size;
    p->velocity[kVelocityZ] = randomFloat(-0.01f, 0.01f) * size;
    float growth = (type == 1 || type == 4) ? 0.02f : 0.04f;
    if (type == 6 || type == 7)
        growth *= 5.0f;
    setScaleRates(p, growth);
    const float spin = randomSign();
    p->velocity[kSpinZ] = spin * randomFloat(0.5f, 2.5f);
    // Types 1, 6 and 7 start invisible and gain 0.15 per thirtieth of a second, which reaches 1 in
    // 7 of them; updateParticle then turns the fade round. The others fade from the start: with
    // life 1, a rate of 0.025 lasts 40 thirtieths, about 1.3 seconds.
    if (type == 1 || type == 6 || type == 7) {
        p->alpha = 0.0f;
        p->velocity[kFade] = 0.15f;
    } else {
        p->alpha = 1.0f;
        p->velocity[kFade] = -randomFloat(0.02f, 0.03f) / life;
    }
    // Has to follow all changes of colour above, since each step is 5 to 8 percent of the
    // channel's distance to 51: red 204 with f = 0.05 gives -7.65. Slot 1 is the red step for
    // fires but the target alpha for the other types, so code that writes it later has to look at
    // the type first.
    if (fire) {
        const float f = randomFloat(0.05f, 0.08f);
        setFreeValue(p, 1, f * (51.0f - p->red));
        setFreeValue(p, 2, f * (51.0f - p->green));
        setFreeValue(p, 3, f * (51.0f - p->blue));
    } else {
        setFreeValue(p, 1, 1.0f);  // target alpha
    }
}

// Smoke and steam drifting slowly down (vertical -1) or up (+1).
void setDrift(Particle* p, float size, float vertical)
{
    p->velocity[kVelocityX] = randomFloat(-0.075f, 0.075f) * size;
    p->velocity[kVelocityY] = vertical * randomFloat(0.075f, 0.15f) * size;
    p->velocity[kVelocityZ] = randomFloat(-0.075f, 0.075f) * size;
}

// A puff that turns slowly and fades in; near-white unless coloured.
void fadeInPuff(Particle* p, bool coloured)
{
    p->rotationZ = randomFloat(0.0f, 360.0f);
    p->velocity[kSpinZ] = randomFloat(-4.0f, 4.0f);
    p->alpha = 0.0f;
    // Alpha reaches 1 in 4 to 5 thirtieths of a second. updateParticle turns the fade round for
    // type 13; types 23 and 25 keep this rate and end by shrinking to nothing.
    p->velocity[kFade] = randomFloat(0.2f, 0.3f);
    if (!coloured)
        setGrey(p, 255.0f * randomFloat(0.95f, 1.0f));
}

// Rings that pop and shrink: types 14 to 19.
void shapePop(Particle* p, int type, float size, float life)
{
    p->frame = (type == 16 || type == 18) ? 6 : (type == 19 ? 7 : 5);
    p->width = p->height = randomFloat(0.9f, 1.0f) * size;
    p->rotationZ = randomFloat(0.0f, 360.0f);
    setParticleScale(p, 0.3f, 0.3f, 1.0f);
    // For types 14, 15, 16 and 19 updateParticle takes a fifth off this rate per thirtieth of a
    // second, so at frameScale 1 the growth adds at most 1.25 to the starting 0.3. Types 17 and 18
    // grow faster, but their rate is lowered by subtraction and goes below 0, which shrinks them
    // again.
    setScaleRates(p, (type == 17 || type == 18) ? 0.25f * 2.5f : 0.25f);
    p->alpha = 0.0f;
    p->velocity[kFade] = 0.35f;
    scaleColor(p, randomFloat(0.9f, 1.0f));
    // updateParticle reads this slot in two ways. For 14, 15, 16 and 19 it is the age at which the
    // fade-out begins; at 0.05 type 15 turns before its alpha is full. For 17 and 18 it is how
    // long the size is held once growth ends, counted down in slot 2.
    const float hold = (type == 15) ? 0.05f : ((type == 17 || type == 18) ? 0.03f : 0.25f);
    setFreeValue(p, 1, hold * life);
}

// Splashes lying on a surface: types 20, 21 and 28.
void shapeSplash(Particle* p, int type, float size)
{
    p->frame = 10;
    p->width = p->height = randomFloat(0.9f, 1.0f) * size;
    p->billboardMode = 0;
    // A quarter turn about x lays the quad flat; type 28 is left without it.
    if (type != 28)
        p->rotationX = 90.0f;
    p->rotationZ = randomFloat(0.0f, 360.0f);
    setParticleScale(p, 0.3f, 0.3f, 1.0f);
    setScaleRates(p, 0.1f);
    scaleColor(p, randomFloat(0.9f, 1.0f));
    p->alpha = 0.0f;
    // Type 20 climbs to its target of 0.6 in 2 thirtieths of a second. Types 21 and 28 need 5 to 8
    // for their fainter 0.1 to 0.15, so each is at its target before the fade start in slot 2.
    p->velocity[kFade] = type == 20 ? 0.3f : 0.02f;
    setFreeValue(p, 1, type == 20 ? 0.6f : randomFloat(0.1f, 0.15f));  // target alpha
    setFreeValue(p, 2, type == 20 ? 0.6f : 0.4f);                      // fade start, seconds
    setFreeValue(p, 3, 0.95f);                                          // damping
}

}  // namespace

SingleParticleEffects::SingleParticleEffects() : Effect(0.5f, 1.0f)
{
    className = "SingleParticleEffects";
    setTexture(singleParticlesTexture, 128.0f, 128.0f);
    // The frame numbers chosen in emit and its helpers run up to 13 and have to stay within the 16
    // given here.
    setFrameLayout(16, 4, 4);
    setCulling(1, true);
    setBillboardMode(2);
    setUnlit(true);
    // Negative components mean that no default colour is set: emit then leaves the choice to each
    // type, until color1 gets three values of 0 or more.
    setColor1(-1, -1, -1, 1.0f);
    removeWhenFinished = false;
    motionMode = 2;
    start(0.0f);
}

// Fades and shrink rates are divided by this, so it never returns 0 or less; a NaN lifeScale fails
// the comparison and gives 0.01 too. At 2 a fade of -0.06 becomes -0.03 and takes twice as long.
// Because updateParticle calls it as well, a new lifeScale also reaches particles already in
// flight.
float SingleParticleEffects::life() const
{
    return lifeScale > 0.01f ? lifeScale : 0.01f;
}

// Returns null for a type that emit refuses. For type 12 the caller gets only the first quad of
// the pair; code that has to move both uses emit or emitPair.
Particle* SingleParticleEffects::emitParticle(int type, int r, int g, int b, float size, float x, float y, float z,
                                              float vx, float vy, float vz)
{
    return emit(type, r, g, b, size, x, y, z, vx, vy, vz).first;
}

SingleParticleEffects::Pair SingleParticleEffects::emit(int type, int r, int g, int b, float size, float x, float y,
                                                        float z, float vx, float vy, float vz)
{
    Pair pair;
    // Type 5 is a gap in the numbering and refused like those outside the range. The empty pair
    // returned here is what the batch emitters test for.
    if (type < 0 || type > kLastType || type == 5) {
        logError(__FILE__, __func__, __LINE__, "no single particle of type %d", type);
        return pair;
    }
    Particle* p = addParticle(static_cast<int16_t>(type));
    pair.first = p;
    bool coloured = true;
    // All three arguments have to be 0 or more to count, otherwise all three of color1, so the two
    // sources never mix. If neither qualifies, coloured stays false and types with a palette of
    // their own use it, while the rest keep the colour addParticle gave them.
    if (r >= 0 && g >= 0 && b >= 0) {
        p->red = colorByte(static_cast<float>(r));
        p->green = colorByte(static_cast<float>(g));
        p->blue = colorByte(static_cast<float>(b));
    } else if (color1.red >= 0.0f && color1.green >= 0.0f && color1.blue >= 0.0f) {
        p->red = colorByte(color1.red);
        p->green = colorByte(color1.green);
        p->blue = colorByte(color1.blue);
    } else {
        coloured = false;
    }
    // Set before the switch because the glows and type 9 add their own offset to it.
    p->x = x;
    p->y = y;
    p->z = z;
    const float life = this->life();
    switch (type) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 6:
    case 7:
    case 8:
        shapeGlow(p, type, size, coloured, life);
        break;
    case 3:
        p->width = p->height = randomFloat(0.9f, 1.0f) * size;
        p->billboardMode = 2;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        setParticleScale(p, 0.03f, 0.03f, 0.1f);
        // A very fast start that updateParticle brakes hard, so nearly all the growth falls in the
        // first two or three thirtieths of a second.
        setScaleRates(p, 2.0f);
        p->alpha = 0.0f;
        p->velocity[kFade] = 0.35f;
        scaleColor(p, randomFloat(0.9f, 1.0f));
        setFreeValue(p, 1, 0.0f);  // no hold
        break;
    case 9: {
        p->frame = 4;
        p->width = p->height = randomFloat(1.9f, 2.0f) * size;
        p->x += randomFloat(-0.2f, 0.2f) * size;
        p->y += randomFloat(-0.2f, 0.2f) * size;
        p->z += randomFloat(-0.2f, 0.2f) * size;
        p->velocity[kVelocityX] = randomFloat(-0.05f, 0.05f) * size;
        p->velocity[kVelocityY] = randomFloat(0.0f, 0.1f) * size;
        p->velocity[kVelocityZ] = randomFloat(-0.05f, 0.05f) * size;
        p->alpha = 0.0f;
        p->velocity[kFade] = 0.35f;
        if (!coloured) {
            p->red = 140;
            p->green = 174;
            p->blue = 185;
        }
        scaleColor(p, randomFloat(0.9f, 1.0f));
        // Subtracted from the vertical velocity on each update, scaled by frameScale, so the
        // particle rises a little and then falls faster and faster. The range grows with size.
        setFreeValue(p, 1, randomFloat(0.0f, 0.1f * size));  // fall acceleration
        break;
    }
    case 10:
    case 11:
        p->frame = type == 10 ? 5 : 6;
        p->width = p->height = randomFloat(0.9f, 1.2f) * size;
        p->billboardMode = 2;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        // With the registration point off centre by up to one size, the spin below carries the
        // quad round its position instead of turning it on the spot.
        p->pivotX = randomFloat(-size, size);
        p->velocity[kSpinZ] = randomFloat(-10.0f, 10.0f);
        p->velocity[kVelocityX] = randomFloat(-0.15f, 0.15f) * size;
        p->velocity[kVelocityY] = randomFloat(-0.15f, 0.15f) * size;
        p->velocity[kVelocityZ] = randomFloat(-0.15f, 0.15f) * size;
        p->alpha = 1.0f;
        p->velocity[kFade] = -randomFloat(0.04f, 0.05f) / life;
        if (!coloured) {
            const float f = randomFloat(0.85f, 1.0f);
            p->red = colorByte(140.0f * f);
            p->green = colorByte(174.0f * f);
            p->blue = colorByte(185.0f * f);
        }
        break;
    case 12: {
        p->frame = 9;
        // A long streak in a random direction. The angles and the half-width registration follow
        // the same rule as in ShotGeometry, so it starts at its position and reaches outward along
        // the line.
        const float w = randomFloat(30.0f, 60.0f) * size;
        const float h = randomFloat(8.0f, 10.0f) * size;
        p->width = w;
        p->height = h;
        p->billboardMode = 0;
        const float dx = randomFloat(-1.0f, 1.0f);
        const float dy = randomFloat(-1.0f, 1.0f);
        const float dz = randomFloat(-1.0f, 1.0f);
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const float yaw = std::atan2(dx, dz) * kDegrees - 90.0f;
        // The length can only be 0 if all three random components are; the guard avoids that
        // division, and the clamp keeps rounding from pushing the ratio outside what asin accepts.
        const float pitch = length > 0.0f ? std::asin(std::clamp(dy / length, -1.0f, 1.0f)) * kDegrees : 0.0f;
        p->rotationX = 0.0f;
        p->rotationY = yaw;
        p->rotationZ = pitch;
        p->pivotX = -w / 2.0f;
        // At a tenth of w per thirtieth of a second the width is gone after 10 of them, at 0.075
        // after 13 to 14. Fade and height run alongside, and whichever of alpha and width runs out
        // first hides the streak.
        p->velocity[kWidthRate] = -w * randomFloat(0.075f, 0.1f);
        p->velocity[kHeightRate] = -h * randomFloat(0.05f, 0.06f);
        p->velocity[kFade] = -randomFloat(0.075f, 0.15f);
        scaleColor(p, randomFloat(0.8f, 1.0f));
        // Negative like pivotX itself, so adding it moves the streak away from its position: with
        // w = 40 and a factor of 0.125, pivotX goes from -20 to -25 in the first thirtieth of a
        // second.
        setFreeValue(p, 1, -w * randomFloat(0.1f, 0.15f));  // registration drift
        // Cloned last, when size, colour, rates and drift are complete; only the rotation then
        // differs, so that the two quads cross along the same line.
        Particle* copy = cloneParticle(p, false);
        copy->rotationOrder = 8;
        copy->rotationX = -90.0f;
        copy->rotationY = -pitch;
        copy->rotationZ = yaw;
        pair.second = copy;
        break;
    }
    case 13:
        p->frame = 7;
        p->width = p->height = randomFloat(0.9f, 1.0f) * size;
        p->billboardMode = 2;
        setDrift(p, size, -1.0f);
        p->pivotY = randomFloat(0.0f, 4.0f) * p->height;
        fadeInPuff(p, coloured);
        // Compared with the particle's age in updateParticle. The puff is fully visible well
        // before the shortest wait of 0.5 seconds.
        setFreeValue(p, 1, randomFloat(0.5f, 1.65f));  // seconds before fading
        break;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        p->billboardMode = 2;
        shapePop(p, type, size, life);
        break;
    case 20:
    case 21:
    case 28:
        shapeSplash(p, type, size);
        break;
    case 22:
        p->frame = 12;
        p->width = randomFloat(0.98f, 1.0f) * size;
        p->height = randomFloat(0.11f, 0.12f) * size * thicknessScale;
        p->billboardMode = 2;
        p->pivotX = p->width;
        // For this type vz carries the roll in degrees, and 0 asks for a random one. An exact
        // angle of 0 can therefore not be requested; 360 gives the same picture.
        p->rotationZ = vz != 0.0f ? vz : randomStreakAngle();
        setParticleScale(p, 0.2f, 1.0f, 1.0f);
        p->velocity[kScaleRateX] = 0.1f;
        p->velocity[kFade] = 0.0f;
        // Keeps the life of the moment of emission. updateParticle divides by the current one, so
        // the two cancel out in the sweep as long as lifeScale stays the same.
        setFreeValue(p, 1, life);
        // Leaving here skips the addition of vx, vy and vz at the end, which would otherwise send
        // the streak off along z at the speed of its angle in degrees.
        return pair;  // vz was its angle
    case 23:
    case 25: {
        p->frame = 11;
        const float w = randomFloat(0.9f, 1.2f) * size;
        p->width = p->height = w;
        p->billboardMode = 2;
        if (type == 23) {
            setDrift(p, size, 1.0f);
            p->pivotY = randomFloat(0.0f, 3.0f) * p->height;
        }
        fadeInPuff(p, coloured);
        // The frame scale is worked into slots 1 and 2 here, so updateParticle subtracts them as
        // they stand; multiplying by it again there would count it twice. Slot 3 is a damping
        // factor, and 1 means none.
        const float k = frameScale;
        setFreeValue(p, 1, w * 0.01f * k);
        setFreeValue(p, 2, 0.01f * k);
        setFreeValue(p, 3, 1.0f);
        break;
    }
    case 24:
        p->frame = 7;
        p->width = p->height = randomFloat(0.9f, 1.0f) * size;
        p->billboardMode = 2;
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->alpha = 0.01f;
        scaleColor(p, randomFloat(0.95f, 1.0f));
        // updateParticle computes this type's alpha from its age alone, so an alpha set by a batch
        // emitter lasts only until the first update.
        setFreeValue(p, 1, 0.8f);  // life, seconds
        setFreeValue(p, 2, 0.1f);  // rise
        setFreeValue(p, 3, 0.3f);  // fall start
        break;
    case 26:
    case 27: {
        p->frame = 13;
        const float w = randomFloat(0.9f, 1.2f) * size;
        p->width = type == 27 ? w * 0.3f : w;
        p->height = randomFloat(0.9f, 1.2f) * size;
        p->billboardMode = 0;
        p->rotationX = randomFloat(0.0f, 360.0f);
        p->rotationY = randomFloat(0.0f, 360.0f);
        p->rotationZ = randomFloat(0.0f, 360.0f);
        p->velocity[kSpinX] = randomFloat(-18.0f, 18.0f);
        p->velocity[kSpinY] = randomFloat(-18.0f, 18.0f);
        p->velocity[kSpinZ] = randomFloat(-18.0f, 18.0f);
        p->velocity[kVelocityX] = randomFloat(-0.15f, 0.15f) * size;
        p->velocity[kVelocityY] = randomFloat(-0.15f, 0.15f) * size;
        p->velocity[kVelocityZ] = randomFloat(-0.15f, 0.15f) * size;
        p->alpha = 1.0f;
        if (!coloured)
            setGrey(p, 153.0f * randomFloat(0.85f, 1.0f));
        // Full alpha is held for the first tenth of a second; then updateParticle copies the rate
        // from slot 2 into the fade, which at life 1 takes 17 to 20 thirtieths of a second.
        setFreeValue(p, 1, 0.1f);  // seconds before fading
        setFreeValue(p, 2, -randomFloat(0.05f, 0.06f) / life);
        break;
    }
    default:
        break;
    }
    // Added, not assigned, so that the caller's velocity comes on top of the drift a type has
    // chosen for itself.
    p->velocity[kVelocityX] += vx;
    p->velocity[kVelocityY] += vy;
    p->velocity[kVelocityZ] += vz;
    return pair;
}

// Lowering pivotX pushes the quads outward along their line without touching their position. Both
// get the same amount, or they would no longer cross over the same stretch.
void SingleParticleEffects::lowerPairRegistration(const Pair& pair, float amount)
{
    for (Particle* p : {pair.first, pair.second})
        if (p != nullptr)
            p->pivotX -= amount;
}

// Type 12 always passes emit's type check, so first is set here. The velocity is 0 because a pair
// travels through the drift of its registration, not by moving its position.
SingleParticleEffects::Pair SingleParticleEffects::emitPair(int r, int g, int b, float size, float x, float y,
                                                            float z, int16_t variant, float alpha)
{
    const Pair pair = emit(12, r, g, b, size, x, y, z, 0.0f, 0.0f, 0.0f);
    setVariant(pair.first, variant);
    pair.first->alpha = alpha;
    return pair;
}

void SingleParticleEffects::emitParticles(int type, int count, int r, int g, int b, float size, float x, float y,
                                          float z, float spread, float vx, float vy, float vz, float alpha)
{
    // The streaks of one call lie in parallel, at one angle.
    const float streakAngle = (type == 22 && count > 0 && vz == 0.0f) ? randomStreakAngle() : vz;
    for (int i = 0; i < count; ++i) {
        const float s = randomFloat(0.8f, 1.2f) * size;
        if (type == 12) {
            const Pair pair = emitPair(r, g, b, s, x, y, z, kSteady, alpha);
            // Leaves a gap of half to one spread between the point and the start of each streak,
            // so that a bundle doesn't meet in one spot.
            lowerPairRegistration(pair, randomFloat(spread / 2.0f, spread));
            continue;
        }
        if (type == 22) {
            Particle* p = emitParticle(type, r, g, b, s, x, y, z, vx, vy, streakAngle);
            p->alpha = alpha;
            // The first streak stays in the middle and the others go alternately to either side: i
            // = 1, 2, 3, 4 gives +1, -1, +2, -2 times spread. pivotY is shifted and not the
            // position, so the rows lie across the common angle.
            if (i > 0)
                p->pivotY = static_cast<float>(i % 2 == 1 ? 1 : -1) * static_cast<float>((i - 1) / 2 + 1) * spread;
            continue;
        }
        const float px = x + randomFloat(-spread, spread);
        const float py = y + randomFloat(-spread, spread);
        const float pz = z + randomFloat(-spread, spread);
        Particle* p = emitParticle(type, r, g, b, s, px, py, pz, vx, vy, vz);
        if (p == nullptr)
            return;
        // Replaces the starting alpha of the type. One that fades in then begins at this value
        // instead of at 0.
        p->alpha = alpha;
    }
}

void SingleParticleEffects::emitParticleLine(int type, int r, int g, int b, float size, float fromX, float fromY,
                                             float fromZ, float toX, float toY, float toZ, float step,
                                             float startJitter, float jitter, float vx, float vy, float vz,
                                             float alpha)
{
    const Vec3 from{fromX, fromY, fromZ};
    Vec3 direction{toX - fromX, toY - fromY, toZ - fromZ};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (length > 0.0f)
        direction = Vec3{direction.x / length, direction.y / length, direction.z / length};
    else
        direction = Vec3{0.0f, 0.0f, 0.0f};
    // The direction comes from the end points, so the sign of step doesn't matter.
    const float advance = std::fabs(step);
    // Beyond what one system draws a line would only cost time; a zero (or
    // non-number) step would never get anywhere.
    const int limit = (advance > 0.0f) ? getMaxQuads() : 1;
    float d = randomFloat(0.0f, startJitter);
    int made = 0;
    // Tested at the end, so even a line of no length gets one particle. Without jitter a length of
    // 10 and a step of 3 gives particles at 0, 3, 6 and 9. A jitter larger than the step can move
    // d backward, and then the count limit is what is sure to end the loop.
    do {
        const float px = from.x + direction.x * d + randomFloat(-jitter, jitter);
        const float py = from.y + direction.y * d + randomFloat(-jitter, jitter);
        const float pz = from.z + direction.z * d + randomFloat(-jitter, jitter);
        Particle* p = emitParticle(type, r, g, b, size, px, py, pz, vx, vy, vz);
        if (p == nullptr)
            return;
        p->alpha = alpha;
        ++made;
        d += advance + randomFloat(-startJitter, startJitter);
    } while (d < length && made < limit);
}

void SingleParticleEffects::emitBurst(int type, int count, int r, int g, int b, float size, float x, float y,
                                      float z, const float* low, const float* high, float spread, float alpha,
                                      bool accelerating)
{
    float lower[3] = {low[0], low[1], low[2]};
    float upper[3] = {high[0], high[1], high[2]};
    // Six zeros ask for the default range of 0.3 sizes either way on each axis. A burst that is
    // really meant to stand still therefore needs at least one bound other than 0.
    if (std::all_of(lower, lower + 3, [](float v) { return v == 0.0f; }) &&
        std::all_of(upper, upper + 3, [](float v) { return v == 0.0f; })) {
        std::fill(lower, lower + 3, -0.3f * size);
        std::fill(upper, upper + 3, 0.3f * size);
    }
    const int16_t variant = accelerating ? kSpeedsUp : kSlowsDown;
    for (int i = 0; i < count; ++i) {
        const float s = randomFloat(0.8f, 1.2f) * size;
        if (type == 12) {
            // A pair takes no velocity, so the range has no part in this branch; only the variant,
            // the size and the spread shape it.
            const Pair pair = emitPair(r, g, b, s, x, y, z, variant, alpha);
            if (accelerating)
                setFreeValue(pair.first, 1, freeValue(pair.first, 1) * randomFloat(0.0f, 1.0f));
            lowerPairRegistration(pair, randomFloat(0.0f, spread));
            continue;
        }
        const float px = x + randomFloat(-spread, spread);
        const float py = y + randomFloat(-spread, spread);
        const float pz = z + randomFloat(-spread, spread);
        Particle* p = emitParticle(type, r, g, b, s, px, py, pz, 0.0f, 0.0f, 0.0f);
        if (p == nullptr)
            return;
        setVariant(p, variant);
        p->alpha = alpha;
        // Slot 1 is where these types stop fading in and turn round. Left at 1, a burst asked for
        // at alpha 0.5 would climb to full first. Types 0 and 1 are left out because the slot
        // holds their red step.
        if (!accelerating && (type == 2 || type == 4 || type == 6 || type == 7 || type == 8))
            setFreeValue(p, 1, alpha);  // target alpha
        // An accelerating burst flies against the range it is given: bounds of 1 and 2 on an axis
        // add between -2 and -1, and the variant then raises that speed.
        const float sign = accelerating ? -1.0f : 1.0f;
        for (int axis = 0; axis < 3; ++axis)
            p->velocity[kVelocityX + axis] += sign * randomFloat(lower[axis], upper[axis]);
    }
}

void SingleParticleEffects::emitParticleBurst(int type, int count, int r, int g, int b, float size, float x, float y,
                                              float z, float vxMin, float vyMin, float vzMin, float vxMax,
                                              float vyMax, float vzMax, float spread, float alpha)
{
    // The order x, y, z matters, as emitBurst uses the index as the axis.
    const float low[3] = {vxMin, vyMin, vzMin};
    const float high[3] = {vxMax, vyMax, vzMax};
    emitBurst(type, count, r, g, b, size, x, y, z, low, high, spread, alpha, false);
}

void SingleParticleEffects::emitAcceleratingBurst(int type, int count, int r, int g, int b, float size, float x,
                                                  float y, float z, float vxMin, float vyMin, float vzMin,
                                                  float vxMax, float vyMax, float vzMax, float spread, float alpha)
{
    const float low[3] = {vxMin, vyMin, vzMin};
    const float high[3] = {vxMax, vyMax, vzMax};
    emitBurst(type, count, r, g, b, size, x, y, z, low, high, spread, alpha, true);
}

void SingleParticleEffects::emitRadial(int type, int count, int r, int g, int b, float size, float x, float y,
                                       float z, float speedMin, float speedMax, float radius, float alpha,
                                       bool inward)
{
    // Outward particles start fast and lose speed, inward ones start slowly and gain it; the minus
    // sign on speed below points the latter at the centre.
    const int16_t variant = inward ? kSpeedsUp : kSlowsDown;
    for (int i = 0; i < count; ++i) {
        if (type == 12) {
            const float s = randomFloat(0.8f, 1.2f) * size;
            const Pair pair = emitPair(r, g, b, s, x, y, z, variant, alpha);
            if (inward)
                setFreeValue(pair.first, 1, freeValue(pair.first, 1) * randomFloat(speedMin, speedMax));
            // For a pair the radius becomes a shift of the registration, since its direction was
            // already drawn inside emit.
            lowerPairRegistration(pair, radius);
            continue;
        }
        // A unit vector turned about y, x and z by random angles. The same vector gives both the
        // place on the sphere and the line of flight, so the particles move straight away from the
        // centre or toward it.
        Vec3 d{1.0f, 0.0f, 0.0f};
        fastRotateVec3Y(d, randomFloat(0.0f, 360.0f));
        fastRotateVec3X(d, randomFloat(0.0f, 360.0f));
        fastRotateVec2(d.x, d.y, randomFloat(0.0f, 360.0f));
        const float s = randomFloat(0.8f, 1.2f) * size;
        Particle* p = emitParticle(type, r, g, b, s, x + d.x * radius, y + d.y * radius, z + d.z * radius, 0.0f,
                                   0.0f, 0.0f);
        if (p == nullptr)
            return;
        setVariant(p, variant);
        p->alpha = alpha;
        const float speed = randomFloat(speedMin, speedMax) * (inward ? -1.0f : 1.0f);
        // Assigned and not added, unlike in emitBurst: the drift a type chose for itself would
        // bend the path off the radius.
        p->velocity[kVelocityX] = d.x * speed;
        p->velocity[kVelocityY] = d.y * speed;
        p->velocity[kVelocityZ] = d.z * speed;
    }
}

void SingleParticleEffects::emitParticlesOutward(int type, int count, int r, int g, int b, float size, float x,
                                                 float y, float z, float speedMin, float speedMax, float radius,
                                                 float alpha)
{
    emitRadial(type, count, r, g, b, size, x, y, z, speedMin, speedMax, radius, alpha, false);
}

void SingleParticleEffects::emitParticlesInward(int type, int count, int r, int g, int b, float size, float x,
                                                float y, float z, float speedMin, float speedMax, float radius,
                                                float alpha)
{
    emitRadial(type, count, r, g, b, size, x, y, z, speedMin, speedMax, radius, alpha, true);
}

void SingleParticleEffects::emitParticleRing(int type, int count, int r, int g, int b, float size, float x, float y,
                                             float z, float speed, float alpha)
{
    // Also keeps count from being 0 in the division below.
    if (count <= 0)
        return;
    // Any negative speed selects the default of half a size; 0 is a real value and gives a ring
    // that doesn't move.
    if (speed < 0.0f)
        speed = 0.5f * size;
    Vec3 d{0.0f, 0.0f, -1.0f};
    // The direction is turned on by the same angle each time, starting from -z: with a count of 8
    // by 45 degrees. It stays in the horizontal plane, so only the separate vertical speed lifts
    // the ring.
    const float turn = 360.0f / static_cast<float>(count);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            fastRotateVec3Y(d, turn);
        const float s = randomFloat(0.8f, 1.2f) * size;
        const float out = size * randomFloat(0.9f, 1.1f);
        Particle* p = emitParticle(type, r, g, b, s, x + d.x * out, y + d.y * out, z + d.z * out, 0.0f, 0.0f, 0.0f);
        if (p == nullptr)
            return;
        setVariant(p, kSlowsDown);
        p->alpha = alpha;
        const float outward = speed * randomFloat(0.9f, 1.1f);
        p->velocity[kVelocityX] = d.x * outward;
        p->velocity[kVelocityZ] = d.z * outward;
        p->velocity[kVelocityY] = speed * 0.4f * randomFloat(0.9f, 1.1f);
    }
}

void SingleParticleEffects::updateParticle(Particle* p, int32_t index)
{
    // The base update comes first; what follows adjusts the rates by type, then applies the speed
    // variant, and last decides whether the particle is dead.
    Effect::updateParticle(p, index);
    const float k = frameScale;
    const float life = this->life();
    const int type = p->type;
    switch (type) {
    case 0:
    case 1:
        stepChannel(p->red, freeValue(p, 1), k);
        stepChannel(p->green, freeValue(p, 2), k);
        stepChannel(p->blue, freeValue(p, 3), k);
        // Testing for a rate of 0 or more makes the turn happen once. Without it a new random fade
        // could be drawn while alpha is still at 1.
        if (type == 1 && p->velocity[kFade] >= 0.0f && p->alpha >= 1.0f)
            p->velocity[kFade] = -randomFloat(0.025f, 0.035f) / life;
        break;
    case 2:
    case 4:
    case 6:
    case 7:
    case 8: {
        if (type == 6 || type == 7)
            multiplyScaleRates(p, powK(0.8f));
        const float target = freeValue(p, 1);
        // Scaling by the target makes the fade-out take equally long for faint and bright
        // particles: at life 1 it is 29 to 40 thirtieths of a second for a target of 0.5 as for
        // one of 1.
        if (p->velocity[kFade] >= 0.0f && p->alpha >= target)
            p->velocity[kFade] = -randomFloat(0.025f, 0.035f) * target / life;
        break;
    }
    case 3:
    case 17:
    case 18: {
        // While slot 2 counts down, the break skips all changes to the scale, so the size set at
        // the end of growth stays as it is.
        const float hold = freeValue(p, 2);
        if (hold > 0.0f) {
            setFreeValue(p, 2, hold - frameSeconds);
            break;
        }
        // Kept from before the changes below, so that the end of growth shows as a step from above
        // 0 to 0 or less. At life 1 and frameScale 1, type 3 runs 2, 0.72, 0.208, 0.003, -0.079
        // and turns on its fourth update; type 17 goes from 0.625 down by 0.12 and turns on its
        // sixth.
        const float x = p->velocity[kScaleRateX];
        if (type == 3) {
            if (p->age < 0.2f)
                setScaleRates(p, x - (0.2f / life) * k);
            multiplyScaleRates(p, powK(0.4f));
            // A pop still growing after its 0.2 s (a long lifeScale) would
            // settle at its size and never fade: it fades from then on.
            if (p->velocity[kScaleRateX] < 0.0f || p->age >= 0.2f)
                p->velocity[kFade] = -0.05f;
        } else {
            setScaleRates(p, x - (0.12f / life) * k);
        }
        // Can only be true once, since after a hold x is 0 and from then on negative. With a hold
        // of 0, as for type 3, the negative rate stays and shrinking begins at once.
        if (x > 0.0f && p->velocity[kScaleRateX] <= 0.0f) {
            setFreeValue(p, 2, freeValue(p, 1));
            if (freeValue(p, 2) > 0.0f)
                setScaleRates(p, 0.0f);  // holds its size for that long
        }
        break;
    }
    case 9:
        // The turn comes when the fade-in is complete. At frameScale 1 the shrink rate, damped by
        // 0.9 on each update, adds up to 1.35 at most.
        if (p->alpha >= 1.0f && p->velocity[kFade] > 0.0f) {
            setScaleRates(p, -0.15f);
            p->velocity[kFade] = -0.018f / life;
        }
        p->velocity[kVelocityY] -= k * freeValue(p, 1);
        multiplyScaleRates(p, powK(0.9f));
        break;
    case 10:
    case 11:
        // kSlowsDown brakes by 0.9 at the end of this method, so the type's own 0.95 is left out
        // to avoid braking twice. With kSpeedsUp both apply, and 0.95 * 1.05 leaves the speed
        // almost constant.
        if (variantOf(p) != kSlowsDown)
            multiplyVelocity(p, powK(0.95f));
        break;
    case 12: {
        // drift is negative from emission. Adding it slides the streak outward and slows by 0.95;
        // subtracting it for kSpeedsUp draws the streak back toward its position, faster by 1.05
        // per thirtieth of a second.
        const float drift = freeValue(p, 1);
        if (variantOf(p) == kSpeedsUp) {
            p->pivotX -= k * drift;
            setFreeValue(p, 1, drift * powK(1.05f));
        } else {
            p->pivotX += k * drift;
            setFreeValue(p, 1, drift * powK(0.95f));
        }
        break;
    }
    case 13:
        if (p->velocity[kFade] >= 0.0f && p->age >= freeValue(p, 1))
            p->velocity[kFade] = -0.075f / life;
        break;
    case 14:
    case 15:
    case 16:
    case 19:
        // The fade is a rate per thirtieth of a second like every other:
        // the particle system applies the frame scale to it.
        if (p->velocity[kFade] >= 0.0f && p->age >= freeValue(p, 1)) {
            // At life 1 this takes alpha from 1 to 0 in 17 thirtieths of a second. The scale rate
            // is only ever multiplied by positive factors and never turns negative, so alpha is
            // what ends these types.
            p->velocity[kFade] = -0.06f / life;
            multiplyScaleRates(p, powK(0.8f));
        }
        multiplyScaleRates(p, powK(0.8f));
        break;
    case 20: {
        const float f = std::pow(freeValue(p, 3), k);
        multiplyScaleRates(p, f);
        multiplyVelocity(p, f);
        // A rate of 0 still enters this block, which lets alpha rest at its target until the age
        // test sends it down. That test comes second so that it wins when both hold in the same
        // update.
        if (p->velocity[kFade] >= 0.0f) {
            if (p->alpha >= freeValue(p, 1))
                p->velocity[kFade] = 0.0f;
            if (p->age >= freeValue(p, 2))
                p->velocity[kFade] = -0.05f / life;
        }
        break;
    }
    case 21:
    case 28:
        multiplyScaleRates(p, std::pow(freeValue(p, 3), k));
        if (p->velocity[kFade] >= 0.0f && p->alpha >= freeValue(p, 1))
            p->velocity[kFade] = 0.0f;
        // Has to follow the alpha test, which could otherwise set the rate back to 0 when both
        // hold in one update. Type 28 goes four times as fast as type 21.
        if (p->age >= freeValue(p, 2))
            p->velocity[kFade] = (type == 28 ? -0.04f : -0.01f) / life;
        break;
    case 22: {
        const float stretch = freeValue(p, 1);
        // With an unchanged life this is 3 widths per second. pivotX starts at one width, so it
        // passes 0 after a third of a second and the streak sweeps across its position.
        p->pivotX += stretch * (p->width * frameSeconds * -3.0f / life);
        // At life 1 the growth of 0.1 loses 0.01 per thirtieth of a second and is used up after 10
        // of them, shortly after the fade starts at 0.3 seconds; from then on the streak shortens
        // at a growing pace.
        p->velocity[kScaleRateX] += k * (-0.01f / life) * stretch;
        if (stretch > 0.0f && p->age >= 0.3f / stretch) {
            p->velocity[kFade] = stretch * (-0.2f / life);
            if (p->velocity[kScaleRateX] < 0.0f)
                p->velocity[kScaleRateX] *= powK(1.1f) * stretch;
        }
        break;
    }
    case 23:
    case 25: {
        // The rate itself falls by a constant, so shrinking speeds up: -0.01, -0.02, -0.03 and so
        // on at frameScale 1. From a rate of 0 and a scale of 1 that takes 14 updates. The
        // vertical speed falls in the same way, so a rising type 23 slows and then sinks.
        const float shrink = p->velocity[kScaleRateX] - freeValue(p, 2);
        p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = shrink;
        const float damping = freeValue(p, 3);
        p->velocity[kVelocityX] *= damping;
        p->velocity[kVelocityY] = (p->velocity[kVelocityY] - freeValue(p, 1)) * damping;
        p->velocity[kVelocityZ] *= damping;
        break;
    }
    case 24: {
        const float t = p->age;
        const float lifetime = freeValue(p, 1);
        const float rise = freeValue(p, 2);
        const float fall = freeValue(p, 3);
        // A trapezoid with its top at 0.2: at 0.05 seconds alpha is 0.1, from 0.1 to 0.3 seconds
        // it is 0.2, and at 0.55 seconds it is back at 0.1.
        if (t >= fall)
            p->alpha = (lifetime - t) / (lifetime - fall) * 0.2f;
        else if (t <= rise)
            p->alpha = t / rise * 0.2f;
        else
            p->alpha = 0.2f;
        if (t > lifetime)
            p->dead = 1;
        break;
    }
    case 26:
    case 27:
        // Until then the fade keeps the value it had at emission.
        if (p->age >= freeValue(p, 1))
            p->velocity[kFade] = freeValue(p, 2);
        break;
    default:
        break;
    }
    const int16_t variant = variantOf(p);
    if (variant == kSpeedsUp)
        multiplyVelocity(p, powK(1.05f));
    else if (variant == kSlowsDown)
        multiplyVelocity(p, powK((type == 26 || type == 27) ? 0.92f : 0.9f));
    // Ends whatever has faded out or shrunk away, for all types alike. Types that fade in start at
    // alpha 0, so their first fade step has to be applied before this test or they would be dead
    // at once.
    if (p->alpha <= 0.0f || p->scaleX <= 0.0f)
        p->dead = 1;
}
