/*
 * Sums up a finished game and, for a shared fortress, asks the player to rate it. The first
 * opening adds rows for the game mode and the earned currencies; in arena mode the standings also
 * decide whether the local player won, which the title then shows. When a shared fortress was
 * played, opening sends a "get" request, and a successful answer fades in the rating panel. A
 * thumb button sends the rating and hides the panel. The networking service owns the requests, so
 * the window keeps an id and must detach its listeners before it goes.
 */
#include "game/windows/GameOverWindow.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Controls.h"
#include "game/blocks/Barracks.h"
#include "game/characters/TerrainCharacter.h"
#include "game/multiplayer/LocalPlayer.h"
#include "game/progress/SharedGameRecord.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/SavedGame.h"
#include "velmar/engine/anim/Animation.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/Data.h"
#include "velmar/services/Device.h"
#include "velmar/services/IGameNetwork.h"
#include "velmar/services/INetworking.h"

namespace {

constexpr int32_t kRequestTimeoutSeconds = 5;
constexpr int32_t kNewestSharedVersion = 6;

bool barracksLost()
{
    return gameState.barracksGame && (currentBarracks == nullptr || currentBarracks->hp <= 0.0f);
}

}  // namespace

GameOverWindow::GameOverWindow() : GameEndGameWindow(ScreenMainMenu)
{
    className = "GameOverWindow";
    sharedFortress = newSavedGameInfo();
    useGameLook();
    scaleOnDesktop = true;
}

GameOverWindow::~GameOverWindow()
{
    // A pending request can outlive the window, so its listeners have to go before this object
    // does.
    releaseRequest();
}

void GameOverWindow::build()
{
    if (built)
        return;
    GameEndGameWindow::build();
    titleField->applyStyle("headerText");
    titleField->hAlignCode = TextField::kAlignCentre;

    addButtonPanel();
    removeTapArea();
    // Outside a network game, or without controls, there is no chat button and chatButton stays
    // null.
    if (currentGameNetwork != nullptr && currentGameNetwork->isInGame() && currentControls != nullptr) {
        chatButton = addPanelButton("CHAT");
        chatButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameOverWindow::onChatClicked));
    }
    exitButton = addPanelButton("EXIT");
    exitButton->addEventListener(kButtonClick, FunctorWrapper(this, &Window::onCloseButton));
    reloadButton = addPanelButton("RELOAD");
    reloadButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameOverWindow::onReloadClicked));
    addLeaderboardButton();
    arrangeButtonPanel();

    ratingPanel = new Sprite("ui_panel_bg_dark", 0.0f, 0.0f);
    // The slice grid is worked out from the texture's own width, so it has to be set before the
    // width is changed to 160.
    ratingPanel->setSliceGridUniform(ratingPanel->width * 0.5f - 5.0f);
    ratingPanel->width = 160.0f;
    appendDimensionsInvalidated(ratingPanel);
    ratingPanel->setPosition((width - 160.0f) * 0.5f, height - ratingPanel->height * 0.5f + 4.0f, 0.0f);
    // The panel stays invisible until a "get" request has succeeded.
    setShownAlpha(ratingPanel, 0.0f);
    auto* prompt = new TextField("tinyText");
    prompt->setText("Rate this map:");
    prompt->setPosition(13.0f, (ratingPanel->height - prompt->getTextHeight()) * 0.5f + 4.0f, 0.0f);
    ratingPanel->addChild(prompt);
    thumbUp = new Button();
    thumbUp->setPartTexture(kPartBackground, "ui_button_thumb_up");
    thumbUp->setPosition(ratingPanel->width - 56.0f, 9.0f, 0.0f);
    thumbUp->addEventListener(kButtonClick, FunctorWrapper(this, &GameOverWindow::rateUp));
    ratingPanel->addChild(thumbUp);
    thumbDown = new Button();
    thumbDown->setPartTexture(kPartBackground, "ui_button_thumb_down");
    thumbDown->setPosition(ratingPanel->width - 31.0f, 9.0f, 0.0f);
    thumbDown->addEventListener(kButtonClick, FunctorWrapper(this, &GameOverWindow::rateDown));
    ratingPanel->addChild(thumbDown);
    addChild(ratingPanel);
}

