/*
 * Translates between the bytes of one connection and the requests, responses and events the host
 * deals in. Incoming messages go through receive, which checks the two header bytes, decrypts the
 * body if it is flagged as encrypted, and then handles an init request, a key exchange or an
 * operation. Session carries the state from one message to the next: only an init request is
 * accepted before init, and nothing encrypted before a key has been agreed. Outgoing bodies come
 * from the encode functions, and wrap then adds the header and, given a key, the encryption.
 */
#include "server/net/MessageCodec.h"

#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/Hashtable.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/KeyIndex.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/SerializerImplementation.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/peer/src/Internal/PeerBase.h"
#include "realtime/peer/src/EventData.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/OperationResponse.h"

#include <openssl/crypto.h>

#include <cstring>

namespace cvserver::codec
{
	namespace Enc = Realtime::Pulse::Internal::Encryption;
	using Realtime::Common::nByte;
	using Realtime::Common::Object;
	using Writer = Realtime::Common::Helpers::SerializerImplementation;
	using Reader = Realtime::Common::Helpers::DeSerializerImplementation;
	// Where the client's init request keeps the application's name.
	constexpr std::size_t APP_NAME_OFFSET = Realtime::Pulse::Internal::PeerBase::APP_NAME_OFFSET;
	constexpr std::size_t INIT_REQUEST_LENGTH = Realtime::Pulse::Internal::PeerBase::INIT_REQUEST_LENGTH;

	namespace
	{
		// count, then untyped byte keys with typed values; only byte keys travel
		bool writeParameters(Writer& writer, const Realtime::Common::Hashtable& parameters)
		{
			const unsigned size = parameters.getSize();
			if(size > 255)
				return false;
			const short count = static_cast<short>(size);
			writer.writeBytes(&count, 2);
			for(unsigned i = 0; i < size; ++i)
			{
				// A failure here or below can leave the writer half filled. The encoders then
				// return before take, so the caller's body is untouched.
				const Object& key = parameters.getKeys()[i];
				if(key.getType() != Realtime::Common::TypeCode::BYTE || key.getDimensions() != 0)
					return false;
				if(!writer.push(key, false) || !writer.push(parameters[i], true))
					return false;
			}
			return true;
		}

		void take(const Writer& writer, Bytes& body)
		{
			body.assign(writer.getData(), writer.getData() + writer.getSize());
		}

		Incoming malformed(const char* reason)
		{
			Incoming in;
			in.kind = Incoming::Kind::Malformed;
			in.reason = reason;
			return in;
		}

		// Makes a fresh key pair, derives the session key from the client's public key and answers
		// with our own public key. If that fails the client still gets an answer, with return code
		// 1, and the session goes on without a key.
		Incoming keyExchange(Session& session, const Realtime::Pulse::OperationRequest& request)
		{
			if(request.getOperationCode() != 0)
				return malformed("unknown internal operation");
			const Object* value = request.getParameters().getValueObject(static_cast<nByte>(1));
			const bool isBytes = value && value->getType() == Realtime::Common::TypeCode::BYTE && value->getDimensions() == 1;
			// The size array is read only for a one-dimensional byte array, and the length is
			// bounded before the derivation sees it.
			const int length = isBytes ? value->getSizes()[0] : 0;
			if(!isBytes || length <= 0 || length > Enc::PUBLIC_KEY_MAX_LENGTH)
				return malformed("bad key exchange");
			const auto* clientKey = static_cast<const unsigned char*>(value->getData());

			unsigned char secret[Enc::SECRET_MAX_LENGTH];
			unsigned char publicKey[Enc::PUBLIC_KEY_MAX_LENGTH];
			int secretLength = 0, publicKeyLength = 0;
			// The old key goes first, so a repeated exchange that fails leaves no key rather than
			// the previous one.
			session.forgetKey();
			short returnCode = 1;
			if(Enc::generateKeyPair(secret, secretLength, publicKey, publicKeyLength)
			   && Enc::deriveSharedKey(secret, secretLength, clientKey, length, session.key) == Enc::DeriveResult::OK)
			{
				session.keyReady = true;
				returnCode = 0;
			}
			// A plain memset could be optimised away, as the array is not read again.
			OPENSSL_cleanse(secret, sizeof secret);
			// The derivation writes straight into session.key, so whatever a failed attempt left
			// there is wiped.
			if(!session.keyReady)
				session.forgetKey();

			Realtime::Common::Hashtable parameters;
			parameters.put(Realtime::Common::KeyObject<nByte>(1),
			               Realtime::Common::ValueObject<const nByte*>(publicKey, static_cast<short>(publicKeyLength)));
			Bytes body;
			Incoming in;
			// The answer goes out unencrypted: the client needs the public key inside it before it
			// can derive the shared key.
			if(!encodeResponseBody(Realtime::Pulse::OperationResponse(0, returnCode, Realtime::Common::JString(), parameters), body)
			   || !wrap(MessageType::INTERNAL_OPERATION_RESPONSE, body, nullptr, in.reply))
				return malformed("key exchange answer");
			in.kind = Incoming::Kind::KeyExchange;
			return in;
		}
	}

