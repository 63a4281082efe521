/*
 * Runs the vote on the match location, with one row per player, a header with the READY button and
 * two windows for choosing a map. A choice lands in the game state and the pending map values, and
 * refreshVoteItems announces it; READY sets the local "map" value and sends its own message. These
 * paths and incoming game messages meet in finishVoting, which syncs the local record, sweeps the
 * rows and, when they have just all become ready, tallies the votes and schedules the next screen.
 */
#include "game/app/MapVoteScreen.h"

#include <cmath>

#include "game/app/Application.h"
#include "game/app/MainMenu.h"
#include "game/app/MapVoteItem.h"
#include "game/app/VoteScreenSupport.h"
#include "game/progress/ServerWindow.h"
#include "game/windows/GameWindowLook.h"
#include "game/windows/TerrainSetupWindow.h"
#include "game/world/GameSession.h"
#include "game/world/PreGameVotes.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IGameNetwork.h"

namespace {
constexpr int32_t kFrameEvent = 14;
constexpr int32_t kWindowClosed = 5500;
constexpr float kHeaderWidth = 320.0f;
// The constructor and destructor both walk this table, so a code added here is registered and
// removed alike.
constexpr int32_t kPreGameCodes[] = {TurnMessagePlayerRecord, TurnMessageMapReady, TurnMessageOptionsReady,
                                     TurnMessageEquipReady};

bool inGame()
{
    return isVotingInMatch();
}
} // namespace

MapVoteScreen::MapVoteScreen()
{
    className = "MapVoteScreen";
    // Kept for comparison only: onGameMessage ignores messages once another session has taken this
    // one's place.
    session = currentGameNetwork;
    showVoteBackButton();
    if (rightColumn)
        rightColumn->alpha = 0.0f;

    column = new Layout(1, 2.0f, 2.0f);
    column->itemsPerColumn = 100;
    // Rows of different heights: stacked by the layout, not in equal cells.
    column->autoArrange = false;
    addChild(column);

    // Fills in headerText and readyButton, so it has to run before the listener is added and
    // before the first finishVoting.
    header = createVoteHeader("Choose the game location", kHeaderWidth - 80.0f, headerText, readyButton);
    readyButton->addEventListener(kButtonClick, FunctorWrapper(this, &MapVoteScreen::onMapChosen));
    column->addChild(header);

    // The rows must exist before finishVoting sweeps them.
    forEachVotingPlayer([this](GNPlayer* player) { createVoteItem(player); });
    finishVoting();

    terrainWindow = new TerrainSetupWindow();
    terrainWindowAlive.setTarget(terrainWindow);
    // Closing the window is what announces the choice: onPlayersChanged leads to refreshVoteItems,
    // which sends the player record.
    terrainWindow->addEventListener(kWindowClosed, FunctorWrapper(this, &MapVoteScreen::onPlayersChanged));
    if (layer2D)
        layer2D->addWindow(terrainWindow);

    // Its choice (the pending map) is read when it closes, as the terrain window's.
    mapWindow = new ServerWindow(ServerWindow::kModeChoose);
    mapWindowAlive.setTarget(mapWindow);
    mapWindow->addEventListener(kWindowClosed, FunctorWrapper(this, &MapVoteScreen::onPlayersChanged));
    if (layer2D)
        layer2D->addWindow(mapWindow);

    layout();
    addGlobalEventListener(kFrameEvent, FunctorWrapper(this, &MapVoteScreen::updateCountdown));
    for (int32_t code : kPreGameCodes)
        addGameListener(code, FunctorWrapper(this, &MapVoteScreen::onGameMessage));
}

