#include "server/ServerOptions.h"

#include <gtest/gtest.h>

using namespace cvserver;

namespace
{
	bool parse(std::vector<const char*> args, ServerOptions& options, std::string& error)
	{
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
	ASSERT_TRUE(parse({"--game-tcp-port", "7000", "--listen", "127.0.0.1:0", "--master-port", "6000"}, zero, error)) << error;
	EXPECT_EQ((std::vector<int>{0, 0, 6000, 0, 0, 7000}),
	          (std::vector<int>{zero.namePort, zero.nameTcpPort, zero.masterPort, zero.masterTcpPort, zero.gamePort, zero.gameTcpPort}));

	ServerOptions moved;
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
