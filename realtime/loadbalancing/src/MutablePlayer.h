#pragma once

#include "realtime/loadbalancing/src/Player.h"

namespace Realtime::LoadBalancing
{
	class Client;

	// The client's own player: a new name goes to the service while in a room.
	class MutablePlayer : public Player
	{
	public:
		MutablePlayer(int number, const Common::Hashtable& properties, MutableRoom* room, Client* client);
		MutablePlayer(const MutablePlayer& toCopy);
		~MutablePlayer(void) override;

		MutablePlayer& operator=(const Player& toCopy) override;
		MutablePlayer& operator=(const MutablePlayer& toCopy);
		bool isMutable(void) const override;
		MutablePlayer& assign(const Player& toCopy) override;

		// an unchanged name sends nothing
		void setName(const Common::JString& name);
		Client* getClient(void) const { return client; }

	private:
		Client* client;
	};
}