MapVoteScreen::~MapVoteScreen()
{
    // The global event, the game messages and the scheduled move to the next screen all hold a
    // pointer to this object, so each is undone here; otherwise a later call would reach a
    // destroyed screen.
    removeGlobalEventListener(kFrameEvent, FunctorWrapper(this, &MapVoteScreen::updateCountdown));
    for (int32_t code : kPreGameCodes)
        removeGameListener(code, FunctorWrapper(this, &MapVoteScreen::onGameMessage));
    cancelScheduledCallsOf(this, -1);
    for (ReferenceBase* alive : {&terrainWindowAlive, &mapWindowAlive}) {
        auto* window = dynamic_cast<Window*>(static_cast<Object*>(alive->getTarget()));
        if (!window)
            continue;
        // Listeners go first, so that taking the window off its layer cannot call back into a
        // half-destroyed screen. The release comes last because the window is still used until
        // then.
        window->removeListenersOfObject(this);
        if (window->layer)
            window->layer->removeWindow(window);
        window->release(1);
    }
}

MapVoteItem* MapVoteScreen::createVoteItem(GNPlayer* player)
{
    // At most one row per player number: a null player or one that already has a row yields null,
    // so callers must not expect a row back.
    if (!player || findVoteItem(player->playerNumber))
        return nullptr;
    const bool local = player->playerNumber == getNetworkLocalPlayerNumber();
    auto* row = new MapVoteItem(player->playerNumber, local);
    if (row->getMapButton())
        row->getMapButton()->addEventListener(kButtonClick, FunctorWrapper(this, &MapVoteScreen::openTerrainSetup));
    if (row->getLoadButton())
        row->getLoadButton()->addEventListener(kButtonClick, FunctorWrapper(this, &MapVoteScreen::openServerMaps));
    if (row->getAgreeButton())
        row->getAgreeButton()->addEventListener(kButtonClick,
                                                FunctorWrapper(this, &MapVoteScreen::onVoteItemClicked));
    // The row is held both here and in the column. Dropping one means leaving both, as the
    // callback in finishVoting does for the column's side.
    rows.push_back(row);
    column->addChild(row);
    return row;
}

MapVoteItem* MapVoteScreen::findVoteItem(int32_t playerNumber)
{
    for (MapVoteItem* row : rows)
        if (row->getPlayerNumber() == playerNumber)
            return row;
    return nullptr;
}

MapVoteItem* MapVoteScreen::onPlayerJoined(const std::string& playerId)
{
    IGameNetwork* network = currentGameNetwork;
    if (!network)
        return nullptr;
    // Players are known by number here; the id is the number's text.
    char* end = nullptr;
    // The whole text must be a number: "12" is accepted, while "12a" leaves end at the letter and
    // is refused. Empty text leaves end at the terminator, hence its separate test. No row is
    // created here; the result is an existing row or null.
    const long number = std::strtol(playerId.c_str(), &end, 10);
    if (playerId.empty() || *end != '\0')
        return nullptr;
    GNPlayer* player = network->getPlayerByNumber(static_cast<int32_t>(number), true);
    return player ? findVoteItem(player->playerNumber) : nullptr;
}

void MapVoteScreen::refreshVoteItems(Event*)
{
    if (!inGame())
        return;
    sendGameMessage(TurnMessagePlayerRecord, true);
    finishVoting();
}

void MapVoteScreen::onPlayersChanged(Event*)
{
    refreshVoteItems();
}

void MapVoteScreen::onPlayerLeft(Event*)
{
    refreshVoteItems();
}

void MapVoteScreen::openTerrainSetup(Event*)
{
    if (terrainWindowAlive.getTarget())
        terrainWindow->show(true, -1);
}

void MapVoteScreen::openServerMaps(Event*)
{
    if (mapWindowAlive.getTarget())
        mapWindow->show(true, -1);
}

void MapVoteScreen::onVoteItemClicked(Event* event)
{
    // The button's value is the player number of its row, set in MapVoteItem::makeButton.
    auto* button = event ? dynamic_cast<LabelButton*>(static_cast<Object*>(event->target)) : nullptr;
    PlayerRecord* record = button ? getPlayerRecord(button->value) : nullptr;
    if (!record)
        return;
    // Agreeing copies the other player's proposal as it stands now. If that player changes it
    // later, this vote does not follow. The record's fields may lack a terminator, so their
    // lengths are bounded by the field sizes.
    gameState.chosenTerrainType = record->chosenTerrainType;
    pendingMapKey.assign(record->pendingMapKey, strnlen(record->pendingMapKey, sizeof record->pendingMapKey));
    pendingMapName.assign(record->pendingMapName, strnlen(record->pendingMapName, sizeof record->pendingMapName));
    pendingMapImage.assign(record->pendingMapImage, strnlen(record->pendingMapImage, sizeof record->pendingMapImage));
    refreshVoteItems();
}

