/*
 * Builds the visible side of an NPC's attack. createNpcAttackEffect turns launch and aim point
 * into one Shot, holding distance, direction, pulled-back target and area size, and the NPC's type
 * id then selects a recipe function, in some cases together with the weapon slot. Recipes draw in
 * two ways: through Shot's helpers, which add particles to shared, long-lived systems, or by
 * creating new effects and adding them to the terrain. Nothing here deals damage or changes the
 * NPC. New effects are configured before place starts them, while the directly added lightning
 * bolts follow their own order of calls.
 */
#include "game/effects/NpcAttackEffects.h"

#include <algorithm>
#include <string>

#include "game/characters/TerrainNPC.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/MassiveExplosionEffect.h"
#include "game/effects/ParticleRates.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/ShockwaveExplosionEffect.h"
#include "game/effects/ShootingEffects.h"
#include "game/effects/ShotGeometry.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"

namespace {

using Rgb = EffectRgb;

constexpr Rgb kOwnColor{-1, -1, -1};  // the particle type's own colour
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kFlame{255, 85, 34};
constexpr Rgb kFlameYellow{255, 221, 34};
constexpr Rgb kMuzzle{255, 153, 0};
constexpr Rgb kPixelGold{255, 204, 51};
constexpr Rgb kGunSmoke{221, 215, 196};
constexpr Rgb kDarkSmoke{60, 55, 49};
constexpr Rgb kHotOrange{255, 170, 0};
constexpr Rgb kCyan{109, 255, 240};
constexpr Rgb kPaleCyan{136, 255, 255};
// How far short of the aim point the effects land: 0.75 of a block.
constexpr float kTargetPullBack = 37.5f;
constexpr float kColorVariation = 0.9f;

// Each axis has its own range, so the scatter can be lopsided; the sniper rifle uses this to lean
// towards positive y.
Vec3 jittered(const Vec3& v, float lowX, float highX, float lowY, float highY, float lowZ, float highZ)
{
    return {v.x + randomFloat(lowX, highX), v.y + randomFloat(lowY, highY), v.z + randomFloat(lowZ, highZ)};
}
float distanceBetween(const Vec3& a, const Vec3& b)
{
    return ShotGeometry::between(a, b).length;
}

// One attack's geometry and the shared systems it emits into; each emitter
// is skipped when its shared system is missing.
struct Shot {
    TerrainNPC* npc;
    Terrain* terrain;
    GameWeapon* weapon;
    Vec3 m;          // launch point
    Vec3 a;          // aim point
    float d;         // |a - m|
    Vec3 u;          // unit m -> a (zero when they meet)
    Vec3 t;          // the effect target
    // Taken from the weapon, or 0 without one; the sizes and spreads derived from it then become 0
    // as well.
    float aoe;
    // The braced list in createNpcAttackEffect ends before these three, so their initialisers run
    // for each new Shot and fetch the shared systems afresh for every attack.
    SingleParticleEffects* single = sharedSingleParticles();
    ShootingEffects* shooting = sharedShootingEffects();
    PixelExplosionEffect* pixel = sharedPixelExplosion();