void GameOverWindow::opened()
{
    // Rows are added once, so opening the window again does not repeat them. They come before the
    // title is chosen because the arena standings set victorious.
    if (!rowsAdded) {
        rowsAdded = true;
        addModeStats();
        addEarnedCurrencies();
        if (built)
            layoutStats();
    }
    GameEndGameWindow::opened();

    const bool arena = gameState.gameMode == GameModeArena;
    // A lost barracks outranks the player's own death, and an arena game replaces either message.
    if (barracksLost())
        titleField->setText("Your barracks was destroyed!");
    else if (currentLocalCharacter != nullptr && currentLocalCharacter->hp <= 0.0f)
        titleField->setText(gameState.gameMode == GameModeCoOp ? "Your team was killed!" : "You were killed!");
    else
        titleField->setText("");
    if (arena)
        titleField->setText(victorious ? "You were victorious!" : "Player standings");

    refreshLeaderboardButton();
    titleField->setPosition(width * 0.5f, height - 30.0f, titleField->z);
    // The column is placed by its height, so its rows must be laid out by now.
    column->setPosition(statsX, height - column->height - 55.0f, column->z);
    // Reloading needs a save to return to and is not offered in multiplayer. The panel is arranged
    // again because the visible buttons may have changed.
    setShownAlpha(reloadButton, currentSaveId.empty() || isMultiplayerGame() ? 0.0f : 1.0f);
    arrangeButtonPanel();

    if (!playedSharedFortressKey.empty())
        sendRequest("get");
}

void GameOverWindow::addModeStats()
{
    switch (gameState.gameMode) {
    case GameModeSurvival:
    case GameModeCoOp:
        addStat("Level:", "", 0, static_cast<float>(currentLevel), 0.0f);
        addStat("Total Time:", "", 0, battleTime, 0.0f).timeFormat = true;
        addStat("Total Enemies Killed:", "", 0, static_cast<float>(totalKills), 0.0f);
        addStat("Total Blocks Built:", "", 0, static_cast<float>(blocksBuilt), 0.0f);
        addStat("Total Blocks Lost:", "", 0, static_cast<float>(totalBlocksLost), 0.0f);
        break;
    case GameModeQuickstart:
        addStat("Level:", "", 0, static_cast<float>(currentLevel), 0.0f);
        addStat("Time Survived:", "", 0, battleTime, 0.0f).timeFormat = true;
        addStat("Enemies Killed:", "", 0, static_cast<float>(totalKills), 0.0f);
        break;
    case GameModeSandbox:
        addStat("Time Survived:", "", 0, battleTime, 0.0f).timeFormat = true;
        addStat("Enemies Killed:", "", 0, static_cast<float>(totalKills), 0.0f);
        break;
    case GameModeArena:
        addStandings();
        break;
    default:
        break;
    }
}

