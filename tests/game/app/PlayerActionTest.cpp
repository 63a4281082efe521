/*
 * Hands turn records straight to the environment and checks how it applies or refuses them,
 * without going through touches. Records arrive from other players too, so many cases carry values
 * that an ordinary tap would not produce. The barracks tests follow one sequence: a tap record
 * sets the preview in highlightedCell, a HUD button record confirms it, and settling puts the
 * barracks into the world and moves the game from the build to the battle phase. Helpers build the
 * records and a small flat world for this.
 */
#include "WorldLayerTestWorld.h"

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "game/blocks/Barracks.h"
#include "velmar/engine/math/Random.h"

namespace {

// Notes the pings instead of showing them.
class PingingTerrain : public Terrain {
public:
    using Terrain::Terrain;
    // Returns null because no animation is made; the test looks at pings and not at the result.
    Animation* pingLocation(int32_t x, int32_t y, int32_t z, int32_t face) override
    {
        pings.push_back({x, y, z, face});
        return nullptr;
    }
    // One entry of x, y, z and face for each call, in call order.
    std::vector<std::vector<int32_t>> pings;
};

class PlayerActionTest : public WorldLayerTest {
protected:
    // Cells are stored as bytes, so coordinates have to lie between 0 and 255. The value 200 used
    // below fits the record but lies outside the world.
    TurnActionRecord ping(int by, float team, int kind, int x, int y, int z)
    {
        TurnActionRecord r = playerAction(ActionPing, by, team);
        r.targetKind = static_cast<uint8_t>(kind);
        r.targetCell[0] = static_cast<uint8_t>(x);
        r.targetCell[1] = static_cast<uint8_t>(y);
        r.targetCell[2] = static_cast<uint8_t>(z);
        return r;
    }

    // A barracks game in its placement phase on a world of two ground
    // layers, 20 x 10 x 20 unless said.
    void startBarracksPhase(int size = 20)
    {
        terrain = new Terrain(size, 10, size);
        // Fills layers 0 and 1, so the highest ground block is at y = 1 and a barracks on the
        // ground has its corner at y = 2.
        handbuilt::fillGround(*terrain, 0, 0, size - 1, size - 1, 1);
        terrain->notBuilt = 0;
        // The environment and the barracks must refer to the same new terrain, so it is filled and
        // set before the barracks is made for it.
        environment->setTerrain(terrain);
        environment->barracks = new Barracks(terrain);
        gameState.barracksGame = true;
        gameState.gamePhase = GamePhaseBuild;
    }

    // The record comes from kPlayer, whose confirmation the preview tests look at.
    TurnActionRecord tapAt(int x, int y, int z)
    {
        TurnActionRecord r = playerAction(ActionTapWorld, kPlayer);
        r.targetCell[0] = static_cast<uint8_t>(x);
        r.targetCell[1] = static_cast<uint8_t>(y);
        r.targetCell[2] = static_cast<uint8_t>(z);
        return r;
    }
};

} // namespace

