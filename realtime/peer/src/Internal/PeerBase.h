/*
 * Declares the state and virtual interface that a peer shares between transports, and leaves
 * connecting, sending, dispatching and the queues to the derived class as pure virtual methods. As
 * a PulseConnectListener the peer is also the callback target of the socket layer:
 * PulseConnect::service reports a finished send, which arrives here in onSendComplete. Derived
 * classes work directly on the protected fields, so connection state, timing, keys and counters
 * form one shared set. Times are unsigned 32-bit milliseconds that wrap around, which is why
 * differences belong in elapsed(). The socket object is reference counted and is exchanged through
 * replaceConnection.
 */
#pragma once

#include "realtime/common/src/JString.h"
#include "realtime/peer/src/Internal/Encryption.h"
#include "realtime/peer/src/Internal/PulseConnectListener.h"
#include "realtime/peer/src/Internal/TrafficStatsCounter.h"
#include "realtime/peer/src/Internal/TrafficStatsGameLevelCounter.h"

#include <cstdint>

namespace Realtime::Common
{
	class Logger;
}

namespace Realtime::Pulse
{
	class OperationRequest;
	class OperationResponse;
	class PulseListener;
}

namespace Realtime::Pulse::Internal
{
	// A forward declaration is enough because PulseConnect appears here only as a pointer; code
	// that calls into it has to include PulseConnect.h.
	class PulseConnect;

	// The transport-independent core of a peer: connection states, the service
	// loop, operation messages, round-trip and server time, the key exchange and
	// the traffic counters. EnetPeer (UDP) and TPeer (TCP) frame the messages.
	class PeerBase : public PulseConnectListener
	{
	public:
		// Milliseconds; the low 32 bits of the wall clock unless replaced.
		using ClockSource = uint32_t (*)(void* context);

		static constexpr int INIT_REQUEST_LENGTH = 41;
		static constexpr int APP_NAME_OFFSET = 9;
		// From offset 9, 31 bytes fill indexes 9 to 39, so index 40, the last of the 41-byte
		// request, stays outside the name. Changing one of these three constants means checking
		// that sum again.
		static constexpr int APP_NAME_MAX_LENGTH = 31;
		static constexpr int QUEUE_WARNING_THRESHOLD = 100;

		PeerBase(PulseListener& listener, Common::Logger& logger, int packageHeaderSize);
		~PeerBase(void) override;
		// A copy would share the raw connection pointer without holding a reference of its own,
		// and two peers releasing it would drop one reference too many.
		PeerBase(const PeerBase&) = delete;
		PeerBase& operator=(const PeerBase&) = delete;

		// Receives 0 after a complete send, otherwise a ConnectionError code.
		// PulseConnect::service resets its send state before this call, so a new sendPackage is
		// not refused as busy from inside the callback.
		void onSendComplete(int error) override;

