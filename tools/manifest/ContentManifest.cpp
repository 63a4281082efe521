/*
 * Turns manifest text into a flat list of entries and answers queries by scanning that list.
 * Directory loading feeds each file to load, which feeds its text to parse, and entries add up
 * across the calls. Bad lines are reported and left out while reading goes on, so one run shows
 * the problems of all files. References between lines are checked separately, once everything is
 * loaded, because a file line may come later than the lines about it.
 */
#include "tools/manifest/ContentManifest.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Digits only, so a sign is refused. Nine digits reach at most 999999999, which fits an int32_t
// and spares an overflow check. The output stays untouched on failure.
bool parseInt(const std::string& text, int32_t& out)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    out = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

// "<a><sep><b>" with two whole numbers.
bool parsePair(const std::string& text, char separator, int32_t& a, int32_t& b)
{
    // Splits at the first separator: "64x32" gives 64 and 32, while "64x32x8" leaves "32x8" for
    // the second number and fails. The first output may already be set when the second fails, so
    // callers drop the entry.
    const size_t at = text.find(separator);
    return at != std::string::npos && parseInt(text.substr(0, at), a) && parseInt(text.substr(at + 1), b);
}

bool isModelKind(const std::string& kind)
{
    return kind == "part" || kind == "attach" || kind == "clip";
}

}  // namespace

bool ContentManifest::parse(const std::string& text, const std::string& sourceName, std::vector<std::string>* errors)
{
    bool ok = true;
    // Records the problem and lets the caller move on to the next line; the result turns false for
    // the whole text.
    auto fail = [&](const std::string& where, const std::string& why) {
        if (errors)
            errors->push_back(where + ": " + why);
        ok = false;
    };
    // Starts from the entries already loaded, so a repeat in another manifest file is caught too.
    // A file line's key leaves the producer out: the same path under two producers is a repeat.
    std::set<std::string> seen;
    for (const ManifestEntry& e : entries_)
        seen.insert(e.kind + ' ' + e.file + ' ' + (e.kind == "file" ? std::string() : e.name));

    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string where = sourceName + ":" + std::to_string(number);
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream fieldStream(line);
        std::vector<std::string> f;
        for (std::string w; fieldStream >> w;)
            f.push_back(w);
        if (f.empty())
            continue;

        ManifestEntry e;
        e.kind = f[0];
        // Kept in the entry because checkReferences reports problems long after the line itself is
        // gone.
        e.source = where;
        if (e.kind == "file") {
            if (f.size() != 3) {
                fail(where, "a file line is: file <path> <producer>");
                continue;
            }
            e.file = f[1];
            e.name = f[2];
            // Refuses two dots anywhere in the path, even inside a name such as "a..b". The first
            // character can be read because split fields are never empty.
            if (e.file.find("..") != std::string::npos || e.file[0] == '/') {
                fail(where, "the path \"" + e.file + "\" must stay inside the resource folder");
                continue;
            }
        } else if (e.kind == "frame") {
            if (f.size() != 4 && f.size() != 5) {
                fail(where, "a frame line is: frame <file> <name> <w>x<h> [<x>,<y>]");
                continue;
            }
            e.file = f[1];
            e.name = f[2];
            // The number parser accepts 0, so the sizes need their own test for being positive.
            if (!parsePair(f[3], 'x', e.width, e.height) || e.width <= 0 || e.height <= 0) {
                fail(where, "the frame size \"" + f[3] + "\" is not <w>x<h> with positive whole numbers");
                continue;
            }
            // Without a fifth field x and y keep -1. Parsed numbers cannot be negative, so -1
            // cannot be mistaken for a place given in the manifest.
            if (f.size() == 5 && !parsePair(f[4], ',', e.x, e.y)) {
                fail(where, "the frame place \"" + f[4] + "\" is not <x>,<y> with whole numbers");
                continue;
            }
        } else if (e.kind == "grid") {
            if (f.size() != 5) {
                fail(where, "a grid line is: grid <file> <w>x<h> <perRow> <count>");
                continue;
            }
            e.file = f[1];
            if (!parsePair(f[2], 'x', e.width, e.height) || e.width <= 0 || e.height <= 0 ||
                !parseInt(f[3], e.perRow) || e.perRow <= 0 || !parseInt(f[4], e.count) || e.count <= 0) {
                fail(where, "the grid needs a cell size <w>x<h>, a positive count per row and a positive count");
                continue;
            }
        } else if (isModelKind(e.kind)) {
            // The game's part and point names may hold spaces ("right hand"):
            // the name is the rest of the line.
            if (f.size() < 3) {
                fail(where, "a " + e.kind + " line is: " + e.kind + " <file> <name>");
                continue;
            }
            e.file = f[1];
            e.name = f[2];
            // The line was split on blanks, so the name is joined again with single spaces:
            // several blanks between "right" and "hand" become one.
            for (size_t i = 3; i < f.size(); ++i)
                e.name += " " + f[i];
        } else {
            fail(where, "unknown kind \"" + e.kind + "\" (file, frame, grid, part, attach or clip)");
            continue;
        }
        const std::string key = e.kind + ' ' + e.file + ' ' + (e.kind == "file" ? std::string() : e.name);
        // Runs after the field checks, so a malformed line does not reserve its key and a correct
        // one further down is still accepted. Grid entries have no name, which allows one grid per
        // file.
        if (!seen.insert(key).second) {
            fail(where, e.kind + " " + e.file + (e.name.empty() || e.kind == "file" ? "" : " " + e.name) + " is named twice");
            continue;
        }
        entries_.push_back(std::move(e));
    }
    return ok;
}

