/*
 * Builds the info text line by line, adding a line only when the weapon's values call for it, and
 * counts installed modifications by name to give one line for each.
 */
#include "game/items/ObjectDescription.h"

#include <map>

#include "game/items/BuildableObjectModification.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/text/StringHelpers.h"

std::string ObjectDescription::weaponLines(GameWeapon& weapon)
{
    std::string text;
    const bool damages = weapon.minDamage > 0 || weapon.maxDamage > 0;
    if (damages)
        text += "Damage: " + formatNumber(1, weapon.minDamage) + "-" + formatNumber(1, weapon.maxDamage) + "\n";
    // Distances are divided by 50 to give blocks, so a range of 300 reads as 6; melee weapons show
    // 1 block whatever their range.
    if (weapon.range > 0) {
        if (weapon.melee)
            text += "Range: 1 block\n";
        else
            text += "Range: " + formatNumber(0, weapon.range / 50) + " blocks\n";
    }
    if (weapon.aoe > 0)
        text += "AOE Radius: " + formatNumber(1, weapon.aoe / 50) + " blocks\n";
    if (damages) {
        const double piercing = weapon.armorPiercing;
        const char* level = piercing <= 0.3 ? "Low" : piercing <= 0.6 ? "Medium" : piercing <= 0.8 ? "High" : "Very High";
        text += std::string("Armor Piercing: ") + level + "\n";
    }
    const float coolDown = weapon.coolDownDuration;
    // A cool-down of up to one second is turned into a rate per second, 0.25 giving 4; a longer
    // one is shown as the seconds themselves. A group size of 1 gets no such line.
    if (coolDown > 0 && weapon.groupSize != 1) {
        if (coolDown <= 1)
            text += "Rate of Fire: " + formatNumber(1, 1 / coolDown) + "/sec\n";
        else
            text += "Rate of Fire: " + formatNumber(1, coolDown) + " secs\n";
    }
    if (weapon.groupSize > 0) {
        text += "Capacity: " + formatNumber(0, weapon.groupSize) + "\n";
        if (weapon.reloadDuration > 0)
            text += "Reload Time: " + formatNumber(1, weapon.reloadDuration) + " secs\n";
    }
    if (weapon.slowChance > 0)
        text += "Slow Chance: " + formatNumber(0, weapon.slowChance * 100) + "% (per attack)\n";
    if (weapon.stunChance > 0)
        text += "Stun Chance: " + formatNumber(0, weapon.stunChance * 100) + "% (per attack)\n";
    return text;
}

std::string ObjectDescription::modificationLines(
    const std::vector<std::unique_ptr<BuildableObjectModification>>& installed)
{
    // The map both counts and sorts: two entries named A and one named B give "A (x2)" and then
    // "B".
    std::map<std::string, int> counts;
    for (const auto& modification : installed)
        ++counts[modification->name];
    std::string text;
    for (const auto& [name, count] : counts)
        text += count == 1 ? name + "\n" : name + " (x" + std::to_string(count) + ")\n";
    return text;
}
