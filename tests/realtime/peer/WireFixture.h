/*
 * Builds the commands, datagrams and messages of the wire format as plain byte vectors. The
 * command builders put a message behind a common 12-byte header, and datagram() joins finished
 * commands behind a header of its own. Lengths are worked out here from the parts, so a test that
 * wants a wrong length has to write the bytes itself.
 */
#pragma once

#include "tests/realtime/peer/support/WireBytes.h"

#include <cstdint>
#include <initializer_list>
#include <string>

// Commands and messages written byte by byte from the wire tables, for feeding
// a peer and for comparing with what it sends.
namespace wire
{
	using loopback::append;
	using loopback::Bytes;
	using loopback::put16;
	using loopback::put32;
	using loopback::put8;

	// The length covers the whole command, these 12 bytes included; callers add their own fields
	// and payload to it.
	inline Bytes header(uint8_t type, uint8_t channel, uint8_t flags, uint8_t reserved, uint32_t length, uint32_t sequence)
	{
		Bytes out;
		put8(out, type);
		put8(out, channel);
		put8(out, flags);
		put8(out, reserved);
		put32(out, length);
		put32(out, sequence);
		return out;
	}

	inline Bytes reliable(uint8_t channel, uint32_t sequence, const Bytes& message)
	{
		Bytes out = header(6, channel, 1, 4, static_cast<uint32_t>(12 + message.size()), sequence);
		append(out, message);
		return out;
	}

	// 16 is the common header plus the 4-byte unreliable sequence, so 8 bytes of message give a
	// length of 24.
	inline Bytes unreliable(uint8_t channel, uint32_t reliableStamp, uint32_t unreliableSequence, const Bytes& message)
	{
		Bytes out = header(7, channel, 0, 4, static_cast<uint32_t>(16 + message.size()), reliableStamp);
		put32(out, unreliableSequence);
		append(out, message);
		return out;
	}

	// 32 is the common header plus five 4-byte fields. The total and the offset refer to the
	// joined message, not to this part.
	inline Bytes fragment(uint8_t channel, uint32_t sequence, uint32_t start, uint32_t count, uint32_t number,
	                      uint32_t total, uint32_t offset, const Bytes& part)
	{
		Bytes out = header(8, channel, 1, 4, static_cast<uint32_t>(32 + part.size()), sequence);
		put32(out, start);
		put32(out, count);
		put32(out, number);
		put32(out, total);
		put32(out, offset);
		append(out, part);
		return out;
	}

	inline Bytes ack(uint8_t channel, uint32_t sequence, uint32_t sentTime)
	{
		Bytes out = header(1, channel, 0, 4, 20, 0);
		put32(out, sequence);
		put32(out, sentTime);
		return out;
	}

	inline Bytes verifyConnect(uint16_t peerId, uint32_t sequence = 1)
	{
		Bytes out = header(3, 255, 1, 4, 44, sequence);
		put16(out, peerId);
		// 12 header bytes and the 2 of the peer id are filled; 30 zero bytes bring the command to
		// its stated 44.
		out.resize(44, 0);
		return out;
	}

	inline Bytes disconnectCommand(uint8_t reason, uint32_t sequence = 2)
	{
		// The reason travels in the header's reserved byte, so the command has no body. The
		// default sequence 2 follows the 1 of verifyConnect on the same channel 255.
		return header(4, 255, 1, reason, 12, sequence);
	}

	inline Bytes datagram(uint32_t challenge, std::initializer_list<Bytes> commands, uint32_t sentTime = 0, uint16_t peerId = 1)
	{
		Bytes out;
		put16(out, peerId);
		put8(out, 0);
		// The count is a single byte, so a datagram can announce at most 255 commands.
		put8(out, static_cast<uint32_t>(commands.size()));
		put32(out, sentTime);
		put32(out, challenge);
		for(const Bytes& c : commands)
			append(out, c);
		return out;
	}

	// An event message without encryption: code, count, then (key, typed value) pairs.
	inline Bytes event(uint8_t code, const Bytes& paramsWithCount = Bytes{0x00, 0x00})
	{
		Bytes out{0xF3, 0x04, code};
		append(out, paramsWithCount);
		return out;
	}

	// One parameter, key 1, holding a byte array of n bytes (value i % 251).
	inline Bytes byteArrayParam(uint32_t n)
	{
		// Eight bytes come before the data: a 16-bit parameter count, the key, the type and a
		// 32-bit length.
		Bytes out;
		put16(out, 1);
		put8(out, 1);
		put8(out, 0x78);
		put32(out, n);
		for(uint32_t i = 0; i < n; ++i)
			out.push_back(static_cast<uint8_t>(i % 251));
		return out;
	}

	inline Bytes text(const std::string& s)
	{
		return Bytes(s.begin(), s.end());
	}
}
