// The world layer's camera and its touches: the camera follows the local
// character, and touches, the mouse and the look key turn the view, pick the
// block face or character under a point and queue what acting on it means.
// Nothing here changes the game: it only highlights, looks and queues actions
// for the current turn.

#include <algorithm>
#include <cmath>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/app/WorldCamera.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameAction.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TurnActionRecord.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/input/Keyboard.h"
#include "velmar/engine/input/Mouse.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/profile/InputActions.h"
#include "velmar/services/Device.h"

// Each camera step smooths the view distance, places the camera and keeps the distance the world
// allowed for the next step. Touch and mouse input enters at handleTouch: presses and taps go on
// to onWorldTap, which stores a cell and face or a character id, and moves go to lookAround, which
// turns the view and may drop that selection. A release hands the selection to actOnSelection,
// which opens a menu or queues an action, and then clears it. In the build phase a tap queues a
// barracks preview instead, and highlightedCell belongs to that preview until the phase ends.
bool Environment::terrainRemovalNoted = false;

namespace {

constexpr int32_t kDesktop = 2;
constexpr int32_t kSecondButton = 1;
constexpr float kPickDistance = 2000.0f;
constexpr float kCharacterPickDistance = 1500.0f;
// Touches this close to the top edge belong to the HUD's bar.
constexpr float kTopBar = 40.0f;
// A press that moved farther than this (squared) is a drag, never a tap.
constexpr float kDragSquared = 5.0f;
constexpr int32_t kScreenEffectCovered = 4;
constexpr int32_t kHighlightRemove = 1;
constexpr int32_t kHighlightPlace = 0;
constexpr int32_t kLookKeyFallback = kKeyShift;

bool isDesktop()
{
    return deviceClass == kDesktop;
}

TerrainPlayerCharacter* asPlayer(TerrainCharacter* character)
{
    // The cast gives null for a null pointer as well as for a character of another type, so
    // callers need only one test.
    return dynamic_cast<TerrainPlayerCharacter*>(character);
}

bool inBuildState(const TerrainPlayerCharacter* character)
{
    return character && character->getPlayState() == TerrainPlayerCharacter::kInBarracksActive;
}

int32_t lookKey()
{
    return hasInputAction("Look") ? getInputAction("Look").key : kLookKeyFallback;
}

bool keyHeld(int32_t key)
{
    // The range test comes first because the key indexes the table directly; a negative or too
    // large key counts as not held.
    return key >= 0 && key < kKeyCodeCount && keyStateTable[key].held != 0;
}

float squared(float x, float y, float z)
{
    return x * x + y * y + z * z;
}

} // namespace

// ---- the camera ---------------------------------------------------------------------

bool Environment::stopsCamera(const Vec3& point) const
{
    // With no terrain nothing blocks the view. Passable, liquid and see-through blocks let the
    // camera through.
    if (!terrain)
        return false;
    const Block* block = terrain->getBlockAtWorld(point.x, point.y, point.z);
    if (!block || block->passable || block->liquid || block->transparent || block->isSeeThrough())
        return false;
    // A block may be lower than the point looked up in it: with its corner at y 10 and a height of
    // 0.5, a point at 10.5 is still blocked and one at 10.6 is free.
    return point.y <= block->corner.y + static_cast<float>(block->height);
}

void Environment::smoothCameraDistance(Event*)
{
    if (beingDestroyed)
        return;
    auto* local = asPlayer(localCharacter);
    if (local && !local->isReleased()) {
        const WorldCamera rules(firstPersonThresholdBase, thirdPersonDistance);
        const bool hidden = local->getVisibleCount() <= 0 || local->getPlayState() == TerrainPlayerCharacter::kInBarracks ||
                            local->getPlayState() == TerrainPlayerCharacter::kInBarracksActive;
        // This reads the target that placeCamera set on the step before, not the eased zoom, so
        // first person is wanted while the zoom is still growing.
        const bool zoomed = targetFieldOfView > normalFieldOfView;
        const bool wanted = currentPlayerProfile().firstPerson || hidden || zoomed;
        // The limit is also from the previous placeCamera. Smoothing must come before placing,
        // since placing works from the new distance and then replaces the limit.
        cameraDistance = rules.smoothDistance(cameraDistance, cameraDistanceLimit, wanted, frameScale);
        placeCamera(cameraDistance);
    }
    // Day and night go on without a usable local character; only the destruction test above stops
    // them.
    updateDayNight();
}

