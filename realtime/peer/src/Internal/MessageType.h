/*
 * Gives the two header bytes their values: PeerBase refuses input without MAGIC and picks the
 * handler by the low seven bits, so 0x84 is an encrypted EVENT.
 */
#pragma once

#include <cstdint>

namespace Realtime::Pulse::Internal
{
	// Second byte of every operation-layer message (bit 7: encrypted body).
	namespace MessageType
	{
		constexpr uint8_t MAGIC = 0xF3;
		constexpr uint8_t ENCRYPTED = 0x80;

		constexpr uint8_t INIT_REQUEST = 0;
		constexpr uint8_t INIT_RESPONSE = 1;
		constexpr uint8_t OPERATION_REQUEST = 2;
		constexpr uint8_t OPERATION_RESPONSE = 3;
		constexpr uint8_t EVENT = 4;
		constexpr uint8_t INTERNAL_OPERATION_REQUEST = 6;
		constexpr uint8_t INTERNAL_OPERATION_RESPONSE = 7;
	}
}
