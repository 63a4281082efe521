/*
 * Handles hits, healing, death and revival of a player's character, along with the sounds and
 * screen effects its own player gets. takeDamageFrom notes the attacker, lets equipment reduce the
 * damage and passes the rest to the base class. kill reads that attacker for its message, starts
 * the respawn timer and sends the character to the barracks state. revive ends the wait, picks a
 * spawn position, refills the equipment and puts the character back into the world. The low health
 * vignette is switched on by a hit and off by healing or death.
 */
#include <cmath>
#include <string>
#include <vector>

#include "game/app/Controls.h"
#include "game/blocks/Block.h"
#include "game/characters/CharacterBlood.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// Screen effects of the HUD.
constexpr int32_t kRedFlash = 0;
constexpr int32_t kGreenFlash = 1;
constexpr int32_t kLowHealthVignette = 2;
constexpr int32_t kWhiteFlash = 3;
constexpr int32_t kLowHealthTutorial = 30;
constexpr int32_t kSpawnBlockClass = 14;
constexpr int32_t kPlayerSpawnBlock = 90;
constexpr EffectRgb kPlayerBlood{102, 17, 0};
constexpr float kMessageSeconds = 2.0f;

void screenEffect(int32_t kind, float intensity)
{
    if (currentControls)
        currentControls->showScreenEffect(kind, intensity);
}

std::string numbered(const char* stem, int32_t n)
{
    return stem + std::to_string(n) + ".wav";
}

bool isSingleUse(const BuildableObject* object)
{
    const auto* item = dynamic_cast<const CharacterEquipmentObject*>(object);
    return item && item->singleUse;
}

// Spawn points on the player spawn blocks where the body fits, away from
// living players of other teams: the widest clearance that leaves one.
std::vector<Vec3> spawnPointsFor(const TerrainPlayerCharacter& c)
{
    // Works in two passes: collect the points where the body fits, then drop those too close to an
    // opponent. The result is empty only if no spawn block has room.
    std::vector<Vec3> fitting;
    auto list = c.terrain->blocksByKind.find(kSpawnBlockClass);
    if (list == c.terrain->blocksByKind.end())
        return fitting;
    for (const Block* block : list->second) {
        if (!block || block->getTypeId() != kPlayerSpawnBlock)
            continue;
        // One unit above the top of the block: with a corner at y 100 and a height of 50, the
        // point lies at 151.
        const Vec3 point{block->center.x, block->corner.y + static_cast<float>(block->height) + 1.0f, block->center.z};
        if (c.fitsAt(point.x, point.y, point.z))
            fitting.push_back(point);
    }
    std::vector<Vec3> collected;
    // Tries 600 first and comes down in steps of 100, stopping at the first distance that leaves a
    // point. At 0 no squared distance can be smaller, so every fitting point passes and the loop
    // cannot end empty-handed.
    for (float reach = 600.0f; reach >= 0.0f && !fitting.empty(); reach -= 100.0f) {
        for (const Vec3& point : fitting) {
            bool threatened = false;
            for (const TerrainCharacter* other : c.terrain->characters) {
                if (!other || other->isNonPlayer() || other->team == c.team || other->dead)
                    continue;
                const float dx = other->x - point.x;
                const float dy = other->y - point.y;
                const float dz = other->z - point.z;
                // Compares squares, which saves a square root for each pair of point and player.
                if (dx * dx + dy * dy + dz * dz < reach * reach) {
                    threatened = true;
                    break;
                }
            }
            if (!threatened)
                collected.push_back(point);
        }
        if (!collected.empty())
            break;
    }
    return collected;
}

} // namespace

// ---- hits -------------------------------------------------------------------------------

