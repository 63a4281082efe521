#pragma once
// The profile's record of one saved or shared fortress and the profile's list
// of the saved games it knows.
#include <cstdint>
#include <string>
#include <vector>

struct SavedGameInfo {
    std::string id;
    int32_t version = 0;
    int32_t mode = -1;
    int32_t difficulty = 0;
    int64_t date = 0;
    std::string name;
    std::string description;
    std::string author;
    int32_t level = 0;
    int32_t terrainMapType = -1;
    int32_t blockCount = 0;
    // Sharing fields, kept for the fortress-sharing service.
    std::string sharingKey;
    std::string imageAddress;
    // The sharing server's listing: up ratings in percent of all (0 without
    // ratings; -1 for a record no listing filled), the counts, and the keys
    // of its stored files.
    int32_t ratingPercent = -1;
    int32_t ratings = 0;
    int32_t downloads = 0;
    std::string dataKey;
    std::string imageKey;
    std::string deviceId;
};

// A fresh record: mode -1, terrain type -1, date now, the rest empty.
SavedGameInfo newSavedGameInfo();

// The profile's list of the saved games the store knows, newest first; the
// saved-game module rebuilds it after a save or a delete (refreshSavedGameList).
const std::vector<SavedGameInfo>& savedGameList();
void setSavedGameList(std::vector<SavedGameInfo> list);
