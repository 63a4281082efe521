// The HUD's texts and signs besides its controls: the centre message, the
// scanner text, level-up notices, wave warnings, the currency counters and
// cost labels, the crosshair scan and the screen markers. All of it only
// shows: nothing here changes the game.

#include <algorithm>
#include <cmath>
#include <string>

#include "game/app/Controls.h"
#include "game/app/Environment.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainCharacter.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/effects/ControlsEffects.h"
#include "game/items/BuildableObject.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/multiplayer/LocalPlayer.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/PlayerProgress.h"
#include "game/windows/MiniMapCompass.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/Terrain.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

// Turns game state into texts, colours and markers. Currency, level and pause events arrive
// through the listeners set in addMessageListeners, while messages, scans and markers are driven
// by direct calls. The ownership scan has two halves that share scanCell and scanTimer: scanTarget
// chooses a block and starts the timer, and updateTargetScan runs it down and shows the result.
// The markers share the screenMarkers pool and the count screenMarkersUsed, which addScreenMarker
// raises, updateScreenMarkers trims the pool to and endScreenMarkerFrame resets.
constexpr int32_t kPlaceTool = 13;
constexpr int32_t kBossState = 323;
// A block has to stay the target for this long before updateTargetScan tells whose it is.
constexpr float kScanSeconds = 0.6f;
// This is the cosine of the widest angle from the camera's forward direction, about 63 degrees.
constexpr float kViewDot = 0.45f;
constexpr float kTopMessageSeconds = 2.0f;

