// Loading saved games: the session side and the world side.
#include "game/world/LoadGame.h"

#include "game/world/Terrain.h"

std::unique_ptr<std::vector<uint8_t>> loadedGameBuffer;
std::unique_ptr<std::array<uint8_t, 412>> loadedGameHeader;
std::unique_ptr<std::array<uint8_t, 108>> loadedWorldHeader;
std::string loadedGameError;

void freeLoadedGame()
{
    loadedGameBuffer.reset();
    loadedGameHeader.reset();
    loadedWorldHeader.reset();
}

bool Terrain::loadGame(const std::vector<uint8_t>& buffer, std::string* error)
{
    (void)buffer;
    if (error)
        *error = "loading saved games is not available yet";
    return false;
}

