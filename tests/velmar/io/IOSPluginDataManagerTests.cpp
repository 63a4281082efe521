/*
 * Tests the data store's file back end, from single calls on an IOSPluginDataManager to whole runs
 * of a separate probe program. Saved data is Base64 text kept twice, in data.vq and its copy
 * ~data.vq; the copy is written first, and reading prefers data.vq and falls back to the copy. The
 * cases cover missing, empty, cut and damaged files, failed or interrupted writes, the older user
 * defaults store and the keychain file. Shared globals hold the paths, the storage mode and the
 * hooks, so the fixture resets them around each test.
 */
#include "DataStoreTestSupport.h"

#include "velmar/io/Compression.h"
#include "velmar/io/IOSPluginDataManager.h"
#include "velmar/io/KeyValueFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// What showMessageHook was called with. It and the two containers below are at namespace level so
// that hooks without a capture can reach them.
struct ShownMessage {
    std::string text;
    int option;
    float seconds;
};
std::vector<ShownMessage> messages;
std::map<std::string, int> hookCalls; // file name -> calls
std::set<std::string> failingFiles;

// Installed as atomicWriteHook to make chosen files fail. It counts before it decides, so refused
// attempts are included in hookCalls. For a path without a slash, npos + 1 wraps to 0 and the
// whole string is the name.
bool countingHook(const std::string& path)
{
    std::string name = path.substr(path.rfind('/') + 1);
    ++hookCalls[name];
    return failingFiles.count(name) == 0;
}

// The plugin member is called directly by many tests. Those that need the whole store install a
// second instance with setDataManagerIO and send the start-up event.
class DeviceDataFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test if no temporary directory was made; with an empty path the files would
        // land in the working directory.
        ASSERT_FALSE(dir.path.empty());
        resetDataStore();
        savedDocuments = documentsDirectory;
        documentsDirectory = dir.path;
        // With compression off the files hold plain Base64 of the record, which the tests can
        // compare byte for byte.
        dataCompressionEnabled = false;
        // With these paths empty, the keychain and the user defaults are looked for as .keychain
        // and .userdefaults in the documents directory.
        keychainFilePath.clear();
        userDefaultsFilePath.clear();
        messages.clear();
        hookCalls.clear();
        failingFiles.clear();
        showMessageHook = [](const std::string& text, int option, float seconds) {
            messages.push_back({text, option, seconds});
        };
    }

    void TearDown() override
    {
        resetDataStore();
        // A hook left installed would go on failing writes in later tests. The service name is put
        // back for the same reason, as one test changes it.
        atomicWriteHook = nullptr;
        documentsDirectory = savedDocuments;
        keychainService = "org.cindervale.velmar";
    }

    // The buffer borrows the string's memory and owns nothing, so it must not be freed or outlive
    // its argument. A literal passed inside plugin.write(bufferOf(...)) lasts until that call has
    // returned.
    static DataBuffer bufferOf(const std::string& bytes)
    {
        DataBuffer buffer;
        buffer.data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
        buffer.size = buffer.capacity = static_cast<int>(bytes.size());
        return buffer;
    }

    // What read() returned, and whether its data was null.
    std::pair<std::string, bool> readBack()
    {
        // Null data means that nothing was ever saved, while a buffer that is not null with size 0
        // means that a store exists but is empty. The pair keeps the two apart; the buffer belongs
        // to the caller and is freed here.
        DataBuffer buffer = plugin.read();
        std::pair<std::string, bool> result(
            buffer.data ? std::string(reinterpret_cast<char*>(buffer.data), buffer.size) : std::string(),
            buffer.data == nullptr);
        delete[] buffer.data;
        return result;
    }

    // Reads the directory itself so that names starting with a dot, such as .keychain or a
    // leftover temporary file, are seen too.
    std::set<std::string> filesInDirectory() const
    {
        std::set<std::string> names;
        DIR* handle = opendir(dir.path.c_str());
        while (dirent* entry = handle ? readdir(handle) : nullptr)
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        if (handle)
            closedir(handle);
        return names;
    }

    // The names, with the time stamp of each moved-aside file as "*".
    std::set<std::string> namesWithoutStamps() const
    {
        static const std::regex stamp(R"(\.damaged-[0-9]{8}T[0-9]{6}Z(-[0-9]+)?$)");
        // Several moved files of the same origin collapse into one entry here. To count them, use
        // filesInDirectory().
        std::set<std::string> names;
        for (const std::string& name : filesInDirectory())
            names.insert(std::regex_replace(name, stamp, ".damaged-*"));
        return names;
    }

    // Gives 0 if the file is missing, which matches none of the expected modes.
    unsigned modeOf(const std::string& name) const
    {
        struct stat status;
        return stat((dir.path + name).c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
    }

    // Builds the expected file content: the zero-terminated pairs in key order, then Base64 over
    // the whole.
    static std::string fileOf(const std::map<std::string, std::string>& entries)
    {
        std::string record = dataRecord(entries);
        return base64EncodeText(record.data(), static_cast<int>(record.size()));
    }

    TemporaryDirectory dir;
    std::string savedDocuments;
    IOSPluginDataManager plugin;
};

} // namespace

