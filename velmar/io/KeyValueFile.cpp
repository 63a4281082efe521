/*
 * Turns a map of texts into a Base64 text file and back. Loading parses into a separate map and
 * hands it over only when the whole file is valid; otherwise the file is moved aside and the map
 * stays empty. Saving writes the whole map, so a caller that wants to keep existing entries must
 * load before changing and saving.
 */
#include "velmar/io/KeyValueFile.h"

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/io/Compression.h"
#include "velmar/io/Files.h"
#include "velmar/io/VelmarReadFile.h"

#include <memory>
#include <utility>

namespace {

// One line of header, then one line per entry: the key and the value, each
// Base64, separated by one space. Texts may hold any byte.
constexpr char kHeader[] = "velmar-values 1\n";

bool decodeField(const std::string& field, std::string& out)
{
    int count = 0;
    std::unique_ptr<unsigned char[]> bytes(base64DecodeText(field, count));
    if (!bytes)
        return false;
    out.assign(reinterpret_cast<const char*>(bytes.get()), static_cast<size_t>(count));
    return true;
}

// With key "a" and value "b" the entry is "YQ== Yg==". It starts at 16, after the header, with the
// space at 20 and the line end at 25, so the next entry starts at 26.
bool parse(const std::string& text, std::map<std::string, std::string>& out)
{
    const std::string header = kHeader;
    if (text.compare(0, header.size(), header) != 0)
        return false;
    size_t pos = header.size();
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // Each entry must end in a newline, so a file cut off within its last line is rejected as
        // a whole.
        if (end == std::string::npos)
            return false;
        size_t space = text.find(' ', pos);
        // A line without a space would otherwise match one in a later line, hence the test against
        // the line's end.
        if (space == std::string::npos || space > end)
            return false;
        std::string key, value;
        if (!decodeField(text.substr(pos, space - pos), key) ||
            !decodeField(text.substr(space + 1, end - space - 1), value) || out.count(key))
            return false;
        out.emplace(std::move(key), std::move(value));
        pos = end + 1;
    }
    return true;
}

} // namespace

KeyValueFile::KeyValueFile(std::string path) : path(std::move(path)) {}

bool KeyValueFile::load()
{
    values.clear();
    damagedInPlace = false;
    if (!fileExistsAtPath(path))
        return true;
    VelmarReadFile file(path, LocationAbsolute);
    std::map<std::string, std::string> read;
    // The closed test must come first, as a file that failed to open has null data. A zero-byte
    // file does open but fails the header check, so it counts as damaged.
    if (file.isClosed ||
        !parse(std::string(reinterpret_cast<const char*>(file.data), static_cast<size_t>(file.size)), read)) {
        std::string aside = moveDamagedFileAside(path);
        damagedInPlace = aside.empty();
        if (damagedInPlace)
            logError(__FILE__, __func__, __LINE__,
                     "%s is damaged or unreadable and could not be moved aside; its values are ignored and it is "
                     "not written over",
                     path.c_str());
        else
            logError(__FILE__, __func__, __LINE__, "%s is damaged or unreadable; moved it to %s", path.c_str(),
                     aside.c_str());
        return false;
    }
    values = std::move(read);
    return true;
}

bool KeyValueFile::save() const
{
    if (damagedInPlace) {
        logError(__FILE__, __func__, __LINE__, "not writing %s over its damaged content", path.c_str());
        return false;
    }
    std::string text = kHeader;
    for (const auto& entry : values) {
        text += base64EncodeText(entry.first.data(), static_cast<int>(entry.first.size()));
        text += ' ';
        text += base64EncodeText(entry.second.data(), static_cast<int>(entry.second.size()));
        text += '\n';
    }
    if (!writeFileAtomically(path, text.data(), static_cast<int>(text.size()), 0600)) {
        logError(__FILE__, __func__, __LINE__, "could not write %s", path.c_str());
        return false;
    }
    return true;
}
