/*
 * Checks how pre-game votes become one map, one set of options and the texts that announce them.
 * The tests fill the global playersList, seed the synced generator, pass pointers to the rows into
 * a tally and look at both the result and the globals it changes. Where a tie is drawn, the
 * expected winner comes from a separate generator given the same seed, while srands tells how many
 * synced draws the tally took. The last test repeats the map vote on two devices that must agree
 * without sharing a result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/items/BuildableObjectCatalogue.h"
#include "game/world/PreGameVotes.h"
#include "VotingDeviceSupport.h"

namespace {

// Terrain -1 together with an empty key is a vote for nothing. Longer texts are cut to fit, since
// the copy stops one byte short of each array's end.
PlayerRecord voter(int32_t player, int32_t terrain, const std::string& key = "", const std::string& name = "")
{
    PlayerRecord record;
    record.playerNumber = player;
    record.chosenTerrainType = terrain;
    std::strncpy(record.pendingMapKey, key.c_str(), sizeof record.pendingMapKey - 1);
    std::strncpy(record.pendingMapName, name.c_str(), sizeof record.pendingMapName - 1);
    return record;
}

// The rows point into the list, so they hold only while its elements live. Adding to a std::list
// leaves these addresses valid, but assigning a new list to it may not.
std::vector<const PlayerRecord*> rowsOf(const std::list<PlayerRecord>& records)
{
    std::vector<const PlayerRecord*> rows;
    for (const PlayerRecord& record : records)
        rows.push_back(&record);
    return rows;
}

// The n-th draw of syncedRandomInt(0, max) after seeding: the golden value.
int32_t drawAfterSeed(int32_t seed, int32_t max)
{
    // A local generator takes the draw, so working out the expected value does not advance the
    // synced sequence under test.
    RandomGenerator generator;
    generator.seed(seed);
    return generator.intRange(0, max);
}

class PreGameVotesTest : public ::testing::Test {
protected:
    // The tallies and alerts work on globals, so leftovers from an earlier test would change the
    // votes or hide a missing assignment.
    void SetUp() override
    {
        gameState = GameStateRecord{};
        playersList.clear();
        pendingMapKey.clear();
        pendingMapName.clear();
        pendingMapImage.clear();
    }
    void TearDown() override
    {
        playersList.clear();
        gameState = GameStateRecord{};
    }
};

// Every tally with votes draws exactly once, whichever option wins; the
// winner is the draw's position among the top-count options, terrain types
// ascending before map keys in text order.
TEST_F(PreGameVotesTest, TheMapTallyDrawsOnceAmongTheTopOptionsInTheirOrder)
{
    struct Case {
        const char* what;
        std::list<PlayerRecord> records;
        int32_t seed;
        // How many options share the highest count. The draw ranges from 0 to tied - 1, so 1 means
        // that there is a single possible winner.
        int32_t tied;
        // Options in their walking order: terrain types as "t<n>", keys as they are.
        std::vector<std::string> order;
    };
    // A key counts instead of the terrain in the same row. In the last case two rows hold terrain
    // 1 and "m", and one holds terrain 1 alone: "m" gets 2 votes, terrain 1 gets 1, and "m" wins
    // with no tie.
    const std::vector<Case> cases = {
        {"terrain against map, one vote each", {voter(0, 3), voter(1, -1, "zeta", "Zed's Keep")}, 11, 2, {"t3", "zeta"}},
        {"the same tie, another seed", {voter(0, 3), voter(1, -1, "zeta", "Zed's Keep")}, 12, 2, {"t3", "zeta"}},
        {"two maps and a terrain tie", {voter(0, 7), voter(1, -1, "b"), voter(2, -1, "a")}, 5, 3, {"t7", "a", "b"}},
        {"terrains ascending", {voter(0, 8), voter(1, 2), voter(2, 5)}, 9, 3, {"t2", "t5", "t8"}},
        {"a majority wins outright", {voter(0, 4), voter(1, 4), voter(2, -1, "k")}, 3, 1, {"t4"}},
        {"a map key outvotes the terrain it came with", {voter(0, 1, "m"), voter(1, 1, "m"), voter(2, 1)}, 3, 1,
         {"m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        playersList = c.records;
        // Seeding also starts srands again from zero, which is why each case can expect a count of
        // exactly 1.
        seedSyncedRandom(c.seed);
        MapVoteResult result = tallyMapVotes(rowsOf(playersList));
        EXPECT_EQ(srands, 1);
        EXPECT_EQ(result.tiedOptions, c.tied);
        // With the order t7, a, b and three tied options, a draw of 1 names "a".
        const std::string& winner = c.order[static_cast<size_t>(drawAfterSeed(c.seed, c.tied - 1))];
        // Two characters starting with 't' mean a terrain, so "t7" gives 7. New cases need
        // single-digit terrains and map keys that do not have this shape.
        if (winner[0] == 't' && winner.size() == 2) {
            EXPECT_EQ(result.terrainType, winner[1] - '0');
            EXPECT_TRUE(result.mapKey.empty());
        } else {
            EXPECT_EQ(result.mapKey, winner);
        }
    }
}

TEST_F(PreGameVotesTest, MapResultsReachTheSetUpAndTheirAlert)
{
    playersList = {voter(0, -1), voter(1, -1)};
    seedSyncedRandom(1);
    MapVoteResult none = tallyMapVotes(rowsOf(playersList));
    EXPECT_EQ(srands, 0) << "No Preference everywhere draws nothing";
    // Old choices are planted so that the empty result has to clear them, not merely leave them
    // alone.
    gameState.chosenTerrainType = 4;
    pendingMapKey = "old";
    applyMapVoteResult(none);
    EXPECT_EQ(gameState.chosenTerrainType, -1);
    EXPECT_TRUE(pendingMapKey.empty());
    EXPECT_EQ(describeMapVoteResult(none), "This game will be played on random terrain.");

    // No new seed is needed: with one option on top, whatever is drawn selects it.
    playersList = {voter(0, 3), voter(1, 3)};
    MapVoteResult rocky = tallyMapVotes(rowsOf(playersList));
    applyMapVoteResult(rocky);
    EXPECT_EQ(gameState.chosenTerrainType, 3);
    EXPECT_EQ(describeMapVoteResult(rocky), "This game will be played on rocky mountains terrain.");

    // The key is named by the lowest player holding it; a key nobody holds any more is unknown.
    playersList = {voter(2, -1, "fort", "Second"), voter(1, -1, "fort", "First")};
    // Player 1 stands last in the list and alone has an image, so both the name and the image must
    // come from the lowest number, not from the first row.
    std::strcpy(playersList.back().pendingMapImage, "http://127.0.0.1/img.png");
    MapVoteResult fort = tallyMapVotes(rowsOf(playersList));
    applyMapVoteResult(fort);
    EXPECT_EQ(gameState.chosenTerrainType, -1);
    EXPECT_EQ(pendingMapKey, "fort");
    EXPECT_EQ(pendingMapName, "First");
    EXPECT_EQ(pendingMapImage, "http://127.0.0.1/img.png");
    EXPECT_EQ(describeMapVoteResult(fort), "This game will be played on the loaded map: First");

    // Votes are counted from the rows passed in, but the key's name is looked up in playersList,
    // where nobody holds "gone".
    std::list<PlayerRecord> rows = {voter(1, -1, "gone")};
    playersList = {voter(1, -1)};
    MapVoteResult gone = tallyMapVotes(rowsOf(rows));
    EXPECT_EQ(gone.mapName, "Unknown Loaded Game");
    EXPECT_TRUE(gone.mapImage.empty());
}

TEST_F(PreGameVotesTest, OptionVotesDrawFourTimesAndSetTheArenaOptions)
{
    BuildableObjectCatalogue::get().destroyAll();
    gameState.gameMode = GameModeArena;
    gameState.destructibleTerrain = false;
    // Slot 0 is the weapon and slot 1 the blocks. The other slots keep the values a new record
    // has.
    auto vote = [](int32_t player, int32_t weapon, int32_t blocks) {
        PlayerRecord record = voter(player, -1);
        record.optionVotes[0] = weapon;
        record.optionVotes[1] = blocks;
        return record;
    };

    // Everyone on the defaults.
    playersList = {vote(0, 204, 0), vote(1, 204, 0)};
    seedSyncedRandom(2);
    tallyOptionVotes(rowsOf(playersList));
    // Four draws are taken although the voters agree and slots 2 and 3 end at -1, so the count
    // here does not hang on a tie.
    EXPECT_EQ(srands, 4);
    EXPECT_EQ(gameState.optionResults[0], 204);
    EXPECT_EQ(gameState.optionResults[1], 0);
    EXPECT_EQ(gameState.optionResults[2], -1);
    EXPECT_EQ(gameState.optionResults[3], -1);
    EXPECT_FALSE(gameState.destructibleTerrain);
    EXPECT_EQ(gameState.chosenWeaponId, 204);

    // Pistol against Shotgun: the first draw picks 200 (index 0) or 203 (index 1).
    for (int32_t seed : {1, 2, 3, 4}) {
        playersList = {vote(0, 200, 1), vote(1, 203, 1)};
        seedSyncedRandom(seed);
        tallyOptionVotes(rowsOf(playersList));
        EXPECT_EQ(gameState.optionResults[0], drawAfterSeed(seed, 1) == 0 ? 200 : 203) << seed;
        EXPECT_TRUE(gameState.destructibleTerrain);
    }

    // A dropped weapon vote does not outvote the weapon of the other player.
    playersList = {vote(0, 206, 0), vote(1, -1, 0)};
    tallyOptionVotes(rowsOf(playersList));
    EXPECT_EQ(gameState.optionResults[0], 206);
}

TEST_F(PreGameVotesTest, TheOptionsAlertNamesTheWeaponAndTheBlocks)
{
    BuildableObjectCatalogue::get().destroyAll();
    gameState.gameMode = GameModeArena;
    // The catalogue has just been emptied, so no entry stands behind 999 and the text falls back
    // to Machine Guns.
    gameState.optionResults[0] = 999;
    gameState.destructibleTerrain = false;
    EXPECT_EQ(describeOptionVotes(),
              "This game will be played with the following settings:\n\nMachine Guns\nIndestructable terrain");
    gameState.destructibleTerrain = true;
    EXPECT_EQ(describeOptionVotes(),
              "This game will be played with the following settings:\n\nMachine Guns\nDestructable terrain");
    // The weapon result and the terrain flag are still set, but in this mode the text lists
    // neither.
    gameState.gameMode = GameModeCoOp;
    EXPECT_EQ(describeOptionVotes(), "This game will be played with the following settings:\n");
}

// Two devices of one match, each with its own session, exchange their
// choices and ready messages through the game's own pre-game messages over
// the in-process network, then tally by themselves: the same map, one draw
// each, the same generator state afterwards.
TEST_F(PreGameVotesTest, TwoVotersReachTheSameMapWithOneSynchronisedDraw)
{
    for (int32_t seed : {21, 22, 23, 24}) {
        SCOPED_TRACE(seed);
        VotingMatch match;
        VotingDevice& ash = match.ash;
        VotingDevice& bryn = match.bryn;
        match.start(GameModeCoOp, seed);

        // Ash proposes Jungle, Bryn a shared fortress: one vote each, a tie.
        {
            // While the scope lives, globals such as gameState and playersList are this device's
            // own. It has to end before the other device acts.
            auto scope = ash.activate();
            gameState.chosenTerrainType = 1;
            setPlayerValue(getNetworkLocalPlayerNumber(), "map", 1);
            sendGameMessage(TurnMessageMapReady, true);
        }
        VotingMatch::readyWithMap(bryn, "keep42", "Bryn's Keep");
        match.exchange(5);

        MapVoteResult results[2];
        int32_t draws[2] = {};
        VotingDevice* devices[2] = {&ash, &bryn};
        for (int32_t d = 0; d < 2; ++d) {
            auto scope = devices[d]->activate();
            // Tallying before both choices have arrived would let the devices count different
            // rows, so the test stops here if one is missing.
            ASSERT_TRUE(allPlayersHaveValue("map"));
            results[d] = tallyMapVotes(rowsOf(playersList));
            applyMapVoteResult(results[d]);
            // The count belongs to the active session, so it is copied before the scope ends.
            draws[d] = srands;
        }
        EXPECT_EQ(draws[0], 1);
        EXPECT_EQ(draws[1], 1);
        EXPECT_EQ(results[0].terrainType, results[1].terrainType);
        EXPECT_EQ(results[0].mapKey, results[1].mapKey);
        EXPECT_EQ(results[0].mapName, results[1].mapName);
        EXPECT_EQ(results[0].tiedOptions, 2);
        // Terrain comes before map keys, so draw 0 is Jungle and draw 1 is the fortress.
        if (drawAfterSeed(seed, 1) == 0) {
            EXPECT_EQ(results[0].terrainType, 1);
        } else {
            EXPECT_EQ(results[0].mapKey, "keep42");
            EXPECT_EQ(results[0].mapName, "Bryn's Keep");
        }
        EXPECT_EQ(ash.session.generator.x0, bryn.session.generator.x0);
        EXPECT_EQ(ash.session.state.chosenTerrainType, bryn.session.state.chosenTerrainType);
    }
    // The catalogue is shared by the whole process and would otherwise carry its contents into
    // later tests.
    BuildableObjectCatalogue::get().destroyAll();
}

} // namespace
