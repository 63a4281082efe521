#pragma once

#include <cstdint>
#include <string>

class GameCurrencyAmount;
class Layout;

// A row of currency entries (icon and number), one per currency of the
// amount in name order. Entries the current wallet cannot pay are drawn in
// kShortColour.
constexpr int32_t kShortColour = 0xFF4040;
Layout* createAmountLabel(const GameCurrencyAmount& amount, const std::string& style, float size, int32_t colour);
// Clears the layout and fills it again for the amount.
void fillAmountLabel(const GameCurrencyAmount& amount, Layout* layout, const std::string& style, float size,
                     int32_t colour);
// The amount held now by the current wallet (or the global amounts) as a label.
Layout* createCurrencyLabel(const std::string& style, float size, int32_t colour);