void MapVoteScreen::onMapChosen(Event*)
{
    hideWindows();
    if (!inGame())
        return;
    // Sets the value locally first, so the finishVoting below already counts this player as ready.
    setPlayerValue(getNetworkLocalPlayerNumber(), "map", 1);
    sendGameMessage(TurnMessageMapReady, true);
    finishVoting();
}

void MapVoteScreen::updateCountdown(Event*)
{
    // An expired countdown takes the same path as a click on READY. The pattern pads to two
    // digits, so 7 reads as 07.
    if (stepVoteCountdown(countdown, headerText, "Choose the game location (%02d)"))
        onMapChosen();
}

void MapVoteScreen::finishVoting(Event*)
{
    // The old value turns the result into an edge: the tally runs only when allReady goes from
    // false to true, so further messages while it stays true neither tally again nor schedule a
    // second move.
    const bool previous = allReady;
    if (hasPlayerValue(getNetworkLocalPlayerNumber(), "map"))
        dimReadyButton(readyButton);
    // The local row shows the set-up as it stands, announced or not.
    syncLocalPlayerRecord();
    // The sweep runs after the sync, so it sees the local record up to date. The callback takes a
    // dropped row out of the column before releasing it, so the column keeps no pointer to it.
    allReady = sweepVoteRows(rows, countdown, kCountdownSeconds, [this](MapVoteItem* row) {
        column->removeChild(row);
        row->release(1);
    });
    layout();

    // Outside a match nobody becomes ready, and nothing is tallied.
    if (previous || !allReady || !inGame())
        return;
    hideWindows();
    const MapVoteResult result = tallyMapVotes(voteRecords(rows));
    applyMapVoteResult(result);
    if (TopLayer* top = getTopLayer())
        top->showAlertMessage(describeMapVoteResult(result), -1);
    // Delayed, so the alert with the result shows before the screen changes. The destructor
    // cancels the call if the screen goes first.
    scheduleCall(FunctorWrapper(this, &MapVoteScreen::goToNextScreen), nullptr, 1.0f);
}

void MapVoteScreen::goToNextScreen()
{
    // Only the arena mode has an options vote next; other modes go straight to the equipment.
    if (currentMainMenu)
        currentMainMenu->setState(gameState.gameMode == GameModeArena ? MainMenu::kOptionsVote : MainMenu::kEquip);
}

void MapVoteScreen::onEnter()
{
    MenuSubLayer::onEnter();
    if (inGame())
        sendGameMessage(TurnMessagePlayerRecord, true);
}

void MapVoteScreen::layout(Event* event)
{
    // The order matters: the base sets the panel size, stackTopDown then sizes the column, and the
    // centring reads both. A panel 800 wide and a column 320 wide give x = 240.
    MenuSubLayer::layout(event);
    if (!column)
        return;
    stackTopDown(column);
    column->setPosition((width - column->width) * 0.5f, (height - column->height) * 0.5f + 5.0f, 0.0f);
}

void MapVoteScreen::onGameMessage(Event*)
{
    // Only while shown, and only for the session it was built for.
    if (currentGameNetwork != session || (currentMainMenu && currentMainMenu->getCurrentSubScreen() != this))
        return;
    finishVoting();
}

void MapVoteScreen::hideWindows()
{
    // The references yield null for a window that is already released, which the raw pointers
    // could not tell.
    for (ReferenceBase* alive : {&terrainWindowAlive, &mapWindowAlive})
        if (auto* window = dynamic_cast<Window*>(static_cast<Object*>(alive->getTarget())); window && window->isOpen())
            window->hide(true);
}
