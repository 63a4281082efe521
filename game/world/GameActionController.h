#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"

struct TurnActionRecord;

// The game's end of the lockstep engine: executes each turn's records and
// writes and reads the payloads of the game's own lockstep messages.
class GameActionController : public EventDispatcher {
public:
    GameActionController();
    ~GameActionController() override;

    virtual void writeActionPayload(int32_t code);
    // The sender is the player number the network layer gives, never one read
    // from the payload.
    virtual void readActionPayload(int32_t sender, int32_t code, const uint8_t* bytes, int32_t size);
    // A non-turn message (chat lines, pre-game payloads).
    virtual void receiveMessage(int32_t sender, int32_t code, const uint8_t* bytes, int32_t size);
    virtual void sendChatMessage(const std::string& text, bool reliable);
    virtual bool executeAction(const TurnActionRecord& action);

    // The text of a chat line's 64-byte field: up to its terminator, never
    // past the bytes present, at most 63 characters.
    static std::string readChatText(const uint8_t* bytes, int32_t size);
};
