/*
 * Declares the listener whose callbacks fall into two groups: those defined out of line, which
 * drive the plug-in through owner, and those with empty inline bodies, which drop their event. To
 * start using an ignored callback, give it a body that goes through owner like the others.
 */
#pragma once

#include <cstdint>

#include "realtime/loadbalancing/src/Listener.h"

class GenericOSPluginPulseGameNetwork;

// Hands the realtime client's callbacks to the plug-in. Every callback
// arrives on the update thread, from inside the client's service calls.
class VelmarPulseListener : public Realtime::LoadBalancing::Listener {
public:
    // The owner must not be null: the callbacks dereference it without checking.
    explicit VelmarPulseListener(GenericOSPluginPulseGameNetwork* owner);
    ~VelmarPulseListener() override;

    // Set once by the constructor and not deleted by the destructor, so the plug-in has to outlive
    // its listener.
    GenericOSPluginPulseGameNetwork* owner = nullptr; // not owned

    // Has an empty body as well, so the library's log lines are dropped at every level.
    void debugOutput(int level, const Realtime::Common::JString& line) override;

    // The callbacks the plug-in acts on.
    void onConnectionError(int errorCode) override;
    // Only the size of playernrs is passed on, as a head count; the numbers in it are not read.
    // The player may be null.
    void onPlayerJoined(int playerNr, const Realtime::Common::JVector<int>& playernrs,
                        const Realtime::LoadBalancing::Player* player) override;
    // isInactive is not looked at: a player who may come back is reported as left, just like one
    // who may not.
    void onPlayerLeft(int playerNr, bool isInactive) override;
    void onPlayerGone(int playerNr) override;
    void onCustomEvent(int playerNr, uint8_t eventCode, const Realtime::Common::Object& eventContent) override;
    // In this and the other result callbacks errorCode alone decides, with 0 as success;
    // errorString is neither logged nor passed on.
    void onConnectResult(int errorCode, const Realtime::Common::JString& errorString) override;
    void onDisconnectResult() override;
    // The local player number and both property tables are ignored, here and in the two join
    // results, so anything needed from them must be read from the client's room.
    void onCreateRoomResult(int localPlayerNr, const Realtime::Common::Hashtable& roomProperties,
                            const Realtime::Common::Hashtable& playerProperties, int errorCode,
                            const Realtime::Common::JString& errorString) override;
    void onJoinRoomResult(int localPlayerNr, const Realtime::Common::Hashtable& roomProperties,
                          const Realtime::Common::Hashtable& playerProperties, int errorCode,
                          const Realtime::Common::JString& errorString) override;
    // Has three outcomes rather than two: in a room, no room to join, which leads to creating one,
    // and any other error, which ends the session.
    void onJoinRandomRoomResult(int localPlayerNr, const Realtime::Common::Hashtable& roomProperties,
                                const Realtime::Common::Hashtable& playerProperties, int errorCode,
                                const Realtime::Common::JString& errorString) override;
    void onLeaveRoomResult(int errorCode, const Realtime::Common::JString& errorString) override;
    void onAvailableRegions(const Realtime::Common::JVector<Realtime::Common::JString>& availableRegions,
                            const Realtime::Common::JVector<Realtime::Common::JString>& availableRegionServers) override;

    // The rest are of no use to the game.
    void onClientError(int) override {}
    void onWarning(int) override {}
    // Changes no state and starts no reconnect; only onConnectionError and a failed
    // onConnectResult do that.
    void onServerError(int) override {}
    void onJoinLobbyResult() override {}
    void onLeaveLobbyResult() override {}
    void onFindFriendsResult() override {}
    void onLobbyStatsResult(const Realtime::Common::JVector<Realtime::LoadBalancing::LobbyStatsResponse>&) override {}
    void onServerFunctionResult(int, const Realtime::Common::JString&, const Realtime::Common::JString&, int,
                                const Realtime::Common::Dictionary<Realtime::Common::Object, Realtime::Common::Object>&) override
    {
    }
    void onRoomListUpdate() override {}
    // Property changes of the room or its players don't reach the plug-in, so a value that players
    // must see change has to travel as a custom event.
    void onRoomPropertiesChange(const Realtime::Common::Hashtable&) override {}
    void onPlayerPropertiesChange(int, const Realtime::Common::Hashtable&) override {}
    void onAppStatsUpdate() override {}
    void onLobbyStatsUpdate(const Realtime::Common::JVector<Realtime::LoadBalancing::LobbyStatsResponse>&) override {}
    void onSliceChanged(int) override {}
    void onAuthenticationStep(const Realtime::Common::Dictionary<Realtime::Common::JString, Realtime::Common::Object>&) override {}
    void onTokenReceived(const Realtime::Common::JString&) override {}
};
