/*
 * Checks the table of enemy types against expected rows: class, stats, weapon, reward, aura,
 * equipment, add-on parts, names and texts. Each test builds enemies through createEnemy and reads
 * their fields without running a turn. Globals such as difficulty, currentLevel, christmasTheme
 * and the barracks flag affect the result while an enemy is being built, so tests set them before
 * calling make. Further tests cover ids just outside 5610 to 5630, a repeated settings call and
 * the weaker weapons of the easier difficulty. A change to the game's table needs the matching
 * change here.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../world/WorldTestSupport.h"
#include "game/characters/AOEEffect.h"
#include "game/characters/Enemy.h"
#include "game/characters/NPCAI.h"
#include "game/items/GameWeapon.h"
#include "game/items/TurnClock.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainPath.h"

namespace {

// Starts each test at normal difficulty without the Christmas option, the setting the expected
// rows are written for, and puts these globals back afterwards.
class EnemyTypesTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        difficulty = DifficultyNormal;
        christmasTheme = false;
        terrain = new Terrain(8, 8, 8);
    }

    void TearDown() override
    {
        delete terrain;
        flushReleasedObjects();
        TurnClock::get().reset();
        christmasTheme = false;
        difficulty = DifficultyNormal;
        currentLevel = 1;
        WorldTest::TearDown();
    }

    // The theme, difficulty and level in force at this moment shape the enemy, so they have to be
    // set before the call.
    Enemy* make(int32_t id)
    {
        Enemy* enemy = createEnemy(terrain, id);
        made.push_back(enemy);
        return enemy;
    }

    // Keeps the order of the enemy's list, so a comparison with an expected list checks the order
    // as well as the contents.
    static std::vector<std::string> equipmentNames(const Enemy* enemy)
    {
        std::vector<std::string> names;
        for (const TerrainModel* model : enemy->equipmentModels)
            names.push_back(model->name);
        return names;
    }

    // False covers three cases: no add-on model at all, no part of that name, and a part that is
    // there but not drawn. A misspelt name would therefore also pass a check for a hidden part.
    static bool partShown(Enemy* enemy, const std::string& part)
    {
        if (!enemy->addOnModel)
            return false;
        const Model::PartState* state = enemy->addOnModel->getPartState(part);
        return state && state->bytes[Model::PartState::kDrawn] == 1;
    }

    Terrain* terrain = nullptr;
    std::vector<Enemy*> made;
};

// Every kind's row as the type table gives it; a scale of -1 is the
// constructor's random one, a range of -1 the weapon's default reach.
TEST_F(EnemyTypesTest, EachKindGetsTheStatsWeaponExperienceAndGoldOfItsRow)
{
    // The first fields describe the character, those from minD on mostly its weapon, reward and
    // sound. The rows below rely on this order, so a new field belongs at the end or has to be
    // added to every row.
    struct Row {
        int32_t id;
        const char* cls;
        float hp, walk, run;
        int32_t xp;
        float scale, armor, push;
        bool flagged;
        float minD, maxD, aoe, cool;
        int32_t gold;
        const char* sound;
        int32_t soundCount;
        float range;
        int32_t projectile;
        float attackTimer, accuracy;
    };
    // Marks melee rows, which give the weapon no range of their own; the loop turns it into
    // 999999.
    const float melee = -1.0f;
    const Row rows[] = {
        {5610, "MeleeEnemy", 50, 2.5f, 4, 1, 0.9f, 0.1f, 0.25f, false, 2, 3, 0, 1, 5, "attack_melee_clang.wav", 4, melee, -1, 0, 1},
        {5611, "MeleeEnemy", 35, 4, 5, 1, 0.9f, 0, 0, false, 4, 5, 0, 1, 5, "attack_melee_clang.wav", 4, melee, -1, 0, 1},
        {5612, "MeleeEnemy", 100, 2, 3.5f, 2, -1, 0.7f, 0.5f, false, 15, 20, 75, 2, 10, "attack_melee_thud.wav", 3, melee, -1, 0, 1},
        {5613, "MeleeEnemy", 75, 3, 4, 2, 1.1f, 0.4f, 0.5f, false, 6, 10, 0, 1, 7, "attack_melee_clang.wav", 4, melee, -1, 0, 1},
        {5614, "MeleeEnemy", 400, 2.5f, 4, 5, 1.1f, 0.2f, 0.5f, true, 16, 20, 0, 1, 15, "attack_melee_heavy_clang.wav", 2, melee, -1, 0, 1},
        {5615, "MeleeEnemy", 300, 4, 5, 5, 1.1f, 0.1f, 0, true, 18, 24, 0, 1, 15, "attack_melee_heavy_clang.wav", 2, melee, -1, 0, 1},
        {5616, "MeleeEnemy", 650, 3, 4, 15, 1.2f, 0.3f, 0.5f, true, 30, 40, 75, 1, 30, "attack_melee_heavy_clang.wav", 2, melee, -1, 0, 1},
        {5628, "MeleeEnemy", 1500, 2.5f, 4, 20, 1.25f, 0, 1, true, 25, 30, 75, 1.75f, 25, "attack_melee_thud.wav", 3, melee, -1, 0, 1},
        {5624, "JumpPackEnemy", 50, 2.75f, 4, 2, -1, 0, 0, false, 8, 12, 0, 1, 8, "attack_melee_clang.wav", 4, melee, -1, 0, 1},
        {5625, "JumpPackEnemy", 450, 3, 4, 5, 1.1f, 0.5f, 0.25f, true, 30, 35, 0, 1, 15, "attack_melee_thud.wav", 3, melee, -1, 0, 1},
        {5626, "ShadowEnemy", 40, 3.5f, 6, 2, -1, 0, 0, false, 8, 12, 0, 1, 7, "attack_melee_clang.wav", 4, melee, -1, 0, 1},
        {5627, "ShadowEnemy", 250, 3.5f, 6, 5, 1.1f, 0, 0, true, 20, 24, 0, 1, 15, "attack_melee_heavy_clang.wav", 2, melee, -1, 0, 1},
        {5617, "ShooterEnemy", 30, 2.5f, 4, 1, -1, 0, 0, false, 2, 3, 0, 0.8f, 5, "attack_ranged_gunshot.wav", 2, 400, 1, 0, 0.5f},
        {5618, "ShooterEnemy", 40, 2, 4, 2, -1, 0, 0.2f, false, 20, 30, 150, 10, 10, "attack_ranged_rocket.wav", 0, 1000, 2, 3, 1},
        {5619, "ShooterEnemy", 40, 1.75f, 4, 2, -1, 0, 0.2f, false, 150, 200, 0, 15, 10, "attack_ranged_disintegrator.wav", 0, 2000, 1, 4, 1},
        {5620, "ShooterEnemy", 200, 2.5f, 4, 5, 1.1f, 0, 0.3f, true, 25, 35, 0, 2.5f, 15, "attack_ranged_laser.wav", 0, 500, 1, 0, 1},
        {5621, "ShooterEnemy", 400, 2.75f, 4, 15, 1.2f, 0, 0.5f, true, 2, 3, 0, 0.1f, 30, "attack_ranged_gunshot.wav", 0, 500, 1, 0, 1},
        {5629, "DoctorEnemy", 250, 2.5f, 4, 5, -1, 0, 0, true, 2, 3, 0, 1, 15, "attack_ranged_gunshot.wav", 2, 500, 1, 0, 1},
        {5630, "TechEnemy", 50, 2.5f, 4, 5, -1, 0, 0, true, 30, 35, 75, 2.5f, 15, "attack_ranged_zap.wav", 0, 500, 1, 0, 1},
        {5622, "DecoyEnemy", 150, 2, 4, 3, -1, 0, 0.5f, true, 0, 0, 0, 1, 15, "", 0, melee, -1, 0, 1},
        {5623, "KamikazeeEnemy", 90, 4, 4, 3, -1, 0, 0, true, 100, 120, 200, 1, 5, "", 0, melee, -1, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Enemy* e = make(row.id);
        EXPECT_EQ(e->getClassName(), row.cls);
        // The type number is kept on the enemy itself, so it can be traced back to its row.
        EXPECT_EQ(e->objectType, row.id);
        EXPECT_EQ(e->team, 2);
        EXPECT_FLOAT_EQ(e->hp, row.hp);
        // The enemy starts at full health, so one column serves both fields.
        EXPECT_FLOAT_EQ(e->maxHp, row.hp);
        EXPECT_FLOAT_EQ(e->walkSpeed, row.walk);
        // Kinds start at walking pace and not at running speed.
        EXPECT_FLOAT_EQ(e->currentSpeed, row.walk);
        EXPECT_FLOAT_EQ(e->runSpeed, row.run);
        EXPECT_EQ(e->experienceValue, row.xp);
        // A drawn scale cannot be named exactly, so only its limits of 0.9 and 1.0 are checked.
        // The hammerer 5612 takes this path, while 5610 must hit 0.9.
        if (row.scale < 0.0f) {
            EXPECT_GE(e->modelScale, 0.9f);
            EXPECT_LE(e->modelScale, 1.0f);
        } else {
            EXPECT_FLOAT_EQ(e->modelScale, row.scale);
        }
        EXPECT_FLOAT_EQ(e->scaleX, e->modelScale);
        EXPECT_FLOAT_EQ(e->percentArmor, row.armor);
        EXPECT_FLOAT_EQ(e->pushResistance, row.push);
        EXPECT_EQ(e->flagged, row.flagged);
        EXPECT_FLOAT_EQ(e->attackTimer, row.attackTimer);
        EXPECT_FLOAT_EQ(e->accuracy, row.accuracy);
        // Stops the test here for a missing weapon, as the lines below read through the pointer.
        ASSERT_NE(e->weapon, nullptr);
        EXPECT_FLOAT_EQ(e->weapon->minDamage, row.minD);
        EXPECT_FLOAT_EQ(e->weapon->maxDamage, row.maxD);
        EXPECT_FLOAT_EQ(e->weapon->aoe, row.aoe);
        EXPECT_FLOAT_EQ(e->weapon->coolDownDuration, row.cool);
        // For example, 5610 has -1 and must report 999999, while 5617 must report its own 400.
        EXPECT_FLOAT_EQ(e->weapon->range, row.range < 0.0f ? 999999.0f : row.range);
        EXPECT_EQ(e->weapon->attackKind, row.projectile);
        // Stays at 1 because the fixture chose normal difficulty; the easier one lowers it.
        EXPECT_FLOAT_EQ(e->weapon->damageFactor, 1.0f);
        // Of all the rows only the disintegrator's weapon passes through.
        EXPECT_EQ(e->weapon->passesThrough, row.id == 5619);
        ASSERT_NE(e->reward, nullptr);
        EXPECT_EQ(e->reward->get("gold"), row.gold);
        // Gold is the single entry, so no other currency may slip into a kind's reward.
        EXPECT_EQ(e->reward->getEntries().size(), 1u);
        EXPECT_EQ(e->attackSound, row.sound);
        EXPECT_EQ(e->attackSoundCount, row.soundCount);
    }
}

TEST_F(EnemyTypesTest, TheSingleKindsCarryTheirOwnPushForceDecoyAndPathSettings)
{
    for (bool barracks : {true, false}) {
        SCOPED_TRACE(barracks ? "with a barracks" : "without a barracks");
        // Set before the enemies are made, as the kamikazee's choice of AI depends on it. The loop
        // ends with false, so the checks after it run without a barracks.
        gameState.barracksGame = barracks;
        Enemy* decoy = make(5622);
        EXPECT_TRUE(decoy->isDecoy);
        EXPECT_FLOAT_EQ(decoy->damageTakenFactor, 0.3f);
        // The same in both rounds, so the decoy does not react to the barracks.
        EXPECT_EQ(decoy->ai->aiType, 1);
        EXPECT_EQ(decoy->path->maxExpansions, 500);
        EXPECT_EQ(decoy->walkAnimation, "walkwithshield");

        Enemy* kamikaze = make(5623);
        EXPECT_FALSE(kamikaze->isDecoy);
        EXPECT_FLOAT_EQ(kamikaze->weapon->force, 4.0f);
        EXPECT_TRUE(kamikaze->weapon->melee);
        // The one setting here that differs between the rounds: 2 with a barracks and 8 without.
        EXPECT_EQ(kamikaze->ai->aiType, barracks ? 2 : 8);
        EXPECT_EQ(kamikaze->movementKind, 0);
        EXPECT_EQ(kamikaze->path->maxExpansions, 600);
    }
    // Only the rocket pushes among the shooters; the giant stands further off a face.
    EXPECT_FLOAT_EQ(make(5618)->weapon->force, 0.8f);
    EXPECT_FLOAT_EQ(make(5617)->weapon->force, 0.0f);
    EXPECT_FLOAT_EQ(make(5628)->path->wallOffset, 35.0f);
    EXPECT_FLOAT_EQ(make(5610)->path->wallOffset, 24.0f);
    // The warrior's 300 serves as a comparison for the 500 of the decoy and the 600 of the
    // kamikazee above.
    EXPECT_EQ(make(5610)->path->maxExpansions, 300);
    EXPECT_EQ(make(5613)->walkAnimation, "walkwithshield");
}

TEST_F(EnemyTypesTest, AuraCarriersGetTheirBuffWithFiltersAndBonuses)
{
    // Apart from the kind and the radius, a row lists two filters and the bonuses. Sergeant 5614
    // narrows by kindFilter 130, while 5625 narrows by typeFilter 5624, the id of the ordinary
    // jump pack enemy. The last three rows have -1 in both.
    struct Buff {
        int32_t id;
        const char* kind;
        float radius;
        int32_t kindFilter, typeFilter;
        float hp, speed, melee, ranged, regen, protection;
        bool cloaks;
    };
    const Buff buffs[] = {
        {5614, "sergeant", 400, 130, -1, 20, 0.1f, 0.25f, 0, 0, 0, false},
        {5615, "sergeant", 400, 130, -1, 20, 0.1f, 0.25f, 0, 0, 0, false},
        {5616, "leader", 10000, 130, -1, 40, 0.1f, 0.3f, 0, 0, 0, false},
        {5620, "sergeant", 500, 131, -1, 10, 0.1f, 0, 0.25f, 0, 0, false},
        {5621, "leader", 10000, 131, -1, 20, 0.1f, 0, 0.3f, 0, 0, false},
        {5625, "sergeant", 500, -1, 5624, 30, 0.25f, 0.25f, 0, 0, 0, false},
        {5627, "sergeant", 300, -1, -1, 0, 0, 0, 0, 0, 0, true},
        {5629, "regen", 400, -1, -1, 0, 0, 0, 0, 5, 0, false},
        {5630, "shield", 300, -1, -1, 0, 0, 0, 0, 0, 0.85f, false},
    };
    for (const Buff& b : buffs) {
        SCOPED_TRACE(b.id);
        Enemy* e = make(b.id);
        // The reference below is taken through this pointer, so a missing aura has to end the test
        // here.
        ASSERT_NE(e->aoeEffect, nullptr);
        const AOEEffect& a = *e->aoeEffect;
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_FLOAT_EQ(a.radius, b.radius);
        // Equal to the team every kind is given, so auras are aimed at the enemies' own side.
        EXPECT_EQ(a.teamFilter, 2);
        // Ties the aura to the enemy that carries it and not merely to its type.
        EXPECT_EQ(a.ownerId, e->objectId);
        EXPECT_EQ(a.kindFilter, b.kindFilter);
        EXPECT_EQ(a.typeFilter, b.typeFilter);
        EXPECT_FLOAT_EQ(a.hpBonus, b.hp);
        EXPECT_FLOAT_EQ(a.speedBonus, b.speed);
        EXPECT_FLOAT_EQ(a.meleeDamageBonus, b.melee);
        EXPECT_FLOAT_EQ(a.rangedDamageBonus, b.ranged);
        EXPECT_FLOAT_EQ(a.regen, b.regen);
        EXPECT_FLOAT_EQ(a.protection, b.protection);
        EXPECT_EQ(a.cloaks, b.cloaks);
    }
    // The list includes 5622, 5623 and 5628, which are flagged in the stats rows. The flag
    // therefore does not imply an aura, and the two have to be set separately.
    for (int32_t plain : {5610, 5612, 5617, 5622, 5623, 5624, 5626, 5628})
        EXPECT_EQ(make(plain)->aoeEffect, nullptr) << plain;
}

TEST_F(EnemyTypesTest, EquipmentFollowsTheTableAndTheChristmasOption)
{
    // The expected list is in the order the pieces are attached, and a piece too many or in
    // another place fails the comparison.
    struct Look {
        int32_t id;
        bool christmas;
        std::vector<std::string> equipment;
    };
    const std::string hat = "zizedir_elf_hat.vqb2";
    const std::string army = "zizedir_equip_army_helmet.vqb2";
    // The hat does not follow one rule. It is added at the end for 5610, takes the army helmet's
    // place for 5617, and is left out for 5612 and 5620, which keep their own helmets. The warlord
    // 5616 has no equipment models even with the option on.
    const Look looks[] = {
        {5610, false, {"zizedir_equip_sword.vqb2", "zizedir_equip_smallshield.vqb2"}},
        {5610, true, {"zizedir_equip_sword.vqb2", "zizedir_equip_smallshield.vqb2", hat}},
        {5611, true, {"zizedir_equip_sword.vqb2", "zizedir_equip_backpack.vqb2", hat}},
        {5612, true, {"zizedir_equip_hammer.vqb2", "zizedir_equip_helmet.vqb2"}},
        {5614, false,
         {"zizedir_equip_mace.vqb2", "zizedir_equip_smallshield.vqb2", "zizedir_equip_bannerpole.vqb2",
          "zizedir_equip_armor.vqb2", "zizedir_equip_shoulders.vqb2", "zizedir_equip_helmet.vqb2"}},
        {5616, true, {}},
        {5617, false, {army, "zizedir_equip_mg.vqb2"}},
        {5617, true, {hat, "zizedir_equip_mg.vqb2"}},
        {5618, true, {hat}},
        {5619, false, {"zizedir_equip_laser.vqb2", "zizedir_equip_laserpack.vqb2", army}},
        {5620, true,
         {"zizedir_equip_sergeant_rifle.vqb2", "zizedir_equip_laserpack.vqb2",
          "zizedir_equip_bannerpole_ranged.vqb2", army}},
        {5622, false,
         {"zizedir_equip_helmet.vqb2", "zizedir_equip_armor.vqb2", "zizedir_equip_decoy_shield.vqb2",
          "zizedir_equip_shoulders.vqb2", "zizedir_equip_banner_decoy.vqb2"}},
        {5623, false, {"zizedir_equip_kamikaze.vqb2"}},
        {5623, true, {"zizedir_equip_kamikaze.vqb2", hat}},
        {5625, false,
         {"zizedir_equip_hammer.vqb2", "zizedir_equip_jetpack.vqb2", "zizedir_equip_helmet.vqb2",
          "zizedir_equip_bannerpole.vqb2", "zizedir_equip_smallshield.vqb2"}},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(testing::Message() << look.id << (look.christmas ? " christmas" : ""));
        // Has to come before make, because the equipment is chosen while the enemy is built.
        christmasTheme = look.christmas;
        EXPECT_EQ(equipmentNames(make(look.id)), look.equipment);
    }
    // Switched off again so that the enemies below are the ordinary ones.
    christmasTheme = false;

    // The machine gun and the laser are where the shots leave; the captain's rifle is not.
    Enemy* shooter = make(5617);
    ASSERT_NE(shooter->weaponModel, nullptr);
    EXPECT_EQ(shooter->weaponModel->name, "zizedir_equip_mg.vqb2");
    Enemy* laser = make(5619);
    ASSERT_NE(laser->weaponModel, nullptr);
    EXPECT_EQ(laser->weaponModel->name, "zizedir_equip_laser.vqb2");
    EXPECT_EQ(make(5620)->weaponModel, nullptr);

    // The runner sergeant's sword is the big one.
    Enemy* runnerSergeant = make(5615);
    // Reading the front of an empty list is undefined, hence the hard stop before it.
    ASSERT_FALSE(runnerSergeant->equipmentModels.empty());
    EXPECT_FLOAT_EQ(runnerSergeant->equipmentModels.front()->scaleX, 1.6f);
    // The ordinary sergeant's first piece is a mace at normal size, so the 1.6 belongs to the
    // runner alone.
    EXPECT_FLOAT_EQ(make(5614)->equipmentModels.front()->scaleX, 1.0f);
    EXPECT_EQ(make(5621)->walkAnimation, "walk");
}

TEST_F(EnemyTypesTest, AddOnKindsShowExactlyTheirParts)
{
    // The medic and the tinkerer each have a mask, and each must not show the other's. This
    // catches a kind that simply leaves every part visible.
    Enemy* medic = make(5629);
    for (const char* part : {"shoulder_r", "shoulder_l", "cyborg eye", "doctor mask", "lab coat", "pistol",
                             "bone saw", "syringe", "standard", "doctor banner"})
        EXPECT_TRUE(partShown(medic, part)) << part;
    EXPECT_FALSE(partShown(medic, "tech mask"));

    Enemy* tinkerer = make(5630);
    for (const char* part : {"cyborg eye", "tech mask", "techpriest pack", "breastplate", "plasma pistol"})
        EXPECT_TRUE(partShown(tinkerer, part)) << part;
    EXPECT_FALSE(partShown(tinkerer, "doctor mask"));

    // The ordinary shadow shows one of the leader's four parts. Each call to make builds a new
    // enemy, so the two checks look at separate models.
    EXPECT_TRUE(partShown(make(5626), "big sword"));
    EXPECT_FALSE(partShown(make(5626), "shadow banner"));
    Enemy* leader = make(5627);
    for (const char* part : {"big sword", "standard", "big sword2", "shadow banner"})
        EXPECT_TRUE(partShown(leader, part)) << part;
    // A kind dressed with equipment models alone has no add-on model, which partShown would report
    // as a hidden part; the pointer is checked directly for that reason.
    EXPECT_EQ(make(5610)->addOnModel, nullptr);
}

TEST_F(EnemyTypesTest, NamesAndDescriptionsAsTheGameShowsThem)
{
    // Shared by 5614 and 5615, which differ in name but not in text.
    const std::string sergeantText =
        "A veteran Zizedir warrior, Sergeants are not only formidable foes themselves, but inspire all melee "
        "Zizedirs around them with additional speed, health, and damage. Take them down quickly at all costs!";
    EXPECT_EQ(getEnemyTypeInfo(5614).name, "Zizedir Sergeant");
    EXPECT_EQ(getEnemyTypeInfo(5614).description, sergeantText);
    EXPECT_EQ(getEnemyTypeInfo(5615).name, "Zizedir Runner Sergeant");
    EXPECT_EQ(getEnemyTypeInfo(5615).description, sergeantText);
    // The texts are compared in full, so any change of wording in the game has to be repeated
    // here.
    EXPECT_EQ(getEnemyTypeInfo(5610).description,
              "Zizedir Warriors are weak melee units, and are the backbone of the horde.");
    EXPECT_EQ(getEnemyTypeInfo(5612).description,
              "A heavily armored warrior wielding a devestating hammer. Use armor piercing or plasma weaponry to "
              "penetrate their armor!");
    EXPECT_EQ(getEnemyTypeInfo(5629).description,
              "A sinsiter, durable doctor unit that heals all nearby enemy units. A medic also has a chance to "
              "inject nearby units with a stimpack, giving them extra damage and speed.");

    // Listed in id order without gaps, as the loop below finds a name by its distance from 5610:
    // 5628 gives index 18, the Giant.
    const std::vector<std::string> names = {
        "Zizedir Warrior", "Zizedir Runner", "Zizedir Hammerer", "Elite Zizedir", "Zizedir Sergeant",
        "Zizedir Runner Sergeant", "Zizedir Warlord", "Zizedir Shooter", "Rocket Zizedir", "Disintegrator",
        "Zizedir Captain", "Zizedir General", "Zizedir Decoy", "Zizedir Kamikazee", "Zizedir Assault",
        "Zizedir Assault Sergeant", "Shadow", "Shadow Leader", "Giant", "Zizedir Medic", "Zizedir Tinkerer"};
    for (int32_t id = 5610; id <= 5630; ++id) {
        const EnemyTypeInfo info = getEnemyTypeInfo(id);
        EXPECT_EQ(info.name, names[static_cast<size_t>(id - 5610)]) << id;
        // Covers the kinds whose wording is not spelled out above; they must at least have some
        // text.
        EXPECT_FALSE(info.description.empty()) << id;
    }
    // The neighbours of both ends of the table, along with a negative id and zero. An unknown id
    // gives empty strings and does not borrow a row.
    for (int32_t outside : {5609, 5631, -1, 0}) {
        EXPECT_TRUE(getEnemyTypeInfo(outside).name.empty()) << outside;
        EXPECT_TRUE(getEnemyTypeInfo(outside).description.empty()) << outside;
    }
}

TEST_F(EnemyTypesTest, IdsOutsideTheTableBuildAPlainEnemy)
{
    // The nearest ids on either side, which would show a range check that is off by one.
    for (int32_t outside : {5609, 5631}) {
        SCOPED_TRACE(outside);
        Enemy* e = make(outside);
        EXPECT_EQ(e->getClassName(), "Enemy");
        // The id is kept although the table has no row for it.
        EXPECT_EQ(e->objectType, outside);
        // With no row applied, the values from here on are those a plain enemy starts with.
        EXPECT_FLOAT_EQ(e->hp, 30.0f);
        EXPECT_FLOAT_EQ(e->maxHp, 30.0f);
        EXPECT_EQ(e->team, 2);
        EXPECT_EQ(e->movementKind, 2);
        EXPECT_TRUE(e->weapon->melee);
        EXPECT_FLOAT_EQ(e->weapon->minDamage, 1.0f);
        EXPECT_FLOAT_EQ(e->weapon->maxDamage, 2.0f);
        EXPECT_FLOAT_EQ(e->weapon->coolDownDuration, 1.0f);
        // There is a reward object even without a row, but nothing in it.
        EXPECT_TRUE(e->reward->isEmpty());
        EXPECT_TRUE(e->equipmentModels.empty());
        EXPECT_EQ(e->ai->aiType, 0);
        EXPECT_NE(e->findGameAction(36), nullptr);
    }
}

TEST_F(EnemyTypesTest, ASecondSettingsCallLeavesTheFirstRowInPlace)
{
    Enemy* e = make(5614);
    // An odd value that no row sets. If a row were applied again, health would jump to 400 for
    // 5614 or 650 for 5616.
    e->hp = 12.0f;
    applyEnemyTypeSettings(e, 5614);
    // Tried with another id as well, since the rule is that the first row stays and not only that
    // the same row is skipped.
    applyEnemyTypeSettings(e, 5616);
    EXPECT_FLOAT_EQ(e->hp, 12.0f);
    // The six pieces of the sergeant as first built; applying its row again could have attached
    // them twice.
    EXPECT_EQ(e->equipmentModels.size(), 6u);
    // The warlord's row would have turned this into "leader".
    EXPECT_EQ(e->aoeEffect->kind, "sergeant");
}

TEST_F(EnemyTypesTest, TheEasierDifficultyWeakensTheWeaponByLevel)
{
    struct Case {
        int32_t difficulty;
        int32_t level;
        float factor;
    };
    // The levels sit on both sides of the steps: on the easier setting, 4 still gives 0.5 and 5
    // gives 0.6, 9 gives 0.6 and 10 gives 0.7, and 15 gives 0.8. The last two rows show that level
    // makes no difference at normal or hard.
    const Case cases[] = {
        {DifficultyEasier, 1, 0.5f},  {DifficultyEasier, 3, 0.5f},  {DifficultyEasier, 4, 0.5f},
        {DifficultyEasier, 5, 0.6f},  {DifficultyEasier, 9, 0.6f},  {DifficultyEasier, 10, 0.7f},
        {DifficultyEasier, 12, 0.7f}, {DifficultyEasier, 15, 0.8f}, {DifficultyEasier, 30, 0.8f},
        {DifficultyNormal, 12, 1.0f}, {DifficultyHard, 30, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "difficulty " << c.difficulty << " level " << c.level);
        // Both globals go in before make, since the factor is set while the weapon's owner is
        // built.
        difficulty = c.difficulty;
        currentLevel = c.level;
        // A melee kind, a ranged kind and an id outside the table, so the factor must not depend
        // on having a row.
        for (int32_t id : {5610, 5617, 5631})
            EXPECT_FLOAT_EQ(make(id)->weapon->damageFactor, c.factor) << id;
    }
}

} // namespace
