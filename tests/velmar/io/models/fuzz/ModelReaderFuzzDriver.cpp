// Runs the model reader fuzz target without a fuzzing engine: over the seed
// corpus the model tool writes, then over deterministic mutations of it.
// usage: model_reader_fuzz <seed directory> [mutations] | --replay <file>...

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/FuzzRandom.h"
#include "velmar/io/Files.h"

// This is the entry point a fuzzing engine would call, so the target needs no change to run here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened yields no bytes rather than an error, so a replay then runs the
// target on empty input.
Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Random = FuzzRandom;

// Values that sit on the format's limits: counts, sizes and frame indices.
const int32_t interesting[] = {0, 1, 2, 3, -1, 255, 256, 65535, 65536, 131072, 131073, 0x7fffffff, -0x7fffffff - 1};

// Applies one to four random edits in place. There must be at least one seed, which main checks
// before the first call. Edits that need existing bytes do nothing on an empty input.
void mutate(Bytes& bytes, const std::vector<Bytes>& seeds, Random& random)
{
    size_t steps = 1 + random.below(4);
    for (size_t step = 0; step < steps; ++step) {
        switch (random.below(7)) {
        case 0:
            if (!bytes.empty())
                bytes[random.below(bytes.size())] ^= static_cast<uint8_t>(1u << random.below(8));
            break;
        case 1:
            if (!bytes.empty())
                bytes[random.below(bytes.size())] = static_cast<uint8_t>(random.next());
            break;
        case 2:
            // Fields are 4-byte aligned in much of the format, but not everywhere.
            if (bytes.size() >= 4) {
                int32_t value = interesting[random.below(sizeof interesting / sizeof interesting[0])];
                // The last possible start is size - 4, so all four bytes fit.
                size_t at = random.below(bytes.size() - 3);
                // Least significant byte first: 65536 becomes 00 00 01 00.
                for (int i = 0; i < 4; ++i)
                    bytes[at + size_t(i)] = static_cast<uint8_t>(uint32_t(value) >> (8 * i));
            }
            break;
        case 3:
            if (!bytes.empty())
                bytes.erase(bytes.begin() + long(random.below(bytes.size())));
            break;
        case 4:
            bytes.resize(random.below(bytes.size() + 1));
            break;
        case 5: {
            if (bytes.empty())
                break;
            size_t from = random.below(bytes.size());
            size_t length = 1 + random.below(bytes.size() - from);
            // Copied out first, because a vector must not be given a range of itself to insert.
            Bytes slice(bytes.begin() + long(from), bytes.begin() + long(from + length));
            bytes.insert(bytes.begin() + long(random.below(bytes.size() + 1)), slice.begin(), slice.end());
            break;
        }
        default: {
            const Bytes& other = seeds[random.below(seeds.size())];
            size_t from = random.below(other.size());
            bytes.insert(bytes.begin() + long(random.below(bytes.size() + 1)), other.begin() + long(from), other.end());
            break;
        }
        }
    }
    // Repeating a slice can double the input in one step, and edits pile up over several rounds,
    // so the length is capped.
    if (bytes.size() > 16384)
        bytes.resize(16384);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "--replay") {
        for (int i = 2; i < argc; ++i) {
            Bytes input = readFile(argv[i]);
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: model_reader_fuzz <seed directory> [mutations] | --replay <file>...\n");
        return 2;
    }
    std::vector<Bytes> seeds;
    for (const auto& entry : listDirectory(argv[1], false)) {
        if (entry.first.size() > 5 && entry.first.compare(entry.first.size() - 5, 5, ".vqb2") == 0)
            seeds.push_back(readFile(entry.second));
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "model_reader_fuzz: no seeds in %s\n", argv[1]);
        return 1;
    }
    // Text that is not a number reads as 0, which leaves only the unchanged seeds to run.
    unsigned long mutations = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    auto start = std::chrono::steady_clock::now();
    // The seeds run unchanged first, so a failure they cause themselves shows before any mutation.
    for (const Bytes& seed : seeds)
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    // The fixed starting value repeats the same edits for the same seeds in the same order.
    Random random(0x5EED0DE15EED0DE1ull);
    Bytes input;
    for (unsigned long i = 0; i < mutations; ++i) {
        // Edits accumulate for 16 rounds before a fresh seed is taken. Round 0 takes one too, so
        // input is set before the first mutation.
        if (i % 16 == 0)
            input = seeds[random.below(seeds.size())];
        mutate(input, seeds, random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("model reader fuzz: %zu seeds and %lu mutations in %.2f s\n", seeds.size(), mutations, seconds);
    return 0;
}
