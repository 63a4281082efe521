/*
 * Builds the sight and sound of bomb detonations, projectile hits and the single pixels around
 * timed area markers. A projectile hit is sorted by its weapon's object id first and by the
 * projectile's kind only when no id matches. Each branch then combines two sources: new effect
 * objects, which are configured and handed to the terrain, and particles added to shared effects,
 * whose getters may return null and are checked before use. Most sizes are the weapon's aoe
 * divided by a constant, often with a random factor, so changing an aoe also changes the look. No
 * pointer to an effect is kept here once it has been handed over.
 */
#include "game/effects/ImpactEffects.h"

#include <algorithm>
#include <cmath>

#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "game/blocks/Projectile.h"
#include "game/effects/CharacterEffects.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/EnergyExplosionEffect.h"
#include "game/effects/EnergySphereExplosionEffect.h"
#include "game/effects/ExplosionEffect.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/MassiveExplosionEffect.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/ShootingEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/effects/SparkExplosionEffect.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

using Rgb = EffectRgb;

constexpr Rgb kPlasma{109, 255, 240};
constexpr Rgb kGravityBlue{147, 249, 255};
constexpr Rgb kGravityPixel{201, 252, 255};
constexpr Rgb kFire{255, 204, 51};
constexpr Rgb kGasGreen{187, 204, 17};
constexpr Rgb kWhite{255, 255, 255};
// Passed as the minimum brightness with the colours that this code sets itself.
constexpr float kGivenBrightness = 0.9f;
constexpr float kDegreesToRadians = 0.017453292519943295f;

// The velocity slots of a particle.
constexpr int kVelocityX = 3;
constexpr int kVelocityY = 4;
constexpr int kVelocityZ = 5;
constexpr int kFadeRate = 2;
// The Y and Z scale rates follow in slots 10 and 11, which lets gravityRings reach all three as
// kScaleRateX + axis.
constexpr int kScaleRateX = 9;

// Adds the pixels to the shared pixel effect instead of creating one per impact. Without that
// shared effect the call does nothing, so callers need no check.
void burst(int count, const Rgb& c, const Vec3& at, float speed, float spread, float size)
{
    if (PixelExplosionEffect* pixels = sharedPixelExplosion())
        pixels->burstAt(count, c.r, c.g, c.b, at.x, at.y, at.z, speed, spread, size);
}

// Returns a configured effect that is not yet started or attached; both callers pass it straight
// to startEffectIn.
LightningEffect* plasmaLightning(int32_t depth, float displacement, float strikeRadius)
{
    auto* lightning = new LightningEffect(1.0f);
    lightning->setColor1(kPlasma.r, kPlasma.g, kPlasma.b, kGivenBrightness);
    lightning->boltWidth = 9.0f;
    lightning->recursionDepth = depth;
    lightning->displacement = displacement;
    lightning->randomStrikes = true;
    lightning->strikeRadius = strikeRadius;
    lightning->strikeDuration = 1.4f;
    lightning->strikeRate = 0.5f;
    return lightning;
}

// The three -1 values fill the colour slots in which devastatorImpact passes the plasma channels,
// so no explicit colour is requested here.
void fireBlast(int32_t variant, const char* sound, const Vec3& at, float size)
{
    createExplosionEffect(10, variant, -1, -1, -1, sound, at.x, at.y, at.z, size);
}

void devastatorImpact(Terrain* terrain, const Vec3& p, float aoe)
{
    auto* blast = new MassiveExplosionEffect(1.3f, 1);
    // The name is cleared before the start because the explosion created below carries the sound
    // of this impact.
    blast->soundName.clear();
    blast->setColor1(kPlasma.r, kPlasma.g, kPlasma.b, kGivenBrightness);
    blast->screenFlash = false;
    startEffectIn(terrain, blast, p.x, p.y, p.z);
    createExplosionEffect(10, 1, kPlasma.r, kPlasma.g, kPlasma.b, "explosion_big.wav", p.x, p.y, p.z, aoe / 200.0f);
    // Displacement and strike radius are 52 % and 32 % of the aoe: an aoe of 200 gives 104 and 64.
    startEffectIn(terrain, plasmaLightning(3, aoe * 0.8f * 0.65f, aoe * 0.8f * 0.4f), p.x, p.y, p.z);
}

