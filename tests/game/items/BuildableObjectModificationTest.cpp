/*
 * Checks how modifications change a weapon, an object's own reload time and its
 * modificationTotals, and how those changes are taken back. A modification has to be allowed
 * first, then installed in a free slot, and it takes effect while its object is in the applied
 * state. Installing on an applied object acts at once; otherwise the effect waits for
 * applyModifications. Stat changes are tagged per copy, so one copy can be removed without
 * disturbing another of the same id.
 */
#include <functional>
#include <memory>
#include <vector>

#include "ItemTestSupport.h"
#include "game/items/BuildableObject.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

class BuildableObjectModificationTest : public ItemTest {
protected:
    // An entry whose weapon does 10-20 damage over 400 units, fires every
    // 0.2 s from clips of 30 that reload in 10 s, with a spread of 15; every
    // mod id is allowed and there are slots to spare.
    static std::unique_ptr<BuildableObject> armed(int32_t catalogueId = 56)
    {
        auto object = std::make_unique<BuildableObject>(catalogueId);
        auto* weapon = new GameWeapon();
        object->weapon = weapon;
        weapon->setStat("minDamage", 10);
        weapon->setStat("maxDamage", 20);
        weapon->setStat("range", 400);
        weapon->setStat("coolDownDuration", 0.2f);
        weapon->setStat("groupSize", 30);
        weapon->setStat("reloadDuration", 10);
        weapon->setStat("spread", 15);
        // Running up to kLastModificationId keeps every id installable, so a null from
        // installModification in these tests does not come from a missing permission.
        for (int32_t modId = 1; modId <= kLastModificationId; ++modId)
            object->addAllowedModification(modId);
        object->modificationSlots = 20;
        // Nothing is installed yet. The call puts the object in the applied state, so later
        // installs reach the weapon immediately; without it the tests would read base values.
        object->applyModifications();
        return object;
    }
};

TEST_F(BuildableObjectModificationTest, WeaponModificationsStackOnTheBaseValues)
{
    // One row: the mods to install in order, a change to the weapon made before them, and the stat
    // to read afterwards.
    struct Case {
        const char* label;
        std::vector<int32_t> mods;
        std::function<void(GameWeapon&)> setUp;
        const char* stat;
        float expected;
    };
    auto none = [](GameWeapon&) {};
    // Two kinds of stacking appear here. Range adds a share of the base per copy, 400 + 40 + 40 =
    // 480. Stun and rate of fire close a fifth of the gap that is left, so a second copy gains
    // less: 0.08, then 0.08 + 0.32 / 5 = 0.144, and 0.168, then 0.168 - 0.128 / 5 = 0.1424. Extra
    // ammo is rounded up, 7.5 to 8 and 0.25 to 1, so even a clip of one grows.
    const Case cases[] = {
        // Each damage mod adds a quarter of the base, not of the current value.
        {"one damage mod, min", {2}, none, "minDamage", 12.5f},
        {"two damage mods, min", {2, 2}, none, "minDamage", 15},
        {"two damage mods, max", {2, 2}, none, "maxDamage", 30},
        {"range mod", {3}, none, "range", 440},
        {"two range mods", {3, 3}, none, "range", 480},
        {"two AOE mods", {4, 4}, none, "aoe", 50},
        // Cap min(2 x 0.2, 0.9) = 0.4: a fifth of the headroom, then a fifth of what is left.
        {"stun mod", {5}, none, "stunChance", 0.08f},
        {"two stun mods", {5, 5}, none, "stunChance", 0.144f},
        {"stun above its cap", {5}, [](GameWeapon& w) { w.setStat("stunChance", 0.5f); }, "stunChance", 0.5f},
        {"slow mod", {6}, none, "slowChance", 0.08f},
        // Half the excess over the cap is taken back.
        {"slow above its cap", {6}, [](GameWeapon& w) { w.setStat("slowChance", 0.6f); }, "slowChance", 0.5f},
        // Headroom 0.2 - max(0.03, 0.04) = 0.16; a fifth of it.
        {"rate of fire mod", {7}, none, "coolDownDuration", 0.168f},
        {"two rate of fire mods", {7, 7}, none, "coolDownDuration", 0.1424f},
        {"rate of fire on a slow gun", {7}, [](GameWeapon& w) { w.setStat("coolDownDuration", 2); }, "coolDownDuration",
         1.66f},
        {"cool-down cut", {11}, none, "coolDownDuration", 0.15f},
        {"reload mod", {8}, none, "reloadDuration", 8.5f},
        {"ammo mod on 30", {9}, none, "groupSize", 38},
        {"ammo mod on 3", {9}, [](GameWeapon& w) { w.setStat("groupSize", 3); }, "groupSize", 4},
        {"ammo mod on 1", {9}, [](GameWeapon& w) { w.setStat("groupSize", 1); }, "groupSize", 2},
        {"armour piercing mod", {10, 10}, none, "armorPiercing", 0.4f},
        {"accuracy mod", {35}, none, "spread", 12},
        {"energy core", {12}, none, "groupSize", 30 - 999999},
        {"block and character mods leave the weapon alone", {13, 21, 24, 28}, none, "maxDamage", 20},
    };
    for (const Case& c : cases) {
        // A fresh object per row keeps one row's mods out of the next.
        auto object = armed();
        // Has to run before the installs, because the mods are worked out from the values set
        // here.
        c.setUp(*object->weapon);
        for (int32_t modId : c.mods)
            ASSERT_NE(object->installModification(modId), nullptr) << c.label;
        // The tolerance allows for float rounding in results such as 0.1424.
        EXPECT_NEAR(object->weapon->getStat(c.stat), c.expected, 1e-5f) << c.label;
    }
}

