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
// Data datagram: magic u32, connection token u64, sender peer id u32, payload.
namespace LocalPeerWire {

constexpr uint32_t kDiscoveryMagic = 0x53445643u; // "CVDS"
constexpr uint32_t kDatagramMagic = 0x50445643u;  // "CVDP"
constexpr uint32_t kHelloMagic = 0x4c535643u;     // "CVSL"
constexpr uint8_t kVersion = 1;

constexpr size_t kFrameHeaderSize = 5;
constexpr size_t kDatagramHeaderSize = 16;
// Frames before a connection is accepted are small; a longer one is refused.
constexpr size_t kMaxHandshakeFrame = 1024;

enum class DiscoveryKind : uint8_t { Probe = 1, Announce = 2, Bye = 3 };
enum class FrameType : uint8_t { Hello = 1, Accept = 2, Deny = 3, Data = 4, Ping = 5, Bye = 6 };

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
bool decodeDatagramHeader(const uint8_t* data, size_t length, DatagramHeader& out);

// The wire form of a text (at most 255 bytes), so both ends compare the same.
std::string wireText(const std::string& text);

} // namespace LocalPeerWire
