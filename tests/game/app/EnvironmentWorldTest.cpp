// The world layer's build, its world start by phase, the bounds on sizes
// that come from files, and the day and night it derives from the hour.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "game/app/Environment.h"
#include "tests/game/app/WorldLayerTestSupport.h"
#include "tests/game/world/SavedGameFixtures.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/characters/TerrainPlayerCharacter.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "game/world/LoadGame.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/drawables/SkyBox.h"
#include "velmar/engine/math/Random.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/Window.h"

namespace {

// One row gives the arguments of chooseWorldSize in their order, then the three block counts it
// has to write back.
struct SizeCase {
    int32_t mode, performance;
    bool desktop, saved;
    int32_t x, y, z;
};

// The rows sit on both sides of each performance step. In mode 2, 255 still gives 80 x 30 x 80,
// 256 gives 100 x 50 x 100, 959 stays there and 960 gives 120 x 50 x 120. A desktop at 960 gets
// 200 x 50 x 200, but not for a saved game, which stays at 120.
TEST(EnvironmentWorldSize, ByModeAndDevicePerformance)
{
    const SizeCase cases[] = {
        {0, 100, false, false, 80, 30, 80},    {4, 2000, true, false, 70, 30, 70},
        {2, 255, false, false, 80, 30, 80},    {2, 256, false, false, 100, 50, 100},
        {2, 959, false, false, 100, 50, 100},  {2, 960, false, false, 120, 50, 120},
        {2, 960, true, false, 200, 50, 200},   {2, 960, true, true, 120, 50, 120},
        {3, 4096, true, false, 80, 30, 80},
    };
    for (const SizeCase& c : cases) {
        int32_t x = 0, y = 0, z = 0;
        Environment::chooseWorldSize(c.mode, c.performance, c.desktop, c.saved, x, y, z);
        EXPECT_EQ(x, c.x) << "mode " << c.mode << " performance " << c.performance;
        EXPECT_EQ(y, c.y) << "mode " << c.mode << " performance " << c.performance;
        EXPECT_EQ(z, c.z) << "mode " << c.mode << " performance " << c.performance;
    }
}

// boundWorldSize changes its arguments in place and reports through its result whether they
// already fitted: true for the untouched 100, 30, 100, false once something was cut. The negative
// height has to come back as the minimum, so both ends of the range are covered in one call.
TEST(EnvironmentWorldSize, SizesFromAFileAreCutIntoTheWorldsBounds)
{
    int32_t x = 100, y = 30, z = 100;
    EXPECT_TRUE(Environment::boundWorldSize(x, y, z));
    EXPECT_EQ(x, 100);
    x = 5000, y = -3, z = 257;
    EXPECT_FALSE(Environment::boundWorldSize(x, y, z));
    EXPECT_EQ(x, Environment::kMaxWorldSize);
    EXPECT_EQ(y, Environment::kMinWorldSize);
    EXPECT_EQ(z, Environment::kMaxWorldSize);
    // The layer's limit has to fit inside the terrain's own, or a size that passed the bound could
    // still be too large for a Terrain.
    EXPECT_LE(Environment::kMaxWorldSize, Terrain::kMaxSize);
}

// The light step is 0 from 10 to 18 o'clock and -4 at night, with a slope of one step an hour
// between them. At 8 o'clock it is 8 - 10 = -2, at 20 o'clock 18 - 20 = -2, and from 22 o'clock
// through to 6 it stays at -4.
TEST(EnvironmentDayNight, LightStepAndSurvivalNightsByTheTable)
{
    const std::pair<float, float> steps[] = {{0.0f, -4.0f}, {5.5f, -4.0f}, {6.0f, -4.0f}, {8.0f, -2.0f},
                                             {9.5f, -0.5f}, {10.0f, 0.0f}, {17.9f, 0.0f}, {18.0f, 0.0f},
                                             {20.0f, -2.0f}, {21.5f, -3.5f}, {22.0f, -4.0f}};
    for (const auto& [hour, step] : steps)
        EXPECT_FLOAT_EQ(Environment::lightStepForHour(hour), step) << "hour " << hour;
    // Pairs of wave and target hour. Hour 16 is a wave fought by day and hour 2 one fought at
    // night; waves 20 and 21 stand next to each other because the hour changes between them.
    const std::pair<int32_t, int32_t> waves[] = {{1, 16}, {5, 2}, {11, 2}, {16, 2}, {19, 2}, {20, 2}, {21, 16},
                                                 {22, 16}, {24, 2}, {28, 2}, {30, 16}};
    for (const auto& [wave, hour] : waves)
        EXPECT_EQ(Environment::targetHourForWave(wave), hour) << "wave " << wave;
}

// A new single-player game of a mode, with the world layer made after it.
class EnvironmentWorld : public ::testing::Test {
protected:
    // The game has to be started before a layer is made, since the layer builds from the game
    // state. The fixed frame rate makes one step a thirtieth of a second, which the clock test
    // counts on, and the fixed seed repeats the same synced draws in each run.
    void SetUp() override
    {
        setFrameRate(30);
        resetCurrentPlayer();
        startNewGame(GameModeSurvival);
        seedSyncedRandom(11);
    }

