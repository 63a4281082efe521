/*
 * Gives a catalogue object its description, icon, model names and sound names by looking up its
 * catalogue id in constant tables. applyCatalogueLooks is the entry point: it matches the id
 * against the description ranges, takes the icon from the first of three tables that has the id,
 * and ends with the weapon, if the object carries one. The tables hold names; nothing here loads a
 * file or checks that it exists. An id without a row is not an error, its fields just stay as they
 * were. The catalogue id and the weapon pointer must therefore be set before the call.
 */
#include "game/items/CatalogueLooks.h"

#include <cstdint>
#include <string>
#include <vector>

#include "game/items/AutoTargetEquipmentObject.h"
#include "game/items/BuildableObject.h"
#include "game/items/GameWeapon.h"

namespace {

// A block face drawn as the icon, tinted.
struct FaceIcon {
    // An id belongs in one icon table only. The face table is searched first, so an id that also
    // had a row in kObjectLooks would get the face icon and lose its models and build sound.
    int32_t id;
    const char* icon;
    // White unless the row gives a colour of its own, as three rows do: 0x7D923C for ids 89 and
    // 98, and 0xFFCC33 for id 103.
    int32_t tint = 0xFFFFFF;
};

// A row for a block or device with its own icon image instead of a block face. Rows are filled by
// position, so one with a build sound but no models has to write an empty list in between, as id
// 85 does. A field inserted in the middle would shift the values of the existing rows.
struct ObjectLooks {
    int32_t id;
    const char* icon;
    // The order counts, because the list is handed on as it stands: id 56 names its base first and
    // the gun second. The length varies from none (id 82) to three (id 74), so a reader has to
    // check the size before indexing.
    std::vector<std::string> models = {};
    const char* buildSound = "";
};

// A row for an item the player carries. It covers the icon and a model worn on the body; the model
// of a weapon comes from WeaponLooks under the same id.
struct EquipmentLooks {
    int32_t id;
    const char* icon;
    // Given for ids 211, 212, 214, 215, 218 and 224. None of these has a row in kWeaponLooks, so
    // an item gets its model from one table or the other, not from both.
    const char* wornModel = "";
};

// A row applied to the object's weapon and not to the object itself. Each id used here also has a
// row in kEquipmentLooks: id 204 takes its icon from there, and its weapon model and attack sound
// from here.
struct WeaponLooks {
    int32_t id;
    const char* model;
    // A list, although no row names more than one sound at present. It is empty for ids 202, 209,
    // 216, 221 and 227, so code that picks an entry must allow for none.
    std::vector<std::string> attackSounds = {};
    // Set for ids 209 and 227, which have no single attack sounds. Both write an empty list before
    // it so that the name lands in this field.
    const char* loopSound = "";
    const char* endSound = "";
    // Only id 209 fills all three of the loop, end and wind-up sounds; id 227 has the loop alone
    // and keeps the defaults for the other two.
    const char* windUpSound = "";
};

// One text for a run of neighbouring ids, with both ends included. {39, 44} covers six ids, and a
// text for a single id repeats it, as in {9, 9}.
struct DescriptionRange {
    int32_t firstId;
    int32_t lastId;
    const char* text;
};

// clang-format off
const FaceIcon kFaceIcons[] = {
    {5, "block_face0"}, {6, "block_face0"}, {7, "block_face0"},
    {9, "block_face2"}, {10, "block_face9"}, {11, "block_face3"}, {12, "block_face4"}, {13, "block_face5"},
    {14, "block_face6"}, {15, "block_face7"}, {16, "block_face10"}, {17, "block_face14"}, {19, "block_face13"},
    {21, "block_face15"}, {22, "block_face11"},
    {88, "block_plant_face5"}, {89, "block_plant_face2", 0x7D923C}, {98, "block_plant_face0", 0x7D923C},
    {99, "block_plant_face10"}, {100, "block_plant_face8"}, {101, "block_plant_face12"}, {102, "block_plant_face9"},
    {103, "block_plant_face14", 0xFFCC33},
    {24, "block_face24"}, {25, "block_face25"}, {26, "block_face26"}, {27, "block_face30"}, {28, "block_face31"},
    {29, "block_face32"}, {30, "block_face33"}, {31, "block_face34"}, {32, "block_face35"}, {33, "block_face36"},
    {34, "block_face37"}, {35, "block_face38"}, {36, "block_face39"}, {37, "block_face40"}, {38, "block_face41"},
    {39, "block_face42"}, {40, "block_face44"}, {41, "block_face46"}, {42, "block_face48"}, {43, "block_face49"},
    {44, "block_face50"}, {45, "block_face27"}, {46, "block_face28"}, {47, "block_face29"}, {48, "block_face51"},
    {49, "block_face52"}, {50, "block_face53"}, {51, "block_face54"}, {53, "block_face61"}, {54, "block_face62"},
    {55, "block_face63"},
};

// The rows hold vectors and strings, so this table is built at run time during program start, as
// is kWeaponLooks. A static initialiser in another source file must not call applyCatalogueLooks,
// since it could run before the tables exist.
const ObjectLooks kObjectLooks[] = {
    // Walls whose icon is an image of its own.
    {52, "block_face60"},
    {83, "block_glass.pvr"},
    {84, "block_grate.pvr"},

    {56, "ui_icon_turret_mg", {"turret_base.vqb2", "turret_MG.vqb2"}, "build_mech1.wav"},
    {57, "ui_icon_turret_heavy_mg", {"turret_base.vqb2", "turret_50cal.vqb2"}, "build_mech1.wav"},
    {58, "ui_icon_turret_howitzer", {"turret_base_howitzer.vqb2", "turret_howitzer.vqb2"}, "build_mech1.wav"},
    {59, "ui_icon_turret_laser", {"turret_base_laser.vqb2", "turret_laser.vqb2"}, "build_mech1.wav"},
    {60, "ui_icon_turret_plasma", {"turret_base_plasma_light.vqb2", "turret_plasma.vqb2"}, "build_mech1.wav"},
    {61, "ui_icon_turret_heavy_plasma", {"turret_base_plasma.vqb2", "turret_heavyplasma.vqb2"}, "build_mech1.wav"},
    {62, "ui_icon_turret_mortar", {"turret_mortar.vqb2"}, "build_mech1.wav"},
    {63, "ui_icon_turret_mirv", {"turret_MIRV.vqb2"}, "build_mech1.wav"},
    {64, "ui_icon_turret_electro_orb", {"turret_electro.vqb2"}, "build_mech1.wav"},
    {65, "ui_icon_turret_freeze", {"turret_base_freeze.vqb2", "turret_freeze.vqb2"}, "build_mech1.wav"},
    {66, "ui_icon_turret_flamer", {"turret_base_flamer.vqb2", "turret_flamer.vqb2"}, "build_mech1.wav"},
    {67, "ui_icon_turret_nuke", {"turret_base_missle.vqb2", "projectile_nuke.vqb2"}, "build_mech1.wav"},
    {68, "ui_icon_turret_orbital", {"turret_orbital.vqb2"}, "build_mech1.wav"},
    {69, "ui_icon_turret_vortex", {"turret_base_vortex.vqb2", "turret_vortex.vqb2"}, "build_mech1.wav"},
    {70, "ui_icon_power_grid", {"block_generator.vqb2"}, "build_power_up1.wav"},
    {71, "ui_icon_power", {"block_genbooster.vqb2"}, "build_power_up2.wav"},
    {72, "ui_icon_mining", {"mining_shaft.vqb2"}, "build_mine_shaft_block.wav"},
    {73, "ui_icon_drill", {"mining_drill.vqb2"}, "build_mine_drill_block.wav"},
    {74, "ui_icon_farm", {"farm_berrytree.vqb2", "farm_rice.vqb2", "farm_wheat.vqb2"}},
    {75, "ui_icon_light", {"light.vqb2"}, "build_mech1.wav"},
    {76, "ui_icon_spotlight", {"spotlight_base.vqb2", "spotlight.vqb2"}, "build_mech1.wav"},
    {77, "ui_icon_spotlight", {"spotlight_base.vqb2", "spotlight_skinny.vqb2"}, "build_mech1.wav"},
    {78, "ui_icon_flare", {"flare.vqb2"}, "build_mech1.wav"},
    {79, "ui_icon_teleporter", {"teleporter.vqb2"}, "build_mech1.wav"},
    {81, "ui_icon_motion_detector", {"lookout.vqb2"}, "build_mech1.wav"},
    {82, "ui_icon_storage"},
    {85, "ui_icon_tnt", {}, "build_mech1.wav"},
    {86, "ui_icon_door"},
    {90, "ui_icon_spawn_player", {"teleporter.vqb2"}, "build_mech1.wav"},
    {91, "ui_icon_spawn_enemy", {"zizedir_turret_tunnel.vqb2"}, "build_mech1.wav"},
    {92, "ui_icon_teleporter", {"teleporter.vqb2"}, "build_mech1.wav"},
    {93, "ui_icon_spawn_equipment", {"teleporter.vqb2"}, "build_mech1.wav"},
    {94, "ui_icon_spawn_health", {"teleporter.vqb2"}, "build_mech1.wav"},
    {95, "ui_icon_spawn_turret", {"teleporter.vqb2"}, "build_mech1.wav"},
    {96, "ui_icon_zip_line", {}, "build_mech1.wav"},
    {97, "ui_icon_zip_line", {}, "build_mech1.wav"},
    {104, "ui_icon_turret_nerve_gas", {"turret_nerve_gas.vqb2"}, "build_mech1.wav"},
    {150, "ui_icon_block_armor", {"wall_armor.vqb2"}},
    {151, "ui_icon_mine", {"mine.vqb2"}},
    // The explosion sound travels as the second model name.
    {152, "ui_icon_mine", {"depthcharge.vqb2", "explosion_water_mine.wav"}},
    {153, "ui_icon_ladder", {"ladder.vqb2"}},
};

// The ids run from 200 to 229 without a gap, but the lookup compares ids and does not index by
// them, so rows may be added, removed or reordered freely.
const EquipmentLooks kEquipmentLooks[] = {
    {200, "ui_icon_equipment_pistol"},
    {201, "ui_icon_equipment_plasma_pistol"},
    {202, "ui_icon_equipment_power_hammer"},
    {203, "ui_icon_equipment_shotgun"},
    {204, "ui_icon_equipment_mg"},
    {205, "ui_icon_equipment_sniper_rifle"},
    {206, "ui_icon_equipment_plasma_rifle"},
    {207, "ui_icon_equipment_bazooka"},
    {208, "ui_icon_equipment_cryo_gun"},
    {209, "ui_icon_equipment_minigun"},
    {210, "ui_icon_equipment_heavy_plasma"},
    {211, "ui_icon_equipment_spotter", "human_equip_spotter.vqb2"},
    {212, "ui_icon_equipment_armor", "human_equip_bodyarmor.vqb2"},
    {213, "ui_icon_equipment_stimpack"},
    {214, "ui_icon_equipment_jump_pack", "human_equip_jetpack.vqb2"},
    {215, "ui_icon_equipment_jet_pack", "human_equip_jumppack.vqb2"},
    {216, "ui_icon_equipment_missile_pack"},
    {217, "ui_icon_equipment_heavy_mg"},
    {218, "ui_icon_equipment_teleporter", "jetpack"},
    {219, "ui_icon_equipment_antigravity_gun"},
    {220, "ui_icon_equipment_shrink_gun"},
    {221, "ui_icon_equipment_riot_shield"},
    {222, "ui_icon_equipment_cloak"},
    {223, "ui_icon_equipment_autogun"},
    {224, "ui_icon_equipment_spotlight", "human_equip_headlight.vqb2"},
    {225, "ui_icon_equipment_sword"},
    {226, "ui_icon_equipment_grenade_launcher"},
    {227, "ui_icon_equipment_flame_thrower"},
    {228, "ui_icon_equipment_devastator"},
    {229, "ui_icon_equipment_grappling_hook"},
};

// Not every piece of equipment has a row: 211 to 215, 218, 222 and 224 are left out. If such an
// object does carry a weapon, the weapon's model and sounds are left as they are.
const WeaponLooks kWeaponLooks[] = {
    {200, "human_equip_pistol.vqb2", {"player_attack_mg1.wav"}},
    {201, "human_equip_plasmapistol.vqb2", {"turret_plasma_miss.wav"}},
    {202, "human_equip_hammer.vqb2"},
    {203, "human_equip_shotgun.vqb2", {"player_attack_shotgun.wav"}},
    {204, "human_equip_mg.vqb2", {"player_attack_mg1.wav"}},
    {205, "human_equip_sniper.vqb2", {"player_attack_rifle.wav"}},
    {206, "human_equip_plasmarifle.vqb2", {"player_attack_plasma.wav"}},
    {207, "human_equip_rocketlauncher.vqb2", {"attack_ranged_rocket.wav"}},
    {208, "human_equip_freezegun.vqb2", {"player_attack_freeze.wav"}},
    {209, "human_equip_minigun.vqb2", {}, "attack_player_minigun_loop.wav", "attack_player_minigun_end.wav",
        "attack_player_minigun_windup.wav"},
    {210, "human_equip_heavyplasma.vqb2", {"player_attack_heavy_plasma.wav"}},
    {216, "human_equip_multirocket.vqb2"},
    {217, "human_equip_heavymg.vqb2", {"player_attack_heavy_mg.wav"}},
    {219, "human_equip_antigravgun.vqb2", {"player_attack_anti_gravity.wav"}},
    {220, "human_equip_shrinkgun.vqb2", {"player_attack_shrink_gun.wav"}},
    {221, "human_equip_riotshield.vqb2"},
    {223, "gun_drone.vqb2", {"player_attack_mg2.wav"}},
    {225, "human_equip_sword.vqb2", {"player_attack_power_sword1.wav"}},
    {226, "human_equip_grenade_launcher.vqb2", {"attack_ranged_launcher.wav"}},
    {227, "human_equip_flamer.vqb2", {}, "turret_flame_thrower.wav"},
    {228, "human_equip_devestator.vqb2", {"attack_ranged_electric_blast.wav"}},
    {229, "", {"attack_ranged_grapple_gun.wav"}},
};

// The ranges must not overlap, because the search does not stop at a match and a later row would
// replace the text of an earlier one. Ids in the gaps, such as 8, 18 or 80, keep the description
// they had. Ids 300 to 309 get their text here but have no row in the icon tables. Figures inside
// the texts, such as 18 minerals or 5%, are plain words and not read from the game rules, so a
// change to a rule has to be repeated here by hand.
const DescriptionRange kDescriptions[] = {
    {5, 7, "A block of water."},
    {9, 9, "A chunk of dirt and grass."},
    {10, 10, "A chunk of dirt and snow."},
    {11, 11, "A pile of dirt."},
    {12, 12, "A pile of sand."},
    {13, 13, "A pile of dark sand."},
    {14, 14, "A chunk of rock."},
    {15, 15, "A nearly indestructable chunk of granite."},
    {16, 16, "A chunk of snow and granite."},
    {17, 17, "A piece of a tree's trunk."},
    {19, 19, "A piece of a tree's trunk."},
    {21, 21, "A clump of leaves."},
    {22, 22, "A clump of leaves and snow."},
    {24, 26, "A wooden building block."},
    {27, 28, "A chunk of sandstone."},
    {29, 31, "A durable stone building block."},
    {32, 32, "A chunk of brick."},
    {33, 36, "A concrete building block."},
    {37, 37, "An old, but durable metal block."},
    {38, 38, "An old, durable metal block."},
    {39, 44, "A durable metal block."},
    {45, 45, "A solid mix of wood and metal."},
    {46, 46, "A solid mix of stone and metal."},
    {47, 47, "A durable mix of wood and stone."},
    {48, 49, "A lightweight, super tough building block."},
    {50, 51, "An advanced metal building block that can be upgraded."},
    {52, 52, "A paintable block."},
    {53, 53, "A paintable wooden block."},
    {54, 54, "A paintable stone block."},
    {55, 55, "A paintable metal block."},
    {56, 56, "A standard light machine gun."},
    {57, 57, "A large caliber machine gun."},
    {58, 58, "A long range, powerful cannon capable of obliterating even the most powerful enemies."},
    {59, 59, "A super long range laser that slowly cuts through enemies."},
    {60, 60, "A moderately powerful weapon with light splash damage and good armor piercing."},
    {61, 61, "A very powerful weapon with massive splash damage that can pierce all enemy armor."},
    {62, 62, "High-arching, heavy-hitting artillery capable of shooting over obstacles and terrain."},
    {63, 63, "A high-arching missile that breaks apart into multiple missiles, damaging enemies in a huge area."},
    {64, 64, "A durable support turret that slows all enemies in range for a time."},
    {65, 65, "A powerful turret capable of freezing groups of enemies where they stand."},
    {66, 66, "A short range, durable AOE weapon that is highly effective against melee units."},
    {67, 67, "A manually targeted, super long range weapon of mass destruction."},
    {68, 68, "Shoots powerful lasers down from orbiting satellites, with damage based on the number that fire (up to 100 damage max)."},
    {69, 69, "Creates a massive black hole over enemies, which has a chance of teleporting, damaging, or instantly destroying them."},
    {70, 70, "Creates an area of energy that powers up to 5 blocks."},
    {71, 71, "Adds 3 extra units of power to your energy grid when placed near a power block."},
    {72, 72, "Build on a mineral deposit to mine 18 minerals each round. Mine shafts have a 5% chance to mine an additional rare mineral every round."},
    {73, 73, "Build on a mineral deposit to mine 28 minerals each round. Drills have a 10% chance to mine an additional rare mineral every round. You can stack up to 3 drills for added production."},
    {74, 74, "Place on any type of terrain block to plant a farm, which heals your character when eaten."},
    {75, 75, "Illuminates a small area, enabling turrets to fire on enemies at night."},
    {76, 76, "Manually target an area to illuminate it, allowing turrets to fire on enemies at night."},
    {77, 77, "Automatically tracks and targets enemies, allowing turrets to fire on them at night."},
    {78, 78, "Use to launch a flare, which illuminates the entire map for a short time."},
    {79, 79, "Instantly teleport from one location to another. If more then 2 teleporters exist, you must manually link them."},
    {81, 81, "Detects nearby cloaked units, allowing your turrets to target them."},
    {82, 82, "A wooden crate that can be used to store and retrieve resources."},
    {83, 83, "A glass block."},
    {84, 84, "A metal fence that can be shot through."},
    {85, 85, "A crate of TNT that explodes on death or can be detonated."},
    {86, 86, "An automatic door that you can walk through while keeping enemies out."},
    {87, 87, ""},
    {88, 88, "A small shrub."},
    {89, 89, "A small grass plant."},
    {90, 90, "Players will respawn at these blocks."},
    {91, 91, "Enemies will spawn at these blocks. Select the block to choose the level of enemies that will spawn (weaker or more powerful)."},
    {92, 92, "Bots will spawn at these blocks."},
    {93, 93, "Equipment will spawn at these blocks. Select the block to choose the level of equipment that will spawn (weaker or more powerful)."},
    {94, 94, "Health crates will spawn at these blocks, healing any players that collect them."},
    {95, 95, "Turrets will spawn at these blocks that can be collected and built around the map. Select the block to choose the level of turrets that will spawn (weaker or more powerful)."},
    {96, 96, "Link this with another zip line block and jump on to slide down to the other one."},
    {97, 97, "Link this with another lift line block and jump on to slide up to the other one."},
    {98, 98, "A dense grass plant."},
    {99, 99, "A small bunch of flowers."},
    {100, 100, "A small dead plant."},
    {101, 101, "A small tropical plant."},
    {102, 102, "A small underwater plant."},
    {103, 103, "A small piece of coral."},
    {104, 104, "Lobs canisters of nerve gas that slow and poison enemies."},
    {150, 150, "Reinforces one side of a block, reducing attack damage on that side by 50%."},
    {151, 151, "Mines explode when enemies walk over them. They take 5 seconds to activate and must be placed on terrain blocks."},
    {152, 152, "Depth charges explode when enemies bump into them. They take 5 seconds to activate and must be placed on water blocks."},
    {153, 153, "Allows you to climb much faster."},
    {200, 200, "A standard issue pistol."},
    {201, 201, "An energy weapon with unreliable damage."},
    {202, 202, "A powerful melee weapon that hits enemies in a small area."},
    {203, 203, "A short range, but very powerful assault weapon that shoots in a spread."},
    {204, 204, "A well-rounded, rapid fire assault rifle."},
    {205, 205, "A long-range and very powerful rifle."},
    {206, 206, "A rapid fire energy weapon with unreliable damage and a small blast radius."},
    {207, 207, "A powerful, long range weapon with a large blast radius."},
    {208, 208, "Freezes enemies in a large area."},
    {209, 209, "A rapid firing weapon, capable of blowing most enemies to bits."},
    {210, 210, "A heavy weapon with enormous damage and a large blast radius."},
    {211, 211, "Detects enemies no matter where they are on the map."},
    {212, 212, "Makes you take less damage from enemy attacks."},
    {213, 213, "Slowly replenishes lost health over time."},
    {214, 214, "Soar over the battlefield with this rocket-powered jump pack."},
    {215, 215, "Attack your enemies from the air as you fly over the battlefield."},
    {216, 216, "Locks on and shoots a barrage of missiles at multiple enemies."},
    {217, 217, "A heavy caliber machine gun."},
    {218, 218, "Set and instantly teleport back to previous locations."},
    {219, 219, "A powerful weapon that alters the gravity in an area for a short duration."},
    {220, 220, "A weapon that shrinks all units in a radius, reducing their speed, damage, and durability for a short time."},
    {221, 221, "This nearly-indestructable shield blocks almost all damage from the front and can be used to smash enemies away."},
    {222, 222, "An infiltration device that temporarily makes you invisible. You cannot attack while cloaked."},
    {223, 223, "A small gun drone that automatically targets and attacks nearby enemies."},
    {224, 224, "Shines a light where you are looking."},
    {225, 225, "A giant, incredibly powerful sword that hits anything in the area in front of you."},
    {226, 226, "Lobs grenades with a large blast radius."},
    {227, 227, "Incinerates nearby enemies in a wall of fire."},
    {228, 228, "A heavy weapon with enormous damage that cuts a path through almost anything."},
    {229, 229, "Shoot a grappling hook at a block to launch yourself across the battlefield toward it."},
    {300, 300, "A trusty robot sidekick. All bots can attack, collect gold, and defend areas."},
    {301, 301, "A robot that can repair nearby blocks without using resources."},
    {302, 302, "Lays down a hail of fire with twin-linked machine guns and rockets."},
    {303, 303, "An advanced prototype with the ability to teleport short distances."},
    {304, 304, "A robot that can project a shield around you when it's nearby."},
    {305, 305, "Obliterates groups of enemies with its megaton punch."},
    {306, 306, "A loyal robot friend that can dig up extra minerals from resource blocks."},
    {307, 307, "A long-ranged bot that targets special enemies when possible."},
    {308, 308, "Lights up the area around it but has a very weak attack."},
    {309, 309, "Lights your way this holiday season (and provides a little extra firepower)!"},
};
// clang-format on

template <class Looks, size_t N>
const Looks* findLooks(const Looks (&table)[N], int32_t id)
{
    // Walks the table from the start and returns the first row with the id, so a duplicate further
    // down would have no effect. The array is passed by reference, which lets the compiler work
    // out its length; adding a row needs no count to be updated. The same code serves every row
    // type that has an id field.
    for (const Looks& looks : table)
        if (looks.id == id)
            return &looks;
    // A normal outcome, which callers must test for. A pointer that is not null refers to the row
    // inside the constant table, so it must not be freed.
    return nullptr;
}

// These eight ids are exactly the rows of kFaceIcons that use a block_plant_face image. The two
// lists are kept separately, so a new plant has to be added to both.
bool isPlant(int32_t id)
{
    // Ids 90 to 97 lie between the two groups but are spawn points and zip lines, which is why 88
    // to 103 cannot be tested as one range.
    return id == 88 || id == 89 || (id >= 98 && id <= 103);
}

}  // namespace

