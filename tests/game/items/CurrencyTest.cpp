/*
 * Checks the arithmetic of currency amounts and the rules for paying with them. A
 * GameCurrencyAmount is a bag of named amounts that serves as purse, price or starting wallet; the
 * free functions work on registered currencies, which have one global amount and, once setWallet
 * is called, an amount per player. The owner argument decides which of these a call reads or
 * changes. Registrations and wallets are shared by the whole program, so the fixture registers
 * gold and wood before each test and clears them afterwards.
 */
#include "ItemTestSupport.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrency.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

class CurrencyTest : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // The last two arguments are the starting amount and the maximum. -1 means no maximum, so
        // gold can grow freely while wood stops at 500.
        registerCurrency("gold", "Gold", "In-game currency", "", 0, -1);
        registerCurrency("wood", "Wood", "In-game currency", "", 0, 500);
    }
    void TearDown() override
    {
        clearCurrencies();
        ItemTest::TearDown();
    }
};

TEST_F(CurrencyTest, AmountsCapTheirTotalAndNeverGoBelowZero)
{
    GameCurrencyAmount bag;
    bag.cap = 100;
    bag.add("gold", 80);
    bag.add("wood", 50);
    // The cap holds for the sum of all currencies: after 80 gold only 20 of the 50 wood fit. The
    // next add finds no room and changes nothing.
    EXPECT_EQ(bag.get("wood"), 20);
    bag.add("wood", 5);
    EXPECT_EQ(bag.getTotal(), 100);
    bag.set("wood", 500);  // set ignores the cap
    EXPECT_EQ(bag.get("wood"), 500);
    bag.subtract("gold", 200);
    EXPECT_EQ(bag.get("gold"), 0);
    // Taking from a currency the bag does not hold must not leave an entry of zero behind.
    bag.subtract("minerals", 5);
    EXPECT_EQ(bag.getEntries().count("minerals"), 0u);

    GameCurrencyAmount copy(&bag);  // takes the cap, so it is trimmed
    EXPECT_EQ(copy.getTotal(), 100);
}

TEST_F(CurrencyTest, ScalingRoundsUpAndReducingTruncates)
{
    struct Case {
        int32_t value;
        float factor;
        int32_t scaled, reduced;
    };
    // 10 x 0.25 is 2.5, which scales up to 3; 10 less that quarter is 7.5, of which 7 stays. A
    // factor of 1 keeps the scaled value whole and reduces the other to 0.
    for (Case c : {Case{3, 0.5f, 2, 1}, Case{10, 0.25f, 3, 7}, Case{7, 1.0f, 7, 0}, Case{0, 2.0f, 0, 0}}) {
        GameCurrencyAmount a, b;
        a.set("gold", c.value);
        b.set("gold", c.value);
        a.scale(c.factor);
        b.reduceBy(c.factor);
        EXPECT_EQ(a.get("gold"), c.scaled) << c.value << " x " << c.factor;
        EXPECT_EQ(b.get("gold"), c.reduced) << c.value << " - " << c.factor;
    }
}

TEST_F(CurrencyTest, CoverageAndTheUnlimitedFlag)
{
    GameCurrencyAmount purse, price;
    purse.set("gold", 10);
    price.set("gold", 10);
    price.set("wood", 1);
    // Enough gold is not enough: each currency in the price has to be covered, and the purse has
    // no wood yet.
    EXPECT_FALSE(purse.covers(price));
    purse.set("wood", 1);
    EXPECT_TRUE(purse.covers(price));
    purse.unlimited = true;
    // An unlimited purse answers with this fixed amount even for a name that was never set.
    EXPECT_EQ(purse.get("rare_blue"), 1000000);
    // An unlimited price is never paid from the global amounts.
    price.unlimited = true;
    setCurrencyAmount("gold", 1000, CurrencyOwner::kCurrentWallet);
    EXPECT_FALSE(canAffordAmount(price, CurrencyOwner::kCurrentWallet));
}

