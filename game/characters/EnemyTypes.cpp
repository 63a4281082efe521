/*
 * Builds enemies from numeric type ids and supplies the names and descriptions for those ids.
 * createEnemy picks the class, and applyEnemyTypeSettings copies the id's table row onto the
 * object: stats, path and AI first, then weapon, reward and sound, and last the models and the
 * aura. A row is applied once per enemy, guarded by a flag on the enemy, because constructors may
 * already have asked for it. The table is built on first use and only read afterwards, but the
 * outcome also depends on christmasTheme and gameState as they stand when the row is applied. The
 * texts live in a second table, tied to the first only by the id.
 */
#include <array>
#include <string>
#include <vector>

#include "game/characters/AOEEffect.h"
#include "game/characters/Enemy.h"
#include "game/characters/MeleeEnemy.h"
#include "game/characters/NPCAI.h"
#include "game/characters/ShooterEnemy.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/TerrainPath.h"

namespace {

// A setting left at kKeep stays as the base or the class gave it.
constexpr float kKeep = -1.0f;

// Decides whether a piece of equipment is worn, tested once while the enemy is being dressed; a
// later change of christmasTheme does not redress it here.
enum class Theme { Always, Christmas, NotChristmas };

// Filled by position in the rows, so reaching a later field means spelling out the earlier ones:
// the sword of 5615 names Theme::Always just to get to its scale of 1.6. The defaults let a plain
// piece be written as model and slot.
struct Equipment {
    const char* model;
    // Passed on to attachEquipmentModel. Rows may repeat a slot: 5613 puts both its helmet and its
    // shoulders in 1.
    int32_t slot;
    Theme theme = Theme::Always;
    float scale = 1.0f;
    bool isWeaponModel = false; // the model the shots leave from
};

// Copied field by field onto the enemy's AOEEffect. Fields a row omits are copied too, as 0, -1 or
// false, so they replace whatever the effect held before.
struct Aura {
    const char* kind = nullptr; // null: no aura
    float radius = 0.0f;
    // The two filters are separate fields: 5614 sets kindFilter 130 and leaves typeFilter at -1,
    // while 5625 does the reverse and names type 5624.
    int32_t kindFilter = -1;
    int32_t typeFilter = -1;
    float hp = 0.0f;
    float speed = 0.0f;
    float melee = 0.0f;
    float ranged = 0.0f;
    float regen = 0.0f;
    float protection = 0.0f;
    bool cloaks = false;
};

// One row of settings. The rows use designated initialisers, which must follow the declaration
// order, so moving a field here breaks every row that names it out of the new order. Fields
// without a default here, such as hp or coolDown, become zero or null without an error when a row
// forgets them.
struct EnemyKind {
    int32_t id;
    float hp;
    float walkSpeed;
    // Omitted by the shooters and by 5624 and 5625, whose runSpeed therefore stays as it was
    // before the row was applied.
    float runSpeed = kKeep;
    int32_t experience;
    float scale = kKeep;
    // Has no keep value: a row that omits it writes 0 over anything a constructor set earlier. The
    // same goes for pushResistance, damageTakenFactor, flagged, attackTimer and accuracy, each
    // with its own default.
    float armor = 0.0f;
    float pushResistance = 0.0f;
    float damageTakenFactor = 1.0f;
    bool flagged = false;
    // Starting value of the enemy's own timer, separate from coolDown, which goes to the weapon:
    // 5618 starts at 3 with a cool-down of 10.
    float attackTimer = 0.0f;
    float accuracy = 1.0f;
    int32_t projectile = -1; // -1: keep (melee)
    float range = kKeep;
    float minDamage;
    float maxDamage;
    float aoe = 0.0f;
    float force = 0.0f;
    float coolDown;
    bool piercesBlocks = false;
    int32_t gold;
    // May be null, as in the rows of 5622 and 5623; applyEnemyTypeSettings turns that into an
    // empty string.
    const char* sound;
    int32_t soundCount = 0;
    const char* bodyModel;
    std::vector<Equipment> equipment = {};
    const char* addOnModel = nullptr;
    // Names of parts inside addOnModel to switch on; ignored when addOnModel is null.
    std::vector<const char*> addOnParts = {};
    Aura aura = {};
    // Null leaves the enemy's present animation name alone, and the same holds for idleAnimation.
    const char* walkAnimation = nullptr;
    const char* idleAnimation = nullptr;
    // Ends up in the path's wallOffset. Because kKeep is the marker, 0 would count as a real value
    // and be written.
    float targetFaceOffset = kKeep;
    // The two single kinds carry their AI and path settings in their rows.
    int32_t aiWithBarracks = -1;
    // Read only when aiWithBarracks is 0 or more, so a row that sets this one alone has no effect.
    int32_t aiWithout = -1;
    int32_t pathLimit = -1;
    int32_t movementKind = -1;
    bool decoy = false;
};

// These names are shared between rows, so changing one changes each enemy that uses it; kHammer,
// for example, serves both 5612 and 5625. They are string literals, which live for the whole
// program, so the rows can hold bare pointers.
constexpr const char* kCreep = "zizedir_creep.vqb2";
constexpr const char* kSword = "zizedir_equip_sword.vqb2";
constexpr const char* kSmallShield = "zizedir_equip_smallshield.vqb2";
constexpr const char* kElfHat = "zizedir_elf_hat.vqb2";
constexpr const char* kBackpack = "zizedir_equip_backpack.vqb2";
constexpr const char* kHammer = "zizedir_equip_hammer.vqb2";
constexpr const char* kHelmet = "zizedir_equip_helmet.vqb2";
constexpr const char* kAxe = "zizedir_equip_axe.vqb2";
constexpr const char* kShoulders = "zizedir_equip_shoulders.vqb2";
constexpr const char* kBannerPole = "zizedir_equip_bannerpole.vqb2";
constexpr const char* kArmor = "zizedir_equip_armor.vqb2";
constexpr const char* kJetpack = "zizedir_equip_jetpack.vqb2";
constexpr const char* kArmyHelmet = "zizedir_equip_army_helmet.vqb2";
constexpr const char* kLaserPack = "zizedir_equip_laserpack.vqb2";
constexpr const char* kClang = "attack_melee_clang.wav";
constexpr const char* kThud = "attack_melee_thud.wav";
constexpr const char* kHeavyClang = "attack_melee_heavy_clang.wav";
constexpr const char* kGunshot = "attack_ranged_gunshot.wav";
constexpr const char* kShadowAddOns = "goblin_shadow_addons.vqb2";
constexpr const char* kSpecialAddOns = "goblin_special_addons.vqb2";

// Together with the next constant this forms a pair: a row listing both, such as 5617, wears
// exactly one of them, the hat when christmasTheme is set and the helmet otherwise. 5610 lists the
// hat alone and goes bareheaded the rest of the time.
const Equipment kChristmasHat{kElfHat, 1, Theme::Christmas};
const Equipment kArmyHelmetUnlessChristmas{kArmyHelmet, 1, Theme::NotChristmas};

// The settings of all the ids that have a row, grouped by family and not sorted by id (5628
// follows 5616), so a row cannot be found by computing an index from its id.
const std::vector<EnemyKind>& enemyKinds()
{
    // A local static is built on the first call and kept until the program ends. Being const, the
    // vector never reallocates, so pointers into it stay valid.
    static const std::vector<EnemyKind> kinds = {
        // ---- the melee family ----
        {.id = 5610, .hp = 50, .walkSpeed = 2.5f, .runSpeed = 4, .experience = 1, .scale = 0.9f, .armor = 0.1f,
         .pushResistance = 0.25f, .minDamage = 2, .maxDamage = 3, .coolDown = 1, .gold = 5, .sound = kClang,
         .soundCount = 4, .bodyModel = kCreep, .equipment = {{kSword, 6}, {kSmallShield, 7}, kChristmasHat}},
        {.id = 5611, .hp = 35, .walkSpeed = 4, .runSpeed = 5, .experience = 1, .scale = 0.9f, .minDamage = 4,
         .maxDamage = 5, .coolDown = 1, .gold = 5, .sound = kClang, .soundCount = 4, .bodyModel = kCreep,
         .equipment = {{kSword, 6}, {kBackpack, 1}, kChristmasHat}},
        {.id = 5612, .hp = 100, .walkSpeed = 2, .runSpeed = 3.5f, .experience = 2, .armor = 0.7f,
         .pushResistance = 0.5f, .minDamage = 15, .maxDamage = 20, .aoe = 75, .coolDown = 2, .gold = 10,
         .sound = kThud, .soundCount = 3, .bodyModel = kCreep, .equipment = {{kHammer, 6}, {kHelmet, 1}}},
        {.id = 5613, .hp = 75, .walkSpeed = 3, .runSpeed = 4, .experience = 2, .scale = 1.1f, .armor = 0.4f,
         .pushResistance = 0.5f, .minDamage = 6, .maxDamage = 10, .coolDown = 1, .gold = 7, .sound = kClang,
         .soundCount = 4, .bodyModel = kCreep,
         .equipment = {{kAxe, 6}, {"zizedir_equip_shield.vqb2", 7}, {kHelmet, 1}, {kShoulders, 1}},
         .walkAnimation = "walkwithshield"},
        {.id = 5614, .hp = 400, .walkSpeed = 2.5f, .runSpeed = 4, .experience = 5, .scale = 1.1f, .armor = 0.2f,
         .pushResistance = 0.5f, .flagged = true, .minDamage = 16, .maxDamage = 20, .coolDown = 1, .gold = 15,
         .sound = kHeavyClang, .soundCount = 2, .bodyModel = kCreep,
         .equipment = {{"zizedir_equip_mace.vqb2", 6}, {kSmallShield, 7}, {kBannerPole, 1}, {kArmor, 3},
                       {kShoulders, 1}, {kHelmet, 1}},
         .aura = {.kind = "sergeant", .radius = 400, .kindFilter = 130, .hp = 20, .speed = 0.1f, .melee = 0.25f}},
        {.id = 5615, .hp = 300, .walkSpeed = 4, .runSpeed = 5, .experience = 5, .scale = 1.1f, .armor = 0.1f,
         .flagged = true, .minDamage = 18, .maxDamage = 24, .coolDown = 1, .gold = 15, .sound = kHeavyClang,
         .soundCount = 2, .bodyModel = kCreep,
         .equipment = {{kSword, 6, Theme::Always, 1.6f}, {kBackpack, 1}, {kBannerPole, 1}, {kArmor, 3},
                       {kShoulders, 1}},
         .aura = {.kind = "sergeant", .radius = 400, .kindFilter = 130, .hp = 20, .speed = 0.1f, .melee = 0.25f}},
        {.id = 5616, .hp = 650, .walkSpeed = 3, .runSpeed = 4, .experience = 15, .scale = 1.2f, .armor = 0.3f,
         .pushResistance = 0.5f, .flagged = true, .minDamage = 30, .maxDamage = 40, .aoe = 75, .coolDown = 1,
         .gold = 30, .sound = kHeavyClang, .soundCount = 2, .bodyModel = "zizedir_hero_general.vqb2",
         .aura = {.kind = "leader", .radius = 10000, .kindFilter = 130, .hp = 40, .speed = 0.1f, .melee = 0.3f}},
        {.id = 5628, .hp = 1500, .walkSpeed = 2.5f, .runSpeed = 4, .experience = 20, .scale = 1.25f,
         .pushResistance = 1, .flagged = true, .minDamage = 25, .maxDamage = 30, .aoe = 75, .coolDown = 1.75f,
         .gold = 25, .sound = kThud, .soundCount = 3, .bodyModel = "zizedir_beast.vqb2", .targetFaceOffset = 35},
        {.id = 5624, .hp = 50, .walkSpeed = 2.75f, .experience = 2, .minDamage = 8, .maxDamage = 12, .coolDown = 1,
         .gold = 8, .sound = kClang, .soundCount = 4, .bodyModel = kCreep,
         .equipment = {{kAxe, 6}, {kJetpack, 1}, {kHelmet, 1}}},
        {.id = 5625, .hp = 450, .walkSpeed = 3, .experience = 5, .scale = 1.1f, .armor = 0.5f,
         .pushResistance = 0.25f, .flagged = true, .minDamage = 30, .maxDamage = 35, .coolDown = 1, .gold = 15,
         .sound = kThud, .soundCount = 3, .bodyModel = kCreep,
         .equipment = {{kHammer, 6}, {kJetpack, 1}, {kHelmet, 1}, {kBannerPole, 1}, {kSmallShield, 7}},
         .aura = {.kind = "sergeant", .radius = 500, .typeFilter = 5624, .hp = 30, .speed = 0.25f, .melee = 0.25f}},
        {.id = 5626, .hp = 40, .walkSpeed = 3.5f, .runSpeed = 6, .experience = 2, .minDamage = 8, .maxDamage = 12,
         .coolDown = 1, .gold = 7, .sound = kClang, .soundCount = 4, .bodyModel = "goblin_shadow.vqb2",
         .addOnModel = kShadowAddOns, .addOnParts = {"big sword"}},
        {.id = 5627, .hp = 250, .walkSpeed = 3.5f, .runSpeed = 6, .experience = 5, .scale = 1.1f, .flagged = true,
         .minDamage = 20, .maxDamage = 24, .coolDown = 1, .gold = 15, .sound = kHeavyClang, .soundCount = 2,
         .bodyModel = "goblin_shadow.vqb2", .addOnModel = kShadowAddOns,
         .addOnParts = {"big sword", "standard", "big sword2", "shadow banner"},
         .aura = {.kind = "sergeant", .radius = 300, .cloaks = true}},
        // ---- the shooter family ----
        {.id = 5617, .hp = 30, .walkSpeed = 2.5f, .experience = 1, .accuracy = 0.5f, .projectile = 1, .range = 400,
         .minDamage = 2, .maxDamage = 3, .coolDown = 0.8f, .gold = 5, .sound = kGunshot, .soundCount = 2,
         .bodyModel = kCreep,
         .equipment = {kArmyHelmetUnlessChristmas, kChristmasHat,
                       {"zizedir_equip_mg.vqb2", 5, Theme::Always, 1.0f, true}}},
        {.id = 5618, .hp = 40, .walkSpeed = 2, .experience = 2, .pushResistance = 0.2f, .attackTimer = 3,
         .projectile = 2, .range = 1000, .minDamage = 20, .maxDamage = 30, .aoe = 150, .force = 0.8f,
         .coolDown = 10, .gold = 10, .sound = "attack_ranged_rocket.wav", .bodyModel = "goblin_rocket.vqb2",
         .equipment = {kArmyHelmetUnlessChristmas, kChristmasHat}},
        {.id = 5619, .hp = 40, .walkSpeed = 1.75f, .experience = 2, .pushResistance = 0.2f, .attackTimer = 4,
         .projectile = 1, .range = 2000, .minDamage = 150, .maxDamage = 200, .coolDown = 15, .piercesBlocks = true,
         .gold = 10, .sound = "attack_ranged_disintegrator.wav", .bodyModel = kCreep,
         .equipment = {{"zizedir_equip_laser.vqb2", 5, Theme::Always, 1.0f, true}, {kLaserPack, 1},
                       kArmyHelmetUnlessChristmas, kChristmasHat}},
        {.id = 5620, .hp = 200, .walkSpeed = 2.5f, .experience = 5, .scale = 1.1f, .pushResistance = 0.3f,
         .flagged = true, .projectile = 1, .range = 500, .minDamage = 25, .maxDamage = 35, .coolDown = 2.5f,
         .gold = 15, .sound = "attack_ranged_laser.wav", .bodyModel = kCreep,
         .equipment = {{"zizedir_equip_sergeant_rifle.vqb2", 5}, {kLaserPack, 1},
                       {"zizedir_equip_bannerpole_ranged.vqb2", 1}, {kArmyHelmet, 1}},
         .aura = {.kind = "sergeant", .radius = 500, .kindFilter = 131, .hp = 10, .speed = 0.1f, .ranged = 0.25f}},
        {.id = 5621, .hp = 400, .walkSpeed = 2.75f, .experience = 15, .scale = 1.2f, .pushResistance = 0.5f,
         .flagged = true, .projectile = 1, .range = 500, .minDamage = 2, .maxDamage = 3, .coolDown = 0.1f,
         .gold = 30, .sound = kGunshot, .bodyModel = "zizedir_hero_gunner.vqb2",
         .aura = {.kind = "leader", .radius = 10000, .kindFilter = 131, .hp = 20, .speed = 0.1f, .ranged = 0.3f},
         .walkAnimation = "walk", .idleAnimation = "idle"},
        {.id = 5629, .hp = 250, .walkSpeed = 2.5f, .experience = 5, .flagged = true, .projectile = 1, .range = 500,
         .minDamage = 2, .maxDamage = 3, .coolDown = 1, .gold = 15, .sound = kGunshot, .soundCount = 2,
         .bodyModel = "goblin_pistol.vqb2", .addOnModel = kSpecialAddOns,
         .addOnParts = {"shoulder_r", "shoulder_l", "cyborg eye", "doctor mask", "lab coat", "pistol", "bone saw",
                        "syringe", "standard", "doctor banner"},
         .aura = {.kind = "regen", .radius = 400, .regen = 5}},
        {.id = 5630, .hp = 50, .walkSpeed = 2.5f, .experience = 5, .flagged = true, .projectile = 1, .range = 500,
         .minDamage = 30, .maxDamage = 35, .aoe = 75, .coolDown = 2.5f, .gold = 15,
         .sound = "attack_ranged_zap.wav", .bodyModel = "goblin_pistol.vqb2", .addOnModel = kSpecialAddOns,
         .addOnParts = {"cyborg eye", "tech mask", "techpriest pack", "breastplate", "plasma pistol"},
         .aura = {.kind = "shield", .radius = 300, .protection = 0.85f}},
        // ---- the two single kinds ----
        {.id = 5622, .hp = 150, .walkSpeed = 2, .experience = 3, .pushResistance = 0.5f, .damageTakenFactor = 0.3f,
         .flagged = true, .minDamage = 0, .maxDamage = 0, .coolDown = 1, .gold = 15, .sound = nullptr,
         .bodyModel = kCreep,
         .equipment = {{kHelmet, 1}, {kArmor, 3}, {"zizedir_equip_decoy_shield.vqb2", 7}, {kShoulders, 1},
                       {"zizedir_equip_banner_decoy.vqb2", 1}},
         .walkAnimation = "walkwithshield", .aiWithBarracks = 1, .aiWithout = 1, .pathLimit = 500, .decoy = true},
        {.id = 5623, .hp = 90, .walkSpeed = 4, .experience = 3, .flagged = true, .minDamage = 100, .maxDamage = 120,
         .aoe = 200, .force = 4, .coolDown = 1, .gold = 5, .sound = nullptr, .bodyModel = kCreep,
         .equipment = {{"zizedir_equip_kamikaze.vqb2", 1}, kChristmasHat}, .aiWithBarracks = 2, .aiWithout = 8,
         .pathLimit = 600, .movementKind = 0},
    };
    return kinds;
}

// Linear search in which the first match wins, so a second row with the same id would never be
// reached. The pointer refers to the static table and must not be freed; null means the id has no
// row.
const EnemyKind* findKind(int32_t id)
{
    for (const EnemyKind& kind : enemyKinds())
        if (kind.id == id)
            return &kind;
    return nullptr;
}

// Reads the global christmasTheme at the time of the call. Always, and any value the switch does
// not handle, counts as shown.
bool equipmentShown(Theme theme)
{
    switch (theme) {
    case Theme::Christmas:
        return christmasTheme;
    case Theme::NotChristmas:
        return !christmasTheme;
    case Theme::Always:
        break;
    }
    return true;
}

// Copies the attack numbers of a row to the weapon, and does nothing for an enemy without one.
// Only the attack kind and the range can be left as they were; damage, area, force, cool-down and
// piercing are overwritten each time. For 5610 that means damage 2 to 3 and a cool-down of 1, area
// and force 0, with attackKind and range untouched.
void applyWeapon(GameWeapon* weapon, const EnemyKind& kind)
{
    if (!weapon)
        return;
    // Tested with >= 0 rather than > 0, so that 0 remains usable as an attack kind.
    if (kind.projectile >= 0)
        weapon->attackKind = kind.projectile;
    // The exact float comparison is sound because kKeep is copied into the row and never computed
    // with, and -1 has an exact float form.
    if (kind.range != kKeep)
        weapon->range = kind.range;
    weapon->minDamage = kind.minDamage;
    weapon->maxDamage = kind.maxDamage;
    weapon->aoe = kind.aoe;
    weapon->force = kind.force;
    weapon->coolDownDuration = kind.coolDown;
    weapon->passesThrough = kind.piercesBlocks;
}

// Dresses the enemy: body first, then the named add-on parts, then the equipment that fits the
// theme, then the animation names. It has no guard of its own against running twice; the flag in
// applyEnemyTypeSettings provides that.
void applyLooks(Enemy* enemy, const EnemyKind& kind)
{
    enemy->loadModel(kind.bodyModel, 0);
    if (kind.addOnModel) {
        enemy->setAddOnModel(kind.addOnModel);
        // Only the parts named in the row are switched on. This is how 5626 and 5627 share one
        // add-on file: the first shows just "big sword", the second that and three more parts.
        for (const char* part : kind.addOnParts)
            enemy->addOnModel->setPartVisible(part, true);
    }
    for (const Equipment& item : kind.equipment) {
        if (!equipmentShown(item.theme))
            continue;
        TerrainModel* model = enemy->attachEquipmentModel(item.model, item.slot);
        // Skipped at 1, leaving the attached model at the scale it came with; the sword of 5615 is
        // set to 1.6 on all three axes.
        if (item.scale != 1.0f)
            model->setScale(item.scale, item.scale, item.scale);
        // If a row marked several shown pieces, the last one would win. Rows without a marked
        // piece leave weaponModel as it was.
        if (item.isWeaponModel)
            enemy->weaponModel = model;
    }
    if (kind.walkAnimation)
        enemy->walkAnimation = kind.walkAnimation;
    if (kind.idleAnimation)
        enemy->idleAnimation = kind.idleAnimation;
}

// Gives the enemy its aura, then fills in the bonuses. A null kind is the sole sign of "no aura";
// any numbers in such a row are ignored.
void applyAura(Enemy* enemy, const Aura& aura)
{
    if (!aura.kind)
        return;
    enemy->setAura(aura.kind, aura.radius);
    // Fetched after setAura, so that the values go to the effect the enemy holds from then on.
    AOEEffect* buff = enemy->aoeEffect;
    if (!buff)
        return;
    buff->kindFilter = aura.kindFilter;
    buff->typeFilter = aura.typeFilter;
    buff->hpBonus = aura.hp;
    buff->speedBonus = aura.speed;
    buff->meleeDamageBonus = aura.melee;
    buff->rangedDamageBonus = aura.ranged;
    buff->regen = aura.regen;
    buff->protection = aura.protection;
    buff->cloaks = aura.cloaks;
}

// Kept apart from EnemyKind so that texts can be looked up without building the settings table or
// an enemy. Nothing checks the wording against the numbers, so a change of balance may call for a
// change of text as well.
struct EnemyText {
    int32_t id;
    const char* name;
    const char* description;
};

// Shared by 5614 and 5615, so an edit shows up for both.
constexpr const char* kSergeantText =
    "A veteran Zizedir warrior, Sergeants are not only formidable foes themselves, but inspire all melee Zizedirs "
    "around them with additional speed, health, and damage. Take them down quickly at all costs!";

// The size is written by hand and must match the entries: too small does not compile, while too
// large leaves trailing entries with id 0 and null strings.
constexpr std::array<EnemyText, 21> kEnemyTexts{{
    {5610, "Zizedir Warrior", "Zizedir Warriors are weak melee units, and are the backbone of the horde."},
    {5611, "Zizedir Runner", "A fast running melee warrior."},
    {5612, "Zizedir Hammerer",
     "A heavily armored warrior wielding a devestating hammer. Use armor piercing or plasma weaponry to penetrate "
     "their armor!"},
    {5613, "Elite Zizedir",
     "Elite Zizedirs take almost no damage from the front, thanks to their thick iron shields. Use strategy and "
     "tactics to draw fire on their un-shielded sides!"},
    {5614, "Zizedir Sergeant", kSergeantText},
    {5615, "Zizedir Runner Sergeant", kSergeantText},
    {5616, "Zizedir Warlord",
     "Having fought hundreds of battles, Zizedir Warlords inspire all melee Zizedirs on the battlefield with "
     "additional speed, health, and damage. Take them down quickly at all costs!"},
    {5617, "Zizedir Shooter", "The standard ranged unit of the Zizedir army."},
    {5618, "Rocket Zizedir",
     "This heavy weapons specialist launches powerful rockets at extremely long range, designed to quickly destroy "
     "your base. Stay alert and take them down before they can do too much damage!"},
    {5619, "Disintegrator",
     "Heavy weapons Zizedirs that wield a giant cutting laser, capable of melting through multiple blocks at once. "
     "They have very high damage and very long range. Take them down as soon as you see them!"},
    {5620, "Zizedir Captain",
     "A powerful veteran Zizedir, captains are not only formidable foes themselves, but inspire all ranged "
     "Zizedirs around them with additional speed, health, and damage. Take them down quickly at all costs!"},
    {5621, "Zizedir General",
     "Having fought hundreds of battles, Zizedir Generals inspire all ranged Zizedirs on the battlefield with "
     "additional speed, health, and damage. Take them down quickly at all costs!"},
    {5622, "Zizedir Decoy",
     "A special Zizedir equipped with the thickest scraps of armor the enemy could muster, Decoys force all "
     "turrets in range to target them. They take very little damage from the front, due to their thick iron "
     "shields, and are vulnerable on the sides only to armor piercing or plasma weaponry."},
    {5623, "Zizedir Kamikazee",
     "Crazed Zizedirs with a giant missile strapped to their backs. Once they die or they get to your barracks "
     "they will explode, heavily damaging everything in the area!"},
    {5624, "Zizedir Assault",
     "Zizedir warriors strapped with makeshift assault, jet packs. They have great mobility and can even jump on "
     "top of structures, wreaking havoc from behind your primary defenses."},
    {5625, "Zizedir Assault Sergeant",
     "These hardened leaders have thick armor, powerful hammers, and grant all Zizedir assault units in the area "
     "a speed, health and damage bonus. Take them down quickly at all costs with armor piercing or plasma "
     "weaponry!"},
    {5626, "Shadow",
     "Shadows are assassin units that cannot be targeted by turrets of any kind. They can climb your walls and "
     "will go straight for your most important blocks! Always keep a lookout for these black clad warriors and "
     "take them down before they infiltrate your base!"},
    {5627, "Shadow Leader",
     "A powerful veteran assassin, captains are not only formidable foes themselves, but inspire all Shadow "
     "Zizedirs around them with additional speed, health, and damage. Take them down quickly at all costs!"},
    {5628, "Giant",
     "A giant, hulking brute with massive amounts of health and powerful area of effect attacks. Giants have "
     "extremely high health and will require everything in your arsenal to take them down!"},
    {5629, "Zizedir Medic",
     "A sinsiter, durable doctor unit that heals all nearby enemy units. A medic also has a chance to inject "
     "nearby units with a stimpack, giving them extra damage and speed."},
    {5630, "Zizedir Tinkerer",
     "A heavily armored engineer, armed with a shield generator that protects all nearby units, rendering them "
     "almost impervious to damage. Use armor piercing or plasma weaponry to take them down quickly!"},
}};

} // namespace

