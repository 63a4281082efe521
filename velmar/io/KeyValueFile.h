#pragma once

#include <map>
#include <string>

// A small map of texts kept in one file readable only by the user, replaced
// atomically on every save. It stands in for the platform's keychain and user
// defaults, which this system does not have on Linux.
class KeyValueFile {
public:
    explicit KeyValueFile(std::string path);

    // A missing file is an empty map. A file that can't be read or is not in
    // this format is an error: it is moved aside (logged once, with the new
    // path) so that the next save can't replace it, the map is left empty and
    // false returned.
    bool load();
    // Refused while a damaged file that could not be moved aside is in the way.
    bool save() const;

    const std::string& getPath() const { return path; }

    std::map<std::string, std::string> values;

private:
    std::string path;
    bool damagedInPlace = false;
};
