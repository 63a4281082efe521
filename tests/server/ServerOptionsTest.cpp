/*
 * Turns made-up command lines into ServerOptions and checks the fields or the refusal text,
 * without starting a server. The tests go through the parse helper, which puts a program name in
 * front and hands back the parser's verdict, options and error. Usage text and the default data
 * directory are checked by direct calls. The directory test changes the process environment and
 * must put it back for whatever runs after it.
 */
#include "server/ServerOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace cvserver;

namespace
{
	bool parse(std::vector<const char*> args, ServerOptions& options, std::string& error)
	{
		// Takes the place of argv[0], so the first real argument stands at index 1 as it does in
		// main.
		args.insert(args.begin(), "cindervale-server");
		return parseServerOptions(static_cast<int>(args.size()), args.data(), options, error);
	}
}

TEST(ServerOptionsTest, PortsDefaultAndListenPortZeroFreesEveryPortNotGiven)
{
	ServerOptions defaults;
	std::string error;
	ASSERT_TRUE(parse({}, defaults, error));
	EXPECT_EQ("127.0.0.1", defaults.address);
	EXPECT_EQ((std::vector<int>{5058, 4533, 5055, 4530, 5056, 4531}),
	          (std::vector<int>{defaults.namePort, defaults.nameTcpPort, defaults.masterPort, defaults.masterTcpPort, defaults.gamePort, defaults.gameTcpPort}));

	ServerOptions zero;
	// The port options stand on both sides of --listen: the zero must not wipe the 7000 given
	// before it, nor block the 6000 given after it.
	ASSERT_TRUE(parse({"--game-tcp-port", "7000", "--listen", "127.0.0.1:0", "--master-port", "6000"}, zero, error)) << error;
	EXPECT_EQ((std::vector<int>{0, 0, 6000, 0, 0, 7000}),
	          (std::vector<int>{zero.namePort, zero.nameTcpPort, zero.masterPort, zero.masterTcpPort, zero.gamePort, zero.gameTcpPort}));

	ServerOptions moved;
	// A port other than zero moves the name server's UDP port alone: 6058 there, while the master
	// port keeps 5055.
	ASSERT_TRUE(parse({"--listen", "0.0.0.0:6058", "--regions", "eu,us", "--max-players", "4", "--log-events"}, moved, error)) << error;
	EXPECT_EQ("0.0.0.0", moved.address);
	EXPECT_EQ(6058, moved.namePort);
	EXPECT_EQ(5055, moved.masterPort);
	EXPECT_EQ((std::vector<std::string>{"eu", "us"}), moved.regions);
	EXPECT_EQ(4, moved.maxPlayers);
	EXPECT_TRUE(moved.logEvents);
}

TEST(ServerOptionsTest, WrongUsageIsRefusedWithAReason)
{
	// The number cases sit just outside what is accepted or far beyond it: 0 and 256 players, port
	// 70000 above 65535. The lone --listen lacks its value, and "us,,eu" holds an empty region.
	const std::vector<std::vector<const char*>> cases = {
		{"--bogus"},
		{"--listen"},
		{"--listen", "localhost:5058"},
		{"--listen", "127.0.0.1:70000"},
		{"--listen", "1.2.3:5"},
		{"--master-port", "x"},
		{"--max-players", "0"},
		{"--max-players", "256"},
		{"--max-peers", "-1"},
		{"--peer-timeout", "2"},
		{"--app-id", "not-a-guid"},
		{"--regions", "us,,eu"},
	};
	for(const auto& args : cases)
	{
		ServerOptions options;
		std::string error;
		EXPECT_FALSE(parse(args, options, error)) << args[0];
		EXPECT_FALSE(error.empty()) << args[0];
	}
}

