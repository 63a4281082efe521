/*
 * Sets up a player's character with its models, muzzle flash, own actions and equipment slots, and
 * undoes its ties to the rest of the game when it is destroyed. Slots point at catalogue objects
 * that outlive the character, so setupDefaultEquipment writes the holder into each equipment item
 * and the destructor takes it out again. Movement is tested against the blocks through hasRoomAt,
 * while the grapple only changes velocity. The muzzle light is made once, then relit and dimmed
 * through the turn clock, with its strength drawn from the synchronised generator.
 */
#include "game/characters/TerrainPlayerCharacter.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/effects/MuzzleFlashEffects.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/TurnClock.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/ui/TextFormatting.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr float kBaseHitPoints = 200.0f;
constexpr float kModelScale = 1.6f;
constexpr float kHeldItemScale = 1.2f;
// The character's own commands, made in this order.
constexpr std::array<int32_t, 13> kOwnActionTypes = {8, 9, 10, 11, 12, 13, 14, 17, 18, 20, 7, 21, 22};
// Concrete, the machine-gun turret, power block, mine shaft, pistol, then the first three again.
constexpr std::array<int32_t, 8> kStartingSlots = {35, 56, 70, 72, 200, 35, 56, 70};
// Concrete and the three spawn blocks; slot 4 holds the map's weapon.
constexpr std::array<int32_t, 8> kArenaStartingSlots = {35, 90, 93, 95, -1, -1, -1, -1};
// Used when no weapon was chosen or the chosen id yields no object.
constexpr int32_t kArenaDefaultWeapon = 204;

// Above this ambient light a muzzle flash lights nothing.
constexpr float kDaylight = 0.75f;
constexpr float kMuzzleLightSeconds = 0.1f;
constexpr float kMuzzleLightAhead = 10.0f;
constexpr float kMuzzleLightRadius = 400.0f;

float toRadians(float degrees)
{
    return degrees * 3.14159265358979f / 180.0f;
}

// Toward zero, to a multiple of 0.001.
float cutToThousandths(float v)
{
    return std::trunc(v * 1000.0f) / 1000.0f;
}

}  // namespace

TerrainPlayerCharacter::TerrainPlayerCharacter(Terrain* world, int32_t player) : TerrainCharacter(world)
{
    className = "TerrainPlayerCharacter";
    objectId = playerNumber = player;
    // Compared once here; the destructor reads isLocal again when deciding whether to stop an item
    // in use.
    isLocal = player == getLocalPlayerNumber();
    if (GNPlayer* networkPlayer = currentGameNetwork ? currentGameNetwork->getPlayerByNumber(player, false) : nullptr)
        name = networkPlayer->name;
    // A health factor of 1.5 gives 300 for both the current and the greatest hit points.
    hp = maxHp = kBaseHitPoints * gameState.characterHealthFactor;

    loadModel("", 0);
    modelScale = kModelScale;
    // addOnModel starts as null and is used unchecked right after, so this call has to come before
    // the scaling.
    setAddOnModel("");
    addOnModel->setScale(kHeldItemScale, kHeldItemScale, kHeldItemScale);
    addOnModel->stopAnimation();

    muzzleFlash = new MuzzleFlashEffects();
    muzzleFlash->setScale(2.0f, 2.0f, 2.0f);
    muzzleFlash->setTexture("muzzleFlashCV.pvr", 128.0f, 128.0f);
    muzzleFlash->setFrameLayout(4, 2, 2);
    addChild(muzzleFlash);
    cameraMount = new DisplayObject();
    addChild(cameraMount);

    playState = kInBarracks;
    for (int32_t type : kOwnActionTypes)
        getOrCreateGameAction(type, "");
    // All slots exist but are empty until setupDefaultEquipment fills them; its loop goes no
    // further than this size.
    slots.assign(kSlotCount, nullptr);
    selectedSlot = 0;
    buildThirdPersonModel();
    reselectSlot();
}