// Chooses the class by id, applies the row and then the catalogue object. For example, 5615 falls
// in the first range and becomes a MeleeEnemy, as does 5628, which lies outside that range and is
// tested separately. An unknown id still yields a plain Enemy, with no row applied, so the result
// is never null. A new id needs a row, a text entry and, unless the plain class will do, a branch
// here.
Enemy* createEnemy(Terrain* terrain, int32_t enemyType)
{
    Enemy* enemy = nullptr;
    if ((enemyType >= 5610 && enemyType <= 5616) || enemyType == 5628)
        enemy = new MeleeEnemy(terrain, enemyType);
    else if (enemyType >= 5617 && enemyType <= 5621)
        enemy = new ShooterEnemy(terrain, enemyType);
    else if (enemyType == 5622)
        enemy = new DecoyEnemy(terrain, enemyType);
    else if (enemyType == 5623)
        enemy = new KamikazeeEnemy(terrain, enemyType);
    else if (enemyType == 5624 || enemyType == 5625)
        enemy = new JumpPackEnemy(terrain, enemyType);
    else if (enemyType == 5626 || enemyType == 5627)
        enemy = new ShadowEnemy(terrain, enemyType);
    else if (enemyType == 5629)
        enemy = new DoctorEnemy(terrain, enemyType);
    else if (enemyType == 5630)
        enemy = new TechEnemy(terrain, enemyType);
    else
        enemy = new Enemy(terrain, enemyType);
    // The class constructors give their row themselves; this covers a class
    // that leaves it out (a second call does nothing).
    applyEnemyTypeSettings(enemy, enemyType);
    // Runs after the row, so anything it sets on the enemy has the last word. It is also called
    // for ids without a row.
    enemy->applyCatalogueObject();
    return enemy;
}

