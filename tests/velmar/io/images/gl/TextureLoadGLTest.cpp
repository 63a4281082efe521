/*
 * Loads small texture files built in memory and compares the result with values worked out by hand
 * or by squish. Each test adds its files to the fixture's resource root, calls resources.use(),
 * acquires textures by name, then checks their fields or that they were refused. Pixels that GL
 * holds uncompressed are read back through a framebuffer. Compressed uploads are checked through
 * CompressedUploadRecorder instead, whose list is shared and has to be cleared between loads
 * within one test. The GpuFormats object sets which formats count as supported, so it is created
 * before the load it is meant to affect.
 */
#include <gtest/gtest.h>

#include <squish.h>

#include "tests/velmar/io/images/gl/TextureGLTestSupport.h"
#include "velmar/engine/core/EngineOptions.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

using namespace texturetest;

namespace {

// Keeps event types in the order received, so a test can tell one notification from two.
class EventLog : public Object {
public:
    void onEvent(Event* event) { types.push_back(event->type); }
    std::vector<int32_t> types;
};

// No two pixels are alike up to 100 x 60, the largest size used here: red gives the column (up to
// 198) and green the row (up to 236), both within a byte. Alpha is at least 100, so a picture
// pixel cannot pass for zero padding.
Bytes rgbaPattern(int width, int height)
{
    Bytes rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[4 * (static_cast<size_t>(y) * width + x)];
            p[0] = static_cast<uint8_t>(x * 2);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(200 - x);
            p[3] = static_cast<uint8_t>(100 + y);
        }
    return rgba;
}

Bytes solidPng(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    Bytes rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {r, g, b, 255});
    return makeRgbaPng(width, height, rgba);
}

// An uncompressed RGBA8888 .pvr of one colour.
Bytes solidPvr(int side, uint8_t r, uint8_t g, uint8_t b)
{
    // The third argument counts the levels after the first, so 0 means the file holds just the
    // pixels appended below.
    Bytes file = makePvrHeader(static_cast<uint32_t>(side), static_cast<uint32_t>(side), 0, 0x12);
    for (int i = 0; i < side * side; ++i)
        file.insert(file.end(), {r, g, b, 255});
    return file;
}

// The width is the row length of the buffer, which for a padded texture is the padded width. With
// width 32, pixel (3, 31) starts at byte 4 * (31 * 32 + 3) = 3980.
Bytes pixelOf(const Bytes& rgba, int width, int x, int y)
{
    const size_t at = 4 * (static_cast<size_t>(y) * width + x);
    return Bytes(rgba.begin() + static_cast<std::ptrdiff_t>(at), rgba.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

}  // namespace

TEST_F(TextureGLTest, PngIsPaddedToMultiplesOf32AndSamplesBackBottomUp)
{
    const Bytes picture = rgbaPattern(100, 60);
    resources.add("probe.png", makeRgbaPng(100, 60, picture));
    resources.use();

    EventLog log;
    // The entry is fetched before the load so that the listener is in place when the loaded event
    // is sent. The later acquireTexture must fill this same entry, not make another.
    TextureData* texture = getTextureEntry("probe.png");
    texture->addEventListener(TextureData::kLoadedEvent, FunctorWrapper(&log, &EventLog::onEvent));
    ASSERT_EQ(acquireTexture("probe.png"), texture);
    EXPECT_TRUE(texture->loaded);
    EXPECT_TRUE(texture->hasGLData());
    EXPECT_EQ(log.types, (std::vector<int32_t>{TextureData::kLoadedEvent}));
    EXPECT_EQ(texture->textureWidth, 128);
    EXPECT_EQ(texture->textureHeight, 64);
    EXPECT_EQ(texture->uploadWidth, 128);
    EXPECT_EQ(texture->uploadHeight, 64);
    EXPECT_EQ(texture->imageWidth, 100);
    EXPECT_EQ(texture->imageHeight, 60);
    // The padding counts too: 32768 bytes, against 24000 for the picture alone.
    EXPECT_EQ(texture->dataSize, 128 * 64 * 4);
    EXPECT_EQ(texture->scale, 1.0f);
    EXPECT_EQ(texture->container, -1);
    // Both rounded sizes are powers of two: repeat, unless clamping is asked for.
    EXPECT_EQ(texture->appliedWrap, TextureData::kWrapRepeat);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, texture->glIds.textureId, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, texture->glIds.textureId, GL_TEXTURE_MIN_FILTER), GL_LINEAR);

    const Bytes texels = readTexture(GL_TEXTURE_2D, texture->glIds.textureId, 128, 64);
    // PNG row i (0 = top) is texture row 63 - i; everything else is zero.
    int wrong = 0;
    // Mismatches are counted so that a wrong upload gives one failure, not thousands. At y = 63
    // the PNG row is 0, its top; at y = 4 it is 59, its last; y = 3 and below is padding.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const int row = 63 - y;
            const Bytes want = (x < 100 && row < 60) ? pixelOf(picture, 100, x, row) : Bytes{0, 0, 0, 0};
            wrong += pixelOf(texels, 128, x, y) != want;
        }
    EXPECT_EQ(wrong, 0);

    // A second load is a no-op: no second event.
    EXPECT_TRUE(texture->load());
    EXPECT_EQ(log.types.size(), 1u);
    // The log is a local of this test, so its listener comes off before the log goes out of scope.
    texture->removeListenersOfObject(&log);
    releaseTexture(texture);
}

