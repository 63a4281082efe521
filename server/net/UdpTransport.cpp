// The server side of the reliable-UDP transport: sessions keyed by the
// sender's address, acknowledgements, ordered delivery per channel,
// fragments both ways, resends and their time-out.
#include "server/net/HostInternals.h"

#include "realtime/peer/src/Internal/Crc32.h"
#include "realtime/peer/src/Internal/WireBytes.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace cvserver
{
	using namespace detail;
	using Realtime::Pulse::Internal::read32;
	using Realtime::Pulse::Internal::write16;
	using Realtime::Pulse::Internal::write32;

	namespace
	{
		// udpCommands refuses a fragment that claims a higher count. The count is checked there
		// before udpDispatch walks that many sequence numbers looking for the parts.
		constexpr uint32_t MAX_FRAGMENTS = 65535;
		// Floor for the time-out that udpFlush gives a newly sent command. It is an int because
		// std::max needs both arguments of one type and the round-trip sum is an int.
		constexpr int MIN_RESEND_MS = 50;
		// Cap for the doubled time-out of a resent command: from 300 ms the steps are 600, 1200,
		// 2000, 2000.
		constexpr uint32_t MAX_RESEND_MS = 2000;

		void put32(Bytes& out, uint32_t value)
		{
			const std::size_t at = out.size();
			out.resize(at + 4);
			write32(out.data() + at, value);
		}

		// Builds just the 12-byte header, while 'length' must already count everything the caller
		// appends after it. An acknowledgement passes 20: these 12 bytes plus two 4-byte numbers.
		// A wrong length would make the receiver look for the next command in the wrong place.
		Bytes commandHeader(uint8_t type, uint8_t channel, uint8_t flags, uint8_t reserved, uint32_t length, uint32_t sequence)
		{
			Bytes out{type, channel, flags, reserved};
			out.reserve(length);
			put32(out, length);
			put32(out, sequence);
			return out;
		}

		// The client names its internal channel 255 or by the channel count (its server-time requests).
		int channelIndex(uint8_t channel)
		{
			// Both names of the internal channel share the extra slot after the user channels, so
			// a channel array needs CHANNELS + 1 entries. Other numbers from CHANNELS up give -1,
			// which callers must test before they index with it.
			if(channel == 255 || channel == CHANNELS)
				return CHANNELS;
			return channel < CHANNELS ? channel : -1;
		}

		uint8_t channelId(int index)
		{
			return index == CHANNELS ? 255 : static_cast<uint8_t>(index);
		}

		// The 12-byte header plus the fixed fields of the type: 8 bytes for an acknowledgement, 4
		// for an unreliable command, 20 for a fragment. udpCommands checks this before reading
		// those fields, so a field added there must be counted here too.
		std::size_t minimumLength(uint8_t type)
		{
			switch(type)
			{
			case Command::CT_ACK: return 20;
			case Command::CT_SENDUNRELIABLE: return 16;
			case Command::CT_SENDFRAGMENT: return 32;
			default: return 12;
			}
		}

		// A datagram header: peer id, CRC flag, command count, sent time, challenge (and the CRC's place).
		void writeHeader(uint8_t* p, uint16_t peerId, bool crc, uint8_t count, uint32_t sentTime, uint32_t challenge)
		{
			write16(p, peerId);
			p[2] = crc ? CRC_FLAG : 0;
			p[3] = count;
			write32(p + 4, sentTime);
			write32(p + 8, challenge);
			if(crc)
				write32(p + 12, 0);
		}

		// Must be the last change to a datagram, since the sum covers all its bytes. The CRC's own
		// place counts as zero, just as udpDatagram zeroes it before comparing. The datagram must
		// have been built with the longer CRC header.
		void sealCrc(Bytes& datagram)
		{
			write32(datagram.data() + 12, 0);
			write32(datagram.data() + 12, Realtime::Pulse::Internal::calculateCrc32(datagram.data(), datagram.size()));
		}
	}

	void ServerHost::Impl::udpReceive(std::size_t listener)
	{
		uint8_t buffer[65536];
		alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))];
		// A bounded share per poll: the rest waits in the socket for the next one.
		for(int received = 0; received < 4096; ++received)
		{
			sockaddr_in from{};
			iovec io{buffer, sizeof buffer};
			msghdr message{};
			// The message is set up anew each round because recvmsg overwrites the name and
			// control lengths with what it actually filled in.
			message.msg_name = &from;
			message.msg_namelen = sizeof from;
			message.msg_iov = &io;
			message.msg_iovlen = 1;
			message.msg_control = control;
			message.msg_controllen = sizeof control;
			const ssize_t n = ::recvmsg(listeners[listener].socket, &message, 0);
			if(n < 0)
				return;
			++counters.datagramsIn;
			in_addr local{};
			for(cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
				if(c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
				{
					in_pktinfo info{};
					// Copied out rather than read through a cast pointer, as the control data need
					// not be aligned for the struct.
					std::memcpy(&info, CMSG_DATA(c), sizeof info);
					local = info.ipi_addr;
				}
			udpDatagram(listener, from, local, buffer, static_cast<std::size_t>(n));
		}
	}

	// Checks run from cheap to costly: rate, length, CRC, challenge. What passes belongs to a live
	// session or opens a new one, and then its commands are stored by udpCommands and run by
	// udpDispatch.
	void ServerHost::Impl::udpDatagram(std::size_t listener, const sockaddr_in& from, const in_addr& local, const uint8_t* data,
	                                   std::size_t length)
	{
		const auto endpoint = udpEndpoints.find({listener, endpointKey(from)});
		Peer* peer = endpoint == udpEndpoints.end() ? nullptr : find(endpoint->second);
		if(!peer && endpoint != udpEndpoints.end())
			return; // a kicked peer's last words: it is being let go
		// Addresses are formatted only when something is said about them.
		auto address = [&] { return peer ? peer->info.address : formatAddress(from); };
		if(peer)
		{
			if(overRate(peer->rateWindow, peer->rateCount, peer->info.address))
				return;
		}
		else
		{
			// Keyed by the IP without the port, so everything from one address that has no session
			// shares a single allowance.
			AddressRate& rate = addresses[from.sin_addr.s_addr];
			const uint32_t t = now();
			// The unsigned difference stays right when the millisecond clock wraps. With a limit
			// of 2000, the 2000th datagram of a window still passes and the 2001st is dropped.
			if(t - rate.window >= 1000)
			{
				rate.window = t;
				rate.count = 0;
			}
			if(++rate.count > limits.datagramsPerSecondPerAddress)
			{
				dropped(&HostCounters::floodDropped, address(), "flood");
				return;
			}
		}

		// The upper bound is also the size of the stack copy made for the CRC check below; the two
		// must change together or the memcpy could overrun it.
		if(length < UDP_HEADER || length > DATAGRAM_SIZE + 272)
		{
			dropped(&HostCounters::malformedDropped, address(), "bad datagram length");
			return;
		}
		const bool crc = data[2] == CRC_FLAG;
		std::size_t offset = UDP_HEADER;
		if(crc)
		{
			if(length < UDP_CRC_HEADER)
			{
				dropped(&HostCounters::malformedDropped, address(), "bad datagram length");
				return;
			}
			// The sum is taken with the CRC field zeroed, and the received bytes are const, so the
			// check works on a copy.
			uint8_t copy[DATAGRAM_SIZE + 272];
			std::memcpy(copy, data, length);
			write32(copy + 12, 0);
			if(Realtime::Pulse::Internal::calculateCrc32(copy, length) != read32(data + 12))
			{
				dropped(&HostCounters::malformedDropped, address(), "bad CRC");
				return;
			}
			offset = UDP_CRC_HEADER;
		}
		const uint32_t sentTime = read32(data + 4);
		const uint32_t challenge = read32(data + 8);
		// A session opens only if the first command is a connect whose 12-byte header fits
		// completely. A connect further back in the datagram does not count.
		const bool opensSession = data[3] >= 1 && length >= offset + 12 && data[offset] == Command::CT_CONNECT;

		// The challenge tells two sessions from the same address and port apart. A stray from an
		// earlier one is dropped here, before it can refresh lastHeard or touch the sequence
		// numbers.
		if(peer && peer->udp->challenge != challenge)
		{
			if(!opensSession)
			{
				dropped(&HostCounters::malformedDropped, address(), "wrong challenge");
				return;
			}
			// The same address connects anew: the old session is over.
			close(*peer, DisconnectCause::ClientBye);
			peer = nullptr;
		}
		if(!peer)
		{
			if(!opensSession)
			{
				dropped(&HostCounters::malformedDropped, address(), "no session");
				return;
			}
			// A refused client gets a disconnect command in reply, and no peer or endpoint entry
			// is made for it.
			if(!admit(from.sin_addr.s_addr, address()))
			{
				udpRefuse(listener, from, local, challenge, crc);
				return;
			}
			peer = &createPeer(PROTOCOL_UDP, from.sin_addr.s_addr, formatAddress(from), listeners[listener].port);
			UdpState& udp = *peer->udp;
			udp.listener = listener;
			udp.remote = from;
			udp.local = local;
			udp.challenge = challenge;
			udp.crc = crc;
			peer->info.localAddress = formatIp(local);
			// 0xFFFF means "none yet" to the client.
			udp.wirePeerId = static_cast<uint16_t>(peer->info.id % 0xFFFF);
			// Assigning through the index replaces an entry the address may still have from the
			// session closed above. From here on, datagrams from this endpoint find the new peer.
			udpEndpoints[{listener, endpointKey(from)}] = peer->info.id;
		}
		// Reached after the rate, length, CRC and challenge checks, so a datagram dropped by one
		// of them does not keep a silent peer alive.
		peer->lastHeard = now();
		// All commands of the datagram are stored before any sequenced one is run, so their order
		// within the datagram does not matter. An unsequenced disconnect can close the peer during
		// the first step, which is why closing is tested before the second.
		udpCommands(*peer, data, length, offset, sentTime);
		if(!peer->closing)
			udpDispatch(*peer);
	}

	// Splits the datagram into commands. Acknowledgements and unsequenced disconnects take effect
	// at once; the rest is checked and held in its channel until udpDispatch finds its turn. A bad
	// length ends the datagram, as the next command's start is then unknown, while other faults
	// skip one command.
	void ServerHost::Impl::udpCommands(Peer& peer, const uint8_t* data, std::size_t length, std::size_t offset, uint32_t sentTime)
	{
		UdpState& udp = *peer.udp;
		const unsigned count = data[3];
		for(unsigned i = 0; i < count && !peer.closing; ++i)
		{
			// Cannot underflow: the caller made sure the header fits, and offset moves on by a
			// declared length that is at most what was left.
			const std::size_t left = length - offset;
			if(left < 12)
			{
				dropped(&HostCounters::malformedDropped, peer.info.address, "bad command length");
				return;
			}
			const uint8_t* p = data + offset;
			InCommand c;
			c.type = p[0];
			c.channel = p[1];
			c.flags = p[2];
			const uint32_t declared = read32(p + 4);
			c.reliableSequence = read32(p + 8);
			if(declared < minimumLength(c.type) || declared > left)
			{
				dropped(&HostCounters::malformedDropped, peer.info.address, "bad command length");
				return;
			}
			// Moved on before the remaining checks, so each 'continue' below lands on the next
			// command.
			offset += declared;
			const int index = channelIndex(c.channel);
			if(index < 0)
			{
				dropped(&HostCounters::malformedDropped, peer.info.address, "bad channel");
				continue;
			}

			if(c.type == Command::CT_ACK)
			{
				// Sequence numbers run separately per channel, so both must match. An
				// acknowledgement that finds nothing, such as the second one for a resent command,
				// changes neither the list nor the round-trip estimate.
				const uint32_t acked = read32(p + 12);
				const uint32_t echoedTime = read32(p + 16);
				for(auto it = udp.sent.begin(); it != udp.sent.end(); ++it)
				{
					if(it->sequence != acked || it->channel != c.channel)
						continue;
					udp.sent.erase(it);
					const int sample = static_cast<int>(now() - echoedTime);
					// A sample that is negative or a minute or longer is left out of the estimate,
					// but the command still counts as acknowledged.
					if(sample >= 0 && sample < 60000)
					{
						// Smoothed in integers, the average first. With average 200, variance 40
						// and a sample of 280, the average becomes 210, the difference 70 and the
						// variance 30 + 17 = 47. A new command would then wait 210 + 4 * 47 = 398
						// ms before its first resend.
						udp.roundTrip += (sample - udp.roundTrip) / 8;
						const int difference = sample - udp.roundTrip;
						udp.roundTripVariance = udp.roundTripVariance * 3 / 4 + (difference < 0 ? -difference : difference) / 4;
					}
					break;
				}
				continue;
			}
			if(c.type == Command::CT_DISCONNECT && !(c.flags & 1))
			{
				// Sent unsequenced by a client that gives up: nothing to acknowledge.
				close(peer, DisconnectCause::ClientBye);
				return;
			}

			std::size_t header = 12;
			if(c.type == Command::CT_SENDUNRELIABLE)
			{
				c.unreliableSequence = read32(p + 12);
				header = 16;
			}
			else if(c.type == Command::CT_SENDFRAGMENT)
			{
				c.startSequence = read32(p + 12);
				c.fragmentCount = read32(p + 16);
				c.fragmentNumber = read32(p + 20);
				c.totalLength = read32(p + 24);
				c.fragmentOffset = read32(p + 28);
				header = 32;
			}
			else if(c.type != Command::CT_SENDRELIABLE)
				header = declared; // control commands carry nothing the server reads
			// The payload is copied because the command may be held long after udpReceive has
			// reused its buffer for another datagram.
			c.payload.assign(p + header, p + declared);

			// Bit 0 of the flags marks a sequenced command, which must be acknowledged and run in
			// order whatever its type.
			if(c.flags & 1)
			{
				Channel& channel = udp.channels[static_cast<std::size_t>(index)];
				auto acknowledge = [&] {
					Bytes ack = commandHeader(Command::CT_ACK, c.channel, 0, 4, 20, 0);
					put32(ack, c.reliableSequence);
					put32(ack, sentTime);
					udp.acks.push_back(std::move(ack));
				};
				if(c.reliableSequence <= channel.incomingReliable || channel.reliable.count(c.reliableSequence))
				{
					acknowledge(); // a resend whose acknowledgement was lost
					continue;
				}
				// Bounds how far ahead of the next expected command the client may get. The
				// subtraction cannot wrap, as lower and equal numbers were dealt with just above.
				if(c.reliableSequence - channel.incomingReliable > RELIABLE_WINDOW)
				{
					dropped(&HostCounters::malformedDropped, peer.info.address, "sequence out of window");
					continue;
				}
				if(c.type == Command::CT_SENDFRAGMENT)
				{
					const uint32_t size = static_cast<uint32_t>(c.payload.size());
					// udpDispatch relies on these bounds when it copies fragments into a buffer of
					// totalLength bytes. Each fragment carries at least one byte, hence no more
					// fragments than bytes. The sequence must fit the number: in a message
					// starting at 8, fragment 2 has sequence 10.
					const bool valid = c.fragmentCount >= 1 && c.fragmentCount <= MAX_FRAGMENTS && c.fragmentNumber < c.fragmentCount
					                   && c.totalLength <= limits.maxMessageBytes && c.fragmentCount <= c.totalLength
					                   && c.fragmentOffset < c.totalLength && size >= 1 && size <= c.totalLength - c.fragmentOffset
					                   && c.reliableSequence - c.startSequence == c.fragmentNumber;
					if(!valid)
					{
						dropped(&HostCounters::malformedDropped, peer.info.address, "bad fragment");
						continue;
					}
				}
				if(udp.heldCommands >= MAX_HELD_COMMANDS
				   || udp.heldBytes + c.payload.size() > 2 * std::size_t(limits.maxMessageBytes) + 65536)
				{
					// Left unacknowledged: a sound client sends it again later.
					dropped(&HostCounters::floodDropped, peer.info.address, "too much held");
					continue;
				}
				// Acknowledged only once it is certain to be held, because the client may forget
				// the command after that. The byte count is taken before the payload is moved
				// away.
				acknowledge();
				udp.heldBytes += c.payload.size();
				++udp.heldCommands;
				channel.reliable.emplace(c.reliableSequence, std::move(c));
				continue;
			}
			if(c.type != Command::CT_SENDUNRELIABLE)
			{
				dropped(&HostCounters::malformedDropped, peer.info.address, "unknown command");
				continue;
			}
			// The client numbers unreliable commands of every user channel with channel 0's counters.
			Channel& channel = udp.channels[index == CHANNELS ? CHANNELS : 0];
			// Drops duplicates and whatever arrives after a later unreliable command was
			// delivered; nothing is acknowledged here.
			if(c.unreliableSequence <= channel.incomingUnreliable || channel.unreliable.count(c.unreliableSequence))
				continue;
			// A full channel gives up its lowest-numbered command for the new one. heldBytes
			// covers both kinds of command, heldCommands just the reliable ones, so only the bytes
			// are adjusted.
			if(channel.unreliable.size() >= MAX_HELD_UNRELIABLE)
			{
				udp.heldBytes -= channel.unreliable.begin()->second.payload.size();
				channel.unreliable.erase(channel.unreliable.begin());
			}
			udp.heldBytes += c.payload.size();
			channel.unreliable.emplace(c.unreliableSequence, std::move(c));
		}
		if(offset != length && !peer.closing)
			dropped(&HostCounters::malformedDropped, peer.info.address, "bytes after the commands");
	}

	// Runs what has become due, channel by channel, and repeats until a full pass finds nothing
	// more. Delivery can end in the handler, which may disconnect the peer, so closing is tested
	// again after each step.
	void ServerHost::Impl::udpDispatch(Peer& peer)
	{
		UdpState& udp = *peer.udp;
		bool progress = true;
		while(progress && !peer.closing)
		{
			progress = false;
			for(int index = 0; index <= CHANNELS && !peer.closing; ++index)
			{
				Channel& channel = udp.channels[static_cast<std::size_t>(index)];
				for(;;)
				{
					auto it = channel.reliable.find(channel.incomingReliable + 1);
					if(it == channel.reliable.end() || peer.closing)
						break;
					if(it->second.type != Command::CT_SENDFRAGMENT)
					{
						// Taken out of the channel and accounted for before it runs, so the state
						// is already settled if the call closes the peer.
						InCommand c = std::move(it->second);
						channel.reliable.erase(it);
						channel.incomingReliable = c.reliableSequence;
						udp.heldBytes -= c.payload.size();
						--udp.heldCommands;
						udpExecute(peer, c);
						progress = true;
						continue;
					}
					const InCommand& first = it->second;
					// Copied, because the entry 'first' refers to is erased further down.
					const uint32_t start = first.startSequence, count = first.fragmentCount, total = first.totalLength;
					bool consistent = first.reliableSequence == start;
					bool complete = true;
					// With start 8 and count 3, sequences 8, 9 and 10 must all be held and agree
					// on start, count and total. The first gap means waiting; the first
					// disagreement gives the message up.
					for(uint32_t k = 0; k < count && consistent && complete; ++k)
					{
						auto part = channel.reliable.find(start + k);
						if(part == channel.reliable.end())
							complete = false;
						else
							consistent = part->second.type == Command::CT_SENDFRAGMENT && part->second.startSequence == start
							             && part->second.fragmentCount == count && part->second.totalLength == total;
					}
					if(consistent && !complete)
						break; // the rest is on its way
					Bytes message;
					if(consistent)
						message.assign(total, 0);
					// Assembled or not, the fragments of this message leave the channel.
					const uint32_t last = consistent ? start + count - 1 : first.reliableSequence;
					for(uint32_t seq = channel.incomingReliable + 1;; ++seq)
					{
						auto part = channel.reliable.find(seq);
						if(part != channel.reliable.end())
						{
							// The copy stays inside the buffer: udpCommands checked offset and
							// size against the fragment's own total, and the consistency check
							// made that total the same for all parts.
							const InCommand& f = part->second;
							if(consistent)
								std::memcpy(message.data() + f.fragmentOffset, f.payload.data(), f.payload.size());
							udp.heldBytes -= f.payload.size();
							--udp.heldCommands;
							channel.reliable.erase(part);
						}
						if(seq == last)
							break;
					}
					// Moved past the whole message before delivery, so a late resend of any of its
					// fragments is recognised as old and merely acknowledged again.
					channel.incomingReliable = last;
					progress = true;
					if(!consistent)
					{
						dropped(&HostCounters::malformedDropped, peer.info.address, "inconsistent fragments");
						continue;
					}
					deliver(peer, message.data(), message.size(), channelId(index), true);
				}
				// Unreliable commands wait for the reliable one they were sent after.
				while(!peer.closing && !channel.unreliable.empty())
				{
					auto it = channel.unreliable.begin();
					if(it->first <= channel.incomingUnreliable)
					{
						udp.heldBytes -= it->second.payload.size();
						channel.unreliable.erase(it);
						continue;
					}
					// An unreliable command stamped with reliable sequence 5 waits while 4 is the
					// last one run. Those behind it wait too, which keeps their order.
					if(it->second.reliableSequence > channel.incomingReliable)
						break;
					InCommand c = std::move(it->second);
					channel.unreliable.erase(it);
					// Jumps over gaps: once 9 follows 7, a late 8 is refused by udpCommands.
					channel.incomingUnreliable = c.unreliableSequence;
					udp.heldBytes -= c.payload.size();
					deliver(peer, c.payload.data(), c.payload.size(), c.channel, false);
					progress = true;
				}
			}
		}
	}

	// Runs a sequenced command whose turn has come. Its acknowledgement was queued when it was
	// stored, so a command needing no other answer does nothing here.
	void ServerHost::Impl::udpExecute(Peer& peer, const InCommand& c)
	{
		UdpState& udp = *peer.udp;
		switch(c.type)
		{
		case Command::CT_CONNECT:
		{
			// The reply carries the wire peer id in its first two bytes, high byte first, and
			// zeros in the rest.
			Bytes payload(32, 0);
			payload[0] = static_cast<uint8_t>(udp.wirePeerId >> 8);
			payload[1] = static_cast<uint8_t>(udp.wirePeerId);
			udpQueueReliable(udp, Command::CT_VERIFYCONNECT, 255, payload);
			break;
		}
		case Command::CT_DISCONNECT:
			// Its acknowledgement goes out when the peer is freed.
			udp.closeAfterFlush = true;
			close(peer, DisconnectCause::ClientBye);
			break;
		case Command::CT_SENDRELIABLE:
			deliver(peer, c.payload.data(), c.payload.size(), c.channel, true);
			break;
		case Command::CT_PING:
		case Command::CT_SERVERTIME:
			break; // the acknowledgement is the answer
		default:
			dropped(&HostCounters::malformedDropped, peer.info.address, "unknown command");
			break;
		}
	}

	// The sequence number is given out on queueing, so the queue order is the order the receiver
	// runs them in. channelNumber must be one that channelIndex accepts; udpSendMessage checks it
	// and the other callers pass 255.
	void ServerHost::Impl::udpQueueReliable(UdpState& udp, uint8_t type, uint8_t channelNumber, const Bytes& payload,
	                                        const Bytes& extraHeader, uint8_t reserved)
	{
		Channel& channel = udp.channels[static_cast<std::size_t>(channelIndex(channelNumber))];
		const uint32_t length = static_cast<uint32_t>(12 + extraHeader.size() + payload.size());
		Bytes command = commandHeader(type, channelNumber, 1, reserved, length, ++channel.outgoingReliable);
		command.insert(command.end(), extraHeader.begin(), extraHeader.end());
		command.insert(command.end(), payload.begin(), payload.end());
		udp.queued.push_back(std::move(command));
	}

	void ServerHost::Impl::udpSendMessage(Peer& peer, const Bytes& message, bool reliable, uint8_t channelNumber)
	{
		UdpState& udp = *peer.udp;
		const int index = channelIndex(channelNumber);
		if(index < 0)
			return;
		if(udp.queued.size() + udp.sent.size() > MAX_QUEUED_OUT)
		{
			// It does not acknowledge: the service step lets it go.
			peer.overflowed = true;
			return;
		}
		// The CRC header is 4 bytes longer, so each fragment gives up that much room.
		const std::size_t fragmentSize = udp.crc ? FRAGMENT_SIZE - 4 : FRAGMENT_SIZE;
		if(message.size() <= fragmentSize)
		{
			if(reliable)
			{
				udpQueueReliable(udp, Command::CT_SENDRELIABLE, channelNumber, message);
				return;
			}
			Channel& channel = udp.channels[static_cast<std::size_t>(index)];
			// Carries the channel's current reliable number without advancing it, telling the
			// receiver which reliable command must come first.
			Bytes command = commandHeader(Command::CT_SENDUNRELIABLE, channelNumber, 0, 4, static_cast<uint32_t>(16 + message.size()),
			                              channel.outgoingReliable);
			put32(command, ++channel.outgoingUnreliable);
			command.insert(command.end(), message.begin(), message.end());
			udp.queued.push_back(std::move(command));
			return;
		}
		// Too big for one datagram: reliable fragments, whatever was asked.
		Channel& channel = udp.channels[static_cast<std::size_t>(index)];
		// All fragments name the first one's sequence. For 2500 bytes, a fragment size of 1000 and
		// start 8, sequences 8, 9 and 10 carry offsets 0, 1000 and 2000, the last with 500 bytes.
		const uint32_t start = channel.outgoingReliable + 1;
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
			udpQueueReliable(udp, Command::CT_SENDFRAGMENT, channelNumber,
			                 Bytes(message.begin() + static_cast<long>(offset), message.begin() + static_cast<long>(offset + size)), extra);
		}
	}

	void ServerHost::Impl::udpService(Peer& peer, uint32_t t)
	{
		UdpState& udp = *peer.udp;
		// Measured from the first sending, which resends leave alone. The return inside the loop
		// is needed, as udpDisconnectCommand clears the very list being walked.
		for(SentCommand& s : udp.sent)
			if(static_cast<int32_t>(t - s.firstSent) > static_cast<int32_t>(limits.peerTimeoutMs))
			{
				// Reliable data never acknowledged within the time-out.
				++counters.timeouts;
				udpDisconnectCommand(peer, REASON_TIMEOUT);
				close(peer, DisconnectCause::TimedOut);
				return;
			}
		udpFlush(peer);
	}

	// Packs acknowledgements, then due resends, then new commands into as few datagrams as their
	// order allows. New commands join the sent list after the resend pass, so none goes out twice
	// in one flush.
	void ServerHost::Impl::udpFlush(Peer& peer)
	{
		UdpState& udp = *peer.udp;
		const uint32_t t = now();
		const std::size_t headerSize = udp.crc ? UDP_CRC_HEADER : UDP_HEADER;
		Bytes datagram;
		unsigned count = 0;
		// The header is filled in last, when the number of commands is known; add() has kept its
		// place free at the front.
		auto finish = [&] {
			if(count == 0)
				return;
			writeHeader(datagram.data(), udp.wirePeerId, udp.crc, static_cast<uint8_t>(count), t, udp.challenge);
			udpSendDatagram(udp, datagram);
			count = 0;
		};
		auto add = [&](const Bytes& command) {
			// The command count is a single byte on the wire, hence the stop at 255 even if there
			// is room left.
			if(count > 0 && (datagram.size() + command.size() > DATAGRAM_SIZE || count == 255))
				finish();
			if(count == 0)
				datagram.assign(headerSize, 0);
			datagram.insert(datagram.end(), command.begin(), command.end());
			++count;
		};

		for(const Bytes& ack : udp.acks)
			add(ack);
		udp.acks.clear();
		for(SentCommand& s : udp.sent)
		{
			if(static_cast<int32_t>(t - s.lastSent) < static_cast<int32_t>(s.timeout))
				continue;
			++counters.resends;
			s.lastSent = t;
			s.timeout = std::min(s.timeout * 2, MAX_RESEND_MS);
			add(s.bytes);
		}
		const uint32_t timeout = static_cast<uint32_t>(std::max(MIN_RESEND_MS, udp.roundTrip + 4 * udp.roundTripVariance));
		while(!udp.queued.empty())
		{
			Bytes command = std::move(udp.queued.front());
			udp.queued.pop_front();
			// Must come before the command's bytes are moved into the sent list below.
			add(command);
			// Byte 2 holds the flags. A reliable command is kept for resending until acknowledged,
			// while an unreliable one is forgotten once sent.
			if(command[2] & 1)
			{
				SentCommand s;
				s.channel = command[1];
				s.sequence = read32(command.data() + 8);
				s.firstSent = s.lastSent = t;
				s.timeout = timeout;
				s.bytes = std::move(command);
				udp.sent.push_back(std::move(s));
			}
		}
		finish();
	}

	void ServerHost::Impl::udpSendDatagram(const UdpState& udp, Bytes& datagram)
	{
		if(udp.crc)
			sealCrc(datagram);
		++counters.datagramsOut;
		const Listener& listener = listeners[udp.listener];
		if(udp.local.s_addr == 0)
		{
			::sendto(listener.socket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&udp.remote), sizeof udp.remote);
			return;
		}
		// The client's socket takes answers only from the address it sent to, which on a host
		// listening on every interface need not be the one the system would choose.
		iovec io{datagram.data(), datagram.size()};
		alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
		sockaddr_in to = udp.remote;
		msghdr message{};
		message.msg_name = &to;
		message.msg_namelen = sizeof to;
		message.msg_iov = &io;
		message.msg_iovlen = 1;
		message.msg_control = control;
		message.msg_controllen = sizeof control;
		cmsghdr* c = CMSG_FIRSTHDR(&message);
		c->cmsg_level = IPPROTO_IP;
		c->cmsg_type = IP_PKTINFO;
		c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
		in_pktinfo info{};
		// On sending, ipi_spec_dst sets the packet's source address.
		info.ipi_spec_dst = udp.local;
		std::memcpy(CMSG_DATA(c), &info, sizeof info);
		::sendmsg(listener.socket, &message, 0);
	}

	// Sends the disconnect at once in a datagram of its own, past the queue. It is not kept for
	// resending, and clearing both lists stops everything else that was still to go out or be
	// acknowledged.
	void ServerHost::Impl::udpDisconnectCommand(Peer& peer, uint8_t reason)
	{
		UdpState& udp = *peer.udp;
		Bytes datagram(udp.crc ? UDP_CRC_HEADER : UDP_HEADER, 0);
		writeHeader(datagram.data(), udp.wirePeerId, udp.crc, 1, now(), udp.challenge);
		const Bytes command = commandHeader(Command::CT_DISCONNECT, 255, 1, reason, 12, ++udp.channels[CHANNELS].outgoingReliable);
		datagram.insert(datagram.end(), command.begin(), command.end());
		udpSendDatagram(udp, datagram);
		udp.queued.clear();
		udp.sent.clear();
	}

	void ServerHost::Impl::udpRefuse(std::size_t listener, const sockaddr_in& to, const in_addr& local, uint32_t challenge, bool crc)
	{
		// A temporary state that just carries the addressing for udpSendDatagram; it is not
		// stored, so nothing is resent. The id 0xFFFF tells the client it was given none.
		UdpState udp;
		udp.listener = listener;
		udp.remote = to;
		udp.local = local;
		udp.challenge = challenge;
		udp.crc = crc;
		udp.wirePeerId = 0xFFFF;
		Bytes datagram(crc ? UDP_CRC_HEADER : UDP_HEADER, 0);
		writeHeader(datagram.data(), udp.wirePeerId, crc, 1, now(), challenge);
		const Bytes command = commandHeader(Command::CT_DISCONNECT, 255, 1, REASON_LIMIT, 12, 1);
		datagram.insert(datagram.end(), command.begin(), command.end());
		udpSendDatagram(udp, datagram);
	}
}