	Session::~Session()
	{
		forgetKey();
	}

	void Session::forgetKey()
	{
		OPENSSL_cleanse(key, sizeof key);
		keyReady = false;
	}

	// On failure out is left empty, so no half-built message can be sent.
	bool wrap(uint8_t type, const Bytes& body, const Key* key, Bytes& out)
	{
		out.clear();
		if(!key)
		{
			out.reserve(body.size() + 2);
			out.push_back(MessageType::MAGIC);
			out.push_back(type);
			out.insert(out.end(), body.begin(), body.end());
			return true;
		}
		// The cipher writes directly behind the two header bytes, which stay readable so that the
		// receiver can see the encrypted flag. The buffer is sized beforehand, and a different
		// written length counts as failure.
		const int length = Enc::outputLength(Enc::MODE_ENCRYPT, static_cast<int>(body.size()));
		out.assign(static_cast<std::size_t>(length) + 2, 0);
		out[0] = MessageType::MAGIC;
		out[1] = static_cast<uint8_t>(type | MessageType::ENCRYPTED);
		int written = 0;
		if(!Enc::cipher(Enc::MODE_ENCRYPT, body.data(), static_cast<int>(body.size()), *key, out.data() + 2, written)
		   || written != length)
		{
			out.clear();
			return false;
		}
		return true;
	}

	bool encodeResponseBody(const Realtime::Pulse::OperationResponse& response, Bytes& body)
	{
		Writer writer;
		const nByte code = response.getOperationCode();
		const short returnCode = response.getReturnCode();
		writer.writeBytes(&code, 1);
		writer.writeBytes(&returnCode, 2);
		// An empty debug message travels as an empty Object, not as a string of length zero.
		const bool pushed = response.getDebugMessage().length()
		                        ? writer.push(Realtime::Common::ValueObject<Realtime::Common::JString>(response.getDebugMessage()))
		                        : writer.push(Object());
		if(!pushed || !writeParameters(writer, response.getParameters()))
			return false;
		take(writer, body);
		return true;
	}

	bool encodeEventBody(const Realtime::Pulse::EventData& event, Bytes& body)
	{
		Writer writer;
		const nByte code = event.getCode();
		writer.writeBytes(&code, 1);
		if(!writeParameters(writer, event.getParameters()))
			return false;
		take(writer, body);
		return true;
	}

