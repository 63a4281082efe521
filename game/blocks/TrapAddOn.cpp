/*
 * Runs a one-use trap fixed to a block face, from placing through arming to the blast. Attaching
 * either arms it at once or schedules arm on the turn clock, and detaching cancels that call. When
 * an enemy enters, an armed trap shows its effects, disarms, deals its weapon's damage and then
 * detaches itself. Add-on types that are not traps mostly fall through to the base class.
 */
#include "game/blocks/TrapAddOn.h"

#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainCharacter.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr float kDepthChargeScale = 0.6f;
constexpr float kEffectLift = 20.0f;

} // namespace

TrapAddOn::TrapAddOn(BlockFace* carrier, int32_t type) : BlockFaceAddOn(carrier, type)
{
    className = "TrapAddOn";
    // Other types keep the default armed value and get no model here.
    if (!isTrap())
        return;
    armed = false;
    if (!face || !face->block)
        return;
    setModelName(type == kLandMine ? "mine.vqb2" : "depthcharge.vqb2");
    if (model && type == kDepthCharge)
        model->setScale(kDepthChargeScale, kDepthChargeScale, kDepthChargeScale);
}

TrapAddOn::~TrapAddOn()
{
    // The weapon is this add-on's own copy, made in init; it is null if init never ran or the
    // catalogue had none.
    if (weapon)
        weapon->release(1);
}

void TrapAddOn::init()
{
    // Outside network games the owner's installed modifications count.
    const bool networkGame = currentGameNetwork && currentGameNetwork->isInGame();
    // Network games use the shared template so that one player's modifications cannot make the
    // peers disagree about the damage.
    BuildableObject* object =
        networkGame ? getBuildableObjectTemplate(getType()) : getBuildableObject(getType(), getOwner());
    if (object && object->weapon)
        weapon = new GameWeapon(object->weapon);
}

void TrapAddOn::onAttached()
{
    BlockFaceAddOn::onAttached();
    if (!isTrap())
        return;
    // Drawn whether or not a model shows it: every peer draws alike.
    const float yaw = syncedRandomFloat(0.0f, 360.0f);
    if (model)
        model->setRotationVector({0.0f, yaw, 0.0f});
    // In a built world the trap waits so that it cannot go off the moment it is placed. Without a
    // terrain, or while the world is still being built, it arms at once.
    if (inTerrain() && face->block->terrain->isBuilt())
        turnCalls().schedule(FunctorWrapper(this, &TrapAddOn::arm), nullptr, kArmingDelay);
    else
        arm();
}

void TrapAddOn::onDetached(bool flag)
{
    // A trap taken away before it armed must not arm later.
    turnCalls().cancelCallsOf(this, -1);
    BlockFaceAddOn::onDetached(flag);
}

bool TrapAddOn::canAttachTo(const BlockFace* target) const
{
    if (!isTrap())
        return BlockFaceAddOn::canAttachTo(target);
    // Traps lie on top of a block; sides and bottoms are refused for both kinds.
    if (!target || !target->block || target->direction != FaceTop)
        return false;
    const Block* block = target->block;
    // The two kinds exclude each other: a mine needs natural ground that is not liquid, a depth
    // charge needs a liquid block.
    if (getType() == kLandMine)
        return block->getKind() == BlockKindNatural && !block->liquid;
    return block->liquid;
}

void TrapAddOn::arm()
{
    // Set before the early return, so a paused game still arms the trap and only the beep and
    // spark are left out.
    armed = true;
    if (paused || !face || !face->block)
        return;
    const Vec3 c = face->getCenter();
    playSoundAt("beep.wav", c.x, c.y, c.z);
    if (getType() == kLandMine)
        if (SingleParticleEffects* particles = sharedSingleParticles())
            particles->emitParticle(16, 255, 51, 0, 20.0f, c.x, c.y + 10.0f, c.z, 0.0f, 0.0f, 0.0f);
}

void TrapAddOn::onCharacterEnter(TerrainCharacter* character)
{
    if (!armed || !isTrap() || !character || character->team == getTeam() || !inTerrain())
        return;
    // The terrain and centre are kept in locals because the blast below may detach the trap and so
    // change face.
    Terrain* terrain = face->block->terrain;
    const Vec3 c = face->getCenter();
    const Vec3 above{c.x, c.y + kEffectLift, c.z};
    // Without a weapon the radius is 0: the trap still goes off and is used up but does no damage.
    const float aoe = weapon ? weapon->aoe : 0.0f;
    // Looks and sound: the free generator only.
    playSoundAt("explosion_land_mine.wav", above.x, above.y, above.z);
    // The looks scale with the weapon's radius: 150 gives a dust scale of 1, a pixel spread of 15
    // and a last factor of 0.75.
    terrain->createDustEffectAt(above, true, false, aoe / 150.0f);
    if (SingleParticleEffects* particles = sharedSingleParticles()) {
        particles->emitParticles(11, 3, 255, 136, 0, 30.0f, above.x, above.y, above.z, 20.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        particles->emitParticles(0, 10, 255, 255, 255, 30.0f, above.x, above.y, above.z, 20.0f, 0.0f, 0.0f, 0.0f,
                                 1.0f);
    }
    if (PixelExplosionEffect* pixels = sharedPixelExplosion())
        pixels->burstAt(15, 255, 204, 51, above.x, above.y, above.z, aoe * 0.1f, 3.0f, aoe / 200.0f);
    // Used up before the blast: a blast that ends the block, or a second
    // character entering during it, finds no armed trap.
    armed = false;
    if (weapon)
        terrain->damageBlocksInRadius(getTeam(), 0, weapon, c, weapon->aoe, weapon->force, weapon->rollDamage());
    // The blast may already have taken the trap off its face, so it detaches only if the face
    // still holds it.
    if (face && face->addOn == this)
        face->detachAddOn();
}
