#include <gtest/gtest.h>

#include "game/progress/PlayerProgress.h"

#include <string>
#include <vector>

#include "GameSessionTestFixture.h"
#include "SavedGameFixtures.h"
#include "../../velmar/io/DataStoreTestSupport.h"
#include "../../velmar/services/FakeNetworking.h"
#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/BlockStructure.h"
#include "game/blocks/TargetLightBlock.h"
#include "game/blocks/TurretBlock.h"
#include "game/blocks/ZipLineBlock.h"
#include "game/items/BuildableObject.h"
#include "game/multiplayer/LocalPlayer.h"
#include "velmar/profile/Currencies.h"
#include "game/progress/SavedGameInfo.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/SavedGame.h"
#include "game/world/Terrain.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/io/Compression.h"
#include "velmar/io/DataManager.h"
#include "velmar/io/Files.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ServiceSettings.h"

using namespace savedgamefixture;

namespace {

class AlertRecorder : public TopLayer {
public:
    // Keeps the text and makes no window, so code that shows an alert gets null back here.
    AlertWindow* showAlert(const std::string& text, bool, int32_t) override
    {
        alerts.push_back(text);
        return nullptr;
    }
    std::vector<std::string> alerts;
};

// A network that ends sessions on request and records the reason.
class EndingNetwork : public SessionTestNetwork {
public:
    // Ending the session only notes the reason: inGame stays true, so a second call would show up
    // as a second entry.
    EndingNetwork() : SessionTestNetwork(1, {2}) { inGame = true; }
    void endSession(int32_t reason) override { reasons.push_back(reason); }
    std::vector<int32_t> reasons;
};

// Answers a download by writing the given bytes as its save path (or failing).
class FakeDownloads : public FakeNetworking {
public:
    // The send pass and the answer, as the service would give them a tick later.
    void respond()
    {
        // The details of a request are noted before it is answered; after that it is not touched
        // again.
        for (NetworkingRequest* request : collect()) {
            urls.push_back(request->url);
            keys.push_back(request->parameters["key"]);
            parameterNames.push_back(request->parameters.size());
            // One flag for two conditions: the request is not a GET and it is to be signed.
            posted.push_back(request->requestType != NetworkingRequest::kTypeGet && request->sign);
            timeouts.push_back(request->timeout);
            kinds.push_back(request->responseKind);
            paths.push_back(request->savePath);
            if (fail)
                answer(request, NetworkingRequest::kFailedEvent);
            else
                answer(request, NetworkingRequest::kFinishedEvent, std::string(reply.begin(), reply.end()));
        }
    }
    bool fail = false;
    Bytes reply;
    std::vector<std::string> urls, keys, paths;
    std::vector<float> timeouts;
    std::vector<int32_t> kinds;
    std::vector<size_t> parameterNames;
    std::vector<bool> posted;
};

class ScratchDocuments : public TemporaryDirectory {
public:
    // The member takes the old directory before the body replaces it. The destructor puts it back
    // before the base class is destroyed, so the global no longer refers to the temporary
    // directory by then. Copies are ruled out because each would restore the directory in turn.
    ScratchDocuments() : previous(documentsDirectory) { documentsDirectory = path; }
    ~ScratchDocuments() { documentsDirectory = previous; }
    ScratchDocuments(const ScratchDocuments&) = delete;
    ScratchDocuments& operator=(const ScratchDocuments&) = delete;
    std::string previous;
};

// A version-6 file over a 16-cell flat world with the given records.
Bytes makeFile(const WorldSpec& world, const std::vector<Bytes>& records)
{
    // The count in the header comes from the list, so the file is consistent as built; tests that
    // want a wrong count write it afterwards.
    Bytes file = header(world, static_cast<int32_t>(records.size()));
    for (const Bytes& r : records)
        append(file, r);
    return file;
}

// A version-6 file with the structure id of every block record zeroed.
Bytes withoutStructureIds(Bytes file)
{
    // Records follow the header without separators and come in two sizes: a first byte of 0 marks
    // an empty cell, another value a block. Each step has to use the right size, or the walk would
    // zero bytes in the middle of later records. The structure id is the four bytes from offset
    // 20, and the bound keeps a cut last record from being written past its end.
    size_t at = savedgame::kHeaderSize;
    while (at < file.size()) {
        if (file[at] == 0) {
            at += savedgame::kEmptyCellRecordSize;
            continue;
        }
        for (size_t i = 0; i < 4 && at + 20 + i < file.size(); ++i)
            file[at + 20 + i] = 0;
        at += savedgame::kBlockRecordSize;
    }
    return file;
}

BlockSpec blockAt(uint8_t type, uint8_t x, uint8_t y, uint8_t z)
{
    // The other fields keep the defaults of BlockSpec, so a test sets just what it is about.
    BlockSpec b;
    b.type = type;
    b.x = x;
    b.y = y;
    b.z = z;
    return b;
}

class LoadGameTest : public GameSessionTest {
protected:
    void SetUp() override
    {
        GameSessionTest::SetUp();
        // Stored data is wiped before the player is selected, so the test starts without saved
        // games of an earlier one.
        clearAllData();
        // Saved games are kept in the selected player's section.
        resetCurrentPlayer();
        selectPlayer("player");
        previousTop = topLayer;
        topLayer = &alerts;
        currentSaveId.clear();
        playersList.clear();
        gameState.gameMode = GameModeSandbox;
    }

    void TearDown() override
    {
        // The loaded bytes and the world go first, while the fixture's other parts are still in
        // place.
        freeLoadedGame();
        savedGamePending = false;
        delete terrain;
        terrain = nullptr;
        // Tests hand in services that are local to them and already gone by now, so the global
        // pointer must be dropped.
        setNetworking(nullptr);
        clearServiceSettingOverride("contentServer");
        // The recorder is a member of the fixture, so the global must stop pointing at it before
        // the fixture is destroyed.
        topLayer = previousTop;
        currentSaveId.clear();
        pendingMapKey.clear();
        playersList.clear();
        selectPlayer(std::string());
        clearAllData();
        GameSessionTest::TearDown();
    }

    // A fresh 16-cell world built from the file; false when refused.
    bool load(const Bytes& file, std::string* error = nullptr)
    {
        // A new terrain for each load, so no block of an earlier file remains. After a refusal the
        // unbuilt terrain stays in place for the test to look at.
        delete terrain;
        terrain = new Terrain(16, 16, 16);
        return terrain->loadGame(file, error);
    }

    // The lowest empty cell of a column of the generated flat world.
    int32_t groundTop(int32_t x, int32_t z)
    {
        // The answer fits a loaded file only if that file generates the same world: terrain type
        // 6, seed 77, generation level 6 and 16 cells each way. A column without an empty cell
        // would give 16.
        Terrain probe(16, 16, 16);
        probe.generateWorld(6, 77, 6);
        int32_t y = 0;
        while (y < 16 && probe.getBlockAt(x, y, z))
            ++y;
        return y;
    }

