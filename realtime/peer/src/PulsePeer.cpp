/*
 * Forwards an application's calls to one transport peer, chosen for TCP or UDP when the object is
 * built and kept until it is destroyed. Connecting, queuing, sending and dispatching happen in
 * that peer; this layer adds the message type for custom operations and a logger that is also
 * passed to the peer.
 */
#include "realtime/peer/src/PulsePeer.h"

#include "realtime/common/src/MemoryManagement.h"
#include "realtime/peer/src/Internal/EnetPeer.h"
#include "realtime/peer/src/Internal/MessageType.h"
#include "realtime/peer/src/Internal/TPeer.h"
#include "realtime/peer/src/PulseListener.h"

#define PULSE_LOG(level, ...) logger.log(level, "peer/src/PulsePeer", __FUNCTION__, true, __LINE__, __VA_ARGS__)

namespace Realtime::Pulse
{
	namespace MM = Common::MemoryManagement;

	PulsePeer::PulsePeer(PulseListener& listener, uint8_t connectionProtocol)
		: logger(Common::LogLevel::Warning)
	{
		// The logger gets its listener before the peer is built, since the peer's constructor
		// already receives both.
		logger.setListener(&listener);
		// A value other than PROTOCOL_TCP selects the UDP peer, so 7 behaves like 0.
		if(connectionProtocol == PROTOCOL_TCP)
			peer = MM::newObject<Internal::TPeer>(listener, logger);
		else
			peer = MM::newObject<Internal::EnetPeer>(listener, logger);
	}

	PulsePeer::~PulsePeer(void)
	{
		// Pairs with MM::newObject in the constructor; the peer is owned here, and references to
		// it from getPeerBase end with this object.
		MM::deleteObject(peer);
	}

	bool PulsePeer::connect(const Common::JString& address, const char* appName)
	{
		return peer->connect(address, appName);
	}

	void PulsePeer::disconnect(void)
	{
		PULSE_LOG(Common::LogLevel::Debug, L"");
		peer->disconnect();
	}

	void PulsePeer::service(bool dispatchIncomingCommands)
	{
		peer->service(dispatchIncomingCommands);
	}

	void PulsePeer::serviceBasic(void)
	{
		peer->serviceBasic();
	}

	bool PulsePeer::opCustom(const OperationRequest& operationRequest, bool sendReliable, uint8_t channelId, bool encrypt)
	{
		// The message type is fixed here, so callers cannot choose another through this method.
		return peer->opCustom(operationRequest, sendReliable, channelId, encrypt, Internal::MessageType::OPERATION_REQUEST);
	}

	bool PulsePeer::sendOutgoingCommands(void)
	{
		return peer->sendOutgoingCommands();
	}

	bool PulsePeer::sendAcksOnly(void)
	{
		return peer->sendAcksOnly();
	}

	bool PulsePeer::dispatchIncomingCommands(void)
	{
		return peer->dispatchIncomingCommands();
	}

	bool PulsePeer::startKeyExchange(void)
	{
		return peer->sendKeyExchangeRequest();
	}

	void PulsePeer::fetchServerTimestamp(void)
	{
		peer->fetchServerTimestamp();
	}

	void PulsePeer::clearTrafficStats(void)
	{
		peer->clearTrafficStats();
	}

	void PulsePeer::clearTrafficStatsMaxima(void)
	{
		peer->clearTrafficStatsMaxima();
	}

	Common::JString PulsePeer::trafficStatsReport(bool all) const
	{
		return peer->trafficStatsReport(all);
	}

	int PulsePeer::getServerTime(void) const
	{
		return peer->getServerTime();
	}

	int PulsePeer::getConnectionState(void) const
	{
		return peer->getConnectionState();
	}

	int PulsePeer::getRoundTripTime(void) const
	{
		return peer->getRoundTripTime();
	}

	bool PulsePeer::setLogLevel(int level)
	{
		return logger.setLevel(level);
	}
}
