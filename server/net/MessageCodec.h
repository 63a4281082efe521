#pragma once

#include "realtime/peer/src/Internal/Encryption.h"
#include "realtime/peer/src/Internal/MessageType.h"
#include "realtime/peer/src/OperationRequest.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Realtime::Pulse
{
	class EventData;
	class OperationResponse;
}

namespace cvserver::codec
{
	using Bytes = std::vector<uint8_t>;
	namespace MessageType = Realtime::Pulse::Internal::MessageType;

	using Key = unsigned char[Realtime::Pulse::Internal::Encryption::SHARED_KEY_LENGTH];

	// The operation-layer state of one connection: whether it has sent its init
	// request, and the key agreed in its key exchange.
	struct Session
	{
		bool initialised = false;
		bool keyReady = false;
		Key key = {};
		std::string appName;

		~Session();
		void forgetKey();
	};

	// A message (magic, type, body), its body encrypted with the key when given.
	bool wrap(uint8_t type, const Bytes& body, const Key* key, Bytes& out);

	// Bodies without the two header bytes.
	bool encodeResponseBody(const Realtime::Pulse::OperationResponse& response, Bytes& body);
	bool encodeEventBody(const Realtime::Pulse::EventData& event, Bytes& body);
	std::optional<Realtime::Pulse::OperationRequest> decodeRequestBody(const uint8_t* body, std::size_t length);

	Bytes initResponse();

	// What one received message asks of the connection.
	struct Incoming
	{
		enum class Kind
		{
			Malformed,   // not a message of this protocol, undecryptable, or out of turn
			Init,        // the init request: send 'reply', then the peer is connected
			KeyExchange, // send 'reply'
			Operation,   // hand 'request' to the logic
			Ignored,     // well-formed but nothing to do (a repeated init)
		};
		Kind kind = Kind::Malformed;
		std::string reason;
		Bytes reply;
		std::optional<Realtime::Pulse::OperationRequest> request;
		bool encrypted = false;
	};

	// Reads one complete message of a connection and updates its session.
	Incoming receive(Session& session, const uint8_t* message, std::size_t length);
}
