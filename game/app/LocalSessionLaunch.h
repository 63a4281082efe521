#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

class Event;
class FunctorWrapper;
class IGameNetwork;

// A game on the local network that the program hosts or joins from its
// command line, standing in for the lobby: the host lets the joining players
// in and starts the session once enough are in; both sides then take the
// game's own way from the match start (the map and player votes, or a co-op
// game at once).
struct LocalSessionLaunch {
    // Non-empty: host under this name.
    std::string hostName;
    bool join = false;
    // Players the host waits for, itself included.
    int32_t players = 2;
    // The game mode started at once when the match starts; -1 the menu's votes.
    int32_t startMode = -1;
    int32_t terrainType = -1;
    // Print what the session does and the alerts of its end on standard output.
    bool report = false;

    bool isSet() const { return join || !hostName.empty(); }
};

extern LocalSessionLaunch localSessionLaunch;

// Listens to the current game network and drives its local session; the
// main menu starts it once, the first time it is shown. False when no
// session was asked for or the network could not open one.
bool startLaunchedLocalSession();
// The match start: whether the launch takes the players straight into its
// game (the caller then skips the menu's votes); the game screen is entered.
bool startLaunchedSessionGame();
// Stops listening; run before the application goes.
void stopLaunchedLocalSession();

// One line on standard output while the launch reports, e.g. the alert shown
// at the session's end.
void reportLocalSession(const std::string& line);

// What the local and the online launch share: their handler added to (or
// removed from) the network's events of these types; an int value of an
// event ("reason"), or the fallback; the match start that enters the game
// screen with a new game of the mode (and the terrain type when not -1).
void listenToSession(IGameNetwork* network, std::initializer_list<int32_t> types, const FunctorWrapper& handler,
                     bool on);
int32_t sessionEventInt(Event* event, const char* key, int32_t fallback);
bool enterLaunchedGame(int32_t startMode, int32_t terrainType);

// --turns: the program quits once the game has run this many turns, after
// `graceSeconds` in a network game, so that the other players can finish theirs.
void setQuitAfterTurns(int32_t turns, float graceSeconds);
// Called after every turn of the game screen: traces the turn's checksum;
// true when that was the last turn to run.
bool noteTurnDone(int32_t turn);
// Whether the program should quit now.
bool isTurnQuitDue();
