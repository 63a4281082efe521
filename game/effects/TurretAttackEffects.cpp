/*
 * Turns one turret shot into a burst of draw calls. createTurretAttackEffect works out the muzzle,
 * the unit direction and an impact point just short of the target, stores them in a TurretShot and
 * picks a recipe by the block's type id. The recipes keep no state and draw through the shot's
 * helpers, which forward to shared particle systems and do nothing when a system is null. The
 * freeze gun, orbital laser and vortex gun also start new effects in the terrain.
 */
#include "game/effects/TurretAttackEffects.h"

#include <algorithm>
#include <cmath>

#include "game/blocks/Block.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/EnergyExplosionEffect.h"
#include "game/effects/ShotGeometry.h"
#include "game/effects/ParticleRates.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/ShootingEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/effects/SnowExplosionEffect.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/effects/VoidExplosionEffect.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

using Rgb = EffectRgb;

// A marker outside the range 0 to 255, passed only to the single particle emitters. It must not go
// through onePixel, which multiplies the channels and sets them as a real colour.
constexpr Rgb kOwnColor{-1, -1, -1};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kMuzzle{255, 153, 0};
constexpr Rgb kGold{255, 204, 51};
constexpr Rgb kGunSmoke{221, 215, 196};
constexpr Rgb kDarkSmoke{60, 55, 49};
constexpr Rgb kMortarSmoke{51, 51, 51};
constexpr Rgb kCyan{109, 255, 240};
constexpr Rgb kPaleCyan{136, 255, 255};
constexpr Rgb kLaserGreen{102, 255, 0};
constexpr Rgb kLaserYellow{237, 255, 0};
constexpr float kImpactPullBack = 20.0f;
// An absolute height, not a distance above the muzzle or impact, so a beam to the sky is shorter
// from high ground.
constexpr float kSkyHeight = 8000.0f;

Vec3 randomOffset(float lowXZ, float highXZ, float lowY, float highY)
{
    return {randomFloat(lowXZ, highXZ), randomFloat(lowY, highY), randomFloat(lowXZ, highXZ)};
}

// One shot's geometry and the shared systems it draws into; a missing system
// skips its steps.
struct TurretShot {
    // The first five members are filled by position in createTurretAttackEffect, so their order
    // matters. The three systems after them fetch themselves when the shot is built. The weapon
    // may be null, and the recipes that read it use 0 instead.
    Terrain* terrain;
    GameWeapon* weapon;
    Vec3 o; // muzzle
    Vec3 d; // unit muzzle -> target
    Vec3 p; // impact point
    SingleParticleEffects* single = sharedSingleParticles();
    ShootingEffects* shooting = sharedShootingEffects();
    PixelExplosionEffect* pixel = sharedPixelExplosion();

