/*
 * Keeps a connection state beside the base client's and turns its changes into calls on the owning
 * plug-in. connectWithRetry counts attempts and starts a connection, setState records each change
 * and reports a ready match or a lost session, and disconnect asks for the end. The attempt
 * counter links them: reaching the service resets it, and losing a room raises it past the limit.
 */
#include "velmar/platform/ios/VelmarPulseClient.h"

#include "realtime/common/src/UTF8String.h"
#include "realtime/loadbalancing/src/AuthenticationInfo.h"
#include "realtime/loadbalancing/src/MutablePlayer.h"
#include "velmar/platform/ios/GenericOSPluginPulseGameNetwork.h"
#include "velmar/platform/ios/VelmarPulseListener.h"

using Realtime::Common::JString;
using Realtime::LoadBalancing::AuthenticationInfo;

VelmarPulseClient::VelmarPulseClient(GenericOSPluginPulseGameNetwork* owner, VelmarPulseListener& listener,
                                     const JString& applicationId)
    : Realtime::LoadBalancing::Client(listener, applicationId, JString(), JString(), 0,
                                      AuthenticationInfo(AuthenticationInfo::TYPE_NONE), true, false),
      owner(owner)
{
    setLogLevel(2);
}

VelmarPulseClient::~VelmarPulseClient() = default;

bool VelmarPulseClient::connectWithRetry()
{
    // Counts failed starts too. From 0, three calls try to connect; the fourth finds 3, reports
    // the disconnection and resets the count.
    const int32_t before = connectAttempts++;
    if (before >= kMaxConnectAttempts) {
        owner->onDisconnected();
        connectAttempts = 0;
        return false;
    }
    disconnectRequested = false;
    GNPlayer* local = owner->localPlayer;
    getLocalPlayer().setName(Realtime::Common::UTF8String(local ? local->playerId.c_str() : "").toJString());
    if (!connect(Realtime::Common::UTF8String(GenericOSPluginPulseGameNetwork::configuredNameServer().c_str())
                     .toJString(),
                 0)) {
        return false;
    }
    setState(kRealtimeConnecting);
    return true;
}

void VelmarPulseClient::setState(int32_t newState)
{
    // A repeated state is ignored, so the owner hears of each change once.
    if (newState == clientState) return;
    const int32_t old = clientState;
    previousState = old;
    clientState = newState;
    switch (newState) {
    case kRealtimeConnected:
        connectAttempts = 0;
        break;
    case kRealtimeInRoom:
        owner->onMatchReady();
        break;
    case kRealtimeDisconnected:
        if (old == kRealtimeJoining || old == kRealtimeInRoom) {
            // Lost while joining or in a room: the retry that follows gives up at once.
            connectAttempts = kGiveUpAttempts;
            // The session still reads as in the room while it ends, so that a
            // game in progress hears of the end (event 22, reason 53).
            clientState = old;
            owner->onDisconnected();
            // Both fields are written directly, since the owner's call may have changed them and
            // setState would enter this case again.
            previousState = old;
            clientState = kRealtimeDisconnected;
        } else {
            // Also the end of a requested disconnect, which arrives here from
            // kRealtimeDisconnecting.
            owner->endSession(kEndRealtimeLost);
        }
        break;
    default:
        break;
    }
}

int32_t VelmarPulseClient::getState() { return clientState; }

void VelmarPulseClient::disconnect()
{
    disconnectRequested = true;
    if (clientState != kRealtimeConnected && clientState != kRealtimeInRoom) return;
    // The qualified name reaches the base version; a plain call would recurse.
    Realtime::LoadBalancing::Client::disconnect();
    setState(kRealtimeDisconnecting);
}