    void playNetworkGame(int32_t mode)
    {
        // Held by the fixture and not by the test, so it outlives the test body; the base TearDown
        // takes it out of use before it is destroyed.
        network = std::make_unique<SessionTestNetwork>(1, std::vector<int32_t>{2});
        setGameNetwork(network.get());
        gameState.gameMode = mode;
    }

    Terrain* terrain = nullptr;
    AlertRecorder alerts;
    TopLayer* previousTop = nullptr;
    ScratchDocuments documents;
    std::unique_ptr<SessionTestNetwork> network;
};

} // namespace

// ---- the file checks ----

TEST_F(LoadGameTest, EveryTruncationOfASmallFileIsRefused)
{
    const int32_t y = groundTop(3, 3);
    for (uint8_t version : {uint8_t(1), uint8_t(3), uint8_t(4), uint8_t(5), uint8_t(6)}) {
        WorldSpec world;
        world.version = version;
        Bytes file;
        const BlockSpec block = blockAt(24, 3, static_cast<uint8_t>(y), 3);
        // Versions below 4 use the packed header and packed records, and have no empty-cell record
        // here, so a second block takes its place.
        if (version < 4) {
            file = packedHeader(world, 2);
            append(file, packedRecord(block));
            append(file, packedRecord(blockAt(24, 4, static_cast<uint8_t>(y), 4)));
        } else {
            file = header(world, 2);
            Bytes record = blockRecord(block);
            // Version 4 block records are 32 bytes long; the bytes that later versions add are cut
            // off.
            if (version == 4)
                record.resize(32);
            append(file, record);
            append(file, emptyCellRecord(5, static_cast<uint8_t>(y - 1), 5));
        }
        std::string error;
        // The whole file has to pass first, otherwise the refusals below could come from something
        // other than the missing bytes.
        ASSERT_TRUE(checkSavedGameBuffer(file.data(), file.size(), error)) << int(version) << ": " << error;
        // Runs from no bytes at all to one byte short, so cuts inside the header, at record
        // borders and inside records are covered.
        for (size_t length = 0; length < file.size(); ++length) {
            EXPECT_FALSE(checkSavedGameBuffer(file.data(), length, error)) << "version " << int(version) << " at "
                                                                          << length;
            EXPECT_FALSE(error.empty());
        }
        // The world side refuses a cut file too and builds nothing.
        Bytes cut(file.begin(), file.end() - 1);
        EXPECT_FALSE(load(cut, &error));
        // The refusal has to come before the world is generated: not even the bottom cell may hold
        // a block.
        EXPECT_FALSE(terrain->isBuilt());
        EXPECT_EQ(terrain->getBlockAt(3, 0, 3), nullptr);
    }
}

TEST_F(LoadGameTest, MalformedHeadersAreRefusedWithTheirReason)
{
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
        const char* reason;
    };
    // The damage goes to fixed header offsets: byte 0 is the version, 433, 437 and 441 are width,
    // height and depth, 446 is the terrain type and 453 the record count. A depth of 0 means as
    // deep as wide, so a width of 300 is reported for both.
    const Case cases[] = {
        {"version 0", [](Bytes& f) { f[0] = 0; }, "no valid version"},
        {"future version 7", [](Bytes& f) { f[0] = 7; }, "version 7, newer"},
        {"version 200 (negative when signed)", [](Bytes& f) { f[0] = 200; }, "version 200, newer"},
        {"huge record count", [](Bytes& f) { put32(f, 453, 0x7FFFFFFF); }, "claims 2147483647 records"},
        {"negative record count", [](Bytes& f) { put32(f, 453, -1); }, "negative record count"},
        {"world too wide", [](Bytes& f) { put32(f, 433, 257); }, "larger than 256"},
        {"world too tall", [](Bytes& f) { put32(f, 437, 100000); }, "larger than 256"},
        {"default depth follows a bad width", [](Bytes& f) {
             put32(f, 433, 300);
             put32(f, 441, 0);
         }, "300 x 16 x 300"},
        {"terrain type 10", [](Bytes& f) { f[446] = 10; }, "unknown terrain type 10"},
        {"terrain type 255", [](Bytes& f) { f[446] = 255; }, "unknown terrain type 255"},
        {"count one past the records", [](Bytes& f) { put32(f, 453, 2); }, "record 2 of 2"},
    };
    for (const Case& c : cases) {
        // A sound file with one record. Each row changes just its own bytes, so a claimed count of
        // 2 fails on the second record.
        Bytes file = makeFile(WorldSpec{}, {blockRecord(blockAt(24, 3, 5, 3))});
        c.damage(file);
        std::string error;
        EXPECT_FALSE(checkSavedGameBuffer(file.data(), file.size(), error)) << c.what;
        // Looks for the row's phrase inside the message, because the refusal alone would not show
        // that the right check caught it.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(load(file)) << c.what;
        EXPECT_FALSE(terrain->isBuilt()) << c.what;
    }
    std::string error;
    // With a length of 0 the pointer must not be read at all.
    EXPECT_FALSE(checkSavedGameBuffer(nullptr, 0, error));
    EXPECT_EQ(error, "the saved game is empty");
}

TEST_F(LoadGameTest, WorldSizesAtTheLimitAndDefaultsPass)
{
    WorldSpec world;
    // 256 is the largest size allowed. The height of 0 becomes the default of 30, and the negative
    // depth becomes the width, 256.
    world.sizeX = 256;
    world.sizeY = 0;
    world.sizeZ = -3;
    const Bytes file = makeFile(world, {});
    std::string error;
    EXPECT_TRUE(checkSavedGameBuffer(file.data(), file.size(), error)) << error;
    int32_t x = 0, y = 0, z = 0;
    // Kept in a variable because the header view below is given a pointer into it.
    const auto headers = convertSavedGameHeaders(file.data(), file.size());
    getSavedWorldSize(savedgame::SavedWorldHeader{headers.data()}, x, y, z);
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 30);
    EXPECT_EQ(z, 256);
}

// ---- the world side ----