TEST_F(PlayerActionTest, LevelAndBotAreTakenOnlyFromThePlayerTheyAreFor)
{
    struct Case {
        const char* what;
        int by;
        float player, level, bot;
        bool taken;
    };
    // The first two rows differ only in who sends the record and whom it names: both have to be
    // player 0. The bot row has a valid level of 7, yet the level is not taken either, so a bad
    // bot refuses the whole record.
    const std::vector<Case> cases = {
        {"another player naming player 0", 3, 0.0f, 7.0f, -1.0f, false},
        {"player 0 naming another player", 0, 3.0f, 7.0f, -1.0f, false},
        {"a level below 1", 0, 0.0f, 0.0f, -1.0f, false},
        {"a level no character reaches", 0, 0.0f, 5000.0f, -1.0f, false},
        {"a level that is not a number", 0, 0.0f, std::numeric_limits<float>::quiet_NaN(), -1.0f, false},
        {"a bot type beyond the bots", 0, 0.0f, 7.0f, 310.0f, false},
        {"its own level and no bot", 0, 0.0f, 7.0f, -1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to level 1 before each case, so a level taken by mistake in one row cannot show up
        // in the next. Not-a-number is worth its own row because comparisons with it are false,
        // and a check for "too low or too high" would let it pass.
        player->setCharacterLevel(1);
        environment->handlePlayerAction(playerAction(ActionChosenBot, c.by, c.player, c.level, c.bot));
        EXPECT_EQ(player->characterLevel, c.taken ? 7 : 1);
        EXPECT_EQ(environment->levelOverrides.count(kPlayer), 0u) << "applied or never taken, nothing waits";
    }
    EXPECT_EQ(environment->getPlayerBot(kPlayer, 1), nullptr);
}

TEST_F(PlayerActionTest, TheDepartureRecordIsTheTurnEnginesOwn)
{
    // Null tells the caller that there is no record to fill in. A device that could queue this
    // action could take another player out of the game.
    EXPECT_EQ(queueTurnAction(ActionPlayerLeft, true), nullptr) << "no device queues it for a turn";
    EXPECT_TRUE(queued().empty());

    // Made by the engine for a departed player, it takes the character out.
    auto* other = new TerrainPlayerCharacter(terrain, 2);
    other->playerNumber = other->objectId = 2;
    other->playState = TerrainPlayerCharacter::kInWorld;
    environment->addPlayerCharacter(other);
    environment->handlePlayerAction(playerAction(ActionPlayerLeft, 2));
    EXPECT_EQ(other->getPlayState(), TerrainPlayerCharacter::kGone);
    EXPECT_EQ(environment->getPlayerCharacter(2), nullptr);
    EXPECT_EQ(environment->getPlayerCharacter(kPlayer), player) << "the others stay";
}

TEST_F(PlayerActionTest, APingShowsToItsTeamOnlyAndInsideTheWorld)
{
    // Replaces the fixture's world with one that notes pings. The terrain member is updated too,
    // so that the helpers and the environment keep using the same world.
    auto* pinging = new PingingTerrain(12, 10, 12);
    environment->setTerrain(pinging);
    terrain = pinging;
    struct Case {
        const char* what;
        float team;
        int kind, x, y, z;
        std::vector<int32_t> shown; // empty: none
    };
    // Team 0 reaches everybody and 1 is our own team. The face is the kind less
    // ActionObjectFaceTop, so the top gives 0 and the last face 5; a block has no face and gives
    // -1. The x of 200 is beyond a world 12 cells wide.
    const std::vector<Case> cases = {
        {"to everybody, on a top face", 0.0f, ActionObjectFaceTop, 3, 1, 4, {3, 1, 4, 0}},
        {"to our team, on the last face", 1.0f, ActionObjectFaceLast, 5, 1, 5, {5, 1, 5, 5}},
        {"to our team, on a block", 1.0f, ActionObjectBlock, 6, 1, 2, {6, 1, 2, -1}},
        {"to another team", 2.0f, ActionObjectFaceTop, 3, 1, 4, {}},
        {"a team that is not a number", std::numeric_limits<float>::infinity(), ActionObjectFaceTop, 3, 1, 4, {}},
        {"outside the world", 0.0f, ActionObjectFaceTop, 200, 1, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the expected count is always 0 or 1.
        pinging->pings.clear();
        environment->handlePlayerAction(ping(4, c.team, c.kind, c.x, c.y, c.z));
        if (c.shown.empty()) {
            EXPECT_TRUE(pinging->pings.empty());
        } else {
            ASSERT_EQ(pinging->pings.size(), 1u);
            EXPECT_EQ(pinging->pings[0], c.shown);
        }
    }
}

TEST_F(PlayerActionTest, ThePreviewKeepsTheWholeFootprintOneCellInsideTheWorld)
{
    startBarracksPhase();
    struct Case {
        const char* what;
        int x, y, z;
        int cellX, cellY, cellZ;
    };
    // The barracks is 3 x 2 x 3: the corner is the tap less 1, within [1, 16].
    const std::vector<Case> cases = {
        {"the middle", 10, 1, 10, 9, 2, 9},
        {"the low corner", 0, 1, 0, 1, 2, 1},
        {"the high corner", 19, 1, 19, 16, 2, 16},
        {"over a raised tap", 10, 6, 10, 9, 7, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stands for a confirmation given to the previous preview. The tap must remove it, or the
        // barracks could be settled at a place the player never agreed to.
        setPlayerValue(kPlayer, "barracks", 1);
        environment->handlePlayerAction(tapAt(c.x, c.y, c.z));
        EXPECT_EQ(environment->highlightedCell, (std::array<int32_t, 3>{c.cellX, c.cellY, c.cellZ}));
        EXPECT_FALSE(hasPlayerValue(kPlayer, "barracks")) << "a new preview asks everyone again";
    }
    // Settled on the ground, the world holds the barracks from here on.
    environment->handlePlayerAction(tapAt(10, 1, 10));
    environment->settleBarracks(false);
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle);
}

TEST_F(PlayerActionTest, ConfirmingSettlesTheBarracksOnItsFoundationAndStartsPlaying)
{
    startBarracksPhase();
    // No preview yet, then one in the air: refused with the message, still placing.
    environment->handlePlayerAction(playerAction(ActionHudButton, kPlayer));
    environment->handlePlayerAction(tapAt(10, 5, 10));
    // The tap at height 5 puts the corner at 6, while the ground ends at 1, so there is nothing
    // beneath the footprint to stand on.
    ASSERT_EQ(environment->highlightedCell, (std::array<int32_t, 3>{9, 6, 9}));
    environment->handlePlayerAction(playerAction(ActionHudButton, kPlayer));
    EXPECT_EQ(top.messages, (std::vector<std::string>(2, "You can't place your barracks there.")));
    EXPECT_EQ(gameState.gamePhase, GamePhaseBuild);
    // A refused confirmation must not count as given, or the phase could end without a valid
    // place.
    EXPECT_FALSE(hasPlayerValue(kPlayer, "barracks"));

    // On the ground: every cell of the footprint below it becomes foundation.
    environment->handlePlayerAction(tapAt(10, 1, 10));
    ASSERT_EQ(environment->highlightedCell, (std::array<int32_t, 3>{9, 2, 9}));
    environment->handlePlayerAction(playerAction(ActionHudButton, kPlayer));
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle);
    EXPECT_TRUE(hasPlayerValue(kPlayer, "barracks"));
    // Covers the 3 x 3 columns from corner 9 and both ground layers, 18 blocks in all; the
    // foundation replaces the whole depth and not just the top layer.
    for (int x = 9; x < 12; ++x)
        for (int z = 9; z < 12; ++z)
            for (int y = 0; y < 2; ++y) {
                Block* block = terrain->getBlockAt(x, y, z);
                ASSERT_NE(block, nullptr) << x << " " << y << " " << z;
                EXPECT_EQ(block->getTypeId(), 2);
            }
    // x = 8 is the column right beside the footprint, where an error of one cell would show first.
    EXPECT_EQ(terrain->getBlockAt(8, 1, 9)->getTypeId(), handbuilt::kGround) << "outside the footprint nothing changes";
    Block* anchor = terrain->getBlockAt(9, 2, 9);
    ASSERT_NE(anchor, nullptr);
    // The block at the corner points to the barracks itself, which links a block in the world to
    // the structure it belongs to.
    EXPECT_EQ(anchor->structure, environment->barracks);
    // The preview is cleared once it is settled, so a further confirmation finds no cell to use.
    EXPECT_EQ(environment->highlightedCell, (std::array<int32_t, 3>{-1, -1, -1}));
}

TEST_F(PlayerActionTest, ARandomBarracksStaysInsideASmallWorld)
{
    // 10 cells across: the draw's range [6, 4] gives 6, which would leave the
    // footprint at the edge; it is kept one cell inside.
    startBarracksPhase(10);
    // The counter keeps running across calls, so the number before settling is the base for the
    // check.
    const int32_t draws = srands;
    environment->settleBarracks(true);
    // The number of draws is part of the behaviour: one more or one fewer would shift the numbers
    // that later draws get.
    EXPECT_EQ(srands, draws + 2) << "x, then z";
    EXPECT_EQ(gameState.gamePhase, GamePhaseBattle);
    const Vec3 cell = environment->barracks->getCell();
    // The same limits as for a tapped preview, worked out for 10 cells: at most 10 - 3 - 1 = 6,
    // where the footprint covers 6 to 8 and cell 9 stays free. The test checks the range and not
    // one cell, so it does not depend on the numbers drawn.
    EXPECT_GE(cell.x, 1.0f);
    EXPECT_LE(cell.x, 6.0f);
    EXPECT_GE(cell.z, 1.0f);
    EXPECT_LE(cell.z, 6.0f);
}
