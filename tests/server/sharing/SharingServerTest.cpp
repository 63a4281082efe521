/*
 * Runs a real sharing server inside the test process and talks to it over HTTP, mostly through the
 * game's own signed requests. An upload takes two steps: get_put hands out a link, and a multipart
 * put to that link spends it and returns the new record. Tests check the reply and often compare
 * the store's counts before and after, which shows that a refused request changed nothing. Time
 * comes from a clock the tests move themselves, and stopping and starting the server stands for a
 * restart over the same data. Signing key overrides and the clock are shared by the process, so
 * their order of use matters.
 */
#include "tests/server/sharing/SharingTestServer.h"
#include "velmar/services/ServiceSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <unistd.h>

using cvserver::SharingOptions;
using cvserver::SharingStore;
using Reply = SharingTestServer::Reply;

namespace
{
	// The explicit length 8 covers just the PNG signature. What follows is no real image data, yet
	// the server takes it, so the tests need no picture that decodes.
	const std::string PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "picture bytes";

	// Joins the seed, a counter and a NUL byte until there is enough, then cuts to the exact size:
	// "one" starts as one0, NUL, one1, NUL. The NULs would expose code that treats a saved game as
	// text, and different seeds give different contents.
	std::string gameBytes(const std::string& seed, size_t size = 3000)
	{
		std::string bytes;
		for(size_t i = 0; bytes.size() < size; ++i)
			bytes += seed + std::to_string(i) + '\0';
		bytes.resize(size);
		return bytes;
	}

	// Tests fill this by position, as in Upload{"Other mode", "device-x", 1}, so the order of the
	// members matters. Empty data means that upload() makes the bytes from the name.
	struct Upload
	{
		std::string name = "Fort";
		std::string device = "device-a";
		int mode = 0;
		std::string version = "6";
		std::string data;
		std::string image = PNG;
	};

	// The fixed values here, such as level 12 and block count 4096, are the ones the first upload
	// test expects back in the record, so change both together.
	std::map<std::string, std::string> putFields(const Upload& u)
	{
		return {{"version", u.version}, {"mode", std::to_string(u.mode)}, {"name", u.name}, {"description", "A keep"}, {"author", "Ann"},
		        {"deviceId", u.device}, {"level", "12"}, {"terrainMapType", "3"}, {"blockCount", "4096"}};
	}

	class SharingServerTest : public ::testing::Test
	{
	protected:
		SharingServerTest()
			: server(makeOptions())
		{
		}

		// The limits are small so that tests reach them cheaply: three games already need a second
		// page, a fourth upload from one device is refused, and files of a few kilobytes are too
		// large. It is static because it runs while the fixture is still being constructed.
		static SharingOptions makeOptions()
		{
			SharingOptions options;
			options.pageSize = 2;
			options.uploadLimit = 3;
			options.maxUpload = 64 * 1024;
			options.maxImage = 8 * 1024;
			return options;
		}

		// Each call leaves one more unused link in the store until a put spends it or it expires.
		// Tests that compare counts must therefore take the link before their first snapshot or
		// allow for it.
		std::string putUrl()
		{
			Reply reply = server.post("get_put", {});
			EXPECT_TRUE(reply.success()) << reply.body;
			return reply.json.child("result").text;
		}

		// get_put, then the put as the sharing window sends it; the reply of the put.
		Reply upload(Upload u)
		{
			// Uploads with different names get different contents, so a download that returned the
			// wrong game would show.
			if(u.data.empty())
				u.data = gameBytes(u.name);
			// Each upload overwrites the same two documents, which is fine because the put has
			// finished before the next call writes them.
			server.writeDocument("game7.dat", u.data);
			server.writeDocument("game7.png", u.image);
			return server.post(putUrl(), putFields(u), {{"file", "game7.dat"}, {"image", "game7.png"}});
		}

		// Uses EXPECT rather than ASSERT because googletest's ASSERT macros return without a value
		// and so cannot stand in a function that returns a string. The key stays text, ready to be
		// sent back as a form field.
		std::string uploadKey(const Upload& u)
		{
			Reply reply = upload(u);
			EXPECT_TRUE(reply.success()) << reply.body;
			return reply.json.child("games").element(0).child("key").text;
		}

		Reply list(const std::string& filter, int page = 0, const std::map<std::string, std::string>& extra = {}, int mode = 0)
		{
			std::map<std::string, std::string> form = {{"mode", std::to_string(mode)}, {"page", std::to_string(page)}, {"filter", filter}};
			// Inserting into a map keeps entries that already exist, so extra can add param or key
			// but cannot replace mode, page or filter.
			form.insert(extra.begin(), extra.end());
			return server.post("list", form);
		}

		// A refusal carries no games, and so gives an empty vector just like an empty page. Tests
		// that must tell the two apart check success() as well.
		static std::vector<std::string> names(const Reply& reply)
		{
			std::vector<std::string> out;
			Data games = reply.json.children.count("games") ? reply.json.children.at("games") : Data();
			if(!games.children.empty())
				for(int i = 0; i < games.count(); ++i)
					out.push_back(games.element(i).child("name").text);
			return out;
		}