TEST_F(LoadGameTest, SinglePlayGivesTheLocalTeamAndPlayerButNaturalBlocksNoTeam)
{
    const int32_t y = groundTop(3, 3);
    BlockSpec built = blockAt(24, 3, static_cast<uint8_t>(y), 3);
    built.team = 7;
    built.owner = 9;
    BlockSpec rock = blockAt(14, 4, static_cast<uint8_t>(y), 4);
    rock.team = 7;
    // Differs from the team 7 in the records, so the checks can tell the player's team from the
    // saved one.
    gameState.localTeam = 3;
    ASSERT_TRUE(load(makeFile(WorldSpec{}, {blockRecord(built), blockRecord(rock)})));
    EXPECT_TRUE(terrain->isBuilt());
    Block* a = terrain->getBlockAt(3, y, 3);
    Block* b = terrain->getBlockAt(4, y, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->getTypeId(), 24);
    EXPECT_EQ(a->getTeam(), 3);
    // The owner is held as a byte, where a player number below 0 stands as 255.
    EXPECT_EQ(a->getOwner(), getLocalPlayerNumber() < 0 ? 255 : getLocalPlayerNumber());
    EXPECT_EQ(a->paintColor[0], 10);
    EXPECT_EQ(a->paintColor[2], 30);
    EXPECT_EQ(b->getTypeId(), 14);
    // Natural ground gets team 0, whatever the record says.
    EXPECT_EQ(b->getTeam(), 0);
}

TEST_F(LoadGameTest, TeamAndOwnerByNetworkMode)
{
    struct Case {
        int32_t mode;
        uint8_t version;
        int32_t team, owner;
    };
    // The record says team 5, owner 2.
    const Case cases[] = {
        {GameModeArena, 6, 0, 255},
        {GameModeCoOp, 6, 4, 255},
        {GameModeSurvival, 6, 5, 2},
        {GameModeSurvival, 5, 5, 2},
        {GameModeSurvival, 4, 0, 0}, // version 4 has no team or owner bytes
    };
    const int32_t y = groundTop(3, 3);
    for (const Case& c : cases) {
        // The saved team and owner can matter only in a network game; in single play the local
        // ones are used, as the test above shows.
        playNetworkGame(c.mode);
        // Chosen to differ from the record's 5: co-op must show 4, survival 5 and the arena 0.
        gameState.localTeam = 4;
        WorldSpec world;
        world.version = c.version;
        BlockSpec spec = blockAt(24, 3, static_cast<uint8_t>(y), 3);
        spec.team = 5;
        spec.owner = 2;
        Bytes record = blockRecord(spec);
        if (c.version == 4)
            record.resize(32);
        ASSERT_TRUE(load(makeFile(world, {record})));
        Block* block = terrain->getBlockAt(3, y, 3);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->getTeam(), c.team) << c.mode << " v" << int(c.version);
        EXPECT_EQ(block->getOwner(), c.owner) << c.mode << " v" << int(c.version);
    }
}

TEST_F(LoadGameTest, EmptyCellRecordsRemoveGeneratedBlocksOnly)
{
    const int32_t y = groundTop(6, 6);
    // With y at 0, the cast of y - 1 to a byte would wrap to 255 and the first record would name a
    // cell outside the world.
    ASSERT_GE(y, 1);
    // The first record takes away the top ground block, the second names a cell that is already
    // empty and the third lies outside the 16-cell world. The last two must do nothing, and the
    // load still succeeds.
    ASSERT_TRUE(load(makeFile(WorldSpec{}, {emptyCellRecord(6, static_cast<uint8_t>(y - 1), 6),
                                             emptyCellRecord(6, static_cast<uint8_t>(y + 3), 6),
                                             emptyCellRecord(200, 1, 1)})));
    EXPECT_EQ(terrain->getBlockAt(6, y - 1, 6), nullptr);
    // The block below and the neighbouring column must be left as generated.
    EXPECT_NE(terrain->getBlockAt(6, y - 2, 6), nullptr);
    EXPECT_NE(terrain->getBlockAt(7, y - 1, 6), nullptr);
    EXPECT_EQ(terrain->getBlockAt(6, y + 3, 6), nullptr);
}

TEST_F(LoadGameTest, ARecordThatCannotBePlacedLeavesNothingRegistered)
{
    // The generated world may hold blocks of this kind itself, so its own count is the one to
    // compare with, not 0.
    Terrain reference(16, 16, 16);
    reference.generateWorld(6, 77, 6);
    const size_t before = reference.blocksByKind[4].size();
    // Outside the world on x, and an unknown type id.
    ASSERT_TRUE(load(makeFile(WorldSpec{}, {blockRecord(blockAt(24, 40, 5, 3)), blockRecord(blockAt(105, 3, 5, 3))})));
    // A record that cannot be placed is skipped, not refused. A block created for it and then
    // dropped must not stay behind in the lists by kind.
    EXPECT_EQ(terrain->blocksByKind[4].size(), before);
    EXPECT_EQ(terrain->countBlocks(24, -1), 0);
}

TEST_F(LoadGameTest, HitPointsFromTheFileAreKeptInRange)
{
    const int32_t y = groundTop(3, 3);
    BlockSpec high = blockAt(24, 3, static_cast<uint8_t>(y), 3);
    // Hit points are held between 1 and the block's maximum: 65535 comes down to the maximum, 0
    // goes up to 1 so that no block loads already destroyed, and 7 passes unchanged.
    high.hp = 65535;
    BlockSpec zero = blockAt(24, 5, static_cast<uint8_t>(y), 5);
    zero.hp = 0;
    BlockSpec mid = blockAt(24, 7, static_cast<uint8_t>(y), 7);
    mid.hp = 7;
    ASSERT_TRUE(load(makeFile(WorldSpec{}, {blockRecord(high), blockRecord(zero), blockRecord(mid)})));
    Block* a = terrain->getBlockAt(3, y, 3);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->hp, a->maxHp);
    EXPECT_EQ(terrain->getBlockAt(5, y, 5)->hp, 1.0f);
    EXPECT_EQ(terrain->getBlockAt(7, y, 7)->hp, 7.0f);
}

TEST_F(LoadGameTest, FaceAddOnsComeBackOnTheirFaces)
{
    const int32_t y = groundTop(3, 3);
    BlockSpec spec = blockAt(24, 3, static_cast<uint8_t>(y), 3);
    // Record slot 2 is +x (FaceDirection 3), slot 3 is -x (FaceDirection 2).
    spec.flags = 0x04 | 0x08;
    spec.addOns[2] = BlockFaceAddOn::kLadder;
    spec.addOns[3] = BlockFaceAddOn::kLadder;
    ASSERT_TRUE(load(makeFile(WorldSpec{}, {blockRecord(spec)})));
    Block* block = terrain->getBlockAt(3, y, 3);
    ASSERT_NE(block, nullptr);
    // Slot and face numbers are swapped for this pair, and both slots hold the same add-on, so
    // what is checked is that these two faces carry one.
    EXPECT_EQ(block->getFace(3)->getAddOnType(), BlockFaceAddOn::kLadder);
    EXPECT_EQ(block->getFace(2)->getAddOnType(), BlockFaceAddOn::kLadder);
    // -1 is the answer of a face without an add-on.
    EXPECT_EQ(block->getFace(0)->getAddOnType(), -1);
    EXPECT_EQ(block->getFace(5)->getAddOnType(), -1);
}