void TerrainPlayerCharacter::takeDamageFrom(GameWeapon* attacker, float damage, float dx, float dy, float dz)
{
    // The lookup answers a negative number with the first player: only an
    // exact record names the attacker.
    if (attacker && attacker->ownerPlayer >= 0) {
        const PlayerRecord* record = getPlayerRecord(attacker->ownerPlayer);
        if (record && record->playerNumber == attacker->ownerPlayer)
            lastAttackerPlayer = attacker->ownerPlayer;
    }

    // Kept from before the hit, to measure the real loss and to notice the moment health crosses
    // the low mark.
    const float before = hp;
    float d = damage;
    // Each item works on what the one before it left over, so the effects chain in slot order.
    // Only passive items and the one in hand take part. Other equipment blocks nothing.
    for (BuildableObject* object : slots) {
        auto* item = dynamic_cast<CharacterEquipmentObject*>(object);
        if (item && (item->passive || object == selectedObject))
            d = item->blockDamage(d, Vec3{dx, dy, dz});
    }

    writeSyncLog("player %d (level %d) take damage: %f, from %f %f %f, hp: %f", objectId, characterLevel,
                 static_cast<double>(d), static_cast<double>(dx), static_cast<double>(dy), static_cast<double>(dz),
                 static_cast<double>(hp));
    TerrainCharacter::takeDamageFrom(attacker, d, dx, dy, dz);
    writeSyncLog("player %d (level %d) took damage: %f, from %f %f %f, hp: %f, dead? %d", objectId, characterLevel,
                 static_cast<double>(d), static_cast<double>(dx), static_cast<double>(dy), static_cast<double>(dz),
                 static_cast<double>(hp), dead);

    if (!dead) {
        const bool shielded = isInvulnerable();
        // An invulnerable character's health may not move, so the strength of the effect comes
        // from the damage that arrived. Otherwise it is the health really lost.
        const float loss = shielded ? std::fabs(d) : before - hp;
        if (loss >= 1.0f && isLocal) {
            // The intensity grows with the loss: 10 points give 0.5 and 20 give 1.0. Losses under
            // 1 show nothing.
            screenEffect(shielded ? kGreenFlash : kRedFlash, loss / 20.0f);
            // True only for the hit that crosses the threshold. With a threshold of 25, going from
            // 30 to 20 counts, while going from 20 to 10 does not start the vignette again.
            if (before >= lowHealthThreshold && lowHealthThreshold > hp) {
                showTutorialOnce(kLowHealthTutorial, false);
                screenEffect(kLowHealthVignette, 0.65f);
            }
            // The cooldown starts on a shielded hit as well, although that one is silent.
            if (hurtSoundCooldown <= 0.0f) {
                if (!shielded)
                    playSoundAt(numbered("player_hurt", randomInt(1, 2)), x, y + getHeight(), z);
                hurtSoundCooldown = 1.0f;
            }
            if (!shielded) {
                // A character without a terrain falls back on its own layer. The camera shake is
                // left out when neither leads to a camera.
                const Layer* layer = terrain ? terrain->getLayer() : getLayer();
                if (Camera* camera = layer ? layer->getCamera() : nullptr)
                    camera->shake(5, 1.8f, 0.4f);
            }
        }
    }
    // Holds for this hit only. A later death from another cause would otherwise be credited to
    // this attacker.
    lastAttackerPlayer = -1;
}

void TerrainPlayerCharacter::heal(float amount)
{
    const float before = hp;
    Destructable<Stats<TerrainModel>>::heal(amount);
    // The reverse of the crossing in takeDamageFrom: the vignette goes off only when healing lifts
    // health from below the threshold to it or above.
    if (isLocal && before < lowHealthThreshold && lowHealthThreshold <= hp)
        screenEffect(kLowHealthVignette, 0.0f);
}

// A player is stunned and slowed for half as long as any other character.
void TerrainPlayerCharacter::stun(float duration)
{
    TerrainCharacter::stun(duration * 0.5f);
}

void TerrainPlayerCharacter::slow(float duration)
{
    TerrainCharacter::slow(duration * 0.5f);
}

// Other players see the blood; the character's own player never does.
void TerrainPlayerCharacter::showHitEffect()
{
    if (!isLocal)
        characterblood::emitHitBlood(*this, kPlayerBlood);
}

void TerrainPlayerCharacter::onKilled()
{
    if (!isLocal)
        characterblood::emitDeathBlood(*this, kPlayerBlood, kPlayerBlood);
}

// ---- death ------------------------------------------------------------------------------

