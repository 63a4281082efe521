/*
 * Checks what an object costs and refunds, which modifications it accepts and how it describes
 * itself. The price starts from the object's base cost, rises with the built count of its
 * catalogue id, and is the basis for getCost, canAfford, pay and createScaledCost alike. Counts
 * and currencies are shared state, so loops over several cases reset them between rows.
 * Descriptions are put together from the weapon's current stats, followed on request by the names
 * of the installed modifications.
 */
#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "CatalogueTestSupport.h"
#include "game/items/BuildableObject.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

class BuildableObjectTest : public CatalogueTest {
protected:
    // A block entry outside the catalogue's tables, counted under id 60.
    static std::unique_ptr<BuildableObject> priced(int32_t gold, int32_t wood, int32_t minerals)
    {
        auto object = std::make_unique<BuildableObject>(60);
        // A zero amount is left out of the cost altogether, so these objects also cover currencies
        // that a price does not mention.
        if (gold)
            object->cost->add("gold", gold);
        if (wood)
            object->cost->add("wood", wood);
        if (minerals)
            object->cost->add("minerals", minerals);
        return object;
    }

    // The amounts are what the current wallet holds at the start. A test that registers the same
    // names again clears the currencies first.
    static void registerPriceCurrencies(int32_t gold, int32_t wood, int32_t minerals)
    {
        registerCurrency("gold", "Gold", "", "", gold, -1);
        registerCurrency("wood", "Wood", "", "", wood, -1);
        registerCurrency("minerals", "Minerals", "", "", minerals, -1);
    }

    // A negative or zero number of copies does nothing, which the price test relies on for its row
    // with -1.
    static void build(int32_t id, int32_t copies)
    {
        for (int32_t i = 0; i < copies; ++i)
            incrementBuiltCount(id);
    }
};

TEST_F(BuildableObjectTest, PricesRiseWithEveryCopyBuilt)
{
    struct Case {
        float increase;
        int32_t base;
        int32_t built;
        int32_t expected;
    };
    // The price is carried forward copy by copy and truncated at every step. Two copies at 25%
    // take 50 to 62 and then to 77, whereas compounding in one go would give 50 x 1.5625 = 78.125
    // and so 78. A negative count leaves the base price.
    const Case cases[] = {
        {0.25f, 50, 0, 50},
        {0.25f, 50, 1, 62},   // 62.5 truncated
        {0.25f, 50, 2, 77},   // 62 x 1.25 = 77.5, truncated again
        {0.5f, 60, 1, 90},
        {0.5f, 60, 3, 202},   // 90, 135, 202.5
        {0.0f, 50, 5, 50},
        {0.25f, 50, -1, 50},  // more removed than built
        {-0.5f, 50, 2, 12},   // 25, then 12.5
        {0.5f, 60, 200, INT32_MAX},  // saturates instead of wrapping
    };
    for (const Case& c : cases) {
        // The count belongs to id 60 and not to the object, so it would carry over from the row
        // before.
        resetBuiltCounts();
        auto object = priced(c.base, 0, 0);
        object->costIncreasePerBuilt = c.increase;
        // Brings the count to -1; the build call after it then adds nothing.
        if (c.built < 0)
            decrementBuiltCount(60);
        build(60, c.built);
        EXPECT_EQ(object->getCost("gold"), c.expected) << c.increase << " x " << c.built << " of " << c.base;
        EXPECT_EQ(object->getCost("wood"), 0);
    }
}

TEST_F(BuildableObjectTest, TheCatalogueMinesGetDearerPerCopy)
{
    // The pointers are fetched once and asked again after building, because getCost works from the
    // current count.
    BuildableObject* shaft = getBuildableObject(72, 0);
    BuildableObject* drill = getBuildableObject(73, 0);
    EXPECT_EQ(shaft->getCost("gold"), 50);
    EXPECT_EQ(drill->getCost("gold"), 60);
    build(72, 1);
    build(73, 1);
    // 50 x 1.25 = 62.5 is cut to 62, and 60 x 1.5 = 90 comes out exactly, so the two mines rise at
    // different rates.
    EXPECT_EQ(shaft->getCost("gold"), 62);
    EXPECT_EQ(drill->getCost("gold"), 90);
    // Walls keep their price.
    build(29, 10);
    EXPECT_EQ(getBuildableObject(29, 0)->getCost("minerals"), 1);
}

