/*
 * Turns the choices in the player records into the settings of the game about to start. A received
 * record is checked first, then the votes are counted per value and one of the tied leaders is
 * drawn with syncedRandomInt. The map vote gives a result that is applied to the session and
 * described in separate steps, while the option vote writes straight into gameState, which its
 * description reads afterwards. Counts sit in ordered maps, so the tied values line up the same
 * way whatever order the voters come in.
 */
#include "game/world/PreGameVotes.h"

#include <algorithm>
#include <map>

#include "game/items/CharacterEquipmentObject.h"
#include "game/world/GameSession.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/services/IGameNetwork.h"

namespace {
constexpr int32_t kTerrainTypeCount = 10;

// The length is bounded by the field's size, so a field filled to its last byte without a
// terminating zero is still read correctly.
std::string fieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

template <size_t N>
std::string fieldText(const char (&field)[N])
{
    return fieldText(field, N);
}

// Highest count first; the values that share it, ascending.
template <typename T>
std::vector<T> topCounted(const std::map<T, int32_t>& counts, int32_t& highest)
{
    // An empty map leaves this at 0 and gives an empty list, which the map tally relies on when
    // only one kind of vote was cast.
    highest = 0;
    for (const auto& [value, count] : counts)
        highest = std::max(highest, count);
    std::vector<T> top;
    for (const auto& [value, count] : counts)
        if (count == highest)
            top.push_back(value);
    return top;
}
} // namespace

bool isVotableWeapon(int32_t catalogueId)
{
    return std::find(std::begin(kVotableWeapons), std::end(kVotableWeapons), catalogueId) !=
           std::end(kVotableWeapons);
}

// A terrain type or option outside its range refuses the whole record, while an unknown weapon or
// bot is only reset to -1 and the record stays accepted.
bool checkReceivedVotes(PlayerRecord& record)
{
    if (record.chosenTerrainType < -1 || record.chosenTerrainType >= kTerrainTypeCount)
        return false;
    const int32_t blocks = record.optionVotes[1];
    if (blocks < -1 || blocks > 1 || record.optionVotes[2] != -1 || record.optionVotes[3] != -1)
        return false;
    if (record.optionVotes[0] != -1 && !isVotableWeapon(record.optionVotes[0]))
        record.optionVotes[0] = -1;
    // A bot no catalogue offers is no bot (300-309 are the bot types).
    if (record.chosenBotId != -1 && (record.chosenBotId < 300 || record.chosenBotId > 309))
        record.chosenBotId = -1;
    return true;
}

MapVoteResult tallyMapVotes(const std::vector<const PlayerRecord*>& voters)
{
    std::map<int32_t, int32_t> terrainVotes;
    std::map<std::string, int32_t> mapVotes;
    for (const PlayerRecord* record : voters) {
        if (!record)
            continue;
        // A record counts once: a map key takes precedence over the terrain type chosen beside it.
        std::string key = fieldText(record->pendingMapKey);
        if (!key.empty())
            mapVotes[key]++;
        else if (record->chosenTerrainType >= 0)
            terrainVotes[record->chosenTerrainType]++;
    }
    MapVoteResult result;
    if (terrainVotes.empty() && mapVotes.empty())
        return result;

    int32_t terrainHighest = 0, mapHighest = 0;
    std::vector<int32_t> topTerrains = topCounted(terrainVotes, terrainHighest);
    std::vector<std::string> topMaps = topCounted(mapVotes, mapHighest);
    const int32_t highest = std::max(terrainHighest, mapHighest);
    // Terrains and maps compete by votes per value. With terrains 2 and 5 and one map at two votes
    // each, all three stay tied; a third vote for the map clears the terrains.
    if (terrainHighest < highest)
        topTerrains.clear();
    if (mapHighest < highest)
        topMaps.clear();
    result.tiedOptions = static_cast<int32_t>(topTerrains.size() + topMaps.size());

    // The index runs over the terrains first, then the maps. With two terrains and one map, 0 and
    // 1 pick a terrain and 2 becomes index 0 of topMaps.
    const int32_t e = syncedRandomInt(0, result.tiedOptions - 1);
    if (e < static_cast<int32_t>(topTerrains.size())) {
        result.terrainType = topTerrains[static_cast<size_t>(e)];
        return result;
    }
    result.mapKey = topMaps[static_cast<size_t>(e) - topTerrains.size()];
    result.mapName = "Unknown Loaded Game";
    // The lowest player number holding the key names it: every device's list
    // starts with its own player, so list order would differ between them.
    const PlayerRecord* namer = nullptr;
    for (const PlayerRecord& record : playersList)
        if (fieldText(record.pendingMapKey) == result.mapKey && (!namer || record.playerNumber < namer->playerNumber))
            namer = &record;
    if (namer) {
        result.mapName = fieldText(namer->pendingMapName);
        result.mapImage = fieldText(namer->pendingMapImage);
    }
    return result;
}

