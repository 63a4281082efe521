#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "velmar/engine/core/Object.h"

// A bag of whole amounts keyed by currency name: prices, rewards, loot and
// wallets. Given up with Object::release by its owner.
class GameCurrencyAmount : public Object {
public:
    // What every amount reads while unlimited.
    static constexpr int32_t kUnlimitedAmount = 1000000;

    // A copy takes the source's cap, then adds its entries (so it is trimmed to
    // the cap); the unlimited flag is not copied.
    explicit GameCurrencyAmount(const GameCurrencyAmount* source = nullptr);

    // Never lets the total grow beyond the cap.
    void add(const std::string& name, int32_t n);
    // Ignores the cap.
    void set(const std::string& name, int32_t n);
    int32_t get(const std::string& name) const;
    int32_t getTotal() const;
    void addAll(const GameCurrencyAmount& other);
    // Floors at 0; an absent entry stays absent.
    void subtract(const std::string& name, int32_t n);
    void subtractAll(const GameCurrencyAmount& other);
    bool has(const std::string& name, int32_t n) const;
    bool covers(const GameCurrencyAmount& other) const;
    // Every entry becomes ceil(entry x f).
    void scale(float f);
    // Every entry becomes trunc(entry - entry x f).
    void reduceBy(float f);
    void clear();

    bool isEmpty() const { return entries.empty(); }
    const std::map<std::string, int32_t>& getEntries() const { return entries; }

    int32_t cap = -1;  // -1: none
    bool unlimited = false;

private:
    std::map<std::string, int32_t> entries;
};