TerrainPlayerCharacter::~TerrainPlayerCharacter()
{
    Environment* world = currentEnvironment;
    // An environment that is itself being destroyed is left alone, including its list of
    // characters.
    if (world && !world->beingDestroyed) {
        if (world->localCharacter == this)
            world->localCharacter = nullptr;
        // Its list must not keep a character that is gone.
        std::erase(world->playerCharacters, static_cast<TerrainCharacter*>(this));
    }
    // Remembered before the global pointer is cleared, because the loop over the slots still needs
    // the answer.
    const bool wasLocalCharacter = currentLocalCharacter == this;
    if (wasLocalCharacter)
        currentLocalCharacter = nullptr;
    for (BuildableObject* object : slots) {
        // The cast gives null both for an empty slot and for an object that is not equipment. An
        // item held by another character is skipped as well.
        auto* item = dynamic_cast<CharacterEquipmentObject*>(object);
        if (!item || item->holder != this)
            continue;
        // Use is stopped while the item still names this character as its holder.
        if (wasLocalCharacter && isLocal)
            item->stopUse();
        // The catalogue outlives the character: it must not point at it.
        item->holder = nullptr;
    }
    // A question still open must not call back into a character that is gone.
    if (doorQuestion)
        doorQuestion->removeListenersOfObject(this);
    stopAllNamedEffects(0.0f);
    removeNameLabel();
    if (aimLight) {
        // Copied first, because clearing the reference loses the pointer that release needs.
        TerrainLight* light = aimLight;
        setObjectReference(&aimLight, static_cast<TerrainLight*>(nullptr));
        light->release(1);
    }
    // The muzzle light itself belongs to the terrain.
    turnCalls().cancelCall(FunctorWrapper(this, &TerrainPlayerCharacter::hideMuzzleFlashLight), -1);
    // Drops whatever else this object still has waiting on the turn clock, so that nothing calls
    // into it later.
    turnCalls().cancelCallsOf(this, -1);
}

bool TerrainPlayerCharacter::isNonPlayer() const
{
    return false;
}

void TerrainPlayerCharacter::attachToZipLine(bool on, float dx, float dy, float dz)
{
    // Detaching resets the stored direction and the hook height, whatever dx, dy and dz hold.
    zipLineDirection = on ? Vec3{dx, dy, dz} : Vec3{};
    if (!on)
        zipLineHookHeight = 0.0f;
    // The hook, its latch and its sound come once, with the line's direction as its start.
    attachToZipLine(on, Vec3{dx, dy, dz});
    if (on)
        zipStart = {dx, dy, dz};
}

void TerrainPlayerCharacter::setZipLineHookHeight(float value)
{
    // Kept even when no hook is shown. A visible hook sits 30 above it, so a value of 50 puts the
    // hook at 80.
    zipLineHookHeight = value;
    if (onZipLine && zipHook)
        zipHook->y = value + 30.0f;
}

void TerrainPlayerCharacter::setGrappling(bool on, const Vec3& target)
{
    grappling = on;
    // Taking hold marks the character airborne, so applyVelocity adds to its motion instead of
    // replacing it. Letting go clears only grappling; the target and airborne stay as they are.
    if (on) {
        grappleTarget = target;
        airborne = true;
    }
}

void TerrainPlayerCharacter::updateGrapple()
{
    if (!grappling)
        return;
    const float dx = grappleTarget.x - x;
    const float dy = grappleTarget.y - y;
    const float dz = grappleTarget.z - z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Arriving ends the pull. With a reach above zero this also keeps the division below away from
    // a distance of 0.
    if (distance < kGrappleReach) {
        grappling = false;
        return;
    }
    // Dividing by the distance makes the pull equally strong from near and far. An offset of (30,
    // 40, 0) has length 50, so the pull is split 0.6 along x and 0.8 along y.
    const float pull = kGrapplePull * frameScale / distance;
    velocity = {velocity.x + dx * pull, velocity.y + dy * pull, velocity.z + dz * pull};
}