TEST_F(LoadGameTest, BlocksOfOneSavedStructureIdShareOneStructure)
{
    const int32_t y = groundTop(3, 3);
    std::vector<Bytes> records;
    for (uint8_t x : {uint8_t(3), uint8_t(4), uint8_t(5)}) {
        BlockSpec spec = blockAt(24, x, static_cast<uint8_t>(y), 3);
        spec.structureKind = kStructurePlain;
        // The saved id serves to group records: the three blocks with 812 must end up in one
        // structure, the one with 813 in another.
        spec.structureId = 812;
        records.push_back(blockRecord(spec));
    }
    BlockSpec other = blockAt(24, 7, static_cast<uint8_t>(y), 3);
    other.structureKind = kStructurePlain;
    other.structureId = 813;
    records.push_back(blockRecord(other));
    // A kind createStructure does not make leaves the block without one.
    BlockSpec barracksKind = blockAt(24, 9, static_cast<uint8_t>(y), 3);
    barracksKind.structureKind = kStructureBarracks;
    barracksKind.structureId = 900;
    records.push_back(blockRecord(barracksKind));
    ASSERT_TRUE(load(makeFile(WorldSpec{}, records)));
    BlockStructure* shared = terrain->getBlockAt(3, y, 3)->structure;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(terrain->getBlockAt(4, y, 3)->structure, shared);
    EXPECT_EQ(terrain->getBlockAt(5, y, 3)->structure, shared);
    // Counts the members, so a block that points at the structure without being listed in it would
    // be noticed.
    EXPECT_EQ(shared->blocks.size(), 3u);
    ASSERT_NE(terrain->getBlockAt(7, y, 3)->structure, nullptr);
    EXPECT_NE(terrain->getBlockAt(7, y, 3)->structure, shared);
    EXPECT_EQ(terrain->getBlockAt(9, y, 3)->structure, nullptr);
}

TEST_F(LoadGameTest, ConnectedZipLinesReconnectInEitherCellOrder)
{
    const int32_t y = groundTop(3, 3);
    // Position and record order change together. In the first run the origin is read while its
    // target does not exist yet, in the second the target comes first and names an origin still to
    // be read.
    for (bool firstIsOrigin : {true, false}) {
        // Line 1 links out to line 2; line 2 records line 1 as linking in.
        BlockSpec origin = blockAt(96, firstIsOrigin ? 3 : 9, static_cast<uint8_t>(y), 3);
        // The first value is the line's own id, the next two are lines it links to, the last two
        // are lines linking in, and -1 marks an unused slot.
        origin.values[0] = 1;
        origin.values[1] = 2;
        origin.values[2] = -1;
        origin.values[3] = -1;
        origin.values[4] = -1;
        BlockSpec target = blockAt(96, firstIsOrigin ? 9 : 3, static_cast<uint8_t>(y), 3);
        target.values[0] = 2;
        target.values[1] = -1;
        target.values[2] = -1;
        target.values[3] = 1;
        target.values[4] = -1;
        ASSERT_TRUE(load(makeFile(WorldSpec{}, {blockRecord(firstIsOrigin ? origin : target),
                                                 blockRecord(firstIsOrigin ? target : origin)})));
        auto* one = dynamic_cast<ZipLineBlock*>(terrain->getBlockAt(firstIsOrigin ? 3 : 9, y, 3));
        auto* two = dynamic_cast<ZipLineBlock*>(terrain->getBlockAt(firstIsOrigin ? 9 : 3, y, 3));
        ASSERT_NE(one, nullptr);
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(one->lineId, 1);
        EXPECT_EQ(two->lineId, 2);
        // Both ends have to know the link: the origin lists 2 as going out, the target lists 1 as
        // coming in.
        EXPECT_EQ(one->outLinks[0], 2) << firstIsOrigin;
        EXPECT_EQ(two->inLinks[0], 1) << firstIsOrigin;
        // Torn down inside the loop, and the queued blocks deleted, so the second run starts
        // without the first one's zip lines.
        delete terrain;
        terrain = nullptr;
        deleteQueuedBlocks();
    }
}

TEST_F(LoadGameTest, FallingFlagStartsTheFall)
{
    const int32_t y = groundTop(3, 3);
    BlockSpec spec = blockAt(24, 3, static_cast<uint8_t>(y + 4), 3);
    // This flag marks a block that was falling when the game was saved. Four cells above the
    // ground it has nothing beneath it.
    spec.flags = 0x40;
    ASSERT_TRUE(load(makeFile(WorldSpec{}, {blockRecord(spec)})));
    // A falling block leaves the grid and is kept in the terrain's list of falling blocks instead,
    // so its cell reads as empty.
    EXPECT_EQ(terrain->getBlockAt(3, y + 4, 3), nullptr);
    ASSERT_EQ(terrain->fallingBlocks.size(), 1u);
    EXPECT_EQ(terrain->fallingBlocks.front()->getTypeId(), 24);
}

TEST_F(LoadGameTest, PackedVersionsReadTheirRecordsAndBuryWalledInGround)
{
    // Old generation levels build no blocks: old files store every natural
    // block. A 3-cell rock cube in cell order, then a building block.
    for (uint8_t version : {uint8_t(1), uint8_t(2), uint8_t(3)}) {
        WorldSpec world;
        world.version = version;
        std::vector<BlockSpec> specs;
        // The order of x, then y, then z matters: whether a block counts as walled in is decided
        // while the records are read.
        for (uint8_t x = 2; x <= 4; ++x)
            for (uint8_t y = 0; y <= 2; ++y)
                for (uint8_t z = 2; z <= 4; ++z)
                    specs.push_back(blockAt(14, x, y, z));
        BlockSpec built = blockAt(24, 8, 0, 8);
        built.hp = 42;
        specs.push_back(built);
        Bytes file = packedHeader(world, static_cast<int32_t>(specs.size()));
        for (const BlockSpec& b : specs)
            append(file, packedRecord(b));
        gameState.localTeam = 2;
        ASSERT_TRUE(load(file)) << int(version);
        Block* a = terrain->getBlockAt(8, 0, 8);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->getTypeId(), 24);
        EXPECT_EQ(a->getTeam(), 2);
        // The packed record gives no owner; the block ends up with 0, while its team is the local
        // one.
        EXPECT_EQ(a->getOwner(), 0);
        EXPECT_EQ(a->hp, 42.0f);
        EXPECT_EQ(a->paintColor[1], 20);
        // Walled in on every side when the block beyond them was read: the
        // two lower centre cells of the x = 3 layer.
        std::vector<std::string> placeholders;
        // Collected in the same order as the cells were written, so the result can be compared as
        // a list. The top centre cell, 3,2,3, is open above and must not be in it; 3,0,3 rests on
        // the world's floor, which counts as closed.
        for (int32_t x = 2; x <= 4; ++x)
            for (int32_t y = 0; y <= 2; ++y)
                for (int32_t z = 2; z <= 4; ++z) {
                    Block* block = terrain->getBlockAt(x, y, z);
                    ASSERT_NE(block, nullptr);
                    // A buried block keeps its cell, type and team; just its placeholder mark is
                    // different.
                    EXPECT_EQ(block->getTypeId(), 14);
                    EXPECT_EQ(block->getTeam(), 0);
                    if (block->placeholder)
                        placeholders.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z));
                }
        EXPECT_EQ(placeholders, (std::vector<std::string>{"3,0,3", "3,1,3"})) << int(version);
    }
}

