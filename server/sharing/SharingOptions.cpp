#include "server/sharing/SharingOptions.h"

#include <cstdlib>

namespace cvserver
{
	const char* const DEFAULT_SHARING_KEY = "cv-sign-2026-k7q3x";

	std::string defaultSharingDataDir()
	{
		// only an absolute XDG_DATA_HOME counts; a relative one is to be ignored
		const char* xdg = std::getenv("XDG_DATA_HOME");
		if(xdg && xdg[0] == '/')
			return std::string(xdg) + "/cindervale-server";
		const char* home = std::getenv("HOME");
		if(home && home[0])
			return std::string(home) + "/.local/share/cindervale-server";
		return std::string();
	}
}