TEST_F(DeviceDataFileTest, AWriteLeavesTheSameBytesInBothFiles)
{
    plugin.write(DataBuffer()); // null data is the start-up marker: ignored
    EXPECT_TRUE(filesInDirectory().empty());

    plugin.write(bufferOf("QUJD"));
    EXPECT_EQ(dir.read("data.vq"), "QUJD");
    EXPECT_EQ(dir.read("~data.vq"), "QUJD");
    EXPECT_EQ(modeOf("data.vq"), 0600u);
    EXPECT_EQ(modeOf("~data.vq"), 0600u);
    // An exact set, so a temporary file left by the atomic writes would fail the test.
    EXPECT_EQ(filesInDirectory(), (std::set<std::string>{"data.vq", "~data.vq"}));
}

TEST_F(DeviceDataFileTest, TheFileOnDiskIsBase64OfZeroTerminatedPairs)
{
    setDataManagerIO(new IOSPluginDataManager());
    dispatchGlobalEvent(1);
    beginDataBatch();
    setDataString("data", "x", "Velmar.Player.Ann");
    setDataString("lastPlayer", "Ann", DeviceSection);
    endDataBatch();
    // Velmar.Device::lastPlayer 0 Ann 0 Velmar.Player.Ann::data 0 x 0, Base64 worked out apart from the code.
    const std::string expected = "VmVsbWFyLkRldmljZTo6bGFzdFBsYXllcgBBbm4AVmVsbWFyLlBsYXllci5Bbm46OmRhdGEAeAA=";
    // The entries are in key order, not in the order they were set: "Velmar.Device" sorts before
    // "Velmar.Player.Ann". The record has 26 + 4 + 24 + 2 = 56 bytes, which makes 76 Base64
    // characters with one "=" at the end.
    EXPECT_EQ(dir.read("data.vq"), expected);
    EXPECT_EQ(dir.read("~data.vq"), expected);
}