		// The request names no device, so the returned record has its deviceId blanked even for
		// the uploader.
		Data record(const std::string& key)
		{
			Reply reply = server.post("get", {{"key", key}});
			EXPECT_TRUE(reply.success()) << reply.body;
			return reply.json.child("games").element(0);
		}

		// Googletest constructs a new fixture for each test, so each one has a server of its own
		// and its first upload gets key 1.
		SharingTestServer server;
	};
}

TEST_F(SharingServerTest, UploadGivesTheRecordAndTheGameAndPictureComeBack)
{
	Upload u;
	u.name = "Highland Keep";
	// 20000 bytes stay below the fixture's 65536, and the explicit contents are compared with the
	// download further down.
	u.data = gameBytes("keep", 20000);
	Reply put = upload(u);
	ASSERT_TRUE(put.success()) << put.body;
	EXPECT_EQ(2, put.json.child("pageSize").intValue);
	Data uploaded = put.json.child("games").element(0);
	EXPECT_EQ(17u, uploaded.children.size()) << put.body;
	const std::string key = uploaded.child("key").text;
	EXPECT_EQ("1", key);
	EXPECT_EQ("Highland Keep", uploaded.child("name").text);
	EXPECT_EQ("A keep", uploaded.child("description").text);
	EXPECT_EQ("Ann", uploaded.child("author").text);
	EXPECT_EQ(6, uploaded.child("version").intValue);
	EXPECT_EQ(12, uploaded.child("level").intValue);
	EXPECT_EQ(3, uploaded.child("terrainMapType").intValue);
	EXPECT_EQ(4096, uploaded.child("blockCount").intValue);
	EXPECT_EQ("1798000000", uploaded.child("date").text);
	EXPECT_EQ(0, uploaded.child("ratings").intValue);
	EXPECT_EQ(0, uploaded.child("downloads").intValue);
	EXPECT_EQ("device-a", uploaded.child("deviceId").text) << "the uploader gets his own device back";
	const std::string imageKey = uploaded.child("imageKey").text;
	EXPECT_EQ(32u, imageKey.size());
	EXPECT_EQ(32u, uploaded.child("dataKey").text.size());
	const std::string imageURL = uploaded.child("imageURL").text;
	// The port can differ from one start to the next, so the expected address is built from the
	// running server's port.
	EXPECT_EQ("http://127.0.0.1:" + std::to_string(server.port) + "/cindervale/images/" + imageKey + ".png", imageURL);

	// the files as uploaded, under their keys
	EXPECT_TRUE(std::filesystem::exists(server.dataDir() + "/games/" + uploaded.child("dataKey").text + ".dat"));
	EXPECT_TRUE(std::filesystem::exists(server.dataDir() + "/images/" + imageKey + ".png"));

	// the picture, by a signed POST as the window asks and by a plain GET
	Reply image = server.post(imageURL, {});
	EXPECT_EQ(200, image.status);
	EXPECT_EQ(PNG, image.body);
	EXPECT_EQ(PNG, server.get("/cindervale/images/" + imageKey + ".png").body);
	EXPECT_EQ(404, server.get("/cindervale/images/" + std::string(32, '0') + ".png").status);

	Reply download = server.post("download", {{"key", key}});
	EXPECT_EQ(200, download.status);
	EXPECT_EQ(u.data, download.body);
	// The second download is there for the counter: the record started at 0 and must now say 2.
	server.post("download", {{"key", key}});
	EXPECT_EQ(2, record(key).child("downloads").intValue);

	// others see it without the uploader's device
	Reply listed = list("date");
	ASSERT_TRUE(listed.success()) << listed.body;
	Data first = listed.json.child("games").element(0);
	EXPECT_EQ(17u, first.children.size());
	EXPECT_EQ(key, first.child("key").text);
	EXPECT_EQ("", first.child("deviceId").text);
	EXPECT_EQ("", record(key).child("deviceId").text);
}

