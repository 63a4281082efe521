#pragma once

#include <memory>
#include <string>
#include <vector>

class BuildableObjectModification;
class GameWeapon;

// The info text of catalogue entries, for the build menu and crafting window.
// Shows only: it reads the entry and its weapon and changes neither.
class ObjectDescription {
public:
    // Damage, range, area, armour piercing, rate of fire, capacity and effect chances.
    static std::string weaponLines(GameWeapon& weapon);
    // One line per modification name, in byte order, with " (xN)" for repeats.
    static std::string modificationLines(const std::vector<std::unique_ptr<BuildableObjectModification>>& installed);
};
