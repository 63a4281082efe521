/*
 * Keeps the game's data in two files of one folder: the settings as one opaque block, and the
 * secure values as text lines of key, tab and value. The settings go straight between file and
 * caller, and are checked for completeness on reading. The secure values are read once into a map
 * on first use; after that the map is the truth, and each change rewrites the whole file from it.
 * So each secure method calls loadSecure before it touches the map.
 */
#include "velmar/platform/linux/FileDataManagerIO.h"

#include <sstream>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"

namespace {

constexpr char kDataFile[] = "settings.dat";
constexpr char kSecureFile[] = "secure.dat";
// The older storage (mode 3) has no file of its own here.
constexpr int kOlderStorageMode = 3;

// Tabs and line breaks are the file's own separators: a key "a\tb" with the value "c" would come
// back as key "a" with the value "b\tc".
bool plainText(const std::string& text)
{
    return text.find_first_of("\t\n\r") == std::string::npos;
}

}  // namespace

// "/data" becomes "/data/" so that file names can simply be appended. An empty folder stays empty,
// which keeps the files in the working directory instead of at the root.
FileDataManagerIO::FileDataManagerIO(const std::string& directory) : folder(directory)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
}

std::string FileDataManagerIO::dataPath() const
{
    return folder + kDataFile;
}

std::string FileDataManagerIO::securePath() const
{
    return folder + kSecureFile;
}

// Speaks for the settings file only; the secure file may exist without it.
bool FileDataManagerIO::exists()
{
    return fileExistsAtPath(dataPath());
}

void FileDataManagerIO::write(const DataBuffer& buffer)
{
    // A null buffer clears the older storage, which this machine doesn't have.
    if (!buffer.data || dataStorageMode == kOlderStorageMode)
        return;
    if (!writeFileAtomically(dataPath(), buffer.data, buffer.size))
        logError(__FILE__, __func__, __LINE__, "the settings file %s could not be written", dataPath().c_str());
}

// The caller gets the buffer and has to free it with delete[]. An empty one means no file, the
// older storage mode or a damaged file.
DataBuffer FileDataManagerIO::read()
{
    if (dataStorageMode == kOlderStorageMode || !exists())
        return DataBuffer();
    DataBuffer found = readWholeFile(dataPath(), LocationAbsolute);
    if (found.data && !isCompleteDataFile(found.data, found.size)) {
        // Moved away rather than deleted, so its contents can still be looked at and the next
        // write doesn't replace them. An empty result means the move failed and the file is where
        // it was.
        const std::string aside = moveDamagedFileAside(dataPath());
        logError(__FILE__, __func__, __LINE__, "the settings file %s is damaged; it was kept as %s", dataPath().c_str(),
                 aside.empty() ? "it is" : aside.c_str());
        delete[] found.data;
        return DataBuffer();
    }
    return found;
}

void FileDataManagerIO::loadSecure()
{
    if (secureLoaded)
        return;
    // Set before reading, so a missing file counts as loaded and is not looked for on every call.
    secureLoaded = true;
    DataBuffer found = readWholeFile(securePath(), LocationAbsolute);
    if (!found.data)
        return;
    std::istringstream lines(std::string(reinterpret_cast<char*>(found.data), static_cast<size_t>(found.size)));
    delete[] found.data;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            logError(__FILE__, __func__, __LINE__, "a line of %s has no value; it is skipped", securePath().c_str());
            continue;
        }
        // Splits at the first tab, so "token\tabc" gives "token" and "abc". When a key occurs
        // twice, the later line wins.
        secure[line.substr(0, tab)] = line.substr(tab + 1);
    }
}

void FileDataManagerIO::saveSecure()
{
    std::string text;
    for (const auto& [key, value] : secure)
        text += key + "\t" + value + "\n";
    // Mode 0600 lets only the file's owner read and write it.
    if (!writeFileAtomically(securePath(), text.data(), static_cast<int>(text.size()), 0600))
        logError(__FILE__, __func__, __LINE__, "the secure values file %s could not be written", securePath().c_str());
}

void FileDataManagerIO::setSecure(const std::string& key, const std::string& value)
{
    // A refused value changes nothing: whatever was stored under the key before stays.
    if (!plainText(key) || !plainText(value)) {
        logError(__FILE__, __func__, __LINE__, "a secure value can't hold tabs or line breaks; %s is not stored",
                 key.c_str());
        return;
    }
    // Needed before the change, because saveSecure writes the map as it is and would drop stored
    // keys that had not been read yet.
    loadSecure();
    secure[key] = value;
    saveSecure();
}

void FileDataManagerIO::getSecure(const std::string& key, std::string& out)
{
    loadSecure();
    const auto found = secure.find(key);
    // An unknown key and a stored empty value both give an empty string, so the caller can't tell
    // them apart.
    out = found == secure.end() ? std::string() : found->second;
}

void FileDataManagerIO::removeSecure(const std::string& key)
{
    loadSecure();
    // The file is rewritten only when the key was there.
    if (secure.erase(key) != 0)
        saveSecure();
}