		virtual bool connect(const Common::JString& address, const char* appName = nullptr);
		virtual bool startConnection(const char* address) = 0;
		virtual void disconnect(void) = 0;
		virtual void stopConnection(void);
		virtual void service(bool dispatchIncomingCommands = true);
		virtual void serviceBasic(void);
		virtual bool sendOutgoingCommands(void) = 0;
		virtual bool sendAcksOnly(void);
		virtual bool dispatchIncomingCommands(void) = 0;
		virtual bool opCustom(const OperationRequest& operationRequest, bool sendReliable, uint8_t channelId, bool encrypt, uint8_t messageType);
		virtual void fetchServerTimestamp(void) = 0;
		virtual bool startKeyExchange(void);
		virtual int getServerTimeOffset(void) const;
		virtual int getServerTime(void) const;
		virtual int getBytesOut(void) const;
		virtual int getBytesIn(void) const;
		virtual int getConnectionState(void) const;
		// The base reports 0 and discards whatever is set. A transport with a real allowance must
		// override getter and setter together, or a stored value could not be read back.
		virtual int getSentCountAllowance(void) const { return 0; }
		virtual void setSentCountAllowance(int) {}
		virtual int getPingIntervalMs(void) const { return pingIntervalMs; }
		virtual void setPingIntervalMs(int ms) { pingIntervalMs = ms; }
		virtual int getRoundTripTime(void) const { return roundTripTime; }
		virtual int getRoundTripTimeVariance(void) const { return roundTripTimeVariance; }
		// The unsigned stamp is converted to int, so values from 0x80000000 up come out negative.
		// Compare two stamps by their difference, not by their size.
		virtual int getTimestampOfLastReceive(void) const { return static_cast<int>(timestampOfLastReceive); }
		virtual int getQueuedIncomingReliableCount(void) const = 0;
		virtual int getByteCountLastOperation(void) const { return byteCountLastOperation; }
		virtual int getByteCountCurrentDispatch(void) const { return byteCountCurrentDispatch; }
		virtual int getPeerId(void) const { return peerID; }
		virtual int getDisconnectTimeoutMs(void) const { return disconnectTimeoutMs; }
		virtual void setDisconnectTimeoutMs(int ms) { disconnectTimeoutMs = ms; }
		virtual int getQueuedIncomingCount(void) const = 0;
		virtual int getQueuedOutgoingCount(void) const = 0;
		virtual Common::JString getServerAddress(void) const;
		virtual bool isEncryptionAvailable(void) const { return encryptionAvailable; }
		virtual PulseListener& getListener(void) const { return listener; }
		virtual int getResentReliableCount(void) const { return 0; }
		// Works like the sent-count allowance: without an override of both methods the limit reads
		// 0 and setting it has no effect.
		virtual int getUnreliableCommandsLimit(void) const { return 0; }
		virtual void setUnreliableCommandsLimit(int) {}
		virtual void setCRCEnabled(bool enabled);
		virtual bool isCRCEnabled(void) const { return crcEnabled; }
		virtual int getPacketLossByCRC(void) const { return packetLossByCRC; }
		virtual void cleanup(void);
		virtual void reset(void);
		virtual void onDisconnected(void);
		virtual bool send(uint8_t commandType, const unsigned char* payload, int length, uint8_t channelId) = 0;
		// A new buffer from allocateArray (the caller frees it) holding the whole message.
		virtual bool serializeOperation(const OperationRequest& operationRequest, unsigned char*& buffer, int& length, bool encrypt, uint8_t messageType);
		virtual bool deserializeOperation(const unsigned char* bytes, int length);
		virtual bool deserializeOperationResponse(const unsigned char* bytes, bool encrypted, int bodyLength, uint8_t messageType);
		virtual bool deserializeEvent(const unsigned char* bytes, bool encrypted, int bodyLength);
		virtual void updateRoundTripTimeAndVariance(int sample);
		virtual void clearAllQueues(void) = 0;
		virtual bool sendKeyExchangeRequest(void);
		virtual void deriveSharedKey(const OperationResponse& response);
		virtual void initCallback(void);

		// Traffic statistics.
		const TrafficStats& getTrafficStatsIncoming(void) const { return trafficStatsIncoming; }
		const TrafficStats& getTrafficStatsOutgoing(void) const { return trafficStatsOutgoing; }
		const TrafficStatsGameLevel& getTrafficStatsGameLevel(void) const { return trafficStatsGameLevel; }
		bool isTrafficStatsEnabled(void) const { return trafficStatsEnabled; }
		void setTrafficStatsEnabled(bool enabled);
		int getTrafficStatsElapsedMs(void) const;
		void clearTrafficStats(void);
		void clearTrafficStatsMaxima(void);
		Common::JString trafficStatsReport(bool all) const;

		// The clock every time of the peer is read from (tests replace it).
		uint32_t clock(void) const;
		void setClockSource(ClockSource source, void* context);

		int getChannelCount(void) const { return channelCount; }
		// Points into the peer itself, so it is valid only as long as the peer lives. Its size is
		// INIT_REQUEST_LENGTH; do not treat it as a terminated string.
		const unsigned char* getInitRequest(void) const { return initRequest; }

