/*
 * Builds and owns the tables of catalogue entries: one template table, one for the local player
 * and one for each other player of a network game. A rebuild releases the old entries of a table,
 * then fills four id ranges through createEntry, which takes rules from applyCatalogueContents and
 * looks from applyCatalogueLooks. Lookups turn an id and a player number into an entry or null,
 * while the sweeps over local and player tables leave the template as it was built. Built counts
 * are kept per id, without regard to player. Lookups find nothing until a table is built, and
 * pointers taken before a rebuild are no longer its entries.
 */
#include "game/items/BuildableObjectCatalogue.h"

#include "game/items/BuildableObject.h"
#include "game/items/CatalogueContents.h"
#include "game/items/CatalogueLooks.h"
#include "game/items/CharacterEquipmentObject.h"
#include "game/items/GameWeapon.h"
#include "game/multiplayer/LocalPlayer.h"
#include "velmar/profile/GameCurrencyAmount.h"

namespace {

// Both ends are built, so {150, 153} gives four entries. The category also picks the class in
// createEntry: equipment comes from createEquipmentObject, the rest are plain BuildableObjects.
struct IdRange {
    int32_t first;
    int32_t last;
    int32_t category;
};

// Built in this order; every other id of a table stays empty.
constexpr IdRange kBuiltRanges[] = {
    {1, 104, kCategoryBlock},
    {150, 153, kCategoryFaceAddOn},
    {200, 229, kCategoryEquipment},
    {300, 309, kCategoryBot},
};

// Gives up the table's reference to each entry and leaves the table with size 0, so entryOf
// answers null for every id until it is filled again.
void releaseAll(BuildableObjectCatalogue::Table& table)
{
    for (BuildableObject*& object : table) {
        if (object)
            object->release(1);
        object = nullptr;
    }
    table.clear();
}

// Null also comes back for an id inside the table that no range covers, such as 0 or 105.
BuildableObject* entryOf(const BuildableObjectCatalogue::Table& table, int32_t id)
{
    return id >= 0 && id < static_cast<int32_t>(table.size()) ? table[static_cast<size_t>(id)] : nullptr;
}

BuildableObject* createEntry(int32_t id, int32_t player, int32_t category, bool forPlayerTable)
{
    BuildableObject* object =
        category == kCategoryEquipment ? createEquipmentObject(id) : new BuildableObject(id);
    object->playerNumber = player;
    object->category = category;
    const bool bot = category == kCategoryBot;
    if (!bot) {
        object->modificationSlotCost->add("rare_green", 12);
        object->modificationSlotCost->add("rare_blue", 12);
        object->modificationSlotCost->add("rare_white", 12);
    }
    applyCatalogueContents(*object);
    applyCatalogueLooks(*object);
    // buildGroup is 255 until the contents are applied, so this test has to come after them.
    if (!bot && object->buildGroup == 0)
        object->listOrder = 5;
    // The weapon has its own player number beside the entry's; whoever changes one must change
    // both, as clearBuildableObjects does.
    if (object->weapon) {
        object->weapon->ownerPlayer = player;
        object->weapon->objectId = id;
    }
    // Other players' crafted modifications always fit.
    if (forPlayerTable)
        object->modificationSlots = object->maxModificationSlots;
    if (!bot)
        object->finishCreation();
    return object;
}

}  // namespace

BuildableObjectCatalogue& BuildableObjectCatalogue::get()
{
    static BuildableObjectCatalogue catalogue;
    return catalogue;
}

// The map makes a player's table on first use, and its references stay valid when more players are
// added. The flag stays false for the local player even under its real number, so its slots are
// not raised to the maximum.
BuildableObjectCatalogue::Table& BuildableObjectCatalogue::chooseTable(int32_t player, bool& isPlayerTable)
{
    isPlayerTable = false;
    if (player < 0)
        return templateTable;
    if (player == 0 || player == getLocalPlayerNumber())
        return localTable;
    isPlayerTable = true;
    return playerTables[player];
}

void BuildableObjectCatalogue::createBuildableObjects(int32_t player)
{
    bool isPlayerTable = false;
    Table& table = chooseTable(player, isPlayerTable);
    releaseAll(table);
    // Building the template or player 0 zeroes the counts; building under a positive player number
    // keeps them.
    if (player < 1)
        resetBuiltCounts();
    table.assign(kTableSize, nullptr);
    for (const IdRange& range : kBuiltRanges)
        for (int32_t id = range.first; id <= range.last; ++id)
            table[static_cast<size_t>(id)] = createEntry(id, player, range.category, isPlayerTable);
}

BuildableObject* BuildableObjectCatalogue::getBuildableObjectTemplate(int32_t id) const
{
    return entryOf(templateTable, id);
}

// With no player tables at all, any other player's number reads the local table. Once one exists,
// a number without a table reads the template.
BuildableObject* BuildableObjectCatalogue::getBuildableObject(int32_t id, int32_t player) const
{
    if (id < 0 || id >= kTableSize)
        return nullptr;
    if (player < 0)
        return entryOf(templateTable, id);
    if (player == 0 || player == getLocalPlayerNumber() || playerTables.empty())
        return entryOf(localTable, id);
    const Table* table = getPlayerTable(player);
    return entryOf(table ? *table : templateTable, id);
}

