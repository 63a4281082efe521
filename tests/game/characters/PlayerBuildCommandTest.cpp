/*
 * Runs the build and remove commands of a player's character against a small terrain and checks
 * what they leave behind: blocks, gold, built value, counts, messages and the sync log. A command
 * names a block and a face; the face decides the cell that is built in, and the record's player
 * must match the character. The price paid is added to the built value and comes off again on
 * removal, while the refund depends on whether the object was placed in the current build phase.
 * Most state is global, so cases and tear-down put back what they change.
 */
#include "PlayerCommandTestWorld.h"

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/blocks/Barracks.h"
#include "game/blocks/BlockFaceAddOn.h"
#include "game/blocks/BlockFactory.h"
#include "game/blocks/FaceDirection.h"
#include "game/characters/TerrainCharacter.h"
#include "game/characters/TerrainNPC.h"
#include "game/progress/Achievement.h"
#include "game/world/TurnEngine.h"

namespace {

constexpr int kWood = 24;       // a building block, team-coloured
constexpr int kLadder = 153;    // a face add-on
constexpr int kGrass = 9;       // natural terrain
constexpr int kGranite = 15;    // natural and too tough
constexpr int kFoundation = 2;
constexpr int kWater = 5;

// The helpers are public because the prepare functions in the case tables reach them through a
// reference to this class from inside a derived test class, where protected access would not
// compile.
class PlayerBuildCommandTest : public PlayerCommandWorldTest {
public:
    // The stander goes before the base tear-down, while the terrain it was created on still
    // exists.
    void TearDown() override
    {
        floatingBlocks = false;
        dropStander();
        PlayerCommandWorldTest::TearDown();
    }

    // A character of another team standing in the cell.
    void standerAt(int x, int y, int z)
    {
        // Standing on the floor of the cell and updated at once, so the character counts as being
        // in (x, y, z) without a turn having to run.
        stander = new TerrainCharacter(&terrain);
        stander->team = 2;
        stander->setPosition(x * 50.0f + 25.0f, y * 50.0f + 1.0f, z * 50.0f + 25.0f);
        stander->updateCell();
    }
    // Can be called with no stander, which lets the case loops call it after each case. The flush
    // carries out the release now, so the cell is free for the next case.
    void dropStander()
    {
        if (stander)
            stander->release(1);
        stander = nullptr;
        flushReleasedObjects();
    }

