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
// the target to none (kind 255, id -1).
//
// The player's character (owner kind 10, id PLAYER) is driven with:
//   state S             7: play state S
//   look X Y Z          8: the view point
//   move F S [DP DY]    9: stick forward F and strafe S (-127..127, hundredths),
//                       the look turned by DP/DY degrees; steps=N (-128..127)
//                       shifts the cell while immobilised, use=ID[,ID...] (up
//                       to four catalogue ids 1-255) uses those items
//   jump, crouch, stand 10, 11, 12
//   build ID X Y Z F    13: catalogue object ID onto face F (0-5) of the block at X Y Z
//   sell X Y Z F        14: removes what is on face F of the block at X Y Z
//   unlock ID, put ID SLOT, select SLOT, release [ID], reload [ID],
//   closedoor, level N  16, 17, 18, 20, 21, 22, 23
// and `link X Y Z X2 Y2 Z2` links the line block at X Y Z to the one at X2 Y2
// Z2 (31). A block named by its cell is looked up when the action is queued.
// TURN may be a range FIRST-LAST: the action is queued at each of those turns.
// `#` starts a comment; empty lines are skipped.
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
    uint8_t extra[10] = {};          // the record's bytes 42-51
    bool ownerFromCell = false;      // the owner is the block in ownerCell
    bool targetFromCell = false;     // the target is the block in targetCell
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
