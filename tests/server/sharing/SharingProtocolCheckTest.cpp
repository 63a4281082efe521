/*
 * Holds the server's sharing protocol helpers against the game's client code, without running a
 * server. The signature tests build a form, sign it through the game's path and feed it to the
 * server's check, then spoil one thing at a time and expect a refusal. The field tests feed tables
 * of texts and integers to the input rules, and the last test parses the server's JSON with the
 * game's own reader. The signing key is a process-wide setting, so an override has to be cleared
 * again.
 */
#include "server/sharing/SharingOptions.h"
#include "server/sharing/SharingProtocol.h"
#include "server/sharing/SharingStore.h"
#include "velmar/io/Data.h"
#include "velmar/io/DataReaders.h"
#include "velmar/services/INetworking.h"
#include "velmar/services/ServiceSettings.h"

#include <gtest/gtest.h>

using namespace cvserver;

// The server's check against the game's own signing: what one signs, the other accepts.
TEST(SharingServerSignatureTest, AcceptsExactlyWhatTheGameSigns)
{
	// The rest of the test signs with the setting but verifies with the constant, so both must be
	// equal here.
	EXPECT_EQ(getServiceSetting("httpSigningKey"), DEFAULT_SHARING_KEY);
	const std::vector<std::map<std::string, std::string>> forms = {
		{},
		{{"mode", "0"}, {"page", "3"}, {"filter", "name"}, {"param", "Castle 50% 'x' & y=z"}},
		{{"key", "17"}, {"rating", "1"}, {"ratings", "0"}, {"deviceId", "dev-\xc3\xa9"}},
		// an empty name is neither sent nor signed
		{{"", "ignored"}, {"b", ""}, {"a", "1"}},
	};
	for(const auto& form : forms)
	{
		// The map iterates in name order, and names and values are joined without separators: the
		// last form gives "a1b", with the empty name skipped and the empty value of b adding
		// nothing.
		std::string source;
		for(const auto& [name, value] : form)
			if(!name.empty())
				source += name + value;
		EXPECT_EQ(RequestSignature::digest(DEFAULT_SHARING_KEY, source), sharingDigest(DEFAULT_SHARING_KEY, source));

		// The signature is computed from form, before its own field joins the copy, so it does not
		// cover itself.
		std::map<std::string, std::string> sent = form;
		sent[SIGNATURE_FIELD] = RequestSignature::sign(form);
		EXPECT_TRUE(signatureValid(sent, DEFAULT_SHARING_KEY)) << source;
		EXPECT_FALSE(signatureValid(sent, "another-key")) << source;

		std::string upper = sent[SIGNATURE_FIELD];
		for(char& c : upper)
			c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
		std::map<std::string, std::string> shouted = sent;
		shouted[SIGNATURE_FIELD] = upper;
		EXPECT_FALSE(signatureValid(shouted, DEFAULT_SHARING_KEY)) << "digests are lowercase";

		std::map<std::string, std::string> unsigned_ = form;
		EXPECT_FALSE(signatureValid(unsigned_, DEFAULT_SHARING_KEY));
		std::map<std::string, std::string> cut = sent;
		// One character less must fail, so a matching beginning is not enough.
		cut[SIGNATURE_FIELD].pop_back();
		EXPECT_FALSE(signatureValid(cut, DEFAULT_SHARING_KEY));
		std::map<std::string, std::string> added = sent;
		added["extra"] = "1";
		EXPECT_FALSE(signatureValid(added, DEFAULT_SHARING_KEY)) << "a field added after signing";
	}
}

TEST(SharingServerSignatureTest, FollowsTheSigningKeySetting)
{
	// The override only has to last while the form is signed; clearing it before the checks keeps
	// it from reaching later tests.
	setServiceSettingOverride("httpSigningKey", "an-own-key");
	const std::map<std::string, std::string> form = {{"key", "5"}};
	std::map<std::string, std::string> sent = form;
	sent[SIGNATURE_FIELD] = RequestSignature::sign(form);
	clearServiceSettingOverride("httpSigningKey");
	EXPECT_TRUE(signatureValid(sent, "an-own-key"));
	EXPECT_FALSE(signatureValid(sent, DEFAULT_SHARING_KEY));
}

