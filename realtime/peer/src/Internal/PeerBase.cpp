/*
 * Carries requests, responses and events between the application and a transport subclass, and
 * keeps the connection state, keys, clock and statistics. Outgoing, opCustom() serializes a
 * request, encrypts it if asked and hands it to the subclass's send(). Incoming,
 * deserializeOperation() checks the header and passes the body to a handler that decrypts it,
 * parses it and calls the listener. Encryption needs an order: connect, startKeyExchange(), then
 * the server's answer, from which deriveSharedKey() makes the key. Stopping a connection wipes the
 * keys, so the next one needs a new exchange.
 */
#include "realtime/peer/src/Internal/PeerBase.h"

#include "realtime/common/src/ANSIString.h"
#include "realtime/common/src/Clock.h"
#include "realtime/common/src/DeSerializerImplementation.h"
#include "realtime/common/src/KeyIndex.h"
#include "realtime/common/src/KeyObject.h"
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/common/src/SerializerImplementation.h"
#include "realtime/common/src/ValueObject.h"
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/EventData.h"
#include "realtime/peer/src/Internal/MessageType.h"
#include "realtime/peer/src/Internal/PulseConnect.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/OperationResponse.h"
#include "realtime/peer/src/PulseListener.h"
#include "realtime/peer/src/StatusCode.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#define PEER_LOG(level, ...) logger.log(level, "peer/src/Internal/PeerBase", __FUNCTION__, true, __LINE__, __VA_ARGS__)

namespace Realtime::Pulse::Internal
{
	namespace MM = Common::MemoryManagement;
	using Common::nByte;
	using Common::LogLevel::Debug;
	using Common::LogLevel::Error;
	using Common::LogLevel::Info;
	using Common::LogLevel::Warning;

	namespace
	{
		const unsigned char INIT_REQUEST_TEMPLATE[PeerBase::APP_NAME_OFFSET] = {
			MessageType::MAGIC, MessageType::INIT_REQUEST, 0x01, 0x06, 0x01, 0x04, 0x00, 0x02, 0x07,
		};

		typedef Common::Helpers::DeSerializerImplementation BodyReader;

		// count, then (untyped byte key, typed value) pairs into a table keyed by byte Objects
		bool readParameters(BodyReader& reader, Common::Hashtable& parameters)
		{
			short count = 0;
			if(!reader.readShort(count) || count < 0)
				return false;
			// a message may repeat its keys many times over
			Common::Helpers::KeyIndex index(parameters);
			for(short i = 0; i < count; ++i)
			{
				nByte key = 0;
				Common::Object value;
				if(!reader.readByte(key) || !reader.pop(value))
					return false;
				index.put(Common::KeyObject<nByte>(key), value);
			}
			return true;
		}

		// Cutting the milliseconds to 32 bits makes the value wrap after about 49.7 days, so times
		// are compared by unsigned subtraction and not by size. The unused parameter makes the
		// signature match that of a ClockSource.
		uint32_t wallClock(void*)
		{
			return static_cast<uint32_t>(Common::getTimeMs());
		}
	}

	PeerBase::PeerBase(PulseListener& peerListener, Common::Logger& peerLogger, int packageHeaderSize)
		: listener(peerListener)
		, logger(peerLogger)
		, trafficStatsIncoming(packageHeaderSize)
		, trafficStatsOutgoing(packageHeaderSize)
	{
		std::memset(initRequest, 0, sizeof initRequest);
		std::memcpy(initRequest, INIT_REQUEST_TEMPLATE, sizeof INIT_REQUEST_TEMPLATE);
	}

	PeerBase::~PeerBase(void)
	{
		if(connection)
		{
			connection->closeConnection();
			connection->release();
			connection = nullptr;
		}
		forgetKeys();
	}

	uint32_t PeerBase::clock(void) const
	{
		return clockSource ? clockSource(clockContext) : wallClock(nullptr);
	}

	// A null source brings back the wall clock. The context is kept as a bare pointer and handed
	// to the source at every clock() call, so it has to live as long as the source is set.
	void PeerBase::setClockSource(ClockSource source, void* context)
	{
		clockSource = source;
		clockContext = context;
	}

