/*
 * Runs the vote on the game options, from the players' rows to the move to the equip screen. A
 * local choice is copied into the local player record and sent to the others; incoming pre-game
 * messages, the ready button and the countdown all end in finishVoting(). That method sweeps the
 * rows and, when everybody has become ready, tallies the votes, shows the result and schedules the
 * next screen. The allReady flag makes this happen on the change only, however often the method
 * runs.
 */
#include "game/app/PlayerVoteScreen.h"

#include <cstdlib>

#include "game/app/Application.h"
#include "game/app/MainMenu.h"
#include "game/app/PlayerVoteItem.h"
#include "game/app/VoteScreenSupport.h"
#include "game/world/GameSession.h"
#include "game/world/PreGameVotes.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ScheduledCallManager.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/List.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/services/IGameNetwork.h"

namespace {
constexpr int32_t kFrameEvent = 14;
constexpr float kHeaderWidth = 320.0f;
// One array serves both the constructor and the destructor, so the listeners added and removed
// stay the same set.
constexpr int32_t kPreGameCodes[] = {TurnMessagePlayerRecord, TurnMessageMapReady, TurnMessageOptionsReady,
                                     TurnMessageEquipReady};
} // namespace

PlayerVoteScreen::PlayerVoteScreen()
{
    className = "PlayerVoteScreen";
    // Remembered so that onGameMessage can tell when the current network is no longer the one this
    // screen was built for.
    session = currentGameNetwork;
    showVoteBackButton();
    if (rightColumn)
        rightColumn->alpha = 0.0f;

    list = new List(0, width, height);
    list->spacing = 2.0f;
    list->margin = 5.0f;
    if (Layout* content = list->getContentLayout())
        content->crossAlign = 6;
    // Over the panel's fill and frame, under anything added later.
    addChildAt(list, frameSprite ? getChildIndex(frameSprite) + 1 : 1);

    spacer = new Sprite();
    spacer->width = 10.0f;
    spacer->height = 20.0f;
    // The spacer and the header go in first, so the players' rows follow them in the list.
    list->addItem(spacer, false);
    header = createVoteHeader("Vote on the game options", kHeaderWidth - 80.0f, headerText, readyButton);
    readyButton->addEventListener(kButtonClick, FunctorWrapper(this, &PlayerVoteScreen::onReadyPressed));
    list->addItem(header, false);

    forEachVotingPlayer([this](GNPlayer* player) { createVoteItem(player); });
    finishVoting();
    layout();
    // Registered last, when the list, the header and the rows exist, because the handlers use all
    // of them.
    addGlobalEventListener(kFrameEvent, FunctorWrapper(this, &PlayerVoteScreen::updateCountdown));
    for (int32_t code : kPreGameCodes)
        addGameListener(code, FunctorWrapper(this, &PlayerVoteScreen::onGameMessage));
}

PlayerVoteScreen::~PlayerVoteScreen()
{
    removeGlobalEventListener(kFrameEvent, FunctorWrapper(this, &PlayerVoteScreen::updateCountdown));
    for (int32_t code : kPreGameCodes)
        removeGameListener(code, FunctorWrapper(this, &PlayerVoteScreen::onGameMessage));
    // Takes back the delayed goToNextScreen as well, which would otherwise run on a deleted
    // screen.
    cancelScheduledCallsOf(this, -1);
}

// Returns null for a missing player or one that already has a row, so each player number appears
// once.
PlayerVoteItem* PlayerVoteScreen::createVoteItem(GNPlayer* player)
{
    if (!player || findVoteItem(player->playerNumber))
        return nullptr;
    auto* row = new PlayerVoteItem(player->playerNumber, player->playerNumber == getNetworkLocalPlayerNumber());
    // The order sets the vote numbers: the weapon is vote 1 and the blocks are vote 2. In other
    // modes the row has no choosers, and its votes read as -1.
    if (gameState.gameMode == GameModeArena) {
        row->addChooser("Default weapon:", {{204, "Machine Gun"}, {200, "Pistol"}, {203, "Shotgun"}, {206, "Plasma Rifle"}},
                        kDefaultVotedWeapon);
        row->addOnOffChooser("Destructable blocks:", "On", "Off", 0);
    }
    row->addEventListener(PlayerVoteItem::kChangedEvent, FunctorWrapper(this, &PlayerVoteScreen::showVotes));
    rows.push_back(row);
    list->addItem(row, true);
    return row;
}

PlayerVoteItem* PlayerVoteScreen::findVoteItem(int32_t playerNumber)
{
    for (PlayerVoteItem* row : rows)
        if (row->getPlayerNumber() == playerNumber)
            return row;
    return nullptr;
}

