/*
 * Finds the file whose name modifiers best fit a wanted set. Indexed names are grouped by their
 * name without modifiers, then by a bit mask of the modifiers they contain. Lookups build this
 * index on demand and hold one lock throughout; the build takes that lock again, so it must allow
 * repeated locking by the same thread.
 */
#include "velmar/io/ResourceVariants.h"

#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Files.h"

#include <climits>

// The position sets the bit, from 0 for "@2x" to 12 for "@ctb". The widening of "@4x" relies on
// positions 0 and 2.
const char* const ResourceNameModifiers[kResourceNameModifierCount] = {
    "@2x", "@3x", "@4x", "@lq", "@lr", "@da", "@t", "@ctu", "@ctd", "@ctl", "@ctr", "@ctf", "@ctb",
};

std::map<std::string, std::map<int32_t, std::string>> resourceVariantIndex;

namespace {

bool variantIndexBuilt = false;

// The first lookups may come from several loading threads at once.
ThreadLock& variantLock()
{
    static ThreadLock lock;
    return lock;
}

struct Held {
    Held() { variantLock().lock(); }
    ~Held() { variantLock().unlock(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// "@4x" art also serves where "@2x" is wanted.
int32_t widened(int32_t mask)
{
    return (mask & (1 << 2)) ? (mask | 1) : mask;
}

int bitsSet(int32_t mask)
{
    return __builtin_popcount(static_cast<uint32_t>(mask));
}

void buildIfNeeded()
{
    if (!variantIndexBuilt)
        buildVariantIndex();
}

} // namespace

int32_t resourceModifierMask(const std::string& name)
{
    int32_t mask = 0;
    for (int i = 0; i < kResourceNameModifierCount; ++i)
        if (name.find(ResourceNameModifiers[i]) != std::string::npos)
            mask |= 1 << i;
    return mask;
}

std::string resourceVariantKey(const std::string& name)
{
    std::string key = stripNameModifier(name);
    size_t pvr = key.rfind(".pvr");
    // Keeps the four characters of the extension and drops what follows, so "a.pvr.gz" and "a.pvr"
    // share a key.
    if (pvr != std::string::npos)
        key.resize(pvr + 4);
    return key;
}

void buildVariantIndex()
{
    Held held;
    resourceVariantIndex.clear();
    for (const std::string& name : resourceIndex)
        resourceVariantIndex[resourceVariantKey(name)][resourceModifierMask(name)] = name;
    variantIndexBuilt = true;
}

void invalidateVariantIndex()
{
    Held held;
    variantIndexBuilt = false;
}

std::string findResourceVariant(const std::string& name, int32_t wantedBits, int32_t* outBits)
{
    Held held;
    buildIfNeeded();
    auto variants = resourceVariantIndex.find(resourceVariantKey(name));
    if (variants == resourceVariantIndex.end())
        return name;
    std::string result = name;
    int best = INT_MIN;
    int32_t bestBits = 0;
    for (const auto& [mask, fileName] : variants->second) {
        int32_t have = widened(mask);
        // Matching bits add one, and missing or extra bits cost one. For wanted mask 1, "@2x"
        // scores 1, "@4x" (widened to 5) scores 0 and a plain name scores -1.
        int score = bitsSet(wantedBits & have) - bitsSet(wantedBits ^ have);
        // On a tie the lower mask stays, as the map runs in ascending order.
        if (score > best) {
            best = score;
            bestBits = have;
            result = fileName;
        }
    }
    if (outBits)
        *outBits = bestBits;
    return result;
}

bool hasResourceVariant(const std::string& name, int32_t bits)
{
    Held held;
    buildIfNeeded();
    auto variants = resourceVariantIndex.find(resourceVariantKey(name));
    if (variants == resourceVariantIndex.end())
        return false;
    for (const auto& entry : variants->second)
        if ((bits & widened(entry.first)) == bits)
            return true;
    return false;
}