    // The layer goes before the game world it was built on. Where a test has already destroyed the
    // layer, the reset does nothing.
    void TearDown() override
    {
        world.reset();
        releaseGameWorld();
    }

    // The fixture owns the layer, so the reference holds until the test resets the pointer or
    // TearDown runs. The layer comes back unbuilt: a test sets the phase first and then calls
    // buildContent, which leaves the terrain null while a game is loading.
    Environment& make()
    {
        world = std::make_unique<Environment>();
        return *world;
    }

    std::unique_ptr<Environment> world;
};

TEST_F(EnvironmentWorld, TheBuildMakesTerrainCharacterSkyWaterAndBarracks)
{
    // In the reset phase buildContent makes the world at once, without waiting for a phase change.
    gameState.gamePhase = GamePhaseReset;
    Environment& layer = make();
    layer.buildContent();
    ASSERT_NE(layer.terrain, nullptr);
    EXPECT_EQ(layer.terrain->getSizeX(), 80);
    EXPECT_EQ(layer.terrain->getSizeY(), 30);
    EXPECT_EQ(layer.terrain->getParent(), &layer);
    ASSERT_NE(layer.localCharacter, nullptr);
    EXPECT_EQ(currentLocalCharacter, layer.localCharacter);
    EXPECT_EQ(layer.playerCharacters.size(), 1u);
    ASSERT_NE(layer.barracks, nullptr);
    EXPECT_EQ(currentBarracks, layer.barracks);
    ASSERT_NE(layer.skyBox, nullptr);
    // Which sky comes up is drawn at random, so the test accepts the whole range 1 to 4 and ties
    // the discs to whichever number was drawn.
    EXPECT_GE(layer.skyNumber, 1);
    EXPECT_LE(layer.skyNumber, 4);
    ASSERT_NE(layer.water, nullptr);
    EXPECT_EQ(layer.water->getParent(), &layer);
    ASSERT_NE(layer.sunDisc, nullptr);
    ASSERT_NE(layer.moonDisc, nullptr);
    // Only the first sky shows the sun and the moon.
    EXPECT_EQ(layer.sunDisc->getVisibleCount() > 0, layer.skyNumber == 1);
    EXPECT_FLOAT_EQ(layer.getCamera()->getFarDistance(), 500000.0f);
    // A second build changes nothing.
    Terrain* first = layer.terrain;
    layer.buildContent();
    EXPECT_EQ(layer.terrain, first);
    EXPECT_EQ(layer.playerCharacters.size(), 1u);
    // The move stick's shared values start at rest.
    EXPECT_EQ(Window::sharedClassDispatcher().getIntProperty("moveFinger"), -1);
    EXPECT_EQ(Window::sharedClassDispatcher().getIntProperty("moved"), 0);
    // Leaving the game screen saves the profile.
    const int32_t saves = getPlayerSaveCount();
    // Destroying the layer inside the test makes the effects of its destructor visible: one more
    // profile save and a cleared currentEnvironment. The save count is compared with its earlier
    // value because the counter runs on beyond this test.
    world.reset();
    EXPECT_EQ(getPlayerSaveCount(), saves + 1);
    EXPECT_EQ(currentEnvironment, nullptr);
}

TEST_F(EnvironmentWorld, PhaseOneWaitsAndPhaseTwoBuildsGeneratesAndStarts)
{
    gameState.gamePhase = GamePhaseLoading;
    Environment& layer = make();
    layer.buildContent();
    EXPECT_EQ(layer.terrain, nullptr) << "the build ran while a game was loading";
    // Assigning gameState.gamePhase, as above, only stores a value. setGamePhase also reaches the
    // waiting layer, which builds, generates and starts the world before the call returns, so the
    // checks can follow directly.
    setGamePhase(GamePhaseLoaded);
    ASSERT_NE(layer.terrain, nullptr);
    EXPECT_TRUE(layer.loaded);
    EXPECT_TRUE(layer.terrain->isBuilt());
    // A barracks game waits for its barracks to be placed.
    EXPECT_EQ(gameState.gamePhase, GamePhaseBuild);
    ASSERT_NE(layer.localCharacter, nullptr);
    // The first character placed by column stands 3 cells off the centre
    // column in x and z, 8 above the first block from the top.
    auto* character = dynamic_cast<TerrainPlayerCharacter*>(layer.localCharacter);
    ASSERT_NE(character, nullptr);
    // The world is 80 blocks wide, so its centre column is 40 and the expected cell is 43 in both
    // x and z.
    const int32_t cx = 40 + 3, cz = 40 + 3;
    // The scan runs down from the top layer and stops at the first block it meets; -1 would mean
    // an empty column.
    int32_t top = -1;
    for (int32_t y = layer.terrain->getSizeY() - 1; y >= 0 && top < 0; --y)
        if (layer.terrain->getBlockAt(cx, y, cz))
            top = y;
    // Half a block of tolerance around the centre of cell 43 accepts a position anywhere in that
    // cell.
    const float half = Terrain::kBlockSize * 0.5f;
    EXPECT_NEAR(character->x, cx * Terrain::kBlockSize + half, half);
    EXPECT_NEAR(character->z, cz * Terrain::kBlockSize + half, half);
    // Cell top + 1 begins at the upper face of the highest block, so a lower y would put the
    // character inside the ground.
    EXPECT_GE(character->y, static_cast<float>(top + 1) * Terrain::kBlockSize)
        << "the character does not start above the ground of its column";
}

TEST_F(EnvironmentWorld, WithoutBarracksTheGameStartsPlayingAndEndsOnceWhenTheCharacterDies)
{
    // This has to be set before the build, which then makes no barracks. The start also reads it:
    // with nothing to place, the game goes straight to battle instead of the build phase.
    gameState.barracksGame = false;
    gameState.gamePhase = GamePhaseReset;
    Environment& layer = make();
    layer.buildContent();
    EXPECT_EQ(layer.barracks, nullptr);
    // Called directly here, this does the start that a change to the loaded phase sets off in the
    // test above.
    ASSERT_TRUE(layer.applyLoadedState());
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle);
    ASSERT_NE(layer.localCharacter, nullptr);
    layer.checkGameOver(nullptr);
    EXPECT_FALSE(layer.gameEnded) << "a living character ended the game";
    // Setting the flag by hand replaces a fight. The same checkGameOver call that left a living
    // character alone now has to end the game.
    layer.localCharacter->dead = 1;
    layer.checkGameOver(nullptr);
    EXPECT_TRUE(layer.gameEnded);
    EXPECT_EQ(gameState.gamePhase, GamePhaseGameOver);
    // The phase is put back by hand so that a second end would show: if endGame ran its course
    // again, the phase would return to game over. The layer's gameEnded is still true from the
    // first end.
    gameState.gamePhase = GamePhaseBattle;
    layer.endGame();
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle) << "a second end changed the game";
}

