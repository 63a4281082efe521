/*
 * Keeps the profile's saved games in one function-local static list that setSavedGameList replaces
 * as a whole, and makes blank records dated with the current time.
 */
#include "game/progress/SavedGameInfo.h"

#include <ctime>
#include <utility>

namespace {

std::vector<SavedGameInfo>& storedList()
{
    static std::vector<SavedGameInfo> list;
    return list;
}

} // namespace

SavedGameInfo newSavedGameInfo()
{
    SavedGameInfo info;
    info.date = static_cast<int64_t>(std::time(nullptr));
    return info;
}

const std::vector<SavedGameInfo>& savedGameList()
{
    return storedList();
}

void setSavedGameList(std::vector<SavedGameInfo> list)
{
    storedList() = std::move(list);
}