TEST_F(SharingServerTest, ListingPagesAndSortOrders)
{
	// Changed options are set before a stop and start so that the next run of the server takes
	// them up.
	server.options.uploadLimit = 0;
	server.stop();
	server.start();
	std::map<std::string, std::string> keys;
	for(const char* name : {"A", "B", "C", "D", "E"})
	{
		// Moving the clock by 60 before each upload gives every game its own date, which makes the
		// order by date certain: E is the newest and A the oldest.
		SharingTestServer::now() += 60;
		keys[name] = uploadKey(Upload{name, std::string("device-") + name});
	}
	// another mode is listed only in its own
	Upload other{"Other mode", "device-x", 1};
	uploadKey(other);

	// newest first, two a page, no game twice
	EXPECT_EQ((std::vector<std::string>{"E", "D"}), names(list("date", 0)));
	EXPECT_EQ((std::vector<std::string>{"C", "B"}), names(list("date", 1)));
	EXPECT_EQ((std::vector<std::string>{"A"}), names(list("date", 2)));
	EXPECT_TRUE(names(list("date", 3)).empty());
	EXPECT_EQ((std::vector<std::string>{"Other mode"}), names(list("date", 0, {}, 1)));

	// B now has 3 downloads, D has 1 and the others 0. Among equals the newer game comes first, so
	// the second page is E, C and the older A is left for the third.
	for(int i = 0; i < 3; ++i)
		server.post("download", {{"key", keys["B"]}});
	server.post("download", {{"key", keys["D"]}});
	EXPECT_EQ((std::vector<std::string>{"B", "D"}), names(list("downloads", 0)));
	EXPECT_EQ((std::vector<std::string>{"E", "C"}), names(list("downloads", 1)));

	// by up percent, then by the number of ratings
	auto rate = [&](const std::string& game, const std::string& device, const char* up) {
		Reply reply = server.post("rate", {{"key", keys[game]}, {"rating", up}, {"ratings", "0"}, {"deviceId", device}});
		EXPECT_TRUE(reply.success()) << reply.body;
	};
	rate("A", "r1", "1");                                       // 100 % of 1
	rate("C", "r1", "1"), rate("C", "r2", "1");                 // 100 % of 2
	rate("E", "r1", "1"), rate("E", "r2", "1"), rate("E", "r3", "0"); // 66 %
	rate("B", "r1", "0");                                       // 0 % of 1
	// C and A are both at 100 %, and C leads with two ratings against one. E follows with 2 of 3,
	// then B with 0 of 1. D was never rated and must not appear among these four.
	EXPECT_EQ((std::vector<std::string>{"C", "A"}), names(list("rating", 0)));
	EXPECT_EQ((std::vector<std::string>{"E", "B"}), names(list("rating", 1)));
	Data e = record(keys["E"]);
	EXPECT_EQ(2, e.child("upRatings").intValue);
	EXPECT_EQ(3, e.child("ratings").intValue);
}

TEST_F(SharingServerTest, NameAndIdSearches)
{
	// A limit of 0 means no limit. All six games below come from device-a, and the fixture's limit
	// of 3 would refuse the fourth. The page size of 20 lets every match fit on page 0.
	server.options.uploadLimit = 0;
	server.options.pageSize = 20;
	server.stop();
	server.start();
	std::map<std::string, std::string> keys;
	// The names come in near pairs to catch special characters at work: % and _ are wildcards in
	// an SQL LIKE, and a bare quote would end an SQL string.
	for(const char* name : {"Castle 50%", "castle rock", "Keep_One", "KeepXOne", "O'Brien's Tower", "Back slash"})
		keys[name] = uploadKey(Upload{name, "device-a"});

	// Returns a set because only which games match is of interest here, not their order.
	auto found = [&](const std::string& text) {
		Reply reply = list("name", 0, {{"param", text}});
		EXPECT_TRUE(reply.success()) << text << ": " << reply.body;
		std::vector<std::string> n = names(reply);
		return std::set<std::string>(n.begin(), n.end());
	};
	// Matching ignores the case of letters, so both spellings of castle are found.
	EXPECT_EQ((std::set<std::string>{"Castle 50%", "castle rock"}), found("CASTLE"));
	EXPECT_EQ((std::set<std::string>{"Castle 50%"}), found("%"));
	EXPECT_EQ((std::set<std::string>{"Keep_One"}), found("_"));
	// Were the underscore a wildcard, "p_O" would also match the "pXO" in KeepXOne.
	EXPECT_EQ((std::set<std::string>{"Keep_One"}), found("p_O"));
	EXPECT_EQ((std::set<std::string>{"O'Brien's Tower"}), found("'"));
	// SQL inside the search text is only text to look for. No name contains it, so nothing is
	// found, and the count of 6 below shows that the games are still there.
	EXPECT_EQ((std::set<std::string>{}), found("' OR '1'='1"));
	EXPECT_EQ((std::set<std::string>{}), found("x'; DROP TABLE games; --"));
	// an empty text lists everything
	EXPECT_EQ(6u, found("").size());
	EXPECT_EQ(6, server.store->counts().games);

	// Searching by id is a listing with at most one game. An unknown id gives no names, while a
	// text that is no number is refused with a message.
	Reply byId = list("key", 0, {{"key", keys["KeepXOne"]}});
	EXPECT_EQ((std::vector<std::string>{"KeepXOne"}), names(byId));
	EXPECT_TRUE(names(list("key", 0, {{"key", "999"}})).empty());
	Reply notANumber = list("key", 0, {{"key", "1 OR 1=1"}});
	EXPECT_FALSE(notANumber.success());
	EXPECT_EQ("The id must be a whole number.", notANumber.message());
}

