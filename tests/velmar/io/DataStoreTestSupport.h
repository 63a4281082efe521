#pragma once

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/io/IDataManagerIO.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// What a FakeDataIO saw; outlives the fake, which the store deletes.
struct FakeDataLog {
    std::vector<std::string> writes; // every write with data, in order
    int emptyWrites = 0;             // writes with null data
    std::vector<int> readModes;      // dataStorageMode at each read
    std::vector<float> spaceRequests;
    std::map<std::string, std::string> secure;
    bool deleted = false;
};

// The store's IO in memory: `current` is the data file, `older` the
// fall-back storage read in mode 3.
class FakeDataIO : public IDataManagerIO {
public:
    explicit FakeDataIO(FakeDataLog& log) : log(log) {}
    ~FakeDataIO() override { log.deleted = true; }

    bool exists() override { return current.has_value(); }
    void write(const DataBuffer& buffer) override
    {
        if (!buffer.data) {
            ++log.emptyWrites;
            return;
        }
        log.writes.emplace_back(reinterpret_cast<const char*>(buffer.data), static_cast<size_t>(buffer.size));
        current = log.writes.back();
    }
    DataBuffer read() override
    {
        log.readModes.push_back(dataStorageMode);
        const std::optional<std::string>& source = dataStorageMode == 3 ? older : current;
        DataBuffer buffer;
        if (!source)
            return buffer;
        buffer.data = new unsigned char[source->size() + 1];
        std::memcpy(buffer.data, source->data(), source->size());
        buffer.size = buffer.capacity = static_cast<int>(source->size());
        return buffer;
    }
    bool hasSpaceFor(float byteCount) override
    {
        log.spaceRequests.push_back(byteCount);
        return spaceAvailable;
    }
    void setSecure(const std::string& key, const std::string& value) override { log.secure[key] = value; }
    void getSecure(const std::string& key, std::string& out) override
    {
        auto it = log.secure.find(key);
        out = it == log.secure.end() ? std::string() : it->second;
    }
    void removeSecure(const std::string& key) override { log.secure.erase(key); }

    std::optional<std::string> current;
    std::optional<std::string> older;
    bool spaceAvailable = true;

private:
    FakeDataLog& log;
};

// Puts the store back to its state at program start.
inline void resetDataStore()
{
    dispatchGlobalEvent(2); // no application: saves are off, entries dropped
    resetDataManagerIO();
    dataEntries.clear();
    dataScope.clear();
    savedDataScope.clear();
    batchDepth = 0;
    dataCompressionEnabled = true;
    dataStorageMode = 0;
    engineStoppingHook = nullptr;
    applicationInBackgroundHook = nullptr;
    showMessageHook = nullptr;
    cloudAddSyncedFileHook = nullptr;
    cloudRemoveSyncedFileHook = nullptr;
    cloudRemoveFileHook = nullptr;
}

// A fresh temporary directory, removed again by the destructor.
class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        char pattern[] = "/tmp/cv_store_XXXXXX";
        if (mkdtemp(pattern))
            path = std::string(pattern) + "/";
    }
    ~TemporaryDirectory()
    {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    std::string read(const std::string& name) const
    {
        std::ifstream in(path + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path + name, std::ios::binary);
        out << bytes;
    }

    std::string path; // with a trailing "/"
};

// The record of the data file for these entries, from the format's rule:
// key, zero, value, zero for each entry in byte-wise key order.
inline std::string dataRecord(const std::map<std::string, std::string>& entries)
{
    std::string record;
    for (const auto& entry : entries) {
        record += entry.first;
        record += '\0';
        record += entry.second;
        record += '\0';
    }
    return record;
}
