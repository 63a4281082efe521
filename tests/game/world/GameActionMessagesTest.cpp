/*
 * Checks the messages that players send each other outside the turn actions: chat, lists of
 * modifications and player records. Sending tests read the raw bytes the loopback network has
 * collected; receiving tests build a payload by hand and pass it to receiveMessage. Payloads other
 * than chat begin with a player number, but the sender given by the network decides whose data
 * changes. The effects are read from the shown chat lines, the player records and values, the
 * catalogue tables and the sync log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/multiplayer/LoopbackGameNetwork.h"
#include "game/world/CVGameActionController.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/core/DataEvent.h"
#include "SyncLogSupport.h"
#include "tests/velmar/engine/app/TopLayerFixture.h"

namespace {

// Copies the integer in the machine's own byte order, the same way as intAt reads it back.
std::vector<uint8_t> bytesOf(int32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// Copied with memcpy because the offset may not be aligned for an integer. The caller must have at
// least four bytes from the offset on.
int32_t intAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

PlayerRecord recordFor(int player, int team)
{
    PlayerRecord record;
    record.playerNumber = player;
    record.team = team;
    return record;
}

// A network game of local player 0 with Bryn (1) and Cael (2), the game's
// controller installed, the trace on and a top layer for the chat lines.
class GameActionMessagesTest : public TopLayerFixture {
protected:
    // The base fixture comes first, since chat lines need its top layer. The controller is
    // installed before the game starts, and the player records are put in afterwards, so that the
    // tests begin with these three.
    void SetUp() override
    {
        TopLayerFixture::SetUp();
        gameState = GameStateRecord{};
        network.addJoinedPlayer(1, "Bryn");
        network.addJoinedPlayer(2, "Cael");
        setGameNetwork(&network);
        controller = new CVGameActionController();
        setActionController(controller);
        network.startGame();
        playersList = {recordFor(0, 1), recordFor(1, 1), recordFor(2, 1)};
        playerValues.clear();
        setSyncLogging(true);
        setSyncLogLineLimit(3000);
        clearSyncLog();
    }

    void TearDown() override
    {
        setActionController(nullptr);
        // The catalogue is one shared object, so what a test has created in it would otherwise
        // still be there in the next.
        BuildableObjectCatalogue::get().destroyAll();
        playersList.clear();
        playerValues.clear();
        setSyncLogging(false);
        clearSyncLog();
        setGameNetwork(nullptr);
        gameState = GameStateRecord{};
        deleteApplication();
        flushReleasedObjects();
    }

    std::vector<std::string> messages() { return messageTexts(); }

    // An equipment object of a table with the first two modifications it allows.
    static BuildableObject* equipmentWithMods(int player, std::vector<uint8_t>& mods)
    {
        // The local player's table is reached by its own call; the others are looked up by number.
        // createBuildableObjects must have run for the player first, since the looked-up table is
        // used without a check.
        const BuildableObjectCatalogue::Table* table = player == 0
                                                           ? &BuildableObjectCatalogue::get().getLocalTable()
                                                           : BuildableObjectCatalogue::get().getPlayerTable(player);
        for (BuildableObject* object : *table) {
            // A table may have empty slots. Categories below 2 are passed over, as the tests want
            // equipment.
            if (!object || object->category < 2)
                continue;
            // Emptied for each object, so that modifications from one that allowed too few are not
            // mixed with the next one's.
            mods.clear();
            // Tries the whole range of a byte, because a modification takes one byte in the
            // payload.
            for (int mod = 0; mod < 256 && mods.size() < 2; ++mod)
                if (object->isModificationAllowed(mod))
                    mods.push_back(static_cast<uint8_t>(mod));
            if (mods.size() == 2)
                return object;
        }
        return nullptr;
    }

    LoopbackGameNetwork network{0, "Ash"};
    CVGameActionController* controller = nullptr;
};

// Text ends at the first zero byte, at the size received or after 63 characters, whichever comes
// first. "abcdefgh" with size 5 shows "abcde" without a terminator, and 80 letters show 63. A
// sender the network has no name for appears as "Player 3".
TEST_F(GameActionMessagesTest, ChatLinesNameTheSenderAndReadNoFurtherThanTheField)
{
    std::string longText(80, 'x');
    struct Case {
        int sender;
        std::string bytes;
        int size;
        std::string line;
    };
    const Case cases[] = {
        {1, std::string("hello\0junk", 10), 64, "Bryn: hello"},
        {3, std::string("hello", 6), 64, "Player 3: hello"},
        {2, longText, 80, "Cael: " + std::string(63, 'x')},
        {2, "abcdefgh", 5, "Cael: abcde"},
        {1, "", 0, "Bryn: "},
    };
    for (const Case& c : cases) {
        // Exactly the bytes present, so reading past them is caught.
        std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
        // Both pads and cuts: a short text is filled with zeros up to the size, and "abcdefgh"
        // loses its last three letters.
        bytes.resize(static_cast<size_t>(c.size), 0);
        controller->receiveMessage(c.sender, TurnMessageChat, bytes.data(), c.size);
        EXPECT_EQ(messages().back(), c.line);
    }
    // One line for each case, so the empty text was shown as well.
    EXPECT_EQ(messages().size(), std::size(cases));
}

// The text has 19 + 60 = 79 characters. The 64-byte field takes 63 of them and a closing zero,
// while the sender's own screen shows the line in full.
TEST_F(GameActionMessagesTest, ASentChatLineCarriesItsTextFieldAfterTheHeader)
{
    controller->sendChatMessage("Hold the east wall " + std::string(60, '!'), false);
    const std::vector<uint8_t>& out = network.getOutgoing();
    ASSERT_EQ(out.size(), 16u + 64u);
    EXPECT_EQ(intAt(out, 0), TurnMessageChat);
    EXPECT_EQ(intAt(out, 4), 0) << "the local player";
    EXPECT_EQ(intAt(out, 12), 0) << "unreliable";
    const std::string field(reinterpret_cast<const char*>(out.data() + 16), 64);
    EXPECT_EQ(field.substr(0, 63), ("Hold the east wall " + std::string(60, '!')).substr(0, 63));
    EXPECT_EQ(field[63], '\0');
    EXPECT_EQ(messages().back(), "You: Hold the east wall " + std::string(60, '!'));
}

// The first line is still outstanding when the second is sent, so nothing more is written. The
// header has grown from 16 bytes to 20 by the size field at offset 16.
TEST_F(GameActionMessagesTest, AReliableChatLineThatMustWaitIsNotWrittenButStillShown)
{
    controller->sendChatMessage("first", true);
    const size_t written = network.getOutgoing().size();
    ASSERT_EQ(written, 20u + 64u) << "header, size field, then the text";
    EXPECT_EQ(intAt(network.getOutgoing(), 16), 0) << "the text is not counted in the size";
    controller->sendChatMessage("second", true);
    EXPECT_EQ(network.getOutgoing().size(), written);
    EXPECT_EQ(messages(), (std::vector<std::string>{"You: first", "You: second"}));
}

TEST_F(GameActionMessagesTest, TheModificationsPayloadListsOnlyWhatOwnModsAllow)
{
    rebuildBuildableObjectTemplates();
    createBuildableObjects(0);
    std::vector<uint8_t> mods;
    BuildableObject* gear = equipmentWithMods(0, mods);
    ASSERT_NE(gear, nullptr);
    for (uint8_t mod : mods)
        ASSERT_NE(gear->installModification(mod), nullptr);

    // With the flag off the list is empty even though the gear has modifications installed: four
    // bytes for player 0, then a count of 0.
    gameState.ownModsApply = false;
    controller->writeActionPayload(TurnMessageModifications);
    EXPECT_EQ(network.getOutgoing(), (std::vector<uint8_t>{0, 0, 0, 0, 0}));

    // Empties the outgoing buffer, so that the second payload is compared by itself.
    network.sendOutgoing();
    gameState.ownModsApply = true;
    controller->writeActionPayload(TurnMessageModifications);
    // The player, one entry, the entry's catalogue id, its number of modifications and one byte
    // for each: 4 + 1 + 4 + 1 + 2 = 12 bytes.
    std::vector<uint8_t> expected = {0, 0, 0, 0, 1};
    append(expected, bytesOf(gear->catalogueId));
    expected.push_back(2);
    append(expected, mods);
    EXPECT_EQ(network.getOutgoing(), expected);
}

TEST_F(GameActionMessagesTest, ReceivedModificationsGoToTheSendersOwnTableWithinThePayload)
{
    rebuildBuildableObjectTemplates();
    createBuildableObjects(0);
    createBuildableObjects(1);
    std::vector<uint8_t> mods;
    BuildableObject* theirs = equipmentWithMods(1, mods);
    ASSERT_NE(theirs, nullptr);
    // The same kind of object in the local player's table, to show that the claimed player 0 was
    // not changed.
    BuildableObject* ours = getBuildableObject(theirs->catalogueId, 0);

    // Claims to be the local player; says three entries, holds one and a half.
    std::vector<uint8_t> payload = bytesOf(0);
    payload.push_back(3);
    append(payload, bytesOf(theirs->catalogueId));
    payload.push_back(2);
    append(payload, mods);
    append(payload, bytesOf(theirs->catalogueId));
    // Announces nine modifications with one byte left in the payload, and the third entry is
    // missing altogether. Reading has to stop at the payload's size, whatever the counts say.
    payload.push_back(9);
    payload.push_back(mods[0]);
    for (int repeat = 0; repeat < 2; ++repeat)
        controller->receiveMessage(1, TurnMessageModifications, payload.data(), static_cast<int32_t>(payload.size()));

    // mods[0] arrives in both entries, and the whole list arrives twice, yet the count stays at
    // the two different ones.
    EXPECT_EQ(theirs->countInstalledModifications(-1), 2) << "a repeated list does not stack";
    EXPECT_TRUE(theirs->hasInstalledModification(mods[0]));
    EXPECT_TRUE(theirs->hasInstalledModification(mods[1]));
    EXPECT_FALSE(ours->hasInstalledModifications());
}

TEST_F(GameActionMessagesTest, APlayerRecordPayloadIsTheSendersWhateverItClaims)
{
    PlayerRecord sent = recordFor(2, 5);
    const int32_t votes[4] = {200, 1, -1, -1};
    std::copy(std::begin(votes), std::end(votes), std::begin(sent.optionVotes));
    // The three texts are filled to the last byte with no closing zero. The receiver must end them
    // itself, or strlen below would run on into the next field.
    std::memset(sent.pendingMapKey, 'k', sizeof sent.pendingMapKey);
    std::memset(sent.pendingMapName, 'n', sizeof sent.pendingMapName);
    std::memset(sent.pendingMapImage, 'i', sizeof sent.pendingMapImage);
    std::vector<uint8_t> payload = bytesOf(2);
    // The record travels as its raw memory after the player number, so both sides need the same
    // layout of PlayerRecord.
    const auto* raw = reinterpret_cast<const uint8_t*>(&sent);
    payload.insert(payload.end(), raw, raw + sizeof sent);

    controller->receiveMessage(1, TurnMessageOptionsReady, payload.data(), static_cast<int32_t>(payload.size()));
    const PlayerRecord* bryn = getPlayerRecord(1);
    const PlayerRecord* cael = getPlayerRecord(2);
    ASSERT_NE(bryn, nullptr);
    EXPECT_EQ(bryn->team, 5);
    EXPECT_EQ(bryn->optionVotes[0], 200);
    EXPECT_EQ(bryn->optionVotes[1], 1);
    EXPECT_EQ(std::strlen(bryn->pendingMapKey), 63u);
    EXPECT_EQ(std::strlen(bryn->pendingMapName), 127u);
    EXPECT_EQ(std::strlen(bryn->pendingMapImage), 127u);
    // Checked before Cael sends the same payload under his own number, which changes his record
    // too.
    EXPECT_EQ(cael->team, 1) << "the claimed player is untouched";
    EXPECT_TRUE(hasPlayerValue(1, "options"));
    EXPECT_FALSE(hasPlayerValue(2, "options"));
    EXPECT_TRUE(syncLogHas("player 1 is ready (local player: 0) - votes: 200 1 -1 -1"));

    // The message type decides which value is set: "map" here, "options" above. That is why Cael's
    // "options" can still be expected missing at the end.
    controller->receiveMessage(2, TurnMessageMapReady, payload.data(), static_cast<int32_t>(payload.size()));
    EXPECT_TRUE(hasPlayerValue(2, "map"));
    EXPECT_TRUE(syncLogHas("player 2 is ready (local player: 0)"));

    // Too short for a record, or from the local player's own number: nothing.
    controller->receiveMessage(2, TurnMessageOptionsReady, payload.data(), 4 + 371);
    controller->receiveMessage(0, TurnMessageOptionsReady, payload.data(), static_cast<int32_t>(payload.size()));
    EXPECT_FALSE(hasPlayerValue(2, "options"));
    EXPECT_FALSE(hasPlayerValue(0, "options"));
    EXPECT_EQ(getPlayerRecord(0)->team, 1);
}

TEST_F(GameActionMessagesTest, APlayerRecordPayloadCarriesTheLocalRecord)
{
    controller->writeActionPayload(TurnMessageEquipReady);
    const std::vector<uint8_t>& out = network.getOutgoing();
    ASSERT_EQ(out.size(), 4u + sizeof(PlayerRecord));
    EXPECT_EQ(intAt(out, 0), 0);
    PlayerRecord written;
    // Copied out rather than read through a cast pointer, because the record starts four bytes
    // into the buffer, where its alignment is not assured.
    std::memcpy(&written, out.data() + 4, sizeof written);
    EXPECT_EQ(written.playerNumber, 0);
    EXPECT_EQ(written.present, 1);
}

// Votes out of their ranges drop the whole record; an unknown weapon id is
// dropped alone; a sender outside the match is not heard. Each case is one
// payload from Bryn (1) or the given sender.
TEST_F(GameActionMessagesTest, ForgedOrOutOfRangeVotesAreDropped)
{
    // terrain goes into chosenTerrainType, and votes are the four option votes. weaponKept is the
    // first vote expected after receiving; it is read for stored records alone, so its 0 in the
    // other rows means nothing.
    struct Case {
        const char* what;
        int32_t sender;
        int32_t terrain;
        int32_t votes[4];
        bool stored;
        int32_t weaponKept;
    };
    // Terrain types from -1 to 9 pass, with -1 for no preference. The second vote may be -1, 0 or
    // 1, and the last two must stay -1. Weapon 205 is unknown and 12 is not a weapon, so both
    // become -1 while the rest of the record is kept.
    const Case cases[] = {
        {"in range", 1, 9, {206, 0, -1, -1}, true, 206},
        {"no preference", 1, -1, {-1, -1, -1, -1}, true, -1},
        {"terrain 10", 1, 10, {204, 0, -1, -1}, false, 0},
        {"terrain -2", 1, -2, {204, 0, -1, -1}, false, 0},
        {"blocks vote 2", 1, 0, {204, 2, -1, -1}, false, 0},
        {"vote 3 set", 1, 0, {204, 0, 5, -1}, false, 0},
        {"vote 4 set", 1, 0, {204, 0, -1, 7}, false, 0},
        {"unknown weapon", 1, 3, {205, 1, -1, -1}, true, -1},
        {"catalogue id of a block", 1, 3, {12, 1, -1, -1}, true, -1},
        {"sender outside the match", 7, 3, {204, 1, -1, -1}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set up afresh for each case, because a stored record leaves Bryn in team 4 and would
        // make the next dropped one look stored.
        playersList = {recordFor(0, 1), recordFor(1, 1), recordFor(2, 1)};
        playerValues.clear();
        // Team 4 differs from the team 1 set above, so Bryn's team tells whether the record was
        // taken.
        PlayerRecord sent = recordFor(c.sender, 4);
        sent.chosenTerrainType = c.terrain;
        std::copy(std::begin(c.votes), std::end(c.votes), std::begin(sent.optionVotes));
        std::vector<uint8_t> payload = bytesOf(c.sender);
        const auto* raw = reinterpret_cast<const uint8_t*>(&sent);
        payload.insert(payload.end(), raw, raw + sizeof sent);

        int32_t heard = 0;
        struct Listener : public EventDispatcher {
            int32_t* heard;
            void onMessage(Event* event = nullptr)
            {
                if (event && static_cast<DataEvent*>(event)->intValues["playerNumber"] >= 0)
                    ++*heard;
            }
        } listener;
        listener.heard = &heard;
        addGameListener(TurnMessageMapReady, FunctorWrapper(&listener, &Listener::onMessage));
        controller->receiveMessage(c.sender, TurnMessageMapReady, payload.data(), static_cast<int32_t>(payload.size()));
        // Removed with the same object and method it was added with, before the listener goes out
        // of scope at the end of the case.
        removeGameListener(TurnMessageMapReady, FunctorWrapper(&listener, &Listener::onMessage));

        const PlayerRecord* bryn = getPlayerRecord(1);
        EXPECT_EQ(bryn->team, c.stored ? 4 : 1);
        EXPECT_EQ(hasPlayerValue(c.sender, "map"), c.stored);
        EXPECT_EQ(heard, c.stored ? 1 : 0) << "the shown screen hears only a stored record";
        if (c.stored) {
            EXPECT_EQ(bryn->chosenTerrainType, c.terrain);
            EXPECT_EQ(bryn->optionVotes[0], c.weaponKept);
            EXPECT_EQ(bryn->optionVotes[1], c.votes[1]);
        }
        // Sender 7 has no record, and receiving from it must not add a fourth.
        EXPECT_EQ(getPlayerCount(), 3) << "no record is made for a stranger";
    }
}

} // namespace