TEST_F(SharingServerTest, UploadedListsPerDeviceAndTheLimitHolds)
{
	// Three uploads bring device-a exactly to the fixture's limit. The one from device-b still
	// goes through, so the limit is counted for each device.
	for(const char* name : {"One", "Two", "Three"})
		uploadKey(Upload{name, "device-a"});
	uploadKey(Upload{"Theirs", "device-b"});

	Reply mine = server.post("list_uploaded", {{"mode", "0"}, {"deviceId", "device-a"}, {"page", "0"}});
	ASSERT_TRUE(mine.success()) << mine.body;
	EXPECT_EQ("3", mine.json.child("result").text);
	// The clock is not moved between these uploads, yet the later one still comes first. With two
	// games a page, "One" is left for page 1.
	EXPECT_EQ((std::vector<std::string>{"Three", "Two"}), names(mine));
	EXPECT_EQ("device-a", mine.json.child("games").element(0).child("deviceId").text);
	Reply second = server.post("list_uploaded", {{"mode", "0"}, {"deviceId", "device-a"}, {"page", "1"}});
	EXPECT_EQ((std::vector<std::string>{"One"}), names(second));
	Reply otherMode = server.post("list_uploaded", {{"mode", "1"}, {"deviceId", "device-a"}, {"page", "0"}});
	EXPECT_TRUE(names(otherMode).empty());

	const SharingStore::Counts before = server.store->counts();
	// upload() fetches a new link before its put is refused, which is where the one extra token in
	// the counts comes from.
	Reply fourth = upload(Upload{"Four", "device-a"});
	EXPECT_FALSE(fourth.success());
	EXPECT_EQ("Currently, you can have up to 3 games online at once. Please remove one of your uploaded games before adding this one.",
	          fourth.message());
	SharingStore::Counts after = server.store->counts();
	// the refused upload's link stays unspent; nothing else changed
	EXPECT_EQ(before.putTokens + 1, after.putTokens);
	// Levelling the one expected difference lets a single comparison cover all the other counts.
	after.putTokens = before.putTokens;
	EXPECT_EQ(before, after);

	Reply missing = server.post("list_uploaded", {{"mode", "0"}, {"page", "0"}});
	EXPECT_EQ("The request lacks its deviceId.", missing.message());
}

TEST_F(SharingServerTest, RatingOncePerDeviceAndDeletingOnlyOnesOwn)
{
	const std::string key = uploadKey(Upload{"Rated", "device-a"});
	auto rate = [&](const std::map<std::string, std::string>& form) { return server.post("rate", form); };

	EXPECT_TRUE(rate({{"key", key}, {"rating", "1"}, {"ratings", "0"}, {"deviceId", "device-b"}}).success());
	// Taken after the one accepted rating. Each refused request below, and both refused deletes,
	// must leave the counts exactly like this.
	const SharingStore::Counts rated = server.store->counts();
	struct Case
	{
		std::map<std::string, std::string> form;
		std::string message;
	};
	// The first case sends the opposite rating from the same device, so a rating can be neither
	// repeated nor changed. The long deviceId has 129 characters, one more than allowed.
	const std::vector<Case> refused = {
		{{{"key", key}, {"rating", "0"}, {"ratings", "1"}, {"deviceId", "device-b"}}, "You have already rated this game."},
		{{{"key", key}, {"rating", "1"}, {"ratings", "1"}}, "The request lacks its deviceId."},
		{{{"key", "999"}, {"rating", "1"}, {"ratings", "1"}, {"deviceId", "device-c"}}, "This game is no longer available."},
		{{{"key", key}, {"rating", "2"}, {"ratings", "1"}, {"deviceId", "device-c"}}, "The rating must be a whole number from 0 to 1."},
		{{{"key", key}, {"rating", "1"}, {"ratings", "-1"}, {"deviceId", "device-c"}},
		 "The ratings must be a whole number from 0 to 9223372036854775807."},
		{{{"key", key}, {"rating", "1"}, {"ratings", "1"}, {"deviceId", std::string(129, 'd')}},
		 "The deviceId must be at most 128 characters, without control characters, double quotes or backslashes."},
	};
	for(const Case& c : refused)
	{
		Reply reply = rate(c.form);
		// Refusals of this kind arrive with status 200 and are told apart by the success field in
		// the body.
		EXPECT_EQ(200, reply.status);
		EXPECT_FALSE(reply.success());
		EXPECT_EQ(c.message, reply.message());
	}
	EXPECT_EQ(rated, server.store->counts());
	Data r = record(key);
	// The counts alone would not show a changed rating, so the record is read too: still one
	// rating, and still up.
	EXPECT_EQ(1, r.child("ratings").intValue);
	EXPECT_EQ(1, r.child("upRatings").intValue);

	// Only the uploader's device may delete. A wrong device and a missing one get different
	// messages, and neither removes anything.
	Reply theirs = server.post("delete", {{"key", key}, {"deviceId", "device-b"}});
	EXPECT_EQ("You can only delete your own games.", theirs.message());
	Reply anonymous = server.post("delete", {{"key", key}});
	EXPECT_EQ("The request lacks its deviceId.", anonymous.message());
	EXPECT_EQ(rated, server.store->counts());

	Reply mine = server.post("delete", {{"key", key}, {"deviceId", "device-a"}});
	EXPECT_TRUE(mine.success()) << mine.body;
	// One delete takes the row, its ratings and both files with it, so no count is left behind.
	const SharingStore::Counts gone = server.store->counts();
	EXPECT_EQ(0, gone.games);
	EXPECT_EQ(0, gone.ratings);
	EXPECT_EQ(0, gone.gameFiles);
	EXPECT_EQ(0, gone.imageFiles);
	// A deleted game gets the same answer as the key 999 above, which never existed.
	EXPECT_EQ("This game is no longer available.", server.post("delete", {{"key", key}, {"deviceId", "device-a"}}).message());
	EXPECT_EQ("This game is no longer available.", server.post("get", {{"key", key}}).message());
	// a download of a gone game is no game: the game would save a 200 body as the fortress
	Reply download = server.post("download", {{"key", key}});
	EXPECT_EQ(404, download.status);
	EXPECT_EQ("This game is no longer available.", download.message());
}

