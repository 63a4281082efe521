/*
 * Checks how currency amounts become text and label rows, and how grants, wallets and the cost
 * override change the stored amounts. The fixture registers four currencies and a change listener
 * before each test, and the tests then work through free functions on shared global state.
 * TearDown has to undo that state, or one test's amounts and settings would reach the next.
 * Expected strings depend on the registration order, groups and symbols chosen in SetUp.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/Layout.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/CurrencyAmountText.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

struct NoticeCount : Object {
    void onChanged(Event* = nullptr) { ++count; }
    int count = 0;
};

// The game's registration, but wood first: texts follow registration order,
// not name order.
class CurrencyTextTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // The icon's frame on a stand-in atlas that counts as loaded.
        TextureData* atlas = getTextureEntry("currency_test_atlas.png");
        atlas->glIds.textureId = 7;
        atlas->loaded = true;
        atlas->textureWidth = atlas->textureHeight = 256;
        atlas->scale = 1.0f;
        addTextureFrame("ui_icon_resource_rare_blue", "currency_test_atlas.png", 16.0f, 16.0f, 0.0f, 0.0f, 1.0f);
        // The symbol stands directly before the number, so any space belongs to it: "w: " and 1200
        // give "w: 1200". Only rare_blue has an icon, and its symbol is empty.
        add("wood", "Wood", "", 11, "w: ");
        add("gold", "Gold", "", 10, "$");
        add("minerals", "Minerals", "", 10, "m: ");
        add("rare_blue", "Rare Blue Minerals", "ui_icon_resource_rare_blue", 9, "");
        addCurrencyListener(kCurrencyAmountsChanged, FunctorWrapper(&notices, &NoticeCount::onChanged));
    }
    void TearDown() override
    {
        // The listener points into this fixture, so it must go before the fixture is destroyed.
        // The functor has to name the same object and method as in SetUp. Removing it first also
        // keeps the cleanup below out of the count.
        removeCurrencyListener(kCurrencyAmountsChanged, FunctorWrapper(&notices, &NoticeCount::onChanged));
        setCostOverride(false);
        clearProductGrants();
        clearCurrencies();
        UITest::TearDown();
    }
    static void add(const char* name, const char* displayName, const char* icon, int32_t group, const char* symbol)
    {
        GameCurrency* currency = registerCurrency(name, displayName, "", icon, 0, -1);
        currency->group = group;
        currency->symbol = symbol;
    }
    // Flattens each child to "name: text [icon]", so one vector comparison checks number, order
    // and content of the rows. A row without an icon ends in "[]", and a child of another type
    // becomes a marker text that fails the comparison.
    static std::vector<std::string> rows(const Layout* layout)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < layout->getNumChildren(); ++i) {
            auto* row = dynamic_cast<LabelBox*>(layout->getChildAt(i));
            if (row == nullptr) {
                out.push_back("not a LabelBox");
                continue;
            }
            out.push_back(row->name + ": " + row->getTextField()->getText() + " [" + row->getIcon()->getTextureName() +
                          "]");
        }
        return out;
    }

    NoticeCount notices;
};

TEST_F(CurrencyTextTest, AmountTextsShowTheChosenCurrenciesInRegistrationOrder)
{
    // Amounts are set with gold first, yet the texts start with wood. "unknown" is not registered
    // and appears in none of them.
    GameCurrencyAmount amount;
    amount.set("gold", 5);
    amount.set("minerals", 0);
    amount.set("wood", 1200);
    amount.set("rare_blue", 3);
    amount.set("unknown", 9);
    struct Case {
        const char* what;
        bool showAll, withSymbol, withName;
        int32_t group;
        const char* text;
    };
    // Group -1 takes every group, and showAll keeps zero amounts. In the first case minerals is 0
    // and drops out, while rare_blue shows a bare 3 for want of a symbol. With group 10 and
    // showAll, wood (11) and rare_blue (9) are out and "$5, m: 0" remains.
    const Case cases[] = {
        {"every group, symbols", false, true, false, -1, "w: 1200, $5, 3"},
        {"group 10 only", false, true, false, 10, "$5"},
        {"group 10 with the empty ones", true, true, false, 10, "$5, m: 0"},
        {"names, no symbols", true, false, true, 10, "5 Gold, 0 Minerals"},
        {"a group nobody has", true, true, true, 4, ""},
    };
    // The description is printed on a mismatch, and the loop goes on to the remaining cases.
    for (const Case& c : cases)
        EXPECT_EQ(formatAmountText(amount, ", ", c.showAll, c.withSymbol, c.withName, c.group), c.text) << c.what;

    GameCurrencyAmount price;
    price.set("gold", 5);
    price.set("minerals", 0);
    EXPECT_EQ(formatAmountText(price, ", ", false, true, false, -1), "$5");
}

TEST_F(CurrencyTextTest, LabelRowsAreNamedBoxesWithIconsOrPluralNames)
{
    GameCurrencyAmount amount;
    amount.set("gold", 1234);
    amount.set("minerals", 0);
    amount.set("rare_blue", 1);
    // Zero minerals are left out and no names are shown. The prefix comes before the symbol, and
    // labels group thousands: "x " + "$" + "1,234".
    Layout* compact = createAmountLabel(amount, 1, "", 12.0f, 12.0f, false, true, "x ", 1.0f, 2.0f, 3.0f, -1);
    EXPECT_EQ(compact->direction, 1);
    EXPECT_EQ(compact->margin, 10.0f);
    EXPECT_EQ(compact->spacing, 0.0f);
    EXPECT_EQ(rows(compact), (std::vector<std::string>{"gold: x $1,234 []",
                                                       "rare_blue: x 1 [ui_icon_resource_rare_blue]"}));
    auto* gold = static_cast<LabelBox*>(compact->getChildAt(0));
    EXPECT_EQ(gold->padTop + gold->padLeft + gold->padRight + gold->padBottom, 0.0f);
    EXPECT_EQ(gold->getBackground()->getVisibleCount(), 0);
    // The three floats passed after the prefix end up as properties on the row; the first and
    // third are read back here.
    EXPECT_EQ(gold->getFloatProperty("value1"), 1.0f);
    EXPECT_EQ(gold->getFloatProperty("value3"), 3.0f);

    // The flags are reversed here, so the zero row and the names appear. Group 10 leaves out
    // rare_blue although its amount is 1.
    Layout* full = createAmountLabel(amount, 0, "", 12.0f, 12.0f, true, false, "", 0.0f, 0.0f, 0.0f, 10);
    EXPECT_EQ(rows(full), (std::vector<std::string>{"gold: $1,234 Gold []", "minerals: m: 0 Minerals []"}));
    // The rows stand in one line, in either direction (the test has no fonts to measure them by).
    EXPECT_EQ(full->itemsPerRow, 2);
    // Direction 1 puts its two rows in a column, direction 0 puts them in a row, so a different
    // field holds the 2 in each.
    EXPECT_EQ(compact->itemsPerColumn, 2);
    delete compact;
    delete full;
}

TEST_F(CurrencyTextTest, TheCurrencyLabelShowsTheGlobalAmountsWithoutAWallet)
{
    // No wallet is set in this test, so these go to the global amounts that the label reads. Gold
    // and minerals stay at zero and get no row.
    setCurrencyAmount("wood", 40, CurrencyOwner::kCurrentWallet);
    setCurrencyAmount("rare_blue", 2, CurrencyOwner::kCurrentWallet);
    Layout* label = createCurrencyLabel(0, "", 10.0f, 10.0f, false, true, "", -1, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(rows(label), (std::vector<std::string>{"wood: w: 40 []", "rare_blue: 2 [ui_icon_resource_rare_blue]"}));
    delete label;
}

TEST_F(CurrencyTextTest, ProductGrantsAddUpAndGoToThePlayerWhenBought)
{
    addProductGrant("shop.rare1", "rare_blue", 20);
    addProductGrant("shop.rare1", "gold", 5);
    // A repeated currency adds to the product's grant instead of replacing it: 20 + 20 = 40.
    addProductGrant("shop.rare1", "rare_blue", 20);
    // Stops the test on null, since the next line dereferences the result.
    ASSERT_NE(getProductGrant("shop.rare1"), nullptr);
    EXPECT_EQ(getProductGrant("shop.rare1")->get("rare_blue"), 40);

    applyProductGrant("shop.rare1");
    // Applying a grant doesn't use it up: two purchases give 2 x 40 = 80 rare_blue and 2 x 5 = 10
    // gold.
    applyProductGrant("shop.rare1");
    EXPECT_EQ(getCurrencyAmount("rare_blue", CurrencyOwner::kCurrentWallet), 80);
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 10);
    // The purchases above have already changed amounts, so the unknown product is checked against
    // this count and not against zero.
    const int before = notices.count;
    applyProductGrant("shop.unknown");
    EXPECT_EQ(notices.count, before);
    EXPECT_EQ(getProductGrant("shop.unknown"), nullptr);
}

TEST_F(CurrencyTextTest, UnregisteredNamesChangeNothingAndTellNobody)
{
    setCurrencyAmount("nothing", 5, CurrencyOwner::kCurrentWallet);
    addToCurrency("nothing", 5, CurrencyOwner::kCurrentWallet);
    takeFromCurrency("nothing", 5, 3);
    EXPECT_EQ(notices.count, 0);
    addToCurrency("gold", 5, CurrencyOwner::kCurrentWallet);
    // A registered name gives exactly one notice, which also proves that the listener was
    // connected while the count stayed at 0.
    EXPECT_EQ(notices.count, 1);
    // A wallet takes any name.
    setWallet(3, nullptr);
    addToCurrency("nothing", 5, 3);
    EXPECT_EQ(getCurrencyAmount("nothing", 3), 5);
    // TearDown clears currencies and grants but makes no call for wallets, so the test drops
    // wallet 3 itself.
    clearWallets();
}

TEST_F(CurrencyTextTest, TheCostOverridePaysEverythingAndTakesNothing)
{
    setCurrencyAmount("gold", 7, CurrencyOwner::kCurrentWallet);
    GameCurrencyAmount price;
    price.set("gold", 500);
    price.set("wood", 20);
    // Without the override the price is out of reach: 7 gold against 500, and no wood against 20.
    EXPECT_FALSE(payAmount(price, CurrencyOwner::kCurrentWallet));
    setCostOverride(true);
    EXPECT_TRUE(canAffordAmount(price, CurrencyOwner::kCurrentWallet));
    EXPECT_TRUE(payAmount(price, CurrencyOwner::kCurrentWallet));
    EXPECT_TRUE(payCurrency("gold", 100, 2));
    // While the override is on, reading gold gives 1000000 in place of the stored 7.
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 1000000);
    setCostOverride(false);
    // The stored 7 is back, so neither payment took anything from it.
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 7);
    EXPECT_EQ(getCurrencyAmount("wood", CurrencyOwner::kCurrentWallet), 0);
}

} // namespace
