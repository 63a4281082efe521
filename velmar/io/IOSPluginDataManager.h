#pragma once

#include <cstdint>
#include <string>

#include "velmar/io/IDataManagerIO.h"

// The data file in the documents directory and its copy, written first, so
// that an interrupted save never loses the last good data.
inline constexpr char kDataFileName[] = "data.vq";
inline constexpr char kDataFileCopyName[] = "~data.vq";
// The older storage place, read only as the start-up fall-back.
inline constexpr char kUserDefaultsDataKey[] = "data";

// Settings of the secure store and the user defaults. The keychain's items
// carry the service name; the two file paths, when empty, are hidden files in
// the documents directory (".keychain" and ".userdefaults").
extern std::string keychainService;
extern std::string keychainFilePath;
extern std::string userDefaultsFilePath;

// Which item of the secure store a key stands for.
struct KeychainQuery {
    std::string service;
    std::string account;
    std::string generic;
};

// The device side of the data store: the data file pair, the free-space
// check, the user-defaults fall-back and the secure values. When neither data
// file can be decoded, reading moves them aside (see moveDamagedFileAside)
// before the store can save over them. Takes no lock of
// its own; the store calls it under its lock.
class IOSPluginDataManager : public IDataManagerIO {
public:
    bool exists() override;
    void write(const DataBuffer& buffer) override;
    DataBuffer read() override;
    bool hasSpaceFor(float byteCount) override;
    void setSecure(const std::string& key, const std::string& value) override;
    void getSecure(const std::string& key, std::string& out) override;
    void removeSecure(const std::string& key) override;
    virtual KeychainQuery makeKeychainQuery(const std::string& key);

private:
    // Set by a read that found no good data file and could not move a
    // damaged one aside: writes then leave the files alone.
    bool damagedInPlace = false;
};

// Whether a volume with that many free bytes can take byteCount more.
bool freeSpaceSuffices(uint64_t freeBytes, float byteCount);

// Once per program: the plug-in is created and installed at global event 6
// and removed at event 3; the listeners go again at program exit.
void registerDataManagerPlugin();
