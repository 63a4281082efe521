/*
 * Runs two or three complete peers against each other over a loopback hub and checks that they
 * stay in step when messages are lost, delayed or repeated, when a player leaves and when one
 * device drifts. Each test starts the peers, sets a hub filter or a drift, queues actions between
 * rounds and then compares what the recording controllers saw. A filter returns -1 to lose a
 * message and otherwise how long to hold it back. The peers share one process, so engine state is
 * read only inside the scope of the peer it belongs to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "tests/game/world/TurnEngineTestSupport.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/services/GameNetworkMessageHeader.h"
#include "velmar/services/INetworking.h"
#include "../../velmar/services/FakeNetworking.h"

namespace {

// Several engines in one process, joined through the loopback hub. Each round
// runs one frame of every peer still in the game, then one pump of the hub.
class TurnMessagesPeersTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The hub was given pointers to networks that live inside the peers, so it must not be
        // pumped once they are cleared.
        peers.clear();
        flushReleasedObjects();
    }

    void start(std::initializer_list<int32_t> numbers)
    {
        for (int32_t number : numbers) {
            peers.push_back(std::make_unique<TestPeer>(number));
            hub.join(&peers.back()->network);
        }
        for (auto& peer : peers)
            peer->install();
        // Starting comes last because it resets each engine and fills its table of other players,
        // so everyone must have joined by then.
        hub.startGame();
    }

    void rounds(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            for (auto& peer : peers)
                if (peer->network.isInGame())
                    peer->frame();
            hub.pump();
            ++roundsRun;
        }
    }

    TestPeer& peer(int32_t number)
    {
        for (auto& p : peers)
            if (p->network.getLocalPlayer()->playerNumber == number)
                return *p;
        // An unknown number throws and so fails the test, as there is no peer to return a
        // reference to.
        throw std::runtime_error("no such peer");
    }

    LoopbackHub hub;
    std::vector<std::unique_ptr<TestPeer>> peers;
    int32_t roundsRun = 0;
};

struct LossCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Makes a new filter for each test, so that message counts and random state do not carry over
    // from one run to another.
    std::function<LoopbackHub::Filter()> makeFilter;
};

// Without this, GoogleTest would print the parameter as raw bytes in its messages.
void PrintTo(const LossCase& c, std::ostream* out)
{
    *out << c.name;
}

class TurnMessagesLossTest : public TurnMessagesPeersTest, public ::testing::WithParamInterface<LossCase> {};

// Every action queued on any device runs exactly once on every device, at the
// same turn and in the same order, whatever the network loses or reorders.
TEST_P(TurnMessagesLossTest, EveryDeviceRunsTheSameActionsInTheSameOrder)
{
    start({1, 2, 3});
    hub.setFilter(GetParam().makeFilter());
    // A multiset keeps duplicates, so an action that ran twice makes the comparison fail just as a
    // missing one does.
    std::multiset<std::pair<int32_t, float>> queued;
    for (int32_t round = 0; round < 150; ++round) {
        for (auto& p : peers) {
            int32_t number = p->network.getLocalPlayer()->playerNumber;
            // Player 1 queues every third round, player 2 every fourth and player 3 every fifth,
            // so the turns carry changing mixes of players.
            if (round % (2 + number) != 0)
                continue;
            // Two in one turn now and then, to keep their order within a player.
            for (int32_t k = 0; k < (round % 10 == 0 ? 2 : 1); ++k) {
                // Unique within a player: round 30 gives 300 and 301. All the values are small
                // enough for a float to hold exactly.
                float value = static_cast<float>(round * 10 + k);
                // Queueing is refused while the local turn is too far ahead of the pending one, as
                // happens when losses stall the game. Only accepted actions are expected to run.
                if (p->queue(60 + number, value))
                    queued.insert({number, value});
            }
        }
        rounds(1);
    }
    // The filter stays on, so the last actions also have to get through the losses. These rounds
    // queue nothing and give resends time to finish.
    rounds(120);
    const std::vector<std::string> reference = describe(peers[0]->controller->executed);
    std::multiset<std::pair<int32_t, float>> executed;
    for (const TurnActionRecord& record : peers[0]->controller->executed)
        executed.insert({record.playerNumber, record.params[0]});
    // Proves that player 1 ran exactly what was queued; the loop below then holds the others to
    // the same list, turn and order included.
    EXPECT_EQ(executed, queued);
    EXPECT_GT(queued.size(), 60u);
    for (auto& p : peers) {
        auto scope = p->activate();
        EXPECT_EQ(describe(p->controller->executed), reference) << "player " << p->network.getLocalPlayer()->playerNumber;
        EXPECT_EQ(getDesyncTurn(), -1);
        EXPECT_TRUE(p->sessionEndReasons.empty());
        EXPECT_GT(getPendingTurn(), 150);
        EXPECT_LE(getTurnList().size(), 15u) << "confirmed turns are pruned";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Losses, TurnMessagesLossTest,
    ::testing::Values(LossCase{"none", [] { return LoopbackHub::Filter(); }},
                      LossCase{"everyFourthLost",
                               [] {
                                   // The count sits behind a shared pointer because a
                                   // std::function can be copied, and each copy would otherwise
                                   // count on its own.
                                   auto count = std::make_shared<int32_t>(0);
                                   return LoopbackHub::Filter(
                                       [count](const LoopbackHub::Message&) { return ++*count % 4 == 0 ? -1 : 0; });
                               }},
                      LossCase{"reordered",
                               [] {
                                   // The delays cycle through 3, 2, 1, 0 (7, 14, 21, 28 modulo 4),
                                   // so later messages overtake earlier ones.
                                   auto count = std::make_shared<int32_t>(0);
                                   return LoopbackHub::Filter(
                                       [count](const LoopbackHub::Message&) { return (++*count * 7) % 4; });
                               }},
                      LossCase{"halfLostAndDelayed",
                               [] {
                                   // The fixed seed gives the same losses in every run. Even draws
                                   // are lost; an odd one such as 7 is held back by 7 % 3 = 1.
                                   auto source = std::make_shared<std::mt19937>(99);
                                   return LoopbackHub::Filter([source](const LoopbackHub::Message&) {
                                       uint32_t r = (*source)();
                                       return r % 2 == 0 ? -1 : static_cast<int32_t>(r % 3);
                                   });
                               }}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

TEST_F(TurnMessagesPeersTest, DepartedPlayersLastActionsAreRelayedToEveryone)
{
    start({1, 2, 3});
    rounds(10);
    // Player 3's last action reaches player 1 only; then player 3 goes.
    hub.setFilter([](const LoopbackHub::Message& message) { return message.from == 3 && message.to == 2 ? -1 : 0; });
    ASSERT_NE(peer(3).queue(77, 333.0f), nullptr);
    rounds(6);
    // Looks in both places, because an action waiting for its turn is only in the turn list, and
    // after pruning it is only among the executed records.
    auto holdsTheAction = [this](int32_t number) {
        auto scope = peer(number).activate();
        for (const TurnEntry& entry : getTurnList())
            for (const TurnActionRecord& record : entry.records)
                if (record.actionType == 77)
                    return true;
        for (const TurnActionRecord& record : peer(number).controller->executed)
            if (record.actionType == 77)
                return true;
        return false;
    };
    ASSERT_TRUE(holdsTheAction(1));
    // Confirms the setup: if player 2 already had the action, the relay checks below would prove
    // nothing.
    ASSERT_FALSE(holdsTheAction(2));
    hub.setFilter({});
    hub.leave(&peer(3).network);
    peer(3).network.endSession(1);
    rounds(80);

    for (int32_t number : {1, 2}) {
        TestPeer& p = peer(number);
        auto scope = p.activate();
        const std::vector<TurnActionRecord>& executed = p.controller->executed;
        auto relayed = std::count_if(executed.begin(), executed.end(),
                                     [](const TurnActionRecord& r) { return r.playerNumber == 3 && r.actionType == 77; });
        auto drops = std::count_if(executed.begin(), executed.end(),
                                   [](const TurnActionRecord& r) { return r.actionType == 255; });
        // Player 2 can only have got the action through player 1. The relay is sent many times
        // over, yet the record must run once.
        EXPECT_EQ(relayed, 1) << "player " << number;
        EXPECT_EQ(drops, 1) << "player " << number;
        const PlayerTurnState& three = getPlayerTurnStates()[3];
        EXPECT_EQ(three.state, 0);
        EXPECT_EQ(three.relayCounter, 0) << "confirmed by everyone, then nine more messages";
        // 96 rounds have run in all, so this shows that the game went on after the departure
        // instead of waiting for player 3.
        EXPECT_GT(getPendingTurn(), 60);
    }
    // Everything but the drop record's own turn field (the local turn of each device) matches.
    auto withoutDropTurn = [](std::vector<TurnActionRecord> records) {
        for (TurnActionRecord& record : records)
            if (record.actionType == 255)
                record.turn = 0;
        return describe(records);
    };
    EXPECT_EQ(withoutDropTurn(peer(1).controller->executed), withoutDropTurn(peer(2).controller->executed));
}

TEST_F(TurnMessagesPeersTest, LostReliableMessageAndLostAcknowledgementAreResentAndDeliveredOnce)
{
    start({1, 2});
    rounds(5);
    int32_t reliableLost = 0, acksLost = 0, reliableSent = 0;
    hub.setFilter([&](const LoopbackHub::Message& message) {
        // The order of the conditions matters: each reliable message from player 1 raises
        // reliableSent, but only the first goes on to raise reliableLost and is dropped.
        if (message.from == 1 && message.reliable && ++reliableSent == 1 && ++reliableLost)
            return -1;
        // The turn bytes follow the network's message header.
        const size_t at = kMessageHeaderSize;
        // The code is stored low byte first, so 0x8d 0x1a reads as 0x1a8d, or 6797. The size is
        // checked before the bytes are read.
        bool ack = message.bytes.size() >= at + 4 && message.bytes[at] == 0x8d && message.bytes[at + 1] == 0x1a;
        // Only the first acknowledgement is dropped; once acksLost is 1 the test falls through.
        if (message.from == 2 && ack && acksLost == 0 && ++acksLost)
            return -1;
        return 0;
    });
    peer(1).controller->payload = {9, 8, 7};
    {
        auto scope = peer(1).activate();
        ASSERT_TRUE(sendGameMessage(TurnMessageOptionsReady, true));
    }
    const int32_t rate = static_cast<int32_t>(framesPerSecond);
    // One round is one frame, so this is four seconds of play, enough for both resends.
    rounds(rate * 4);

    EXPECT_EQ(reliableLost, 1);
    EXPECT_EQ(acksLost, 1);
    EXPECT_GE(reliableSent, 3) << "sent, resent after the loss, resent after the lost acknowledgement";
    const std::vector<ReceivedMessage>& got = peer(2).controller->messages;
    // The message reached player 2 at least twice, since its first acknowledgement was lost; the
    // repeat must be recognised and kept from the controller.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sender, 1);
    EXPECT_EQ(got[0].code, TurnMessageOptionsReady);
    EXPECT_EQ(got[0].bytes, std::vector<uint8_t>({9, 8, 7}));
    auto scope = peer(1).activate();
    // The acknowledgement that got through must clear the entry, or player 1 would go on
    // resending.
    EXPECT_TRUE(getTurnEngine().pendingReliable.empty());
}

class RecordingNetworking : public FakeNetworking {
public:
    std::vector<std::map<std::string, std::string>> forms;
    // The forms of the requests made so far, each answered "ok".
    void tick()
    {
        for (NetworkingRequest* request : collect()) {
            // Stored before the answer, so the record does not depend on the request outliving it.
            forms.push_back(request->parameters);
            answer(request, NetworkingRequest::kFinishedEvent, "ok");
        }
    }
};

struct DriftCase {
    int32_t extraDrawTurn;
    int32_t reason;
    // Whether the drift raises the out-of-sync flag and event. An early one ends the session with
    // its own reason and raises neither.
    bool outOfSync;
    bool logging;
};

void PrintTo(const DriftCase& c, std::ostream* out)
{
    *out << "extra draw at turn " << c.extraDrawTurn << (c.logging ? ", traced" : ", not traced");
}

class TurnMessagesDriftTest : public TurnMessagesPeersTest, public ::testing::WithParamInterface<DriftCase> {};

// One extra synchronised draw on one device ends both sessions with the reason.
TEST_P(TurnMessagesDriftTest, OneExtraDrawEndsBothSessions)
{
    RecordingNetworking networking;
    setNetworking(&networking);
    setSyncReportHost("127.0.0.1:9");
    start({1, 2});
    std::map<int32_t, int32_t> outOfSyncEvents;
    struct Listener : Object {
        std::map<int32_t, int32_t>* events;
        int32_t player;
        void onEvent(Event*) { ++(*events)[player]; }
    };
    std::vector<std::unique_ptr<Listener>> listeners;
    for (auto& p : peers) {
        auto scope = p->activate();
        setSyncLogging(GetParam().logging);
        auto listener = std::make_unique<Listener>();
        listener->events = &outOfSyncEvents;
        listener->player = p->network.getLocalPlayer()->playerNumber;
        getTurnEngineDispatcher().addEventListener(kOutOfSyncEvent, FunctorWrapper(listener.get(), &Listener::onEvent));
        listeners.push_back(std::move(listener));
    }
    // On that turn frame() adds 2 to the checksum instead of 1. Later turns add the same on both
    // sides, so the gap never closes.
    peer(1).extraDrawTurn = GetParam().extraDrawTurn;
    for (int32_t round = 0; round < 120; ++round) {
        if (round % 4 == 0)
            for (auto& p : peers)
                if (p->network.isInGame())
                    p->queue(70, static_cast<float>(round));
        rounds(1);
    }
    networking.tick();

    for (auto& p : peers) {
        auto scope = p->activate();
        int32_t number = p->network.getLocalPlayer()->playerNumber;
        // Compares the whole list, so a session that ended twice would fail too.
        EXPECT_EQ(p->sessionEndReasons, std::vector<int32_t>({GetParam().reason})) << "player " << number;
        // The drift cannot be noticed before the turn it happened on.
        EXPECT_GE(getDesyncTurn(), GetParam().extraDrawTurn);
        EXPECT_EQ(isOutOfSync(), GetParam().outOfSync);
        // Reading a player with no entry yields 0, which is the count expected for an early drift.
        EXPECT_EQ(outOfSyncEvents[number], GetParam().outOfSync ? 1 : 0);
        EXPECT_LT(getPendingTurn(), GetParam().extraDrawTurn + 25) << "the session ended soon after the drift";
        // The listeners die with this function but the engines live until TearDown, so they must
        // be unhooked first.
        for (auto& listener : listeners)
            getTurnEngineDispatcher().removeListenersOfObject(listener.get());
    }
    EXPECT_EQ(networking.forms.size(), GetParam().outOfSync && GetParam().logging ? 2u : 0u)
        << "each side reports a late drift when it traces";
    for (const auto& form : networking.forms)
        EXPECT_NE(form.at("log").find(">> "), std::string::npos);
    setSyncReportHost("");
    // The fake is a local object and the peers are destroyed after it, so the global pointer must
    // not keep its address. An ASSERT earlier in this test would return past this step.
    setNetworking(nullptr);
}

// Turn 20 appears twice, so the test name needs the traced suffix to stay unique, as in
// turn20Traced and turn20Untraced.
INSTANTIATE_TEST_SUITE_P(Drifts, TurnMessagesDriftTest,
                         ::testing::Values(DriftCase{20, kOutOfSyncReason, true, true},
                                           DriftCase{5, kEarlyOutOfSyncReason, false, true},
                                           DriftCase{20, kOutOfSyncReason, true, false}),
                         [](const ::testing::TestParamInfo<DriftCase>& info) {
                             return "turn" + std::to_string(info.param.extraDrawTurn) +
                                    (info.param.logging ? "Traced" : "Untraced");
                         });

} // namespace
