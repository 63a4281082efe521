/*
 * Finds the audio data and its format in WAV and CAF files without decoding any sound. Both
 * parsers pull bytes through a reader callback, so they work on any source that can deliver a
 * range, such as the memory reader at the end. They walk the chunks from the start and check each
 * size against the file length before relying on it. On failure they return false with a message
 * in error, and the output may then be partly filled.
 */
#include "velmar/io/sound/AudioFileHeaders.h"

#include <cmath>
#include <cstring>

#include "velmar/engine/text/StringHelpers.h"

namespace {

// More channels than this is a lying header, not a sound file.
constexpr uint32_t kMaxChannels = 64;

uint16_t le16(const unsigned char* p)
{
    // The low byte comes first: 0x44 0xAC gives 0xAC44, or 44100.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t le32(const unsigned char* p)
{
    // Each byte is widened before shifting, because a top byte of 128 or more shifted by 24 does
    // not fit a signed int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint32_t be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint64_t be64(const unsigned char* p)
{
    return (uint64_t(be32(p)) << 32) | be32(p + 4);
}

// Replaces unprintable bytes with '?' so that a damaged id can be shown in a message. The CAF
// parser also compares these names, which is sound because 'desc' and 'data' contain no '?'.
std::string chunkName(const unsigned char* id)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += (id[i] >= 32 && id[i] < 127) ? char(id[i]) : '?';
    return name;
}

std::string bytesText(uint64_t value)
{
    // The cast matches %llu on platforms where uint64_t is a different type from unsigned long
    // long.
    return formatString("%llu", static_cast<unsigned long long>(value));
}

// Walks RIFF chunks from *position until the wanted id; leaves *position at
// that chunk's header and its size in *size.
bool findWavChunk(const AudioByteReader& read, uint64_t length, const WavLayoutRules& rules, const char* wanted,
                  uint64_t* position, uint32_t* size, std::string& error)
{
    // Each pass moves at least the 8 header bytes forward, so even a run of empty chunks ends at
    // the file's end.
    for (int skipped = 0;; ++skipped) {
        unsigned char header[8];
        if (*position + 8 > length || !read(*position, header, 8)) {
            error = formatString("no '%s' chunk before the end of the file", wanted);
            return false;
        }
        uint32_t chunkSize = le32(header + 4);
        // A match returns before its size is checked against the file, so the caller has to do
        // that. Only the 8 header bytes are known to fit.
        if (std::memcmp(header, wanted, 4) == 0) {
            *size = chunkSize;
            return true;
        }
        // With maxSkippedChunks at 2, three headers are examined; at 0, the wanted chunk must be
        // the very next one.
        if (skipped >= rules.maxSkippedChunks) {
            error = formatString("'%s' is not among the first %d chunks", wanted, rules.maxSkippedChunks + 1);
            return false;
        }
        // Summed in 64 bits, so a chunk size near the 32-bit limit cannot wrap round to an earlier
        // position.
        uint64_t next = *position + 8 + chunkSize;
        // RIFF pads odd chunks to an even length: a 5-byte chunk at offset 12 ends at 25, and the
        // next starts at 26.
        if (rules.padOddChunks && (chunkSize & 1u))
            next += 1;
        if (next > length) {
            error = "chunk '" + chunkName(header) + "' of " + bytesText(chunkSize) + " bytes at offset " +
                    bytesText(*position) + " runs past the end of the file (" + bytesText(length) + " bytes)";
            return false;
        }
        *position = next;
    }
}

} // namespace

bool parseWavLayout(const AudioByteReader& read, uint64_t length, const WavLayoutRules& rules, WavLayout& out,
                    std::string& error)
{
    unsigned char riff[12];
    if (length < 12 || !read(0, riff, 12)) {
        error = "too short for a RIFF header (" + bytesText(length) + " bytes)";
        return false;
    }
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }

    uint64_t position = 12;
    uint32_t size = 0;
    // The search for 'data' continues from the end of this chunk, so 'fmt ' has to come first.
    if (!findWavChunk(read, length, rules, "fmt ", &position, &size, error))
        return false;
    if (size < 16) {
        error = "'fmt ' chunk of " + bytesText(size) + " bytes is shorter than 16";
        return false;
    }
    // The subtraction cannot wrap, since findWavChunk only succeeds with position + 8 inside the
    // file.
    if (size > length - position - 8) {
        error = "'fmt ' chunk of " + bytesText(size) + " bytes runs past the end of the file (" + bytesText(length) +
                " bytes)";
        return false;
    }
    unsigned char format[16];
    if (!read(position + 8, format, 16)) {
        error = "cannot read the 'fmt ' chunk";
        return false;
    }
    // Only the first 16 bytes are read; a longer chunk is accepted and its extension skipped.
    // Bytes 8 to 13, the byte rate and block alignment, are not used.
    out.audioFormat = le16(format);
    out.channels = le16(format + 2);
    out.sampleRate = le32(format + 4);
    out.bitsPerSample = le16(format + 14);
    // An 18-byte chunk at offset 12 leads to 12 + 8 + 18 = 38.
    position += 8 + uint64_t(size);
    if (rules.padOddChunks && (size & 1u))
        position += 1;
    if (out.channels == 0 || out.channels > kMaxChannels) {
        error = formatString("channel count %u is out of range", unsigned(out.channels));
        return false;
    }
    // The upper limit keeps the rate within a signed 32-bit integer.
    if (out.sampleRate == 0 || out.sampleRate > 0x7fffffffu) {
        error = formatString("sample rate %u is out of range", unsigned(out.sampleRate));
        return false;
    }

