#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Header walkers for the two sound containers. Every chunk size and offset
// is checked against the file length before anything is read at it, so a
// truncated or lying header ends in an error text, never in a read past the
// end. The reader returns false when the bytes asked for are not all there.
using AudioByteReader = std::function<bool(uint64_t offset, void* out, uint32_t count)>;

struct WavLayout {
    uint16_t audioFormat = 0; // 1 is integer PCM
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint64_t dataOffset = 0; // first PCM byte
    uint32_t dataSize = 0;
};

struct WavLayoutRules {
    int maxSkippedChunks = 4; // before "fmt " and again before "data"
    bool padOddChunks = false; // RIFF's pad byte after an odd-sized chunk
};

bool parseWavLayout(const AudioByteReader& read, uint64_t fileLength, const WavLayoutRules& rules, WavLayout& out,
                    std::string& error);

struct CafLayout {
    double sampleRate = 0.0;
    uint32_t formatId = 0; // four characters, big-endian
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t channels = 0;
    uint32_t bitsPerChannel = 0;
    uint64_t dataOffset = 0; // first audio byte, after the edit count
    uint64_t dataSize = 0;   // audio bytes, without the edit count
};

bool parseCafLayout(const AudioByteReader& read, uint64_t fileLength, CafLayout& out, std::string& error);

// A reader over bytes in memory.
AudioByteReader memoryByteReader(const unsigned char* bytes, uint64_t length);
