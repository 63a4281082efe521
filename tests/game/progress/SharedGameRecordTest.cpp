/*
 * Checks how the client turns the sharing server's JSON into saved game records. The tests follow
 * a reply along its path: the server address it is asked from, the reading of its text into a Data
 * tree, the success flag and message, the key's text, and last the filling of a SavedGameInfo from
 * one element of the games list. Most are tables of inputs with the expected result beside them,
 * and each check prints its input on failure. They need no network, since the replies are literal
 * strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/progress/SharedGameRecord.h"
#include "velmar/io/Data.h"
#include "velmar/io/DataReaders.h"
#include "velmar/services/ServiceSettings.h"

namespace {

// Reads text that a test expects to be a good reply. It uses EXPECT and not ASSERT, because ASSERT
// can't be used in a function that returns a value; after a failure the test goes on with whatever
// tree was read.
Data reply(const std::string& text)
{
    bool ok = false;
    Data read = readSharingReply(text, ok);
    EXPECT_TRUE(ok) << text;
    return read;
}

TEST(SharedGameRecordTest, TheAddressIsTheContentServerFollowedByTheClientPath)
{
    const struct {
        const char* setting;
        const char* address;
    } cases[] = {
        {"http://127.0.0.1:9000/v2", "http://127.0.0.1:9000/v2/cindervale/client/"},
        {"http://127.0.0.1:9000/v2/", "http://127.0.0.1:9000/v2/cindervale/client/"},
        {"http://127.0.0.1:9000//", "http://127.0.0.1:9000/cindervale/client/"},
        {"http://192.168.1.20:5090/", "http://192.168.1.20:5090/cindervale/client/"},
        // Without a setting: this machine's server.
        {nullptr, "http://127.0.0.1:5090/cindervale/client/"},
    };
    for (const auto& c : cases) {
        // A null setting sets no override, so that row sees the built-in default address.
        if (c.setting != nullptr)
            setServiceSettingOverride("contentServer", c.setting);
        EXPECT_EQ(sharingServerAddress(), c.address) << (c.setting ? c.setting : "(none)");
        // Cleared after each row, because the override is global: left in place, it would give the
        // null row the address of the row before it and leak into later tests.
        clearServiceSettingOverride("contentServer");
    }
}

TEST(SharedGameRecordTest, ARepliesTextIsReadOnlyWhenItIsOneObject)
{
    const struct {
        const char* text;
        bool ok;
        bool succeeded;
        const char* message;
    } cases[] = {
        {"", false, false, ""},
        {"   ", false, false, ""},
        {R"({"success":1,"pageSize":20})", true, true, ""},
        {R"(  {"success":0,"message":"You can only delete your own games."})", true, false,
         "You can only delete your own games."},
        {R"({"message":"no success key"})", true, false, "no success key"},
        {R"({"success":"1"})", true, true, ""},
        {R"({"success":)", false, false, ""},
        {R"({"success":1,"games":[{"key":1})", false, true, ""},
        {R"([{"success":1}])", false, true, ""},
        {"{}", false, false, ""},
        {"<html>Bad Gateway</html>", false, false, ""},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected result, so a reader that never writes the flag
        // fails the row.
        bool ok = !c.ok;
        const Data read = readSharingReply(c.text, ok);
        EXPECT_EQ(ok, c.ok) << c.text;
        // The flag and the tree are judged apart. The listing cut off after its first game gives
        // ok false but still has success 1 in its partial tree, so a caller has to look at ok as
        // well as at the success value.
        EXPECT_EQ(sharingReplySucceeded(read), c.succeeded) << c.text;
        EXPECT_EQ(sharingReplyMessage(read), c.message) << c.text;
    }
}

TEST(SharedGameRecordTest, AKeyIsItsDecimalTextCutBeforeItsPoint)
{
    const struct {
        const char* json;
        const char* key;
    } cases[] = {
        {R"({"key":12345})", "12345"},
        {R"({"key":12.9})", "12"},
        {R"({"key":0})", "0"},
        {R"({"key":-3})", "-3"},
        // 20 significant digits are kept exactly; a double would round them.
        {R"({"key":12345678901234567890})", "12345678901234567890"},
        {R"({"key":9007199254740993})", "9007199254740993"},
        {R"({"key":12345678901234567890.75})", "12345678901234567890"},
        // More than 20 cannot be a key: no row rather than a rounded, wrong one.
        {R"({"key":123456789012345678901})", ""},
        {R"({"key":"77"})", "77"},
        {R"({"key":"k77"})", "k77"},
        {R"({"key":"k7.7"})", "k7"},
        {R"({"key":""})", ""},
        {R"({"name":"no key"})", ""},
    };
    for (const auto& c : cases) {
        Data read = reply(c.json);
        // 9007199254740993 is 2^53 + 1, the first whole number a double can't hold, so that row
        // passes only if the key comes from the digits of the text and not from a converted
        // number.
        EXPECT_EQ(sharedKeyText(read.child("key")), c.key) << c.json;
    }
    // A tree read without the digits still gives what its double holds exactly.
    Data plain = parseDataJson(R"({"key":4321.5,"zero":0})");
    EXPECT_EQ(sharedKeyText(plain.child("key")), "4321");
    EXPECT_EQ(sharedKeyText(plain.child("zero")), "") << "a plain 0 looks like no key at all";
}

TEST(SharedGameRecordTest, EveryKeyOfARecordFillsItsField)
{
    Data read = reply(
        R"({"success":1,"games":[{"version":5,"mode":2,"date":1766912400,"name":"Keep and Moat",)"
        R"("description":"Walls","author":"Ann","level":12,"terrainMapType":9,"blockCount":720001,)"
        R"("upRatings":2,"ratings":3,"downloads":1234,"key":81,"dataKey":"d0a1","imageKey":"e9f2",)"
        R"("imageURL":"http://127.0.0.1:5090/cindervale/images/e9f2.png","deviceId":"dev-1"}]})");
    SavedGameInfo info = newSavedGameInfo();
    // The record has neither an id nor a difficulty. These old values must be gone afterwards,
    // which shows that reading resets the info before filling it and doesn't merge into it.
    info.id = "stale";
    info.difficulty = 2;
    ASSERT_TRUE(readSharedGameRecord(read.child("games").element(0), info));
    EXPECT_EQ(info.id, "");
    EXPECT_EQ(info.difficulty, 0);
    EXPECT_EQ(info.version, 5);
    EXPECT_EQ(info.mode, 2);
    EXPECT_EQ(info.date, 1766912400);
    EXPECT_EQ(info.name, "Keep and Moat");
    EXPECT_EQ(info.description, "Walls");
    EXPECT_EQ(info.author, "Ann");
    EXPECT_EQ(info.level, 12);
    EXPECT_EQ(info.terrainMapType, 9);
    EXPECT_EQ(info.blockCount, 720001);
    // 2 up-ratings of 3 are 200 / 3 = 66.67, cut to 66.
    EXPECT_EQ(info.ratingPercent, 66);
    EXPECT_EQ(info.ratings, 3);
    EXPECT_EQ(info.downloads, 1234);
    EXPECT_EQ(info.sharingKey, "81");
    EXPECT_EQ(info.dataKey, "d0a1");
    EXPECT_EQ(info.imageKey, "e9f2");
    EXPECT_EQ(info.imageAddress, "http://127.0.0.1:5090/cindervale/images/e9f2.png");
    EXPECT_EQ(info.deviceId, "dev-1");
}

TEST(SharedGameRecordTest, TheRatingPercentIsTruncatedAndZeroWithoutRatings)
{
    const struct {
        const char* counts;
        int32_t percent;
    } cases[] = {
        {R"("upRatings":2,"ratings":3)", 66},
        {R"("upRatings":1,"ratings":3)", 33},
        {R"("upRatings":3,"ratings":8)", 37},
        {R"("upRatings":199,"ratings":200)", 99},
        {R"("upRatings":8,"ratings":8)", 100},
        {R"("upRatings":0,"ratings":0)", 0},
        {R"("upRatings":5,"ratings":0)", 0},
        {R"("ratings":4)", 0},
        {R"("upRatings":9,"ratings":8)", 100},
        {R"("upRatings":-1,"ratings":4)", 0},
    };
    for (const auto& c : cases) {
        // The key has to be there: a record without one is refused, and the ASSERT below would
        // stop the test before the percentage is compared.
        Data read = reply(std::string(R"({"games":[{"key":1,)") + c.counts + "}]}");
        SavedGameInfo info;
        ASSERT_TRUE(readSharedGameRecord(read.child("games").element(0), info)) << c.counts;
        // The fraction is dropped, not rounded: 199 of 200 is 99.5 and gives 99. Counts that make
        // no sense are held to the range 0 to 100, so 9 of 8 gives 100 and -1 of 4 gives 0.
        EXPECT_EQ(info.ratingPercent, c.percent) << c.counts;
    }
}

// The reader's list keeps its first element in the list node itself.
TEST(SharedGameRecordTest, EveryElementOfAListingIsReadAndOnlyKeyedOnesAreRows)
{
    Data read = reply(
        R"({"success":1,"pageSize":2,"games":[{"key":5,"name":"A","version":7,"mode":3},)"
        R"({"key":"","name":"B"},7,{"key":6,"name":"C","version":6,"mode":0}]})");
    // This is a reference into the tree, so read has to stay alive as long as games is used.
    Data& games = read.child("games");
    // The empty key and the bare number 7 count as elements too; the list isn't filtered while it
    // is parsed.
    ASSERT_EQ(games.count(), 4);
    std::vector<std::string> rows;
    std::vector<std::string> filled;
    for (int i = 0; i < games.count(); ++i) {
        SavedGameInfo info;
        // Marks an info that the reader never touched. The 7 leaves the mark in place, while B is
        // refused for its empty key and still has its name filled in. Only the returned value
        // tells whether the info is a row.
        info.name = "untouched";
        if (readSharedGameRecord(games.element(i), info))
            rows.push_back(info.sharingKey + " " + info.name);
        filled.push_back(info.name);
    }
    // Version and mode are the caller's to filter.
    EXPECT_EQ(rows, (std::vector<std::string>{"5 A", "6 C"}));
    EXPECT_EQ(filled, (std::vector<std::string>{"A", "B", "untouched", "C"}));
}

}  // namespace
