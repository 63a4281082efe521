#pragma once

#include "realtime/common/src/JVector.h"
#include "realtime/loadbalancing/src/Room.h"

namespace Realtime::LoadBalancing
{
	class Client;
	class Player;

	// The room the client is in or about to enter, with its players. The
	// players are owned by the room, except the local one (the client's).
	class MutableRoom : public Room
	{
	public:
		MutableRoom(const Common::JString& name, const Common::Hashtable& properties, Client* client, const Common::JVector<Common::JString>& lobbyPropertyNames = Common::JVector<Common::JString>(), int value235 = 0, int value236 = 0);
		~MutableRoom(void) override;
		MutableRoom(const MutableRoom&) = delete;

		MutableRoom& operator=(const Room& toCopy) override;
		MutableRoom& operator=(const MutableRoom& toCopy);
		Common::nByte getPlayerCount(void) const override;
		Common::JString fullText(bool withTypes = false, bool withCustomProperties = false) const override;
		bool isMutable(void) const override;
		// from a mutable room also the client, visibility, players, master number
		// and listed names; remote players are copied, the local one is shared
		MutableRoom& assign(const Room& toCopy) override;
		void mergeProperties(const Common::Hashtable& properties) override;
		Common::JString payloadText(bool withTypes = false, bool withCustomProperties = false) const override;

		virtual Common::JString fullText(bool withTypes, bool withCustomProperties, bool withPlayers) const;
		virtual Player* createPlayer(int number, const Common::Hashtable& properties);
		virtual void destroyPlayer(const Player* player);
		virtual Common::JString payloadText(bool withTypes, bool withCustomProperties, bool withPlayers) const;

		bool isVisible(void) const { return visible; }
		const Common::JVector<Player*>& getPlayers(void) const { return players; }
		// the first player with that number, or null
		Player* findPlayer(int number) const;
		int getMasterPlayerNumber(void) const { return masterPlayerNumber; }
		int getLocalPlayerNumber(void) const { return localPlayerNumber; }
		const Common::JVector<Common::JString>& getLobbyPropertyNames(void) const { return lobbyPropertyNames; }
		int getValue235(void) const { return value235; }
		int getValue236(void) const { return value236; }
		Client* getClient(void) const { return client; }

		// an unchanged value sends nothing
		void setOpen(bool open);
		void addPlayer(Player* player);
		// whether a player was removed
		bool removePlayer(int number);
		void removeAllPlayers(void);
		// the client's player: listed by the room, never destroyed by it
		void setLocalPlayer(Player* player);

	private:
		bool isLocalPlayer(const Player* player) const;
		// every player but the local one; the list keeps the pointers
		void destroyRemotePlayers(void);

		Client* client;
		bool visible;
		Common::JVector<Player*> players;
		int masterPlayerNumber;
		Common::JVector<Common::JString> lobbyPropertyNames;
		int localPlayerNumber;
		// told apart by address, so that the room never reads the client's
		// player to decide whether it owns it
		const Player* localPlayer;
		int value235;
		int value236;
	};
}
