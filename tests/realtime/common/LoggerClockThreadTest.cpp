/*
 * Tests the logger's threshold, line layout and name handling, then the millisecond clock and the
 * thread starter. Logger tests create their own Logger, attach a CapturingListener and compare the
 * levels and texts it collected. Only the last logger test looks at the shared commonLogger(), and
 * it merely reads its state. The clock and thread tests run against real time, so their bounds
 * leave some slack.
 */
#include "realtime/common/src/BaseListener.h"
#include "realtime/common/src/Clock.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/Logger.h"
#include "realtime/common/src/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace Realtime::Common;

namespace
{
	struct Captured
	{
		int level;
		std::wstring line;
	};

	// Copies the text out of each JString, so a test can inspect the entries after log() has
	// returned.
	class CapturingListener : public BaseListener
	{
	public:
		void debugOutput(int level, const JString& line) override
		{
			lines.push_back({level, std::wstring(line.cstr(), line.length())});
		}
		std::vector<Captured> lines;
	};

	// the line after its 26-character time stamp
	std::wstring afterStamp(const std::wstring& line)
	{
		// The stamp is 10 characters of date, a space, 8 of time, a comma and 6 digits, which
		// makes 26. A shorter line gives an empty string, so the comparison fails instead of
		// substr throwing.
		return line.size() > 26 ? line.substr(26) : std::wstring();
	}
}

TEST(LoggerTest, LevelThreshold)
{
	// Declared before the logger so that it is destroyed after it, since the logger is handed its
	// bare address.
	CapturingListener listener;
	Logger logger;
	EXPECT_EQ(LogLevel::Warning, logger.getLevel());
	logger.log(LogLevel::Warning, "x", "f", true, 1, L"dropped without a listener");
	logger.setListener(&listener);
	logger.log(LogLevel::Info, "x", "f", true, 1, L"info");
	logger.log(LogLevel::Warning, "x", "f", true, 1, L"warning");
	// One of three messages arrives: the first had no listener, and Info (3) lies above the
	// Warning threshold (2). Higher numbers are less severe.
	ASSERT_EQ(1u, listener.lines.size());
	EXPECT_EQ(LogLevel::Warning, listener.lines[0].level);

	// A level outside 0 to 4 is refused and the old threshold stays in force.
	EXPECT_FALSE(logger.setLevel(5));
	EXPECT_EQ(LogLevel::Warning, logger.getLevel());
	EXPECT_TRUE(logger.setLevel(0));
	for(int level = 1; level <= 4; ++level)
		logger.log(level, "x", "f", true, 1, L"silenced");
	EXPECT_EQ(1u, listener.lines.size());
	logger.log(LogLevel::Fatal, "x", "f", true, 1, L"fatal");
	EXPECT_EQ(2u, listener.lines.size());
	EXPECT_TRUE(logger.setLevel(LogLevel::Debug));
	logger.log(LogLevel::Debug, "x", "f", true, 1, L"debug");
	EXPECT_EQ(3u, listener.lines.size());
}

TEST(LoggerTest, LineLayout)
{
	CapturingListener listener;
	Logger logger(LogLevel::Info);
	logger.setListener(&listener);
	logger.log(LogLevel::Info, "common/src/Object", "toStringHelper", true, 597, L"Custom type %d is %ls", 7, L"missing");
	logger.log(LogLevel::Error, "peer\\src\\PulsePeer", "connect", false, 12345, L"%hs", "narrow");
	ASSERT_EQ(2u, listener.lines.size());

	const std::wstring& line = listener.lines[0].line;
	ASSERT_TRUE(std::regex_match(std::string(line.begin(), line.begin() + 26), std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{6}"))) << std::string(line.begin(), line.end());
	// Level, file and function are padded to 7, 30 and 60 characters: "Object" takes 6 plus 24
	// blanks, "toStringHelper()" 16 plus 44. The true flag appends the "()", and the number is
	// right-aligned in five places.
	EXPECT_EQ(L" INFO    Object" + std::wstring(24, L' ') + L" toStringHelper()" + std::wstring(44, L' ') + L" line:   597 - Custom type 7 is missing", afterStamp(line));
	EXPECT_EQ(L" ERROR   PulsePeer" + std::wstring(21, L' ') + L" connect" + std::wstring(53, L' ') + L" line: 12345 - narrow", afterStamp(listener.lines[1].line));
}

TEST(LoggerTest, LongNamesWidenTheColumnsAndLongMessagesAreCut)
{
	CapturingListener listener;
	Logger logger;
	logger.setListener(&listener);
	const std::string file(40, 'f');
	const std::string function(70, 'g');
	const std::wstring message(1500, L'm');
	logger.log(LogLevel::Error, file.c_str(), function.c_str(), false, 1, L"%ls", message.c_str());
	ASSERT_EQ(1u, listener.lines.size());
	// Names of 40 and 70 characters exceed their columns of 30 and 60 and are kept whole, while
	// the message stops at MESSAGE_LIMIT.
	EXPECT_EQ(L" ERROR   " + std::wstring(40, L'f') + L" " + std::wstring(70, L'g') + L" line:     1 - " + std::wstring(Logger::MESSAGE_LIMIT, L'm'), afterStamp(listener.lines[0].line));
}

TEST(LoggerTest, LevelTextsAndFileNames)
{
	const std::pair<int, const wchar_t*> levels[] = {{0, L"FATAL"}, {1, L"ERROR"}, {2, L"WARNING"}, {3, L"INFO"}, {4, L"DEBUG"}, {5, L"UNKNOWN"}, {-1, L"UNKNOWN"}};
	for(const auto& level : levels)
		EXPECT_STREQ(level.second, Logger::levelText(level.first));

	// The last separator of either kind decides, except one at the very start: "/top" stays whole.
	// A trailing separator leaves an empty name.
	const std::pair<const char*, const wchar_t*> paths[] = {
		{"a/b/c", L"c"}, {"a\\b", L"b"}, {"plain", L"plain"}, {"/top", L"/top"}, {"a\\b/c", L"c"}, {"dir/", L""},
	};
	for(const auto& path : paths)
		EXPECT_TRUE(Logger::fileName(path.first) == JString(path.second)) << path.first;
}

TEST(LoggerTest, CommonLoggerStartsAtWarningWithoutListener)
{
	// Holds only while no other test leaves the shared logger changed; LogCapture therefore clears
	// its listener on destruction.
	EXPECT_EQ(LogLevel::Warning, commonLogger().getLevel());
	EXPECT_EQ(nullptr, commonLogger().getListener());
}

TEST(ClockTest, MillisecondsSinceTheEpoch)
{
	// time() drops the fraction of a second, so this can lag the clock by up to 999 ms; the 2000
	// ms bound allows for that.
	const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
	const std::int64_t now = getTimeMs();
	EXPECT_GE(now, before);
	EXPECT_LT(now, before + 2000);
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_GE(getTimeMs() - now, 15);
}

TEST(ThreadTest, RunsTheFunctionWithItsArgument)
{
	EXPECT_FALSE(startThread(nullptr, nullptr));
	std::atomic<int> value(0);
	ASSERT_TRUE(startThread([](void* argument) { static_cast<std::atomic<int>*>(argument)->store(42); }, &value));
	// startThread reports only success and gives nothing to join, so the result is polled for up
	// to 500 x 10 ms, about five seconds.
	for(int i = 0; i < 500 && value.load() != 42; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(42, value.load());
}
