/*
 * Runs command lines through parseProgramOptions and checks the options that come back, or the
 * exact refusal text. Each test goes through the parse helper, which supplies the program name, so
 * a case lists only what a user would type. Accepted lines are checked field by field after an
 * ASSERT on ok. Refused lines sit in tables of arguments and expected message, so rewording an
 * error in the parser means changing its row here. Most tests also search programUsage for their
 * options, which keeps the help text in step with the parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/ProgramOptions.h"

namespace {

// The vector is taken by value because the program name is inserted into it, which leaves the
// const rows of the case tables untouched.
ProgramOptionsResult parse(std::vector<const char*> args)
{
    // argv[0] is the program name, so parse({}) passes a count of 1 and stands for a launch
    // without options. The array lacks the closing null pointer that main's argv has, so the count
    // is its only bound.
    args.insert(args.begin(), "cindervale");
    return parseProgramOptions(static_cast<int>(args.size()), args.data());
}

// Unset numbers read -1 because 0 is a real value for the mode, the seed and the type, as the
// first and last rows of the table show.
TEST(ProgramOptionsLaunchTest, TheStartModeItsSeedAndTypeAndTheScript)
{
    const ProgramOptionsResult none = parse({});
    ASSERT_TRUE(none.ok);
    EXPECT_EQ(none.options.startMode, -1);
    EXPECT_EQ(none.options.seed, -1);
    EXPECT_EQ(none.options.terrainType, -1);
    EXPECT_TRUE(none.options.scriptPath.empty());

    struct Case {
        std::vector<const char*> args;
        int32_t mode, seed, type;
    };
    // The second row takes the highest mode, seed and type accepted, the third the lowest seed and
    // type. The third also puts --start-mode last: --type depends on it, so that dependency can be
    // judged only once the whole line has been read.
    const Case cases[] = {
        {{"--start-mode", "0"}, 0, -1, -1},
        {{"--start-mode", "4", "--seed", "2147483647", "--type", "9"}, 4, 2147483647, 9},
        {{"--seed", "0", "--type", "0", "--start-mode", "2"}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size());
        const ProgramOptionsResult result = parse(c.args);
        // An ASSERT, since the fields below mean nothing after a refusal; it ends the test at once
        // and leaves the remaining rows unrun.
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.options.startMode, c.mode);
        EXPECT_EQ(result.options.seed, c.seed);
        EXPECT_EQ(result.options.terrainType, c.type);
    }
    // A seed alone is the seed of the menu's first new game.
    const ProgramOptionsResult menuSeed = parse({"--seed", "5"});
    ASSERT_TRUE(menuSeed.ok) << menuSeed.error;
    EXPECT_EQ(menuSeed.options.seed, 5);
    EXPECT_EQ(menuSeed.options.startMode, -1);
    const ProgramOptionsResult script = parse({"--script", "input/build a wall.txt", "--headless"});
    ASSERT_TRUE(script.ok) << script.error;
    // The path is a single argument, so its blanks stay part of it.
    EXPECT_EQ(script.options.scriptPath, "input/build a wall.txt");
    EXPECT_TRUE(script.options.tracePath.empty());
    // Two data directories with one cloud folder are two devices.
    const ProgramOptionsResult cloud = parse({"--data-dir", "device-a", "--cloud-dir", "shared cloud"});
    ASSERT_TRUE(cloud.ok) << cloud.error;
    EXPECT_EQ(cloud.options.cloudDirectory, "shared cloud");
    EXPECT_EQ(cloud.options.dataDirectory, "device-a");
    EXPECT_TRUE(none.options.cloudDirectory.empty());
    const ProgramOptionsResult trace = parse({"--trace", "out/trace.txt"});
    ASSERT_TRUE(trace.ok) << trace.error;
    EXPECT_EQ(trace.options.tracePath, "out/trace.txt");
}

// A refused line gives ok == false and one message, which names the option and usually quotes the
// rejected value.
TEST(ProgramOptionsLaunchTest, BadValuesAndATypeWithoutAModeAreRefused)
{
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // Numbers are tried just past their limits: mode 5 and -1, type 10, and seed 2147483648, one
    // more than a signed 32-bit integer holds. "12a" shows that digits followed by other text are
    // refused rather than read as 12. The "-1" is taken as the value of --start-mode although it
    // begins with a dash, so the message is about its range and not about a missing value. A trace
    // path ending in a slash names a directory and is refused.
    const Case cases[] = {
        {{"--start-mode"}, "--start-mode needs a value"},
        {{"--start-mode", "5"}, "--start-mode needs a game mode 0-4, not \"5\""},
        {{"--start-mode", "-1"}, "--start-mode needs a game mode 0-4, not \"-1\""},
        {{"--start-mode", "0", "--seed", "2147483648"}, "--seed needs a whole number 0-2147483647, not \"2147483648\""},
        {{"--start-mode", "0", "--seed", "12a"}, "--seed needs a whole number 0-2147483647, not \"12a\""},
        {{"--start-mode", "0", "--type", "10"}, "--type needs a terrain type 0-9, not \"10\""},
        {{"--type", "3", "--headless"}, "--type needs --start-mode"},
        {{"--script"}, "--script needs a value"},
        {{"--script", ""}, "--script needs the path of a file"},
        {{"--trace"}, "--trace needs a value"},
        {{"--trace", "logs/"}, "--trace needs the path of a file, not \"logs/\""},
        {{"--cloud-dir"}, "--cloud-dir needs a value"},
        {{"--cloud-dir", ""}, "--cloud-dir needs a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ProgramOptionsResult result = parse(c.args);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
}

// The fragments are looked for anywhere in the text, so the layout and order of the help may
// change freely while the option spellings may not.
TEST(ProgramOptionsLaunchTest, TheUsageNamesTheNewOptionsAndTheScriptGrammar)
{
    const std::string usage = programUsage("cindervale");
    for (const char* text : {"--start-mode N", "--seed S", "--cloud-dir DIR", "--type T", "--script FILE", "--trace FILE", "at FRAME COMMAND",
                             "drag X1 Y1 X2 Y2 FRAMES"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

// The saved game's name must come through unchanged, including the two blanks in a row in "Ember
// Keep  2". Loading leaves startMode at -1, because the two ways into a game exclude each other.
TEST(ProgramOptionsLaunchTest, TheLoadOptionTakesASavedGameNameWithoutAStartMode)
{
    EXPECT_TRUE(parse({}).options.loadName.empty());
    const ProgramOptionsResult named = parse({"--load", "Ember Keep  2", "--headless"});
    ASSERT_TRUE(named.ok) << named.error;
    EXPECT_EQ(named.options.loadName, "Ember Keep  2");
    EXPECT_EQ(named.options.startMode, -1);
    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // The last row is refused although --seed alone is accepted elsewhere: with --load there is no
    // new game for the seed to apply to, so it then needs --start-mode.
    const Case cases[] = {
        {{"--load"}, "--load needs a value"},
        {{"--load", ""}, "--load needs the name of a saved game"},
        {{"--load", "Keep", "--start-mode", "0"}, "--load and --start-mode exclude each other"},
        {{"--load", "Keep", "--seed", "3"}, "--seed needs --start-mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ProgramOptionsResult result = parse(c.args);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
    EXPECT_NE(programUsage("cindervale").find("--load NAME"), std::string::npos);
}

// Covers both ends of a local session: the host gives a name and may give a player count, while
// the joiner gives neither.
TEST(ProgramOptionsLaunchTest, HostingAndJoiningALocalSession)
{
    const ProgramOptions none = parse({}).options;
    EXPECT_FALSE(none.isLocalSession());
    EXPECT_EQ(none.netPort, -1);
    // Zero can stand for "not given" here because --turns 0 is itself refused.
    EXPECT_EQ(none.quitAfterTurns, 0);

    const ProgramOptionsResult host =
        parse({"--host-local", "Ember Keep", "--players", "3", "--net-port", "47001", "--start-mode", "3", "--turns", "300"});
    ASSERT_TRUE(host.ok) << host.error;
    EXPECT_EQ(host.options.hostLocalName, "Ember Keep");
    EXPECT_EQ(host.options.localPlayers, 3);
    EXPECT_EQ(host.options.netPort, 47001);
    EXPECT_EQ(host.options.quitAfterTurns, 300);
    EXPECT_FALSE(host.options.joinLocal);
    EXPECT_TRUE(host.options.isLocalSession());
    // Without --players a hosted session is for two.
    EXPECT_EQ(parse({"--host-local", "Keep"}).options.localPlayers, 2);

    const ProgramOptionsResult join = parse({"--join-local", "--net-port", "1"});
    ASSERT_TRUE(join.ok) << join.error;
    EXPECT_TRUE(join.options.joinLocal);
    EXPECT_TRUE(join.options.hostLocalName.empty());
    EXPECT_EQ(join.options.netPort, 1);
    // The players' own choice in the menu.
    EXPECT_TRUE(parse({"--join-local"}).ok);

    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // The limits are tried from just outside: 1 and 5 players for 2-4, ports 0 and 65536 for
    // 1-65535. Other rows give a valid value in the wrong company, such as port 4000 with no local
    // session, and must get the message about the missing or conflicting option instead.
    const Case cases[] = {
        {{"--host-local"}, "--host-local needs a value"},
        {{"--host-local", ""}, "--host-local needs the name of the session"},
        {{"--host-local", "Keep", "--join-local"}, "--host-local and --join-local exclude each other"},
        {{"--host-local", "Keep", "--players", "1"}, "--players needs a number of players 2-4, not \"1\""},
        {{"--host-local", "Keep", "--players", "5"}, "--players needs a number of players 2-4, not \"5\""},
        {{"--join-local", "--players", "2"}, "--players needs --host-local or --online"},
        {{"--join-local", "--net-port", "0"}, "--net-port needs a port 1-65535, not \"0\""},
        {{"--join-local", "--net-port", "65536"}, "--net-port needs a port 1-65535, not \"65536\""},
        {{"--net-port", "4000"}, "--net-port needs --host-local or --join-local"},
        {{"--join-local", "--load", "Keep"}, "--load and a local session exclude each other"},
        {{"--join-local", "--start-mode", "0"},
         "a local session plays co-op (--start-mode 3) or its players' choice in the menu"},
        {{"--turns", "0"}, "--turns needs a whole number of turns above 0, not \"0\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ProgramOptionsResult result = parse(c.args);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
    const std::string usage = programUsage("cindervale");
    for (const char* text : {"--host-local NAME", "--join-local", "--net-port PORT", "--players N", "--turns N"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

// An online game counts as a network session but not as a local one, so code that asks only
// isLocalSession() does not see it. The player count still arrives in localPlayers, with the same
// default of two.
TEST(ProgramOptionsLaunchTest, PlayingOnline)
{
    const ProgramOptionsResult automatch =
        parse({"--online", "--players", "4", "--server", "play.example.net:5058", "--start-mode", "3", "--turns", "300"});
    ASSERT_TRUE(automatch.ok) << automatch.error;
    EXPECT_TRUE(automatch.options.online);
    EXPECT_FALSE(automatch.options.isLocalSession());
    EXPECT_TRUE(automatch.options.isNetworkSession());
    EXPECT_EQ(automatch.options.localPlayers, 4);
    EXPECT_EQ(automatch.options.serverAddress, "play.example.net:5058");
    EXPECT_TRUE(automatch.options.customGameName.empty());
    const ProgramOptionsResult custom = parse({"--online", "--custom", "Ember Keep"});
    ASSERT_TRUE(custom.ok) << custom.error;
    EXPECT_EQ(custom.options.customGameName, "Ember Keep");
    EXPECT_EQ(custom.options.localPlayers, 2);
    EXPECT_TRUE(custom.options.serverAddress.empty()) << "the setting's";
    EXPECT_TRUE(parse({"--online", "--start-mode", "4"}).ok) << "arena is played online too";

    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    const Case cases[] = {
        {{"--online", "--join-local"}, "--online and a local session exclude each other"},
        {{"--online", "--host-local", "Keep"}, "--online and a local session exclude each other"},
        {{"--online", "--net-port", "4000"}, "--net-port needs --host-local or --join-local"},
        {{"--custom", "Keep"}, "--custom needs --online"},
        {{"--server", "127.0.0.1"}, "--server needs --online"},
        {{"--online", "--custom", ""}, "--custom needs the name of the game"},
        {{"--online", "--load", "Keep"}, "--load and an online game exclude each other"},
        {{"--online", "--start-mode", "0"}, "an online game plays co-op (--start-mode 3) or arena (--start-mode 4)"},
        {{"--online", "--players", "5"}, "--players needs a number of players 2-4, not \"5\""},
        {{"--online", "--server", ""}, "--server needs ADDR[:PORT], not \"\""},
        {{"--online", "--server", ":5058"}, "--server needs ADDR[:PORT], not \":5058\""},
        {{"--online", "--server", "127.0.0.1:0"}, "--server needs a port 1-65535 after the colon, not \"0\""},
        {{"--online", "--server", "127.0.0.1:65536"},
         "--server needs a port 1-65535 after the colon, not \"65536\""},
        {{"--online", "--server", "127.0.0.1:"}, "--server needs a port 1-65535 after the colon, not \"\""},
        {{"--online", "--server", "host;rm -rf"}, "--server needs a host name or IPv4 address before the port, not \"host;rm -rf\""},
        {{"--online", "--server", "a b:1"}, "--server needs a host name or IPv4 address before the port, not \"a b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ProgramOptionsResult result = parse(c.args);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
    const std::string usage = programUsage("cindervale");
    for (const char* text : {"--online", "--custom NAME", "--server ADDR[:PORT]"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

// Both options may stand beside --start-mode, and both stay empty when not given.
TEST(ProgramOptionsLaunchTest, TheSharingServerAndTheProfileOfTheRun)
{
    const ProgramOptionsResult none = parse({});
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.options.contentServer.empty());
    EXPECT_TRUE(none.options.playerName.empty());
    const ProgramOptionsResult given =
        parse({"--content-server", "http://127.0.0.1:41234", "--player", "Ada Smith", "--start-mode", "0"});
    ASSERT_TRUE(given.ok) << given.error;
    EXPECT_EQ(given.options.contentServer, "http://127.0.0.1:41234");
    EXPECT_EQ(given.options.playerName, "Ada Smith");
    // The port and the path are each optional, and a lone trailing slash is accepted.
    for (const char* url : {"https://share.example.org/", "http://localhost", "http://10.0.0.2:5090/base/path"}) {
        const ProgramOptionsResult result = parse({"--content-server", url});
        EXPECT_TRUE(result.ok) << url << ": " << result.error;
    }

    struct Case {
        std::vector<const char*> args;
        const char* error;
    };
    // Ends just after the opening quote; the loop over the addresses adds the rejected text and
    // the closing quote.
    const char* const badUrl = "--content-server needs http://HOST[:PORT][/PATH] (or https://), not \"";
    // The rows below keep bare pointers into this string and longName, so both must be declared
    // before the table and outlive it.
    const std::string player = "--player needs a profile name of 1 to 64 characters without \".\", \"::\" or "
                               "control characters";
    // One character over the limit of 64.
    const std::string longName(65, 'n');
    // "allNames" satisfies the length and character rules the message states, yet it is refused as
    // a whole word with that same message.
    const Case cases[] = {
        {{"--content-server"}, "--content-server needs a value"},
        {{"--player"}, "--player needs a value"},
        {{"--player", ""}, player.c_str()},
        {{"--player", "a.b"}, player.c_str()},
        {{"--player", "allNames"}, player.c_str()},
        {{"--player", "x\ny"}, player.c_str()},
        {{"--player", longName.c_str()}, player.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const ProgramOptionsResult result = parse(c.args);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
    }
    // Only a web address: no other scheme, no blanks or controls, a real port.
    for (const std::string url : {"", "127.0.0.1:5090", "ftp://host", "file:///etc/passwd", "http://", "http://:80",
                                  "http://host:0", "http://host:65536", "http://host:80x", "http://a b",
                                  "http://host/a b", "http://host/\x01", "http://ho$t"}) {
        SCOPED_TRACE(url);
        const ProgramOptionsResult result = parse({"--content-server", url.c_str()});
        EXPECT_FALSE(result.ok);
        std::string shown = url;
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20)
                c = '?';
        EXPECT_EQ(result.error, badUrl + shown + "\"");
    }
    const std::string usage = programUsage("cindervale");
    for (const char* text : {"--player NAME", "--content-server URL"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

}  // namespace
