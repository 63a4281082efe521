#pragma once

#include "realtime/common/src/JString.h"
#include "realtime/common/src/Logger.h"

#include <cstdint>

namespace Realtime::Pulse
{
	class OperationRequest;
	class PulseListener;

	namespace Internal
	{
		class PeerBase;
	}

	// The application's connection to one server of the realtime service, over
	// reliable UDP (protocol 0) or TCP (protocol 1). Nothing runs by itself:
	// call service() regularly; callbacks arrive inside these calls.
	class PulsePeer
	{
	public:
		static constexpr uint8_t PROTOCOL_UDP = 0;
		static constexpr uint8_t PROTOCOL_TCP = 1;

		PulsePeer(PulseListener& listener, uint8_t connectionProtocol = PROTOCOL_UDP);
		virtual ~PulsePeer(void);
		PulsePeer(const PulsePeer&) = delete;
		PulsePeer& operator=(const PulsePeer&) = delete;

		// "host[:port]"; the application name goes into the init request ("Lite" when none).
		virtual bool connect(const Common::JString& address, const char* appName = nullptr);
		virtual void disconnect(void);
		virtual void service(bool dispatchIncomingCommands = true);
		virtual void serviceBasic(void);
		virtual bool opCustom(const OperationRequest& operationRequest, bool sendReliable, uint8_t channelId = 0, bool encrypt = false);
		virtual bool sendOutgoingCommands(void);
		virtual bool sendAcksOnly(void);
		virtual bool dispatchIncomingCommands(void);
		virtual bool startKeyExchange(void);
		virtual void fetchServerTimestamp(void);
		virtual void clearTrafficStats(void);
		virtual void clearTrafficStatsMaxima(void);
		virtual Common::JString trafficStatsReport(bool all) const;

		int getServerTime(void) const;
		int getConnectionState(void) const;
		int getRoundTripTime(void) const;
		// levels above 4 are refused
		bool setLogLevel(int level);

		// The transport peer, for settings and figures beyond these.
		Internal::PeerBase& getPeerBase(void) { return *peer; }
		const Internal::PeerBase& getPeerBase(void) const { return *peer; }

	protected:
		Common::Logger logger;

	private:
		Internal::PeerBase* peer;
	};
}
