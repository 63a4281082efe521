/*
 * Shows an attack with a piece of equipment: flashes and smoke at the muzzle, tracers and beams
 * along the shot, and marks at the impact, with a sound for some items.
 * createAttackEffectForEquipment works out the geometry once, stores it in an Attack and picks a
 * function by the catalogue id. Those functions draw through the Attack's helpers, which either
 * emit into shared particle systems or place a new effect in a terrain. The shared systems may be
 * missing, so helpers that return a particle can return null. Most random numbers here affect
 * looks alone, but muzzleLight may use the synchronised generator and has to be reached alike on
 * all machines.
 */
#include "game/effects/EquipmentAttackEffects.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/CharacterEffects.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/ExplosionEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/MuzzleFlashEffects.h"
#include "game/effects/ParticleRates.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/ShockwaveExplosionEffect.h"
#include "game/effects/ShootingEffects.h"
#include "game/effects/ShotGeometry.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/effects/SnowExplosionEffect.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

using Rgb = EffectRgb;

constexpr Rgb kOwnColor{-1, -1, -1};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGold{255, 204, 51};
constexpr Rgb kLiquidImpact{204, 255, 255};
constexpr Rgb kGunSmoke{221, 215, 196};
constexpr Rgb kCyan{109, 255, 240};
constexpr Rgb kPaleCyan{136, 255, 255};
constexpr Rgb kIce{204, 225, 234};
constexpr Rgb kViolet{222, 2, 255};
constexpr Rgb kLilac{225, 123, 255};
constexpr Rgb kPaleLilac{242, 197, 255};
// The impact shows 0.65 of a block short of the target point.
constexpr float kImpactPullBack = 32.5f;
constexpr float kGivenBrightness = 0.9f;
// Turns radians into degrees: 1.5708 becomes 90.
constexpr float kDegrees = 180.0f / 3.14159265358979f;

void jitterParticle(Particle* p, float j)
{
    p->x += randomFloat(-j, j);
    p->y += randomFloat(-j, j);
    p->z += randomFloat(-j, j);
}
void setVelocity(Particle* p, const Vec3& v)
{
    p->velocity[particle_rate::kX] = v.x;
    p->velocity[particle_rate::kY] = v.y;
    p->velocity[particle_rate::kZ] = v.z;
}
void scaleRates(Particle* p, float m)
{
    // A factor of 0.25 slows the growth to a quarter; a negative one, as the minigun and the gun
    // drone pass, reverses it.
    p->velocity[particle_rate::kScaleX] *= m;
    p->velocity[particle_rate::kScaleY] *= m;
    p->velocity[particle_rate::kScaleZ] *= m;
}
void setDimmedColor(Particle* p, const Rgb& c, float f)
{
    // One factor for all channels keeps the hue: gold at 0.8 is 204, 163.2, 40.8.
    setParticleColor(p, static_cast<float>(c.r) * f, static_cast<float>(c.g) * f, static_cast<float>(c.b) * f);
}

// One attack: its geometry, the character's looks and the shared systems.
// Each emitter is skipped when its system is missing or its pool is empty.
struct Attack {
    // The fields from here to p are filled by position in createAttackEffectForEquipment, so a
    // field added among them or a changed order must be matched there. The weapon may be null; the
    // functions that read its area or range depend on needsWeapon having turned such attacks away.
    GameWeapon* weapon;
    int32_t id;
    TerrainCharacter* character;
    TerrainPlayerCharacter* player;  // null for a holder that is not a player's character
    Terrain* world;                  // the world layer's terrain
    // Origin, target, unit direction and impact point. The impact point lies short of the target,
    // so the marks do not sink into the block that was hit.
    Vec3 o, t, d, p;
    float l = 0.0f;
    Rgb impact = kGold;
    bool hasTarget = false;
    // Fetched anew for each attack, because these initialisers run whenever an Attack is built. A
    // null is allowed: the emitters test for it.
    SingleParticleEffects* single = sharedSingleParticles();
    ShootingEffects* shooting = sharedShootingEffects();
    PixelExplosionEffect* pixel = sharedPixelExplosion();

