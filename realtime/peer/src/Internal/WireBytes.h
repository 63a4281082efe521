/*
 * Writes and reads integers byte by byte, so the result depends on neither the byte order nor the
 * alignment of the host.
 */
#pragma once

#include <cstdint>

namespace Realtime::Pulse::Internal
{
	// Words on the wire are big-endian.
	inline void write16(unsigned char* p, uint32_t value)
	{
		p[0] = static_cast<unsigned char>(value >> 8);
		p[1] = static_cast<unsigned char>(value);
	}

	inline void write32(unsigned char* p, uint32_t value)
	{
		p[0] = static_cast<unsigned char>(value >> 24);
		p[1] = static_cast<unsigned char>(value >> 16);
		p[2] = static_cast<unsigned char>(value >> 8);
		p[3] = static_cast<unsigned char>(value);
	}

	inline uint32_t read32(const unsigned char* p)
	{
		// Widening first matters: a byte of 0x80 or more, shifted by 24 as an int, would reach the
		// sign bit.
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
	}
}