// Emits one ring above and one below q for step i. For i = 0 they sit 20 units away and have no
// vertical speed; for i = 5 they sit 120 units away and move outward at 50, so the stack stretches
// as it ages.
void gravityRings(SingleParticleEffects* single, const Vec3& q, int i)
{
    for (float side : {1.0f, -1.0f}) {
        const float size = 500.0f * randomFloat(0.9f, 1.1f);
        Particle* ring = single->emitParticle(20, kGravityBlue.r, kGravityBlue.g, kGravityBlue.b, size, q.x,
                                              q.y + side * 20.0f * static_cast<float>(i + 1), q.z, 0.0f,
                                              side * 10.0f * static_cast<float>(i), 0.0f);
        if (!ring)
            continue;
        // Cuts the scale rates that emitParticle has already set to a tenth, so this must come
        // after the emission.
        for (int axis = 0; axis < 3; ++axis)
            ring->velocity[kScaleRateX + axis] *= 0.1f;
        ring->velocity[kFadeRate] += 0.1f;
        // Falls with the step: 1.0 for i = 0, about 0.33 for i = 5.
        setFreeValue(ring, 1, static_cast<float>(6 - i) * 0.13333f + 0.2f);
    }
}

// Takes no aoe: every size in this impact is fixed, so a change to the weapon's area does not
// alter it.
void gravityImpact(Terrain* terrain, const Vec3& p)
{
    playSoundAt("explosion_anti_gravity.wav", p.x, p.y, p.z);
    // Everything but the sound is placed around this point, 25 units above the impact.
    const Vec3 q{p.x, p.y + 25.0f, p.z};
    startEffectIn(terrain, plasmaLightning(4, 120.0f, 80.0f), q.x, q.y, q.z);

    auto* energy = new EnergyExplosionEffect(1.2f);
    energy->setColor1Hex(0x93F9FF, kGivenBrightness);
    energy->setColor2Hex(0xFFFFFF, kGivenBrightness);
    energy->showFlares = false;
    energy->showSparks = false;
    energy->showRings = false;
    startEffectIn(terrain, energy, q.x, q.y, q.z);

    // The HUD's own flash waits for the full HUD; the world layer has none yet.

    PixelExplosionEffect* pixels = sharedPixelExplosion();
    SingleParticleEffects* single = sharedSingleParticles();
    // One loop serves two counts: 15 pixels, and ring pairs during the first six steps, which
    // makes up to 12 rings. The two shared effects are tested separately, so either one can be
    // absent without stopping the other.
    for (int i = 0; i < 15; ++i) {
        if (pixels) {
            if (Particle* pixel = pixels->addParticle(0)) {
                const float angle = randomFloat(0.0f, 360.0f) * kDegreesToRadians;
                // Places the pixel on a circle of radius 40 around q. With both sideways speeds at
                // zero it rises straight up, and the random lift below spreads the starting
                // heights over 30 units.
                pixel->x = q.x + 40.0f * std::cos(angle);
                pixel->y = q.y;
                pixel->z = q.z - 40.0f * std::sin(angle);
                pixel->velocity[kVelocityX] = 0.0f;
                pixel->velocity[kVelocityY] = randomFloat(6.0f, 30.0f);
                pixel->velocity[kVelocityZ] = 0.0f;
                pixel->alpha = randomFloat(0.6f, 1.0f);
                pixel->y += randomFloat(0.0f, 30.0f);
                pixel->red = kGravityPixel.r;
                pixel->green = kGravityPixel.g;
                pixel->blue = kGravityPixel.b;
            }
        }
        if (i < 6 && single)
            gravityRings(single, q, i);
    }

    if (ShootingEffects* shooting = sharedShootingEffects()) {
        // Both beams run from 5000 units above q down to world height 0, not to the height of the
        // impact. The white one follows the same line with 80 in place of 120.
        shooting->emitFadingBeam(kGravityBlue.r, kGravityBlue.g, kGravityBlue.b, q.x, q.y + 5000.0f, q.z, q.x, 0.0f,
                                 q.z, 120.0f, 0.2f, 2.0f);
        shooting->emitFadingBeam(kWhite.r, kWhite.g, kWhite.b, q.x, q.y + 5000.0f, q.z, q.x, 0.0f, q.z, 80.0f, 0.2f,
                                 2.0f);
    }
    if (single) {
        single->emitParticle(14, kGravityBlue.r, kGravityBlue.g, kGravityBlue.b, 68.0f, q.x, q.y, q.z, 0.0f, 0.0f,
                             0.0f);
        single->emitParticle(14, kWhite.r, kWhite.g, kWhite.b, 50.0f, q.x, q.y, q.z, 0.0f, 0.0f, 0.0f);
        if (Particle* glow = single->emitParticle(24, kWhite.r, kWhite.g, kWhite.b, 200.0f, q.x, q.y, q.z, 0.0f,
                                                  0.0f, 0.0f)) {
            setFreeValue(glow, 1, 2.0f);
            setFreeValue(glow, 2, 0.2f);
            setFreeValue(glow, 3, 1.0f);
        }
    }
}

