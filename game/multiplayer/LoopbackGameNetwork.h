#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "velmar/services/IGameNetwork.h"

class LoopbackHub;

// An in-process transport under the session core: it provides only what a
// platform would (the session's existence, sends, the departure of a member)
// and hands every received message to receiveData, so the core's message
// building, numbering and receive checks run exactly as over a real network.
//
// A network is made with the player number it should have: its player id
// sorts in number order, and the numbers given are kept after the core's
// numbering (tests use 0-based numbers and gaps; the order is the core's).
// Events are queued by the core and dispatched by update(); the hub's pump,
// startGame and removeJoinedPlayer run update() so that they take effect at once.
class LoopbackGameNetwork : public IGameNetwork {
public:
    explicit LoopbackGameNetwork(int32_t localPlayerNumber, const std::string& localName = "");
    ~LoopbackGameNetwork() override;

    // The player id of the network made with that number; ids sort in number order.
    static std::string playerIdFor(int32_t number);

    bool isInSession() override;
    bool isInLocalSession() override;
    bool isInOnlineMatch() override;
    bool isInGame() override;
    bool isMatchStarting() override;
    std::string getServiceName() override;
    int32_t getMaxReliableMessageSize() override;
    int32_t getMaxUnreliableMessageSize() override;
    int32_t getCurrentMessageSizeLimit() override;
    int32_t getMatchPlayerCount() override;
    int32_t getConnectedPlayerCount() override;
    void sendToAll(const uint8_t* data, int32_t length, bool reliable) override;
    void sendToPlayers(const uint8_t* data, int32_t length, const std::vector<std::string>& ids,
                       bool reliable) override;
    // Leaves the hub: the others see the departure at its next pump.
    void disconnectMatch() override;
    void endSession(int32_t reason) override;
    // The core's numbering, then the numbers the players were made with.
    void resetPlayers() override;
    // Every member is connected already, so the handshake has nothing to
    // wait for: the game starts at once (events 19 and 20 are dispatched
    // before this returns). The seed is the one the process has.
    void startGame() override;

    GNPlayer* getLocalPlayer() { return localPlayer; }

    // Membership; a number already joined (or the local one) is not added twice.
    void addJoinedPlayer(int32_t number, const std::string& name = "");
    // The player leaves as over a real network (event 24 in the game, 33
    // before it), dispatched at once.
    void removeJoinedPlayer(int32_t number);

    // Caps both message sizes below the core's own limits; 0 removes the cap.
    void setMessageLimit(int32_t bytes);
    int32_t getMessageLimit() const { return messageLimit; }
    const std::vector<uint8_t>& getOutgoing() const { return outgoing; }
    bool isOutgoingReliable() const { return currentMessageReliable; }

    // The turn message written so far goes out now (as service would in a game).
    void sendOutgoing();

    bool hasSessionEnded() const { return ended; }
    // The reason the session ended with, 0 while it runs.
    int32_t getEndReason() const { return endReason; }
    // Messages handed to the transport (turn messages and the core's own).
    int32_t getSentMessageCount() const { return sentMessages; }

private:
    friend class LoopbackHub;

    int32_t givenNumber = 0;
    LoopbackHub* hub = nullptr;
    int32_t messageLimit = 0;
    bool session = false;
    bool ended = false;
    int32_t endingReason = 0; // the reason of the endSession that is running
    int32_t endReason = 0;
    int32_t sentMessages = 0;
};

// Connects LoopbackGameNetworks in one process. Messages are held until pump,
// which is one frame of the network: the engine's frame counter moves on (turn
// messages carry it), every member's outgoing message is sent, what is due is
// handed to its receiver's receiveData in the order sent, and every member's
// events are dispatched. A filter decides each message's fate, for loss and
// latency tests.
class LoopbackHub {
public:
    struct Message {
        int32_t from = 0;
        int32_t to = 0;
        std::vector<uint8_t> bytes;
        bool reliable = false;
        int32_t delay = 0; // pumps still to wait
    };
    // Below 0 drops the message; 0 delivers it at this pump; n holds it n pumps longer.
    using Filter = std::function<int32_t(const Message&)>;

    LoopbackHub() = default;
    ~LoopbackHub();
    LoopbackHub(const LoopbackHub&) = delete;
    LoopbackHub& operator=(const LoopbackHub&) = delete;

    // Joins a network to every member (both ways); not owned.
    void join(LoopbackGameNetwork* network);
    // Removes it at once: every other member sees it depart; its messages in flight are dropped.
    void leave(LoopbackGameNetwork* network);
    // Every member starts the game, in join order.
    void startGame();
    void setFilter(Filter filter) { this->filter = std::move(filter); }

    // Returns the number of messages delivered.
    int32_t pump();
    size_t inFlightCount() const { return inFlight.size(); }
    int32_t getDroppedCount() const { return dropped; }
    const std::vector<LoopbackGameNetwork*>& getMembers() const { return members; }

private:
    friend class LoopbackGameNetwork;

    // To every other member, or to the listed ids only.
    void post(LoopbackGameNetwork* from, const uint8_t* data, int32_t length, bool reliable,
              const std::vector<std::string>* ids);
    LoopbackGameNetwork* findMember(int32_t number) const;

    std::vector<LoopbackGameNetwork*> members;
    std::vector<LoopbackGameNetwork*> leaving; // ended their session; removed at the next pump
    std::deque<Message> inFlight;
    Filter filter;
    int32_t dropped = 0;
};
