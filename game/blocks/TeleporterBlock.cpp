/*
 * Keeps a global list of numbered pads and moves a character from one pad to the top of the pad it
 * links to. A link is a pad number, not a pointer, so it is looked up in the list at each use and
 * a pad that has gone is simply not found. Numbers come from a shared counter that loading a
 * record also raises, so that later pads get fresh ones. A pad leaves the list as soon as it is
 * destroyed, marked for deletion or deleted, whichever comes first.
 */
#include "game/blocks/TeleporterBlock.h"

#include <algorithm>

#include "game/app/Controls.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/BlockSetup.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/effects/SingleParticleEffects.h"
#include "game/world/GameAction.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SavedGame.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/io/sound/SoundAPI.h"

std::vector<TeleporterBlock*> teleporters;
int32_t teleporterIdCounter = 0;

namespace {

constexpr size_t kIdOffset = 24;
constexpr size_t kLinkOffset = 26;
constexpr int32_t kWhite = 255;

// The flash of light where a character leaves or arrives: looks only.
void showTeleportFlash(Terrain* terrain, float x, float y, float z)
{
    // Neither effect touches game state, and the particles are left out when there is no shared
    // emitter.
    startEffectIn(terrain, new LightBeamExplosionEffect(0.6f), x, y, z);
    if (auto* particles = sharedSingleParticles())
        particles->emitParticles(7, 12, kWhite, kWhite, kWhite, 6.0f, x, y, z, 20.0f, 0.0f, 1.0f, 0.0f, 1.0f);
}

} // namespace

TeleporterBlock::TeleporterBlock(Terrain* world, int32_t typeId) : Block(world, typeId)
{
    typeWord.kind = BlockKindOther;
    setHitPoints(*this, 120.0f);
    visible = false;
    transparent = true;
    height = 12;
    for (int32_t i = 0; i < kFaceCount; ++i)
        if (i != FaceBottom)
            faces[i]->attachLevel = 1;
    powerObject = new BlockPower(this, 1.0f, 0.0f);
    // A block made without a terrain gets no model or number and stays off the list, so it cannot
    // become a destination.
    if (!terrain)
        return;
    setModel(new TerrainModel(terrain, "teleporter.vqb2"));
    // The counter is raised before use, so the first number is 1 and a link of 0 can mean none.
    teleporterId = ++teleporterIdCounter;
    teleporters.push_back(this);
    inTeleporterList = true;
    // Only the second pad of a built world links both ways: pads 1 and 2 then point at each other.
    // From the third pad on, the new pad points at the oldest one still listed, whose own link is
    // left as it was.
    if (teleporters.size() == 2 && terrain->isBuilt()) {
        TeleporterBlock* first = teleporters.front();
        first->linkedTeleporterId = teleporterId;
        linkedTeleporterId = first->teleporterId;
    } else if (teleporters.size() >= 3) {
        linkedTeleporterId = teleporters.front()->teleporterId;
    }
}

TeleporterBlock::~TeleporterBlock()
{
    // Covers a pad deleted without destroy or markForDeletion. Inside a destructor the virtual
    // call runs this class's own version.
    unregisterTeleporter();
}

void TeleporterBlock::unregisterTeleporter()
{
    // Several ends of life lead here, so the flag turns repeated calls into no-ops.
    if (!inTeleporterList)
        return;
    inTeleporterList = false;
    const auto found = std::find(teleporters.begin(), teleporters.end(), this);
    if (found != teleporters.end())
        teleporters.erase(found);
}

bool TeleporterBlock::isInTeleporterList() const
{
    return inTeleporterList;
}

void TeleporterBlock::destroy()
{
    unregisterTeleporter();
    Block::destroy();
}

void TeleporterBlock::markForDeletion(bool queue)
{
    unregisterTeleporter();
    Block::markForDeletion(queue);
}

void TeleporterBlock::init()
{
    Block::init();
    if (getTeam() == gameState.localTeam)
        if (GameAction* action = getAction(ActionTarget, "Target"))
            action->target1 = 0; // aimed at a block
}

