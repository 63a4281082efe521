#include <cmath>
#include <memory>
#include <vector>
#include <numbers>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/blocks/ZipLineBlock.h"
#include "game/characters/TerrainPlayerCharacter.h"

namespace {

using namespace handbuilt;

Vec3 minus(const Vec3& a, const Vec3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float norm(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

class ZipLineRideTest : public WorldTest {
protected:
    void TearDown() override
    {
        // The world goes first: its blocks are queued for deletion and its
        // characters released.
        world.reset();
        WorldTest::TearDown();
    }

    // A linked pair of line blocks of the type, from cell `from` to cell `to`
    // (the first block links out), in an otherwise empty world.
    void lay(int type, int fx, int fy, int tx, int ty, int z = 5)
    {
        a = static_cast<ZipLineBlock*>(put(terrain, type, fx, fy, z));
        b = static_cast<ZipLineBlock*>(put(terrain, type, tx, ty, z));
        a->linkTo(b->lineId);
        ASSERT_TRUE(a->isLinkedWith(b->lineId));
    }

    // A character whose hook (5 above its head) is at the cable's midpoint.
    template <class T = TerrainPlayerCharacter>
    T* hangAtMiddle()
    {
        auto* rider = new T(&terrain);
        rider->airborne = true;
        const Vec3 middle{(a->center.x + b->center.x) / 2, (a->center.y + b->center.y) / 2,
                          (a->center.z + b->center.z) / 2};
        rider->Object3D::setPosition(middle.x, middle.y - rider->getHeight() - 5.0f, middle.z);
        return rider;
    }

    // The unit direction along the cable toward its lower end, or its higher
    // end for a lift, and the cable's slope in [-1, 1].
    void cableDirection(bool lift, Vec3& u, float& slope) const
    {
        Vec3 d = minus(b->center, a->center);
        if (lift ? a->center.y > b->center.y : a->center.y < b->center.y)
            d = minus(a->center, b->center);
        const float l = norm(d);
        u = {d.x / l, d.y / l, d.z / l};
        slope = std::asin(-d.y / l) / std::numbers::pi_v<float> * 2.0f;
    }

    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(12, 10, 12);
    Terrain& terrain = *world;
    ZipLineBlock* a = nullptr;
    ZipLineBlock* b = nullptr;
};

TEST_F(ZipLineRideTest, ACaughtCablePullsAlongItsSlope)
{
    struct Case {
        const char* what;
        int fromX, fromY, toX, toY, z;
        float expectedS; // the slope factor of the pull
    };
    // Slope 0.295: below 0.5, so the pull uses 0.5; slope 0.795 uses itself.
    const Case cases[] = {
        {"gentle slope", 1, 6, 9, 2, 1, 0.5f},
        {"steep slope", 1, 8, 3, 2, 5, -1.0f},
        {"upward link, ridden downhill", 9, 2, 1, 6, 9, 0.5f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        lay(ZipLineBlock::kZipLineType, test.fromX, test.fromY, test.toX, test.toY, test.z);
        auto* rider = hangAtMiddle();
        const Vec3 start = rider->getPosition();
        Vec3 u;
        float slope = 0.0f;
        cableDirection(false, u, slope);
        ASSERT_GT(slope, 0.0f);
        const float s = test.expectedS > 0.0f ? test.expectedS : slope;

        terrain.updateCharacterPhysics(rider);

        EXPECT_TRUE(rider->isOnZipLine());
        EXPECT_NEAR(rider->zipLineDirection.x, u.x, 1e-5f);
        EXPECT_NEAR(rider->zipLineDirection.y, u.y, 1e-5f);
        EXPECT_NEAR(rider->zipLineHookHeight, slope * 18.0f, 1e-4f);
        // g = -1.5 at 30 turns a second; from rest the pull is along the cable.
        const float speed = 1.5f * s * terrain.turnFactors.zip;
        EXPECT_NEAR(rider->velocity.x, u.x * speed, 1e-4f);
        EXPECT_NEAR(rider->velocity.y, u.y * speed, 1e-4f) << "no plain gravity while riding";
        EXPECT_NEAR(rider->x, start.x + rider->velocity.x, 1e-3f);
        EXPECT_NEAR(rider->y, start.y + rider->velocity.y, 1e-3f);
        EXPECT_TRUE(rider->isAirborne());
        a->unregister();
        b->unregister();
    }
}

TEST_F(ZipLineRideTest, AHorizontalCableHoldsWithoutPullAndALiftPullsUphill)
{
    lay(ZipLineBlock::kZipLineType, 1, 4, 9, 4);
    auto* still = hangAtMiddle();
    terrain.updateCharacterPhysics(still);
    EXPECT_TRUE(still->isOnZipLine());
    EXPECT_FLOAT_EQ(still->zipLineHookHeight, 0.0f);
    EXPECT_EQ(norm(still->velocity), 0.0f) << "slope 0: no pull, and no gravity while hooked";
    a->unregister();
    b->unregister();

    lay(ZipLineBlock::kLiftType, 1, 2, 9, 6, 8);
    auto* lifted = hangAtMiddle();
    Vec3 u;
    float slope = 0.0f;
    cableDirection(true, u, slope);
    ASSERT_LT(slope, 0.0f);
    ASSERT_GT(u.y, 0.0f);
    terrain.updateCharacterPhysics(lifted);
    EXPECT_TRUE(lifted->isOnZipLine());
    EXPECT_NEAR(lifted->zipLineHookHeight, std::fabs(slope) * -18.0f, 1e-4f);
    EXPECT_NEAR(lifted->velocity.x, u.x * 0.5f * terrain.turnFactors.zip, 1e-5f);
    EXPECT_NEAR(lifted->velocity.y, u.y * 0.5f * terrain.turnFactors.zip, 1e-5f);
}

TEST_F(ZipLineRideTest, AMoveAcrossTheCableIsTurnedOntoIt)
{
    lay(ZipLineBlock::kZipLineType, 1, 6, 9, 2);
    Vec3 u;
    float slope = 0.0f;
    cableDirection(false, u, slope);
    const float pull = 1.5f * 0.5f;

    // Falling onto the cable: the speed becomes |s x vy| (after the pull).
    auto* catching = hangAtMiddle();
    catching->velocity = {0.0f, -4.0f, 0.0f};
    terrain.updateCharacterPhysics(catching);
    const float vy = -4.0f + u.y * pull;
    const float caught = std::fabs(0.5f * vy) * terrain.turnFactors.zip;
    EXPECT_NEAR(catching->velocity.x, u.x * caught, 1e-4f);
    EXPECT_NEAR(catching->velocity.y, u.y * caught, 1e-4f);

    // Already riding: the speed is kept and only turned.
    auto* riding = hangAtMiddle();
    riding->attachToZipLine(true, u.x, u.y, u.z);
    riding->velocity = {0.0f, 0.0f, 3.0f};
    terrain.updateCharacterPhysics(riding);
    const Vec3 pulled{u.x * pull, u.y * pull, 3.0f + u.z * pull};
    const float kept = norm(pulled) * terrain.turnFactors.zip;
    EXPECT_NEAR(norm(riding->velocity), kept, 1e-4f);
    EXPECT_NEAR(riding->velocity.z, 0.0f, 1e-5f);
}

TEST_F(ZipLineRideTest, RisingOrDriftingAwayLetsGoAndOthersNeverHook)
{
    lay(ZipLineBlock::kZipLineType, 1, 6, 9, 2);
    const TurnFactors& f = terrain.turnFactors;

    // Moving up and not yet hooked: no catch even at the cable.
    auto* jumper = hangAtMiddle();
    jumper->velocity = {0.0f, 2.0f, 0.0f};
    terrain.updateCharacterPhysics(jumper);
    EXPECT_FALSE(jumper->isOnZipLine());
    EXPECT_NEAR(jumper->velocity.y, (2.0f + 0.9f * -1.5f) * f.air, 1e-5f);

    // Hooked, but the hook is further than the radius from every cable.
    auto* drifter = hangAtMiddle();
    drifter->attachToZipLine(true, 1.0f, 0.0f, 0.0f);
    drifter->z += 25.0f;
    terrain.updateCharacterPhysics(drifter);
    EXPECT_FALSE(drifter->isOnZipLine());
    EXPECT_NEAR(drifter->velocity.y, 0.9f * -1.5f * f.air, 1e-5f);

    // A character that is not a player's takes plain gravity at the cable.
    auto* other = hangAtMiddle<TerrainCharacter>();
    terrain.updateCharacterPhysics(other);
    EXPECT_NEAR(other->velocity.y, 0.9f * -1.5f * f.air, 1e-5f);

    // Grappling lets go of the line as well.
    auto* grappler = hangAtMiddle();
    grappler->attachToZipLine(true, 1.0f, 0.0f, 0.0f);
    grappler->setGrappling(true, {grappler->x, grappler->y + 400.0f, grappler->z});
    terrain.updateCharacterPhysics(grappler);
    EXPECT_FALSE(grappler->isOnZipLine());
    EXPECT_GT(grappler->velocity.y, 0.0f) << "pulled toward the rope's end, without gravity";
}

} // namespace