// Uses find, so asking for an unknown player does not create an empty table.
const BuildableObjectCatalogue::Table* BuildableObjectCatalogue::getPlayerTable(int32_t player) const
{
    auto found = playerTables.find(player);
    return found == playerTables.end() ? nullptr : &found->second;
}

// visit gets true for entries of the local table and false for other players'. It must not build
// or drop tables, because these loops are walking them.
template <class Visit>
void BuildableObjectCatalogue::forEachPlayerObject(Visit visit)
{
    for (BuildableObject* object : localTable)
        if (object)
            visit(*object, true);
    for (auto& [player, table] : playerTables)
        for (BuildableObject* object : table)
            if (object)
                visit(*object, false);
}

void BuildableObjectCatalogue::resetBuildableObjects(bool newGame)
{
    if (newGame) {
        resetBuiltCounts();
        forEachPlayerObject([this](BuildableObject& object, bool local) {
            if (local)
                object.collected = object.lockedInSlot = false;
            // Puts back what play has changed, in the player tables too; with freeBuild on, even
            // entries that start unavailable are offered.
            object.available = freeBuild || object.availableByDefault;
        });
    }
    // Runs for a new game or not: the item's own uses and its weapon's are refilled separately.
    forEachPlayerObject([](BuildableObject& object, bool) {
        if (object.category != kCategoryEquipment)
            return;
        object.reload(true);
        if (object.weapon)
            object.weapon->reloadNow();
    });
}

void BuildableObjectCatalogue::applyAllModifications()
{
    forEachPlayerObject([](BuildableObject& object, bool) { object.applyModifications(); });
}

void BuildableObjectCatalogue::removeAllModifications()
{
    forEachPlayerObject([](BuildableObject& object, bool) { object.removeModifications(); });
}

void BuildableObjectCatalogue::clearBuildableObjects()
{
    for (auto& [player, table] : playerTables)
        releaseAll(table);
    // The map holds bare pointers, so the entries have to be released before it is emptied.
    playerTables.clear();
    for (BuildableObject* object : localTable) {
        if (!object)
            continue;
        // The local entries are kept with their unlocks and modifications; 0 is a number that
        // lookups take for the local table.
        object->playerNumber = 0;
        if (object->weapon)
            object->weapon->ownerPlayer = 0;
    }
}

void BuildableObjectCatalogue::destroyAll()
{
    releaseAll(templateTable);
    releaseAll(localTable);
    for (auto& [player, table] : playerTables)
        releaseAll(table);
    playerTables.clear();
}

void BuildableObjectCatalogue::resetBuiltCounts()
{
    // With 256 counters, bots (300-309) are not counted. Before the first reset the list is empty,
    // so increments are ignored and counts read 0.
    builtCounts.assign(kBuiltCountSize, 0);
}

void BuildableObjectCatalogue::incrementBuiltCount(int32_t id)
{
    if (id >= 0 && id < static_cast<int32_t>(builtCounts.size()))
        ++builtCounts[static_cast<size_t>(id)];
}

void BuildableObjectCatalogue::decrementBuiltCount(int32_t id)
{
    if (id >= 0 && id < static_cast<int32_t>(builtCounts.size()))
        --builtCounts[static_cast<size_t>(id)];
}

int32_t BuildableObjectCatalogue::getBuiltCount(int32_t id) const
{
    return id >= 0 && id < static_cast<int32_t>(builtCounts.size()) ? builtCounts[static_cast<size_t>(id)] : 0;
}

void createBuildableObjects(int32_t player)
{
    BuildableObjectCatalogue::get().createBuildableObjects(player);
}

void rebuildBuildableObjectTemplates()
{
    // As -1 is below 1, this also zeroes the built counts.
    BuildableObjectCatalogue::get().createBuildableObjects(-1);
}

BuildableObject* getBuildableObjectTemplate(int32_t id)
{
    return BuildableObjectCatalogue::get().getBuildableObjectTemplate(id);
}

BuildableObject* getBuildableObject(int32_t id, int32_t player)
{
    return BuildableObjectCatalogue::get().getBuildableObject(id, player);
}

void resetBuildableObjects(bool newGame)
{
    BuildableObjectCatalogue::get().resetBuildableObjects(newGame);
}

void applyAllModifications()
{
    BuildableObjectCatalogue::get().applyAllModifications();
}

void removeAllModifications()
{
    BuildableObjectCatalogue::get().removeAllModifications();
}

void clearBuildableObjects()
{
    BuildableObjectCatalogue::get().clearBuildableObjects();
}

void resetBuiltCounts()
{
    BuildableObjectCatalogue::get().resetBuiltCounts();
}

void incrementBuiltCount(int32_t id)
{
    BuildableObjectCatalogue::get().incrementBuiltCount(id);
}

void decrementBuiltCount(int32_t id)
{
    BuildableObjectCatalogue::get().decrementBuiltCount(id);
}