// Width 80 rounds up to 96, three times 32, which is what makes a size that is not a power of two;
// the 4 x 4 picture becomes 32 x 32.
TEST_F(TextureGLTest, PngKindsAndClampingOfPaddedSizes)
{
    PngSpec grey;
    grey.width = 80;
    grey.height = 64;
    grey.colorType = PNG_COLOR_TYPE_GRAY;
    // One byte a pixel. With a single pixel that is not black, the read-back shows where the
    // top-left corner ended up.
    grey.rows.assign(80 * 64, 0);
    grey.rows[0] = 123;  // top-left pixel
    resources.add("grey.png", makePng(grey));
    PngSpec rgb;
    rgb.width = 4;
    rgb.height = 4;
    rgb.colorType = PNG_COLOR_TYPE_RGB;
    rgb.rows.assign(4 * 4 * 3, 9);
    resources.add("rgb.png", makePng(rgb));
    resources.use();

    TextureData* greyTexture = acquireTexture("grey.png");
    ASSERT_NE(greyTexture, nullptr);
    // 96 x 64 is not a power of two: always clamped.
    EXPECT_EQ(greyTexture->textureWidth, 96);
    EXPECT_EQ(greyTexture->textureHeight, 64);
    EXPECT_EQ(greyTexture->appliedWrap, TextureData::kWrapClamp);
    EXPECT_TRUE(greyTexture->clampRequested);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, greyTexture->glIds.textureId, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    const Bytes greyTexels = readTexture(GL_TEXTURE_2D, greyTexture->glIds.textureId, 96, 64);
    // Height 64 needs no padding, so the picture's top row is the last texture row, 63. The one
    // grey value is spread over red, green and blue.
    EXPECT_EQ(pixelOf(greyTexels, 96, 0, 63), (Bytes{123, 123, 123, 255}));
    greyTexture->setRepeat();  // asked for, but the size still clamps on the next load
    EXPECT_TRUE(greyTexture->reload());
    EXPECT_EQ(greyTexture->appliedWrap, TextureData::kWrapClamp);

    TextureData* rgbTexture = acquireTexture("rgb.png");
    ASSERT_NE(rgbTexture, nullptr);
    // The 4 x 4 picture fills columns 0 to 3 and rows 28 to 31, so (3, 31) is its top-right pixel.
    // GL returns full alpha for a texture that stores none.
    const Bytes rgbTexels = readTexture(GL_TEXTURE_2D, rgbTexture->glIds.textureId, 32, 32);
    EXPECT_EQ(pixelOf(rgbTexels, 32, 3, 31), (Bytes{9, 9, 9, 255}));  // no alpha channel
    EXPECT_EQ(rgbTexture->dataSize, 32 * 32 * 3);
    releaseTexture(greyTexture);
    releaseTexture(rgbTexture);
}

