/*
 * Holds the table of crafted modifications and turns one of them into changes on a catalogue
 * entry. The constructor copies a table row into the modification; apply then places weapon and
 * recharge changes as stat modifications under a tag of its own, and adds every factor to the
 * entry's totals. remove undoes both, by the same tag and by subtracting the same factors. Factors
 * that apply gives to no stat, such as hpBonus or powerSource, reach the entry through those
 * totals alone. The entry must already be marked as having its modifications applied, or apply
 * does nothing.
 */
#include "game/items/BuildableObjectModification.h"

#include <algorithm>
#include <cmath>

#include "game/items/BuildableObject.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "velmar/engine/math/MathHelpers.h"

namespace {

// A row is found by its position: the constructor reads index modId - 1, so mod 7 must sit at
// index 6. A new row goes at the end, together with a higher kLastModificationId; the assertion
// after the table checks the number of rows, not their order.
struct ModificationRow {
    int32_t modId;
    const char* name;
    const char* description;
    int32_t maxPerObject;
    // The rows name factors in the order ModificationFactors declares them, as C++ demands: the
    // Armor Mod gives speedAdjustment before armorBonus. Factors not named are 0, which apply
    // takes as nothing to do.
    ModificationFactors factors;
    int32_t rareGreen, rareBlue, rareWhite;
};

// clang-format off
const ModificationRow kModifications[] = {
    {1, "Tactical Light", "Shines a light where you aim, allowing turrets to shoot at illuminated targets at night.", 1, {}, 5, 5, 5},
    {2, "Damage Mod", "Increases this weapon's damage by 25%.", 0, {.damageFactor = 0.25f}, 3, 1, 0},
    {3, "Range Mod", "Increases this weapon's range by 10%.", 0, {.rangeFactor = 0.1f}, 0, 0, 2},
    {4, "AOE Mod", "Increases this weapon's blast radius by 0.5 blocks.", 6, {.aoeBonus = 25}, 2, 1, 2},
    {5, "Stun Mod", "Gives this weapon a chance to stun targets.", 5, {.stunFactor = 0.2f}, 1, 3, 1},
    {6, "Slow Mod", "Gives this weapon a chance to slow targets.", 5, {.slowFactor = 0.2f}, 0, 2, 0},
    {7, "R.O.F. Mod", "Increases this weapon's rate of fire by 20%.", 5, {.fireRateFactor = 0.2f}, 2, 1, 0},
    {8, "Reload Mod", "Decreases this weapon's reload time by 15%.", 5, {.reloadFactor = 0.15f}, 0, 0, 2},
    {9, "Ammo Mod", "Increases this weapon's ammo capacity by 25%.", 0, {.ammoFactor = 0.25f}, 0, 1, 2},
    {10, "Armor Piercing Mod", "Increases this weapon's armor piercing by 20%.", 0, {.armorPiercingBonus = 0.2f}, 3, 0, 0},
    {11, "R.O.F. Mod", "Decreases this weapon's rate of fire by 0.05 seconds.", 5, {.coolDownCut = 0.05f}, 1, 1, 0},
    {12, "Energy Core", "Eliminates this weapon's reload time.", 1, {.energyCore = 1}, 5, 15, 10},
    {13, "HP Mod", "Increases the health of this block by 20 hp.", 5, {.hpBonus = 20}, 2, 2, 2},
    {14, "Power Source", "This turret becomes self powered, no longer requiring power from a power block.", 1, {.powerSource = 1}, 10, 10, 20},
    {15, "Repair Mod", "Slowly repairs this turret over time whenever damaged.", 5, {.repair = 1}, 1, 4, 2},
    {16, "Detector Mod", "Allows this turret to target enemies in the dark, without the aid of a light.", 1, {.detector = 1}, 15, 15, 10},
    {17, "Salvage Mod", "You will recieve 100% of this block's build cost when deleted.", 1, {.salvage = 1}, 10, 10, 10},
    {18, "Power Mod", "Increases the amount of power added to your power grid by this block.", 0, {.powerBonus = 1}, 5, 5, 5},
    {19, "Growth Mod", "Increases the growth rate of farms by 25%.", 2, {.growthFactor = 0.25f}, 0, 4, 3},
    {20, "Nourishment Mod", "Increases the amount of extra health gained on consumption of this farm by 10.", 10, {.nourishmentBonus = 10}, 0, 2, 2},
    {21, "HP Mod", "Increases max health by 20 hp.", 5, {.hpBonus = 20}, 2, 2, 2},
    {22, "Regen Mod", "Slowly regenerates health.", 5, {.regen = 1}, 5, 10, 6},
    {23, "Move Speed Mod", "Increases move speed.", 5, {.moveSpeedBonus = 0.5f}, 4, 2, 7},
    {24, "Armor Mod", "Increases armor by 5%, while slightly decreasing speed.", 5, {.speedAdjustment = -0.5f, .armorBonus = 0.05f}, 1, 1, 1},
    {25, "Ranged Armor Mod", "Increases resistance to ranged attacks by 10%, while slightly decreasing speed.", 5, {.speedAdjustment = -0.2f, .rangedArmorBonus = 0.1f}, 0, 0, 2},
    {26, "Melee Armor Mod", "Increases to melee attacks by 10%, while slightly decreasing speed.", 5, {.speedAdjustment = -0.2f, .meleeArmorBonus = 0.1f}, 2, 0, 0},
    {27, "Lightweight Mod", "Cancels out a portion of the move speed penalty given by armor.", 5, {.speedAdjustment = 0.5f}, 0, 2, 0},
    {28, "Range Mod", "Increases this object's range by 1 block.", 5, {.rangeBonus = 50}, 0, 0, 1},
    {29, "Range Mod", "Increases this object's range by 2 blocks.", 5, {.rangeBonus = 100}, 0, 0, 2},
    {30, "Range Mod", "Increases this object's range by 10 blocks.", 5, {.rangeBonus = 500}, 0, 0, 8},
    {31, "Identification Mod", "Identifies each enemy (melee, ranged, shadow, etc).", 1, {.identification = 1}, 7, 7, 7},
    {32, "Status Mod", "Identifies the status of enemies (moving, attacking, etc).", 1, {.statusDisplay = 1}, 0, 4, 2},
    {33, "Barracks Mod", "Identifies where your barracks is located.", 1, {.barracksLocator = 1}, 0, 2, 2},
    {34, "Shield Strength Mod", "Further increases resistance to damage.", 3, {.armorBonus = 0.05f}, 0, 2, 0},
    {35, "Accuracy Mod", "Increases this weapon's accuracy by 20%.", 4, {.accuracyFactor = 0.2f}, 2, 0, 0},
    {36, "Range Mod", "Increases the range of your jump pack.", 5, {.rangeBonus = 1}, 0, 1, 1},
    {37, "Reload Mod", "Decreases this object's recharge time by 15%.", 5, {.rechargeFactor = 0.15f}, 1, 2, 1},
};
// clang-format on

static_assert(sizeof kModifications / sizeof kModifications[0] == kLastModificationId);

// Every factor of the two records, paired, in field order.
template <class Visit>
void forEachFactor(const ModificationFactors& from, ModificationFactors& to, Visit visit)
{
    // A new field of ModificationFactors needs a line here, or it would never reach an object's
    // totals. The fields are a mix of float and int32_t, so visit has to accept both.
    visit(from.damageFactor, to.damageFactor);
    visit(from.rangeFactor, to.rangeFactor);
    visit(from.aoeBonus, to.aoeBonus);
    visit(from.stunFactor, to.stunFactor);
    visit(from.slowFactor, to.slowFactor);
    visit(from.fireRateFactor, to.fireRateFactor);
    visit(from.coolDownCut, to.coolDownCut);
    visit(from.reloadFactor, to.reloadFactor);
    visit(from.energyCore, to.energyCore);
    visit(from.ammoFactor, to.ammoFactor);
    visit(from.armorPiercingBonus, to.armorPiercingBonus);
    visit(from.accuracyFactor, to.accuracyFactor);
    visit(from.rechargeFactor, to.rechargeFactor);
    visit(from.powerSource, to.powerSource);
    visit(from.repair, to.repair);
    visit(from.detector, to.detector);
    visit(from.salvage, to.salvage);
    visit(from.powerBonus, to.powerBonus);
    visit(from.growthFactor, to.growthFactor);
    visit(from.nourishmentBonus, to.nourishmentBonus);
    visit(from.hpBonus, to.hpBonus);
    visit(from.regen, to.regen);
    visit(from.moveSpeedBonus, to.moveSpeedBonus);
    visit(from.speedAdjustment, to.speedAdjustment);
    visit(from.armorBonus, to.armorBonus);
    visit(from.rangedArmorBonus, to.rangedArmorBonus);
    visit(from.meleeArmorBonus, to.meleeArmorBonus);
    visit(from.rangeBonus, to.rangeBonus);
    visit(from.identification, to.identification);
    visit(from.statusDisplay, to.statusDisplay);
    visit(from.barracksLocator, to.barracksLocator);
}

// The share of a chance's or cool-down's headroom one copy takes: the factor's
// share while there is headroom, half the (negative) headroom once it is gone.
double headroomShare(double headroom, float factor)
{
    // With a factor of 0.2, a headroom of 0.9 gives 0.18, a headroom of -0.1 gives -0.05, and 0
    // gives 0. A factor above 0.5 takes no more than half of a positive headroom.
    return headroom < 2 * headroom * factor ? headroom * 0.5 : headroom * factor;
}

}  // namespace

