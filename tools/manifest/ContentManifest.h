#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The content manifest: plain text files under content/manifest/, one
// resource fact a line, that name every file the build writes into the
// resource folder and the names inside them that the game asks for.
//
//   file   <path> <producer>                    a file written by <producer>
//   frame  <file> <name> <w>x<h> [<x>,<y>]      a named rectangle of an atlas
//   grid   <file> <w>x<h> <perRow> <count>      a sheet of numbered frames
//   part | attach | clip  <file> <name>         a model's part, attachment point, clip;
//                                               the name is the rest of the line, spaces and all
//
// '#' starts a comment; blank lines are skipped; fields are split on blanks.
struct ManifestEntry {
    std::string kind;
    std::string file;
    std::string name;      // frame, part, attach and clip names; the producer of a file line
    int32_t width = 0;     // frame and grid cell size
    int32_t height = 0;
    int32_t x = -1;        // a frame's fixed place, -1 when the generator chooses it
    int32_t y = -1;
    int32_t perRow = 0;    // grid
    int32_t count = 0;     // grid
    std::string source;    // "<manifest file>:<line>" for messages
};

class ContentManifest {
public:
    // Appends the entries of one manifest text. False, with every problem in
    // *errors (one "<source>:<line>: <why>" each), for a malformed line, an
    // unknown kind, a name given twice, or a line about a file no file line names.
    bool parse(const std::string& text, const std::string& sourceName, std::vector<std::string>* errors);
    // Reads a manifest file; a file that cannot be read is an error.
    bool load(const std::string& path, std::vector<std::string>* errors);
    // Every *.txt file of a directory, in name order.
    bool loadDirectory(const std::string& directory, std::vector<std::string>* errors);

    // After all parsing: every line about a file needs that file's file line,
    // in any manifest file and in any order.
    bool checkReferences(std::vector<std::string>* errors) const;

    const std::vector<ManifestEntry>& entries() const { return entries_; }
    std::vector<const ManifestEntry*> ofKind(const std::string& kind) const;
    std::vector<const ManifestEntry*> about(const std::string& file, const std::string& kind) const;
    const ManifestEntry* fileEntry(const std::string& path) const;
    // The paths of the file lines whose producer is the given one, in line order.
    std::vector<std::string> filesOf(const std::string& producer) const;

private:
    std::vector<ManifestEntry> entries_;
};
