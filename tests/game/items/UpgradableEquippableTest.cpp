/*
 * Checks layers that game items are built from: levels that can be bought and refunded, stats that
 * take modifications, and bonuses that travel with an item to whatever holds it. Small classes
 * wrap one layer each, and a weapon at the end carries them together. Equipping adds modifications
 * to the holder's stats and records their ids in the item's bonuses; unequipping takes them back.
 * Levels change one step at a time, and each step runs the hook.
 */
#include <vector>

#include "ItemTestSupport.h"
#include "game/items/Equippable.h"
#include "game/items/GameWeapon.h"
#include "game/items/Stats.h"
#include "game/items/Upgradable.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

class Building : public Upgradable<EventDispatcher> {
public:
    // level already holds the new value when the hook runs, so a pair reads as from and to.
    void onLevelChanged(int32_t previous) override { changes.push_back({previous, level}); }
    struct Change {
        int32_t previous, now;
        bool operator==(const Change& o) const { return previous == o.previous && now == o.now; }
    };
    std::vector<Change> changes;
};

class Holder : public Stats<EventDispatcher> {
public:
    // The last argument is the starting value: getStat gives 10 and 100 without bonuses, although
    // the fields begin at 0.
    Holder()
    {
        addStat("maxDamage", &maxDamage, -999999.0f, 999999.0f, 10.0f);
        addStat("range", &range, 0.0f, 999999.0f, 100.0f);
    }
    float maxDamage = 0.0f;
    float range = 0.0f;
};

class Trinket : public Equippable<EventDispatcher> {};

struct EventLog : public Object {
    std::vector<int32_t> types;
    void heard(Event* e) { types.push_back(e->type); }
};

class UpgradableTest : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        registerCurrency("gold", "Gold", "In-game currency", "", 0, -1);
    }
    void TearDown() override
    {
        clearCurrencies();
        ItemTest::TearDown();
    }
};

TEST_F(UpgradableTest, LevelsStopAtTheMaximumAndDowngradesRefundEachStep)
{
    Building b;
    b.maxLevel = 3;
    b.downgradeRefund->add("gold", 7);
    // Asking for 5 climbs to the maximum of 3 and reports false because the target was not
    // reached.
    EXPECT_FALSE(b.setLevel(5, false));
    EXPECT_EQ(b.level, 3);
    EXPECT_EQ(b.getIntProperty("level"), 3);
    // Three steps down at 7 gold each make the 21 in the wallet.
    EXPECT_TRUE(b.setLevel(0, true));
    EXPECT_EQ(b.level, 0);
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 21);
    using C = Building::Change;
    EXPECT_EQ(b.changes, (std::vector<C>{{0, 1}, {1, 2}, {2, 3}, {3, 2}, {2, 1}, {1, 0}}));
    // The same level still runs the hook.
    EXPECT_TRUE(b.setLevel(0, false));
    EXPECT_EQ(b.changes.back(), (C{0, 0}));
    EXPECT_FALSE(b.downgrade(true));
}

TEST_F(UpgradableTest, PaidUpgradesNeedTheMoneyAndTakeIt)
{
    Building b;  // no maximum
    b.upgradeCost->add("gold", 50);
    // 120 pays for two steps at 50 and leaves 20, so the third is refused.
    setCurrencyAmount("gold", 120, CurrencyOwner::kCurrentWallet);
    EXPECT_TRUE(b.upgrade(true));
    EXPECT_TRUE(b.upgrade(true));
    EXPECT_FALSE(b.upgrade(true));
    EXPECT_EQ(b.level, 2);
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 20);
    EXPECT_TRUE(b.upgrade(false));  // free when paying is not asked
    EXPECT_EQ(getCurrencyAmount("gold", CurrencyOwner::kCurrentWallet), 20);
    // The 20 left do not cover the first paid step, so the level stays at 3.
    EXPECT_FALSE(b.setLevel(10, true));
    EXPECT_EQ(b.level, 3);
}

TEST_F(UpgradableTest, RequirementsHoldUntilTheOtherObjectCatchesUp)
{
    Building barracks, wall;
    wall.level = 1;
    // The wall must have reached level 2; it starts at 1, so the barracks cannot upgrade until the
    // wall gains a level.
    barracks.addLevelItem(&wall, 2);
    EXPECT_FALSE(barracks.canUpgrade(false));
    wall.upgrade(false);
    EXPECT_TRUE(barracks.upgrade(false));
    // Back at 1 the wall would block again, so the next upgrade succeeds only because the
    // requirement is removed.
    wall.downgrade(false);
    barracks.removeLevelItem(&wall);
    EXPECT_TRUE(barracks.upgrade(false));
    EXPECT_EQ(barracks.levelRequirements.count(2), 1u);  // the emptied list stays
}

TEST_F(UpgradableTest, LevelChangesNotifyEvenBackToTheSameValue)
{
    Building b;
    std::vector<int> seen;
    struct L : public Object {
        std::vector<int>* seen;
        void heard(int32_t v) { seen->push_back(v); }
    } listener;
    listener.seen = &seen;
    b.addPropertyListener("level", FunctorWrapper(&listener, &L::heard));
    b.upgrade(false);
    b.downgrade(false);
    EXPECT_EQ(seen, (std::vector<int>{1, 0}));
    // listener is declared after b and so destroyed before it, which means b must let go of it
    // here.
    b.removeAllPropertyListenersOf(&listener);
}

