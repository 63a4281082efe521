/*
 * Turns messages into wire bytes and back. A message is built in a GameNetworkByteBuffer, header
 * first, then integers and fixed-size text fields; the append methods share reserve and move
 * length on. On the way in, read takes the header and readTextField the names.
 */
#include "velmar/services/GameNetworkMessageHeader.h"

#include <algorithm>
#include <cstring>

void GameNetworkMessageHeader::write(uint8_t* out) const
{
    writeLE32(out, value);
    writeLE32(out + 4, turn);
    writeLE16(out + 8, extra);
    // Negative kinds travel as two's complement: -1 becomes FF FF, and the cast in read restores
    // the sign.
    writeLE16(out + 10, static_cast<uint16_t>(kind));
}

GameNetworkMessageHeader GameNetworkMessageHeader::read(const uint8_t* in)
{
    GameNetworkMessageHeader header;
    header.value = readLE32(in);
    header.turn = readLE32(in + 4);
    header.extra = readLE16(in + 8);
    header.kind = static_cast<int16_t>(readLE16(in + 10));
    return header;
}

void GameNetworkByteBuffer::reserve(int32_t n)
{
    if (n <= capacity)
        return;
    // Grows to exactly n, without spare room, so reserving the full message size first avoids
    // repeated copying. Pointers from getData end here.
    std::unique_ptr<uint8_t[]> grown(new uint8_t[static_cast<size_t>(n)]);
    if (length > 0)
        std::memcpy(grown.get(), data.get(), static_cast<size_t>(length));
    data = std::move(grown);
    capacity = n;
}

void GameNetworkByteBuffer::append(const void* bytes, int32_t n)
{
    if (n <= 0)
        return;
    reserve(length + n);
    std::memcpy(data.get() + length, bytes, static_cast<size_t>(n));
    length += n;
}

void GameNetworkByteBuffer::appendHeader(const GameNetworkMessageHeader& header)
{
    uint8_t bytes[kMessageHeaderSize];
    header.write(bytes);
    append(bytes, kMessageHeaderSize);
}

void GameNetworkByteBuffer::appendInt32(int32_t value)
{
    uint8_t bytes[4];
    writeLE32(bytes, value);
    append(bytes, 4);
}

void GameNetworkByteBuffer::appendTextField(const std::string& text, int32_t fieldSize)
{
    if (fieldSize <= 0)
        return;
    // One byte is kept for the terminator: in a field of 32, a 40-byte text gives 31 bytes and one
    // zero.
    const int32_t used = std::min(static_cast<int32_t>(text.size()), fieldSize - 1);
    append(text.data(), used);
    appendZeros(fieldSize - used);
}

void GameNetworkByteBuffer::appendZeros(int32_t n)
{
    if (n <= 0)
        return;
    reserve(length + n);
    std::memset(data.get() + length, 0, static_cast<size_t>(n));
    length += n;
}

std::string readTextField(const uint8_t* field, int32_t fieldSize)
{
    // A field without a zero is taken whole; the search stops at fieldSize.
    const void* end = std::memchr(field, 0, static_cast<size_t>(fieldSize));
    const int32_t size = end ? static_cast<int32_t>(static_cast<const uint8_t*>(end) - field) : fieldSize;
    return std::string(reinterpret_cast<const char*>(field), static_cast<size_t>(size));
}