// Each request is refused with its message and leaves every table and folder as it was.
TEST_F(SharingServerTest, BadInputIsRefusedAndNothingIsStored)
{
	// Gives the store a game to lose, so that a request which wrongly deleted or changed rows
	// would show in the counts.
	uploadKey(Upload{"Existing", "device-a"});
	// One link serves all the put cases. Each refusal must leave it unspent, or the following
	// cases would fail with the message about the link instead of their own.
	const std::string url = putUrl();
	server.writeDocument("game1.dat", gameBytes("one"));
	server.writeDocument("game1.png", PNG);
	// 64 * 1024 + 1 is 65537 bytes, one over the limit for a saved game.
	server.writeDocument("big.dat", gameBytes("big", 64 * 1024 + 1));
	// This begins with the PNG signature, so it is refused for its size and not for its kind.
	server.writeDocument("big.png", PNG + std::string(8 * 1024, 'p'));
	server.writeDocument("text.png", "not a picture");
	const std::map<std::string, std::string> files = {{"file", "game1.dat"}, {"image", "game1.png"}};
	// Takes the form by value, so the shared fields stay as they are for the other cases.
	auto withField = [](std::map<std::string, std::string> form, const std::string& name, const std::string& value) {
		form[name] = value;
		return form;
	};
	const auto fields = putFields(Upload{});
	// Builds a complete, signed request and only then lets the case alter the raw body. This is
	// how a field can change without its signature following, or a multipart lose its end.
	auto spoilt = [&](const std::string& action, const std::map<std::string, std::string>& form, auto&& spoil,
	                  const std::map<std::string, std::string>& parts = {}) {
		HttpTransferRequest transfer = server.build(action, form, parts);
		spoil(transfer.body);
		return server.send(transfer);
	};

	struct Case
	{
		const char* what;
		// A function instead of a ready reply, so that the request goes out inside the loop,
		// between the two snapshots of the counts.
		std::function<Reply()> send;
		int status;
		std::string message;
	};
	// Limits are tested just past their edge where possible: 65 characters for 64, 513 for 512,
	// terrain type 10 for 9. The block count 4294967296 is 2 to the power of 32 and would become 0
	// if cut to 32 bits before the check. The field sent twice is refused as malformed, before its
	// signature is judged.
	const std::vector<Case> cases = {
		{"unsigned", [&] { return server.post("list", {{"mode", "0"}, {"page", "0"}, {"filter", "date"}}, {}, false); }, 200,
		 "The request is not signed."},
		{"a field changed after signing",
		 [&] { return spoilt("list", {{"mode", "0"}, {"page", "0"}, {"filter", "date"}}, [](std::string& b) { b.replace(b.find("mode=0"), 6, "mode=1"); }); },
		 200, "The request's signature is not valid."},
		{"a signature of another key",
		 [&] {
			 // The game's side signs with the setting, while the server, though in the same
			 // process, keeps to its own key; otherwise this request would be accepted. The
			 // override is cleared before returning, or every later case would be signed wrongly.
			 setServiceSettingOverride("httpSigningKey", "not-the-servers");
			 Reply r = server.post("get_put", {});
			 clearServiceSettingOverride("httpSigningKey");
			 return r;
		 },
		 200, "The request's signature is not valid."},
		{"unknown action", [&] { return server.post("drop", {}); }, 200, "Unknown request."},
		{"unknown filter", [&] { return list("evil"); }, 200, "Unknown filter."},
		{"a page of text", [&] { return server.post("list", {{"mode", "0"}, {"page", "x"}, {"filter", "date"}}); }, 200,
		 "The page must be a whole number from 0 to 1000000."},
		{"a negative page", [&] { return list("date", -1); }, 200, "The page must be a whole number from 0 to 1000000."},
		{"a fractional mode", [&] { return server.post("list", {{"mode", "1.5"}, {"page", "0"}, {"filter", "date"}}); }, 200,
		 "The mode must be a whole number from 0 to 1000."},
		{"an over-long search", [&] { return list("name", 0, {{"param", std::string(65, 'a')}}); }, 200,
		 "The param must be at most 64 characters, without control characters, double quotes or backslashes."},
		{"a search with a control character", [&] { return list("name", 0, {{"param", "a\x01"}}); }, 200,
		 "The param must be at most 64 characters, without control characters, double quotes or backslashes."},
		{"a search that is no UTF-8", [&] { return list("name", 0, {{"param", "\xff\xfe"}}); }, 200,
		 "The param must be at most 64 characters, without control characters, double quotes or backslashes."},
		{"a key of text", [&] { return server.post("download", {{"key", "1; DELETE FROM games"}}); }, 200,
		 "The key must be a whole number from 1 to 9223372036854775807."},
		{"a field twice",
		 [&] { return spoilt("get", {{"key", "1"}}, [](std::string& b) { b = "key=2&" + b; }); }, 200, "The request is malformed."},
		{"an oversize saved game", [&] { return server.post(url, fields, {{"file", "big.dat"}, {"image", "game1.png"}}); }, 200,
		 "The saved game is too large (at most 65536 bytes)."},
		{"an oversize picture", [&] { return server.post(url, fields, {{"file", "game1.dat"}, {"image", "big.png"}}); }, 200,
		 "The screen shot is too large (at most 8192 bytes)."},
		{"a picture that is no PNG", [&] { return server.post(url, fields, {{"file", "game1.dat"}, {"image", "text.png"}}); }, 200,
		 "The upload lacks its screen shot (a PNG picture)."},
		{"no saved game", [&] { return server.post(url, fields, {{"image", "game1.png"}}); }, 200, "The upload lacks its saved game."},
		{"a truncated multipart", [&] { return spoilt(url, fields, [](std::string& b) { b.resize(b.size() - 40); }, files); }, 200,
		 "The upload is incomplete or malformed."},
		{"a multipart without its end", [&] { return spoilt(url, fields, [](std::string& b) { b.resize(b.rfind("\r\n--")); }, files); }, 200,
		 "The upload is incomplete or malformed."},
		{"a put of another signature",
		 [&] { return spoilt(url, fields, [](std::string& b) { b.replace(b.find("Ann"), 3, "Bob"); }, files); }, 200,
		 "The request's signature is not valid."},
		{"an unknown upload link", [&] { return server.post(server.base() + "put/" + std::string(32, 'f'), fields, files); }, 200,
		 "This upload link is not valid or has expired. Please try again."},
		{"a malformed upload link", [&] { return server.post(server.base() + "put/..%2f..%2fetc", fields, files); }, 200,
		 "This upload link is not valid or has expired. Please try again."},
		{"a put as a plain form", [&] { return server.post(url, fields); }, 200, "The upload must be a multipart form."},
		{"a name too long", [&] { return server.post(url, withField(fields, "name", std::string(65, 'n')), files); }, 200,
		 "The name must be at most 64 characters, without control characters, double quotes or backslashes."},
		{"a name with a double quote", [&] { return server.post(url, withField(fields, "name", "The \"Fort\""), files); }, 200,
		 "The name must be at most 64 characters, without control characters, double quotes or backslashes."},
		{"no name", [&] { return server.post(url, withField(fields, "name", ""), files); }, 200, "The request lacks its name."},
		{"a description too long", [&] { return server.post(url, withField(fields, "description", std::string(513, 'd')), files); }, 200,
		 "The description must be at most 512 characters, without control characters, double quotes or backslashes."},
		{"a terrain type out of range", [&] { return server.post(url, withField(fields, "terrainMapType", "10"), files); }, 200,
		 "The terrainMapType must be a whole number from 0 to 9."},
		{"a version of text", [&] { return server.post(url, withField(fields, "version", "six"), files); }, 200,
		 "The version must be a whole number from 1 to 1000000."},
		{"a block count beyond 32 bits", [&] { return server.post(url, withField(fields, "blockCount", "4294967296"), files); }, 200,
		 "The blockCount must be a whole number from 0 to 2147483647."},
	};
	for(const Case& c : cases)
	{
		// Taken anew for each case, so a failure points to the request that caused the change.
		const SharingStore::Counts before = server.store->counts();
		Reply reply = c.send();
		EXPECT_EQ(c.status, reply.status) << c.what << ": " << reply.body;
		EXPECT_FALSE(reply.success()) << c.what;
		EXPECT_EQ(c.message, reply.message()) << c.what << ": " << reply.body;
		EXPECT_EQ(before, server.store->counts()) << c.what;
	}
	// the link survived every refused put
	Reply good = server.post(url, fields, files);
	EXPECT_TRUE(good.success()) << good.body;
}

