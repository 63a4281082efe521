/*
 * Runs a block that fires flares from a limited stock. Player actions arrive in doGameAction,
 * which either sells a refill or hands over to launch; other actions go to the base class. The
 * stock in flaresLeft links them all: launch lowers it, reload restores it, needsReload tests it,
 * and the save record carries it between games.
 */
#include "game/blocks/FlareBlock.h"

#include <algorithm>

#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockSetup.h"
#include "game/blocks/Projectile.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameAction.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// The read and the write of the record share this offset; changing it would misread counts already
// saved.
constexpr size_t kFlaresOffset = 24;
constexpr int32_t kFlareProjectile = 13;

} // namespace

FlareBlock::FlareBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindOther;
    setHitPoints(*this, 120.0f);
    visible = false;
    // It stands on a floor: nothing attaches to its top or sides.
    for (int32_t i = 0; i < kFaceCount; ++i)
        if (i != FaceBottom)
            faces[i]->attachLevel = 0;
    reloadCost = new GameCurrencyAmount();
    reloadCost->add("gold", 25);
    reloadCost->add("gold", 25);
    if (terrain)
        setModel(new TerrainModel(terrain, "flare.vqb2"));
}

FlareBlock::~FlareBlock()
{
    reloadCost->release(1);
}

void FlareBlock::init()
{
    Block::init();
    if (getTeam() == gameState.localTeam) {
        getAction(ActionUseSpecial, "Use");
        getAction(ActionReload, "");
    }
}

void FlareBlock::readSaveRecord(const uint8_t* record)
{
    Block::readSaveRecord(record);
    // With a capacity of 3, a stored 7 becomes 3 and a stored -1 becomes 0.
    flaresLeft = std::clamp(readRecordInt16(record, kFlaresOffset), 0, flareCapacity);
}

void FlareBlock::writeSaveRecord(uint8_t* record) const
{
    Block::writeSaveRecord(record);
    writeRecordInt16(record, kFlaresOffset, flaresLeft);
}

// Sets the count instead of adding to it: with 1 flare left and a capacity of 3 the result is 3,
// not 4.
void FlareBlock::reload()
{
    flaresLeft = flareCapacity;
}

// True only for an empty block, so one remaining flare is enough to launch. A capacity below 1
// never asks for a reload.
bool FlareBlock::needsReload() const
{
    return flareCapacity >= 1 && flaresLeft < 1;
}

bool FlareBlock::doGameAction(const TurnActionRecord& action)
{
    if (action.actionType == ActionReload) {
        // Checked before anything changes, so a refused reload leaves both the flares and the
        // player's resources as they were.
        if (!canAffordAmount(*reloadCost, action.playerNumber)) {
            alertActingPlayer(action, "You don't have enough resources to reload this flare block.");
            return false;
        }
        reload();
        payAmount(*reloadCost, action.playerNumber);
        return Block::doGameAction(action);
    }
    if (action.actionType == ActionUseSpecial)
        return launch(action);
    return Block::doGameAction(action);
}

// Each refusal returns before the count goes down, so a refused launch costs no flare.
bool FlareBlock::launch(const TurnActionRecord& action)
{
    if (needsReload()) {
        alertActingPlayer(action, "This block needs to be reloaded before it can launch another flare.");
        return false;
    }
    if (!terrain)
        return false;
    if (terrain->findBlockAbove(cellX, cellY + 1, cellZ)) {
        alertActingPlayer(action, "A block is in the way! There can't be any blocks above this one when launching a flare.");
        return false;
    }
    flaresLeft -= 1;
    WeaponProjectile* flare = createProjectile(terrain, kFlareProjectile, nullptr, -1);
    if (flare) {
        flare->setLaunchPoint(objectId, center.x, center.y, center.z);
        // The target keeps the x and z of the launch point, which makes the flight vertical; in a
        // world 32 cells high it lies at 32 * kBlockSize.
        flare->setTargetPoint(center.x, static_cast<float>(terrain->getSizeY()) * Terrain::kBlockSize, center.z);
        terrain->addChild(flare);
    }
    playSoundAt("attack_ranged_rocket.wav", center.x, center.y, center.z);
    return true;
}