void Environment::placeCamera(float distance)
{
    Camera* view = getCamera();
    if (!view)
        return;
    // A raised scope sets the zoom; the character puts it back to 1.
    targetFieldOfView = zoom > 1.0f ? zoom : normalFieldOfView;
    // The zoom eases towards its target even when there is no character to follow, so a scope's
    // zoom doesn't stay stuck.
    view->zoom = WorldCamera::easeFieldOfView(view->zoom, targetFieldOfView, frameScale);

    auto* local = asPlayer(localCharacter);
    if (local && !local->isReleased()) {
        const Vec3 angles = local->getPitchYaw();
        view->rotationX = angles.x;
        view->rotationY = angles.y;
        view->rotationZ = 0.0f;
        const Vec3 eye = local->getCameraPosition();
        const float size = local->getSize();
        const WorldCamera rules(firstPersonThresholdBase, thirdPersonDistance);
        // The placement tests points along the way through stopsCamera, so the rules in
        // WorldCamera need no knowledge of the terrain.
        const WorldCamera::Placement placement = rules.place(
            eye, local->getLookDirection(), size, distance, [this](const Vec3& p) { return stopsCamera(p); });
        // Kept for the next smoothCameraDistance, which must know how far back the world let the
        // camera go.
        cameraDistanceLimit = placement.distance;
        if (placement.firstPerson) {
            // The mode is set only when it differs. Third person also needs a visible character,
            // so a hidden one keeps its present mode.
            if (local->getViewMode() != 1)
                local->setViewMode(1);
        } else if (local->getVisibleCount() > 0 && local->getViewMode() != 0) {
            local->setViewMode(0);
        }
        view->setPosition(eye.x + placement.offset.x, eye.y + placement.offset.y, eye.z + placement.offset.z);
        // The shared camera position is written before scanTarget runs, so anything that reads it
        // there gets this step's position.
        worldCameraX = view->position.x;
        worldCameraY = view->position.y;
        worldCameraZ = view->position.z;
        if (currentControls)
            currentControls->scanTarget();
    }
    // Position and rotation must be final here: the matrices are built from them, and the culling
    // and the sound listener below use the same view.
    view->updateMatrices();
    if (terrain)
        terrain->cullChunks(view);
    const Vec3 forward = view->getForward();
    const Vec3 up = view->getUp();
    setSoundListenerPosition(view->position.x, view->position.y, view->position.z);
    setSoundListenerOrientation(forward.x, forward.y, forward.z, up.x, up.y, up.z);
}

void Environment::update()
{
    Layer3D::update();
    if (terrain && !terrain->isReleased()) {
        Camera* view = getCamera();
        // Smoothing or a block placed since can leave the camera inside a solid block; the screen
        // effect then gets a positive amount, otherwise a negative one.
        const bool covered = view && stopsCamera(view->position);
        if (currentControls)
            currentControls->showScreenEffect(kScreenEffectCovered, covered ? 0.35f : -0.25f);
    }
}

void Environment::checkRoundOver()
{
    // Once per turn rather than per frame: a device runs 0, 1 or 2 turns in
    // a frame, and the game must end in the same turn on every one. A lost
    // barracks ends it through its own event.
    if (matchOver)
        endGame();
}

// ---- touches ------------------------------------------------------------------------