TEST(SharingServerFieldTest, TextsAndIntegers)
{
	struct TextCase
	{
		std::string text;
		// The limit is inclusive and counts characters: 64 letters pass and 65 fail.
		size_t max;
		bool valid;
	};
	// Invalid UTF-8 is refused whatever its length. The text with a NUL passes its length of 6,
	// since a plain literal would end at "nul" and be valid.
	const std::vector<TextCase> texts = {
		{"", 64, true},
		{"Castle of 50% _under_ 'quotes'", 64, true},
		{std::string(64, 'a'), 64, true},
		{std::string(65, 'a'), 64, false},
		// characters, not bytes: 64 two-byte letters fit
		{[] { std::string s; for(int i = 0; i < 64; ++i) s += "\xc3\xa9"; return s; }(), 64, true},
		{"tab\there", 64, false},
		{"two\nlines", 512, false},
		{std::string("nul\0in", 6), 64, false},
		{"del\x7f", 64, false},
		{"c1 \xc2\x85", 64, false},
		{"bad \xff utf-8", 64, false},
		{"cut \xc3", 64, false},
		{"overlong \xc0\xaf", 64, false},
		{"surrogate \xed\xa0\x80", 64, false},
		{"say \"hi\"", 64, false},
		{"back\\slash", 64, false},
	};
	for(const TextCase& c : texts)
		EXPECT_EQ(c.valid, validText(c.text, c.max)) << c.text;

	struct IntegerCase
	{
		std::string text;
		// Both bounds are inclusive: with 0 to 9, "9" passes and "10" fails.
		long long min, max;
		bool valid;
		long long value;
	};
	// The last pair sits on either side of the 64-bit limit: the maximum parses, and one more must
	// be refused rather than wrap.
	const std::vector<IntegerCase> integers = {
		{"0", 0, 9, true, 0},   {"9", 0, 9, true, 9},        {"10", 0, 9, false, 0},  {"-1", 0, 9, false, 0},
		{"-5", -9, 9, true, -5}, {"", 0, 9, false, 0},        {" 1", 0, 9, false, 0},  {"1 ", 0, 9, false, 0},
		{"+1", 0, 9, false, 0}, {"1.0", 0, 9, false, 0},      {"0x1", 0, 9, false, 0}, {"-", -9, 9, false, 0},
		{"9223372036854775807", 1, INT64_MAX, true, INT64_MAX}, {"9223372036854775808", 1, INT64_MAX, false, 0},
	};
	for(const IntegerCase& c : integers)
	{
		long long value = 0;
		// The value is compared only for accepted texts; what a refusal leaves in it is not laid
		// down.
		EXPECT_EQ(c.valid, parseInteger(c.text, c.min, c.max, value)) << c.text;
		if(c.valid)
			EXPECT_EQ(c.value, value) << c.text;
	}
}

// The record as the game's reader takes it: every key, the key number whole.
TEST(SharingServerFieldTest, RecordsReadBackThroughTheGamesReader)
{
	SharedGame game;
	// This id does not fit in 32 bits, so the test reads it back as text instead of through
	// intValue.
	game.id = 123456789012LL;
	game.version = 6;
	game.mode = 2;
	game.date = 1798000000;
	game.name = "Fort \xc3\xa9t\xc3\xa9";
	game.description = "A keep on the hill";
	game.author = "Ann";
	game.level = 12;
	game.terrainMapType = 9;
	game.blockCount = 720001;
	game.upRatings = 2;
	game.ratings = 3;
	game.downloads = 40;
	game.dataKey = std::string(32, 'a');
	game.imageKey = std::string(32, 'b');
	game.deviceId = "dev-1";
	Data record = parseDataJsonKeepingNumberText(gameJson(game, "http://127.0.0.1:5090/cindervale/images/", true));
	EXPECT_EQ(17u, record.children.size());
	EXPECT_EQ("123456789012", record.child("key").text);
	EXPECT_EQ(6, record.child("version").intValue);
	EXPECT_EQ(2, record.child("mode").intValue);
	EXPECT_EQ("1798000000", record.child("date").text);
	EXPECT_EQ(game.name, record.child("name").text);
	EXPECT_EQ(9, record.child("terrainMapType").intValue);
	EXPECT_EQ(720001, record.child("blockCount").intValue);
	EXPECT_EQ(2, record.child("upRatings").intValue);
	EXPECT_EQ(3, record.child("ratings").intValue);
	EXPECT_EQ(40, record.child("downloads").intValue);
	EXPECT_EQ("http://127.0.0.1:5090/cindervale/images/" + game.imageKey + ".png", record.child("imageURL").text);
	EXPECT_EQ("dev-1", record.child("deviceId").text);

	// With the last argument false the deviceId key stays in the record but its value is empty, so
	// the reader still finds every key.
	Data hidden = parseDataJson(gameJson(game, "", false));
	EXPECT_TRUE(hidden.has("deviceId"));
	EXPECT_EQ("", hidden.child("deviceId").text);

	Data refusal = parseDataJson(refusalJson("You have already rated this game."));
	EXPECT_EQ(0, refusal.child("success").intValue);
	EXPECT_EQ("You have already rated this game.", refusal.child("message").text);
}