    // Returns null without the shared system, and may pass on a null from emitParticle. The
    // overload below and glow test for that before they write to the particle.
    Particle* particle(int type, const Rgb& c, float size, const Vec3& at) const
    {
        return single ? single->emitParticle(type, c.r, c.g, c.b, size, at.x, at.y, at.z, 0.0f, 0.0f, 0.0f)
                      : nullptr;
    }
    // The extra alpha argument selects this overload. emitParticle is given no alpha here, so it
    // is written to the finished particle.
    void particle(int type, const Rgb& c, float size, const Vec3& at, float alpha) const
    {
        if (Particle* p = particle(type, c, size, at))
            p->alpha = alpha;
    }
    // A glow that rises and falls: free values life, rise and fall start.
    void glow(const Rgb& c, float size, const Vec3& at, float life, float rise, float fallStart) const
    {
        if (Particle* p = particle(24, c, size, at)) {
            setFreeValue(p, 1, life);
            setFreeValue(p, 2, rise);
            setFreeValue(p, 3, fallStart);
        }
    }
    void many(int type, int count, const Rgb& c, float size, const Vec3& at, float spread, float alpha,
              const Vec3& velocity = {}) const
    {
        if (single)
            single->emitParticles(type, count, c.r, c.g, c.b, size, at.x, at.y, at.z, spread, velocity.x,
                                  velocity.y, velocity.z, alpha);
    }
    void line(int type, const Rgb& c, float size, const Vec3& from, const Vec3& to, float step, float jitter,
              float alpha, const Vec3& velocity = {}) const
    {
        if (single)
            single->emitParticleLine(type, c.r, c.g, c.b, size, from.x, from.y, from.z, to.x, to.y, to.z, step, 0.0f,
                                     jitter, velocity.x, velocity.y, velocity.z, alpha);
    }
    void spray(int type, int count, const Rgb& c, float size, const Vec3& at, float speed, float spread) const
    {
        // One speed serves as both limits on the three axes: a speed of 3 is passed as -3 and 3,
        // so the particles have no preferred direction.
        if (single)
            single->emitParticleBurst(type, count, c.r, c.g, c.b, size, at.x, at.y, at.z, -speed, -speed, -speed,
                                      speed, speed, speed, spread, 1.0f);
    }
    void burst(const Rgb& c, const Vec3& from, const Vec3& toward, float size) const
    {
        if (shooting)
            shooting->emitMuzzleBurst(c.r, c.g, c.b, from.x, from.y, from.z, toward.x, toward.y, toward.z, size);
    }
    void tracer(const Vec3& from, const Vec3& to, float minimum, float maximum, float thickness) const
    {
        if (shooting)
            shooting->emitTracer(from.x, from.y, from.z, to.x, to.y, to.z, minimum, maximum, thickness);
    }
    void beam(const Rgb& c, const Vec3& from, const Vec3& to, float height, float alpha, float life) const
    {
        if (shooting)
            shooting->emitBeam(c.r, c.g, c.b, from.x, from.y, from.z, to.x, to.y, to.z, height, alpha, life);
    }
    void dashed(const Rgb& c, const Vec3& from, const Vec3& to, float thickness, float alpha, float life) const
    {
        if (shooting)
            shooting->emitDashedLine(c.r, c.g, c.b, from.x, from.y, from.z, to.x, to.y, to.z, thickness, alpha,
                                     life);
    }
    void fading(const Rgb& c, const Vec3& from, const Vec3& to, float height, float alpha, float duration) const
    {
        if (shooting)
            shooting->emitFadingBeam(c.r, c.g, c.b, from.x, from.y, from.z, to.x, to.y, to.z, height, alpha,
                                     duration);
    }
    void pixels(int count, const Rgb& c, const Vec3& at, float speed, float spread, float size = 3.0f) const
    {
        if (pixel)
            pixel->burstAt(count, c.r, c.g, c.b, at.x, at.y, at.z, speed, spread, size);
    }
    // One pixel at a point with a velocity, its colour dimmed by a free 0.8-1.0.
    Particle* onePixel(const Rgb& c, const Vec3& at, const Vec3& velocity) const
    {
        // addParticle(0) gives the pixel a random place, velocity and tint, which are all replaced
        // below. Its size, shrinking, fade delay and damping stay as addParticle set them.
        Particle* p = pixel ? pixel->addParticle(0) : nullptr;
        if (!p)
            return nullptr;
        p->x = at.x;
        p->y = at.y;
        p->z = at.z;
        p->velocity[particle_rate::kX] = velocity.x;
        p->velocity[particle_rate::kY] = velocity.y;
        p->velocity[particle_rate::kZ] = velocity.z;
        // One factor for all three channels changes the brightness but keeps the hue.
        const float f = randomFloat(0.8f, 1.0f);
        setParticleColor(p, static_cast<float>(c.r) * f, static_cast<float>(c.g) * f, static_cast<float>(c.b) * f);
        return p;
    }
    // Adds a new effect to the terrain at a point and starts it.
    template <class E>
    E* place(E* effect, const Vec3& at) const
    {
        // Set the effect's fields before calling this, as the recipes do, because the effect is
        // started here.
        return startEffectIn(terrain, effect, at.x, at.y, at.z);
    }
    // A bolt from m to t, not yet started.
    LightningEffect* bolt(const Rgb& c, float width, int32_t bias, int32_t depth, float displacement) const
    {
        // The ends are copied as numbers from m and t at this moment, so a later change to the
        // Shot does not move the bolt. The caller still has to add it to the terrain, start it and
        // build it.
        auto* b = new LightningEffect(m.x, m.y, m.z, t.x, t.y, t.z, 1.0f);
        b->setColor1(c.r, c.g, c.b, kColorVariation);
        b->boltWidth = width;
        b->verticalBias = bias;
        b->recursionDepth = depth;
        b->displacement = displacement;
        return b;
    }
    // Depth of the long bolts: finer beyond five blocks.
    int32_t boltDepthByDistance() const { return d < 250.0f ? 3 : 4; }
};

enum class WeaponRole { Own, Second, Neither };

// Compares pointers, so it tells which slot the weapon sits in, not what sort of weapon it is. A
// null weapon is Neither even when a slot of the NPC is empty too, and a weapon held in both slots
// counts as Own.
WeaponRole roleOf(const TerrainNPC* npc, const GameWeapon* weapon)
{
    if (weapon && weapon == npc->weapon)
        return WeaponRole::Own;
    if (weapon && weapon == npc->secondWeapon)
        return WeaponRole::Second;
    return WeaponRole::Neither;
}

// ---- bots ----

void standardBot(const Shot& s)
{
    // Two particles share each point: the smaller yellow one forms a hot core inside the larger
    // flame-coloured one. Other recipes layer their flashes the same way.
    s.particle(16, kFlame, 20.0f, s.m);
    s.particle(16, kFlameYellow, 12.0f, s.m);
    s.particle(16, kFlame, 25.0f, s.t);
    s.particle(16, kFlameYellow, 15.0f, s.t);
    s.pixels(1, kPixelGold, s.t, 0.3f, 5.0f);
    s.beam({255, 51, 0}, s.m, s.t, 5.0f, 1.0f, 0.0f);
}

void attackerBot(const Shot& s, WeaponRole role)
{
    // The second weapon shows only a puff of smoke at the launch point, with no tracer and no
    // impact.
    if (role == WeaponRole::Second) {
        s.particle(4, kGunSmoke, 25.0f, s.m, 0.5f);
        return;
    }
    for (int n = 1; n <= 2; ++n) {
        // The names come out as "shoot01" and "shoot02", one per barrel. The own weapon fires from
        // these points and ignores the launch point m.
        const Vec3 g = s.npc->getAttachmentPointPosition("shoot0" + std::to_string(n), true);
        s.tracer(g, s.t, 80.0f, 100.0f, 3.0f);
        s.burst(kMuzzle, g, s.t, 35.0f);
        s.particle(4, kGunSmoke, 25.0f, g, 0.5f);
    }
    // Outside the loop, so both barrels share a single impact.
    s.pixels(6, kPixelGold, s.t, 0.45f, 2.0f);
}

void futureBot(const Shot& s)
{
    // Moves the flash five units along the way the bot faces, which need not be the direction of
    // the shot.
    const Vec3 f = add(s.m, scaled(s.npc->getForwardVector(), 5.0f));
    s.particle(16, kCyan, 12.0f, f);
    s.particle(16, kWhite, 8.0f, f);

    // A random speed of up to 20 along the shot. Scaling each axis separately by up to a quarter
    // then also bends the direction slightly, so the pixels do not all fly along the same line.
    Vec3 v = scaled(ShotGeometry::between(s.m, s.t).direction(), randomFloat(0.0f, 20.0f));
    v.x *= randomFloat(0.75f, 1.25f);
    v.y *= randomFloat(0.75f, 1.25f);
    v.z *= randomFloat(0.75f, 1.25f);
    s.onePixel(kCyan, s.m, v);

    // The size follows the weapon's area: an aoe of 100 gives 0.5, and the random factor makes
    // that 0.4 to 0.5. The pixels below scale their speed and spread from aoe in the same manner.
    auto* sparks = new SparkExplosionEffect(s.aoe / 200.0f * randomFloat(0.8f, 1.0f));
    sparks->setColor1(kCyan.r, kCyan.g, kCyan.b, kColorVariation);
    sparks->showRings = true;
    sparks->showSmoke = false;
    sparks->sparkCount = 0;
    sparks->ringCount = 3;
    s.place(sparks, s.t);

    s.pixels(10, kCyan, s.t, s.aoe / 200.0f * randomFloat(1.0f, 1.2f), 0.1f * s.aoe);
    // The trail is left to chance, so only some of the shots draw it.
    if (randomChance(0.35f))
        s.line(4, kCyan, 12.0f, s.m, s.t, 8.0f, 2.0f, 1.0f, {0.6f, 0.6f, 0.6f});
}

void bruiserPunch(const Shot& s)
{
    // The punch is placed 20 units in front of the body's centre; the launch and aim points play
    // no part in it.
    const Vec3 h = add(s.npc->getCenterPosition(), scaled(s.npc->getForwardVector(), 20.0f));
    // No ground dust while the bot is climbing. The strength grows with the area and stops at
    // 0.75, which an aoe of 225 reaches.
    if (!s.npc->isClimbing())
        s.terrain->createDustEffectAt(h, true, false, std::min(s.aoe / 300.0f, 0.75f));
    s.spray(11, 3, {255, 136, 0}, 8.0f, h, 0.5f, 20.0f);
    s.spray(0, 10, kOwnColor, 36.0f, h, 3.0f, 20.0f);
    s.pixels(15, kPixelGold, h, 0.6f, 10.0f);

    // With sparks and puffs switched off and a low alpha, what remains is a faint grey wave. The
    // small random rotation keeps repeated punches from looking identical.
    auto* wave = new ShockwaveExplosionEffect(s.aoe / 300.0f);
    wave->alpha = 0.3f;
    wave->setColor1(51, 51, 51, kColorVariation);
    wave->showSparks = false;
    wave->showPuffs = false;
    const float rx = randomFloat(0.0f, 10.0f);
    const float ry = randomFloat(0.0f, 10.0f);
    const float rz = randomFloat(0.0f, 10.0f);
    wave->setRotationVector({rx, ry, rz});
    s.place(wave, h);
}

void bruiserAreaPunch(const Shot& s)
{
    // Goes off at the launch point, so the blast surrounds the bruiser and not the target.
    auto* blast = new MassiveExplosionEffect(1.0f, 0);
    blast->soundName = "explosion_nuke.wav";
    // The world's camera: the layer the terrain is drawn in.
    Layer* layer = s.terrain->getLayer();
    Camera* camera = layer ? layer->getCamera() : nullptr;
    // The flash whitens the whole screen and is on by default, so it is allowed only when the
    // bruiser itself is in view. Without a layer or a camera there is no flash either. This has to
    // be decided before place starts the blast.
    blast->screenFlash = camera && camera->isInFrustum(s.npc->x, s.npc->y, s.npc->z);
    s.place(blast, s.m);
}

// Takes the Shot by value because the target is moved near the end; the caller's copy keeps its
// point.
void sniperRifle(Shot s)
{
    const float recoil = s.weapon ? s.weapon->recoilDistance : 0.0f;
    // The negative factor points away from the target: a recoilDistance of 20 starts the burst 15
    // units behind the launch point.
    const Vec3 back = scaled(ShotGeometry::between(s.m, s.t).direction(), -0.75f * recoil);
    s.burst(kMuzzle, add(s.m, back), s.t, 35.0f);
    s.particle(4, kGunSmoke, 25.0f, s.m, 0.5f);
    s.pixels(16, kPixelGold, s.t, 0.45f, 2.0f);
    s.particle(4, kGunSmoke, 25.0f, s.t, 0.5f);
    s.pixels(3, kPixelGold, s.t, 0.3f, 5.0f);
    s.tracer(s.m, s.t, 150.0f, 200.0f, 3.0f);
    // Comes after the smoke, pixels and tracer, so those meet at the exact target and only the
    // last spray is scattered.
    s.t = jittered(s.t, -10.0f, 10.0f, -2.0f, 10.0f, -10.0f, 10.0f);
    s.spray(0, 4, kOwnColor, 14.0f, s.t, 1.0f, 5.0f);
}

void sniperHeavyShot(const Shot& s)
{
    s.burst(kMuzzle, s.m, s.t, 55.0f);
    s.particle(4, kHotOrange, 30.0f, s.m);
    s.many(2, 10, kDarkSmoke, 35.0f, s.m, 20.0f, 1.0f);
    s.line(4, kDarkSmoke, 12.0f, s.m, s.t, 8.0f, 4.0f, 1.0f, {0.75f, 0.75f, 0.75f});
    // Dust rises at the shooter's own position as well as at the target in the next line.
    s.terrain->emitDustParticleAt(Vec3{s.npc->x, s.npc->y, s.npc->z}, 0.75f);
    s.terrain->createDustEffectAt(s.t, true, false, 0.75f);
    s.spray(11, 3, {255, 136, 0}, 8.0f, s.t, 0.5f, 20.0f);
    s.spray(0, 10, kOwnColor, 36.0f, s.t, 3.0f, 15.0f);
    s.pixels(15, kPixelGold, s.t, 0.6f, 10.0f);
}

void lightBot(const Shot& s)
{
    // The displacement is 0.6 of the way from m to the pulled-back target t, so 120 for a length
    // of 200. The field d would not do here, since it measures to the aim point.
    LightningEffect* b = s.bolt({255, 255, 204}, randomFloat(2.0f, 5.0f), 1, 4, 0.6f * distanceBetween(s.m, s.t));
    s.terrain->addChild(b);
    b->start(0.0f);
    b->buildBolt();
    b->buildBolt();
    s.pixels(10, {255, 255, 51}, s.m, 0.4f, 2.0f);
    s.pixels(16, {255, 255, 51}, s.t, 0.45f, 2.0f);
}

// ---- enemies ----

void zizedirShooter(Shot s)
{
    // Moved before anything is drawn, so burst and tracer share one scattered target. The Shot is
    // a copy, which keeps the change local.
    s.t = jittered(s.t, 5.0f);
    // Aims at the target's x and z but keeps the muzzle's own y, so the burst stays level when the
    // shot goes up or down.
    s.burst(kMuzzle, s.m, {s.t.x, s.m.y, s.t.z}, 25.0f);
    s.tracer(s.m, s.t, 60.0f, 80.0f, 3.0f);
    s.pixels(8, kPixelGold, s.m, 0.3f, 2.0f);
}

// Everything is emitted at the launch point; the target is not used, so this shows only the
// launch.
void rocketZizedir(const Shot& s)
{
    s.particle(4, kHotOrange, 30.0f, s.m);
    s.many(2, 10, kDarkSmoke, 35.0f, s.m, 25.0f, 1.0f);
    s.particle(0, kOwnColor, 30.0f, s.m);
    s.particle(4, kDarkSmoke, 45.0f, s.m);
    s.pixels(10, kPixelGold, s.m, 0.4f, 2.0f);
}

// The flame beam of the disintegrator and the captain: a dashed core, a
// beam over it and sparks along it.
void flameBeam(const Shot& s)
{
    s.dashed(kFlame, s.m, s.t, 30.0f, 1.0f, 0.3f);
    s.beam(kFlameYellow, s.m, s.t, 25.0f, 1.0f, 0.3f);
    s.line(10, {255, 190, 34}, 8.0f, s.m, s.t, 20.0f, 5.0f, 1.0f);
}

void disintegrator(const Shot& s)
{
    // Three nested particles of 60, 55 and 45 make the muzzle flash, and the same three are
    // repeated at the target. Both ends also get an equal glow, so the beam looks anchored at each
    // of them.
    s.particle(16, kFlame, 60.0f, s.m);
    s.particle(16, kFlame, 55.0f, s.m);
    s.particle(16, kFlameYellow, 45.0f, s.m);
    s.pixels(10, kPixelGold, s.m, 0.4f, 2.0f);
    s.many(2, 8, kDarkSmoke, 40.0f, s.m, 25.0f, 1.0f);
    flameBeam(s);
    s.line(4, {51, 51, 51}, 25.0f, s.m, s.t, 20.0f, 0.0f, 1.0f);
    s.particle(16, kFlame, 60.0f, s.t);
    s.particle(16, kFlame, 55.0f, s.t);
    s.particle(16, kFlameYellow, 45.0f, s.t);
    s.pixels(10, kPixelGold, s.t, 0.4f, 2.0f);
    s.glow(kFlame, 120.0f, s.m, 0.6f, 0.1f, 0.3f);
    s.glow(kFlame, 120.0f, s.t, 0.6f, 0.1f, 0.3f);
}

void zizedirCaptain(const Shot& s)
{
    constexpr Rgb kAmber{255, 153, 34};
    flameBeam(s);
    s.many(2, 10, kDarkSmoke, 35.0f, s.m, 25.0f, 1.0f);
    s.particle(16, kFlame, 38.0f, s.m);
    s.particle(16, {255, 187, 34}, 30.0f, s.m);
    s.particle(16, {255, 255, 34}, 20.0f, s.m);
    s.particle(4, kFlame, 30.0f, s.m);
    s.pixels(8, kPixelGold, s.m, 0.3f, 10.0f);
    // The alpha is drawn anew per shot between 0.05 and 0.15, so this wide beam stays a faint haze
    // whose strength varies.
    s.fading(kMuzzle, s.m, s.t, 20.0f, randomFloat(0.05f, 0.15f), 0.3f);
    s.line(4, kFlame, 30.0f, s.m, s.t, 8.0f, 4.0f, 1.0f);

    // The first bolt starts empty, then flickers three times along the shot.
    auto* first = new LightningEffect(1.0f);
    first->setColor1(kFlame.r, kFlame.g, kFlame.b, kColorVariation);
    first->setColor2(kFlameYellow.r, kFlameYellow.g, kFlameYellow.b, kColorVariation);
    first->recursionDepth = s.boltDepthByDistance();
    first->start(0.0f);
    s.terrain->addChild(first);
    // This bolt was constructed without end points, so both ends and the displacement must be
    // filled in before the first buildBolt.
    first->fromPoint = s.m;
    first->toPoint = s.t;
    first->displacement = 0.15f * distanceBetween(s.m, s.t);
    // Builds the same path three times, each pass wider than the one before.
    for (float width : {8.0f, 10.0f, 12.0f}) {
        first->boltWidth = width;
        first->buildBolt();
    }

    // The second crackles around the target.
    auto* second = new LightningEffect(1.0f);
    second->setColor1(kFlame.r, kFlame.g, kFlame.b, kColorVariation);
    second->setColor2(kAmber.r, kAmber.g, kAmber.b, kColorVariation);
    second->boltWidth = 9.0f;
    second->recursionDepth = 3;
    // The strikes scale with the weapon's area: an aoe of 100 gives a displacement of 96 and a
    // strike radius of 48. The glow at the end of this function is 140 wide for the same weapon.
    second->displacement = 0.96f * s.aoe;
    second->randomStrikes = true;
    second->strikeRadius = 0.48f * s.aoe;
    second->strikeDuration = 1.0f;
    second->strikeRate = 0.4f;
    s.place(second, s.t);

    s.many(2, 4, kDarkSmoke, 30.0f, s.t, 10.0f, 1.0f);
    s.many(4, 4, kFlame, 60.0f, s.t, 30.0f, 1.0f);
    s.particle(16, kFlame, 70.0f, s.t);
    s.particle(16, kAmber, 55.0f, s.t);
    s.particle(16, {255, 204, 34}, 45.0f, s.t);
    s.pixels(16, kAmber, s.t, 0.6f, 5.0f);
    s.glow(kAmber, 1.4f * s.aoe, s.t, 0.8f, 0.1f, 0.4f);
}

void zizedirGeneral(Shot s)
{
    // Only t moves. The direction u was worked out earlier and still follows the original aim, so
    // the smoke and the single pixel fly along the true line while tracer and beam go to the
    // scattered target.
    s.t = jittered(s.t, 5.0f);
    s.many(4, 1, {99, 99, 99}, 30.0f, s.m, 10.0f, randomFloat(0.8f, 1.0f), scaled(s.u, randomFloat(1.5f, 2.0f)));
    s.burst(kMuzzle, s.m, {s.t.x, s.m.y, s.t.z}, 50.0f);
    s.tracer(s.m, s.t, 60.0f, 80.0f, 3.0f);
    s.fading(kPixelGold, s.m, s.t, 10.0f, randomFloat(0.05f, 0.15f), 0.3f);
    const Vec3 at = jittered(s.m, 4.0f);
    const Vec3 v = scaled(s.u, randomFloat(0.0f, 18.0f));
    const float alpha = randomFloat(0.6f, 1.0f);
    // The pixel is null when the shared system is missing, and its alpha can only be set once it
    // exists.
    if (Particle* p = s.onePixel(kPixelGold, at, v))
        p->alpha = alpha;
    s.pixels(12, kPixelGold, s.t, 0.6f, 3.0f);
}

void zizedirMedic(const Shot& s)
{
    // The puff sits just ahead of the muzzle, along the shot.
    s.particle(4, kGunSmoke, 30.0f, add(s.m, scaled(s.u, randomFloat(6.0f, 10.0f))), 0.75f);
    // Unlike the shooter and the general, the medic aims the burst at the target's full position,
    // height included.
    s.burst(kMuzzle, s.m, s.t, 35.0f);
    s.pixels(10, kPixelGold, s.m, 0.3f, 2.0f);
    s.tracer(s.m, s.t, 80.0f, 100.0f, 3.0f);
}

void zizedirTinkerer(const Shot& s)
{
    constexpr Rgb kPale{204, 255, 255};
    // From cyan on the outside to white in the middle, at 48, 40 and 32. The set at the target is
    // ten units larger throughout.
    s.particle(16, kCyan, 48.0f, s.m);
    s.particle(16, kPaleCyan, 40.0f, s.m);
    s.particle(16, kWhite, 32.0f, s.m);
    s.particle(16, kCyan, 58.0f, s.t);
    s.particle(16, kPaleCyan, 50.0f, s.t);
    s.particle(16, kWhite, 42.0f, s.t);
    s.line(4, kCyan, 30.0f, s.m, s.t, 8.0f, 4.0f, 1.0f);
    s.pixels(16, kPaleCyan, s.m, 0.3f, 2.0f);
    s.pixels(16, kPaleCyan, s.t, 0.5f, 2.0f);

    // The displacement uses d, the distance to the aim point and not to t: a shot of 300 gives 60.
    LightningEffect* b = s.bolt({161, 255, 245}, static_cast<float>(randomInt(10, 12)), 0, s.boltDepthByDistance(),
                                0.2f * s.d);
    b->start(0.0f);
    for (int i = 0; i < 2; ++i) {
        b->boltWidth = randomFloat(3.0f, 5.0f);
        // Each pass moves the end left by the pass before, so the shifts add up. Only the bolt's
        // own end wanders; s.t and the glow placed there stay where they are.
        b->toPoint = jittered(b->toPoint, 3.0f);
        b->buildBolt();
    }
    s.terrain->addChild(b);

    s.glow(kPale, 120.0f, s.m, 0.6f, 0.1f, 0.3f);
    s.glow(kPale, 120.0f, s.t, 0.6f, 0.1f, 0.3f);
}

}  // namespace

