/*
 * Exercises the buildable-object tables through the global lookup functions: which ids exist,
 * which table a player number selects, and what the build, reset, clear and modification calls
 * change in each kind of table. Player -1 reads the template table and 0 the local one, while
 * another number needs createBuildableObjects before it has a table of its own. Many tests keep
 * the pointers from a first lookup and read them again after a call, so they also show that the
 * call updated the objects in place. Built counts are shared by id across the tables, so a change
 * made through one table is visible in the others.
 */
#include <set>
#include <string>
#include <vector>

#include "CatalogueTestSupport.h"
#include "game/items/BuildableObject.h"
#include "game/items/GameWeapon.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

// The tests rely on the fixture having built the template and local tables already, since most of
// them look objects up without creating anything first.
class BuildableObjectCatalogueTest : public CatalogueTest {};

// Collects the ids a player's table answers for. The scan starts below zero and runs past the 512
// table slots, so an object returned for an id outside the table would turn up in the set and
// break the comparison.
std::set<int32_t> idsOf(int32_t player)
{
    std::set<int32_t> ids;
    for (int32_t id = -5; id < 520; ++id)
        if (BuildableObject* object = getBuildableObject(id, player)) {
            // Catches an object stored under a slot that differs from its own id.
            EXPECT_EQ(object->catalogueId, id);
            ids.insert(id);
        }
    return ids;
}

// Both ends are included, so range(150, 153) gives four ids.
std::set<int32_t> range(int32_t first, int32_t last)
{
    std::set<int32_t> ids;
    for (int32_t id = first; id <= last; ++id)
        ids.insert(id);
    return ids;
}

TEST_F(BuildableObjectCatalogueTest, ATableHoldsExactlyTheCatalogueIds)
{
    std::set<int32_t> expected = range(1, 104);
    for (const auto& part : {range(150, 153), range(200, 229), range(300, 309)})
        expected.insert(part.begin(), part.end());
    // 104 + 4 + 30 + 10 = 148. This guards the expectation itself, because a set would silently
    // swallow ids from overlapping ranges.
    ASSERT_EQ(expected.size(), 148u);
    EXPECT_EQ(idsOf(-1), expected);
    EXPECT_EQ(idsOf(0), expected);
    // The table is indexed by id, so it has 512 slots for 148 entries and lookups in the gaps give
    // null.
    EXPECT_EQ(BuildableObjectCatalogue::get().getTemplateTable().size(), 512u);
}

TEST_F(BuildableObjectCatalogueTest, CategoriesFollowTheIdRanges)
{
    for (int32_t id : idsOf(-1)) {
        // The chain can use upper bounds alone because idsOf returns existing ids: 104 gives 0,
        // 150 gives 1, 229 gives 2 and 300 gives 4.
        const int32_t expected = id <= 104 ? 0 : id <= 153 ? 1 : id <= 229 ? 2 : 4;
        EXPECT_EQ(getBuildableObject(id, -1)->category, expected) << "id " << id;
    }
}

TEST_F(BuildableObjectCatalogueTest, OnlyTheBarracksWaterDepositDoorTopBotSpawnRudolphAndNamelessIdsAreHidden)
{
    const std::set<int32_t> hidden = {1, 2, 3, 4, 5, 6, 7, 8, 18, 20, 23, 80, 87, 92, 309};
    // Comparing the flag with membership works in both directions: a listed id that is visible
    // fails, and so does an unlisted id that is hidden.
    for (int32_t id : idsOf(-1))
        EXPECT_EQ(getBuildableObject(id, -1)->hidden, hidden.count(id) == 1) << "id " << id;
    // An entry without a name is still a real object, so a non-null lookup does not prove that the
    // entry has been filled in.
    BuildableObject* nameless = getBuildableObject(2, 0);
    ASSERT_NE(nameless, nullptr);
    EXPECT_EQ(nameless->name, "");
    EXPECT_EQ(nameless->buildGroup, 255);
    EXPECT_EQ(nameless->description, "Lorem ipsum dolor sit amet. This object does something cool.");
}

