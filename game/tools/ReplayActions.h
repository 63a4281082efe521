#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The scripted actions of a replay: one turn action a line.
//
//   TURN PLAYER ACTION [ARGUMENTS...] [owner=KIND:ID] [target=KIND:ID]
//                      [ownercell=X,Y,Z] [targetcell=X,Y,Z]
//
// TURN is the local turn of PLAYER at which the action is queued. ACTION is
// a world operation carried as a tap-world action (type 1, p1 = the operation):
//   place X Y Z TYPE    p1 1: block TYPE (1-122) into the cell
//   remove X Y Z        p1 2: the cell emptied
//   explode X Y Z R     p1 3: an explosion of radius R world units at the cell's centre
//   water X Y Z         p1 4: water (type 5) into the cell, which then spreads
//   spawn X Y Z         p1 5: an enemy character (team 2) dropped onto the
//                       ground of the column from the cell
// or `action N [P1 [P2 [P3 [P4 [P5]]]]]`: any action type N (1-255) with its
// parameters as numbers. The owner defaults to the player (kind 2, id PLAYER),
// the target to none (kind 255, id -1). `#` starts a comment; empty lines are skipped.
struct ReplayAction {
    int32_t line = 0;
    int32_t turn = 0;
    int32_t player = 0;
    int32_t type = 0;
    float params[5] = {0, 0, 0, 0, 0};
    bool ownerGiven = false;
    int32_t ownerKind = 2;
    int32_t ownerId = 0;
    int32_t targetKind = 255;
    int32_t targetId = -1;
    uint8_t ownerCell[3] = {0, 0, 0};
    uint8_t targetCell[3] = {0, 0, 0};
};

// The world operations of a tap-world action's p1.
enum ReplayWorldOperation : int32_t {
    ReplayPlace = 1,
    ReplayRemove = 2,
    ReplayExplode = 3,
    ReplayWater = 4,
    ReplaySpawn = 5,
};

namespace ReplayActions {

// Parses the text; false with "line N: why" in `error` at the first bad line.
// The actions come back ordered by turn, in file order within a turn.
bool parse(const std::string& text, int32_t turnCount, std::vector<ReplayAction>& actions, std::string& error);
// Reads and parses a file; an unreadable file is an error too.
bool load(const std::string& path, int32_t turnCount, std::vector<ReplayAction>& actions, std::string& error);

} // namespace ReplayActions
