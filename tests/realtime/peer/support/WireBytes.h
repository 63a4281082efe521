/*
 * Appends integers to a byte vector with the put functions, and reads or overwrites them at a raw
 * pointer with the get functions and set32.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Big-endian helpers for building and checking wire bytes in tests and in the
// loopback servers.
namespace loopback
{
	using Bytes = std::vector<uint8_t>;

	inline void put8(Bytes& out, uint32_t value) { out.push_back(static_cast<uint8_t>(value)); }
	// Keeps only the low 16 bits: 0x12345 is written as 23 45.
	inline void put16(Bytes& out, uint32_t value)
	{
		out.push_back(static_cast<uint8_t>(value >> 8));
		out.push_back(static_cast<uint8_t>(value));
	}
	inline void put32(Bytes& out, uint32_t value)
	{
		for(int shift = 24; shift >= 0; shift -= 8)
			out.push_back(static_cast<uint8_t>(value >> shift));
	}
	inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

	// The caller must make sure that two bytes are readable at p, four for get32.
	inline uint32_t get16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
	inline uint32_t get32(const uint8_t* p)
	{
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
	}
	inline void set32(uint8_t* p, uint32_t value)
	{
		p[0] = static_cast<uint8_t>(value >> 24);
		p[1] = static_cast<uint8_t>(value >> 16);
		p[2] = static_cast<uint8_t>(value >> 8);
		p[3] = static_cast<uint8_t>(value);
	}
}