int32_t Environment::handleTouch(InputEvent* input)
{
    // Every path returns 1, also for input that is ignored. Nothing is picked while loading or
    // after the game is over.
    const int32_t phase = gameState.gamePhase;
    if (!input || phase == GamePhaseLoading || phase == GamePhaseGameOver || input->phase > InputEvent::kHover)
        return 1;
    // The HUD's move stick names the finger it holds there.
    EventDispatcher& shared = Window::sharedClassDispatcher();
    shared.addIntProperty("moveFinger", -1, false);
    if (input->type == InputEvent::kTouchType && input->code == shared.getIntProperty("moveFinger"))
        return 1;

    const bool desktop = isDesktop();
    const bool mouse = input->type == InputEvent::kMouseType;
    // Only a press or a release changes the held state, and a quick tap also counts as letting go.
    // The code is checked against 0 and 1 because it indexes the array.
    if (mouse && (input->phase == InputEvent::kPress || input->phase == InputEvent::kTapRelease ||
                  input->phase == InputEvent::kRelease) && input->code >= 0 && input->code < 2)
        mouseButtonsHeld[input->code] = input->phase == InputEvent::kPress;
    // The second button borrows the interact tool for this one event. The saved tool is put back
    // at the end, so a return added in between would leave the player on the wrong tool.
    const int32_t savedMode = gameState.hudTool;
    const bool secondButton = desktop && mouse && input->code == kSecondButton;
    if (secondButton)
        gameState.hudTool = kSelectInteract;

    auto* local = asPlayer(localCharacter);
    const bool building = inBuildState(local);
    Camera* view = getCamera();
    const float screenW = view ? view->getScreenWidth() : 0.0f;
    const float screenH = view ? view->getScreenHeight() : 0.0f;
    // On the desktop the pointer picks while building; else the crosshair does.
    const float tapX = desktop && !building ? screenW / 2.0f : input->x;
    // On a 1920 by 1080 desktop screen the crosshair picks at 960, 540 wherever the pointer is.
    const float tapY = desktop && !building ? screenH / 2.0f : input->y;

    bool release = false;
    switch (input->phase) {
    case InputEvent::kPress:
        lookFactor = 0.0f;
        touchStartX = touchLastX = input->x;
        touchStartY = touchLastY = input->y;
        // In the build phase the press picks nothing; the tap's release does, so that one tap
        // queues one preview and not two.
        if (phase != GamePhaseBuild)
            onWorldTap(tapX, tapY);
        break;
    case InputEvent::kTapRelease:
        // A click while building acts on what its press picked under the
        // pointer: this engine's mouse reports a quick click as a tap.
        pressed = false;
        if (!(desktop && building && phase != GamePhaseBuild))
            onWorldTap(tapX, tapY);
        release = true;
        break;
    case InputEvent::kMove:
    case InputEvent::kHover:
        lookAround(*input, local, screenW, screenH);
        break;
    case InputEvent::kRelease:
        // On the desktop each move clears the selection, so what the press picked may be gone; the
        // second button picks again before acting.
        if (desktop && secondButton)
            onWorldTap(tapX, tapY);
        pressed = false;
        release = true;
        break;
    default:
        break;
    }
    // The order matters: actOnSelection reads both the selection and the borrowed tool, so it runs
    // before the selection is cleared and before the tool is restored.
    if (release) {
        // A picked character counts as a selection too, or its menu could
        // never open.
        if (highlightedCell[0] >= 0 || selectedCharacter >= 0)
            actOnSelection();
        clearSelection();
        touchStartX = touchStartY = touchLastX = touchLastY = -1.0f;
    }
    if (secondButton)
        gameState.hudTool = savedMode;
    return 1;
}

