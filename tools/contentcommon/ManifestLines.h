#pragma once

#include <string>
#include <vector>

// One line of a content manifest (content/manifest/*.txt): a kind word,
// the file it is about and the rest. For "file" lines the rest is the
// producer; for "part", "attach" and "clip" lines it is the name, which may
// hold spaces.
struct ManifestLine {
    std::string kind;
    std::string file;
    std::string rest;
    int line = 0;
};

// Reads a manifest; false with a message naming the line for a line without
// a file or a rest. '#' starts a comment; blank lines are skipped.
bool readManifestLines(const std::string& path, std::vector<ManifestLine>& out, std::string& error);

// The files of the "file" lines whose producer is the given one, in file order.
std::vector<std::string> manifestFilesOf(const std::vector<ManifestLine>& lines, const std::string& producer);
