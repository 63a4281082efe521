// The HUD's frame: what it reads from the game and shows every frame, the
// picture of a saved game and the way into the game-over window. Nothing
// here changes the game state: the placement and attack countdowns run in
// the turn (updateCountdowns), and movement goes out as a queued action.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "game/app/Controls.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/PowerGrid.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/GameWeapon.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/windows/GameMoveStick.h"
#include "game/windows/GameOverWindow.h"
#include "game/windows/MiniMapCompass.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/sound/SoundAPI.h"

namespace {

constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kPowerShortColour = 0xFF0000;
constexpr int32_t kArenaAlertColour = 0xCC0000;
constexpr int32_t kModalGameOverAnimation = 5502;
constexpr float kThumbnailSide = 100.0f;
constexpr float kThumbnailShownSeconds = 2.0f;
constexpr const char* kStartAttackPrompt = "< Tap to start the attack";

bool modeHasDayNight()
{
    return gameState.gameMode == GameModeSandbox || (gameState.gameMode == GameModeArena && difficulty == 2);
}

// With no opponent this is false, so the texts treat the enemy as active.
bool enemyIdle()
{
    return opponent != nullptr && opponent->idle;
}

// Called every frame for most texts, so the field is only written when its content differs. A null
// field is ignored, which spares callers the test.
void setTextIfChanged(TextField* field, const std::string& text)
{
    if (field && field->getText() != text)
        field->setText(text);
}

std::string hitPointsText(const char* label, const IDestructable* target)
{
    // A missing target reads as zeros, for example "HP: 0/0". Fractions are rounded for display:
    // 74.6 of 100 shows as "HP: 75/100".
    char text[96];
    std::snprintf(text, sizeof text, "%s: %.0f/%.0f", label, target ? target->hp : 0.0f, target ? target->maxHp : 0.0f);
    return text;
}

// Reloading with time still left on it.
bool reloadRunning(IUsable* usable)
{
    return usable != nullptr && usable->isReloading() && usable->getReloadRemaining() > 0.0f;
}

std::string levelWithClock(float seconds)
{
    return "L." + std::to_string(currentLevel) + " - " + formatClock(":", seconds);
}

std::string levelIdle()
{
    return "L." + std::to_string(currentLevel) + " - Idle";
}

} // namespace

// ---- the frame ---------------------------------------------------------------------------------

void Controls::update()
{
    Layer2D::update();
    updateSlots();
    const float dt = frameSeconds;
    if (compass)
        compass->update();
    updateSlots();
    if (currentLocalCharacter) {
        // A movement is queued in every frame that has a local character; without a stick it is
        // (0, 0), which means standing still.
        if (moveStick)
            queueMovementAction(moveStick->getAxisX(), moveStick->getAxisY());
        else
            queueMovementAction(0.0f, 0.0f);
        updateFlyButtons(dt);
        updateStatusText();
    } else {
        setTextIfChanged(statusText, "");
    }
    endScreenMarkerFrame();
    updateTargetScan(dt);
    updateReloadingMessage();
    updateHitPointTexts();
    updatePowerCounter();
    // The texts are set before they are placed, because placeLevelTexts uses the height of
    // levelText.
    updateLevelTexts();
    placeLevelTexts();
}

void Controls::updateFlyButtons(float seconds)
{
    if (!currentLocalCharacter)
        return;
    // The fly buttons fade by hand, a share of kFadeSeconds each frame: in while the character is
    // immobilized, out otherwise. A frame lasting a tenth of kFadeSeconds moves alpha by 0.1, and
    // the clamp holds it between 0 and 1.
    const float step = (currentLocalCharacter->isImmobilized() ? 1.0f : -1.0f) * seconds / kFadeSeconds;
    for (Button* button : {flyUpButton, flyDownButton})
        if (button)
            button->alpha = std::clamp(button->alpha + step, 0.0f, 1.0f);
}

void Controls::updateStatusText()
{
    if (!statusText || !currentLocalCharacter)
        return;
    std::string text;
    if (currentLocalCharacter->isSlowed())
        text = "SLOWED!";
    if (currentLocalCharacter->isStunned())
        text += text.empty() ? "STUNNED!" : "\nSTUNNED!";
    setTextIfChanged(statusText, text);
    // Makes the text flicker: alpha alternates between 0.6 and 0.2 from one frame to the next.
    statusText->alpha = statusText->alpha > 0.3f ? 0.2f : 0.6f;
}