TEST_F(BuildableObjectModificationTest, RemovingOneCopyLeavesTheOthersAsIfAlone)
{
    auto object = armed();
    GameWeapon& weapon = *object->weapon;
    object->installModification(2);
    object->installModification(2);
    // Takes out a single copy, not both. What remains is 10 + 2.5, the same as if one mod had been
    // installed from the start.
    object->uninstallModificationById(2);
    EXPECT_FLOAT_EQ(weapon.minDamage, 12.5f);
    EXPECT_FLOAT_EQ(weapon.maxDamage, 25);
    EXPECT_FLOAT_EQ(object->modificationTotals->damageFactor, 0.25f);

    object->uninstallModificationById(2);
    EXPECT_FLOAT_EQ(weapon.minDamage, 10);
    EXPECT_FLOAT_EQ(weapon.maxDamage, 20);
    // Checks that no stat change is left on the weapon, which equal values alone would not prove.
    EXPECT_FALSE(weapon.hasStatModifications());
    EXPECT_EQ(object->modificationTotals->damageFactor, 0);
}

TEST_F(BuildableObjectModificationTest, ModificationsTakeEffectOnlyWhileTheObjectsAreApplied)
{
    auto object = armed();
    // armed() returns an applied object, so it has to be switched off before the installs for them
    // to stay without effect.
    object->removeModifications();
    object->installModification(2);
    object->installModification(13);
    EXPECT_EQ(object->weapon->maxDamage, 20);
    EXPECT_EQ(object->modificationTotals->hpBonus, 0);

    object->applyModifications();
    // The repeated call must change nothing. Applying twice would give 30 damage and 40 hit
    // points.
    object->applyModifications();
    EXPECT_FLOAT_EQ(object->weapon->maxDamage, 25);
    EXPECT_EQ(object->modificationTotals->hpBonus, 20);
    EXPECT_FLOAT_EQ(object->modificationTotals->damageFactor, 0.25f);

    // Each copy applies once, however often it is asked.
    object->getInstalledModification(0)->apply(object.get());
    EXPECT_FLOAT_EQ(object->weapon->maxDamage, 25);

    object->removeModifications();
    // Removing again must not take the bonus off a second time and push the values below their
    // base.
    object->removeModifications();
    EXPECT_EQ(object->weapon->maxDamage, 20);
    EXPECT_EQ(object->modificationTotals->hpBonus, 0);
    EXPECT_EQ(object->modificationTotals->damageFactor, 0);
}

TEST_F(BuildableObjectModificationTest, RemovingFromAnotherObjectDoesNothing)
{
    // The two objects have different catalogue ids because appliedTo records that id, 56 here, for
    // the object that has the effect.
    auto object = armed(56);
    auto other = armed(57);
    BuildableObjectModification* damage = object->installModification(2);
    ASSERT_NE(damage, nullptr);
    damage->remove(other.get());
    EXPECT_FLOAT_EQ(object->weapon->maxDamage, 25);
    EXPECT_EQ(damage->appliedTo, 56);
    // Applied somewhere already: another object does not get it too.
    damage->apply(other.get());
    EXPECT_EQ(other->weapon->maxDamage, 20);
}