bool ContentManifest::load(const std::string& path, std::vector<std::string>* errors)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errors)
            errors->push_back(path + ": cannot be read: " + std::strerror(errno));
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Messages carry the bare file name: "content/manifest/ui.txt" is reported as "ui.txt:3".
    const size_t slash = path.find_last_of('/');
    return parse(text.str(), slash == std::string::npos ? path : path.substr(slash + 1), errors);
}

bool ContentManifest::loadDirectory(const std::string& directory, std::vector<std::string>* errors)
{
    DIR* dir = opendir(directory.c_str());
    if (!dir) {
        if (errors)
            errors->push_back(directory + ": cannot be read: " + std::strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    while (dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        // The length test leaves out a file called just ".txt".
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
            names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting keeps the entries, and which of two repeats gets
    // reported, the same on every machine.
    std::sort(names.begin(), names.end());
    bool ok = true;
    // The load call stands to the left of &&, so it runs for the remaining files even after one
    // has failed.
    for (const std::string& name : names)
        ok = load(directory + "/" + name, errors) && ok;
    return ok;
}

// Call this after the last parse or load, or lines whose file line is still to come are reported.
bool ContentManifest::checkReferences(std::vector<std::string>* errors) const
{
    bool ok = true;
    for (const ManifestEntry& e : entries_) {
        if (e.kind != "file" && !fileEntry(e.file)) {
            if (errors)
                errors->push_back(e.source + ": no file line names " + e.file);
            ok = false;
        }
    }
    return ok;
}

// The pointers lead into the entry vector. Another parse or load can move its storage, so use them
// only once loading is finished.
std::vector<const ManifestEntry*> ContentManifest::ofKind(const std::string& kind) const
{
    std::vector<const ManifestEntry*> out;
    for (const ManifestEntry& e : entries_)
        if (e.kind == kind)
            out.push_back(&e);
    return out;
}

std::vector<const ManifestEntry*> ContentManifest::about(const std::string& file, const std::string& kind) const
{
    std::vector<const ManifestEntry*> out;
    for (const ManifestEntry& e : entries_)
        if (e.kind == kind && e.file == file)
            out.push_back(&e);
    return out;
}

// Parsing refuses a second file line for a path, so the first match is the only one. Null means
// that no file line names it.
const ManifestEntry* ContentManifest::fileEntry(const std::string& path) const
{
    for (const ManifestEntry& e : entries_)
        if (e.kind == "file" && e.file == path)
            return &e;
    return nullptr;
}

// The name field holds the producer only in file entries, hence the test of the kind.
std::vector<std::string> ContentManifest::filesOf(const std::string& producer) const
{
    std::vector<std::string> out;
    for (const ManifestEntry& e : entries_)
        if (e.kind == "file" && e.name == producer)
            out.push_back(e.file);
    return out;
}
