/*
 * Checks the data behind the equipment ids 200 to 229. The fixture builds the template and the
 * local table before each test, and the tests read items from there or make fresh ones with
 * createEquipmentObject. Setting the two side by side shows which values a class starts with and
 * which the catalogue adds. Several checks run over a table of cases or the whole id range and
 * name the id on failure.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "game/items/AutoAttackEquipmentObject.h"
#include "game/items/AutoTargetEquipmentObject.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/items/JumpPackEquipmentObject.h"
#include "game/items/MinigunEquipmentObject.h"

namespace {

class CharacterEquipmentObjectTest : public CatalogueTest {};

TEST_F(CharacterEquipmentObjectTest, TheFactoryPicksTheClassByCatalogueId)
{
    struct Case {
        int32_t id;
        const char* className;
    };
    // The first six ids each get a subclass; 200, 204 and 229 have none of their own and must fall
    // back to the base class.
    const Case cases[] = {
        {203, "ShotgunEquipmentObject"},      {209, "MinigunEquipmentObject"},
        {214, "JumpPackEquipmentObject"},     {216, "AutoTargetEquipmentObject"},
        {223, "AutoAttackEquipmentObject"},   {227, "FlameThrowerEquipmentObject"},
        {200, "CharacterEquipmentObject"},    {204, "CharacterEquipmentObject"},
        {229, "CharacterEquipmentObject"},
    };
    for (const Case& c : cases) {
        // The factory's item belongs to the caller, so a unique_ptr deletes it after each round.
        // The catalogue's item read below stays with its table, which TearDown destroys, and must
        // not be deleted here.
        std::unique_ptr<CharacterEquipmentObject> item(createEquipmentObject(c.id));
        EXPECT_EQ(item->getClassName(), c.className) << c.id;
        EXPECT_EQ(item->catalogueId, c.id);
        // The catalogue's tables hold the same classes.
        EXPECT_EQ(getBuildableObject(c.id, 0)->getClassName(), c.className) << c.id;
    }
}

TEST_F(CharacterEquipmentObjectTest, EquipmentLookupsAreLimitedToTheEquipmentIds)
{
    // 199 and 230 are the neighbours of the first and last equipment id, so a bound that is off by
    // one fails here. Inside the range the lookup must return the very object getBuildableObject
    // does, compared by pointer.
    EXPECT_EQ(getEquipmentObject(199, 0), nullptr);
    EXPECT_EQ(getEquipmentObject(230, 0), nullptr);
    EXPECT_EQ(getEquipmentObject(56, 0), nullptr);
    EXPECT_EQ(getEquipmentObject(200, 0), getBuildableObject(200, 0));
    EXPECT_EQ(getEquipmentObject(229, -1), getBuildableObject(229, -1));
}

TEST_F(CharacterEquipmentObjectTest, NewItemsStartIdleWithTheirDefaults)
{
    std::unique_ptr<CharacterEquipmentObject> plain(createEquipmentObject(205));
    EXPECT_FALSE(plain->active);
    EXPECT_EQ(plain->mountKind, 5);
    EXPECT_EQ(plain->holdAnimation, "idle");
    EXPECT_EQ(plain->holder, nullptr);
    std::unique_ptr<CharacterEquipmentObject> drone(createEquipmentObject(223));
    EXPECT_EQ(drone->getState(), 0);
    // The static_cast checks nothing itself: it relies on the factory making an
    // AutoAttackEquipmentObject for 223, which the first test proves. The same goes for 209 below.
    EXPECT_EQ(static_cast<AutoAttackEquipmentObject&>(*drone).maxPitch, 75);
    std::unique_ptr<CharacterEquipmentObject> minigun(createEquipmentObject(209));
    EXPECT_FLOAT_EQ(static_cast<MinigunEquipmentObject&>(*minigun).spinUpLeft, 0.6f);
}

// Which items the catalogue marks, as the equipment's own rules list them.
TEST_F(CharacterEquipmentObjectTest, ItemsAreMountedAndWornAsTheirKindsNeed)
{
    // The three sets below are parts of this one, and heldInHand is its exact opposite: an id
    // missing here is expected in the hand.
    const std::set<int32_t> worn = {211, 212, 213, 214, 215, 218, 222, 223, 224, 229};
    const std::set<int32_t> passive = {211, 212, 213, 223, 224};
    const std::set<int32_t> onWhileCoolingDown = {215, 222};
    const std::set<int32_t> exclusive = {214, 215};
    for (int32_t id = 200; id <= 229; ++id) {
        CharacterEquipmentObject* item = getEquipmentObject(id, 0);
        // ASSERT leaves the test at a missing id, before the lines below would read through a null
        // pointer.
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->heldInHand, worn.count(id) == 0) << id;
        EXPECT_EQ(item->passive, passive.count(id) == 1) << id;
        EXPECT_EQ(item->activeWhileCoolingDown, onWhileCoolingDown.count(id) == 1) << id;
        EXPECT_EQ(item->exclusiveMount, exclusive.count(id) == 1) << id;
        // 5 is the value a new item starts with. 229 is the one worn id that keeps it; the other
        // nine get 0 to 3.
        const int32_t mount = (id == 211 || id == 224)                           ? 1
                              : (id == 214 || id == 215)                         ? 2
                              : (id == 212 || id == 213 || id == 218 || id == 222) ? 3
                              : id == 223                                          ? 0
                                                                                   : 5;
        EXPECT_EQ(item->mountKind, mount) << id;
        // Only the Pistol comes with a new game.
        EXPECT_EQ(item->availableByDefault, id == 200) << id;
        EXPECT_EQ(item->available, id == 200) << id;
        EXPECT_EQ(item->category, 2);
    }
}

TEST_F(CharacterEquipmentObjectTest, PacksAndDevicesHaveUsesOfTheirOwn)
{
    struct Case {
        int32_t id;
        float groupSize, coolDown, reload;
    };
    // The stats are compared without tolerance, so the literals must be the exact floats:
    // 0.033333335f is 1/30, and 599.99994f is the float just below 600.
    const Case cases[] = {
        {214, 50, 0, 15}, {215, 599.99994f, 0.033333335f, 15}, {218, 2, 0, 6}, {222, 299, 0.033333335f, 30},
        {200, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BuildableObject* item = getBuildableObject(c.id, 0);
        EXPECT_EQ(item->getStat("groupSize"), c.groupSize) << c.id;
        EXPECT_EQ(item->getStat("coolDownDuration"), c.coolDown) << c.id;
        EXPECT_EQ(item->getStat("reloadDuration"), c.reload) << c.id;
        // The packs and devices listed have no weapon, so their group size, cool-down and reload
        // sit on the item itself. The pistol, 200, is the counterexample: a weapon, and zeros
        // here.
        EXPECT_EQ(item->weapon == nullptr, c.id != 200) << c.id;
    }
}

TEST_F(CharacterEquipmentObjectTest, TheMissilePackLocksOnToTenInANarrowCone)
{
    auto* pack = dynamic_cast<AutoTargetEquipmentObject*>(getBuildableObject(216, 0));
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->maxTargets, 10);
    EXPECT_TRUE(pack->repeatPasses);
    EXPECT_FLOAT_EQ(pack->lockCone, 0.035f);
    EXPECT_FLOAT_EQ(pack->fireInterval, 0.1f);
    EXPECT_EQ(pack->fireSound, "attack_ranged_rocket.wav");
    EXPECT_FLOAT_EQ(pack->weapon->attackDelay, 1);
    // A pack made outside the catalogue keeps the class defaults.
    AutoTargetEquipmentObject bare(216);
    // The constructor alone leaves -1 and 0.05; the 10 and 0.035 above come from the catalogue.
    // Code that makes a pack directly has to set them itself.
    EXPECT_EQ(bare.maxTargets, -1);
    EXPECT_FLOAT_EQ(bare.lockCone, 0.05f);
}

TEST_F(CharacterEquipmentObjectTest, WeaponsCarryTheirModelAndSounds)
{
    struct Case {
        int32_t id;
        const char* model;
        std::vector<std::string> attackSounds;
        const char* windUp;
        const char* loop;
        const char* end;
    };
    // Attack sounds compare as whole vectors, so number and order count. 216 lists none on its
    // weapon, because its rocket sound sits in the pack's fireSound.
    const Case cases[] = {
        {200, "human_equip_pistol.vqb2", {"player_attack_mg1.wav"}, "", "", ""},
        // Spins up, loops while firing and winds down instead of a sound per shot.
        {209, "human_equip_minigun.vqb2", {}, "attack_player_minigun_windup.wav", "attack_player_minigun_loop.wav",
         "attack_player_minigun_end.wav"},
        {227, "human_equip_flamer.vqb2", {}, "", "turret_flame_thrower.wav", ""},
        {229, "", {"attack_ranged_grapple_gun.wav"}, "", "", ""},
        {216, "human_equip_multirocket.vqb2", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        GameWeapon* weapon = getBuildableObject(c.id, 0)->weapon;
        ASSERT_NE(weapon, nullptr) << c.id;
        EXPECT_EQ(weapon->modelName, c.model) << c.id;
        EXPECT_EQ(weapon->attackSounds, c.attackSounds) << c.id;
        EXPECT_EQ(weapon->windUpSoundName, c.windUp) << c.id;
        EXPECT_EQ(weapon->loopSoundName, c.loop) << c.id;
        EXPECT_EQ(weapon->endSoundName, c.end) << c.id;
    }
}

}  // namespace
