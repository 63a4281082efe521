/*
 * Does the arithmetic on a map from currency name to whole amount. Sums and differences are worked
 * out in 64 bits and clamped back to 32, and add stops at the cap, which counts all names
 * together. The unlimited flag changes what the queries answer, not the stored entries, so changes
 * still apply beneath it.
 */
#include "velmar/profile/GameCurrencyAmount.h"

#include <algorithm>
#include <cmath>

#include "velmar/engine/math/MathHelpers.h"

GameCurrencyAmount::GameCurrencyAmount(const GameCurrencyAmount* source)
{
    className = "GameCurrencyAmount";
    if (source) {
        cap = source->cap;
        addAll(*source);
    }
}

void GameCurrencyAmount::add(const std::string& name, int32_t n)
{
    // With cap 10 and entries totalling 7, adding 5 adds only 3. A negative cap means no limit.
    if (cap >= 0) {
        int64_t total = 0;
        for (const auto& [key, value] : entries)
            total += value;
        if (total >= cap)
            return;
        n = static_cast<int32_t>(std::min<int64_t>(n, cap - total));
    }
    // Indexing creates a missing entry at 0, so even adding 0 makes isEmpty false.
    int64_t sum = static_cast<int64_t>(entries[name]) + n;
    entries[name] = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

void GameCurrencyAmount::set(const std::string& name, int32_t n)
{
    entries[name] = n;
}

int32_t GameCurrencyAmount::get(const std::string& name) const
{
    if (unlimited)
        return kUnlimitedAmount;
    auto entry = entries.find(name);
    return entry == entries.end() ? 0 : entry->second;
}

int32_t GameCurrencyAmount::getTotal() const
{
    if (unlimited)
        return kUnlimitedAmount;
    int64_t total = 0;
    for (const auto& [key, value] : entries)
        total += value;
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void GameCurrencyAmount::addAll(const GameCurrencyAmount& other)
{
    // A copy of the other's entries: adding an amount to itself doubles it once.
    const std::map<std::string, int32_t> others = other.entries;
    // Names go in key order, so when the cap runs out the later ones are cut short.
    for (const auto& [name, value] : others)
        add(name, value);
}

void GameCurrencyAmount::subtract(const std::string& name, int32_t n)
{
    auto entry = entries.find(name);
    if (entry == entries.end())
        return;
    // Taking 8 from 5 leaves 0, and the entry stays in the map.
    int64_t left = static_cast<int64_t>(entry->second) - n;
    entry->second = static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

void GameCurrencyAmount::subtractAll(const GameCurrencyAmount& other)
{
    const std::map<std::string, int32_t> others = other.entries;
    for (const auto& [name, value] : others)
        subtract(name, value);
}

bool GameCurrencyAmount::has(const std::string& name, int32_t n) const
{
    // The flag is tested first, so an unlimited amount passes even when n is above
    // kUnlimitedAmount.
    return unlimited || get(name) >= n;
}

bool GameCurrencyAmount::covers(const GameCurrencyAmount& other) const
{
    if (unlimited)
        return true;
    // A name missing here reads as 0, so it covers a price of 0; an empty price is covered by
    // anything.
    for (const auto& [name, value] : other.entries)
        if (get(name) < value)
            return false;
    return true;
}

void GameCurrencyAmount::scale(float f)
{
    // Rounds up: 3 scaled by 0.5 is 1.5 and becomes 2.
    for (auto& [name, value] : entries)
        value = truncateToInt32(std::ceil(static_cast<float>(value) * f));
}

void GameCurrencyAmount::reduceBy(float f)
{
    // Drops the fraction: 5 reduced by 0.25 is 3.75 and becomes 3.
    for (auto& [name, value] : entries) {
        float v = static_cast<float>(value);
        value = truncateToInt32(v - v * f);
    }
}

void GameCurrencyAmount::clear()
{
    entries.clear();
}