    if (!findWavChunk(read, length, rules, "data", &position, &size, error))
        return false;
    // With a file of 1044 bytes and the header at 36, 1000 bytes follow; a claim of 1200 is
    // refused, not shortened.
    if (size > length - position - 8) {
        error = "'data' chunk claims " + bytesText(size) + " bytes but only " + bytesText(length - position - 8) +
                " follow";
        return false;
    }
    out.dataOffset = position + 8;
    out.dataSize = size;
    return true;
}

// Walks all chunks to the end of the file, even after the audio data is found, so a malformed
// later chunk still fails the whole file.
bool parseCafLayout(const AudioByteReader& read, uint64_t length, CafLayout& out, std::string& error)
{
    unsigned char header[8];
    if (length < 8 || !read(0, header, 8)) {
        error = "too short for a CAF header (" + bytesText(length) + " bytes)";
        return false;
    }
    if (std::memcmp(header, "caff", 4) != 0) {
        error = "not a CAF file";
        return false;
    }
    uint16_t version = static_cast<uint16_t>((header[4] << 8) | header[5]);
    if (version != 1) {
        error = formatString("CAF version %u is not supported", unsigned(version));
        return false;
    }

    bool haveDescription = false;
    bool haveData = false;
    uint64_t position = 8;
    while (position < length) {
        unsigned char chunk[12];
        if (length - position < 12 || !read(position, chunk, 12)) {
            error = "truncated chunk header at offset " + bytesText(position) + " (file of " + bytesText(length) +
                    " bytes)";
            return false;
        }
        std::string type = chunkName(chunk);
        int64_t size = static_cast<int64_t>(be64(chunk + 4));
        uint64_t body = position + 12;
        uint64_t available = length - body;
        // CAF requires the description first, which also means that data can only be accepted
        // after a valid description.
        if (!haveDescription && type != "desc") {
            error = "the first chunk is '" + type + "', not 'desc'";
            return false;
        }
        if (size == -1) {
            // Only the audio data may run to the end of the file.
            if (type != "data") {
                error = "chunk '" + type + "' at offset " + bytesText(position) + " has no size";
                return false;
            }
            // The rest of the file becomes the chunk's size, so the position below lands on the
            // file's end and the walk stops.
            size = static_cast<int64_t>(available);
        } else if (size < 0) {
            error = "chunk '" + type + "' at offset " + bytesText(position) + " has a negative size";
            return false;
        } else if (static_cast<uint64_t>(size) > available) {
            error = "chunk '" + type + "' of " + bytesText(static_cast<uint64_t>(size)) + " bytes at offset " +
                    bytesText(position) + " runs past the end of the file (" + bytesText(length) + " bytes)";
            return false;
        }
        // Only the first 'desc' and the first 'data' are used; repeats are skipped like unknown
        // chunks.
        if (type == "desc" && !haveDescription) {
            if (size != 32) {
                error = "'desc' chunk of " + bytesText(static_cast<uint64_t>(size)) + " bytes, not 32";
                return false;
            }
            unsigned char d[32];
            if (!read(body, d, 32)) {
                error = "cannot read the 'desc' chunk";
                return false;
            }
            // The rate is stored as a big-endian 64-bit float. be64 puts the bits in order, and
            // memcpy moves them into the double without converting the value.
            uint64_t rateBits = be64(d);
            std::memcpy(&out.sampleRate, &rateBits, sizeof out.sampleRate);
            out.formatId = be32(d + 8);
            out.formatFlags = be32(d + 12);
            out.bytesPerPacket = be32(d + 16);
            out.framesPerPacket = be32(d + 20);
            out.channels = be32(d + 24);
            out.bitsPerChannel = be32(d + 28);
            // The finite check is needed because NaN would pass both range comparisons.
            if (!std::isfinite(out.sampleRate) || out.sampleRate < 1.0 || out.sampleRate > 2147483647.0) {
                error = "sample rate out of range";
                return false;
            }
            if (out.channels == 0 || out.channels > kMaxChannels) {
                error = formatString("channel count %u is out of range", unsigned(out.channels));
                return false;
            }
            haveDescription = true;
        } else if (type == "data" && !haveData) {
            // The chunk opens with a 4-byte edit count that is not audio: a size of 1004 leaves
            // 1000 bytes of data, starting 4 bytes into the body.
            if (size < 4) {
                error = "'data' chunk of " + bytesText(static_cast<uint64_t>(size)) + " bytes has no edit count";
                return false;
            }
            out.dataOffset = body + 4;
            out.dataSize = static_cast<uint64_t>(size) - 4;
            haveData = true;
        }
        // The size was checked to lie between 0 and the bytes available, so this never passes the
        // file's end. Unlike in WAV, no padding is added.
        position = body + static_cast<uint64_t>(size);
    }
    if (!haveData) {
        error = "no 'data' chunk";
        return false;
    }
    return true;
}

// The reader keeps the pointer, not a copy, so the bytes must outlive it.
AudioByteReader memoryByteReader(const unsigned char* bytes, uint64_t length)
{
    return [bytes, length](uint64_t offset, void* out, uint32_t count) {
        // Comparing with the remainder avoids an overflowing offset + count: at offset 90 of 100,
        // a request for 20 bytes fails because only 10 remain.
        if (offset > length || count > length - offset)
            return false;
        std::memcpy(out, bytes + offset, count);
        return true;
    };
}
