#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"

// The engine's one interface to multiplayer play. Exactly one instance is
// current; the default one is this class itself, which knows no service
// and runs no match. A multiplayer plug-in replaces it.
class IGameNetwork : public EventDispatcher {
public:
    IGameNetwork();
    ~IGameNetwork() override;

    virtual bool isInOnlineMatch();
    // A network game has started; the default instance never runs one.
    virtual bool isInGame();
    // Named in the alerts about the service.
    virtual std::string getServiceName();

    // Milliseconds, kept by a plug-in that measures it; 0 while nothing was measured.
    int32_t roundTripTime = 0;
};

// The current instance; the default one until a plug-in is set.
extern IGameNetwork* currentGameNetwork;
// The default instance, made on first use.
IGameNetwork* getGameNetwork();
