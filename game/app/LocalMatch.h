#pragma once

#include <cstdint>

class GameApplication;
class LoopbackGameNetwork;

// Until a lobby window exists, a match of the local player alone on a fresh
// in-process session: the match start then runs as a real one does (19, 20:
// the map vote, the options vote in arena, the equip screen) and the game's
// turns go through that session's network in lockstep.

// The local player's number in such a match.
constexpr int32_t kLocalMatchPlayerNumber = 1;

// Ends a still running session (left for the menu), makes the fresh session
// the current game network, moves the application's network listeners onto
// it and starts the match of the group. False without an application.
bool startLocalMatch(GameApplication* app, int32_t playerGroup);

// The session of the latest local match, or null.
LoopbackGameNetwork* getLocalMatchNetwork();

// Gives the default game network back to the application and drops every
// local match's session; run before the application goes.
void releaseLocalMatches(GameApplication* app);
