/*
 * Tests the keyed data store through its free functions, against a fake IO that logs reads and
 * writes. A set call builds its key from the current section and the name, changes dataEntries
 * and, while the application runs and no batch is open, writes the whole map out, so log.writes
 * shows when saves happen. The store's state is global, which is why the fixture resets it before
 * and after a test. Global event 1 runs the start-up load and turns saving on; event 2 drops the
 * entries and turns it off.
 */
#include "DataStoreTestSupport.h"

#include "velmar/io/Compression.h"

#include <thread>
#include <zlib.h>

namespace {

std::vector<std::string> cloudCalls;

class DataManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        resetDataStore();
        io = new FakeDataIO(log);
        // The store takes ownership and deletes the fake when another is installed or the IO is
        // reset, so the fixture does not delete io itself. The fake notes its own deletion in log,
        // which therefore has to outlive it.
        setDataManagerIO(io);
        cloudCalls.clear();
    }

    void TearDown() override
    {
        resetDataStore();
        atomicWriteHook = nullptr;
    }

    // The application object exists: the start-up load runs, saves are on.
    void startApplication()
    {
        // On an empty fake the start-up load itself reads in two modes and makes one empty write,
        // so the log is cleared afterwards and tests count their own writes from zero.
        dispatchGlobalEvent(1);
        log.writes.clear();
        log.emptyWrites = 0;
        log.readModes.clear();
    }

    static std::string base64(const std::string& bytes) { return base64EncodeText(bytes.data(), int(bytes.size())); }

    FakeDataLog log;
    FakeDataIO* io = nullptr;
};

} // namespace

TEST_F(DataManagerTest, StoredKeysCarryTheSection)
{
    // A "::" inside a name is taken out before the section is put in front, so a name cannot pose
    // as a section: "a:::b" loses two colons and becomes "S::a:b". Without a section the key is
    // the bare name.
    struct Case { std::string scope, name, key; } cases[] = {
        {"", "volume", "volume"},
        {"Velmar.Device", "volume", "Velmar.Device::volume"},
        {"", "a::b", "ab"},
        {"S", "::x::", "S::x"},
        {"S", "a:::b", "S::a:b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope + " / " + c.name);
        setDataScope(c.scope);
        EXPECT_EQ(makeDataKey(c.name), c.key);
    }

    setDataScope(DeviceSection);
    setDataInt("volume", 5);
    setDataScope("");
    setDataInt("volume", 6);
    setDataString("a::b", "faked");
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{
                               {"Velmar.Device::volume", "5"}, {"volume", "6"}, {"ab", "faked"}}));
}

TEST_F(DataManagerTest, ANamedSectionIsCurrentForThatCallOnly)
{
    setDataScope("A");
    setDataString("k", "in B", "B");
    EXPECT_EQ(getDataScope(), "A");
    EXPECT_TRUE(savedDataScope.empty());
    EXPECT_EQ(getDataString("k", "B"), "in B");
    EXPECT_TRUE(hasData("k", "B"));
    EXPECT_FALSE(hasData("k"));
    EXPECT_EQ(getDataScope(), "A");

    // Also when no section was current before.
    setDataScope("");
    // Here the section to go back to is itself the empty string, so an empty name cannot double as
    // a sign that there is nothing to restore. The bare write that follows would land under "B::"
    // if the way back were missed.
    setDataString("k", "again", "B");
    EXPECT_EQ(getDataScope(), "");
    setDataString("k", "bare");
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{{"B::k", "again"}, {"k", "bare"}}));
}

TEST_F(DataManagerTest, WritesIntoTheEmptyPlayerSectionAreIgnored)
{
    // Saving is turned on first, so that the empty log below shows the writes were ignored and not
    // merely held back.
    startApplication();
    setDataScope(EmptyPlayerSection);
    setDataString("k", "v");
    setDataString("", "no name", DeviceSection);
    EXPECT_TRUE(dataEntries.empty());
    EXPECT_TRUE(log.writes.empty());

    setDataString("k", "v", DeviceSection);
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{{"Velmar.Device::k", "v"}}));
    EXPECT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(getDataScope(), EmptyPlayerSection);
    // Writing into it by name is ignored as well.
    setDataScope(DeviceSection);
    setDataString("other", "v", EmptyPlayerSection);
    EXPECT_FALSE(hasData("other", EmptyPlayerSection));
    EXPECT_EQ(getDataScope(), DeviceSection);
}

