/*
 * Shows and sounds three usable equipment items, picked by catalogue id. Each call enters through
 * createEquipmentUseEffect, which drops null arguments and characters without a terrain, then
 * hands over to jetPack or teleportRelay or deals with item 214 on the spot. The phase decides
 * what a jump or a teleport shows, while the jet pack ignores it. The exhaust goes into shared
 * effect objects, and where one of those or a new particle comes back null, that part is skipped.
 */
#include "game/effects/EquipmentUseEffects.h"

#include <string>

#include "game/app/Controls.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/CharacterEffects.h"
#include "game/effects/ControlsEffects.h"
#include "game/effects/ParticleRates.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/ShotGeometry.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/world/GameSession.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kTeleportFlash = 4;

// A puff of the jet's exhaust falling from E: no sideways drift, turning
// three times as fast as the particle type does.
Particle* exhaustPuff(SingleParticleEffects* single, int r, int g, int b, float size, const Vec3& e)
{
    Particle* p = single->emitParticle(4, r, g, b, size, e.x, e.y, e.z, 0.0f, 0.0f, 0.0f);
    if (!p)
        return nullptr;
    // These lines must follow emitParticle, because they overwrite or multiply rates the particle
    // already carries. The speed in y becomes -2 to -3, which makes the puff fall.
    p->velocity[particle_rate::kX] = 0.0f;
    p->velocity[particle_rate::kY] = -randomFloat(2.0f, 3.0f);
    p->velocity[particle_rate::kZ] = 0.0f;
    p->velocity[particle_rate::kRotationX] *= 3.0f;
    p->velocity[particle_rate::kRotationY] *= 3.0f;
    p->velocity[particle_rate::kSpin] *= 3.0f;
    return p;
}

// Multiplies the rates at which the scale changes, not the scale itself, so a negative factor
// turns growth into shrinking and the reverse.
void scaleRates(Particle* p, float m)
{
    p->velocity[particle_rate::kScaleX] *= m;
    p->velocity[particle_rate::kScaleY] *= m;
    p->velocity[particle_rate::kScaleZ] *= m;
}

void jetPack(CharacterEquipmentObject* equipment)
{
    // The exhaust is where the pack sits on the character now.
    equipment->updateAttachedModel();
    const Vec3 e = equipment->usePoint;
    if (SingleParticleEffects* single = sharedSingleParticles()) {
        const float smokeSize = randomChance(0.25f) ? randomFloat(35.0f, 45.0f) : randomFloat(24.0f, 30.0f);
        if (Particle* smoke = exhaustPuff(single, 68, 68, 68, smokeSize, e)) {
            scaleRates(smoke, 0.25f);
            // Drawn behind the flame.
            single->moveParticleToFront(smoke);
        }
        const float flameSize = randomChance(0.25f) ? randomFloat(25.0f, 35.0f) : randomFloat(20.0f, 26.0f);
        if (Particle* flame = exhaustPuff(single, 255, 170, 51, flameSize, e)) {
            flame->velocity[particle_rate::kFade] = -0.075f;
            // The minus sign reverses the particle type's scale change at half its speed, while
            // the smoke keeps the direction at a quarter, so the two puffs change size in opposite
            // ways.
            scaleRates(flame, -0.5f);
        }
    }
    // About 15 calls in 100 add a spark, whether or not the puffs above could be emitted.
    if (!randomChance(0.15f))
        return;
    PixelExplosionEffect* pixels = sharedPixelExplosion();
    Particle* spark = pixels ? pixels->addParticle(0) : nullptr;
    if (!spark)
        return;
    const float scale = randomFloat(0.75f, 1.0f);
    spark->scaleX = spark->scaleY = spark->scaleZ = scale;
    spark->x = e.x + randomFloat(-10.0f, 10.0f);
    spark->y = e.y;
    spark->z = e.z + randomFloat(-10.0f, 10.0f);
    spark->velocity[particle_rate::kX] = 0.0f;
    spark->velocity[particle_rate::kZ] = 0.0f;
    spark->velocity[particle_rate::kY] = -randomFloat(2.0f, 6.0f);
    spark->alpha = randomFloat(0.6f, 1.0f);
    // This second scatter adds to the first: x and z can end up to 14 away from the exhaust, y
    // only up to 4.
    spark->x += randomFloat(-4.0f, 4.0f);
    spark->y += randomFloat(-4.0f, 4.0f);
    spark->z += randomFloat(-4.0f, 4.0f);
    // One factor for all three channels dims the colour without shifting its hue: 0.8 gives 204,
    // 163.2 and 40.8.
    const float f = randomFloat(0.8f, 1.0f);
    setParticleColor(spark, 255.0f * f, 204.0f * f, 51.0f * f);
}

// Charging only beeps, departure and arrival share a sound and a flash, and the start phase does
// nothing.
void teleportRelay(TerrainCharacter* character, int32_t phase)
{
    const Vec3 at{character->x, character->y, character->z};
    if (phase == kEquipmentUseCharging)
        playSoundAt("beep6.wav", at.x, at.y, at.z);
    if (phase != kEquipmentUseDeparture && phase != kEquipmentUseArrival)
        return;
    playSoundAt("sfx_teleport.wav", at.x, at.y, at.z);
    if (phase == kEquipmentUseDeparture) {
        createDeathEffect(character, kTeleportFlash);
        return;
    }
    // Seen from the local player's own eyes the arrival whites the screen
    // out instead of flashing around the body.
    const auto* player = dynamic_cast<const TerrainPlayerCharacter*>(character);
    // A local player who is not in first person gets both the flash and the white-out; a character
    // that is not local gets the flash alone.
    const bool firstPerson = player && player->getViewMode() != 0;
    if (!(character->isLocal && firstPerson))
        createDeathEffect(character, kTeleportFlash);
    if (character->isLocal && currentControls)
        currentControls->showScreenEffect(ControlsEffects::kWhiteOut, 1.0f);
}

}  // namespace

void createEquipmentUseEffect(CharacterEquipmentObject* equipment, TerrainCharacter* character, int32_t phase)
{
    if (!equipment || !character)
        return;
    if (!character->terrain)
        return;
    switch (equipment->catalogueId) {
        case 214:
            if (phase != kEquipmentUseStart)
                return;
            createExplosionEffect(10, 0, -1, -1, -1, "", character->x, character->y, character->z, 0.6f);
            playSound("jump_pack" + std::to_string(randomInt(1, 2)) + ".wav");
            break;
        // Each call adds at most one smoke puff, one flame and one spark, so a steady plume needs
        // repeated calls.
        case 215:
            jetPack(equipment);
            break;
        case 218:
            teleportRelay(character, phase);
            break;
        default:
            break;
    }
}