void TerrainPlayerCharacter::moveHelper(float dx, float dz)
{
    // The axes are tried one after the other, so a character stopped by a wall along x can still
    // slide along z. The second test already uses the new x.
    if (dx != 0.0f && hasRoomAt(x + dx, y, z))
        x += dx;
    if (dz != 0.0f && hasRoomAt(x, y, z + dz))
        z += dz;
}

bool TerrainPlayerCharacter::hasRoomAt(float px, float py, float pz) const
{
    if (!terrain || py < 0.0f)
        return false;
    const float worldWidth = static_cast<float>(terrain->getSizeX()) * Terrain::kBlockSize;
    const float worldDepth = static_cast<float>(terrain->getSizeZ()) * Terrain::kBlockSize;
    const float radius = boundingRadius;
    // The whole footprint must lie inside the world. With a width of 500 and a radius of 20, px
    // may run from 20 to just under 480; at 480 the edge would already touch the far border.
    if (px - radius < 0.0f || pz - radius < 0.0f || px + radius >= worldWidth || pz + radius >= worldDepth)
        return false;
    const float h = getHeight();
    // Tests the eight corners of the body's box: feet and head at each corner of the footprint.
    // With radius 20, size 1 and model scale 1.6 the box is 40 wide and 76 high.
    for (float cy : {py, py + h})
        for (float cx : {px - radius, px + radius})
            for (float cz : {pz - radius, pz + radius}) {
                // A low block (a pad) fills its cell only up to its height.
                const Block* block = terrain->getBlockAtWorld(cx, cy, cz);
                // Liquid and passable blocks never stop the character. The comparison is strict so
                // that standing exactly on top counts as room: a block with its corner at 100 and
                // height 5 blocks feet at 104 but not at 105.
                if (block && !block->liquid && !block->passable && cy < block->corner.y + block->height)
                    return false;
            }
    return true;
}

Vec3 TerrainPlayerCharacter::getLookDirection(float dPitch, float dYaw) const
{
    // The offsets are in degrees and are added to the shown pitch and the heading. Pitch 0 and yaw
    // 0 look along negative z, and a positive pitch looks down: pitch 45 with yaw 0 gives (0,
    // -0.707, -0.707).
    const float p = toRadians(shownPitch + dPitch);
    const float w = toRadians(rotationY + dYaw);
    return {cutToThousandths(std::cos(p) * std::sin(w)), cutToThousandths(-std::sin(p)),
            cutToThousandths(-std::cos(p) * std::cos(w))};
}

void TerrainPlayerCharacter::showMuzzleFlashLight()
{
    // Without a terrain the light counts as full, so the log line is still written before the
    // method returns.
    const float ambient = terrain ? terrain->brightness : 1.0f;
    writeSyncLog("showMuzzleFlashLight1 - ambientLighting = %f, srands = %d", static_cast<double>(ambient), srands);
    // This test decides whether a synchronised random number is drawn below, so brightness has to
    // agree on every machine in the game.
    if (!terrain || ambient > kDaylight)
        return;
    writeSyncLog("showMuzzleFlashLight2 - muzzleFlashLight = %d, srands = %d", muzzleFlashLight ? 1 : 0, srands);
    const Vec3 c = getCenterPosition();
    const Vec3 look = getLookDirection();
    const Vec3 at{c.x + look.x * kMuzzleLightAhead, c.y + look.y * kMuzzleLightAhead,
                  c.z + look.z * kMuzzleLightAhead};
    if (muzzleFlashLight) {
        // The light is reused from shot to shot. A draw of 0.75 gives 12, as the fraction is cut
        // off after multiplying by 16. Each branch draws exactly one number.
        muzzleFlashLight->intensity = static_cast<uint8_t>(static_cast<int32_t>(syncedRandomFloat(0.6f, 1.0f) * 16.0f));
        terrain->setLightPosition(muzzleFlashLight, false, at.x, at.y, at.z);
        // A new strength in the same cell is spread again by the next turn.
        muzzleFlashLight->pending = true;
    } else {
        const auto level = static_cast<int32_t>(syncedRandomFloat(16.0f, 1.5f));
        setObjectReference(&muzzleFlashLight, terrain->addLightAtWorld(level, kMuzzleLightRadius, at.x, at.y, at.z));
    }
    const FunctorWrapper hide(this, &TerrainPlayerCharacter::hideMuzzleFlashLight);
    // A new shot restarts the wait. With shots at 0 and 0.06 seconds the light goes out at 0.16,
    // not at 0.1.
    turnCalls().cancelCall(hide, -1);
    turnCalls().schedule(hide, nullptr, kMuzzleLightSeconds);
    writeSyncLog("showMuzzleFlashLight3 - srands = %d", srands);
}