// The sphere comes back unstarted; the caller chooses the size and passes it to startEffectIn.
EnergySphereExplosionEffect* plasmaSphere(float size)
{
    auto* sphere = new EnergySphereExplosionEffect(size);
    sphere->soundName = "explosion_plasma.wav";
    sphere->puffSizeRatio = 0.6f;
    sphere->showSparks = false;
    return sphere;
}

void heavyPlasmaImpact(Terrain* terrain, const Vec3& p, float aoe)
{
    auto* blast = new MassiveExplosionEffect(1.3f, 1);
    blast->setColor1(kPlasma.r, kPlasma.g, kPlasma.b, kGivenBrightness);
    blast->soundName = "explosion_nuke.wav";
    blast->screenFlash = true;
    startEffectIn(terrain, blast, p.x, p.y, p.z);
    // The sphere and the pixels draw their random factors separately, so their sizes vary
    // independently. An aoe of 300 gives a sphere of 1.2 to 1.44 and pixels with speed 1.0 to 1.2,
    // spread 30 and size 7.5.
    startEffectIn(terrain, plasmaSphere(aoe / 250.0f * randomFloat(1.0f, 1.2f)), p.x, p.y, p.z);
    burst(30, kPlasma, p, aoe / 300.0f * randomFloat(1.0f, 1.2f), aoe * 0.1f, aoe * 5.0f / 200.0f);
}

void gasImpact(Terrain* terrain, const WeaponProjectile& projectile, const Vec3& p, float aoe)
{
    if (SingleParticleEffects* single = sharedSingleParticles())
        single->emitParticleBurst(0, 6, -1, -1, -1, 30.0f, p.x, p.y, p.z, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f,
                                  10.0f, 1.0f);
    auto* cloud = new ExplosionEffect(0, aoe / 300.0f * randomFloat(0.8f, 1.0f));
    // Read as three consecutive channels, red, green and blue, so the cloud's fire takes the
    // colour of the projectile's trail.
    const int32_t* c = projectile.trailColor;
    cloud->setColor1(c[0], c[1], c[2], kGivenBrightness);
    cloud->setColor2(238, 255, 0, kGivenBrightness);
    cloud->fireVelocityScale = Vec3{1.4f, -0.3f, 1.4f};
    cloud->soundName = "explosion_gas.wav";
    cloud->onGround = true;
    cloud->showSparks = false;
    cloud->showShadow = false;
    cloud->setPosition(p.x, p.y, p.z);
    cloud->start(0.0f);
    // Written after start, so 0.3 is the alpha the cloud has when it joins the terrain.
    cloud->alpha = 0.3f;
    terrain->addChild(cloud);
    // The two bursts share their spread but not their speed: an aoe of 300 gives 1.5 for the fire
    // pixels and 2.0 for the green ones.
    burst(12, kFire, p, aoe / 200.0f, aoe * 0.1f, 3.0f);
    burst(12, kGasGreen, p, aoe / 150.0f, aoe * 0.1f, 3.0f);
}