// ---- the session side ----

TEST_F(LoadGameTest, HeaderValuesGoToTheSession)
{
    struct Case {
        uint8_t version;
        int32_t level;
        int32_t expectedLevel;
        int32_t expectedDifficulty;
    };
    // A Sandbox save stores level 0: the game goes on at level 1. Version 1
    // has no difficulty.
    const Case cases[] = {{6, 0, 1, 1}, {5, 4, 4, 1}, {4, 3, 3, 1}, {3, 2, 2, 1}, {1, 2, 2, 0}};
    for (const Case& c : cases) {
        gameState.gameMode = GameModeSandbox;
        WorldSpec world;
        world.version = c.version;
        world.level = c.level;
        world.terrainType = 4;
        // The header layout follows the version; without records the load rests on the header
        // alone.
        Bytes file = c.version < 4 ? packedHeader(world, 0) : header(world, 0);
        ASSERT_TRUE(loadSavedGameBytes(file)) << loadedGameError;
        EXPECT_EQ(gameState.gamePhase, GamePhaseLoaded);
        EXPECT_EQ(currentLevel, c.expectedLevel) << int(c.version);
        EXPECT_EQ(difficulty, c.expectedDifficulty) << int(c.version);
        EXPECT_EQ(getCurrencyAmount("gold", getLocalPlayerNumber()), 1500) << int(c.version);
        EXPECT_EQ(getCurrencyAmount("minerals", getLocalPlayerNumber()), 900);
        EXPECT_EQ(getSpentResources().get("gold"), 300) << int(c.version);
        EXPECT_EQ(gameState.chosenTerrainType, 4);
        ASSERT_NE(loadedGameBuffer, nullptr);
        EXPECT_TRUE(savedGamePending);
        // Kills and battle time are checked just for the files with the unpacked header.
        if (c.version >= 4) {
            EXPECT_EQ(totalKills, 12);
            EXPECT_EQ(battleTime, 321.0f);
        }
        // The bytes have to survive until the world has been built from them; reaching this phase
        // is what frees them and ends the pending state.
        setGamePhase(GamePhaseWorldReady);
        EXPECT_EQ(loadedGameBuffer, nullptr);
        EXPECT_EQ(loadedGameHeaders, nullptr);
        EXPECT_FALSE(savedGamePending);
    }
}

TEST_F(LoadGameTest, DamagedSavedGameLoadsNothingAndLeavesOtherGamesAlone)
{
    setCurrencyAmount("gold", 77, getLocalPlayerNumber());
    SavedGameInfo info = newSavedGameInfo();
    info.version = 6;
    // Writes just the list entries. The files follow below, one damaged and one sound, since a
    // game's entry and its file are stored apart.
    for (const char* id : {"1111", "2222"}) {
        info.id = id;
        writeGameMetadata(info);
    }
    Bytes good = makeFile(WorldSpec{}, {});
    Bytes damaged = good;
    // Claims 1000 records in a file that has none, so the size check has to refuse it.
    put32(damaged, 453, 1000);
    ASSERT_TRUE(writeDocument("game1111.dat", damaged.data(), static_cast<int>(damaged.size()), false));
    ASSERT_TRUE(writeDocument("game2222.dat", good.data(), static_cast<int>(good.size()), false));
    currentSaveId = "2222";
    loadSavedGame("1111");
    // The game being played keeps its id, so a later save cannot go under the name of the damaged
    // one.
    EXPECT_EQ(currentSaveId, "2222");
    EXPECT_EQ(loadedGameBuffer, nullptr);
    EXPECT_FALSE(savedGamePending);
    // The phase moves on even though nothing was loaded, so the game does not stay stuck in
    // loading.
    EXPECT_EQ(gameState.gamePhase, GamePhaseLoaded);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_NE(loadedGameError.find("claims 1000 records"), std::string::npos) << loadedGameError;
    // A refused game is not deleted: its entry remains listed.
    EXPECT_TRUE(hasSavedGame("1111"));
    int size = 0;
    unsigned char* kept = readDocument("game2222.dat", size);
    EXPECT_EQ(size, static_cast<int>(good.size()));
    // The buffer is an array that readDocument hands to its caller to free.
    delete[] kept;
    // The other game still loads.
    loadSavedGame("2222");
    EXPECT_NE(loadedGameBuffer, nullptr);
    EXPECT_EQ(currentSaveId, "2222");
}

TEST_F(LoadGameTest, AListedGameWithoutItsFileSaysSoAndStartsNothingUnderItsName)
{
    SavedGameInfo info = newSavedGameInfo();
    info.version = 6;
    info.id = "4444";
    // Writes the list entry without a file, so the failure comes from the missing file and not
    // from an unknown id.
    writeGameMetadata(info);
    currentSaveId = "2222";
    loadSavedGame("4444");
    EXPECT_EQ(loadedGameBuffer, nullptr);
    // As with a damaged file, the current id stays that of the other game.
    EXPECT_EQ(currentSaveId, "2222");
    EXPECT_EQ(gameState.gamePhase, GamePhaseLoaded);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "This saved game is damaged and can't be loaded.");
    EXPECT_NE(loadedGameError.find("missing"), std::string::npos) << loadedGameError;
    // Its record stays for the player to delete.
    EXPECT_TRUE(hasSavedGame("4444"));
}

TEST_F(LoadGameTest, IdsThatAreNotSavedGameNamesReadNoFile)
{
    // A key that claims the id exists, and a file under the name it would reach.
    setDataString("game../x.id", "../x");
    Bytes good = makeFile(WorldSpec{}, {});
    // Both the entry and a readable file are there, so nothing but the form of the id can stop the
    // load.
    ASSERT_TRUE(writeDocument("game..", good.data(), static_cast<int>(good.size()), false));
    loadSavedGame("../x");
    EXPECT_EQ(loadedGameBuffer, nullptr);
    EXPECT_TRUE(currentSaveId.empty());
}