// Ranks teams by summed score and writes a row per player, best place first. It also decides
// victorious, so a value set earlier is overwritten.
void GameOverWindow::addStandings()
{
    victorious = 0;
    std::map<int32_t, double> teamScores;
    std::map<int32_t, std::vector<const PlayerRecord*>> teamPlayers;
    for (const PlayerRecord& record : playersList) {
        const double kills = getPlayerStat(record.playerNumber, "player_kills");
        const double deaths = getPlayerStat(record.playerNumber, "player_deaths");
        // A kill is worth 100 and a death costs 1, so 3 kills and 7 deaths give 293, and one more
        // kill outweighs up to 99 deaths. The scores of team members add up.
        teamScores[record.team] += std::trunc(kills * 100.0) + std::trunc(-deaths);
        teamPlayers[record.team].push_back(&record);
    }
    // Teams of equal score share a place; players in list order, teams ascending.
    std::map<double, std::vector<const PlayerRecord*>> byScore;
    for (const auto& [team, score] : teamScores)
        for (const PlayerRecord* record : teamPlayers[team])
            byScore[score].push_back(record);

    // Fewer teams than players means that some team has at least two members; if everyone plays
    // alone the team label is left out.
    const bool showTeams = teamScores.size() < playersList.size();
    const int32_t local = getLocalPlayerNumber();
    const double highest = byScore.empty() ? 0.0 : byScore.rbegin()->first;
    int32_t place = 1;
    // Walks the map backwards to get the highest score first. The place grows by one per score,
    // not per player: three lone players with 293, 293 and 198 get places 1, 1 and 2.
    for (auto group = byScore.rbegin(); group != byScore.rend(); ++group, ++place) {
        for (const PlayerRecord* record : group->second) {
            // The last digit of the team number is shown, so team 12 reads "Team 2".
            const std::string teamLabel = showTeams ? " - Team " + std::to_string(record->team % 10) : "";
            const double kills = getPlayerStat(record->playerNumber, "player_kills");
            const double deaths = std::trunc(getPlayerStat(record->playerNumber, "player_deaths"));
            char suffix[64];
            std::snprintf(suffix, sizeof(suffix), " kills - %.0f deaths", deaths);
            const bool isLocal = record->playerNumber == local;
            const std::string label = std::to_string(place) +
                                      (isLocal ? ". You" : ". Player " + std::to_string(record->playerNumber)) +
                                      teamLabel;
            EndGameStatRow& row = addStat(label, suffix, 0, static_cast<float>(kills), 0.0f);
            if (!isLocal)
                continue;
            row.labelFont = "endGameStatLabelTextHighlight";
            row.valueFont = "endGameStatValueTextHighlight";
            // In a game without kills the best score is 0 or less, and first place then does not
            // count as a victory.
            if (place == 1 && highest >= 1.0)
                victorious = 1;
        }
    }
}

void GameOverWindow::addEarnedCurrencies()
{
    const GameCurrencyAmount& earned = getGameRewards();
    if (earned.getTotal() < 1)
        return;
    bool first = true;
    for (const auto& [name, amount] : earned.getEntries()) {
        // A name that is not registered has nothing to show it with.
        const GameCurrency* currency = getCurrency(name);
        if (currency == nullptr) {
            logError(__FILE__, __func__, __LINE__, "earned currency \"%s\" is not registered", name.c_str());
            continue;
        }
        // In arena mode an extra gap of 8 sets the first currency row off from the standings.
        // Since first is cleared at the end of the loop body, a skipped currency does not use up
        // the gap.
        const float gap = first && gameState.gameMode == GameModeArena ? 8.0f : 0.0f;
        EndGameStatRow& row = addStat("Earned " + currency->displayName + ":", "", 0, static_cast<float>(amount), gap);
        row.prefix = currency->symbol;
        row.iconTexture = currency->iconFrame;
        row.iconOffsetX = -4.0f;
        row.iconOffsetY = -5.0f;
        row.iconPlacement = 2;
        first = false;
    }
}

void GameOverWindow::closed()
{
    Application* app = getApplication();
    // Leaves for the main menu unless another screen was already requested, so the change asked
    // for in reload() is not overridden.
    if (app != nullptr && app->getNextScreen() == ScreenNone)
        app->changeScreen(ScreenMainMenu);
}

void GameOverWindow::playOpenAnimation()
{
    // Calls Window's animation directly, passing over GameEndGameWindow.
    Window::playOpenAnimation();
}

void GameOverWindow::onChatClicked(Event*)
{
    if (currentControls != nullptr)
        currentControls->onMessagePressed();
}

void GameOverWindow::onReloadClicked(Event*)
{
    reload();
}

void GameOverWindow::reload()
{
    pendingGameName = currentSaveId;
    if (Application* app = getApplication())
        app->changeScreen(ScreenReload);
}

void GameOverWindow::sendRequest(const std::string& newAction)
{
    // One request at a time: a second call is ignored until releaseRequest() sets the id back to
    // 0. Ratings do not pass through here, so a pending "get" does not block them.
    if (requestId != 0 || newAction.empty())
        return;
    INetworking* networking = getNetworking();
    action = newAction;
    NetworkingRequest* request = networking->createRequest(sharingServerAddress() + newAction);
    requestId = request->requestId;
    request->parameters["key"] = playedSharedFortressKey;
    request->timeout = kRequestTimeoutSeconds;
    request->addEventListener(NetworkingRequest::kFinishedEvent, FunctorWrapper(this, &GameOverWindow::onRequestFinished));
    request->addEventListener(NetworkingRequest::kFailedEvent, FunctorWrapper(this, &GameOverWindow::onRequestFailed));
}

