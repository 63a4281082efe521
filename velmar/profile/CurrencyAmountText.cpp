#include "velmar/profile/CurrencyAmountText.h"

#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"

std::string formatAmountText(const GameCurrencyAmount& amount, const std::string& separator)
{
    std::string text;
    for (const auto& [name, n] : amount.getEntries()) {
        const GameCurrency* currency = getCurrency(name);
        const std::string& shown = currency && !currency->displayName.empty() ? currency->displayName : name;
        if (!text.empty())
            text += separator;
        text += std::to_string(n) + " " + shown;
    }
    return text;
}
