/*
 * Runs the readers for DDS, KTX, ASTC and PVR files over small files assembled in memory. The
 * shared builders turn a spec or a few arguments into a header, image bytes are appended, and a
 * reader's parse either fills its fields or returns false with a message. Accepting tests compare
 * formats, level sizes and offsets, and for DDS also decoded pixels. Refusing tests damage a good
 * file or build one that breaks a rule, then mostly compare the exact message, so rewording a
 * message or reordering a reader's checks shows up here.
 */
#include <gtest/gtest.h>

#include <squish.h>

#include "tests/velmar/io/images/TextureFileBuilders.h"
#include "velmar/io/images/AstcFile.h"
#include "velmar/io/images/DdsFile.h"
#include "velmar/io/images/KtxFile.h"
#include "velmar/io/images/PvrFile.h"

using namespace texturetest;

namespace {

// Gives each channel its own slope so that swapped channels or axes change the result. Width and
// height must not be zero where pixels are written, and alpha stays in range only up to x = 31,
// since 255 - 8 * 32 is negative and would wrap.
Bytes gradient(int width, int height)
{
    Bytes rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * width + x)];
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>((x + y) * 4);
            p[3] = static_cast<uint8_t>(255 - x * 8);
        }
    return rgba;
}

Bytes compressed(const Bytes& rgba, int width, int height, int flags)
{
    // The storage size counts whole 4 x 4 blocks, so a 2 x 1 image still takes one full block.
    Bytes blocks(static_cast<size_t>(squish::GetStorageRequirements(width, height, flags)));
    squish::CompressImage(rgba.data(), width, height, blocks.data(), flags);
    return blocks;
}

// A DXT5 DDS of 8 x 4 with its three levels (8x4, 4x2, 2x1).
Bytes dxt5WithLevels()
{
    DdsSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.mipCount = 3;
    spec.fourCC = fourCC("DXT5");
    Bytes file = makeDdsHeader(spec);
    // Levels follow the header largest first with no gaps: 128 + 32 + 16 + 16 makes 192 bytes. The
    // offsets patched and expected in the tests below rest on this layout.
    append(file, compressed(gradient(8, 4), 8, 4, squish::kDxt5));
    append(file, compressed(gradient(4, 2), 4, 2, squish::kDxt5));
    append(file, compressed(gradient(2, 1), 2, 1, squish::kDxt5));
    return file;
}

// A copy of the file with one little-endian header word replaced.
Bytes withWord(const Bytes& file, size_t offset, uint32_t value)
{
    // Works on a copy, so one good file can serve many cases. There is no bounds check: offset + 3
    // must lie inside the file.
    Bytes bad = file;
    for (int i = 0; i < 4; ++i)
        bad[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return bad;
}

// One row of a refusal table: the label shown when a check fails, the damaged file, and the exact
// message the reader must give. The message proves that the intended check refused the file and
// not an earlier one.
struct RefusedFile {
    const char* what;
    Bytes file;
    const char* error;
};

}  // namespace

TEST(DdsFile, DxtLevelsAreFoundAndDecompressLikeSquish)
{
    const Bytes file = dxt5WithLevels();
    DdsFile dds;
    std::string error;
    ASSERT_TRUE(dds.parse(file.data(), file.size(), &error)) << error;
    EXPECT_EQ(dds.storage, DdsFile::Storage::dxt5);
    EXPECT_TRUE(dds.isCompressed());
    EXPECT_EQ(dds.glInternalFormat(), 0x83F3u);
    EXPECT_EQ(dds.squishFlags(), squish::kDxt5);
    ASSERT_EQ(dds.levels.size(), 3u);
    // Every level is at least one 16-byte block.
    const size_t sizes[3] = {32, 16, 16};
    // The first level starts right after the 128-byte header, so the expected offsets are 128, 160
    // and 176.
    size_t offset = 128;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dds.levels[i].width, 8 >> i);
        EXPECT_EQ(dds.levels[i].height, i == 2 ? 1 : 4 >> i);
        EXPECT_EQ(dds.levels[i].size, sizes[i]);
        EXPECT_EQ(dds.levels[i].offset, offset);
        offset += sizes[i];
    }
    for (size_t i = 0; i < 3; ++i) {
        Bytes pixels;
        dds.levelPixels(i, pixels);
        const int w = dds.levels[i].width;
        const int h = dds.levels[i].height;
        Bytes expected(static_cast<size_t>(w) * h * 4);
        // Squish decodes the same stored bytes directly. Comparing with the gradient instead would
        // fail, because DXT5 loses detail.
        squish::DecompressImage(expected.data(), w, h, dds.levelData(i), squish::kDxt5);
        EXPECT_EQ(pixels, expected) << "level " << i;
    }
}