	// Takes over the caller's reference to the new connection: no reference is added here, and the
	// release() comes with the next replacement or in the destructor. Null is accepted, since the
	// users of the pointer in these methods test it first.
	void PeerBase::replaceConnection(PulseConnect* newConnection)
	{
		if(connection)
		{
			connection->closeConnection();
			connection->release();
		}
		connection = newConnection;
	}

	// The listener runs inside this call and may end or restart the connection, so callers update
	// their own state before calling and should not rely on older values afterwards.
	void PeerBase::statusChanged(int statusCode)
	{
		listener.onStatusChanged(statusCode);
	}

	bool PeerBase::connect(const Common::JString& address, const char* appName)
	{
		PEER_LOG(Info, L"address: %ls", address.cstr());
		if(!address.length())
		{
			PEER_LOG(Error, L"failed: invalid parameters");
			return false;
		}
		if(connectionState != ConnectionState::DISCONNECTED)
		{
			PEER_LOG(Error, L"failed: Peer is already connected!");
			return false;
		}
		// The reset comes only after both checks, so a refused connect() leaves a running
		// connection and its keys untouched.
		reset();
		serverAddress = address;
		const char* name = appName ? appName : "Lite";
		// Clears the whole name field first, otherwise a short name would keep the tail of a
		// longer one from an earlier connect().
		std::memset(initRequest + APP_NAME_OFFSET, 0, INIT_REQUEST_LENGTH - APP_NAME_OFFSET);
		// Longer names are cut: byte 40 always stays 0.
		for(int i = 0; i < APP_NAME_MAX_LENGTH && name[i]; ++i)
			initRequest[APP_NAME_OFFSET + i] = static_cast<unsigned char>(name[i]);
		if(!startConnection(Common::ANSIString(address).cstr()))
		{
			PEER_LOG(Error, L"failed: PulseConnect_createConnection() failed.");
			return false;
		}
		return true;
	}

	Common::JString PeerBase::getServerAddress(void) const
	{
		return serverAddress;
	}

	// Puts the per-connection values back to their start. cleanup() is virtual, so a subclass
	// drops its own queues and buffers in the same step. The 300 ms round trip is only a first
	// guess that updateRoundTripTimeAndVariance() then moves towards the measured samples.
	void PeerBase::reset(void)
	{
		PEER_LOG(Debug, L"");
		cleanup();
		peerID = 0xFFFF;
		timeBase = challenge = clock();
		roundTripTime = 300;
		isSendingCommand = false;
		serverTimeOffsetAvailable = false;
		serverTimeOffset = 0;
		applicationInitialized = false;
	}

	void PeerBase::forgetKeys(void)
	{
		// OPENSSL_cleanse is used because a compiler may drop a memset on memory that is not read
		// again. The lengths and flags are cleared along with the bytes, so that opCustom() and
		// decryptBody() refuse to work with a wiped key.
		OPENSSL_cleanse(secret, sizeof secret);
		OPENSSL_cleanse(sharedKey, sizeof sharedKey);
		secretLength = 0;
		publicKeyLength = 0;
		sharedKeyPresent = false;
		encryptionAvailable = false;
	}

	void PeerBase::cleanup(void)
	{
		connectionState = ConnectionState::DISCONNECTED;
		forgetKeys();
	}

	// Closes the connection but keeps the object, which replaceConnection() or the destructor
	// releases later. Since cleanup() wipes the keys, nothing can be encrypted or decrypted after
	// this call until a new exchange succeeds.
	void PeerBase::stopConnection(void)
	{
		if(connection)
			connection->closeConnection();
		cleanup();
		timeBase = challenge = clock();
	}

	void PeerBase::onDisconnected(void)
	{
		PEER_LOG(Debug, L"");
		// Stopping comes before the report, so the listener already sees DISCONNECTED and a
		// connect() made from the callback passes its state check.
		stopConnection();
		statusChanged(StatusCode::DISCONNECTED);
	}