void TeleporterBlock::readSaveRecord(const uint8_t* record)
{
    Block::readSaveRecord(record);
    // The saved number replaces the one the constructor gave out, because the links of other saved
    // pads refer to it.
    teleporterId = readRecordInt16(record, kIdOffset);
    linkedTeleporterId = readRecordInt16(record, kLinkOffset);
    // With the counter at 3 and a saved number of 7 the counter becomes 7, so the next new pad is
    // 8 and cannot clash with a loaded one.
    teleporterIdCounter = std::max(teleporterIdCounter, teleporterId);
}

void TeleporterBlock::writeSaveRecord(uint8_t* record) const
{
    Block::writeSaveRecord(record);
    writeRecordInt16(record, kIdOffset, teleporterId);
    writeRecordInt16(record, kLinkOffset, linkedTeleporterId);
}

bool TeleporterBlock::doFaceTargetAction(const TurnActionRecord& action, BlockFace* face)
{
    if (action.actionType != ActionTarget)
        return Block::doFaceTargetAction(action, face);
    Block* other = face ? face->block : nullptr;
    if (!other || other->getTypeId() != kType) {
        alertActingPlayer(action, "You can only teleport to other teleporter blocks.");
        return false;
    }
    // The type check above is what makes this cast valid.
    auto* pad = static_cast<TeleporterBlock*>(other);
    linkedTeleporterId = pad->teleporterId;
    // The other pad is linked back only if it has no link yet, so aiming at a pad never overrides
    // a destination it already has.
    if (pad->linkedTeleporterId < 1)
        pad->linkedTeleporterId = teleporterId;
    return true;
}

bool TeleporterBlock::isUsable() const
{
    // A block on top would leave no place to stand, so a covered pad can neither send nor receive.
    return powerObject && powerObject->isPowered() && !getBlockAbove();
}

bool TeleporterBlock::teleport(TerrainPlayerCharacter* character)
{
    if (!character || !terrain || !isUsable())
        return false;
    writeSyncLog("teleport1");
    // The list is searched by pad number, while the log and lastTeleporterId below use the object
    // id; the two must not be mixed up.
    const auto target = std::find_if(teleporters.begin(), teleporters.end(), [this](const TeleporterBlock* pad) {
        return pad->teleporterId == linkedTeleporterId;
    });
    if (target == teleporters.end())
        return false;
    TeleporterBlock* pad = *target;
    writeSyncLog("teleport2 (target %d)", pad->objectId);
    if (!pad->isUsable())
        return false;
    writeSyncLog("teleport3");
    const float px = pad->center.x;
    // One unit above the pad's top: with the height of 12 and a corner at y 100 the character is
    // placed at 113.
    const float py = pad->corner.y + static_cast<float>(pad->height) + 1.0f;
    const float pz = pad->center.z;
    const bool own = character->playerNumber == getLocalPlayerNumber();
    // The last check that can fail. Nothing has been changed before it, so a refusal leaves the
    // character where it was, and only the local player is told.
    if (!character->hasRoomAt(px, py, pz)) {
        if (own && topLayer)
            topLayer->showMessageDefault("There's not enough room to teleport to the other location!", -1, 2.0f);
        return false;
    }
    writeSyncLog("teleport4");
    // Must come before setPosition, since it reads the place the character is leaving.
    showTeleportFlash(terrain, character->x, character->y - 10.0f, character->z);
    character->setPosition(px, py, pz);
    // It now stands on the target pad, which must not send it straight back.
    character->lastTeleporterId = pad->objectId;
    playSoundAt("sfx_teleport.wav", character->x, character->y + character->getHeight(), character->z);
    // The local player's own character gets no arrival flash in view mode 0; other characters
    // always show one.
    if (!own || character->getViewMode() == 0)
        showTeleportFlash(terrain, px, py, pz);
    if (own && currentControls)
        currentControls->pulseCompass(3.0f, 1.0f);
    return true;
}
