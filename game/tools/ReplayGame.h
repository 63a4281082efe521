#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// A headless game run turn by turn through the real turn engine, action
// controller, turn loop and game update, alone or with other processes over
// the game network's local session on 127.0.0.1. Prints one line a turn, "turn <n> srands <count> cs <checksum>",
// then a summary of stable facts, one "key value" a line.
class ReplayGame {
public:
    struct Options {
        int32_t mode = 0;
        int32_t type = 0;
        int32_t seed = 0;
        int32_t turns = 0;
        std::string actionsPath; // empty: no scripted actions
        std::string tracePath;   // empty: no sync trace
        int32_t listenPort = -1; // host on this discovery port of 127.0.0.1 (0 picks a free one)
        int32_t peers = 1;       // the players the host waits for
        int32_t connectPort = -1;
        int32_t player = 1;      // the local player number (the host is 1)
        std::string onlineServer; // non-empty: automatch through this realtime name server
        int32_t onlinePlayers = 2;
        int32_t extraDrawTurn = -1;
        int32_t waitSeconds = 60; // for the other players, before giving up
        int32_t attackTurn = -1;  // player 1 presses the start-wave button then
        std::string picturePath;  // empty: no picture of the last turn
        std::string resourceDir;  // the game's resources, for the picture
        int32_t saveAtTurn = -1;  // the game is saved after this turn into savePath
        std::string savePath;
        std::string loadPath;     // the game starts from this saved game instead of a new world
    int32_t watchPlayer = -1; // this player's character is printed after every turn
    };

    // How long a networked run goes on sending after its last turn, so that
    // the other players can finish theirs.
    static constexpr int32_t kFinishGraceMs = 3000;

    // The picture frames the barracks and this many cells around it.
    static constexpr int32_t kPictureMargin = 8;
    static constexpr int kPictureWidth = 1024;
    static constexpr int kPictureHeight = 768;

    static constexpr int32_t kWorldSizeX = 80;
    static constexpr int32_t kWorldSizeY = 30;
    static constexpr int32_t kWorldSizeZ = 80;
    // How far from its edge the wave planner scatters a squad's enemies, in cells.
    static constexpr int32_t kSpawnSpread = 4;

    // Returns the exit code: 0 done (a session ended by the game, e.g. out of
    // sync, is reported in the summary and still 0), 1 a failure explained on `err`.
    static int run(const Options& options, FILE* out, FILE* err);
};