	void PeerBase::onSendComplete(int error)
	{
		isSendingCommand = false;
		// Remembered before the state changes below, because the status code depends on what the
		// peer was doing when the send failed. A NETWORK error while connecting reports
		// CONNECT_FAILED and then DISCONNECTED; the same error later reports CONNECTION_LOST and
		// then DISCONNECTED. Other errors on an established connection report SEND_FAILED and
		// leave the state alone.
		const bool wasConnecting = connectionState == ConnectionState::CONNECTING;
		const bool lost = error == ConnectionError::NETWORK || error == ConnectionError::CLOSED;
		if((wasConnecting && error) || lost)
			connectionState = ConnectionState::DISCONNECTING;
		if(!error)
			return;
		statusChanged(wasConnecting ? StatusCode::CONNECT_FAILED : lost ? StatusCode::CONNECTION_LOST : StatusCode::SEND_FAILED);
		if(lost)
			onDisconnected();
	}

	// Received data is taken in first, then dispatched, then the output is sent, so requests made
	// by the listener during dispatch can leave in the same call. Both loops end when the
	// transport returns false. With dispatch == false incoming messages stay queued, but sending
	// still goes on.
	void PeerBase::service(bool dispatch)
	{
		serviceBasic();
		PEER_LOG(Debug, dispatch ? L"dispatch == true" : L"dispatch == false");
		if(dispatch)
			while(dispatchIncomingCommands())
				;
		while(sendOutgoingCommands())
			;
	}

	void PeerBase::serviceBasic(void)
	{
		if(connection)
			connection->service();
	}

	// The default for transports that have no acknowledgements to send on their own; EnetPeer
	// overrides it.
	bool PeerBase::sendAcksOnly(void)
	{
		return false;
	}

	bool PeerBase::opCustom(const OperationRequest& operationRequest, bool sendReliable, uint8_t channelId, bool encrypt, uint8_t messageType)
	{
		// serializeOperation() falls back to a plain body when no key is available, so this check
		// is what keeps a request meant to be encrypted from going out readable.
		if(encrypt && !encryptionAvailable)
		{
			PEER_LOG(Error, L"failed - exchange keys first to enable encryption!");
			return false;
		}
		if(connectionState != ConnectionState::CONNECTED)
		{
			PEER_LOG(Error, L"failed - call Connect() first!");
			return false;
		}
		if(channelId >= channelCount)
		{
			PEER_LOG(Error, L"failed - channelId %d is out of channel-count bounds %d-%d)", channelId, 0, channelCount - 1);
			return false;
		}
		unsigned char* buffer = nullptr;
		int length = 0;
		if(!serializeOperation(operationRequest, buffer, length, encrypt, messageType) || !buffer || !length)
		{
			MM::deallocateArray(buffer);
			return false;
		}
		// The buffer belongs to this method and is freed as soon as send() returns. A true result
		// therefore means that the request was serialized and passed to send(), not that it has
		// arrived.
		send(sendReliable ? 6 : 7, buffer, length, channelId);
		MM::deallocateArray(buffer);
		return true;
	}

	// On success the caller owns the buffer and must free it with deallocateArray(); on failure it
	// is null. The body is the operation code, a two-byte count, then the keys without and the
	// values with their type, the same layout that readParameters() expects.
	bool PeerBase::serializeOperation(const OperationRequest& operationRequest, unsigned char*& buffer, int& length, bool encrypt, uint8_t messageType)
	{
		PEER_LOG(Debug, L"");
		buffer = nullptr;
		length = 0;
		Common::Helpers::SerializerImplementation body;
		const Common::Hashtable& parameters = operationRequest.getParameters().getHashtable();
		const nByte code = operationRequest.getOperationCode();
		const short count = static_cast<short>(parameters.getSize());
		body.extendInternalBuffer(3);
		body.writeBytes(&code, 1);
		body.writeBytes(&count, 2);
		for(unsigned int i = 0; i < parameters.getSize(); ++i)
		{
			if(!body.push(parameters.getKeys()[i], false) || !body.push(parameters[i], true))
			{
				PEER_LOG(Error, L"failed due to a data type, not supported by protocol");
				return false;
			}
		}
		const unsigned char* plain = body.getData();
		const int plainLength = static_cast<int>(body.getSize());
		const bool encrypted = encrypt && encryptionAvailable;
		// The encrypted size is worked out before the allocation, so the cipher can write straight
		// behind the two header bytes, and the number of bytes it reports is checked against this
		// size afterwards.
		const int bodyLength = encrypted ? Encryption::outputLength(Encryption::MODE_ENCRYPT, plainLength) : plainLength;
		buffer = MM::allocateArray<unsigned char>(static_cast<std::size_t>(bodyLength) + 2);
		if(!buffer)
			return false;
		buffer[0] = MessageType::MAGIC;
		// The header stays unencrypted, because the receiver needs bit 7 to know whether to
		// decrypt. An encrypted OPERATION_REQUEST has 2 | 0x80 = 0x82 here.
		buffer[1] = static_cast<unsigned char>(encrypted ? (messageType | MessageType::ENCRYPTED) : messageType);
		if(encrypted)
		{
			int written = 0;
			if(!Encryption::cipher(Encryption::MODE_ENCRYPT, plain, plainLength, sharedKey, buffer + 2, written) || written != bodyLength)
			{
				MM::deallocateArray(buffer);
				buffer = nullptr;
				return false;
			}
		}
		else if(plainLength)
			std::memcpy(buffer + 2, plain, static_cast<std::size_t>(plainLength));
		length = bodyLength + 2;
		return true;
	}