void TerrainPlayerCharacter::kill()
{
    // A second death would count twice and restart the countdown.
    if (dead)
        return;
    targetable = false;
    // Has to come before the base class marks the character dead, because queueRelease() ignores a
    // dead character and the release would be lost.
    releaseSelected();
    stopAllNamedEffects(0.0f);
    setHandItem(std::string(), nullptr);
    if (isLocal)
        playSoundAt(numbered("player_die", randomInt(1, 2)), x, y + getHeight(), z);
    TerrainCharacter::kill();
    for (int32_t slot = 0; slot < static_cast<int32_t>(slots.size()); ++slot)
        if (isSingleUse(slots[static_cast<size_t>(slot)]))
            setSlotObject(-1, slot);

    // A character that has left the game stays gone; without a respawn delay
    // the dead stay dead.
    const float delay = gameState.respawnDelay;
    // Returning here also skips the death message, the barracks state and the switching off of the
    // vignette.
    if (delay < 0.0f || playState == kGone)
        return;
    respawnTimer = delay;

    if (gameState.gamePhase == GamePhaseBattle) {
        // The killer stays null without a recorded attacker, without a network game or if the
        // lookup finds nobody. The messages then leave the name out.
        const GNPlayer* killer = lastAttackerPlayer >= 0 && currentGameNetwork
                                     ? currentGameNetwork->getPlayerByNumber(lastAttackerPlayer, true)
                                     : nullptr;
        if (isLocal) {
            showMessage(killer ? "You were killed by " + killer->name : std::string("You died!"), -1, kMessageSeconds);
        } else {
            showMessage(killer ? name + " was killed by " + killer->name : name + " has died!", -1, kMessageSeconds);
            playSound("alert_player_death.wav");
        }
    }
    setPlayState(kInBarracks);
    if (isLocal)
        screenEffect(kLowHealthVignette, 0.0f);
}

// ---- revival ----------------------------------------------------------------------------

void TerrainPlayerCharacter::revive(float amount)
{
    // Only the dead come back: a living character is not moved or reset.
    if (!dead)
        return;
    respawnTimer = -1.0f;
    Vec3 spawn = getPosition();
    if (terrain) {
        if (randomStartPositions) {
            // Both draws stay 2 cells away from the borders of the world.
            const int32_t cx = syncedRandomInt(2, terrain->getSizeX() - 2);
            const int32_t cz = syncedRandomInt(2, terrain->getSizeZ() - 2);
            // From the top cell down: the height itself lies outside the world.
            const Block* ground = terrain->findBlockBelow(cx, terrain->getSizeY() - 1, cz);
            // Stands in the cell above the ground: ground in cell 6 gives 7. A column without
            // ground falls back to cell 10.
            const int32_t cy = ground ? ground->cellY + 1 : 10;
            const CellCoords centre = terrain->getBlockCenter(cx, cy, cz);
            spawn = {centre.x, centre.y, centre.z};
        }
        const std::vector<Vec3> points = spawnPointsFor(*this);
        // The test for an empty list keeps the upper bound from becoming -1. The draw is a synced
        // one and sits outside the isLocal checks, unlike the randomInt calls that only vary the
        // sounds of the own player.
        if (!points.empty())
            spawn = points[static_cast<size_t>(syncedRandomInt(0, static_cast<int32_t>(points.size()) - 1))];
    }

    Destructable<Stats<TerrainModel>>::revive(amount);
    targetable = true;
    for (BuildableObject* object : slots) {
        // Slots can be empty, and a filled one need not have a weapon, so both are tested before
        // reloading.
        if (!object)
            continue;
        object->reload(false);
        if (object->weapon)
            object->weapon->reloadNow();
    }
    endStun();
    endSlow();
    unshrink();

    if (isLocal)
        playSoundAt("player_revive.wav", x, y + getHeight(), z);
    if (!isLocal || viewMode == 0)
        showSpawnEffect();
    if (isLocal) {
        screenEffect(kWhiteFlash, 1.0f);
        if (currentControls)
            currentControls->hideMessage();
    }
    setPosition(spawn.x, spawn.y, spawn.z);
    // The search starts at the first equipment slot, so a revived player begins with equipment and
    // not with what was selected at death.
    selectSlot(findSlotFrom(kFirstEquipmentSlot));
    setPlayState(kInWorld);
}
