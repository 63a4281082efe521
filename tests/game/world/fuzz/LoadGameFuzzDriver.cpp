// Runs the saved-game loader's fuzz target without a fuzzing engine: over
// hand-built files of every version, then over deterministic mutations of
// them aimed at the header fields and the records. Files given on the
// command line are run as they are (to replay a finding); "--write-seeds DIR"
// writes the seeds out as a corpus for a fuzzing engine.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/world/SavedGameFixtures.h"
#include "tests/support/FuzzDriver.h"
#include "tests/support/FuzzRandom.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace savedgamefixture;

namespace {

WorldSpec smallWorld(uint8_t version)
{
    WorldSpec world;
    world.version = version;
    world.sizeX = world.sizeY = world.sizeZ = 8;
    return world;
}

// A little of everything the loader treats apart: a building block with
// add-ons, a door column in one structure, two linked zip lines, a falling
// block, a natural block, an unknown type and an empty cell.
std::vector<BlockSpec> fortress()
{
    std::vector<BlockSpec> blocks;
    auto add = [&](uint8_t type, uint8_t x, uint8_t y, uint8_t z) -> BlockSpec& {
        BlockSpec b;
        b.type = type;
        b.x = x;
        b.y = y;
        b.z = z;
        blocks.push_back(b);
        return blocks.back();
    };
    BlockSpec& wall = add(24, 1, 3, 1);
    wall.flags = 0x3F;
    for (uint8_t& addOn : wall.addOns)
        addOn = 1;
    for (uint8_t y = 3; y <= 5; ++y) {
        BlockSpec& door = add(y == 5 ? 87 : 86, 2, y, 2);
        door.structureKind = 3;
        door.structureId = 500;
    }
    BlockSpec& line1 = add(96, 3, 3, 3);
    line1.values[0] = 1;
    line1.values[1] = 2;
    BlockSpec& line2 = add(96, 5, 3, 3);
    line2.values[0] = 2;
    line2.values[3] = 1;
    add(24, 6, 6, 6).flags = 0x40;
    add(14, 6, 3, 1);
    add(105, 7, 3, 7);
    return blocks;
}

std::vector<Bytes> makeSeeds()
{
    std::vector<Bytes> seeds;
    const std::vector<BlockSpec> blocks = fortress();
    for (uint8_t version = 1; version <= 6; ++version) {
        const WorldSpec world = smallWorld(version);
        const int32_t count = static_cast<int32_t>(blocks.size()) + (version >= 4 ? 1 : 0);
        Bytes file = version < 4 ? packedHeader(world, count) : header(world, count);
        for (const BlockSpec& b : blocks) {
            Bytes record = version < 4 ? packedRecord(b) : blockRecord(b);
            if (version == 4)
                record.resize(32);
            append(file, record);
        }
        if (version >= 4)
            append(file, emptyCellRecord(4, 1, 4));
        seeds.push_back(file);
    }
    return seeds;
}

using Random = FuzzRandom;

const uint8_t kInteresting[] = {0x00, 0x01, 0x03, 0x04, 0x06, 0x07, 0x08, 0x0F, 0x10,
                                0x56, 0x57, 0x60, 0x7F, 0x80, 0xFE, 0xFF};
// File offsets of the header's int32 fields the loader reads.
const size_t kFieldOffsets[] = {1, 5, 53, 105, 121, 125, 429, 433, 437, 441, 449, 453, 457, 481};

void mutate(Bytes& bytes, Random& random)
{
    const size_t steps = 1 + random.below(4);
    for (size_t step = 0; step < steps; ++step) {
        const size_t at = bytes.empty() ? 0 : random.below(bytes.size());
        switch (random.below(7)) {
        case 0:
            if (!bytes.empty())
                bytes[at] ^= static_cast<uint8_t>(1u << random.below(8));
            break;
        case 1:
            if (!bytes.empty())
                bytes[at] = kInteresting[random.below(sizeof kInteresting)];
            break;
        case 2: // cut the file short
            bytes.resize(at);
            break;
        case 3: // a header field to an extreme
            if (bytes.size() >= 521) {
                const size_t p = kFieldOffsets[random.below(sizeof kFieldOffsets / sizeof kFieldOffsets[0])];
                const int32_t values[] = {0, 1, -1, 2, 7, 8, 12, 13, 255, 256, 257, 0x7FFFFFFF, INT32_MIN};
                put32(bytes, p, values[random.below(sizeof values / sizeof values[0])]);
            }
            break;
        case 4: // a record byte: type, cell, flags or structure, in the first records
            if (bytes.size() > 521 + 40) {
                const size_t p = 521 + random.below(bytes.size() - 521);
                bytes[p] = static_cast<uint8_t>(random.next());
            }
            break;
        case 5: // the version byte
            if (!bytes.empty())
                bytes[0] = static_cast<uint8_t>(random.below(9));
            break;
        default: // repeat a slice at the end
            if (bytes.size() > 2) {
                const size_t length = 1 + random.below(std::min<size_t>(bytes.size() - at, 120));
                Bytes slice(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
                bytes.insert(bytes.end(), slice.begin(), slice.end());
            }
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<Bytes> seeds = makeSeeds();
    const FuzzArguments arguments = parseFuzzArguments(argc, argv, 2000);
    if (!arguments.seedDirectory.empty())
        return writeFuzzSeeds(arguments.seedDirectory, seeds) ? 0 : 1;
    if (!arguments.files.empty())
        return replayFuzzFiles(arguments.files, LLVMFuzzerTestOneInput);
    const long iterations = arguments.iterations;
    for (const Bytes& s : seeds)
        if (LLVMFuzzerTestOneInput(s.data(), s.size()) != 0) {
            std::fprintf(stderr, "a seed was refused without a reason\n");
            return 1;
        }
    Random random(0x5A7Eu);
    for (long i = 0; i < iterations; ++i) {
        Bytes input = seeds[random.below(seeds.size())];
        mutate(input, random);
        if (LLVMFuzzerTestOneInput(input.data(), input.size()) != 0) {
            std::fprintf(stderr, "mutation %ld was refused without a reason\n", i);
            return 1;
        }
    }
    std::printf("saved-game loader fuzz: %zu seeds and %ld mutations ran\n", seeds.size(), iterations);
    return 0;
}