TEST_F(BuildableObjectCatalogueTest, LookupsChooseTheTableByPlayer)
{
    BuildableObject* templateGun = getBuildableObject(56, -1);
    BuildableObject* localGun = getBuildableObject(56, 0);
    ASSERT_NE(templateGun, nullptr);
    ASSERT_NE(localGun, nullptr);
    // The same id gives separate objects in the two tables, and playerNumber tells which table an
    // object belongs to.
    EXPECT_NE(templateGun, localGun);
    EXPECT_EQ(templateGun->name, "Machine Gun");
    EXPECT_EQ(templateGun->playerNumber, -1);
    EXPECT_EQ(localGun->playerNumber, 0);
    EXPECT_EQ(getBuildableObjectTemplate(56), templateGun);

    // Single play: no player tables, so every player number means the local table.
    EXPECT_EQ(getBuildableObject(56, 3), localGun);

    // Building a player's table changes what later lookups return: id 56 for player 3 gave the
    // local gun a moment ago and gives a gun of its own from here on.
    createBuildableObjects(3);
    BuildableObject* playerGun = getBuildableObject(56, 3);
    ASSERT_NE(playerGun, nullptr);
    EXPECT_NE(playerGun, localGun);
    EXPECT_EQ(playerGun->playerNumber, 3);
    // The weapon carries its own copy of the owner and the object id, which must agree with the
    // entry that holds it.
    EXPECT_EQ(playerGun->weapon->ownerPlayer, 3);
    EXPECT_EQ(playerGun->weapon->objectId, 56);
    // A player without a table of its own, once others have one: the template.
    EXPECT_EQ(getBuildableObject(56, 4), templateGun);

    // -1 lies just below the table and 512 just past its last slot, 511.
    for (int32_t id : {-1, 512, 600})
        for (int32_t player : {-1, 0, 3})
            EXPECT_EQ(getBuildableObject(id, player), nullptr) << id << " for " << player;
}

TEST_F(BuildableObjectCatalogueTest, TablesNotBuiltYetGiveNothing)
{
    // Takes away the tables built by the fixture. With none left, a lookup must give null and not
    // fall back to another table.
    BuildableObjectCatalogue::get().destroyAll();
    EXPECT_EQ(getBuildableObject(56, -1), nullptr);
    EXPECT_EQ(getBuildableObject(56, 0), nullptr);
    EXPECT_EQ(getBuildableObjectTemplate(56), nullptr);
}

TEST_F(BuildableObjectCatalogueTest, OtherPlayersGetEverySlotAndTheSameContent)
{
    createBuildableObjects(3);
    EXPECT_EQ(getBuildableObject(56, -1)->modificationSlots, 1);
    EXPECT_EQ(getBuildableObject(56, 0)->modificationSlots, 1);
    // 5 is this gun's maximum. The loop below holds every entry to its own maximum, while the
    // default slot count stays equal to the template's.
    EXPECT_EQ(getBuildableObject(56, 3)->modificationSlots, 5);
    for (int32_t id : idsOf(3)) {
        BuildableObject* theirs = getBuildableObject(id, 3);
        BuildableObject* original = getBuildableObject(id, -1);
        EXPECT_EQ(theirs->modificationSlots, theirs->maxModificationSlots) << "id " << id;
        EXPECT_EQ(theirs->defaultModificationSlots, original->defaultModificationSlots) << "id " << id;
        EXPECT_EQ(theirs->name, original->name) << "id " << id;
        EXPECT_EQ(theirs->getAllowedModificationCount(), original->getAllowedModificationCount()) << "id " << id;
    }
}

TEST_F(BuildableObjectCatalogueTest, RebuildingTheLocalTableResetsBuiltCountsButAnotherPlayersDoesNot)
{
    incrementBuiltCount(72);
    incrementBuiltCount(72);
    // Counts are shared by id, so a reset here would wipe out what had been built before another
    // player's table was added.
    createBuildableObjects(3);
    EXPECT_EQ(getBuildableObject(72, -1)->getBuiltCount(), 2);
    createBuildableObjects(0);
    EXPECT_EQ(getBuildableObject(72, -1)->getBuiltCount(), 0);
    // Raises the count again so that the zero read through the local table can only come from
    // rebuilding the templates.
    incrementBuiltCount(72);
    rebuildBuildableObjectTemplates();
    EXPECT_EQ(getBuildableObject(72, 0)->getBuiltCount(), 0);
}