// Searches the text table for the id; an unknown id gives a default-constructed result, not an
// error.
EnemyTypeInfo getEnemyTypeInfo(int32_t enemyType)
{
    for (const EnemyText& text : kEnemyTexts)
        if (text.id == enemyType)
            return {text.name, text.description};
    return {};
}

// Puts the row of enemyType on the enemy. The first call with a known id wins: later calls return
// early even with a different id, so values that a constructor changes after its own call survive
// the one in createEnemy. Weapon, path, AI and reward must exist by that first call, since
// settings for a missing one are skipped and not retried.
void applyEnemyTypeSettings(Enemy* enemy, int32_t enemyType)
{
    const EnemyKind* found = findKind(enemyType);
    // Once per enemy: a class and its subclass may both ask for the same id.
    if (!enemy || !found || enemy->typeSettingsApplied)
        return;
    // Set only once a row has been found, so a call with an unknown id does not use up the single
    // chance.
    enemy->typeSettingsApplied = true;
    const EnemyKind& kind = *found;

    // Current and maximum health are set together, so the enemy starts at full health: 5614 gets
    // 400 for both. Walking speed and current speed are paired in the same way.
    enemy->hp = enemy->maxHp = kind.hp;
    enemy->walkSpeed = enemy->currentSpeed = kind.walkSpeed;
    if (kind.runSpeed != kKeep)
        enemy->runSpeed = kind.runSpeed;
    enemy->experienceValue = kind.experience;
    if (kind.scale != kKeep) {
        // The scale is both remembered in modelScale and applied to the object; a row without one
        // touches neither.
        enemy->modelScale = kind.scale;
        enemy->setScale(kind.scale, kind.scale, kind.scale);
    }
    enemy->percentArmor = kind.armor;
    enemy->pushResistance = kind.pushResistance;
    enemy->damageTakenFactor = kind.damageTakenFactor;
    enemy->flagged = kind.flagged;
    enemy->attackTimer = kind.attackTimer;
    enemy->accuracy = kind.accuracy;
    // Only ever switches the mark on; a row without it does not clear what a class has set.
    if (kind.decoy)
        enemy->isDecoy = true;
    // The value 0 is a real setting here, used by 5623, and differs from the default -1, which
    // leaves the class's choice.
    if (kind.movementKind >= 0)
        enemy->movementKind = kind.movementKind;
    // A cap on the path search, 500 for 5622 and 600 for 5623; other rows leave the path's own
    // limit.
    if (kind.pathLimit >= 0 && enemy->path)
        enemy->path->maxExpansions = kind.pathLimit;
    if (kind.targetFaceOffset != kKeep && enemy->path)
        enemy->path->wallOffset = kind.targetFaceOffset;
    // The choice is made once, from the game state at this moment: 5623 gets type 2 in a barracks
    // game and 8 otherwise, while 5622 gets 1 in both cases.
    if (kind.aiWithBarracks >= 0 && enemy->ai)
        enemy->ai->aiType = gameState.barracksGame ? kind.aiWithBarracks : kind.aiWithout;

    applyWeapon(enemy->weapon, kind);
    // Replaces the amount stored under "gold" in the enemy's existing reward; an enemy without a
    // reward object gets none from here.
    if (enemy->reward)
        enemy->reward->set("gold", kind.gold);
    enemy->attackSound = kind.sound ? kind.sound : "";
    enemy->attackSoundCount = kind.soundCount;

    // The looks come before the aura, and both stay behind the once-only check above, so a
    // repeated call cannot attach the equipment a second time.
    applyLooks(enemy, kind);
    applyAura(enemy, kind.aura);
}
