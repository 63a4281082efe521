/*
 * Runs path searches over small worlds put together block by block and checks the waypoints, the
 * outcome flags and the goal claims they leave. A typical test lays and links top faces, places a
 * walker by hand, calls findPath or findPathAwayFrom and reads the results off the path object.
 * The claim grid is shared between paths rather than held by one, so a claim left by one search
 * changes where the next may end until reset gives it back. Claims need a grid built for the
 * terrain in use, and building it again wipes them, so the blocks and the grid come before the
 * searches.
 */
#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/blocks/PathSearchNode.h"
#include "game/characters/TerrainCharacter.h"
#include "game/world/TerrainPath.h"

namespace {

using namespace handbuilt;

// The walkers live in the fixture because the tests' terrains are locals, destroyed before
// TearDown runs. Several tests make walkers by the handful, and this list is what gets them
// released.
class TerrainPathTest : public WorldTest {
protected:
    void TearDown() override
    {
        buildGoalClaimGrid(nullptr); // the claim grid must not outlive the test's terrain
        for (TerrainCharacter* c : walkers) {
            // Cleared before the release, so that nothing run by the release can follow the
            // pointer into a destroyed terrain.
            c->terrain = nullptr; // the test's terrain is gone by now
            c->release(1);
        }
        WorldTest::TearDown();
    }

    // A walker standing on the top face of the block in cell (x, y, z).
    TerrainCharacter* walkerOn(Terrain& terrain, int x, int y, int z, int mode = 0)
    {
        auto* c = new TerrainCharacter();
        c->terrain = &terrain;
        // Cell (2, 0, 2) gives (125, 51, 125): the middle of the cell in x and z, and one unit
        // above the block's top at 50.
        c->setPosition(x * 50.0f + 25.0f, y * 50.0f + 51.0f, z * 50.0f + 25.0f);
        // The occupied cell is the block underfoot, not the cell the body fills one higher, so y
        // goes in unchanged. It is independent of the position: moving the walker afterwards does
        // not update what is set here.
        c->occupiedCell = Vec3{float(x), float(y), float(z)};
        c->occupiedFace = FaceTop;
        c->walkMode = mode;
        walkers.push_back(c);
        return c;
    }

    // Ground along x at z = 2, its top faces linked: a corridor one cell wide.
    void corridor(Terrain& terrain, int x0, int x1)
    {
        for (int x = x0; x <= x1; ++x)
            put(terrain, kGround, x, 0, 2);
        // Both ends are inclusive and the blocks must already be there, since it is their top
        // faces that get linked.
        linkFlatSurface(terrain, x0, 2, x1, 2, 0);
        // This drops every earlier claim, so a test has to call corridor before its first search.
        buildGoalClaimGrid(&terrain);
    }

