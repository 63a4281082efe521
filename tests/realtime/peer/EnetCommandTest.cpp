/*
 * Compares commands with their exact wire bytes in both directions: built commands are serialized
 * and checked byte by byte, and received bytes are parsed, acknowledged or refused. Each command
 * starts with a 12-byte header whose length field counts the header too, and numbers go out high
 * byte first. The last test covers copying, where each command must keep a payload of its own.
 */
#include "realtime/peer/src/ConnectionState.h"
#include "realtime/peer/src/Internal/EnetCommand.h"
#include "tests/realtime/peer/WireFixture.h"

#include <gtest/gtest.h>

using Realtime::Pulse::Internal::EnetCommand;
namespace CT = Realtime::Pulse::Internal::CommandType;
namespace CS = Realtime::Pulse::ConnectionState;
using wire::Bytes;

namespace
{
	Bytes serialized(const EnetCommand& command)
	{
		// Filled with 0xEE, so a byte that serializeCommand fails to write shows up in the
		// comparison.
		Bytes out(static_cast<std::size_t>(command.serializedLength()), 0xEE);
		command.serializeCommand(out.data());
		return out;
	}
}

TEST(EnetCommand, ConnectCommandBytes)
{
	EnetCommand connect(CS::DISCONNECTED, CT::CT_CONNECT, nullptr, 0);
	// Set by hand, because no peer is involved here to number the command.
	connect.reliableSequenceNumber = 1;
	const Bytes expected = {
		0x02, 0xFF, 0x01, 0x04, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x01, // header: 44 bytes, sequence 1
		0x00, 0x00, 0x04, 0xB0,                                                 // 0, datagram size 1200
		0x00, 0x00, 0x80, 0x00,                                                 // 32768
		0x00, 0x00, 0x00, 0x14,                                                 // 20 channels
		0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
		0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x88, 0x00, 0x00, 0x00, 0x13,
	};
	EXPECT_EQ(serialized(connect), expected);
}

TEST(EnetCommand, AcknowledgementEchoesSequenceAndSentTime)
{
	EnetCommand received;
	int used = 0;
	// A 12-byte header and 5 bytes of payload give the 17 bytes used.
	const Bytes command = wire::reliable(3, 0x1234, Bytes{0xF3, 0x04, 0x01, 0x00, 0x00});
	ASSERT_TRUE(received.parseCommand(command.data(), static_cast<int>(command.size()), used, 0xABCDEF01));
	EXPECT_EQ(used, 17);
	// The echoed sequence 0x1234 and the sent time follow the header, while the acknowledgement's
	// own sequence number stays 0. The length is 12 + 4 + 4 = 20, and channel 3 is kept.
	const Bytes expected = {0x01, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00,
	                        0x00, 0x00, 0x12, 0x34, 0xAB, 0xCD, 0xEF, 0x01};
	EXPECT_EQ(serialized(received.buildAcknowledgement()), expected);
}

TEST(EnetCommand, SendingHeadersByType)
{
	const unsigned char payload[3] = {7, 8, 9};
	EnetCommand unreliable(CS::CONNECTED, CT::CT_SENDUNRELIABLE, payload, 3);
	unreliable.commandChannelID = 3;
	unreliable.reliableSequenceNumber = 2;
	unreliable.unreliableSequenceNumber = 5;
	// The unreliable sequence number adds 4 bytes after the header: 12 + 4 + 3 = 19.
	EXPECT_EQ(serialized(unreliable), (Bytes{0x07, 0x03, 0x00, 0x04, 0, 0, 0, 19, 0, 0, 0, 2, 0, 0, 0, 5, 7, 8, 9}));

	EnetCommand fragment(CS::CONNECTED, CT::CT_SENDFRAGMENT, payload, 3);
	fragment.reliableSequenceNumber = 9;
	fragment.startSequenceNumber = 8;
	fragment.fragmentCount = 2;
	fragment.fragmentNumber = 1;
	fragment.totalLength = 1158;
	fragment.fragmentOffset = 1155;
	// Five 4-byte fields follow the header, so the length is 12 + 20 + 3 = 35. Offset 1155
	// (0x0483) plus 3 bytes reaches the total of 1158 (0x0486), as fits the last of two fragments.
	EXPECT_EQ(serialized(fragment), (Bytes{0x08, 0x00, 0x01, 0x04, 0, 0, 0, 35, 0, 0, 0, 9, 0, 0, 0, 8, 0, 0, 0, 2,
	                                       0, 0, 0, 1, 0, 0, 0x04, 0x86, 0, 0, 0x04, 0x83, 7, 8, 9}));

	EnetCommand reliable(CS::CONNECTED, CT::CT_SENDRELIABLE, payload, 3);
	EXPECT_EQ(reliable.commandLength, 15u);
	EXPECT_EQ(reliable.commandChannelID, 0);
	// A ping is just the header and goes out on channel 255, whereas the reliable command above
	// starts on channel 0.
	EnetCommand ping(CS::CONNECTED, CT::CT_PING, nullptr, 0);
	EXPECT_EQ(serialized(ping), (Bytes{0x05, 0xFF, 0x01, 0x04, 0, 0, 0, 12, 0, 0, 0, 0}));
}