	protected:
		// Unsigned subtraction gives the right distance across a wrap of the clock: now 5 and
		// before 0xFFFFFFFB yield 10. The result is meaningful only for spans below 2^31 ms, about
		// 24.8 days; a before that lies ahead of now gives a negative number.
		static int elapsed(uint32_t now, uint32_t before) { return static_cast<int>(now - before); }
		// The connection of this attempt; the old one is released.
		void replaceConnection(PulseConnect* newConnection);
		void statusChanged(int statusCode);
		// Decrypts a received body; false (after an error line) when it cannot be read.
		bool decryptBody(const unsigned char* body, int length, unsigned char*& plain, int& plainLength);
		// The body after a message's two header bytes, decrypted into plain (freed by the caller) when
		// encrypted; false when it cannot be read.
		bool openBody(const unsigned char* bytes, bool encrypted, int bodyLength, const unsigned char*& body,
		              unsigned char*& plain, int& length);
		// The server's clock is taken to have sent its time half a round trip before now.
		void takeServerTime(uint32_t serverTime, int roundTripSample, uint32_t now);

		// Until an id is assigned, getPeerId returns 65535, not -1, because the field is unsigned.
		uint16_t peerID = 0xFFFF;
		uint32_t challenge = 0;
		Common::JString serverAddress;
		int connectionState = 0;
		uint8_t channelCount = 20;
		unsigned char initRequest[INIT_REQUEST_LENGTH];
		// Give this up with release(), not delete: a resolver thread may still hold a reference
		// and use the object after the peer has let go.
		PulseConnect* connection = nullptr;
		uint32_t timeBase = 0;
		int disconnectTimeoutMs = 10000;
		uint32_t lastReceiveMark = 0;
		// With the defaults, five ping intervals of 2000 ms fit into the disconnect timeout of
		// 10000 ms; keep that ratio in mind when changing either one.
		int pingIntervalMs = 2000;
		int serverTimeOffset = 0;
		// An offset of 0 is a legitimate result, so a separate flag tells whether one is known.
		// For example, server time 10000 taken at local time 4000 with a sample of 80 belongs to
		// local time 3960, a difference of 6040.
		bool serverTimeOffsetAvailable = false;
		int roundTripTime = 0;
		int roundTripTimeVariance = 0;
		uint32_t timestampOfLastReceive = 0;
		int byteCountLastOperation = 0;
		int byteCountCurrentDispatch = 0;
		bool isSendingCommand = false;
		unsigned char secret[Encryption::SECRET_MAX_LENGTH] = {};
		int secretLength = 0;
		int publicKeyLength = 0;
		unsigned char sharedKey[Encryption::SHARED_KEY_LENGTH] = {};
		// Presence is kept apart from the key bytes, so no particular content of the array has to
		// stand for "no key".
		bool sharedKeyPresent = false;
		bool encryptionAvailable = false;
		// Each queue has its own threshold, so one of them can be changed without affecting the
		// warnings of the others.
		int warningThresholdOutgoingReliable = QUEUE_WARNING_THRESHOLD;
		int warningThresholdOutgoingUnreliable = QUEUE_WARNING_THRESHOLD;
		int warningThresholdAcknowledgements = QUEUE_WARNING_THRESHOLD;
		int warningThresholdIncomingReliable = QUEUE_WARNING_THRESHOLD;
		int warningThresholdIncomingUnreliable = QUEUE_WARNING_THRESHOLD;
		int warningThresholdSentReliable = QUEUE_WARNING_THRESHOLD;
		bool applicationInitialized = false;
		// Held by reference, so it cannot be exchanged later and has to stay valid for as long as
		// the peer uses it.
		PulseListener& listener;
		Common::Logger& logger;
		bool crcEnabled = false;
		int packetLossByCRC = 0;
		TrafficStatsCounter trafficStatsIncoming;
		TrafficStatsCounter trafficStatsOutgoing;
		TrafficStatsGameLevelCounter trafficStatsGameLevel;
		int trafficStatsElapsedMs = 0;
		uint32_t trafficStatsStartTime = 0;
		bool trafficStatsEnabled = false;

	private:
		// Private although the key fields are protected: derived classes can read and write the
		// keys but cannot call this.
		void forgetKeys(void);

		ClockSource clockSource = nullptr;
		void* clockContext = nullptr;
	};
}
