/*
 * Checks the zlib, Base64, string map and MD5 helpers against fixed texts and against the linked
 * zlib called directly. The codec functions hand back a raw buffer plus a count, which small
 * helpers turn into byte vectors that compare with ==. A failure shows as a null buffer with a
 * count of 0, so counts are preset to -1 to reveal one left untouched. The string map tests rest
 * on the layers below: a record of count and zero-terminated pairs, compressed, then written as
 * Base64.
 */
#include "velmar/io/Compression.h"
#include "velmar/io/Md5Context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<unsigned char>;

// Takes ownership of a buffer from new[] and frees it on return. Null gives an empty vector, just
// as a count of 0 does, so a caller that must tell failure from empty output checks the pointer
// first.
Bytes take(unsigned char* buffer, int count)
{
    std::unique_ptr<unsigned char[]> owner(buffer);
    return buffer ? Bytes(buffer, buffer + count) : Bytes();
}

Bytes deflated(const Bytes& in)
{
    int n = -1;
    unsigned char* out = deflateBuffer(in.data(), static_cast<int>(in.size()), n);
    EXPECT_NE(out, nullptr);
    return take(out, n);
}

Bytes zlibCompress(const Bytes& in)
{
    uLongf size = compressBound(in.size());
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), in.size(), Z_DEFAULT_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

// Repeatable data: the seed fixes the mt19937 sequence, so a failure comes back on the next run.
// Compressible data repeats a seven-character pattern with about one byte in four raised by one,
// 'v' becoming 'w', so matches are frequent but broken; otherwise the bytes are random and hardly
// compress.
Bytes sample(size_t size, bool compressible, unsigned seed = 7)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = compressible ? static_cast<unsigned char>("velmar "[i % 7] + (rng() % 4 == 0))
                            : static_cast<unsigned char>(rng());
    return b;
}

Bytes fromHex(const std::string& hex)
{
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return b;
}

std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

} // namespace

TEST(Deflate, MatchesZlibOwnOutputAcrossChunkBoundaries)
{
    // Sizes around the 8192-byte feeding step, including the extra empty
    // final chunk after an exact multiple.
    for (size_t size : {size_t(0), size_t(1), size_t(8191), size_t(8192), size_t(8193), size_t(16384), size_t(100000)}) {
        for (bool compressible : {true, false}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " compressible " << compressible);
            Bytes in = sample(size, compressible);
            // Byte equality asks more than a round trip: another level, or a flush at a chunk
            // boundary, would still inflate correctly but differ here.
            EXPECT_EQ(deflated(in), zlibCompress(in));
        }
    }
}

TEST(Deflate, KnownStreams)
{
    // Written with the standard zlib tool chain at the default level.
    EXPECT_EQ(deflated({}), fromHex("789c030000000001"));
    std::string hello = "hello hello hello hello";
    EXPECT_EQ(deflated(Bytes(hello.begin(), hello.end())), fromHex("789ccb48cdc9c957c8402701680308b1"));
}

TEST(Inflate, RoundTripsAndReadsZlibStreams)
{
    for (size_t size : {size_t(0), size_t(5), size_t(8192), size_t(8193), size_t(70000)}) {
        for (bool compressible : {true, false}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " compressible " << compressible);
            Bytes in = sample(size, compressible, 11);
            for (const Bytes& stream : {deflated(in), zlibCompress(in)}) {
                int n = -1;
                unsigned char* out = inflateBuffer(stream.data(), static_cast<int>(stream.size()), n);
                ASSERT_NE(out, nullptr); // an empty stream is a success with 0 bytes
                EXPECT_EQ(take(out, n), in);
            }
        }
    }
}

