/*
 * Tests the socket layer alone: how addresses and ports are read, which states a connection passes
 * through and when the listener hears of it. Creating a connection sets the state at once, while
 * the result reaches onConnect with the next service() call. Host names go to a resolver that runs
 * alongside the caller, so closing has to cope with a late answer.
 */
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/MemoryManagement.h"
#include "realtime/peer/src/Internal/EnetConnect.h"
#include "realtime/peer/src/Internal/PulseConnectListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>
#include <vector>

namespace Internal = Realtime::Pulse::Internal;
namespace SocketState = Realtime::Pulse::Internal::SocketState;

namespace
{
	class ConnectEvents : public Internal::PulseConnectListener
	{
	public:
		void onConnect(int error) override { connects.push_back(error); }
		void onReceiveData(const unsigned char*, int, int) override {}
		void onSendComplete(int error) override { completions.push_back(error); }
		std::vector<int> connects;
		std::vector<int> completions;
	};

	// Holds the listener and logger the socket refers to. The socket is given back in the
	// destructor body, before these members are destroyed.
	struct Connection
	{
		Connection() : socket(Realtime::Common::MemoryManagement::newObject<Internal::EnetConnect>(events, logger)) {}
		~Connection() { socket->release(); }
		ConnectEvents events;
		Realtime::Common::Logger logger;
		Internal::EnetConnect* socket;
	};

	// Asks the system for the port the socket is really connected to. On failure it gives -1,
	// which matches no expected port.
	int connectedPort(int fd)
	{
		sockaddr_in address{};
		socklen_t length = sizeof address;
		if(getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
			return -1;
		return ntohs(address.sin_port);
	}
}

TEST(PulseConnect, AddressesAndPorts)
{
	struct Case { const char* address; bool accepted; int port; };
	const Case cases[] = {
		{nullptr, false, 0},
		{"", false, 0},
		{":5055", false, 0},
		{"127.0.0.1:0", false, 0},
		{"127.0.0.1:x", false, 0},
		{"127.0.0.1:65536", false, 0}, // kept in 16 bits: 0
		{"127.0.0.1:80x", true, 80},    // leading digits, as atoi reads them
		{"127.0.0.1:70000", true, 4464},
		{"127.0.0.1", true, 5055},      // the transport's default
	};
	for(const Case& c : cases)
	{
		Connection connection;
		EXPECT_EQ(connection.socket->PulseConnect_createConnection(c.address), c.accepted) << (c.address ? c.address : "null");
		if(!c.accepted)
		{
			EXPECT_EQ(connection.socket->getLastError(), Internal::ConnectionError::BAD_ADDRESS);
			EXPECT_EQ(connection.socket->getSocketState(), SocketState::FAILED);
			// the failure reaches the listener with the next service
			connection.socket->service();
			// The failure is reported once as -1, and the same call returns the socket to IDLE.
			EXPECT_EQ(connection.events.connects, std::vector<int>{-1});
			EXPECT_EQ(connection.socket->getSocketState(), SocketState::IDLE);
			continue;
		}
		EXPECT_EQ(connection.socket->getSocketState(), SocketState::CONNECTING);
		EXPECT_EQ(connectedPort(connection.socket->getSocket()), c.port) << c.address;
		connection.socket->service();
		// This works although the test starts no server on the port.
		EXPECT_EQ(connection.events.connects, std::vector<int>{0});
		EXPECT_EQ(connection.socket->getSocketState(), SocketState::CONNECTED);
		connection.socket->closeConnection();
		EXPECT_EQ(connection.socket->getSocketState(), SocketState::IDLE);
		EXPECT_EQ(connection.socket->getSocket(), -1);
	}
}

TEST(PulseConnect, SendPackageWithoutSocket)
{
	Connection connection;
	const unsigned char bytes[3] = {1, 2, 3};
	// The refusal is told by the return value alone: no bytes are counted and no completion
	// follows.
	EXPECT_EQ(connection.socket->sendPackage(bytes, 3), Internal::ConnectionError::NO_SOCKET);
	EXPECT_EQ(connection.socket->getBytesOut(), 0);
	connection.socket->service();
	EXPECT_TRUE(connection.events.completions.empty());
}

TEST(PulseConnect, HostNamesGoToTheResolver)
{
	Connection connection;
	ASSERT_TRUE(connection.socket->PulseConnect_createConnection("localhost:5055"));
	const int state = connection.socket->getSocketState();
	// The resolver may already have finished by this time, so either state is right.
	EXPECT_TRUE(state == SocketState::RESOLVING || state == SocketState::RESOLVED) << state;
	// Closing while the resolver runs: its answer no longer reopens the connection.
	connection.socket->closeConnection();
	// Waits about five seconds at least before giving up. The resolver has to be done before the
	// final check, which shows that its answer left the closed connection IDLE.
	for(int i = 0; i < 5000 && Internal::PulseConnect::getRunningResolverCount(); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(Internal::PulseConnect::getRunningResolverCount(), 0);
	EXPECT_EQ(connection.socket->getSocketState(), SocketState::IDLE);
}
