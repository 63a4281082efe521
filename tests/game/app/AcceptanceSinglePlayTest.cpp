// The whole application, run frame by frame: from start-up through the menu
// into a single game whose world is built, where every frame is one turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/Application.h"
#include "game/app/Environment.h"
#include "game/app/MainMenu.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/GameSession.h"
#include "game/world/GameStateRecord.h"
#include "game/world/SyncLog.h"
#include "game/world/Terrain.h"
#include "game/world/TurnEngine.h"
#include "tests/game/app/ApplicationTestSupport.h"
#include "velmar/engine/math/Random.h"

namespace {

std::vector<std::string> trace;

void noteTraceLine(const std::string& line)
{
    trace.push_back(line);
}

class AcceptanceSinglePlayTest : public ApplicationTest {
protected:
    void TearDown() override
    {
        setSyncTraceHook(nullptr);
        trace.clear();
        ApplicationTest::TearDown();
    }

    // Frames until the world layer has built its world with the local character in it.
    bool reachTheWorld()
    {
        return runUntil([] {
            return currentEnvironment != nullptr && currentEnvironment->terrain != nullptr &&
                   currentEnvironment->localCharacter != nullptr && gameState.gamePhase >= GamePhaseBuild;
        });
    }
};

TEST_F(AcceptanceSinglePlayTest, StartUpTheMenuThenAGameWhoseWorldIsBuiltAroundTheCharacter)
{
    create();
    const int16_t constructed = application->getState();
    ASSERT_TRUE(reach(ScreenMainMenu));
    ASSERT_NE(currentMainMenu, nullptr);

    // What the menu does for a new survival game: the mode, then the game screen.
    startNewGame(GameModeSurvival);
    ASSERT_TRUE(application->setState(ScreenGame));
    ASSERT_TRUE(reach(ScreenGame));
    EXPECT_EQ(screens, (std::vector<int16_t>{constructed, ScreenStartup, ScreenMainMenu, ScreenGame}));
    ASSERT_TRUE(reachTheWorld());

    EXPECT_EQ(layer3D, static_cast<Layer3D*>(currentEnvironment));
    EXPECT_EQ(currentMainMenu, nullptr);
    Terrain* terrain = currentEnvironment->terrain;
    EXPECT_TRUE(terrain->isBuilt());
    EXPECT_EQ(currentLocalCharacter, currentEnvironment->localCharacter);
    // The character stands inside the world, not in the void around it.
    EXPECT_NE(terrain->getCellDataAtPosition(currentEnvironment->localCharacter->getCenterPosition()), nullptr);
}

// One frame, one turn: 300 frames of single play run turns n to n + 299 in
// order, each traced once, none caught up, and the turn-time budget stays full.
TEST_F(AcceptanceSinglePlayTest, ThreeHundredFramesOfSinglePlayAreThreeHundredTurns)
{
    create();
    ASSERT_TRUE(reach(ScreenMainMenu));
    startNewGame(GameModeSurvival);
    ASSERT_TRUE(application->setState(ScreenGame));
    ASSERT_TRUE(reach(ScreenGame));
    ASSERT_TRUE(reachTheWorld());

    setSyncTraceHook(&noteTraceLine);
    const int32_t first = getPendingTurn();
    for (int i = 0; i < 300; ++i)
        frame();
    setSyncTraceHook(nullptr);

    EXPECT_EQ(getPendingTurn(), first + 300);
    std::vector<std::string> starts;
    size_t catchUps = 0;
    for (const std::string& line : trace) {
        if (line.rfind(">> start turn ", 0) == 0)
            starts.push_back(line.substr(0, line.find(" (")));
        if (line.rfind(">> catching up", 0) == 0)
            ++catchUps;
    }
    ASSERT_EQ(starts.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(starts[static_cast<size_t>(i)], ">> start turn " + std::to_string(first + i));
    EXPECT_EQ(catchUps, 0u);
    EXPECT_FLOAT_EQ(application->getTurnTimeBudget(), application->getTurnTimeBudgetMax());
    EXPECT_FLOAT_EQ(application->getTurnTimeBudgetMax(), 8.0f);
}

}  // namespace
