#pragma once

#include <cstdint>
#include <string>

class IGameNetwork;

// An online game that the program asks the realtime service for from its
// command line, standing in for the lobby: it signs in to the cloud, asks
// for an automatch (or a named custom game) of `players` players in the
// group of the game mode, and starts the match once they are all in the
// room; the players then take the game's own way from the match start (the
// map and player votes, or a co-op game at once). What it does is printed
// through reportLocalSession.
struct OnlineSessionLaunch {
    bool online = false;
    // Players of the match, this one included (2-4).
    int32_t players = 2;
    // Non-empty: the named custom game to join or create instead of an automatch.
    std::string customName;
    // The name server as ADDR[:PORT] for this run; empty: the setting's.
    std::string server;
    // The game mode started at once when the match starts; -1 the menu's votes.
    int32_t startMode = -1;
    int32_t terrainType = -1;

    bool isSet() const { return online; }
    // The player group asked for: the game mode to be played, co-op when none is given.
    int32_t playerGroup() const { return startMode >= 0 ? startMode : 3; }
};

extern OnlineSessionLaunch onlineSessionLaunch;

// A name server given as ADDR[:PORT]: a host name or IPv4 address (letters,
// digits, dots and dashes) and an optional port 1-65535 (0 when not given).
// False with the reason in `error` for anything else.
bool parseServerAddress(const std::string& text, std::string& host, int32_t& port, std::string& error);

// Listens to the current game network and asks it for the launched match;
// the main menu starts it once, the first time it is shown. False when no
// online game was asked for or the network refused the request.
bool startLaunchedOnlineSession();
// The match start: whether the launch takes the players straight into its
// game (the caller then skips the menu's votes); the game screen is entered.
bool startLaunchedOnlineGame();
// Stops listening; run before the application goes.
void stopLaunchedOnlineSession();
