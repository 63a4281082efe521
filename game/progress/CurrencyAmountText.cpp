/*
 * Writes each entry of an amount as number, space and name, joined by the separator; no entries
 * give an empty text.
 */
#include "game/progress/CurrencyAmountText.h"

#include "game/progress/Currencies.h"
#include "game/progress/GameCurrency.h"
#include "game/progress/GameCurrencyAmount.h"

std::string formatAmountText(const GameCurrencyAmount& amount, const std::string& separator)
{
    std::string text;
    for (const auto& [name, n] : amount.getEntries()) {
        const GameCurrency* currency = getCurrency(name);
        // An unknown currency or one without a display name shows the entry's name.
        const std::string& shown = currency && !currency->displayName.empty() ? currency->displayName : name;
        if (!text.empty())
            text += separator;
        text += std::to_string(n) + " " + shown;
    }
    return text;
}
