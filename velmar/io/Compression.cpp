/*
 * Packs byte buffers with zlib, turns bytes into base64 text and back, and combines both to store
 * a string map as text. encodeStringMap writes a record, deflates it and encodes the result;
 * decodeStringMap takes the same steps backwards. Buffers handed out as pointers come from new[]
 * and belong to the caller, who frees them with delete[]; null means failure, with outCount at 0.
 * md5Hex stands apart and hashes a string through Md5Context.
 */
#include "velmar/io/Compression.h"

#include "velmar/io/Md5Context.h"
#include "velmar/io/ReadStream.h"

#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

constexpr int kChunk = 8192;

unsigned char* toNewBuffer(const std::vector<unsigned char>& bytes, int& outCount)
{
    // Never a zero-length new[], so an empty result is still non-null.
    unsigned char* buffer = new unsigned char[bytes.empty() ? 1 : bytes.size()];
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    outCount = static_cast<int>(bytes.size());
    return buffer;
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kAlphabet: 'b' gives 27, its index there. '=' gives -1 like any foreign
// character, so padding has to be dealt with before the call.
int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

// Empty input is valid and gives a complete zlib stream without content.
unsigned char* deflateBuffer(const void* bytes, int count, int& outCount)
{
    outCount = 0;
    if (count < 0 || (count > 0 && !bytes))
        return nullptr;

    z_stream stream;
    // Zeroed allocator fields make zlib use its own allocation functions.
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        return nullptr;

    std::vector<unsigned char> result;
    unsigned char window[kChunk];
    const unsigned char* input = static_cast<const unsigned char*>(bytes);
    int offset = 0;
    for (;;) {
        int chunk = count - offset < kChunk ? count - offset : kChunk;
        // The first chunk that is not full ends the stream, and it may be empty: 8192 bytes go in
        // as one full chunk, then a chunk of 0 carries Z_FINISH.
        bool last = chunk < kChunk;
        stream.next_in = const_cast<unsigned char*>(input ? input + offset : nullptr);
        stream.avail_in = static_cast<unsigned>(chunk);
        int flush = last ? Z_FINISH : Z_NO_FLUSH;
        // A full output window may mean that more output is waiting, so deflate runs again until
        // it leaves room.
        do {
            stream.next_out = window;
            stream.avail_out = kChunk;
            int rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                return nullptr;
            }
            result.insert(result.end(), window, window + (kChunk - stream.avail_out));
        } while (stream.avail_out == 0);
        offset += chunk;
        if (last)
            break;
    }
    deflateEnd(&stream);
    return toNewBuffer(result, outCount);
}

// Accepts one complete zlib stream that unpacks to at most maxOutput bytes; input after the end of
// that stream is ignored.
unsigned char* inflateBuffer(const void* bytes, int count, int& outCount, int maxOutput)
{
    outCount = 0;
    if (count <= 0 || !bytes || maxOutput < 0)
        return nullptr;

    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return nullptr;

    std::vector<unsigned char> result;
    unsigned char window[kChunk];
    const unsigned char* input = static_cast<const unsigned char*>(bytes);
    int offset = 0;
    bool ended = false;
    bool failed = false;
    while (!ended && !failed && offset < count) {
        int chunk = count - offset < kChunk ? count - offset : kChunk;
        stream.next_in = const_cast<unsigned char*>(input + offset);
        stream.avail_in = static_cast<unsigned>(chunk);
        do {
            stream.next_out = window;
            stream.avail_out = kChunk;
            int rc = inflate(&stream, Z_NO_FLUSH);
            size_t produced = kChunk - stream.avail_out;
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
                failed = true;
                break;
            }
            // Subtracting avoids an overflowing sum and cannot wrap, because result never grows
            // past maxOutput. With a limit of 10000 and 8192 bytes held, 1808 more fit and 1809
            // fail.
            if (produced > static_cast<size_t>(maxOutput) - result.size()) {
                failed = true;
                break;
            }
            result.insert(result.end(), window, window + produced);
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            // Z_BUF_ERROR with output room left means the chunk is used up.
        } while (stream.avail_out == 0);
        offset += chunk - static_cast<int>(stream.avail_in);
        if (!ended && !failed && stream.avail_in != 0)
            failed = true; // no progress though input is left
    }
    inflateEnd(&stream);
    // A stream that never reached its end (truncated) is as bad as a damaged one:
    // handing back its first part as the whole would lose data silently.
    if (!ended || failed)
        return nullptr;
    return toNewBuffer(result, outCount);
}