TEST(Inflate, BadStreamsAreFailuresNotPartialData)
{
    // Random bytes barely compress, so the stream stays near 30000 bytes long and the cuts and
    // changes below fall deep inside it, after inflation has produced output that must then be
    // thrown away.
    Bytes in = sample(30000, false, 3);
    Bytes good = zlibCompress(in);
    ASSERT_GT(good.size(), size_t(20000));

    Bytes truncated(good.begin(), good.begin() + good.size() / 2);
    Bytes badChecksum = good;
    // A zlib stream ends with the checksum of its contents, so all 30000 bytes inflate before this
    // single flipped bit shows.
    badChecksum.back() ^= 0x01;
    Bytes damaged = good;
    damaged[good.size() / 3] ^= 0xff;
    damaged[good.size() / 3 + 1] ^= 0x5a;
    Bytes notZlib = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    Bytes headerOnly = {0x78, 0x9c};

    struct Case { const char* name; const Bytes* bytes; } cases[] = {
        {"truncated", &truncated}, {"bad checksum", &badChecksum}, {"damaged", &damaged},
        {"not zlib", &notZlib}, {"header only", &headerOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int n = -1;
        EXPECT_EQ(inflateBuffer(c.bytes->data(), static_cast<int>(c.bytes->size()), n), nullptr);
        EXPECT_EQ(n, 0);
    }
    int n = -1;
    EXPECT_EQ(inflateBuffer(nullptr, 0, n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST(Inflate, OutputLimit)
{
    Bytes in(100000, 'z');
    Bytes stream = zlibCompress(in);
    int n = -1;
    // The limit is inclusive: 100000 bytes are refused at 99999 and accepted at 100000. Going over
    // it gives null and 0, not the first 99999 bytes.
    EXPECT_EQ(inflateBuffer(stream.data(), static_cast<int>(stream.size()), n, 99999), nullptr);
    EXPECT_EQ(n, 0);
    unsigned char* out = inflateBuffer(stream.data(), static_cast<int>(stream.size()), n, 100000);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(take(out, n), in);
}

TEST(Base64, EncodeTable)
{
    // One, two and three input bytes cover the three padding forms. The bytes 0xfb 0xff 0xbf split
    // into the six-bit values 62, 63, 62, 63, the last two letters of the alphabet, and the zero
    // bytes show that the length and not a terminator ends the input.
    struct Case { std::string in, out; } cases[] = {
        {"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"},
        {"foobar", "Zm9vYmFy"}, {"fooba", "Zm9vYmE="},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
        {std::string("\0\0\0\0", 4), "AAAAAA=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        int n = -1;
        char* out = base64Encode(c.in.data(), static_cast<int>(c.in.size()), n);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(n, static_cast<int>((c.in.size() + 2) / 3 * 4));
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out);
        delete[] out;
        EXPECT_EQ(base64EncodeText(c.in.data(), static_cast<int>(c.in.size())), c.out);
    }
}

TEST(Base64, DecodeTable)
{
    // A text is accepted whole or refused whole, so "TQ==TWFu" does not give back its readable
    // first group. The empty text is valid and gives a non-null buffer with 0 bytes.
    struct Case { std::string in; bool ok; std::string out; } cases[] = {
        {"", true, ""},
        {"TQ==", true, "M"},
        {"TWE=", true, "Ma"},
        {"TWFu", true, "Man"},
        {"Zm9vYmFy", true, "foobar"},
        {"+/+/", true, std::string("\xfb\xff\xbf", 3)},
        {"TWFuTQ==", true, "ManM"},
        {"TWFuT", false, ""},      // length not a multiple of 4
        {"TWF", false, ""},
        {"TW=u", false, ""},       // '=' before the end of the group
        {"TQ==TWFu", false, ""},   // '=' before the last group
        {"=QAA", false, ""},
        {"TW u", false, ""},       // outside the alphabet
        {"TWF-", false, ""},
        {std::string("TW\0u", 4), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        int n = -1;
        unsigned char* out = base64DecodeText(c.in, n);
        if (!c.ok) {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(n, 0);
            continue;
        }
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(textOf(take(out, n)), c.out);
    }
}

TEST(Base64, RoundTripsEveryByteValueAtEveryRemainder)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);
    // 254, 255 and 256 bytes leave remainders of 2, 0 and 1 after division by three; only the last
    // length includes the byte 0xff.
    for (int cut = 254; cut <= 256; ++cut) {
        std::string text = base64EncodeText(all.data(), cut);
        int n = -1;
        unsigned char* out = base64Decode(text.data(), static_cast<int>(text.size()), n);
        EXPECT_EQ(take(out, n), Bytes(all.begin(), all.begin() + cut));
    }
}

namespace {

// A record built by hand and packed with zlib itself, not with the codec.
std::string packRecord(const std::string& record)
{
    Bytes stream = zlibCompress(Bytes(record.begin(), record.end()));
    return base64EncodeText(stream.data(), static_cast<int>(stream.size()));
}

std::string le32(int32_t v)
{
    // Unsigned first, so that a negative number shifts as plain bits: -1 gives four 0xff bytes,
    // and 1 gives 01 00 00 00, low byte first on every host.
    uint32_t u = static_cast<uint32_t>(v);
    return std::string{char(u & 0xff), char(u >> 8 & 0xff), char(u >> 16 & 0xff), char(u >> 24 & 0xff)};
}

} // namespace

TEST(StringMap, KnownTexts)
{
    // Golden texts from the standard zlib and Base64 tools.
    EXPECT_EQ(encodeStringMap({}), "eJxjYGBgAAAABAAB");
    EXPECT_TRUE(decodeStringMap("eJxjYGBgAAAABAAB").empty());

    std::map<std::string, std::string> two = {{"b", "2"}, {"a", "x"}};
    EXPECT_EQ(encodeStringMap(two), "eJxjYmBgSGSoYEhiMGIAAAfoAXA=");
    EXPECT_EQ(decodeStringMap("eJxjYmBgSGSoYEhiMGIAAAfoAXA="), two);
}

TEST(StringMap, RoundTripKeepsBytesAndOrder)
{
    std::map<std::string, std::string> values = {
        {"", "empty key"}, {"empty", ""}, {"profile", std::string(20000, 'p')},
        {"utf8", "\xc3\xa9t\xc3\xa9"}, {"Z", "upper sorts first"},
    };
    EXPECT_EQ(decodeStringMap(encodeStringMap(values)), values);
}

TEST(StringMap, ZeroByteInValueCannotShiftLaterPairs)
{
    // Written whole, the value would read back as the pairs a = x and b = evil, and the count of 2
    // would leave the real b unread. The encoder ends the value at its first zero byte instead.
    std::map<std::string, std::string> values = {{"a", std::string("x\0b\0evil", 8)}, {"b", "2"}};
    std::string text = encodeStringMap(values);
    EXPECT_EQ(text, encodeStringMap({{"a", "x"}, {"b", "2"}}));
    std::map<std::string, std::string> back = decodeStringMap(text);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(back["a"], "x");
    EXPECT_EQ(back["b"], "2");
}

TEST(StringMap, DecodingDamagedOrHostileText)
{
    using Map = std::map<std::string, std::string>;
    // The count is one bound and the end of the record another, and the nearer one stops the
    // reading: 0x7fffffff with one pair gives that pair, 1 with two pairs gives the first. The
    // truncated text keeps 12 characters, a multiple of four, so Base64 still decodes and it is
    // the inflation that fails.
    struct Case { const char* name; std::string text; Map expected; } cases[] = {
        {"not base64", "not base64!", {}},
        {"base64 but not zlib", base64EncodeText("hello world!", 12), {}},
        {"shorter than the count", packRecord("\x01\x00"), {}},
        {"negative count", packRecord(le32(-1) + std::string("a\0b\0", 4)), {}},
        {"count far above the pairs present", packRecord(le32(0x7fffffff) + std::string("k\0v\0", 4)), {{"k", "v"}}},
        {"count below the pairs present", packRecord(le32(1) + std::string("k\0v\0j\0w\0", 8)), {{"k", "v"}}},
        {"later duplicate replaces", packRecord(le32(2) + std::string("k\0a\0k\0b\0", 8)), {{"k", "b"}}},
        {"last value runs to the end", packRecord(le32(2) + std::string("k\0v\0j\0w", 7)), {{"k", "v"}, {"j", "w"}}},
        {"truncated stream", packRecord(le32(1) + std::string("k\0v\0", 4)).substr(0, 12), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeStringMap(c.text), c.expected);
    }
}

TEST(StringMap, RefusesRecordsInflatingBeyondTheLimit)
{
    // The value alone is as long as the limit; the count, the key and the two zeros bring the
    // record to kMaxStringMapBytes + 7. The whole map is refused instead of coming back with a
    // shortened value.
    std::string record = le32(1) + std::string("k", 1) + std::string(1, '\0') +
                         std::string(static_cast<size_t>(kMaxStringMapBytes), 'v') + std::string(1, '\0');
    EXPECT_TRUE(decodeStringMap(packRecord(record)).empty());
}

TEST(Md5, KnownVectors)
{
    // MD5 appends a marker byte and an eight-byte length and fills up to blocks of 64. With 55
    // bytes that is 55 + 1 + 8 = 64, a single block; with 56 the length no longer fits and a
    // second block follows.
    struct Case { std::string in, hex; } cases[] = {
        // RFC 1321 test suite
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {std::string(80, '0').replace(0, 80, "12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
         "57edf4a22be3c955ac49da2e2107b67a"},
        // padding boundaries: 55 and 56 bytes, one block, several blocks
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.size());
        EXPECT_EQ(md5Hex(c.in), c.hex);
    }
}

TEST(Md5, StreamingInPiecesMatchesOneShotAndNeedsFinalize)
{
    std::string text(1000, 'a');
    // Pieces just below, at and above the 64-byte block exercise the carrying over of a
    // part-filled block. A piece that does not divide 1000 leaves a short last one: 999 is
    // followed by 1.
    for (size_t piece : {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(999)}) {
        SCOPED_TRACE(piece);
        Md5Context context;
        EXPECT_EQ(context.hexDigest(), "");
        for (size_t at = 0; at < text.size(); at += piece)
            context.update(text.data() + at, std::min(piece, text.size() - at));
        EXPECT_EQ(context.hexDigest(), "");
        context.finalize();
        EXPECT_EQ(context.hexDigest(), "cabe45dcc9ae5b66ba86600cca6b8ba8");
        context.update("more", 4); // a finished digest no longer changes
        EXPECT_EQ(context.hexDigest(), "cabe45dcc9ae5b66ba86600cca6b8ba8");
    }
}
