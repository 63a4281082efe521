#pragma once

#include <cstdint>
#include <string>

// A reusable action owned by a block, a block face, a window or a character.
// Queueing it for a turn comes with the turn engine.
class GameAction {
public:
    explicit GameAction(int32_t actionType);
    virtual ~GameAction();

    GameAction(const GameAction&) = delete;
    GameAction& operator=(const GameAction&) = delete;

    std::string name = "Game Action";
    void* owner = nullptr; // the owning block, face or character, not owned
    int32_t ownerId = -1;
    int32_t ownerKind = -1;
    int32_t actionType;
    int16_t target1 = -1;
    int16_t target2 = -1;
    int32_t target3 = -1;
    float targetValue = 999999.0f;
};
