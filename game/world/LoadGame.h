#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Event;

// Loading a saved game: the session takes back the header's values and the
// terrain rebuilds the world from the generator plus the saved records.
// Everything runs on the update thread.

// The file being loaded, kept until the game leaves phase 2 (setGamePhase
// frees it and the two header copies through freeLoadedGame).
extern std::unique_ptr<std::vector<uint8_t>> loadedGameBuffer;
// The game header (file bytes 1-412) and the world header (file bytes
// 413-520) of the loaded file in the version 6 layout; index 0 is the first
// byte of each header.
extern std::unique_ptr<std::array<uint8_t, 412>> loadedGameHeader;
extern std::unique_ptr<std::array<uint8_t, 108>> loadedWorldHeader;
// Why the last file was refused ("" when it was accepted).
extern std::string loadedGameError;

// Checks a whole saved-game file before anything of it is applied: the
// version byte (1-6, read unsigned), the headers' lengths, the world size
// (what the cells can hold), the terrain type and every record against the
// file's length. False with a clear message in `error`.
bool checkSavedGameBuffer(const uint8_t* bytes, size_t count, std::string& error);

// Loads a saved game for the game about to start; "" means currentSaveId, or
// the pending shared fortress when one is chosen (downloaded first).
void loadSavedGame(const std::string& id);
// The same for a file's bytes already in memory (the tools): checked first;
// a refused file loads nothing, leaves currentSaveId alone and gives false
// with loadedGameError set. Ends with applyLoadedGame.
bool loadSavedGameBytes(std::vector<uint8_t> bytes);
// Applies the loaded header to the session and moves to phase 2.
void applyLoadedGame();
// currentSaveInfo from the metadata of currentSaveId (fresh when unknown).
void loadCurrentGameMetadata();
// Frees the loaded file and clears both header copies.
void freeLoadedGame();

// The two listeners of the shared fortress's download.
void onRodizozuDownloaded(Event* event);
void onRodizozuDownloadFailed(Event* event);

// The saved-data name of a downloaded fortress and its id.
inline constexpr char kDownloadedGameFile[] = "gameTemp.dat";
inline constexpr char kDownloadedGameId[] = "Temp";
