#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes of the local peer session, little-endian and written byte-wise.
//
// Discovery datagram: magic u32, version u8, kind u8, peer id u32, stream
// port u16, session id (u8 length + bytes), name (u8 length + bytes).
// Stream frame: length u32 (type byte + payload), type u8, payload.
// Data datagram: magic u32, connection token u64, sender peer id u32, payload;
// a relayed one adds a peer id u32 (the target towards the hub, the origin
// from it) after the sender.
//
// A client of a hub reaches the hub's other clients through it: the hub sends
// each client the list of the others (members) and forwards relayed messages
// with their origin, so every player of a hosted session reaches every other.
namespace LocalPeerWire {

constexpr uint32_t kDiscoveryMagic = 0x53445643u; // "CVDS"
constexpr uint32_t kDatagramMagic = 0x50445643u;  // "CVDP"
constexpr uint32_t kRelayDatagramMagic = 0x52445643u; // "CVDR"
constexpr uint32_t kHelloMagic = 0x4c535643u;     // "CVSL"
constexpr uint8_t kVersion = 1;

constexpr size_t kFrameHeaderSize = 5;
constexpr size_t kDatagramHeaderSize = 16;
constexpr size_t kRelayDatagramHeaderSize = 20;
constexpr size_t kMaxRelayTargets = 32;
// Frames before a connection is accepted are small; a longer one is refused.
constexpr size_t kMaxHandshakeFrame = 1024;

enum class DiscoveryKind : uint8_t { Probe = 1, Announce = 2, Bye = 3 };
enum class FrameType : uint8_t { Hello = 1, Accept = 2, Deny = 3, Data = 4, Ping = 5, Bye = 6, Members = 7, Relay = 8, Relayed = 9 };

struct Discovery {
    DiscoveryKind kind = DiscoveryKind::Probe;
    uint32_t peerId = 0;
    uint16_t streamPort = 0;
    std::string sessionId;
    std::string name;
};

struct Hello {
    uint32_t peerId = 0;
    uint16_t datagramPort = 0;
    uint8_t mode = 0;
    std::string sessionId;
    std::string name;
};

struct Accept {
    uint32_t peerId = 0;
    uint16_t datagramPort = 0;
    uint64_t token = 0;
    std::string name;
};

struct DatagramHeader {
    uint64_t token = 0;
    uint32_t senderPeerId = 0;
    bool relay = false;
    uint32_t relayPeerId = 0;
};

struct Member {
    uint32_t peerId = 0;
    std::string name;
};

// Texts longer than 255 bytes are cut.
std::vector<uint8_t> encodeDiscovery(const Discovery& message);
bool decodeDiscovery(const uint8_t* data, size_t length, Discovery& out);

std::vector<uint8_t> encodeHello(const Hello& message);
bool decodeHello(const uint8_t* data, size_t length, Hello& out);

std::vector<uint8_t> encodeAccept(const Accept& message);
bool decodeAccept(const uint8_t* data, size_t length, Accept& out);

void appendFrame(std::vector<uint8_t>& out, FrameType type, const uint8_t* payload, size_t length);

std::vector<uint8_t> encodeDatagram(const DatagramHeader& header, const uint8_t* payload, size_t length);
// Gives the header's size in headerSize.
bool decodeDatagramHeader(const uint8_t* data, size_t length, DatagramHeader& out, size_t& headerSize);

// Members: count u8, then per member its id u32 and name.
std::vector<uint8_t> encodeMembers(const std::vector<Member>& members);
bool decodeMembers(const uint8_t* data, size_t length, std::vector<Member>& out);

// Relay (client to hub): count u8 (1 to kMaxRelayTargets), the target ids u32, the message.
std::vector<uint8_t> encodeRelay(const std::vector<uint32_t>& targets, const uint8_t* message, size_t length);
bool decodeRelay(const uint8_t* data, size_t length, std::vector<uint32_t>& targets, size_t& messageOffset);

// Relayed (hub to client): origin id u32, the message.
std::vector<uint8_t> encodeRelayed(uint32_t origin, const uint8_t* message, size_t length);
bool decodeRelayed(const uint8_t* data, size_t length, uint32_t& origin);

// The wire form of a text (at most 255 bytes), so both ends compare the same.
std::string wireText(const std::string& text);

} // namespace LocalPeerWire