TEST(EnetCommand, DisconnectFlagsFollowThePeerState)
{
	struct Case { int state; uint8_t flags; uint8_t reserved; };
	// Only a connected peer gets flag 1. The reserved byte differs from 4 only while timing out.
	for(const Case& c : {Case{CS::CONNECTED, 1, 4}, Case{CS::CONNECTING, 2, 4}, Case{CS::TIMING_OUT, 2, 2}})
	{
		EnetCommand disconnect(c.state, CT::CT_DISCONNECT, nullptr, 0);
		EXPECT_EQ(disconnect.commandFlags, c.flags) << c.state;
		EXPECT_EQ(disconnect.reservedByte, c.reserved) << c.state;
		EXPECT_EQ(disconnect.commandLength, 12u);
		EXPECT_EQ(disconnect.commandChannelID, 255);
	}
}

TEST(EnetCommand, ParseRefusesWhatDoesNotFit)
{
	const Bytes good = wire::reliable(1, 1, Bytes{1, 2, 3});
	Bytes shortDeclared = wire::header(6, 1, 1, 4, 11, 1);           // below the 12-byte header
	Bytes longDeclared = wire::header(6, 1, 1, 4, 200, 1);           // past the end
	Bytes ackTooShort = wire::header(1, 1, 0, 4, 16, 0);             // an ack needs 20
	// Padded to its declared 16 bytes, so nothing but the minimum size for its type can make the
	// parser refuse it.
	ackTooShort.resize(16, 0);
	Bytes fragmentTooShort = wire::header(8, 1, 1, 4, 20, 1);       // a fragment needs 32
	fragmentTooShort.resize(20, 0);
	struct Case { Bytes bytes; int remaining; bool ok; };
	const Case cases[] = {
		{good, static_cast<int>(good.size()), true},
		{good, static_cast<int>(good.size()) - 1, false},
		{good, 11, false},
		{shortDeclared, 12, false},
		{longDeclared, 12, false},
		{ackTooShort, 16, false},
		{fragmentTooShort, 20, false},
	};
	for(std::size_t i = 0; i < std::size(cases); ++i)
	{
		EnetCommand command;
		// Starts at -1 to prove that parseCommand sets it either way: to the bytes consumed on
		// success, to 0 on refusal.
		int used = -1;
		EXPECT_EQ(command.parseCommand(cases[i].bytes.data(), cases[i].remaining, used, 0), cases[i].ok) << "case " << i;
		EXPECT_EQ(used, cases[i].ok ? cases[i].remaining : 0) << "case " << i;
	}
}

TEST(EnetCommand, CopiesOwnTheirPayload)
{
	const unsigned char payload[4] = {1, 2, 3, 4};
	EnetCommand a(CS::CONNECTED, CT::CT_SENDRELIABLE, payload, 4);
	EnetCommand b = a;
	// Replaces the source after copying. If b shared a's buffer, it would lose its four bytes
	// here.
	a = EnetCommand(CS::CONNECTED, CT::CT_SENDRELIABLE, payload, 2);
	ASSERT_EQ(b.getPayloadLength(), 4);
	EXPECT_EQ(b.getPayload()[3], 4);
	EXPECT_NE(a.getPayload(), b.getPayload());
}