TEST_F(SharingServerTest, AnUploadBeyondTheBodyLimitIsRefusedBeforeItIsRead)
{
	const std::string url = putUrl();
	const SharingStore::Counts before = server.store->counts();
	// A plain HTTP client is used because the body is only a run of x, without fields or
	// signature. Getting the size message rather than one about the signature shows that the size
	// is judged first.
	httplib::Client client("127.0.0.1", server.port);
	// This is 139265 bytes: 65536 for the game, 8192 for the picture, 65536 on top and one more.
	const std::string body(64 * 1024 + 8 * 1024 + 64 * 1024 + 1, 'x');
	// The client already knows host and port, so only the path part of the link is passed.
	auto result = client.Post(url.substr(url.find("/cindervale")).c_str(), body, "multipart/form-data; boundary=0xVQhTmLbOuNdArY");
	ASSERT_TRUE(result);
	// A file that is too large inside an acceptable body gets status 200 with a message, as in the
	// table of bad input; a body that is too large as a whole gets 413.
	EXPECT_EQ(413, result->status);
	EXPECT_EQ("{\"success\":0,\"message\":\"The upload is too large.\"}", result->body);
	EXPECT_EQ(before, server.store->counts());

	// the game's transport hears the same
	server.writeDocument("huge.dat", gameBytes("huge", 200 * 1024));
	server.writeDocument("game1.png", PNG);
	Reply huge = server.post(url, putFields(Upload{}), {{"file", "huge.dat"}, {"image", "game1.png"}});
	EXPECT_EQ(413, huge.status) << huge.body;
	EXPECT_EQ("The upload is too large.", huge.message());
	EXPECT_EQ(before, server.store->counts());
}

