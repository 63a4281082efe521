// What a projectile looks like in flight: its body, trail and sparks. Looks
// only: the frame clock and the free generator, and nothing here is read back
// by the flight.
#include <algorithm>
#include <string>

#include "game/blocks/Projectile.h"
#include "game/effects/CharacterEffects.h"
#include "game/effects/LightAuraEffect.h"
#include "game/effects/LightningEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/GameWeapon.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/drawables/Box.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/scene/Sprite.h"

float screenFlashLevel = 0.0f;

void flashScreen(float intensity)
{
    screenFlashLevel = std::max(screenFlashLevel, intensity);
}

bool isScreenFlashing()
{
    return screenFlashLevel > 0.0f;
}

Vec3 getScreenFlashColor()
{
    constexpr float kFullFlash = 238.0f;
    if (screenFlashLevel <= 0.0f)
        return {0.0f, 0.0f, 0.0f};
    // Level 1 gives 0.5 * 238 = 119 and so the colour (119, 95.2, 95.2). Only the red value is cut
    // to a whole number.
    const float a = screenFlashLevel >= 2.0f ? kFullFlash
                                             : static_cast<float>(static_cast<int32_t>(screenFlashLevel * 0.5f * kFullFlash));
    return {a, 0.8f * a, 0.8f * a};
}

float fadeScreenFlash(float seconds)
{
    // The level may drop below 0. The readers above treat that as over, and the next flashScreen
    // replaces it through the maximum.
    screenFlashLevel -= seconds;
    return screenFlashLevel;
}

namespace {

constexpr int32_t kPlasmaCyan[3] = {109, 255, 240};

// How each trail style is drawn: a particle type of the shared system, the
// colour used when the projectile gives none, and the particle spacing as a
// share of the trail size.
struct TrailStyle {
    int type;
    int r, g, b;
    float spacing;
};

// Indexed directly by trailKind, so the order of the rows matters. Row 0 keeps the index aligned;
// showFlight returns before using it.
constexpr TrailStyle kTrailStyles[10] = {
    {-1, 0, 0, 0, 0.0f},         // 0: none
    {0, -1, -1, -1, 0.4f},       // 1: fire
    {1, -1, -1, -1, 0.4f},       // 2: hot fire
    {9, 51, 51, 51, 0.5f},       // 3: heavy smoke
    {6, 158, 234, 45, 0.5f},     // 4: glowing gas
    {9, 204, 204, 204, 0.5f},    // 5: smoke
    {7, 109, 255, 240, 0.3f},    // 6: plasma glow
    {8, 109, 255, 240, 0.4f},    // 7: plasma sparkles
    {2, 255, 204, 51, 0.4f},     // 8: sparks
    {4, 68, 68, 68, 0.6f},       // 9: rope dust
};

Model* modelBody(const char* name, float scale)
{
    auto* body = new Model(name);
    body->setScale(scale, scale, scale);
    return body;
}

DisplayObject* cubeBody(const int32_t* rgb)
{
    auto* cube = new Box("block_face46", 1, false, 10.0f, 10.0f, 10.0f);
    cube->setRegistration(5.0f, 5.0f, 5.0f);
    // A negative red value means that no colour was given, and the cube then keeps the box's own.
    if (rgb[0] >= 0)
        cube->setColorRGB(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]));
    cube->setScale(6.0f, 6.0f, 6.0f);
    return cube;
}

LightAuraEffect* plasmaGlow(float size)
{
    auto* glow = new LightAuraEffect(size);
    glow->showBeams = false;
    glow->setColor1(kPlasmaCyan[0], kPlasmaCyan[1], kPlasmaCyan[2], 0.9f);
    glow->start(0.0f);
    glow->setPosition(0.0f, -glow->height / 2.0f, 0.0f);
    return glow;
}

LightningEffect* crackle(float size, float radius)
{
    auto* lightning = new LightningEffect(size);
    lightning->keepAlive = true;
    lightning->finishWhenTargetLost = false;
    lightning->setColor1(kPlasmaCyan[0], kPlasmaCyan[1], kPlasmaCyan[2], 0.9f);
    lightning->setRandomStrikes(3, radius, 0.5f);
    lightning->start(0.0f);
    return lightning;
}

} // namespace

// Kinds that reach the default case, and the devastator, leave model null, so its users have to
// test it. A model is added as a child once, after the switch, while the devastator's effects are
// added inside their case.
void WeaponProjectile::attachBody()
{
    switch (kind) {
    case ProjectileRocket:
    case ProjectileBazooka:
        model = modelBody("projectile_nuke.vqb2", 0.35f);
        break;
    case ProjectileMissilePack:
        model = modelBody("projectile_nuke.vqb2", 0.2f);
        break;
    case ProjectileMortar:
    case ProjectileNerveGas:
    case ProjectileGrenade:
        // The cube takes the trail colour, so trailColor has to be set before the body is
        // attached.
        model = cubeBody(trailColor);
        break;
    case ProjectilePlasma: {
        auto* sprite = new Sprite("explosionParticles.pvr", trailSize, trailSize);
        sprite->setBillboardMode(1);
        model = sprite;
        break;
    }
    case ProjectileHeavyPlasmaTurret:
        model = plasmaGlow(1.0f);
        break;
    case ProjectileHeavyPlasma:
        model = plasmaGlow(0.8f);
        break;
    case ProjectileDevastator: {
        auto* particles = new SingleParticleEffects();
        // showFlight casts trailEffect to SingleParticleEffects without a check, so an effect of
        // another type must not be stored here.
        trailEffect = particles;
        addChild(particles);
        addChild(crackle(1.0f, trailSize));
        break;
    }
    case ProjectileGrapplingHook: {
        Model* hook = modelBody("harpoon.vqb2", 1.0f);
        hook->setRegistrationY(-10.0f);
        model = hook;
        break;
    }
    default:
        break;
    }
    if (model)
        addChild(model);
    // This depends on the weapon and not on the kind, so the lightning comes on top of whatever
    // body was chosen above.
    if (weapon && weapon->objectId == 219)
        addChild(crackle(1.6f * trailSize, trailSize));
}

