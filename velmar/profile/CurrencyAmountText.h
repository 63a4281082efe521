#pragma once

#include <cstdint>
#include <string>

class GameCurrencyAmount;
class Layout;

// The registered currencies the amount has an entry for, in registration
// order: those of the group (every group when it is below 0) whose entry is
// above 0 or, with showAll, any. Each reads symbol (withSymbol) + the number
// (+ " " + display name with withName); parts are joined by the separator.
std::string formatAmountText(const GameCurrencyAmount& amount, const std::string& separator, bool showAll,
                             bool withSymbol, bool withName, int32_t group);

// A new layout (the direction, margin 10, spacing 0) with one LabelBox row per
// currency shown under formatAmountText's rule, named after the currency and
// carrying the three values. Compact rows show the icon and prefix + symbol +
// the number; the others symbol + the number + the plural display name. A text
// style containing ".ttf" is a font of size1/size2, else a named style.
Layout* createAmountLabel(const GameCurrencyAmount& amount, int32_t direction, const std::string& textStyle,
                          float size1, float size2, bool showAll, bool compact, const std::string& prefix,
                          float value1, float value2, float value3, int32_t group);
// The player's own holdings the same way: the current wallet when there is
// one, else the registered currencies' global amounts.
Layout* createCurrencyLabel(int32_t direction, const std::string& textStyle, float size1, float size2, bool showAll,
                            bool compact, const std::string& prefix, int32_t group, float value1, float value2,
                            float value3);