// Expects an object whose flags still have their starting values. plantFlag and tintedIcon are
// switched on here but never off: an object filled as id 89 and then filled again as id 56 would
// get the new icon and models but keep both flags. Calling it twice with the same id gives the
// same result.
void applyCatalogueLooks(BuildableObject& object)
{
    const int32_t id = object.catalogueId;
    // For id 35 the row {33, 36} matches, since 35 is at least 33 and at most 36, and the object
    // becomes a concrete building block. The loop still runs to the end of the table.
    for (const DescriptionRange& range : kDescriptions)
        if (id >= range.firstId && id <= range.lastId)
            object.description = range.text;
    // Tested apart from the icon tables because a plant also needs its face icon from the chain
    // below.
    if (isPlant(id))
        object.plantFlag = 1;

    // At most one branch runs, and the order decides which. Id 89 stops at the face table, id 56
    // falls through to the object table and id 200 reaches the equipment table. An id found in
    // none of them, such as 300, leaves the icon and model fields untouched.
    if (const FaceIcon* face = findLooks(kFaceIcons, id)) {
        object.iconName = face->icon;
        object.iconTint = face->tint;
        // Set for every face icon, even one with the default white tint, so the flag tells that
        // the icon is a block face and not that its colour was changed.
        object.tintedIcon = true;
    } else if (const ObjectLooks* looks = findLooks(kObjectLooks, id)) {
        // All three fields are written even when the row leaves some out. Id 52 gives only an
        // icon, so its model list becomes empty and its build sound takes the default from
        // ObjectLooks.
        object.iconName = looks->icon;
        object.modelNames = looks->models;
        object.buildSound = looks->buildSound;
    } else if (const EquipmentLooks* looks = findLooks(kEquipmentLooks, id)) {
        // Only the icon and the worn model are set here. Model names and build sound belong to the
        // object table and keep their values for equipment.
        object.iconName = looks->icon;
        object.equipmentModel = looks->wornModel;
    }

    // Chosen by the object's class and not by its id, so every object of this type gets the same
    // sound. The cast gives null for other types. The sound is a field of the object itself, so
    // this has to come before the return below, which would skip it for an object without a
    // weapon.
    if (auto* missiles = dynamic_cast<AutoTargetEquipmentObject*>(&object))
        missiles->fireSound = "attack_ranged_rocket.wav";

    GameWeapon* weapon = object.weapon;
    // A separate search and not part of the chain above, because equipment with a weapon needs
    // both: for id 207 the chain has set the icon, and this row adds the launcher model and its
    // rocket sound.
    const WeaponLooks* looks = findLooks(kWeaponLooks, id);
    // Both are needed. An object can have a weapon but no row, as would be the case for a turret
    // id such as 56, or a row but no weapon yet; either way the weapon part is skipped without
    // notice. A weapon attached after this call gets no model or sounds from here.
    if (!weapon || !looks)
        return;
    // From here on all five fields are replaced, including those the row leaves at their defaults,
    // so no sound from earlier settings remains. For id 209 the attack sounds become an empty list
    // while the loop, end and wind-up names are filled in.
    weapon->modelName = looks->model;
    weapon->attackSounds = looks->attackSounds;
    weapon->loopSoundName = looks->loopSound;
    weapon->endSoundName = looks->endSound;
    weapon->windUpSoundName = looks->windUpSound;
}