// The tests ask for plain names and the loader picks the variant. No plain leaf.png exists, yet
// the "@da" file is found although the wanted bits name only "@2x".
TEST_F(TextureGLTest, VariantBitsGiveScaleAndDiscreteAlpha)
{
    resources.add("icon.png", solidPng(8, 8, 1, 2, 3));
    resources.add("icon@2x.png", solidPng(16, 16, 1, 2, 3));
    resources.add("leaf@da.png", solidPng(8, 8, 1, 2, 3));
    resources.use();
    const int32_t savedBits = wantedResourceModifiers;
    wantedResourceModifiers = 1;  // "@2x"
    TextureData* icon = acquireTexture("icon.png");
    TextureData* leaf = acquireTexture("leaf.png");
    // The bits are a global, so they are restored before the first ASSERT: a failing one returns
    // at once and would leave them changed for later tests.
    wantedResourceModifiers = savedBits;
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(icon->filePath, "icon@2x.png");
    EXPECT_EQ(icon->scale, 2.0f);
    // The size is the file's own in pixels, not divided by the scale of 2.
    EXPECT_EQ(icon->imageWidth, 16);
    EXPECT_TRUE(leaf->glIds.discreteAlpha);
    EXPECT_FALSE(icon->glIds.discreteAlpha);
    releaseTexture(icon);
    releaseTexture(leaf);
}

// Without GPU support the blocks have to be decoded before upload, so GL holds plain pixels that
// can be read back level by level and compared byte for byte.
TEST_F(TextureGLTest, Dxt5WithoutS3tcUploadsSquishDecodedLevels)
{
    GpuFormats formats(noCompressedFormats());
    // 12 x 8 with its levels 6 x 4, 3 x 2 and 1 x 1; the blocks come from
    // squish itself.
    DdsSpec spec;
    spec.width = 12;
    spec.height = 8;
    spec.mipCount = 4;
    spec.fourCC = fourCC("DXT5");
    Bytes file = makeDdsHeader(spec);
    std::vector<Bytes> blocks;
    const int sizes[4][2] = {{12, 8}, {6, 4}, {3, 2}, {1, 1}};
    for (const auto& size : sizes) {
        const Bytes rgba = rgbaPattern(size[0], size[1]);
        // DXT5 takes 16 bytes for each 4 x 4 block, with partial blocks rounded up: 12 x 8 is 3 x
        // 2 blocks or 96 bytes, 6 x 4 is 32, and 3 x 2 and 1 x 1 take 16 each.
        Bytes level(static_cast<size_t>(squish::GetStorageRequirements(size[0], size[1], squish::kDxt5)));
        squish::CompressImage(rgba.data(), size[0], size[1], level.data(), squish::kDxt5);
        append(file, level);
        blocks.push_back(level);
    }
    resources.add("rock.dxt5.dds", file);
    resources.use();

    TextureData* texture = acquireTexture("rock");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->container, 0);
    EXPECT_FALSE(texture->hardwareDecoded);
    EXPECT_EQ(texture->textureWidth, 12);
    EXPECT_EQ(texture->textureHeight, 8);
    // Stays 0 although four levels are uploaded, and the minifying filter below likewise uses no
    // mipmaps.
    EXPECT_EQ(texture->mipLevelCount, 0);
    EXPECT_EQ(texture->appliedWrap, TextureData::kWrapClamp);  // 12 is not a power of two
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, texture->glIds.textureId, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        const int w = sizes[level][0];
        const int h = sizes[level][1];
        Bytes expected(static_cast<size_t>(w) * h * 4);
        // DXT5 is lossy, so the expected pixels come from decoding the same blocks, not from
        // rgbaPattern. Rows are compared in file order, without the flip that PNG pictures get.
        squish::DecompressImage(expected.data(), w, h, blocks[static_cast<size_t>(level)].data(), squish::kDxt5);
        EXPECT_EQ(readTexture(GL_TEXTURE_2D, texture->glIds.textureId, w, h, level), expected);
    }
    releaseTexture(texture);
}

