#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "game/world/GameSession.h"
#include "velmar/services/IGameNetwork.h"

class LabelButton;
class Sprite;
class TextField;

// What the two pre-game vote screens share.

// A multiplayer match is running (the pre-game screens included).
bool isVotingInMatch();
// The main menu's back button: to the saved games, asking first in a match.
void showVoteBackButton();
// One frame step of a vote countdown that is running (above 0): the header
// shows the whole seconds left in the format when they change; true when it
// has just run out (it is then -1).
bool stepVoteCountdown(float& countdown, TextField* header, const char* format);
// The READY button once the local player is ready.
void dimReadyButton(LabelButton* button);
// The 320 x 25 header: the title on the left, READY on the right.
Sprite* createVoteHeader(const std::string& title, float titleWidth, TextField*& titleField, LabelButton*& ready);

// Makes a row for each player of the match: the local player first, then
// the joined players in the network's order (the local one alone outside a match).
template <typename Make>
void forEachVotingPlayer(Make make)
{
    IGameNetwork* network = currentGameNetwork;
    GNPlayer* local = network && network->isInSession() ? network->localPlayer : nullptr;
    GNPlayer alone;
    alone.playerNumber = getNetworkLocalPlayerNumber();
    make(local ? local : &alone);
    if (network)
        for (GNPlayer* player : network->getJoinedPlayers())
            if (player)
                make(player);
}

// One pass over a vote screen's rows: the row of a player who has left goes
// (remove takes it off the display and releases it); the others with a
// record are refreshed, and the first ready one seen starts the countdown.
// True when every row with a record is ready.
template <typename Row, typename Remove>
bool sweepVoteRows(std::vector<Row*>& rows, float& countdown, float countdownSeconds, Remove remove)
{
    bool allReady = true;
    IGameNetwork* network = currentGameNetwork;
    for (size_t i = 0; i < rows.size();) {
        Row* row = rows[i];
        if (!row->isLocal() && !(network && network->getPlayerByNumber(row->getPlayerNumber(), false))) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            remove(row);
            continue;
        }
        if (getPlayerRecord(row->getPlayerNumber())) {
            if (!row->isReady())
                allReady = false;
            else if (countdown == 0.0f)
                countdown = countdownSeconds;
            row->refresh();
        }
        ++i;
    }
    return allReady;
}

// The records the rows stand for, in row order.
template <typename Row>
std::vector<const PlayerRecord*> voteRecords(const std::vector<Row*>& rows)
{
    std::vector<const PlayerRecord*> records;
    for (Row* row : rows)
        if (const PlayerRecord* record = getPlayerRecord(row->getPlayerNumber()))
            records.push_back(record);
    return records;
}