TEST_F(EnvironmentWorld, TheClockRunsToTheTargetHourOnlyWhilePlaying)
{
    gameState.barracksGame = false;
    gameState.gameMode = GameModeSandbox;
    gameState.gamePhase = GamePhaseReset;
    Environment& layer = make();
    layer.buildContent();
    ASSERT_TRUE(layer.applyLoadedState());
    // Half an hour at two hours a second takes a quarter of a second, so about 8 of the 60 frames
    // move the clock. Each adds 1/15 hour, which brings it to about 16.03; the other frames have
    // to leave it there, below 16.1.
    layer.currentHour = 15.5f;
    layer.targetHour = 16;
    for (int i = 0; i < 60; ++i)
        layer.advanceDayClock(frameSeconds);
    EXPECT_GE(layer.currentHour, 16.0f);
    EXPECT_LT(layer.currentHour, 16.1f);
    // 16 to 2 o'clock: 10 hours through midnight at two an hour a second.
    layer.targetHour = 2;
    int32_t turns = 0;
    // Only the whole hour is compared, because the steps need not land exactly on 2.0. The limit
    // of 1000 turns ends the loop if the clock stands still. About 150 turns are expected, which
    // is 5 seconds at 30 frames a second.
    while (static_cast<int32_t>(layer.currentHour) != 2 && turns < 1000) {
        layer.advanceDayClock(frameSeconds);
        ++turns;
    }
    EXPECT_NEAR(turns / 30.0f, 5.0f, 0.1f);
    EXPECT_LT(layer.dayBrightness, 0.5f) << "night did not darken the light";
    // The target is moved away from the current hour, so a clock that still ran in the build phase
    // would have to change its value. That allows an exact comparison below.
    gameState.gamePhase = GamePhaseBuild;
    layer.targetHour = 16;
    const float before = layer.currentHour;
    layer.advanceDayClock(frameSeconds);
    EXPECT_EQ(layer.currentHour, before) << "the clock ran outside the playing phase";
}

