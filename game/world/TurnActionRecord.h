#pragma once

#include <cstddef>
#include <cstdint>

// Owner and target kinds of a turn action.
enum ActionObjectKind : uint8_t {
    ActionObjectPlayer = 2,     // id = a player number
    ActionObjectCharacter = 10, // id = the character's id
    ActionObjectBlock = 11,     // id = the block's object id, cell = its cell
    ActionObjectFace = 12,      // accepted as a face kind; 13 + direction is produced
    ActionObjectFaceTop = 13,   // 13-18: face 0-5 of a block
    ActionObjectFaceLast = 18,
    ActionObjectNone = 255,
};

enum ActionType : uint8_t {
    ActionTapWorld = 1,
    ActionHudButton = 2,
    ActionStartWave = 3,
    ActionChosenBot = 4,
    ActionQuickMessage = 5,
    ActionPing = 6,
    ActionUnlockObject = 16,
    ActionCharacterLevel = 23,
    ActionPaint = 25,
    ActionRepaint = 26,
    ActionRepair = 27,
    ActionGet = 28,
    ActionPut = 29,
    ActionRotate = 30,
    ActionTarget = 31,
    ActionUntarget = 32,
    ActionUseSpecial = 33,
    ActionReload = 34,
    ActionUpgrade = 35,
    ActionPlayerLeft = 255,
};

// One action for a turn, exchanged between players byte for byte: its layout
// (52 bytes, little-endian) is fixed.
struct TurnActionRecord {
    int32_t turn = 0;
    int32_t ownerId = 0;
    int32_t targetId = -1;
    uint8_t ownerKind = ActionObjectPlayer;
    uint8_t ownerCell[3] = {0, 0, 0};
    uint8_t targetKind = ActionObjectNone;
    uint8_t targetCell[3] = {0, 0, 0};
    float params[5] = {0, 0, 0, 0, 0};
    uint8_t playerNumber = 0;
    uint8_t actionType = 0;
    uint8_t reserved[10] = {};
};

static_assert(sizeof(TurnActionRecord) == 52);
static_assert(offsetof(TurnActionRecord, ownerKind) == 12);
static_assert(offsetof(TurnActionRecord, targetKind) == 16);
static_assert(offsetof(TurnActionRecord, params) == 20);
static_assert(offsetof(TurnActionRecord, playerNumber) == 40);
static_assert(offsetof(TurnActionRecord, actionType) == 41);
