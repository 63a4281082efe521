#pragma once

#include <cstddef>
#include <cstdint>

namespace Realtime::Pulse::Internal
{
	// CRC-32 (reflected 0xEDB88320, start 0xFFFFFFFF) without the final inversion,
	// as the reliable-UDP datagram header carries it.
	uint32_t calculateCrc32(const unsigned char* data, std::size_t length);
}