TEST(DdsFile, FormatsByCodeMasksAndDx10)
{
    struct Case {
        const char* what;
        DdsSpec spec;
        DdsFile::Storage storage;
        uint32_t internalFormat;
    };
    std::vector<Case> cases;
    DdsSpec s;
    s.fourCC = fourCC("DXT1");
    cases.push_back({"DXT1", s, DdsFile::Storage::dxt1, 0x83F0});
    // Only the pixel flags change here, the code stays DXT1; the flags alone decide between the
    // two GL formats.
    s.pixelFlags = 0x5;  // with alpha pixels
    cases.push_back({"DXT1 with alpha", s, DdsFile::Storage::dxt1, 0x83F1});
    s = DdsSpec();
    s.fourCC = fourCC("DXT3");
    cases.push_back({"DXT3", s, DdsFile::Storage::dxt3, 0x83F2});
    s = DdsSpec();
    s.dx10 = true;
    s.dxgiFormat = 77;
    cases.push_back({"DX10 BC3", s, DdsFile::Storage::dxt5, 0x83F3});
    // The spec keeps dx10 set from the case before. Without any alpha flag this BC1 file maps to
    // the format that legacy DXT1 gets only with one.
    s.dxgiFormat = 71;
    cases.push_back({"DX10 BC1", s, DdsFile::Storage::dxt1, 0x83F1});
    s.dxgiFormat = 28;
    cases.push_back({"DX10 RGBA8", s, DdsFile::Storage::rgba8, 0x1908});
    s = DdsSpec();
    s.pixelFlags = 0x41;
    s.bitCount = 32;
    s.masks[0] = 0xFF0000; s.masks[1] = 0xFF00; s.masks[2] = 0xFF; s.masks[3] = 0xFF000000;
    cases.push_back({"legacy BGRA", s, DdsFile::Storage::bgra8, 0x1908});
    s.pixelFlags = 0x40;
    s.bitCount = 24;
    s.masks[3] = 0;
    cases.push_back({"legacy BGR", s, DdsFile::Storage::bgr8, 0x1907});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = makeDdsHeader(c.spec);
        // The cases leave the image size at the spec's default, and these 64 filler bytes must
        // cover it at up to 32 bits a pixel. A larger default would need more filler.
        file.resize(file.size() + 64, 0x55);
        DdsFile dds;
        std::string error;
        ASSERT_TRUE(dds.parse(file.data(), file.size(), &error)) << error;
        EXPECT_EQ(dds.storage, c.storage);
        EXPECT_EQ(dds.glInternalFormat(), c.internalFormat);
    }
}

