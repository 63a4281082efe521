/*
 * Keeps an ordered map of text pairs in memory and moves it as one Base64 text to and from the
 * installed IDataManagerIO. Changes are made under dataLock and written whole by saveData, which
 * an open batch can put off; getters answer from the map. Global event 1 enables saving and runs
 * loadData, which decodes bytes through applyDataBuffer; event 2 disables saving and drops the
 * entries. The section in dataScope becomes part of the key, and a call may replace it for its own
 * duration. Documents are separate files, and secure values go straight to the IO.
 */
#include "velmar/io/DataManager.h"

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/ThreadLock.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Compression.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/io/IDataManagerIO.h"
#include "velmar/io/IOSPluginDataManager.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

// The key order puts keys with a common prefix next to each other, which the prefix mode of
// removeData relies on; it is also the order of the pairs in the saved record.
std::map<std::string, std::string> dataEntries;
std::string dataScope;
std::string savedDataScope;
// Batches nest, so this counts the open ones; setDataString and removeData save only while it is
// 0.
int batchDepth = 0;
// Has to be re-entrant: setDataString holds it while saveData and then getDataManagerIO lock it
// again on the same thread.
ThreadLock dataLock;
bool dataCompressionEnabled = true;
int dataStorageMode = 0;

namespace {

// A record inflating beyond this is refused rather than allocated.
constexpr int kMaxDataRecordBytes = 64 * 1024 * 1024;

// Set by global event 1 (the application object exists), cleared by event 2
// (its destruction begins and the entries are dropped): only in between may a
// save replace the file, so the emptied map is never written over it.
std::atomic<bool> applicationAlive{false};

IDataManagerIO* installedIO = nullptr; // null: the default instance

class DataLockGuard {
public:
    DataLockGuard() { dataLock.lock(); }
    ~DataLockGuard() { dataLock.unlock(); }
    DataLockGuard(const DataLockGuard&) = delete;
    DataLockGuard& operator=(const DataLockGuard&) = delete;
};

// Keys and values end at a zero byte in the file; cutting them here keeps
// a stray zero from shifting every later pair.
std::string cutAtZero(const std::string& text)
{
    size_t zero = text.find('\0');
    return zero == std::string::npos ? text : text.substr(0, zero);
}

// Makes a named section current for one call; call under dataLock.
class SectionSwitch {
public:
    // The previous section is kept in one global, not in the object, so a second switch made while
    // one is active would overwrite it. Keep at most one alive at a time.
    explicit SectionSwitch(const std::string& section) : switched(!section.empty())
    {
        if (switched) {
            savedDataScope = dataScope;
            dataScope = section;
        }
    }
    ~SectionSwitch()
    {
        // Restores an empty section as well, so a named section never stays current.
        if (switched) {
            dataScope = savedDataScope;
            savedDataScope.clear();
        }
    }
    SectionSwitch(const SectionSwitch&) = delete;
    SectionSwitch& operator=(const SectionSwitch&) = delete;

private:
    bool switched;
};

bool startsWith(const std::string& text, const std::string& head)
{
    // compare clips the range to the text's length, so a text shorter than head just differs, and
    // an empty head matches every text.
    return text.compare(0, head.size(), head) == 0;
}

// Decodes a data file's bytes into pairs. False when the Base64 text or the
// zlib stream is damaged; *complete tells whether the record ended on a whole
// entry (a truncated record still gives the pairs before the cut).
bool decodeDataFile(const unsigned char* bytes, int count, std::map<std::string, std::string>& out,
                    bool* complete)
{
    out.clear();
    int decodedCount = 0;
    std::unique_ptr<unsigned char[]> decoded(
        base64Decode(reinterpret_cast<const char*>(bytes), count, decodedCount));
    if (!decoded)
        return false;
    if (dataCompressionEnabled) {
        int inflatedCount = 0;
        std::unique_ptr<unsigned char[]> inflated(
            inflateBuffer(decoded.get(), decodedCount, inflatedCount, kMaxDataRecordBytes));
        if (!inflated)
            return false;
        // The move frees the compressed bytes, which are no longer needed once inflated, and lets
        // the loop below parse either form through the same pointer.
        decoded = std::move(inflated);
        decodedCount = inflatedCount;
    }
    const char* record = reinterpret_cast<const char*>(decoded.get());
    const size_t size = static_cast<size_t>(decodedCount);
    bool whole = true;
    size_t pos = 0;
    // Each turn takes one key and one value, both ended by a zero. For the five bytes a,0,1,0,b
    // the first turn stores a=1 and moves pos to 4; the second finds no zero after b, so whole
    // becomes false and the map keeps one pair. An empty record is whole and gives an empty map.
    while (pos < size) {
        const void* keyEnd = std::memchr(record + pos, 0, size - pos);
        if (!keyEnd) {
            whole = false;
            break;
        }
        std::string key(record + pos, static_cast<const char*>(keyEnd));
        pos = static_cast<size_t>(static_cast<const char*>(keyEnd) - record) + 1;
        if (pos >= size) {
            whole = false; // a key without a value
            break;
        }
        const void* valueEnd = std::memchr(record + pos, 0, size - pos);
        size_t end = valueEnd ? static_cast<size_t>(static_cast<const char*>(valueEnd) - record) : size;
        // A repeated key keeps its last value. A value that lacks its closing zero is stored with
        // the bytes it has, but the record is then reported as incomplete.
        out[key] = std::string(record + pos, end - pos);
        if (!valueEnd) {
            whole = false;
            break;
        }
        pos = end + 1;
    }
    if (complete)
        *complete = whole;
    return true;
}

// Called for its side effect: the first call of the getter creates the default instance.
void onInstallDefaults(Event*)
{
    getDefaultDataManagerIO();
}

// Hands the normal mode to loadData and leaves 3 in dataStorageMode as the fall-back. Starting
// from 0, loadData reads in mode 0 first, then in mode 3 if nothing was found, and ends in mode 0
// either way.
void onApplicationCreated(Event*)
{
    applicationAlive = true;
    int previous;
    {
        DataLockGuard guard;
        previous = dataStorageMode;
        dataStorageMode = 3;
    }
    loadData(previous);
}

void onShutDown(Event*)
{
    // Cleared before the map is emptied; in the other order a save starting in between would write
    // an empty record.
    applicationAlive = false;
    DataLockGuard guard;
    dataEntries.clear();
}

struct DataStoreRegistration {
    DataStoreRegistration()
    {
        addGlobalEventListener(7, FunctorWrapper(&onInstallDefaults));
        addGlobalEventListener(1, FunctorWrapper(&onApplicationCreated));
        addGlobalEventListener(2, FunctorWrapper(&onShutDown));
        // The plug-in's own static initialiser would be dropped by the linker
        // from the static library when nothing refers to its file.
        registerDataManagerPlugin();
    }
};

// Its constructor runs during static initialisation, so the listeners are in place before the
// application object can announce itself. The globals at the top of the file are defined earlier
// and therefore already constructed.
DataStoreRegistration registration;

} // namespace

