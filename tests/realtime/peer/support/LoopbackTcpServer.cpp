/*
 * Serves one client at a time over a non-blocking loopback TCP socket, driven by the caller
 * through poll. A poll accepts waiting connections, drains the socket into input, cuts input into
 * pings and frames, and passes the frame payloads to app. Replies gather in output, which is sent
 * at once as far as the socket allows and finished by later polls. Closing the client also empties
 * both buffers, so no bytes cross from one connection to the next.
 */
#include "tests/realtime/peer/support/LoopbackTcpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace loopback
{
	namespace
	{
		constexpr uint32_t MAX_FRAME = 16u << 20;

		uint32_t realClock()
		{
			using namespace std::chrono;
			return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
		}

		void setNonBlocking(int fd)
		{
			::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
		}
	}

	LoopbackTcpServer::LoopbackTcpServer(Clock clock) : clock_(clock ? std::move(clock) : Clock(realClock))
	{
		listen_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
		if(listen_ < 0)
			throw std::runtime_error("loopback TCP server: socket failed");
		int yes = 1;
		::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		if(::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_, 4) != 0)
			throw std::runtime_error("loopback TCP server: bind/listen failed");
		// The address was bound with port 0, so the system picked one, which has to be read back
		// here.
		socklen_t length = sizeof address;
		::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
		port_ = ntohs(address.sin_port);
		setNonBlocking(listen_);
	}

	LoopbackTcpServer::~LoopbackTcpServer()
	{
		closeClient();
		if(listen_ >= 0)
			::close(listen_);
	}

	std::wstring LoopbackTcpServer::address() const
	{
		return L"127.0.0.1:" + std::to_wstring(port_);
	}

	void LoopbackTcpServer::closeClient()
	{
		if(client_ >= 0)
			::close(client_);
		client_ = -1;
		input.clear();
		output.clear();
	}

	void LoopbackTcpServer::poll()
	{
		// With several connections waiting, each accepted one closes the one before, and the last
		// stays.
		for(;;)
		{
			int fd = ::accept(listen_, nullptr, nullptr);
			if(fd < 0)
				break;
			closeClient();
			setNonBlocking(fd);
			// Tests step faster than delayed acknowledgements: small writes go out at once.
			int noDelay = 1;
			::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
			client_ = fd;
			clientClosed = false;
			++connectionsAccepted;
			app.resetConnection();
		}
		if(client_ < 0 || paused)
			return;
		uint8_t buffer[65536];
		for(;;)
		{
			ssize_t n = ::recv(client_, buffer, sizeof buffer, 0);
			if(n > 0)
			{
				if(!silent)
					input.insert(input.end(), buffer, buffer + n);
				continue;
			}
			if(n == 0)
			{
				clientClosed = true;
				closeClient();
				return;
			}
			// A negative result, normally an empty non-blocking socket, ends the drain; what was
			// read is parsed next.
			break;
		}
		handleInput();
		flushOutput();
	}

	bool LoopbackTcpServer::waitForInput(int timeoutMs) const
	{
		pollfd fds[2] = {{listen_, POLLIN, 0}, {client_, POLLIN, 0}};
		return ::poll(fds, client_ >= 0 ? 2 : 1, timeoutMs) > 0;
	}

	void LoopbackTcpServer::handleInput()
	{
		std::size_t at = 0;
		// An incomplete ping or frame ends the loop and stays in input, to be parsed again from
		// its first byte when more arrives.
		while(client_ >= 0 && at < input.size())
		{
			const uint8_t* p = input.data() + at;
			const std::size_t left = input.size() - at;
			if(p[0] == 0xF0)
			{
				if(left < 5)
					break;
				pings.emplace_back(p, p + 5);
				if(answerPings)
				{
					// The reply is 9 bytes: the marker, this server's time and the client's own
					// four bytes handed back.
					Bytes reply{0xF0};
					put32(reply, now());
					put32(reply, get32(p + 1));
					sendRaw(reply);
				}
				at += 5;
				continue;
			}
			if(p[0] != 0xFB)
			{
				++protocolErrors;
				closeClient();
				return;
			}
			if(left < 7)
				break;
			const uint32_t length = get32(p + 1);
			// The length counts the 7 header bytes too, so a 10-byte message arrives with length
			// 17, and a value below 7 cannot be a frame.
			if(length < 7 || length > MAX_FRAME)
			{
				++protocolErrors;
				closeClient();
				return;
			}
			if(left < length)
				break;
			Bytes frame(p, p + length);
			frames.push_back(frame);
			at += length;
			for(const Bytes& reply : app.handle(Bytes(frame.begin() + 7, frame.end())))
				sendMessage(reply);
		}
		if(client_ >= 0)
			input.erase(input.begin(), input.begin() + static_cast<long>(at));
	}

	void LoopbackTcpServer::sendMessage(const Bytes& message)
	{
		Bytes frame{0xFB};
		put32(frame, static_cast<uint32_t>(message.size() + 7));
		put8(frame, 0);
		put8(frame, 1);
		append(frame, message);
		sendRaw(frame);
	}

	void LoopbackTcpServer::sendRaw(const Bytes& bytes)
	{
		append(output, bytes);
		flushOutput();
	}

	void LoopbackTcpServer::flushOutput()
	{
		while(client_ >= 0 && !output.empty())
		{
			ssize_t n = ::send(client_, output.data(), output.size(), MSG_NOSIGNAL);
			// A full socket buffer or an error leaves the rest in output for the next flush.
			if(n <= 0)
				return;
			output.erase(output.begin(), output.begin() + n);
		}
	}
}