TEST_F(DataManagerTest, TypedValuesAndTheirTexts)
{
    setDataBool("on", true);
    setDataBool("off", false);
    setDataInt("n", -42);
    // A float is written with twenty digits and its trailing zeros dropped. Seventeen are enough
    // to bring a double back unchanged, which is why 0.1 can be compared exactly further down.
    setDataFloat("tenth", 0.1);
    setDataFloat("half", 2.5);
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{{"on", "1"},
                                                               {"off", "0"},
                                                               {"n", "-42"},
                                                               {"tenth", "0.10000000000000000555"},
                                                               {"half", "2.5"}}));

    // Three spellings of the word, "0" and the empty text are false. The other texts are true,
    // even "no", a space and "00", so the text is compared and not read as a number.
    struct Case { std::string text; bool value; } flags[] = {
        {"FALSE", false}, {"False", false}, {"false", false}, {"0", false}, {"", false},
        {"no", true},     {"2", true},      {"true", true},   {" ", true},  {"00", true},
    };
    for (const auto& c : flags) {
        SCOPED_TRACE(c.text);
        setDataString("flag", c.text);
        EXPECT_EQ(getDataBool("flag"), c.value);
    }
    EXPECT_FALSE(getDataBool("absent"));

    setDataString("mixed", "12abc");
    EXPECT_EQ(getDataInt("mixed"), 12);
    EXPECT_EQ(getDataInt("absent"), 0);
    EXPECT_EQ(getDataFloat("half"), 2.5);
    EXPECT_EQ(getDataFloat("tenth"), 0.1);
    EXPECT_EQ(getDataFloat("absent"), 0.0);
    EXPECT_EQ(getDataString("absent"), "");

    // The variables start with values that differ from the expected ones, so a call must store its
    // result as well as return it. An absent key overwrites too: number goes from 9 to 0.
    std::string text = "stale";
    bool flag = true;
    int number = 9;
    double real = 9;
    EXPECT_EQ(getDataStringInto("n", text), "-42");
    EXPECT_EQ(text, "-42");
    EXPECT_FALSE(getDataBoolInto("off", flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(getDataIntInto("absent", number), 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(getDataFloatInto("half", real), 2.5);
    EXPECT_EQ(real, 2.5);

    setDataString("empty", "");
    EXPECT_TRUE(hasData("empty"));
}

TEST_F(DataManagerTest, ListingTheKeysOfASection)
{
    // Filled in directly, past the key building and the saving. The listing returns names without
    // section and separator, "Velmar.Player.allNames::Ann" giving "Ann", and the second argument
    // keeps the names that begin with it.
    dataEntries = {{"Velmar.Player.allNames::Ann", ""},
                   {"Velmar.Player.allNames::Bob", ""},
                   {"Velmar.Player.Ann::level", "3"},
                   {"Velmar.Device::x", "1"},
                   {"lastRun", "5"},
                   {"beta", "1"}};
    EXPECT_EQ(getDataKeys(PlayerNamesSection, ""), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(getDataKeys(PlayerNamesSection, "B"), (std::vector<std::string>{"Bob"}));
    EXPECT_EQ(getDataKeys("", ""), (std::vector<std::string>{"beta", "lastRun"}));
    EXPECT_EQ(getDataKeys("", "l"), (std::vector<std::string>{"lastRun"}));
    // "Velmar.Player" is only a prefix of the player sections' names.
    EXPECT_TRUE(getDataKeys(PlayerSection, "").empty());
}

TEST_F(DataManagerTest, RemovingEntries)
{
    startApplication();
    dataEntries = {{"S::lvl", "1"}, {"S::lvl2", "2"}, {"S::lvlMax", "3"}, {"S::lv", "4"},
                   {"S::alvl", "5"}, {"T::lvl", "6"}, {"plain", "7"}};
    setDataScope("S");
    // With true the name is a prefix within the current section: lvl, lvl2 and lvlMax go, while lv
    // is too short, alvl has it in the wrong place and T::lvl lies in another section. Without the
    // flag the match is exact.
    removeData("lvl", true);
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{
                               {"S::lv", "4"}, {"S::alvl", "5"}, {"T::lvl", "6"}, {"plain", "7"}}));
    removeData("lv");
    EXPECT_FALSE(hasData("lv"));
    EXPECT_TRUE(hasData("alvl"));
    EXPECT_EQ(log.writes.size(), 2u);

    // The argument names the section and the current one plays no part: S is current, yet the
    // empty name removes just the key without a section.
    removeDataKeys("");
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{{"S::alvl", "5"}, {"T::lvl", "6"}}));
    removeDataKeys("S");
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{{"T::lvl", "6"}}));
    clearAllData();
    EXPECT_TRUE(dataEntries.empty());
    EXPECT_EQ(log.writes.size(), 5u);
}

