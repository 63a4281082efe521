#pragma once

#include <cstdint>

// What a block is and whose: the type id in byte 0, then kind, team and owner.
struct BlockTypeWord {
    uint8_t typeId = 0;
    uint8_t kind = 0;
    uint8_t team = 0;
    uint8_t owner = 255; // player number; 255 none
};

static_assert(sizeof(BlockTypeWord) == 4);

enum BlockKind : uint8_t {
    BlockKindNone = 0,      // the base, doors
    BlockKindNatural = 1,   // natural terrain, mineral deposits
    BlockKindPlant = 2,
    BlockKindBarracks = 3,
    BlockKindBuilding = 4,
    BlockKindTurret = 5,
    BlockKindPower = 6,
    BlockKindFarm = 7,
    BlockKindLumber = 8,
    BlockKindMining = 9,
    BlockKindLight = 11,
    BlockKindStorage = 12,
    BlockKindBomb = 13,
    BlockKindSpawn = 14,
    BlockKindOther = 15,
};