// The file name says dxt5 but the header says DXT1, and the upload has to follow the header: its
// sizes below are those of 8-byte blocks.
TEST_F(TextureGLTest, DxtWithS3tcGoesUpCompressed)
{
    GpuFormats formats(TextureFormatSupport{true, false, false, false, false});
    CompressedUploadRecorder recorder;
    DdsSpec spec;
    spec.width = 8;
    spec.height = 8;
    spec.mipCount = 2;
    spec.fourCC = fourCC("DXT1");
    Bytes file = makeDdsHeader(spec);
    // Four blocks for 8 x 8 make 32 bytes, and one block for the 4 x 4 level makes 8. The filler
    // value does not matter, as nothing decodes it here.
    file.resize(file.size() + 32 + 8, 0x3C);
    resources.add("wall.dxt5.dds", file);
    resources.use();
    TextureData* texture = acquireTexture("wall");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->hardwareDecoded);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].format, 0x83F0u);
    EXPECT_EQ(recorder.calls[0].size, 32);
    EXPECT_EQ(recorder.calls[1].level, 1);
    EXPECT_EQ(recorder.calls[1].width, 4);
    EXPECT_EQ(recorder.calls[1].size, 8);
    releaseTexture(texture);
}

// All blocks of a level carry the same two colours, so PVRTC's blending between neighbouring
// blocks changes nothing and each pixel depends on its modulation alone.
TEST_F(TextureGLTest, PvrtcWithoutGpuSupportIsDecodedToTheHandMadeColours)
{
    GpuFormats formats(noCompressedFormats());
    // 8 x 8 PVRTC 4bpp of four equal blocks: colour A opaque red, B opaque
    // blue, every row's modulation 0, 1, 2, 3; then levels 4x4, 2x2 and 1x1
    // (each stored as a full 8 x 8 grid) of plain red.
    Bytes file = makePvrHeader(8, 8, 3, 0x19 | 0x100 | 0x200);
    for (int i = 0; i < 4; ++i) {
        // Each byte is one row of four pixels, lowest bits first: 0xE4 is 11 10 01 00 in binary,
        // giving 0, 1, 2, 3 from left to right.
        put32(file, 0xE4E4E4E4);
        put32(file, 0x801FFC00);
    }
    for (int level = 0; level < 3; ++level)
        for (int i = 0; i < 4; ++i) {
            // Modulation 0 everywhere selects colour A, which is red.
            put32(file, 0);
            put32(file, 0x801FFC00);
        }
    resources.add("stone.pvr", file);
    resources.use();

    TextureData* texture = acquireTexture("stone.pvr");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->container, 3);
    EXPECT_EQ(texture->textureWidth, 8);
    EXPECT_EQ(texture->imageWidth, 0);  // not set by .pvr files
    EXPECT_EQ(texture->mipLevelCount, 3);
    EXPECT_EQ(texture->dataSize, 0);
    const Bytes texels = readTexture(GL_TEXTURE_2D, texture->glIds.textureId, 8, 8);
    // 255 x 5/8 = 159.375 and 255 x 3/8 = 95.625.
    const Bytes byColumn[4] = {{255, 0, 0, 255}, {159, 0, 96, 255}, {96, 0, 159, 255}, {0, 0, 255, 255}};
    // Modulation 1 mixes 5/8 red with 3/8 blue, rounded to 159 and 96; modulation 2 is the
    // reverse. Row 5 crosses two blocks, so the pattern has to start again at column 4.
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(pixelOf(texels, 8, x, 5), byColumn[x % 4]) << x;
    // Level 3 is the 1 x 1 one, which shows that the loader stepped over the full 32 bytes stored
    // for each small level.
    EXPECT_EQ(readTexture(GL_TEXTURE_2D, texture->glIds.textureId, 1, 1, 3), (Bytes{255, 0, 0, 255}));

    // Levels in the file: always linear-mipmap-nearest, whatever is asked.
    const GLuint id = texture->glIds.textureId;
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    texture->setFilter(TextureData::kFilterNearest);
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, id, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
    // Magnification stays linear too, despite the request for nearest.
    EXPECT_EQ(textureParameter(GL_TEXTURE_2D, id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    releaseTexture(texture);
}

TEST_F(TextureGLTest, PvrtcWithGpuSupportGoesUpAsStored)
{
    GpuFormats formats(TextureFormatSupport{false, false, false, true, false});
    CompressedUploadRecorder recorder;
    Bytes file = makePvrHeader(16, 8, 0, 0x18 | 0x8000);
    // 16 x 8 pixels at 2 bits each are 32 bytes. They must arrive unchanged, as the GPU does the
    // decoding.
    const Bytes blocks(32, 0x5A);
    append(file, blocks);
    resources.add("moss.pvr", file);
    resources.use();
    TextureData* texture = acquireTexture("moss.pvr");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->hardwareDecoded);
    EXPECT_EQ(texture->mipLevelCount, 0);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].format, 0x8C03u);  // RGBA 2bpp
    EXPECT_EQ(recorder.calls[0].data, blocks);
    releaseTexture(texture);
}

