#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlayerRecord;

// The pre-game votes of a match: what a peer's record may carry, and the
// tallies every device makes by itself from the same records, so that all
// reach the same result with the same synchronised draws.

// The default weapons an arena vote may choose, in the chooser's order.
constexpr int32_t kVotableWeapons[4] = {204, 200, 203, 206};
constexpr int32_t kDefaultVotedWeapon = 204;
bool isVotableWeapon(int32_t catalogueId);

// A record received from a peer: false when it must be dropped whole (a
// terrain type outside -1..9, a blocks vote other than -1, 0 or 1, votes 3
// and 4 other than -1). An unknown weapon id in vote 1 is dropped (-1), and
// so is a bot type outside 300-309.
bool checkReceivedVotes(PlayerRecord& record);

struct MapVoteResult {
    int32_t terrainType = -1;
    std::string mapKey;
    std::string mapName;
    std::string mapImage;
    // Options that had the highest count (0 when nothing was voted: no draw).
    int32_t tiedOptions = 0;
};

// The location votes of the rows' records: a terrain vote (type 0 or more, no
// map key) or a map vote (a key); neither is "No Preference". One draw from
// the synchronised generator picks among the options with the highest count
// (terrain types ascending, then map keys in text order). A winning map takes
// its name and image from the record of the lowest player number holding it.
MapVoteResult tallyMapVotes(const std::vector<const PlayerRecord*>& voters);
// Writes the result into the set-up (terrain type and chosen shared map).
void applyMapVoteResult(const MapVoteResult& result);
// "This game will be played on ..." for the result.
std::string describeMapVoteResult(const MapVoteResult& result);

// The options votes 1-4: per vote the values with the highest count in
// ascending order, one synchronised draw each, the winner into the set-up's
// voted options. In arena the blocks vote sets the destructible-terrain flag.
// A missing weapon vote (-1) does not outvote a weapon.
void tallyOptionVotes(const std::vector<const PlayerRecord*>& voters);
// The alert after the options vote.
std::string describeOptionVotes();
