/*
 * Draws a jagged bolt out of short-lived particles. buildBolt works out the two end points,
 * buildSegment splits the line between them again and again, and the last level places quads and
 * glows that shrink and fade in updateParticle. update drives what comes after the first bolt: it
 * restores the same particles for a flash, or calls strike to replace them with a new bolt at
 * random. The effect finishes when no particles are left, unless keepAlive or random strikes hold
 * it, or when a target it depends on is gone.
 */
#include "game/effects/LightningEffect.h"

#include <algorithm>

#include "game/effects/ShotGeometry.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/math/Rotation.h"
#include "velmar/engine/scene/DisplayObject.h"

namespace {

constexpr const char kFromTarget[] = "fromTarget";
constexpr const char kToTarget[] = "toTarget";

// Velocity slots of a particle record.
constexpr int kFade = 2;
constexpr int kScaleRateX = 9;
constexpr int kScaleRateY = 10;

bool samePoint(const Vec3& a, const Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Gives null both for a missing link and for a linked object of another type, so buildBolt treats
// the two alike.
DisplayObject* linkedDisplayObject(const Object* owner, const char* name)
{
    return dynamic_cast<DisplayObject*>(owner->getLinkedObject(name));
}

}  // namespace

LightningEffect::LightningEffect(float sizeFactorValue) : Effect(sizeFactorValue, 1.0f)
{
    className = "LightningEffect";
    LightningEffect::setup();
}

LightningEffect::LightningEffect(float fromX, float fromY, float fromZ, float toX, float toY, float toZ,
                                 float sizeFactorValue)
    : LightningEffect(sizeFactorValue)
{
    // Has to come after the delegated constructor, whose setup call zeroes both points.
    fromPoint = Vec3{fromX, fromY, fromZ};
    toPoint = Vec3{toX, toY, toZ};
}

void LightningEffect::setup()
{
    setTexture("lightningParticles.pvr", 32.0f, 32.0f);
    setFrameLayout(4, 2, 2);
    setUnlit(true);
    fromPoint = toPoint = Vec3{};
    hasFromTarget = hasToTarget = false;
    finishWhenTargetLost = true;
    keepAlive = false;
    verticalBias = 0;
    // Only the width follows sizeFactor here: a factor of 2 gives a width of 20, while
    // displacement stays 6.
    boltWidth = 10.0f * sizeFactor;
    recursionDepth = 5;
    displacement = 6.0f;
    randomStrikes = false;
    strikeRadius = 0.0f;
    strikeDuration = 0.0f;
    strikeRate = 1.0f;
    shrinkRate = -0.05f;
    flashDelays.clear();
    flashTimer = 0.0f;
    setColor1(255, 255, 0, 0.9f);
    setColor2(255, 255, 255, 0.9f);
    motionMode = 2;
}

// ---- targets and settings -------------------------------------------------------------------

void LightningEffect::setFromTarget(DisplayObject* object)
{
    // The flag outlasts the link, which lets buildBolt tell a target that has gone from one that
    // was not set.
    hasFromTarget = true;
    setLinkedObject(kFromTarget, object);
}

void LightningEffect::setToTarget(DisplayObject* object)
{
    hasToTarget = true;
    setLinkedObject(kToTarget, object);
}

DisplayObject* LightningEffect::getFromTarget() const
{
    return linkedDisplayObject(this, kFromTarget);
}

DisplayObject* LightningEffect::getToTarget() const
{
    return linkedDisplayObject(this, kToTarget);
}

void LightningEffect::addFlashes(int32_t n)
{
    for (int32_t i = 1; i < n; ++i)
        flashDelays.push_back(randomFloat(0.15f, 0.35f));
}

void LightningEffect::setRandomStrikes(int32_t depth, float size, float rate)
{
    randomStrikes = true;
    recursionDepth = depth;
    displacement = size;
    strikeRadius = size;
    strikeRate = rate;
}

// ---- the bolt --------------------------------------------------------------------------------

void LightningEffect::buildBolt()
{
    Vec3 a = fromPoint;
    Vec3 b = toPoint;
    DisplayObject* from = getFromTarget();
    DisplayObject* to = getToTarget();
    if (finishWhenTargetLost && ((from == nullptr && hasFromTarget) || (to == nullptr && hasToTarget))) {
        finish();
        return;
    }
    if (from != nullptr)
        a = from->localToGlobal(a);
    if (to != nullptr)
        b = to->localToGlobal(b);
    // A random strike shrinks away in 0.1 s: the rate is per thirtieth of a
    // second, so it holds at any frame rate.
    shrinkRate = randomStrikes ? -(1.0f / 30.0f) / 0.1f : -randomFloat(0.04f, 0.06f);
    // shrinkRate must be chosen before this call, because addParticle copies it into the new
    // particles.
    buildSegment(0, a, b, displacement);
}

void LightningEffect::buildSegment(int32_t depth, const Vec3& p, const Vec3& q, float d)
{
    // A span without length has no direction to lay quads along.
    if (samePoint(p, q))
        return;
    // The offset halves with each level, so the bolt gets finer kinks and not wider ones. With a
    // displacement of 6 the first midpoint moves by up to 3 on each axis and the next two by up to
    // 1.5. Depth 5 ends in 32 segments.
    if (depth < std::min(recursionDepth, kMaxRecursionDepth)) {
        const float half = d * 0.5f;
        const float lo = verticalBias == 1 ? 0.0f : -half;
        const float hi = verticalBias == 2 ? 0.0f : half;
        const float mx = randomFloat(-half, half);
        const float my = randomFloat(lo, hi);
        const float mz = randomFloat(-half, half);
        const Vec3 m{(p.x + q.x) * 0.5f + mx, (p.y + q.y) * 0.5f + my, (p.z + q.z) * 0.5f + mz};
        buildSegment(depth + 1, p, m, half);
        buildSegment(depth + 1, m, q, half);
        return;
    }
    const ShotGeometry line = ShotGeometry::between(p, q);
    float w = boltWidth;
    // One segment takes 12 particles: two core glows, two crossed pairs and six halo glows, so 32
    // segments make 384. For a width of 10 the core glow is 8.5, the halo segment 7.5 and the
    // first halo glow 5.78.
    float g = 0.85f * w;
    // The core in colour 1: the joint glow at the far end and the segment.
    addGlow(q, g, color1);
    addGlow(q, g, color1);
    addSegmentPair(p, line, w, color1);
    // The halo in colour 2: a thinner segment and glows fading out at both ends.
    w *= 0.75f;
    g *= 0.68f;
    addSegmentPair(p, line, w, color2);
    for (int i = 0; i < 3; ++i) {
        addGlow(p, g, color2);
        addGlow(q, g, color2);
        g *= 0.9f;
    }
}

void LightningEffect::addSegmentPair(const Vec3& from, const ShotGeometry& line, float height,
                                     const EffectColor& color)
{
    Particle* a = addParticle(kSegmentParticle);
    Particle* b = addParticle(kSegmentParticle);
    line.spanCrossedPair(a, b, line.length);
    for (Particle* s : {a, b}) {
        s->x = from.x;
        s->y = from.y;
        s->z = from.z;
        s->height = height;
        setParticleColor(s, color.red, color.green, color.blue);
    }
}

Particle* LightningEffect::addGlow(const Vec3& at, float size, const EffectColor& color)
{
    Particle* p = addParticle(kGlowParticle);
    p->x = at.x;
    p->y = at.y;
    p->z = at.z;
    p->width = p->height = size;
    setParticleColor(p, color.red, color.green, color.blue);
    return p;
}

Particle* LightningEffect::addParticle(int16_t type)
{
    Particle* p = Effect::addParticle(type);
    if (type == kGlowParticle) {
        p->frame = 1;
        p->width = p->height = boltWidth;
        p->billboardMode = 2;
        p->velocity[kScaleRateX] = p->velocity[kScaleRateY] = shrinkRate;
        setParticleColor(p, color1.red, color1.green, color1.blue);
    } else if (type == kSegmentParticle) {
        p->frame = 2;
        p->width = 100.0f;
        p->height = 40.0f;
        // A segment shrinks in height alone, so it gets thinner but still reaches the next joint.
        p->velocity[kScaleRateY] = shrinkRate;
        setParticleColor(p, color1.red, color1.green, color1.blue);
    }
    return p;
}

// ---- frames ------------------------------------------------------------------------------------

void LightningEffect::updateParticle(Particle* p, int32_t index)
{
    Effect::updateParticle(p, index);
    // At twice the shrink rate, an alpha of 1 runs out together with the remaining half of the
    // scale: a rate of -0.05 gives a fade of -0.1, and both need 10 steps.
    if ((p->type == kSegmentParticle || p->type == kGlowParticle) && p->scaleY <= 0.5f)
        p->velocity[kFade] = 2.0f * p->velocity[kScaleRateY];
    // Nothing dies while the bolt has flashes to come.
    if (p->dead != 0 || !flashDelays.empty())
        return;
    if ((p->velocity[kFade] < 0.0f && p->alpha <= 0.0f) || p->scaleY <= 0.0f)
        p->dead = 1;
}

void LightningEffect::update(Event* event)
{
    if (!isActive())
        return;
    // Asking for emitting or fadingOut keeps an effect that has not started, and is empty for that
    // reason, from finishing.
    if (!keepAlive && (emitting || fadingOut) && getParticleCount() == 0 && !randomStrikes) {
        finish();
        return;
    }
    if (!flashDelays.empty()) {
        if (flashDelays.back() < flashTimer) {
            // Subtracting the delay instead of zeroing the timer carries the overshoot into the
            // next wait: 0.21 against a delay of 0.2 leaves 0.01.
            flashTimer -= flashDelays.back();
            flashDelays.pop_back();
            for (Particle* p = getFirstParticle(); p != nullptr; p = p->next) {
                p->alpha = 1.0f;
                p->scaleX = 1.0f;
                p->scaleY = 1.0f;
            }
        }
        flashTimer += frameSeconds;
    }
    Effect::update(event);
    if (finished)
        return;
    if (randomStrikes) {
        const float t = strikeDuration;
        const float p = strikeRate * frameScale;
        bool strikes = false;
        // Timed strikes thin out over their last 0.6 s. The factor t + 0.4 is 1 at 0.6 s, so the
        // change is smooth, and falls towards 0.4: with p = 0.5 and t = 0.1 the chance is 0.25.
        // Without a time limit, a failed draw gets a second one at 0.4 * p.
        if (t <= 0.0f || t >= 0.6f) {
            strikes = randomChance(p);
            if (!strikes && t <= 0.0f)
                strikes = randomChance((t + 0.4f) * p);
        } else {
            strikes = randomChance((t + 0.4f) * p);
        }
        if (strikes)
            strike();
        // A duration of 0 from the start skips this countdown, so those strikes go on until
        // fadeOut.
        if (strikeDuration > 0.0f) {
            strikeDuration -= frameSeconds;
            if (strikeDuration <= 0.0f)
                randomStrikes = false;
        }
    }
}

void LightningEffect::strike()
{
    removeAllParticles();
    if (strikeRadius > 0.0f) {
        // The ends are opposite points around the origin, since turning keeps the length: a radius
        // of 50 puts each 40 to 50 away and the bolt is 80 to 100 long before displacement. With a
        // radius of 0 the points stay as they were set.
        Vec3 v{0.0f, strikeRadius * randomFloat(0.8f, 1.0f), 0.0f};
        fastRotateVec3X(v, randomFloat(0.0f, 360.0f));
        fastRotateVec2(v.x, v.y, randomFloat(0.0f, 360.0f));
        fromPoint = v;
        toPoint = Vec3{-v.x, -v.y, -v.z};
    }
    buildBolt();
}

void LightningEffect::playSound()
{
    buildBolt();
}

void LightningEffect::fadeOut()
{
    Effect::fadeOut();
    if (strikeDuration > 0.0f)
        strikeDuration = 0.0f;
    // Besides stopping new strikes, this lets update finish the effect once the last bolt has
    // gone.
    randomStrikes = false;
}