TEST(DdsFile, StoredBgraIsSwappedToRgba)
{
    DdsSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.pixelFlags = 0x41;
    spec.bitCount = 32;
    spec.masks[0] = 0xFF0000; spec.masks[1] = 0xFF00; spec.masks[2] = 0xFF; spec.masks[3] = 0xFF000000;
    Bytes file = makeDdsHeader(spec);
    append(file, {1, 2, 3, 4, 5, 6, 7, 8});  // B G R A
    DdsFile dds;
    // The error pointer is optional; callers that want no message pass null.
    ASSERT_TRUE(dds.parse(file.data(), file.size(), nullptr));
    Bytes pixels;
    dds.levelPixels(0, pixels);
    EXPECT_EQ(pixels, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(DdsFile, LyingAndDamagedHeadersAreRefused)
{
    const Bytes good = dxt5WithLevels();
    DdsFile dds;
    std::string error;
    // Cutting the file at each length from 0 to 191 covers ends inside the header and inside each
    // of the three levels.
    for (size_t length = 0; length < good.size(); ++length)
        EXPECT_FALSE(dds.parse(good.data(), length, &error)) << length;

    auto with = [&](size_t offset, uint32_t value) { return withWord(good, offset, value); };
    // Each row changes one header word of the good file. An 8 x 4 image has four levels at most
    // (8, 4, 2, 1), so a count of 5 is the smallest wrong one. A width of 16384 passes the range
    // check but needs 4096 blocks, 65536 bytes, where only 64 follow the header.
    const RefusedFile cases[] = {
        {"magic", with(0, 0x12345678), "not a DDS file"},
        {"header size", with(4, 100), "DDS header has the wrong size"},
        {"zero width", with(16, 0), "DDS size out of range"},
        {"huge height", with(12, 0x7FFFFFFF), "DDS size out of range"},
        {"too many levels", with(28, 5), "DDS file claims more levels than its size has"},
        {"huge size, little data", with(16, 16384), "DDS file ends inside its image data"},
        {"unknown code", with(84, fourCC("ATI2")), "DDS pixel format not supported"},
    };
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(dds.parse(c.file.data(), c.file.size(), &error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(dds.levels.empty());
    }

    DdsSpec volume;
    volume.dx10 = true;
    volume.dxgiFormat = 77;
    volume.dimension = 4;
    Bytes file = makeDdsHeader(volume);
    file.resize(file.size() + 16);
    EXPECT_FALSE(dds.parse(file.data(), file.size(), &error));
    EXPECT_EQ(error, "DDS file is not a 2-D texture");
}

TEST(KtxFile, LevelsFollowTheKeyValueData)
{
    // 256 x 128 with 9 levels, down to 1 x 1; level i holds i + 1 bytes.
    KtxSpec spec;
    spec.width = 256;
    spec.height = 128;
    spec.mipLevels = 9;
    spec.keyValues = ktxKeyValue("KTXorientation", "S=r,T=u");
    append(spec.keyValues, ktxKeyValue("a", ""));
    Bytes file = makeKtxHeader(spec);
    const size_t firstLevel = file.size();
    // The level lengths do not fit the format or the image size on purpose: the reader must take
    // each length from the file's own size word.
    for (int i = 0; i < 9; ++i)
        append(file, ktxLevel(Bytes(static_cast<size_t>(i + 1), static_cast<uint8_t>(i))));
    KtxFile ktx;
    std::string error;
    ASSERT_TRUE(ktx.parse(file.data(), file.size(), &error)) << error;
    EXPECT_EQ(ktx.glInternalFormat, 0x8D64u);
    EXPECT_EQ(ktx.pixelWidth, 256u);
    ASSERT_EQ(ktx.levels.size(), 9u);
    size_t offset = firstLevel;
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(ktx.levels[i].size, i + 1);
        EXPECT_EQ(ktx.levels[i].offset, offset + 4);
        EXPECT_EQ(ktx.levelData(i)[0], i);
        // Steps over the size word and the data rounded up to four bytes. Level 4 holds 5 bytes,
        // so it moves the offset by 4 + 8 = 12.
        offset += 4 + ((i + 1 + 3) / 4) * 4;
    }

    // No level count still means one level.
    spec.mipLevels = 0;
    spec.keyValues.clear();
    file = makeKtxHeader(spec);
    append(file, ktxLevel(Bytes(8, 1)));
    ASSERT_TRUE(ktx.parse(file.data(), file.size(), &error)) << error;
    EXPECT_EQ(ktx.levels.size(), 1u);

    // A six-face file: the level's first face is taken and the others skipped.
    spec.faces = 6;
    spec.mipLevels = 2;
    spec.width = 2;
    spec.height = 2;
    file = makeKtxHeader(spec);
    // The size word counts one face, not all six, and each face is padded to four bytes: here 2
    // bytes of data and 2 of padding. The next level starts only after 6 * 4 bytes. A reader that
    // skipped a single face would take face 1 as a size word and then find 2 where 10 is expected.
    put32(file, 2);
    for (int face = 0; face < 6; ++face)
        append(file, {static_cast<uint8_t>(face), 0, 0, 0});
    put32(file, 1);
    for (int face = 0; face < 6; ++face)
        append(file, {static_cast<uint8_t>(10 + face), 0, 0, 0});
    ASSERT_TRUE(ktx.parse(file.data(), file.size(), &error)) << error;
    ASSERT_EQ(ktx.levels.size(), 2u);
    EXPECT_EQ(ktx.levelData(1)[0], 10);
}

TEST(KtxFile, LyingHeadersAreRefused)
{
    KtxSpec spec;
    // This pair fills 8 bytes after the 64-byte header, which puts the level's size word at offset
    // 72. A longer key or value would move it and break the last case below.
    spec.keyValues = ktxKeyValue("k", "v");
    Bytes good = makeKtxHeader(spec);
    append(good, ktxLevel(Bytes(8, 1)));
    KtxFile ktx;
    std::string error;
    ASSERT_TRUE(ktx.parse(good.data(), good.size(), &error)) << error;
    for (size_t length = 0; length + 4 <= good.size(); ++length)  // the last level may lack its padding
        EXPECT_FALSE(ktx.parse(good.data(), length, &error)) << length;

    auto with = [&](size_t offset, uint32_t value) { return withWord(good, offset, value); };
    // Several values are picked to break 32-bit arithmetic. 64 + 0xFFFFFFF0 wraps to 48, which
    // looks like a place inside the file, and rounding 0xFFFFFFFF up to a multiple of four wraps
    // to 0. Shifting a 32-bit size by 32 or more is undefined, so 40 levels must be refused before
    // any such shift.
    const RefusedFile cases[] = {
        {"zero width", with(36, 0), "KTX size out of range"},
        {"too many levels", with(56, 4), "KTX file claims more levels than its size has"},
        {"levels beyond a shift", with(56, 40), "KTX file claims more levels than its size has"},
        {"key/value block too long", with(60, 0xFFFFFFF0), "KTX key/value data run past the end of the file"},
        {"pair longer than the block", with(64, 0x7FFFFFFF), "KTX key/value data are damaged"},
        {"level longer than the file", with(72, 0xFFFFFFFF), "KTX file ends inside a level"},
    };
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ktx.parse(c.file.data(), c.file.size(), &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(AstcFile, HeaderRulesAndBlockByteCount)
{
    struct Case {
        int bw, bh, bd;
        uint32_t w, h, d;
        bool ok;
        uint32_t format;
        uint32_t dataSize;
    };
    // Partly covered blocks count in full: 100 / 6 rounds up to 17 blocks each way, and 13 x 1 in
    // 12 x 12 blocks takes 2 x 1.
    const Case cases[] = {
        {6, 6, 1, 100, 100, 1, true, 0x93B4, 17 * 17 * 16},
        {4, 4, 1, 4, 4, 1, true, 0x93B0, 16},
        {12, 12, 1, 13, 1, 1, true, 0x93BD, 2 * 16},
        {10, 5, 1, 10, 5, 1, true, 0x93B8, 16},
        {7, 7, 1, 7, 7, 1, false, 0, 0},
        {10, 7, 1, 10, 7, 1, false, 0, 0},
        {3, 3, 3, 3, 3, 3, false, 0, 0},   // a valid 3-D block, but no 2-D format
        {2, 4, 1, 4, 4, 1, false, 0, 0},
        {4, 4, 2, 4, 4, 1, false, 0, 0},
        {4, 4, 1, 0, 4, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bw << "x" << c.bh << "x" << c.bd);
        Bytes file = makeAstcHeader(c.bw, c.bh, c.bd, c.w, c.h, c.d);
        // Room for the largest case, so none is refused for missing data. The smaller cases also
        // show that dataSize comes from the header and not from the file's length.
        file.resize(file.size() + 17 * 17 * 16, 0);
        AstcFile astc;
        EXPECT_EQ(astc.parse(file.data(), file.size(), nullptr), c.ok);
        if (c.ok) {
            EXPECT_EQ(astc.glFormat, c.format);
            EXPECT_EQ(astc.dataSize, c.dataSize);
            // The reader points into the caller's buffer instead of copying, so the file bytes
            // must outlive it.
            EXPECT_EQ(astc.blocks, file.data() + 16);
        }
    }
}

TEST(AstcFile, FewerBlocksThanTheHeaderAnnouncesAreRefused)
{
    std::string error;
    AstcFile astc;
    Bytes file = makeAstcHeader(4, 4, 1, 8, 8, 1);
    // 8 x 8 pixels in 4 x 4 blocks need four blocks of 16 bytes; the file stops one byte short
    // until the push_back below.
    file.resize(16 + 4 * 16 - 1);
    EXPECT_FALSE(astc.parse(file.data(), file.size(), &error));
    EXPECT_EQ(error, "ASTC file ends inside its blocks");
    file.push_back(0);
    EXPECT_TRUE(astc.parse(file.data(), file.size(), &error));

    // The largest sizes the header can hold: no overflow, just a refusal.
    Bytes huge = makeAstcHeader(3, 3, 3, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF);
    huge.resize(64);
    EXPECT_FALSE(astc.parse(huge.data(), huge.size(), &error));
    // Bytes 4 to 6 hold the block size. Changing it to 4 x 4 x 1 gets past the block check to the
    // size arithmetic, where 2^22 by 2^22 blocks in nearly 2^24 slices of 16 bytes come to about
    // 2^72 bytes, more than 64 bits can hold.
    huge[6] = 1;
    huge[4] = 4;
    huge[5] = 4;
    EXPECT_FALSE(astc.parse(huge.data(), huge.size(), &error));
    EXPECT_EQ(error, "ASTC file ends inside its blocks");

    Bytes wrong = makeAstcHeader(4, 4, 1, 4, 4, 1);
    // The file also lacks its one block, so the message shows that the magic is checked before the
    // data length.
    wrong[0] = 0x14;
    EXPECT_FALSE(astc.parse(wrong.data(), wrong.size(), &error));
    EXPECT_EQ(error, "not an ASTC file");
}

TEST(PvrFile, LegacyHeadersAndTheirLevels)
{
    // PVRTC 4bpp 16 x 16 with 4 levels below: 128, 32, 32, 32, 32 bytes
    // (levels under 8 x 8 are stored as 8 x 8).
    Bytes file = makePvrHeader(16, 16, 4, 0x19 | 0x100 | 0x200 | 0x8000);
    file.resize(file.size() + 128 + 4 * 32, 0);
    PvrFile pvr;
    std::string error;
    ASSERT_TRUE(pvr.parse(file.data(), file.size(), &error)) << error;
    EXPECT_EQ(pvr.pixels, PvrFile::Pixels::pvrtc4);
    EXPECT_TRUE(pvr.hasAlpha);
    EXPECT_EQ(pvr.glCompressedFormat(), 0x8C02u);
    // The header counts only the levels below the full image, hence 4 here and 5 entries in
    // levels.
    EXPECT_EQ(pvr.mipLevelCount, 4);
    ASSERT_EQ(pvr.levels.size(), 5u);
    EXPECT_EQ(pvr.levels[0].offset, 52u);
    EXPECT_EQ(pvr.levels[0].size, 128u);
    EXPECT_EQ(pvr.levels[1].size, 32u);
    EXPECT_EQ(pvr.levels[4].width, 1);
    EXPECT_EQ(pvr.levels[4].offset, 52u + 128 + 3 * 32);

    // The short header of the oldest files, RGB 565 without levels.
    Bytes old = makePvrHeader(3, 2, 0, 0x13, false);
    old.resize(old.size() + 12, 0);
    ASSERT_TRUE(pvr.parse(old.data(), old.size(), &error)) << error;
    EXPECT_EQ(pvr.levels[0].offset, 44u);
    // Rows are packed without padding: 3 pixels of 2 bytes on 2 rows give 12 bytes, where rows
    // aligned to four would need 16.
    EXPECT_EQ(pvr.levels[0].size, 12u);
    EXPECT_EQ(pvr.glFormat(), 0x1907u);
    EXPECT_EQ(pvr.glType(), 0x8363u);
}

TEST(PvrFile, RefusedFiles)
{
    auto padded = [](Bytes header, size_t extra) {
        header.resize(header.size() + extra, 0);
        return header;
    };
    Bytes badTag = padded(makePvrHeader(8, 8, 0, 0x19), 32);
    badTag[44] = 'X';
    // Apart from the short one, the files carry enough data, so the named fault is what refuses
    // them. An 8 x 8 image has three levels below it (4, 2, 1), so 4 is one too many, and 8 x 8
    // PVRTC at 4 bits needs 32 bytes, so 31 is one short.
    const RefusedFile cases[] = {
        {"twiddled RGBA", padded(makePvrHeader(2, 2, 0, 0x12 | 0x200), 16), "twiddled PVR data are only taken as PVRTC"},
        {"RGB 555", padded(makePvrHeader(2, 2, 0, 0x14), 8), "PVR pixel format not supported"},
        {"BGRA", padded(makePvrHeader(2, 2, 0, 0x1A), 16), "PVR pixel format not supported"},
        {"PVRTC not a power of two", padded(makePvrHeader(12, 8, 0, 0x19), 64), "PVRTC size is not a power of two"},
        {"more levels than the size has", padded(makePvrHeader(8, 8, 4, 0x19), 512), "PVR file claims more levels than its size has"},
        {"short data", padded(makePvrHeader(8, 8, 0, 0x19), 31), "PVR file ends inside its image data"},
        {"zero size", padded(makePvrHeader(0, 8, 0, 0x12), 64), "PVR size out of range"},
        {"bad tag", badTag, "not a PVR file"},
        {"unknown header size", padded(Bytes{60, 0, 0, 0}, 60), "not a PVR file"},
    };
    PvrFile pvr;
    std::string error;
    for (const RefusedFile& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(pvr.parse(c.file.data(), c.file.size(), &error));
        EXPECT_EQ(error, c.error);
    }
}