BuildableObjectModification::BuildableObjectModification(int32_t modId)
    : uniqueNumber(nextUniqueId()), modId(modId), rareCost(new GameCurrencyAmount())
{
    // rareCost exists before this check, so an empty modification still has one for the destructor
    // to release. Its factors stay 0, the starting point an object's totals need.
    if (modId < 1 || modId > kLastModificationId)
        return;
    const ModificationRow& row = kModifications[modId - 1];
    // Assigns the factor part alone; appliedTo and uniqueNumber are untouched.
    static_cast<ModificationFactors&>(*this) = row.factors;
    maxPerObject = row.maxPerObject;
    name = row.name;
    description = row.description;
    rareCost->add("rare_green", row.rareGreen);
    rareCost->add("rare_blue", row.rareBlue);
    rareCost->add("rare_white", row.rareWhite);
}

BuildableObjectModification::~BuildableObjectModification()
{
    rareCost->release(1);
}

// Made from the unique number and not the mod id, so two copies of one mod on the same object can
// be removed separately.
std::string BuildableObjectModification::getTag() const
{
    return "mod" + std::to_string(uniqueNumber);
}

void BuildableObjectModification::apply(BuildableObject* object)
{
    // Built catalogue ids start at 1, so a positive appliedTo means this copy is already in place,
    // on this object or another, and must not be added twice.
    if (appliedTo > 0 || !object || !object->areModificationsApplied())
        return;
    appliedTo = object->catalogueId;
    const std::string tag = getTag();

    if (GameWeapon* w = object->weapon) {
        auto add = [&](const char* stat, double amount) {
            w->addStatModification(tag, stat, false, static_cast<float>(amount), 0);
        };
        if (damageFactor != 0) {
            // Shares are taken of the base stat, so copies do not compound: on a weapon with a
            // base maximum of 20, each Damage Mod adds 5.
            add("minDamage", w->getBaseStat("minDamage") * damageFactor);
            add("maxDamage", w->getBaseStat("maxDamage") * damageFactor);
        }
        if (rangeFactor != 0)
            add("range", w->getBaseStat("range") * rangeFactor);
        if (aoeBonus != 0)
            add("aoe", aoeBonus);
        if (stunFactor != 0) {
            // Fast weapons get a lower cap: the Pistol's cool-down of 0.33 gives 0.66, and a stun
            // chance of 0 then gains 0.132. The current chance is subtracted here, not the base
            // one. A chance already above the cap would give a negative share, which is turned
            // into 0.
            const double cap = std::min(2.0 * w->getBaseStat("coolDownDuration"), 0.9);
            add("stunChance", std::max(headroomShare(cap - w->stunChance, stunFactor), 0.0));
        }
        if (slowFactor != 0) {
            // Not floored: a slow chance above its cap is lowered.
            const double cap = std::min(2.0 * w->getBaseStat("coolDownDuration"), 1.0);
            // The Support Bot's cool-down of 2 gives a cap of 1. From its chance of 0.25, one Slow
            // Mod adds 0.2 of the remaining 0.75, which is 0.15.
            add("slowChance", headroomShare(cap - w->slowChance, slowFactor));
        }
        if (fireRateFactor != 0) {
            // This factor stops short of 15% of the base cool-down or 0.04 seconds, whichever is
            // longer. For a base of 0.15 the floor is 0.04, and the first R.O.F. Mod takes 0.2 of
            // 0.11, so 0.022. A cool-down already below the floor has negative headroom and is
            // lengthened by half the gap.
            const double floor = std::max(w->getBaseStat("coolDownDuration") * 0.15, 0.04);
            add("coolDownDuration", -headroomShare(w->coolDownDuration - floor, fireRateFactor));
        }
        if (coolDownCut != 0)
            add("coolDownDuration", -coolDownCut);
        if (reloadFactor != 0)
            add("reloadDuration", -(w->getBaseStat("reloadDuration") * reloadFactor));
        // Large enough to outweigh ammo mods as well: the biggest group size among the catalogue's
        // weapons is 200.
        if (energyCore != 0)
            add("groupSize", -999999);
        // Rounded up to a whole number: a group of 15 gains 3.75, so 4, and a group of 3 gains 1.
        // The lower limit matters for a base of 0.
        if (ammoFactor != 0)
            add("groupSize", std::max(std::ceil(w->getBaseStat("groupSize") * ammoFactor), 1.0f));
        if (armorPiercingBonus != 0)
            add("armorPiercing", armorPiercingBonus);
        if (accuracyFactor != 0)
            add("spread", -(w->getBaseStat("spread") * accuracyFactor));
    }
    // Changes the object's own reload time, so it works for items without a weapon: the Jump
    // Pack's 15 loses 2.25 for each copy.
    if (rechargeFactor != 0)
        object->addStatModification(tag, "reloadDuration", false, -(object->getBaseStat("reloadDuration") * rechargeFactor), 0);
    addTo(object->modificationTotals);
}

void BuildableObjectModification::remove(BuildableObject* object)
{
    // A modification that is not applied has -1 here and matches no built entry, so a second
    // remove does not subtract twice.
    if (!object || object->catalogueId != appliedTo)
        return;
    appliedTo = -1;
    const std::string tag = getTag();
    // apply may have used the tag on both the weapon and the object, so both are cleared.
    if (object->weapon)
        object->weapon->removeStatModificationsByTag(tag);
    object->removeStatModificationsByTag(tag);
    subtractFrom(object->modificationTotals);
}

// Sums the weapon factors too, although the weapon gets those separately. The name, price and
// appliedTo of the totals are left alone.
void BuildableObjectModification::addTo(BuildableObjectModification* totals) const
{
    if (totals)
        forEachFactor(*this, *totals, [](auto from, auto& to) { to += from; });
}

void BuildableObjectModification::subtractFrom(BuildableObjectModification* totals) const
{
    if (totals)
        forEachFactor(*this, *totals, [](auto from, auto& to) { to -= from; });
}