TEST_F(LoadGameTest, BaseSixtyFourSavedGamesLoad)
{
    SavedGameInfo info = newSavedGameInfo();
    info.id = "3333";
    // The entry says version 0 while the file wrapped in the text is a version 6 one.
    info.version = 0;
    writeGameMetadata(info);
    const Bytes file = makeFile(WorldSpec{}, {});
    const std::string text = base64EncodeText(file.data(), static_cast<int>(file.size()));
    ASSERT_TRUE(writeDocument("game3333.dat", text.data(), static_cast<int>(text.size()), false));
    loadSavedGame("3333");
    ASSERT_NE(loadedGameBuffer, nullptr);
    // The buffer has to hold the decoded bytes, not the text found on disk.
    EXPECT_EQ(*loadedGameBuffer, file);
    EXPECT_EQ(currentSaveId, "3333");
    EXPECT_EQ(currentSaveInfo.id, "3333");
}

TEST_F(LoadGameTest, DownloadedFortressLoadsAsTemp)
{
    FakeDownloads downloads;
    downloads.reply = makeFile(WorldSpec{}, {});
    setNetworking(&downloads);
    setServiceSettingOverride("contentServer", "http://127.0.0.1:9/share/");
    // With a key pending, loadSavedGame is called without an id and fetches the shared map instead
    // of reading a stored game.
    pendingMapKey = "k42";
    pendingMapName = "Keep";
    loadSavedGame("");
    // The download ends later than the call that starts it, so nothing is loaded until the answer
    // is given here.
    downloads.respond();
    ASSERT_EQ(downloads.urls.size(), 1u);
    // The configured base ends in a slash and has a path of its own; the path must be kept and the
    // slash not doubled.
    EXPECT_EQ(downloads.urls[0], "http://127.0.0.1:9/share/cindervale/client/download");
    EXPECT_EQ(downloads.keys[0], "k42");
    EXPECT_EQ(downloads.parameterNames[0], 1u) << "the key alone";
    EXPECT_TRUE(downloads.posted[0]) << "a signed POST";
    EXPECT_EQ(downloads.timeouts[0], 60);
    EXPECT_EQ(downloads.kinds[0], NetworkingRequest::kResponseBinary);
    EXPECT_EQ(downloads.paths[0], "gameTemp.dat");
    // The download becomes a saved game of its own under a fixed id. Its list entry gets the
    // version from the file and the name from pendingMapName.
    EXPECT_EQ(currentSaveId, "Temp");
    EXPECT_NE(loadedGameBuffer, nullptr);
    EXPECT_EQ(getSavedGameVersion("Temp"), 6);
    EXPECT_EQ(getSavedGameName("Temp"), "Keep");
    EXPECT_EQ(playedSharedFortressKey, "k42") << "the game-over window asks the server for its rating";
    EXPECT_TRUE(alerts.alerts.empty());
    // Frees what the download released while the fake service is still alive.
    flushReleasedObjects();
}

TEST_F(LoadGameTest, RefusedDownloadsAlertEndTheSessionAndFallBack)
{
    struct Case {
        const char* what;
        bool fail;
        Bytes reply;
        const char* alert;
    };
    Bytes newer = makeFile(WorldSpec{}, {});
    // Byte 0 is the version, so these copies differ from a valid file in nothing else. Read as a
    // signed byte 200 would be negative, yet it must be treated as newer and not as invalid.
    newer[0] = 7;
    Bytes high = newer;
    high[0] = 200;
    Bytes zero = newer;
    zero[0] = 0;
    const Case cases[] = {
        {"version 7", false, newer, "You must download the latest version of Cindervale before you can load this game."},
        {"version 200", false, high, "You must download the latest version of Cindervale before you can load this game."},
        {"version 0", false, zero, "There was an error downloading the base chosen for this game."},
        {"empty file", false, Bytes{}, "There was an error downloading the base chosen for this game."},
        {"failed request", true, Bytes{}, "There was an error downloading the base chosen for this game."},
    };
    for (const Case& c : cases) {
        // New for each row, so the recorded reasons and requests start out empty.
        EndingNetwork ending;
        setGameNetwork(&ending);
        FakeDownloads downloads;
        downloads.fail = c.fail;
        downloads.reply = c.reply;
        setNetworking(&downloads);
        setServiceSettingOverride("contentServer", "http://127.0.0.1:9");
        alerts.alerts.clear();
        currentSaveId.clear();
        pendingMapKey = "k";
        loadSavedGame("");
        downloads.respond();
        ASSERT_EQ(alerts.alerts.size(), 1u) << c.what;
        EXPECT_EQ(alerts.alerts[0], c.alert) << c.what;
        // The list must hold reason 51 and nothing more: the session is ended, and ended once.
        EXPECT_EQ(ending.reasons, std::vector<int32_t>{51}) << c.what;
        // The key is used up by the failed attempt too, so the next load does not try the same
        // download again.
        EXPECT_TRUE(pendingMapKey.empty());
        EXPECT_EQ(loadedGameBuffer, nullptr) << c.what;
        // A refused download must not leave an entry that could be opened later.
        EXPECT_FALSE(hasSavedGame("Temp")) << c.what;
        EXPECT_EQ(gameState.gamePhase, GamePhaseLoaded);
        // The service and the network are local to this row, so the globals are cleared before
        // they go out of scope.
        setNetworking(nullptr);
        setGameNetwork(nullptr);
        flushReleasedObjects();
    }
}

TEST_F(LoadGameTest, WorldLayerBuildsTheSavedWorldAndBarracks)
{
    WorldSpec world;
    // Three different sizes, so a mix-up of two axes would be noticed.
    world.sizeX = 20;
    world.sizeY = 12;
    world.sizeZ = 18;
    world.hour = 21;
    world.barracks = true;
    world.barracksLevel = 9; // beyond the highest level
    world.barracksHp = 123456;
    // The probe has the saved world's size, not the usual 16 cells, because the barracks must
    // stand on the ground that this very world generates.
    Terrain probe(20, 12, 18);
    probe.generateWorld(6, 77, 6);
    int32_t y = 0;
    while (probe.getBlockAt(10, y, 10))
        ++y;
    world.barracksCell[0] = 10;
    world.barracksCell[1] = static_cast<uint8_t>(y);
    world.barracksCell[2] = 10;
    // The barracks in the file are brought back with this switch on. It is global, so it is turned
    // off again at the end.
    restoreBarracks = true;
    ASSERT_TRUE(loadSavedGameBytes(makeFile(world, {})));
    // On the heap, so the test can destroy the environment with the reset below and then empty the
    // queues it fills.
    auto owned = std::make_unique<Environment>();
    Environment& environment = *owned;
    // The second half of a load: it makes the terrain from the buffered file, places the barracks,
    // moves the game to the battle phase and frees the buffer.
    ASSERT_TRUE(environment.applyLoadedState()) << loadedGameError;
    ASSERT_NE(environment.terrain, nullptr);
    EXPECT_EQ(environment.terrain->getSizeX(), 20);
    EXPECT_EQ(environment.terrain->getSizeY(), 12);
    EXPECT_EQ(environment.terrain->getSizeZ(), 18);
    EXPECT_TRUE(environment.terrain->isBuilt());
    EXPECT_EQ(environment.currentHour, 21.0f);
    ASSERT_NE(environment.barracks, nullptr);
    EXPECT_EQ(environment.barracks->getAnchorCell().x, 10.0f);
    EXPECT_EQ(environment.barracks->getAnchorCell().y, static_cast<float>(y));
    // The file's level 9 and its 123456 hit points are both cut down to what the barracks allow.
    EXPECT_EQ(environment.barracks->level, Barracks::kMaxLevel);
    EXPECT_EQ(environment.barracks->hp, environment.barracks->maxHp);
    EXPECT_EQ(environment.loadedEquipmentIds[0], 5);
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle);
    EXPECT_EQ(loadedGameBuffer, nullptr);
    restoreBarracks = false;
    owned.reset();
    // The released terrain queues its blocks as it goes.
    flushReleasedObjects();
    deleteQueuedBlocks();
}