	// The result only says whether the header was valid. A body that cannot be decrypted or parsed
	// is logged and dropped by its handler, and an unknown type is ignored, yet both return true.
	bool PeerBase::deserializeOperation(const unsigned char* bytes, int length)
	{
		PEER_LOG(Debug, L"");
		if(!bytes || length < 2)
		{
			PEER_LOG(Error, L"failed: UDP/TCP data too short! %d", length);
			return false;
		}
		if(bytes[0] != MessageType::MAGIC)
		{
			PEER_LOG(Error, L"failed: MagicNumber should be 0xF3, but it is %X ", bytes[0]);
			return false;
		}
		const uint8_t type = bytes[1] & 0x7F;
		const bool encrypted = (bytes[1] & MessageType::ENCRYPTED) != 0;
		PEER_LOG(Debug, L"bodyBuff: %d, msgType: %d (event = %d)", length, type, MessageType::EVENT);
		switch(type)
		{
		case MessageType::INIT_RESPONSE:
			initCallback();
			break;
		case MessageType::OPERATION_RESPONSE:
		case MessageType::INTERNAL_OPERATION_RESPONSE:
			deserializeOperationResponse(bytes, encrypted, length - 2, type);
			break;
		case MessageType::EVENT:
			deserializeEvent(bytes, encrypted, length - 2);
			break;
		default:
			break;
		}
		return true;
	}

	// Tests sharedKeyPresent, which deriveSharedKey() sets once a key has been agreed. On success
	// the caller owns plain; on failure plain is null and nothing has to be freed.
	bool PeerBase::decryptBody(const unsigned char* body, int length, unsigned char*& plain, int& plainLength)
	{
		plain = nullptr;
		plainLength = 0;
		if(!sharedKeyPresent)
		{
			PEER_LOG(Error, L"received an encrypted message, but no encryption key has been agreed; message dropped");
			return false;
		}
		// An empty body still asks for one byte, so a null result can only mean that the
		// allocation failed.
		plain = MM::allocateArray<unsigned char>(static_cast<std::size_t>(length > 0 ? length : 1));
		if(!plain || !Encryption::cipher(Encryption::MODE_DECRYPT, body, length, sharedKey, plain, plainLength))
		{
			MM::deallocateArray(plain);
			plain = nullptr;
			PEER_LOG(Error, L"could not decrypt a received message of %d bytes; message dropped", length);
			return false;
		}
		return true;
	}

	// Lets the handlers read plain and encrypted messages alike. Body points either into the
	// received bytes or at the decrypted copy, and only that copy, plain, is the caller's to free;
	// it stays null for an unencrypted message.
	bool PeerBase::openBody(const unsigned char* bytes, bool encrypted, int bodyLength, const unsigned char*& body,
	                        unsigned char*& plain, int& length)
	{
		body = bytes + 2;
		plain = nullptr;
		length = bodyLength;
		if(!encrypted)
			return true;
		if(!decryptBody(body, bodyLength, plain, length))
			return false;
		body = plain;
		return true;
	}