TEST_F(BuildableObjectCatalogueTest, BuiltCountsAreSharedAndBounded)
{
    createBuildableObjects(3);
    // One copy is counted through player 3's object and one through the global function. Both land
    // on the same count, hence 2 below.
    getBuildableObject(72, 3)->incrementBuiltCount();
    incrementBuiltCount(72);
    // One count per id for every table.
    EXPECT_EQ(getBuildableObject(72, -1)->getBuiltCount(), 2);
    EXPECT_EQ(getBuildableObject(72, 0)->getBuiltCount(), 2);

    decrementBuiltCount(73);
    // The count has no floor at zero, so removing a copy that was not counted leaves -1.
    EXPECT_EQ(getBuildableObject(73, 0)->getBuiltCount(), -1);

    // Ids beyond the count list (bots among them) are never counted.
    BuildableObject* bot = getBuildableObject(300, 0);
    bot->incrementBuiltCount();
    // Ids outside the list are ignored when counting and read back as 0.
    incrementBuiltCount(256);
    incrementBuiltCount(-1);
    EXPECT_EQ(bot->getBuiltCount(), 0);
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(256), 0);
    EXPECT_EQ(BuildableObjectCatalogue::get().getBuiltCount(-1), 0);

    // The reset brings back both directions: 72 stood at 2 and 73 at -1.
    resetBuiltCounts();
    EXPECT_EQ(getBuildableObject(72, 0)->getBuiltCount(), 0);
    EXPECT_EQ(getBuildableObject(73, 0)->getBuiltCount(), 0);
}

TEST_F(BuildableObjectCatalogueTest, AWaveEndRefillsEquipmentAndLeavesAvailabilityAlone)
{
    BuildableObject* pistol = getBuildableObject(200, 0);
    GameWeapon* gun = pistol->weapon;
    ASSERT_NE(gun, nullptr);
    // Fills the clip to its 15 uses first, so the later count has a known start.
    gun->reloadNow();
    ASSERT_EQ(gun->getGroupUses(), 15);
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(gun->use()) << "use " << i;
        // Ends the cool-down that a use starts, so that seven uses fit in the loop without time
        // passing: 15 - 7 = 8.
        gun->cancelCoolDown();
    }
    ASSERT_EQ(gun->getGroupUses(), 8);
    // Set away from the value a new game gives, so that a wave end which touched availability
    // would be noticed.
    pistol->available = false;
    BuildableObject* templatePistol = getBuildableObject(200, -1);
    // An item's own uses refill too: the Jump Pack's group of 50.
    BuildableObject* pack = getBuildableObject(214, 0);
    ASSERT_EQ(pack->getGroupUses(), 0);

    // The argument separates the two resets: false is the end of a wave, true a new game.
    resetBuildableObjects(false);
    EXPECT_EQ(gun->getGroupUses(), 15);
    EXPECT_EQ(pack->getGroupUses(), 50);
    EXPECT_FALSE(pistol->available);
    // The template is never touched.
    EXPECT_EQ(templatePistol->weapon->getGroupUses(), 0);
}

TEST_F(BuildableObjectCatalogueTest, ANewGameRefreshesAvailabilityAndSlotsOfTheLocalAndPlayerTables)
{
    createBuildableObjects(3);
    BuildableObject* localPistol = getBuildableObject(200, 0);
    BuildableObject* localRifle = getBuildableObject(205, 0);
    BuildableObject* theirRifle = getBuildableObject(205, 3);
    // The flags are set opposite to what a new game should leave, since the pistol starts out
    // available and the rifle does not.
    localPistol->available = false;
    localRifle->available = true;
    localRifle->collected = localRifle->lockedInSlot = true;
    theirRifle->collected = true;
    incrementBuiltCount(72);

    resetBuildableObjects(true);
    EXPECT_TRUE(localPistol->available);
    EXPECT_FALSE(localRifle->available);
    EXPECT_FALSE(localRifle->collected);
    EXPECT_FALSE(localRifle->lockedInSlot);
    EXPECT_FALSE(theirRifle->available);
    EXPECT_TRUE(theirRifle->collected);  // only the local player collects
    EXPECT_EQ(getBuildableObject(72, 0)->getBuiltCount(), 0);

    // With free build on, the same reset makes the rifle available in the local and player tables,
    // while the template keeps its own value.
    BuildableObjectCatalogue::get().freeBuild = true;
    resetBuildableObjects(true);
    EXPECT_TRUE(localRifle->available);
    EXPECT_TRUE(theirRifle->available);
    EXPECT_FALSE(getBuildableObject(205, -1)->available);
}

TEST_F(BuildableObjectCatalogueTest, ClearingDropsPlayerTablesAndHandsTheLocalTableToPlayerZero)
{
    createBuildableObjects(3);
    BuildableObject* localGun = getBuildableObject(56, 0);
    // Marks the local gun and its weapon as player 2's, so that the clearing has something to
    // change back.
    localGun->playerNumber = 2;
    localGun->weapon->ownerPlayer = 2;

    clearBuildableObjects();
    EXPECT_EQ(BuildableObjectCatalogue::get().getPlayerTable(3), nullptr);
    // The local object survives the clearing at the same address. With no player tables left,
    // player 3 falls back to it again.
    EXPECT_EQ(getBuildableObject(56, 3), localGun);
    EXPECT_EQ(localGun->playerNumber, 0);
    EXPECT_EQ(localGun->weapon->ownerPlayer, 0);
    EXPECT_EQ(getBuildableObject(56, -1)->playerNumber, -1);
}