// The hour and the sky number are set on the layer before each update, and the fog colour is what
// has to come out.
struct FogCase {
    float hour;
    int32_t sky;
    int32_t fog; // 0xRRGGBB
};

TEST_F(EnvironmentWorld, FogAndSkyTintByTheHourAboveWater)
{
    gameState.gamePhase = GamePhaseReset;
    Environment& layer = make();
    layer.buildContent();
    // No water and a camera high above the world keep the underwater colours out of this test.
    layer.terrain->waterLevel = 0;
    layer.getCamera()->setPosition(100.0f, 5000.0f, 100.0f);
    // V = 0.8 B + 0.2 with B = L / 4 + 1; fog = V x the sky's colour.
    const FogCase cases[] = {
        {12.0f, 1, 89 << 16 | 133 << 8 | 184},  // V 1
        {2.0f, 1, 17 << 16 | 26 << 8 | 36},     // V 0.2
        {8.0f, 2, 56 << 16 | 75 << 8 | 103},    // V 0.6
        {12.0f, 3, 172 << 16 | 168 << 8 | 210}, // overcast
    };
    // For hour 2 on sky 1, L is -4, so B is 0 and V is 0.2. The sky's 89, 133 and 184 become 17.8,
    // 26.6 and 36.8, and are cut rather than rounded to 17, 26 and 36.
    for (const FogCase& c : cases) {
        layer.setSky(c.sky);
        layer.currentHour = c.hour;
        // Setting currentHour only stores it; fog, tint and light follow when updateDayNight runs.
        layer.updateDayNight();
        EXPECT_EQ(layer.getFogColor(), c.fog) << "hour " << c.hour << " sky " << c.sky;
        // The fog is complete 0.75 x 50 x 10 = 375 units before the view distance, so terrain is
        // fully fogged by the time it reaches that limit. It begins at a fifth of this distance,
        // or at 0.15 of it when overcast is 1.
        const float far = layer.terrain->viewDistance - 0.75f * 50.0f * 10.0f;
        EXPECT_FLOAT_EQ(layer.getFogFar(), far);
        EXPECT_FLOAT_EQ(layer.getFogNear(), far * (0.2f - 0.05f * layer.overcast));
        EXPECT_FALSE(layer.isUnderwater());
    }
    // Without water the plane is hidden.
    EXPECT_EQ(layer.water->getVisibleCount(), 0);
}

