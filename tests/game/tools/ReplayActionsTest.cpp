// The replay's action script: what each line becomes, and which lines are refused with their number.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/tools/ReplayActions.h"

namespace {

// Parses one script line against a run of 300 turns and hands back its action for the field checks
// in the tests below. It fits lines that yield exactly one action; a range such as 5-8 yields four
// and would come back as a default action.
ReplayAction parseOne(const std::string& line)
{
    std::vector<ReplayAction> actions;
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value. After a failed parse the caller still gets an action to compare.
    EXPECT_TRUE(ReplayActions::parse(line, 300, actions, error)) << line << ": " << error;
    // The size check keeps actions[0] from being read on an empty vector.
    return actions.size() == 1 ? actions[0] : ReplayAction{};
}

} // namespace

// All five operations share action type 1. The operation's number, 1 to 5, goes into the first
// parameter and the line's own numbers move up by one, so "explode 22 6 22 120" gives 3, 22, 6,
// 22, 120.
TEST(ReplayActions, WorldOperationsBecomeTapWorldActionsWithTheOperationInP1)
{
    struct Case {
        const char* line;
        float params[5];
    };
    const Case cases[] = {
        {"5 1 place 20 7 21 24", {1, 20, 7, 21, 24}},
        {"6 2 remove 0 255 3", {2, 0, 255, 3, 0}},
        {"7 1 explode 22 6 22 120", {3, 22, 6, 22, 120}},
        {"8 3 water 30 7 50", {4, 30, 7, 50, 0}},
        {"9 2 spawn 31 20 49", {5, 31, 20, 49, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ReplayAction a = parseOne(c.line);
        EXPECT_EQ(a.type, 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a.params[i], c.params[i]) << "p" << i + 1;
        // The player acts as itself, on no target, unless told otherwise.
        EXPECT_FALSE(a.ownerGiven);
        EXPECT_EQ(a.ownerKind, 2);
        EXPECT_EQ(a.ownerId, a.player);
        // Kind 255 with id -1 is how an action without a target reads.
        EXPECT_EQ(a.targetKind, 255);
        EXPECT_EQ(a.targetId, -1);
    }
    // Turn, player and cell numbers all differ here, so a mix-up of fields would show. Script
    // lines count from 1.
    const ReplayAction a = parseOne("9 4 water 1 2 3");
    EXPECT_EQ(a.turn, 9);
    EXPECT_EQ(a.player, 4);
    EXPECT_EQ(a.line, 1);
}

TEST(ReplayActions, RawActionsCarryTheirTypeParametersOwnerAndTarget)
{
    // The line also covers leading blanks, runs of spaces, exponent notation and a trailing
    // comment, none of which may disturb the fields.
    const ReplayAction a =
        parseOne("  12 2 action 31 0.5 -3 1e3   owner=11:345 target=10:77 ownercell=1,2,3 targetcell=255,0,9 # aim");
    EXPECT_EQ(a.turn, 12);
    EXPECT_EQ(a.player, 2);
    EXPECT_EQ(a.type, 31);
    EXPECT_EQ(a.params[0], 0.5f);
    EXPECT_EQ(a.params[1], -3.0f);
    EXPECT_EQ(a.params[2], 1000.0f);
    // Three parameters were given; the ones left out read as zero.
    EXPECT_EQ(a.params[3], 0.0f);
    EXPECT_TRUE(a.ownerGiven);
    EXPECT_EQ(a.ownerKind, 11);
    EXPECT_EQ(a.ownerId, 345);
    EXPECT_EQ(a.targetKind, 10);
    EXPECT_EQ(a.targetId, 77);
    // An owner given by kind and id and an owner cell can stand in the same line, and neither
    // overwrites the other.
    EXPECT_EQ(a.ownerCell[0], 1);
    EXPECT_EQ(a.ownerCell[2], 3);
    EXPECT_EQ(a.targetCell[0], 255);
    EXPECT_EQ(a.targetCell[2], 9);
}

TEST(ReplayActions, CommentsAndBlankLinesAreSkippedAndTurnsSortStably)
{
    std::vector<ReplayAction> actions;
    std::string error;
    const std::string text = "# a script\n"
                             "\n"
                             "20 1 remove 1 1 1\n"
                             "   # indented comment\n"
                             "5 2 place 1 1 1 24\r\n"
                             "20 2 water 2 2 2\n"
                             "5 1 action 3\n";
    ASSERT_TRUE(ReplayActions::parse(text, 300, actions, error)) << error;
    ASSERT_EQ(actions.size(), 4u);
    // By turn; within a turn in file order.
    EXPECT_EQ(actions[0].line, 5);
    // Player 2's line stays ahead of player 1's in turn 5, so the player number plays no part in
    // the order.
    EXPECT_EQ(actions[1].line, 7);
    EXPECT_EQ(actions[2].line, 3);
    EXPECT_EQ(actions[3].line, 6);
}

TEST(ReplayActions, CharacterCommandsAreTheirActionTypesOwnedByThePlayersCharacter)
{
    struct Case {
        const char* line;
        int32_t type;
        float params[5];
        // Signed values are stored as their low byte: strafe -127 becomes 256 - 127 = 129, and
        // steps=-2 becomes 254. Ids that aren't given leave zeros.
        uint8_t extra[7]; // steps, stick forward, stick strafe, four used ids
        int32_t targetKind;
        uint8_t targetCell[3];
    };
    // For build and sell the cell goes to the target, and the last number shows in the target
    // kind: 0 gives 13 and 5 gives 18. Build's id alone lands in the parameters.
    const Case cases[] = {
        {"5 2 state 1411", 7, {1411}, {}, 255, {}},
        {"5 2 look 10 -2.5 300", 8, {10, -2.5f, 300}, {}, 255, {}},
        {"5 2 move 100 -127", 9, {}, {0, 100, 129}, 255, {}},
        {"5 2 move -1 0 2.5 -90 steps=-2 use=200,7", 9, {2.5f, -90}, {254, 255, 0, 200, 7}, 255, {}},
        {"5 2 jump", 10, {}, {}, 255, {}},
        {"5 2 crouch", 11, {}, {}, 255, {}},
        {"5 2 stand", 12, {}, {}, 255, {}},
        {"5 2 build 35 43 1 37 0", 13, {35}, {}, 13, {43, 1, 37}},
        {"5 2 sell 4 5 6 5", 14, {}, {}, 18, {4, 5, 6}},
        {"5 2 unlock 201", 16, {201}, {}, 255, {}},
        {"5 2 put -1 3", 17, {-1, 3}, {}, 255, {}},
        {"5 2 select 4", 18, {4}, {}, 255, {}},
        {"5 2 release", 20, {}, {}, 255, {}},
        {"5 2 reload 200", 21, {200}, {}, 255, {}},
        {"5 2 closedoor", 22, {}, {}, 255, {}},
        {"5 2 level 3", 23, {3}, {}, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ReplayAction a = parseOne(c.line);
        EXPECT_EQ(a.type, c.type);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(a.params[i], c.params[i]) << "p" << i + 1;
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(a.extra[i], c.extra[i]) << "byte " << 42 + i;
        EXPECT_EQ(a.ownerKind, 10);
        EXPECT_EQ(a.ownerId, 2);
        EXPECT_FALSE(a.ownerFromCell);
        EXPECT_EQ(a.targetKind, c.targetKind);
        // The target is marked as coming from a cell exactly in the cases that name one, build and
        // sell.
        EXPECT_EQ(a.targetFromCell, c.targetKind != 255);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(a.targetCell[i], c.targetCell[i]);
    }
    // A character command may still name another owner, e.g. to be refused.
    EXPECT_EQ(parseOne("5 2 jump owner=10:1").ownerId, 1);

    // A link runs from the line block in the first cell to the one in the second.
    const ReplayAction link = parseOne("5 1 link 45 6 34 45 2 20");
    EXPECT_EQ(link.type, 31);
    EXPECT_EQ(link.ownerKind, 11);
    EXPECT_TRUE(link.ownerFromCell);
    EXPECT_TRUE(link.targetFromCell);
    EXPECT_EQ(link.targetKind, 13);
    // The two cells share x = 45, so the checks use y and z, where a swap of owner and target
    // would show.
    EXPECT_EQ(link.ownerCell[1], 6);
    EXPECT_EQ(link.targetCell[2], 20);
}

TEST(ReplayActions, ATurnRangeQueuesTheActionAtEachOfItsTurns)
{
    std::vector<ReplayAction> actions;
    std::string error;
    ASSERT_TRUE(ReplayActions::parse("7 1 jump\n5-8 1 move 100 0\n", 300, actions, error)) << error;
    ASSERT_EQ(actions.size(), 5u);
    // Both ends of 5-8 count, which makes four moves plus the jump. In turn 7 the jump comes first
    // because its line stands first.
    const int32_t turns[] = {5, 6, 7, 7, 8};
    const int32_t types[] = {9, 9, 10, 9, 9};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(actions[i].turn, turns[i]);
        EXPECT_EQ(actions[i].type, types[i]);
    }
    // A range may start and end on the same turn, and 299 is the last of 300. The count of one
    // also shows that parse replaces what the vector held before.
    ASSERT_TRUE(ReplayActions::parse("299-299 1 jump\n", 300, actions, error)) << error;
    EXPECT_EQ(actions.size(), 1u);
}

TEST(ReplayActions, BadLinesAreRefusedWithTheirNumber)
{
    struct Case {
        const char* line;
        const char* why; // part of the message
    };
    // Many cases sit just past a limit: turn 300 of 300, explode radius 0 and 1001, five used ids
    // where four fit. 1e39 is too large for a float, and 9999999999 for a 32-bit id. A range is
    // refused whole, even if its first turns would fit.
    const Case cases[] = {
        {"5 1", "TURN PLAYER ACTION"},
        {"-1 1 remove 1 1 1", "turn"},
        {"x 1 remove 1 1 1", "turn"},
        {"300 1 remove 1 1 1", "past the last turn 299"},
        {"5 0 remove 1 1 1", "player must be 1-255"},
        {"5 256 remove 1 1 1", "player must be 1-255"},
        {"5 1 fly 1 1 1", "unknown action \"fly\""},
        {"5 1 place 1 1 1", "place X Y Z TYPE"},
        {"5 1 remove 1 1 1 1", "remove X Y Z"},
        {"5 1 spawn 1 1", "spawn X Y Z"},
        {"5 1 spawn 1 1 1 100", "spawn X Y Z"},
        {"5 1 spawn 1 -1 1", "out of range"},
        {"5 1 place 1 1 1 123", "out of range"},
        {"5 1 place 1 1 1 0", "out of range"},
        {"5 1 remove 256 1 1", "out of range"},
        {"5 1 remove 1.5 1 1", "out of range"},
        {"5 1 explode 1 1 1 0", "out of range"},
        {"5 1 explode 1 1 1 1001", "out of range"},
        {"5 1 action", "type 1-255"},
        {"5 1 action 0", "type 1-255"},
        {"5 1 action 256", "type 1-255"},
        {"5 1 action 3 1 2 3 4 5 6", "at most five"},
        {"5 1 action 3 nan", "finite number"},
        {"5 1 action 3 inf", "finite number"},
        {"5 1 action 3 1e39", "finite number"},
        {"5 1 action 3 2x", "finite number"},
        {"5 1 action 3 owner=11", "owner= needs KIND:ID"},
        {"5 1 action 3 owner=256:1", "owner= needs KIND:ID"},
        {"5 1 action 3 target=2:9999999999", "target= needs KIND:ID"},
        {"5 1 action 3 ownercell=1,2", "ownercell="},
        {"5 1 action 3 targetcell=1,2,3,4", "targetcell="},
        {"5 1 action 3 targetcell=1,2,", "targetcell="},
        {"5 1 action 3 colour=red", "unknown field \"colour=\""},
        {"5-3 1 jump", "FIRST-LAST"},
        {"5- 1 jump", "FIRST-LAST"},
        {"295-300 1 jump", "past the last turn 299"},
        {"5 1 jump 1", "needs jump"},
        {"5 1 move 100", "move FORWARD STRAFE"},
        {"5 1 move 128 0", "out of -127..127"},
        {"5 1 move 0 0 nan 0", "finite number"},
        {"5 1 move 1 1 steps=128", "steps= needs"},
        {"5 1 move 1 1 use=1,2,3,4,5", "use= needs"},
        {"5 1 move 1 1 use=0", "use= needs"},
        {"5 1 move 1 1 use=1,", "use= needs"},
        {"5 1 build 35 1 1 1 6", "out of range"},
        {"5 1 build 35 1 1 1", "build ID X Y Z FACE"},
        {"5 1 sell 1 256 1 0", "out of range"},
        {"5 1 select -1", "out of range"},
        {"5 1 put 35", "put ID SLOT"},
        {"5 1 link 1 1 1 1 1", "link X Y Z X2 Y2 Z2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<ReplayAction> actions;
        std::string error;
        // The bad line is third, after a comment and a good line, with another good line behind
        // it. So the reported number must count the comment, and the good lines must not survive.
        const std::string text = std::string("# first\n1 1 remove 1 1 1\n") + c.line + "\n2 1 remove 1 1 1\n";
        EXPECT_FALSE(ReplayActions::parse(text, 300, actions, error));
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_TRUE(actions.empty()) << "nothing of a bad script is kept";
    }
}

TEST(ReplayActions, FilesThatCannotBeReadAreErrorsNamingThePath)
{
    std::vector<ReplayAction> actions;
    std::string error;
    EXPECT_FALSE(ReplayActions::load("/nonexistent/actions.txt", 10, actions, error));
    EXPECT_NE(error.find("/nonexistent/actions.txt"), std::string::npos) << error;

    const std::string path = testing::TempDir() + "replay-actions.txt";
    FILE* file = std::fopen(path.c_str(), "w");
    // Stops here if the file can't be created, as the writes below need a valid handle.
    ASSERT_TRUE(file);
    std::fputs("1 1 water 1 1 1\n2 1 explode 1 1 1\n", file);
    // Closing flushes the buffered text, so load finds both lines on disk.
    std::fclose(file);
    EXPECT_FALSE(ReplayActions::load(path, 10, actions, error));
    // The whole message is compared: load puts the path in front of the parser's own text. The
    // explode line has three numbers and lacks its radius.
    EXPECT_EQ(error, path + ": line 2: needs explode X Y Z RADIUS");
    std::remove(path.c_str());
}