void createNpcAttackEffect(GameWeapon* weapon, TerrainNPC* npc, float launchX, float launchY, float launchZ,
                           float aimX, float aimY, float aimZ)
{
    if (!npc || !npc->terrain)
        return;
    // The values must keep the order of Shot's fields. The zeros and empty braces are
    // placeholders, filled in just below because they depend on the launch and aim points or on
    // the weapon.
    Shot s{npc, npc->terrain, weapon, {launchX, launchY, launchZ}, {aimX, aimY, aimZ}, 0.0f, {}, {}, 0.0f};
    const ShotGeometry aim = ShotGeometry::between(s.m, s.a);
    s.d = aim.length;
    s.u = aim.direction();
    // Steps back from the aim point along the shot: with the aim 300 units away, the effects land
    // 262.5 from the launch point. When both points coincide, u is zero and t equals the aim
    // point.
    s.t = add(s.a, scaled(s.u, -kTargetPullBack));
    s.aoe = weapon ? weapon->aoe : 0.0f;

    const WeaponRole role = roleOf(npc, weapon);
    // Types 302, 305 and 307 also look at the role and draw nothing for a weapon in neither slot.
    // The other recipes run whatever the weapon is.
    switch (npc->objectType) {
        case 300:
            standardBot(s);
            break;
        case 301:
        case 306:
            // These two types show just the sparks at the target, with nothing at the muzzle.
            s.pixels(12, kPixelGold, s.t, 0.45f, 2.0f);
            break;
        case 302:
            if (role != WeaponRole::Neither)
                attackerBot(s, role);
            break;
        case 303:
            futureBot(s);
            break;
        case 305:
            if (role == WeaponRole::Own)
                bruiserPunch(s);
            else if (role == WeaponRole::Second)
                bruiserAreaPunch(s);
            break;
        case 307:
            if (role == WeaponRole::Own)
                sniperRifle(s);
            else if (role == WeaponRole::Second)
                sniperHeavyShot(s);
            break;
        case 308:
            lightBot(s);
            break;
        case 5617:
            zizedirShooter(s);
            break;
        case 5618:
            rocketZizedir(s);
            break;
        case 5619:
            disintegrator(s);
            break;
        case 5620:
            zizedirCaptain(s);
            break;
        case 5621:
            zizedirGeneral(s);
            break;
        case 5629:
            zizedirMedic(s);
            break;
        case 5630:
            zizedirTinkerer(s);
            break;
        default:
            // Soldiers, melee enemies, the support and the Rudolph bot show
            // their attack through sound and animation only.
            break;
    }
}