TEST_F(BuildableObjectCatalogueTest, ModificationsAreAppliedAndRemovedForPlayersButNeverInTheTemplate)
{
    createBuildableObjects(3);
    std::vector<BuildableObject*> guns = {getBuildableObject(56, -1), getBuildableObject(56, 0),
                                          getBuildableObject(56, 3)};
    // Installing succeeds on the template too. What sets it apart is the next step, which skips
    // it.
    for (BuildableObject* gun : guns)
        ASSERT_NE(gun->installModification(2), nullptr);

    applyAllModifications();
    EXPECT_EQ(guns[0]->weapon->maxDamage, 3.0f);
    // The damage mod adds a quarter of the base: 3.0 + 0.75 = 3.75.
    EXPECT_EQ(guns[1]->weapon->maxDamage, 3.75f);
    EXPECT_EQ(guns[2]->weapon->maxDamage, 3.75f);
    EXPECT_FALSE(guns[0]->areModificationsApplied());

    removeAllModifications();
    for (BuildableObject* gun : guns) {
        EXPECT_EQ(gun->weapon->maxDamage, 3.0f);
        EXPECT_FALSE(gun->areModificationsApplied());
    }
}

}  // namespace

namespace {

TEST_F(BuildableObjectCatalogueTest, BlockFacesAreTintedIconsAndPlantsAreMarked)
{
    const std::set<int32_t> plants = {88, 89, 98, 99, 100, 101, 102, 103};
    // Natural terrain and walls, but for the deposit and the walls with images of their own.
    const std::set<int32_t> ownImages = {52, 80, 83, 84};
    for (int32_t id : idsOf(-1)) {
        BuildableObject* object = getBuildableObject(id, -1);
        // 255, not 0, stands for an entry that is not a plant.
        EXPECT_EQ(object->plantFlag, plants.count(id) ? 1 : 255) << id;
        // An icon is tinted when its entry belongs to build group 0 or 2 and is not in the list of
        // own images.
        const bool faceGroup = object->buildGroup == 0 || object->buildGroup == 2;
        EXPECT_EQ(object->tintedIcon, faceGroup && ownImages.count(id) == 0) << id;
        EXPECT_EQ(object->listOrder, object->buildGroup == 0 ? 5 : 10) << id;
    }
    EXPECT_EQ(getBuildableObject(103, -1)->iconTint, 0xFFCC33);
    EXPECT_EQ(getBuildableObject(98, -1)->iconName, "block_plant_face0");
    EXPECT_EQ(getBuildableObject(14, -1)->iconTint, 0xFFFFFF);
}

TEST_F(BuildableObjectCatalogueTest, EveryNamedEntryButTheBarracksAndTheDepositHasItsOwnDescription)
{
    const std::string placeholder = "Lorem ipsum dolor sit amet. This object does something cool.";
    const std::set<int32_t> placeholders = {1, 2, 3, 4, 8, 18, 20, 23, 80};
    for (int32_t id : idsOf(-1))
        EXPECT_EQ(getBuildableObject(id, -1)->description == placeholder, placeholders.count(id) == 1) << id;
    // The loop accepts an empty text, because it differs from the placeholder, so this entry is
    // checked by itself.
    EXPECT_EQ(getBuildableObject(87, -1)->description, "");
}

TEST_F(BuildableObjectCatalogueTest, EveryEntryButTheBotsHasTheSlotPrice)
{
    for (int32_t id : idsOf(-1)) {
        BuildableObject* object = getBuildableObject(id, -1);
        const int32_t each = object->category == 4 ? 0 : 12;
        EXPECT_EQ(object->modificationSlotCost->get("rare_green"), each) << id;
        EXPECT_EQ(object->modificationSlotCost->get("rare_blue"), each) << id;
        EXPECT_EQ(object->modificationSlotCost->get("rare_white"), each) << id;
        // The total would expose a price in some further currency: three colours of 12 make 36,
        // and bots cost nothing.
        EXPECT_EQ(object->modificationSlotCost->getTotal(), 3 * each) << id;
    }
}

}  // namespace
