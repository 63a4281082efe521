/*
 * Plays the server end of the message layer: handle() takes one whole message from the transport
 * and returns the replies to send, if any. Type 6 runs the key exchange, which fills key_ and sets
 * keyReady_; from then on messages with the high bit set in the type byte can be decrypted, and
 * replies encrypted through message(). Plain and successfully decrypted messages are recorded in
 * received before they are answered, so tests can look at them even when no reply follows.
 */
#include "tests/realtime/peer/support/ServerApplication.h"

#include "realtime/peer/src/Internal/Encryption.h"

#include <algorithm>

namespace Enc = Realtime::Pulse::Internal::Encryption;

namespace loopback
{
	void ServerApplication::resetConnection()
	{
		// Only the key state is dropped here; received, initCount and appName keep what earlier
		// connections left.
		keyReady_ = false;
		for(uint8_t& b : key_)
			b = 0;
	}

	Bytes ServerApplication::initResponse() const
	{
		return Bytes{0xF3, 0x01, 0x00};
	}

	Bytes ServerApplication::message(uint8_t type, const Bytes& body, bool encrypt) const
	{
		if(!encrypt)
		{
			Bytes out(2 + body.size());
			out[0] = 0xF3;
			out[1] = type;
			std::copy(body.begin(), body.end(), out.begin() + 2);
			return out;
		}
		Bytes out{0xF3, type};
		// The high bit marks an encrypted body: type 3 goes out as 0x83, and handle() strips it
		// again with & 0x7F.
		out[1] = static_cast<uint8_t>(type | 0x80);
		const int length = Enc::outputLength(Enc::MODE_ENCRYPT, static_cast<int>(body.size()));
		Bytes cipherText(static_cast<std::size_t>(length));
		int written = 0;
		Enc::cipher(Enc::MODE_ENCRYPT, body.data(), static_cast<int>(body.size()), key_, cipherText.data(), written);
		cipherText.resize(static_cast<std::size_t>(written));
		append(out, cipherText);
		return out;
	}

	Bytes ServerApplication::operationResponse(uint8_t operationCode, int16_t returnCode, const Bytes& typedDebugMessage,
	                                           const Bytes& paramsWithCount, bool encrypt, uint8_t messageType) const
	{
		Bytes body;
		put8(body, operationCode);
		put16(body, static_cast<uint16_t>(returnCode));
		// An empty argument means absent: the debug message becomes the one byte 0x2A and the
		// parameters a 16-bit count of 0, so the body keeps its full layout.
		append(body, typedDebugMessage.empty() ? Bytes{0x2A} : typedDebugMessage);
		append(body, paramsWithCount.empty() ? Bytes{0x00, 0x00} : paramsWithCount);
		return message(messageType, body, encrypt);
	}

	Bytes ServerApplication::event(uint8_t code, const Bytes& paramsWithCount, bool encrypt) const
	{
		Bytes body;
		put8(body, code);
		append(body, paramsWithCount.empty() ? Bytes{0x00, 0x00} : paramsWithCount);
		return message(4, body, encrypt);
	}

	std::vector<Bytes> ServerApplication::handle(const Bytes& raw, uint8_t channel, bool reliable)
	{
		if(raw.size() < 2 || raw[0] != 0xF3)
			return {};
		AppMessage m;
		m.type = raw[1] & 0x7F;
		m.encrypted = (raw[1] & 0x80) != 0;
		m.raw = raw;
		m.channel = channel;
		m.reliable = reliable;
		m.body.assign(raw.begin() + 2, raw.end());
		if(m.encrypted)
		{
			// Without an agreed key the message is counted and dropped, and does not reach
			// received.
			if(!keyReady_)
			{
				++undecryptable;
				return {};
			}
			Bytes plain(m.body.size());
			int length = 0;
			if(!Enc::cipher(Enc::MODE_DECRYPT, m.body.data(), static_cast<int>(m.body.size()), key_, plain.data(), length))
			{
				++undecryptable;
				return {};
			}
			plain.resize(static_cast<std::size_t>(length));
			m.body = plain;
		}
		received.push_back(m);

		switch(m.type)
		{
		case 0: // init request: 7 fixed bytes, then the zero-padded name
			++initCount;
			appName.clear();
			for(std::size_t i = 7; i < m.body.size() && m.body[i]; ++i)
				appName += static_cast<char>(m.body[i]);
			return {initResponse()};
		case 6:
			return keyExchange(m);
		case 2:
			if(operationHandler)
				return operationHandler(*this, m);
			// The echo needs at least the operation code and the 16-bit parameter count; the copy
			// from index 1 carries both count and pairs.
			if(m.body.size() < 3)
				return {};
			// Echo: same operation code, return code 0, no debug message, the request's parameters.
			return {operationResponse(m.body[0], 0, Bytes{}, Bytes(m.body.begin() + 1, m.body.end()), m.encrypted)};
		default:
			return {};
		}
	}

	std::vector<Bytes> ServerApplication::keyExchange(const AppMessage& request)
	{
		const Bytes& b = request.body;
		// operation 0, one parameter, key 1, a byte array "x" with a 32-bit length
		if(b.size() < 9 || b[0] != 0 || get16(&b[1]) != 1 || b[3] != 1 || b[4] != 0x78)
			return {};
		const uint32_t length = get32(&b[5]);
		// The size check above keeps b.size() - 9 from wrapping below zero; with a 50-byte body a
		// length of up to 41 passes.
		if(length > b.size() - 9)
			return {};
		clientPublicKey.assign(b.begin() + 9, b.begin() + 9 + length);

		unsigned char secret[Enc::SECRET_MAX_LENGTH];
		unsigned char publicKey[Enc::PUBLIC_KEY_MAX_LENGTH];
		int secretLength = 0, publicKeyLength = 0;
		if(!Enc::generateKeyPair(secret, secretLength, publicKey, publicKeyLength))
			return {};
		keyReady_ = Enc::deriveSharedKey(secret, secretLength, clientPublicKey.data(), static_cast<int>(clientPublicKey.size()), key_)
		            == Enc::DeriveResult::OK;

		Bytes value(publicKey, publicKey + publicKeyLength);
		if(keyExchangeMode == KeyExchangeMode::CUSTOM_VALUE)
			value = customServerValue;
		Bytes params;
		put16(params, 1);
		put8(params, 1);
		put8(params, 0x78);
		put32(params, static_cast<uint32_t>(value.size()));
		append(params, value);
		const int16_t returnCode = keyExchangeMode == KeyExchangeMode::REFUSE ? 1 : 0;
		// Except in NORMAL mode the derived key is not used, so later encrypted messages count as
		// undecryptable.
		if(keyExchangeMode != KeyExchangeMode::NORMAL)
			keyReady_ = false;
		return {operationResponse(0, returnCode, Bytes{}, params, false, 7)};
	}
}
