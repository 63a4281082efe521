#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// cindervale-tool battle: the scripted battle of BattleWorld for a number of
// turns, then one fact a line: per turret kind its shots and kills (lamps:
// the turns they lit a target), what is left standing and alive with its hit
// points, srands and the checksum. The same seed prints the same lines.
class BattleGame {
public:
    struct Options {
        int32_t seed = 0;
        int32_t turns = kDefaultTurns;
        std::string picturePath; // empty: no picture
        std::string resourceDir; // the game's resources
    };

    static constexpr int32_t kDefaultTurns = 900;
    static constexpr int kPictureWidth = 1024;
    static constexpr int kPictureHeight = 768;
    // The picture frames the fortress and the enemies' entry square.
    static constexpr int32_t kPictureMargin = 9;

    // The exit code: 0 done, 1 a failure explained on `err`.
    static int run(const Options& options, FILE* out, FILE* err);
};
