// Every texture file reader over one input: each checks its own header, so
// a mutated file of one kind reaches that reader's deeper paths. Whatever a
// reader accepts is then decoded in full, as the loaders would.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velmar/io/images/AstcFile.h"
#include "velmar/io/images/DdsFile.h"
#include "velmar/io/images/KtxFile.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/io/images/PvrFile.h"
#include "velmar/io/images/PvrtcDecoder.h"

namespace {

// Keeps a decode from spending seconds on one large but valid input.
constexpr size_t kMaxDecodedPixels = 1u << 22;

volatile uint32_t sink = 0;

void touch(const uint8_t* bytes, size_t count)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < count; i += 61)
        sum += bytes[i];
    if (count != 0)
        sum += bytes[count - 1];
    sink = sink + sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;

    PngImage png;
    if (decodePng(data, size, png, &error) &&
        static_cast<size_t>(png.width) * static_cast<size_t>(png.height) <= kMaxDecodedPixels) {
        const PaddedTexture texture = padForTexture(png);
        touch(texture.pixels.data(), texture.pixels.size());
    }

    DdsFile dds;
    if (dds.parse(data, size, &error)) {
        std::vector<uint8_t> pixels;
        for (size_t i = 0; i < dds.levels.size(); ++i) {
            if (static_cast<size_t>(dds.levels[i].width) * dds.levels[i].height > kMaxDecodedPixels)
                continue;
            touch(dds.levelData(i), dds.levels[i].size);
            dds.levelPixels(i, pixels);
            touch(pixels.data(), pixels.size());
        }
    }

    PvrFile pvr;
    if (pvr.parse(data, size, &error)) {
        std::vector<uint8_t> rgba;
        for (size_t i = 0; i < pvr.levels.size(); ++i) {
            const PvrFile::Level& level = pvr.levels[i];
            touch(pvr.levelData(i), level.size);
            if (!pvr.isPvrtc() || static_cast<size_t>(level.width) * level.height > kMaxDecodedPixels)
                continue;
            rgba.assign(static_cast<size_t>(level.width) * level.height * 4, 0);
            decodePvrtc(pvr.levelData(i), level.size, level.width, level.height,
                        pvr.pixels == PvrFile::Pixels::pvrtc2, rgba.data());
            touch(rgba.data(), rgba.size());
        }
    }

    KtxFile ktx;
    if (ktx.parse(data, size, &error))
        for (size_t i = 0; i < ktx.levels.size(); ++i)
            touch(ktx.levelData(i), ktx.levels[i].size);

    AstcFile astc;
    if (astc.parse(data, size, &error))
        touch(astc.blocks, astc.dataSize);
    return 0;
}