TEST_F(BuildableObjectModificationTest, TheRechargeModShortensTheObjectsOwnReload)
{
    // This object has no weapon, so the mod works on the reload time stored in the object itself.
    auto pack = std::make_unique<BuildableObject>(214);
    pack->setStat("reloadDuration", 15);
    pack->addAllowedModification(37);
    pack->modificationSlots = 2;
    pack->applyModifications();
    pack->installModification(37);
    EXPECT_FLOAT_EQ(pack->reloadDuration, 12.75f);
    pack->installModification(37);
    // Each copy takes 15% of the base, 2.25, off the time. Taking 15% of the already shortened
    // 12.75 would give about 10.84 instead.
    EXPECT_FLOAT_EQ(pack->reloadDuration, 10.5f);
    pack->removeModifications();
    EXPECT_FLOAT_EQ(pack->reloadDuration, 15);
}

TEST_F(BuildableObjectModificationTest, TotalsAddUpTheAppliedFactors)
{
    auto object = armed();
    // Id 13 appears twice to show that copies add up: 20 + 20 = 40 hit points.
    for (int32_t modId : {13, 13, 14, 24, 25, 27, 30, 19})
        object->installModification(modId);
    const BuildableObjectModification& totals = *object->modificationTotals;
    // The totals are themselves a BuildableObjectModification, used as a running sum, and id 0
    // marks them as no particular mod.
    EXPECT_EQ(totals.modId, 0);
    EXPECT_EQ(totals.hpBonus, 40);
    EXPECT_EQ(totals.powerSource, 1);
    // Written as the sum of the separate contributions, which come to -0.2.
    EXPECT_FLOAT_EQ(totals.speedAdjustment, -0.5f - 0.2f + 0.5f);
    EXPECT_FLOAT_EQ(totals.armorBonus, 0.05f);
    EXPECT_FLOAT_EQ(totals.rangedArmorBonus, 0.1f);
    EXPECT_FLOAT_EQ(totals.rangeBonus, 500);
    EXPECT_FLOAT_EQ(totals.growthFactor, 0.25f);
    // A factor that none of the installed ids carries stays at zero.
    EXPECT_EQ(totals.salvage, 0);
}

TEST_F(BuildableObjectModificationTest, ModIdsCarryTheirNamesLimitsAndRarePrices)
{
    struct Case {
        int32_t modId;
        const char* name;
        int32_t maxPerObject;
        int32_t green, blue, white;
    };
    // Names are not unique, since 7 and 11 share one, so code must tell mods apart by id. A limit
    // of 0, as on id 2, does not forbid the mod: other tests install two copies of it.
    const Case cases[] = {
        {1, "Tactical Light", 1, 5, 5, 5},  {2, "Damage Mod", 0, 3, 1, 0},   {7, "R.O.F. Mod", 5, 2, 1, 0},
        {11, "R.O.F. Mod", 5, 1, 1, 0},     {12, "Energy Core", 1, 5, 15, 10}, {20, "Nourishment Mod", 10, 0, 2, 2},
        {34, "Shield Strength Mod", 3, 0, 2, 0}, {37, "Reload Mod", 5, 1, 2, 1},
        // Outside the table: an empty modification.
        {0, "", 0, 0, 0, 0}, {38, "", 0, 0, 0, 0}, {-3, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BuildableObjectModification modification(c.modId);
        EXPECT_EQ(modification.name, c.name) << c.modId;
        EXPECT_EQ(modification.maxPerObject, c.maxPerObject) << c.modId;
        EXPECT_EQ(modification.rareCost->get("rare_green"), c.green) << c.modId;
        EXPECT_EQ(modification.rareCost->get("rare_blue"), c.blue) << c.modId;
        EXPECT_EQ(modification.rareCost->get("rare_white"), c.white) << c.modId;
        // -1 means the modification is not applied to an object yet.
        EXPECT_EQ(modification.appliedTo, -1);
    }
    // Every copy tags its stat changes with a number of its own.
    BuildableObjectModification a(2), b(2);
    EXPECT_NE(a.getTag(), b.getTag());
    // The tag is built from uniqueNumber and not from modId, which is what keeps two copies of id
    // 2 apart.
    EXPECT_EQ(a.getTag(), "mod" + std::to_string(a.uniqueNumber));
}

}  // namespace