void setDataScope(const std::string& section)
{
    DataLockGuard guard;
    dataScope = section;
    savedDataScope.clear();
}

std::string getDataScope()
{
    DataLockGuard guard;
    return dataScope;
}

// Reads dataScope without locking, so the functions here call it with dataLock held. In section
// "Velmar.Device" the name "a::b" becomes "Velmar.Device::ab".
std::string makeDataKey(const std::string& name)
{
    std::string clean = replaceAll("::", "", cutAtZero(name));
    return dataScope.empty() ? clean : dataScope + "::" + clean;
}

std::vector<std::string> getDataKeys(const std::string& section, const std::string& prefix)
{
    std::vector<std::string> names;
    // The "::" belongs to the match: section "Velmar.Player" must not pick up keys of
    // "Velmar.Player.allNames", which share its beginning.
    const std::string head = section + "::";
    DataLockGuard guard;
    for (const auto& entry : dataEntries) {
        const std::string& key = entry.first;
        std::string name;
        if (startsWith(key, head))
            name = key.substr(head.size());
        else if (section.empty() && key.find("::") == std::string::npos)
            name = key;
        else
            continue;
        if (startsWith(name, prefix))
            names.push_back(name);
    }
    return names;
}

void removeDataKeys(const std::string& section)
{
    const std::string head = section + "::";
    DataLockGuard guard;
    for (auto it = dataEntries.begin(); it != dataEntries.end();) {
        // Uses the same test as getDataKeys, so it removes what that function would list for the
        // section without a prefix. erase returns the following iterator, which keeps the loop
        // valid after a removal.
        bool remove = startsWith(it->first, head) || (section.empty() && it->first.find("::") == std::string::npos);
        it = remove ? dataEntries.erase(it) : std::next(it);
    }
    saveData();
}

void clearAllData()
{
    DataLockGuard guard;
    dataEntries.clear();
    saveData();
}