TEST_F(LoadGameTest, DoorColumnsComeBackInOneStructure)
{
    const int32_t y = groundTop(3, 3);
    std::vector<Bytes> records;
    // Column A carries one saved structure id; column B none, so its top
    // block's reading gives it a new door structure.
    for (uint8_t x : {uint8_t(3), uint8_t(6)})
        for (int32_t dy = 0; dy < 3; ++dy) {
            // Two blocks of type 86 with one of type 87 on top make up a door column, written from
            // the bottom up.
            BlockSpec spec = blockAt(dy == 2 ? 87 : 86, x, static_cast<uint8_t>(y + dy), 3);
            if (x == 3) {
                spec.structureKind = kStructureDoor;
                spec.structureId = 41;
            }
            records.push_back(blockRecord(spec));
        }
    ASSERT_TRUE(load(makeFile(WorldSpec{}, records)));
    for (int32_t x : {3, 6}) {
        Block* bottom = terrain->getBlockAt(x, y, 3);
        ASSERT_NE(bottom, nullptr);
        ASSERT_EQ(bottom->getTypeId(), 86);
        BlockStructure* door = bottom->structure;
        ASSERT_NE(door, nullptr) << x;
        EXPECT_EQ(door->kind, kStructureDoor);
        // Counting the blocks catches a column whose upper blocks were added twice, once by the
        // loader and once from the file.
        EXPECT_EQ(door->blocks.size(), 3u) << x;
        EXPECT_EQ(terrain->getBlockAt(x, y + 1, 3)->structure, door);
        EXPECT_EQ(terrain->getBlockAt(x, y + 2, 3)->structure, door);
        EXPECT_EQ(terrain->getBlockAt(x, y + 2, 3)->getTypeId(), 87);
        // The loader builds no column of its own above a loaded door.
        EXPECT_EQ(terrain->getBlockAt(x, y + 3, 3), nullptr);
    }
    // The column without a saved id must not join the structure of the other one.
    EXPECT_NE(terrain->getBlockAt(3, y, 3)->structure, terrain->getBlockAt(6, y, 3)->structure);
}

TEST_F(LoadGameTest, ALoadedBlockIsSetUpOnceWithItsFinalTeam)
{
    // An installed hit-point modification adds 20 once per set-up.
    createBuildableObjects(0);
    // The modification belongs to the block type's catalogue entry, so blocks of type 24 set up
    // from now on receive it.
    BuildableObject* object = getBuildableObject(24, 0);
    ASSERT_NE(object, nullptr);
    object->installModification(13);
    object->applyModifications();
    delete terrain;
    terrain = new Terrain(16, 16, 16);
    // Measures the hit points that a single set-up gives, modification included, and so needs no
    // fixed number. The block is then marked for deletion, since load replaces this terrain.
    Block* fresh = createBlock(terrain, 24, gameState.localTeam, getLocalPlayerNumber());
    ASSERT_NE(fresh, nullptr);
    const float setUpOnce = fresh->maxHp;
    fresh->markForDeletion(false);
    const int32_t y = groundTop(3, 3);
    BlockSpec spec = blockAt(24, 3, static_cast<uint8_t>(y), 3);
    // Above the maximum, so the loaded value is cut to it and shows the final maximum.
    spec.hp = 60000;
    ASSERT_TRUE(load(makeFile(WorldSpec{}, {blockRecord(spec)})));
    Block* loaded = terrain->getBlockAt(3, y, 3);
    ASSERT_NE(loaded, nullptr);
    // A second set-up, for example after a change of team, would give 20 more.
    EXPECT_EQ(loaded->maxHp, setUpOnce);
    EXPECT_EQ(loaded->hp, setUpOnce);
    // Drops the modified entries, so the higher hit points do not reach other tests.
    BuildableObjectCatalogue::get().destroyAll();
}

TEST_F(LoadGameTest, ASavedBlockOnAGeneratedIceCellReplacesTheIce)
{
    // The snowy types put ice at the water's edge; removing ice leaves water.
    int32_t type = -1, seed = -1, ix = -1, iy = -1, iz = -1;
    // Looks for an ice block, type 8, and keeps the first one found. The loops over seeds and
    // cells test ix, so they stop together at the first hit, and the second terrain type is tried
    // only if the first has none.
    for (int32_t t : {2, 8})
        for (int32_t s = 1; s <= 6 && ix < 0; ++s) {
            Terrain probe(24, 16, 24);
            probe.generateWorld(t, s, 6);
            for (int32_t x = 0; x < 24 && ix < 0; ++x)
                for (int32_t y = 0; y < 16 && ix < 0; ++y)
                    for (int32_t z = 0; z < 24 && ix < 0; ++z)
                        if (const Block* b = probe.getBlockAt(x, y, z); b && b->getTypeId() == 8)
                            ix = x, iy = y, iz = z, type = t, seed = s;
            deleteQueuedBlocks();
        }
    // Without an ice cell the rest would check nothing, so the test stops here.
    ASSERT_GE(ix, 0) << "the snowy world has no ice";
    WorldSpec world;
    // The size has to equal the probe's, or the world generated for the file could have its ice
    // elsewhere.
    world.sizeX = world.sizeZ = 24;
    world.terrainType = static_cast<uint8_t>(type);
    world.seed = seed;
    const auto cell = [](int32_t v) { return static_cast<uint8_t>(v); };
    delete terrain;
    terrain = new Terrain(24, 16, 24);
    ASSERT_TRUE(terrain->loadGame(makeFile(world, {blockRecord(blockAt(24, cell(ix), cell(iy), cell(iz)))})));
    Block* placed = terrain->getBlockAt(ix, iy, iz);
    ASSERT_NE(placed, nullptr);
    // The cell must hold the building and not the water that removing the ice would leave behind.
    EXPECT_EQ(placed->getTypeId(), 24);
    // An empty-cell record over ice leaves the cell empty, not flooded.
    delete terrain;
    terrain = new Terrain(24, 16, 24);
    ASSERT_TRUE(terrain->loadGame(makeFile(world, {emptyCellRecord(cell(ix), cell(iy), cell(iz))})));
    EXPECT_EQ(terrain->getBlockAt(ix, iy, iz), nullptr);
}

