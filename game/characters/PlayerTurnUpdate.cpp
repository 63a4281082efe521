/*
 * Switches a player character between barracks, world and gone, and moves and poses it on each
 * turn. A requested state is checked in doPlayStateAction and carried out by setPlayState, whose
 * flags and immobilise request then shape what updateTurn does. updateTurn runs the base update
 * first, settles heading, ground height and sliding next, and only then places camera, arms,
 * muzzle flash and head, since those read the pose just worked out. Looping sounds live in one map
 * keyed by file name; the zip-line step fills it by riding speed and updateTurn keeps its sounds
 * at the body's centre.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/app/Controls.h"
#include "game/blocks/Block.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/EffectFactoryHelpers.h"
#include "game/effects/LightBeamExplosionEffect.h"
#include "game/effects/MuzzleFlashEffects.h"
#include "game/effects/PixelExplosionEffect.h"
#include "game/effects/SharedEffects.h"
#include "game/items/BuildableObject.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainLight.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/sound/Sound.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// 180 divided by pi, to turn asin and atan2 results into the degrees the rotation fields use.
constexpr float kDegrees = 57.29577951308232f;
constexpr int32_t kGoneEvent = 3555;
// The HUD's states for inside inactive, inside active and outside.
constexpr int16_t kHudInside = 100;
constexpr int16_t kHudEntering = 101;
constexpr int16_t kHudOutside = 102;
constexpr float kZipSoundFade = 0.1f;
// The loops are numbered 1 to this value; level 0 stands for silence and has no loop started for
// it.
constexpr int32_t kZipSoundLevels = 5;

// A plain range test, so each play state's value has to lie between kInBarracks and kGone;
// setPlayState turns down a state outside it.
bool isPlayState(int32_t state)
{
    return state >= TerrainPlayerCharacter::kInBarracks && state <= TerrainPlayerCharacter::kGone;
}

// One update's step of an easing toward the target.
float eased(float value, float target, float k)
{
    // The step is a share of the remaining gap: with k 0.5 and frameScale 1, going from 10 toward
    // 20 gives 15, then 17.5. It closes in without a fixed end time.
    return value + frameScale * (target - value) * k;
}

float distanceBetween(const Vec3& a, const Vec3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The result is both the sound file and the key in namedEffects, so starting, stopping and looking
// up a level must all build it here.
std::string zipSoundName(int32_t level)
{
    return "sfx_zip_line_loop" + std::to_string(level) + ".wav";
}

// The model's heading in whole degrees, in [0, 360).
int32_t headingOf(float rotationY)
{
    // The cast cuts toward zero and % keeps the sign, so -30.5 becomes -30 and is then lifted to
    // 330.
    const int32_t g = static_cast<int32_t>(rotationY) % 360;
    return g < 0 ? g + 360 : g;
}

// Whether a climber with this heading still faces the wall it climbs.
bool facesClimbedFace(int32_t face, int32_t g)
{
    // Each face accepts 160 degrees around one heading: 90 for face 2, 270 for 3, 180 for 4 and 0
    // for 5, where the range wraps past 360. On face 2 a heading of 170 still holds and 171 lets
    // go. Other face values never end the climb.
    switch (face) {
    case 2:
        return !(g > 170 || g < 10);
    case 3:
        return !(g > 350 || g < 190);
    case 4:
        return !(g > 260 || g < 100);
    case 5:
        return !(80 < g && g < 280);
    default:
        return true;
    }
}

// The hand's heading against the wall it climbs.
float climbingHandYaw(int32_t face, int32_t g)
{
    // Uses the same centre headings as facesClimbedFace, so the result is the angle between the
    // body and the wall: on face 2 a heading of 70 gives 20.
    switch (face) {
    case 2:
        return static_cast<float>(90 - g);
    case 3:
        return static_cast<float>(270 - g);
    case 4:
        return static_cast<float>(180 - g);
    default:
        return static_cast<float>(-g);
    }
}

int32_t columnOf(float coordinate)
{
    return static_cast<int32_t>(coordinate / Terrain::kBlockSize);
}

float topOf(const Block* block)
{
    return block->corner.y + static_cast<float>(block->height);
}

// A reload long enough to lower the hand for.
bool longReload(IUsable* usable)
{
    // A null usable counts as not reloading, so callers can pass an item's weapon without checking
    // it. The reload must also outlast the cool-down, or the hand would dip between ordinary
    // shots.
    return usable && usable->isReloading() && usable->reloadDuration > usable->coolDownDuration &&
           usable->reloadDuration >= 0.6f;
}

// The pose of a body that neither walks nor climbs, played once.
void playJumpIdle(DisplayObject* model)
{
    if (!model->hasAnimation())
        return;
    // The name is compared first so that calling this on every turn doesn't restart the animation.
    if (model->getCurrentAnimationName() != "jumpidle") {
        model->setAnimationPlayOnce("jumpidle", false);
        model->playAnimation();
    }
    // Walking sets playSpeed from the distance moved, so it has to be put back here.
    model->playSpeed = 1.0f;
}

} // namespace

// ---- play state ---------------------------------------------------------------------------

bool TerrainPlayerCharacter::setPlayState(int32_t state)
{
    // Asking for the current state again is refused, so the effects and events below run once per
    // real change. A dead character can only go to kInBarracks.
    if (!isPlayState(state) || state == playState || (dead && state != kInBarracks))
        return false;
    const int32_t previous = playState;
    writeSyncLog("play state: %d (prev %d)", state, previous);
    playState = state;
    setVisible(1);

    // The play state holds one immobilise request of its own while the
    // character is inside or gone, so moving between those states never
    // stacks a second one.
    const auto hold = [this](bool on) {
        if (on == playStateHold)
            return;
        playStateHold = on;
        setImmobilized(on);
    };
    const auto goInside = [&](bool active, int16_t hudState) {
        releaseSelected();
        attackable = active;
        targetable = false;
        invulnerable = true;
        hold(true);
        setVisible(0);
        // View mode and HUD belong to the player on this device; for a remote character only the
        // flags and visibility change.
        if (isLocal) {
            setViewMode(1);
            if (currentControls)
                currentControls->setState(hudState);
        }
    };

    switch (state) {
    case kInBarracks:
        // A remote character shows the effect only when it comes in from outside: switching
        // between the two barracks states, or returning there dead, stays quiet.
        if (!isLocal && previous != kInBarracksActive && !dead)
            showSpawnEffect();
        goInside(false, kHudInside);
        break;
    case kInBarracksActive:
        if (!isLocal && previous != kInBarracks)
            showSpawnEffect();
        goInside(true, kHudEntering);
        break;
    case kInWorld:
        if (!isLocal)
            showSpawnEffect();
        releaseSelected();
        attackable = targetable = true;
        invulnerable = false;
        hold(false);
        if (isLocal) {
            // A first-person profile keeps the view mode that goInside set.
            if (!currentPlayerProfile().firstPerson)
                setViewMode(0);
            if (currentControls)
                currentControls->setState(kHudOutside);
        }
        break;
    default: // gone
        // The local character is killed instead of parked, and the call still returns true.
        if (isLocal) {
            kill();
            break;
        }
        releaseSelected();
        attackable = targetable = false;
        invulnerable = true;
        hold(true);
        setVisible(0);
        // Moved far away before updateCell, so that the cell is worked out from the new place.
        // updateTurn returns at once for a gone character and won't pull it back.
        Object3D::setPosition(-10000.0f, -10000.0f, -10000.0f);
        leaveOccupiedCell();
        updateCell();
        showSpawnEffect();
        // Sent last, so listeners find the flags, position and cell already changed.
        dispatchEvent(kGoneEvent, this);
        break;
    }
    return true;
}

bool TerrainPlayerCharacter::doPlayStateAction(const TurnActionRecord& action)
{
    // Only the character's own player moves it, and only between the play
    // states (a NaN or a far-out value never reaches the cast).
    const float requested = action.params[0];
    // The range test is negated on purpose: comparisons with NaN are false, so NaN fails it and is
    // refused. The exclusive bound kGone + 1 lets a fraction above kGone pass, and the cast cuts
    // it back to kGone.
    if (action.playerNumber != playerNumber ||
        !(requested >= static_cast<float>(kInBarracks) && requested < static_cast<float>(kGone + 1)))
        return false;
    // The result is not passed on: true from this method means the action was valid, not that the
    // state changed.
    setPlayState(static_cast<int32_t>(requested));

    if (gameState.gameMode != GameModeCoOp || gameState.attackState != 1)
        return true;
    const char* what = nullptr;
    if (playState == kInBarracksActive)
        what = "entered";
    else if (playState == kInWorld && attackTime > 1.0f)
        what = "exited";
    if (what)
        showMessage(isLocal ? std::string("You have ") + what + " the barracks."
                            : name + " has " + what + " the barracks.",
                    -1, 2.0f);
    return true;
}

// Plays two effects 10 units below the body's centre: a short light explosion without sparks or
// beams, which needs a terrain to start in, and a burst from the shared pixel effect, which is
// skipped when there is none.
void TerrainPlayerCharacter::showSpawnEffect()
{
    if (isLocal && viewMode == 1)
        return;
    const Vec3 c = getCenterPosition();
    if (terrain) {
        auto* beam = new LightBeamExplosionEffect(0.6f);
        beam->showSparks = false;
        beam->showBeams = false;
        beam->setScale(0.5f, 1.0f, 0.5f);
        beam->setDuration(0.1f);
        startEffectIn(terrain, beam, c.x, c.y - 10.0f, c.z);
    }
    if (PixelExplosionEffect* pixels = sharedPixelExplosion())
        pixels->burstAt(12, 255, 255, 255, c.x, c.y - 10.0f, c.z, 0.8f, 2.0f, 3.0f);
}

// ---- named looping sounds -----------------------------------------------------------------

bool TerrainPlayerCharacter::hasNamedEffect(const std::string& effect) const
{
    return namedEffects.count(effect) != 0;
}

void TerrainPlayerCharacter::startNamedEffect(const std::string& effect, float fadeSeconds)
{
    // One name holds at most one sound, so callers may ask again while it plays.
    if (hasNamedEffect(effect))
        return;
    Sound* sound = playSoundLoopingAt(effect, true, x, y, z);
    if (!sound)
        return;
    // The map keeps its own reference to the sound, which stopNamedEffect gives back.
    retainSound(sound);
    const Vec3 c = getCenterPosition();
    sound->setPosition(c.x, c.y, c.z);
    namedEffects[effect] = sound;
    if (fadeSeconds > 0.0f)
        sound->fadeIn(fadeSeconds);
}

void TerrainPlayerCharacter::stopNamedEffect(const std::string& effect, float fadeSeconds)
{
    auto entry = namedEffects.find(effect);
    if (entry == namedEffects.end())
        return;
    Sound* sound = entry->second;
    // effect may refer to this entry's own key, as it does when stopAllNamedEffects calls, so it
    // must not be read after the erase.
    namedEffects.erase(entry);
    releaseSound(sound);
    if (fadeSeconds > 0.0f)
        sound->fadeOut(fadeSeconds);
    else
        sound->stop();
}

void TerrainPlayerCharacter::stopAllNamedEffects(float fadeSeconds)
{
    // Each call erases its entry, so the map shrinks until the loop ends. A normal iteration would
    // be left with an invalid iterator.
    while (!namedEffects.empty())
        stopNamedEffect(namedEffects.begin()->first, fadeSeconds);
}

// ---- the per-turn update ------------------------------------------------------------------

namespace {

// The walk animation's frames per unit of movement, as the model was made.
constexpr float kWalkRate = 1.0f;

// The first solid block below the body's centre and the corners of its box
// that reaches highest (Terrain cells truncated as everywhere).
Block* findSupportBlock(const TerrainPlayerCharacter& c)
{
    // Probes start at the top of the body, not at the feet, so a block the feet have sunk into
    // still lies below the starting point.
    const float from = c.y + c.height;
    const float r = c.boundingRadius;
    const auto probe = [&](float px, float pz) {
        Block* block = c.findSolidBlockBelow(px, from, pz);
        // A passable block ends this probe with nothing; the search doesn't go on beneath it.
        return block && !block->passable ? block : nullptr;
    };
    Block* best = probe(c.x, c.z);
    // A higher block wins, then a taller one; on a full tie the earlier stays.
    const auto consider = [&](float px, float pz) {
        Block* block = probe(px, pz);
        if (block &&
            (!best || block->cellY > best->cellY || (block->cellY == best->cellY && block->height > best->height)))
            best = block;
    };
    // Corners are probed only on sides where the box reaches into another column than the best
    // block's. If best is in column 4 and x - r falls in column 3, both corners on that side are
    // tried. best can change on the way, so the later tests compare against the new block; without
    // any best each side is tried.
    if (!best || columnOf(c.x - r) != best->cellX) {
        consider(c.x - r, c.z + r);
        consider(c.x - r, c.z - r);
    }
    if (!best || columnOf(c.x + r) != best->cellX) {
        consider(c.x + r, c.z + r);
        consider(c.x + r, c.z - r);
    }
    if (!best || columnOf(c.z - r) != best->cellZ) {
        consider(c.x - r, c.z - r);
        consider(c.x + r, c.z - r);
    }
    if (!best || columnOf(c.z + r) != best->cellZ) {
        consider(c.x + r, c.z + r);
        consider(c.x - r, c.z + r);
    }
    return best;
}

// Camera point and mount, the hand's place and pose, the muzzle flash on the
// held item and the third-person head.
void updateViewModels(TerrainPlayerCharacter& c, float movedDistance, int32_t heading)
{
    c.cameraPoint = {c.recoil.x + 3.0f, c.recoil.y + c.standingHeight * c.crouchFactor * 0.325f, c.recoil.z + 8.0f};
    if (DisplayObject* mount = c.cameraMount) {
        mount->setRotationVector({std::max(c.shownPitch, 0.0f), mount->rotationY, mount->rotationZ});
        mount->setPosition(c.cameraPoint.x, c.cameraPoint.y + c.heightOffset * 0.5f, c.cameraPoint.z);
    }
    // Added after the mount has been placed, so the bob reaches the arms, which ease toward this
    // point, but not the mount. The point is rebuilt on each call, so the bob never adds up.
    c.cameraPoint.y += std::sin(c.cameraBobPhase) * 1.5f * frameScale;

    TerrainModel* arms = c.armsModel;
    if (arms)
        arms->setPosition(eased(arms->x, c.cameraPoint.x, 0.4f), eased(arms->y, c.cameraPoint.y + c.heightOffset, 0.8f),
                          eased(arms->z, c.cameraPoint.z, 0.4f));

    if (c.climbing) {
        if (arms) {
            // Dividing by size makes small bodies move their arms faster for the same distance,
            // and dividing by frameScale makes the speed independent of the update's length.
            // Moving 5 at size 1 and frameScale 1 gives 2.
            arms->playSpeed = c.size > 0.0f ? movedDistance / c.size * 0.4f / frameScale : 0.0f;
            arms->setRotationVector({0.0f, climbingHandYaw(c.climbedFace, heading), arms->rotationZ});
        }
    } else if (BuildableObject* selected = c.selectedObject) {
        c.updateHandModel();
        const float d = distanceBetween(c.getCameraPosition(), c.viewPoint);
        // The hand turns further the more distant the view point is: at 220 units it eases toward
        // 2 degrees of yaw and, below, -2 degrees of pitch.
        c.handYawOffset = eased(c.handYawOffset, d / 110.0f, 0.3f);
        if (longReload(selected) || longReload(selected->weapon)) {
            // The hand drops while reloading, after it has been held up a moment.
            if (c.holdTime > 0.0f) {
                c.holdTime = std::max(c.holdTime - frameSeconds, 0.0f);
                c.handPitchOffset = eased(c.handPitchOffset, -d / 110.0f, 0.3f);
            } else {
                c.handPitchOffset = eased(c.handPitchOffset, 25.0f, 0.3f);
            }
        } else {
            // Fills to about 0.2 seconds while no long reload is running and is spent by the
            // branch above, so it sets how long the hand stays up before it drops. An item ready
            // for only 0.1 seconds drops after 0.1.
            if (c.holdTime < 0.2f)
                c.holdTime += frameSeconds;
            c.handPitchOffset = eased(c.handPitchOffset, -d / 110.0f, 0.3f);
        }
        if (arms)
            arms->setRotationVector({c.shownPitch + c.handPitchOffset, c.handYawOffset + c.poseYawOffset, 0.0f});
    }

    // The muzzle flash sits at the held item's "shoot" point, along its barrel.
    TerrainModel* held = c.addOnModel;
    if (held && c.muzzleFlash && held->findAttachmentPoint("shoot")) {
        Vec3 point = held->getAttachmentPointPosition("shoot", false);
        // Outside view mode 1 the flash moves one unit further along -z, the direction taken as
        // the barrel's below.
        if (c.viewMode != 1)
            point.z -= 1.0f;
        const Vec3 muzzle = held->localToAncestor(&c, true, point);
        // A second point one unit along the barrel, brought into the character's space like the
        // first, gives the barrel's direction there whatever the rotations between.
        const Vec3 ahead = held->localToAncestor(&c, true, {point.x, point.y, point.z - 1.0f});
        const float d = distanceBetween(muzzle, ahead);
        c.muzzleFlash->setPosition(muzzle.x, muzzle.y, muzzle.z);
        // The height gained over the length is the sine of the pitch: 0.5 over 1 gives -30
        // degrees. The clamp keeps rounding from pushing asin out of its domain, and a zero length
        // would divide by zero.
        if (d > 0.0f)
            c.muzzleFlash->setRotationVector({-std::asin(std::clamp((ahead.y - muzzle.y) / d, -1.0f, 1.0f)) * kDegrees,
                                              c.muzzleFlash->rotationY, c.muzzleFlash->rotationZ});
    }

    if (TerrainModel* head = c.headModel; head && c.findAttachmentPoint("head")) {
        const Vec3 at = c.getAttachmentPointPosition("head", false);
        head->setPosition(at.x, at.y, at.z);
        // The head tilts at most 50 degrees either way, even when the view looks steeper.
        head->setRotationVector({std::clamp(c.shownPitch, -50.0f, 50.0f), head->rotationY, head->rotationZ});
    }
}

// The ride's end, the loop sound by riding speed, the hook's heading and the rope line.
void updateZipLineLooks(TerrainPlayerCharacter& c)
{
    // A ride moves on and ends at the line's far end.
    if (c.getZipLineState())
        c.checkZipLineEnd();
    if (c.isOnZipLine() || c.getZipLineState()) {
        const Vec3& v = c.velocity;
        const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z) / 2.5f;
        // A velocity of length 7.5 gives level 3, and 20 gives 8, capped at 5. A slow ride of
        // length 1 gives 0.4, which cuts to 0 and is raised to 1 below so that it is still heard.
        int32_t level = std::min(static_cast<int32_t>(speed), kZipSoundLevels);
        if (level == 0 && speed >= 0.2f)
            level = 1;
        // The loops are exchanged only when the level changes; otherwise the right one is already
        // in the map. At level 0 no name matches, so all loops are faded out, and stopping one
        // that isn't playing does nothing.
        if (!c.hasNamedEffect(zipSoundName(level))) {
            for (int32_t n = 1; n <= kZipSoundLevels; ++n)
                c.stopNamedEffect(zipSoundName(n), kZipSoundFade);
            if (level > 0)
                c.startNamedEffect(zipSoundName(level), kZipSoundFade);
        }
    }
    if (TerrainModel* hook = c.zipHook; hook && c.isOnZipLine())
        hook->setRotationVector(
            {hook->rotationX, std::atan2(c.zipStart.z, c.zipStart.x) * kDegrees - c.rotationY + 90.0f, hook->rotationZ});
    if (c.getZipLineState())
        c.showRope(c.zipEnd, 0.1f);
    if (c.markerTimer > 0.0f) {
        c.markerTimer -= frameSeconds;
        // Setting the timer to exactly 0 closes the outer test, so hideRope runs once per
        // countdown.
        if (c.markerTimer <= 0.0f) {
            c.markerTimer = 0.0f;
            c.hideRope();
        }
    }
}

} // namespace


void TerrainPlayerCharacter::updateTurn()
{
    // Nothing below runs for a gone character, neither the base update nor the countdown to
    // revival.
    if (playState == kGone)
        return;

    // 1-3: the base, the look, the eased heading and pitch.
    const Vec3 before = previousPosition;
    TerrainCharacter::updateTurn();
    lookHoldTimer -= frameSeconds;
    // Once the hold has run out the value falls by 0.2 per unit of frameScale, from 1 to 0 in five
    // updates at frameScale 1.
    if (lookHoldTimer <= 0.0f && lookAcceleration > 0.0f)
        lookAcceleration = std::clamp(lookAcceleration - 0.2f * frameScale, 0.0f, 1.0f);
    setRotationVector({rotationX, eased(rotationY, yaw, 0.5f), rotationZ});
    shownPitch = eased(shownPitch, pitch, 0.5f);
    hurtSoundCooldown -= frameSeconds;
    // Covers what the base update moved. The ground easing and sliding further down come too late
    // to count, so they don't speed up this turn's walk animation.
    const float movedDistance = distanceBetween(before, getPosition());

    // 4: climbing ends when the character no longer faces the wall.
    const int32_t g = headingOf(rotationY);
    if (climbing && (dead || airborne || !facesClimbedFace(climbedFace, g))) {
        // Cleared before updateHandModel, so the hand is chosen for a body that no longer climbs.
        climbing = false;
        climbedFace = -1;
        updateHandModel();
    }

    // 5: a shrunk character stays small until it has room to stand.
    if (size < 1.0f && shrinkTimer <= frameSeconds && !hasRoomToStand(standingHeight))
        shrinkTimer += 1.0f;

    // 6-8: the ground and the vertical motion.
    Block* support = findSupportBlock(*this);
    // Used when there is no support: the body settles one unit above zero, the same gap it keeps
    // above a block's top.
    float floor = 1.0f;
    if (isImmobilized()) {
        // An immobilised body settles on whole cells instead of on the support's top. With the
        // body and its support both in cell 3, cy becomes 4 and the floor is four blocks plus one.
        auto cy = static_cast<int32_t>(currentCell.y);
        if (support && support->cellY == cy)
            ++cy;
        floor = static_cast<float>(cy) * Terrain::kBlockSize + 1.0f;
        const auto blocks = [this](float wy) {
            const Block* block = terrain ? terrain->getBlockAtWorld(x, wy, z) : nullptr;
            return block && !block->passable;
        };
        // Corrects the cell by one when the way there is blocked: rising stops a cell lower if the
        // head would end in a solid block, and sinking stops a cell higher if the floor point
        // itself is solid.
        if (y < floor && blocks(floor + height))
            --cy;
        else if (y > floor && blocks(floor))
            ++cy;
        floor = static_cast<float>(cy) * Terrain::kBlockSize + 1.0f;
    } else if (climbing) {
        // A climber's floor is its own height, so it neither falls nor gets eased up or down
        // below.
        floor = y;
    } else if (support) {
        floor = topOf(support) + 1.0f;
    }

    if (isImmobilized()) {
        Object3D::setPosition(x, eased(y, floor, 0.1f), z);
        playJumpIdle(this);
    } else if (y > floor + stepTolerance * size && !airborne) {
        // The ground lies further down than a step, with the tolerance scaled by size, so the body
        // isn't eased down but handed to applyVelocity without any push.
        standUp();
        applyVelocity(false, 0.0f, 0.0f, 0.0f);
    } else if (airborne) {
        playJumpIdle(this);
    } else {
        if (hasAnimation()) {
            if (getCurrentAnimationName() != walkAnimation) {
                clearAnimationQueue();
                setAnimation(walkAnimation);
                playAnimation();
            }
            // Ties the walk to the ground covered: moving 10 at frameScale 1 gives 2.8 at size 1
            // and 5.6 at size 0.5. A size of 0 stops the animation instead of dividing by it.
            playSpeed = size > 0.0f ? kWalkRate * (movedDistance / size * 0.28f) / frameScale : 0.0f;
        }
        Object3D::setPosition(x, eased(y, floor, floor >= y ? 0.2f : 0.3f), z);
    }

    // 9: sliding on the ground.
    if ((velocity.x != 0.0f || velocity.z != 0.0f) && (isImmobilized() || !airborne)) {
        moveByVelocity(velocity.x * frameScale, velocity.z * frameScale);
        // The power makes the 0.95 decay follow elapsed time: two updates at frameScale 1 give
        // 0.9025, the same as one at frameScale 2.
        const float k = std::pow(0.95f, frameScale) * (terrain ? terrain->friction : 1.0f);
        velocity.x *= k;
        velocity.z *= k;
        // The decay alone would never reach zero, so small rests are cut off and the sliding step
        // can end.
        if (std::fabs(velocity.x) < 0.1f)
            velocity.x = 0.0f;
        if (std::fabs(velocity.z) < 0.1f)
            velocity.z = 0.0f;
    }

    // 10-11: the feet and the body height.
    const Block* feet = terrain && !isImmobilized() && !airborne && !climbing
                            ? terrain->getBlockAtWorld(x, y + 5.0f, z)
                            : nullptr;
    // No block found, or a body that is immobilised, airborne or climbing, counts as out of the
    // water.
    feetInWater = feet && feet->liquid;
    height = (standingHeight * crouchFactor + heightOffset) * size;
    // Fades a tenth per unit of frameScale, 10 to 9 to 8.1, after this turn's height has used the
    // old value.
    heightOffset -= heightOffset * 0.1f * frameScale;

    // 12-16: camera, hand, muzzle and head.
    updateViewModels(*this, movedDistance, g);

    // 17: the cell, and stepping onto a new block.
    updateCell();
    // Standing on the block already stored as supportBlockId does nothing, so its teleporter isn't
    // used again on each turn.
    if (support && support->objectId != supportBlockId && !isImmobilized() && !airborne && !climbing) {
        setOccupiedCell(0, static_cast<float>(support->cellX), static_cast<float>(support->cellY),
                        static_cast<float>(support->cellZ));
        useTeleporter(support);
    }

    // 18: cloaked characters vanish on every device.
    if (const float shown = isCloaked() ? 0.0f : 1.0f; alpha != shown)
        setColor(color, shown);

    // 19-21: zip-line sounds, hook and rope.
    updateZipLineLooks(*this);

    // 22: the tactical light at the aim point.
    aimTarget = {-100.0f, -100.0f, -100.0f};
    if (lightCount > 0) {
        findAimTarget();
        if (aimLight && terrain) {
            const Vec3 look = getLookDirection();
            aimLight->intensity = playState == kInWorld ? 16 : 0;
            // The light is pulled back from the aim point against the look direction, so it shines
            // from in front of the surface.
            terrain->setLightPosition(aimLight, false, aimTarget.x - look.x * 3.0f, aimTarget.y - look.y * 3.0f,
                                      aimTarget.z - look.z * 3.0f);
            aimLight->pending = true;
        }
    }

    // 23-24: equipment items, once each, from the slots the play state uses.
    const int32_t first = playState == kInWorld ? kFirstEquipmentSlot : 0;
    // In the world the range runs from kFirstEquipmentSlot to the end, in the active barracks
    // state it covers the slots before that, and in the inactive one all of them.
    const int32_t last = playState == kInBarracksActive ? kFirstEquipmentSlot : static_cast<int32_t>(slots.size());
    std::vector<CharacterEquipmentObject*> updated;
    // The size is read again on each pass, which also covers updateItem changing the slots and a
    // list shorter than last.
    for (int32_t i = first; i < last && i < static_cast<int32_t>(slots.size()); ++i) {
        auto* item = dynamic_cast<CharacterEquipmentObject*>(slots[static_cast<size_t>(i)]);
        // dynamic_cast gives null for empty slots and for other kinds of items, so both are passed
        // over. The list of updated items catches one that fills several slots.
        if (!item || std::find(updated.begin(), updated.end(), item) != updated.end())
            continue;
        updated.push_back(item);
        item->updateItem();
    }
    // While the flag is set the use repeats on each turn, after the items have been updated.
    if (usingFlag)
        useSelectedObject(true);

    // 25-26: named sounds follow; the trace.
    const Vec3 c = getCenterPosition();
    for (const auto& [effect, sound] : namedEffects)
        if (sound)
            sound->setPosition(c.x, c.y, c.z);
    addSyncChecksum(static_cast<int32_t>(x + y + z + hp));
    writeSyncLog("%s move to %f %f %f (hp: %f)", name.c_str(), static_cast<double>(x), static_cast<double>(y),
                 static_cast<double>(z), static_cast<double>(hp));

    // 27: the countdown to revival.
    if (dead && respawnTimer >= 0.0f && gameState.gamePhase != GamePhaseGameOver && playState != kGone) {
        // A negative timer means no countdown is running. The step that reaches zero revives;
        // before that the seconds are cut to whole numbers, so 2.9 is announced as 2.
        respawnTimer -= frameSeconds;
        if (respawnTimer <= 0.0f) {
            revive(0.0f);
        } else if (isLocal && currentControls) {
            const auto seconds = static_cast<int32_t>(respawnTimer);
            currentControls->showMessage("Respawn in " + pluralize("second", seconds, false, true) + "...");
        }
    }
}

