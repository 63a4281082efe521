#pragma once
// The shared frame of the fuzz drivers that run a fuzz target without a
// fuzzing engine: their command line, replaying files and writing seeds.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using FuzzBytes = std::vector<uint8_t>;

// "--write-seeds DIR", a mutation count, or files to replay.
struct FuzzArguments {
    long iterations = 0;
    std::vector<std::string> files;
    std::string seedDirectory;
};

inline FuzzArguments parseFuzzArguments(int argc, char** argv, long defaultIterations)
{
    FuzzArguments arguments;
    arguments.iterations = defaultIterations;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--write-seeds") == 0 && i + 1 < argc) {
            arguments.seedDirectory = argv[++i];
            continue;
        }
        char* end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (end && !*end && n > 0)
            arguments.iterations = n;
        else
            arguments.files.push_back(argv[i]);
    }
    return arguments;
}

inline bool writeFuzzSeeds(const std::string& directory, const std::vector<FuzzBytes>& seeds)
{
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = directory + "/seed" + std::to_string(i);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

// Runs the target over each file as it is (to replay a finding).
inline int replayFuzzFiles(const std::vector<std::string>& files, int (*target)(const uint8_t*, size_t))
{
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 1;
        }
        const FuzzBytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        target(input.data(), input.size());
    }
    std::printf("%zu passed, 0 failed\n", files.size());
    return 0;
}