    // A holder that is not a player's character has no view of its own and counts as seen from
    // outside.
    bool thirdPerson() const { return !player || player->getViewMode() == 0; }
    // Needs a weapon; it is used by the hammer, the cryo gun and the shrink gun, which are all on
    // the needsWeapon list.
    float aoe() const { return weapon->aoe; }
    // Effects that stand in the world are added to the character's terrain
    // or to the world's, as each step says; without one they are not made.
    template <class E>
    void place(Terrain* terrain, E* effect, const Vec3& at) const
    {
        // Takes over the effect: it is started in the terrain or deleted at once. Set its flags
        // and colours before this call, since start makes the burst right away, and do not touch
        // it afterwards, as it may be gone.
        if (terrain)
            startEffectIn(terrain, effect, at.x, at.y, at.z);
        else
            delete effect;
    }

    Particle* flash(int32_t kind, const Rgb& c, float scale) const
    {
        // The flash belongs to the player's own muzzle sprite, so the position is left at zero and
        // other holders get no flash. Callers must check the result before changing it.
        MuzzleFlashEffects* sprite = player ? player->muzzleFlash : nullptr;
        return sprite ? sprite->emitFlash(kind, c.r, c.g, c.b, 0.0f, 0.0f, 0.0f, scale) : nullptr;
    }
    Particle* particle(int type, const Rgb& c, float size, const Vec3& at, const Vec3& velocity = {}) const
    {
        return single ? single->emitParticle(type, c.r, c.g, c.b, size, at.x, at.y, at.z, velocity.x, velocity.y,
                                             velocity.z)
                      : nullptr;
    }
    // Three glows of falling size at one point.
    void glows(int type, const Vec3& at, const Rgb& c1, float s1, const Rgb& c2, float s2, const Rgb& c3,
               float s3) const
    {
        particle(type, c1, s1, at);
        particle(type, c2, s2, at);
        particle(type, c3, s3, at);
    }
    void spray(int type, int count, const Rgb& c, float size, const Vec3& at, float v, float spread) const
    {
        // The two triples bound the velocity, from -v to v on each axis; a v of 0 gives no speed
        // of its own.
        if (single)
            single->emitParticleBurst(type, count, c.r, c.g, c.b, size, at.x, at.y, at.z, -v, -v, -v, v, v, v, spread,
                                      1.0f);
    }
    void line(int type, const Rgb& c, float size, float step, float startJitter, float jitter) const
    {
        // Runs from the muzzle to the pulled back impact point, not to the target itself.
        if (single)
            single->emitParticleLine(type, c.r, c.g, c.b, size, o.x, o.y, o.z, p.x, p.y, p.z, step, startJitter,
                                     jitter, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    void pixels(int count, const Rgb& c, const Vec3& at, float speed, float spread = 2.0f) const
    {
        if (pixel)
            pixel->burstAt(count, c.r, c.g, c.b, at.x, at.y, at.z, speed, spread, 3.0f);
    }
    void implode(int count, const Rgb& c, const Vec3& at, float speed, float spread) const
    {
        if (pixel)
            pixel->implodeAt(count, c.r, c.g, c.b, at.x, at.y, at.z, speed, spread, 3.0f);
    }
    Particle* onePixel(const Vec3& at, const Vec3& velocity) const
    {
        // Comes back null without the system or when its pool has nothing left. Otherwise only
        // position and velocity are set here; alpha and colour are up to the caller.
        Particle* px = pixel ? pixel->addParticle(0) : nullptr;
        if (px) {
            px->x = at.x;
            px->y = at.y;
            px->z = at.z;
            setVelocity(px, velocity);
        }
        return px;
    }
    void tracer(const Vec3& from, const Vec3& to, float minimum = 200.0f, float maximum = 250.0f,
                float thickness = 4.0f) const
    {
        if (shooting)
            shooting->emitTracer(from.x, from.y, from.z, to.x, to.y, to.z, minimum, maximum, thickness);
    }
    void fading(const Rgb& c, const Vec3& from, const Vec3& to, float height, float alpha, float duration) const
    {
        if (shooting)
            shooting->emitFadingBeam(c.r, c.g, c.b, from.x, from.y, from.z, to.x, to.y, to.z, height, alpha,
                                     duration);
    }

    // Gun smoke at the muzzle, seen only from behind the character.
    Particle* muzzleDust(int type, float size, float low, float high, float m) const
    {
        if (!thirdPerson())
            return nullptr;
        Particle* dust = particle(type, kGunSmoke, size, o, scaled(d, randomFloat(low, high)));
        if (dust) {
            // These changes come after the emission because the emit call takes no spin or scale
            // rates.
            dust->velocity[particle_rate::kSpin] = randomFloat(4.0f, 5.0f);
            scaleRates(dust, m);
            jitterParticle(dust, 5.0f);
        }
        return dust;
    }
    // The lockstep step: after dark the player character draws one
    // synchronised number for its light.
    void muzzleLight() const
    {
        // Keep this call free of tests on the view or on free particles. Those differ between
        // machines, and a synchronised draw made on one and not on another would part their number
        // sequences.
        if (player)
            player->showMuzzleFlashLight();
    }
    void muzzleSparks(int n, float v, float a, const Vec3& from) const
    {
        for (int i = 0; i < n; ++i) {
            // The speed is drawn anew for each spark, so they string out along the shot instead of
            // flying as a clump.
            Particle* spark = onePixel(from, scaled(d, randomFloat(0.0f, v)));
            if (!spark)
                continue;
            spark->alpha = randomFloat(a, 1.0f);
            jitterParticle(spark, 4.0f);
            setDimmedColor(spark, kGold, randomFloat(0.8f, 1.0f));
        }
    }
    void impactPixels(int n, float v, const Vec3& at) const
    {
        // A shot into empty air has neither an object nor a face as its target and leaves no
        // impact.
        if (hasTarget)
            pixels(n, impact, at, v);
    }
};

void pistol(const Attack& a)
{
    if (Particle* dust = a.muzzleDust(6, randomFloat(25.0f, 35.0f), 1.0f, 1.5f, 0.25f))
        dust->frame = 3;
    // The flash and the light come before the tracer, but only the light is tied to the game's
    // synchronised state.
    a.flash(0, kWhite, randomFloat(1.3f, 1.5f));
    a.muzzleLight();
    a.tracer(a.o, a.p);
    a.impactPixels(12, 0.45f, a.p);
}

void plasmaPistol(const Attack& a)
{
    // Two cyan flashes and a smaller white one at the same place give a bright core with a
    // coloured rim.
    a.flash(3, kCyan, randomFloat(1.0f, 1.2f));
    a.flash(3, kCyan, randomFloat(1.0f, 1.2f));
    a.flash(3, kWhite, randomFloat(0.8f, 1.0f));
    a.fading(kCyan, a.o, a.p, 30.0f, 0.1f, 1.0f);
    a.glows(16, a.o, kCyan, 30.0f, kPaleCyan, 22.0f, kWhite, 14.0f);
    a.pixels(16, kPaleCyan, a.o, 0.3f);
    if (Particle* glow = a.particle(24, kLiquidImpact, 160.0f, a.p)) {
        setFreeValue(glow, 1, 0.6f);
        setFreeValue(glow, 2, 0.1f);
        setFreeValue(glow, 3, 0.3f);
    }
    a.glows(16, a.p, kCyan, 48.0f, kPaleCyan, 40.0f, kWhite, 32.0f);
    a.pixels(12, kPaleCyan, a.p, 0.4f);
    // Alternates between the two ends: of the 25 pixels, 13 start at the impact and 12 at the
    // muzzle. The first eight rounds also add smoke, four puffs to each end.
    for (int i = 0; i <= 24; ++i) {
        const Vec3& e = i % 2 == 0 ? a.p : a.o;
        // The start is spread from 8 units behind the end point to 20 ahead of it, and the pixel
        // flies on in the direction of the shot.
        if (Particle* px = a.onePixel(add(e, scaled(a.d, randomFloat(-8.0f, 20.0f))),
                                      scaled(a.d, randomFloat(6.0f, 20.0f)))) {
            px->alpha = randomFloat(0.6f, 1.0f);
            jitterParticle(px, 6.0f);
            setDimmedColor(px, {136, 255, 253}, randomFloat(0.9f, 1.0f));
        }
        if (i <= 7)
            if (Particle* smoke = a.particle(4, {221, 255, 255}, 20.0f * randomFloat(0.8f, 1.2f),
                                             add(e, scaled(a.d, randomFloat(0.0f, 4.0f))))) {
                setVelocity(smoke, scaled(a.d, randomFloat(1.0f, 2.0f)));
                smoke->alpha = randomFloat(0.8f, 1.0f);
            }
    }
}

void powerHammer(const Attack& a)
{
    TerrainCharacter* c = a.character;
    Terrain* terrain = c->terrain;
    const Vec3 forward = c->getForwardVector();
    // The blow lands 60 units in front of the character and 12 up, whatever the target was. The
    // sounds, the wave and the dust use this point; the pixels at the end use the impact point.
    const Vec3 h{c->x + forward.x * 60.0f, c->y + forward.y * 60.0f + 12.0f, c->z + forward.z * 60.0f};
    playSoundAt("attack_melee_thud" + std::to_string(randomInt(1, 3)) + ".wav", h.x, h.y, h.z);
    // Looks up the block 50 units, one block, below the blow, to add the sound of that ground. A
    // missing block, a missing face or an empty sound name just leaves the thud alone.
    if (terrain)
        if (Block* ground = terrain->getBlockAtWorld(h.x, h.y - 50.0f, h.z))
            if (BlockFace* top = ground->getFace(0)) {
                const std::string sound = top->getImpactSound();
                if (!sound.empty())
                    playSoundAt(sound, h.x, h.y, h.z);
            }
    // The size follows the weapon's area: an area of 100 gives a wave of size 0.5. The flags are
    // set before place, which starts the wave.
    auto* wave = new ShockwaveExplosionEffect(a.aoe() / 200.0f);
    wave->rotationY = c->rotationY + 90.0f;
    wave->alpha = 0.65f;
    wave->showSparks = false;
    wave->showPuffs = false;
    a.place(terrain, wave, h);
    if (terrain)
        terrain->createDustEffectAt(h, true, false, 0.5f);
    a.pixels(30, kCyan, a.p, randomFloat(0.6f, 0.7f), 5.0f);
}

void shotgun(const Attack& a)
{
    if (a.thirdPerson() && randomChance(0.5f)) {
        const float distance = randomFloat(10.0f, 30.0f);
        if (Particle* smoke = a.particle(4, kGunSmoke, randomFloat(25.0f, 40.0f), a.o,
                                         scaled(a.d, randomFloat(1.5f, 2.0f)))) {
            smoke->velocity[particle_rate::kSpin] = randomFloat(4.0f, 5.0f);
            // Pushed 10 to 30 units down the shot before the jitter, so the smoke hangs ahead of
            // the muzzle and not on it.
            smoke->x += a.d.x * distance;
            smoke->y += a.d.y * distance;
            smoke->z += a.d.z * distance;
            jitterParticle(smoke, 20.0f);
        }
    }
    // Drawn apart from the smoke above, so a shot can show both, one or neither. The impact does
    // not depend on either draw.
    if (randomChance(0.5f))
        a.tracer(a.o, a.p);
    a.impactPixels(8, 0.5f, a.p);
}

void machineGun(const Attack& a)
{
    a.muzzleDust(4, 30.0f, 1.5f, 2.0f, 0.25f);
    // The flash may be null for want of a player or a free particle, hence the test before the
    // change.
    if (Particle* star = a.flash(2, kWhite, randomFloat(0.5f, 0.7f)))
        star->billboardMode = 0;
    if (Particle* flash = a.flash(0, kWhite, randomFloat(1.0f, 1.2f)))
        flash->z -= 1.0f;
    a.muzzleLight();
    a.tracer(a.o, a.p);
    a.impactPixels(8, 0.5f, a.p);
}

void sniperRifle(const Attack& a)
{
    a.flash(0, kWhite, randomFloat(2.0f, 2.2f));
    a.pixels(10, kGold, a.o, 0.2f);
    a.muzzleLight();
    // Two beams on the same line: a wide faint one and, inside it, a narrower one at twice the
    // alpha that also lasts longer.
    a.fading({221, 221, 221}, a.o, a.p, 10.0f, 0.2f, 0.8f);
    a.fading({221, 221, 221}, a.o, a.p, 6.0f, 0.4f, 1.0f);
    a.tracer(a.o, a.p);
    a.impactPixels(15, 0.6f, a.p);
    a.muzzleSparks(6, 20.0f, 0.6f, a.o);
}

void plasmaRifle(const Attack& a)
{
    // Just the muzzle is drawn, so a holder without a muzzle sprite shows nothing. Two catalogue
    // ids share this function.
    a.flash(3, kCyan, randomFloat(1.8f, 2.0f));
    a.flash(3, kWhite, randomFloat(1.5f, 1.8f));
}

void bazooka(const Attack& a)
{
    a.pixels(10, kGold, a.o, 0.2f);
    a.muzzleSparks(6, 20.0f, 0.6f, a.o);
    auto* blast = new ExplosionEffect(0, 0.2f);
    // Cleared before place, because start plays the sound if there is a name. The blast is a small
    // burst at the muzzle, not the explosion at the target.
    blast->soundName.clear();
    blast->onGround = false;
    blast->showSparks = false;
    a.place(a.world, blast, a.o);
}

void cryoGun(const Attack& a)
{
    // Two dashed lines and a thin beam lie on one path, with the particle lines below adding loose
    // flakes around it.
    if (ShootingEffects* s = a.shooting) {
        s->emitDashedLine(255, 255, 255, a.o.x, a.o.y, a.o.z, a.p.x, a.p.y, a.p.z, 8.0f, 1.0f, 0.3f);
        s->emitDashedLine(kIce.r, kIce.g, kIce.b, a.o.x, a.o.y, a.o.z, a.p.x, a.p.y, a.p.z, 4.0f, 1.0f, 0.3f);
        s->emitBeam(171, 223, 244, a.o.x, a.o.y, a.o.z, a.p.x, a.p.y, a.p.z, 2.0f, 1.0f, 0.3f);
    }
    a.line(8, kWhite, 10.0f, 20.0f, 4.0f, 0.0f);
    a.line(13, kOwnColor, 4.0f, 20.0f, 2.0f, 8.0f);
    a.glows(16, a.o, kWhite, 15.0f, kWhite, 15.0f, kIce, 10.0f);

    Terrain* terrain = a.character->terrain;
    // The area sets the size here as well: 200 gives 1.0 to 1.2. The spark burst below is a little
    // smaller, at 0.7 to 0.9 for the same area.
    auto* snow = new SnowExplosionEffect(a.aoe() / 200.0f * randomFloat(1.0f, 1.2f));
    snow->showPuffs = false;
    a.place(terrain, snow, a.p);

    auto* sparks = new SparkExplosionEffect(a.aoe() / 200.0f * randomFloat(0.7f, 0.9f));
    sparks->setColor1(kLiquidImpact.r, kLiquidImpact.g, kLiquidImpact.b, kGivenBrightness);
    sparks->showRings = false;
    sparks->showSmoke = false;
    sparks->sparkCount = 0;
    // Measured from the muzzle to the impact point instead of taken from d. On a shot shorter than
    // the pull-back of 32.5 the impact point lies behind the muzzle and the two directions are
    // opposite, so this one still gives a point 30 units toward the muzzle.
    const Vec3 back = ShotGeometry::between(a.o, a.p).direction();
    a.place(terrain, sparks, add(a.p, scaled(back, -30.0f)));

    // Speed and spread both grow with the area: for 200 the speed is 1.0 to 1.2 and the spread 20.
    a.pixels(10, kWhite, a.p, a.aoe() / 200.0f * randomFloat(1.0f, 1.2f), a.aoe() * 0.1f);
}

// The minigun and the gun drone: a short tracer and a faint beam from
// jittered ends, sparks from the jittered muzzle.
void rapidFire(const Attack& a, float minimum, float maximum)
{
    // The shifted ends are drawn once and then shared, so the tracer, the beam, the spark and the
    // impact stay on one line.
    const Vec3 p2 = jittered(a.p, 5.0f);
    const Vec3 o2 = jittered(a.o, 2.0f);
    a.tracer(o2, p2, minimum, maximum, 3.0f);
    // One draw decides for beam and spark together: about three shots in four show both, the rest
    // show neither.
    if (randomChance(0.75f)) {
        a.fading(kGold, o2, p2, 8.0f, randomFloat(0.05f, 0.15f), 0.3f);
        a.muzzleSparks(1, 18.0f, 0.6f, o2);
    }
    a.impactPixels(8, randomFloat(0.5f, 0.6f), p2);
}

void minigun(const Attack& a)
{
    a.muzzleDust(4, 30.0f, 1.5f, 2.0f, -0.25f);
    a.flash(0, kWhite, randomFloat(2.4f, 3.0f));
    a.muzzleLight();
    rapidFire(a, 60.0f, 80.0f);
}

void missilePack(const Attack& a)
{
    // The colour is given as -1 in each channel, the same triple as kOwnColor.
    if (a.single)
        a.single->emitParticles(0, 1, -1, -1, -1, randomFloat(14.0f, 20.0f), a.o.x, a.o.y, a.o.z, 5.0f, 0.0f, 0.0f,
                                0.0f, 1.0f);
    a.pixels(6, kGold, a.o, 0.3f);
}

void heavyMachineGun(const Attack& a)
{
    a.muzzleDust(4, 30.0f, 1.5f, 2.0f, 0.25f);
    a.muzzleLight();
    a.flash(0, kWhite, randomFloat(2.4f, 3.0f));
    a.pixels(3, kGold, a.o, 0.3f);
    // The height is shifted by -2 to 8 while the other axes use -8 to 8, so the impact scatters
    // mostly upward and hardly dips below the point. The tracer, the beam and the marks all use
    // this shifted point.
    const Vec3 p2{a.p.x + randomFloat(-8.0f, 8.0f), a.p.y + randomFloat(-2.0f, 8.0f), a.p.z + randomFloat(-8.0f, 8.0f)};
    a.tracer(a.o, p2, 80.0f, 100.0f, 5.0f);
    a.fading(kGold, a.o, p2, 10.0f, randomFloat(0.05f, 0.15f), 0.3f);
    if (a.hasTarget) {
        a.spray(0, 4, kOwnColor, randomFloat(14.0f, 16.0f), p2, 1.0f, 5.0f);
        // Gold over liquids too.
        a.pixels(6, kGold, p2, 0.4f);
    }
    a.muzzleSparks(1, 14.0f, 0.8f, a.o);
}

void gravityGun(const Attack& a)
{
    // Largest glow first and white last, the same layering as the other energy weapons.
    a.glows(14, a.o, kCyan, 36.0f, kPaleCyan, 28.0f, kWhite, 20.0f);
    a.pixels(16, kPaleCyan, a.o, 0.3f);
    // The bolt is set up fully before place starts it. It stands at the muzzle in the world's
    // terrain; this function draws nothing at the target.
    auto* bolt = new LightningEffect(1.0f);
    bolt->setColor1(kCyan.r, kCyan.g, kCyan.b, kGivenBrightness);
    bolt->boltWidth = 3.0f;
    bolt->recursionDepth = 3;
    bolt->displacement = 22.5f;
    bolt->randomStrikes = true;
    bolt->strikeRadius = 12.0f;
    bolt->strikeDuration = 0.6f;
    bolt->strikeRate = 0.8f;
    a.place(a.world, bolt, a.o);
}

void shrinkGun(const Attack& a)
{
    a.glows(16, a.p, kViolet, 50.0f, kLilac, 40.0f, kWhite, 30.0f);
    a.pixels(10, kWhite, a.p, 0.5f);
    a.fading(kWhite, a.o, a.p, 30.0f, 0.2f, 1.0f);
    // The height over the length, kept a sine even when the impact point
    // lies behind a very short shot.
    const float sine = a.l > 0.0f ? std::clamp((a.p.y - a.o.y) / a.l, -1.0f, 1.0f) : 0.0f;
    // A rise of 50 over a length of 100 is a sine of 0.5 and a pitch of 30 degrees. The yaw is 0
    // for a shot along positive x and 90 for one along negative z.
    const float pitch = std::asin(sine) * kDegrees;
    const float yaw = std::atan2(a.o.z - a.p.z, a.p.x - a.o.x) * kDegrees;
    // Rings are counted back from the impact, the first at 50 units and then one per 100: a shot
    // of 260 has them at 50, 150 and 250, and one of 50 or less has none.
    if (a.l > 50.0f)
        for (float along = 50.0f; along < a.l; along += 100.0f)
            if (Particle* ring = a.particle(20, kViolet, randomFloat(20.0f, 30.0f), add(a.p, scaled(a.d, -along)))) {
                // Pitch and yaw line the ring up with the shot, in place of the rotation it was
                // emitted with.
                ring->rotationX = -pitch;
                ring->rotationY = yaw + 90.0f;
                ring->rotationZ = 0.0f;
                setVelocity(ring, scaled(a.d, randomFloat(1.0f, 1.5f)));
            }
    a.glows(16, a.o, kViolet, 30.0f, kLilac, 25.0f, kWhite, 15.0f);
    a.pixels(10, kLilac, a.o, 0.4f);
    a.pixels(10, kWhite, a.o, 0.4f);
    // Two clouds are drawn into the impact point, a wide fast one and a smaller one at half its
    // speed. For an area of 200 their spreads are 150 and 90.
    a.implode(40, kLilac, a.p, a.aoe() / 200.0f, a.aoe() * 0.75f);
    a.implode(20, kPaleLilac, a.p, a.aoe() / 400.0f, a.aoe() * 0.45f);
    // One pixel per 10 units of length: 260 gives 26, and under 10 there are none, so the range
    // drawn in the loop never turns upside down. The cap is applied before the cast, because a
    // float too large for an int has no defined result.
    const int n = a.l >= 10.0f ? static_cast<int>(std::min(a.l / 10.0f, 100000.0f)) : 0;
    for (int i = 0; i < n; ++i) {
        if (Particle* px = a.onePixel(add(a.o, scaled(a.d, randomFloat(-10.0f, a.l - 10.0f))),
                                      scaled(a.d, randomFloat(6.0f, 20.0f)))) {
            px->alpha = randomFloat(0.6f, 1.0f);
            jitterParticle(px, 10.0f);
            setDimmedColor(px, kPaleLilac, 1.0f);
        }
        // Up to six puffs, fewer when the loop is shorter: a length of 35 gives three. Numbers 1
        // and 4 drift back toward the shooter and the others forward.
        if (i <= 5)
            if (Particle* smoke = a.particle(4, kPaleLilac, 30.0f * randomFloat(0.8f, 1.2f),
                                             add(a.o, scaled(a.d, randomFloat(0.0f, 10.0f))))) {
                const float sign = i % 3 == 1 ? -1.0f : 1.0f;
                setVelocity(smoke, scaled(a.d, sign * randomFloat(1.0f, 2.0f)));
                smoke->alpha = randomFloat(0.8f, 1.0f);
            }
    }
}

void riotShield(const Attack& a)
{
    // The key sets who shares the cooldown of 0.2. With a weapon it is that one object, so object
    // 17 uses equipment17 and two shields can sound together; without one, holders of the same
    // item share a key.
    const std::string key = "equipment" + std::to_string(a.weapon ? a.weapon->objectId : a.id);
    playSoundAtWithCooldown("attack_melee_heavy_clang" + std::to_string(randomInt(1, 2)) + ".wav", key, 0.2f, a.p.x,
                            a.p.y, a.p.z);
    a.spray(12, 10, {255, 255, 204}, 0.6f, a.p, 0.0f, 2.0f);
    a.pixels(10, {255, 255, 238}, a.p, 0.8f);
}

void gunDrone(const Attack& a)
{
    // Smaller and slower smoke than the minigun's, with the same reversed scale rates; the tracers
    // passed to rapidFire are shorter too.
    a.muzzleDust(4, 20.0f, 1.0f, 1.5f, -0.25f);
    if (a.shooting)
        a.shooting->emitMuzzleBurst(255, 153, 0, a.o.x, a.o.y, a.o.z, a.p.x, a.o.y, a.p.z, 20.0f);
    a.muzzleLight();
    rapidFire(a, 40.0f, 60.0f);
}

void powerBlade(const Attack& a)
{
    // A swing that meets nothing shows nothing.
    if (a.hasTarget)
        a.pixels(26, kCyan, a.p, 0.6f, 4.0f);
}

void grenadeLauncher(const Attack& a)
{
    // Muzzle effects alone: no tracer is drawn and nothing marks the target.
    a.muzzleDust(4, 30.0f, 1.5f, 2.0f, 0.25f);
    a.muzzleLight();
    a.flash(0, kWhite, randomFloat(2.4f, 3.0f));
    a.pixels(10, kGold, a.o, 0.2f);
    a.muzzleSparks(6, 20.0f, 0.6f, a.o);
}

void flameThrower(const Attack& a)
{
    a.muzzleLight();
    // Shared by the beam's second colour and the spark below, so both brighten and dim together.
    // At 0.8 the red is 183.2, cut to 183.
    const float f = randomFloat(0.8f, 1.0f);
    if (a.shooting) {
        const auto red = static_cast<int32_t>(229.0f * f);
        const auto green = static_cast<int32_t>(114.0f * f * randomFloat(0.9f, 1.0f));
        // Reads the weapon without a test; needsWeapon has already sent id 227 away when there is
        // none.
        a.shooting->emitSparkBeam(246, 251, 149, red, green, 0, a.o.x, a.o.y, a.o.z, a.p.x, a.p.y, a.p.z,
                                  a.weapon->range * 0.8f, 80.0f);
    }
    // Per frame at 30 frames a second: the chances follow the frame factor.
    if (randomChance(0.5f * frameScale))
        if (Particle* ember = a.particle(7, {255, 232, 150}, randomFloat(20.0f, 30.0f), a.o))
            setVelocity(ember, scaled(a.d, randomFloat(0.0f, 40.0f)));
    // At 60 frames a second frameScale is 0.5, so a spark comes every other frame on average, and
    // at 30 every frame. Either way that is about 30 a second, with half as many embers.
    if (randomChance(frameScale))
        if (Particle* spark = a.onePixel(a.o, scaled(a.d, randomFloat(0.0f, 40.0f)))) {
            jitterParticle(spark, 4.0f);
            // A separate factor for each axis bends the spark a little off the line of the shot,
            // which one common factor would not do.
            spark->velocity[particle_rate::kX] *= randomFloat(0.75f, 1.25f);
            spark->velocity[particle_rate::kY] *= randomFloat(0.75f, 1.25f);
            spark->velocity[particle_rate::kZ] *= randomFloat(0.75f, 1.25f);
            setDimmedColor(spark, kGold, f);
        }
}

void devastator(const Attack& a)
{
    a.flash(3, kCyan, randomFloat(1.8f, 2.0f));
    a.flash(3, kWhite, randomFloat(1.5f, 1.8f));
    createExplosionEffect(14, -1, kCyan.r, kCyan.g, kCyan.b, "", a.o.x, a.o.y, a.o.z, 50.0f);
}

// The items whose steps read the weapon's area or range show nothing
// without a weapon.
bool needsWeapon(int32_t id)
{
    // Keep this in step with the functions: 202, 208 and 220 read the area and 227 reads the
    // range, all without testing the pointer. A function that starts to use the weapon without a
    // test needs its id here.
    return id == 202 || id == 208 || id == 220 || id == 227;
}

}  // namespace

void createAttackEffectForEquipment(GameWeapon* weapon, CharacterEquipmentObject* equipment,
                                    TerrainCharacter* character, Object* targetObject, BlockFace* targetFace,
                                    float ox, float oy, float oz, float tx, float ty, float tz)
{
    // Logged ahead of the early returns, so a call that draws nothing still leaves a trace. A null
    // weapon is allowed and just skips this line.
    if (weapon)
        writeSyncLog("createAttackEffectForEquipment1 - %s, srands = %d", weapon->name.c_str(), srands);
    Terrain* world = currentEnvironment ? currentEnvironment->terrain : nullptr;
    // The world terrain is required even for items that use the character's own terrain or none at
    // all.
    if (!world || !equipment || !character)
        return;

    // The cast gives null for a holder that is not a player's character, which the helpers allow
    // for. Direction and impact point start as zero and are filled in below, since they depend on
    // the length of the shot.
    Attack a{weapon, equipment->catalogueId, character, dynamic_cast<TerrainPlayerCharacter*>(character), world,
             {ox, oy, oz}, {tx, ty, tz}, {}, {}};
    const ShotGeometry shot = ShotGeometry::between(a.o, a.t);
    a.l = shot.length;
    // A shot of no length has no direction of its own: it points up.
    a.d = shot.length > 0.0f ? shot.direction() : Vec3{0.0f, 1.0f, 0.0f};
    // For a shot from 0, 0, 0 to 100, 0, 0 the length is 100, the direction 1, 0, 0 and the impact
    // 67.5, 0, 0. With no length the direction is up, and the impact lies 32.5 under the target.
    a.p = add(a.t, scaled(a.d, -kImpactPullBack));
    const Block* faceBlock = targetFace ? targetFace->block : nullptr;
    // Without a face, as when an object was hit, the impact is gold.
    a.impact = faceBlock && faceBlock->liquid ? kLiquidImpact : kGold;
    a.hasTarget = targetObject || targetFace;

    writeSyncLog("createAttackEffectForEquipment2 - srands = %d, player = %d, effect type = %d, attackOrigin = %f, %f, "
                 "%f",
                 srands, character->playerNumber, a.id, static_cast<double>(ox), static_cast<double>(oy),
                 static_cast<double>(oz));

    // Stands after the second log line, so the log records the attack even when it is dropped
    // here.
    if (!weapon && needsWeapon(a.id))
        return;
    switch (a.id) {
        case 200:
            pistol(a);
            break;
        case 201:
            plasmaPistol(a);
            break;
        case 202:
            powerHammer(a);
            break;
        case 203:
            shotgun(a);
            break;
        case 204:
            machineGun(a);
            break;
        case 205:
            sniperRifle(a);
            break;
        case 206:
        case 210:
            plasmaRifle(a);
            break;
        case 207:
            bazooka(a);
            break;
        case 208:
            cryoGun(a);
            break;
        case 209:
            minigun(a);
            break;
        case 216:
            missilePack(a);
            break;
        case 217:
            heavyMachineGun(a);
            break;
        case 219:
            gravityGun(a);
            break;
        case 220:
            shrinkGun(a);
            break;
        case 221:
            riotShield(a);
            break;
        case 223:
            gunDrone(a);
            break;
        case 225:
            powerBlade(a);
            break;
        case 226:
            grenadeLauncher(a);
            break;
        case 227:
            flameThrower(a);
            break;
        case 228:
            devastator(a);
            break;
        default:
            // The spotter, armour, stimpack, packs, relay, cloak, spotlight
            // and grappling hook show no attack.
            break;
    }
}