void Environment::lookAround(const InputEvent& input, TerrainPlayerCharacter* local, float screenW, float screenH)
{
    // On the desktop the pointer is free while building, so the view turns only with a button or
    // the look key held and the pointer inside the screen. Without a camera the screen size is 0,
    // so no point is inside.
    if (isDesktop()) {
        clearSelection();
        if (inBuildState(local)) {
            const bool held = mouseButtonsHeld[0] || mouseButtonsHeld[1] || (currentMouse && currentMouse->primaryDown) ||
                              keyHeld(lookKey());
            const bool inside = input.x > 0.0f && input.y > 0.0f && input.x < screenW && input.y < screenH;
            if (!held || !inside)
                return;
        }
    }
    lookFactor = 1.0f;
    pressed = true;
    const PlayerProfile& profile = currentPlayerProfile();
    const bool attacking = local && local->isUsingSelected();
    const float speed = attacking ? profile.shootRotationSpeed : profile.screenRotationSpeed;
    const float gain = attacking ? 4.0f : 2.0f;
    const Camera* view = getCamera();
    const float fov = view && view->zoom > 0.0f ? view->zoom : normalFieldOfView;
    // Dividing by the zoom slows the turn as the scope magnifies, and any zoom above 1 halves it
    // again. With speed 1, gain 2 and a deltaX of 10, yaw is 20 at zoom 1, but 20 / 4 = 5 and then
    // 2.5 at zoom 4.
    float pitch = lookFactor * input.deltaY * -gain * speed / fov;
    float yaw = lookFactor * input.deltaX * gain * speed / fov;
    if (fov > 1.0f) {
        pitch *= 0.5f;
        yaw *= 0.5f;
    }
    if (profile.inverseY)
        pitch = -pitch;
    if (profile.inverseX)
        yaw = -yaw;
    if (currentControls)
        currentControls->setLookInput(pitch, yaw, 0.0f);
    dragged = true;
    touchLastX = input.x;
    touchLastY = input.y;
    // Measured from the press, not from the last move, so a slow drag adds up. A move of 2 and 1
    // gives 5 and is still a tap; 2 and 2 gives 8 and drops the selection.
    const float mx = input.x - touchStartX, my = input.y - touchStartY;
    if (mx * mx + my * my > kDragSquared)
        clearSelection();
}

// ---- picking ------------------------------------------------------------------------

void Environment::onWorldTap(float screenX, float screenY)
{
    if (currentControls && (currentControls->isTargetingOpen() || currentControls->isScreenshotCatcherShown()))
        return;
    Camera* view = getCamera();
    if (!view || !terrain)
        return;
    // Screen y grows upwards here: on a screen 720 high, a touch at 681 belongs to the bar and one
    // at 680 reaches the world.
    if (!isDesktop() && screenY > view->getScreenHeight() - kTopBar)
        return;
    auto* local = asPlayer(localCharacter);
    if (!local || local->isReleased() || local->dead || local->getPlayState() == TerrainPlayerCharacter::kGone)
        return;

    const bool barracksPhase = gameState.gamePhase == GamePhaseBuild;
    const int32_t mode = gameState.hudTool;
    Vec3 hit;
    BlockFace* face =
        terrain->pickBlockAtScreenPoint(hit, barracksPhase, mode == kSelectPlace, false, screenX, screenY, kPickDistance);
    if (mode == kSelectInteract) {
        Vec3 at;
        TerrainCharacter* character =
            terrain->pickCharacterAtScreenPoint(at, -1, screenX, screenY, kCharacterPickDistance);
        const Vec3 eye = view->position;
        // The nearer of character and block wins, so a character behind a wall can't be picked
        // through it. Squared distances order the same way as real ones and need no root; hit is
        // read only when a face was found.
        if (character &&
            (!face || squared(at.x - eye.x, at.y - eye.y, at.z - eye.z) < squared(hit.x - eye.x, hit.y - eye.y, hit.z - eye.z))) {
            selectedCharacter = character->objectId;
            return;
        }
    }
    Block* block = face ? face->block : nullptr;
    if (!block)
        return;
    if (barracksPhase) {
        // highlightedCell isn't set here: previewBarracks sets it when the turn runs the record,
        // so every device shows the same preview. A null record drops the tap.
        if (TurnActionRecord* preview = queueTurnAction(ActionTapWorld, true)) {
            // The face travels as an offset from the top face's kind, the same coding showPing
            // undoes by subtraction. Each cell coordinate is cut to one byte, so 0 to 255 pass
            // unchanged.
            preview->targetKind = static_cast<uint8_t>(ActionObjectFaceTop + face->direction);
            preview->targetId = block->objectId;
            preview->targetCell[0] = static_cast<uint8_t>(block->cellX);
            preview->targetCell[1] = static_cast<uint8_t>(block->cellY);
            preview->targetCell[2] = static_cast<uint8_t>(block->cellZ);
        }
        return;
    }
    // The cell is stored rather than the block, because the block may be replaced before the
    // release; actOnSelection looks it up again. The interact tool selects without drawing a
    // highlight.
    highlightedCell = {block->cellX, block->cellY, block->cellZ};
    highlightedFace = face->direction;
    if (mode == kSelectRemove)
        terrain->highlightBlock(block, face->direction, kHighlightRemove, false, true, 0.0f);
    else if (mode == kSelectPlace)
        terrain->highlightBlock(block, face->direction, kHighlightPlace, false, true, 0.0f);
}

