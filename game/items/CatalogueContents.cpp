/*
 * Fills a newly made catalogue entry from fixed rule tables, looked up by its catalogue id.
 * applyCatalogueContents tries blocks, then equipment, then bots; the matching row gives the name,
 * build group, slots and allowed modifications, plus the settings that belong to that kind. An id
 * with a row in none of these tables is just hidden. The weapon table, searched afterwards with
 * the same id, decides whether the entry gets a weapon and how it is set. Values that
 * modifications change later are written with setStat, under the names BuildableObjectModification
 * uses; many others are plain fields.
 */
#include "game/items/CatalogueContents.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "game/items/AutoTargetEquipmentObject.h"
#include "game/items/BuildableObject.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "velmar/services/IStore.h"

namespace {

// In rows without names the gold comes first: {75, 5} is 75 gold and 5 minerals, and a mineral
// price alone needs {.minerals = 15}. An amount of 0 is not added to the cost at all.
struct Price {
    int32_t gold = 0;
    int32_t minerals = 0;
};

// modificationSlots / defaultModificationSlots / maxModificationSlots
struct Slots {
    // Slots open when the entry is made. For another player's table createEntry raises this to the
    // maximum afterwards.
    int32_t current = 0;
    // The same number as current in every row, kept apart on the entry because modificationSlots
    // can change while this records where it started.
    int32_t byDefault = 0;
    int32_t most = 0;
};

// Blocks, buildings, turrets, active blocks and face add-ons.
struct BlockRules {
    // Unnamed values follow this field order and may stop early, leaving the defaults: the Wood
    // rows end after the price. A row that skips a field in the middle names its fields instead,
    // since C++ does not allow both styles in one row. Moving a field here would therefore shift
    // the meaning of the unnamed rows.
    int32_t id;
    const char* name;
    // Becomes buildGroup. Group 0, the natural terrain, is also given list order 5 in createEntry.
    uint8_t group;
    Price price = {};
    Slots slots = {};
    // Mod ids, added in this order. Whether one has an effect depends on the entry: weapon factors
    // such as mod 2 need a row in kWeapons, while mods such as 13 work through the totals.
    std::vector<int32_t> mods = {};
    int32_t baseLevel = 0;
    int32_t characterLevel = 0;
    // A share of the price, compounded for every copy built. Only the Mine Shaft (0.25) and the
    // Mining Drill (0.5) set it; the first extra quarter on 50 gold is 12.5.
    float priceIncreasePerBuilt = 0;
    std::array<int8_t, 4> modes = {-1, -1, -1, -1};
    // Also set for entries that have a full set of rules but are not offered, such as the
    // Barracks, and for the Door Top, which has no price.
    bool hidden = false;
};

// Rules for one item. The fields up to holdAnimation have no defaults and are given in every row;
// the rest are named where an item differs from a plain hand-held weapon.
struct EquipmentRules {
    int32_t id;
    const char* name;
    uint8_t group;
    Price price;
    int32_t characterLevel;
    Slots slots;
    std::vector<int32_t> mods;
    // Copied to the item as text. Most items that are not held in the hand use "idle"; the
    // Grappling Hook uses "rifle" although heldInHand is false.
    const char* holdAnimation;
    bool heldInHand = true;
    bool passive = false;
    // Set for the Jet Pack and the Cloaking Device, the two items whose own cool-down is
    // 0.033333335.
    bool activeWhileCoolingDown = false;
    // Set for the Jump Pack and the Jet Pack, which also share mount kind 2.
    bool exclusiveMount = false;
    // The hand-held items and the Grappling Hook leave this at 5.
    int32_t mountKind = 5;
    // The item's own uses, when it has them.
    std::optional<float> groupSize = {};
    // Being optional separates a real 0 from no setting: the Jump Pack asks for a cool-down of 0,
    // while the Pistol's row leaves this empty and keeps its cool-down in kWeapons.
    std::optional<float> coolDownDuration = {};
    // Mod 37 takes 15% of this base value off, so an item that allows mod 37 needs it. The four
    // that do, ids 214, 215, 218 and 222, all set it; the Cloaking Device's 30 loses 4.5 for each
    // copy.
    std::optional<float> reloadDuration = {};
};

// Bots have no price, level or group here: applyCatalogueContents gives them all group 13 and adds
// nothing to their cost.
struct BotRules {
    int32_t id;
    const char* name;
    Slots slots;
    std::vector<int32_t> mods;
    bool hidden = false;
};

// The bots sold one by one: the short names of their store products.
constexpr std::pair<int32_t, const char*> kBotProducts[] = {
    {301, "constructorbot"}, {302, "attackerbot"}, {303, "futurebot"}, {304, "supportbot"},
    {305, "bruiserbot"},     {306, "dogbot"},      {307, "sniperbot"},
};

// A setting left empty keeps the weapon's own default.
struct WeaponRules {
    // The same catalogue id as in the other tables, whatever the kind of entry. A row here is what
    // gives an entry its weapon.
    int32_t id;
    // Left out for the three melee bots, 301, 305 and 306, which keep the weapon's default range.
    std::optional<float> range = {};
    // Set for the Mortar, the M.I.R.V. and Nerve Gas, in each case below the range: the Mortar has
    // 300 to 900.
    std::optional<float> minRange = {};
    // Every row that gives a minimum gives a maximum at least as large. The Gravity Gun, Shrink
    // Gun, Grappling Hook and Rudolph Bot have 0 for both, so a Damage Mod's share of them would
    // be 0 too.
    std::optional<float> minDamage = {};
    std::optional<float> maxDamage = {};
    std::optional<float> aoe = {};
    std::optional<float> force = {};
    // Set in the equipment rows only; turrets, lights, explosives and bots keep the weapon's
    // default.
    std::optional<float> groupSize = {};
    std::optional<float> coolDownDuration = {};
    std::optional<float> reloadDuration = {};
    std::optional<float> armorPiercing = {};
    std::optional<float> spread = {};
    // No row with melee set gives a kind, so those weapons keep the default. The Flamer's 0 is a
    // value that is written, not an empty one.
    std::optional<int32_t> attackKind = {};
    std::optional<int32_t> damageType = {};
    std::optional<float> power = {};
    std::optional<float> zoom = {};
    // Set only in the two rows with passesThrough, where it equals the range: 250 for the Flamer
    // and 400 for the Flame Thrower. A change to one range should be matched here.
    std::optional<float> maxTravel = {};
    // Every melee row sets this, from 0.1 for the Dog Bot to 0.6 for the Power Hammer and the
    // Bruiser Bot. Among the others only the Missile Pack does.
    std::optional<float> attackDelay = {};
    std::optional<float> maxAimAngle = {};
    // A chance from 0 to 1. The chance is a stat that the Stun Mod can raise, whereas the duration
    // is a plain field that no modification here touches.
    std::optional<float> stunChance = {};
    std::optional<float> stunDuration = {};
    std::optional<float> slowChance = {};
    std::optional<float> slowDuration = {};
    std::optional<float> poisonChance = {};
    std::optional<float> poisonDuration = {};
    std::optional<float> poisonDamage = {};
    // These three are not optional: applyWeapon writes them each time, so a row that leaves one
    // out sets it to false even if the weapon's default were different.
    bool melee = false;
    bool passesThrough = false;
    // Set for every bot that is not melee.
    bool checksLineOfSight = false;
};

// Values for gameModes, where -1 is an empty place. One number other than -1 is enough to limit
// the entry, so this one is offered in mode 4 alone, and the next in modes 4 and 2.
constexpr std::array<int8_t, 4> kArenaOnly = {4, -1, -1, -1};
constexpr std::array<int8_t, 4> kArenaAndSandbox = {4, 2, -1, -1};

// clang-format off
const BlockRules kBlocks[] = {
    // Natural terrain: offered only while building is free.
    {.id = 5, .name = "Water", .group = 0, .hidden = true},
    {.id = 6, .name = "Water", .group = 0, .hidden = true},
    {.id = 7, .name = "Water", .group = 0, .hidden = true},
    {9, "Grass", 0},
    {10, "Snow", 0},
    {11, "Dirt", 0},
    {12, "Sand", 0},
    {13, "Dark Sand", 0},
    {14, "Rock", 0},
    {15, "Granite", 0},
    {16, "Snowy Granite", 0},
    {17, "Tree Trunk", 0},
    {19, "Tree Trunk", 0},
    {21, "Tree Leaves", 0},
    {22, "Snowy Leaves", 0},
    {.id = 80, .name = "Mineral Deposit", .group = 0, .hidden = true},
    {88, "Bush", 0},
    {89, "Grass", 0},
    {98, "Plains Grass", 0},
    {99, "Flowers", 0},
    {100, "Dead Plant", 0},
    {101, "Tropical Plant", 0},
    {102, "Kelp", 0},
    {103, "Fan Coral", 0},

    // Walls.
    {24, "Wood", 2, {.gold = 1}},
    {25, "Wood", 2, {.gold = 1}},
    {26, "Wood", 2, {.gold = 1}},
    {27, "Sandstone", 2, {.minerals = 1}},
    {28, "Sandstone", 2, {.minerals = 1}},
    {29, "Stone", 2, {.minerals = 1}},
    {30, "Stone", 2, {.minerals = 1}},
    {31, "Stone", 2, {.minerals = 1}},
    {32, "Brick", 2, {.minerals = 1}},
    {33, "Concrete", 2, {.minerals = 1}},
    {34, "Concrete", 2, {.minerals = 1}},
    {35, "Concrete", 2, {.minerals = 1}},
    {36, "Concrete", 2, {.minerals = 1}},
    {37, "Scrap Metal", 2, {.minerals = 2}},
    {38, "Scrap Metal", 2, {.minerals = 2}},
    {39, "Metal", 2, {.minerals = 2}},
    {40, "Metal", 2, {.minerals = 2}},
    {41, "Metal", 2, {.minerals = 2}},
    {42, "Metal", 2, {.minerals = 2}},
    {43, "Metal", 2, {.minerals = 2}},
    {44, "Metal", 2, {.minerals = 2}},
    {45, "Wood Metal", 2, {.gold = 1, .minerals = 1}},
    {46, "Stone Metal", 2, {.minerals = 2}},
    {47, "Stone Wood", 2, {.gold = 1, .minerals = 1}},
    {48, "Mesh", 2, {.gold = 2}},
    {49, "Mesh", 2, {.gold = 2}},
    {50, "Tech Metal 1", 2, {.minerals = 3}, {3, 3, 5}, {13, 17}},
    {51, "Tech Metal 2", 2, {.minerals = 3}, {3, 3, 5}, {13, 17}},
    {52, "Painting Block", 2, {.minerals = 1}},
    {53, "Painting Wood", 2, {.minerals = 1}},
    {54, "Painting Stone", 2, {.minerals = 1}},
    {55, "Painting Metal", 2, {.minerals = 2}},
    {83, "Glass", 2, {.gold = 1}},
    {84, "Fence", 2, {.minerals = 1}},

    // Buildings, turrets, active blocks and face add-ons.
    {.id = 1, .name = "Barracks", .group = 3, .price = {.minerals = 10}, .hidden = true},
    {.id = 3, .name = "Barracks Guns", .group = 3, .price = {.minerals = 10}, .hidden = true},
    {.id = 4, .name = "Barracks", .group = 3, .price = {.minerals = 10}, .hidden = true},
    {56, "Machine Gun", 3, {.gold = 20}, {1, 1, 5}, {2, 3, 13, 15, 14, 16, 17}},
    {.id = 57, .name = ".50 Cal", .group = 3, .price = {75, 5}, .slots = {3, 3, 10}, .mods = {2, 3, 7, 13, 15, 14, 16, 17}, .baseLevel = 2},
    {.id = 58, .name = "Howitzer", .group = 3, .price = {150, 75}, .slots = {3, 3, 10}, .mods = {2, 3, 7, 4, 13, 15, 14, 16, 17}, .baseLevel = 3},
    {.id = 59, .name = "Laser", .group = 3, .price = {15, 60}, .slots = {3, 3, 10}, .mods = {2, 3, 6, 13, 15, 14, 16, 17}, .baseLevel = 2, .characterLevel = 12},
    {60, "Plasma", 3, {5, 15}, {3, 3, 10}, {2, 3, 7, 6, 13, 15, 14, 16, 17}},
    {.id = 61, .name = "Heavy Plasma", .group = 3, .price = {50, 200}, .slots = {3, 3, 10}, .mods = {2, 3, 7, 6, 4, 13, 15, 14, 16, 17}, .baseLevel = 3, .characterLevel = 42},
    {.id = 62, .name = "Mortar", .group = 3, .price = {50, 35}, .slots = {3, 3, 10}, .mods = {2, 3, 7, 4, 6, 13, 15, 14, 16, 17}, .baseLevel = 1, .characterLevel = 6},
    {.id = 63, .name = "M.I.R.V.", .group = 3, .price = {200, 75}, .slots = {3, 3, 10}, .mods = {2, 3, 7, 4, 13, 15, 14, 16, 17}, .baseLevel = 3},
    {.id = 64, .name = "Electro Orb", .group = 3, .price = {.minerals = 35}, .slots = {3, 3, 10}, .mods = {2, 3, 7, 13, 15, 14, 16, 17}, .baseLevel = 2},
    {.id = 65, .name = "Freeze Gun", .group = 3, .price = {.minerals = 45}, .slots = {3, 3, 10}, .mods = {2, 3, 4, 13, 15, 14, 16, 17}, .baseLevel = 2, .characterLevel = 17},
    {.id = 66, .name = "Flamer", .group = 3, .price = {50, 35}, .slots = {3, 3, 10}, .mods = {2, 6, 5, 13, 15, 14, 16, 17}, .baseLevel = 2},
    {.id = 67, .name = "Nuke", .group = 3, .price = {100, 100}, .slots = {3, 3, 10}, .mods = {2, 13, 15, 14}, .baseLevel = 3, .characterLevel = 37},
    {.id = 68, .name = "Orbital Laser", .group = 3, .price = {50, 50}, .slots = {3, 3, 10}, .mods = {2, 13, 15, 14, 16, 17}, .baseLevel = 3, .characterLevel = 19},
    {.id = 69, .name = "Vortex Gun", .group = 3, .price = {50, 150}, .slots = {3, 3, 10}, .mods = {3, 7, 4, 13, 15, 14, 16, 17}, .baseLevel = 3, .characterLevel = 32},
    {70, "Power Block", 4, {.minerals = 15}, {3, 3, 10}, {18, 29, 13, 15, 17}},
    {71, "Power Booster", 4, {.minerals = 5}, {3, 3, 10}, {18}},
    {.id = 72, .name = "Mine Shaft", .group = 5, .price = {.gold = 50}, .slots = {3, 3, 10}, .mods = {13, 15, 14, 17}, .priceIncreasePerBuilt = 0.25f},
    {.id = 73, .name = "Mining Drill", .group = 5, .price = {.gold = 60}, .slots = {3, 3, 10}, .mods = {13, 15, 14, 17}, .baseLevel = 2, .characterLevel = 17, .priceIncreasePerBuilt = 0.5f},
    {74, "Farm", 6, {10, 10}, {3, 3, 10}, {13, 19, 20, 17}},
    {75, "Light", 7, {.gold = 10}, {3, 3, 10}, {13, 15, 14, 17}},
    {76, "Spotlight", 7, {10, 5}, {3, 3, 10}, {3, 13, 15, 14, 17}},
    {.id = 77, .name = "Target Light", .group = 7, .price = {10, 10}, .slots = {3, 3, 10}, .mods = {3, 13, 15, 14, 17}, .baseLevel = 2},
    {.id = 78, .name = "Flare", .group = 7, .price = {50, 50}, .slots = {3, 3, 10}, .mods = {13, 15, 17}, .baseLevel = 3},
    {79, "Teleporter", 9, {10, 10}},
    {.id = 81, .name = "Motion Sensor", .group = 9, .price = {20, 10}, .slots = {3, 3, 5}, .mods = {13, 15, 14, 17}, .baseLevel = 2},
    {82, "Wood Crate", 8, {.gold = 5}},
    {.id = 85, .name = "TNT", .group = 3, .price = {.gold = 10}, .baseLevel = 1},
    {86, "Door", 10, {.minerals = 8}},
    {.id = 87, .name = "Door Top", .group = 10, .hidden = true},
    {.id = 90, .name = "Player Spawn", .group = 9, .modes = kArenaOnly},
    {.id = 91, .name = "Enemy Spawn", .group = 9, .modes = kArenaAndSandbox},
    {.id = 92, .name = "Bot Spawn", .group = 9, .modes = kArenaOnly, .hidden = true},
    {.id = 93, .name = "Equipment Spawn", .group = 9, .modes = kArenaAndSandbox},
    {.id = 94, .name = "Health Spawn", .group = 9, .modes = kArenaAndSandbox},
    {.id = 95, .name = "Turret Spawn", .group = 9, .modes = kArenaAndSandbox},
    {96, "Zip Line", 9, {10, 10}},
    {97, "Lift Line", 9, {10, 10}},
    {.id = 104, .name = "Nerve Gas", .group = 3, .price = {60, 20}, .slots = {3, 3, 10}, .mods = {2, 3, 7, 4, 5, 13, 15, 14, 16, 17}, .baseLevel = 1, .characterLevel = 9},
    {150, "Block Armor", 9, {.gold = 2}},
    {151, "Land Mine", 3, {.gold = 5}, {3, 3, 10}, {2, 4, 5, 6}},
    {152, "Depth Charge", 3, {.gold = 5}, {3, 3, 10}, {2, 4, 5, 6}},
    {153, "Ladder", 9, {.gold = 1}},
};

// Each id from 200 to 229 has a row, so no item falls through to the hidden case. Eight of them
// have no row in kWeapons and therefore get no weapon from here: 211 to 215, 218, 222 and 224.
// Their modifications act through the totals or, for mod 37, on the item's own reload time.
const EquipmentRules kEquipment[] = {
    {200, "Pistol", 3, {.gold = 35}, 0, {5, 5, 20}, {2, 3, 35, 5, 6, 11, 10, 9, 8, 1}, "pistol"},
    {201, "Plasma Pistol", 3, {10, 35}, 3, {5, 5, 20}, {2, 3, 5, 6, 7, 10, 9, 8, 12, 1}, "pistol"},
    {202, "Power Hammer", 3, {50, 50}, 10, {5, 5, 20}, {2, 4, 5, 6, 10}, "hammer"},
    {203, "Shotgun", 3, {.gold = 75}, 5, {5, 5, 20}, {2, 35, 5, 6, 10, 9, 8, 1}, "rifle"},
    {204, "Machine Gun", 3, {.gold = 125}, 8, {5, 5, 20}, {2, 3, 35, 7, 10, 9, 8, 1}, "rifle"},
    {205, "Sniper Rifle", 3, {150, 35}, 20, {5, 5, 20}, {2, 3, 5, 6, 10, 9, 8, 1}, "rifle"},
    {206, "Plasma Rifle", 3, {25, 75}, 15, {5, 5, 20}, {2, 3, 4, 7, 10, 9, 8, 12, 1}, "rifle"},
    {207, "Bazooka", 3, {.gold = 350}, 30, {5, 5, 20}, {2, 3, 4, 7, 10, 9, 8, 1}, "rifle"},
    {208, "Cryo Gun", 3, {50, 50}, 18, {5, 5, 20}, {2, 3, 4, 8, 1}, "rifle"},
    {209, "Minigun", 3, {.gold = 350}, 35, {5, 5, 20}, {2, 3, 35, 10, 9, 8, 1}, "rifle"},
    {210, "Heavy Plasma", 3, {250, 100}, 50, {5, 5, 20}, {2, 3, 8, 10, 1}, "rifle"},
    {.id = 211, .name = "Spotter", .group = 11, .price = {.gold = 75}, .characterLevel = 10, .slots = {5, 5, 8}, .mods = {30, 31, 32, 33}, .holdAnimation = "idle",
        .heldInHand = false, .passive = true, .mountKind = 1},
    {.id = 212, .name = "Armor", .group = 11, .price = {.gold = 100}, .characterLevel = 16, .slots = {5, 5, 20}, .mods = {24, 25, 26, 27}, .holdAnimation = "idle",
        .heldInHand = false, .passive = true, .mountKind = 3},
    {.id = 213, .name = "Stimpack", .group = 11, .price = {75, 25}, .characterLevel = 23, .slots = {5, 5, 10}, .mods = {21, 22, 23}, .holdAnimation = "idle",
        .heldInHand = false, .passive = true, .mountKind = 3},
    {.id = 214, .name = "Jump Pack", .group = 11, .price = {75, 50}, .characterLevel = 45, .slots = {5, 5, 10}, .mods = {36, 37}, .holdAnimation = "idle",
        .heldInHand = false, .exclusiveMount = true, .mountKind = 2,
        .groupSize = 50, .coolDownDuration = 0, .reloadDuration = 15},
    {.id = 215, .name = "Jet Pack", .group = 11, .price = {125, 75}, .characterLevel = 48, .slots = {3, 3, 5}, .mods = {37}, .holdAnimation = "idle",
        .heldInHand = false, .activeWhileCoolingDown = true, .exclusiveMount = true, .mountKind = 2,
        .groupSize = 599.99994f, .coolDownDuration = 0.033333335f, .reloadDuration = 15},
    {216, "Missile Pack", 3, {250, 35}, 40, {5, 5, 20}, {2, 3, 4, 10, 8}, "rifle"},
    {217, "Heavy Machine Gun", 3, {.gold = 250}, 13, {5, 5, 20}, {2, 3, 35, 10, 9, 8, 1}, "rifle"},
    {.id = 218, .name = "Teleport Relay", .group = 11, .price = {75, 75}, .characterLevel = 28, .slots = {3, 3, 5}, .mods = {37}, .holdAnimation = "idle",
        .heldInHand = false, .mountKind = 3,
        .groupSize = 2, .coolDownDuration = 0, .reloadDuration = 6},
    {219, "Gravity Gun", 3, {180, 50}, 37, {5, 5, 20}, {3, 4, 8, 1}, "rifle"},
    {220, "Shrink Gun", 3, {250, 25}, 33, {5, 5, 20}, {3, 4, 8, 6, 1}, "rifle"},
    {221, "Riot Shield", 11, {.gold = 100}, 21, {}, {}, "shield"},
    {.id = 222, .name = "Cloaking Device", .group = 11, .price = {100, 75}, .characterLevel = 47, .slots = {3, 3, 5}, .mods = {37}, .holdAnimation = "idle",
        .heldInHand = false, .activeWhileCoolingDown = true, .mountKind = 3,
        .groupSize = 299, .coolDownDuration = 0.033333335f, .reloadDuration = 30},
    {.id = 223, .name = "Gun Drone", .group = 3, .price = {250, 25}, .characterLevel = 41, .slots = {5, 5, 20}, .mods = {2, 3, 7, 10, 9}, .holdAnimation = "idle",
        .heldInHand = false, .passive = true, .mountKind = 0},
    {.id = 224, .name = "Spotlight", .group = 11, .price = {.gold = 175}, .characterLevel = 9, .slots = {}, .mods = {}, .holdAnimation = "idle",
        .heldInHand = false, .passive = true, .mountKind = 1},
    {225, "Power Blade", 3, {75, 75}, 22, {5, 5, 10}, {2, 5, 6, 10}, "sword"},
    {226, "Grenade Launcher", 3, {200, 10}, 25, {5, 5, 20}, {3, 2, 4, 7, 10, 9, 8, 1}, "rifle"},
    {227, "Flame Thrower", 3, {100, 50}, 7, {5, 5, 20}, {2, 10, 9, 8, 1}, "rifle"},
    {228, "Devastator", 3, {200, 150}, 55, {5, 5, 16}, {2, 8, 10, 1}, "rifle"},
    {.id = 229, .name = "Grappling Hook", .group = 11, .price = {80, 60}, .characterLevel = 11, .slots = {5, 5, 11}, .mods = {3, 8, 1}, .holdAnimation = "rifle", .heldInHand = false},
};

// Covers the whole bot range, 300 to 309. The Sniper Bot takes mod 29 for range where other
// shooting bots take mod 28, so each copy adds 100 world units instead of 50.
const BotRules kBots[] = {
    {300, "Standard Bot", {3, 3, 8}, {23, 2, 10, 7, 5, 6, 28}},
    {301, "Constructor Bot", {3, 3, 8}, {23, 2, 10}},
    {302, "Attacker Bot", {3, 3, 8}, {23, 2, 10, 7, 28}},
    {303, "Future Bot", {3, 3, 8}, {23, 2, 10, 4, 6, 28}},
    {304, "Support Bot", {3, 3, 8}, {23, 6, 28}},
    {305, "Bruiser Bot", {3, 3, 8}, {23, 2, 10, 4, 6}},
    {306, "Dog Bot", {3, 3, 8}, {23, 2, 10, 6, 5}},
    {307, "Sniper Bot", {3, 3, 8}, {2, 10, 5, 29}},
    {308, "Light Bot", {3, 3, 8}, {23, 7, 5, 6}},
    {.id = 309, .name = "Rudolph Bot", .slots = {}, .mods = {}, .hidden = true},
};

// One list for turrets, items and bots, searched by id. Settings that a row leaves out keep the
// weapon's default, so the difference between .aoe = 0 and no aoe matters. The two lights are here
// with just range and aoe, which is what lets the Range Mod work on them: the Spotlight's 800
// gains 80 for each copy.
const WeaponRules kWeapons[] = {
    // Turrets, lights that aim, explosives.
    {.id = 3, .range = 400, .minDamage = 0.5f, .maxDamage = 1, .aoe = 0, .coolDownDuration = 0.2f, .armorPiercing = 0, .attackKind = 1, .damageType = 4104},
    {.id = 56, .range = 400, .minDamage = 1, .maxDamage = 3, .aoe = 0, .coolDownDuration = 0.2f, .armorPiercing = 0, .attackKind = 1, .damageType = 4104},
    {.id = 57, .range = 850, .minDamage = 10, .maxDamage = 12, .aoe = 0, .coolDownDuration = 0.5f, .armorPiercing = 0.1f, .attackKind = 1, .damageType = 4104},
    {.id = 58, .range = 3000, .minDamage = 200, .maxDamage = 250, .aoe = 0, .coolDownDuration = 5, .armorPiercing = 0.5f, .attackKind = 1, .damageType = 4104},
    {.id = 59, .range = 4000, .minDamage = 0.5f, .maxDamage = 1, .aoe = 0, .coolDownDuration = 0.1f, .armorPiercing = 0.75f, .attackKind = 1, .damageType = 4104},
    {.id = 60, .range = 750, .minDamage = 15, .maxDamage = 20, .aoe = 50, .force = 0, .coolDownDuration = 3.5f, .armorPiercing = 0.8f, .attackKind = 1, .damageType = 4104},
    {.id = 61, .range = 2500, .minDamage = 100, .maxDamage = 120, .aoe = 200, .force = 4, .coolDownDuration = 10, .armorPiercing = 1, .attackKind = 11, .damageType = 4104},
    {.id = 62, .range = 900, .minRange = 300, .minDamage = 15, .maxDamage = 20, .aoe = 300, .force = 1, .coolDownDuration = 6, .armorPiercing = 0, .attackKind = 7, .damageType = 4104},
    {.id = 63, .range = 2000, .minRange = 800, .minDamage = 50, .maxDamage = 60, .aoe = 200, .force = 1, .coolDownDuration = 8, .armorPiercing = 0.1f, .attackKind = 8, .damageType = 4104},
    {.id = 64, .range = 500, .minDamage = 5, .maxDamage = 6, .aoe = 0, .coolDownDuration = 2, .armorPiercing = 0.5f, .attackKind = 1, .damageType = 4104,
        .slowChance = 1, .slowDuration = 5},
    {.id = 65, .range = 750, .minDamage = 6, .maxDamage = 8, .aoe = 200, .force = 0, .coolDownDuration = 10, .armorPiercing = 0.8f, .attackKind = 1, .damageType = 4104,
        .stunChance = 1, .stunDuration = 6},
    {.id = 66, .range = 250, .minDamage = 5, .maxDamage = 10, .aoe = 0, .coolDownDuration = 0.1f, .armorPiercing = 0.5f, .attackKind = 0, .damageType = 4104,
        .maxTravel = 250, .passesThrough = true},
    {.id = 67, .range = 100000, .minDamage = 500, .maxDamage = 600, .aoe = 800, .force = 0, .coolDownDuration = 1, .armorPiercing = 1, .attackKind = 9, .damageType = 4104},
    {.id = 68, .range = 10000, .minDamage = 10, .maxDamage = 12, .aoe = 0, .force = 2, .coolDownDuration = 7, .armorPiercing = 0.8f, .attackKind = 1, .damageType = 4104},
    {.id = 69, .range = 1000, .minDamage = 0, .maxDamage = 50, .aoe = 200, .force = 0, .coolDownDuration = 10, .armorPiercing = 1, .attackKind = 1, .damageType = 4104,
        .slowDuration = 6},
    {.id = 76, .range = 800, .aoe = 350},
    {.id = 77, .range = 1000, .aoe = 100},
    {.id = 85, .range = 0, .minDamage = 80, .maxDamage = 90, .aoe = 200, .force = 2},
    {.id = 104, .range = 900, .minRange = 200, .minDamage = 4, .maxDamage = 6, .aoe = 350, .force = 0, .coolDownDuration = 8, .armorPiercing = 1, .spread = 100, .attackKind = 14,
        .slowChance = 1, .slowDuration = 8, .poisonChance = 1, .poisonDuration = 5, .poisonDamage = 2},
    {.id = 151, .range = 0, .minDamage = 80, .maxDamage = 100, .aoe = 150, .force = 0.3f},
    {.id = 152, .range = 0, .minDamage = 80, .maxDamage = 100, .aoe = 150, .force = 0.3f},

    // Equipment, with the weapon's own uses.
    {.id = 200, .range = 1000, .minDamage = 3, .maxDamage = 5, .groupSize = 15, .coolDownDuration = 0.33f, .reloadDuration = 2, .armorPiercing = 0, .spread = 15, .attackKind = 1},
    {.id = 201, .range = 1000, .minDamage = 10, .maxDamage = 20, .groupSize = 20, .coolDownDuration = 0.75f, .reloadDuration = 4, .armorPiercing = 0.7f, .spread = 0, .attackKind = 1,
        .power = 0.6f},
    {.id = 202, .range = 10, .minDamage = 60, .maxDamage = 80, .aoe = 100, .force = 3, .groupSize = 12, .coolDownDuration = 1, .reloadDuration = 1, .armorPiercing = 1, .spread = 10,
        .attackDelay = 0.6f, .melee = true},
    {.id = 203, .range = 400, .minDamage = 5, .maxDamage = 10, .groupSize = 6, .coolDownDuration = 1.5f, .reloadDuration = 6, .armorPiercing = 0, .spread = 80, .attackKind = 1,
        .power = 1.2f},
    {.id = 204, .range = 1000, .minDamage = 5, .maxDamage = 7, .groupSize = 30, .coolDownDuration = 0.15f, .reloadDuration = 4, .armorPiercing = 0, .spread = 15, .attackKind = 1},
    {.id = 205, .range = 5000, .minDamage = 100, .maxDamage = 150, .groupSize = 6, .coolDownDuration = 3.5f, .reloadDuration = 8, .armorPiercing = 0.8f, .spread = 0, .attackKind = 1,
        .zoom = 2.5f},
    {.id = 206, .range = 1500, .minDamage = 10, .maxDamage = 20, .aoe = 100, .force = 0, .groupSize = 60, .coolDownDuration = 0.2f, .reloadDuration = 10, .armorPiercing = 0.8f, .spread = 0,
        .attackKind = 10},
    {.id = 207, .range = 5000, .minDamage = 100, .maxDamage = 150, .aoe = 200, .force = 4, .groupSize = 3, .coolDownDuration = 2.5f, .reloadDuration = 12, .armorPiercing = 0.2f,
        .attackKind = 4},
    {.id = 208, .range = 1500, .minDamage = 5, .maxDamage = 10, .aoe = 300, .force = 0, .groupSize = 5, .coolDownDuration = 0.2f, .reloadDuration = 10, .armorPiercing = 1,
        .attackKind = 1, .stunChance = 1, .stunDuration = 7},
    {.id = 209, .range = 1500, .minDamage = 15, .maxDamage = 20, .groupSize = 200, .coolDownDuration = 0.1f, .reloadDuration = 12, .armorPiercing = 0.2f, .spread = 30, .attackKind = 1},
    {.id = 210, .range = 3500, .minDamage = 300, .maxDamage = 350, .aoe = 450, .force = 4, .groupSize = 1, .coolDownDuration = 30, .reloadDuration = 30, .armorPiercing = 1,
        .attackKind = 15},
    {.id = 216, .range = 2500, .minDamage = 80, .maxDamage = 100, .aoe = 150, .force = 1, .groupSize = 3, .coolDownDuration = 5, .reloadDuration = 30, .armorPiercing = 0.2f,
        .attackKind = 3, .attackDelay = 1},
    {.id = 217, .range = 1500, .minDamage = 12, .maxDamage = 14, .aoe = 0, .groupSize = 50, .coolDownDuration = 0.2f, .reloadDuration = 8, .armorPiercing = 0.3f, .spread = 15,
        .attackKind = 1},
    {.id = 219, .range = 1200, .minDamage = 0, .maxDamage = 0, .aoe = 250, .force = 0.08f, .groupSize = 3, .coolDownDuration = 0.6f, .reloadDuration = 12, .armorPiercing = 1,
        .spread = 0, .attackKind = 10, .slowChance = 0.5f},
    {.id = 220, .range = 1000, .minDamage = 0, .maxDamage = 0, .aoe = 250, .groupSize = 3, .coolDownDuration = 0.6f, .reloadDuration = 20, .armorPiercing = 1, .spread = 0,
        .attackKind = 1},
    {.id = 221, .range = 130, .minDamage = 6, .maxDamage = 8, .groupSize = 12, .coolDownDuration = 1.2f, .reloadDuration = 1.2f, .armorPiercing = 0.1f, .spread = 10,
        .power = 1.5f, .attackDelay = 0.2f, .maxAimAngle = 0.5f, .melee = true},
    {.id = 223, .range = 500, .minDamage = 4, .maxDamage = 6, .groupSize = 50, .coolDownDuration = 0.15f, .reloadDuration = 10, .armorPiercing = 0.1f, .spread = 0, .attackKind = 1},
    {.id = 225, .range = 180, .minDamage = 120, .maxDamage = 140, .force = 0, .groupSize = 12, .coolDownDuration = 1, .reloadDuration = 1, .armorPiercing = 0.8f,
        .attackDelay = 0.3f, .maxAimAngle = 0.4f, .melee = true},
    {.id = 226, .range = 1000, .minDamage = 50, .maxDamage = 60, .aoe = 250, .force = 3, .groupSize = 8, .coolDownDuration = 0.5f, .reloadDuration = 12, .armorPiercing = 0.2f,
        .attackKind = 16},
    {.id = 227, .range = 400, .minDamage = 8, .maxDamage = 10, .aoe = 100, .groupSize = 50, .coolDownDuration = 0.2f, .reloadDuration = 10, .armorPiercing = 0.5f,
        .attackKind = 17, .damageType = 4104, .maxTravel = 400, .passesThrough = true},
    {.id = 228, .range = 8000, .minDamage = 250, .maxDamage = 300, .aoe = 300, .force = 4, .groupSize = 3, .coolDownDuration = 5, .reloadDuration = 40, .armorPiercing = 1,
        .attackKind = 18},
    {.id = 229, .range = 2000, .minDamage = 0, .maxDamage = 0, .aoe = 0, .force = 0, .groupSize = 1, .coolDownDuration = 8, .reloadDuration = 8, .armorPiercing = 0,
        .attackKind = 19},

    // Bots.
    {.id = 300, .range = 400, .minDamage = 2, .maxDamage = 3, .aoe = 0, .coolDownDuration = 0.2f, .armorPiercing = 0.1f, .attackKind = 1,
        .maxAimAngle = 35, .checksLineOfSight = true},
    {.id = 301, .minDamage = 10, .maxDamage = 12, .aoe = 0, .coolDownDuration = 1.5f, .armorPiercing = 0.4f, .attackDelay = 0.5f, .melee = true},
    {.id = 302, .range = 500, .minDamage = 3, .maxDamage = 4, .aoe = 0, .coolDownDuration = 0.15f, .armorPiercing = 0.2f, .attackKind = 1,
        .maxAimAngle = 35, .checksLineOfSight = true},
    {.id = 303, .range = 450, .minDamage = 3, .maxDamage = 4, .aoe = 100, .force = 0, .coolDownDuration = 0.12f, .armorPiercing = 0.6f, .spread = 100, .attackKind = 1,
        .maxAimAngle = 35, .checksLineOfSight = true},
    {.id = 304, .range = 200, .minDamage = 5, .maxDamage = 10, .aoe = 0, .coolDownDuration = 2, .armorPiercing = 0.2f, .attackKind = 1,
        .maxAimAngle = 35, .slowChance = 0.25f, .checksLineOfSight = true},
    {.id = 305, .minDamage = 15, .maxDamage = 20, .aoe = 150, .force = 1, .coolDownDuration = 1.5f, .armorPiercing = 0.6f, .attackDelay = 0.6f, .melee = true},
    {.id = 306, .minDamage = 8, .maxDamage = 12, .aoe = 0, .coolDownDuration = 1, .armorPiercing = 0.4f, .attackDelay = 0.1f, .melee = true},
    {.id = 307, .range = 2000, .minDamage = 40, .maxDamage = 50, .aoe = 0, .coolDownDuration = 3, .armorPiercing = 0.65f, .attackKind = 1,
        .maxAimAngle = 35, .checksLineOfSight = true},
    {.id = 308, .range = 150, .minDamage = 4, .maxDamage = 6, .aoe = 0, .coolDownDuration = 2, .armorPiercing = 0.3f, .attackKind = 1,
        .maxAimAngle = 35, .checksLineOfSight = true},
    {.id = 309, .range = 200, .minDamage = 0, .maxDamage = 0, .aoe = 0, .coolDownDuration = 2, .armorPiercing = 0, .attackKind = 1,
        .maxAimAngle = 35, .checksLineOfSight = true},
};
// clang-format on

template <class Rules, size_t N>
const Rules* findRules(const Rules (&table)[N], int32_t id)
{
    // The first match wins, so an id must not appear twice in one table. The pointer refers to the
    // table itself and stays valid while the game runs; null means the table has no such id.
    for (const Rules& rules : table)
        if (rules.id == id)
            return &rules;
    return nullptr;
}

// The part that blocks, equipment and bots share. It is meant for a newly made entry, since prices
// and allowed modifications are added to what is there and not replaced.
void applyCommon(BuildableObject& object, const char* name, uint8_t group, const Price& price, const Slots& slots,
                 const std::vector<int32_t>& mods)
{
    object.name = name;
    object.buildGroup = group;
    // Skipping zeros keeps a currency the entry does not use out of its cost: the Machine Gun
    // turret ends up with 20 gold and no minerals line.
    if (price.gold != 0)
        object.cost->add("gold", price.gold);
    if (price.minerals != 0)
        object.cost->add("minerals", price.minerals);
    // Only the first of these three is later changed by createEntry; the default and the maximum
    // stay as the row gives them.
    object.modificationSlots = slots.current;
    object.defaultModificationSlots = slots.byDefault;
    object.maxModificationSlots = slots.most;
    // The entry makes and owns a modification for each id. Only ids listed here can be installed,
    // because installModification refuses the others.
    for (int32_t modId : mods)
        object.addAllowedModification(modId);
}

// For values held by stat name. An empty setting makes no call, so the default of the item or
// weapon stays. A misspelt name would not be caught by the compiler, and must match the one used
// in BuildableObjectModification::apply.
void setStatIf(IStats& stats, const char* name, const std::optional<float>& value)
{
    if (value)
        stats.setStat(name, *value);
}

// The counterpart for plain fields. T is deduced from both arguments, so the field and the rule
// must have exactly the same type: an int32_t setting for a float field does not compile.
template <class T>
void setFieldIf(T& field, const std::optional<T>& value)
{
    if (value)
        field = *value;
}

// Gives the entry a weapon it owns and copies the rules into it. Range, damage, aoe, clip, timing,
// armour piercing, spread and the stun and slow chances go through setStat, because modifications
// read their base value or add to them by name.
void applyWeapon(BuildableObject& object, const WeaponRules& rules)
{
    // The owner and object id are not known to this function; createEntry fills them in after the
    // contents are applied. The old pointer is not looked at, so the entry must not have a weapon
    // yet.
    GameWeapon* weapon = new GameWeapon(nullptr);
    object.weapon = weapon;
    setStatIf(*weapon, "range", rules.range);
    // Stored as a field and not a stat, so the Range Mod moves the far limit alone: a Mortar with
    // one copy reaches from 300 to 990.
    setFieldIf(weapon->minRange, rules.minRange);
    setStatIf(*weapon, "minDamage", rules.minDamage);
    setStatIf(*weapon, "maxDamage", rules.maxDamage);
    setStatIf(*weapon, "aoe", rules.aoe);
    setStatIf(*weapon, "force", rules.force);
    // The weapon's own clip, separate from the groupSize that applyEquipment sets on the item
    // itself.
    setStatIf(*weapon, "groupSize", rules.groupSize);
    setStatIf(*weapon, "coolDownDuration", rules.coolDownDuration);
    setStatIf(*weapon, "reloadDuration", rules.reloadDuration);
    setStatIf(*weapon, "armorPiercing", rules.armorPiercing);
    setStatIf(*weapon, "spread", rules.spread);
    setFieldIf(weapon->attackKind, rules.attackKind);
    setFieldIf(weapon->damageType, rules.damageType);
    setStatIf(*weapon, "power", rules.power);
    setFieldIf(weapon->zoom, rules.zoom);
    setFieldIf(weapon->maxTravel, rules.maxTravel);
    setFieldIf(weapon->attackDelay, rules.attackDelay);
    setFieldIf(weapon->maxAimAngle, rules.maxAimAngle);
    // Written as a base stat even when it lies above the Stun Mod's cap: the Cryo Gun has 1 with a
    // cool-down of 0.2, where the cap would be 0.4. The cap limits what a modification adds, not
    // what a row may give.
    setStatIf(*weapon, "stunChance", rules.stunChance);
    setFieldIf(weapon->stunDuration, rules.stunDuration);
    setStatIf(*weapon, "slowChance", rules.slowChance);
    setFieldIf(weapon->slowDuration, rules.slowDuration);
    // Unlike the stun and slow chances, all three poison settings are fields, so a modification
    // could not reach them by stat name.
    setFieldIf(weapon->poisonChance, rules.poisonChance);
    setFieldIf(weapon->poisonDuration, rules.poisonDuration);
    setFieldIf(weapon->poisonDamage, rules.poisonDamage);
    weapon->melee = rules.melee;
    weapon->passesThrough = rules.passesThrough;
    weapon->checksLineOfSight = rules.checksLineOfSight;
}

// Adds what only equipment has to the shared settings. The first half works on any
// BuildableObject; the second needs the equipment class, and is left out if the entry is of
// another class.
void applyEquipment(BuildableObject& object, const EquipmentRules& rules)
{
    applyCommon(object, rules.name, rules.group, rules.price, rules.slots, rules.mods);
    object.requiredCharacterLevel = rules.characterLevel;
    object.heldInHand = rules.heldInHand;
    // Only the Pistol is there from the start; the rest is bought or found.
    const bool startingItem = rules.id == 200;
    // Both are set because resetBuildableObjects copies availableByDefault back into available at
    // a new game; setting only the first would lose the restriction there.
    object.available = object.availableByDefault = startingItem;
    // Stats of the item, not of a weapon. Only items that are used by themselves give them, such
    // as the Teleport Relay with a group of 2 and a reload of 6.
    setStatIf(object, "groupSize", rules.groupSize);
    setStatIf(object, "coolDownDuration", rules.coolDownDuration);
    setStatIf(object, "reloadDuration", rules.reloadDuration);

    // createEntry makes equipment through createEquipmentObject, which picks the class by id, so
    // the entry arrives here as a base class reference.
    auto* item = dynamic_cast<CharacterEquipmentObject*>(&object);
    if (!item)
        return;
    item->holdAnimation = rules.holdAnimation;
    item->passive = rules.passive;
    item->activeWhileCoolingDown = rules.activeWhileCoolingDown;
    item->exclusiveMount = rules.exclusiveMount;
    item->mountKind = rules.mountKind;
    // Decided by the class of the item and not by its id, so any item made as this class gets the
    // same settings.
    if (auto* missiles = dynamic_cast<AutoTargetEquipmentObject*>(item)) {
        missiles->maxTargets = 10;
        missiles->repeatPasses = true;
        missiles->lockCone = 0.035f;
        missiles->fireInterval = 0.1f;
        missiles->fireSound = "attack_ranged_rocket.wav";
    }
}

}  // namespace