TEST(ServerOptionsTest, SharingDefaultsAndSettings)
{
	ServerOptions defaults;
	std::string error;
	ASSERT_TRUE(parse({}, defaults, error));
	EXPECT_TRUE(defaults.sharing.enabled);
	EXPECT_EQ("127.0.0.1", defaults.sharing.address);
	EXPECT_EQ(5090, defaults.sharing.port);
	EXPECT_EQ("", defaults.sharing.dataDir);
	EXPECT_EQ(20, defaults.sharing.pageSize);
	EXPECT_EQ(20, defaults.sharing.uploadLimit);
	EXPECT_EQ(16 * 1024 * 1024, defaults.sharing.maxUpload);
	EXPECT_EQ(4 * 1024 * 1024, defaults.sharing.maxImage);

	ServerOptions set;
	// Zero is a valid value for the sharing port and the upload limit, though the page size and
	// the largest upload refuse it in the next test.
	ASSERT_TRUE(parse({"--sharing", "0.0.0.0:0", "--data", "/tmp/d", "--sharing-key", "k3y", "--sharing-page-size", "2",
	                   "--sharing-upload-limit", "0", "--sharing-max-upload", "1000"},
	                  set, error))
		<< error;
	EXPECT_TRUE(set.sharing.enabled);
	EXPECT_EQ("0.0.0.0", set.sharing.address);
	EXPECT_EQ(0, set.sharing.port);
	EXPECT_EQ("/tmp/d", set.sharing.dataDir);
	EXPECT_EQ("k3y", set.sharing.key);
	EXPECT_EQ(2, set.sharing.pageSize);
	EXPECT_EQ(0, set.sharing.uploadLimit);
	EXPECT_EQ(1000, set.sharing.maxUpload);
	// the realtime ports keep their defaults
	EXPECT_EQ(5058, set.namePort);

	ServerOptions off;
	ASSERT_TRUE(parse({"--sharing", "off"}, off, error));
	EXPECT_FALSE(off.sharing.enabled);
}

TEST(ServerOptionsTest, SharingWrongUsageIsRefusedWithoutShowingTheKey)
{
	const std::vector<std::vector<const char*>> cases = {
		{"--sharing"},
		{"--sharing", "127.0.0.1"},
		{"--sharing", "localhost:5090"},
		{"--sharing", "127.0.0.1:65536"},
		{"--sharing", "on"},
		{"--data", ""},
		{"--sharing-key", ""},
		{"--sharing-key", "has space"},
		{"--sharing-page-size", "0"},
		{"--sharing-page-size", "1001"},
		{"--sharing-upload-limit", "-1"},
		{"--sharing-max-upload", "0"},
		{"--sharing-max-upload", "12x"},
	};
	for(const auto& args : cases)
	{
		ServerOptions options;
		std::string error;
		EXPECT_FALSE(parse(args, options, error)) << args[0] << " " << (args.size() > 1 ? args[1] : "");
		EXPECT_FALSE(error.empty()) << args[0];
		// An empty key is left out because find("") matches at position 0 and would fail the check
		// whatever the message says.
		if(args.size() > 1 && std::string(args[0]) == "--sharing-key" && args[1][0])
			EXPECT_EQ(std::string::npos, error.find(args[1]));
	}
}

TEST(ServerOptionsTest, UsageNamesTheSharingOptionsButNeverTheKey)
{
	const std::string usage = serverUsage();
	for(const char* option : {"--sharing ADDR:PORT|off", "--data DIR", "--sharing-key KEY", "--sharing-page-size N", "--sharing-upload-limit N",
	                          "--sharing-max-upload BYTES", "sharing: http://ADDR:PORT/cindervale/client/"})
		EXPECT_NE(std::string::npos, usage.find(option)) << option;
	EXPECT_EQ(std::string::npos, usage.find(DEFAULT_SHARING_KEY));
}

TEST(ServerOptionsTest, SharingDataDirectoryFollowsXdgThenHome)
{
	const char* savedXdg = std::getenv("XDG_DATA_HOME");
	const char* savedHome = std::getenv("HOME");
	// Copied before the first setenv, which may invalidate the pointers getenv returned;
	// afterwards those pointers serve just to tell set from unset.
	const std::string xdg = savedXdg ? savedXdg : "";
	const std::string home = savedHome ? savedHome : "";
	setenv("XDG_DATA_HOME", "/x/data", 1);
	setenv("HOME", "/h", 1);
	EXPECT_EQ("/x/data/cindervale-server", defaultSharingDataDir());
	// a relative XDG_DATA_HOME does not count
	setenv("XDG_DATA_HOME", "rel", 1);
	EXPECT_EQ("/h/.local/share/cindervale-server", defaultSharingDataDir());
	unsetenv("XDG_DATA_HOME");
	EXPECT_EQ("/h/.local/share/cindervale-server", defaultSharingDataDir());
	// A variable that was unset is removed again, since setting it to an empty string would leave
	// a different environment.
	savedXdg ? setenv("XDG_DATA_HOME", xdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
	savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}