void Environment::clearSelection()
{
    // During the build phase highlightedCell is the barracks preview, which confirmBarracks and
    // settleBarracks still need; clearing it on each release would lose the chosen place.
    if (gameState.gamePhase == GamePhaseBuild)
        return;
    // Tested before the reset below, which would otherwise hide that a highlight is shown.
    if (highlightedCell[0] >= 0 && terrain)
        terrain->clearHighlight();
    highlightedCell = {-1, -1, -1};
    highlightedFace = -1;
    selectedCharacter = -1;
}

void Environment::actOnSelection()
{
    const int32_t phase = gameState.gamePhase;
    if (phase == GamePhaseBuild)
        return;
    if (phase == GamePhaseGameOver || !terrain) {
        clearSelection();
        return;
    }
    const int32_t mode = gameState.hudTool;
    // A picked character comes before any block. It is looked up by id, so one that has left the
    // terrain since the press opens no menu.
    if (mode == kSelectInteract && selectedCharacter >= 0) {
        TerrainCharacter* character = terrain->getCharacterById(selectedCharacter);
        if (character && currentControls)
            currentControls->openCharacterMenu(character);
        clearSelection();
        return;
    }
    Block* block = highlightedCell[0] >= 0
                       ? terrain->getBlockAt(highlightedCell[0], highlightedCell[1], highlightedCell[2])
                       : nullptr;
    BlockFace* face = block && highlightedFace >= 0 ? block->getFace(highlightedFace) : nullptr;
    // The block and face are fetched first, because this resets the cell and face they are found
    // by. The tool was copied above for the switch below.
    clearSelection();
    if (!face || face->block != block)
        return;
    auto* local = asPlayer(localCharacter);
    switch (mode) {
    case kSelectInteract:
        if (currentControls)
            currentControls->openBlockMenu(block);
        break;
    case kSelectRemove: {
        const int32_t kind = block->getKind();
        // The flag is static, so the note comes once for all world layers. That first tap only
        // shows the note and removes nothing; the next one queues the removal.
        if ((kind == 1 || kind == 2) && !terrainRemovalNoted && !isCostOverride()) {
            terrainRemovalNoted = true;
            if (topLayer)
                topLayer->showAlertMessage("Note that it costs $1 to remove terrain blocks.", -1);
            break;
        }
        if (local)
            if (GameAction* remove = local->getOrCreateGameAction(kSelectRemove, "Remove"))
                remove->queueForTarget(true, ActionObjectFace, face, 0.0f);
        break;
    }
    case kSelectPlace: {
        BuildableObject* entry = local ? local->getSelectedObject() : nullptr;
        // Category 2 and those from 4 up can't be placed on a face; 0, 1 and 3 go on. A null entry
        // also covers a missing local character, so local is valid below.
        if (!entry || entry->category >= 4 || entry->category == 2)
            break;
        if (GameAction* place = local->getOrCreateGameAction(kSelectPlace, "Build"))
            place->queueForTarget(true, ActionObjectFace, face, static_cast<float>(entry->catalogueId));
        break;
    }
    default:
        break;
    }
}