void applyMapVoteResult(const MapVoteResult& result)
{
    // A chosen map resets the terrain type and a chosen terrain clears the map fields, so no
    // earlier choice lingers beside the new one.
    gameState.chosenTerrainType = result.mapKey.empty() ? result.terrainType : -1;
    pendingMapKey = result.mapKey;
    pendingMapName = result.mapKey.empty() ? std::string() : result.mapName;
    pendingMapImage = result.mapKey.empty() ? std::string() : result.mapImage;
}

std::string describeMapVoteResult(const MapVoteResult& result)
{
    if (result.mapKey.empty() && result.terrainType >= 0)
        return "This game will be played on " + toLowerCase(getTerrainTypeName(result.terrainType)) + " terrain.";
    if (!result.mapKey.empty())
        return "This game will be played on the loaded map: " + result.mapName;
    return "This game will be played on random terrain.";
}

void tallyOptionVotes(const std::vector<const PlayerRecord*>& voters)
{
    for (int32_t k = 0; k < 4; ++k) {
        std::map<int32_t, int32_t> counts;
        for (const PlayerRecord* record : voters)
            if (record)
                counts[record->optionVotes[k]]++;
        // Without voters the slot keeps its earlier result and no random number is drawn.
        if (counts.empty())
            continue;
        // A dropped or missing weapon vote does not outvote a weapon.
        if (k == 0 && counts.size() > 1)
            counts.erase(-1);
        // In the other slots -1 competes like any value: votes of -1, -1 and 1 give -1.
        int32_t highest = 0;
        std::vector<int32_t> top = topCounted(counts, highest);
        const int32_t i = syncedRandomInt(0, static_cast<int32_t>(top.size()) - 1);
        gameState.optionResults[k] = top[static_cast<size_t>(i)];
    }
    if (gameState.gameMode != GameModeArena)
        return;
    // A result of -1 leaves the terrain setting as it was.
    if (gameState.optionResults[1] >= 0)
        gameState.destructibleTerrain = gameState.optionResults[1] != 0;
    // Every player starts the arena with the voted weapon.
    if (isVotableWeapon(gameState.optionResults[0]))
        gameState.chosenWeaponId = gameState.optionResults[0];
}

std::string describeOptionVotes()
{
    std::string text;
    if (gameState.gameMode == GameModeArena) {
        CharacterEquipmentObject* weapon =
            getEquipmentObject(gameState.optionResults[0], getNetworkLocalPlayerNumber());
        text = weapon ? "\n" + pluralize(weapon->name, 2, false, false) : "\nMachine Guns";
        // Reads the setting in force rather than the vote, so it is also right when the vote gave
        // -1.
        text += gameState.destructibleTerrain ? "\nDestructable terrain" : "\nIndestructable terrain";
    }
    return "This game will be played with the following settings:\n" + text;
}