// Only two of the six faces have files and there is no plain sky.pvr, so asking for that name has
// to find the "@ctu" file and make a cube map of it.
TEST_F(TextureGLTest, CubeFacesMissingTheirFileTakeTheUpFace)
{
    GpuFormats formats(noCompressedFormats());
    resources.add("sky@ctu.pvr", solidPvr(4, 255, 0, 0));
    resources.add("sky@ctd.pvr", solidPvr(4, 0, 255, 0));
    resources.use();

    TextureData* sky = acquireTexture("sky.pvr");
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->isCubeMap);
    EXPECT_TRUE(sky->glIds.isCubeMap);
    EXPECT_EQ(sky->scale, 1.0f);
    EXPECT_EQ(sky->mipLevelCount, 0);
    // "@ctu" is negative y, "@ctd" positive y; the other four show "@ctu".
    const struct {
        GLenum target;
        Bytes colour;
    } faces[] = {
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, {255, 0, 0, 255}}, {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, {0, 255, 0, 255}},
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, {255, 0, 0, 255}}, {GL_TEXTURE_CUBE_MAP_POSITIVE_X, {255, 0, 0, 255}},
        {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, {255, 0, 0, 255}}, {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, {255, 0, 0, 255}},
    };
    // Each face is one solid colour, so a single pixel is enough to tell which file it came from.
    for (const auto& face : faces)
        EXPECT_EQ(pixelOf(readTexture(face.target, sky->glIds.textureId, 4, 4), 4, 1, 1), face.colour) << face.target;
    EXPECT_EQ(textureParameter(GL_TEXTURE_CUBE_MAP, sky->glIds.textureId, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);

    // On a cube map the request for nearest is not taken up: both the stored mode and the GL
    // parameter stay linear.
    sky->setFilter(TextureData::kFilterNearest);
    EXPECT_EQ(sky->filterMode, TextureData::kFilterLinear);
    EXPECT_EQ(textureParameter(GL_TEXTURE_CUBE_MAP, sky->glIds.textureId, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    releaseTexture(sky);
}

TEST_F(TextureGLTest, EtcKtxTakesItsAlphaCompanionExceptAsACubeFace)
{
    GpuFormats formats(TextureFormatSupport{false, false, false, false, true});
    CompressedUploadRecorder recorder;
    KtxSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.mipLevels = 2;
    Bytes main = makeKtxHeader(spec);
    // ETC1 packs 4 x 4 pixels into 8 bytes, so 8 x 4 takes 16 and the 4 x 2 level still takes a
    // whole block of 8. Every level has its own fill byte, so a recorded call can be traced to its
    // file and level.
    append(main, ktxLevel(Bytes(16, 0x11)));
    append(main, ktxLevel(Bytes(8, 0x12)));
    // The companion's own sizes are not read: the main texture's are used.
    KtxSpec alphaSpec = spec;
    alphaSpec.width = 1;
    alphaSpec.height = 1;
    Bytes alpha = makeKtxHeader(alphaSpec);
    append(alpha, ktxLevel(Bytes(16, 0x21)));
    append(alpha, ktxLevel(Bytes(8, 0x22)));
    resources.add("tree.etc.ktx", main);
    resources.add("tree.alpha.etc.ktx", alpha);
    resources.add("box@ctu.etc.ktx", main);
    resources.add("box@ctu.alpha.etc.ktx", alpha);
    resources.use();

    TextureData* tree = acquireTexture("tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->container, 4);
    EXPECT_NE(tree->glIds.textureId, 0u);
    EXPECT_NE(tree->glIds.alphaTextureId, 0u);
    EXPECT_EQ(tree->dataSize, 16 + 8 + 16 + 8);
    // Two levels of the main texture come first, then two of the companion. Calls 2 and 3 are 8 x
    // 4 and 4 x 2, not the 1 x 1 of the companion's header.
    ASSERT_EQ(recorder.calls.size(), 4u);
    EXPECT_EQ(recorder.calls[0].format, 0x8D64u);
    EXPECT_EQ(recorder.calls[1].width, 4);
    EXPECT_EQ(recorder.calls[1].height, 2);
    EXPECT_EQ(recorder.calls[2].data, Bytes(16, 0x21));
    EXPECT_EQ(recorder.calls[2].width, 8);
    EXPECT_EQ(recorder.calls[3].height, 2);

    // The list still holds the four uploads of the tree, which would spoil the count for the box.
    recorder.calls.clear();
    TextureData* box = acquireTexture("box");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isCubeMap);
    EXPECT_EQ(box->glIds.alphaTextureId, 0u);
    EXPECT_EQ(recorder.calls.size(), 12u);  // six faces of two levels, no companion
    // The companion's first level is the one filled with 0x21, so its bytes turning up here would
    // mean that it was uploaded for a face.
    for (const auto& call : recorder.calls)
        EXPECT_NE(call.data, Bytes(16, 0x21));
    releaseTexture(tree);
    releaseTexture(box);
}

TEST_F(TextureGLTest, KtxLevelsAndAstcBlocks)
{
    GpuFormats formats(TextureFormatSupport{false, true, true, false, false});
    CompressedUploadRecorder recorder;
    // 256 x 128 with 9 levels: 256 x 128 down to 1 x 1.
    KtxSpec spec;
    spec.glInternalFormat = 0x8C92;  // ATC RGB
    spec.width = 256;
    spec.height = 128;
    spec.mipLevels = 9;
    // Key and value data lies between the header and the first level, so the loader has to skip it
    // to find the right bytes.
    spec.keyValues = ktxKeyValue("KTXorientation", "S=r,T=u");
    Bytes atc = makeKtxHeader(spec);
    // Every level is 8 bytes, far less than 256 x 128 would really need. The size stored with each
    // level is what gets uploaded, and nine of them make the dataSize of 72.
    for (int i = 0; i < 9; ++i)
        append(atc, ktxLevel(Bytes(8, static_cast<uint8_t>(i))));
    resources.add("ground.atc.ktx", atc);
    // A level count of 0 must still load the one level present. The other fields of the spec, key
    // values included, are kept.
    spec.mipLevels = 0;
    Bytes single = makeKtxHeader(spec);
    append(single, ktxLevel(Bytes(8, 1)));
    resources.add("single.atc.ktx", single);
    Bytes astc = makeAstcHeader(6, 6, 1, 100, 100, 1);
    // 100 pixels in blocks of 6 need 17 blocks a side, the last one partly filled, and 17 * 17 *
    // 16 = 4624.
    astc.resize(astc.size() + 4624, 0x77);
    resources.add("banner.astc", astc);
    Bytes odd = makeAstcHeader(7, 7, 1, 14, 14, 1);
    // 14 x 14 in 7 x 7 blocks is 2 x 2 blocks or 64 bytes, so the length is right and only the
    // block shape can be the reason for refusal.
    odd.resize(odd.size() + 64, 0);
    resources.add("odd.astc", odd);
    resources.use();

    TextureData* ground = acquireTexture("ground");
    ASSERT_NE(ground, nullptr);
    ASSERT_EQ(recorder.calls.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(recorder.calls[static_cast<size_t>(i)].level, i);
        EXPECT_EQ(recorder.calls[static_cast<size_t>(i)].width, std::max(1, 256 >> i));
        // At level 8 the shift gives 128 >> 8 = 0, so the smaller side is held at 1.
        EXPECT_EQ(recorder.calls[static_cast<size_t>(i)].height, std::max(1, 128 >> i));
        EXPECT_EQ(recorder.calls[static_cast<size_t>(i)].format, 0x8C92u);
    }
    EXPECT_EQ(ground->dataSize, 72);
    EXPECT_EQ(ground->appliedWrap, TextureData::kWrapRepeat);

    recorder.calls.clear();
    ASSERT_NE(loadTexture("single"), nullptr);
    EXPECT_EQ(recorder.calls.size(), 1u);

    recorder.calls.clear();
    TextureData* banner = acquireTexture("banner");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->dataSize, 17 * 17 * 16);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].format, 0x93B4u);
    EXPECT_EQ(recorder.calls[0].size, 4624);
    EXPECT_EQ(banner->appliedWrap, TextureData::kWrapClamp);  // 100 x 100

    EXPECT_EQ(acquireTexture("odd"), nullptr);  // 7 x 7 blocks have no GL format
    // A refused load must not leave an entry behind in the cache.
    EXPECT_EQ(findTexture("odd"), nullptr);
    releaseTexture(ground);
    releaseTexture(banner);
}

