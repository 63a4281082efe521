/*
 * Checks the terrain's queries (line searches, block counts, column heights, passability,
 * character lookups) and then placeCharacterAt, on small worlds put together block by block. Most
 * tests build one world and run a table of cases against it. Block cells are 50 units wide, and
 * the world-coordinate forms truncate to a cell before they search. Characters from
 * makeCharacter() are added to terrain.characters by hand, and must be taken out and detached
 * before the terrain goes out of scope.
 */
#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/characters/TerrainCharacter.h"

namespace {

using namespace handbuilt;

class TerrainQueriesTest : public WorldTest {};

// Sets the character's terrain but does not add it to terrain.characters, so queries miss it until
// the test does so. The test also has to release it.
TerrainCharacter* makeCharacter(Terrain& terrain)
{
    auto* character = new TerrainCharacter();
    character->terrain = &terrain;
    return character;
}

// A character that records the landing calls placeCharacterAt makes.
class LandingCharacter : public TerrainCharacter {
public:
    explicit LandingCharacter(Terrain* world) { terrain = world; }
    bool setState(int16_t state) override
    {
        // Recorded before the base call, so a state is logged even if the base class turns it
        // down.
        states.push_back(state);
        return TerrainCharacter::setState(state);
    }
    // Counts without calling the base class, so no other landing effect runs in these tests.
    void onLand() override { ++landings; }
    std::vector<int16_t> states;
    int landings = 0;
};

TEST_F(TerrainQueriesTest, LineSearchesStartAtTheCellAndStopAtTheEdge)
{
    Terrain terrain(6, 8, 6);
    Block* low = put(terrain, kGround, 2, 1, 2);
    Block* high = put(terrain, kGround, 2, 6, 2);
    Block* west = put(terrain, kGround, 0, 3, 3);
    Block* east = put(terrain, kGround, 5, 3, 3);
    Block* north = put(terrain, kGround, 4, 4, 0);
    Block* south = put(terrain, kGround, 4, 4, 5);

    struct Case {
        const char* what;
        // A pointer to member lets one table drive all six searches, since they share a signature.
        Block* (Terrain::*search)(int32_t, int32_t, int32_t);
        int x, y, z;
        Block* expected;
    };
    // The starting cell is part of the search: from y = 1 the block at y = 1 is found. A start
    // outside the world is not clamped: from y = 8, one past the top row, the result is nullptr
    // although blocks lie below.
    const Case cases[] = {
        {"below, from above the block", &Terrain::findBlockBelow, 2, 5, 2, low},
        {"below, the cell itself", &Terrain::findBlockBelow, 2, 1, 2, low},
        {"below, empty bottom cell", &Terrain::findBlockBelow, 3, 0, 3, nullptr},
        {"below, empty column", &Terrain::findBlockBelow, 1, 5, 1, nullptr},
        {"below, from above the world", &Terrain::findBlockBelow, 2, 8, 2, nullptr},
        {"above", &Terrain::findBlockAbove, 2, 2, 2, high},
        {"above, past the top", &Terrain::findBlockAbove, 2, 7, 2, nullptr},
        {"toward -x", &Terrain::findBlockTowardMinusX, 4, 3, 3, west},
        {"toward -x from outside", &Terrain::findBlockTowardMinusX, -1, 3, 3, nullptr},
        {"toward +x", &Terrain::findBlockTowardPlusX, 1, 3, 3, east},
        {"toward +x from the size", &Terrain::findBlockTowardPlusX, 6, 3, 3, nullptr},
        {"toward -z", &Terrain::findBlockTowardMinusZ, 4, 4, 4, north},
        {"toward -z from outside", &Terrain::findBlockTowardMinusZ, 4, 4, -1, nullptr},
        {"toward +z", &Terrain::findBlockTowardPlusZ, 4, 4, 1, south},
        {"toward +z from the size", &Terrain::findBlockTowardPlusZ, 4, 4, 6, nullptr},
        {"outside on another axis", &Terrain::findBlockTowardPlusX, 0, 3, 9, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((terrain.*c.search)(c.x, c.y, c.z), c.expected);
    }

    // The world forms truncate each coordinate: -10 is cell 0, -50 cell -1.
    EXPECT_EQ(terrain.findBlockBelowWorld(149, 299, 101), low);
    EXPECT_EQ(terrain.findBlockAboveWorld(101, 101, 149.9f), high);
    EXPECT_EQ(terrain.findBlockTowardMinusXWorld(249, 150, 199), west);
    EXPECT_EQ(terrain.findBlockTowardPlusXWorld(-10, 150, 150), west) << "-10 truncates into cell 0";
    EXPECT_EQ(terrain.findBlockTowardPlusXWorld(-50, 150, 150), nullptr);
    EXPECT_EQ(terrain.findBlockTowardMinusZWorld(220, 220, 220), north);
    EXPECT_EQ(terrain.findBlockTowardPlusZWorld(220, 220, 60), south);
}

TEST_F(TerrainQueriesTest, CountsEveryCellAPlaceholderFills)
{
    Terrain terrain(4, 4, 4);
    Block* shared = createBlock(&terrain, kGround, 0, -1);
    ASSERT_NE(shared, nullptr);
    shared->placeholder = true;
    terrain.placeholderBlocks[kGround] = shared;
    // One object in three cells must count three times, so counting has to go by cell and not by
    // distinct block.
    for (int x = 0; x < 3; ++x)
        terrain.setCellBlock(shared, x, 0, 0);
    put(terrain, kGround, 0, 1, 0, 2);
    put(terrain, kBuilding, 1, 1, 0, 2);
    put(terrain, kBuilding, 2, 1, 0, 1);

    struct Case {
        int typeId, team, expected;
    };
    // -1 matches any type or any team. Ground gives 3 placeholder cells plus 1 of team 2, making
    // 4, and two buildings bring the total to 6. The placeholder has team 0, so {kGround, 0} gives
    // 3.
    const Case cases[] = {
        {-1, -1, 6}, {kGround, -1, 4}, {kBuilding, -1, 2}, {-1, 2, 2}, {kBuilding, 1, 1}, {kGround, 0, 3}, {7, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeId << " team " << c.team);
        EXPECT_EQ(terrain.countBlocks(c.typeId, c.team), c.expected);
    }
}

TEST_F(TerrainQueriesTest, ColumnHeightIsTheTopOfTheNaturalRunFromTheBottom)
{
    Terrain terrain(6, 8, 2);
    fillGround(terrain, 0, 0, 0, 0, 4);
    put(terrain, kBuilding, 0, 5, 0);
    put(terrain, kGround, 1, 0, 0);
    put(terrain, kGround, 2, 1, 0); // not standing on the bottom row
    put(terrain, kBuilding, 3, 0, 0);
    put(terrain, kGround, 3, 1, 0);
    fillGround(terrain, 4, 0, 4, 0, 7);
    fillGround(terrain, 5, 0, 5, 0, 2);
    put(terrain, kGround, 5, 4, 0); // above a gap

    struct Case {
        int x, z, expected;
    };
    // The result is a row index, not a count, so 0 has several meanings: one ground block at the
    // bottom, ground that does not reach the bottom, a building at the bottom, or a column outside
    // the world. Column 4 is filled to row 7, the world's last, so the scan has to end there by
    // itself.
    const Case cases[] = {{0, 0, 4}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 7}, {5, 0, 2}, {-1, 0, 0}, {0, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(terrain.getTerrainColumnHeight(c.x, c.z), c.expected);
    }
}

TEST_F(TerrainQueriesTest, PassableCells)
{
    Terrain terrain(4, 4, 4);
    put(terrain, kGround, 1, 1, 1);
    put(terrain, kWater, 2, 1, 1);
    EXPECT_FALSE(terrain.isCellPassable(1, 1, 1));
    EXPECT_TRUE(terrain.isCellPassable(2, 1, 1)) << "water is passable";
    EXPECT_TRUE(terrain.isCellPassable(3, 1, 1));
    EXPECT_TRUE(terrain.isCellPassable(-1, 1, 1)) << "outside counts as empty";
    EXPECT_TRUE(terrain.isCellPassable(1, 4, 1));
    // x = 99 truncates to cell 1, the ground block, and x = 100 is already cell 2, the water.
    EXPECT_FALSE(terrain.isCellPassableWorld(99, 51, 60));
    EXPECT_TRUE(terrain.isCellPassableWorld(100, 51, 60));
}

TEST_F(TerrainQueriesTest, CharactersOccupyTheCellsFromTheirFeetToTheirHead)
{
    Terrain terrain(6, 6, 6);
    auto* walker = makeCharacter(terrain);
    walker->setPosition(125, 60, 175); // column (2, 3), base cell (60 + 25) / 50 = 1
    walker->size = 70.0f / 47.5f;      // 70 units tall: the head is at 130
    // Placed in another column on purpose, so a blocked cell shows which rule blocked it: the body
    // or the occupied cell.
    walker->occupiedCell = Vec3{4, 1, 4};
    terrain.characters.push_back(walker);
    ASSERT_FLOAT_EQ(walker->getHeight(), 70.0f);

    struct Case {
        int x, y, z;
        bool free;
    };
    // The body covers cells 1 and 2 of column (2, 3), because the head at 130 lies in cell 130 /
    // 50 = 2. Cells 0 and 3 stay free. The occupied cell blocks itself only, not the one above it.
    const Case cases[] = {
        {2, 0, 3, true}, {2, 1, 3, false}, {2, 2, 3, false}, {2, 3, 3, true}, {3, 1, 3, true},
        {4, 1, 4, false}, // its occupied cell
        {4, 2, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
        EXPECT_EQ(terrain.isCellFreeOfCharacters(c.x, c.y, c.z), c.free);
    }
    walker->immobilizedCount = 1;
    EXPECT_TRUE(terrain.isCellFreeOfCharacters(4, 1, 4)) << "an immobilised character leaves its occupied cell";
    // Being immobilised lifts the occupied cell alone; the body still blocks its column.
    EXPECT_FALSE(terrain.isCellFreeOfCharacters(2, 1, 3));

    terrain.characters.clear();
    walker->terrain = nullptr; // it outlives the terrain until the release queue is flushed
    walker->release(1);
}

TEST_F(TerrainQueriesTest, CharactersByIdCellAndTeam)
{
    Terrain terrain(6, 6, 6);
    auto* first = makeCharacter(terrain);
    first->objectId = 7;
    first->team = 2;
    first->setPosition(125, 75, 125); // cell (2.5, 1.5, 2.5): no whole cell
    auto* second = makeCharacter(terrain);
    second->objectId = 8;
    second->team = 1;
    second->setPosition(100, 50, 150); // exactly cell (2, 1, 3)
    auto* third = makeCharacter(terrain);
    third->objectId = 7;
    third->team = 2;
    // The third character shares its id and team with the first, so list order decides the lookup
    // by id, while the team count includes both.
    terrain.characters = {first, second, third};

    EXPECT_EQ(terrain.getCharacterById(7), first) << "the first of equal ids";
    EXPECT_EQ(terrain.getCharacterById(8), second);
    EXPECT_EQ(terrain.getCharacterById(9), nullptr);
    EXPECT_EQ(terrain.getCharacterAtCell(2, 1, 3), second);
    EXPECT_EQ(terrain.getCharacterAtCell(2, 1, 2), nullptr) << "current cells are compared exactly";
    EXPECT_EQ(terrain.getCharacterAtWorld(100, 50, 150), second);
    // The point truncates to (2, 1, 3), which equals the second character's cell exactly.
    EXPECT_EQ(terrain.getCharacterAtWorld(149, 99, 199), second);
    EXPECT_EQ(terrain.getCharacterAtWorld(125, 75, 125), nullptr)
        << "the point's cell against the character's own cell, which is not truncated";
    EXPECT_EQ(terrain.getCharacterAtPosition(Vec3{100, 50, 150}), terrain.getCharacterAtWorld(100, 50, 150));
    EXPECT_EQ(terrain.countCharacters(-1), 3);
    EXPECT_EQ(terrain.countCharacters(2), 2);
    EXPECT_EQ(terrain.countCharacters(0), 0);

    terrain.characters.clear();
    // Clearing the list and the back pointers cuts the link both ways before the terrain is
    // destroyed.
    for (TerrainCharacter* c : {first, second, third}) {
        c->terrain = nullptr;
        c->release(1);
    }
}

TEST_F(TerrainQueriesTest, PlacingACharacterDropsItOntoTheFirstOpenTop)
{
    Terrain terrain(6, 30, 6);
    fillGround(terrain, 0, 0, 0, 0, 4);
    // Column 2: ground up to y = 3 under water at 4 and 5.
    fillGround(terrain, 2, 2, 2, 2, 3);
    put(terrain, kWater, 2, 4, 2);
    put(terrain, kWater, 2, 5, 2);
    coverTops(terrain);

    struct Case {
        const char* what;
        int x, y, z;
        float expectedY;
        Vec3 occupied;
        float expectedX;
    };
    // A character ends 1 unit above the top of the highest ground block: row 4 gives 5 * 50 + 1 =
    // 251 and row 3 gives 4 * 50 + 1 = 201. Its occupied cell is the block it stands on, not the
    // cell above. x is the middle of the column, so column 2 gives 2 * 50 + 25 = 125. The last row
    // covers a y whose product with 50 does not fit in 32 bits.
    const Case cases[] = {
        {"down onto flat ground", 0, 20, 0, 251.0f, {0, 4, 0}, 25.0f},
        {"x clamped into column 0", -3, 20, 0, 251.0f, {0, 4, 0}, 25.0f},
        {"from inside the ground, up to its top", 0, 1, 0, 251.0f, {0, 4, 0}, 25.0f},
        {"through water", 2, 9, 2, 201.0f, {2, 3, 2}, 125.0f},
        {"from a covered block down to the bottom and back up", 2, 2, 2, 201.0f, {2, 3, 2}, 125.0f},
        {"an empty column ends at 0", 4, 9, 4, 0.0f, {4, 0, 4}, 225.0f},
        {"from far above the world", 0, 1 << 30, 0, 251.0f, {0, 4, 0}, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LandingCharacter character(&terrain);
        // Starts nonzero so that the check below proves the placement stops the character.
        character.velocity = Vec3{3, 4, 5};
        terrain.placeCharacterAt(&character, c.x, c.y, c.z);
        EXPECT_FLOAT_EQ(character.getPosition().y, c.expectedY);
        EXPECT_FLOAT_EQ(character.getPosition().x, c.expectedX);
        EXPECT_EQ(character.occupiedCell.x, c.occupied.x);
        EXPECT_EQ(character.occupiedCell.y, c.occupied.y);
        EXPECT_EQ(character.occupiedCell.z, c.occupied.z);
        EXPECT_EQ(character.velocity.x, 0.0f);
        EXPECT_EQ(character.landings, 0) << "not airborne";
    }
}

TEST_F(TerrainQueriesTest, AnImmobilisedCharacterStaysInItsCellAndAnAirborneOneLands)
{
    Terrain terrain(4, 10, 4);
    fillGround(terrain, 1, 1, 1, 1, 2);
    coverTops(terrain);

    LandingCharacter held(&terrain);
    held.immobilizedCount = 1;
    terrain.placeCharacterAt(&held, 1, 7, 1);
    // Cell 7 has its centre at 7 * 50 + 25 = 375; the character does not drop to the ground at row
    // 2.
    EXPECT_FLOAT_EQ(held.getPosition().y, 375.0f) << "the centre of the given cell";
    EXPECT_EQ(held.occupiedCell.y, 7.0f);

    LandingCharacter jumper(&terrain);
    jumper.airborne = true;
    jumper.jumping = true;
    terrain.placeCharacterAt(&jumper, 1, 7, 1);
    // The ground's top row is 2, so the height is 3 * 50 + 1 = 151.
    EXPECT_FLOAT_EQ(jumper.getPosition().y, 151.0f);
    EXPECT_FALSE(jumper.jumping);
    // Comparing the whole vector also proves that the state was set exactly once.
    EXPECT_EQ(jumper.states, std::vector<int16_t>{320});
    EXPECT_EQ(jumper.landings, 1);

    terrain.placeCharacterAt(nullptr, 1, 7, 1); // nothing to place
}

} // namespace
