/*
 * Checks that room and player records hand a property change to their client when, and only when,
 * the new value differs from the held one. The records get a RecordingClient, whose overrides of
 * the two sending calls write a line to sent instead of reaching a server, so no connection is
 * needed. QuietListener exists because the client's constructor takes a listener by reference.
 */
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/loadbalancing/src/AuthenticationInfo.h"
#include "realtime/loadbalancing/src/Client.h"
#include "realtime/loadbalancing/src/Listener.h"
#include "realtime/loadbalancing/src/MutablePlayer.h"
#include "realtime/loadbalancing/src/MutableRoom.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Common = Realtime::Common;
namespace LB = Realtime::LoadBalancing;
using Common::Hashtable;
using Common::JString;
using Common::JVector;
using Common::nByte;
using Common::Object;

namespace
{
	class QuietListener : public LB::Listener
	{
	public:
		void debugOutput(int, const JString&) override {}
		void onConnectionError(int) override {}
		void onClientError(int) override {}
		void onWarning(int) override {}
		void onServerError(int) override {}
		void onPlayerJoined(int, const JVector<int>&, const LB::Player*) override {}
		void onPlayerLeft(int, bool) override {}
		void onPlayerGone(int) override {}
		void onCustomEvent(int, nByte, const Object&) override {}
		void onConnectResult(int, const JString&) override {}
		void onDisconnectResult(void) override {}
		void onCreateRoomResult(int, const Hashtable&, const Hashtable&, int, const JString&) override {}
		void onJoinRoomResult(int, const Hashtable&, const Hashtable&, int, const JString&) override {}
		void onJoinRandomRoomResult(int, const Hashtable&, const Hashtable&, int, const JString&) override {}
		void onLeaveRoomResult(int, const JString&) override {}
		void onJoinLobbyResult(void) override {}
		void onLeaveLobbyResult(void) override {}
		void onFindFriendsResult(void) override {}
		void onLobbyStatsResult(const JVector<LB::LobbyStatsResponse>&) override {}
		void onServerFunctionResult(int, const JString&, const JString&, int, const Common::Dictionary<Object, Object>&) override {}
		void onRoomListUpdate(void) override {}
		void onRoomPropertiesChange(const Hashtable&) override {}
		void onPlayerPropertiesChange(int, const Hashtable&) override {}
		void onAppStatsUpdate(void) override {}
		void onLobbyStatsUpdate(const JVector<LB::LobbyStatsResponse>&) override {}
		void onSliceChanged(int) override {}
		void onAuthenticationStep(const Common::Dictionary<JString, Object>&) override {}
		void onAvailableRegions(const JVector<JString>&, const JVector<JString>&) override {}
		void onTokenReceived(const JString&) override {}
	};

	// Records the property changes the records hand to their client.
	class RecordingClient : public LB::Client
	{
	public:
		explicit RecordingClient(LB::Listener& listener)
			: Client(listener, L"app", L"", L"", 0, LB::AuthenticationInfo(), true, false)
		{
		}

		// Does not call the base class, and true tells the record that the change went out. The
		// text form includes the types, which is why the expected lines read (uchar)255 and
		// (JString).
		bool setPlayerProperties(int actorNumber, const Hashtable& properties) override
		{
			sent.push_back(L"player " + std::to_wstring(actorNumber) + L" " + properties.asText(true).cstr());
			return true;
		}

		// The flag is marked in the line, so the plain "room {" expected below also proves that
		// setOpen passes false.
		bool setRoomProperties(const Hashtable& properties, bool flag234) override
		{
			sent.push_back(std::wstring(L"room ") + (flag234 ? L"234 " : L"") + properties.asText(true).cstr());
			return true;
		}

		std::vector<std::wstring> sent;
	};
}

TEST(RecordChanges, OpennessAndNameGoThroughTheClientOnlyWhenChanged)
{
	QuietListener listener;
	RecordingClient client(listener);
	// Listener, client and room are declared in this order so that each outlives what refers to
	// it. The room starts open, so setting it open is no change.
	LB::MutableRoom room(L"r", Hashtable(), &client);
	room.setOpen(true);
	EXPECT_TRUE(client.sent.empty()) << "an open room stays open silently";
	room.setOpen(false);
	// The second call finds the room closed already and sends nothing.
	room.setOpen(false);
	ASSERT_EQ(1u, client.sent.size());
	EXPECT_EQ(L"room {(uchar)253=(bool)false}", client.sent[0]);
	EXPECT_FALSE(room.isOpen());

	client.sent.clear();
	LB::MutablePlayer player(2, Hashtable(), &room, &client);
	// Three calls, two changes: the repeated "ann" adds no line.
	player.setName(L"ann");
	player.setName(L"ann");
	player.setName(L"anna");
	ASSERT_EQ(2u, client.sent.size());
	EXPECT_EQ(L"player 2 {(uchar)255=(JString)\"ann\"}", client.sent[0]);
	EXPECT_EQ(L"player 2 {(uchar)255=(JString)\"anna\"}", client.sent[1]);
	// The record holds the new name without an answer from a server.
	EXPECT_EQ(L"anna", std::wstring(player.getName().cstr()));
}
