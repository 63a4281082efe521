/*
 * Steps lookouts through their periodic reveal pass and checks which cloaked characters it
 * uncovers. Calls to updateLookouts count down for a second of turns and then run one pass, which
 * rewrites the revealed flag of the living characters from their offsets to powered lookouts. A
 * revealed character stops reporting itself as cloaked, although nothing has called setCloaked
 * again. The list behind lookouts() outlives a single terrain, so each test has to leave it empty.
 */
#include <vector>

#include "../world/HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/blocks/BlockPower.h"
#include "game/blocks/LookoutBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/Terrain.h"
#include "velmar/engine/core/FrameRate.h"

namespace {

// A 30-cell world with ground at row 0; the lookout stands on it at (10, 1, 10),
// its centre at (525, 75, 525).
class LookoutTest : public WorldTest {
protected:
    // Cells are 50 units wide, so cell 10 runs from 500 to 550 with its centre at 525, and row 1
    // has its centre at 75.
    static constexpr float kCx = 525.0f;
    static constexpr float kCy = 75.0f;
    static constexpr float kCz = 525.0f;

    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(30, 12, 30);
        terrain->notBuilt = 0;
        terrain->floatingBlocks = true;
        handbuilt::fillGround(*terrain, 0, 0, 29, 29, 0);
    }

    void TearDown() override
    {
        delete terrain;
        WorldTest::TearDown();
        // This comes last because blocks may leave the list as late as the terrain's deletion or
        // the base tear-down.
        EXPECT_TRUE(lookouts().empty());
    }

    LookoutBlock* lookout(int32_t x = 10, int32_t z = 10, bool powered = true)
    {
        auto* block = dynamic_cast<LookoutBlock*>(terrain->createBlockAt(LookoutBlock::kType, x, 1, z, 1, -1));
        EXPECT_NE(block, nullptr);
        if (block)
            block->powerObject->received = powered ? 1.0f : 0.0f;
        return block;
    }

    TerrainCharacter* cloaked(float dx, float dy, float dz, int32_t team = 2)
    {
        auto* c = new TerrainCharacter(terrain);
        c->team = team;
        c->maxHp = c->hp = 100.0f;
        c->setCloaked(true);
        // Offsets count from the lookout at the default cell, even when a test places another one
        // elsewhere.
        c->setPosition(kCx + dx, kCy + dy, kCz + dz);
        return c;
    }

    // Turns until the next reveal pass has run: a second of turns and one.
    void pass()
    {
        // The bound is inclusive to gain the extra turn: at a rate of 30 the loop runs 31 times,
        // 30 for the countdown and one for the pass.
        for (int32_t turn = 0; turn <= static_cast<int32_t>(framesPerSecond); ++turn)
            updateLookouts(terrain);
    }

    Terrain* terrain = nullptr;
};

TEST_F(LookoutTest, ACloakedCharacterWithinRangeOnEveryAxisIsRevealedWithinASecond)
{
    struct Case {
        float dx, dy, dz;
        bool revealed;
    };
    // Range is judged on each axis by itself, not as a straight distance. The first row is about
    // 260 units away yet revealed, while 250 along a single axis is too far. One axis out of range
    // is enough to stay hidden, as in (150, 150, 250).
    const Case cases[] = {
        {150.0f, 150.0f, 150.0f, true},    {-150.0f, -50.0f, -150.0f, true}, {250.0f, 0.0f, 0.0f, false},
        {0.0f, 250.0f, 0.0f, false},       {0.0f, 0.0f, -250.0f, false},     {150.0f, 150.0f, 250.0f, false},
        {-199.0f, 199.0f, 0.0f, true},
    };
    LookoutBlock* watch = lookout();
    EXPECT_FLOAT_EQ(watch->center.x, kCx);
    EXPECT_FLOAT_EQ(watch->center.y, kCy);
    std::vector<TerrainCharacter*> characters;
    for (const Case& c : cases)
        characters.push_back(cloaked(c.dx, c.dy, c.dz));

    // The pass waits out the countdown the lookout set: a second of turns.
    for (int32_t turn = 0; turn < static_cast<int32_t>(framesPerSecond); ++turn)
        updateLookouts(terrain);
    // One turn short of the pass, even the characters in range must still be hidden.
    for (TerrainCharacter* c : characters)
        EXPECT_TRUE(c->isCloaked());
    updateLookouts(terrain);
    for (size_t i = 0; i < characters.size(); ++i) {
        EXPECT_EQ(characters[i]->revealed, cases[i].revealed) << "case " << i;
        EXPECT_EQ(characters[i]->isCloaked(), !cases[i].revealed) << "case " << i;
    }
}

TEST_F(LookoutTest, OnlyPoweredLiveLookoutsRevealAndTheFlagFollowsEachPass)
{
    LookoutBlock* watch = lookout(10, 10, false);
    TerrainCharacter* enemy = cloaked(20.0f, 0.0f, 20.0f);
    TerrainCharacter* friendly = cloaked(-20.0f, 0.0f, 0.0f, 1);
    pass();
    EXPECT_FALSE(enemy->revealed) << "unpowered";
    EXPECT_FALSE(friendly->revealed);

    watch->powerObject->received = 1.0f;
    pass();
    EXPECT_TRUE(enemy->revealed);
    EXPECT_TRUE(friendly->revealed) << "every team";

    // A dead character keeps its flag; the living lose theirs once nothing sees them.
    enemy->dead = true;
    // Cutting the power after the death separates the two cases: the pass clears the living
    // character's flag and skips the dead one's.
    watch->powerObject->received = 0.0f;
    pass();
    EXPECT_TRUE(enemy->revealed);
    EXPECT_FALSE(friendly->revealed);

    // A second, powered lookout far away sees nothing; a near one does.
    lookout(25, 25, true);
    // The new lookout's centre is at x 1275 and the friendly character stands at 505, so they are
    // 770 apart on that axis alone.
    pass();
    EXPECT_FALSE(friendly->revealed);
    watch->powerObject->received = 1.0f;
    pass();
    EXPECT_TRUE(friendly->revealed);
}

TEST_F(LookoutTest, ARemovedLookoutLeavesTheListAndRevealsNoMore)
{
    LookoutBlock* watch = lookout();
    TerrainCharacter* enemy = cloaked(0.0f, 0.0f, 60.0f);
    pass();
    ASSERT_TRUE(enemy->revealed);
    ASSERT_EQ(lookouts().size(), 1u);

    terrain->removeBlockAt(10, 1, 10);
    EXPECT_TRUE(watch->isMarkedForDeletion());
    // This pass runs before the deletion queue is emptied, so a lookout that is only marked must
    // already have stopped revealing. The list itself need not be empty until deleteQueuedBlocks
    // has run.
    pass();
    EXPECT_FALSE(enemy->revealed);
    deleteQueuedBlocks();
    EXPECT_TRUE(lookouts().empty());
}

TEST_F(LookoutTest, TheTerrainTurnUpdateRunsThePass)
{
    lookout();
    // Standing on the ground next to the lookout.
    TerrainCharacter* enemy = cloaked(60.0f, -25.0f, 0.0f);
    // Here the terrain's own turn drives the countdown, so the same number of turns must be enough
    // without a direct call to updateLookouts.
    for (int32_t turn = 0; turn <= static_cast<int32_t>(framesPerSecond); ++turn)
        terrain->updateTurn();
    EXPECT_TRUE(enemy->revealed);
    EXPECT_FALSE(enemy->isCloaked());
}

} // namespace
