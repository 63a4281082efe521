#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The wire form of every game-network message between devices. Integers are
// little-endian and are written and read byte by byte, so the layout never
// depends on the host's byte order or on structure padding.

// Kinds below 0 are the session's own messages; 0 and up is a player info
// whose kind is the sender's host priority.
enum GameNetworkMessageKind : int16_t {
    kMessageTurnData = -1,
    kMessageHandshakeStart = -996,
    kMessageQualityReport = -997,
    kMessageProbe = -998,
    kMessagePeerList = -999,
};

constexpr int32_t kMessageHeaderSize = 12;
// Player info: header, start time (4), name field (32), then the extra data.
constexpr int32_t kPlayerInfoFixedSize = 48;
constexpr int32_t kPlayerInfoStartTimeOffset = 12;
constexpr int32_t kPlayerInfoNameOffset = 16;
constexpr int32_t kNameFieldSize = 32;
// Peer entry: id field (32) and name field (32).
constexpr int32_t kPeerEntrySize = 64;
// A probe's name field follows the header.
constexpr int32_t kProbeNameSize = 64;
// Player infos and peer lists with more extra data than this are refused.
constexpr int32_t kMaxPlayerInfoExtra = 65530;

inline void writeLE32(uint8_t* out, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

inline int32_t readLE32(const uint8_t* in)
{
    const uint32_t bits = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                          (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24);
    return static_cast<int32_t>(bits);
}

inline void writeLE16(uint8_t* out, uint16_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}

inline uint16_t readLE16(const uint8_t* in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

struct GameNetworkMessageHeader {
    int32_t value = 0;  // meaning by kind
    int32_t turn = 0;   // meaning by kind
    uint16_t extra = 0; // bytes between the header and the body (player info: its extra data)
    int16_t kind = 0;

    // Writes the 12 bytes at out.
    void write(uint8_t* out) const;
    // Reads 12 bytes; the caller checks that they are there.
    static GameNetworkMessageHeader read(const uint8_t* in);
};

// The growable buffer every outgoing message is assembled in.
class GameNetworkByteBuffer {
public:
    GameNetworkByteBuffer() = default;
    explicit GameNetworkByteBuffer(int32_t initialCapacity) { reserve(initialCapacity); }
    GameNetworkByteBuffer(const GameNetworkByteBuffer&) = delete;
    GameNetworkByteBuffer& operator=(const GameNetworkByteBuffer&) = delete;

    // Grows the storage to at least n bytes, keeping the content.
    void reserve(int32_t n);
    void append(const void* bytes, int32_t n);
    void appendHeader(const GameNetworkMessageHeader& header);
    void appendInt32(int32_t value);
    // The text cut to fieldSize - 1 bytes, then zeros up to fieldSize.
    void appendTextField(const std::string& text, int32_t fieldSize);
    void appendZeros(int32_t n);

    const uint8_t* getData() const { return data.get(); }
    int32_t getLength() const { return length; }
    int32_t getCapacity() const { return capacity; }

private:
    int32_t capacity = 0;
    std::unique_ptr<uint8_t[]> data;
    int32_t length = 0;
};

// The zero-terminated text of a fixed field of at most fieldSize bytes.
std::string readTextField(const uint8_t* field, int32_t fieldSize);
