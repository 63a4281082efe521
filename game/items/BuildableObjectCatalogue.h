#pragma once

#include <cstdint>
#include <map>
#include <vector>

class BuildableObject;

// The catalogue tables, indexed by catalogue id: block ids 1-104 are the block
// type ids, face add-ons 150-153, equipment 200-229, bots 300-309. The template
// table (player -1) is the catalogue as defined; the local table is the local
// player's own (unlocks, slots, crafted modifications); every other player of a
// network game has a table of its own. The tables own their objects.
class BuildableObjectCatalogue {
public:
    using Table = std::vector<BuildableObject*>;

    static constexpr int32_t kTableSize = 512;
    static constexpr int32_t kBuiltCountSize = 256;

    static BuildableObjectCatalogue& get();

    // Rebuilds the table that the player number means (negative: the
    // template; 0 or the local player's number: the local table).
    void createBuildableObjects(int32_t player);
    BuildableObject* getBuildableObjectTemplate(int32_t id) const;
    // Falls back to the local table for a player without a table of its own.
    BuildableObject* getBuildableObject(int32_t id, int32_t player) const;
    void resetBuildableObjects(bool newGame);
    void applyAllModifications();
    void removeAllModifications();
    // Drops every other player's table; the local table goes back to player 0.
    void clearBuildableObjects();
    // Releases every object of every table and empties the tables.
    void destroyAll();

    void resetBuiltCounts();
    // Ids outside the count list are ignored (and read 0).
    void incrementBuiltCount(int32_t id);
    void decrementBuiltCount(int32_t id);
    int32_t getBuiltCount(int32_t id) const;

    // The game mode's free-build setting: every object is available at a new game.
    bool freeBuild = false;

    const Table& getTemplateTable() const { return templateTable; }
    const Table& getLocalTable() const { return localTable; }
    // The table of that number when it has one, else null.
    const Table* getPlayerTable(int32_t player) const;

private:
    BuildableObjectCatalogue() = default;

    Table& chooseTable(int32_t player, bool& isPlayerTable);
    // Every object of the local table and of every player table.
    template <class Visit>
    void forEachPlayerObject(Visit visit);

    Table templateTable;
    Table localTable;
    std::map<int32_t, Table> playerTables;
    std::vector<int32_t> builtCounts;
};

// The operations of the default catalogue under the names the rest of the game uses.
void createBuildableObjects(int32_t player);
void rebuildBuildableObjectTemplates();
BuildableObject* getBuildableObjectTemplate(int32_t id);
BuildableObject* getBuildableObject(int32_t id, int32_t player);
void resetBuildableObjects(bool newGame);
void applyAllModifications();
void removeAllModifications();
void clearBuildableObjects();
void resetBuiltCounts();
void incrementBuiltCount(int32_t id);
void decrementBuiltCount(int32_t id);