void setDataString(const std::string& name, const std::string& value, const std::string& section)
{
    if (name.empty())
        return;
    // The section switch is made under the lock too, so that two threads
    // naming sections can't write into each other's.
    DataLockGuard guard;
    {
        SectionSwitch sectionSwitch(section);
        // Tested after the switch, so a write that names a section of its own still goes through
        // while no player is selected. An ignored write doesn't save either.
        if (dataScope == EmptyPlayerSection)
            return;
        dataEntries[makeDataKey(name)] = cutAtZero(value);
    }
    // The inner block has ended, so the caller's section is current again before the save starts.
    if (batchDepth == 0)
        saveData();
}

void setDataBool(const std::string& name, bool value, const std::string& section)
{
    setDataString(name, value ? "1" : "0", section);
}

void setDataInt(const std::string& name, int value, const std::string& section)
{
    setDataString(name, intToString(value), section);
}

void setDataFloat(const std::string& name, double value, const std::string& section)
{
    setDataString(name, doubleToString(value), section);
}

std::string getDataString(const std::string& name, const std::string& section)
{
    DataLockGuard guard;
    SectionSwitch sectionSwitch(section);
    auto it = dataEntries.find(makeDataKey(name));
    return it == dataEntries.end() ? std::string() : it->second;
}

bool getDataBool(const std::string& name, const std::string& section)
{
    std::string text = toLowerCase(getDataString(name, section));
    // Any other text is true, including "no" and "0.0".
    return !(text.empty() || text == "0" || text == "false");
}

int getDataInt(const std::string& name, const std::string& section)
{
    std::string text = getDataString(name, section);
    // Absent and empty entries both arrive as empty text and give 0 without reaching toInt.
    return text.empty() ? 0 : toInt(text);
}

double getDataFloat(const std::string& name, const std::string& section)
{
    std::string text = getDataString(name, section);
    return text.empty() ? 0.0 : toDouble(text);
}

// As in the three getters after it, out is overwritten even when the key is absent, so a default
// placed there beforehand is lost.
std::string getDataStringInto(const std::string& name, std::string& out, const std::string& section)
{
    out = getDataString(name, section);
    return out;
}

bool getDataBoolInto(const std::string& name, bool& out, const std::string& section)
{
    out = getDataBool(name, section);
    return out;
}

int getDataIntInto(const std::string& name, int& out, const std::string& section)
{
    out = getDataInt(name, section);
    return out;
}

double getDataFloatInto(const std::string& name, double& out, const std::string& section)
{
    out = getDataFloat(name, section);
    return out;
}

bool hasData(const std::string& name, const std::string& section)
{
    DataLockGuard guard;
    SectionSwitch sectionSwitch(section);
    return dataEntries.count(makeDataKey(name)) != 0;
}

void removeData(const std::string& name, bool prefixMode)
{
    DataLockGuard guard;
    const std::string key = makeDataKey(name);
    if (prefixMode) {
        // Starts at the first key not less than the prefix and stops at the first that doesn't
        // match, which is enough in an ordered map: "lvl" takes "lvl1" and "lvl10" together. An
        // empty name takes the whole current section or, with no section current, every entry in
        // the store.
        auto it = dataEntries.lower_bound(key);
        while (it != dataEntries.end() && startsWith(it->first, key))
            it = dataEntries.erase(it);
    } else {
        dataEntries.erase(key);
    }
    if (batchDepth == 0)
        saveData();
}

void beginDataBatch()
{
    DataLockGuard guard;
    ++batchDepth;
}

// The changes made in the batch are not undone; they stay in the map and go out with the next
// save.
void cancelDataBatch()
{
    DataLockGuard guard;
    if (batchDepth > 0)
        --batchDepth;
}

void endDataBatch()
{
    DataLockGuard guard;
    if (batchDepth > 0)
        --batchDepth;
    // An end without a matching begin leaves the depth at 0 and still saves.
    if (batchDepth == 0)
        saveData();
}

