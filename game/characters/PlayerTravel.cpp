// The player character's ways of getting elsewhere: the hook on a zip line,
// riding a line to its end with the rope drawn after it, teleporter pads and
// the barracks door in co-op. The hook, the rope and the sounds only show.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/TeleporterBlock.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/ui/ConfirmWindow.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/drawables/Tube.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"


namespace {

// The hook's registration offset away from the line: attaching starts its tween here, and
// detaching hands it to the drop tween.
constexpr float kHookSnap = -6.0f;
constexpr float kDegreesPerRadian = 57.29578f;
// Red, green and blue in one number, scaled by the terrain's brightness when the rope is built.
constexpr int32_t kRopeColor = 0x978366;

double d(float v)
{
    return static_cast<double>(v);
}

// The five loops of the zip-line ride, faded out together.
void stopZipLineSounds(TerrainPlayerCharacter& character)
{
    for (int level = 1; level <= 5; ++level)
        character.stopNamedEffect("sfx_zip_line_loop" + std::to_string(level) + ".wav", 0.1f);
}

} // namespace

// ---- the hook ---------------------------------------------------------------

void TerrainPlayerCharacter::attachToZipLine(bool on, const Vec3& start)
{
    // Hooking on is refused during a ride, but unhooking is not: setZipLineRiding sets zipRiding
    // first and then unhooks through here.
    if ((zipRiding && on) || on == onZipLine)
        return;
    jumping = false;
    onZipLine = on;
    // Overwritten when unhooking too, so a caller that wants to keep the start passes zipStart
    // back in.
    zipStart = start;
    if (on) {
        if (!zipHook) {
            zipHook = new TerrainModel(terrain, "human_equip_zipline_hook.vqb2");
            // Found by this name even when its file is missing.
            zipHook->name = "zipLineHook";
            zipHook->setScale(0.65f, 0.65f, 0.65f);
            zipHook->setPosition(0.0f, 30.0f, 0.0f);
            addChild(zipHook);
        }
        // It snaps up onto the line.
        zipHook->setRegistrationY(kHookSnap);
        AnimationManager::getDefault().tweenRegistrationY(zipHook, 2, &zipHook->registrationY, true, 0.1f, 0.0f,
                                                          0.0f);
        if (isLocal)
            playSoundAt("sfx_zip_line_latch.wav", x, getCenterPosition().y, z);
        return;
    }
    if (zipHook) {
        // The field is cleared at once while the model finishes its drop, so hooking on again
        // meanwhile builds a new hook.
        TerrainModel* hook = zipHook;
        zipHook = nullptr;
        Animation* drop =
            AnimationManager::getDefault().tweenRegistrationY(hook, 1, &hook->registrationY, false, 0.1f, kHookSnap, 0.0f);
        if (drop) {
            // The animation takes over the release. Without one, the hook is detached and released
            // here right away.
            drop->releaseTargetOnFinish = true;
        } else {
            hook->removeFromParent();
            hook->release(1);
        }
    }
    stopZipLineSounds(*this);
}

// ---- riding -----------------------------------------------------------------

void TerrainPlayerCharacter::setZipLineRiding(bool on, const Vec3& end)
{
    // A repeated call changes nothing, not even zipEnd: to head for another end, the ride must be
    // stopped first.
    if (on == zipRiding)
        return;
    jumping = false;
    zipRiding = on;
    zipEnd = end;
    if (!on) {
        hideRope();
        stopZipLineSounds(*this);
        return;
    }
    // The line itself carries the character now.
    attachToZipLine(false, zipStart);
    // Comes before checkZipLineEnd, which writes the velocity of the ride.
    applyVelocity(true, 0.0f, 0.0f, 0.0f);
    checkZipLineEnd();
    showRope(zipEnd, 0.1f);
    if (isLocal)
        playSoundAt("sfx_zip_line_latch.wav", x, getCenterPosition().y, z);
}

void TerrainPlayerCharacter::checkZipLineEnd()
{
    if (!airborne || !zipRiding)
        return;
    const Vec3 gap{zipEnd.x - x, zipEnd.y - y, zipEnd.z - z};
    const float distance = std::sqrt(gap.x * gap.x + gap.y * gap.y + gap.z * gap.z);
    // Closer than 20 units counts as arrived. This also keeps a zero distance away from the
    // division below.
    if (distance < 20.0f) {
        setZipLineRiding(false, zipEnd);
        return;
    }
    // Scales the gap to a speed of 30 at any distance. A gap of (60, 0, 80) is 100 long, so the
    // factor is 0.3 and the velocity (18, 0, 24).
    const float speed = 30.0f / distance;
    velocity = {gap.x * speed, gap.y * speed, gap.z * speed};
}

// ---- the rope ---------------------------------------------------------------