char* base64Encode(const void* bytes, int count, int& outCount)
{
    outCount = 0;
    // The limit keeps length inside an int: the largest count let through, 1610612733, gives
    // 2147483644 characters.
    if (count < 0 || (count > 0 && !bytes) || count > (INT_MAX / 4) * 3)
        return nullptr;
    const unsigned char* in = static_cast<const unsigned char*>(bytes);
    // Rounded up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters. No terminating zero is
    // added, so callers depend on outCount.
    int length = (count + 2) / 3 * 4;
    char* out = new char[length > 0 ? length : 1];
    int o = 0;
    int i = 0;
    for (; i + 3 <= count; i += 3) {
        // Three bytes become four 6-bit indexes: "Man" is 77, 97, 110 and splits into 19, 22, 5,
        // 46, which reads "TWFu".
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        out[o++] = kAlphabet[v >> 18 & 63];
        out[o++] = kAlphabet[v >> 12 & 63];
        out[o++] = kAlphabet[v >> 6 & 63];
        out[o++] = kAlphabet[v & 63];
    }
    int rest = count - i;
    // The missing bytes count as zero bits and '=' marks them: "M" gives "TQ==" and "Ma" gives
    // "TWE=".
    if (rest == 1) {
        uint32_t v = uint32_t(in[i]) << 16;
        out[o++] = kAlphabet[v >> 18 & 63];
        out[o++] = kAlphabet[v >> 12 & 63];
        out[o++] = '=';
        out[o++] = '=';
    } else if (rest == 2) {
        uint32_t v = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8;
        out[o++] = kAlphabet[v >> 18 & 63];
        out[o++] = kAlphabet[v >> 12 & 63];
        out[o++] = kAlphabet[v >> 6 & 63];
        out[o++] = '=';
    }
    outCount = o;
    return out;
}

std::string base64EncodeText(const void* bytes, int count)
{
    int length = 0;
    char* encoded = base64Encode(bytes, count, length);
    std::string text(encoded ? encoded : "", static_cast<size_t>(length));
    delete[] encoded;
    return text;
}

// Strict: spaces and line breaks are refused, not skipped, and the length must be a multiple of 4.
unsigned char* base64Decode(const char* text, int length, int& outCount)
{
    outCount = 0;
    if (length < 0 || length % 4 != 0 || (length > 0 && !text))
        return nullptr;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    // Padding takes bytes off: "TQ==" gives 3 - 2 = 1. A misplaced '=' as in "TW=u" lowers the
    // size too, but the loop refuses that group before writing it.
    int size = length / 4 * 3;
    if (length > 0) {
        if (in[length - 2] == '=')
            size -= 2;
        else if (in[length - 1] == '=')
            size -= 1;
    }
    unsigned char* out = new unsigned char[size > 0 ? size : 1];
    int o = 0;
    for (int g = 0; g < length; g += 4) {
        bool lastGroup = g + 4 == length;
        int v[4];
        for (int k = 0; k < 4; ++k) {
            unsigned char c = in[g + k];
            // '=' may only fill the end of the last group: "xx==" or "xxx=".
            if (c == '=' && lastGroup && (k == 3 || (k == 2 && in[g + 3] == '='))) {
                v[k] = 0;
                continue;
            }
            v[k] = base64Value(c);
            if (v[k] < 0) {
                delete[] out;
                return nullptr;
            }
        }
        // The four values form 24 bits, written from the top byte down: 19, 22, 5, 46 give 77, 97,
        // 110.
        uint32_t bits = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
        int produce = 3;
        if (lastGroup && in[g + 2] == '=')
            produce = 1;
        else if (lastGroup && in[g + 3] == '=')
            produce = 2;
        out[o++] = static_cast<unsigned char>(bits >> 16);
        if (produce > 1)
            out[o++] = static_cast<unsigned char>(bits >> 8);
        if (produce > 2)
            out[o++] = static_cast<unsigned char>(bits);
    }
    outCount = o;
    return out;
}

