/*
 * Builds rows of icon-and-number entries for a set of currencies. fillAmountLabel shows the
 * amount's own numbers and colours them by what the current wallet can pay, while
 * createCurrencyLabel takes only the currency names from the amount and shows what is held of
 * them. Both build their entries through addAmountEntry, which names each number field "amount",
 * and amountLabelFields relies on that name to find the fields again.
 */
#include "game/windows/CurrencyLabels.h"

#include <algorithm>

#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"

namespace {

constexpr float kIconGap = 4.0f;
constexpr float kEntryGap = 10.0f;

// One currency's icon and number, appended to the row.
void addAmountEntry(Layout* row, const std::string& name, int32_t n, const std::string& style, float size,
                    int32_t colour)
{
    auto* entry = new Layout(0, 0.0f, kIconGap);
    // Icon and number side by side: a layout puts one item per row by default.
    entry->itemsPerRow = 2;
    entry->name = name;
    const GameCurrency* currency = getCurrency(name);
    // A currency that is unknown or has no icon frame still gets its number, just without a
    // picture.
    if (currency != nullptr && !currency->iconFrame.empty())
        entry->addChild(new Sprite(currency->iconFrame, size, size));
    auto* number = new TextField(style);
    number->name = "amount";
    number->setText(std::to_string(n));
    number->setColor(colour);
    entry->addChild(number);
    entry->arrange();
    row->addChild(entry);
}

}  // namespace

void fillAmountLabel(const GameCurrencyAmount& amount, Layout* layout, const std::string& style, float size,
                     int32_t colour)
{
    if (layout == nullptr)
        return;
    // Fields obtained earlier from amountLabelFields belong to the entries released here and must
    // not be used after a refill.
    layout->removeAndReleaseAllChildren();
    // One row of entries.
    layout->itemsPerRow = std::max(layout->itemsPerRow, static_cast<int32_t>(amount.getEntries().size()));
    for (const auto& [name, n] : amount.getEntries()) {
        // Each currency is tested by itself, so in a price of two currencies only the one that
        // falls short turns kShortColour. The colour is fixed at this moment; a later change of
        // the wallet shows only after another fill.
        const bool payable = canAffordCurrency(name, n, CurrencyOwner::kCurrentWallet);
        addAmountEntry(layout, name, n, style, size, payable ? colour : kShortColour);
    }
    layout->arrange();
}

Layout* createAmountLabel(const GameCurrencyAmount& amount, const std::string& style, float size, int32_t colour)
{
    auto* layout = new Layout(0, 0.0f, kEntryGap);
    fillAmountLabel(amount, layout, style, size, colour);
    return layout;
}

Layout* createCurrencyLabel(const GameCurrencyAmount& amount, const std::string& style, float size, int32_t colour)
{
    auto* layout = new Layout(0, 0.0f, kEntryGap);
    // One row of entries.
    layout->itemsPerRow = std::max(1, static_cast<int32_t>(amount.getEntries().size()));
    for (const auto& entry : amount.getEntries())
        addAmountEntry(layout, entry.first, getCurrencyAmount(entry.first, CurrencyOwner::kCurrentWallet), style,
                       size, colour);
    layout->arrange();
    return layout;
}

std::vector<TextField*> amountLabelFields(const Layout* layout)
{
    std::vector<TextField*> fields;
    if (layout == nullptr)
        return fields;
    // Children without an "amount" field are skipped rather than returned as null.
    for (int32_t i = 0; i < layout->getNumChildren(); ++i)
        if (DisplayObject* entry = layout->getChildAt(i))
            if (auto* field = dynamic_cast<TextField*>(entry->getChildByName("amount")))
                fields.push_back(field);
    return fields;
}