void TerrainPlayerCharacter::showRope(const Vec3& target, float value)
{
    markerTimer = value;
    // The rope is a child of the character, so its start and thickness are divided by the
    // character's scale; a scale of 0 is treated as 1. A height of 60 at scale 2 starts the rope
    // at 15.
    const float sy = scaleY != 0.0f ? scaleY : 1.0f;
    const Vec3 start{0.0f, 0.5f * getHeight() / sy, 0.0f};
    const Vec3 end = globalToLocal(false, target);
    // Built once and then only moved and turned until hideRope drops it, so the colour keeps the
    // brightness of that moment.
    if (!ropeLine) {
        ropeLine = new Tube(6, false, 1.0f / sy, 1.0f / sy, 1.0f, 1.0f);
        const float light = terrain ? terrain->brightness : 1.0f;
        const auto channel = [light](int32_t shift) {
            // At brightness 0.5 the red part, 151, becomes 75; the clamp keeps a brightness above
            // 1 from spilling into the next channel.
            return std::clamp(static_cast<int32_t>(static_cast<float>((kRopeColor >> shift) & 0xFF) * light), 0, 255);
        };
        ropeLine->setColor((channel(16) << 16) | (channel(8) << 8) | channel(0));
        ropeLine->setCulling(1, false);
        addChild(ropeLine);
    }
    const float dx = end.x - start.x;
    const float dy = end.y - start.y;
    const float dz = end.z - start.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    ropeLine->setPosition(start.x, start.y, start.z);
    ropeLine->tubeHeight = length;
    // The angle away from straight up: 0 for a rope going up, 90 for a level one, 180 for one
    // going down. A zero length gets 90 instead of a division by zero.
    const float tilt = length > 0.0f ? 90.0f - std::asin(dy / length) * kDegreesPerRadian : 90.0f;
    ropeLine->setRotationVector({tilt, std::atan2(dz, dx) * kDegreesPerRadian + 90.0f, ropeLine->rotationZ});
}

void TerrainPlayerCharacter::hideRope()
{
    // The pointer is cleared below, so a second call does nothing and the next showRope builds a
    // new tube.
    if (!ropeLine)
        return;
    ropeLine->removeFromParent();
    ropeLine->release(1);
    ropeLine = nullptr;
}

// ---- teleporters ------------------------------------------------------------

void TerrainPlayerCharacter::useTeleporter(Block* block)
{
    // No block, or one of another type, clears the flag, so the next pad works again.
    if (!block) {
        teleported = false;
        return;
    }
    supportBlockId = block->objectId;
    if (block->getTypeId() != TeleporterBlock::kType) {
        teleported = false;
        return;
    }
    writeSyncLog("player %d move on top of teleporter %d", objectId, block->objectId);
    // The flag covers a single call. Pad A sends the player and sets it, the call for pad B clears
    // it, and a later pad call teleports again.
    if (teleported) {
        // It has just arrived on this pad: it is not sent straight back.
        teleported = false;
        return;
    }
    auto* pad = dynamic_cast<TeleporterBlock*>(block);
    const bool moved = pad && pad->teleport(this);
    if (moved)
        writeSyncLog("player %d teleported to %f %f %f", objectId, d(x), d(y), d(z));
    // A failed teleport leaves the flag off, so the next call on the pad tries again.
    teleported = moved;
}

// ---- the barracks door ------------------------------------------------------

void TerrainPlayerCharacter::applyAreaEffect()
{
    TerrainCharacter::applyAreaEffect();
    if (isImmobilized() && crouching)
        standUp();
    // Only a character that can move, in co-op with attackState 1 and beside a living barracks,
    // gets past this point.
    if (gameState.gameMode != GameModeCoOp || gameState.attackState != 1 || isImmobilized() || !currentBarracks ||
        currentBarracks->dead)
        return;
    const Vec3 eye = getCenterPosition();
    const Block* door = currentBarracks->getDoorToward(getPosition());
    if (!door)
        return;
    const Vec3 anchor = currentBarracks->getAnchorCell();
    // Cells are held as floats; whole numbers allow exact comparison with the door's cell.
    const auto cx = static_cast<int32_t>(currentCell.x);
    const auto cy = static_cast<int32_t>(currentCell.y);
    const auto cz = static_cast<int32_t>(currentCell.z);
    const auto ax = static_cast<int32_t>(anchor.x);
    const auto az = static_cast<int32_t>(anchor.z);
    if (cy != door->cellY)
        return;
    // The door and the character must share the anchor's row, one cell apart. With the anchor at x
    // 5 and the door at x 7, both 6 and 8 match, so either side of the door counts.
    const bool alongX = door->cellZ == az && cz == az && std::abs(cx - door->cellX) == 1;
    const bool alongZ = door->cellX == ax && cx == ax && std::abs(cz - door->cellZ) == 1;
    if (!alongX && !alongZ)
        return;
    const Vec3 centre = currentBarracks->getAnchorPosition();
    const Vec3 toward{centre.x - eye.x, centre.y - eye.y, centre.z - eye.z};
    const float length = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
    // Exactly at the centre there is no direction to compare, and the division below would fail.
    if (length <= 0.0f)
        return;
    setRotationVector({rotationX, rotationY, rotationZ});
    const Vec3 forward = getForwardVector();
    // With a forward vector of length 1 this is the cosine of the angle to the centre, and 0.5
    // means 60 degrees: the character must face the barracks more closely than that.
    if ((toward.x * forward.x + toward.y * forward.y + toward.z * forward.z) / length <= 0.5f)
        return;
    // The door opens for any character that gets here, but only the owner's device asks the
    // question.
    currentBarracks->openDoor(eye);
    if (!isLocal || !topLayer)
        return;
    if (ConfirmWindow* question =
            topLayer->showConfirm("Do you want to enter your barracks?",
                                  FunctorWrapper(this, &TerrainPlayerCharacter::queueEnterBarracks), -1)) {
        // Closing the window queues the door's closing, while the confirm callback above queues
        // the entry.
        question->addEventListener(Window::kClosedEvent,
                                   FunctorWrapper(this, &TerrainPlayerCharacter::queueCloseDoor));
        setObjectReference<Window>(&doorQuestion, question);
    }
}