TEST_F(DeviceDataFileTest, ReadingPrefersTheDataFileThenItsCopy)
{
    const std::string a = fileOf({{"a", "1"}});
    const std::string b = fileOf({{"b", "2"}});
    // Eight characters are a whole number of Base64 groups, so the text decodes without an error
    // and just the unfinished pair gives the damage away. The first four characters, used further
    // down, decode to a 0 1 and end inside a value.
    const std::string cut = fileOf({{"a", "1"}, {"bb", "22"}}).substr(0, 8); // a 0 1 0 b b: ends inside a key
    const std::string junk = "%%%% not Base64";
    std::optional<std::string> none;
    // Without a good file the damaged ones are moved aside, whole, before the
    // next save could replace them; beside a good one they are left to it.
    struct Case {
        // An optional without a value means that the file does not exist, which differs from an
        // empty one: an empty file gives empty data and stays in place, while with no file at all
        // the data is null. If both are damaged, data.vq is the one returned.
        std::string label;
        std::optional<std::string> data, copy;
        std::string read;
        bool null;
        std::set<std::string> after;
    } cases[] = {
        {"both", a, b, a, false, {"data.vq", "~data.vq"}},
        {"copy only (cut after the copy was written)", none, b, b, false, {"~data.vq"}},
        {"empty data file", std::string(), b, b, false, {"data.vq", "~data.vq"}},
        {"empty data file alone", std::string(), none, "", false, {"data.vq"}},
        {"empty copy alone", none, std::string(), "", false, {"~data.vq"}},
        {"neither", none, none, "", true, {}},
        {"damaged data file", junk, b, b, false, {"data.vq", "~data.vq"}},
        {"truncated data file", cut, b, b, false, {"data.vq", "~data.vq"}},
        {"damaged copy", a, junk, a, false, {"data.vq", "~data.vq"}},
        {"damaged data file alone", junk, none, junk, false, {"data.vq.damaged-*"}},
        {"truncated copy alone", none, cut, cut, false, {"~data.vq.damaged-*"}},
        {"both damaged: the first is read", junk, cut, junk, false, {"data.vq.damaged-*", "~data.vq.damaged-*"}},
        {"both truncated", cut, cut.substr(0, 4), cut, false, {"data.vq.damaged-*", "~data.vq.damaged-*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the last case by listing the directory, because moved files have time stamps in
        // their names that can't be known in advance.
        for (const std::string& name : filesInDirectory())
            std::remove((dir.path + name).c_str());
        if (c.data)
            dir.write("data.vq", *c.data);
        if (c.copy)
            dir.write("~data.vq", *c.copy);
        // Asked before the read, since reading may move the files away. A damaged or empty file
        // still counts as existing.
        EXPECT_EQ(plugin.exists(), c.data || c.copy);
        EXPECT_EQ(readBack(), std::make_pair(c.read, c.null));
        EXPECT_EQ(namesWithoutStamps(), c.after);
        for (const std::string& name : filesInDirectory()) {
            // A moved file keeps its old name as a prefix, so the first character still tells
            // which content it must hold.
            const bool copy = name[0] == '~';
            EXPECT_EQ(dir.read(name), copy ? *c.copy : *c.data) << name;
        }
        // Once the damaged files have been moved, there is no store any more and exists() says so.
        EXPECT_EQ(plugin.exists(), c.after.count("data.vq") + c.after.count("~data.vq") > 0);
    }
}

TEST_F(DeviceDataFileTest, ADamagedFileThatCannotBeMovedAsideIsNotSavedOver)
{
    // A documents directory so deep that the longer name does not fit a path.
    std::string deep = dir.path;
    // Builds the path up to exactly 4075 characters, slash included, from parts below the usual
    // 255-byte limit for one name. "~data.vq" then fits with 4083, but the 25 characters of the
    // damaged suffix take data.vq to 4107, beyond the 4096 of PATH_MAX on Linux.
    while (deep.size() < 4075) {
        const size_t part = std::min<size_t>(200, 4075 - deep.size() - 1);
        deep += std::string(part, 'd') + "/";
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    ASSERT_LT(deep.size() + std::strlen("~data.vq"), size_t(PATH_MAX));
    documentsDirectory = deep;
    for (const char* name : {"data.vq", "~data.vq"}) {
        std::ofstream out(deep + name, std::ios::binary);
        out << "%%%%";
    }

    setDataManagerIO(new IOSPluginDataManager());
    dispatchGlobalEvent(1);
    EXPECT_TRUE(dataEntries.empty());
    // Setting a value would normally save at once. Here the damaged content could not be put
    // elsewhere, so the save has to give way and both files keep their bytes.
    setDataString("k", "new", "S");
    for (const char* name : {"data.vq", "~data.vq"}) {
        SCOPED_TRACE(name);
        std::ifstream in(deep + name, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        EXPECT_EQ(content.str(), "%%%%");
    }
}

TEST_F(DeviceDataFileTest, TheUserDefaultsAreReadOnlyInTheFallBackMode)
{
    const std::string old = fileOf({{"then", "2"}});
    EXPECT_EQ(readBack(), std::make_pair(std::string(), true));
    // Mode 3 makes the plugin look in the user defaults instead of the files. In mode 0 the same
    // stored value is invisible, as the end of this test shows.
    dataStorageMode = 3;
    EXPECT_FALSE(plugin.exists());
    EXPECT_EQ(readBack(), std::make_pair(std::string(), false)); // none: empty, still not null

    KeyValueFile defaults(dir.path + ".userdefaults");
    defaults.values["data"] = old;
    ASSERT_TRUE(defaults.save());
    EXPECT_EQ(readBack(), std::make_pair(old, false));
    EXPECT_TRUE(plugin.exists());
    dataStorageMode = 0;
    EXPECT_FALSE(plugin.exists());
    EXPECT_EQ(readBack(), std::make_pair(std::string(), true));
}

TEST_F(DeviceDataFileTest, StartUpOfAFreshInstallWritesNothing)
{
    setDataManagerIO(new IOSPluginDataManager());
    dispatchGlobalEvent(1);
    EXPECT_TRUE(dataEntries.empty());
    // No empty store is created at start-up; the files appear with the first saved value.
    EXPECT_TRUE(filesInDirectory().empty());
    EXPECT_EQ(dataStorageMode, 0);
}

TEST_F(DeviceDataFileTest, StartUpMovesDataKeptOnlyInTheUserDefaultsIntoTheFiles)
{
    const std::string old = fileOf({{"Velmar.Device::lastPlayer", "Ann"}});
    KeyValueFile defaults(dir.path + ".userdefaults");
    defaults.values["data"] = old;
    ASSERT_TRUE(defaults.save());

    setDataManagerIO(new IOSPluginDataManager());
    dispatchGlobalEvent(1);
    EXPECT_EQ(getDataString("lastPlayer", DeviceSection), "Ann");
    // The old text is carried over unchanged into both files, and the user defaults keep theirs.
    // The mode is back at 0 afterwards, so the next start reads the files.
    EXPECT_EQ(dir.read("data.vq"), old);
    EXPECT_EQ(dir.read("~data.vq"), old);
    ASSERT_TRUE(defaults.load());
    EXPECT_EQ(defaults.values["data"], old);
    EXPECT_EQ(dataStorageMode, 0);

    // From now on only the files are written.
    setDataString("volume", "3", DeviceSection);
    ASSERT_TRUE(defaults.load());
    EXPECT_EQ(defaults.values["data"], old);
    EXPECT_NE(dir.read("data.vq"), old);
}

TEST_F(DeviceDataFileTest, NothingIsWrittenInTheBackgroundOrWhileStopping)
{
    plugin.write(bufferOf("QUFB"));
    // Static so that the two lambdas can use the flags without a capture.
    static bool background = false;
    static bool stopping = false;
    applicationInBackgroundHook = [] { return background; };
    engineStoppingHook = [] { return stopping; };
    background = true;
    plugin.write(bufferOf("QkJC"));
    background = false;
    stopping = true;
    plugin.write(bufferOf("Q0ND"));
    stopping = false;
    // Checked after both flags are down again: the refused writes were dropped, not held back for
    // later. The write that follows goes through as usual.
    EXPECT_EQ(dir.read("data.vq"), "QUFB");
    EXPECT_EQ(dir.read("~data.vq"), "QUFB");
    plugin.write(bufferOf("RERE"));
    EXPECT_EQ(dir.read("data.vq"), "RERE");
}

TEST_F(DeviceDataFileTest, FreeSpaceIsCheckedBeforeWriting)
{
    // Exactly enough counts as enough, and needing nothing passes on a full disk. The last row has
    // 2^40 bytes free, more than 32 bits can hold.
    struct Case { uint64_t freeBytes; float needed; bool enough; } cases[] = {
        {100 * 1024, 120 * 1024, false}, // a 60 KiB file asks for twice its size
        {120 * 1024, 120 * 1024, true},
        {0, 0, true},
        {0, 1, false},
        {uint64_t(1) << 40, 60 * 1024, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.freeBytes) + " free for " + std::to_string(c.needed));
        EXPECT_EQ(freeSpaceSuffices(c.freeBytes, c.needed), c.enough);
    }

    // The real file system under the documents directory.
    EXPECT_TRUE(plugin.hasSpaceFor(1024));
    EXPECT_TRUE(messages.empty());
    // A 64-bit count ends near 1.8e19, so no volume can report 1e30 bytes. The request also can't
    // be converted to an integer for the comparison, since that would be undefined.
    EXPECT_FALSE(plugin.hasSpaceFor(1e30f));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "WARNING: There is not enough space to save app data!");
    EXPECT_EQ(messages[0].option, -1);
    EXPECT_EQ(messages[0].seconds, 2.0f);
    documentsDirectory = dir.path + "missing/";
    // A volume that can't be queried is taken to have room, so a failed query does not block
    // saving.
    EXPECT_TRUE(plugin.hasSpaceFor(1e30f)); // the volume can't be asked
    documentsDirectory = dir.path;

    // The write asks the installed IO for twice the size and stops when it says no.
    FakeDataLog log;
    auto* full = new FakeDataIO(log);
    full->spaceAvailable = false;
    setDataManagerIO(full);
    plugin.write(bufferOf("QUJDRA=="));
    // "QUJDRA==" has 8 characters, so 16 bytes are requested. The question goes to the installed
    // IO object and not to the plugin itself, which is what lets the fake answer it.
    EXPECT_EQ(log.spaceRequests, (std::vector<float>{16}));
    EXPECT_TRUE(filesInDirectory().empty());
    resetDataManagerIO(); // before the log goes
}

TEST_F(DeviceDataFileTest, FailedWritesKeepTheLastGoodData)
{
    const std::string good = fileOf({{"k", "good"}});
    const std::string next = fileOf({{"k", "next"}});
    plugin.write(bufferOf(good));
    atomicWriteHook = &countingHook;

    // The copy can't be written, even on the second try: data.vq is untouched.
    failingFiles = {"~data.vq"};
    plugin.write(bufferOf(next));
    // One retry after the first failure. The save then stops before data.vq, so a copy that can't
    // be written does not cost the good main file.
    EXPECT_EQ(hookCalls["~data.vq"], 2);
    EXPECT_EQ(hookCalls.count("data.vq"), 0u);
    EXPECT_EQ(dir.read("data.vq"), good);
    EXPECT_EQ(readBack().first, good);

    // data.vq can't be written: it goes, and the new data is read from the copy.
    failingFiles = {"data.vq"};
    plugin.write(bufferOf(next));
    // The old data.vq has to go because reading prefers it; if it stayed, it would hide the newer
    // data in the copy.
    EXPECT_FALSE(fileExistsInDocuments("data.vq"));
    EXPECT_EQ(dir.read("~data.vq"), next);
    EXPECT_EQ(readBack().first, next);

    // Then the copy fails again: it still holds the only good data and stays.
    failingFiles = {"~data.vq"};
    plugin.write(bufferOf(good));
    // With data.vq gone, the copy is all there is. The failed atomic write left its previous
    // content in place, so the earlier save is still readable.
    EXPECT_EQ(readBack().first, next);

    failingFiles.clear();
    plugin.write(bufferOf(good));
    EXPECT_EQ(dir.read("data.vq"), good);
    EXPECT_EQ(dir.read("~data.vq"), good);
    // One successful save restores both files, and the exact set shows that the failed attempts
    // left no temporary files.
    EXPECT_EQ(filesInDirectory(), (std::set<std::string>{"data.vq", "~data.vq"}));
}

TEST_F(DeviceDataFileTest, SecureValuesLiveInAFileOnlyTheUserCanRead)
{
    KeychainQuery query = plugin.makeKeychainQuery("coins");
    EXPECT_EQ(query.service, "org.cindervale.velmar");
    EXPECT_EQ(query.account, "coins");
    EXPECT_EQ(query.generic, "coins");

    std::string out = "stale";
    plugin.getSecure("coins", out);
    // A missing value clears the output, so an old string in the caller's variable can't pass for
    // a stored one.
    EXPECT_EQ(out, "");
    plugin.setSecure("coins", "100");
    plugin.setSecure("coins", "250");
    plugin.setSecure("gems", "3");
    plugin.getSecure("coins", out);
    EXPECT_EQ(out, "250");
    EXPECT_EQ(modeOf(".keychain"), 0600u);
    KeyValueFile keychain(dir.path + ".keychain");
    ASSERT_TRUE(keychain.load());
    // The key in the file is the service, a line feed and the account. That is why the same
    // account under another service finds nothing below.
    EXPECT_EQ(keychain.values, (std::map<std::string, std::string>{{"org.cindervale.velmar\ncoins", "250"},
                                                                   {"org.cindervale.velmar\ngems", "3"}}));

    // Items belong to the service.
    keychainService = "org.example.other";
    plugin.getSecure("coins", out);
    EXPECT_EQ(out, "");
    keychainService = "org.cindervale.velmar";

    plugin.removeSecure("coins");
    plugin.getSecure("coins", out);
    EXPECT_EQ(out, "");
    plugin.getSecure("gems", out);
    EXPECT_EQ(out, "3");

    // A damaged file reads as empty and is moved aside whole; the next value
    // starts a new file.
    dir.write(".keychain", "garbage");
    plugin.getSecure("gems", out);
    EXPECT_EQ(out, "");
    // The read alone has moved the file, before any new value is set, so the next save finds the
    // name free.
    EXPECT_EQ(namesWithoutStamps(), (std::set<std::string>{".keychain.damaged-*"}));
    plugin.setSecure("gems", "4");
    plugin.getSecure("gems", out);
    EXPECT_EQ(out, "4");
    EXPECT_EQ(namesWithoutStamps(), (std::set<std::string>{".keychain", ".keychain.damaged-*"}));
    for (const std::string& name : filesInDirectory()) {
        if (name != ".keychain") {
            EXPECT_EQ(dir.read(name), "garbage");
        }
    }
}

TEST_F(DeviceDataFileTest, ValueFilesRejectAnythingButTheirOwnFormat)
{
    KeyValueFile file(dir.path + "values");
    EXPECT_TRUE(file.load()); // missing: empty
    // Space and line feed separate the fields of the file, and the zero would end a C string.
    // Base64 in the file keeps them apart from the format, and an empty key with an empty value
    // must survive as well.
    file.values = {{std::string("k\0 \n", 4), std::string("v a\nl\0", 6)}, {"", ""}};
    ASSERT_TRUE(file.save());
    // load() replaces the values, so the copy is needed for the comparison.
    const auto saved = file.values;
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.values, saved);

    // A missing file is fine, but an empty one is damaged because it lacks the header line. The
    // rows differ from a valid file in one point each; YQ==, Yg== and Yw== are "a", "b" and "c".
    const char* damaged[] = {
        "",
        "velmar-values 2\n",
        "velmar-values 1\nYQ== Yg==",     // no line end
        "velmar-values 1\nYQ==Yg==\n",    // no separator
        "velmar-values 1\nYQ= Yg==\n",    // not Base64
        "velmar-values 1\nYQ== Yg==\nYQ== Yw==\n", // the same key twice
        "velmar-values 1\nYQ== Yg== Yw==\n",
    };
    size_t moved = 0;
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        dir.write("values", text);
        EXPECT_FALSE(file.load());
        EXPECT_TRUE(file.values.empty());
        // Moved aside, so that the next save starts afresh beside it.
        EXPECT_FALSE(fileExistsAtPath(dir.path + "values"));
        // The moved files pile up from case to case, so the count grows by one each time and also
        // shows that no earlier one was replaced.
        EXPECT_EQ(filesInDirectory().size(), ++moved);
    }
    EXPECT_EQ(namesWithoutStamps(), (std::set<std::string>{"values.damaged-*"}));

    // Where it can't be moved (the longer name does not fit), it is not written over either.
    KeyValueFile stuck(dir.path + std::string(240, 'v'));
    dir.write(std::string(240, 'v'), "velmar-values 9\n");
    EXPECT_FALSE(stuck.load());
    stuck.values["a"] = "b";
    // After a failed load whose file could not be moved, save refuses to write. A later load that
    // succeeds, here because the file is gone, lifts this again.
    EXPECT_FALSE(stuck.save());
    EXPECT_EQ(dir.read(std::string(240, 'v')), "velmar-values 9\n");
    std::remove((dir.path + std::string(240, 'v')).c_str());
    EXPECT_TRUE(stuck.load());
    stuck.values["a"] = "b";
    EXPECT_TRUE(stuck.save());
    for (const std::string& name : filesInDirectory())
        std::remove((dir.path + name).c_str());
    dir.write("values", "velmar-values 1\nYQ== Yg==\n");
    ASSERT_TRUE(file.load());
    EXPECT_EQ(file.values, (std::map<std::string, std::string>{{"a", "b"}}));
}