TEST_F(BuildableObjectTest, RefundsAreScaledFromTheRisenPriceHalvesAwayFromZero)
{
    struct Case {
        int32_t gold, wood, minerals;
        float increase;
        int32_t built;
        float factor;
        int32_t refundGold, refundWood, refundMinerals;
    };
    // Refunds are rounded where prices are truncated: 1.5 becomes 2, 2.5 becomes 3 and 38.5
    // becomes 39. Rounding halves to even would give 2 and 38 for the last two.
    const Case cases[] = {
        {0, 3, 5, 0.0f, 0, 0.5f, 0, 2, 3},
        {50, 0, 0, 0.25f, 2, 0.5f, 39, 0, 0},  // half of 77
        {50, 0, 0, 0.25f, 1, 1.0f, 62, 0, 0},
        {7, 0, 0, 0.0f, 0, 0.25f, 2, 0, 0},    // 1.75
    };
    for (const Case& c : cases) {
        resetBuiltCounts();
        auto object = priced(c.gold, c.wood, c.minerals);
        object->costIncreasePerBuilt = c.increase;
        build(60, c.built);
        // The factor applies to the price at the current count, so two copies built make 77 the
        // starting point and not 50.
        GameCurrencyAmount* refund = object->createScaledCost(c.factor);
        EXPECT_EQ(refund->get("gold"), c.refundGold) << c.gold << " gold x " << c.factor;
        EXPECT_EQ(refund->get("wood"), c.refundWood) << c.wood << " wood x " << c.factor;
        EXPECT_EQ(refund->get("minerals"), c.refundMinerals) << c.minerals << " minerals x " << c.factor;
        EXPECT_EQ(refund->get("rare_green"), 0);
        // The caller releases the amount it was given, after the last read.
        refund->release(1);
    }
}

TEST_F(BuildableObjectTest, PayingTakesTheRisenPriceOnlyWhenEveryCurrencyCovers)
{
    struct Case {
        int32_t gold, wood, minerals;
        bool affordable;
    };
    // With one copy built, 50 gold, 3 wood and 5 minerals have risen to 62,
    // 3 (3.75) and 6 (6.25): the rise applies to every currency.
    const Case cases[] = {
        {62, 3, 6, true},
        {61, 3, 6, false},
        {62, 2, 6, false},
        {62, 3, 5, false},
        {100, 10, 10, true},
    };
    for (const Case& c : cases) {
        resetBuiltCounts();
        registerPriceCurrencies(c.gold, c.wood, c.minerals);
        auto object = priced(50, 3, 5);
        object->costIncreasePerBuilt = 0.25f;
        build(60, 1);
        EXPECT_EQ(object->canAfford(), c.affordable) << c.gold << "/" << c.wood << "/" << c.minerals;
        // pay makes the same decision as canAfford did just before.
        EXPECT_EQ(object->pay(), c.affordable);
        const int32_t owner = CurrencyOwner::kCurrentWallet;
        // A refused payment must leave the other currencies untouched as well: with 62 gold and 2
        // wood, the gold stays at 62.
        EXPECT_EQ(getCurrencyAmount("gold", owner), c.gold - (c.affordable ? 62 : 0));
        EXPECT_EQ(getCurrencyAmount("wood", owner), c.wood - (c.affordable ? 3 : 0));
        EXPECT_EQ(getCurrencyAmount("minerals", owner), c.minerals - (c.affordable ? 6 : 0));
        // The next row registers the same currency names with other amounts.
        clearCurrencies();
    }
}

TEST_F(BuildableObjectTest, AnObjectOfAPlayersTablePaysFromThatPlayersWallet)
{
    // The current wallet is made rich on purpose. Had the gun been charged to it, the second
    // payment below would succeed.
    registerPriceCurrencies(500, 500, 500);
    GameCurrencyAmount start;
    start.add("gold", 30);
    setWallet(3, &start);
    createBuildableObjects(3);
    BuildableObject* theirGun = getBuildableObject(56, 3);  // 20 gold

    EXPECT_TRUE(theirGun->pay());
    // 30 - 20 leaves 10, which does not cover another 20, so the second attempt fails and takes
    // nothing.
    EXPECT_EQ(getCurrencyAmount("gold", 3), 10);
    EXPECT_FALSE(theirGun->pay());
    EXPECT_EQ(getCurrencyAmount("gold", 3), 10);
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 500);
}