void saveData()
{
    if (!applicationAlive || isEngineStopping())
        return;
    DataLockGuard guard;
    size_t total = 0;
    // Each pair takes its two texts plus two zeros: a=1 and bc="" need 4 + 4 = 8 bytes. Sizing and
    // copying both use strlen, so they agree even if a string holds a zero byte; changing only one
    // of them could overrun the record.
    for (const auto& entry : dataEntries)
        total += std::strlen(entry.first.c_str()) + std::strlen(entry.second.c_str()) + 2;
    // The codecs count in int and Base64 grows its input by a third, so half of INT_MAX leaves
    // room for the encoded length.
    if (total > static_cast<size_t>(INT_MAX / 2)) {
        logError(__FILE__, __func__, __LINE__, "data record of %zu bytes is too large to save", total);
        return;
    }
    std::unique_ptr<unsigned char[]> record(new unsigned char[total > 0 ? total : 1]);
    size_t pos = 0;
    for (const auto& entry : dataEntries) {
        for (const std::string* text : {&entry.first, &entry.second}) {
            size_t length = std::strlen(text->c_str());
            std::memcpy(record.get() + pos, text->data(), length);
            pos += length;
            record[pos++] = 0;
        }
    }
    const unsigned char* payload = record.get();
    int payloadCount = static_cast<int>(total);
    std::unique_ptr<unsigned char[]> deflated;
    if (dataCompressionEnabled) {
        int deflatedCount = 0;
        deflated.reset(deflateBuffer(record.get(), payloadCount, deflatedCount));
        payloadCount = deflatedCount;
        // On this and the other early returns nothing has been handed to the IO, so the stored
        // file stays as it was.
        if (!deflated) {
            logError(__FILE__, __func__, __LINE__, "could not compress the data record");
            return;
        }
        payload = deflated.get();
    }
    int textCount = 0;
    std::unique_ptr<char[]> text(base64Encode(payload, payloadCount, textCount));
    if (!text) {
        logError(__FILE__, __func__, __LINE__, "could not encode the data record");
        return;
    }
    // The buffer only borrows the text, which is freed when this function returns, so the IO must
    // neither keep nor delete it.
    DataBuffer buffer;
    buffer.data = reinterpret_cast<unsigned char*>(text.get());
    buffer.size = textCount;
    buffer.capacity = textCount;
    getDataManagerIO()->write(buffer);
}

void notifyDataChanged() {}

// Reads in the given mode and, if that finds nothing, in the mode that was current on entry. The
// lock is held throughout, so other threads using the store can't meet the temporary mode. If
// neither read finds data, the entries stay as they are.
void loadData(int mode)
{
    DataLockGuard guard;
    IDataManagerIO* io = getDataManagerIO();
    const int fallback = dataStorageMode;
    dataStorageMode = mode;
    DataBuffer found = io->read();
    // Data found here ends the search even if it can't be decoded: the older copy is not loaded in
    // its place, and applyDataBuffer logs the error.
    if (found.data) {
        applyDataBuffer(found.data, found.size, false);
        delete[] found.data;
        return;
    }
    // Nothing in the current storage: data kept only in the older place is
    // loaded and written back in the current form.
    dataStorageMode = fallback;
    DataBuffer old = io->read();
    // A null result is fine here: applyDataBuffer returns false for it and delete[] ignores it.
    applyDataBuffer(old.data, old.size, true);
    delete[] old.data;
    io->write(DataBuffer());
    dataStorageMode = mode;
}

// Decodes into a local map first and replaces dataEntries as a whole, so entries missing from the
// bytes disappear instead of being merged. A record cut short is still accepted, with a log entry.
// The bytes remain the caller's.
bool applyDataBuffer(const unsigned char* bytes, int count, bool writeFirst)
{
    if (!bytes || count <= 0)
        return false;
    std::map<std::string, std::string> decoded;
    bool complete = true;
    // Decoded before anything is written, so damaged bytes never replace a good file.
    if (!decodeDataFile(bytes, count, decoded, &complete)) {
        logError(__FILE__, __func__, __LINE__, "data file of %d bytes can't be decoded (%s); nothing was loaded from it",
                 count, dataCompressionEnabled ? "Base64 of a zlib stream expected" : "Base64 expected");
        return false;
    }
    if (!complete)
        logError(__FILE__, __func__, __LINE__, "data file ends inside an entry; loaded the %zu entries before it",
                 decoded.size());
    DataLockGuard guard;
    if (writeFirst) {
        DataBuffer buffer;
        // The cast is needed only because DataBuffer's pointer isn't const. The original encoded
        // bytes are passed on, not a fresh encoding of the map.
        buffer.data = const_cast<unsigned char*>(bytes);
        buffer.size = count;
        buffer.capacity = count;
        getDataManagerIO()->write(buffer);
    }
    dataEntries = std::move(decoded);
    return true;
}

bool isCompleteDataFile(const unsigned char* bytes, int count)
{
    if (!bytes || count < 0)
        return false;
    // No bytes at all count as a complete file, although applyDataBuffer loads nothing from them
    // and returns false.
    if (count == 0)
        return true;
    std::map<std::string, std::string> decoded;
    bool complete = false;
    return decodeDataFile(bytes, count, decoded, &complete) && complete;
}

