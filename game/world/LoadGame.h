#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/world/SavedGame.h"

class Event;

// Loading a saved game: the session takes back the header's values and the
// terrain rebuilds the world from the generator plus the saved records.
// Everything runs on the update thread.

// The file being loaded, kept until the game leaves phase 2 (setGamePhase
// frees it and the header copy through freeLoadedGame).
extern std::unique_ptr<std::vector<uint8_t>> loadedGameBuffer;
// Both headers of the loaded file in the version 6 layout: the first 521
// bytes of a version 6 file (older versions converted); read them through
// savedgame::SavedGameHeader / SavedWorldHeader over data().
extern std::unique_ptr<std::array<uint8_t, savedgame::kHeaderSize>> loadedGameHeaders;
// Why the last file was refused ("" when it was accepted).
extern std::string loadedGameError;

// Checks a whole saved-game file before anything of it is applied: the
// version byte (1-6, read unsigned), the headers' lengths, the world size
// (what the cells can hold), the terrain type and every record against the
// file's length. False with a clear message in `error`.
bool checkSavedGameBuffer(const uint8_t* bytes, size_t count, std::string& error);
// The headers of a checked file in the version 6 layout.
std::array<uint8_t, savedgame::kHeaderSize> convertSavedGameHeaders(const uint8_t* bytes, size_t count);
// The world size the world layer creates for the headers (a size below 1
// takes its default: x 100, y 30, z the size x).
void getSavedWorldSize(const savedgame::SavedWorldHeader& world, int32_t& x, int32_t& y, int32_t& z);

// Loads a saved game for the game about to start; "" means currentSaveId, or
// the pending shared fortress when one is chosen (downloaded first).
void loadSavedGame(const std::string& id);
// The same for a file's bytes already in memory (the tools): checked first;
// a refused file loads nothing, leaves currentSaveId alone and gives false
// with loadedGameError set. Ends with applyLoadedGame either way.
bool loadSavedGameBytes(std::vector<uint8_t> bytes);
// Applies the loaded header to the session and moves to phase 2.
void applyLoadedGame();
// currentSaveInfo from the metadata of currentSaveId (fresh when unknown).
void loadCurrentGameMetadata();
// Frees the loaded file and the header copy.
void freeLoadedGame();

// The two listeners of the shared fortress's download.
void onRodizozuDownloaded(Event* event);
void onRodizozuDownloadFailed(Event* event);

// The sharing server's key of the downloaded fortress being played; empty
// in any other game (a new game clears it).
extern std::string playedSharedFortressKey;

// The saved-data name of a downloaded fortress.
inline constexpr char kDownloadedGameFile[] = "gameTemp.dat";