// Handles each weapon without a look of its own. Kinds that are not listed show nothing. The usual
// factor, aoe / 200 times 0.8 to 1.0, gives a size of 0.8 to 1.0 for an aoe of 200.
void impactByKind(Terrain* terrain, const WeaponProjectile& projectile, const Vec3& p, float aoe)
{
    switch (projectile.kind) {
    case ProjectileRocket:
    case ProjectileBazooka:
    case ProjectileWarhead:
    case ProjectileMirvWarhead:
    case ProjectileMortar:
        fireBlast(-1, "explosion_medium.wav", p, aoe / 200.0f * randomFloat(0.8f, 1.0f));
        break;
    case ProjectileMissilePack:
        fireBlast(1, "explosion_medium.wav", p, aoe / 200.0f * randomFloat(0.8f, 1.0f));
        break;
    case ProjectileNuke: {
        // The size is fixed at 1.3 and does not follow the aoe.
        auto* blast = new MassiveExplosionEffect(1.3f, 0);
        blast->soundName = "explosion_nuke.wav";
        blast->screenFlash = true;
        startEffectIn(terrain, blast, p.x, p.y, p.z);
        break;
    }
    case ProjectilePlasma: {
        auto* sparks = new SparkExplosionEffect(aoe / 200.0f * randomFloat(0.8f, 1.0f));
        sparks->setColor1(kPlasma.r, kPlasma.g, kPlasma.b, kGivenBrightness);
        sparks->showRings = true;
        sparks->showSmoke = false;
        sparks->showSparks = false;
        sparks->ringCount = 3;
        startEffectIn(terrain, sparks, p.x, p.y, p.z);
        burst(15, kPlasma, p, aoe / 200.0f * randomFloat(1.0f, 1.2f), aoe * 0.1f, 3.0f);
        break;
    }
    case ProjectileHeavyPlasmaTurret:
        // Uses the same sphere as heavyPlasmaImpact without the massive blast, and divides by 200
        // instead of 250, so the sphere is larger for an equal aoe.
        startEffectIn(terrain, plasmaSphere(aoe / 200.0f * randomFloat(1.0f, 1.2f)), p.x, p.y, p.z);
        burst(30, kPlasma, p, aoe / 200.0f * randomFloat(1.0f, 1.2f), aoe * 0.1f, aoe * 5.0f / 200.0f);
        break;
    case ProjectileFlare:
        // Both parts have fixed sizes; the aoe plays no role for flares.
        startEffectIn(terrain, new LightBeamExplosionEffect(1.25f), p.x, p.y, p.z);
        burst(30, kFire, p, 0.8f, 10.0f, 3.0f);
        break;
    case ProjectileNerveGas:
        gasImpact(terrain, projectile, p, aoe);
        break;
    case ProjectileGrenade:
        fireBlast(-1, "explosion_grenade.wav", p, aoe / 200.0f * randomFloat(0.8f, 1.0f));
        break;
    default:
        break;
    }
}

} // namespace

void createBombExplosion(Block* block, int32_t phase)
{
    if (!block || !block->terrain || phase != 1)
        return;
    const Vec3 c = block->center;
    switch (block->getTypeId()) {
    case 85:
        // Offset by 20 units on each axis from the block's centre. The size follows the block's
        // weapon and is 0 when it has none.
        fireBlast(1, "explosion_medium.wav", Vec3{c.x + 20.0f, c.y + 20.0f, c.z + 20.0f},
                  block->weapon ? block->weapon->aoe / 200.0f : 0.0f);
        break;
    case 1: {
        fireBlast(1, "explosion_medium.wav", c, 1.5f);
        auto* blast = new MassiveExplosionEffect(0.8f, 1);
        blast->soundName = "explosion_nuke.wav";
        blast->screenFlash = true;
        blast->flashAlpha = 0.6f;
        blast->setPosition(c.x, c.y, c.z);
        block->terrain->addChild(blast);
        // Positioned, added and started by hand because start is given 0.15 here, a value the
        // startEffectIn calls do not pass.
        blast->start(0.15f);
        break;
    }
    default:
        break;
    }
}

