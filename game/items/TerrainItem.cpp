#include "game/items/TerrainItem.h"

#include "game/items/TurnClock.h"
#include "game/progress/GameCurrencyAmount.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/math/Random.h"

namespace {

constexpr float kBlockItemScale = 0.5f;
constexpr float kShrunkScale = 0.1f;
constexpr float kVanishSeconds = 0.3f;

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
    switch (kind) {
    case kEquipment:
        setSkin(0);
        heldObjectId = 0.0f;
        candidateIds = {201, 202, 203, 205, 208, 214, 215, 217, 218, 219, 220,
                        221, 222, 223, 225, 226, 207, 209, 210, 216, 227, 228};
        break;
    case kHealthPack:
        setSkin(2);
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
    if (Animation* bob = tweens.tweenRegistrationY(this, 0, &registrationY, true, 1.6f, -5.0f / scaleY, 0.0f))
        bob->setRepeat(0, -1, 1.6f, 0.0f);
    const float sx = scaleX, sy = scaleY, sz = scaleZ;
    scaleX = scaleY = scaleZ = kShrunkScale;
    tweens.tweenScaleX(this, 20, &scaleX, true, 1.0f, sx, 0.0f);
    tweens.tweenScaleY(this, 20, &scaleY, true, 1.0f, sy, 0.0f);
    tweens.tweenScaleZ(this, 20, &scaleZ, true, 1.0f, sz, 0.0f);
}

TerrainItem::~TerrainItem()
{
    turnCalls().cancelCallsOf(this, -1);
    AnimationManager::getDefault().stopAnimationsOf(this, true);
    if (reward)
        reward->release(1);
    reward = nullptr;
    // The terrain's list must never keep a deleted item.
    if (terrain)
        terrain->items.remove(this);
}

bool TerrainItem::canBeCollectedBy(TerrainCharacter*)
{
    return collectable && !expired && !isReleased();
}

void TerrainItem::collect(TerrainCharacter*)
{
    collectable = false;
    // Off the list it no longer hears of the terrain's end.
    if (terrain)
        terrain->items.remove(this);
    terrain = nullptr;
    release(1);
}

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
    expired = true;
    collectable = false;
    if (!getParent()) {
        if (terrain)
            terrain->items.remove(this);
        terrain = nullptr;
        release(1);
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
    if (terrain)
        terrain->items.remove(this);
    terrain = nullptr;
    if (DisplayObject* parent = getParent())
        parent->removeChildAndRelease(this);
    else
        release(1);
}

TerrainItem* createTerrainItem(Terrain* terrain, int32_t kind)
{
    auto* item = new TerrainItem(terrain, kind);
    if (terrain)
        terrain->addChild(item);
    return item;
}
