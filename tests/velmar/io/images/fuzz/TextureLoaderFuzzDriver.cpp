// Runs the texture reader fuzz target without a fuzzing engine: over seeds
// of every container, then over deterministic mutations of them. Files
// given on the command line are run as they are (to replay a finding);
// "--write-seeds DIR" writes the seeds out as a corpus for a fuzzing engine.

#include <squish.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/velmar/io/images/TextureFileBuilders.h"
#include "tests/support/FuzzDriver.h"
#include "tests/support/FuzzRandom.h"

// Declared by hand because the target has no header; the C linkage and the signature must match
// its definition or the link fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace texturetest;

namespace {

// A linear congruential generator that wraps modulo 2^32, so the same seed gives the same bytes on
// each run. The output comes from bits 16 to 23 because the lowest bits of such a generator repeat
// after very few steps.
Bytes pattern(size_t count, uint32_t seed)
{
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

// Each seed carries as much image data as its header asks for, so that it gets past the length
// checks and mutations start from deep inside a reader. When a size or level count changes, the
// byte count beside it must follow.
std::vector<Bytes> makeSeeds()
{
    std::vector<Bytes> seeds;

    PngSpec rgba;
    rgba.width = 5;
    rgba.height = 3;
    rgba.rows = pattern(5 * 3 * 4, 1);
    seeds.push_back(makePng(rgba));
    PngSpec palette;
    palette.width = 4;
    palette.height = 4;
    palette.colorType = PNG_COLOR_TYPE_PALETTE;
    palette.interlaced = true;
    palette.palette = {{1, 2, 3}, {200, 100, 50}};
    palette.paletteAlpha = {0, 255};
    palette.rows = {0, 1, 0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0, 0};
    seeds.push_back(makePng(palette));
    PngSpec grey16;
    grey16.width = 3;
    grey16.height = 2;
    grey16.colorType = PNG_COLOR_TYPE_GRAY_ALPHA;
    grey16.bitDepth = 16;
    grey16.rows = pattern(3 * 2 * 4, 2);
    seeds.push_back(makePng(grey16));

    DdsSpec dxt5;
    dxt5.width = 8;
    dxt5.height = 8;
    dxt5.mipCount = 4;
    dxt5.fourCC = fourCC("DXT5");
    Bytes dds = makeDdsHeader(dxt5);
    // Four blocks for 8 x 8, then one block of 16 bytes for each of 4 x 4, 2 x 2 and 1 x 1.
    append(dds, pattern(64 + 16 + 16 + 16, 3));
    seeds.push_back(dds);
    DdsSpec bc1;
    bc1.width = 6;
    bc1.height = 5;
    bc1.dx10 = true;
    bc1.dxgiFormat = 71;
    Bytes dx10 = makeDdsHeader(bc1);
    // 6 x 5 rounds up to 2 x 2 blocks of 8 bytes.
    append(dx10, pattern(32, 4));
    seeds.push_back(dx10);
    DdsSpec bgra;
    bgra.width = 3;
    bgra.height = 2;
    bgra.pixelFlags = 0x41;
    bgra.bitCount = 32;
    bgra.masks[0] = 0xFF0000; bgra.masks[1] = 0xFF00; bgra.masks[2] = 0xFF; bgra.masks[3] = 0xFF000000;
    Bytes legacy = makeDdsHeader(bgra);
    append(legacy, pattern(24, 5));
    seeds.push_back(legacy);

    Bytes pvr4 = makePvrHeader(16, 8, 1, 0x19 | 0x100 | 0x200 | 0x8000);
    // 16 x 8 at 4 bits a pixel takes 64 bytes; the 8 x 4 level below is stored as 8 x 8 and takes
    // 32.
    append(pvr4, pattern(64 + 32, 6));
    seeds.push_back(pvr4);
    Bytes pvr2 = makePvrHeader(16, 16, 0, 0x18 | 0x200, false);
    append(pvr2, pattern(64, 7));
    seeds.push_back(pvr2);
    Bytes pvr565 = makePvrHeader(3, 3, 1, 0x13 | 0x100);
    append(pvr565, pattern(18 + 2, 8));
    seeds.push_back(pvr565);

    KtxSpec etc;
    etc.width = 8;
    etc.height = 8;
    etc.mipLevels = 4;
    etc.keyValues = ktxKeyValue("KTXorientation", "S=r,T=u");
    Bytes ktx = makeKtxHeader(etc);
    for (size_t size : {32u, 8u, 8u, 8u})
        append(ktx, ktxLevel(pattern(size, 9)));
    seeds.push_back(ktx);
    KtxSpec cube;
    cube.faces = 6;
    Bytes ktxCube = makeKtxHeader(cube);
    // The size word is for one face, and six faces of 8 bytes make the 48 that follow.
    put32(ktxCube, 8);
    append(ktxCube, pattern(48, 10));
    seeds.push_back(ktxCube);

    Bytes astc = makeAstcHeader(6, 6, 1, 13, 7, 1);
    // 13 x 7 pixels in 6 x 6 blocks round up to 3 x 2 blocks.
    append(astc, pattern(3 * 2 * 16, 11));
    seeds.push_back(astc);
    return seeds;
}

using Random = FuzzRandom;

const uint8_t kInteresting[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x07, 0x08, 0x0F, 0x10, 0x1F, 0x20,
                                0x34, 0x40, 0x7F, 0x80, 0xC0, 0xFE, 0xFF};

// Applies one to five random edits in place. A cut can leave the input empty, so the edits that
// need existing bytes check for that, and the position is drawn anew each step because the length
// changes.
void mutate(Bytes& bytes, Random& random)
{
    const size_t steps = 1 + random.below(5);
    for (size_t step = 0; step < steps; ++step) {
        const size_t at = bytes.empty() ? 0 : random.below(bytes.size());
        switch (random.below(7)) {
        case 0:
            if (!bytes.empty())
                bytes[at] ^= static_cast<uint8_t>(1u << random.below(8));
            break;
        case 1:
            if (!bytes.empty())
                bytes[at] = static_cast<uint8_t>(random.next());
            break;
        case 2:
            if (!bytes.empty())
                bytes[at] = kInteresting[random.below(sizeof kInteresting)];
            break;
        case 3:  // cut the file short
            bytes.resize(at);
            break;
        case 4:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), kInteresting[random.below(sizeof kInteresting)]);
            break;
        case 5:  // a 32-bit header field to an extreme, mostly inside the first 160 bytes
            if (bytes.size() >= 4) {
                // Leaves room for all four bytes: with 4 bytes the only start is 0, and from 163
                // bytes on the start stays below 160.
                const size_t span = bytes.size() - 3 < 160 ? bytes.size() - 3 : 160;
                const size_t p = random.below(span);
                const uint32_t values[] = {0, 1, 2, 3, 6, 13, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFF, 16384, 65536};
                const uint32_t v = values[random.below(sizeof values / sizeof values[0])];
                for (int i = 0; i < 4; ++i)
                    bytes[p + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
            }
            break;
        default:  // repeat a slice
            if (bytes.size() > 2) {
                const size_t length = 1 + random.below(bytes.size() - at);
                // The slice is copied out first, because inserting a vector's own range into
                // itself is not allowed and growth would invalidate the iterators.
                Bytes slice(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
                bytes.insert(bytes.end(), slice.begin(), slice.end());
            }
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = makeSeeds();
    const FuzzArguments arguments = parseFuzzArguments(argc, argv, 20000);
    // Writing seeds comes first and ends the run, so files named on the same command line are then
    // not replayed.
    if (!arguments.seedDirectory.empty())
        return writeFuzzSeeds(arguments.seedDirectory, seeds) ? 0 : 1;
    if (!arguments.files.empty())
        return replayFuzzFiles(arguments.files, LLVMFuzzerTestOneInput);
    const long iterations = arguments.iterations;
    for (const Bytes& s : seeds) {
        if (s.empty()) {
            std::fprintf(stderr, "a seed could not be made\n");
            return 1;
        }
        LLVMFuzzerTestOneInput(s.data(), s.size());
    }
    // The fixed seed makes a failing iteration repeatable. Adding or removing a seed file changes
    // the draws and so the inputs that follow.
    Random random(0x7E47u);
    for (long i = 0; i < iterations; ++i) {
        // A fresh copy each time, so mutations do not pile up over iterations and the seeds stay
        // intact.
        Bytes input = seeds[random.below(seeds.size())];
        mutate(input, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("texture reader fuzz: %zu seeds and %ld mutations ran\n", seeds.size(), iterations);
    return 0;
}
