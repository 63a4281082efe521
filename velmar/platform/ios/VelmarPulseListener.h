#pragma once

#include <cstdint>

#include "realtime/loadbalancing/src/Listener.h"

class GenericOSPluginPulseGameNetwork;

// Hands the realtime client's callbacks to the plug-in. Every callback
// arrives on the update thread, from inside the client's service calls.
class VelmarPulseListener : public Realtime::LoadBalancing::Listener {
public:
    explicit VelmarPulseListener(GenericOSPluginPulseGameNetwork* owner);
    ~VelmarPulseListener() override;

    GenericOSPluginPulseGameNetwork* owner = nullptr; // not owned

    void debugOutput(int level, const Realtime::Common::JString& line) override;

    // The callbacks the plug-in acts on.
    void onConnectionError(int errorCode) override;
    void onPlayerJoined(int playerNr, const Realtime::Common::JVector<int>& playernrs,
                        const Realtime::LoadBalancing::Player& player) override;
    void onPlayerLeft(int playerNr, bool isInactive) override;
    void onPlayerGone(int playerNr) override;
    void onCustomEvent(int playerNr, uint8_t eventCode, const Realtime::Common::Object& eventContent) override;
    void onConnectResult(int errorCode, const Realtime::Common::JString& errorString) override;
    void onDisconnectResult() override;
    void onCreateRoomResult(int localPlayerNr, const Realtime::Common::Hashtable& roomProperties,
                            const Realtime::Common::Hashtable& playerProperties, int errorCode,
                            const Realtime::Common::JString& errorString) override;
    void onJoinRoomResult(int localPlayerNr, const Realtime::Common::Hashtable& roomProperties,
                          const Realtime::Common::Hashtable& playerProperties, int errorCode,
                          const Realtime::Common::JString& errorString) override;
    void onJoinRandomRoomResult(int localPlayerNr, const Realtime::Common::Hashtable& roomProperties,
                                const Realtime::Common::Hashtable& playerProperties, int errorCode,
                                const Realtime::Common::JString& errorString) override;
    void onLeaveRoomResult(int errorCode, const Realtime::Common::JString& errorString) override;
    void onAvailableRegions(const Realtime::Common::JVector<Realtime::Common::JString>& availableRegions,
                            const Realtime::Common::JVector<Realtime::Common::JString>& availableRegionServers) override;
};