void TerrainPlayerCharacter::hideMuzzleFlashLight()
{
    if (!muzzleFlashLight || !terrain)
        return;
    const Vec3 c = getCenterPosition();
    // The light is dimmed to 0 but kept, so the next shot finds it and takes the reuse branch.
    // pending is set here as well, so that the new strength gets spread.
    muzzleFlashLight->intensity = 0;
    terrain->setLightPosition(muzzleFlashLight, false, c.x, c.y, c.z);
    muzzleFlashLight->pending = true;
}

void TerrainPlayerCharacter::setupDefaultEquipment()
{
    const bool arena = gameState.gameMode == GameModeArena;
    const auto& ids = arena ? kArenaStartingSlots : kStartingSlots;
    // A negative id leaves the slot empty. In the arena this clears slots 4 to 7 before the weapon
    // is placed.
    for (int32_t i = 0; i < kSlotCount && i < static_cast<int32_t>(slots.size()); ++i)
        slots[i] = ids[i] < 0 ? nullptr : getBuildableObject(ids[i], playerNumber);
    if (arena) {
        BuildableObject* weapon = nullptr;
        if (gameState.chosenWeaponId >= 0)
            weapon = getBuildableObject(gameState.chosenWeaponId, playerNumber);
        // Covers both a negative chosen id and one for which the catalogue returns nothing.
        if (!weapon)
            weapon = getBuildableObject(kArenaDefaultWeapon, playerNumber);
        slots[kFirstEquipmentSlot] = weapon;
        if (weapon)
            weapon->lockedInSlot = true;
    }
    // Runs after the arena weapon is in its slot so that it gets its holder too. The destructor
    // relies on this mark to find the items it must let go.
    for (BuildableObject* object : slots)
        if (auto* item = dynamic_cast<CharacterEquipmentObject*>(object))
            item->holder = this;
    // Selection and body models come last, once the slots hold their final objects.
    reselectSlot();
    updateBodyModels();
}

void TerrainPlayerCharacter::setCharacterLevel(int32_t level)
{
    if (level == characterLevel)
        return;
    // The change is cut to whole points and is negative when the level falls. With a factor of
    // 1.5, 5 points per level and one level gained, 7.5 becomes 7.
    const auto change = static_cast<float>(static_cast<int32_t>(
        gameState.characterHealthFactor * static_cast<float>(hpPerLevel) * static_cast<float>(level - characterLevel)));
    maxHp += change;
    // Current hit points move by the same amount as the maximum, so 100 of 200 becomes 107 of 207
    // with a change of 7. Losing levels cannot take them below 1: 5 points with a change of -14
    // end at 1.
    hp = std::max(hp + change, 1.0f);
    characterLevel = level;
}

std::string TerrainPlayerCharacter::cutName(const std::string& text, int32_t characters)
{
    // A negative count is turned into 0 before the cast, since size_t is unsigned and -1 would
    // become a huge number.
    return utf8FirstCharacters(text, characters > 0 ? static_cast<size_t>(characters) : 0);
}