TEST_F(DataManagerTest, BatchesHoldSavesBack)
{
    startApplication();
    beginDataBatch();
    setDataInt("a", 1);
    setDataInt("b", 2);
    removeData("a");
    setDataInt("c", 3);
    EXPECT_TRUE(log.writes.empty());
    endDataBatch();
    ASSERT_EQ(log.writes.size(), 1u);

    beginDataBatch();
    // Batches nest by depth: the inner end takes it from 2 to 1 and writes nothing, the outer one
    // reaches 0 and saves.
    beginDataBatch();
    setDataInt("d", 4);
    endDataBatch();
    EXPECT_EQ(log.writes.size(), 1u);
    removeDataKeys("nothing"); // saves at once, even inside a batch
    EXPECT_EQ(log.writes.size(), 2u);
    clearAllData();
    EXPECT_EQ(log.writes.size(), 3u);
    endDataBatch();
    EXPECT_EQ(log.writes.size(), 4u);

    beginDataBatch();
    setDataInt("e", 5);
    // Cancelling drops the depth to 0 without a save but undoes nothing: e stays in the map and
    // goes out with the next save. A second cancel leaves the depth at 0 and not below.
    cancelDataBatch();
    EXPECT_EQ(batchDepth, 0);
    EXPECT_EQ(log.writes.size(), 4u);
    cancelDataBatch();
    EXPECT_EQ(batchDepth, 0);
    endDataBatch(); // at depth 0 it saves, and the cancelled change goes with it
    EXPECT_EQ(batchDepth, 0);
    ASSERT_EQ(log.writes.size(), 5u);
    int count = 0;
    std::unique_ptr<unsigned char[]> packed(base64DecodeText(log.writes.back(), count));
    ASSERT_NE(packed, nullptr);
    std::vector<unsigned char> record(64);
    uLongf size = record.size();
    ASSERT_EQ(uncompress(record.data(), &size, packed.get(), uLong(count)), Z_OK);
    // The earlier clearAllData leaves e as the sole entry, four bytes with its two zeros. The
    // literal is split because a 5 straight after the \0 would be read as part of the octal
    // escape.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()), size), std::string("e\0" "5\0", 4));
}

TEST_F(DataManagerTest, SavesOnlyWhileTheApplicationRuns)
{
    setDataString("early", "1");
    EXPECT_TRUE(log.writes.empty());
    EXPECT_EQ(dataEntries.count("early"), 1u);

    // The start-up load replaces what was written before it.
    dataCompressionEnabled = false;
    io->current = base64(dataRecord({{"saved", "2"}}));
    dispatchGlobalEvent(1);
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{{"saved", "2"}}));
    setDataString("later", "3");
    EXPECT_EQ(log.writes.size(), 1u);

    static bool stopping = false;
    engineStoppingHook = [] { return stopping; };
    stopping = true;
    setDataString("stopping", "4");
    saveData();
    EXPECT_EQ(log.writes.size(), 1u);
    // Cleared before the shut-down, so that what keeps the later writes away is event 2 and not
    // the hook.
    stopping = false;

    // Shut-down drops the entries and never writes the emptied map.
    dispatchGlobalEvent(2);
    EXPECT_TRUE(dataEntries.empty());
    setDataString("afterwards", "5");
    clearAllData();
    EXPECT_EQ(log.writes.size(), 1u);
    EXPECT_EQ(*io->current, base64(dataRecord({{"later", "3"}, {"saved", "2"}})));
}

TEST_F(DataManagerTest, TheDataFileIsBase64OfZeroTerminatedPairs)
{
    dataCompressionEnabled = false;
    startApplication();
    setDataString("lastPlayer", "Ann", DeviceSection);
    setDataString("data", "x", std::string(PlayerSection) + ".Ann");
    ASSERT_EQ(log.writes.size(), 2u);
    // Velmar.Device::lastPlayer 0 Ann 0 Velmar.Player.Ann::data 0 x 0, Base64 worked out apart from the code.
    EXPECT_EQ(log.writes.back(), "VmVsbWFyLkRldmljZTo6bGFzdFBsYXllcgBBbm4AVmVsbWFyLlBsYXllci5Bbm46OmRhdGEAeAA=");

    // A zero inside a value would shift every later pair; it ends the value instead.
    setDataString("z", std::string("a\0b", 3));
    EXPECT_EQ(getDataString("z"), "a");

    clearAllData();
    EXPECT_EQ(log.writes.back(), "");
}