TEST_F(BuildableObjectTest, SlotsLimitInstalledModificationsToAllowedIds)
{
    BuildableObject* gun = getBuildableObject(57, 0);  // 3 slots; allows 2 3 7 13 15 14 16 17
    ASSERT_EQ(gun->modificationSlots, 3);

    // All three slots are free here, so the refusal can only come from the id.
    EXPECT_EQ(gun->installModification(5), nullptr);  // never allowed
    // -1 counts the installed mods of every id.
    EXPECT_EQ(gun->countInstalledModifications(-1), 0);

    BuildableObjectModification* first = gun->installModification(2);
    BuildableObjectModification* second = gun->installModification(2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Installing an id twice makes two separate modifications, and both take up a slot.
    EXPECT_NE(first, second);
    ASSERT_NE(gun->installModification(3), nullptr);
    EXPECT_EQ(gun->installModification(7), nullptr);  // allowed, but the slots are full
    EXPECT_EQ(gun->countInstalledModifications(-1), 3);
    EXPECT_EQ(gun->countInstalledModifications(2), 2);

    // Uninstalling by id takes out the later copy.
    gun->uninstallModificationById(2);
    EXPECT_EQ(gun->countInstalledModifications(2), 1);
    EXPECT_EQ(gun->getInstalledModification(0), first);
    // The list closes up after a removal: mod 3 moves from index 2 to 1. An index kept across an
    // uninstall may therefore point at another mod.
    EXPECT_EQ(gun->getInstalledModification(1)->modId, 3);
    EXPECT_EQ(gun->getInstalledModification(2), nullptr);
    EXPECT_EQ(gun->getInstalledModification(-1), nullptr);
    EXPECT_NE(gun->installModification(7), nullptr);  // a slot is free again

    gun->uninstallModificationById(16);  // not installed: nothing happens
    EXPECT_EQ(gun->countInstalledModifications(-1), 3);

    // The limit is read at the time of installing, so raising it makes room for a fourth mod at
    // once.
    gun->modificationSlots = gun->maxModificationSlots;
    EXPECT_NE(gun->installModification(7), nullptr);
    EXPECT_EQ(gun->countInstalledModifications(7), 2);
}

TEST_F(BuildableObjectTest, EachAllowedModIdIsKeptOnce)
{
    BuildableObject* gun = getBuildableObject(56, 0);
    EXPECT_EQ(gun->getAllowedModificationCount(), 7);
    BuildableObjectModification* allowed = gun->findAllowedModification(13);
    ASSERT_NE(allowed, nullptr);
    // Adding an id that is already allowed returns the existing entry, so pointers to it stay good
    // and the count does not grow.
    EXPECT_EQ(gun->addAllowedModification(13), allowed);
    EXPECT_EQ(gun->getAllowedModificationCount(), 7);
    EXPECT_FALSE(gun->isModificationAllowed(4));
    EXPECT_EQ(gun->addAllowedModification(4)->modId, 4);
    EXPECT_EQ(gun->getAllowedModificationCount(), 8);
    // The allowed list keeps the order the catalogue gives.
    const int32_t order[] = {2, 3, 13, 15, 14, 16, 17, 4};
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(gun->allowedModifications[static_cast<size_t>(i)]->modId, order[i]);
}

TEST_F(BuildableObjectTest, DescriptionsListWeaponValues)
{
    struct Case {
        const char* label;
        std::function<void(GameWeapon&)> setUp;
        const char* expected;
    };
    // A block is 50 units, so 400 reads as 8 blocks and 125 as 2.5, while a melee reach of 10 is
    // still shown as 1 block. Values keep one decimal and the rest is cut, as 2,000.5 shows.
    // Intervals below a second are turned into a rate, 1 / 0.5 = 2.0/sec, and long ones stay in
    // seconds. A zero range drops its line, which is why cases about other stats set it to 0.
    const Case cases[] = {
        {"damage, range, piercing and rate",
         [](GameWeapon& w) {
             w.setStat("minDamage", 1250);
             w.setStat("maxDamage", 2000.55f);
             w.setStat("range", 400);
             w.setStat("coolDownDuration", 0.5f);
         },
         "Damage: 1,250.0-2,000.5\nRange: 8 blocks\nArmor Piercing: Low\nRate of Fire: 2.0/sec\n"},
        {"slow rate in seconds, capacity and reload",
         [](GameWeapon& w) {
             w.setStat("range", 0);
             w.setStat("coolDownDuration", 5);
             w.setStat("groupSize", 12);
             w.setStat("reloadDuration", 2.5f);
         },
         "Rate of Fire: 5.0 secs\nCapacity: 12\nReload Time: 2.5 secs\n"},
        {"a single-shot clip has no rate of fire",
         [](GameWeapon& w) {
             w.setStat("range", 0);
             w.setStat("coolDownDuration", 30);
             w.setStat("groupSize", 1);
         },
         "Capacity: 1\n"},
        {"melee reach and area",
         [](GameWeapon& w) {
             w.melee = true;
             w.setStat("range", 10);
             w.setStat("aoe", 125);
         },
         "Range: 1 block\nAOE Radius: 2.5 blocks\n"},
        {"chances",
         [](GameWeapon& w) {
             w.setStat("range", 0);
             w.setStat("slowChance", 0.25f);
             w.setStat("stunChance", 1);
         },
         "Slow Chance: 25% (per attack)\nStun Chance: 100% (per attack)\n"},
    };
    for (const Case& c : cases) {
        BuildableObject object(60);
        object.weapon = new GameWeapon();
        c.setUp(*object.weapon);
        EXPECT_EQ(object.getDescription(true), c.expected) << c.label;
    }
}

TEST_F(BuildableObjectTest, ArmorPiercingIsRatedFromTheStoredFloat)
{
    struct Case {
        float piercing;
        const char* rating;
    };
    // The float nearest 0.3 lies just above it.
    const Case cases[] = {{0.25f, "Low"}, {0.29f, "Low"}, {0.3f, "Medium"}, {0.5f, "Medium"}, {0.6f, "High"},
                          {0.75f, "High"}, {0.8f, "Very High"}, {1.0f, "Very High"}};
    for (const Case& c : cases) {
        BuildableObject object(60);
        object.weapon = new GameWeapon();
        object.weapon->setStat("range", 0);
        // Some damage is needed for the piercing line to appear at all: the rows without damage in
        // the test above print none.
        object.weapon->setStat("maxDamage", 1);
        object.weapon->setStat("armorPiercing", c.piercing);
        EXPECT_EQ(object.getDescription(false),
                  std::string("Damage: 0.0-1.0\nArmor Piercing: ") + c.rating + "\n")
            << c.piercing;
    }
}

TEST_F(BuildableObjectTest, TheCataloguePistolDescribesItself)
{
    // Runs real catalogue values through the formatting, so changing the pistol's stats means
    // changing this text as well.
    EXPECT_EQ(getBuildableObject(200, 0)->getDescription(true),
              "Damage: 3.0-5.0\nRange: 20 blocks\nArmor Piercing: Low\nRate of Fire: 3.0/sec\nCapacity: 15\n"
              "Reload Time: 2.0 secs\n");
    // No weapon, no block lines yet: nothing to say.
    EXPECT_EQ(getBuildableObject(29, 0)->getDescription(true), "");
}

TEST_F(BuildableObjectTest, InstalledModificationsAreListedByName)
{
    BuildableObject* pistol = getBuildableObject(200, 0);
    // The mods go in as 8, 2, 2 but are listed with the damage mod first, so the list does not
    // follow the order of installing. Copies of one id share a line with their number.
    pistol->installModification(8);
    pistol->installModification(2);
    pistol->installModification(2);
    // Taken after the installs, so that both descriptions are made from the same weapon state.
    const std::string stats = pistol->getDescription(false);
    EXPECT_EQ(pistol->getDescription(true), stats + "\nModifications:\n\nDamage Mod (x2)\nReload Mod\n");

    // Without stat lines the names stand alone.
    BuildableObject* wall = getBuildableObject(50, 0);
    wall->installModification(17);
    wall->installModification(13);
    // The heading and the blank lines belong to the case with stat lines in front, and without
    // them they are left out.
    EXPECT_EQ(wall->getDescription(true), "HP Mod\nSalvage Mod\n");
    EXPECT_EQ(wall->getDescription(false), "");
}

TEST_F(BuildableObjectTest, DescriptionsWaitForTheRequiredCharacterLevel)
{
    BuildableObject* laser = getBuildableObject(59, 0);  // character level 12
    // Below the required level the whole text is withheld, not just some of its lines.
    EXPECT_EQ(laser->getDescription(true), "");
    laser->requiredCharacterLevel = 1;
    EXPECT_NE(laser->getDescription(true), "");
}

TEST_F(BuildableObjectTest, DescribingDrawsNothingFromTheSynchronisedGenerator)
{
    // A draw from the generator would move this value, so reading it before and after shows
    // whether a description took one.
    const int32_t before = srands;
    for (int32_t id = 0; id < BuildableObjectCatalogue::kTableSize; ++id)
        if (BuildableObject* object = getBuildableObject(id, 0)) {
            // Lifts the level requirement, because an entry above the player's level returns an
            // empty text and would pass without its description being built.
            object->requiredCharacterLevel = 0;
            object->getDescription(true);
        }
    EXPECT_EQ(srands, before);
}

}  // namespace