void Controls::updateReloadingMessage()
{
    if (getState() != kStateFighting || !currentLocalCharacter)
        return;
    bool reloading = false;
    // With an object selected, its own reload and that of its weapon both count; with none, the
    // player's own weapon is asked.
    if (TerrainPlayerCharacter* player = localPlayer()) {
        if (BuildableObject* object = player->getSelectedObject())
            reloading = reloadRunning(object) || reloadRunning(object->weapon);
        else
            reloading = reloadRunning(player->weapon);
    }
    // While fighting, a frame without a reload clears whatever centre message is up, not just this
    // one. The test avoids hiding an empty message every frame.
    if (reloading)
        showMessage("Reloading");
    else if (centreMessage || !message.empty())
        hideMessage();
}

void Controls::updateHitPointTexts()
{
    // In the modes with day and night, both hit point texts are blank for as long as the enemy is
    // idle.
    if (modeHasDayNight() && enemyIdle()) {
        setTextIfChanged(hpText, "");
        setTextIfChanged(bhpText, "");
        return;
    }
    setTextIfChanged(hpText, hitPointsText("HP", currentLocalCharacter));
    // A game that is played with barracks shows "BHP: 0/0" when there is none at the moment; other
    // games show nothing.
    if (currentBarracks)
        setTextIfChanged(bhpText, hitPointsText("BHP", currentBarracks));
    else
        setTextIfChanged(bhpText, gameState.barracksGame ? "BHP: 0/0" : "");
}

void Controls::updatePowerCounter()
{
    if (!powerCounter)
        return;
    const PowerGridEntry* grid = getPowerGridEntry(gameState.localTeam);
    char text[64];
    std::snprintf(text, sizeof text, "%.0f/%.0f", grid->demand, grid->capacity);
    setTextIfChanged(powerCounter, text);
    // Demand equal to capacity is still white; only a real shortage turns the counter red.
    powerCounter->setColor(grid->demand > grid->capacity ? kPowerShortColour : kWhite);
    // The text is set against the right end of its field, so the icon is placed from the text's
    // left edge. With x = 100, a width of 80, a text of 30 and an icon of 20, the text starts at
    // 150 and the icon at 132, overlapping it by 2.
    if (powerIcon)
        powerIcon->setPosition(powerCounter->x + powerCounter->width - powerCounter->getTextWidth() - powerIcon->width +
                                   2.0f,
                               powerCounter->y - 9.0f, 0.0f);
}

void Controls::updateLevelTexts()
{
    if (!levelText || !promptText)
        return;
    const int32_t mode = gameState.gameMode;
    if (mode == GameModeSurvival) {
        // Before the first level there is nothing to report, so both texts are cleared.
        if (currentLevel < 1) {
            setTextIfChanged(levelText, "");
            setTextIfChanged(promptText, "");
        } else if (enemyIdle()) {
            setTextIfChanged(levelText, levelIdle());
            // While the enemy is idle, attackState at 1 counts the enemies still alive; any other
            // value invites the player to start the attack.
            setTextIfChanged(promptText, gameState.attackState == 1
                                             ? pluralize("Enemy", enemiesAlive, true, true) + " Left"
                                             : std::string(kStartAttackPrompt));
        } else {
            setTextIfChanged(levelText, levelWithClock(levelTimeLimit - levelTimer));
            setTextIfChanged(promptText, "");
        }
    } else if (mode == GameModeQuickstart || (mode == GameModeCoOp && difficulty != 2)) {
        const bool idle = enemyIdle();
        // These modes show attackTime as it stands, where survival shows the time left of the
        // level.
        setTextIfChanged(levelText, idle ? levelIdle() : levelWithClock(attackTime));
        setTextIfChanged(promptText, idle ? kStartAttackPrompt : "");
    } else if (mode == GameModeSandbox) {
        setTextIfChanged(levelText, "");
        setTextIfChanged(promptText, "");
    } else if (mode == GameModeArena && isMultiplayerGame()) {
        if (::frameCount % 10 != 0)
            setTextIfChanged(levelText, arenaScoreboard());
        const float left = levelTimeLimit - levelTimer;
        setTextIfChanged(promptText, formatClock(":", left));
        // The normal look is set again each frame, so colour, size and offset recover when the
        // time left is above the limit once more. Exactly kArenaAlertSeconds already counts as the
        // alert.
        if (left > kArenaAlertSeconds) {
            promptText->setColor(kWhite);
            promptText->setScale(1.0f, 1.0f, 1.0f);
            promptText->setRegistration(promptText->registrationX, 0.0f, promptText->registrationZ);
        } else {
            promptText->setColor(kArenaAlertColour);
            promptText->setScale(1.5f, 1.5f, 1.0f);
            promptText->setRegistration(promptText->registrationX, 3.0f, promptText->registrationZ);
            // Sounds on even whole seconds: 8.9 left is cut to 8 and plays, 7.9 is cut to 7 and
            // does not. The cooldown of 1.5 seconds keeps the other frames of that second quiet
            // and is over before the next even one, two seconds later.
            if (gameState.gamePhase == GamePhaseBattle && static_cast<int64_t>(left) % 2 == 0)
                playSoundWithCooldown("sfx_alert1.wav", "countdown_alert", 1.5f);
        }
    }
    // Arena single player and co-op on the hard difficulty keep what they show.
}