TEST_F(EnvironmentWorld, BelowTheWaterSurfaceTheFogTurnsBlue)
{
    gameState.gamePhase = GamePhaseReset;
    Environment& layer = make();
    layer.buildContent();
    // The level counts blocks, so the surface is expected at 50 x 10 - 10 = 490. The camera is
    // first put far above that at 5000 and later below it at 100.
    layer.terrain->waterLevel = 10;
    layer.currentHour = 12.0f;
    layer.getCamera()->setPosition(100.0f, 5000.0f, 100.0f);
    layer.updateDayNight();
    ASSERT_GT(layer.water->getVisibleCount(), 0) << "no water plane with a water level";
    EXPECT_NEAR(layer.water->y, 50.0f * 10 - 10.0f, 2.5f);
    EXPECT_FALSE(layer.isUnderwater());
    layer.getCamera()->setPosition(100.0f, 100.0f, 100.0f);
    layer.updateDayNight();
    EXPECT_TRUE(layer.isUnderwater());
    // The blue gets lighter with the camera's height: 100 in a world of 30 blocks of 50 gives 1 +
    // 0.3 x 100 / 1500 = 1.02. The parts 18, 66 and 115 then become 18, 67 and 117 after the
    // fraction is cut.
    const float v = std::max(0.8f, 1.0f + 0.3f * 100.0f / (30.0f * 50.0f));
    const int32_t blue = static_cast<int32_t>(18 * v) << 16 | static_cast<int32_t>(66 * v) << 8 |
                         static_cast<int32_t>(115 * v);
    EXPECT_EQ(layer.getFogColor(), blue);
    EXPECT_EQ(layer.ambientLoop, "underwater_loop.wav");
    EXPECT_FALSE(layer.skyBox->isIgnoringFog());
    // Coming up again has to undo what diving did: the loop's name is emptied and the sky box goes
    // back to ignoring the fog.
    layer.getCamera()->setPosition(100.0f, 5000.0f, 100.0f);
    layer.updateDayNight();
    EXPECT_TRUE(layer.ambientLoop.empty());
    EXPECT_TRUE(layer.skyBox->isIgnoringFog());
}

} // namespace

namespace {

// A hand-made world with ground three cells deep and players standing on
// it, for the start points.
class EnvironmentStartPoints : public EnvironmentWorld {
protected:
    // The world is put together by hand without buildContent, so it holds just the ground and the
    // players added here. Ground fills the cells y = 0 to 2, which leaves 3 as the first free one.
    // Players are added in order of their numbers, so playerCharacters[i] is player i + 1.
    Environment& makeWorld(int32_t players)
    {
        Environment& layer = make();
        layer.setTerrain(new Terrain(30, 14, 30));
        for (int32_t x = 0; x < 30; ++x)
            for (int32_t z = 0; z < 30; ++z)
                for (int32_t y = 0; y < 3; ++y)
                    layer.terrain->createBlockAt(1, x, y, z, 0, 255);
        for (int32_t n = 0; n < players; ++n) {
            auto* character = new TerrainPlayerCharacter(layer.terrain, n + 1);
            character->playerNumber = n + 1;
            layer.addPlayerCharacter(character);
        }
        return layer;
    }

