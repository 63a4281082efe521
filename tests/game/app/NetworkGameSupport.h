#pragma once

#include "game/multiplayer/LoopbackGameNetwork.h"
#include "velmar/services/IGameNetwork.h"

// A started game of two over the in-process network, this device being
// player 1 ("Me") with "Bob" as player 2; current for its lifetime.
struct TwoPlayerNetworkGame {
    TwoPlayerNetworkGame()
    {
        hub.join(&me);
        hub.join(&other);
        me.addJoinedPlayer(2, "Bob");
        other.addJoinedPlayer(1, "Me");
        setGameNetwork(&me);
        hub.startGame();
    }
    ~TwoPlayerNetworkGame() { setGameNetwork(nullptr); }
    TwoPlayerNetworkGame(const TwoPlayerNetworkGame&) = delete;
    TwoPlayerNetworkGame& operator=(const TwoPlayerNetworkGame&) = delete;

    LoopbackHub hub;
    LoopbackGameNetwork me{1, "Me"};
    LoopbackGameNetwork other{2, "Bob"};
};
