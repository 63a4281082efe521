/*
 * Routes incoming non-turn messages and handles chat in both directions. Chat is formatted and
 * shown here, while other codes go to the virtual payload reader, which does nothing in this base.
 * A derived controller supplies the payload handling and the execution of records, since the base
 * executes none and returns false.
 */
#include "game/world/GameActionController.h"

#include <cstring>

#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/io/sound/SoundAPI.h"
#include "velmar/services/IGameNetwork.h"

namespace {

constexpr int32_t kChatTextSize = 64;
constexpr const char* kChatSound = "alert_message.wav";
constexpr float kChatLineSeconds = 4.0f;

void showChatLine(const std::string& line)
{
    showMessage(line, -1, kChatLineSeconds);
    playSound(kChatSound);
}

} // namespace

GameActionController::GameActionController()
{
    className = "GameActionController";
}

GameActionController::~GameActionController() = default;

void GameActionController::writeActionPayload(int32_t) {}

void GameActionController::readActionPayload(int32_t, int32_t, const uint8_t*, int32_t) {}

std::string GameActionController::readChatText(const uint8_t* bytes, int32_t size)
{
    // Null or empty input gives an empty text, so the search below has at least one byte to look
    // at.
    if (!bytes || size <= 0)
        return {};
    const int32_t limit = size < kChatTextSize ? size : kChatTextSize;
    const void* end = std::memchr(bytes, 0, static_cast<size_t>(limit));
    const int32_t length = end ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - bytes) : limit;
    // A field without its terminator still shows no more than 63 characters.
    return std::string(reinterpret_cast<const char*>(bytes),
                       static_cast<size_t>(length < kChatTextSize ? length : kChatTextSize - 1));
}

void GameActionController::receiveMessage(int32_t sender, int32_t code, const uint8_t* bytes, int32_t size)
{
    if (code != TurnMessageChat) {
        readActionPayload(sender, code, bytes, size);
        return;
    }
    const std::string text = readChatText(bytes, size);
    // The sender's name comes from the network layer. With no network or an unknown number, the
    // line falls back to the number, as in "Player 3".
    GNPlayer* player = currentGameNetwork ? currentGameNetwork->getPlayerByNumber(sender, false) : nullptr;
    const std::string who = player ? player->name : "Player " + std::to_string(sender);
    showChatLine(who + ": " + text);
}

void GameActionController::sendChatMessage(const std::string& text, bool reliable)
{
    // A reliable message that has to wait behind another is not written now.
    if (sendGameMessage(TurnMessageChat, reliable)) {
        // The field starts zeroed and takes at most 63 bytes, so its last byte stays zero as the
        // terminator. A 100-character text is cut to 63.
        uint8_t field[kChatTextSize] = {};
        std::memcpy(field, text.data(), text.size() < kChatTextSize ? text.size() : kChatTextSize - 1);
        currentGameNetwork->writeOutgoing(field, kChatTextSize, reliable);
    }
    showChatLine("You: " + text);
}

bool GameActionController::executeAction(const TurnActionRecord&)
{
    return false;
}