TEST_F(CurrencyTest, GlobalAmountsKeepTheirBounds)
{
    // 480 and 50 make 530, which is cut to the maximum of 500. Setting 900 directly is cut the
    // same way.
    setCurrencyAmount("wood", 480, CurrencyOwner::kCurrentWallet);
    addToCurrency("wood", 50, CurrencyOwner::kCurrentWallet);
    EXPECT_EQ(getCurrencyAmount("wood", CurrencyOwner::kCurrentWallet), 500);
    setCurrencyAmount("wood", 900, CurrencyOwner::kCurrentWallet);
    EXPECT_EQ(getCurrencyAmount("wood", CurrencyOwner::kCurrentWallet), 500);
    setCurrencyAmount("gold", 900, CurrencyOwner::kCurrentWallet);
    addToCurrency("gold", 900, CurrencyOwner::kCurrentWallet);
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 1800);
    takeFromCurrency("gold", 5000, CurrencyOwner::kCurrentWallet);
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 0);
    // Unregistered names read 0 and change nothing.
    addToCurrency("nothing", 5, CurrencyOwner::kCurrentWallet);
    EXPECT_EQ(getCurrencyAmount("nothing", CurrencyOwner::kCurrentWallet), 0);
}

TEST_F(CurrencyTest, PaymentsTakeAllOrNothing)
{
    GameCurrencyAmount price;
    price.set("gold", 30);
    price.set("wood", 10);
    setCurrencyAmount("gold", 50, CurrencyOwner::kCurrentWallet);
    setCurrencyAmount("wood", 5, CurrencyOwner::kCurrentWallet);
    // The wood is 5 short although the gold would do. The gold must still be 50 afterwards, so all
    // parts are checked before one is taken.
    EXPECT_FALSE(payAmount(price, CurrencyOwner::kCurrentWallet));
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 50);
    // Adding the price makes 80 gold and 15 wood; paying it then brings back exactly 50 and 5.
    addAmount(price, CurrencyOwner::kCurrentWallet);
    EXPECT_TRUE(payAmount(price, CurrencyOwner::kCurrentWallet));
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 50);
    EXPECT_EQ(getCurrencyAmount("wood", CurrencyOwner::kCurrentWallet), 5);
    EXPECT_TRUE(payCurrency("wood", 5, CurrencyOwner::kCurrentWallet));
    EXPECT_FALSE(payCurrency("wood", 1, CurrencyOwner::kCurrentWallet));
}

TEST_F(CurrencyTest, WalletsStandInForTheGlobalAmountsOfTheirPlayers)
{
    GameCurrencyAmount start;
    start.set("gold", 100);
    // Both players start from the same bag but must not share it: the 60 paid by player 1 leaves
    // player 0 at 100.
    setWallet(0, &start);
    setWallet(1, &start);
    setCurrencyAmount("gold", 7, CurrencyOwner::kCurrentWallet);
    EXPECT_TRUE(payCurrency("gold", 60, 1));
    EXPECT_EQ(getCurrencyAmount("gold", 1), 40);
    EXPECT_EQ(getCurrencyAmount("gold", 0), 100);
    // The sum over the wallets is 100 + 40; the global 7 is not part of it.
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kEveryWallet), 140);
    // Every wallet must pay, or none does.
    EXPECT_FALSE(payCurrency("gold", 50, CurrencyOwner::kEveryWallet));
    EXPECT_EQ(getCurrencyAmount("gold", 0), 100);
    // The amount is taken from each wallet, not split between them: 100 and 40 become 60 and 0.
    EXPECT_TRUE(payCurrency("gold", 40, CurrencyOwner::kEveryWallet));
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kEveryWallet), 60);
    // A player without a wallet, and the current owner, use the global amount.
    EXPECT_EQ(getCurrencyAmount("gold", 5), 7);
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 7);
    clearWallets();
    EXPECT_EQ(getWallet(0), nullptr);
    // With the wallets gone the sum is 0 and does not fall back to the global 7.
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kEveryWallet), 0);
}

TEST_F(CurrencyTest, RegisteringAgainReplacesTheCurrency)
{
    registerCurrency("wood", "Wood", "", "", 900, 300);
    // The new maximum applies to the starting amount too: 900 is cut to 300.
    EXPECT_EQ(getCurrencyAmount("wood", CurrencyOwner::kCurrentWallet), 300);
    EXPECT_EQ(getCurrencyMax("wood"), 300);
    EXPECT_EQ(getCurrencyMax("nothing"), -1);
}

} // namespace