    // Returns null when the system is missing, so callers must test the result before changing the
    // particle. Without a velocity argument it starts at rest.
    Particle* particle(int type, const Rgb& c, float size, const Vec3& at, const Vec3& velocity = {}) const
    {
        return single ? single->emitParticle(type, c.r, c.g, c.b, size, at.x, at.y, at.z, velocity.x, velocity.y,
                                             velocity.z)
                      : nullptr;
    }
    void glow(const Rgb& c, float size, const Vec3& at, float life, float rise, float fallStart) const
    {
        // emitParticle takes no timing, so life, rise and fall start are written afterwards as
        // free values 1 to 3.
        if (Particle* g = particle(24, c, size, at)) {
            setFreeValue(g, 1, life);
            setFreeValue(g, 2, rise);
            setFreeValue(g, 3, fallStart);
        }
    }
    void many(int type, int count, const Rgb& c, float size, const Vec3& at, float spread) const
    {
        if (single)
            single->emitParticles(type, count, c.r, c.g, c.b, size, at.x, at.y, at.z, spread, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    void line(int type, const Rgb& c, float size, const Vec3& from, const Vec3& to, float step, float startJitter,
              float jitter, const Vec3& velocity = {}) const
    {
        if (single)
            single->emitParticleLine(type, c.r, c.g, c.b, size, from.x, from.y, from.z, to.x, to.y, to.z, step,
                                     startJitter, jitter, velocity.x, velocity.y, velocity.z, 1.0f);
    }
    // One speed gives the bounds for all three axes, so a speed of 3 means -3 to 3 on each and no
    // preferred direction.
    void spray(int type, int count, const Rgb& c, float size, const Vec3& at, float speed, float spread) const
    {
        if (single)
            single->emitParticleBurst(type, count, c.r, c.g, c.b, size, at.x, at.y, at.z, -speed, -speed, -speed,
                                      speed, speed, speed, spread, 1.0f);
    }
    void muzzleBurst(float size) const
    {
        if (shooting)
            shooting->emitMuzzleBurst(kMuzzle.r, kMuzzle.g, kMuzzle.b, o.x, o.y, o.z, p.x, p.y, p.z, size);
    }
    // Takes its own end point because the machine guns scatter their hits around p.
    void tracer(const Vec3& to) const
    {
        if (shooting)
            shooting->emitTracer(o.x, o.y, o.z, to.x, to.y, to.z, 80.0f, 100.0f, 5.0f);
    }
    void beam(const Rgb& c, const Vec3& from, const Vec3& to, float height, float alpha, float life) const
    {
        if (shooting)
            shooting->emitBeam(c.r, c.g, c.b, from.x, from.y, from.z, to.x, to.y, to.z, height, alpha, life);
    }
    void fading(const Rgb& c, const Vec3& to, float height, float alpha, float duration) const
    {
        if (shooting)
            shooting->emitFadingBeam(c.r, c.g, c.b, o.x, o.y, o.z, to.x, to.y, to.z, height, alpha, duration);
    }
    void dashed(const Rgb& c, float thickness, float life) const
    {
        if (shooting)
            shooting->emitDashedLine(c.r, c.g, c.b, o.x, o.y, o.z, p.x, p.y, p.z, thickness, 1.0f, life);
    }
    void pixels(int count, const Rgb& c, const Vec3& at, float speed, float spread) const
    {
        if (pixel)
            pixel->burstAt(count, c.r, c.g, c.b, at.x, at.y, at.z, speed, spread, 3.0f);
    }
    // One pixel at a point with its velocity, coloured f x c.
    Particle* onePixel(const Rgb& c, float f, const Vec3& at, const Vec3& velocity) const
    {
        Particle* px = pixel ? pixel->addParticle(0) : nullptr;
        if (!px)
            return nullptr;
        px->x = at.x;
        px->y = at.y;
        px->z = at.z;
        px->velocity[particle_rate::kX] = velocity.x;
        px->velocity[particle_rate::kY] = velocity.y;
        px->velocity[particle_rate::kZ] = velocity.z;
        // The factor dims all channels alike, so the hue stays: kGold at 0.8 becomes 204, 163.2
        // and 40.8.
        setParticleColor(px, static_cast<float>(c.r) * f, static_cast<float>(c.g) * f, static_cast<float>(c.b) * f);
        return px;
    }
    // A gold spark out of the muzzle: alpha rand(a, 1), position jitter j.
    void spark(float alpha, float jitter, float speed) const
    {
        const float f = randomFloat(0.8f, 1.0f);
        const Vec3 at = add(o, randomOffset(-jitter, jitter, -jitter, jitter));
        // The speed is drawn from 0 upwards along the shot, so sparks of successive shots spread
        // out along the line instead of moving as one clump.
        if (Particle* s = onePixel(kGold, f, at, scaled(d, randomFloat(0.0f, speed))))
            s->alpha = randomFloat(alpha, 1.0f);
    }
    // The terrain is not tested here. Callers test it before they create the effect, and set the
    // effect's options first, because this call starts it.
    template <class E>
    E* place(E* effect, const Vec3& at) const
    {
        return startEffectIn(terrain, effect, at.x, at.y, at.z);
    }
};

void machineGun(const TurretShot& s)
{
    // The chance grows with the frame time, so a gun drawn once per frame gives about ten puffs a
    // second at any frame rate; at 60 frames it is about 0.17 per call. The puff starts 15 units
    // behind the muzzle and 5 lower.
    if (randomChance(frameSeconds / 0.1f))
        s.particle(4, kGunSmoke, 35.0f, add(s.o, Vec3{-s.d.x * 15.0f, -s.d.y * 15.0f - 5.0f, -s.d.z * 15.0f}),
                   scaled(s.d, randomFloat(0.5f, 1.2f)));
    s.muzzleBurst(45.0f);
    // One scattered hit serves both the tracer and the pixels, so the line ends where the sparks
    // appear. The height range leans upwards, from -2 to 10, so few hits sink below the impact
    // point.
    const Vec3 hit = add(s.p, randomOffset(-10.0f, 10.0f, -2.0f, 10.0f));
    s.tracer(hit);
    s.pixels(1, kGold, hit, 0.4f, 2.0f);
    s.spark(0.8f, 2.0f, 18.0f);
}

// Unlike the lighter gun this puffs smoke on each call, and adds a faint fading beam and a spray
// at the same scattered hit.
void heavyMachineGun(const TurretShot& s)
{
    s.particle(4, kGunSmoke, 40.0f, s.o, scaled(s.d, randomFloat(0.5f, 1.5f)));
    s.muzzleBurst(45.0f);
    const Vec3 hit = add(s.p, randomOffset(-8.0f, 8.0f, -2.0f, 8.0f));
    s.tracer(hit);
    s.fading(kGold, hit, 12.0f, randomFloat(0.05f, 0.15f), 0.3f);
    s.spray(0, 4, kOwnColor, 14.0f, hit, 1.0f, 5.0f);
    s.pixels(5, kGold, hit, 0.4f, 2.0f);
    s.spark(0.8f, 6.0f, 18.0f);
}

void howitzer(const TurretShot& s)
{
    s.muzzleBurst(55.0f);
    s.particle(4, Rgb{255, 170, 0}, 30.0f, s.o);
    s.many(2, 10, kDarkSmoke, 35.0f, s.o, 25.0f);
    // A puff about every 12 units joins muzzle and impact, so a shot of 600 units leaves some 50
    // of them.
    s.line(4, kDarkSmoke, 20.0f, s.o, s.p, 12.0f, 0.0f, 4.0f);
    s.pixels(8, kGold, s.o, 0.3f, 10.0f);
    if (s.terrain)
        s.terrain->createDustEffectAt(s.p, true, false, 0.75f);
    s.spray(11, 3, Rgb{255, 136, 0}, 8.0f, s.p, 0.5f, 20.0f);
    s.spray(0, 10, kOwnColor, 36.0f, s.p, 3.0f, 20.0f);
    s.pixels(15, kGold, s.p, 0.6f, 10.0f);
}

// Each green part is followed by a smaller yellow one at the same place, 40 then 30 for the
// flashes and 25 then 18 for the beams, which makes a bright core with a green rim.
void laser(const TurretShot& s)
{
    s.particle(19, kLaserGreen, 40.0f, s.o);
    s.particle(19, kLaserYellow, 30.0f, s.o);
    s.beam(kLaserGreen, s.o, s.p, 25.0f, 0.8f, 0.0f);
    s.beam(kLaserYellow, s.o, s.p, 18.0f, 0.8f, 0.0f);
    s.particle(19, kLaserGreen, 40.0f, s.p);
    s.particle(19, kLaserYellow, 30.0f, s.p);
    s.pixels(1, Rgb{136, 255, 0}, s.p, 0.3f, 5.0f);
    s.glow(Rgb{153, 255, 0}, 130.0f, s.o, 0.3f, 0.1f, 0.1f);
    s.glow(Rgb{153, 255, 0}, 130.0f, s.p, 0.3f, 0.1f, 0.1f);
}

// Three flashes share one point, from the largest in cyan to the smallest in white, so the centre
// looks hottest.
void plasmaGlowAt(const TurretShot& s, const Vec3& at)
{
    s.particle(16, kCyan, 48.0f, at);
    s.particle(16, kPaleCyan, 40.0f, at);
    s.particle(16, kWhite, 32.0f, at);
}

// Streaks along the shot, alternating between the impact and the muzzle,
// with a little smoke on the first eight.
void plasmaStreaks(const TurretShot& s)
{
    // Even passes go to the impact and odd ones to the muzzle, giving 13 and 12 streaks. The eight
    // smoke passes split evenly, four to each end.
    for (int i = 0; i < 25; ++i) {
        const Vec3& end = i % 2 == 0 ? s.p : s.o;
        const Vec3 at = add(end, scaled(s.d, randomFloat(-8.0f, 20.0f)));
        const Vec3 velocity = scaled(s.d, randomFloat(6.0f, 20.0f));
        const float alpha = randomFloat(0.6f, 1.0f);
        const Vec3 jitter = randomOffset(-6.0f, 6.0f, -6.0f, 6.0f);
        if (Particle* px = s.onePixel(Rgb{136, 255, 253}, randomFloat(0.9f, 1.0f), add(at, jitter), velocity))
            px->alpha = alpha;
        if (i > 7)
            continue;
        const float size = 20.0f * randomFloat(0.8f, 1.2f);
        // The smoke is emitted at rest and gets its velocity afterwards, at 1 to 2 along the shot
        // against 6 to 20 for the streaks, so it lags behind them.
        if (Particle* smoke = s.particle(4, Rgb{221, 255, 255}, size, add(end, scaled(s.d, randomFloat(0.0f, 4.0f))))) {
            const Vec3 v = scaled(s.d, randomFloat(1.0f, 2.0f));
            smoke->velocity[particle_rate::kX] = v.x;
            smoke->velocity[particle_rate::kY] = v.y;
            smoke->velocity[particle_rate::kZ] = v.z;
            smoke->alpha = randomFloat(0.8f, 1.0f);
        }
    }
}

void plasma(const TurretShot& s)
{
    s.fading(kCyan, s.p, 30.0f, 0.1f, 1.0f);
    plasmaGlowAt(s, s.o);
    s.pixels(16, kPaleCyan, s.o, 0.3f, 2.0f);
    plasmaGlowAt(s, s.p);
    s.pixels(12, kPaleCyan, s.p, 0.4f, 2.0f);
    plasmaStreaks(s);
    s.glow(Rgb{204, 255, 255}, 130.0f, s.o, 0.6f, 0.1f, 0.3f);
    // The impact glow is larger than the muzzle's, 160 against 130, with the same timing.
    s.glow(Rgb{204, 255, 255}, 160.0f, s.p, 0.6f, 0.1f, 0.3f);
}

// The mortar, M.I.R.V. and nuke launches share their smoke.
void launchSmoke(const TurretShot& s, int flashType, float flashSize, float pixelSpeed)
{
    // Everything here is drawn at the muzzle and nothing at the impact point. The flash type and
    // size are arguments because block type 67 uses a different, larger flash than 62 and 63.
    s.many(2, 4, kMortarSmoke, 50.0f, s.o, 20.0f);
    s.many(2, 10, kMortarSmoke, 25.0f, s.o, 35.0f);
    s.many(flashType, 5, kOwnColor, flashSize, s.o, 10.0f);
    s.pixels(15, kGold, s.o, pixelSpeed, 10.0f);
}

void freezeGun(const TurretShot& s)
{
    // The area of effect scales the impact: 200 gives a base size of 1 before the random factor.
    // Without a weapon the sizes come out as 0.
    const float aoe = s.weapon ? s.weapon->aoe : 0.0f;
    s.particle(16, kWhite, 80.0f, s.o);
    s.many(4, 4, kWhite, 40.0f, s.o, 20.0f);
    s.dashed(kWhite, 16.0f, 0.4f);
    s.line(4, kOwnColor, 40.0f, s.o, s.p, 30.0f, 0.0f, 5.0f);
    s.line(13, kOwnColor, 8.0f, s.o, s.p, 20.0f, 0.0f, 10.0f);
    if (s.terrain) {
        auto* snow = new SnowExplosionEffect(aoe / 200.0f * randomFloat(1.0f, 1.2f));
        snow->showPuffs = false;
        s.place(snow, s.p);
        auto* sparks = new SparkExplosionEffect(aoe / 200.0f * randomFloat(0.7f, 0.9f));
        sparks->setColor1(255, 255, 255, 0.9f);
        sparks->showRings = false;
        sparks->showSmoke = false;
        // With rings, smoke and sparks all turned off, only the remaining parts of this effect are
        // left to show.
        sparks->sparkCount = 0;
        // The impact point is already 20 units short of the target, so this effect starts 40 units
        // short.
        s.place(sparks, add(s.p, scaled(s.d, -kImpactPullBack)));
    }
    s.pixels(10, kCyan, s.p, aoe / 200.0f * randomFloat(1.0f, 1.2f), aoe * 0.1f);
}

void flamer(const TurretShot& s)
{
    // One brightness is shared by the beam and the loose pixel, so they match within a call. At
    // 0.8 the beam's second colour is 183, 91, 0.
    const float f = randomFloat(0.8f, 1.0f);
    const float range = s.weapon ? s.weapon->range : 0.0f;
    if (s.shooting)
        s.shooting->emitSparkBeam(246, 251, 149, static_cast<int32_t>(229.0f * f), static_cast<int32_t>(114.0f * f),
                                  0, s.o.x, s.o.y, s.o.z, s.p.x, s.p.y, s.p.z, range * 0.8f, 60.0f);
    if (randomChance(0.25f))
        if (Particle* smoke = s.particle(7, kGunSmoke, randomFloat(20.0f, 30.0f), s.o)) {
            const Vec3 v = scaled(s.d, randomFloat(0.0f, 10.0f));
            smoke->velocity[particle_rate::kX] = v.x;
            smoke->velocity[particle_rate::kY] = v.y;
            smoke->velocity[particle_rate::kZ] = v.z;
        }
    Vec3 v = scaled(s.d, randomFloat(0.0f, 40.0f));
    // Each axis is scaled on its own, which bends the direction a little as well as changing the
    // speed, so the flame widens. An axis at 0 stays at 0.
    v = Vec3{v.x * randomFloat(0.75f, 1.25f), v.y * randomFloat(0.75f, 1.25f), v.z * randomFloat(0.75f, 1.25f)};
    s.onePixel(kGold, f, add(s.o, randomOffset(-4.0f, 4.0f, -4.0f, 4.0f)), v);
}

void orbitalLaser(const TurretShot& s, int32_t strike)
{
    // Level 0 or below is the launch: a beam from the muzzle to the sky with rising pixels. It
    // returns before anything is drawn at the impact.
    if (strike <= 0) {
        s.beam(kCyan, s.o, Vec3{s.o.x, kSkyHeight, s.o.z}, 30.0f, 0.4f, 2.0f);
        for (int i = 0; i < 10; ++i) {
            const float f = randomFloat(0.9f, 1.0f);
            const Vec3 v{0.0f, randomFloat(0.0f, 100.0f), 0.0f};
            s.onePixel(kCyan, f, add(s.o, randomOffset(-10.0f, 10.0f, -6.0f, 30.0f)), v);
        }
        s.glow(Rgb{153, 255, 255}, 130.0f, add(s.o, Vec3{0.0f, 30.0f, 0.0f}), 0.6f, 0.1f, 0.3f);
        return;
    }
    const Vec3 sky{s.p.x, kSkyHeight, s.p.z};
    s.beam(kCyan, s.p, sky, 60.0f, 1.0f, 0.4f);
    // The column thickens with the strike: 1 has the 60 wide beam and the white core, 2 and 3 add
    // one of 80, and 4 and above add one of 100. The falling line joins in from strike 3.
    if (strike >= 2)
        s.beam(kCyan, s.p, sky, 80.0f, 1.0f, 0.4f);
    if (strike >= 4)
        s.beam(kCyan, s.p, sky, 100.0f, 1.0f, 0.4f);
    s.beam(kWhite, s.p, sky, 10.0f, 1.0f, 0.4f);
    if (strike > 2)
        s.line(10, kCyan, 8.0f, add(s.p, Vec3{0.0f, 500.0f, 0.0f}), s.p, 10.0f, 10.0f, 5.0f,
               Vec3{0.0f, -10.0f, 0.0f});
    const float n = static_cast<float>(strike);
    Vec3 blastAt = s.p;
    if (s.terrain) {
        // The size grows by 0.4 per strike and stops at 1.6, which is reached at strike 4.
        auto* blast = new EnergyExplosionEffect(std::min(0.4f * n, 1.6f));
        blast->showFlares = strike > 1;
        blast->showRings = strike > 2;
        blast->onGround = false;
        blast->soundName = "explosion_plasma.wav";
        s.place(blast, s.p);
        // The position is read back after the start, so the pixels follow wherever the blast was
        // placed; without terrain they stay at the impact point.
        blastAt = Vec3{blast->x, blast->y, blast->z};
    }
    // This has no upper limit, unlike the blast size. Strike 3 with an area of 100 gives 300: a
    // pixel speed of 2 to 2.4, a spread of 30 and a glow of 600.
    const float power = n * (s.weapon ? s.weapon->aoe : 0.0f);
    s.pixels(20, kCyan, blastAt, power / 150.0f * randomFloat(1.0f, 1.2f), power * 0.1f);
    s.glow(Rgb{153, 255, 255}, 2.0f * power, add(s.p, Vec3{0.0f, 10.0f, 0.0f}), 0.6f, 0.1f, 0.3f);
}

void vortexGun(const TurretShot& s)
{
    const Rgb black{0, 0, 0};
    s.dashed(black, 24.0f, 1.0f);
    s.line(10, black, 15.0f, s.o, s.p, 20.0f, 0.0f, 0.0f);
    if (s.terrain) {
        // The size is fixed at 1.2 and does not follow the weapon's area of effect. The glow must
        // be turned off before place, since the effect adds it on starting.
        auto* vortex = new VoidExplosionEffect(1.2f);
        vortex->showGlow = false;
        s.place(vortex, s.p);
    }
}

void nerveGas(const TurretShot& s)
{
    // The gas appears at the muzzle only, as a few large dark puffs among more small bright ones.
    s.many(2, 4, Rgb{68, 187, 17}, 45.0f, s.o, 15.0f);
    s.many(4, 10, Rgb{158, 234, 45}, 30.0f, s.o, 35.0f);
}

} // namespace

void createTurretAttackEffect(GameWeapon* weapon, Block* block, int32_t strike, float ox, float oy, float oz,
                              float tx, float ty, float tz)
{
    // Without a block there is no type id to choose by, and without its terrain nothing is drawn,
    // so the terrain tests in the recipes hold for each shot built here.
    if (!block || !block->terrain)
        return;
    // The direction starts as straight up and is kept when muzzle and target coincide, so no
    // division by zero occurs and the recipes still get a unit vector. The impact point needs that
    // direction and is filled in below.
    TurretShot s{block->terrain, weapon, Vec3{ox, oy, oz}, Vec3{0.0f, 1.0f, 0.0f}, Vec3{}};
    const Vec3 delta{tx - ox, ty - oy, tz - oz};
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    if (length > 0.0f)
        s.d = scaled(delta, 1.0f / length);
    // Moves the impact back along the shot: from x 0 to a target at x 100 it lands at 80, in front
    // of the target instead of inside it.
    s.p = Vec3{tx - s.d.x * kImpactPullBack, ty - s.d.y * kImpactPullBack, tz - s.d.z * kImpactPullBack};

    // Type ids not listed draw nothing. Only the orbital laser reads the strike level, so the
    // others look alike at each level.
    switch (block->getTypeId()) {
    case 3:
    case 56:
        machineGun(s);
        break;
    case 57:
        heavyMachineGun(s);
        break;
    case 58:
        howitzer(s);
        break;
    case 59:
        laser(s);
        break;
    case 60:
        plasma(s);
        break;
    case 62:
        // The two launchers with a sound of their own play it here, because launchSmoke is shared
        // and silent.
        playSound("turret_mortar.wav");
        launchSmoke(s, 0, 20.0f, 0.4f);
        break;
    case 63:
        playSound("turret_mirv.wav");
        launchSmoke(s, 0, 20.0f, 0.5f);
        break;
    case 65:
        freezeGun(s);
        break;
    case 66:
        flamer(s);
        break;
    case 67:
        launchSmoke(s, 1, 40.0f, 0.5f);
        break;
    case 68:
        orbitalLaser(s, strike);
        break;
    case 69:
        vortexGun(s);
        break;
    case 104:
        nerveGas(s);
        break;
    default:
        break;
    }
}