float dot3(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 minus(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The world layer's camera: the game screen's world, else the root 3-D layer.
Camera* worldCamera()
{
    // The result is null when there is neither a game world nor a 3-D layer, so callers test it.
    if (currentEnvironment)
        return currentEnvironment->getCamera();
    return layer3D ? layer3D->getCamera() : nullptr;
}

Terrain* worldTerrain()
{
    return currentEnvironment ? currentEnvironment->terrain : nullptr;
}

void pulseTheCompass(MiniMapCompass* compass)
{
    if (compass)
        compass->pulse();
}

void hideMarker(Particle* marker)
{
    // The particle belongs to the effects layer and is only marked as dead here. The caller must
    // also drop it from screenMarkers, or it would be used again.
    marker->dead = 1;
    marker->alpha = 0.0f;
}

// The icon frame and colour of an enemy type; -1 for a type outside the table.
struct MarkerLook {
    int32_t frame;
    int32_t colour;
};

MarkerLook markerLookOf(int32_t enemyType)
{
    constexpr int32_t white = 0xFFFFFF;
    constexpr int32_t gold = 0xFFCC33;
    switch (enemyType) {
    case 5610: case 5612: case 5613: return {6, white};
    case 5614: case 5616: case 5628: return {6, gold};
    case 5617: case 5618: case 5619: return {7, white};
    case 5620: case 5621: return {7, gold};
    case 5624: return {8, white};
    case 5625: return {8, gold};
    case 5626: return {9, white};
    case 5627: return {9, gold};
    case 5622: return {10, gold};
    case 5629: return {11, gold};
    case 5630: return {12, gold};
    case 5623: return {13, gold};
    // A negative frame asks the caller to choose the icon itself; updateScreenMarkers does so from
    // the character's weapon.
    default: return {-1, white};
    }
}

void setMarkerColour(Particle* marker, int32_t colour)
{
    // Each shift brings one byte down to the lowest place: 0xFFCC33 gives red 255, green 204 and
    // blue 51.
    marker->red = static_cast<uint8_t>((colour >> 16) & 0xFF);
    marker->green = static_cast<uint8_t>((colour >> 8) & 0xFF);
    marker->blue = static_cast<uint8_t>(colour & 0xFF);
}

} // namespace

void Controls::addMessageListeners()
{
    // Each line here needs its counterpart in removeMessageListeners with the same event and
    // method, since removal builds a new wrapper instead of keeping this one.
    addCurrencyListener(kCurrencyAmountsChanged, FunctorWrapper(this, &Controls::updateCurrencyText));
    addGameListener(GameEventLevelChanged, FunctorWrapper(this, &Controls::onLevelChanged));
    addGameListener(GameEventPaused, FunctorWrapper(this, &Controls::pauseScreenEffects));
    addGameListener(GameEventResumed, FunctorWrapper(this, &Controls::resumeScreenEffects));
}

void Controls::removeMessageListeners()
{
    removeCurrencyListener(kCurrencyAmountsChanged, FunctorWrapper(this, &Controls::updateCurrencyText));
    removeGameListener(GameEventLevelChanged, FunctorWrapper(this, &Controls::onLevelChanged));
    removeGameListener(GameEventPaused, FunctorWrapper(this, &Controls::pauseScreenEffects));
    removeGameListener(GameEventResumed, FunctorWrapper(this, &Controls::resumeScreenEffects));
    // This listener is not set in addMessageListeners; onLevelChanged adds it when a level is
    // completed in survival. The window may be missing, hence the test.
    if (levelCompleteWindow)
        levelCompleteWindow->removeEventListener(Window::kClosedEvent, FunctorWrapper(this, &Controls::showWaveWarning));
}

// ---- the centre message and the scanner text ----

void Controls::showMessage(const std::string& text)
{
    // An empty text is a request to hide the message, so callers can pass on whatever text they
    // have.
    if (text.empty()) {
        hideMessage();
        return;
    }
    // The same text again keeps the pulse where it is.
    if (centreMessage && centreMessage->getText() == text)
        return;
    const float W = screenMetrics.screenWidth;
    const float H = screenMetrics.screenHeight;
    // The field is made for the first message and again after each hideMessage, which gives the
    // old one away. Its pulse starts with it and runs on when only the text changes.
    if (!centreMessage) {
        centreMessage = new TextField("headerText", 10, 8, 9);
        centreMessage->width = W - 80.0f;
        centreMessage->setColor(0xDDDDDD);
        centreMessage->setShadow(0x000000, 0.4f, -1.0f, -1.0f);
        centreMessage->hAlignCode = TextField::kAlignCentre;
        centreMessage->alpha = 0.0f;
        addChild(centreMessage);
        if (Animation* pulse = tweenAlpha(centreMessage, 3, &centreMessage->alpha, true, 1.0f, 1.0f, 0.0f))
            pulse->setRepeatFrom(0, -1, 1.0f, 0.1f, 0.0f);
    }
    // The text is kept so that layout can set it again when the screen changes.
    message = text;
    centreMessage->setText(text);
    // layout uses the same formula, so a new place for the message has to be changed in both. The
    // text is set before this because the height is read here.
    centreMessage->setPosition((W - centreMessage->width * centreMessage->scaleX) / 2.0f,
                               0.65f * H - centreMessage->height * centreMessage->scaleY, 0.0f);
}

void Controls::hideMessage()
{
    message.clear();
    TextField* field = centreMessage;
    if (!field)
        return;
    // The pointer is dropped before the fade starts. A message shown during the fade then gets a
    // new field instead of the one that is about to be released.
    centreMessage = nullptr;
    Animation* fade = tweenAlpha(field, 0, &field->alpha, true, 1.0f, 0.0f, 0.0f);
    // The animation releases the field once it is transparent. Without an animation nothing else
    // would do so, so it is released at once.
    if (fade)
        fade->releaseTargetOnFinish = true;
    else
        field->release(0);
}

void Controls::showScannerText(const std::string& text, float duration)
{
    if (!scannerText)
        return;
    scannerText->setText(toUpperCase(text));
    scannerText->startReveal(30, 0.0f);
    // The previous fade left the text at alpha 0, so it has to be made visible again before the
    // next one.
    scannerText->alpha = 1.0f;
    appendCumulativeInvalidated(scannerText);
    // The duration is the delay before a fade of 0.3, not the total time: a duration of 0.5 keeps
    // the text for 0.5 and it is gone after 0.8. The lower bound of 0.1 covers zero and negative
    // values.
    tweenAlpha(scannerText, 0, &scannerText->alpha, true, 0.3f, 0.0f, std::max(duration, 0.1f));
    playSound("sfx_scanner_short.wav");
}

// ---- level-up notices and wave warnings ----

void Controls::showLevelUp(int32_t level)
{
    const std::string text = "Your character gained a level and is now level " + std::to_string(level) + "!";
    // In multiplayer a short notice replaces the window, so the game is not covered, and the
    // level-up sound is played on this path only.
    if (isMultiplayerGame()) {
        if (topLayer)
            topLayer->showMessageDefault(text, 0, kTopMessageSeconds);
        playSound("level_up.wav");
        return;
    }
    if (levelUpWindow)
        levelUpWindow->show(true, -1);
    else if (topLayer)
        // Until the level-up window exists the notice is not lost.
        topLayer->showMessageDefault(text, 0, kTopMessageSeconds);
}

void Controls::pulseCompass(float, float)
{
    pulseTheCompass(compass);
}

void Controls::onLevelChanged(Event* event)
{
    // Without an opponent there are no waves to announce.
    if (!opponent)
        return;
    switch (gameState.gameMode) {
    case GameModeQuickstart:
        pulseTheCompass(compass);
        break;
    case GameModeCoOp:
        // In co-op both the pulse and the warning are left out at the hard difficulty; quickstart
        // pulses without a warning.
        if (difficulty != DifficultyHard) {
            pulseTheCompass(compass);
            showWaveWarning();
        }
        break;
    case GameModeSurvival:
        if (!event)
            break;
        // From level 2 on, the warning waits until the level-complete window is closed, so the two
        // do not cover each other.
        if (currentLevel > 1 && levelCompleteWindow) {
            const FunctorWrapper onClosed(this, &Controls::showWaveWarning);
            // The window is reused for each level. Without this test every level would add another
            // listener, and one closing would show the warning several times.
            if (!levelCompleteWindow->hasEventListenerOf(Window::kClosedEvent, this))
                levelCompleteWindow->addEventListener(Window::kClosedEvent, onClosed);
            levelCompleteWindow->show(true, -1);
        } else {
            // Level 1, or no level-complete window to close: warn at once.
            showWaveWarning();
        }
        break;
    default:
        break;
    }
}

std::string Controls::waveWarningText(const std::vector<int32_t>& directions, int32_t level, bool enemyIdle)
{
    std::string joined;
    const size_t n = directions.size();
    // The last name is joined with "and", the others with commas: {0, 2, 3} becomes "south, east
    // and west", and {0, 1} "south and north". A value other than 0, 1 or 2 is read as west.
    for (size_t i = 0; i < n; ++i) {
        const int32_t d = directions[i];
        const char* name = d == 0 ? "south" : d == 1 ? "north" : d == 2 ? "east" : "west";
        if (i > 0)
            joined += (i + 1 == n) ? " and " : ", ";
        joined += name;
    }
    // No directions give an empty text, which showWaveWarning takes as nothing to show.
    if (joined.empty())
        return joined;
    // On level 1 an idle enemy is still announced as approaching; the gathering text needs level 2
    // or more.
    if (level > 1 && enemyIdle)
        return "The enemy is gathering for a stronger attack from the " + joined + "...";
    return "Enemy units have been spotted approaching from the " + joined + "!";
}

void Controls::showWaveWarning(Event*)
{
    if (!opponent)
        return;
    // The tutorial depends only on mode and level, so it is asked for even when there is no
    // direction to report.
    if (gameState.gameMode == GameModeSurvival && currentLevel == 3)
        showTutorialOnce(20, false);
    const std::string text = waveWarningText(opponent->getDirections(), currentLevel, opponent->idle);
    if (!text.empty() && topLayer)
        topLayer->showMessageDefault(text, 0, kTopMessageSeconds);
}

// ---- counters and cost labels ----

void Controls::updateCurrencyText(Event*)
{
    const int32_t owner = getLocalPlayerNumber();
    // With the cost override the amounts do not matter: the counters show dashes and the cost
    // labels get the colour for a met cost.
    const bool unlimited = isCostOverride();
    const int32_t gold = getCurrencyAmount("gold", owner);
    const int32_t minerals = getCurrencyAmount("minerals", owner);
    if (goldCounter) {
        if (unlimited)
            goldCounter->setText("$: --");
        else
            goldCounter->setTextFormat("$: %d", gold);
    }
    if (mineralsCounter) {
        if (unlimited)
            mineralsCounter->setText("m: --");
        else
            mineralsCounter->setTextFormat("m: %d", minerals);
    }
    // The counters are up to date by now; only the colours below need a selected object, and the
    // lambda reads its cost without a further test.
    if (!selectedObject)
        return;
    // Holding exactly the cost is enough: 50 held against a cost of 50 gets the met colour, 49 the
    // short one.
    const auto costColour = [&](int32_t held, const char* currency) {
        return unlimited || held >= selectedObject->getCost(currency) ? kCostMetColour : kCostShortColour;
    };
    if (goldCost)
        goldCost->setColor(costColour(gold, "gold"));
    if (mineralsCost)
        mineralsCost->setColor(costColour(minerals, "minerals"));
}

void Controls::updateCostLabels()
{
    if (!goldCost || !mineralsCost)
        return;
    // Both labels are emptied first, so a cost from an earlier object or tool does not stay when
    // the conditions below fail.
    goldCost->setText("");
    mineralsCost->setText("");
    if (selectedObject && gameState.hudTool == kPlaceTool && !isCostOverride()) {
        // A cost of zero leaves the label empty instead of showing 0.
        if (const int32_t gold = selectedObject->getCost("gold"); gold > 0)
            goldCost->setTextFormat("%d", gold);
        if (const int32_t minerals = selectedObject->getCost("minerals"); minerals > 0)
            mineralsCost->setTextFormat("%d", minerals);
    }
    // The labels get their colour there, so this call comes last, after the texts are set.
    updateCurrencyText();
}

void Controls::updateResourceCounters()
{
    updateCostLabels();
}

// ---- the crosshair and the ownership scan ----

void Controls::scanTarget()
{
    // With the crosshair hidden there is nothing to aim with, so neither the ray nor the colour is
    // worked out.
    if (!currentEnvironment || !currentLocalCharacter || !crosshair || crosshair->alpha <= 0.0f)
        return;
    Terrain* terrain = worldTerrain();
    Camera* camera = worldCamera();
    // Ownership is scanned only in multiplayer arena games; the crosshair colour below is set in
    // every mode.
    if (gameState.gameMode == GameModeArena && isMultiplayerGame() && terrain && camera) {
        const Vec3 from = camera->position;
        const Vec3 forward = camera->getForward();
        const float reach = terrain->viewDistance;
        const Vec3 to{from.x + forward.x * reach, from.y + forward.y * reach, from.z + forward.z * reach};
        BlockFace* face = terrain->raycastBlocksSimple(0, true, false, true, false, from, to);
        Block* block = face ? face->block : nullptr;
        // Looking at nothing, or at a block that does not count, clears the cell. That also stops
        // a running scan, because updateTargetScan returns on negative coordinates.
        if (!block || !block->active || block->getKind() == 1 || block->getKind() == 2 || block->getTeam() == 0) {
            scanCell = {-1, -1, -1};
        } else {
            // The cell is remembered instead of the block's pointer, so a block removed in the
            // meantime is simply not found there. Looking on at the same block leaves the timer
            // running.
            Block* atCell = scanCell[0] >= 0 ? terrain->getBlockAt(scanCell[0], scanCell[1], scanCell[2]) : nullptr;
            if (block != atCell) {
                scanCell = {block->cellX, block->cellY, block->cellZ};
                scanTimer = kScanSeconds;
            }
        }
    }
    int32_t colour = 0xFFFFFF;
    if (auto* player = dynamic_cast<TerrainPlayerCharacter*>(currentLocalCharacter)) {
        auto* held = dynamic_cast<CharacterEquipmentObject*>(player->getSelectedObject());
        // The conditions are tested from left to right, so updateAimTarget runs only for an object
        // of category 2 that has a weapon.
        if (held && held->category == 2 && held->weapon && held->updateAimTarget())
            colour = 0xFF5533;
    }
    crosshair->setColor(colour);
}

void Controls::updateTargetScan(float seconds)
{
    // A timer at or below zero means that the result was already shown, so each scan reports once
    // until scanTarget starts another.
    if (scanTimer <= 0.0f || scanCell[0] < 0 || scanCell[1] < 0 || scanCell[2] < 0)
        return;
    // Starting from 0.6 with steps of 0.25, the timer goes to 0.35, 0.10 and -0.15, so the third
    // call shows the result.
    scanTimer -= seconds;
    if (scanTimer > 0.0f)
        return;
    Terrain* terrain = worldTerrain();
    // The block is looked up again because it may have gone since the scan began; the scan then
    // ends without a text.
    Block* block = terrain ? terrain->getBlockAt(scanCell[0], scanCell[1], scanCell[2]) : nullptr;
    if (!block)
        return;
    const int32_t team = block->getTeam();
    const int32_t localTeam = gameState.localTeam;
    const int32_t code = team == localTeam ? 5 : team != 0 ? 4 : 6;
    if (Camera* camera = worldCamera()) {
        const Vec3 f = camera->getForward();
        // The entries follow the face order of getFace and pick the sides turned towards the
        // camera, at most three. A forward of (0.6, -0.8, 0) picks faces 0 and 2; a component of
        // zero picks none on its axis.
        const bool chosen[6] = {f.y < 0.0f, f.y > 0.0f, f.x > 0.0f, f.x < 0.0f, f.z > 0.0f, f.z < 0.0f};
        for (int32_t i = 0; i < 6; ++i) {
            BlockFace* face = chosen[i] ? block->getFace(i) : nullptr;
            // Faces without geometry are skipped, as there is nothing to light up.
            if (face && face->hasGeometry())
                terrain->highlightBlock(block, i, code, false, false, 0.3f);
        }
    }
    if (team == localTeam)
        showScannerText("ALLIED", 0.5f);
    else if (team != 0)
        showScannerText("HOSTILE", 0.5f);
    else if (localTeam != 0)
        showScannerText("NEUTRAL", 0.5f);
}

// ---- screen markers ----

Particle* Controls::addScreenMarker(int32_t colour, bool checkView, float x, float y, float z, float maxDistance)
{
    Camera* camera = worldCamera();
    if (!camera || !screenEffects)
        return nullptr;
    // The distance is needed even without the view check, because it sets the size and fade
    // further down.
    const Vec3 toPoint = minus(Vec3{x, y, z}, camera->position);
    const float distance = std::sqrt(dot3(toPoint, toPoint));
    if (checkView) {
        // A point exactly at the camera has no direction. The zero vector avoids a division by
        // zero and gives a dot product of 0, so such a point fails the check.
        const Vec3 dir = distance > 0.0f ? Vec3{toPoint.x / distance, toPoint.y / distance, toPoint.z / distance}
                                         : Vec3{};
        if (dot3(dir, camera->getForward()) < kViewDot)
            return nullptr;
    }
    Particle* marker = nullptr;
    // Markers from the last frame are used again in order, and the pool grows only when they run
    // out. The early returns above come before this, so a rejected point takes no place in the
    // pool.
    if (screenMarkersUsed < static_cast<int32_t>(screenMarkers.size())) {
        marker = screenMarkers[screenMarkersUsed];
    } else {
        marker = screenEffects->addParticle(ControlsEffects::kMarkerType);
        screenMarkers.push_back(marker);
    }
    marker->width = kMarkerSize;
    marker->height = kMarkerSize;
    // A reused marker may still have an enemy's icon, so the frame is set back here;
    // updateScreenMarkers may then change it.
    marker->frame = 5;
    const Vec2 s = camera->worldToScreen(x, y, z);
    marker->x = s.x;
    marker->y = s.y;
    setMarkerColour(marker, colour);
    if (maxDistance > 0.0f) {
        // The factor falls from 1 at the camera to 0 at maxDistance. For 80 of 100 it is 0.2,
        // giving the lowest scale of 0.3 and an alpha of 0.6; for 40 of 100 the scale is 0.6 and
        // the alpha full.
        const float f = 1.0f - distance / maxDistance;
        marker->scaleX = marker->scaleY = std::max(f, 0.3f);
        marker->alpha = std::min(3.0f * f, 1.0f);
    } else {
        // A reused marker must not keep last frame's fade.
        marker->scaleX = marker->scaleY = 1.0f;
        marker->alpha = 1.0f;
    }
    ++screenMarkersUsed;
    return marker;
}

Particle* Controls::updateScreenMarkers(int32_t team, int32_t, bool lineOfSight, bool boss, bool byType,
                                        float minFacing, float maxDistance)
{
    Particle* last = nullptr;
    Terrain* terrain = worldTerrain();
    Camera* camera = worldCamera();
    if (terrain && camera) {
        const Vec3 eye = camera->position;
        const Vec3 forward = camera->getForward();
        for (TerrainCharacter* character : terrain->characters) {
            // A negative team lets characters of every team through.
            if (team >= 0 && character->team != team)
                continue;
            const Vec3 p = character->getPosition();
            const Vec3 d = minus(p, eye);
            // Comparing squares leaves out the square root for characters that are too far away.
            const float squared = dot3(d, d);
            if (squared > maxDistance * maxDistance)
                continue;
            const float length = std::sqrt(squared);
            const Vec3 dir = length > 0.0f ? Vec3{d.x / length, d.y / length, d.z / length} : Vec3{};
            // The caller's own limit is used here in place of kViewDot, which is why
            // addScreenMarker is called below without its view check.
            if (dot3(dir, forward) < minFacing)
                continue;
            // A block hit between the eye and the character drops it. The ray is cast last, when
            // the simpler tests have passed.
            if (lineOfSight && terrain->raycastBlocksSimple(0, false, false, false, false, eye, p))
                continue;
            Particle* marker = addScreenMarker(0xFFFFFF, false, p.x, p.y, p.z, maxDistance);
            if (!marker)
                continue;
            if (byType) {
                MarkerLook look = markerLookOf(character->objectType);
                // For a type outside the table the weapon decides: frame 7 for one that is not
                // melee, frame 6 for melee or no weapon.
                if (look.frame < 0)
                    look.frame = character->weapon && !character->weapon->melee ? 7 : 6;
                marker->frame = look.frame;
                setMarkerColour(marker, look.colour);
            }
            // This comes after the colour by type, so red wins for a boss in that state.
            if (boss && character->getState() == kBossState)
                setMarkerColour(marker, 0xFF0000);
            last = marker;
        }
    }
    // The pool keeps exactly the markers of this pass.
    for (size_t i = static_cast<size_t>(screenMarkersUsed); i < screenMarkers.size(); ++i)
        hideMarker(screenMarkers[i]);
    // The markers beyond the count were hidden just above, so no pointer to a dead particle stays
    // in the pool. This also runs without a terrain or camera, and with a count of zero it empties
    // the pool.
    screenMarkers.resize(static_cast<size_t>(screenMarkersUsed));
    return last;
}

void Controls::endScreenMarkerFrame()
{
    // Used markers stay on screen and only the count goes back, so the next frame can reuse them.
    // If three were used and the next frame uses none, the second call hides all three and empties
    // the pool.
    if (screenMarkersUsed > 0) {
        screenMarkersUsed = 0;
        return;
    }
    for (Particle* marker : screenMarkers)
        hideMarker(marker);
    screenMarkers.clear();
}

// ---- the overlay effects while the game is paused ----

void Controls::pauseScreenEffects(Event*)
{
    // Only the flag changes, so the effects and markers on the layer are kept for
    // resumeScreenEffects to continue.
    if (screenEffects)
        screenEffects->paused = true;
}

void Controls::resumeScreenEffects(Event*)
{
    if (screenEffects)
        screenEffects->paused = false;
}