class EquippableTest : public ItemTest {};

TEST_F(EquippableTest, BonusesFollowTheItemOntoItsHolder)
{
    Holder first, second;
    Trinket item;
    EventLog log;
    item.addEventListener(IEquippable::kEquippedEvent, FunctorWrapper(&log, &EventLog::heard));
    item.addEventListener(IEquippable::kUnequippedEvent, FunctorWrapper(&log, &EventLog::heard));
    item.addEquipBonus("maxDamage", 5.0f);
    item.addEquipBonus("range", 0.0f);

    item.equip(&first, false);
    EXPECT_TRUE(item.isEquipped());
    EXPECT_EQ(first.getStat("maxDamage"), 15.0f);
    EXPECT_EQ(first.modifications.size(), 1u);  // the zero bonus adds nothing
    EXPECT_EQ(item.equipBonuses[1].modificationId, -1);

    item.equip(&second, false);  // not forced: stays
    EXPECT_EQ(item.getHolder(), &first);
    // Forcing moves the item: the 5 leaves the first holder and reaches the second, and the log
    // gets an unequip followed by an equip.
    item.equip(&second, true);
    EXPECT_EQ(first.getStat("maxDamage"), 10.0f);
    EXPECT_EQ(second.getStat("maxDamage"), 15.0f);

    // Bonuses added while equipped wait for the next equip.
    item.addEquipBonus("range", 20.0f);
    EXPECT_EQ(second.getStat("range"), 100.0f);
    item.unequip();
    EXPECT_EQ(second.getStat("maxDamage"), 10.0f);
    EXPECT_EQ(item.getHolder(), &second);  // remembered
    item.equip(&second, false);
    EXPECT_EQ(second.getStat("range"), 120.0f);
    EXPECT_EQ(log.types, (std::vector<int32_t>{5230, 5231, 5230, 5231, 5230}));

    // Equipping onto null with force amounts to unequipping, so range drops from 120 to 100.
    item.equip(nullptr, true);
    EXPECT_FALSE(item.isEquipped());
    EXPECT_EQ(second.getStat("range"), 100.0f);
}

TEST_F(EquippableTest, RemovingBonusesMatchesStatAndAmountExactly)
{
    Holder holder;
    Trinket item;
    item.addEquipBonus("range", 2.0f);
    int32_t damage = item.addEquipBonus("maxDamage", 3.0f);
    item.addEquipBonus("maxDamage", 3.0f);
    item.equip(&holder, false);
    EXPECT_EQ(holder.getStat("maxDamage"), 16.0f);

    // The stored amount is 2.0, so 1.5 matches nothing and the range stays at 102.
    item.removeEquipBonus("range", 1.5f);
    EXPECT_EQ(holder.getStat("range"), 102.0f);
    // Both damage bonuses are 3.0; the id picks one of them, taking 16 to 13, and the next call
    // finds the other by its amount.
    item.removeEquipBonusById(damage);
    EXPECT_EQ(holder.getStat("maxDamage"), 13.0f);
    item.removeEquipBonus("maxDamage", 3.0f);
    EXPECT_EQ(holder.getStat("maxDamage"), 10.0f);
    ASSERT_EQ(item.equipBonuses.size(), 1u);
    item.clearEquipBonuses();
    EXPECT_EQ(holder.getStat("range"), 100.0f);
    EXPECT_TRUE(item.equipBonuses.empty());
}

TEST_F(EquippableTest, TwoItemsOnOneHolderKeepTheirOwnTags)
{
    Holder holder;
    Trinket a, b;
    a.addEquipBonus("maxDamage", 1.0f);
    b.addEquipBonus("maxDamage", 2.0f);
    EXPECT_NE(a.equipTag, b.equipTag);
    a.equip(&holder, false);
    b.equip(&holder, false);
    EXPECT_EQ(holder.getStat("maxDamage"), 13.0f);
    // Taking a off removes its 1 and leaves b's 2 on the base of 10, which gives 12.
    a.unequip();
    EXPECT_EQ(holder.getStat("maxDamage"), 12.0f);
}

TEST_F(EquippableTest, AWeaponEquipsItsBonusesOnAnotherWeapon)
{
    // The weapon chain carries every layer: a weapon can be equipped and upgraded.
    GameWeapon scope, rifle;
    rifle.maxDamage = 10.0f;
    scope.addEquipBonus("maxDamage", 4.0f);
    scope.equip(&rifle, false);
    EXPECT_EQ(rifle.getStat("maxDamage"), 14.0f);
    scope.unequip();
    EXPECT_EQ(rifle.getStat("maxDamage"), 10.0f);
    EXPECT_EQ(rifle.getIntProperty("Upgradable"), 1);
    EXPECT_EQ(rifle.getIntProperty("Equippable"), 1);
}

} // namespace
