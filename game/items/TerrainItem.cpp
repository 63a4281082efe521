/*
 * Makes items that lie in the world, gives their contents to the character that picks them up and
 * takes them out again. The kind constructor puts an item on the terrain's list; updateTurn then
 * ages it, and pickup and expiry both end in leaveWorld. What must agree between devices, such as
 * the spin sign, the drawn candidate and the moment of vanishing, uses the synchronised generator
 * and the turn clock, while bobbing and scaling are only looks. After leaveWorld the item must not
 * be touched, as its reference has been given up.
 */
#include "game/items/TerrainItem.h"

#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr float kBlockItemScale = 0.5f;
constexpr float kShrunkScale = 0.1f;
constexpr float kVanishSeconds = 0.3f;
constexpr float kHealthPackHealth = 100.0f;
constexpr int32_t kFirstEquipmentSlot = 4;
constexpr int32_t kPickupTries = 100;
constexpr uint8_t kTurretGroup = 3;

std::string modelOfKind(int32_t kind)
{
    return kind == TerrainItem::kCoin ? "coin.vqb2" : "block.vqb2";
}

} // namespace

TerrainItem::TerrainItem(Terrain* world, const std::string& modelName)
    : TerrainModel(world, modelName), objectId(world ? nextObjectId() : -1)
{
    className = "TerrainItem";
    reward = new GameCurrencyAmount();
}

TerrainItem::TerrainItem(Terrain* world, int32_t itemKind) : TerrainItem(world, modelOfKind(itemKind))
{
    kind = itemKind;
    radius = kind == kCoin ? 80.0f : kind == kTurret ? 50.0f : 60.0f;
    halfSize = kind == kCoin ? 10.0f : 18.0f;
    switch (kind) {
    case kEquipment:
        setSkin(0);
        heldObjectId = 0.0f;
        candidateIds = {201, 202, 203, 205, 208, 214, 215, 217, 218, 219, 220,
                        221, 222, 223, 225, 226, 207, 209, 210, 216, 227, 228};
        break;
    case kHealthPack:
        setSkin(2);
        heldObjectId = kHealthPackHealth;
        break;
    case kTurret:
        setSkin(1);
        heldObjectId = -1.0f;
        candidateIds = {56, 57, 60, 62, 104, 64, 65, 66, 59, 61, 63};
        break;
    default:
        break;
    }
    if (kind != kCoin)
        setScale(kBlockItemScale, kBlockItemScale, kBlockItemScale);
    if (terrain)
        terrain->items.push_back(this);

    spinSign = syncedRandomSign();

    // The bob and the growth are looks: the frame clock.
    AnimationManager& tweens = AnimationManager::getDefault();
    // The offset is divided by the scale, so a block item at 0.5 gets -10. It has to be worked out
    // before the scale is shrunk to 0.1 below, which would make it -50.
    if (Animation* bob = tweens.tweenRegistrationY(this, 0, &registrationY, true, 1.6f, -5.0f / scaleY, 0.0f))
        bob->setRepeat(0, -1, 1.6f, 0.0f);
    // The full sizes are kept before shrinking, as the targets the growth tweens return to.
    const float sx = scaleX, sy = scaleY, sz = scaleZ;
    scaleX = scaleY = scaleZ = kShrunkScale;
    tweens.tweenScaleX(this, 20, &scaleX, true, 1.0f, sx, 0.0f);
    tweens.tweenScaleY(this, 20, &scaleY, true, 1.0f, sy, 0.0f);
    tweens.tweenScaleZ(this, 20, &scaleZ, true, 1.0f, sz, 0.0f);
}

TerrainItem::~TerrainItem()
{
    // An expiring item still has its vanish call waiting, which must not reach a deleted object.
    turnCalls().cancelCallsOf(this, -1);
    AnimationManager::getDefault().stopAnimationsOf(this, true);
    if (reward)
        reward->release(1);
    reward = nullptr;
    // The terrain's list must never keep a deleted item.
    if (terrain)
        terrain->items.remove(this);
}

bool TerrainItem::canBeCollectedBy(TerrainCharacter* character)
{
    if (!collectable || collected || expired || isReleased() || !character || character->playerNumber < 0)
        return false;
    if (team != 0 && team != character->team)
        return false;
    if (character->isNonPlayer())
        return kind == kCoin;
    if (kind != kEquipment && kind != kTurret)
        return true;
    auto* player = dynamic_cast<TerrainPlayerCharacter*>(character);
    return player && player->findEmptySlot(kFirstEquipmentSlot) >= 0;
}

void TerrainItem::collect(TerrainCharacter* character)
{
    // Taken by nobody (a caller clearing it away): it only leaves the world.
    if (!character) {
        if (collected)
            return;
        collected = true;
        collectable = false;
        leaveWorld();
        return;
    }
    if (!canBeCollectedBy(character))
        return;
    // Both flags are set before anything is given, so a nested pickup finds the item taken and
    // cannot pay twice.
    collected = true;
    collectable = false;
    if (reward) {
        if (toWaveReward)
            getWaveLoot().addAll(*reward);
        else
            addAmount(*reward, character->playerNumber);
    }
    auto* player = dynamic_cast<TerrainPlayerCharacter*>(character);
    if (kind == kTurret && player)
        giveTurret(player);
    else if (kind == kHealthPack)
        character->heal(heldObjectId);
    else if (kind == kEquipment && player)
        giveEquipment(player);

    // The collector's own device hears it; everyone sees the sparkle.
    const bool ownDevice = character->isLocal ||
                           (currentLocalCharacter && currentLocalCharacter->playerNumber == character->playerNumber);
    if (ownDevice)
        playSoundAt("sfx_collect.wav", x, y, z);
    if (PixelExplosionEffect* pixels = sharedPixelExplosion())
        pixels->burstAt(25, 255, 204, 51, x, y, z, 0.3f, 2.0f, 2.0f);
    leaveWorld();
}