TEST_F(SharingServerTest, AnUploadLinkIsSpentOnceAndExpiresAfterTenMinutes)
{
	const std::string url = putUrl();
	server.writeDocument("game1.dat", gameBytes("one"));
	server.writeDocument("game1.png", PNG);
	const std::map<std::string, std::string> files = {{"file", "game1.dat"}, {"image", "game1.png"}};
	EXPECT_TRUE(server.post(url, putFields(Upload{}), files).success());
	const SharingStore::Counts once = server.store->counts();
	// The same fields and files as the put that just succeeded, so only the spent link can be the
	// reason for the refusal.
	Reply again = server.post(url, putFields(Upload{}), files);
	EXPECT_EQ("This upload link is not valid or has expired. Please try again.", again.message());
	EXPECT_EQ(once, server.store->counts());

	const std::string late = putUrl();
	// The clock moves by exactly ten minutes, so a link is already invalid at the moment its time
	// is up, not just after it.
	SharingTestServer::now() += 10 * 60;
	Reply expired = server.post(late, putFields(Upload{}), files);
	EXPECT_EQ("This upload link is not valid or has expired. Please try again.", expired.message());
	// Only the first of the three puts left a game.
	EXPECT_EQ(1, server.store->counts().games);
}

TEST_F(SharingServerTest, ARestartKeepsEveryUpload)
{
	// Maps each game's key to its bytes, so that every download after the restart can be compared
	// with its own contents.
	std::map<std::string, std::string> bytes;
	for(const char* name : {"Kept one", "Kept two", "Kept three"})
	{
		Upload u{name, "device-a"};
		u.data = gameBytes(name, 5000);
		bytes[uploadKey(u)] = u.data;
	}
	// Keys count up from 1, so "2" is the second upload.
	server.post("rate", {{"key", "2"}, {"rating", "1"}, {"ratings", "0"}, {"deviceId", "device-b"}});
	const SharingStore::Counts before = server.store->counts();

	server.stop();
	server.start();
	EXPECT_EQ(before, server.store->counts());
	// Page 1 of three games at two a page holds only the oldest, which shows that the order also
	// outlasts the restart.
	Reply mine = server.post("list_uploaded", {{"mode", "0"}, {"deviceId", "device-a"}, {"page", "1"}});
	EXPECT_EQ((std::vector<std::string>{"Kept one"}), names(mine));
	for(const auto& [key, data] : bytes)
		EXPECT_EQ(data, server.post("download", {{"key", key}}).body) << key;
	EXPECT_EQ(1, record("2").child("upRatings").intValue);
	EXPECT_EQ("You have already rated this game.",
	          server.post("rate", {{"key", "2"}, {"rating", "1"}, {"ratings", "1"}, {"deviceId", "device-b"}}).message());
	// ids are never handed out twice, not even after a delete and a restart
	server.post("delete", {{"key", "3"}, {"deviceId", "device-a"}});
	server.stop();
	server.start();
	EXPECT_EQ("4", uploadKey(Upload{"Fourth", "device-c"}));
}

TEST_F(SharingServerTest, ACrashBetweenTheFilesAndTheRowLeavesNoGameListed)
{
	const std::string url = putUrl();
	server.writeDocument("game1.dat", gameBytes("crash"));
	server.writeDocument("game1.png", PNG);
	const std::map<std::string, std::string> files = {{"file", "game1.dat"}, {"image", "game1.png"}};
	// the process "dies" once the files are in place
	server.store->setBeforeCommitHook([] { return false; });
	// The reply is ignored, since a process that died would not have sent one. What counts is the
	// state it leaves: two files and no row.
	server.post(url, putFields(Upload{"Half"}), files);
	SharingStore::Counts crashed = server.store->counts();
	EXPECT_EQ(0, crashed.games);
	EXPECT_EQ(1, crashed.gameFiles);
	EXPECT_EQ(1, crashed.imageFiles);
	EXPECT_TRUE(names(list("date")).empty());
	// and one died while writing
	std::ofstream(server.dataDir() + "/games/." + std::string(32, 'a') + ".dat.tmp-Xy12Zw") << "half";

	// Starting up clears away files that no row refers to, along with the unfinished temporary
	// one.
	server.stop();
	server.start();
	const SharingStore::Counts swept = server.store->counts();
	EXPECT_EQ(0, swept.games);
	EXPECT_EQ(0, swept.gameFiles);
	EXPECT_EQ(0, swept.imageFiles);
	// the link was never spent (the restarted server listens on another port)
	Reply retried = server.post(server.base() + url.substr(url.find("put/")), putFields(Upload{"Whole"}), files);
	EXPECT_TRUE(retried.success()) << retried.body;
	EXPECT_EQ((std::vector<std::string>{"Whole"}), names(list("date")));
}

