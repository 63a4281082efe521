/*
 * Checks what the terrain does to everything within reach of a point: blast damage and push,
 * gravity zones, the block highlight and the ping marker. Each test fills the fixture's 8 x 8 x 8
 * world with sturdy blocks or hit-recording characters, calls the terrain and reads the changed
 * state back. Cells are 50 units wide, so cell 3 begins at 150 and has its middle at 175. Tests
 * that count or predict random draws seed the synchronised generator right before the blast, since
 * both the sequence and the count in srands start from there.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/blocks/BlockHighlight.h"
#include "game/characters/TerrainCharacter.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/math/Random.h"

namespace {

using namespace handbuilt;

// Keeps the hits it takes instead of taking them.
class Target : public TerrainCharacter {
public:
    using TerrainCharacter::TerrainCharacter;
    struct Hit {
        float damage;
        Vec3 direction;
    };
    // The base version is not called, so a hit costs the character nothing and the length of the
    // list tells how often the blast reached it.
    void takeDamageFrom(GameWeapon*, float damage, float dx, float dy, float dz) override
    {
        hits.push_back({damage, {dx, dy, dz}});
    }
    std::vector<Hit> hits;
};

class TerrainAreaEffectsTest : public WorldTest {
protected:
    // The world has to go before the base fixture is torn down. From then on the reference terrain
    // and every Target pointer dangle.
    void TearDown() override
    {
        // The world releases its characters.
        world.reset();
        WorldTest::TearDown();
    }

    // 1000 hit points are far more than the blasts here take, so no block is destroyed and lost()
    // can read the damage as a difference. Losses add up when one block is hit twice.
    Block* block(int type, int x, int y, int z, int team = 0)
    {
        Block* b = put(terrain, type, x, y, z, team);
        b->hp = b->maxHp = 1000.0f;
        return b;
    }

    float lost(const Block* b) const { return 1000.0f - b->hp; }

    // The raw pointer is not deleted by the tests: the character is built with the terrain, which
    // releases it.
    Target* target(float x, float y, float z, int team = 1)
    {
        auto* character = new Target(&terrain);
        character->team = team;
        character->Object3D::setPosition(x, y, z);
        return character;
    }

    // Must stay declared before the reference below, which is initialised from it.
    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(8, 8, 8);
    Terrain& terrain = *world;
};

TEST_F(TerrainAreaEffectsTest, TheBlastExaminesAHalfOpenBoxOfCellsAndFallsOffHorizontally)
{
    Block* hitBlock = block(kBuilding, 2, 2, 2);
    Block* below = block(kBuilding, 2, 1, 2);
    Block* minusX = block(kBuilding, 1, 2, 2);
    Block* above = block(kBuilding, 2, 3, 2);
    Block* plusX = block(kBuilding, 3, 2, 2);
    Block* plusZ = block(kBuilding, 2, 2, 3);
    Block* bottom = block(kBuilding, 2, 0, 2);
    // The centre is at 125 on each axis, so a radius of 50 spans 75 to 175: cells 1 and 2 are
    // examined, cell 3 is the excluded end. The block above shows this best, because straight
    // above there is no fall-off that could explain its zero.
    terrain.damageBlocksInRadius(-1, 0, nullptr, hitBlock->center, 50.0f, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ(lost(hitBlock), 10.0f);
    EXPECT_FLOAT_EQ(lost(below), 10.0f) << "50 away, but straight below: no fall-off";
    EXPECT_FLOAT_EQ(lost(minusX), 0.0f) << "50 away sideways: the damage falls to 0";
    for (const Block* untouched : {above, plusX, plusZ, bottom})
        EXPECT_FLOAT_EQ(lost(untouched), 0.0f);

    // A wider blast: the horizontal distance alone sets the share.
    Block* far = block(kBuilding, 4, 2, 2);
    terrain.damageBlocksInRadius(-1, 0, nullptr, hitBlock->center, 200.0f, 0.0f, 40.0f);
    // Two cells along x are 100 units, half the radius, so 20 of the 40 arrive.
    EXPECT_FLOAT_EQ(lost(far), 40.0f * (1.0f - 100.0f / 200.0f));
    EXPECT_FLOAT_EQ(lost(above), 40.0f);
    // This radius reaches below row 0, so the zero comes from the rule for the row and not from
    // the box.
    EXPECT_FLOAT_EQ(lost(bottom), 0.0f) << "the bottom row is never damaged";
}

TEST_F(TerrainAreaEffectsTest, TeamsAndTheNaturalTerrainFlagDecideWhatIsSpared)
{
    struct Case {
        const char* what;
        int type;
        int blockTeam;
        int team;
        int flags;
        bool damaged;
    };
    // Team -1 matches no block, so nobody is spared by team. Flag 1 opens natural ground to
    // damage, but water and mineral deposits stay spared even then.
    const Case cases[] = {
        {"building, nobody spared", kBuilding, 1, -1, 0, true},
        {"building of the attacker's team", kBuilding, 1, 1, 0, false},
        {"building of another team", kBuilding, 2, 1, 0, true},
        {"ground without the flag", kGround, 0, -1, 0, false},
        {"ground with the flag", kGround, 0, -1, 1, true},
        {"water with the flag", kWater, 0, -1, 1, false},
        {"mineral deposit with the flag", 80, 0, -1, 1, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        Block* b = block(test.type, 3, 3, 3, test.blockTeam);
        terrain.damageBlocksInRadius(test.team, test.flags, nullptr, b->center, 50.0f, 0.0f, 10.0f);
        EXPECT_EQ(lost(b) > 0.0f, test.damaged);
        // The cell is emptied by hand before the block is deleted, so the next case can place its
        // own block there.
        terrain.setCellBlock(nullptr, 3, 3, 3);
        b->markForDeletion(true);
    }
    // A building hit by team -1 is damaged in the first case above, so only the invulnerability
    // can spare this one.
    Block* hard = block(kBuilding, 3, 3, 3);
    hard->invulnerable = true;
    terrain.damageBlocksInRadius(-1, 1, nullptr, hard->center, 50.0f, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ(lost(hard), 0.0f);
}

TEST_F(TerrainAreaEffectsTest, CharactersAreHitAndPushedWithOneOrThreeSynchronisedDraws)
{
    const Vec3 centre{200.0f, 100.0f, 200.0f};
    Target* atCentre = target(200.0f, 100.0f, 200.0f);
    Target* aside = target(290.0f, 100.0f, 200.0f);
    // Only 10 units from the centre, so nothing but its team, the one passed to the blast, keeps
    // it from being hit.
    Target* ally = target(210.0f, 100.0f, 200.0f, 2);
    Target* outside = target(200.0f, 100.0f, 301.0f);
    Target* guarded = target(200.0f, 100.0f, 250.0f);
    guarded->invulnerable = true;

    // The expected values are drawn first from the same seed, in the order the blast must use:
    // direction x and z, then the lift of the centre character, then that of the one aside. A
    // changed order, range or number of draws in the blast makes these comparisons fail.
    seedSyncedRandom(77);
    const float dx = syncedRandomFloat(-1.0f, 1.0f);
    const float dz = syncedRandomFloat(-1.0f, 1.0f);
    // At least 0.75, so the full push gives 0.75 x 3 x 30 = 67.5 or more and the limit of 20 is
    // always reached.
    const float liftCentre = syncedRandomFloat(0.75f, 1.0f);
    const float liftAside = syncedRandomFloat(0.75f, 1.0f);

    seedSyncedRandom(77);
    terrain.damageBlocksInRadius(2, 0, nullptr, centre, 100.0f, 5.0f, 30.0f);
    // The spared characters must not draw either, or the count would be higher.
    EXPECT_EQ(srands, 4) << "three draws at the centre, one elsewhere";

    ASSERT_EQ(atCentre->hits.size(), 1u);
    EXPECT_FLOAT_EQ(atCentre->hits[0].damage, 30.0f);
    EXPECT_FLOAT_EQ(atCentre->hits[0].direction.x, dx);
    EXPECT_FLOAT_EQ(atCentre->hits[0].direction.z, dz);
    EXPECT_FLOAT_EQ(atCentre->hits[0].direction.y, 0.0f);

    ASSERT_EQ(aside->hits.size(), 1u);
    // 90 of 100 units away leaves a share of 0.1: 3 damage, a push s of 0.3 and a velocity of 0.8
    // x 0.3 x 30 = 7.2 along x.
    const float f = 1.0f - 90.0f / 100.0f;
    EXPECT_NEAR(aside->hits[0].damage, 30.0f * f, 1e-4f);
    // Push 5 is capped at 3; the character stood still, so the push is its velocity.
    const float s = 3.0f * f;
    EXPECT_NEAR(aside->velocity.x, 0.8f * s * 30.0f, 1e-4f);
    EXPECT_NEAR(aside->velocity.y, liftAside * s * 30.0f, 1e-4f);
    EXPECT_FLOAT_EQ(aside->velocity.z, 0.0f);
    // At the centre the push is full and clamped.
    EXPECT_FLOAT_EQ(std::fabs(atCentre->velocity.y), std::min(liftCentre * 3.0f * 30.0f, 20.0f));

    for (const Target* spared : {ally, outside, guarded})
        EXPECT_TRUE(spared->hits.empty());
}

TEST_F(TerrainAreaEffectsTest, PushResistanceStopsThePushButNotTheDraw)
{
    Target* heavy = target(250.0f, 100.0f, 200.0f);
    heavy->pushResistance = 1.0f;
    Target* half = target(150.0f, 100.0f, 200.0f);
    half->pushResistance = 0.5f;
    seedSyncedRandom(5);
    terrain.damageBlocksInRadius(-1, 0, nullptr, {200.0f, 100.0f, 200.0f}, 100.0f, 0.4f, 10.0f);
    // The fully resistant character still uses up its draw, so resistance does not shift the
    // random sequence for those after it.
    EXPECT_EQ(srands, 2);
    EXPECT_EQ(heavy->velocity.x, 0.0f);
    EXPECT_EQ(heavy->hits.size(), 1u);
    // f = 0.5: s = 0.4 x 0.5 x (1 - 0.5), away from the centre toward -x.
    EXPECT_NEAR(half->velocity.x, -0.8f * 0.1f * 30.0f, 1e-5f);

    // Zero radius reaches nothing and divides by nothing.
    seedSyncedRandom(5);
    // The centre is exactly where half stands, so distance and radius are both 0 here. The single
    // hit counted below is the one from the first blast.
    terrain.damageBlocksInRadius(-1, 0, nullptr, {150.0f, 100.0f, 200.0f}, 0.0f, 1.0f, 10.0f);
    EXPECT_EQ(srands, 0);
    EXPECT_EQ(half->hits.size(), 1u);
}

TEST_F(TerrainAreaEffectsTest, GravityIsTheZonesMeanOrTheWorldsWeakerUnderWater)
{
    terrain.waterLevel = 10;
    EXPECT_FLOAT_EQ(terrain.getAreaEffectAt(3, 12, 3).value, -1.5f);
    // Under water the world's -1.5 shrinks to a quarter.
    EXPECT_FLOAT_EQ(terrain.getAreaEffectAt(3, 5, 3).value, -0.375f);
    EXPECT_FLOAT_EQ(terrain.getAreaEffectAtWorld(175.0f, 260.0f, 175.0f).value, -0.375f) << "cell y 5";

    // A radius of 100 is two cells, measured in x and z only. While any zone covers a cell, the
    // zones' mean replaces the world's gravity, and count tells how many took part.
    terrain.addAreaEffect(3, 3, 3, 2.0f, 100.0f, 5.0f);
    struct Case {
        int x, y, z;
        float value, count;
    };
    const Case cases[] = {
        {5, 0, 3, 2.0f, 1.0f},   // two cells away, at any height
        {3, 7, 3, 2.0f, 1.0f},
        {5, 4, 4, -1.5f, 0.0f},  // 4 + 1 > 2 x 2: outside the zone
        {1, 2, 5, -1.5f, 0.0f},
    };
    // Without water, cells outside the zone read the plain -1.5 at any height.
    terrain.waterLevel = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.x << "," << test.y << "," << test.z);
        const AreaEffectValue got = terrain.getAreaEffectAt(test.x, test.y, test.z);
        EXPECT_FLOAT_EQ(got.value, test.value);
        EXPECT_FLOAT_EQ(got.count, test.count);
    }
    // Cell (4, 2, 3) is one cell from the first zone's centre and in the column of the second: (2
    // - 1) / 2 = 0.5.
    terrain.addAreaEffect(4, 0, 3, -1.0f, 50.0f, 5.0f);
    const AreaEffectValue both = terrain.getAreaEffectAt(4, 2, 3);
    EXPECT_FLOAT_EQ(both.value, 0.5f);
    EXPECT_FLOAT_EQ(both.count, 2.0f);
    EXPECT_FLOAT_EQ(terrain.getAreaEffectAt(-1, 2, 3).value, -1.5f) << "outside the world";
}

TEST_F(TerrainAreaEffectsTest, ARisingZoneLiftsTheGroundedCharactersInsideIt)
{
    // The first two share one spot, so only the airborne flag tells them apart. The third is four
    // cells off in x and z, beyond the zone's two.
    Target* inside = target(175.0f, 60.0f, 175.0f);
    Target* flying = target(175.0f, 60.0f, 175.0f);
    flying->airborne = true;
    flying->velocity = {1.0f, -2.0f, 0.0f};
    Target* away = target(375.0f, 60.0f, 375.0f);

    terrain.addAreaEffect(3, 1, 3, -2.0f, 100.0f, 5.0f);
    EXPECT_EQ(inside->velocity.y, 0.0f) << "a sinking zone lifts nobody";

    AreaEffect* zone = terrain.addAreaEffect(3, 1, 3, 3.0f, 100.0f, 5.0f);
    ASSERT_NE(zone, nullptr);
    EXPECT_FLOAT_EQ(zone->timeLeft, 5.0f);
    // The sinking zone is still there, so the lift is decided by the mean (-2 + 3) / 2 = 0.5.
    EXPECT_EQ(terrain.areaEffects.size(), 2u);
    // The mean of -2 and 3 is above 0 at the zone.
    EXPECT_FLOAT_EQ(inside->velocity.y, 0.1f);
    EXPECT_FLOAT_EQ(flying->velocity.y, -2.0f);
    EXPECT_FLOAT_EQ(away->velocity.y, 0.0f);
}

TEST_F(TerrainAreaEffectsTest, TheHighlightFollowsItsBlockAndClearsOnlyWhenShown)
{
    terrain.clearHighlight();
    EXPECT_EQ(terrain.highlight, nullptr) << "nothing to clear";

    Block* b = block(kBuilding, 2, 3, 4);
    terrain.highlightBlock(b, 1, 0, true, true, 2.0f);
    BlockHighlight* box = terrain.highlight;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(terrain.highlightedBlockId, b->objectId);
    EXPECT_FLOAT_EQ(terrain.highlightedCell.y, 3.0f);
    // The box sits at its cell's low corner, 2 x 50, not at the middle.
    EXPECT_FLOAT_EQ(box->x, 100.0f);
    EXPECT_TRUE(box->inset);
    EXPECT_TRUE(box->panelShown(1));
    EXPECT_FALSE(box->panelShown(0)) << "only the face's panel";
    EXPECT_NE(AnimationManager::getDefault().findTweenOn(box, &box->alpha), nullptr);

    // Hidden and without a block: clearing leaves its tweens alone.
    box->alpha = 0.0f;
    // Alpha 0 together with no block is what counts as not shown, so the tween must survive the
    // next call.
    terrain.highlightedBlockId = -1;
    terrain.clearHighlight();
    EXPECT_NE(AnimationManager::getDefault().findTweenOn(box, &box->alpha), nullptr);

    terrain.highlightCell(-1, 2, false, 2.0f, 1.0f, 3.0f, 5.0f, 1.0f, 6.0f, 0.0f);
    EXPECT_EQ(terrain.highlightedBlockId, -1);
    EXPECT_FLOAT_EQ(box->z, 300.0f);
    EXPECT_FLOAT_EQ(box->cellsDeep, 3.0f);
    EXPECT_FALSE(box->drawnOnTop);
    // A visible box is enough to be cleared, even though the block id is still -1 after
    // highlighting bare cells.
    box->alpha = 0.5f;
    terrain.clearHighlight();
    EXPECT_EQ(box->alpha, 0.0f);
    EXPECT_FLOAT_EQ(terrain.highlightedCell.x, -1.0f);
    EXPECT_FALSE(box->anyPanelShown());
    EXPECT_EQ(AnimationManager::getDefault().findTweenOn(box, &box->alpha), nullptr);
}

TEST_F(TerrainAreaEffectsTest, APingStandsOnTheFaceOfItsCell)
{
    struct Case {
        int face;
        Vec3 offset;
    };
    const Case cases[] = {
        {0, {0, 25, 0}}, {1, {0, 25, 0}}, {2, {-25, 0, 0}}, {3, {25, 0, 0}},
        {4, {0, 0, -25}}, {5, {0, 0, 25}}, {-1, {0, 0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.face);
        // The marker is added as the last child, so the old count is its index.
        const int before = terrain.getNumChildren();
        Animation* fade = terrain.pingLocation(2, 3, 4, test.face);
        ASSERT_NE(fade, nullptr);
        ASSERT_EQ(terrain.getNumChildren(), before + 1);
        DisplayObject* marker = terrain.getChildAt(before);
        EXPECT_FLOAT_EQ(marker->x, 125.0f + test.offset.x);
        EXPECT_FLOAT_EQ(marker->y, 175.0f + test.offset.y);
        EXPECT_FLOAT_EQ(marker->z, 225.0f + test.offset.z);
        EXPECT_EQ(marker->getNumChildren(), 2) << "the beam and the cube";
        // The animations are stopped before the marker is released, so none is left running on a
        // released object.
        AnimationManager::getDefault().stopAnimationsOf(marker, true);
        terrain.removeChildAndRelease(marker);
    }
}

} // namespace
