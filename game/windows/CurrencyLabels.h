#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GameCurrencyAmount;
class Layout;
class TextField;

// A row of currency entries (icon and number), one per currency of the
// amount in name order. Entries the current wallet cannot pay are drawn in
// kShortColour.
constexpr int32_t kShortColour = 0xFF4040;
Layout* createAmountLabel(const GameCurrencyAmount& amount, const std::string& style, float size, int32_t colour);
// Clears the layout and fills it again for the amount.
void fillAmountLabel(const GameCurrencyAmount& amount, Layout* layout, const std::string& style, float size,
                     int32_t colour);
// What the current wallet (or, without one, the global amounts) holds of the
// amount's currencies, as a label.
Layout* createCurrencyLabel(const GameCurrencyAmount& amount, const std::string& style, float size, int32_t colour);
// The number field of each entry of such a label, in order.
std::vector<TextField*> amountLabelFields(const Layout* layout);