DataBuffer readDataFile()
{
    DataLockGuard guard;
    return getDataManagerIO()->read();
}

bool dataFileExists()
{
    DataLockGuard guard;
    return getDataManagerIO()->exists();
}

// Takes ownership of io. The previous instance is deleted under the lock, so a call that holds
// dataLock while using it finishes first.
void setDataManagerIO(IDataManagerIO* io)
{
    DataLockGuard guard;
    // The default instance is stored as null, so the delete below can never reach it. Installing
    // the current instance again returns early, which keeps it from being deleted while still
    // installed.
    IDataManagerIO* next = io == getDefaultDataManagerIO() ? nullptr : io;
    if (next == installedIO)
        return;
    delete installedIO;
    installedIO = next;
}

void resetDataManagerIO()
{
    setDataManagerIO(nullptr);
}

IDataManagerIO* getDefaultDataManagerIO()
{
    // Never destroyed: static destructors may still reach the store.
    static IDataManagerIO* instance = new IDataManagerIO();
    return instance;
}

// The lock ends with this function and doesn't protect the returned pointer. Hold dataLock from
// before this call until the IO has been used, as saveData and loadData do; otherwise a
// replacement may delete the instance.
IDataManagerIO* getDataManagerIO()
{
    DataLockGuard guard;
    return installedIO ? installedIO : getDefaultDataManagerIO();
}

namespace {

// Either hook may be null, and then that change to the mirrored set is skipped.
void updateSyncedSet(const std::string& name, bool synced)
{
    if (synced && cloudAddSyncedFileHook)
        cloudAddSyncedFileHook(name);
    else if (!synced && cloudRemoveSyncedFileHook)
        cloudRemoveSyncedFileHook(name);
}

} // namespace

bool writeDocument(const std::string& name, const void* bytes, int count, bool synced)
{
    std::string path;
    // The name has to give a path before anything is touched. A count of 0 passes, a negative one
    // is refused.
    if (!documentPath(name, path) || count < 0)
        return false;
    {
        // The lock covers only the space query on the IO; the file itself is written without
        // holding up the store.
        DataLockGuard guard;
        if (!getDataManagerIO()->hasSpaceFor(static_cast<float>(count)))
            return false;
    }
    // Through a temporary file: a failed write leaves the previous document
    // whole and removes only the partial copy.
    if (!writeFileAtomically(path, bytes, count, 0600))
        return false;
    // Reached only after a successful write, so a failed one leaves the mirrored set unchanged.
    updateSyncedSet(name, synced);
    return true;
}

unsigned char* readDocument(const std::string& name, int& outSize)
{
    DataBuffer buffer = readWholeFile(name, LocationDocuments);
    outSize = buffer.data ? buffer.size : 0;
    return buffer.data;
}

std::string readDocumentText(const std::string& name, bool synced)
{
    // A missing document returns here, before the mirrored set is touched.
    if (!fileExistsInDocuments(name))
        return std::string();
    DataBuffer buffer = readWholeFile(name, LocationDocuments);
    std::string text;
    if (buffer.data)
        text.assign(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.size));
    delete[] buffer.data;
    updateSyncedSet(name, synced);
    return text;
}

bool deleteDocument(const std::string& name, bool alsoCloud)
{
    std::string path;
    if (!documentPath(name, path))
        return false;
    // The cloud copy is asked to go even when there is no local file. The result speaks only of
    // the local file: false if it was absent or couldn't be removed.
    if (alsoCloud && cloudRemoveFileHook)
        cloudRemoveFileHook(name, true);
    return fileExistsAtPath(path) && removeFile(path);
}

bool documentExists(const std::string& path)
{
    // For a full path the part after the directory must still pass the name check, so beginning
    // with the right directory isn't enough.
    if (startsWith(path, documentsDirectory)) {
        std::string rest = path.substr(documentsDirectory.size());
        return isSafeDocumentName(rest) && fileExistsAtPath(path);
    }
    return fileExistsInDocuments(path);
}

// Under dataLock so that the IO can't be replaced and deleted during the call.
void setSecureInt(const std::string& key, int value)
{
    DataLockGuard guard;
    getDataManagerIO()->setSecure(key, intToString(value));
}

int getSecureInt(const std::string& key)
{
    return toInt(getSecureString(key));
}

std::string getSecureString(const std::string& key)
{
    // Starts empty, so a key for which getSecure stores nothing reads as empty text.
    std::string value;
    DataLockGuard guard;
    getDataManagerIO()->getSecure(key, value);
    return value;
}