// Looks up the row of a player given by number as text; it creates none. Null when there is no
// network, no such player or no row.
PlayerVoteItem* PlayerVoteScreen::onPlayerJoined(const std::string& playerId)
{
    IGameNetwork* network = currentGameNetwork;
    char* end = nullptr;
    const long number = std::strtol(playerId.c_str(), &end, 10);
    // strtol stops at the first character it cannot use, so "12a" is refused by what is left over.
    // Empty text needs its own test, because there the end is reached at once and would pass as 0.
    if (!network || playerId.empty() || *end != '\0')
        return nullptr;
    GNPlayer* player = network->getPlayerByNumber(static_cast<int32_t>(number), true);
    return player ? findVoteItem(player->playerNumber) : nullptr;
}

void PlayerVoteScreen::refreshVoteItems(Event*)
{
    if (!isVotingInMatch())
        return;
    sendGameMessage(TurnMessagePlayerRecord, true);
    finishVoting();
}

// Takes over another player's votes as a whole: the button's value is the number of the player
// whose record is copied into the local one.
void PlayerVoteScreen::onVoteChanged(Event* event)
{
    auto* button = event ? dynamic_cast<Button*>(static_cast<Object*>(event->target)) : nullptr;
    const PlayerRecord* chosen = button ? getPlayerRecord(button->value) : nullptr;
    PlayerRecord* local = getPlayerRecord(-1);
    if (!chosen || !local)
        return;
    std::copy(std::begin(chosen->optionVotes), std::end(chosen->optionVotes), std::begin(local->optionVotes));
    refreshVoteItems();
}

void PlayerVoteScreen::showVotes(Event*)
{
    // The record is written before refreshVoteItems() sends it. Votes without a chooser are stored
    // as -1: in the arena, Shotgun with blocks on gives 203, 1, -1, -1.
    PlayerVoteItem* row = findVoteItem(getNetworkLocalPlayerNumber());
    PlayerRecord* local = getPlayerRecord(-1);
    if (row && local)
        for (int32_t k = 1; k <= 4; ++k)
            local->optionVotes[k - 1] = row->getChoiceValue(k);
    refreshVoteItems();
}

void PlayerVoteScreen::onReadyPressed(Event*)
{
    if (!isVotingInMatch())
        return;
    // The ready mark is set before the message and the sweep, as finishVoting() reads it to dim
    // the button.
    setPlayerValue(getNetworkLocalPlayerNumber(), "options", 1);
    sendGameMessage(TurnMessageOptionsReady, true);
    finishVoting();
}

void PlayerVoteScreen::updateCountdown(Event*)
{
    // When the time runs out, the player becomes ready just as if the button had been pressed,
    // with the votes as they stand.
    if (stepVoteCountdown(countdown, headerText, "Vote on the game options (%02d)"))
        onReadyPressed();
}

void PlayerVoteScreen::finishVoting(Event*)
{
    // Kept before the sweep overwrites it: only the step from not ready to ready goes on to the
    // tally below.
    const bool previous = allReady;
    if (hasPlayerValue(getNetworkLocalPlayerNumber(), "options"))
        dimReadyButton(readyButton);
    // The local row shows the set-up as it stands, announced or not.
    syncLocalPlayerRecord();
    // The sweep is given a way to take a row out of the list, so the layout is redone afterwards.
    allReady = sweepVoteRows(rows, countdown, kCountdownSeconds, [this](PlayerVoteItem* row) {
        list->removeItem(row, true);
        list->updateLayout();
    });
    layout();

    if (previous || !allReady || !isVotingInMatch())
        return;
    tallyOptionVotes(voteRecords(rows));
    if (TopLayer* top = getTopLayer())
        top->showAlertMessage(describeOptionVotes(), -1);
    // The second's delay leaves the result on screen before the change.
    scheduleCall(FunctorWrapper(this, &PlayerVoteScreen::goToNextScreen), nullptr, 1.0f);
}

void PlayerVoteScreen::goToNextScreen()
{
    if (currentMainMenu)
        currentMainMenu->setState(MainMenu::kEquip);
}

// Stores and sends the choosers' defaults on entering, so a player who touches nothing still has
// votes on record.
void PlayerVoteScreen::onEnter()
{
    MenuSubLayer::onEnter();
    showVotes();
}

void PlayerVoteScreen::layout(Event* event)
{
    MenuSubLayer::layout(event);
    if (!list)
        return;
    if (list->height != height)
        list->setSize(list->width, height);
    list->updateLayout();
    Layout* content = list->getContentLayout();
    const float contentHeight = content ? content->height : 0.0f;
    list->setPosition((width - list->width) * 0.5f, 0.0f, 0.0f);
    // Short content is centred, less the spacer's height: with a height of 480, content of 300 and
    // a spacer of 20, y becomes -(480 - 300 - 20) / 2 = -80. Taller content stays at 0.
    if (contentHeight < height - spacer->height)
        list->setPosition(list->x, -(height - contentHeight - spacer->height) * 0.5f, 0.0f);
}

// The event itself is not read: each of the four codes leads to the same sweep. Without a main
// menu, only the session is checked.
void PlayerVoteScreen::onGameMessage(Event*)
{
    // Only while shown, and only for the session it was built for.
    if (currentGameNetwork != session || (currentMainMenu && currentMainMenu->getCurrentSubScreen() != this))
        return;
    finishVoting();
}