	void PeerBase::takeServerTime(uint32_t serverTime, int roundTripSample, uint32_t now)
	{
		// Half the sample rounded down, negative samples included.
		const int half = roundTripSample >= 0 ? roundTripSample / 2 : -((1 - roundTripSample) / 2);
		// Adding half the round trip estimates the server's time at this moment, assuming both
		// directions take equally long. With server time 10000, a sample of 100 and a local clock
		// of 4000, the offset is 10000 + 50 - 4000 = 6050. Unsigned arithmetic keeps this right
		// when either clock wraps.
		serverTimeOffset = static_cast<int>(serverTime + static_cast<uint32_t>(half) - now);
		serverTimeOffsetAvailable = true;
	}

	bool PeerBase::deserializeOperationResponse(const unsigned char* bytes, bool encrypted, int bodyLength, uint8_t messageType)
	{
		PEER_LOG(Debug, L"");
		const unsigned char* body = nullptr;
		unsigned char* plain = nullptr;
		int length = 0;
		if(!openBody(bytes, encrypted, bodyLength, body, plain, length))
			return false;
		BodyReader reader(body, length);
		nByte code = 0;
		short returnCode = 0;
		Common::Object debugValue;
		Common::Hashtable parameters;
		const bool complete = reader.readByte(code) && reader.readShort(returnCode) && reader.pop(debugValue)
		                      && readParameters(reader, parameters);
		// Freed before any callback and on the failure path too. The reader points into this
		// buffer for encrypted messages, so nothing may be read through it from here on.
		MM::deallocateArray(plain);
		if(!complete)
		{
			PEER_LOG(Error, L"failed: operation response of %d bytes is incomplete or malformed; dropped", bodyLength);
			return false;
		}
		Common::JString debugMessage;
		// The debug value is optional text: anything other than a single string leaves the message
		// empty and does not make the response fail.
		if(debugValue.getType() == Common::TypeCode::STRING && debugValue.getDimensions() == 0)
			debugMessage = Common::ValueObject<Common::JString>(debugValue).getDataCopy();
		const OperationResponse response(code, returnCode, debugMessage, parameters);

		const uint32_t start = clock();
		if(messageType == MessageType::INTERNAL_OPERATION_RESPONSE)
		{
			// Operation 0 is the key exchange started by sendKeyExchangeRequest(); other internal
			// responses are accepted without any effect.
			if(code != 0)
				return true;
			deriveSharedKey(response);
		}
		else if(messageType == MessageType::OPERATION_RESPONSE)
			listener.onOperationResponse(response);
		else
		{
			PEER_LOG(Error, L"msgType not expected here: %d", messageType);
			return false;
		}
		if(trafficStatsEnabled)
		{
			trafficStatsGameLevel.countResult(byteCountCurrentDispatch);
			trafficStatsGameLevel.timeForResponseCallback(code, elapsed(clock(), start));
		}
		return true;
	}

	bool PeerBase::deserializeEvent(const unsigned char* bytes, bool encrypted, int bodyLength)
	{
		const unsigned char* body = nullptr;
		unsigned char* plain = nullptr;
		int length = 0;
		if(!openBody(bytes, encrypted, bodyLength, body, plain, length))
			return false;
		BodyReader reader(body, length);
		nByte code = 0;
		Common::Hashtable parameters;
		const bool complete = reader.readByte(code) && readParameters(reader, parameters);
		MM::deallocateArray(plain);
		if(!complete)
		{
			PEER_LOG(Error, L"failed: event of %d bytes is incomplete or malformed; dropped", bodyLength);
			return false;
		}
		// The listener gets only events that were read completely. The clock is taken around the
		// callback, so the statistics measure the time the application spent in it and not the
		// parsing.
		const EventData event(code, parameters);
		const uint32_t start = clock();
		listener.onEvent(event);
		if(trafficStatsEnabled)
		{
			trafficStatsGameLevel.countEvent(byteCountCurrentDispatch);
			trafficStatsGameLevel.timeForEventCallback(code, elapsed(clock(), start));
		}
		return true;
	}

	void PeerBase::initCallback(void)
	{
		PEER_LOG(Debug, L"< read init");
		// Set before the listener is told, since getConnectionState() reports INITIALIZING instead
		// of CONNECTED while this flag is false.
		applicationInitialized = true;
		fetchServerTimestamp();
		statusChanged(StatusCode::CONNECTED);
	}

