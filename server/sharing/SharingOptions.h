#pragma once

#include <cstdint>
#include <string>

namespace cvserver
{
	// The client's built-in signing key: the server must check what an
	// unconfigured game signs. Never logged or printed.
	extern const char* const DEFAULT_SHARING_KEY;

	// What the command line sets for the fortress-sharing service.
	struct SharingOptions
	{
		bool enabled = true;
		std::string address = "127.0.0.1";
		// 0 = chosen by the system
		uint16_t port = 5090;
		// empty: $XDG_DATA_HOME/cindervale-server, else ~/.local/share/cindervale-server
		std::string dataDir;
		std::string key = DEFAULT_SHARING_KEY;
		int pageSize = 20;
		// games one device may have online at once; 0 = no limit
		int uploadLimit = 20;
		// the saved game's part of an upload
		int64_t maxUpload = 16 * 1024 * 1024;
		// the picture's part of an upload
		int64_t maxImage = 4 * 1024 * 1024;
	};

	// The data directory when none was given; empty when neither
	// XDG_DATA_HOME nor HOME says where.
	std::string defaultSharingDataDir();
}