void WeaponProjectile::growBody()
{
    // The full scale is read before the shrink, since the tweens need it as their end value.
    const float sx = scaleX, sy = scaleY, sz = scaleZ;
    setScale(0.01f, 0.01f, 0.01f);
    tweenScaleX(this, 0, &scaleX, true, 1.0f, sx, 0.0f);
    tweenScaleY(this, 0, &scaleY, true, 1.0f, sy, 0.0f);
    tweenScaleZ(this, 0, &scaleZ, true, 1.0f, sz, 0.0f);
}

// The angles grow in proportion to k: at k = 0.5 a mortar cube turns by 2 and 3 instead of 4 and
// 6.
void WeaponProjectile::spinBody(float k)
{
    if (kind == ProjectileMortar || kind == ProjectileNerveGas || kind == ProjectileGrenade) {
        if (model)
            model->rotate(4.0f * k, 6.0f * k, 0.0f);
    } else if (kind == ProjectilePlasma) {
        if (model)
            model->rotate(0.0f, 0.0f, 8.0f * k);
    } else if (kind == ProjectileHeavyPlasmaTurret && speed < 0.01f && randomChance(0.35f)) {
        // Sparks appear only while the projectile is practically standing still, in about 35 of
        // 100 calls. How many numbers are drawn varies from call to call, which the free generator
        // allows and the synchronised one would not.
        if (auto* sparks = sharedSingleParticles())
            sparks->emitParticle(8, kPlasmaCyan[0], kPlasmaCyan[1], kPlasmaCyan[2], randomFloat(8.0f, 14.0f),
                                 x + randomFloat(-20.0f, 20.0f), y + randomFloat(-20.0f, 20.0f),
                                 z + randomFloat(-20.0f, 20.0f), 0.0f, randomFloat(0.5f, 1.5f), 0.0f);
    }
}

void WeaponProjectile::showFlight()
{
    // Tested before the trail's early return, so the small explosions do not depend on a trail
    // being set.
    if (kind == ProjectileDevastator && travelled >= nextSmallBlast) {
        // Counted from the distance reached, not from the old mark, so one long step causes one
        // explosion: at 650 with the mark at 200, the next comes at 850 and the skipped ones are
        // not made up.
        nextSmallBlast = travelled + 200.0f;
        createExplosionEffect(10, -1, -1, -1, -1, "explosion_small.wav", x, y, z, 0.4f);
    }
    if (trailKind <= 0 || trailKind > 9 || travelled >= trailFadeDistance)
        return;
    // Falls from 1 toward 0 and shrinks the particles: 250 travelled of a fade distance of 1000
    // gives 0.75. The return above keeps it above 0 and rules out a division by zero.
    const float strength = 1.0f - travelled / trailFadeDistance;
    // The projectile's own effect is its child, so the particle is placed at the local origin; the
    // shared system below is given the projectile's own coordinates.
    if (auto* own = static_cast<SingleParticleEffects*>(trailEffect))
        own->emitParticle(7, kPlasmaCyan[0], kPlasmaCyan[1], kPlasmaCyan[2], trailSize, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                          0.0f);
    auto* system = sharedSingleParticles();
    if (!system)
        return;
    const TrailStyle& style = kTrailStyles[trailKind];
    // The red value alone decides for all three channels, so a projectile's colour is used whole
    // or not at all.
    const int r = trailColor[0] >= 0 ? trailColor[0] : style.r;
    const int g = trailColor[0] >= 0 ? trailColor[1] : style.g;
    const int b = trailColor[0] >= 0 ? trailColor[2] : style.b;
    // The system is shared with other effects, so its life scale is changed only for this one line
    // and put back afterwards. A return added in between would leave it changed.
    const float saved = system->lifeScale;
    system->lifeScale = 0.75f;
    // A fire trail of size 30 gets a particle every 0.4 * 30 = 12 units. The minimum of 4 limits
    // the number of particles for thin trails: size 8 would give 3.2 and gets 4.
    const float step = std::max(style.spacing * trailSize, 4.0f);
    // Drawn from where the last move started to the present position, so the trail has no gaps
    // however far one move went.
    system->emitParticleLine(style.type, r, g, b, trailSize * strength, flightFrom.x, flightFrom.y, flightFrom.z, x,
                             y, z, step, 0.5f * step, 2.0f, 0.0f, 0.0f, 0.0f, strength);
    system->lifeScale = saved;
}

// Without a terrain, layer or camera the answer is false.
bool WeaponProjectile::impactIsInView() const
{
    Layer* layer = terrain ? terrain->getLayer() : nullptr;
    Camera* camera = layer ? layer->getCamera() : nullptr;
    return camera && camera->isInFront(x, y, z);
}
