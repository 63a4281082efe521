#pragma once

#include <cstdint>

namespace Realtime::Pulse
{
	// Default ports of the realtime service: the name server, and the master
	// and game servers (whose addresses the service hands out).
	namespace ServicePorts
	{
		constexpr uint16_t NAME_SERVER_UDP = 5058;
		constexpr uint16_t NAME_SERVER_TCP = 4533;
		constexpr uint16_t SERVER_UDP = 5055;
		constexpr uint16_t SERVER_TCP = 4530;
	}
}
