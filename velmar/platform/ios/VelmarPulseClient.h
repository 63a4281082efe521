#pragma once

#include <cstdint>
#include <string>

#include "realtime/loadbalancing/src/Client.h"

class GenericOSPluginPulseGameNetwork;
class VelmarPulseListener;

// The plug-in's own view of the realtime connection.
enum RealtimeClientState : int32_t {
    kRealtimeConnecting = 0,
    kRealtimeConnected = 1,   // to the service, outside a room
    kRealtimeJoining = 2,
    kRealtimeInRoom = 3,
    kRealtimeLeaving = 4,
    kRealtimeDisconnecting = 5,
    kRealtimeDisconnected = 6,
};

// The game's realtime client: the load-balancing client with a connection
// state of its own and connect retries.
class VelmarPulseClient : public Realtime::LoadBalancing::Client {
public:
    // Connect attempts in a row before the plug-in gives up.
    static constexpr int32_t kMaxConnectAttempts = 3;
    // Set after a lost connection, so that the next attempt gives up at once.
    static constexpr int32_t kGiveUpAttempts = 99;

    VelmarPulseClient(GenericOSPluginPulseGameNetwork* owner, VelmarPulseListener& listener,
                      const Realtime::Common::JString& applicationId);
    ~VelmarPulseClient() override;

    bool disconnectRequested = true;
    int32_t connectAttempts = 0;
    int32_t clientState = kRealtimeDisconnected;
    int32_t previousState = kRealtimeDisconnected;
    GenericOSPluginPulseGameNetwork* owner = nullptr; // not owned
    // The application id the client was made with.
    std::string applicationIdText;

    // Only in states 1 and 3; in any other state the request stays pending
    // and the plug-in's service step repeats it.
    void disconnect() override;

    virtual bool connectWithRetry();
    virtual void setState(int32_t newState);
    virtual int32_t getState();
};
