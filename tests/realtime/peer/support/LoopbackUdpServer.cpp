/*
 * Plays the server side of a datagram protocol with acknowledged, ordered and fragmented commands,
 * for one client session on a loopback socket. Each poll reads the socket into the inbound
 * conditioner, parses what that releases into per-channel queues, and dispatches whatever is next
 * in sequence to app. Replies and acknowledgements queue up until flush packs them into datagrams
 * for the outbound conditioner, whose due datagrams are sent at the end of the poll. Reliable
 * commands stay in pending and are resent until acknowledged. The challenge from the connect
 * datagram ties later datagrams to the session.
 */
#include "tests/realtime/peer/support/LoopbackUdpServer.h"

#include "realtime/peer/src/Internal/Crc32.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace loopback
{
	namespace
	{
		constexpr uint8_t CT_ACK = 1;
		constexpr uint8_t CT_CONNECT = 2;
		constexpr uint8_t CT_VERIFYCONNECT = 3;
		constexpr uint8_t CT_DISCONNECT = 4;
		constexpr uint8_t CT_SENDRELIABLE = 6;
		constexpr uint8_t CT_SENDUNRELIABLE = 7;
		constexpr uint8_t CT_SENDFRAGMENT = 8;
		constexpr std::size_t DATAGRAM_SIZE = 1200;
		// A full fragment just fits below DATAGRAM_SIZE: 12 bytes of datagram header, 32 of
		// command header and 1155 of data make 1199.
		constexpr std::size_t FRAGMENT_SIZE = 1155;
		constexpr uint32_t MAX_MESSAGE = 16u << 20;

		uint32_t realClock()
		{
			using namespace std::chrono;
			return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
		}

		// The length covers the whole command, this 12-byte header included, so callers must add
		// up whatever they append.
		Bytes commandHeader(uint8_t type, uint8_t channel, uint8_t flags, uint8_t reserved, uint32_t length, uint32_t sequence)
		{
			Bytes out;
			put8(out, type);
			put8(out, channel);
			put8(out, flags);
			put8(out, reserved);
			put32(out, length);
			put32(out, sequence);
			return out;
		}
	}

	LoopbackUdpServer::LoopbackUdpServer(Clock clock) : clock_(clock ? std::move(clock) : Clock(realClock))
	{
		socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
		if(socket_ < 0)
			throw std::runtime_error("loopback UDP server: socket failed");
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// Port 0 lets the system choose; getsockname reads the choice back below.
		address.sin_port = 0;
		if(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
			throw std::runtime_error("loopback UDP server: bind failed");
		socklen_t length = sizeof address;
		::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
		port_ = ntohs(address.sin_port);
		::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
	}

	LoopbackUdpServer::~LoopbackUdpServer()
	{
		if(socket_ >= 0)
			::close(socket_);
	}

	std::wstring LoopbackUdpServer::address() const
	{
		return L"127.0.0.1:" + std::to_wstring(port_);
	}

	uint32_t LoopbackUdpServer::now() const
	{
		return clock_();
	}

	int LoopbackUdpServer::channelIndex(uint8_t channel)
	{
		// Channel id 255 is kept in the extra slot after the user channels; -1 tells callers to
		// ignore the command.
		if(channel == 255 || channel == CHANNELS)
			return CHANNELS;
		return channel < CHANNELS ? channel : -1;
	}

	void LoopbackUdpServer::newSession(const sockaddr_in& from, uint32_t clientChallenge)
	{
		// Sequence counters and queues start afresh together, because leftovers from the previous
		// session would carry numbers the new client does not expect.
		hasSession = true;
		endAfterFlush = false;
		client = from;
		challenge = clientChallenge;
		peerId = nextPeerId++;
		channels = {};
		acks.clear();
		unreliableOut.clear();
		pending.clear();
		app.resetConnection();
	}

	void LoopbackUdpServer::poll()
	{
		uint8_t buffer[65536];
		for(;;)
		{
			sockaddr_in from{};
			socklen_t fromLength = sizeof from;
			ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
			if(n < 0)
				break;
			Bytes datagram(buffer, buffer + n);
			// Recording comes before the silent check, so datagrams are observed even when the
			// server ignores them.
			if(rawDatagrams.size() < rawDatagramLimit)
			{
				rawDatagrams.push_back(datagram);
				rawTimes.push_back(now());
			}
			if(silent)
				continue;
			// The sender's address travels in front of the bytes through the conditioner.
			Bytes tagged(sizeof from);
			std::memcpy(tagged.data(), &from, sizeof from);
			append(tagged, datagram);
			inbound.push(std::move(tagged), now());
		}
		for(Bytes& tagged : inbound.release(now()))
		{
			sockaddr_in from{};
			std::memcpy(&from, tagged.data(), sizeof from);
			Bytes datagram(tagged.begin() + sizeof from, tagged.end());
			if(datagram.size() < 12)
				continue;
			// The session belongs to one address and port; a datagram from elsewhere is skipped
			// unless its first command is a connect, which then replaces the session.
			const bool fromClient = hasSession && from.sin_port == client.sin_port && from.sin_addr.s_addr == client.sin_addr.s_addr;
			if(!fromClient)
			{
				// Only a connect command opens a session.
				if(datagram.size() >= 12 + 12 && datagram[2] != 0xCC && datagram[12] == CT_CONNECT)
					newSession(from, get32(&datagram[8]));
				else if(datagram.size() >= 16 + 12 && datagram[2] == 0xCC && datagram[16] == CT_CONNECT)
					newSession(from, get32(&datagram[8]));
				else
					continue;
			}
			else if(get32(&datagram[8]) != challenge && datagram.size() >= 24)
			{
				// The same address with a different challenge is a client starting over from the
				// same port. Only a connect restarts the session; other commands fall through and
				// are rejected by the challenge check in receiveDatagram.
				const std::size_t first = datagram[2] == 0xCC ? 16 : 12;
				if(datagram.size() > first && datagram[first] == CT_CONNECT)
					newSession(from, get32(&datagram[8]));
			}
			receiveDatagram(datagram);
			dispatch();
		}
		// Flushing has to precede the session end below, or the acknowledgement of the client's
		// disconnect would never be queued for sending.
		if(!silent && hasSession)
			flush();
		if(endAfterFlush)
		{
			endAfterFlush = false;
			hasSession = false;
		}
		// This runs even without a session: client keeps its address after the session ends, so
		// delayed datagrams still have a destination.
		for(Bytes& datagram : outbound.release(now()))
		{
			::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
			++datagramsSent;
		}
	}

	bool LoopbackUdpServer::parseCommand(const uint8_t* p, std::size_t left, Command& c, std::size_t& used) const
	{
		if(left < 12)
			return false;
		c.type = p[0];
		c.channel = p[1];
		c.flags = p[2];
		c.reserved = p[3];
		c.length = get32(p + 4);
		c.reliableSequence = get32(p + 8);
		// The bounds check protects the reads that follow and guarantees that used moves the
		// caller forward by at least 12 bytes but not past the datagram.
		if(c.length < 12 || c.length > left)
			return false;
		std::size_t header = 12;
		if(c.type == CT_ACK)
		{
			if(c.length < 20)
				return false;
			c.ackSequence = get32(p + 12);
			c.ackSentTime = get32(p + 16);
			header = 20;
		}
		else if(c.type == CT_SENDUNRELIABLE)
		{
			if(c.length < 16)
				return false;
			c.unreliableSequence = get32(p + 12);
			header = 16;
		}
		else if(c.type == CT_SENDFRAGMENT)
		{
			if(c.length < 32)
				return false;
			c.startSequence = get32(p + 12);
			c.fragmentCount = get32(p + 16);
			c.fragmentNumber = get32(p + 20);
			c.totalLength = get32(p + 24);
			c.fragmentOffset = get32(p + 28);
			header = 32;
		}
		// Each type's minimum length was checked above, so the payload range can be empty but not
		// negative.
		c.payload.assign(p + header, p + c.length);
		used = c.length;
		return true;
	}

	void LoopbackUdpServer::receiveDatagram(const Bytes& datagramIn)
	{
		Bytes datagram = datagramIn;
		if(datagram.size() < 12)
			return;
		std::size_t offset = 12;
		if(datagram[2] == 0xCC)
		{
			if(datagram.size() < 16)
				return;
			const uint32_t carried = get32(&datagram[12]);
			// The checksum is computed with its own field set to zero, just as sealCrc does, which
			// is why this method works on a copy of the datagram.
			set32(&datagram[12], 0);
			if(Realtime::Pulse::Internal::calculateCrc32(datagram.data(), datagram.size()) != carried)
			{
				++crcFailures;
				return;
			}
			offset = 16;
		}
		if(get32(&datagram[8]) != challenge)
			return;
		++datagramsAccepted;
		const uint32_t sentTime = get32(&datagram[4]);
		lastClientSentTime = sentTime;
		const unsigned count = datagram[3];
		for(unsigned i = 0; i < count; ++i)
		{
			Command c;
			std::size_t used = 0;
			// Without a valid length the start of the next command is unknown, so the rest of the
			// datagram is given up; commands already parsed still count.
			if(!parseCommand(datagram.data() + offset, datagram.size() - offset, c, used))
				break;
			offset += used;
			c.datagramSentTime = sentTime;
			if(commands.size() < rawDatagramLimit * 4)
				commands.push_back(c);

			if(c.type == CT_ACK)
			{
				// Sequences are counted per channel, so both values must match: sequence 7 may be
				// pending on two channels at once.
				for(auto it = pending.begin(); it != pending.end(); ++it)
					if(it->sequence == c.ackSequence && it->channel == c.channel)
					{
						pending.erase(it);
						break;
					}
				continue;
			}
			// The acknowledgement is queued before the duplicate check further down. A client that
			// resends because an acknowledgement got lost must get another one, or it would keep
			// resending.
			if(c.flags & 1)
			{
				Bytes ack = commandHeader(CT_ACK, c.channel, 0, 4, 20, 0);
				put32(ack, c.reliableSequence);
				put32(ack, sentTime);
				acks.push_back(ack);
			}
			// A disconnect without the reliable flag has no place in the ordered queue, so it
			// takes effect here at once and the remaining commands are ignored. The reliable form
			// goes through dispatchCommand.
			if(c.type == CT_DISCONNECT && !(c.flags & 1))
			{
				++clientDisconnects;
				lastDisconnectFlags = c.flags;
				lastDisconnectReserved = c.reserved;
				hasSession = false;
				return;
			}
			const int index = channelIndex(c.channel);
			if(index < 0)
				continue;
			if(c.flags & 1)
			{
				Channel& channel = channels[static_cast<std::size_t>(index)];
				// Duplicates are either already delivered, at or below incomingReliable, or still
				// waiting in the queue.
				if(c.reliableSequence <= channel.incomingReliable || channel.reliable.count(c.reliableSequence))
					continue;
				if(c.type == CT_SENDFRAGMENT)
					fragments.push_back(c);
				channel.reliable.emplace(c.reliableSequence, c);
			}
			else if(c.type == CT_SENDUNRELIABLE)
			{
				// The client numbers unreliable commands of every user channel with
				// channel 0's counters; the header still names the channel.
				Channel& channel = channels[index == CHANNELS ? CHANNELS : 0];
				if(c.unreliableSequence > channel.incomingUnreliable)
					channel.unreliable.emplace(c.unreliableSequence, c);
			}
		}
	}

	void LoopbackUdpServer::dispatch()
	{
		// A pass takes at most one reliable command or whole fragmented message per channel, then
		// the unreliable commands this unblocks. Passes repeat until one delivers nothing, so a
		// gap that has just been filled releases everything behind it.
		bool progress = true;
		while(progress && hasSession && !endAfterFlush)
		{
			progress = false;
			for(Channel& channel : channels)
			{
				// Only the direct successor may go: with incomingReliable at 4 and 6 waiting, the
				// channel stands still until 5 arrives.
				auto it = channel.reliable.find(channel.incomingReliable + 1);
				if(it == channel.reliable.end())
					continue;
				// The copy is needed because the queue entry is erased before the command is used.
				const Command c = it->second;
				if(c.type == CT_SENDFRAGMENT)
				{
					// An unusable fragment is consumed like a delivered command; leaving it in
					// place would block the channel for good.
					if(c.reliableSequence != c.startSequence || c.fragmentCount == 0 || c.totalLength > MAX_MESSAGE)
					{
						channel.reliable.erase(it);
						++channel.incomingReliable;
						progress = true;
						continue;
					}
					bool complete = true;
					// The count stops at the first missing fragment, and the message then waits
					// for a later datagram with nothing removed.
					for(uint32_t k = 0; k < c.fragmentCount && complete; ++k)
						complete = channel.reliable.count(c.startSequence + k) != 0;
					if(!complete)
						continue;
					Bytes message(c.totalLength);
					for(uint32_t k = 0; k < c.fragmentCount; ++k)
					{
						auto part = channel.reliable.find(c.startSequence + k);
						const Command& f = part->second;
						// Comparing the offset first keeps the subtraction from wrapping, so a
						// fragment that reaches beyond the message is left out instead of written
						// past its end.
						if(f.fragmentOffset <= c.totalLength && f.payload.size() <= c.totalLength - f.fragmentOffset)
							std::memcpy(message.data() + f.fragmentOffset, f.payload.data(), f.payload.size());
						channel.reliable.erase(part);
					}
					// The whole run is consumed at once: start 5 with 3 fragments moves the
					// channel to 7, and 8 is expected next.
					channel.incomingReliable = c.startSequence + c.fragmentCount - 1;
					deliver(message, c.channel, true);
				}
				else
				{
					channel.reliable.erase(it);
					channel.incomingReliable = c.reliableSequence;
					dispatchCommand(c);
				}
				progress = true;
				// After a reliable disconnect nothing more is delivered, not even commands already
				// waiting in other channels.
				if(endAfterFlush)
					return;
			}
			for(Channel& channel : channels)
			{
				while(!channel.unreliable.empty())
				{
					auto it = channel.unreliable.begin();
					if(it->first <= channel.incomingUnreliable)
					{
						channel.unreliable.erase(it);
						continue;
					}
					// An unreliable command carries the reliable sequence it was sent after and
					// may not overtake it: one marked 3 waits while incomingReliable is 2.
					if(it->second.reliableSequence > channel.incomingReliable)
						break;
					const Command c = it->second;
					// Gaps are not waited for: once 5 is delivered after 3, a late 4 is refused in
					// receiveDatagram.
					channel.incomingUnreliable = it->first;
					channel.unreliable.erase(it);
					deliver(c.payload, c.channel, false);
					progress = true;
				}
			}
		}
	}

	void LoopbackUdpServer::dispatchCommand(const Command& c)
	{
		switch(c.type)
		{
		case CT_CONNECT:
			if(answerConnect)
			{
				Bytes payload(32, 0);
				// The peer id leads the payload, high byte first: 258 becomes 1, 2.
				payload[0] = static_cast<uint8_t>(peerId >> 8);
				payload[1] = static_cast<uint8_t>(peerId);
				queueReliable(CT_VERIFYCONNECT, 255, payload);
			}
			break;
		case CT_DISCONNECT:
			++clientDisconnects;
			lastDisconnectFlags = c.flags;
			lastDisconnectReserved = c.reserved;
			// The acknowledgement still has to go out.
			endAfterFlush = true;
			break;
		case CT_SENDRELIABLE:
			deliver(c.payload, c.channel, true);
			break;
		default: // ping, server time: the acknowledgement is the answer
			break;
		}
	}

	void LoopbackUdpServer::deliver(const Bytes& message, uint8_t channel, bool reliable)
	{
		// Replies return on the channel of the message and are reliable even when the message was
		// not.
		for(const Bytes& reply : app.handle(message, channel, reliable))
			sendMessage(reply, channel, true);
	}

	void LoopbackUdpServer::queueReliable(uint8_t type, uint8_t channelId, const Bytes& payload, uint8_t reserved, const Bytes& extraHeader)
	{
		const int index = channelIndex(channelId);
		if(index < 0)
			return;
		Channel& channel = channels[static_cast<std::size_t>(index)];
		// The number is taken at queueing time, so queue order is the delivery order the client
		// sees.
		const uint32_t sequence = ++channel.outgoingReliable;
		Bytes bytes = commandHeader(type, channelId, 1, reserved, static_cast<uint32_t>(12 + extraHeader.size() + payload.size()), sequence);
		append(bytes, extraHeader);
		append(bytes, payload);
		// The finished bytes are kept so that a resend repeats the same sequence. Being unsent,
		// the entry goes out at the next flush without waiting for the resend interval.
		pending.push_back(Pending{bytes, channelId, sequence, 0, false});
	}

	void LoopbackUdpServer::queueUnreliable(uint8_t channelId, const Bytes& message)
	{
		const int index = channelIndex(channelId);
		if(index < 0)
			return;
		Channel& channel = channels[static_cast<std::size_t>(index)];
		// The header repeats the latest reliable sequence without advancing it, which lets the
		// receiver place this command after that one; the unreliable counter follows separately.
		Bytes bytes = commandHeader(CT_SENDUNRELIABLE, channelId, 0, 4, static_cast<uint32_t>(16 + message.size()), channel.outgoingReliable);
		put32(bytes, ++channel.outgoingUnreliable);
		append(bytes, message);
		unreliableOut.push_back(bytes);
	}

	void LoopbackUdpServer::sendMessage(const Bytes& message, uint8_t channelId, bool reliable)
	{
		const int index = channelIndex(channelId);
		if(index < 0 || !hasSession)
			return;
		// With a CRC the header is 4 bytes longer.
		const std::size_t fragmentSize = withCrc ? FRAGMENT_SIZE - 4 : FRAGMENT_SIZE;
		if(message.size() <= fragmentSize)
		{
			if(reliable)
				queueReliable(CT_SENDRELIABLE, channelId, message);
			else
				queueUnreliable(channelId, message);
			return;
		}
		// Messages too big for one command are sent as reliable fragments whatever the reliable
		// argument says.
		Channel& channel = channels[static_cast<std::size_t>(index)];
		// This must equal the sequence queueReliable gives the first fragment, since the receiver
		// finds the others by counting up from it.
		const uint32_t start = channel.outgoingReliable + 1;
		// Rounds up: 3000 bytes without a CRC make 3 fragments of 1155, 1155 and 690 bytes, at
		// offsets 0, 1155 and 2310.
		const uint32_t count = static_cast<uint32_t>((message.size() + fragmentSize - 1) / fragmentSize);
		for(uint32_t i = 0; i < count; ++i)
		{
			const std::size_t offset = i * fragmentSize;
			const std::size_t size = std::min(fragmentSize, message.size() - offset);
			Bytes extra;
			put32(extra, start);
			put32(extra, count);
			put32(extra, i);
			put32(extra, static_cast<uint32_t>(message.size()));
			put32(extra, static_cast<uint32_t>(offset));
			queueReliable(CT_SENDFRAGMENT, channelId, Bytes(message.begin() + static_cast<long>(offset), message.begin() + static_cast<long>(offset + size)), 4, extra);
		}
	}

	void LoopbackUdpServer::disconnectClient(uint8_t reason)
	{
		if(!hasSession)
			return;
		// Everything queued is abandoned, and the disconnect goes straight to the socket, past the
		// conditioner. It is sent once, because with the session gone nothing remains to resend
		// it.
		acks.clear();
		unreliableOut.clear();
		pending.clear();
		Bytes command = commandHeader(CT_DISCONNECT, 255, 1, reason, 12, ++channels[CHANNELS].outgoingReliable);
		Bytes datagram = datagramHeader(1, withCrc);
		append(datagram, command);
		if(withCrc)
			sealCrc(datagram);
		sendRawDatagram(datagram);
		hasSession = false;
	}

	Bytes LoopbackUdpServer::datagramHeader(uint8_t commandCount, bool crc) const
	{
		Bytes out;
		put16(out, peerId);
		put8(out, crc ? 0xCC : 0);
		put8(out, commandCount);
		put32(out, now());
		put32(out, challenge);
		if(crc)
			put32(out, 0);
		return out;
	}

	void LoopbackUdpServer::sealCrc(Bytes& datagram)
	{
		// Call this last, after every other byte is in place, as any later change would invalidate
		// the checksum.
		set32(&datagram[12], 0);
		set32(&datagram[12], Realtime::Pulse::Internal::calculateCrc32(datagram.data(), datagram.size()));
	}

	void LoopbackUdpServer::sendRawDatagram(const Bytes& datagram)
	{
		if(client.sin_port == 0)
			return;
		::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&client), sizeof client);
		++datagramsSent;
	}

	void LoopbackUdpServer::transmit(const Bytes& datagram)
	{
		outbound.push(datagram, now());
	}

	void LoopbackUdpServer::flush()
	{
		const uint32_t t = now();
		// These pointers refer into acks, unreliableOut and pending, so none of the three may
		// change until the last finish has run.
		std::vector<const Bytes*> out;
		for(const Bytes& a : acks)
			out.push_back(&a);
		for(const Bytes& u : unreliableOut)
			out.push_back(&u);
		for(Pending& p : pending)
		{
			// The signed difference stays right across clock wrap. With an interval of 100, a
			// command sent at 1000 is skipped at 1099 and resent at 1100.
			if(p.sent && static_cast<int32_t>(t - p.lastSent) < static_cast<int32_t>(resendIntervalMs))
				continue;
			if(p.sent)
				++resends;
			p.sent = true;
			p.lastSent = t;
			out.push_back(&p.bytes);
		}
		const std::size_t headerSize = withCrc ? 16 : 12;
		Bytes datagram;
		unsigned count = 0;
		auto finish = [&]() {
			if(count == 0)
				return;
			Bytes header = datagramHeader(static_cast<uint8_t>(count), withCrc);
			// The header can only be written now that the command count is known; it overwrites
			// the zeros reserved at the front.
			std::memcpy(datagram.data(), header.data(), header.size());
			if(withCrc)
				sealCrc(datagram);
			transmit(datagram);
			datagram.clear();
			count = 0;
		};
		for(const Bytes* command : out)
		{
			if(count == 0)
				datagram.assign(headerSize, 0);
			// The count must fit the header's single byte, hence the second limit of 255. A new
			// datagram starts with the command that did not fit.
			if(datagram.size() + command->size() >= DATAGRAM_SIZE || count == 255)
			{
				finish();
				datagram.assign(headerSize, 0);
			}
			append(datagram, *command);
			++count;
		}
		finish();
		// Acknowledgements and unreliable commands get one transmission; only pending survives the
		// flush.
		acks.clear();
		unreliableOut.clear();
	}
}