void Controls::placeLevelTexts()
{
    if (!levelText || !promptText)
        return;
    // The texts start 15 to the right of the start wave button's middle, or at 20 when there is no
    // such button. With a levelText height of 20, it sits at y = -23 and the prompt at -41.
    const float x = startWaveButton ? startWaveButton->x + startWaveButton->width / 2.0f + 15.0f : 20.0f;
    levelText->setPosition(x, -3.0f - levelText->height, 0.0f);
    promptText->setPosition(x, levelText->y - 18.0f, 0.0f);
}

// Builds one text line for each player, ordered by the place of the player's team. The scores are
// summed by team first, then the distinct sums are ranked, and finally the lines are written place
// by place.
std::string Controls::arenaScoreboard()
{
    struct Line {
        int32_t team;
        int32_t playerNumber;
        int32_t kills;
        int32_t deaths;
    };
    std::vector<Line> lines;
    std::map<int32_t, int64_t> teamScores;
    for (const PlayerRecord& record : playersList) {
        const float kills = getPlayerStat(record.playerNumber, "player_kills");
        const float deaths = getPlayerStat(record.playerNumber, "player_deaths");
        // A kill is worth 100 and a death costs 1, so 3 kills and 4 deaths give 296. The sum is
        // kept in 64 bits, and all members of a team add to it.
        teamScores[record.team] += static_cast<int64_t>(truncateToInt32(100.0f * kills)) + truncateToInt32(-deaths);
        lines.push_back({record.team, record.playerNumber, truncateToInt32(kills), truncateToInt32(deaths)});
    }
    // Distinct sums, highest first: each is one place, shared by every team on it.
    std::vector<int64_t> places;
    for (const auto& [team, score] : teamScores)
        if (std::find(places.begin(), places.end(), score) == places.end())
            places.push_back(score);
    std::sort(places.begin(), places.end(), std::greater<>());
    // Teams are named when there are fewer places than players. Two teams of two with different
    // sums give 2 places for 4 lines, so they are named; four single players with different scores
    // give 4 for 4, so they are not. A tie between single players also brings the names in.
    const bool showTeams = places.size() < lines.size();
    const int32_t localNumber = getLocalPlayerNumber();
    std::string board;
    // Teams with equal sums share a number and the next sum gets the next one: 296, 296 and 100
    // are numbered 1, 1 and 2.
    for (size_t place = 0; place < places.size(); ++place) {
        // teamScores is ordered by team number; the lines keep the record order.
        for (const auto& [team, score] : teamScores) {
            if (score != places[place])
                continue;
            for (const Line& line : lines) {
                if (line.team != team)
                    continue;
                board += std::to_string(place + 1) + ". ";
                board += line.playerNumber == localNumber ? "You" : "Player " + std::to_string(line.playerNumber);
                // Only the last digit of the team number is shown, so team 12 reads as "Team 2".
                if (showTeams)
                    board += " - Team " + std::to_string(team % 10);
                board += " - " + std::to_string(line.kills) + ":" + std::to_string(line.deaths) + "\n";
            }
        }
    }
    return board;
}

// ---- the picture of a saved game ---------------------------------------------------------------

bool Controls::isScreenshotCatcherShown() const
{
    return screenshotCatcher != nullptr && screenshotCatcher->alpha > 0.0f;
}

void Controls::startScreenshotMode(Event*)
{
    // The controls go at once instead of fading, so none is left half visible when the catcher
    // appears.
    hideControls(false);
    if (screenshotCatcher)
        screenshotCatcher->alpha = 1.0f;
}

void Controls::takeScreenshot(Event*)
{
    // The catcher goes on the next frame, so this frame's tap ends with it.
    if (screenshotCatcher)
        tweenAlpha(screenshotCatcher, 0, &screenshotCatcher->alpha, true, 0.0f, 0.0f, frameSeconds);
    showControls(false);
    flashScreen(kWhite, 1.0f, 0.5f, 0.0f);
    playSound("camera.wav");
    captureThumbnail();
}

