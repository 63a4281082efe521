#pragma once

#include <cstdint>
#include <string>

// The command line of the program.
struct ProgramOptions {
    // --help or -h: print the usage and do nothing else.
    bool help = false;
    bool headless = false;
    // Quit after this many frames; 0 runs until the window is closed.
    int64_t frames = 0;
    // Surface size in points.
    int32_t width = 1280;
    int32_t height = 720;
    // Empty: the defaults ($XDG_DATA_HOME/cindervale; "resources" beside the program).
    std::string dataDirectory;
    std::string resourceDirectory;
    // --cloud-dir: the folder standing for the cloud container in this run;
    // empty: the setting "cloudFolder", else the default under the data home.
    std::string cloudDirectory;
    // Empty: no screenshot; else the PNG the last frame is written to.
    std::string screenshotPath;
    // --start-mode: a new single game of this mode (0-4) at once, past the
    // menu; -1 none. Its --seed (-1: the clock's) and --type (-1: the
    // game's choice) are taken only with it.
    int32_t startMode = -1;
    int32_t seed = -1;
    int32_t terrainType = -1;
    // --load: the local saved game of this name (the newest of that name)
    // is loaded at once through the reload screen, past the menu; empty none.
    std::string loadName;
    // Empty: no script; else the file of timed input (InputScript.h).
    std::string scriptPath;
    // Empty: no trace; else the file the whole lockstep trace is written to.
    std::string tracePath;
    // --host-local NAME: host a local network session under that name and
    // start it once `localPlayers` players (this one included) are in.
    std::string hostLocalName;
    int32_t localPlayers = 2;
    // --join-local: join the first local session found.
    bool joinLocal = false;
    // --net-port: the local sessions' discovery port; -1 the session's default.
    int32_t netPort = -1;
    // --online: ask the realtime service for a game of `localPlayers`
    // players (an automatch, or the custom game --custom NAME), on the name
    // server --server ADDR[:PORT] (empty: the setting's).
    bool online = false;
    std::string customGameName;
    std::string serverAddress;
    // --turns: quit once the game has run this many turns (and the other
    // players have had time to finish theirs); 0 runs on.
    int32_t quitAfterTurns = 0;
    // --content-server URL: the fortress-sharing server of this run (the
    // setting "contentServer" overridden); empty: the setting's.
    std::string contentServer;
    // --player NAME: the profile selected (made when new) at start instead
    // of "player"; empty: "player".
    std::string playerName;

    bool isLocalSession() const { return joinLocal || !hostLocalName.empty(); }
    bool isNetworkSession() const { return online || isLocalSession(); }
};

struct ProgramOptionsResult {
    bool ok = false;
    std::string error;  // names the flag and what is wrong with it
    ProgramOptions options;
};

// Decimal digits only, no sign, no blanks, within max: the numbers of the
// command line and of a script's lines.
bool parseWholeNumber(const std::string& text, int64_t max, int64_t& out);

ProgramOptionsResult parseProgramOptions(int argc, const char* const* argv);
std::string programUsage(const std::string& programName);