TEST_F(SharingServerTest, TheLogNamesActionsButNeverTheKeyOrTheFields)
{
	// This request is signed with the wrong key so that the log gets a refusal to report. The
	// override must be gone before uploadKey(), whose requests have to be accepted.
	setServiceSettingOverride("httpSigningKey", "wrong-key-zq9");
	server.post("list", {{"mode", "0"}, {"page", "0"}, {"filter", "name"}, {"param", "secret-search-text"}});
	clearServiceSettingOverride("httpSigningKey");
	uploadKey(Upload{"Logged", "device-logged"});
	// The log is read once the server has stopped, so both requests are already in it.
	server.stop();
	const std::string log = server.logText();
	EXPECT_NE(std::string::npos, log.find(" list -> refused: The request's signature is not valid.")) << log;
	EXPECT_NE(std::string::npos, log.find(" put -> ok")) << log;
	// The texts include the key that signed the refused request, its search text and the
	// uploader's device. Refused and accepted requests alike must keep such values out of the log.
	for(const char* hidden : {"cv-sign-2026-k7q3x", "wrong-key-zq9", "secret-search-text", "device-logged", "quenmarshKey"})
		EXPECT_EQ(std::string::npos, log.find(hidden)) << hidden;
}

// A fortress of a few megabytes, as large worlds save: the transport then asks
// to continue before it sends the body.
TEST(SharingServerLargeUploadTest, AFortressOfMegabytesGoesUpAndComesBackWhole)
{
	// Does not use the fixture, whose limit of 64 KiB would refuse this upload.
	SharingTestServer server;
	// 3145745 bytes, 17 more than three mebibytes, so the end of the data does not fall on a round
	// block size.
	const std::string data = gameBytes("large", 3 * 1024 * 1024 + 17);
	server.writeDocument("game2.dat", data);
	server.writeDocument("game2.png", PNG);
	Reply link = server.post("get_put", {});
	ASSERT_TRUE(link.success()) << link.body;
	Reply put = server.post(link.json.child("result").text, putFields(Upload{"Large"}), {{"file", "game2.dat"}, {"image", "game2.png"}});
	ASSERT_TRUE(put.success()) << put.body;
	Reply download = server.post("download", {{"key", put.json.child("games").element(0).child("key").text}});
	EXPECT_EQ(200, download.status);
	// Compares inside EXPECT_TRUE so that a failure prints only the size and not megabytes of
	// binary data.
	EXPECT_TRUE(download.body == data) << download.body.size() << " bytes came back";
}

// Unused upload links are capped, so a flood of get_put cannot grow the store
// without end; a spent or expired link gives its place back. The store sits
// in memory where it can: ten thousand synced commits on a disk take most of
// a minute.
TEST(SharingServerPutLinkTest, TenThousandUnusedLinksAreTheMostAndASpentOrExpiredOneFreesItsPlace)
{
	const std::string under = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
	SharingTestServer server({}, under);
	// Remembered because the clock is shared with the other tests: it is moved below and set back
	// on the last line.
	const int64_t start = SharingTestServer::now();
	// Creates 9999 links directly in the store, which saves as many HTTP requests. The last place
	// is then filled through the server, so the limit is met the way the game would meet it.
	for(int i = 0; i < 9999; ++i)
		ASSERT_FALSE(server.store->createPutToken(start, start + 10 * 60).empty()) << i;
	Reply last = server.post("get_put", {});
	ASSERT_TRUE(last.success()) << last.body;
	const SharingStore::Counts full = server.store->counts();
	EXPECT_EQ(10000, full.putTokens);

	const std::string busy = "{\"success\":0,\"message\":\"The server is busy. Please try again later.\"}";
	Reply refused = server.post("get_put", {});
	EXPECT_EQ(200, refused.status);
	EXPECT_EQ(busy, refused.body);
	EXPECT_EQ(full, server.store->counts()) << "a refused link is not stored";

	// the last link still uploads, and its place is free again
	server.writeDocument("game1.dat", gameBytes("capped"));
	server.writeDocument("game1.png", PNG);
	Reply put = server.post(last.json.child("result").text, putFields(Upload{"Capped"}), {{"file", "game1.dat"}, {"image", "game1.png"}});
	ASSERT_TRUE(put.success()) << put.body;
	// The put spent its link, so one place is free. The next get_put takes it and brings the count
	// back to 10000, and the one after that is refused again.
	EXPECT_EQ(9999, server.store->counts().putTokens);
	EXPECT_TRUE(server.post("get_put", {}).success());
	EXPECT_EQ(busy, server.post("get_put", {}).body);

	// ten minutes on every link has expired and none stands in the way
	SharingTestServer::now() = start + 10 * 60;
	EXPECT_TRUE(server.post("get_put", {}).success());
	EXPECT_EQ(1, server.store->counts().putTokens);
	SharingTestServer::now() = start;
}
