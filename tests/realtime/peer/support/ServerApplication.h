#pragma once

#include "tests/realtime/peer/support/WireBytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace loopback
{
	// One operation-layer message received from the client (0xF3, type, body).
	struct AppMessage
	{
		uint8_t type = 0;      // message type without the encryption bit
		bool encrypted = false;
		Bytes raw;             // as it arrived
		Bytes body;            // plain body (decrypted when it was encrypted)
		uint8_t channel = 0;   // UDP only: the command's channel
		bool reliable = true;  // UDP only
	};

	// The server side of the operation layer shared by both loopback servers:
	// init handshake, key exchange, and operations (echoed unless a handler is set).
	class ServerApplication
	{
	public:
		enum class KeyExchangeMode
		{
			NORMAL,
			REFUSE,       // answer with return code 1 (and a valid value)
			CUSTOM_VALUE, // answer with customServerValue as the server's value
		};

		// Returns the complete messages to send back for one request.
		using OperationHandler = std::function<std::vector<Bytes>(ServerApplication&, const AppMessage&)>;

		// Handles one complete message; returns the messages to send back.
		std::vector<Bytes> handle(const Bytes& message, uint8_t channel = 0, bool reliable = true);

		// A new transport connection: forget the init and the key.
		void resetConnection();

		Bytes initResponse() const;
		// paramsWithCount: the 16-bit count and the (key, typed value) pairs.
		Bytes operationResponse(uint8_t operationCode, int16_t returnCode, const Bytes& typedDebugMessage,
		                        const Bytes& paramsWithCount, bool encrypt, uint8_t messageType = 3) const;
		Bytes event(uint8_t code, const Bytes& paramsWithCount, bool encrypt) const;
		// Wraps a plain body into a message, encrypted with the agreed key when asked.
		Bytes message(uint8_t type, const Bytes& body, bool encrypt) const;

		bool keyReady() const { return keyReady_; }
		const uint8_t* key() const { return key_; }

		KeyExchangeMode keyExchangeMode = KeyExchangeMode::NORMAL;
		Bytes customServerValue;
		OperationHandler operationHandler;

		// What arrived, in order (operation requests, internal requests, init).
		std::vector<AppMessage> received;
		int initCount = 0;
		std::string appName;
		Bytes clientPublicKey;
		int undecryptable = 0;

	private:
		std::vector<Bytes> keyExchange(const AppMessage& request);

		bool keyReady_ = false;
		uint8_t key_[32] = {};
	};
}