unsigned char* base64DecodeText(const std::string& text, int& outCount)
{
    outCount = 0;
    // Checked before the cast, which could not represent a longer size.
    if (text.size() > static_cast<size_t>(INT_MAX))
        return nullptr;
    return base64Decode(text.data(), static_cast<int>(text.size()), outCount);
}

std::string encodeStringMap(const std::map<std::string, std::string>& values)
{
    // The record has no escape for a zero byte: text is cut at its first zero
    // so that a stray zero cannot shift the pairs that follow it.
    auto cutAtZero = [](const std::string& s) { return s.substr(0, s.find('\0')); };

    // The first four bytes wait for the count, known only after the loop. A map from "a" to "1"
    // becomes 01 00 00 00, 61 00, 31 00: the count with its lowest byte first, then key and value,
    // both closed by a zero.
    std::vector<unsigned char> record(4, 0);
    uint32_t count = 0;
    for (const auto& [key, value] : values) {
        std::string k = cutAtZero(key);
        std::string v = cutAtZero(value);
        record.insert(record.end(), k.begin(), k.end());
        record.push_back(0);
        record.insert(record.end(), v.begin(), v.end());
        record.push_back(0);
        ++count;
    }
    if (record.size() > static_cast<size_t>(INT_MAX))
        return std::string();
    record[0] = static_cast<unsigned char>(count);
    record[1] = static_cast<unsigned char>(count >> 8);
    record[2] = static_cast<unsigned char>(count >> 16);
    record[3] = static_cast<unsigned char>(count >> 24);

    int packedCount = 0;
    unsigned char* packed = deflateBuffer(record.data(), static_cast<int>(record.size()), packedCount);
    if (!packed)
        return std::string();
    std::string text = base64EncodeText(packed, packedCount);
    delete[] packed;
    return text;
}

// Damaged text and an encoded empty map both give an empty map, so a caller cannot tell them
// apart.
std::map<std::string, std::string> decodeStringMap(const std::string& text)
{
    std::map<std::string, std::string> values;
    int packedCount = 0;
    unsigned char* packed = base64DecodeText(text, packedCount);
    if (!packed)
        return values;
    int recordCount = 0;
    unsigned char* record = inflateBuffer(packed, packedCount, recordCount, kMaxStringMapBytes);
    delete[] packed;
    if (!record)
        return values;
    if (recordCount >= 4) {
        ReadStream stream(record, recordCount);
        int32_t count = stream.readInt32();
        // Each pair takes at least its two zero bytes.
        int32_t possible = (recordCount - 4) / 2;
        // The stored count is only an upper wish: a record of 8 bytes holds at most (8 - 4) / 2 =
        // 2 pairs. A negative count runs the loop zero times.
        if (count > possible)
            count = possible;
        for (int32_t i = 0; i < count && stream.bytesLeft() > 0; ++i) {
            // A statement of its own, so the key is taken from the stream before the value. A
            // repeated key keeps its last value.
            std::string key = stream.readString();
            values[key] = stream.readString();
        }
    }
    // The stream was built on record, so this waits until the stream's scope has ended.
    delete[] record;
    return values;
}

std::string md5Hex(const std::string& bytes)
{
    // The order matters: the digest is read only after finalize has closed the input. Zero bytes
    // in the text count, as update is given the length.
    Md5Context context;
    context.update(bytes.data(), bytes.size());
    context.finalize();
    return context.hexDigest();
}
