/*
 * Turns currency amounts into one joined string or into a layout with a row per currency. Both go
 * through forEachShown, which walks the registration order and asks a callback for each amount, so
 * wallets, plain amounts and global amounts share the same filter. createCurrencyLabel chooses its
 * source when it is called. The rows are built from the values read at that moment and do not
 * follow later changes.
 */
#include "velmar/profile/CurrencyAmountText.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

bool isShown(const GameCurrency& currency, int32_t n, bool showAll, int32_t group)
{
    // showAll lifts only the test on the amount, never the one on the group. With it, zero and
    // negative amounts are shown as well.
    if (group >= 0 && currency.group != group)
        return false;
    return n > 0 || showAll;
}

// The shown registered currencies with their amounts, in registration order;
// amountOf answers false for a currency without an entry.
template <class Visit>
void forEachShown(const std::function<bool(const std::string&, int32_t&)>& amountOf, bool showAll, int32_t group,
                  Visit visit)
{
    for (const std::string& name : getCurrencyOrder()) {
        const GameCurrency* currency = getCurrency(name);
        int32_t n = 0;
        // The order of the tests matters: the pointer is checked before it is dereferenced, and
        // amountOf fills n before isShown reads it.
        if (currency == nullptr || !amountOf(name, n) || !isShown(*currency, n, showAll, group))
            continue;
        visit(*currency, n);
    }
}

std::function<bool(const std::string&, int32_t&)> entriesOf(const GameCurrencyAmount& amount)
{
    // The amount is captured by reference, so the returned function must not outlive it. The
    // callers here use it only within their own call.
    return [&amount](const std::string& name, int32_t& n) {
        const auto& entries = amount.getEntries();
        const auto entry = entries.find(name);
        // A missing entry is not the same as an entry of 0: with showAll the zero gets a row or
        // text part, while the missing one gets none.
        if (entry == entries.end())
            return false;
        n = amount.get(name);
        return true;
    };
}

// A font takes one size here; the second size has no use.
LabelBox* createAmountRow(const GameCurrency& currency, int32_t n, const std::string& textStyle, float size1,
                          float /*size2*/, bool compact, const std::string& prefix, float value1, float value2,
                          float value3)
{
    auto* row = new LabelBox();
    row->name = currency.name;
    row->setPadding(0.0f, -1.0f, -1.0f, -1.0f);
    row->getBackground()->setVisible(0);
    row->addFloatProperty("value1", value1, true);
    row->addFloatProperty("value2", value2, true);
    row->addFloatProperty("value3", value3, true);
    std::string text;
    if (compact) {
        // Without an icon frame a compact row is left with its text alone.
        if (!currency.iconFrame.empty())
            row->setPartTexture(kPartIcon, currency.iconFrame);
        text = prefix + currency.symbol + formatNumber(0, n);
    } else {
        text = currency.symbol + pluralize(currency.displayName, n, true, true);
    }
    TextField* field = row->getTextField();
    // A font file name, not one that only starts with the extension.
    const size_t ttf = textStyle.find(".ttf");
    // "title.ttf" is loaded as a font with size1 rounded, 17.6 becoming 18, while ".ttf" alone is
    // found at position 0 and applied as a style name.
    if (ttf != std::string::npos && ttf > 0)
        field->setFont(textStyle, static_cast<int32_t>(std::lround(size1)));
    else if (!textStyle.empty())
        field->applyStyle(textStyle);
    row->setText(text);
    return row;
}

Layout* createRows(const std::function<bool(const std::string&, int32_t&)>& amountOf, int32_t direction,
                   const std::string& textStyle, float size1, float size2, bool showAll, bool compact,
                   const std::string& prefix, float value1, float value2, float value3, int32_t group)
{
    auto* layout = new Layout(direction, 10.0f, 0.0f);
    forEachShown(amountOf, showAll, group, [&](const GameCurrency& currency, int32_t n) {
        layout->addChild(
            createAmountRow(currency, n, textStyle, size1, size2, compact, prefix, value1, value2, value3));
    });
    // One line of rows: a layout otherwise starts a new line after each item.
    const int32_t rows = std::max(1, layout->getNumChildren());
    // Three rows in direction 0 give itemsPerRow 3, and any other direction gives itemsPerColumn
    // 3. With nothing shown the count is 1, never 0.
    if (direction == 0)
        layout->itemsPerRow = rows;
    else
        layout->itemsPerColumn = rows;
    // Arranged last, when all the rows and the line length are known.
    layout->arrange();
    return layout;
}

} // namespace

std::string formatAmountText(const GameCurrencyAmount& amount, const std::string& separator, bool showAll,
                             bool withSymbol, bool withName, int32_t group)
{
    std::string text;
    // A flag for the separator, as skipped currencies never reach the visitor. For gold 5 and
    // minerals 0 with ", " and neither symbols nor names, the text is "5", or "5, 0" with showAll.
    bool first = true;
    forEachShown(entriesOf(amount), showAll, group, [&](const GameCurrency& currency, int32_t n) {
        if (!first)
            text += separator;
        first = false;
        if (withSymbol)
            text += currency.symbol;
        // The number is written as plain digits and the display name is not put into the plural,
        // unlike in the rows of a label.
        text += std::to_string(n);
        if (withName)
            text += " " + currency.displayName;
    });
    return text;
}

Layout* createAmountLabel(const GameCurrencyAmount& amount, int32_t direction, const std::string& textStyle,
                          float size1, float size2, bool showAll, bool compact, const std::string& prefix,
                          float value1, float value2, float value3, int32_t group)
{
    return createRows(entriesOf(amount), direction, textStyle, size1, size2, showAll, compact, prefix, value1, value2,
                      value3, group);
}

Layout* createCurrencyLabel(int32_t direction, const std::string& textStyle, float size1, float size2, bool showAll,
                            bool compact, const std::string& prefix, int32_t group, float value1, float value2,
                            float value3)
{
    // A wallet shows only the currencies it has an entry for, even with showAll.
    if (const GameCurrencyAmount* wallet = getWallet(CurrencyOwner::kCurrentWallet))
        return createAmountLabel(*wallet, direction, textStyle, size1, size2, showAll, compact, prefix, value1,
                                 value2, value3, group);
    // Each registered currency has a global amount, so here showAll gives a row to every one in
    // the group.
    const auto globalAmount = [](const std::string& name, int32_t& n) {
        const GameCurrency* currency = getCurrency(name);
        if (currency == nullptr)
            return false;
        n = currency->amount;
        return true;
    };
    return createRows(globalAmount, direction, textStyle, size1, size2, showAll, compact, prefix, value1, value2,
                      value3, group);
}
