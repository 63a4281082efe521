#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Environment;
class Terrain;

// The save and load subcommands: a test fortress built on a seeded world and
// written as a saved game, and a saved game loaded headless, both described
// by one digest of every cell so that two processes can be compared.
namespace SaveTool {

struct SaveOptions {
    int32_t seed = 0;
    int32_t type = 0;
    std::string fortress; // "all-blocks"
    std::string outPath;
    std::string resourceDir;
};

// The world of the fortress: smaller than a survival world, so that the
// round trip stays quick.
inline constexpr int32_t kWorldSizeX = 48;
inline constexpr int32_t kWorldSizeY = 30;
inline constexpr int32_t kWorldSizeZ = 48;
// The mode the fortress is saved in: a single-player survival game.
inline constexpr int32_t kFortressMode = 0;

// Every block type id the fortress places (the factory has a class for it and
// it is not a part of the barracks or made by another block).
std::vector<int32_t> fortressTypes();

// Builds the all-blocks fortress into the world layer's built terrain (the
// barracks already placed). Each type that could not be placed is named in
// `refused`. False with `error` when the layout cannot be made at all.
bool buildAllBlocksFortress(Environment& environment, std::vector<int32_t>& refused, std::string& error);

// 64-bit FNV-1a over every cell, x outermost, then y, then z: 0 for an empty
// cell, the type id of a placeholder or of untouched natural ground (full hit
// points, no add-ons: the world may hold it either way), else the cell's 40-byte saved-game
// record as the block writes it (type, team, owner, paint, add-on flags, hit
// points, add-on types, structure kind, class values) with the cell put in
// and the structure's running id left out (a loaded game numbers its
// structures anew), as is the shade of natural ground and plants (a look
// the free generator draws).
uint64_t worldDigest(const Terrain& terrain);

// The header fields of the first 521 bytes of a file in the version 6
// layout, one "key value" a line.
std::string describeHeaders(const uint8_t* headers);

// Counts the records of a version 5 or 6 file; false when they do not fit.
bool countRecords(const std::vector<uint8_t>& file, int32_t& blockRecords, int32_t& emptyCellRecords);

// The two subcommands; the exit code (0 done, 1 a failure explained on `err`).
int runSave(const SaveOptions& options, FILE* out, FILE* err);
int runLoad(const std::string& path, const std::string& resourceDir, FILE* out, FILE* err);

// Reads a whole file; false with the reason in `error` when it cannot be read.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
// Writes through a temporary file beside it and renames it into place, so a
// failed write leaves an older file whole.
bool writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace SaveTool