// DXT and PVRTC files are decoded when the GPU lacks them; an ETC1 file is refused instead, before
// any upload is tried.
TEST_F(TextureGLTest, ContainersTheGpuLacksAreNotLoadedCompressed)
{
    // ATC, ASTC and ETC1 files are only ever uploaded as stored.
    GpuFormats formats(noCompressedFormats());
    CompressedUploadRecorder recorder;
    KtxSpec spec;
    Bytes etc = makeKtxHeader(spec);
    append(etc, ktxLevel(Bytes(8, 1)));
    resources.add("bark.etc.ktx", etc);
    resources.use();
    EXPECT_EQ(acquireTexture("bark"), nullptr);
    EXPECT_TRUE(recorder.calls.empty());
}

// Every format is switched on, so a refusal here comes from the file itself and not from missing
// GPU support.
TEST_F(TextureGLTest, DamagedFilesAreRefusedWithoutAnEntry)
{
    GpuFormats formats(TextureFormatSupport{true, true, true, true, true});
    CompressedUploadRecorder recorder;
    const Bytes png = solidPng(8, 8, 5, 5, 5);
    DdsSpec dds;
    dds.width = 64;
    dds.height = 64;
    dds.fourCC = fourCC("DXT5");
    Bytes ddsFile = makeDdsHeader(dds);
    // 64 x 64 in DXT5 needs 16 * 16 blocks of 16 bytes, 4096 in all; only 100 follow the header.
    ddsFile.resize(ddsFile.size() + 100);
    KtxSpec ktx;
    ktx.mipLevels = 3;
    Bytes ktxFile = makeKtxHeader(ktx);
    // The header promises three levels but only one follows.
    append(ktxFile, ktxLevel(Bytes(8, 1)));
    Bytes astcFile = makeAstcHeader(4, 4, 1, 64, 64, 1);
    // Blocks of 4 x 4 also need 4096 bytes here, and again there are 100.
    astcFile.resize(astcFile.size() + 100);
    Bytes pvrFile = makePvrHeader(64, 64, 0, 0x19);
    pvrFile.resize(pvrFile.size() + 100);
    // The first half keeps a valid PNG start, so the decoder fails partway through; notapng.png
    // below fails at its first bytes.
    resources.add("cut.png", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)));
    resources.add("d.dxt5.dds", ddsFile);
    resources.add("k.atc.ktx", ktxFile);
    resources.add("a.astc", astcFile);
    resources.add("short.pvr", pvrFile);
    resources.add("notapng.png", Bytes{'h', 'e', 'l', 'l', 'o'});
    resources.use();
    for (const char* name : {"cut.png", "d", "k", "a", "short.pvr", "notapng.png"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(acquireTexture(name), nullptr);
        EXPECT_EQ(findTexture(name), nullptr);
    }
    // No upload was made even for the level that was complete, so the sizes have to be checked
    // before the first GL call.
    EXPECT_TRUE(recorder.calls.empty());
}