    TerrainCharacter* stander = nullptr;
};

TEST_F(PlayerBuildCommandTest, ABlockBuiltAndRemovedInOneBuildPhaseIsPaidThenRefundedInFull)
{
    priced(kWood, 10);
    setGold(100);
    ASSERT_TRUE(build(kWood, 5, 1, 5, FaceTop));

    Block* built = terrain.getBlockAt(5, 2, 5);
    ASSERT_NE(built, nullptr) << "the top face builds one cell higher";
    EXPECT_EQ(built->getTypeId(), kWood);
    EXPECT_EQ(built->getTeam(), kTeam) << "a team-coloured block takes the builder's team";
    EXPECT_EQ(built->getOwner(), kPlayer);
    EXPECT_EQ(gold(), 90);
    EXPECT_EQ(getBuiltValue().get("gold"), 10);
    EXPECT_EQ(blocksBuilt, 1);
    // Membership in this set, by object id, is what earns the full refund below.
    EXPECT_EQ(placedThisBuildPhase.count(built->objectId), 1u);
    EXPECT_TRUE(syncLogHas("1 add block (13)"));

    // Even damaged, what was placed in this build phase comes back whole.
    built->hp = built->maxHp * 0.25f;
    ASSERT_TRUE(remove(5, 2, 5));
    EXPECT_EQ(terrain.getBlockAt(5, 2, 5), nullptr);
    EXPECT_EQ(gold(), 100);
    EXPECT_EQ(getBuiltValue().get("gold"), 0);
    EXPECT_TRUE(syncLogHas("1 sell (14)"));
}

// Outside the build phase half the price comes back, scaled by health: 40 x 0.5 x 0.5 = 10 for a
// half-damaged block. Salvage, the sandbox mode and the harder difficulty each lift that to the
// full 40 whatever the health.
TEST_F(PlayerBuildCommandTest, TheRefundOfABlockFollowsThePhaseTheModeAndItsHealth)
{
    struct Case {
        const char* what;
        bool placedThisPhase;
        int attackState;
        int mode;
        int difficultyLevel;
        bool salvage;
        float health; // fraction of the maximum
        int refund;   // of a price of 40 gold
    };
    const Case cases[] = {
        {"placed this build phase", true, 0, GameModeSurvival, DifficultyNormal, false, 0.5f, 40},
        {"placed earlier, whole", false, 0, GameModeSurvival, DifficultyNormal, false, 1.0f, 20},
        {"during an attack at half health", true, 1, GameModeSurvival, DifficultyNormal, false, 0.5f, 10},
        {"with Salvage whatever its health", false, 1, GameModeSurvival, DifficultyNormal, true, 0.5f, 40},
        {"in the sandbox mode", false, 1, GameModeSandbox, DifficultyNormal, false, 0.5f, 40},
        {"on the harder difficulty", false, 1, GameModeSurvival, DifficultyHard, false, 0.5f, 40},
    };
    BuildableObject* wood = priced(kWood, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The block is always bought under the same plain conditions; the case's own phase, mode
        // and difficulty are set after the purchase, so they affect the refund alone.
        gameState.attackState = 0;
        gameState.gameMode = GameModeSurvival;
        difficulty = DifficultyNormal;
        // Exactly the price, so the wallet is empty after building and the gold at the end is the
        // refund itself.
        setGold(40);
        ASSERT_TRUE(build(kWood, 5, 1, 5, FaceTop));
        ASSERT_EQ(gold(), 0);
        Block* built = terrain.getBlockAt(5, 2, 5);
        ASSERT_NE(built, nullptr);
        if (!c.placedThisPhase)
            placedThisBuildPhase.clear();
        // Writing the field directly leaves placedThisBuildPhase alone, whereas setAttackState()
        // empties it. The third row can therefore show that an attack overrules a block still in
        // the set.
        gameState.attackState = c.attackState;
        gameState.gameMode = c.mode;
        difficulty = c.difficultyLevel;
        if (c.salvage)
            wood->installedModifications.push_back(std::make_unique<BuildableObjectModification>(17));
        built->hp = built->maxHp * c.health;

        ASSERT_TRUE(remove(5, 2, 5));
        EXPECT_EQ(gold(), c.refund);
        EXPECT_EQ(getBuiltValue().get("gold"), 0) << "the whole price leaves the built value";
        // The catalogue entry is shared by the cases, so the modification must go or later rows
        // would get the Salvage refund too.
        wood->installedModifications.clear();
        deleteQueuedBlocks();
    }
}

// Each block built raises the next price by half: 10, then 15, then 22 from 22.5, which add up to
// 47. The sale has to use the step with two others built; pricing it with all three counted would
// give 22 x 1.5 = 33.
TEST_F(PlayerBuildCommandTest, APriceRisingWithTheCountIsPaidAndRefundedAtTheSameStep)
{
    BuildableObject* wood = priced(kWood, 10);
    wood->costIncreasePerBuilt = 0.5f;
    setGold(1000);
    ASSERT_TRUE(build(kWood, 5, 1, 5, FaceTop));
    EXPECT_EQ(gold(), 990);
    ASSERT_TRUE(build(kWood, 6, 1, 5, FaceTop));
    EXPECT_EQ(gold(), 975);
    ASSERT_TRUE(build(kWood, 7, 1, 5, FaceTop));
    EXPECT_EQ(gold(), 953) << "10 x 1.5 x 1.5, truncated at each step: 22";
    EXPECT_EQ(getBuiltValue().get("gold"), 47);

    ASSERT_TRUE(remove(7, 2, 5));
    EXPECT_EQ(gold(), 975) << "the third one sells at the price it was bought at";
    EXPECT_EQ(getBuiltValue().get("gold"), 25);
}

// Each row spoils one condition, and the exact message proves that this condition stopped the
// build. The command is then repeated as if for a remote player, where the refusal must stay
// silent.
TEST_F(PlayerBuildCommandTest, ABuildThatIsRefusedTakesNothingAndTellsOnlyTheBuilder)
{
    struct Case {
        const char* what;
        int x, y, z, direction;
        void (*prepare)(PlayerBuildCommandTest&);
        const char* message;
    };
    const Case cases[] = {
        {"without the gold", 5, 1, 5, FaceTop, [](PlayerBuildCommandTest&) { setGold(0); },
         "You can't afford to build this block."},
        {"beyond its build limit", 5, 1, 5, FaceTop,
         [](PlayerBuildCommandTest&) {
             getBuildableObject(kWood, kPlayer)->maxBuilt = 1;
             incrementBuiltCount(kWood);
         },
         "You can't build any more of this object."},
        {"near the world's edge", 2, 1, 5, FaceTop, [](PlayerBuildCommandTest&) {},
         "You can't build a block at the edges of the world - in enemy territory."},
        {"where a character stands", 5, 1, 5, FaceTop,
         [](PlayerBuildCommandTest& t) { t.standerAt(5, 2, 5); },
         "You can only build in locations that are clear of units."},
        {"on a face that does not hold blocks", 5, 1, 5, FaceTop,
         [](PlayerBuildCommandTest& t) { t.faceOf(5, 1, 5, FaceTop)->attachLevel = 2; },
         "The selected block can't be attached there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player->isLocal = true;
        // Undoes what the earlier rows changed: the face accepts blocks again, the build limit is
        // lifted and the built count is zero. Otherwise a later row could be refused for an
        // earlier row's reason.
        faceOf(5, 1, 5, FaceTop)->attachLevel = 255;
        priced(kWood, 10);
        getBuildableObject(kWood, kPlayer)->maxBuilt = 0;
        resetBuiltCounts();
        setGold(50);
        top.clear();
        clearSyncLog();
        // Runs after the defaults because it overrides them; the gold is read afterwards, since
        // the first row empties the wallet here.
        c.prepare(*this);
        const int before = gold();

        EXPECT_FALSE(build(kWood, c.x, c.y, c.z, c.direction));
        EXPECT_EQ(gold(), before);
        EXPECT_EQ(blocksBuilt, 0);
        EXPECT_FALSE(syncLogHas("add block"));
        ASSERT_EQ(top.messages.size(), 1u);
        EXPECT_EQ(top.messages[0], c.message);
        EXPECT_FLOAT_EQ(top.durations[0], 2.0f);

        // The same refusal on another player's device says nothing.
        top.clear();
        player->isLocal = false;
        // The remote player meets the same obstacle, so the stander and the changed face stay in
        // place until this second attempt is over.
        EXPECT_FALSE(build(kWood, c.x, c.y, c.z, c.direction));
        EXPECT_TRUE(top.messages.empty());
        dropStander();
        deleteQueuedBlocks();
    }
}

TEST_F(PlayerBuildCommandTest, InTheWaterABlockGoesWhereItsWaterModeSays)
{
    // Water over the ground at (5, 2, 5) and (6, 2, 5).
    handbuilt::put(terrain, kWater, 5, 2, 5);
    handbuilt::put(terrain, kWater, 6, 2, 5);
    setGold(100);
    // The block types are found by their properties instead of fixed ids: waterPlacement 2 puts a
    // block above the water and 0 refuses it. Liquids and blocks that replace their target are
    // left out, as other rules place those.
    int above = -1, refused = -1;
    for (int id = 1; id <= kMaxBlockTypeId && (above < 0 || refused < 0); ++id) {
        BuildableObject* object = getBuildableObject(id, kPlayer);
        if (!object || object->category != kCategoryBlock || !hasBlockClass(id))
            continue;
        // A probe is made only so that its flags can be read; it never enters the terrain and is
        // marked for deletion at the end of the round.
        Block* probe = createBlock(nullptr, id, 0, -1);
        if (!probe)
            continue;
        if (!probe->liquid && !probe->replacesTarget && probe->waterPlacement == 2 && above < 0 && !probe->powerObject)
            above = id;
        if (!probe->liquid && !probe->replacesTarget && probe->waterPlacement == 0 && refused < 0)
            refused = id;
        probe->markForDeletion(true);
    }
    ASSERT_GT(above, 0);
    ASSERT_GT(refused, 0);
    priced(above, 1);
    priced(refused, 1);

    ASSERT_TRUE(build(above, 5, 2, 5, FaceTop));
    ASSERT_NE(terrain.getBlockAt(5, 3, 5), nullptr);
    EXPECT_EQ(terrain.getBlockAt(5, 3, 5)->getTypeId(), above) << "above the water";
    EXPECT_TRUE(terrain.getBlockAt(5, 2, 5)->liquid);

    EXPECT_FALSE(build(refused, 6, 2, 5, FaceTop));
    ASSERT_EQ(top.messages.size(), 1u);
    EXPECT_EQ(top.messages[0], "You can't build this type of block in the water.");
    EXPECT_EQ(terrain.getBlockAt(6, 3, 5), nullptr);
    // One of the 100 gold went into the block above the water, and the refused one cost nothing.
    EXPECT_EQ(gold(), 99);

    // A building block replaces the water cell itself.
    priced(kWood, 1);
    ASSERT_TRUE(build(kWood, 6, 2, 5, FaceTop));
    ASSERT_NE(terrain.getBlockAt(6, 2, 5), nullptr);
    EXPECT_EQ(terrain.getBlockAt(6, 2, 5)->getTypeId(), kWood);
}

TEST_F(PlayerBuildCommandTest, AFaceBuildsAcrossItself)
{
    priced(kWood, 1);
    setGold(10);
    // A post at (5, 2, 5) on the ground; its faces build beside and below it.
    handbuilt::put(terrain, kWood, 5, 2, 5, kTeam);
    // The block goes into the cell on the far side of the chosen face, so -x of (5, 2, 5) gives
    // (4, 2, 5) and +z gives (5, 2, 6).
    struct Case {
        int direction;
        int x, y, z;
    };
    const Case cases[] = {{FaceTop, 5, 3, 5}, {FaceMinusX, 4, 2, 5}, {FacePlusX, 6, 2, 5},
                          {FaceMinusZ, 5, 2, 4}, {FacePlusZ, 5, 2, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // Level 3 is enough for a face to hold a block; the refusal test above shows that 2 is
        // not.
        faceOf(5, 2, 5, c.direction)->attachLevel = 3;
        ASSERT_TRUE(build(kWood, 5, 2, 5, c.direction));
        EXPECT_NE(terrain.getBlockAt(c.x, c.y, c.z), nullptr);
    }
    // The underside of a raised block builds one lower.
    handbuilt::put(terrain, kWood, 6, 5, 6, kTeam);
    // The new block at (6, 4, 6) hangs in the air with nothing under it, so floating blocks are
    // allowed for this step. TearDown switches the flag off again.
    floatingBlocks = true;
    faceOf(6, 5, 6, FaceBottom)->attachLevel = 3;
    ASSERT_TRUE(build(kWood, 6, 5, 6, FaceBottom));
    EXPECT_NE(terrain.getBlockAt(6, 4, 6), nullptr);
}

// Each row names the block to remove by type, team and height. In every row the same block object
// must remain, the gold must not change and one message must give the reason.
TEST_F(PlayerBuildCommandTest, ARemovalThatIsRefusedLeavesTheBlockAndSaysWhy)
{
    struct Case {
        const char* what;
        int type, team, y;
        void (*prepare)(PlayerBuildCommandTest&);
        const char* message;
    };
    const Case cases[] = {
        {"a character stands there", kWood, kTeam, 2,
         [](PlayerBuildCommandTest& t) { t.standerAt(5, 2, 5); },
         "You can only delete blocks that are clear of units."},
        {"another team's block", kWood, 3, 2, nullptr, "You can only delete blocks that you built."},
        {"the bottom layer", kGrass, 0, 0, nullptr, "You can't dig any deeper."},
        {"the barracks foundation", kFoundation, 0, 2, nullptr,
         "You can't remove blocks in your barracks foundation."},
        {"granite", kGranite, 0, 2, nullptr, "You can't dig through that type of block - it's too tough!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bottom-layer case comes last: it takes the block above away.
        terrain.removeBlockAt(5, 2, 5);
        // For the bottom layer nothing is placed: taking away the block at height 1 bares the one
        // at height 0. The other rows put their own block on top of the ground.
        if (c.y == 0)
            terrain.removeBlockAt(5, 1, 5);
        else
            handbuilt::put(terrain, c.type, 5, c.y, 5, c.team);
        Block* block = terrain.getBlockAt(5, c.y, 5);
        ASSERT_NE(block, nullptr);
        // Enough to pay for clearing terrain, so a refusal cannot come from lack of money.
        setGold(10);
        top.clear();
        if (c.prepare)
            c.prepare(*this);

        EXPECT_FALSE(remove(5, c.y, 5));
        EXPECT_EQ(terrain.getBlockAt(5, c.y, 5), block);
        EXPECT_EQ(gold(), 10);
        ASSERT_EQ(top.messages.size(), 1u);
        EXPECT_EQ(top.messages[0], c.message);
        dropStander();
        deleteQueuedBlocks();
    }
}

// Digging is charged, not refunded: the gold falls from 3 to 2 and the single coin counts towards
// the built value. Without it the player gets an alert instead of a message, and no removal is
// logged.
TEST_F(PlayerBuildCommandTest, ClearingNaturalTerrainCostsOneGoldOrIsRefusedWithAnAlert)
{
    setGold(0);
    EXPECT_FALSE(remove(5, 1, 5));
    EXPECT_NE(terrain.getBlockAt(5, 1, 5), nullptr);
    ASSERT_EQ(top.alerts.size(), 1u);
    EXPECT_EQ(top.alerts[0], "It costs $1 to clear terrain. You can't afford to remove this block.");
    EXPECT_FALSE(syncLogHas("remove terrain"));

    setGold(3);
    // Taken after the failed attempt so that the difference covers the successful one alone: 14
    // twice is 28.
    const int32_t checksum = getSyncChecksum();
    ASSERT_TRUE(remove(5, 1, 5));
    EXPECT_EQ(terrain.getBlockAt(5, 1, 5), nullptr);
    EXPECT_EQ(gold(), 2);
    EXPECT_EQ(getBuiltValue().get("gold"), 1);
    EXPECT_TRUE(syncLogHas("1 remove terrain (14)"));
    EXPECT_EQ(getSyncChecksum() - checksum, 28) << "the action type, once for the clearing and once for the removal";
}

// The same two commands handle add-ons: building attaches one to the face, and removing with that
// face sells the add-on before the block is touched. The price of 3 goes from 10 to 7 gold and
// back in full, as it was placed in this phase.
TEST_F(PlayerBuildCommandTest, AnAddOnGoesOnAFaceAndIsSoldOffItLeavingTheBlock)
{
    priced(kLadder, 3);
    setGold(10);
    handbuilt::put(terrain, kWood, 5, 2, 5, kTeam);
    // Stays usable for the whole test because the block that owns the face is never removed.
    BlockFace* side = faceOf(5, 2, 5, FacePlusX);
    ASSERT_NE(side, nullptr);
    side->attachLevel = 3;

    ASSERT_TRUE(build(kLadder, 5, 2, 5, FacePlusX));
    ASSERT_NE(side->addOn, nullptr);
    EXPECT_EQ(side->addOn->getType(), kLadder);
    EXPECT_EQ(gold(), 7);
    EXPECT_EQ(getBuiltValue().get("gold"), 3);
    EXPECT_TRUE(syncLogHas("1 attach block (13)"));
    EXPECT_EQ(placedThisBuildPhase.count(side->addOn->objectId), 1u);
    EXPECT_EQ(getBuildableObject(kLadder, kPlayer)->getBuiltCount(), 1);

    // A second one on the same face is refused.
    EXPECT_FALSE(build(kLadder, 5, 2, 5, FacePlusX));
    ASSERT_EQ(top.messages.size(), 1u);
    EXPECT_EQ(top.messages[0], "You can't attach this object there.");
    EXPECT_EQ(gold(), 7);

    ASSERT_TRUE(remove(5, 2, 5, FacePlusX));
    EXPECT_EQ(side->addOn, nullptr);
    EXPECT_NE(terrain.getBlockAt(5, 2, 5), nullptr) << "the block stays";
    EXPECT_EQ(gold(), 10);
    EXPECT_EQ(getBuiltValue().get("gold"), 0);
    EXPECT_EQ(getBuildableObject(kLadder, kPlayer)->getBuiltCount(), 0);

    // Another team's block takes no add-on of this team.
    handbuilt::put(terrain, kWood, 6, 2, 6, 3);
    faceOf(6, 2, 6, FacePlusX)->attachLevel = 3;
    top.clear();
    EXPECT_FALSE(build(kLadder, 6, 2, 6, FacePlusX));
    ASSERT_EQ(top.messages.size(), 1u);
    EXPECT_EQ(top.messages[0], "You can only attach this object to terrain blocks or blocks on your team.");
}

// A record from player 2 is turned away by player 1's character before anything is built, sold or
// paid, and both attempts leave an error in the sync log.
TEST_F(PlayerBuildCommandTest, AnotherPlayersRecordBuildsAndRemovesNothing)
{
    priced(kWood, 1);
    setGold(10);
    handbuilt::put(terrain, kWood, 6, 2, 6, kTeam);
    EXPECT_FALSE(build(kWood, 5, 1, 5, FaceTop, 2));
    EXPECT_FALSE(remove(6, 2, 6, FaceTop, 2));
    EXPECT_EQ(terrain.getBlockAt(5, 2, 5), nullptr);
    EXPECT_NE(terrain.getBlockAt(6, 2, 6), nullptr);
    EXPECT_EQ(gold(), 10);
    EXPECT_TRUE(syncLogHas("GameAction Error - player 2 may not command character 1 - action 13"));
    EXPECT_TRUE(syncLogHas("GameAction Error - player 2 may not command character 1 - action 14"));

    // Nor does a character that is not in play.
    player->dead = true;
    EXPECT_FALSE(build(kWood, 5, 1, 5, FaceTop));
    EXPECT_EQ(terrain.getBlockAt(5, 2, 5), nullptr);
}

TEST_F(PlayerBuildCommandTest, ANewAttackStateStartsANewBuildPhase)
{
    priced(kWood, 8);
    setGold(8);
    ASSERT_TRUE(build(kWood, 5, 1, 5, FaceTop));
    ASSERT_FALSE(placedThisBuildPhase.empty());
    // Goes through the function, not the field, because clearing the set of placed ids is part of
    // the change. The block bought for 8 then sells for half its price.
    setAttackState(1);
    EXPECT_TRUE(placedThisBuildPhase.empty());
    ASSERT_TRUE(remove(5, 2, 5));
    EXPECT_EQ(gold(), 4) << "half, at full health, once the phase is over";
}

} // namespace

namespace {

// A unit is hired at the barracks: it comes out of the door nearest the
// chosen block and heads for that block's face.
class PlayerBuildUnitTest : public PlayerBuildCommandTest {
protected:
    static constexpr int kUnit = 300;

    void SetUp() override
    {
        PlayerBuildCommandTest::SetUp();
        // The catalogue has no unit entries of its own: one stands in.
        getBuildableObject(kUnit, kPlayer)->category = 3;
    }
    void TearDown() override
    {
        // The pointer is global, so it is cleared before the base tear-down takes the terrain and
        // the barracks apart.
        currentBarracks = nullptr;
        PlayerBuildCommandTest::TearDown();
    }
    // An ASSERT leaves only this helper, not the test that called it; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The barracks becomes current only once it is
    // properly placed.
    void placeBarracks()
    {
        barracks = new Barracks(&terrain);
        ASSERT_EQ(terrain.placeStructureAt(barracks, 4, 2, 4, false), barracks);
        currentBarracks = barracks;
    }

    Barracks* barracks = nullptr;
};

// The unit appears in the door cell and not at its destination: the door at x 7 is two cells from
// x 9, the one at x 3 is six. The chosen block and face are stored as its command, for it to walk
// to.
TEST_F(PlayerBuildUnitTest, AUnitLeavesByTheNearestDoorForTheChosenFace)
{
    const size_t before = terrain.characters.size();
    EXPECT_FALSE(build(kUnit, 9, 1, 5, FaceTop)) << "no barracks, no units";
    ASSERT_NO_FATAL_FAILURE(placeBarracks());

    ASSERT_TRUE(build(kUnit, 9, 1, 5, FaceTop));
    ASSERT_EQ(terrain.characters.size(), before + 1);
    // The terrain's list holds general characters, so the cast also proves that a
    // computer-controlled one was made.
    auto* unit = dynamic_cast<TerrainNPC*>(terrain.characters.back());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->objectType, kUnit);
    EXPECT_EQ(unit->team, kTeam);
    EXPECT_EQ(unit->playerNumber, kPlayer);
    EXPECT_EQ(static_cast<int>(unit->x / 50.0f), 7) << "the east door is nearest";
    EXPECT_EQ(static_cast<int>(unit->z / 50.0f), 5);
    EXPECT_FLOAT_EQ(unit->commandCell.x, 9.0f);
    EXPECT_FLOAT_EQ(unit->commandCell.y, 1.0f);
    EXPECT_FLOAT_EQ(unit->commandCell.z, 5.0f);
    EXPECT_EQ(unit->commandFace, FaceTop);
    EXPECT_EQ(unit->getParent(), &terrain);
    EXPECT_TRUE(top.alerts.empty());
}

// Three different target blocks are used so that one refusal does not cause the next. The alerts
// are not cleared in between, so their number shows which refusals spoke up.
TEST_F(PlayerBuildUnitTest, AUnitIsRefusedWhereItCannotStandOrCannotGetOut)
{
    ASSERT_NO_FATAL_FAILURE(placeBarracks());
    const size_t before = terrain.characters.size();

    faceOf(9, 1, 5, FaceTop)->attachLevel = 0;
    EXPECT_FALSE(build(kUnit, 9, 1, 5, FaceTop));
    ASSERT_EQ(top.alerts.size(), 1u);
    EXPECT_EQ(top.alerts[0], "You can't move a unit there.");

    faceOf(9, 1, 6, FaceTop)->climbable = true;
    EXPECT_FALSE(build(kUnit, 9, 1, 6, FaceTop));
    EXPECT_EQ(top.alerts.size(), 1u) << "a climbable face is refused without a word";

    // Every door walled up.
    for (const auto& [x, z] : {std::pair{7, 5}, std::pair{3, 5}, std::pair{5, 7}, std::pair{5, 3}})
        handbuilt::put(terrain, kWood, x, 2, z, kTeam);
    EXPECT_FALSE(build(kUnit, 9, 1, 7, FaceTop));
    ASSERT_EQ(top.alerts.size(), 2u);
    EXPECT_EQ(top.alerts[1], "Your barracks exit is blocked - your units can't get out!");
    // Covers all three attempts: none of them left a unit behind.
    EXPECT_EQ(terrain.characters.size(), before);
}

} // namespace

namespace {

// Building uses the crate up: its slot is emptied and its single-use mark cleared. The switch to
// the pistol in slot 6 is not made on the spot but queued as a turn action, number 18 with the
// slot as its first parameter.
TEST_F(PlayerBuildCommandTest, ASingleUseItemBuiltFromTheHandLeavesItsSlotForTheNextItem)
{
    // The turn list is global; an empty one makes sure that the last record found below comes from
    // this build, and the reset at the end keeps it from the next test.
    resetTurnEngine();
    BuildableObject* crate = priced(kWood, 1);
    crate->singleUse = true;
    BuildableObject* pistol = getBuildableObject(200, kPlayer);
    player->slots[5] = crate;
    player->slots[6] = pistol;
    player->selectedSlot = 5;
    player->selectedObject = crate;
    setGold(5);

    ASSERT_TRUE(build(kWood, 5, 1, 5, FaceTop));
    EXPECT_EQ(player->slots[5], nullptr);
    EXPECT_EQ(player->slots[6], pistol);
    EXPECT_FALSE(crate->singleUse);
    // The owner's device asks for the next item in hand through the turn.
    const std::list<TurnActionRecord>& queued = getTurnList().back().records;
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back().actionType, 18);
    EXPECT_FLOAT_EQ(queued.back().params[0], 6.0f);
    resetTurnEngine();
}

} // namespace

namespace {

// Both wallets start at 50, so a payment or refund booked to the wrong player shows at once.
// Player 2 goes from 50 to 40 and back, while player 1's wallet must not move.
TEST_F(PlayerBuildCommandTest, EachPlayerPaysAndIsRefundedFromItsOwnWallet)
{
    GameCurrencyAmount start;
    start.set("gold", 50);
    setWallet(1, &start);
    setWallet(2, &start);
    priced(kWood, 10);
    // Player 2 has no catalogue table of its own here: it reads the local one.
    auto* other = new TerrainPlayerCharacter(&terrain, 2);
    other->team = kTeam;
    other->playState = TerrainPlayerCharacter::kInWorld;
    // Keeps the character well away from (5, 2, 5), because a cell with a character in it cannot
    // be built in.
    other->placeAtCell(9, 2, 9);

    ASSERT_TRUE(other->doBuildAction(record(13, kWood, 2), faceOf(5, 1, 5, FaceTop)));
    EXPECT_EQ(getCurrencyAmount("gold", 2), 40);
    EXPECT_EQ(getCurrencyAmount("gold", 1), 50);
    EXPECT_EQ(terrain.getBlockAt(5, 2, 5)->getOwner(), 2);

    // Sold in the phase it was built in, so the full 10 come back, and to the player who gave the
    // command.
    ASSERT_TRUE(other->doBuildAction(record(14, 0.0f, 2), faceOf(5, 2, 5, FaceTop)));
    EXPECT_EQ(getCurrencyAmount("gold", 2), 50);
    EXPECT_EQ(getCurrencyAmount("gold", 1), 50);
    clearWallets();
}

// The big-base achievement counts the local team's blocks in sandbox only (a
// low target stands for the game's 5000).
TEST_F(PlayerBuildCommandTest, TheBigBaseIsReachedByTheLocalTeamInSandboxOnly)
{
    createGameAchievements();
    GameAchievement* bigBase = findAchievement(GameAchievementId::kBigBase);
    ASSERT_NE(bigBase, nullptr);
    EXPECT_EQ(bigBase->target, 5000);
    bigBase->target = 2;
    gameState.localTeam = kTeam;
    // Free blocks, so none of the builds below depends on the wallet.
    priced(kWood, 0);

    gameState.gameMode = GameModeSurvival;
    ASSERT_TRUE(build(kWood, 5, 1, 5, FaceTop));
    // Two blocks already meet the lowered target, so only the game mode can be holding the
    // achievement back.
    ASSERT_TRUE(build(kWood, 6, 1, 5, FaceTop));
    EXPECT_EQ(bigBase->unlocked, 0) << "not in survival";

    gameState.gameMode = GameModeSandbox;
    player->isLocal = false;
    ASSERT_TRUE(build(kWood, 5, 1, 4, FaceTop));
    EXPECT_EQ(bigBase->unlocked, 0) << "not by another player's build";
    player->isLocal = true;
    ASSERT_TRUE(build(kWood, 6, 1, 4, FaceTop));
    // This is the first build by the local player in sandbox, yet the target is 2. The blocks that
    // were already standing therefore count, and the mode and the builder only decide when the
    // count is checked.
    EXPECT_EQ(bigBase->unlocked, 1);
    clearAchievements();
}

} // namespace
