#pragma once

#include "server/sharing/SharingOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cvserver
{
	// What the command line of cindervale-server sets.
	struct ServerOptions
	{
		std::string address = "127.0.0.1";
		// 0 = chosen by the system; a port given explicitly always wins
		uint16_t namePort = 5058;
		uint16_t nameTcpPort = 4533;
		uint16_t masterPort = 5055;
		uint16_t masterTcpPort = 4530;
		uint16_t gamePort = 5056;
		uint16_t gameTcpPort = 4531;
		std::string appId = "5b0c9a52-3e7d-4f61-8a2b-c4d9e1f07a36";
		std::vector<std::string> regions = {"us", "eu", "jp", "asia", "au"};
		int maxPeers = 1000;
		int maxRooms = 500;
		// per room; a room asking for more (or for no limit) gets this many
		int maxPlayers = 16;
		int peerTimeoutSeconds = 10;
		bool logEvents = false;
		SharingOptions sharing;
		bool help = false;
	};

	// Parses argv[1..]; on wrong usage returns false and says why in error.
	bool parseServerOptions(int argc, const char* const* argv, ServerOptions& options, std::string& error);

	// The text --help prints.
	std::string serverUsage();
}
