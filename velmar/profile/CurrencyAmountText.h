#pragma once

#include <string>

class GameCurrencyAmount;

// The amount as text, one "N name" per currency in name order joined by the
// separator: the registered currency's display name, else its key.
std::string formatAmountText(const GameCurrencyAmount& amount, const std::string& separator);