	void PeerBase::updateRoundTripTimeAndVariance(int sample)
	{
		PEER_LOG(Debug, L"");
		if(sample < 0)
			return;
		// 64-bit intermediates: a long silence gives samples near the 32-bit limit.
		const int64_t rtt = roundTripTime + (static_cast<int64_t>(sample) - roundTripTime) / 8;
		// The average moves an eighth of the way to each sample, and the deviation is then
		// measured from the new average. With an average of 300, a variance of 20 and a sample of
		// 380, the average becomes 310 and the variance 20 * 3 / 4 + 70 / 4 = 15 + 17 = 32.
		roundTripTime = static_cast<int>(rtt);
		const int64_t difference = static_cast<int64_t>(sample) - roundTripTime;
		const int64_t variance = static_cast<int64_t>(roundTripTimeVariance) * 3 / 4 + (difference < 0 ? -difference : difference) / 4;
		roundTripTimeVariance = static_cast<int>(variance);
	}

	// A result of 0 can mean that no server time has been taken yet as well as a real offset of 0.
	int PeerBase::getServerTimeOffset(void) const
	{
		return serverTimeOffsetAvailable ? serverTimeOffset : 0;
	}

	int PeerBase::getServerTime(void) const
	{
		if(!serverTimeOffsetAvailable)
			return 0;
		return static_cast<int>(static_cast<uint32_t>(serverTimeOffset) + clock());
	}

	int PeerBase::getBytesOut(void) const
	{
		return connection ? connection->getBytesOut() : 0;
	}

	int PeerBase::getBytesIn(void) const
	{
		return connection ? connection->getBytesIn() : 0;
	}

	// Translates the internal state for the application: CONNECTED counts only once the init
	// response has arrived, and TIMING_OUT is shown as DISCONNECTING.
	int PeerBase::getConnectionState(void) const
	{
		switch(connectionState)
		{
		case ConnectionState::CONNECTED:
			return applicationInitialized ? ConnectionState::CONNECTED : ConnectionState::INITIALIZING;
		case ConnectionState::TIMING_OUT:
			return ConnectionState::DISCONNECTING;
		default:
			return connectionState;
		}
	}

	void PeerBase::setCRCEnabled(bool enabled)
	{
		// The setting has to stay fixed during a connection because sizes depend on it: EnetPeer
		// cuts fragments of 1151 bytes with the CRC and 1155 without.
		if(connectionState != ConnectionState::DISCONNECTED)
		{
			PEER_LOG(Error, L"CRCEnabled can only be set while disconnected.");
			return;
		}
		crcEnabled = enabled;
	}

	bool PeerBase::startKeyExchange(void)
	{
		return sendKeyExchangeRequest();
	}

	bool PeerBase::sendKeyExchangeRequest(void)
	{
		unsigned char publicKey[Encryption::PUBLIC_KEY_MAX_LENGTH];
		int keyLength = 0;
		int drawnLength = 0;
		// Wiping the old keys first means that encrypted requests are refused until the server has
		// answered. The lengths are stored only after the pair was made, so secretLength == 0
		// tells deriveSharedKey() that no exchange is open.
		forgetKeys();
		if(!Encryption::generateKeyPair(secret, drawnLength, publicKey, keyLength))
		{
			PEER_LOG(Error, L"failed: the key pair for the key exchange could not be made");
			return false;
		}
		secretLength = drawnLength;
		publicKeyLength = keyLength;
		OperationRequest::Parameters parameters;
		parameters.put(static_cast<nByte>(1), Common::ValueObject<const nByte*>(publicKey, static_cast<short>(keyLength)));
		// The request itself must go out unencrypted, since there is no shared key yet, and
		// opCustom() refuses it unless the peer is connected.
		return opCustom(OperationRequest(0, parameters), true, 0, false, MessageType::INTERNAL_OPERATION_REQUEST);
	}