void createProjectileImpactEffect(WeaponProjectile* projectile)
{
    if (!projectile || !projectile->weapon || !projectile->terrain)
        return;
    Terrain* terrain = projectile->terrain;
    const Vec3& d = projectile->direction;
    // Steps back 20 times the direction vector, so the effect appears before the point of contact
    // rather than inside what was hit. With direction (0, -1, 0) and y = 100, it is placed at y =
    // 120.
    const Vec3 p{projectile->x - d.x * 20.0f, projectile->y - d.y * 20.0f, projectile->z - d.z * 20.0f};
    const float aoe = projectile->weapon->aoe;
    // The weapon's id outranks the projectile's kind: a weapon listed here never reaches
    // impactByKind.
    switch (projectile->weapon->objectId) {
    case 228:
        devastatorImpact(terrain, p, aoe);
        break;
    case 219:
        gravityImpact(terrain, p);
        break;
    case 210:
        heavyPlasmaImpact(terrain, p, aoe);
        break;
    default:
        impactByKind(terrain, *projectile, p, aoe);
        break;
    }
}

void createTerrainParticles(int32_t kind, int32_t direction, float x, float, float z, float radius)
{
    Terrain* terrain = currentEnvironment ? currentEnvironment->terrain : nullptr;
    if (kind != 9 || !terrain)
        return;
    // Keeps the pixel in the outer fifth of the radius, so many calls together trace a ring: a
    // radius of 50 gives distances of 40 to 50.
    const float r = randomFloat(0.8f * radius, radius);
    const float angle = randomFloat(0.0f, 360.0f) * kDegreesToRadians;
    const float px = x + r * std::cos(angle);
    const float pz = z - r * std::sin(angle);

    // From the top row of cells down (the world's top itself is outside the grid).
    const float top = (static_cast<float>(terrain->getSizeY()) - 0.5f) * Terrain::kBlockSize;
    Block* ground = terrain->findBlockBelowWorld(px, top, pz);
    // Where the column has no block, height 0 serves as the ground.
    const float groundY = ground ? ground->corner.y + static_cast<float>(ground->height) : 0.0f;

    PixelExplosionEffect* pixels = sharedPixelExplosion();
    Particle* pixel = pixels ? pixels->addParticle(0) : nullptr;
    if (!pixel)
        return;
    pixel->x = px;
    pixel->y = groundY;
    pixel->z = pz;
    setFreeValue(pixel, 1, randomFloat(0.6f, 2.0f));
    setFreeValue(pixel, 2, 1.0f);
    pixel->velocity[kVelocityX] = 0.0f;
    pixel->velocity[kVelocityZ] = 0.0f;
    if (const BlockFace* top = ground ? ground->getFace(FaceTop) : nullptr) {
        // Tints the pixel like the lit top face beneath it. The clamp keeps a bright shade from
        // overflowing the byte; without a ground block or top face the pixel keeps the colour
        // addParticle gave it.
        const float shade = faceBrightness(*top);
        pixel->red = static_cast<uint8_t>(std::clamp(static_cast<float>(top->colorR) * shade, 0.0f, 255.0f));
        pixel->green = static_cast<uint8_t>(std::clamp(static_cast<float>(top->colorG) * shade, 0.0f, 255.0f));
        pixel->blue = static_cast<uint8_t>(std::clamp(static_cast<float>(top->colorB) * shade, 0.0f, 255.0f));
    }
    // Rising pixels start up to 200 units above the ground, falling ones 200 to 400 above it, so
    // the falling ones have room to descend.
    if (direction >= 1) {
        pixel->y += randomFloat(0.0f, 200.0f);
        pixel->velocity[kVelocityY] = randomFloat(1.0f, 1.5f);
    } else {
        pixel->y += randomFloat(200.0f, 400.0f);
        pixel->velocity[kVelocityY] = -randomFloat(1.0f, 1.5f);
    }
}
