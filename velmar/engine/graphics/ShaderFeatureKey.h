#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// The 128-bit key that selects a shader variant. Word 0 bits 60-63 hold the
// kind; the feature fields fill word 0 bits 0-59 and word 1 bits 0-10.
struct ShaderFeatureKey {
    uint64_t word0 = 0;
    uint64_t word1 = 0;

    static constexpr uint64_t kKindMask = 0xF000000000000000ull;
    static constexpr uint64_t kFeatureMask0 = 0x0FFFFFFFFFFFFFFFull;

    constexpr ShaderFeatureKey() = default;
    constexpr ShaderFeatureKey(uint64_t w0, uint64_t w1) : word0(w0), word1(w1) {}

    static constexpr ShaderFeatureKey ofKind(int kind)
    {
        return ShaderFeatureKey(static_cast<uint64_t>(kind & 15) << 60, 0);
    }
    // Every bit set: the "not computed" mark of the render state's keys.
    static constexpr ShaderFeatureKey allOnes() { return ShaderFeatureKey(~0ull, ~0ull); }

    int kind() const { return static_cast<int>(word0 >> 60); }
    bool hasFeatures() const { return (word0 & kFeatureMask0) != 0 || word1 != 0; }

    // Bit n of the 128 (0-63 word 0, 64-127 word 1).
    bool bit(int n) const { return n < 64 ? ((word0 >> n) & 1) != 0 : ((word1 >> (n - 64)) & 1) != 0; }
    void setBit(int n, bool on)
    {
        uint64_t& w = n < 64 ? word0 : word1;
        const uint64_t mask = 1ull << (n & 63);
        w = on ? (w | mask) : (w & ~mask);
    }
    // Bits [first, first + count) of word 0 or word 1.
    static uint64_t field(uint64_t w, int first, int count) { return (w >> first) & ((1ull << count) - 1); }
    static void setField(uint64_t& w, int first, int count, uint64_t value)
    {
        const uint64_t mask = ((1ull << count) - 1) << first;
        w = (w & ~mask) | ((value << first) & mask);
    }

    ShaderFeatureKey operator|(const ShaderFeatureKey& o) const { return {word0 | o.word0, word1 | o.word1}; }
    ShaderFeatureKey operator&(const ShaderFeatureKey& o) const { return {word0 & o.word0, word1 & o.word1}; }
    ShaderFeatureKey operator~() const { return {~word0, ~word1}; }
    bool operator==(const ShaderFeatureKey& o) const { return word0 == o.word0 && word1 == o.word1; }
    bool operator!=(const ShaderFeatureKey& o) const { return !(*this == o); }
    bool operator<(const ShaderFeatureKey& o) const { return word1 != o.word1 ? word1 < o.word1 : word0 < o.word0; }
};

struct ShaderFeatureKeyHash {
    size_t operator()(const ShaderFeatureKey& key) const
    {
        return static_cast<size_t>(key.word0 * 0x9E3779B97F4A7C15ull ^ (key.word1 + 0x7F4A7C15ull));
    }
};

// The "#define" header of a key; the same key always gives the same text.
std::string buildShaderDefines(const ShaderFeatureKey& key);
// The value of one feature in the key's layout: 0 or 1 for flags, the
// field's value for the multi-bit fields; 0 outside the layout.
int getShaderFeature(const ShaderFeatureKey& key, int featureIndex);
// Stores or replaces the GLSL snippet inserted into shaders whose key has
// that material feature.
void setShaderFeatureSource(int featureIndex, const std::string& text);
// The registered snippets by feature index, for the source builder.
const std::map<int, std::string>& getShaderFeatureSources();