	void PeerBase::deriveSharedKey(const OperationResponse& response)
	{
		if(response.getReturnCode() != 0)
		{
			statusChanged(StatusCode::ENCRYPTION_FAILED);
			return;
		}
		const Common::Object value = response.getParameterForCode(1);
		// The type and the dimension are checked before the data is cast, and the size is checked
		// before the key is used, because this value comes from the network.
		const bool isByteArray = value.getType() == Common::TypeCode::BYTE && value.getDimensions() == 1;
		const int keySize = isByteArray ? value.getSizes()[0] : 0;
		const nByte* serverKey = isByteArray ? static_cast<const nByte*>(value.getData()) : nullptr;
		if(!serverKey || keySize <= 0 || keySize > Encryption::PUBLIC_KEY_MAX_LENGTH)
		{
			PEER_LOG(Error, L"establishing encryption keys failed. Server's public key is NULL or has an unexpected size. Keysize is %d", keySize);
			statusChanged(StatusCode::ENCRYPTION_FAILED);
			return;
		}
		if(!secretLength)
		{
			PEER_LOG(Error, L"establishing encryption keys failed. No key exchange was started on this connection.");
			statusChanged(StatusCode::ENCRYPTION_FAILED);
			return;
		}
		switch(Encryption::deriveSharedKey(secret, secretLength, serverKey, keySize, sharedKey))
		{
		case Encryption::DeriveResult::OK:
			break;
		case Encryption::DeriveResult::KEY_OUT_OF_RANGE:
			PEER_LOG(Error, L"establishing encryption keys failed. Server's public key is outside the group.");
			statusChanged(StatusCode::ENCRYPTION_FAILED);
			return;
		default:
			PEER_LOG(Error, L"establishing encryption keys failed.");
			statusChanged(StatusCode::ENCRYPTION_FAILED);
			return;
		}
		// The flags are set only after the derivation succeeded and before the report, so the
		// listener can send encrypted requests from within the ENCRYPTION_READY callback.
		sharedKeyPresent = true;
		encryptionAvailable = true;
		statusChanged(StatusCode::ENCRYPTION_READY);
	}

	void PeerBase::setTrafficStatsEnabled(bool enabled)
	{
		// Without this return, enabling twice would move the start time and lose the period
		// already running. Finished periods add up: on at 1000, off at 4000, on at 10000 and read
		// at 12000 gives 3000 + 2000 = 5000 ms.
		if(enabled == trafficStatsEnabled)
			return;
		const uint32_t now = clock();
		if(enabled)
			trafficStatsStartTime = now;
		else
			trafficStatsElapsedMs = static_cast<int>(static_cast<uint32_t>(trafficStatsElapsedMs) + (now - trafficStatsStartTime));
		trafficStatsEnabled = enabled;
	}

	int PeerBase::getTrafficStatsElapsedMs(void) const
	{
		uint32_t total = static_cast<uint32_t>(trafficStatsElapsedMs);
		if(trafficStatsEnabled)
			total += clock() - trafficStatsStartTime;
		return static_cast<int>(total);
	}

	void PeerBase::clearTrafficStats(void)
	{
		const int headerSize = trafficStatsIncoming.getPackageHeaderSize();
		trafficStatsIncoming = TrafficStatsCounter(headerSize);
		trafficStatsOutgoing = TrafficStatsCounter(headerSize);
		trafficStatsGameLevel = TrafficStatsGameLevelCounter();
		trafficStatsElapsedMs = 0;
		// Switched off first, because setTrafficStatsEnabled(true) returns early when already
		// enabled and would not set a new start time. Statistics are therefore running after a
		// clear, even if they were off before.
		trafficStatsEnabled = false;
		setTrafficStatsEnabled(true);
	}

	void PeerBase::clearTrafficStatsMaxima(void)
	{
		trafficStatsGameLevel.resetMaximumCounters();
	}

	Common::JString PeerBase::trafficStatsReport(bool all) const
	{
		Common::JString out(L"Rtt(variance): ");
		out += roundTripTime;
		out += L"(";
		out += roundTripTimeVariance;
		out += L"). Ms since last receive: ";
		out += elapsed(clock(), timestampOfLastReceive);
		out += L". Stats elapsed: ";
		// Whole seconds, rounded down: 5999 ms is shown as 5.
		out += getTrafficStatsElapsedMs() / 1000;
		out += L"sec.\n";
		out += trafficStatsGameLevel.vitalStatsToString();
		if(all)
		{
			out += L"\nIncoming: ";
			trafficStatsIncoming.appendText(out);
			out += L"\nOutgoing: ";
			trafficStatsOutgoing.appendText(out);
		}
		return out;
	}
}