TEST_F(LoadGameTest, ASavedFortressLoadsBackToTheSameFile)
{
    // Built in a generated world: blocks, a ladder on +x, a dug-out cell, a
    // door column and two linked zip lines; saved, loaded into a new world
    // and saved again.
    Environment environment;
    delete terrain;
    terrain = new Terrain(16, 16, 16);
    terrain->generateWorld(6, 77, 6);
    environment.terrain = terrain;
    // buildSavedGameBuffer is given no terrain, so the world has to be reachable through the
    // current environment.
    currentEnvironment = &environment;
    const int32_t y = groundTop(3, 3);
    // Single play loads every block as the local player's.
    const int32_t me = getLocalPlayerNumber();
    Block* wall = terrain->createBlockAt(24, 3, y, 3, gameState.localTeam, me);
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(wall->getFace(3)->attachAddOn(BlockFaceAddOn::kLadder, gameState.localTeam, 255), nullptr);
    // Paint and hit points are set to values that a new block would not have, so losing them would
    // change the second file.
    wall->setPaintColor(1, 2, 3, 255);
    wall->hp = 17.0f;
    // One call builds the whole door: the column has three blocks when it is counted below.
    ASSERT_NE(terrain->createBlockAt(86, 6, y, 6, gameState.localTeam, me), nullptr);
    auto* a = dynamic_cast<ZipLineBlock*>(terrain->createBlockAt(96, 9, y, 3, gameState.localTeam, me));
    auto* b = dynamic_cast<ZipLineBlock*>(terrain->createBlockAt(96, 12, y, 3, gameState.localTeam, me));
    ASSERT_TRUE(a && b);
    a->linkTo(b->lineId);
    // Digs out a generated block, a change that the file can express just as an empty-cell record.
    terrain->removeBlockAt(10, y - 1, 10);
    deleteQueuedBlocks();
    // Copied now, because the zip line is destroyed with its terrain below.
    const int32_t lineB = b->lineId;
    const std::vector<uint8_t> saved = buildSavedGameBuffer();
    ASSERT_GT(saved.size(), savedgame::kHeaderSize);

    delete terrain;
    deleteQueuedBlocks();
    terrain = new Terrain(16, 16, 16);
    ASSERT_TRUE(terrain->loadGame(saved));
    // The second save has to read the loaded world, so the environment is pointed at it first.
    environment.terrain = terrain;
    // A loaded structure has a new object id; everything else is the same.
    const Bytes again = withoutStructureIds(buildSavedGameBuffer());
    const Bytes before = withoutStructureIds(saved);
    // Asserted before the loop, which indexes both files by the length of one.
    ASSERT_EQ(again.size(), before.size());
    for (size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(int(again[i]), int(before[i])) << "byte " << i;
    // Besides the equal bytes, the loaded objects themselves are checked: equal files alone would
    // not show that links and structures were joined up.
    Block* door = terrain->getBlockAt(6, y, 6);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(door->structure, nullptr);
    EXPECT_EQ(door->structure->blocks.size(), 3u);
    auto* loadedA = dynamic_cast<ZipLineBlock*>(terrain->getBlockAt(9, y, 3));
    ASSERT_NE(loadedA, nullptr);
    EXPECT_EQ(loadedA->outLinks[0], lineB);
    EXPECT_EQ(terrain->getBlockAt(3, y, 3)->getFace(3)->getAddOnType(), BlockFaceAddOn::kLadder);
    EXPECT_EQ(terrain->getBlockAt(3, y, 3)->hp, 17.0f);
    EXPECT_EQ(terrain->getBlockAt(10, y - 1, 10), nullptr);
    // The terrain belongs to the fixture, which deletes it in TearDown, and the environment is
    // local. Both pointers are cleared before the environment is destroyed.
    currentEnvironment = nullptr;
    environment.terrain = nullptr;
}

TEST_F(LoadGameTest, TurretAndSpotlightValuesFromTheFileAreKeptInRange)
{
    const int32_t y = groundTop(3, 3);
    // The nuke holds one round.
    BlockSpec many = blockAt(67, 3, static_cast<uint8_t>(y), 3);
    // For turrets this value is the number of rounds left. It is kept between 0 and what the
    // turret holds: 30000 becomes 1 and -5 becomes 0.
    many.values[1] = 30000;
    BlockSpec negative = blockAt(67, 5, static_cast<uint8_t>(y), 5);
    negative.values[1] = -5;
    // Spotlights: a beam cell far outside the world, and one inside it.
    BlockSpec lostBeam = blockAt(76, 7, static_cast<uint8_t>(y), 7);
    // For spotlights the values from 1 to 3 are the cell the beam points at; x = 500 is far beyond
    // the 16-cell world.
    lostBeam.values[1] = 500;
    lostBeam.values[2] = 1;
    lostBeam.values[3] = 1;
    BlockSpec aimed = blockAt(76, 9, static_cast<uint8_t>(y), 9);
    aimed.values[1] = 2;
    aimed.values[2] = static_cast<int16_t>(y);
    aimed.values[3] = 2;
    ASSERT_TRUE(load(makeFile(WorldSpec{}, {blockRecord(many), blockRecord(negative), blockRecord(lostBeam),
                                             blockRecord(aimed)})));
    auto* full = dynamic_cast<TurretBlock*>(terrain->getBlockAt(3, y, 3));
    auto* empty = dynamic_cast<TurretBlock*>(terrain->getBlockAt(5, y, 5));
    ASSERT_TRUE(full && empty);
    EXPECT_EQ(full->roundsLeft, 1);
    EXPECT_EQ(empty->roundsLeft, 0);
    auto* lost = dynamic_cast<TargetLightBlock*>(terrain->getBlockAt(7, y, 7));
    auto* lit = dynamic_cast<TargetLightBlock*>(terrain->getBlockAt(9, y, 9));
    ASSERT_TRUE(lost && lit);
    // A negative x marks a light without a target, which is what the cell outside the world has to
    // turn into.
    EXPECT_LT(lost->beamPoint.x, 0.0f);
    // The beam point is a position and no longer a cell number: cell 2 on x and on z becomes 125.
    EXPECT_EQ(lit->beamPoint.x, 125.0f);
    EXPECT_EQ(lit->beamPoint.z, 125.0f);
}
