#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "velmar/services/IGameNetwork.h"

class LoopbackHub;

// A game network whose transport is replaceable: it builds one outgoing turn
// message at a time (bounded by a size limit), keeps the joined players in
// join order and raises the network events itself. By default its messages go
// through an in-process LoopbackHub to the other members; a subclass may send
// them elsewhere by overriding transmit and feeding replies to deliverIncoming.
//
// Event 21 carries the sender in intValues["playerNumber"], the size in
// intValues["dataSize"] and the bytes in pointerValues["data"] (valid only
// while the event is dispatched). Event 22 carries intValues["reason"], event
// 24 intValues["playerNumber"].
class LoopbackGameNetwork : public IGameNetwork {
public:
    static constexpr int32_t kDefaultMessageLimit = 4096;

    explicit LoopbackGameNetwork(int32_t localPlayerNumber, const std::string& localName = "");
    ~LoopbackGameNetwork() override;

    bool isInOnlineMatch() override;
    bool isInGame() override;
    bool isInSession() override;
    std::string getServiceName() override;
    GNPlayer* getLocalPlayer() override;
    std::vector<GNPlayer*> getJoinedPlayers() override;
    GNPlayer* getPlayerByNumber(int32_t number) override;
    GNPlayer* getPlayerByNumber(int32_t number, bool includeDeparted) override;
    // Leaves the session (the hub tells the others at its next pump) and raises 22.
    void endSession(int32_t reason) override;

    int32_t getOutgoingSize() override;
    bool writeOutgoing(const void* bytes, int32_t size, bool reliable) override;
    // Writes inside what was written already; a range outside it is refused with an error line.
    void patchOutgoing(int32_t offset, const void* bytes, int32_t size) override;

    // Membership; a number already joined (or the local one) is not added twice.
    void addJoinedPlayer(int32_t number, const std::string& name = "");
    // Raises 24 for a player that was joined; the player is kept among the
    // departed, who can still be named.
    void removeJoinedPlayer(int32_t number);
    // The session becomes a game in progress; raises 19.
    void startGame();

    void setMessageLimit(int32_t bytes);
    int32_t getMessageLimit() const { return messageLimit; }
    const std::vector<uint8_t>& getOutgoing() const { return outgoing; }
    bool isOutgoingReliable() const { return outgoingReliable; }

    // Hands the message written so far to the transport and starts a new one;
    // nothing happens when nothing was written or the session has ended.
    void sendOutgoing() override;
    // The turn message written so far goes out (events are raised as they come).
    void service() override;
    // A message from a peer, raised as event 21 unless the session has ended.
    void deliverIncoming(int32_t sender, const uint8_t* bytes, int32_t size);

    bool hasSessionEnded() const { return ended; }
    // The reason given to endSession, 0 while the session runs.
    int32_t getEndReason() const { return endReason; }
    int32_t getSentMessageCount() const { return sentMessages; }

protected:
    // One finished message for every joined player; the hub's by default.
    virtual void transmit(const std::vector<uint8_t>& bytes, bool reliable);

private:
    friend class LoopbackHub;

    LoopbackHub* hub = nullptr;
    GNPlayer localPlayer;
    std::vector<std::unique_ptr<GNPlayer>> joined;
    std::vector<std::unique_ptr<GNPlayer>> departed; // left the session, oldest first
    std::vector<uint8_t> outgoing;
    bool outgoingReliable = false;
    int32_t messageLimit = kDefaultMessageLimit;
    bool session = false;
    bool game = false;
    bool ended = false;
    int32_t endReason = 0;
    int32_t sentMessages = 0;
};

// Connects LoopbackGameNetworks in one process. Messages are held until pump,
// which first sends every member's outgoing message and then delivers what is
// due, in the order sent. A filter decides each message's fate, for loss and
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
    // Removes it at once: every other member raises 24 for it; its messages in flight are dropped.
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

    void post(LoopbackGameNetwork* from, const std::vector<uint8_t>& bytes, bool reliable);
    void detach(LoopbackGameNetwork* network);
    LoopbackGameNetwork* findMember(int32_t number) const;

    std::vector<LoopbackGameNetwork*> members;
    std::vector<LoopbackGameNetwork*> leaving; // ended their session; removed at the next pump
    std::deque<Message> inFlight;
    Filter filter;
    int32_t dropped = 0;
};