    // Only x and z are turned into cell numbers; y stays in world units, because the tests compare
    // heights and not cells.
    static Vec3 cellOf(const TerrainCharacter* character)
    {
        return {std::floor(character->x / Terrain::kBlockSize), character->y,
                std::floor(character->z / Terrain::kBlockSize)};
    }
};

TEST_F(EnvironmentStartPoints, FourSpawnBlocksTakeFourPlayersAndTheFifthFallsBackToTheColumn)
{
    gameState.barracksGame = false;
    Environment& layer = makeWorld(5);
    const int32_t spawns[4][2] = {{5, 5}, {5, 24}, {24, 5}, {24, 24}};
    for (const auto& s : spawns)
        ASSERT_NE(layer.terrain->createBlockAt(Environment::kPlayerSpawnBlockType, s[0], 3, s[1], 0, 255), nullptr);
    // The spawn blocks have to be in the terrain before this call, which looks for them there.
    // They stand at y = 3, directly on the ground.
    layer.placeCharactersAtStart(GamePhaseBattle);
    std::set<std::pair<int, int>> taken;
    // Which player gets which block is left open. Each of the four only has to stand on one of
    // them, and four different cells in the set prove that none is shared.
    for (size_t i = 0; i < 4; ++i) {
        const Vec3 cell = cellOf(layer.playerCharacters[i]);
        bool onSpawn = false;
        for (const auto& s : spawns)
            onSpawn = onSpawn || (cell.x == s[0] && cell.z == s[1]);
        EXPECT_TRUE(onSpawn) << "player " << i + 1 << " is not on a spawn block";
        taken.insert({static_cast<int>(cell.x), static_cast<int>(cell.z)});
    }
    EXPECT_EQ(taken.size(), 4u) << "two players share a spawn block";
    // The fifth: the world's centre column, 3 cells off in x and z.
    const Vec3 fifth = cellOf(layer.playerCharacters[4]);
    EXPECT_EQ(fifth.x, 15 + 3);
    EXPECT_EQ(fifth.z, 15 + 3);
}

TEST_F(EnvironmentStartPoints, PlayersPlacedByColumnsAllEndAtTheHighestStartHeight)
{
    Environment& layer = makeWorld(4);
    // A tower under the second player's column: 6 cells above the ground.
    for (int32_t y = 3; y < 9; ++y)
        layer.terrain->createBlockAt(1, 15 + 3, y, 15 - 3, 0, 255);
    // The tower is in place before the players are. It rises only under player 2, at column 18,
    // 12, yet its height has to lift the other three as well.
    layer.placeCharactersAtStart(GamePhaseBuild);
    const float first = layer.playerCharacters[0]->y;
    for (TerrainCharacter* character : layer.playerCharacters)
        EXPECT_FLOAT_EQ(character->y, first) << "player " << character->playerNumber;
    // 8 above the tower's top cell (8).
    EXPECT_NEAR(first, (8 + 8) * Terrain::kBlockSize, Terrain::kBlockSize);
    // In order of player number the offsets go round the centre column 15: 18, 18, then 18, 12,
    // then 12, 12 and last 12, 18.
    const int32_t offsets[4][2] = {{3, 3}, {3, -3}, {-3, -3}, {-3, 3}};
    for (size_t i = 0; i < 4; ++i) {
        const Vec3 cell = cellOf(layer.playerCharacters[i]);
        EXPECT_EQ(cell.x, 15 + offsets[i][0]) << "player " << i + 1;
        EXPECT_EQ(cell.z, 15 + offsets[i][1]) << "player " << i + 1;
    }
}

TEST_F(EnvironmentWorld, ASavedBarracksCellOutsideTheWorldIsRefusedAndLeftForThePlayerToPlace)
{
    using namespace savedgamefixture;
    WorldSpec spec;
    spec.sizeX = 20, spec.sizeY = 12, spec.sizeZ = 18;
    spec.barracks = true;
    // Only x is out of range: 250 in a world 20 blocks wide, while 3 and 9 fit. A refusal can
    // therefore only come from this one value.
    spec.barracksCell[0] = 250;
    spec.barracksCell[1] = 3;
    spec.barracksCell[2] = 9;
    Bytes file = header(spec, 0);
    ASSERT_TRUE(loadSavedGameBytes(file)) << loadedGameError;
    ASSERT_EQ(gameState.gamePhase, GamePhaseLoaded);
    gameState.barracksGame = true;
    // Loading has already set the loaded phase. It is put back to loading so that the layer made
    // next waits, and setGamePhase below is a real change that it can act on.
    gameState.gamePhase = GamePhaseLoading;
    Environment& layer = make();
    layer.buildContent();
    EXPECT_EQ(layer.terrain, nullptr);
    // The loaded game's phase 2 starts the world.
    setGamePhase(GamePhaseLoaded);
    ASSERT_NE(layer.terrain, nullptr);
    // The sizes come from the saved game, 20 by 18, and not from the mode and the device.
    EXPECT_EQ(layer.terrain->getSizeX(), 20);
    EXPECT_EQ(layer.terrain->getSizeZ(), 18);
    EXPECT_EQ(layer.currentHour, 9.0f);
    ASSERT_NE(layer.barracks, nullptr) << "the build's barracks was lost";
    // The barracks still exists with its anchor block, but the terrain must not hold that anchor
    // at the anchor's own cell. This tells a barracks waiting to be placed from one that stands in
    // the world.
    const Block* anchor = layer.barracks->anchorBlock;
    ASSERT_NE(anchor, nullptr);
    EXPECT_NE(layer.terrain->getBlockAt(anchor->cellX, anchor->cellY, anchor->cellZ), anchor)
        << "the barracks was placed from a cell outside the world";
    EXPECT_EQ(gameState.gamePhase, GamePhaseBuild);
}

} // namespace
