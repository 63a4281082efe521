/*
 * Reads little-endian numbers, zero-terminated texts and lines from borrowed memory, moving one
 * shared cursor forward. The fixed-size reads all go through readBytes, which alone sets the
 * overrun flag; the text reads stop at the end without setting it.
 */
#include "velmar/io/ReadStream.h"

#include <cstring>

// Null bytes or a negative count give size 0, so later reads find nothing left.
ReadStream::ReadStream(const void* bytes, int byteCount)
    : data(static_cast<unsigned char*>(const_cast<void*>(bytes))),
      size(bytes && byteCount > 0 ? byteCount : 0),
      cursor(static_cast<unsigned char*>(const_cast<void*>(bytes)))
{
}

int ReadStream::bytesLeft() const
{
    if (!data || !cursor)
        return 0;
    long left = static_cast<long>(size) - static_cast<long>(cursor - data);
    // The cursor is public and may have been moved past the end, which counts as nothing left.
    return left > 0 ? static_cast<int>(left) : 0;
}

void ReadStream::readBytes(void* target, int count)
{
    if (count <= 0)
        return;
    int available = bytesLeft();
    // With 4 bytes wanted and 2 left, 2 are copied, the other 2 become zero and the overrun flag
    // is set.
    int taken = count < available ? count : available;
    if (taken > 0) {
        std::memcpy(target, cursor, static_cast<size_t>(taken));
        cursor += taken;
    }
    if (taken < count) {
        std::memset(static_cast<unsigned char*>(target) + taken, 0, static_cast<size_t>(count - taken));
        overrunFlag = true;
    }
}

int32_t ReadStream::readInt32()
{
    unsigned char b[4];
    readBytes(b, 4);
    // The lowest byte comes first whatever the host's order: 01 02 00 00 gives 513.
    uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return static_cast<int32_t>(v);
}

float ReadStream::readFloat()
{
    int32_t bits = readInt32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void ReadStream::readInto32(void* target)
{
    int32_t v = readInt32();
    // Copying bytewise lets the target be of another 4-byte type and at any alignment.
    std::memcpy(target, &v, sizeof v);
}

int16_t ReadStream::readInt16()
{
    unsigned char b[2];
    readBytes(b, 2);
    return static_cast<int16_t>(uint16_t(b[0]) | uint16_t(b[1]) << 8);
}

void ReadStream::readString(std::string& out)
{
    int left = bytesLeft();
    const void* zero = left > 0 ? std::memchr(cursor, 0, static_cast<size_t>(left)) : nullptr;
    if (zero) {
        int length = static_cast<int>(static_cast<const unsigned char*>(zero) - cursor);
        out.assign(reinterpret_cast<const char*>(cursor), static_cast<size_t>(length));
        // Steps over the terminator as well; without one, the branch below takes all the remaining
        // bytes.
        cursor += length + 1;
    } else if (left > 0) {
        out.assign(reinterpret_cast<const char*>(cursor), static_cast<size_t>(left));
        cursor += left;
    } else {
        out.clear();
    }
}

std::string ReadStream::readString()
{
    std::string out;
    readString(out);
    return out;
}

int ReadStream::readStreamLine(char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return 0;
    int left = bytesLeft();
    int copied = 0;
    // One place is kept for the closing zero. A longer line is split, and its rest comes back from
    // the next call.
    while (copied < left && copied < bufferSize - 1) {
        unsigned char c = cursor[copied];
        if (c == 0 || c == '\n' || c == '\r')
            break;
        buffer[copied] = static_cast<char>(c);
        ++copied;
    }
    buffer[copied] = 0;
    cursor += copied;
    left -= copied;
    // A whole run of line breaks is skipped, so "ab\r\n\ncd" returns 2 and leaves the cursor on
    // "c"; blank lines are not reported.
    while (left > 0 && (*cursor == '\r' || *cursor == '\n')) {
        ++cursor;
        --left;
    }
    return copied;
}

int readStreamLine(ReadStream& stream, char* buffer, int bufferSize)
{
    return stream.readStreamLine(buffer, bufferSize);
}