	std::optional<Realtime::Pulse::OperationRequest> decodeRequestBody(const uint8_t* body, std::size_t length)
	{
		// Three bytes are the smallest body: the operation code and a two-byte count of 0. The
		// upper bound keeps the cast to int below from overflowing.
		if(!body || length < 3 || length > 0x7FFFFFFF)
			return std::nullopt;
		Reader reader(body, static_cast<int>(length));
		nByte code = 0;
		short count = 0;
		if(!reader.readByte(code) || !reader.readShort(count) || count < 0)
			return std::nullopt;
		Realtime::Pulse::OperationRequest::Parameters parameters;
		// A request may repeat a key many times over: the index keeps that linear.
		Realtime::Common::Helpers::KeyIndex index(parameters.getHashtable());
		// The count is only a claim by the sender. Nothing is reserved for it, and the loop ends
		// at the first entry that cannot be read.
		for(short i = 0; i < count; ++i)
		{
			nByte key = 0;
			Object value;
			if(!reader.readByte(key) || !reader.pop(value))
				return std::nullopt;
			index.put(Realtime::Common::KeyObject<nByte>(key), value);
		}
		// Bytes left after the last parameter make the whole request invalid.
		if(reader.getRemaining() != 0)
			return std::nullopt;
		return Realtime::Pulse::OperationRequest(code, parameters);
	}

	Bytes initResponse()
	{
		return Bytes{MessageType::MAGIC, MessageType::INIT_RESPONSE, 0x00};
	}

	Incoming receive(Session& session, const uint8_t* message, std::size_t length)
	{
		if(!message || length < 2 || message[0] != MessageType::MAGIC)
			return malformed("not a message");
		const uint8_t type = message[1] & 0x7F;
		const bool encrypted = (message[1] & MessageType::ENCRYPTED) != 0;
		const uint8_t* body = message + 2;
		std::size_t bodyLength = length - 2;
		// Must live as long as body, which points into it after decryption.
		Bytes plain;
		if(encrypted)
		{
			if(!session.keyReady)
				return malformed("encrypted before a key exchange");
			// Only whole, non-empty blocks can be decrypted, and the cipher takes its length as an
			// int.
			if(bodyLength == 0 || bodyLength % Enc::BLOCK_SIZE != 0 || bodyLength > 0x7FFFFFFF)
				return malformed("bad cipher length");
			plain.assign(bodyLength, 0);
			int plainLength = 0;
			if(!Enc::cipher(Enc::MODE_DECRYPT, body, static_cast<int>(bodyLength), session.key, plain.data(), plainLength))
				return malformed("undecryptable");
			// The buffer was sized for the cipher text, and the plain text can be shorter, so the
			// surplus is cut off before decoding.
			plain.resize(static_cast<std::size_t>(plainLength));
			body = plain.data();
			bodyLength = plain.size();
		}

		if(type == MessageType::INIT_REQUEST)
		{
			if(encrypted || length < APP_NAME_OFFSET)
				return malformed("bad init request");
			Incoming in;
			if(session.initialised)
			{
				in.kind = Incoming::Kind::Ignored;
				return in;
			}
			session.initialised = true;
			session.appName.clear();
			// The name ends at a zero byte, at the end of the message or at INIT_REQUEST_LENGTH,
			// whichever comes first. A message of exactly APP_NAME_OFFSET bytes gives an empty
			// name.
			for(std::size_t i = APP_NAME_OFFSET; i < length && i < INIT_REQUEST_LENGTH && message[i]; ++i)
			{
				const char c = static_cast<char>(message[i]);
				// Keeps printable ASCII only: a line feed (0x0A) becomes '?', and so does each
				// byte from 0x80 up, whether char is signed or not.
				session.appName += (c >= 0x20 && c < 0x7F) ? c : '?';
			}
			in.kind = Incoming::Kind::Init;
			in.reply = initResponse();
			return in;
		}
		if(!session.initialised)
			return malformed("message before the init request");
		if(type != MessageType::OPERATION_REQUEST && type != MessageType::INTERNAL_OPERATION_REQUEST)
			return malformed("unknown message type");
		auto request = decodeRequestBody(body, bodyLength);
		if(!request)
			return malformed("undecodable operation");
		// Internal operations are answered here and do not reach the host as an Operation.
		if(type == MessageType::INTERNAL_OPERATION_REQUEST)
			return keyExchange(session, *request);
		Incoming in;
		in.kind = Incoming::Kind::Operation;
		in.encrypted = encrypted;
		in.request = std::move(request);
		return in;
	}
}