bool TerrainItem::drawCandidate()
{
    if (candidateIds.empty())
        return false;
    const int32_t last = static_cast<int32_t>(candidateIds.size()) - 1;
    // The index runs from 0 to the last candidate, 0 to 10 for the eleven turret ids. Drawn ids
    // are not struck off, so the same one may come up again, which is why the pickup loops have a
    // limit.
    heldObjectId = static_cast<float>(candidateIds[static_cast<size_t>(syncedRandomInt(0, last))]);
    return true;
}

void TerrainItem::giveTurret(TerrainPlayerCharacter* player)
{
    const int32_t slot = player->findEmptySlot(kFirstEquipmentSlot);
    if (slot < kFirstEquipmentSlot)
        return;
    for (int32_t i = 0; i < kPickupTries; ++i) {
        const auto id = static_cast<int32_t>(heldObjectId);
        BuildableObject* turret = getBuildableObject(id, player->playerNumber);
        // It fits when it is a block of the turret group, is not yet in one of the slots searched
        // and is accepted by canEquip for this slot. Otherwise the next try uses a drawn id.
        if (turret && turret->category == kCategoryBlock && turret->buildGroup == kTurretGroup &&
            player->findSlotOfObject(id, kFirstEquipmentSlot) < 0 && player->canEquip(id, slot, false)) {
            player->setSlotObject(id, slot);
            // Used up when it is built.
            turret->singleUse = true;
            return;
        }
        if (!drawCandidate())
            return;
    }
}

void TerrainItem::giveEquipment(TerrainPlayerCharacter* player)
{
    const int32_t number = player->playerNumber;
    const int32_t slot = player->findEmptySlot(kFirstEquipmentSlot);
    writeSyncLog("player %d collect equipment item in slot number %d", number, slot);
    if (slot < kFirstEquipmentSlot)
        return;
    for (int32_t i = 0; i < kPickupTries; ++i) {
        const auto id = static_cast<int32_t>(heldObjectId);
        if (CharacterEquipmentObject* item = getEquipmentObject(id, number)) {
            writeSyncLog("player %d equip item %d?", number, id);
            // The group size comes from the weapon when there is one, else from the item itself.
            // Items with a size of 0 or less are passed over and another candidate is drawn.
            const int32_t group = item->weapon ? item->weapon->getGroupSize() : static_cast<int32_t>(item->groupSize);
            if (group > 0 && !player->hasObjectEquipped(id)) {
                writeSyncLog("player %d equip item %d??", number, id);
                if (player->canEquip(id, slot, false)) {
                    writeSyncLog("player %d equip item %d!", number, id);
                    player->setSlotObject(id, slot);
                    item->singleUse = true;
                    item->reload(true);
                    if (item->weapon)
                        item->weapon->reload(true);
                    return;
                }
            }
        }
        if (!drawCandidate())
            return;
    }
}

void TerrainItem::leaveWorld()
{
    // Off the list it no longer hears of the terrain's end.
    if (terrain)
        terrain->items.remove(this);
    // Cleared so that the destructor does not go back to the list.
    terrain = nullptr;
    // A displayed item is given up through its parent; one without a parent releases itself.
    if (DisplayObject* parent = getParent())
        parent->removeChildAndRelease(this);
    else
        release(1);
}

// The age starts over, so the time counts from this call: an item 4 seconds old that is given 10
// has 10 more. Without a lifetime above 0, updateTurn does not expire it.
void TerrainItem::setLifetime(float seconds)
{
    if (expired)
        return;
    lifetime = seconds;
    age = 0.0f;
}

void TerrainItem::updateTurn()
{
    TerrainModel::updateTurn();
    // Items made by model name keep kind -1 and do not spin here.
    if (kind >= 0)
        rotationY += spinSign * 3.0f * frameScale;
    if (!collectable || expired || lifetime <= 0.0f)
        return;
    age += frameSeconds;
    if (age >= lifetime)
        expire();
}

void TerrainItem::expire()
{
    // Set first, so that the item cannot be picked up while it shrinks and updateTurn does not
    // expire it a second time.
    expired = true;
    collectable = false;
    // Without a parent there is no shrinking to show, so it goes at once.
    if (!getParent()) {
        leaveWorld();
        return;
    }
    AnimationManager& tweens = AnimationManager::getDefault();
    tweens.tweenScaleX(this, 0, &scaleX, true, kVanishSeconds, kShrunkScale, 0.0f);
    tweens.tweenScaleY(this, 0, &scaleY, true, kVanishSeconds, kShrunkScale, 0.0f);
    tweens.tweenScaleZ(this, 0, &scaleZ, true, kVanishSeconds, kShrunkScale, 0.0f);
    // It leaves the world on the turn clock, so every device drops it in the same turn.
    turnCalls().schedule(FunctorWrapper(this, &TerrainItem::vanish), nullptr, kVanishSeconds);
}

void TerrainItem::vanish()
{
    leaveWorld();
}

// The constructor has already put the item on the terrain's list; addChild gives it the parent
// that leaveWorld later goes through. With a null terrain the caller gets an item that has
// neither.
TerrainItem* createTerrainItem(Terrain* terrain, int32_t kind)
{
    auto* item = new TerrainItem(terrain, kind);
    if (terrain)
        terrain->addChild(item);
    return item;
}