NetworkingRequest* GameOverWindow::getRequest() const
{
    // Looked up by id on each call, because the service may have released the request meanwhile.
    return requestId != 0 ? getNetworking()->getRequest(requestId) : nullptr;
}

void GameOverWindow::onRequestFinished(Event* event)
{
    NetworkingRequest* request = getRequest();
    if (request == nullptr || action.empty() || (event != nullptr && event->target != request)) {
        releaseRequest();
        return;
    }
    // An empty answer tells nothing about the fortress: a failure.
    const std::string reply = request->responseText;
    bool readable = false;
    Data answer = readSharingReply(reply, readable);
    // An answer has to be readable and then report success; either refusal is logged and leaves
    // the fortress record as it was.
    if (!readable || !sharingReplySucceeded(answer)) {
        logError(__FILE__, __func__, __LINE__, "the sharing server's \"%s\" answer was refused: %s", action.c_str(),
                 reply.empty() ? "empty" : !readable ? "unreadable" : "no success");
        releaseRequest();
        return;
    }
    if (action == "get") {
        readSharedFortress(answer, gameState.gameMode, sharedFortress);
        ratingPanel->setRegistrationY(-5.0f);
        tweenRegistrationY(ratingPanel, 2, &ratingPanel->registrationY, true, 0.2f, 0.0f, 0.0f);
        tweenAlpha(ratingPanel, 0, &ratingPanel->alpha, true, 0.2f, 1.0f, 0.0f);
    }
    releaseRequest();
}

bool GameOverWindow::readSharedFortress(Data& answer, int32_t gameMode, SavedGameInfo& record)
{
    if (!answer.has("games"))
        return false;
    Data& games = answer.child("games");
    if (games.count() < 1)
        return false;
    // The game is read into a local first, so the caller's record is untouched when the game
    // cannot be read or does not fit.
    SavedGameInfo first;
    if (!readSharedGameRecord(games.element(0), first))
        return false;
    // Version 6 is still accepted and 7 is not; the mode must equal the one played.
    if (first.version > kNewestSharedVersion || first.mode != gameMode)
        return false;
    record = std::move(first);
    return true;
}

void GameOverWindow::onRequestFailed(Event*)
{
    releaseRequest();
}

void GameOverWindow::releaseRequest()
{
    // The service releases the request itself once it is over.
    if (NetworkingRequest* request = getRequest())
        request->removeListenersOfObject(this);
    // The id is cleared after the listeners are gone, since getRequest() finds the request by it.
    // At 0 it lets sendRequest() start again.
    requestId = 0;
    action.clear();
}

void GameOverWindow::rateUp(Event*)
{
    sendRating("1");
}

void GameOverWindow::rateDown(Event*)
{
    sendRating("0");
}

void GameOverWindow::sendRating(const char* rating)
{
    // Rates only when the record in hand carries the key of the fortress that was played, so a
    // record of another fortress is not rated.
    if (playedSharedFortressKey.empty() || sharedFortress.sharingKey != playedSharedFortressKey)
        return;
    // The default time-out and no listener: nothing waits for the answer.
    NetworkingRequest* rate = getNetworking()->createRequest(sharingServerAddress() + "rate");
    rate->parameters["key"] = sharedFortress.sharingKey;
    rate->parameters["rating"] = rating;
    rate->parameters["ratings"] = std::to_string(sharedFortress.ratings);
    // The server keeps one rating per device and game.
    rate->parameters["deviceId"] = deviceIdentifier;
    // Hiding also disables both thumbs, so a second click during the fade sends no second rating.
    hideRating();
}

void GameOverWindow::hideRating()
{
    if (thumbUp != nullptr)
        thumbUp->disable();
    if (thumbDown != nullptr)
        thumbDown->disable();
    if (ratingPanel != nullptr)
        tweenAlpha(ratingPanel, 0, &ratingPanel->alpha, true, 0.1f, 0.0f, 0.0f);
}
