// Quick messages between the devices of one game: three players over the
// in-process game network, each with its own turn engine, HUD and world
// layer. A row chosen in the sender's message window becomes a turn action
// that every device runs in the same turn, and each HUD shows it or not by
// the audience.

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "game/app/Environment.h"
#include "game/app/TurnLoop.h"
#include "game/multiplayer/GameMessageWindow.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/CVGameActionController.h"
#include "tests/game/app/ControlsTestSupport.h"
#include "tests/game/app/HudTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"
#include "velmar/engine/ui/List.h"

namespace {

// Ann (1) and Bob (2) play on team 1, Cy (3) on team 2.
struct Seat {
    int32_t number;
    const char* name;
    int32_t team;
};
constexpr Seat kSeats[] = {{1, "Ann", 1}, {2, "Bob", 1}, {3, "Cy", 2}};

class QuickMessageDeliveryTest : public HudTest {
protected:
    // Everything one device of the game holds as process globals.
    struct Device {
        explicit Device(const Seat& seat) : seat(seat), network(seat.number, seat.name)
        {
            loop.setEngine(&engine);
            loop.attachNetwork(&network);
            loop.sendOutgoing = [this] { network.sendOutgoing(); };
        }
        Seat seat;
        TurnEngineState engine;
        LoopbackGameNetwork network;
        TurnLoop loop;
        CVGameActionController* controller = new CVGameActionController();  // the engine's
        RecordingTopLayer top;
        std::unique_ptr<Environment> world;
        Controls* hud = nullptr;  // deleted by the fixture, in its world
        std::list<PlayerRecord> players;
        std::vector<std::string> lines() const
        {
            std::vector<std::string> out;
            for (const ShownMessage& m : top.shown)
                out.push_back(m.text);
            return out;
        }
    };

    void SetUp() override
    {
        HudTest::SetUp();
        previousTop = topLayer;
        gameState.gameMode = GameModeCoOp;
        for (const Seat& seat : kSeats)
            devices.push_back(std::make_unique<Device>(seat));
        for (auto& device : devices) {
            for (const Seat& other : kSeats)
                device->network.addJoinedPlayer(other.number, other.name);
            hub.join(&device->network);
        }
        for (auto& device : devices) {
            Device* d = device.get();
            use(*d, [d] {
                setActionController(d->controller);
                d->world = std::make_unique<Environment>();
                currentEnvironment = d->world.get();
            });
        }
        for (auto& device : devices)
            use(*device, [&device] { device->network.startGame(); });
        for (auto& device : devices) {
            Device* d = device.get();
            use(*d, [d] {
                gameState.localTeam = d->seat.team;
                buildPlayersList();
                for (PlayerRecord& record : playersList)
                    for (const Seat& seat : kSeats)
                        if (record.playerNumber == seat.number)
                            record.team = seat.team;
                d->hud = new Controls();
                d->hud->buildContent();
            });
        }
    }

    void TearDown() override
    {
        for (auto& device : devices) {
            Device* d = device.get();
            use(*d, [d] {
                delete d->hud;
                d->hud = nullptr;
                d->world.reset();
                setActionController(nullptr);
            });
        }
        devices.clear();
        topLayer = previousTop;
        currentEnvironment = nullptr;
        playersList.clear();
        setGameNetwork(nullptr);
        HudTest::TearDown();
    }

    // Runs the call with the device's globals in place, and keeps what it changed of them.
    void use(Device& d, const std::function<void()>& call)
    {
        TurnEngineState* engineBefore = setCurrentTurnEngine(&d.engine);
        IGameNetwork* networkBefore = currentGameNetwork;
        Controls* hudBefore = currentControls;
        Environment* worldBefore = currentEnvironment;
        const int32_t teamBefore = gameState.localTeam;
        setGameNetwork(&d.network);
        topLayer = &d.top;
        currentControls = d.hud;
        currentEnvironment = d.world.get();
        playersList.swap(d.players);
        gameState.localTeam = d.seat.team;
        call();
        playersList.swap(d.players);
        gameState.localTeam = teamBefore;
        currentEnvironment = worldBefore;
        currentControls = hudBefore;
        setGameNetwork(networkBefore);
        setCurrentTurnEngine(engineBefore);
    }