    std::vector<TerrainCharacter*> walkers;
};

// The corridors run along x, so x alone tells the route. A path without waypoints gives an empty
// list.
std::vector<float> waypointXs(const TerrainPath& path)
{
    std::vector<float> xs;
    for (int i = 0; i < path.waypointCount; ++i)
        xs.push_back(path.waypoints[size_t(i)].x);
    return xs;
}

// The centres of cells 2 to 5 lie at 125, 175, 225 and 275. Moving all but the last 25 onward
// gives 150, 200 and 250, the edges between the cells, and the walker's own position goes in
// front.
TEST_F(TerrainPathTest, FlatGroundWaypointsCutAlongTheCellEdges)
{
    Terrain terrain(10, 3, 5);
    corridor(terrain, 0, 9);
    TerrainCharacter* walker = walkerOn(terrain, 2, 0, 2);
    // Five units off the centre at 125, so that the first waypoint shows whether it came from the
    // character or from the face.
    walker->setPosition(120, 51, 125);
    TerrainPath path(&terrain);
    path.findPath(walker, 5, 0, 2, -1, false);

    ASSERT_FALSE(path.failed);
    EXPECT_FALSE(path.partial);
    // The start face twice (the first at the character), then one per face;
    // each point but the last moved 25 toward the next cell.
    EXPECT_EQ(waypointXs(path), (std::vector<float>{120, 150, 200, 250, 275}));
    const Waypoint& last = path.waypoints[4];
    EXPECT_NEAR(last.y, 51.0f, 1e-3f) << "one above the top";
    EXPECT_EQ(last.cellX, 5.0f);
    EXPECT_EQ(last.blockId, terrain.getBlockAt(5, 0, 2)->objectId);
    EXPECT_EQ(last.direction, FaceTop);
    EXPECT_EQ(last.addOnType, -1);
    // The steps are 120 to 150, 150 to 200, 200 to 250 and 250 to 275, which makes 155 in all.
    EXPECT_NEAR(last.distanceFromStart, 30.0f + 50 + 50 + 25, 1e-3f);
    EXPECT_FLOAT_EQ(path.waypoints[1].segmentLength, 50.0f);
    EXPECT_EQ(path.claimedCell.x, 5.0f);
    EXPECT_EQ(path.claimedCell.y, 1.0f) << "the cell the walker stands in, above the block";
    EXPECT_TRUE(isCellClaimed(5, 1, 2));
    // The question is about the cells of the blocks walked on. The cell above, where the body is,
    // does not count, although that is the one that gets claimed.
    EXPECT_TRUE(path.passesThroughCell(4, 0, 2));
    EXPECT_FALSE(path.passesThroughCell(4, 1, 2));
    // Near allows one cell of difference on each axis: (6, 1, 3) is one off the end cell (5, 0, 2)
    // on all three, while (7, 0, 2) is two off in x.
    EXPECT_TRUE(path.passesNearCell(6, 1, 3));
    EXPECT_FALSE(path.passesNearCell(7, 0, 2));

    // Following: 60 along lies 30 into the 50-long second segment.
    path.advance(60);
    // The index names the waypoint the current segment starts from. The first segment uses up 30
    // of the 60, so 30 remain after x = 150, with 155 - 60 = 95 to the end and 20 to the next
    // point.
    EXPECT_EQ(path.currentIndex, 1);
    EXPECT_NEAR(path.getCurrentPoint().x, 180.0f, 1e-3f);
    EXPECT_NEAR(path.getDistanceToEnd(), 95.0f, 1e-3f);
    EXPECT_NEAR(path.getDistanceToNextWaypoint(), 20.0f, 1e-3f);
    // Going past the end stops at the last waypoint instead of running on beyond it.
    path.advance(1000);
    EXPECT_TRUE(path.finished);
    EXPECT_FLOAT_EQ(path.getCurrentPoint().x, 275.0f);
    EXPECT_EQ(path.getDistanceToEnd(), 0.0f);
    EXPECT_FLOAT_EQ(path.getStartPoint().x, 120.0f);
    EXPECT_FLOAT_EQ(path.getEndPoint().x, 275.0f);

    path.reset();
    EXPECT_FALSE(isCellClaimed(5, 1, 2)) << "reset gives the claim back";
    EXPECT_EQ(path.waypointCount, 0);
    EXPECT_EQ(path.getCurrentPoint().x, 0.0f);
}

TEST_F(TerrainPathTest, ASmoothPathFollowsTheSplineThroughItsPoints)
{
    Terrain terrain(10, 3, 5);
    corridor(terrain, 0, 9);
    TerrainPath path(&terrain);
    path.smooth = true;
    path.findPath(walkerOn(terrain, 2, 0, 2), 6, 0, 2, -1, false);
    ASSERT_EQ(waypointXs(path), (std::vector<float>{125, 150, 200, 250, 300, 325}));
    // On evenly spaced points the spline is the straight line; at a segment's
    // ends it passes through the points themselves.
    path.advance(25 + 50 + 10);
    EXPECT_EQ(path.currentIndex, 2);
    EXPECT_NEAR(path.getCurrentPoint().x, 210.0f, 1e-3f);
    // That makes 125 units from the start at x = 125, which lands exactly on the waypoint at 250.
    path.advance(40);
    EXPECT_NEAR(path.getCurrentPoint().x, 250.0f, 1e-3f);
}

TEST_F(TerrainPathTest, AClaimedGoalSendsTheNextSearchElsewhere)
{
    Terrain terrain(12, 3, 5);
    corridor(terrain, 0, 11);
    TerrainPath first(&terrain);
    TerrainPath second(&terrain);

    // Straight to the goal block: its only face is taken.
    first.findPath(walkerOn(terrain, 2, 0, 2), 5, 0, 2, -1, false);
    ASSERT_FALSE(first.failed);
    second.findPath(walkerOn(terrain, 2, 0, 2), 5, 0, 2, -1, false);
    EXPECT_TRUE(second.failed);
    EXPECT_EQ(second.waypointCount, 0);
    // Resetting the failed path must leave the claim of the first one alone, as both searches were
    // for the same cell.
    second.reset();
    EXPECT_TRUE(isCellClaimed(5, 1, 2)) << "a failed search releases nothing";
    // Frees cell 5 so that the second half starts without claims.
    first.reset();

    // Next to the goal: the second walker stands on its other side.
    first.findPath(walkerOn(terrain, 2, 0, 2), 5, 0, 2, -1, true);
    second.findPath(walkerOn(terrain, 2, 0, 2), 5, 0, 2, -1, true);
    ASSERT_FALSE(first.failed);
    ASSERT_FALSE(second.failed);
    EXPECT_EQ(first.claimedCell.x, 4.0f);
    // The corridor is one cell wide, so the way to 6 leads over 4 and 5. A claim keeps another
    // path from ending on a cell, not from crossing it.
    EXPECT_EQ(second.claimedCell.x, 6.0f);
    EXPECT_TRUE(isCellClaimed(4, 1, 2));
    EXPECT_TRUE(isCellClaimed(6, 1, 2));

    // Without claiming, the same stand cell serves both.
    TerrainPath third(&terrain);
    // Turning claiming off works both ways: the search takes no claim and also ignores the one
    // already on cell 4.
    third.claimGoal = false;
    third.findPath(walkerOn(terrain, 2, 0, 2), 5, 0, 2, -1, true);
    EXPECT_EQ(third.claimedCell.x, 4.0f);
    third.reset();
    EXPECT_TRUE(isCellClaimed(4, 1, 2)) << "a path that claimed nothing releases nothing";
}

TEST_F(TerrainPathTest, RunningOutOfExpansionsEndsAtTheFaceNearestTheGoal)
{
    Terrain terrain(12, 3, 5);
    corridor(terrain, 0, 11);
    TerrainPath holder(&terrain);
    // The claim sits exactly where the short search below will end, so a reset that wrongly freed
    // it would show.
    holder.findPath(walkerOn(terrain, 2, 0, 2), 4, 0, 2, -1, false);
    ASSERT_TRUE(isCellClaimed(4, 1, 2));

    TerrainPath path(&terrain);
    // Even with a limit of 1 the search gets two cells along: 2 opens 3, and 3 opens 4. Of the
    // faces open by then, 4 is the closest to the goal at 9, and it is taken although its cell is
    // claimed.
    path.maxExpansions = 1;
    path.findPath(walkerOn(terrain, 2, 0, 2), 9, 0, 2, -1, false);
    EXPECT_TRUE(path.partial);
    EXPECT_FALSE(path.failed);
    ASSERT_NE(path.endFace, nullptr);
    EXPECT_EQ(path.endFace->block, terrain.getBlockAt(4, 0, 2)) << "the open face closest to the goal";
    EXPECT_EQ(path.waypoints[size_t(path.waypointCount - 1)].cellX, 4.0f);
    path.reset();
    EXPECT_TRUE(isCellClaimed(4, 1, 2)) << "a partial path claims nothing, so it releases nothing";

    TerrainPath strict(&terrain);
    strict.maxExpansions = 1;
    // The same shortage of expansions now counts as a failure; failed and partial are not set
    // together.
    strict.acceptPartial = false;
    strict.findPath(walkerOn(terrain, 2, 0, 2), 9, 0, 2, -1, false);
    EXPECT_TRUE(strict.failed);
    EXPECT_FALSE(strict.partial);
}

// Each case builds its own world, in which the only way from the walker to the goal is over the
// wall, so reaching the goal shows that both wall faces were allowed. In modes 1 and 2 a built
// wall needs a climbable side, while a natural one can be climbed as it is.
TEST_F(TerrainPathTest, WalkingModesAndAttachLevels)
{
    // Ground along x; at x = 4 a wall of one block on the ground, climbed over
    // by its -x face and its top.
    struct Case {
        const char* what;
        int mode;
        int wallType;
        bool climbable;
        // Goes into the attach level of the wall's top. At 0 the top is closed to a walker unless
        // anyAttach is set, whatever the mode.
        int topAttach;
        bool anyAttach;
        bool reached;
    };
    const Case cases[] = {
        {"mode 0 climbs anything", 0, kBuilding, false, 255, false, true},
        {"mode 1, built wall", 1, kBuilding, false, 255, false, false},
        {"mode 1, built wall with a ladder", 1, kBuilding, true, 255, false, true},
        {"mode 1, natural wall", 1, kGround, false, 255, false, true},
        {"mode 2, up a built wall", 2, kBuilding, false, 255, false, false},
        {"mode 2, up a ladder", 2, kBuilding, true, 255, false, true},
        {"mode 2, up a natural wall", 2, kGround, false, 255, false, true},
        {"a top that holds nothing", 0, kGround, false, 0, false, false},
        {"a walker that may use any face", 0, kGround, false, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Terrain terrain(10, 4, 5);
        for (int x = 0; x <= 8; ++x)
            put(terrain, kGround, x, 0, 2);
        Block* wall = put(terrain, c.wallType, 4, 1, 2);
        // The ground is linked in two separate pieces. Block 4 is left out because the wall stands
        // on it; linking it would let the walker pass underneath and the cases would prove
        // nothing.
        linkFlatSurface(terrain, 0, 2, 3, 2, 0);
        linkFlatSurface(terrain, 5, 2, 8, 2, 0);
        BlockFace* side = wall->getFace(FaceMinusX);
        BlockFace* top = wall->getFace(FaceTop);
        side->climbable = c.climbable;
        top->attachLevel = static_cast<uint8_t>(c.topAttach);
        // These three links are the whole crossing: ground 3 to the wall's side, side to top, top
        // to ground 5. If one of the faces is refused, just cells 0 to 3 can be reached and the
        // search fails.
        topFace(terrain, 3, 0, 2)->link(side, true);
        side->link(top, true);
        top->link(topFace(terrain, 5, 0, 2), true);
        buildGoalClaimGrid(&terrain);

        TerrainCharacter* walker = walkerOn(terrain, 2, 0, 2, c.mode);
        walker->anyAttachLevel = c.anyAttach;
        TerrainPath path(&terrain);
        path.findPath(walker, 7, 0, 2, -1, false);
        EXPECT_EQ(!path.failed, c.reached);
        EXPECT_EQ(path.passesThroughCell(4, 1, 2), c.reached);
        // The claim goes back while the grid still exists; then the grid is dropped, since this
        // terrain ends with the iteration.
        path.reset();
        buildGoalClaimGrid(nullptr);
    }
}

// One path object serves all the searches, so each call has to set its outcome anew. A path that
// has not failed may still have no waypoints, as mode 3 shows, and callers must check the count as
// well.
TEST_F(TerrainPathTest, ModesThreeAndAboveAndMissingStartsOrGoals)
{
    Terrain terrain(10, 3, 5);
    corridor(terrain, 0, 9);
    TerrainPath path(&terrain);

    path.findPath(walkerOn(terrain, 2, 0, 2, 3), 5, 0, 2, -1, false);
    EXPECT_FALSE(path.failed) << "a free mover needs no path";
    EXPECT_EQ(path.waypointCount, 0);
    path.findPath(walkerOn(terrain, 2, 0, 2, 4), 5, 0, 2, -1, false);
    EXPECT_TRUE(path.failed);

    path.findPath(walkerOn(terrain, 2, 0, 2), 5, 1, 2, -1, false);
    EXPECT_TRUE(path.failed) << "no block at the goal cell";
    path.findPath(walkerOn(terrain, 2, 0, 2), 500, -7, 2, -1, false);
    EXPECT_TRUE(path.failed) << "a goal outside the world";
    // The occupied cell (2, 1, 2) is the empty one above the ground, so there is no block whose
    // face could start the search.
    path.findPath(walkerOn(terrain, 2, 1, 2), 5, 0, 2, -1, false);
    EXPECT_TRUE(path.failed) << "standing on nothing";

    // A covered start face: the search starts from the first open top above.
    Block* crate = put(terrain, kGround, 2, 1, 2);
    terrain.getBlockAt(2, 0, 2)->getFace(FaceTop)->blocked = true;
    // The crate's top needs its own link to cell 3, because corridor linked nothing but the
    // ground.
    crate->getFace(FaceTop)->link(topFace(terrain, 3, 0, 2), true);
    path.findPath(walkerOn(terrain, 2, 0, 2), 5, 0, 2, -1, false);
    ASSERT_FALSE(path.failed);
    // Waypoint 0 is the character itself, so the start face is at 1. Its cell y of 1 is the crate
    // and not the covered ground.
    EXPECT_EQ(path.waypoints[1].cellY, 1.0f);

    path.findPath(nullptr, 5, 0, 2, -1, false);
    EXPECT_FALSE(path.failed) << "without a character nothing happens";
}

TEST_F(TerrainPathTest, EachUsableLinkCostsOneSynchronisedDraw)
{
    Terrain terrain(10, 3, 5);
    // The corridor begins under the walker, so the start has a single neighbour. Ground behind it
    // would add a face to open and with it another draw.
    corridor(terrain, 2, 9);
    TerrainPath path(&terrain);
    const int before = srands;
    // The walker is made inside the counted span, so creating it must not draw either.
    path.findPath(walkerOn(terrain, 2, 0, 2), 5, 0, 2, -1, false);
    ASSERT_FALSE(path.failed);
    // From the corridor's end: the start opens 3, 3 opens 4, 4 opens 5, the goal.
    EXPECT_EQ(srands - before, 3);

    // Needed for the next search: from cell 2 the first face at least 120 away is again cell 5, at
    // 150, and it would be passed over while claimed.
    path.reset();
    const int again = srands;
    path.findPathAwayFrom(walkerOn(terrain, 2, 0, 2), 2, 0, 2, 120.0f);
    ASSERT_FALSE(path.failed);
    EXPECT_EQ(srands, again) << "the search away draws nothing";
}

TEST_F(TerrainPathTest, AwayFromACellToTheFirstFaceFarEnough)
{
    Terrain terrain(12, 3, 5);
    corridor(terrain, 0, 11);
    TerrainPath path(&terrain);
    // Face centres lie 50 apart: from x = 5, cells 8 and 2 are 150 away; the
    // walker at 6 reaches 8 first.
    path.findPathAwayFrom(walkerOn(terrain, 6, 0, 2), 5, 0, 2, 140.0f);
    ASSERT_FALSE(path.failed);
    // Cell 7 is 100 away and too close, cell 8 is 150. The goal cell is that of the block, while
    // the claim is on the cell above it.
    EXPECT_EQ(path.goalCell.x, 8.0f);
    EXPECT_FLOAT_EQ(path.goalPoint.x, 425.0f);
    EXPECT_TRUE(isCellClaimed(8, 1, 2));

    TerrainPath other(&terrain);
    other.findPathAwayFrom(walkerOn(terrain, 6, 0, 2), 5, 0, 2, 140.0f);
    ASSERT_FALSE(other.failed);
    EXPECT_EQ(other.goalCell.x, 9.0f) << "8 is claimed: the next face on";

    TerrainPath nowhere(&terrain);
    // The corridor is 600 long, so no face is far enough. The search then fails instead of
    // settling for the farthest one.
    nowhere.findPathAwayFrom(walkerOn(terrain, 6, 0, 2), 5, 0, 2, 5000.0f);
    EXPECT_TRUE(nowhere.failed);
}

TEST_F(TerrainPathTest, TheSharedNodePoolEndsASearchAsFailedWhenSpent)
{
    // 110 x 110 linked faces, more than the pool's records, and a goal that
    // cannot be reached: the search would open every face.
    Terrain terrain(110, 3, 110);
    for (int x = 0; x < 110; ++x)
        for (int z = 0; z < 110; ++z)
            put(terrain, kGround, x, 0, z);
    linkFlatSurface(terrain, 0, 0, 109, 109, 0);
    // The goal block has to exist, as an empty goal cell would fail before any search. Lying two
    // above the ground without links, it can never be reached.
    put(terrain, kGround, 0, 2, 0); // a block nothing links to
    buildGoalClaimGrid(&terrain);
    const size_t poolSize = pathNodePool().size();
    ASSERT_EQ(poolSize, size_t(kPathNodePoolSize));

    TerrainPath path(&terrain);
    // Set high enough that the expansion limit cannot end the search before the pool does.
    path.maxExpansions = 1 << 30;
    path.findPath(walkerOn(terrain, 55, 0, 55), 0, 2, 0, -1, false);
    EXPECT_TRUE(path.failed);
    // A spent pool is a plain failure, unlike a spent expansion limit, which may still give a
    // partial path.
    EXPECT_FALSE(path.partial);
    EXPECT_EQ(path.nodesUsed, kPathNodePoolSize);
    EXPECT_EQ(pathNodePool().size(), poolSize) << "the pool never grows";

    TerrainPath away(&terrain);
    away.findPathAwayFrom(walkerOn(terrain, 55, 0, 55), 55, 0, 55, 1e9f);
    EXPECT_TRUE(away.failed);
    // The full pool was available again, so the search before left no records in use.
    EXPECT_EQ(away.nodesUsed, kPathNodePoolSize);

    // A later search on the same faces starts afresh.
    TerrainPath near(&terrain);
    // The faces were all touched by the two large searches; marks left on them must not make this
    // short one think they are already visited.
    near.findPath(walkerOn(terrain, 55, 0, 55), 57, 0, 55, -1, false);
    EXPECT_FALSE(near.failed);
}

TEST_F(TerrainPathTest, ClaimsStayInsideTheirWorld)
{
    Terrain terrain(4, 3, 5);
    buildGoalClaimGrid(nullptr);
    EXPECT_FALSE(tryClaimCell(1, 1, 1)) << "no grid yet";
    buildGoalClaimGrid(&terrain);
    EXPECT_EQ(getPathTerrain(), &terrain);
    struct Cell {
        int x, y, z;
    };
    // The first four lie one step outside a side of the 4 x 3 x 5 world. The last has a z so large
    // that working out an index before checking the range could overflow.
    for (const Cell& c : {Cell{4, 0, 0}, Cell{0, 3, 0}, Cell{0, 0, 5}, Cell{-1, 0, 0}, Cell{0, 0, 1 << 30}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        EXPECT_FALSE(tryClaimCell(c.x, c.y, c.z));
        // Releasing a cell outside the world must do nothing, just as claiming one is refused.
        releaseCell(c.x, c.y, c.z);
        EXPECT_FALSE(isCellClaimed(c.x, c.y, c.z));
    }
    // The last cell on all three axes, so the limits above are not one too tight.
    EXPECT_TRUE(tryClaimCell(3, 2, 4));
    EXPECT_FALSE(tryClaimCell(3, 2, 4)) << "already claimed";
    EXPECT_FALSE(isCellClaimed(2, 2, 4));
    releaseCell(3, 2, 4);
    EXPECT_TRUE(tryClaimCell(3, 2, 4));
    buildGoalClaimGrid(&terrain);
    EXPECT_FALSE(isCellClaimed(3, 2, 4)) << "building the grid clears every claim";

    {
        Terrain gone(4, 3, 5);
        TerrainPath path(&gone);
        EXPECT_EQ(getPathTerrain(), &terrain) << "an existing grid is kept";
        // Only this explicit call moves the grid to the other terrain; making the path did not.
        buildGoalClaimGrid(&gone);
    }
    EXPECT_EQ(getPathTerrain(), nullptr) << "a deleted terrain takes its grid with it";
    EXPECT_FALSE(tryClaimCell(0, 0, 0));
    {
        Terrain fresh(4, 3, 5);
        TerrainPath path(&fresh);
        EXPECT_EQ(getPathTerrain(), &fresh) << "the first path with a terrain builds the grid";
        EXPECT_TRUE(tryClaimCell(3, 2, 4));
    }
}

// The block fills x 100 to 150, y 50 to 100 and z 100 to 150. For +x the point is 149.9999 + 24 =
// 173.9999, for the top 99.9999 + 1, and below the block 50.0001 - 40 = 10.0001. The stand cell is
// the neighbour the face looks into.
TEST_F(TerrainPathTest, StandPointsSitInFrontOfEachFace)
{
    Terrain terrain(5, 4, 5);
    Block* block = put(terrain, kGround, 2, 1, 2);
    Block* edge = put(terrain, kGround, 0, 0, 0);
    buildGoalClaimGrid(&terrain);
    TerrainPath path(&terrain);
    struct Case {
        int face;
        Vec3 point;
        Vec3 cell;
    };
    // Centres lie 0.0001 inside the block; a climber stands 24 off a wall.
    const Case full[] = {
        {FaceTop, {125, 100.9999f, 125}, {2, 2, 2}},   {FaceBottom, {125, 10.0001f, 125}, {2, 0, 2}},
        {FaceMinusX, {76.0001f, 75, 125}, {1, 1, 2}},  {FacePlusX, {173.9999f, 75, 125}, {3, 1, 2}},
        {FaceMinusZ, {125, 75, 76.0001f}, {2, 1, 1}},  {FacePlusZ, {125, 75, 173.9999f}, {2, 1, 3}},
    };
    for (const Case& c : full) {
        SCOPED_TRACE(c.face);
        const Vec3 p = path.getFaceStandPoint(block->getFace(c.face));
        EXPECT_NEAR(p.x, c.point.x, 1e-3f);
        EXPECT_NEAR(p.y, c.point.y, 1e-3f);
        EXPECT_NEAR(p.z, c.point.z, 1e-3f);
        const Vec3 cell = path.getFaceStandCell(block->getFace(c.face));
        EXPECT_EQ(cell.x, c.cell.x);
        EXPECT_EQ(cell.y, c.cell.y);
        EXPECT_EQ(cell.z, c.cell.z);
    }

    // A low block: one above its real top. At the world's edge the stand cell
    // is clamped into the world.
    block->height = 30;
    EXPECT_FLOAT_EQ(path.getFaceStandPoint(block->getFace(FaceTop)).y, 81.0f);
    // The neighbour would be at x = -1; clamping gives the block's own cell instead.
    const Vec3 outside = path.getFaceStandCell(edge->getFace(FaceMinusX));
    EXPECT_EQ(outside.x, 0.0f);
    // A free mover (mode 3) stands at the face's centre.
    path.mode = 3;
    EXPECT_NEAR(path.getFaceStandPoint(block->getFace(FacePlusX)).x, 149.9999f, 1e-3f);
}

} // namespace