// Only asks for the picture. The pixels come back with the screenshot event, which saveScreenshot
// handles.
void Controls::captureThumbnail()
{
    if (!graphics)
        return;
    // The listener stays registered between pictures. The flag prevents a second one, which would
    // save and show each picture twice.
    if (!screenshotListening) {
        getGraphicsModuleDispatcher().addEventListener(IGraphics::kScreenshotEvent,
                                                       FunctorWrapper(this, &Controls::saveScreenshot));
        screenshotListening = true;
    }
    const float W = screenMetrics.screenWidth;
    const float H = screenMetrics.screenHeight;
    // Cuts the largest centred square from the screen. At 1920 by 1080 the side is 1080, starting
    // at x = 420 and y = 0.
    const float m = std::min(W, H);
    graphics->requestScreenshot(kThumbnailSize, kThumbnailSize, (W - m) / 2.0f, (H - m) / 2.0f, m, m);
}

// The dispatcher's callback points at this object, so it has to be removed before the object goes.
// Clearing the flag lets a later capture register again.
void Controls::removeScreenshotListener()
{
    if (!screenshotListening)
        return;
    getGraphicsModuleDispatcher().removeEventListener(IGraphics::kScreenshotEvent,
                                                      FunctorWrapper(this, &Controls::saveScreenshot));
    screenshotListening = false;
}

std::string Controls::screenshotPath(const std::string& savedGameId)
{
    std::string path;
    // An empty result means that there is no saved game id or no usable path; saveScreenshot then
    // writes nothing. The id "12" gives "game12.png".
    if (savedGameId.empty() || !documentPath("game" + savedGameId + ".png", path))
        return std::string();
    return path;
}

void Controls::saveScreenshot(Event* event)
{
    auto* data = dynamic_cast<DataEvent*>(event);
    const std::string path = screenshotPath(currentSaveId);
    if (!data || path.empty())
        return;
    // All three values must be present, with pixels that are not null and sizes of at least 1,
    // before the raw buffer is read.
    auto pixels = data->pointerValues.find("pixels");
    auto width = data->intValues.find("width");
    auto height = data->intValues.find("height");
    if (pixels == data->pointerValues.end() || width == data->intValues.end() || height == data->intValues.end() ||
        !pixels->second || width->second < 1 || height->second < 1)
        return;
    if (!saveScreenshotPng(path, static_cast<const uint8_t*>(pixels->second), width->second, height->second))
        return;
    // A saved game keeps the same path, so a texture loaded from an earlier picture is refreshed
    // before the sprite uses it.
    reloadTexture(path);

    auto* thumbnail = new Sprite(path, kThumbnailSide, kThumbnailSide);
    thumbnail->width = thumbnail->height = kThumbnailSide;
    thumbnail->setShowBounds(true);
    thumbnail->boundsColor[0] = thumbnail->boundsColor[1] = thumbnail->boundsColor[2] = 0;
    thumbnail->boundsAlpha = 1.0f;
    const float H = screenMetrics.screenHeight;
    const bool compassShown = compass && compass->alpha > 0.0f;
    // Sits higher while the compass is visible: at a screen height of 720, y is 535 with it and
    // 570 without.
    thumbnail->setPosition(10.0f, H - kThumbnailSide - (compassShown ? 85.0f : 50.0f), 0.0f);
    addChild(thumbnail);
    // After kThumbnailShownSeconds the picture slides to x = -105, wholly past the left edge given
    // its width of 100. The animation then releases the sprite; if none could be made, the sprite
    // is released here at once, so it does not stay on the screen.
    if (Animation* slide = tweenX(thumbnail, 1, &thumbnail->x, true, kSlideSeconds, -5.0f - kThumbnailSide,
                                  kThumbnailShownSeconds))
        slide->releaseTargetOnFinish = true;
    else
        thumbnail->release(0);
}

// ---- game over ---------------------------------------------------------------------------------

void Controls::showGameOver(Event*)
{
    pauseGame();
    if (gameOverWindow)
        gameOverWindow->show(true, -1);
}

// Unlike showGameOver, this does not pause the game itself, and a window that is already open is
// not shown again, though its flag is still set.
void Controls::showGameOverModal()
{
    if (!gameOverWindow)
        return;
    // The flag that the window reads in arena: it was opened this way.
    if (auto* window = dynamic_cast<GameOverWindow*>(gameOverWindow))
        window->victorious = 1;
    if (!gameOverWindow->isOpen())
        gameOverWindow->show(true, kModalGameOverAnimation);
}
