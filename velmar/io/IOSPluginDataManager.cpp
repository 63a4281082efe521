/*
 * Saves app data as two files with the same content, the copy first and then the main one, and
 * reads back the first complete one, main file before copy. In storage mode 3 the data also goes
 * to the user defaults, which are read when neither file yields any bytes. Secure values take a
 * separate path: a query built from the key picks an entry in a key-value file that is loaded anew
 * on each call under a mutex. Listeners added during static initialisation install and remove the
 * object.
 */
#include "velmar/io/IOSPluginDataManager.h"

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/io/KeyValueFile.h"

#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

std::string keychainService = "org.cindervale.velmar";
std::string keychainFilePath;
std::string userDefaultsFilePath;

namespace {

// The platform's keychain serialises its callers; so does ours.
std::mutex& keychainMutex()
{
    // Allocated once and never deleted, so the mutex can still be locked by code that runs during
    // static destruction.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

KeyValueFile keychainFile()
{
    // The path is worked out on each call, so a changed setting or documents directory takes
    // effect at the next access.
    return KeyValueFile(keychainFilePath.empty() ? documentsDirectory + ".keychain" : keychainFilePath);
}

KeyValueFile userDefaultsFile()
{
    return KeyValueFile(userDefaultsFilePath.empty() ? documentsDirectory + ".userdefaults" : userDefaultsFilePath);
}

// An item is known by its service and account.
std::string itemKey(const KeychainQuery& query)
{
    // The newline keeps the two parts apart: service "a" with account "bc" gives a different key
    // from "ab" with "c". The generic field takes no part.
    return query.service + '\n' + query.account;
}

// Fails when the item exists already.
bool keychainAdd(const KeychainQuery& query, const std::string& value)
{
    std::lock_guard<std::mutex> guard(keychainMutex());
    KeyValueFile file = keychainFile();
    // A failed load leaves the map empty. If the damaged file was moved aside, the save below
    // starts a new one; if not, the save is refused.
    file.load();
    // emplace leaves an existing value alone and reports false, which sends setSecure on to
    // keychainUpdate.
    if (!file.values.emplace(itemKey(query), value).second)
        return false;
    return file.save();
}

bool keychainUpdate(const KeychainQuery& query, const std::string& value)
{
    std::lock_guard<std::mutex> guard(keychainMutex());
    KeyValueFile file = keychainFile();
    if (!file.load())
        return false;
    auto it = file.values.find(itemKey(query));
    if (it == file.values.end())
        return false;
    it->second = value;
    return file.save();
}

bool keychainCopy(const KeychainQuery& query, std::string& out)
{
    std::lock_guard<std::mutex> guard(keychainMutex());
    KeyValueFile file = keychainFile();
    file.load();
    auto it = file.values.find(itemKey(query));
    if (it == file.values.end())
        return false;
    out = it->second;
    return true;
}

void keychainDelete(const KeychainQuery& query)
{
    std::lock_guard<std::mutex> guard(keychainMutex());
    KeyValueFile file = keychainFile();
    if (file.load() && file.values.erase(itemKey(query)))
        file.save();
}

bool userDefaultsData(std::string& out)
{
    KeyValueFile file = userDefaultsFile();
    file.load();
    auto it = file.values.find(kUserDefaultsDataKey);
    if (it == file.values.end())
        return false;
    out = it->second;
    return true;
}

// Saving the file is the synchronisation.
void setUserDefaultsData(const unsigned char* bytes, int count)
{
    KeyValueFile file = userDefaultsFile();
    // A save writes the whole map, so the other entries must be loaded first or they would be
    // lost.
    file.load();
    file.values[kUserDefaultsDataKey] = std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
    file.save();
}

bool writeDataFile(const std::string& name, const DataBuffer& buffer)
{
    return writeFileAtomically(documentsDirectory + name, buffer.data, buffer.size, 0600);
}

bool isEmptyFile(const std::string& path)
{
    struct stat status;
    // A failed stat counts as not empty, so read then lists the file as damaged.
    return stat(path.c_str(), &status) == 0 && status.st_size == 0;
}

// Null data would mean that nothing was found, so an empty store is reported through a one-byte
// allocation, which the caller deletes like any other result.
DataBuffer emptyFoundBuffer()
{
    DataBuffer buffer;
    buffer.data = new unsigned char[1];
    buffer.data[0] = 0;
    return buffer;
}

} // namespace

bool IOSPluginDataManager::exists()
{
    if (fileExistsInDocuments(kDataFileName) || fileExistsInDocuments(kDataFileCopyName))
        return true;
    std::string ignored;
    return dataStorageMode == 3 && userDefaultsData(ignored);
}

void IOSPluginDataManager::write(const DataBuffer& buffer)
{
    // The hooks answer false while there is no application.
    if (isEngineStopping() || isApplicationInBackground())
        return;
    if (!buffer.data)
        return;
    if (damagedInPlace) {
        logError(__FILE__, __func__, __LINE__, "not saving over the damaged data files in %s",
                 documentsDirectory.c_str());
        return;
    }
    // This comes before the space check and the file writes, so the user defaults take the new
    // data even when those fail.
    if (dataStorageMode == 3)
        setUserDefaultsData(buffer.data, buffer.size);
    // Each of the two files holds the full buffer, so saving 3000 bytes asks for 6000.
    if (!getDataManagerIO()->hasSpaceFor(2.0f * static_cast<float>(buffer.size)))
        return;
    // A failed atomic write leaves the copy's previous content whole, which
    // may be the only good data left, so it is kept rather than deleted.
    if (!writeDataFile(kDataFileCopyName, buffer) && !writeDataFile(kDataFileCopyName, buffer)) {
        logError(__FILE__, __func__, __LINE__, "could not write %s%s; %s is unchanged", documentsDirectory.c_str(),
                 kDataFileCopyName, kDataFileName);
        return;
    }
    if (!writeDataFile(kDataFileName, buffer)) {
        // The older data.vq would be read before the new copy.
        removeFile(documentsDirectory + kDataFileName);
        logError(__FILE__, __func__, __LINE__, "could not write %s%s; the new data is in %s", documentsDirectory.c_str(),
                 kDataFileName, kDataFileCopyName);
    }
}

// Returns the first complete file at once, without looking at the copy when data.vq is good.
// Otherwise it collects the names of damaged files, moves them aside and falls back in order: the
// first damaged content, then the user defaults in mode 3, then an empty or a not-found buffer.
// The caller owns whatever data comes back.
DataBuffer IOSPluginDataManager::read()
{
    bool anyFile = false;
    DataBuffer damaged;
    std::vector<std::string> damagedNames;
    // Each read judges the files afresh, so a block on writes lasts only until a read finds good
    // data or moves the bad files aside.
    damagedInPlace = false;
    for (const char* name : {kDataFileName, kDataFileCopyName}) {
        if (!fileExistsInDocuments(name))
            continue;
        anyFile = true;
        DataBuffer buffer = readWholeFile(name, LocationDocuments);
        if (!buffer.data) {
            // Empty reads as an empty store; a file with content that can't
            // be read is as good as damaged.
            if (!isEmptyFile(documentsDirectory + name))
                damagedNames.push_back(name);
            continue;
        }
        if (isCompleteDataFile(buffer.data, buffer.size)) {
            for (const std::string& bad : damagedNames)
                logError(__FILE__, __func__, __LINE__, "%s%s is damaged; read %s%s instead", documentsDirectory.c_str(),
                         bad.c_str(), documentsDirectory.c_str(), name);
            delete[] damaged.data;
            return buffer;
        }
        damagedNames.push_back(name);
        if (damaged.data)
            delete[] buffer.data;
        else
            damaged = buffer;
    }
    // No good copy is left, and the next save would replace both: the damaged
    // files go aside first, so that what they hold can still be recovered.
    for (const std::string& name : damagedNames) {
        const std::string path = documentsDirectory + name;
        const std::string aside = moveDamagedFileAside(path);
        // One failed move is enough to block writes, even if the other file was moved.
        damagedInPlace = damagedInPlace || aside.empty();
        if (aside.empty())
            logError(__FILE__, __func__, __LINE__, "%s is damaged and could not be moved aside; it is not saved over",
                     path.c_str());
        else
            logError(__FILE__, __func__, __LINE__, "%s is damaged; moved it to %s", path.c_str(), aside.c_str());
    }
    // The store gets what can still be read of the first.
    if (damaged.data)
        return damaged;
    if (dataStorageMode != 3)
        return anyFile ? emptyFoundBuffer() : DataBuffer();
    std::string stored;
    userDefaultsData(stored);
    DataBuffer buffer;
    // The extra byte holds a closing zero that size leaves out, and "abc" thus takes four bytes
    // but reports size 3.
    buffer.data = new unsigned char[stored.size() + 1];
    std::memcpy(buffer.data, stored.data(), stored.size());
    buffer.data[stored.size()] = 0;
    buffer.size = static_cast<int>(stored.size());
    buffer.capacity = buffer.size;
    return buffer;
}

bool freeSpaceSuffices(uint64_t freeBytes, float byteCount)
{
    // Equality is enough: 2048 free bytes can take 2048 but not 2049.
    return static_cast<double>(freeBytes) / 1024.0 >= static_cast<double>(byteCount) / 1024.0;
}

bool IOSPluginDataManager::hasSpaceFor(float byteCount)
{
    struct statvfs volume;
    // When the volume can't be queried the answer is yes, which leaves it to the write itself to
    // succeed or fail.
    if (statvfs(documentsDirectory.c_str(), &volume) != 0)
        return true;
    // Widening before the multiplication matters: 2,000,000 blocks of 4096 bytes are 8,192,000,000
    // bytes, too many for 32 bits.
    uint64_t freeBytes = static_cast<uint64_t>(volume.f_bavail) * static_cast<uint64_t>(volume.f_frsize);
    if (freeSpaceSuffices(freeBytes, byteCount))
        return true;
    if (showMessageHook)
        showMessageHook("WARNING: There is not enough space to save app data!", -1, 2.0f);
    return false;
}

void IOSPluginDataManager::setSecure(const std::string& key, const std::string& value)
{
    KeychainQuery query = makeKeychainQuery(key);
    // An existing item makes the add fail, and the update then replaces its value.
    if (!keychainAdd(query, value))
        keychainUpdate(query, value);
}

void IOSPluginDataManager::getSecure(const std::string& key, std::string& out)
{
    // A failed lookup leaves the text untouched, so it is cleared to keep the caller's old content
    // from passing as a value.
    if (!keychainCopy(makeKeychainQuery(key), out))
        out.clear();
}

void IOSPluginDataManager::removeSecure(const std::string& key)
{
    keychainDelete(makeKeychainQuery(key));
}

KeychainQuery IOSPluginDataManager::makeKeychainQuery(const std::string& key)
{
    KeychainQuery query;
    query.service = keychainService;
    query.account = key;
    query.generic = key;
    return query;
}

namespace {

void onCreatePlugins(Event*)
{
    setDataManagerIO(new IOSPluginDataManager());
}

void onRemovePlugins(Event*)
{
    resetDataManagerIO();
}

struct PluginRegistration {
    PluginRegistration()
    {
        addGlobalEventListener(6, FunctorWrapper(&onCreatePlugins));
        addGlobalEventListener(3, FunctorWrapper(&onRemovePlugins));
    }
    ~PluginRegistration()
    {
        removeGlobalEventListener(6, FunctorWrapper(&onCreatePlugins));
        removeGlobalEventListener(3, FunctorWrapper(&onRemovePlugins));
    }
};

struct AutoRegistration {
    AutoRegistration() { registerDataManagerPlugin(); }
} autoRegistration;

} // namespace

void registerDataManagerPlugin()
{
    // A local static is built on the first call only, so further calls add no second pair of
    // listeners.
    static PluginRegistration registration;
}