TEST_F(DeviceDataFileTest, ThePluginIsInstalledAtEngineStartAndRemovedAtShutDown)
{
    registerDataManagerPlugin();
    registerDataManagerPlugin(); // once only: one instance per event
    // Event 6 creates and installs the plugin, and event 3 takes it out again, which leaves the
    // default IO in use.
    dispatchGlobalEvent(6);
    EXPECT_NE(dynamic_cast<IOSPluginDataManager*>(getDataManagerIO()), nullptr);
    dispatchGlobalEvent(3);
    EXPECT_EQ(getDataManagerIO(), getDefaultDataManagerIO());
}

namespace {

// Runs the probe program over the directory; its standard output and exit code.
std::pair<std::string, int> runProbe(const std::string& directory, const std::string& arguments)
{
    // The program and the directory are quoted, but the arguments go to the shell as they are.
    // Callers quote what needs it, such as 'Iron Warden', or '~data.vq' with its leading tilde.
    std::string command = std::string("'") + DATA_STORE_PROBE + "' '" + directory + "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {"", -1};
    std::string output;
    char chunk[256];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
        output.append(chunk, n);
    int status = pclose(pipe);
    // A probe ended by a signal has no exit code and gives -1, as does a pipe that could not be
    // opened.
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

} // namespace

TEST_F(DeviceDataFileTest, ASecondProcessReadsWhatTheFirstWrote)
{
    // An empty mode leaves compression on, so the round trip is tested for both file formats.
    for (const char* mode : {"--plain", ""}) {
        SCOPED_TRACE(mode[0] ? "plain" : "compressed");
        TemporaryDirectory data;
        auto first = runProbe(data.path + "store", std::string(mode) +
                                                       " set Velmar.Device lastPlayer Ann"
                                                       " begin int Velmar.Player.Ann level 7"
                                                       " set Velmar.Player.Ann title 'Iron Warden' end"
                                                       " set - firstRun 0 secure coins 250");
        EXPECT_EQ(first.second, 0);
        EXPECT_EQ(first.first, "");
        // A new process has nothing in memory, so what it prints must come from the files. A
        // section of "-" gives a key without a prefix, capitals sort before "firstRun", and a
        // secure value that does not exist is printed as 0.
        auto second = runProbe(data.path + "store", std::string(mode) + " dump getsecure coins getsecure absent");
        EXPECT_EQ(second.second, 0);
        EXPECT_EQ(second.first, "Velmar.Device::lastPlayer=Ann\n"
                                "Velmar.Player.Ann::level=7\n"
                                "Velmar.Player.Ann::title=Iron Warden\n"
                                "firstRun=0\n"
                                "secure coins=250\n"
                                "secure absent=0\n");
    }
}

TEST_F(DeviceDataFileTest, ASaveKilledPartWayStillReadsTheLastGoodData)
{
    TemporaryDirectory data;
    const std::string store = data.path + "store";
    // A complete first save gives both files the old value, so there is something to fall back on
    // when the next one is cut short.
    ASSERT_EQ(runProbe(store, "--plain set S k old").second, 0);

    // Killed once the copy holds the new data, before data.vq is replaced.
    EXPECT_EQ(runProbe(store, "--plain --die-before data.vq set S k new").second, 86);
    // The copy already holds "new", but data.vq is whole and read first, so the old value wins.
    // Exit code 86 is how the probe shows that it stopped at the requested point.
    EXPECT_EQ(runProbe(store, "--plain dump").first, "S::k=old\n");
    // Killed before the copy was renamed into place.
    EXPECT_EQ(runProbe(store, "--plain --die-before '~data.vq' set S k new").second, 86);
    EXPECT_EQ(runProbe(store, "--plain dump").first, "S::k=old\n");

    // The next save goes through whole.
    ASSERT_EQ(runProbe(store, "--plain set S k newer").second, 0);
    EXPECT_EQ(runProbe(store, "--plain dump").first, "S::k=newer\n");
}

TEST_F(DeviceDataFileTest, AStoreThatCannotBeDecodedIsMovedAsideBeforeTheNextSave)
{
    for (const char* mode : {"--plain", ""}) {
        SCOPED_TRACE(mode[0] ? "plain" : "compressed");
        TemporaryDirectory data;
        // The directory is made before the probe runs so that the damaged files can be waiting in
        // it. The slash at the end lets names be appended.
        const std::string store = data.path + "store/";
        ASSERT_EQ(mkdir(store.c_str(), 0700), 0);
        // One damaged file for each of the three the store uses: text that is not Base64, text
        // that starts well and then breaks, and a value file cut off in the middle of a line.
        const std::map<std::string, std::string> damaged = {
            {"data.vq", "%%%% not Base64"}, {"~data.vq", "QUJD%%"}, {".keychain", "velmar-values 1\nYQ=="}};
        for (const auto& file : damaged)
            std::ofstream(store + file.first, std::ios::binary) << file.second;

        auto first = runProbe(store, std::string(mode) + " set S k new secure coins 5");
        EXPECT_EQ(first.second, 0);

        // Each damaged file sits beside the new one, whole, named in one error line.
        std::map<std::string, std::string> aside;
        DIR* handle = opendir(store.c_str());
        ASSERT_NE(handle, nullptr);
        while (dirent* entry = readdir(handle)) {
            std::string name = entry->d_name;
            size_t mark = name.find(".damaged-");
            // Maps the original name, the part before the mark, to the full name with its time
            // stamp.
            if (mark != std::string::npos)
                aside[name.substr(0, mark)] = name;
        }
        closedir(handle);
        for (const auto& file : damaged) {
            SCOPED_TRACE(file.first);
            ASSERT_EQ(aside.count(file.first), 1u);
            EXPECT_EQ(data.read("store/" + aside[file.first]), file.second);
            const std::string line = store + file.first + " is damaged";
            size_t at = first.first.find(line);
            ASSERT_NE(at, std::string::npos) << first.first;
            // Searching again from just past the first hit shows that the damage is reported once,
            // although the same run also saves new data.
            EXPECT_EQ(first.first.find(line, at + 1), std::string::npos) << first.first;
            EXPECT_NE(first.first.find("moved it to " + store + aside[file.first] + "\n"), std::string::npos)
                << first.first;
        }

        // The next process reads the new data, without an error, and moves nothing more.
        auto second = runProbe(store, std::string(mode) + " dump getsecure coins");
        EXPECT_EQ(second.second, 0);
        // The output is compared as a whole, so any error line from this second run would fail the
        // test.
        EXPECT_EQ(second.first, "S::k=new\nsecure coins=5\n");
        size_t files = 0;
        handle = opendir(store.c_str());
        while (dirent* entry = handle ? readdir(handle) : nullptr)
            files += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
        if (handle)
            closedir(handle);
        EXPECT_EQ(files, 6u); // the three new files and the three moved ones
    }
}