// Expects catalogueId to be set, which the constructor does, and runs before createEntry reads the
// group, the weapon and the maximum slots. The three rule tables share no id, so the order in
// which they are tried does not change the result.
void applyCatalogueContents(BuildableObject& object)
{
    const int32_t id = object.catalogueId;
    if (const BlockRules* rules = findRules(kBlocks, id)) {
        applyCommon(object, rules->name, rules->group, rules->price, rules->slots, rules->mods);
        // Only blocks and face add-ons have a base level; equipment is limited by the character
        // level alone.
        object.requiredBaseLevel = rules->baseLevel;
        object.requiredCharacterLevel = rules->characterLevel;
        object.costIncreasePerBuilt = rules->priceIncreasePerBuilt;
        object.gameModes = rules->modes;
        object.hidden = rules->hidden;
    } else if (const EquipmentRules* rules = findRules(kEquipment, id)) {
        applyEquipment(object, *rules);
    } else if (const BotRules* rules = findRules(kBots, id)) {
        applyCommon(object, rules->name, 13, {}, rules->slots, rules->mods);
        object.hidden = rules->hidden;
        // Bots 300, 308 and 309 are not in the list and keep an empty product id. The store is
        // looked at only while the entry is made: with none set at that moment the id stays empty,
        // so a store that appears later needs the table to be built again.
        for (const auto& [bot, product] : kBotProducts)
            if (bot == id && currentStore != nullptr)
                object.storeProductId = currentStore->productIdPrefix + product;
    } else {
        // Reached by ids that lie in a built range but have no row, such as 2, 8 or 18. They still
        // get an entry, so a lookup does not return null, but it has no name, price or weapon from
        // here.
        object.hidden = true;
        return;
    }
    // Comes after the kind's own rules and applies to all three kinds. Most walls find no row and
    // keep a null weapon, which createEntry and the modifications check for.
    if (const WeaponRules* rules = findRules(kWeapons, id))
        applyWeapon(object, *rules);
}
