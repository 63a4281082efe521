/*
 * Turns the realtime client's callbacks into state changes on that client and calls on the plug-in
 * that owns it. Connection results move the state between disconnected and connected, a created or
 * joined room moves it to in-room, and leaving the room moves it back. Arrivals, departures and
 * custom events go to the owner with the actor number, which is the key the callbacks share. The
 * callbacks reach through owner to its client without a null check, so both must be alive while
 * the client is serviced.
 */
#include "velmar/platform/ios/VelmarPulseListener.h"

#include "realtime/common/src/UTF8String.h"
#include "realtime/loadbalancing/src/MutableRoom.h"
#include "realtime/loadbalancing/src/Player.h"
#include "velmar/platform/ios/GenericOSPluginPulseGameNetwork.h"
#include "velmar/platform/ios/VelmarPulseClient.h"

using Realtime::Common::Hashtable;
using Realtime::Common::JString;
using Realtime::Common::JVector;
using Realtime::Common::UTF8String;

namespace {

// Compared only in onJoinRandomRoomResult, where this code means that a room is to be created
// rather than that the session has failed.
constexpr int32_t kNoMatchingRoom = 32760;

// The UTF8String is a temporary that lives until the end of the return expression, so its
// characters must be copied into the std::string here; a returned cstr() would dangle.
std::string toStdString(const JString& text) { return UTF8String(text).cstr(); }

}  // namespace

VelmarPulseListener::VelmarPulseListener(GenericOSPluginPulseGameNetwork* owner) : owner(owner) {}

VelmarPulseListener::~VelmarPulseListener() = default;

void VelmarPulseListener::debugOutput(int, const JString&) {}

void VelmarPulseListener::onConnectionError(int)
{
    // The state is set before the retry starts; set afterwards, it would overwrite any state the
    // new attempt had already recorded.
    owner->client->setState(kRealtimeDisconnected);
    owner->client->connectWithRetry();
}

void VelmarPulseListener::onPlayerJoined(int playerNr, const JVector<int>& playernrs,
                                         const Realtime::LoadBalancing::Player* player)
{
    // The name serves as the player id. A null player is still reported, with an empty id, so the
    // actor number is what identifies it.
    const std::string id = player != nullptr ? toStdString(player->getName()) : std::string();
    owner->onActorJoined(id, playerNr, static_cast<int32_t>(playernrs.getSize()));
}

void VelmarPulseListener::onPlayerLeft(int playerNr, bool)
{
    std::string id;
    // The plug-in's own record is asked first, and the room's player list only when there is none.
    // When neither knows the number, the departure is still reported with an empty id.
    if (GNPlayer* known = owner->getPlayerByActorNumber(playerNr, true)) {
        id = known->playerId;
    } else if (const Realtime::LoadBalancing::Player* inRoom = owner->client->getCurrentRoom().findPlayer(playerNr)) {
        id = toStdString(inRoom->getName());
    }
    owner->onActorLeft(id, playerNr);
}

void VelmarPulseListener::onPlayerGone(int playerNr)
{
    // Unlike onPlayerLeft, there is no fallback to the room: a number the plug-in has no record of
    // is ignored.
    if (GNPlayer* known = owner->getPlayerByActorNumber(playerNr, true)) owner->onActorLeft(known->playerId, playerNr);
}

void VelmarPulseListener::onCustomEvent(int playerNr, uint8_t eventCode, const Realtime::Common::Object& eventContent)
{
    owner->onRoomEvent(playerNr, eventCode, eventContent);
}

void VelmarPulseListener::onConnectResult(int errorCode, const JString&)
{
    if (errorCode == 0) {
        owner->client->setState(kRealtimeConnected);
        return;
    }
    owner->client->setState(kRealtimeDisconnected);
    owner->client->connectWithRetry();
}

// No retry here, unlike the two error paths: a completed disconnect stays disconnected until
// something else connects again.
void VelmarPulseListener::onDisconnectResult() { owner->client->setState(kRealtimeDisconnected); }

void VelmarPulseListener::onCreateRoomResult(int, const Hashtable&, const Hashtable&, int errorCode, const JString&)
{
    if (errorCode == 0) {
        owner->client->setState(kRealtimeInRoom);
        return;
    }
    // Failing to create a room costs the session but not the connection, so the state goes back to
    // connected and no reconnect is started.
    owner->endSession(kEndCancelled);
    owner->client->setState(kRealtimeConnected);
}

void VelmarPulseListener::onJoinRoomResult(int, const Hashtable&, const Hashtable&, int errorCode, const JString&)
{
    owner->client->setState(kRealtimeInRoom);
    if (errorCode != 0) owner->endSession(kEndCancelled);
}

void VelmarPulseListener::onJoinRandomRoomResult(int, const Hashtable&, const Hashtable&, int errorCode,
                                                 const JString&)
{
    if (errorCode == 0) {
        owner->client->setState(kRealtimeInRoom);
    } else if (errorCode == kNoMatchingRoom) {
        // The state is left alone here: the attempt goes on with a room of its own instead of
        // ending the session.
        owner->createAutomatchRoom();
    } else {
        owner->endSession(kEndCancelled);
        owner->client->setState(kRealtimeConnected);
    }
}

void VelmarPulseListener::onLeaveRoomResult(int errorCode, const JString&)
{
    // On an error the state stays as it was, since the room has not been left.
    if (errorCode == 0) owner->client->setState(kRealtimeConnected);
}

void VelmarPulseListener::onAvailableRegions(const JVector<JString>&, const JVector<JString>&)
{
    // The offered regions are not consulted: the plug-in's own region key is the answer, whatever
    // the lists hold.
    owner->client->selectRegion(UTF8String(owner->regionKey().c_str()).toJString());
}
