/*
 * Runs the server's sockets and peers from one poll call: it accepts and reads, cuts TCP streams
 * into frames, hands each message to the codec, tells the handler the outcome, and then services
 * each peer. Closing takes two steps. First close marks the peer, corrects the counts and informs
 * the handler; later reap, at the end of poll, erases it, so references and iterators in use
 * during the pass stay valid. Sending over TCP only appends to an output buffer, which the service
 * pass writes out. Times are 32-bit milliseconds that wrap around, so they are compared by their
 * difference.
 */
#include "server/net/HostInternals.h"

#include "realtime/peer/src/EventData.h"
#include "realtime/peer/src/Internal/WireBytes.h"
#include "realtime/peer/src/OperationRequest.h"
#include "realtime/peer/src/OperationResponse.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace cvserver
{
	using namespace detail;
	using Realtime::Pulse::Internal::read32;
	using Realtime::Pulse::Internal::write32;

	namespace
	{
		// The cast drops the high bits, so the value wraps after about 49.7 days. Unsigned
		// subtraction still works across the wrap: 5 minus 4294967290 gives 11.
		uint32_t steadyClock()
		{
			using namespace std::chrono;
			return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
		}

		void setNonBlocking(int fd)
		{
			::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
		}
	}

	namespace detail
	{
		std::string formatIp(const in_addr& address)
		{
			char text[INET_ADDRSTRLEN] = {};
			::inet_ntop(AF_INET, &address, text, sizeof text);
			return text;
		}

		std::string formatAddress(const sockaddr_in& address)
		{
			return formatIp(address.sin_addr) + ":" + std::to_string(ntohs(address.sin_port));
		}

		uint64_t endpointKey(const sockaddr_in& address)
		{
			// The address fills the bits above the lowest 16 and the port fills those, so no two
			// endpoints share a key. Both stay in network byte order, as the key serves for
			// identity and not for display.
			return (static_cast<uint64_t>(address.sin_addr.s_addr) << 16) | address.sin_port;
		}
	}

	ServerHost::Impl::Impl(ServerHandler& h, HostLimits l, Clock c)
		: handler(h)
		, limits(l)
		, clock(c ? std::move(c) : Clock(steadyClock))
	{
		// Dated back one full report interval, so that the very first drop is reported at once.
		lastReport = now() - 1000;
	}

	ServerHost::Impl::~Impl()
	{
		// Only descriptors are released here: the handler is not called and no disconnect is sent.
		for(auto& [id, peer] : peers)
			if(peer->tcp && peer->tcp->socket >= 0)
				::close(peer->tcp->socket);
		for(const Listener& listener : listeners)
			::close(listener.socket);
	}

	uint32_t ServerHost::Impl::now() const
	{
		return clock();
	}

	// Opens, binds and registers one listening socket and returns its port. Every failure it
	// checks for throws std::runtime_error, and the listener is recorded only after all steps have
	// succeeded.
	uint16_t ServerHost::Impl::listen(uint8_t protocol, const std::string& address, uint16_t port)
	{
		const char* name = protocol == PROTOCOL_UDP ? "udp" : "tcp";
		const std::string where = address + ":" + std::to_string(port);
		sockaddr_in bindAddress{};
		bindAddress.sin_family = AF_INET;
		bindAddress.sin_port = htons(port);
		if(::inet_pton(AF_INET, address.c_str(), &bindAddress.sin_addr) != 1)
			throw std::runtime_error(std::string("cannot listen on ") + name + " " + where + ": not an IPv4 address");
		const int fd = protocol == PROTOCOL_UDP ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
		                                        : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
		if(fd < 0)
			throw std::runtime_error(std::string("cannot listen on ") + name + " " + where + ": " + std::strerror(errno));
		if(protocol == PROTOCOL_TCP)
		{
			// A restarted server takes its port back while old connections linger.
			int yes = 1;
			::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
		}
		else
		{
			// Many clients' bursts arrive between two polls.
			int size = 4 << 20;
			::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
			::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
			// Each datagram says which of our addresses it came to, so that the answer leaves from it.
			int yes = 1;
			::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &yes, sizeof yes);
		}
		if(::bind(fd, reinterpret_cast<sockaddr*>(&bindAddress), sizeof bindAddress) != 0
		   || (protocol == PROTOCOL_TCP && ::listen(fd, 128) != 0))
		{
			// Saved first, because close may overwrite errno.
			const int error = errno;
			::close(fd);
			throw std::runtime_error(std::string("cannot listen on ") + name + " " + where + ": " + std::strerror(error));
		}
		// With port 0 the system picks a free port. Reading the address back gives the listener
		// and the caller the real number.
		socklen_t length = sizeof bindAddress;
		::getsockname(fd, reinterpret_cast<sockaddr*>(&bindAddress), &length);
		// Needed by tcpAccept, which accepts until the call fails. A blocking socket would stop
		// the whole loop there.
		setNonBlocking(fd);
		Listener listener;
		listener.socket = fd;
		listener.protocol = protocol;
		listener.port = ntohs(bindAddress.sin_port);
		listeners.push_back(listener);
		return listener.port;
	}

	// A closing peer counts as absent, though it stays in the map until reap. This is what keeps
	// sends and repeated disconnects away from it.
	Peer* ServerHost::Impl::find(uint32_t id)
	{
		auto it = peers.find(id);
		return it == peers.end() || it->second->closing ? nullptr : it->second.get();
	}

	const Peer* ServerHost::Impl::find(uint32_t id) const
	{
		auto it = peers.find(id);
		return it == peers.end() || it->second->closing ? nullptr : it->second.get();
	}

	// Has to be asked before createPeer, which raises the counts without checking them. A refusal
	// is counted and reported here, so the caller only has to discard the connection.
	bool ServerHost::Impl::admit(uint32_t ip, const std::string& address)
	{
		auto it = addresses.find(ip);
		const uint32_t fromAddress = it == addresses.end() ? 0 : it->second.peers;
		if(livePeers < limits.maxPeers && fromAddress < limits.maxPeersPerAddress)
			return true;
		dropped(&HostCounters::peersRefused, address, livePeers >= limits.maxPeers ? "refused: server full" : "refused: too many peers from one address");
		return false;
	}

	Peer& ServerHost::Impl::createPeer(uint8_t protocol, uint32_t ip, const std::string& address, uint16_t localPort)
	{
		auto peer = std::make_unique<Peer>();
		peer->info.id = nextId++;
		peer->info.address = address;
		peer->info.protocol = protocol;
		peer->info.localPort = localPort;
		peer->ip = ip;
		// Silence is measured from creation, so a peer that connects and sends nothing also times
		// out.
		peer->lastHeard = now();
		peer->rateWindow = peer->lastHeard;
		if(protocol == PROTOCOL_UDP)
			peer->udp = std::make_unique<UdpState>();
		else
			peer->tcp = std::make_unique<TcpState>();
		// These two counts are taken back by close, not by reap, so a closing peer no longer uses
		// up a place.
		++addresses[ip].peers;
		++livePeers;
		// The reference is taken before the pointer moves into the map. The Peer itself stays
		// where it is on the heap.
		Peer& out = *peer;
		peers.emplace(out.info.id, std::move(peer));
		return out;
	}

	void ServerHost::Impl::close(Peer& peer, DisconnectCause cause)
	{
		if(peer.closing)
			return;
		// Set before the handler is called, so that a nested close returns at once and find no
		// longer yields this peer.
		peer.closing = true;
		--livePeers;
		auto address = addresses.find(peer.ip);
		if(address != addresses.end() && address->second.peers > 0)
			--address->second.peers;
		// A kicked UDP peer keeps its address until it is freed, so that its last datagrams are not taken for strays.
		if(peer.udp && !peer.kickPending)
			forgetEndpoint(peer);
		graveyard.push_back(peer.info.id);
		peer.session.forgetKey();
		// Peers that never completed init were not announced to the handler, so their end is not
		// announced either.
		if(peer.connected)
			handler.onPeerDisconnected(peer.info.id, cause);
	}

	void ServerHost::Impl::forgetEndpoint(Peer& peer)
	{
		auto it = udpEndpoints.find({peer.udp->listener, endpointKey(peer.udp->remote)});
		// Erased only if the entry still names this peer. A newer peer at the same endpoint keeps
		// its entry.
		if(it != udpEndpoints.end() && it->second == peer.info.id)
			udpEndpoints.erase(it);
	}

	// Ends the grace period that disconnect started. With kickPending cleared, the reap at the end
	// of the same poll frees the peer.
	void ServerHost::Impl::finishKick(Peer& peer)
	{
		peer.kickPending = false;
		if(peer.udp)
		{
			udpDisconnectCommand(peer, REASON_LOGIC);
			forgetEndpoint(peer);
			return;
		}
		TcpState& tcp = *peer.tcp;
		if(!tcp.output.empty())
			tcpWrite(peer);
		// Unread input would make the close a reset, which may cost the client what is still on its way.
		uint8_t buffer[4096];
		while(tcp.socket >= 0 && ::recv(tcp.socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
			;
		// The descriptor stays open here; reap closes it when it erases the peer.
		if(tcp.socket >= 0)
			::shutdown(tcp.socket, SHUT_RDWR);
	}

	// Frees the peers that close put in the graveyard. Those still in their kick grace period go
	// back on the list for a later poll.
	void ServerHost::Impl::reap()
	{
		std::vector<uint32_t> waiting;
		for(uint32_t id : graveyard)
		{
			auto it = peers.find(id);
			if(it == peers.end())
				continue;
			Peer& peer = *it->second;
			if(peer.kickPending)
			{
				waiting.push_back(id);
				continue;
			}
			if(peer.udp && peer.udp->closeAfterFlush && !peer.udp->acks.empty())
			{
				// The client waits for the acknowledgement of its disconnect.
				peer.udp->queued.clear();
				// With the queued and sent commands gone, this last flush has only the
				// acknowledgements left to carry.
				peer.udp->sent.clear();
				udpFlush(peer);
			}
			if(peer.tcp && peer.tcp->socket >= 0)
				::close(peer.tcp->socket);
			peers.erase(it);
		}
		graveyard.swap(waiting);
		// Entries are swept only once the table has grown large. One that still counts peers, or
		// whose window started within the last two seconds, is kept.
		if(addresses.size() > 4096)
		{
			const uint32_t t = now();
			for(auto it = addresses.begin(); it != addresses.end();)
				if(it->second.peers == 0 && t - it->second.window > 2000)
					it = addresses.erase(it);
				else
					++it;
		}
	}

	// Counts calls in windows of one second, using the caller's own window and count. With a limit
	// of 500, the 501st call in a window is the first to return true and be recorded as a drop.
	bool ServerHost::Impl::overRate(uint32_t& window, uint32_t& count, const std::string& address)
	{
		const uint32_t t = now();
		if(t - window >= 1000)
		{
			window = t;
			count = 0;
		}
		if(++count <= limits.datagramsPerSecondPerPeer)
			return false;
		dropped(&HostCounters::floodDropped, address, "flood");
		return true;
	}

	// The pointer to member chooses which counter goes up. Only the latest address and reason are
	// kept, so one report speaks for all drops since the last.
	void ServerHost::Impl::dropped(uint64_t HostCounters::*counter, const std::string& address, const std::string& reason)
	{
		++(counters.*counter);
		++dropsSinceReport;
		lastDropAddress = address;
		lastDropReason = reason;
		reportDrops(false);
	}

	// Passes drops on at most once a second unless forced. Of 40 drops in a burst after a quiet
	// spell, the first is reported alone, and the other 39 together once a second has passed.
	void ServerHost::Impl::reportDrops(bool force)
	{
		if(!dropsSinceReport)
			return;
		const uint32_t t = now();
		if(!force && t - lastReport < 1000)
			return;
		lastReport = t;
		const uint64_t count = dropsSinceReport;
		// Cleared before the callback, so that a drop recorded from inside the handler starts a
		// new count.
		dropsSinceReport = 0;
		handler.onTrafficDropped(lastDropAddress, lastDropReason, count);
	}

	void ServerHost::Impl::deliver(Peer& peer, const uint8_t* message, std::size_t length, uint8_t channel, bool reliable)
	{
		codec::Incoming in = codec::receive(peer.session, message, length);
		switch(in.kind)
		{
		case codec::Incoming::Kind::Malformed:
			dropped(&HostCounters::malformedDropped, peer.info.address, in.reason);
			return;
		case codec::Incoming::Kind::Ignored:
			return;
		case codec::Incoming::Kind::Init:
			// Queued ahead of the callback, so that whatever the handler sends on connecting
			// follows the init response.
			sendMessage(peer, in.reply, true, channel);
			peer.info.appName = peer.session.appName;
			// Must be set before the callback, because sends to an unconnected peer are refused.
			peer.connected = true;
			handler.onPeerConnected(peer.info);
			return;
		case codec::Incoming::Kind::KeyExchange:
			sendMessage(peer, in.reply, true, channel);
			return;
		case codec::Incoming::Kind::Operation:
			++counters.messagesIn;
			handler.onOperation(peer.info.id, *in.request, in.encrypted, channel, reliable);
			return;
		}
	}

	// True means the message was handed to the transport's queue, not that the client received it.
	bool ServerHost::Impl::sendMessage(Peer& peer, const Bytes& message, bool reliable, uint8_t channel)
	{
		if(peer.closing || peer.overflowed)
			return false;
		++counters.messagesOut;
		if(peer.udp)
		{
			udpSendMessage(peer, message, reliable, channel);
			return true;
		}
		TcpState& tcp = *peer.tcp;
		// The output is capped so that a client that stops reading cannot make it grow without
		// end. The flag blocks further sends, and the next service pass closes the peer as timed
		// out.
		if(tcp.output.size() + message.size() > TCP_MAX_OUTPUT)
		{
			// It does not read: the service step lets it go.
			peer.overflowed = true;
			return false;
		}
		// magic, the frame's length, then the two bytes the client writes as 0 and 1
		uint8_t header[TCP_FRAME_HEADER] = {TPeer::FRAME_MAGIC, 0, 0, 0, 0, 0, 1};
		// The length covers the header as well: with its seven bytes, a 10-byte message is
		// announced as 17. The check in tcpFrames expects the same.
		write32(header + 1, static_cast<uint32_t>(message.size() + TCP_FRAME_HEADER));
		tcp.output.insert(tcp.output.end(), header, header + TCP_FRAME_HEADER);
		tcp.output.insert(tcp.output.end(), message.begin(), message.end());
		return true;
	}

	// Works out how long poll may sleep before something falls due. A negative timeout means at
	// most one second. Peer timeouts are not considered, so a silent peer is noticed at whichever
	// wake-up comes next.
	int ServerHost::Impl::waitTime(int timeoutMs) const
	{
		int wait = timeoutMs < 0 ? 1000 : timeoutMs;
		const uint32_t t = now();
		for(const Listener& listener : listeners)
			if(listener.paused)
				wait = std::min(wait, std::max(static_cast<int32_t>(listener.pausedUntil - t), 0));
		for(const auto& [id, peer] : peers)
		{
			if(peer->kickPending)
			{
				// The signed difference turns a moment already past into a negative number, which
				// is raised to 0. Left negative, it would make the system call wait without limit.
				wait = std::min(wait, std::max(static_cast<int32_t>(peer->kickAt - t), 0));
				continue;
			}
			// This peer only waits for reap, which runs at the end of poll.
			if(peer->closing)
				return 0;
			if(peer->tcp)
			{
				if(!peer->tcp->output.empty())
					wait = std::min(wait, 5);
				continue;
			}
			const UdpState& udp = *peer->udp;
			if(!udp.acks.empty() || !udp.queued.empty())
				return 0;
			for(const SentCommand& s : udp.sent)
			{
				// Time left until the command is due again: last sent at 1000 with a timeout of
				// 300, it leaves 100 at time 1200.
				const int32_t due = static_cast<int32_t>(s.lastSent + s.timeout - t);
				wait = std::min(wait, std::max(due, 0));
			}
		}
		return wait;
	}

	void ServerHost::Impl::poll(int timeoutMs)
	{
		// The descriptors of all listeners come first, then those of the TCP peers in the order of
		// tcpIds. The loops below rely on this to match results to their owners.
		std::vector<pollfd> fds;
		std::vector<uint32_t> tcpIds;
		fds.reserve(listeners.size() + peers.size());
		const uint32_t start = now();
		for(Listener& listener : listeners)
		{
			if(listener.paused && static_cast<int32_t>(start - listener.pausedUntil) >= 0)
				listener.paused = false;
			// A negative descriptor is left out of the wait.
			fds.push_back(pollfd{listener.paused ? -1 : listener.socket, POLLIN, 0});
		}
		for(const auto& [id, peer] : peers)
			if(peer->tcp && !peer->closing && peer->tcp->socket >= 0)
			{
				// Writability is asked for only while output is pending. An idle socket is nearly
				// always writable and would end each wait at once.
				fds.push_back(pollfd{peer->tcp->socket, static_cast<short>(POLLIN | (peer->tcp->output.empty() ? 0 : POLLOUT)), 0});
				tcpIds.push_back(id);
			}
		const int ready = ::poll(fds.data(), fds.size(), waitTime(timeoutMs));
		if(ready < 0 && errno == EINTR)
			return;
		if(ready > 0)
		{
			for(std::size_t i = 0; i < listeners.size(); ++i)
			{
				if(!(fds[i].revents & POLLIN))
					continue;
				if(listeners[i].protocol == PROTOCOL_UDP)
					udpReceive(i);
				else
					tcpAccept(i);
			}
			for(std::size_t k = 0; k < tcpIds.size(); ++k)
			{
				const short events = fds[listeners.size() + k].revents;
				// Looked up again by id, because a handler called for an earlier event may have
				// closed this peer.
				Peer* peer = find(tcpIds[k]);
				if(!peer || !events)
					continue;
				// Hang-ups and errors are also sent to tcpRead, where recv reports them and the
				// peer is closed.
				if(events & (POLLIN | POLLHUP | POLLERR))
					tcpRead(*peer);
			}
		}

		const uint32_t t = now();
		// Nothing is erased from the map in this pass: close only marks peers, which keeps the
		// iteration valid.
		for(auto& [id, peerPointer] : peers)
		{
			Peer& peer = *peerPointer;
			if(peer.kickPending)
			{
				// A kicked TCP peer is finished as soon as its output is empty. A UDP peer waits
				// for the full grace period.
				const bool delivered = peer.tcp && peer.tcp->output.empty();
				if(delivered || static_cast<int32_t>(t - peer.kickAt) >= 0)
					finishKick(peer);
				else if(peer.tcp)
					tcpWrite(peer);
				continue;
			}
			if(peer.closing)
				continue;
			// Compared as signed numbers, so a lastHeard slightly ahead of t gives a small
			// negative value and not a huge age.
			if(peer.overflowed || static_cast<int32_t>(t - peer.lastHeard) > static_cast<int32_t>(limits.peerTimeoutMs))
			{
				++counters.timeouts;
				if(peer.udp)
					udpDisconnectCommand(peer, REASON_TIMEOUT);
				close(peer, DisconnectCause::TimedOut);
				continue;
			}
			if(peer.udp)
				udpService(peer, t);
			else if(!peer.tcp->output.empty())
				tcpWrite(peer);
		}
		// Lets out drops that the one-second limit held back, even if no further drop follows.
		reportDrops(false);
		reap();
	}

	// ---- TCP ----

	void ServerHost::Impl::tcpAccept(std::size_t listener)
	{
		// A bounded batch per poll. Connections beyond it keep the listener readable and are taken
		// next time.
		for(int accepted = 0; accepted < 64; ++accepted)
		{
			sockaddr_in from{};
			socklen_t length = sizeof from;
			const int fd = ::accept4(listeners[listener].socket, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
			if(fd < 0)
			{
				if(errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
				{
					// The waiting connection stays readable: without a pause the loop would spin.
					listeners[listener].paused = true;
					listeners[listener].pausedUntil = now() + 100;
					dropped(&HostCounters::peersRefused, "tcp port " + std::to_string(listeners[listener].port), "refused: out of descriptors");
				}
				// Reached on any failure, most often because no connection is waiting.
				return;
			}
			const std::string address = formatAddress(from);
			if(!admit(from.sin_addr.s_addr, address))
			{
				::close(fd);
				continue;
			}
			int noDelay = 1;
			::setsockopt(fd, IPPROTO_TCP, 1 /* TCP_NODELAY */, &noDelay, sizeof noDelay);
			Peer& peer = createPeer(PROTOCOL_TCP, from.sin_addr.s_addr, address, listeners[listener].port);
			peer.tcp->socket = fd;
			sockaddr_in local{};
			socklen_t localLength = sizeof local;
			// The listener may be bound to all interfaces, so the address the client actually
			// reached is asked of the connection itself.
			if(::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
				peer.info.localAddress = formatIp(local.sin_addr);
		}
	}

	void ServerHost::Impl::tcpRead(Peer& peer)
	{
		TcpState& tcp = *peer.tcp;
		// Up to 16 reads of this size allow one peer 1 MiB per poll.
		uint8_t buffer[65536];
		// A bounded share per poll, so that one fast sender cannot starve the rest.
		for(int reads = 0; reads < 16 && !peer.closing; ++reads)
		{
			const ssize_t n = ::recv(tcp.socket, buffer, sizeof buffer, 0);
			if(n > 0)
			{
				peer.lastHeard = now();
				tcp.input.insert(tcp.input.end(), buffer, buffer + n);
				tcpFrames(peer);
				continue;
			}
			// A result of 0 is the end of the stream and does not set errno, so errno counts only
			// when n is negative.
			if(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
				return;
			close(peer, DisconnectCause::ClientBye);
			return;
		}
	}

	// Cuts the buffered stream into pings and frames. An incomplete one stays in the buffer until
	// tcpRead appends more.
	void ServerHost::Impl::tcpFrames(Peer& peer)
	{
		TcpState& tcp = *peer.tcp;
		// Bytes consumed so far, erased in one go at the end. With 30 bytes holding a 17-byte
		// frame and the start of a 20-byte one, 17 are removed and 13 stay.
		std::size_t at = 0;
		while(!peer.closing && at < tcp.input.size())
		{
			const uint8_t* p = tcp.input.data() + at;
			const std::size_t left = tcp.input.size() - at;
			if(p[0] == TPeer::PING_MAGIC)
			{
				if(left < TPeer::PING_LENGTH)
					break;
				// Advanced before the rate check, so that a ping over the limit is skipped and not
				// read again.
				at += TPeer::PING_LENGTH;
				if(overRate(peer.rateWindow, peer.rateCount, peer.info.address))
					continue;
				// The server's time, then the client's time echoed.
				Bytes reply{TPeer::PING_MAGIC, 0, 0, 0, 0, p[1], p[2], p[3], p[4]};
				write32(reply.data() + 1, now());
				// With the output full the reply is simply left out; unlike a message, it does not
				// mark the peer as overflowed.
				if(tcp.output.size() + reply.size() <= TCP_MAX_OUTPUT)
					tcp.output.insert(tcp.output.end(), reply.begin(), reply.end());
				continue;
			}
			if(p[0] != TPeer::FRAME_MAGIC)
			{
				dropped(&HostCounters::malformedDropped, peer.info.address, "not a frame");
				close(peer, DisconnectCause::ProtocolError);
				return;
			}
			if(left < TCP_FRAME_HEADER)
				break;
			const uint32_t length = read32(p + 1);
			// Testing the lower bound first keeps the unsigned subtraction from wrapping.
			if(length < TCP_FRAME_HEADER || length - TCP_FRAME_HEADER > limits.maxMessageBytes)
			{
				// The stream can no longer be cut into frames.
				dropped(&HostCounters::malformedDropped, peer.info.address, "bad frame length");
				close(peer, DisconnectCause::ProtocolError);
				return;
			}
			if(left < length)
				break;
			at += length;
			// A frame without a message is skipped, but its arrival has already refreshed
			// lastHeard.
			if(length == TCP_FRAME_HEADER)
				continue;
			if(overRate(peer.rateWindow, peer.rateCount, peer.info.address))
				continue;
			// TCP is one ordered stream, so its messages are reported as reliable and on channel
			// 0.
			deliver(peer, p + TCP_FRAME_HEADER, length - TCP_FRAME_HEADER, 0, true);
		}
		if(!peer.closing)
			tcp.input.erase(tcp.input.begin(), tcp.input.begin() + static_cast<long>(at));
	}

	// Writes as much as the socket takes and keeps the rest for a later pass.
	void ServerHost::Impl::tcpWrite(Peer& peer)
	{
		TcpState& tcp = *peer.tcp;
		std::size_t sent = 0;
		while(sent < tcp.output.size())
		{
			// MSG_NOSIGNAL turns a write to a closed connection into an error. Otherwise SIGPIPE
			// would by default end the process.
			const ssize_t n = ::send(tcp.socket, tcp.output.data() + sent, tcp.output.size() - sent, MSG_NOSIGNAL);
			if(n > 0)
			{
				sent += static_cast<std::size_t>(n);
				continue;
			}
			if(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
				break;
			// For a peer already being kicked, the close below returns at once. The emptied output
			// is what lets poll regard it as delivered and finish it.
			tcp.output.clear();
			close(peer, DisconnectCause::ClientBye);
			return;
		}
		tcp.output.erase(tcp.output.begin(), tcp.output.begin() + static_cast<long>(sent));
	}

	// ---- the public face ----

	ServerHost::ServerHost(ServerHandler& handler, HostLimits limits, Clock clock)
		: impl(std::make_unique<Impl>(handler, limits, std::move(clock)))
	{
	}

	// Defined here, where Impl is a complete type, as the unique_ptr needs it to delete the
	// object.
	ServerHost::~ServerHost() = default;

	uint16_t ServerHost::addUdpListener(const std::string& address, uint16_t port)
	{
		return impl->listen(PROTOCOL_UDP, address, port);
	}

	uint16_t ServerHost::addTcpListener(const std::string& address, uint16_t port)
	{
		return impl->listen(PROTOCOL_TCP, address, port);
	}

	void ServerHost::poll(int timeoutMs)
	{
		impl->poll(timeoutMs);
	}

	// The shared end of the single-peer sends. It takes the encoder's result as encoded, so a
	// failed encoding, an unknown or closing peer and one without init all end in false.
	bool ServerHost::Impl::sendBody(uint32_t id, uint8_t type, bool encoded, const Bytes& body, bool encrypt, bool reliable, uint8_t channel)
	{
		Peer* peer = find(id);
		if(!peer || !peer->connected || !encoded)
			return false;
		const codec::Key* key = encrypt && peer->session.keyReady ? &peer->session.key : nullptr;
		Bytes message;
		return codec::wrap(type, body, key, message) && sendMessage(*peer, message, reliable, channel);
	}

	bool ServerHost::sendResponse(uint32_t peer, const Realtime::Pulse::OperationResponse& response, bool encrypt, uint8_t channel)
	{
		Bytes body;
		const bool encoded = codec::encodeResponseBody(response, body);
		return impl->sendBody(peer, codec::MessageType::OPERATION_RESPONSE, encoded, body, encrypt, true, channel);
	}

	bool ServerHost::sendEvent(uint32_t peer, const Realtime::Pulse::EventData& event, bool reliable, uint8_t channel, bool encrypt)
	{
		Bytes body;
		const bool encoded = codec::encodeEventBody(event, body);
		return impl->sendBody(peer, codec::MessageType::EVENT, encoded, body, encrypt, reliable, channel);
	}

	std::size_t ServerHost::sendEvent(const std::vector<uint32_t>& peerIds, const Realtime::Pulse::EventData& event, bool reliable,
	                                  uint8_t channel)
	{
		// Encoded and wrapped once for all recipients. That works only without encryption, since
		// each session has its own key.
		Bytes body, message;
		if(!codec::encodeEventBody(event, body) || !codec::wrap(codec::MessageType::EVENT, body, nullptr, message))
			return 0;
		std::size_t queued = 0;
		for(uint32_t id : peerIds)
		{
			Peer* peer = impl->find(id);
			// Peers that are gone or not connected are passed over and not counted. An id listed
			// twice is sent to, and counted, twice.
			if(peer && peer->connected && impl->sendMessage(*peer, message, reliable, channel))
				++queued;
		}
		return queued;
	}

	void ServerHost::disconnect(uint32_t peerId)
	{
		Peer* peer = impl->find(peerId);
		if(!peer)
			return;
		// What was queued goes out now; the disconnect follows a moment later, so that the
		// client reads it first (a client drops what it has not dispatched when told to go).
		if(peer->udp)
			impl->udpFlush(*peer);
		// Must come before close, which reads it to decide whether a UDP peer keeps its endpoint.
		peer->kickPending = true;
		// UDP waits two round trips but at least 100 ms: a round trip of 80 gives 160, one of 30
		// gives 100. For TCP, 1000 ms is the longest wait for the output to drain.
		const int grace = peer->udp ? std::max(100, 2 * peer->udp->roundTrip) : 1000;
		peer->kickAt = impl->now() + static_cast<uint32_t>(grace);
		// The handler learns of the disconnect now, while the socket side lives on until the grace
		// period ends.
		impl->close(*peer, DisconnectCause::ServerKick);
	}

	// The pointer refers into the peer itself, so it must not be kept across a poll, which may
	// free it. A closing peer gives null.
	const PeerInfo* ServerHost::peer(uint32_t peerId) const
	{
		const Peer* peer = impl->find(peerId);
		return peer ? &peer->info : nullptr;
	}

	std::size_t ServerHost::peerCount() const
	{
		// Leaves out closing peers, although they remain in the map until reap.
		return impl->livePeers;
	}

	const HostCounters& ServerHost::counters() const
	{
		return impl->counters;
	}

	const HostLimits& ServerHost::limits() const
	{
		return impl->limits;
	}

	void ServerHost::setLimits(const HostLimits& limits)
	{
		// Takes effect at the next check that reads a limit. Lowering the peer caps turns away
		// newcomers only, since admit does not look at peers already accepted.
		impl->limits = limits;
	}
}