    // One frame of every device, then the network delivers.
    void frames(int count)
    {
        for (int f = 0; f < count; ++f) {
            for (auto& device : devices) {
                Device* d = device.get();
                use(*d, [d] { d->loop.runFrame(); });
            }
            hub.pump();
        }
    }

    // The sender picks the message in its window, to its team or to everybody.
    void send(Device& sender, int32_t index, bool toTeam)
    {
        use(sender, [&sender, index, toTeam, this] {
            sender.hud->onMessagePressed();
            seconds(0.5f);
            auto* window = dynamic_cast<GameMessageWindow*>(sender.hud->messageWindow);
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(window->isOpen());
            if (window->getAudienceToggle()->isSelected() != toTeam)
                window->getAudienceToggle()->toggle();
            for (DisplayObject* item : window->getMessageList()->getItems())
                if (auto* row = dynamic_cast<LabelButton*>(item); row && row->value == index)
                    row->dispatchEvent(kButtonClick);
            EXPECT_FALSE(window->isOpen());
        });
    }

    void clearShown()
    {
        for (auto& device : devices)
            device->top.shown.clear();
    }

    LoopbackHub hub;
    std::vector<std::unique_ptr<Device>> devices;
    TopLayer* previousTop = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(QuickMessageDeliveryTest, AMessageToEverybodyIsShownOnEveryDevice)
{
    send(*devices[0], 16, false);
    frames(30);
    EXPECT_EQ(devices[0]->lines(), Lines{"You: Help"});
    EXPECT_EQ(devices[1]->lines(), Lines{"Ann: Help"});
    EXPECT_EQ(devices[2]->lines(), Lines{"Ann: Help"});
}

TEST_F(QuickMessageDeliveryTest, AMessageToTheTeamIsShownOnlyToItsMembers)
{
    send(*devices[0], 11, true);
    frames(30);
    EXPECT_EQ(devices[0]->lines(), Lines{"You: Defend"});
    EXPECT_EQ(devices[1]->lines(), Lines{"Ann: Defend"});
    EXPECT_TRUE(devices[2]->lines().empty());

    // The other team's own message stays on its side; the sender still sees it.
    clearShown();
    send(*devices[2], 10, true);
    frames(30);
    EXPECT_EQ(devices[2]->lines(), Lines{"You: Attack"});
    EXPECT_TRUE(devices[0]->lines().empty());
    EXPECT_TRUE(devices[1]->lines().empty());
}

TEST_F(QuickMessageDeliveryTest, EveryDeviceRunsTheMessageInTheSameTurnAndStaysInStep)
{
    std::vector<std::vector<int32_t>> checksums(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        Device* d = devices[i].get();
        d->loop.onTurnDone = [&checksums, i](int32_t) { checksums[i].push_back(getSyncChecksum()); };
    }
    gameState.gamePhase = GamePhaseGameOver;
    send(*devices[1], 36, false);
    send(*devices[2], 39, false);
    frames(40);
    for (auto& device : devices)
        EXPECT_EQ(device->top.shown.size(), 2u) << device->seat.name;
    // Player order within a turn: Bob's before Cy's on every device.
    EXPECT_EQ(devices[0]->lines(), (Lines{"Bob: Good game", "Cy: Play again?"}));
    EXPECT_EQ(devices[1]->lines(), (Lines{"You: Good game", "Cy: Play again?"}));
    EXPECT_EQ(devices[2]->lines(), (Lines{"Bob: Good game", "You: Play again?"}));
    ASSERT_GE(checksums[0].size(), 30u);
    EXPECT_EQ(checksums[0], checksums[1]);
    EXPECT_EQ(checksums[0], checksums[2]);
}

} // namespace
