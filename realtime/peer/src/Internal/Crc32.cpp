/*
 * Computes a CRC-32 one byte at a time, using a table built at compile time.
 */
#include "realtime/peer/src/Internal/Crc32.h"

#include <array>

namespace Realtime::Pulse::Internal
{
	namespace
	{
		constexpr std::array<uint32_t, 256> makeTable()
		{
			std::array<uint32_t, 256> table{};
			for(uint32_t i = 0; i < 256; ++i)
			{
				uint32_t value = i;
				// For i = 128, seven shifts leave 1 and the eighth gives 0xEDB88320.
				for(int bit = 0; bit < 8; ++bit)
					value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
				table[i] = value;
			}
			return table;
		}

		constexpr std::array<uint32_t, 256> crcTable = makeTable();
	}

	uint32_t calculateCrc32(const unsigned char* data, std::size_t length)
	{
		// Also the result for a length of 0.
		uint32_t crc = 0xFFFFFFFFu;
		for(std::size_t i = 0; i < length; ++i)
			crc = (crc >> 8) ^ crcTable[(crc ^ data[i]) & 0xFF];
		return crc;
	}
}
