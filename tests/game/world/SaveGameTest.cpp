/*
 * Checks how a world is written as a saved-game buffer and how saved games are kept as files and
 * metadata. Most tests build a Terrain, attach it to the Environment that currentEnvironment
 * points at, call buildSavedGameBuffer and read the bytes back through the header views and record
 * helpers. Others go through saveGame, deleteSavedGame and the metadata functions, using a scratch
 * directory and a cleared data store. Since the world, the save id, the alert layer and the
 * session values are reached through globals, the fixture or the test has to put them back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "../../velmar/io/DataStoreTestSupport.h"
#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/FoodBlock.h"
#include "game/blocks/TargetLightBlock.h"
#include "game/blocks/TerrainResourceBlock.h"
#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/SavedGameInfo.h"
#include "game/world/GameSession.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainMap.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"

using namespace savedgame;

namespace {

// Takes the place of the top layer so that a test can read which alerts were raised. It opens no
// window and returns nullptr.
class AlertRecorder : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool, int32_t type) override
    {
        alerts.push_back(text);
        types.push_back(type);
        return nullptr;
    }
    std::vector<std::string> alerts;
    std::vector<int32_t> types;
};

// A saved-data directory of its own for each test.
class ScratchDocuments : public TemporaryDirectory {
public:
    // The base class is built first, so path is ready here, and previous is filled before the
    // global changes. On destruction the global is restored before the base class gives up the
    // directory.
    ScratchDocuments() : previous(documentsDirectory) { documentsDirectory = path; }
    ~ScratchDocuments() { documentsDirectory = previous; }
    // A copy would restore the global a second time, possibly while the first object still relies
    // on its own directory.
    ScratchDocuments(const ScratchDocuments&) = delete;
    ScratchDocuments& operator=(const ScratchDocuments&) = delete;

    // The name is joined on directly, so path has to end with a separator.
    bool exists(const std::string& name) const { return fileExistsAtPath(path + name); }

    std::string previous;
};

// Owns the terrain of the running test, while the Environment only borrows it. The scratch
// directory is a member, so it is in force before SetUp starts and until after TearDown ends.
class SaveGameTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        clearAllData();
        // Saved games are kept in the selected player's section.
        resetCurrentPlayer();
        selectPlayer("player");
        previousTop = topLayer;
        // The global now points at a member of the fixture and must not outlive it, hence the
        // reset in TearDown.
        topLayer = &alerts;
        // With no current id, the first successful save has to make one.
        currentSaveId.clear();
        currentSaveInfo = SavedGameInfo{};
        gameState.gameMode = GameModeSandbox;
        playersList.clear();
    }

    void TearDown() override
    {
        // The globals let go of the world before it is deleted, so nothing that runs during the
        // deletion can reach a half-destroyed terrain through them.
        currentEnvironment = nullptr;
        environment.terrain = nullptr;
        environment.barracks = nullptr;
        environment.localCharacter = nullptr;
        delete terrain;
        terrain = nullptr;
        topLayer = previousTop;
        // A failed ASSERT leaves its test at once, so a hook that makes writes fail could still be
        // set here and would break the tests that follow.
        atomicWriteHook = nullptr;
        currentSaveId.clear();
        selectPlayer(std::string());
        clearAllData();
        WorldTest::TearDown();
    }

    // A generated world held by the current world layer.
    void generate(int32_t size = 24, int32_t type = 0, int32_t seed = 4242)
    {
        terrain = new Terrain(size, size, size);
        terrain->generateWorld(type, seed, 6);
        attach();
    }
    // An empty world without a generator: every block in it is saved.
    void emptyWorld(int32_t size = 8)
    {
        terrain = new Terrain(size, size, size);
        // Tests place single blocks in mid-air, for instance at (3, 3, 3) with nothing beneath
        // them.
        terrain->floatingBlocks = true;
        attach();
    }
    void attach()
    {
        environment.terrain = terrain;
        currentEnvironment = &environment;
    }

    // The highest real (not placeholder) natural block of a column.
    Block* surfaceBlock(int32_t x, int32_t z) const
    {
        // The search runs from the top down, so the first match is the highest. A column without a
        // natural block gives nullptr, which callers must rule out before using the result.
        for (int32_t y = terrain->getSizeY() - 1; y >= 0; --y) {
            Block* block = terrain->getBlockAt(x, y, z);
            if (block && !block->placeholder && block->getKind() == BlockKindNatural)
                return block;
        }
        return nullptr;
    }

    Environment environment;
    Terrain* terrain = nullptr;
    AlertRecorder alerts;
    TopLayer* previousTop = nullptr;
    ScratchDocuments documents;
};

// Reads the count stored in the header, so the buffer must be at least as long as the header.
int32_t recordCount(const std::vector<uint8_t>& file)
{
    return readRecordInt32(file.data(), kRecordCountOffset);
}

} // namespace

TEST(SavedGameRecordHelpers, LittleEndianAndClamped)
{
    uint8_t bytes[6] = {};
    // In 16 bits -2 is 0xFFFE, stored low byte first as FE FF. The unsigned reader sees the same
    // two bytes as 65534.
    writeRecordInt16(bytes, 0, -2);
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(readRecordInt16(bytes, 0), -2);
    EXPECT_EQ(readRecordUint16(bytes, 0), 0xFFFE);
    writeRecordInt16(bytes, 2, 40000); // beyond int16: the nearest value, not a wrap
    EXPECT_EQ(readRecordInt16(bytes, 2), 32767);
    writeRecordInt16(bytes, 2, -40000);
    EXPECT_EQ(readRecordInt16(bytes, 2), -32768);
    // The odd offset shows that values need no alignment: the four bytes land at 1 to 4, lowest
    // byte first.
    writeRecordInt32(bytes, 1, 0x01020304);
    EXPECT_EQ(bytes[1], 0x04);
    EXPECT_EQ(bytes[4], 0x01);
    EXPECT_EQ(readRecordInt32(bytes, 1), 0x01020304);
    writeRecordInt32(bytes, 1, -1);
    EXPECT_EQ(readRecordInt32(bytes, 1), -1);
}

TEST(SavedGameIds, OnlyDigitsOrTemp)
{
    // The match is exact, so "temp" fails where "Temp" passes. The last id consists of digits only
    // but has 21 of them, so length is limited too.
    struct Case { const char* id; bool valid; } cases[] = {
        {"17000000001", true}, {"0", true}, {"Temp", true}, {"", false}, {"temp", false}, {"12a", false},
        {" 12", false}, {"../12", false}, {"1/2", false}, {"-1", false}, {"123456789012345678901", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidSavedGameId(c.id), c.valid) << c.id;
        // A valid id such as "0" gives "game0.dat". A refused one gives an empty name, so no part
        // of it can end up in a path.
        EXPECT_EQ(savedGameFileName(c.id), c.valid ? "game" + std::string(c.id) + ".dat" : "") << c.id;
    }
}

TEST(SavedGameIds, NewIdIsSecondsAndOneDigit)
{
    // The clock is read on both sides of the call because the second may change in between.
    const long long before = std::time(nullptr);
    const std::string id = newSavedGameId();
    const long long after = std::time(nullptr);
    // A time of 1700000000 gives an id of 11 characters. The length is asserted first because the
    // last character is cut off below.
    ASSERT_EQ(id.size(), std::to_string(before).size() + 1);
    EXPECT_TRUE(isValidSavedGameId(id));
    EXPECT_NE(id, "Temp");
    const long long seconds = std::stoll(id.substr(0, id.size() - 1));
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST_F(SaveGameTest, GeneratedWorldSavesAsHeaderOnly)
{
    generate(24, 3, 777);
    environment.fixedHour = 7;
    const std::vector<uint8_t> file = buildSavedGameBuffer();
    // An untouched world needs no records, since the size, terrain type and seed in the header
    // describe it. The size is asserted before any header byte is read.
    ASSERT_EQ(file.size(), kHeaderSize);
    EXPECT_EQ(file[0], 6);
    EXPECT_EQ(recordCount(file), 0);
    const SavedWorldHeader world{file.data()};
    EXPECT_EQ(world.sizeX(), 24);
    EXPECT_EQ(world.sizeY(), 24);
    EXPECT_EQ(world.sizeZ(), 24);
    EXPECT_EQ(world.terrainType(), 3);
    EXPECT_EQ(world.seed(), 777);
    EXPECT_EQ(world.hour(), 7);
    EXPECT_EQ(SavedGameHeader{file.data()}.gameMode(), GameModeSandbox);
    EXPECT_FALSE(world.hasBarracks());
    // No barracks: its bytes stay zero.
    for (size_t i = kHasBarracksOffset; i < kHasBarracksOffset + 11; ++i)
        EXPECT_EQ(file[i], 0) << i;

    // A fixed hour of 0 or more was used above. With -1 the running clock is saved instead, cut
    // down to whole hours: 18.9 becomes 18.
    environment.fixedHour = -1;
    environment.currentHour = 18.9f;
    EXPECT_EQ(buildSavedGameBuffer()[kHourOffset], 18);
}

TEST_F(SaveGameTest, SideAddOnMakesAGeneratedBlockStored)
{
    generate();
    Block* ground = nullptr;
    BlockFace* side = nullptr;
    // Looks for a block that still matches the generator and has a face 3, because only such a
    // block is left out of the file until something is attached. The loops stop as soon as side is
    // set, so ground remains the block which that face belongs to.
    for (int32_t x = 2; x < 22 && !side; ++x)
        for (int32_t z = 2; z < 22 && !side; ++z)
            if ((ground = surfaceBlock(x, z)) && ground->getFace(3) && terrain->generator->getBlockType(x, ground->getCell().y, z) == ground->getTypeId())
                side = ground->getFace(3);
    ASSERT_NE(side, nullptr);
    // The baseline: without it, the record found below could have been there before the ladder.
    ASSERT_EQ(buildSavedGameBuffer().size(), kHeaderSize);

    ASSERT_NE(side->attachAddOn(BlockFaceAddOn::kLadder, 1, 255), nullptr);
    std::vector<uint8_t> file = buildSavedGameBuffer();
    ASSERT_EQ(file.size(), kHeaderSize + kBlockRecordSize);
    const uint8_t* record = file.data() + kHeaderSize;
    EXPECT_EQ(record[0], ground->getTypeId());
    // Face 3 uses record slot 2, so its flag is 1 << 2 = 4 and its type is stored at the add-on
    // offset plus 2.
    EXPECT_EQ(record[kRecordFlagsOffset], 1u << 2);
    EXPECT_EQ(record[kRecordAddOnOffset + 2], BlockFaceAddOn::kLadder);

    // Without the add-on the block equals what the generator yields again, and its record
    // disappears.
    side->detachAddOn();
    EXPECT_EQ(buildSavedGameBuffer().size(), kHeaderSize);
}

TEST_F(SaveGameTest, AddOnFaceBitsFollowTheRecordFaceOrder)
{
    emptyWorld();
    Block* block = terrain->createBlockAt(24, 3, 3, 3, 1, 255);
    ASSERT_NE(block, nullptr);
    // FaceDirection -> record slot (flag bit and byte 12 + slot).
    struct Case { int32_t face; size_t slot; } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 2}, {4, 5}, {5, 4}};
    for (const Case& c : cases) {
        BlockFace* face = block->getFace(c.face);
        ASSERT_NE(face, nullptr) << c.face;
        // Some add-ons go on side faces only: the first that the face takes.
        int32_t type = 0;
        // Once type is set the left side of the condition is false, so no second add-on is tried
        // on the face.
        for (int32_t candidate : {BlockFaceAddOn::kArmour, BlockFaceAddOn::kLandMine, BlockFaceAddOn::kLight})
            if (!type && face->attachAddOn(candidate, 1, 255))
                type = candidate;
        ASSERT_NE(type, 0) << c.face;
        uint8_t record[kBlockRecordSize] = {};
        block->writeSaveRecord(record);
        // Comparing the whole byte also proves that no other bit is set. For face 2 the slot is 3,
        // so the flag is 8.
        EXPECT_EQ(record[kRecordFlagsOffset], 1u << c.slot) << c.face;
        for (size_t slot = 0; slot < 6; ++slot)
            EXPECT_EQ(record[kRecordAddOnOffset + slot], slot == c.slot ? type : 0) << c.face;
        // The same block serves every case, so an add-on left in place would set a second bit in
        // the next record.
        face->detachAddOn();
    }
}

TEST_F(SaveGameTest, HitPointsAreTruncatedAndReadBack)
{
    emptyWorld();
    Block* block = terrain->createBlockAt(24, 2, 2, 2, 1, 255);
    ASSERT_NE(block, nullptr);
    // The field holds whole points in 16 unsigned bits, so the fraction is dropped and 1234.7
    // comes back as 1234.
    block->hp = 1234.7f;
    uint8_t record[kBlockRecordSize] = {};
    block->writeSaveRecord(record);
    EXPECT_EQ(readRecordUint16(record, kRecordHpOffset), 1234);
    // This block belongs to no terrain, so the test has to release it itself through
    // markForDeletion.
    Block* copy = createBlock(nullptr, 24, 1, 255);
    copy->readSaveRecord(record);
    EXPECT_FLOAT_EQ(copy->hp, 1234.0f);
    copy->markForDeletion(false);
}

TEST_F(SaveGameTest, RecordsFollowTheSizeRuleInCellOrder)
{
    generate();
    // Two built blocks above the ground and one dug-out generated cell.
    Block* a = surfaceBlock(5, 5);
    Block* b = surfaceBlock(9, 4);
    Block* dug = surfaceBlock(12, 12);
    ASSERT_TRUE(a && b && dug);
    // The cells are copied now because the dug block may be gone by the time its position is
    // compared.
    const Vec3 dugCell = dug->getCell();
    const Vec3 aCell = a->getCell();
    const Vec3 bCell = b->getCell();
    ASSERT_NE(terrain->createBlockAt(24, aCell.x, aCell.y + 1, aCell.z, 1, 255), nullptr);
    ASSERT_NE(terrain->createBlockAt(25, bCell.x, bCell.y + 1, bCell.z, 1, 255), nullptr);
    terrain->removeBlockAt(dugCell.x, dugCell.y, dugCell.z);
    deleteQueuedBlocks();

    const std::vector<uint8_t> file = buildSavedGameBuffer();
    // Only differences from the generated world are stored: the two added blocks take a full
    // record each, the removed one a short record. All other cells cost nothing.
    ASSERT_EQ(file.size(), kHeaderSize + 2 * kBlockRecordSize + 1 * kEmptyCellRecordSize);
    EXPECT_EQ(recordCount(file), 3);
    // x outermost: (5,..), (9,..), then the dug cell at x 12.
    const uint8_t* first = file.data() + kHeaderSize;
    // A full record starts with the block type and has its cell in bytes 3 to 5.
    EXPECT_EQ(first[0], 24);
    EXPECT_EQ(first[3], 5);
    EXPECT_EQ(first[4], aCell.y + 1);
    EXPECT_EQ(first[5], 5);
    const uint8_t* second = first + kBlockRecordSize;
    EXPECT_EQ(second[0], 25);
    EXPECT_EQ(second[3], 9);
    const uint8_t* empty = second + kBlockRecordSize;
    // A leading 0 marks the short form, where the cell follows at once in bytes 1 to 3. A reader
    // must look at the first byte to know how far to advance, as the two forms differ in length.
    const uint8_t expected[6] = {0, 12, static_cast<uint8_t>(dugCell.y), 12, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(empty, empty + 6), std::vector<uint8_t>(expected, expected + 6));
}

TEST_F(SaveGameTest, CanSaveGameRefusalsAndAlerts)
{
    // Each row gives the state to set up and the expected answer. Without a mode the refusal is
    // silent. An attack in progress blocks quickstart but not survival, and a turret spawn asks
    // for power only once the four player spawns are there.
    struct Case {
        const char* label;
        int32_t mode;
        bool multiplayer;
        int32_t attackState;
        int32_t playerSpawns;
        bool turretSpawn;
        bool power;
        bool result;
        const char* alert; // "" none
    } cases[] = {
        {"no mode", GameModeNone, false, 0, 0, false, false, false, ""},
        {"multiplayer", GameModeSandbox, true, 0, 0, false, false, false,
         "You can't save your game while playing multiplayer."},
        {"quickstart under attack", GameModeQuickstart, false, 1, 0, false, false, false,
         "You can't save your game in this mode once the attack has begun."},
        {"quickstart between attacks", GameModeQuickstart, false, 0, 0, false, false, true, ""},
        {"survival", GameModeSurvival, false, 1, 0, false, false, true, ""},
        {"arena with 3 spawns", GameModeArena, false, 0, 3, false, false, false,
         "You must build at least 4 player spawn blocks to save a map in this mode."},
        {"arena turret spawn without power", GameModeArena, false, 0, 4, true, false, false,
         "You must build a power block because you've built a turret spawn block."},
        {"arena turret spawn with power", GameModeArena, false, 0, 4, true, true, true, ""},
        {"arena with 4 spawns", GameModeArena, false, 0, 4, false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new world, since spawn blocks left from the previous one would count
        // towards the minimum.
        emptyWorld(12);
        gameState.gameMode = c.mode;
        gameState.attackState = c.attackState;
        playersList.clear();
        // Two rows in playersList are what makes the game count as multiplayer here.
        if (c.multiplayer)
            playersList.resize(2);
        for (int32_t i = 0; i < c.playerSpawns; ++i) {
            ASSERT_NE(terrain->addBlockAt(new Block(terrain, 90), 1 + i, 0, 1), nullptr);
        }
        if (c.turretSpawn) {
            ASSERT_NE(terrain->addBlockAt(new Block(terrain, 95), 1, 0, 5), nullptr);
        }
        if (c.power) {
            ASSERT_NE(terrain->createBlockAt(70, 6, 0, 6, 1, 255), nullptr);
        }

        alerts.alerts.clear();
        // The silent call goes first: it must give the same answer and leave the recorder empty,
        // so the one alert found later can only come from the second call.
        EXPECT_EQ(canSaveGame(false), c.result);
        EXPECT_TRUE(alerts.alerts.empty());
        EXPECT_EQ(canSaveGame(true), c.result);
        if (*c.alert) {
            EXPECT_EQ(alerts.alerts, std::vector<std::string>{c.alert});
            EXPECT_EQ(alerts.types, std::vector<int32_t>{-1});
        } else {
            EXPECT_TRUE(alerts.alerts.empty());
        }
        alerts.types.clear();
        // Same order as in TearDown: detach first, then delete. emptyWorld overwrites the terrain
        // pointer, so skipping this would leak one world per case.
        currentEnvironment = nullptr;
        environment.terrain = nullptr;
        delete terrain;
        terrain = nullptr;
        deleteQueuedBlocks();
        playersList.clear();
    }
    // The mode alone would allow saving, but the loop has left no current environment.
    gameState.gameMode = GameModeSandbox;
    EXPECT_FALSE(canSaveGame(true)) << "no world layer";
}

TEST_F(SaveGameTest, SaveWritesTheFileAndMetadataOnce)
{
    generate();
    ASSERT_NE(terrain->createBlockAt(24, 4, surfaceBlock(4, 4)->getCell().y + 1, 4, 1, 255), nullptr);
    // Counted before the refused save as well. The total rises by only 1 below, so a save refused
    // for lack of a name does not save the profile.
    const int32_t profileSaves = getPlayerSaveCount();

    EXPECT_FALSE(saveGame("")) << "no name yet";
    // The refused call may already have picked an id, and both outcomes are accepted.
    EXPECT_TRUE(currentSaveId.empty() || isValidSavedGameId(currentSaveId));
    ASSERT_TRUE(saveGame("North wall"));
    const std::string id = currentSaveId;
    ASSERT_TRUE(isValidSavedGameId(id));
    // Nothing in the world has changed since the save, so building the buffer again must give the
    // bytes that are on disk.
    const std::vector<uint8_t> expected = buildSavedGameBuffer();
    EXPECT_EQ(documents.read("game" + id + ".dat"), std::string(expected.begin(), expected.end()));
    EXPECT_TRUE(hasSavedGame(id));
    EXPECT_EQ(getSavedGameName(id), "North wall");
    EXPECT_EQ(getSavedGameVersion(id), 6);
    // This is the volume of the world, 24 * 24 * 24 = 13824 cells, not the number of records in
    // the file.
    EXPECT_EQ(getDataInt("game" + id + ".blockCount"), 24 * 24 * 24);
    EXPECT_EQ(getDataInt("game" + id + ".mode"), GameModeSandbox);
    const SavedGameInfo info = readGameMetadata(id);
    EXPECT_EQ(info.id, id);
    EXPECT_EQ(info.terrainMapType, 0);
    EXPECT_EQ(getPlayerSaveCount(), profileSaves + 1);
    ASSERT_EQ(savedGameList().size(), 1u);
    EXPECT_EQ(savedGameList()[0].name, "North wall");

    // An empty name keeps the saved one and the same file.
    ASSERT_TRUE(saveGame(""));
    EXPECT_EQ(currentSaveId, id);
    EXPECT_EQ(savedGameList().size(), 1u);
}

TEST_F(SaveGameTest, FailedWriteLeavesTheOldFileAndMetadata)
{
    generate();
    ASSERT_TRUE(saveGame("First"));
    const std::string id = currentSaveId;
    const std::string before = documents.read("game" + id + ".dat");
    const int32_t profileSaves = getPlayerSaveCount();

    // The world must differ from the saved one, otherwise an overwritten file would look the same
    // as an untouched one.
    ASSERT_NE(terrain->createBlockAt(24, 4, surfaceBlock(4, 4)->getCell().y + 1, 4, 1, 255), nullptr);
    // A hook that returns false makes the write fail without touching the file system.
    atomicWriteHook = [](const std::string&) { return false; };
    EXPECT_FALSE(saveGame("Second"));
    atomicWriteHook = nullptr;
    EXPECT_EQ(documents.read("game" + id + ".dat"), before);
    // The name stays "First" because the metadata may change only once the file has been written.
    // Otherwise the list would describe a world that is not on disk.
    EXPECT_EQ(getSavedGameName(id), "First");
    EXPECT_EQ(getPlayerSaveCount(), profileSaves + 1) << "the profile is saved all the same";
}

TEST_F(SaveGameTest, DeleteRemovesOnlyItsOwnKeysAndFiles)
{
    // The ids overlap on purpose: "1" begins "12" and ends "21". Matching keys on "game1" without
    // the dot would delete the data of "12" too.
    for (const char* id : {"1", "12", "21"}) {
        SavedGameInfo info = newSavedGameInfo();
        info.id = id;
        info.name = std::string("fort ") + id;
        writeGameMetadata(info);
        documents.write(std::string("game") + id + ".dat", "x");
        documents.write(std::string("game") + id + ".png", "p");
    }
    // This key contains "game1." but does not start with it, so it must survive the deletion.
    setDataString("xgame1.note", "kept");

    EXPECT_TRUE(deleteSavedGame("1"));
    EXPECT_FALSE(hasSavedGame("1"));
    EXPECT_TRUE(getDataKeys(getDataScope(), "game1.").empty());
    EXPECT_FALSE(documents.exists("game1.dat"));
    EXPECT_FALSE(documents.exists("game1.png"));
    EXPECT_TRUE(hasSavedGame("12"));
    EXPECT_TRUE(hasSavedGame("21"));
    EXPECT_EQ(getSavedGameName("12"), "fort 12");
    EXPECT_EQ(getDataString("xgame1.note"), "kept");
    EXPECT_TRUE(documents.exists("game12.dat"));
    EXPECT_TRUE(documents.exists("game21.png"));
    EXPECT_EQ(savedGameList().size(), 2u);

    // Without its ".id" key: false, but the keys and files still go.
    removeData("game12.id");
    EXPECT_FALSE(deleteSavedGame("12"));
    EXPECT_TRUE(getDataKeys(getDataScope(), "game12.").empty());
    EXPECT_FALSE(documents.exists("game12.dat"));
    EXPECT_TRUE(hasSavedGame("21"));
}

TEST_F(SaveGameTest, IdsThatAreNotDigitsTouchNothing)
{
    documents.write("game1.dat", "x");
    SavedGameInfo info = newSavedGameInfo();
    info.id = "1";
    writeGameMetadata(info);
    // A snapshot of every key in the scope, compared at the end, catches a stray key under
    // whatever name it was written.
    const std::vector<std::string> keysBefore = getDataKeys(getDataScope());

    // Several of these differ from the existing id "1" by very little, so trimming or partly
    // parsing them would hit the real game.
    for (const char* id : {"", "1/../1", "../1", "1 ", "1.", "x"}) {
        SCOPED_TRACE(id);
        SavedGameInfo bad = newSavedGameInfo();
        bad.id = id;
        // The write has to be dropped without a trace, as the function gives the caller no result
        // to check here.
        writeGameMetadata(bad);
        EXPECT_FALSE(deleteSavedGame(id));
        EXPECT_FALSE(hasSavedGame(id));
        EXPECT_EQ(getSavedGameVersion(id), 0);
        EXPECT_EQ(getSavedGameName(id), "");
        EXPECT_EQ(getSavedGameDifficulty(id), 0);
        EXPECT_EQ(readGameMetadata(id).mode, -1);
    }
    EXPECT_EQ(getDataKeys(getDataScope()), keysBefore);
    EXPECT_TRUE(documents.exists("game1.dat"));

    generate();
    // A bad current id makes the save fail. It is not replaced by a new id, as an empty one would
    // be.
    currentSaveId = "../1";
    EXPECT_FALSE(saveGame("escape"));
    EXPECT_FALSE(documents.exists("../1.dat"));
}

TEST_F(SaveGameTest, MetadataRoundTripAndDefaults)
{
    // For an unknown id the record comes back with defaults. The empty id is what tells it from a
    // real entry, as the date is filled in either way.
    SavedGameInfo fresh = readGameMetadata("55");
    EXPECT_EQ(fresh.mode, -1);
    EXPECT_EQ(fresh.terrainMapType, -1);
    EXPECT_TRUE(fresh.id.empty());
    EXPECT_GT(fresh.date, 0);

    SavedGameInfo info = newSavedGameInfo();
    info.id = "55";
    info.version = 6;
    info.mode = GameModeArena;
    info.difficulty = 2;
    // A fixed date in the past cannot be confused with the one that a new record receives.
    info.date = 1700000000;
    info.name = "Keep";
    info.description = "Two towers";
    info.author = "Ann";
    info.level = 9;
    info.terrainMapType = 4;
    info.blockCount = 4096;
    writeGameMetadata(info);
    const SavedGameInfo back = readGameMetadata("55");
    EXPECT_EQ(back.id, "55");
    EXPECT_EQ(back.mode, GameModeArena);
    EXPECT_EQ(back.difficulty, 2);
    EXPECT_EQ(back.date, 1700000000);
    EXPECT_EQ(back.description, "Two towers");
    EXPECT_EQ(back.author, "Ann");
    EXPECT_EQ(back.level, 9);
    EXPECT_EQ(back.terrainMapType, 4);
    EXPECT_EQ(back.blockCount, 4096);
    EXPECT_EQ(getSavedGameDifficulty("55"), 2);
    // An unknown game reports difficulty 0, so 0 alone does not show that the game exists.
    EXPECT_EQ(getSavedGameDifficulty("56"), 0);
    // Known only while ".id" holds the id itself.
    setDataString("game55.id", "5");
    EXPECT_FALSE(hasSavedGame("55"));
}

TEST_F(SaveGameTest, FoodAndDepositClassValues)
{
    emptyWorld();
    Block* farm = createBlock(nullptr, 74, 1, 255);
    ASSERT_NE(farm, nullptr);
    auto* food = static_cast<FoodBlock*>(farm);
    // Growth is kept in hundredths at byte 24, so 0.57 is stored as 57.
    food->growth = 0.57f;
    uint8_t record[kBlockRecordSize] = {};
    food->writeSaveRecord(record);
    EXPECT_EQ(readRecordInt16(record, 24), 57);
    // Reading limits growth to the range 0 to 1: a stored 250 gives 1.0 and a stored -5 gives 0.
    struct Case { int32_t stored; float growth; } cases[] = {{57, 0.57f}, {0, 0.0f}, {100, 1.0f}, {250, 1.0f}, {-5, 0.0f}};
    for (const Case& c : cases) {
        writeRecordInt16(record, 24, c.stored);
        food->readSaveRecord(record);
        EXPECT_FLOAT_EQ(food->growth, c.growth) << c.stored;
    }
    farm->markForDeletion(false);

    // Bytes from 24 on mean something different for each block class. Here 24 holds the mineral
    // amount and 26 the ground type, so a record can only be read by the class that wrote it.
    auto* deposit = static_cast<TerrainResourceBlock*>(createBlock(nullptr, 80, 0, 255));
    ASSERT_NE(deposit, nullptr);
    deposit->mineralAmount = 321;
    deposit->groundType = 11;
    uint8_t depositRecord[kBlockRecordSize] = {};
    deposit->writeSaveRecord(depositRecord);
    EXPECT_EQ(readRecordInt16(depositRecord, 24), 321);
    EXPECT_EQ(readRecordInt16(depositRecord, 26), 11);
    writeRecordInt16(depositRecord, 24, -40);
    deposit->readSaveRecord(depositRecord);
    EXPECT_EQ(deposit->getMineralAmount(), 0) << "a negative amount is not kept";
    // A normal amount after the negative one shows that the block still takes new values, and that
    // the ground type came through both reads.
    writeRecordInt16(depositRecord, 24, 150);
    deposit->readSaveRecord(depositRecord);
    EXPECT_EQ(deposit->getMineralAmount(), 150);
    EXPECT_EQ(deposit->groundType, 11);
    deposit->markForDeletion(false);
}

TEST_F(SaveGameTest, AvailabilityListKeepsOnlyIdsThatFitAByte)
{
    // The table has to be filled before the test looks up its entries.
    createBuildableObjects(0);
    generate();
    const BuildableObjectCatalogue::Table& table = BuildableObjectCatalogue::get().getLocalTable();
    std::vector<BuildableObject*> flipped;
    // The ids are out of order to show that the saved list follows the table, and 305 is there
    // because it does not fit in a byte.
    for (int32_t id : {305, 24, 201, 56}) {
        if (id < static_cast<int32_t>(table.size()) && table[id]) {
            // Only items that differ from their default are listed, so each one is flipped
            // whichever way its default goes.
            table[id]->available = !table[id]->availableByDefault;
            flipped.push_back(table[id]);
        }
    }
    // Three hits out of these four ids must include 201 or 305, so the table is long enough for
    // the lookup of 201 below.
    ASSERT_GE(flipped.size(), 3u);
    const std::vector<uint8_t> file = buildSavedGameBuffer();
    // The list ends at the first zero byte or at the end of its area, so a full list has no
    // terminator.
    std::vector<int32_t> listed;
    for (size_t i = 0; i < kAvailabilitySize && file[kAvailabilityOffset + i]; ++i)
        listed.push_back(file[kAvailabilityOffset + i]);
    std::vector<int32_t> expected;
    for (int32_t id : {24, 56, 201})
        if (table[id])
            expected.push_back(id);
    EXPECT_EQ(listed, expected) << "table order, and nothing above 255";
    BuildableObjectCatalogue::get().destroyAll();
}

TEST_F(SaveGameTest, BarracksCellsAreSavedAsDugOutAndInTheHeader)
{
    generate(24);
    Block* ground = surfaceBlock(10, 10);
    ASSERT_NE(ground, nullptr);
    auto* barracks = new Barracks(terrain);
    ASSERT_NE(terrain->placeStructureAt(barracks, 9, static_cast<int32_t>(ground->getCell().y), 9, true), nullptr);
    environment.barracks = barracks;
    barracks->hp = 2345.9f;
    // Ground blocks displaced by the barracks are freed before the cells are counted.
    deleteQueuedBlocks();

    // Where the generator had put a block, a barracks cell reads as dug out.
    int32_t expectedEmpty = 0;
    for (int32_t x = 0; x < 24; ++x)
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t z = 0; z < 24; ++z) {
                Block* block = terrain->getBlockAt(x, y, z);
                // Barracks cells that would be air anyway need no record. The others do, because a
                // world made from the seed alone would have ground inside the building.
                if (block && block->getKind() == BlockKindBarracks && terrain->generator->getBlockType(x, y, z) > 0)
                    ++expectedEmpty;
            }
    ASSERT_GT(expectedEmpty, 0);
    const std::vector<uint8_t> file = buildSavedGameBuffer();
    // The building itself adds no block records: it is described in the header, and the file holds
    // short records only.
    EXPECT_EQ(file.size(), kHeaderSize + kEmptyCellRecordSize * expectedEmpty);
    EXPECT_EQ(recordCount(file), expectedEmpty);
    for (size_t at = kHeaderSize; at < file.size(); at += kEmptyCellRecordSize)
        EXPECT_EQ(file[at], 0) << at;
    const SavedWorldHeader world{file.data()};
    EXPECT_TRUE(world.hasBarracks());
    EXPECT_EQ(world.barracksLevel(), barracks->level);
    EXPECT_EQ(world.barracksHp(), 2345);
    // The header stores one cell, the anchor, for the whole structure.
    const Vec3 anchor = barracks->getAnchorCell();
    EXPECT_EQ(world.barracksCell(0), anchor.x);
    EXPECT_EQ(world.barracksCell(1), anchor.y);
    EXPECT_EQ(world.barracksCell(2), anchor.z);

    // With free build on, the full hit points are saved instead of the current 2345.9.
    freeBuild = true;
    EXPECT_EQ(SavedWorldHeader{buildSavedGameBuffer().data()}.barracksHp(), static_cast<int32_t>(barracks->maxHp));
    freeBuild = false;
}

TEST_F(SaveGameTest, SpotlightWithoutTargetStoresMinusOne)
{
    emptyWorld();
    auto* light = dynamic_cast<TargetLightBlock*>(terrain->createBlockAt(76, 3, 0, 3, 1, 255));
    ASSERT_NE(light, nullptr);
    // A negative x in beamPoint means that the light has no target.
    ASSERT_LT(light->beamPoint.x, 0.0f);
    uint8_t record[kBlockRecordSize] = {};
    light->writeSaveRecord(record);
    // The three target coordinates are stored as separate 16-bit values, each -1 when there is no
    // target.
    for (size_t offset : {26, 28, 30})
        EXPECT_EQ(readRecordInt16(record, offset), -1) << offset;

    auto* copy = dynamic_cast<TargetLightBlock*>(terrain->createBlockAt(76, 5, 0, 5, 1, 255));
    ASSERT_NE(copy, nullptr);
    // A value other than 0 is planted so that the 0 expected below must come from the record.
    copy->roundsLeft = 9;
    copy->readSaveRecord(record);
    EXPECT_LT(copy->beamPoint.x, 0.0f);
    EXPECT_EQ(copy->roundsLeft, 0);
}

TEST_F(SaveGameTest, GameHeaderHoldsTheSessionValues)
{
    generate();
    EnemyPlayer planner(3);
    EnemyPlayer* previousOpponent = opponent;
    // The planner lives on the stack, so the global has to be given its old value back before the
    // test returns.
    opponent = &planner;
    // The four directions appear in the header as squad plan entries 0 to 3, in the same order,
    // with -1 kept as it is.
    planner.setDirections(2, 0, -1, -1);
    setCurrencyAmount("gold", 321, -1);
    setCurrencyAmount("wood", 45, -1);
    setCurrencyAmount("minerals", 6, -1);
    // Wood is left out, so a resource with no spending has to be saved as 0.
    getSpentResources().set("gold", 40);
    getSpentResources().set("minerals", 9);
    difficulty = DifficultyHard;
    // Battle time is saved in whole units, cut and not rounded: 65.9 becomes 65.
    battleTime = 65.9f;
    totalKills = 5;
    blocksBuilt = 7;
    totalBlocksLost = 2;
    currentLevel = 4;

    // The level and the squad plan are checked in survival mode because sandbox leaves both out,
    // as the second half shows.
    gameState.gameMode = GameModeSurvival;
    std::vector<uint8_t> file = buildSavedGameBuffer();
    SavedGameHeader game{file.data()};
    EXPECT_EQ(game.gameMode(), GameModeSurvival);
    EXPECT_EQ(game.difficulty(), DifficultyHard);
    // The header is compared with the balance that the getter reports, not with the literal passed
    // to the setter.
    EXPECT_EQ(game.gold(), getCurrencyAmount("gold", -1));
    EXPECT_EQ(game.wood(), getCurrencyAmount("wood", -1));
    EXPECT_EQ(game.minerals(), getCurrencyAmount("minerals", -1));
    EXPECT_EQ(game.battleTime(), 65);
    EXPECT_EQ(game.totalKills(), 5);
    EXPECT_EQ(game.blocksBuilt(), 7);
    EXPECT_EQ(game.totalBlocksLost(), 2);
    EXPECT_EQ(game.currentLevel(), 4);
    EXPECT_EQ(std::vector<int32_t>({game.squadPlan(0), game.squadPlan(1), game.squadPlan(2), game.squadPlan(3)}),
              std::vector<int32_t>({2, 0, -1, -1}));
    SavedWorldHeader world{file.data()};
    EXPECT_EQ(world.spentGold(), 40);
    EXPECT_EQ(world.spentWood(), 0);
    EXPECT_EQ(world.spentMinerals(), 9);
    EXPECT_EQ(world.characterHp(), 0) << "no character";

    // Other modes keep neither the level nor the plan.
    gameState.gameMode = GameModeSandbox;
    file = buildSavedGameBuffer();
    // The range runs from the level to the end of the plan, whose four entries take 16 bytes. The
    // level and the directions are still set, so the zeros are due to the mode alone.
    for (size_t i = kCurrentLevelOffset; i < kSquadPlanOffset + 16; ++i)
        EXPECT_EQ(file[i], 0) << i;

    opponent = previousOpponent;
    getSpentResources().clear();
    // These globals are not reset by this fixture's own code, so the test restores them itself.
    difficulty = DifficultyNormal;
    battleTime = 0.0f;
    totalKills = blocksBuilt = totalBlocksLost = currentLevel = 0;
}

TEST_F(SaveGameTest, LocalCharacterHitPointsTruncatedOrFullUnderFreeBuild)
{
    generate();
    auto* character = new TerrainPlayerCharacter(terrain);
    terrain->characters.push_back(character);
    character->isLocal = true;
    // The character is entered in the terrain's list and in the environment, and it is marked as
    // local before the environment receives it.
    environment.addPlayerCharacter(character);
    character->maxHp = 250.0f;
    character->hp = 87.9f;
    // The temporary buffer lives until the end of the whole statement, so the pointer is still
    // valid when the value is read. 87.9 is cut to 87.
    EXPECT_EQ(SavedWorldHeader{buildSavedGameBuffer().data()}.characterHp(), 87);
    freeBuild = true;
    EXPECT_EQ(SavedWorldHeader{buildSavedGameBuffer().data()}.characterHp(), 250);
    freeBuild = false;
    // The environment and the global drop the character before TearDown deletes the terrain, so
    // neither keeps a pointer into a world that is gone.
    environment.playerCharacters.clear();
    currentLocalCharacter = nullptr;
}