TEST_F(DataManagerTest, CompressedDataFileInflatesToTheSameRecord)
{
    startApplication();
    setDataInt("volume", 7, DeviceSection);
    setDataString("name", "Ann", "Velmar.Player.Ann");
    ASSERT_EQ(log.writes.size(), 2u);
    int packedCount = 0;
    std::unique_ptr<unsigned char[]> packed(base64DecodeText(log.writes.back(), packedCount));
    ASSERT_NE(packed, nullptr);
    std::vector<unsigned char> record(256);
    uLongf size = record.size();
    ASSERT_EQ(uncompress(record.data(), &size, packed.get(), uLong(packedCount)), Z_OK);
    // The record is key, zero, value, zero in key order: 21 + 1 + 1 + 1 for the volume and 23 + 1
    // + 3 + 1 for the name make 52. The length is passed because the text contains zeros.
    const std::string expected("Velmar.Device::volume\0" "7\0Velmar.Player.Ann::name\0Ann\0", 52);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()), size), expected);
}

TEST_F(DataManagerTest, ApplyingDataFiles)
{
    dataCompressionEnabled = false;
    // A value cut off by the end is kept, since its key is known, but a key with nothing after it
    // is dropped, even when its zero is there.
    struct Case { std::string label, record; std::map<std::string, std::string> entries; } cases[] = {
        {"two pairs", std::string("k1\0v1\0k2\0v2\0", 12), {{"k1", "v1"}, {"k2", "v2"}}},
        {"later duplicate wins", std::string("k\0a\0k\0b\0", 8), {{"k", "b"}}},
        {"ends inside a key", std::string("k1\0v1\0k2", 8), {{"k1", "v1"}}},
        {"key without a value", std::string("k1\0v1\0k2\0", 9), {{"k1", "v1"}}},
        {"value cut at the end", std::string("k1\0v1\0k2\0v", 10), {{"k1", "v1"}, {"k2", "v"}}},
        {"empty key and value", std::string("\0\0", 2), {{"", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        dataEntries = {{"old", "1"}};
        std::string file = base64(c.record);
        EXPECT_TRUE(applyDataBuffer(reinterpret_cast<const unsigned char*>(file.data()), int(file.size()), false));
        EXPECT_EQ(dataEntries, c.entries);
        // isCompleteDataFile is stricter than applying, which accepts all six records: it wants
        // the last pair to be whole. The key without a value ends in a zero and still fails,
        // because its three zeros cannot close two pairs.
        bool whole = c.label == "two pairs" || c.label == "later duplicate wins" || c.label == "empty key and value";
        EXPECT_EQ(isCompleteDataFile(reinterpret_cast<const unsigned char*>(file.data()), int(file.size())), whole);
    }
    EXPECT_TRUE(log.writes.empty());
}

TEST_F(DataManagerTest, UndecodableDataFilesChangeNothing)
{
    const std::string record("k1\0v1\0", 6);
    const std::string plain = base64(record);
    int packedCount = 0;
    std::unique_ptr<unsigned char[]> packed(deflateBuffer(record.data(), int(record.size()), packedCount));
    const std::string compressed = base64(std::string(reinterpret_cast<char*>(packed.get()), packedCount));
    auto apply = [](const std::string& file, bool writeFirst) {
        return applyDataBuffer(reinterpret_cast<const unsigned char*>(file.data()), int(file.size()), writeFirst);
    };

    dataEntries = {{"kept", "1"}};
    dataCompressionEnabled = true;
    EXPECT_FALSE(apply("not Base64 at all!", true));
    EXPECT_FALSE(apply(plain.substr(0, plain.size() - 1), true)); // truncated text
    EXPECT_FALSE(apply(plain, true));                              // written without compression
    // Four characters fewer is still well-formed Base64, so this reaches the inflation and fails
    // there; the cut by one above already fails at the text's length.
    EXPECT_FALSE(apply(compressed.substr(0, compressed.size() - 4), true));
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{{"kept", "1"}}));
    EXPECT_TRUE(log.writes.empty()); // damaged bytes never replace the file
    EXPECT_FALSE(applyDataBuffer(nullptr, 4, true));
    EXPECT_FALSE(apply("", true));

    EXPECT_TRUE(apply(compressed, true));
    EXPECT_EQ(dataEntries, (std::map<std::string, std::string>{{"k1", "v1"}}));
    EXPECT_EQ(log.writes, (std::vector<std::string>{compressed}));

    // Compressed data read without compression gives no usable entries.
    dataCompressionEnabled = false;
    // The result is not checked: the text is good Base64, and the compressed bytes are then split
    // at whatever zeros they hold. What must hold is that k1 does not turn up.
    apply(compressed, false);
    EXPECT_EQ(dataEntries.count("k1"), 0u);
}

TEST_F(DataManagerTest, StartUpLoad)
{
    dataCompressionEnabled = false;
    const std::string current = base64(dataRecord({{"now", "1"}}));
    const std::string older = base64(dataRecord({{"then", "2"}}));
    struct Case {
        std::string label;
        // No value means the file is missing, while an empty string is a file that exists and
        // counts as found. Mode 3, the older storage, is read just when mode 0 finds no file, and
        // what it holds is then written out as the data file.
        std::optional<std::string> current, older;
        std::vector<int> readModes;
        std::vector<std::string> writes;
        int emptyWrites;
        std::map<std::string, std::string> entries;
    } cases[] = {
        {"data file", current, older, {0}, {}, 0, {{"now", "1"}}},
        {"empty data file", std::string(), older, {0}, {}, 0, {}},
        {"only the older storage", std::nullopt, older, {0, 3}, {older}, 1, {{"then", "2"}}},
        {"fresh install", std::nullopt, std::nullopt, {0, 3}, {}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Shuts down the case before, so that event 1 loads afresh. The log is then assigned in
        // place, because the fake keeps writing to this same object.
        dispatchGlobalEvent(2);
        log = FakeDataLog();
        io->current = c.current;
        io->older = c.older;
        dataStorageMode = 0;
        dispatchGlobalEvent(1);
        EXPECT_EQ(log.readModes, c.readModes);
        EXPECT_EQ(log.writes, c.writes);
        EXPECT_EQ(log.emptyWrites, c.emptyWrites);
        EXPECT_EQ(dataEntries, c.entries);
        EXPECT_EQ(dataStorageMode, 0);
    }
}

TEST_F(DataManagerTest, TheStoreOwnsItsIO)
{
    FakeDataLog secondLog;
    auto* second = new FakeDataIO(secondLog);
    setDataManagerIO(second);
    EXPECT_TRUE(log.deleted);
    // Deleting the old IO without comparing the pointers first would leave the store with a dead
    // one here.
    setDataManagerIO(second); // installing it again keeps it alive
    EXPECT_FALSE(secondLog.deleted);
    EXPECT_EQ(getDataManagerIO(), second);
    resetDataManagerIO();
    EXPECT_TRUE(secondLog.deleted);
    IDataManagerIO* fallback = getDataManagerIO();
    EXPECT_EQ(fallback, getDefaultDataManagerIO());
    dispatchGlobalEvent(7);
    EXPECT_EQ(getDataManagerIO(), fallback);

    // The default instance does nothing and finds nothing.
    EXPECT_FALSE(dataFileExists());
    DataBuffer nothing = readDataFile();
    EXPECT_EQ(nothing.data, nullptr);
    EXPECT_TRUE(fallback->hasSpaceFor(1e30f));
    setSecureInt("k", 3);
    EXPECT_EQ(getSecureString("k"), "");
    // The fixture's fake was deleted when the second was installed, so this pointer no longer
    // refers to a live object.
    io = nullptr;
}

TEST_F(DataManagerTest, SecureIntegers)
{
    setSecureInt("coins", 250);
    setSecureInt("debt", -7);
    EXPECT_EQ(log.secure, (std::map<std::string, std::string>{{"coins", "250"}, {"debt", "-7"}}));
    EXPECT_EQ(getSecureInt("coins"), 250);
    EXPECT_EQ(getSecureInt("debt"), -7);
    EXPECT_EQ(getSecureInt("absent"), 0);
    EXPECT_EQ(getSecureString("coins"), "250");
    EXPECT_TRUE(dataEntries.empty()); // kept apart from the data file
}

TEST_F(DataManagerTest, DocumentsAndTheirCloudMirror)
{
    TemporaryDirectory docs;
    ASSERT_FALSE(docs.path.empty());
    documentsDirectory = docs.path;
    cloudAddSyncedFileHook = [](const std::string& name) { cloudCalls.push_back("add " + name); };
    cloudRemoveSyncedFileHook = [](const std::string& name) { cloudCalls.push_back("remove " + name); };
    cloudRemoveFileHook = [](const std::string& name, bool) {
        cloudCalls.push_back("delete " + name);
        return true;
    };

    const std::string bytes("fort\0ress", 9);
    // The last argument decides the cloud mirror: true adds the file to the synced ones, false
    // takes it off them. The IO is asked for room for the exact byte count, hence the requests of
    // 9 and 1.
    EXPECT_TRUE(writeDocument("fort.sav", bytes.data(), 9, true));
    EXPECT_TRUE(writeDocument("local.sav", "x", 1, false));
    EXPECT_EQ(docs.read("fort.sav"), bytes);
    EXPECT_EQ(log.spaceRequests, (std::vector<float>{9, 1}));

    io->spaceAvailable = false;
    EXPECT_FALSE(writeDocument("full.sav", "y", 1, true));
    EXPECT_FALSE(fileExistsInDocuments("full.sav"));
    io->spaceAvailable = true;

    // A failed overwrite keeps the previous document.
    atomicWriteHook = [](const std::string&) { return false; };
    EXPECT_FALSE(writeDocument("fort.sav", "broken", 6, true));
    atomicWriteHook = nullptr;
    EXPECT_EQ(docs.read("fort.sav"), bytes);

    int size = -1;
    std::unique_ptr<unsigned char[]> read(readDocument("fort.sav", size));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.get()), size), bytes);
    EXPECT_EQ(readDocument("missing.sav", size), nullptr);
    EXPECT_EQ(size, 0);

    EXPECT_EQ(readDocumentText("fort.sav", false), bytes);
    EXPECT_EQ(readDocumentText("missing.sav", true), "");

    EXPECT_TRUE(documentExists("fort.sav"));
    EXPECT_TRUE(documentExists(docs.path + "fort.sav"));
    EXPECT_FALSE(documentExists(docs.path + "../fort.sav"));
    EXPECT_FALSE(documentExists("missing.sav"));

    EXPECT_TRUE(deleteDocument("fort.sav", true));
    EXPECT_FALSE(deleteDocument("fort.sav", false));
    EXPECT_FALSE(fileExistsInDocuments("fort.sav"));

    // Names from outside stay inside the documents directory.
    EXPECT_FALSE(writeDocument("../escape.sav", "z", 1, true));
    EXPECT_FALSE(writeDocument("/tmp/escape.sav", "z", 1, true));
    // For a directory such as /tmp/abc/ the search starts before the closing slash and finds the
    // one in front of abc, which gives ../abc/local.sav. That path leads back to a file that
    // exists inside the directory, and it is refused all the same.
    EXPECT_FALSE(deleteDocument("../" + docs.path.substr(docs.path.rfind('/', docs.path.size() - 2) + 1) +
                                    "local.sav",
                                true));
    EXPECT_TRUE(fileExistsInDocuments("local.sav"));

    EXPECT_EQ(cloudCalls, (std::vector<std::string>{"add fort.sav", "remove local.sav", "remove fort.sav",
                                                    "delete fort.sav"}));
}

TEST_F(DataManagerTest, ThreadsNamingSectionsKeepToTheirOwn)
{
    dataCompressionEnabled = false;
    startApplication();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            const std::string section = "T" + std::to_string(t);
            for (int i = 0; i < 100; ++i) {
                setDataInt("n" + std::to_string(i), i, section);
                // Four threads name different sections at the same time; if one could change the
                // section in the middle of another's call, the value would land under the wrong
                // key and be missed here.
                EXPECT_EQ(getDataInt("n" + std::to_string(i), section), i);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(getDataScope(), "");
    ASSERT_EQ(dataEntries.size(), 400u);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(getDataKeys("T" + std::to_string(t)).size(), 100u);
    EXPECT_EQ(log.writes.size(), 400u);
    // Four threads with 100 sets each give 400 saves, and the last text written must hold the
    // complete map: a save that copied the map earlier but wrote later would leave older contents
    // in the file.
    EXPECT_EQ(log.writes.back(), base64(dataRecord(dataEntries)));
}
