/*
 * Several loopback networks are run in one process and the tests check what each member sends,
 * receives and reports. A Session makes the networks, hangs a Recorder on each, joins them to one
 * hub and can start the game. Text written on one network crosses when the hub is pumped and comes
 * out as data entries in the other members' recorders. A filter on the hub can copy or delay
 * messages on the way. Some tests go round the hub and call a network directly, then run its
 * update before reading the recorder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/multiplayer/LoopbackGameNetwork.h"
#include "velmar/engine/core/DataEvent.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/math/Random.h"
#include "velmar/services/IGameNetwork.h"

namespace {

// What one network dispatched: the turn data and the departures and ends.
class Recorder : public EventDispatcher {
public:
    // Holds its own copies of the id and the bytes, so a test can read an entry long after the
    // event that brought it is gone.
    struct Data {
        int32_t playerNumber;
        std::string playerId;
        std::vector<uint8_t> bytes;
    };
    std::vector<Data> data;
    std::vector<int32_t> departed;   // event 24's numbers
    std::vector<int32_t> endReasons; // event 22's reasons
    int32_t starts = 0;              // events 19 and 20

    // Keeps a reference, so the network must outlive the recorder. Both start events share one
    // handler, which is why one normal start counts as 2 in starts.
    explicit Recorder(LoopbackGameNetwork& network) : network(network)
    {
        network.addEventListener(kGNData, FunctorWrapper(this, &Recorder::onData));
        network.addEventListener(kGNPlayerLeft, FunctorWrapper(this, &Recorder::onLeft));
        network.addEventListener(kGNSessionEnded, FunctorWrapper(this, &Recorder::onEnded));
        network.addEventListener(kGNGameStarting, FunctorWrapper(this, &Recorder::onStart));
        network.addEventListener(kGNGameStarted, FunctorWrapper(this, &Recorder::onStart));
    }
    // The listeners point at this object, so they must be gone before it is; the network has to be
    // alive still for this call.
    ~Recorder() override { network.removeListenersOfObject(this); }

    void onData(Event* event = nullptr)
    {
        auto* e = static_cast<DataEvent*>(event);
        // The event carries a bare pointer and a separate dataSize; together they give the range
        // that is copied, from bytes up to bytes + dataSize.
        const auto* bytes = static_cast<const uint8_t*>(e->pointerValues["data"]);
        data.push_back({e->intValues["playerNumber"], e->stringValues["playerId"],
                        std::vector<uint8_t>(bytes, bytes + e->intValues["dataSize"])});
    }
    void onLeft(Event* event = nullptr) { departed.push_back(static_cast<DataEvent*>(event)->intValues["playerNumber"]); }
    void onEnded(Event* event = nullptr) { endReasons.push_back(static_cast<DataEvent*>(event)->intValues["reason"]); }
    void onStart(Event* = nullptr) { ++starts; }

private:
    LoopbackGameNetwork& network;
};

// Networks with the given numbers on one hub, each with its recorder, the game started.
struct Session {
    // Declared before the networks, so it is destroyed after them.
    LoopbackHub hub;
    std::vector<std::unique_ptr<LoopbackGameNetwork>> networks;
    std::vector<std::unique_ptr<Recorder>> recorders;

    explicit Session(std::vector<int32_t> numbers, bool start = true)
    {
        for (int32_t number : numbers) {
            networks.push_back(std::make_unique<LoopbackGameNetwork>(number));
            // The recorder is attached before the network joins, so events dispatched while
            // joining or starting are recorded too.
            recorders.push_back(std::make_unique<Recorder>(*networks.back()));
            hub.join(networks.back().get());
        }
        // With start false the members are joined but no game runs, which is enough for tests of
        // numbering.
        if (start)
            hub.startGame();
    }
    ~Session()
    {
        // Recorders go first because their destructor calls into their network; clearing the
        // networks first would leave those references dangling.
        recorders.clear();
        networks.clear();
    }
    LoopbackGameNetwork& net(size_t i) { return *networks[i]; }
    Recorder& seen(size_t i) { return *recorders[i]; }
};

void write(LoopbackGameNetwork& network, const std::string& text, bool reliable = false)
{
    // A failed ASSERT returns from this helper and not from the test that called it: the test is
    // marked as failed but goes on.
    ASSERT_TRUE(network.writeOutgoing(text.data(), static_cast<int32_t>(text.size()), reliable));
}

std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(LoopbackGameNetwork, IdsSortInNumberOrderSoEveryMemberNumbersAlike)
{
    // Ids are compared as text, where a plain "10" sorts before "2". The pairs therefore cross
    // zero and a change in the number of digits.
    EXPECT_LT(LoopbackGameNetwork::playerIdFor(-1), LoopbackGameNetwork::playerIdFor(0));
    EXPECT_LT(LoopbackGameNetwork::playerIdFor(2), LoopbackGameNetwork::playerIdFor(10));
    EXPECT_LT(LoopbackGameNetwork::playerIdFor(9), LoopbackGameNetwork::playerIdFor(100000));

    // Joined out of order, with a gap and from 0: every member knows every
    // other under the number it was made with.
    Session session({3, 0, 1}, false);
    for (size_t i = 0; i < 3; ++i) {
        LoopbackGameNetwork& network = session.net(i);
        // The member's own number is among the three, so a network must find itself by number as
        // well as the others.
        for (int32_t number : {0, 1, 3}) {
            GNPlayer* player = network.getPlayerByNumber(number, false);
            ASSERT_NE(player, nullptr) << "member " << i << " number " << number;
            EXPECT_EQ(player->playerId, LoopbackGameNetwork::playerIdFor(number));
            EXPECT_EQ(player->name, "Player " + std::to_string(number));
        }
        // No member was made with 2, so even a lookup that takes in departed players finds
        // nothing; the gap is not closed up.
        EXPECT_EQ(network.getPlayerByNumber(2, true), nullptr);
        std::vector<int32_t> order;
        // The joined players leave out the member itself: three networks give 2 entries, which
        // must come in rising number order whatever the join order was.
        for (GNPlayer* player : network.getJoinedPlayers())
            order.push_back(player->playerNumber);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        EXPECT_EQ(order.size(), 2u);
    }
}

TEST(LoopbackGameNetwork, StartingDispatchesBothStartEventsAndKeepsTheSeed)
{
    // Seeded before the session is made, so a start that reseeded the synced random would show in
    // the check below.
    seedSyncedRandom(4711);
    Session session({1, 2});
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(session.net(i).isInGame());
        EXPECT_EQ(session.seen(i).starts, 2) << "19 and 20, at once";
    }
    EXPECT_EQ(getSyncedRandomSeed(), 4711);

    // Joined to no hub: this network is started by its own startGame, and the same write that was
    // refused before the start is accepted after it.
    LoopbackGameNetwork alone(1);
    EXPECT_FALSE(alone.isInSession());
    EXPECT_FALSE(alone.writeOutgoing("x", 1, false)) << "no message before the game";
    alone.startGame();
    EXPECT_TRUE(alone.isInGame()) << "a one-player match";
    EXPECT_TRUE(alone.writeOutgoing("x", 1, false));
}

TEST(LoopbackGameNetwork, TurnMessagesTravelWithTheCoresHeaderAndArriveAsTheirSendersData)
{
    Session session({1, 2, 3});
    std::vector<LoopbackHub::Message> wire;
    // The filter's result is the number of pumps a message is held; 0 lets it through at once, so
    // this filter just copies the traffic.
    session.hub.setFilter([&wire](const LoopbackHub::Message& message) {
        wire.push_back(message);
        return 0;
    });
    write(session.net(1), "turn of two");
    // One write becomes one message for each of the other two members, hence 2 here and two
    // entries in wire.
    EXPECT_EQ(session.hub.pump(), 2);

    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].bytes.size(), 12u + 11u) << "the 12-byte header, then the body";
    int16_t kind = 0;
    // Copied out of the byte buffer instead of read through a cast pointer, which keeps clear of
    // alignment and aliasing trouble.
    std::memcpy(&kind, wire[0].bytes.data() + 10, 2);
    EXPECT_EQ(kind, -1);
    EXPECT_FALSE(wire[0].reliable);

    // These are positions, not player numbers: 0 and 2 are players 1 and 3, while the sender at
    // position 1 is player 2.
    for (size_t receiver : {0u, 2u}) {
        ASSERT_EQ(session.seen(receiver).data.size(), 1u) << receiver;
        const Recorder::Data& got = session.seen(receiver).data[0];
        EXPECT_EQ(got.playerNumber, 2);
        EXPECT_EQ(got.playerId, LoopbackGameNetwork::playerIdFor(2));
        EXPECT_EQ(text(got.bytes), "turn of two");
    }
    EXPECT_TRUE(session.seen(1).data.empty()) << "nobody hears itself";
    EXPECT_TRUE(session.net(1).getOutgoing().empty());
    // The count goes by writes, not by receivers: two copies travelled but one message was sent.
    EXPECT_EQ(session.net(1).getSentMessageCount(), 1);
}

TEST(LoopbackGameNetwork, AnOvertakenUnreliableTurnIsDroppedAndAReliableOneIsNot)
{
    Session session({1, 2});
    // Counts filter calls. With one receiver each write makes one call, so counts 0, 1 give holds
    // of 2 and 0 pumps: "old" waits while "new" passes.
    int32_t sent = 0;
    // The sender's first message of each kind is held two pumps: the next one overtakes it.
    session.hub.setFilter([&sent](const LoopbackHub::Message&) { return sent++ % 2 == 0 ? 2 : 0; });

    write(session.net(0), "old");
    session.hub.pump();
    write(session.net(0), "new");
    session.hub.pump();
    session.hub.pump();
    session.hub.pump();
    ASSERT_EQ(session.seen(1).data.size(), 1u);
    EXPECT_EQ(text(session.seen(1).data[0].bytes), "new") << "the older turn came late and was dropped";

    // Emptied so that the size check below counts the reliable messages alone.
    session.seen(1).data.clear();
    sent = 0;
    write(session.net(0), "first", true);
    session.hub.pump();
    write(session.net(0), "second", true);
    for (int i = 0; i < 3; ++i)
        session.hub.pump();
    // Both arrive, in order of arrival and not of sending: the held "first" comes after "second"
    // and is neither dropped nor put back in order.
    ASSERT_EQ(session.seen(1).data.size(), 2u) << "reliable messages carry no turn to be stale";
    EXPECT_EQ(text(session.seen(1).data[0].bytes), "second");
    EXPECT_EQ(text(session.seen(1).data[1].bytes), "first");
}

TEST(LoopbackGameNetwork, DataFromOutsideTheSessionIsNotDelivered)
{
    Session session({1, 2});
    // A well-formed turn message from an id that never joined.
    std::vector<uint8_t> message(12 + 3, 0);
    const int32_t value = 3;
    const int32_t turn = -1;
    const int16_t kind = -1;
    // The 12-byte header gets a 32-bit 3 at offset 0, a 32-bit -1 at 4 and a 16-bit -1 at 10;
    // bytes 8 and 9 stay 0 and the body starts at 12.
    std::memcpy(message.data(), &value, 4);
    std::memcpy(message.data() + 4, &turn, 4);
    std::memcpy(message.data() + 10, &kind, 2);
    std::memcpy(message.data() + 12, "abc", 3);
    session.net(1).receiveData(LoopbackGameNetwork::playerIdFor(9), message.data(),
                               static_cast<int32_t>(message.size()));
    // The same bytes again, now from a member. As nothing but the sender's id differs, the missing
    // first entry can be put down to the id.
    session.net(1).receiveData(LoopbackGameNetwork::playerIdFor(1), message.data(),
                               static_cast<int32_t>(message.size()));
    session.net(1).update();
    ASSERT_EQ(session.seen(1).data.size(), 1u);
    EXPECT_EQ(session.seen(1).data[0].playerNumber, 1);
}

TEST(LoopbackGameNetwork, TheMessageLimitCapsBothKindsOfMessage)
{
    Session session({1, 2});
    LoopbackGameNetwork& network = session.net(0);
    // The temporary string lives until the whole expression ends, so its data pointer is valid
    // throughout the call.
    EXPECT_FALSE(network.writeOutgoing(std::string(961, 'u').data(), 961, false)) << "the core's unreliable limit";
    network.setMessageLimit(100);
    // The limit is inclusive: with 100 set, 101 bytes are refused and 100 are accepted, here for
    // reliable messages.
    EXPECT_FALSE(network.writeOutgoing(std::string(101, 'r').data(), 101, true));
    EXPECT_TRUE(network.writeOutgoing(std::string(100, 'r').data(), 100, true));
    EXPECT_TRUE(network.isOutgoingReliable());
    // Zero lifts the limit instead of forbidding everything, so 2000 reliable bytes pass.
    network.setMessageLimit(0);
    EXPECT_TRUE(network.writeOutgoing(std::string(2000, 'r').data(), 2000, true));
}

TEST(LoopbackGameNetwork, AnEndedSessionLeavesAndTheOthersSeeItDepart)
{
    Session session({1, 2, 3});
    session.net(2).endSession(51);
    EXPECT_TRUE(session.net(2).hasSessionEnded());
    EXPECT_EQ(session.net(2).getEndReason(), 51);
    EXPECT_FALSE(session.net(2).isInGame());
    // The ended state and its reason can be read straight after endSession; the event for the
    // member's own listeners is looked for after an update.
    session.net(2).update();
    EXPECT_EQ(session.seen(2).endReasons, std::vector<int32_t>{51});

    session.hub.pump();
    for (size_t i : {0u, 1u}) {
        EXPECT_EQ(session.seen(i).departed, std::vector<int32_t>{3}) << i;
        EXPECT_TRUE(session.seen(i).endReasons.empty()) << "two players are left";
        GNPlayer* gone = session.net(i).getPlayerByNumber(3, true);
        ASSERT_NE(gone, nullptr) << "a departed player can still be named";
        EXPECT_EQ(session.net(i).getPlayerByNumber(3, false), nullptr);
    }

    // The last other player leaving ends the game (the minimum is one player).
    session.hub.leave(&session.net(1));
    // The departure is recorded by leave itself, without a pump, and after the earlier one: first
    // 3, then 2.
    EXPECT_EQ(session.seen(0).departed, (std::vector<int32_t>{3, 2}));
    session.net(0).update();
    EXPECT_EQ(session.seen(0).endReasons, std::vector<int32_t>{kEndPlayerLeft});
    EXPECT_TRUE(session.net(0).hasSessionEnded());
}
