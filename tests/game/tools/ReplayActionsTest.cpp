// The replay's action script: what each line becomes, and which lines are refused with their number.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/tools/ReplayActions.h"

namespace {

ReplayAction parseOne(const std::string& line)
{
    std::vector<ReplayAction> actions;
    std::string error;
    EXPECT_TRUE(ReplayActions::parse(line, 300, actions, error)) << line << ": " << error;
    return actions.size() == 1 ? actions[0] : ReplayAction{};
}

} // namespace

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
        EXPECT_EQ(a.targetKind, 255);
        EXPECT_EQ(a.targetId, -1);
    }
    const ReplayAction a = parseOne("9 4 water 1 2 3");
    EXPECT_EQ(a.turn, 9);
    EXPECT_EQ(a.player, 4);
    EXPECT_EQ(a.line, 1);
}

TEST(ReplayActions, RawActionsCarryTheirTypeParametersOwnerAndTarget)
{
    const ReplayAction a =
        parseOne("  12 2 action 31 0.5 -3 1e3   owner=11:345 target=10:77 ownercell=1,2,3 targetcell=255,0,9 # aim");
    EXPECT_EQ(a.turn, 12);
    EXPECT_EQ(a.player, 2);
    EXPECT_EQ(a.type, 31);
    EXPECT_EQ(a.params[0], 0.5f);
    EXPECT_EQ(a.params[1], -3.0f);
    EXPECT_EQ(a.params[2], 1000.0f);
    EXPECT_EQ(a.params[3], 0.0f);
    EXPECT_TRUE(a.ownerGiven);
    EXPECT_EQ(a.ownerKind, 11);
    EXPECT_EQ(a.ownerId, 345);
    EXPECT_EQ(a.targetKind, 10);
    EXPECT_EQ(a.targetId, 77);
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
    EXPECT_EQ(actions[1].line, 7);
    EXPECT_EQ(actions[2].line, 3);
    EXPECT_EQ(actions[3].line, 6);
}

TEST(ReplayActions, BadLinesAreRefusedWithTheirNumber)
{
    struct Case {
        const char* line;
        const char* why; // part of the message
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<ReplayAction> actions;
        std::string error;
        const std::string text = std::string("# first\n1 1 remove 1 1 1\n") + c.line + "\n2 1 remove 1 1 1\n";
        EXPECT_FALSE(ReplayActions::parse(text, 300, actions, error));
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
    ASSERT_TRUE(file);
    std::fputs("1 1 water 1 1 1\n2 1 explode 1 1 1\n", file);
    std::fclose(file);
    EXPECT_FALSE(ReplayActions::load(path, 10, actions, error));
    EXPECT_EQ(error, path + ": line 2: needs explode X Y Z RADIUS");
    std::remove(path.c_str());
}
