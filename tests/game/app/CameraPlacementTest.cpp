#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/app/WorldCamera.h"

namespace {

// The eye at the origin looking along -z: behind the eye is +z. A wall is
// everything from its z on.
WorldCamera::StopTest wallAt(float z)
{
    return [z](const Vec3& p) { return p.z >= z; };
}

const Vec3 kEye{0.0f, 0.0f, 0.0f};
const Vec3 kLookNorth{0.0f, 0.0f, -1.0f};

} // namespace

TEST(CameraPlacementTest, TheCameraStopsTenShortOfTheFirstWallBehindTheEye)
{
    struct Case {
        const char* name;
        float size;
        float wall;   // z of the wall, <= 0 for none
        float placed; // the distance the camera gets
        bool firstPerson;
    };
    const std::vector<Case> cases = {
        {"open ground", 1.0f, 0.0f, 180.0f, false},
        {"a wall 100 behind", 1.0f, 100.0f, 90.0f, false},
        {"a wall beyond the walk's end", 1.0f, 191.0f, 180.0f, false},
        {"a wall just past the wanted distance", 1.0f, 185.0f, 175.0f, false},
        {"room for just over the threshold", 1.0f, 60.0f, 50.0f, false},
        {"room for exactly the threshold", 1.0f, 59.0f, 0.0f, true},
        {"a wall within 49", 1.0f, 40.0f, 0.0f, true},
        {"half size: the walk starts at the threshold 37.5", 0.5f, 57.5f, 47.5f, false},
        {"half size: the wanted distance is 90", 0.5f, 0.0f, 90.0f, false},
        {"half size: room for less than 37.5", 0.5f, 47.0f, 0.0f, true},
        {"double size: the threshold stays 49", 2.0f, 70.0f, 60.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldCamera camera;
        const WorldCamera::StopTest stops = c.wall > 0.0f ? wallAt(c.wall) : WorldCamera::StopTest();
        const WorldCamera::Placement placement =
            camera.place(kEye, kLookNorth, c.size, WorldCamera::kThirdPersonDistance, stops);
        EXPECT_FLOAT_EQ(placement.distance, c.placed);
        EXPECT_EQ(placement.firstPerson, c.firstPerson);
        if (c.firstPerson) {
            EXPECT_FLOAT_EQ(placement.offset.x, 0.0f);
            EXPECT_FLOAT_EQ(placement.offset.y, 0.0f);
            EXPECT_FLOAT_EQ(placement.offset.z, 0.0f);
        } else {
            EXPECT_FLOAT_EQ(placement.offset.z, c.placed) << "behind the eye by the placed distance";
        }
    }
}

TEST(CameraPlacementTest, AtTheFullDistanceTheCameraIsThirtyToTheRightAndTenUp)
{
    WorldCamera camera;
    const WorldCamera::Placement north = camera.place(kEye, kLookNorth, 1.0f, 180.0f, {});
    EXPECT_FLOAT_EQ(north.offset.x, 30.0f);
    EXPECT_FLOAT_EQ(north.offset.y, 10.0f);
    EXPECT_FLOAT_EQ(north.offset.z, 180.0f);

    // Looking along +x the right is +z; halfway back, half the shift and rise.
    const WorldCamera::Placement east = camera.place({100.0f, 50.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1.0f, 90.0f, {});
    EXPECT_FLOAT_EQ(east.offset.x, -90.0f);
    EXPECT_FLOAT_EQ(east.offset.y, 5.0f);
    EXPECT_FLOAT_EQ(east.offset.z, 15.0f);

    // Looking down, the camera rises behind the eye.
    const Vec3 down{0.0f, -0.6f, -0.8f};
    const WorldCamera::Placement above = camera.place(kEye, down, 1.0f, 180.0f, {});
    EXPECT_FLOAT_EQ(above.offset.y, 10.0f + 0.6f * 180.0f);
    EXPECT_FLOAT_EQ(above.offset.z, 0.8f * 180.0f);
}

TEST(CameraPlacementTest, AWantedDistanceAtOrBelowTheThresholdIsTakenAsItIs)
{
    WorldCamera camera;
    // A point that would stop the camera anywhere is not asked below the threshold.
    int asked = 0;
    const WorldCamera::StopTest everywhere = [&asked](const Vec3&) {
        ++asked;
        return true;
    };
    const WorldCamera::Placement near = camera.place(kEye, kLookNorth, 1.0f, 30.0f, everywhere);
    EXPECT_FLOAT_EQ(near.distance, 30.0f);
    EXPECT_TRUE(near.firstPerson);
    EXPECT_FLOAT_EQ(near.offset.z, 30.0f);
    EXPECT_EQ(asked, 0);

    const WorldCamera::Placement eye = camera.place(kEye, kLookNorth, 1.0f, 0.005f, everywhere);
    EXPECT_FLOAT_EQ(eye.offset.z, 0.0f) << "at the eye there is no offset";
    EXPECT_EQ(asked, 0);
}

TEST(CameraPlacementTest, TheDistanceEasesTowardItsTargetFromTheLimit)
{
    const WorldCamera camera;
    // First person: cut to the limit at once, then a fifth of the way to 0
    // at 30 frames a second.
    EXPECT_FLOAT_EQ(camera.smoothDistance(180.0f, 90.0f, true, 1.0f), 90.0f - 90.0f * 0.2f);
    EXPECT_FLOAT_EQ(camera.smoothDistance(20.0f, 90.0f, true, 1.0f), 20.0f - 20.0f * 0.2f)
        << "below the limit it is not raised";
    EXPECT_FLOAT_EQ(camera.smoothDistance(20.0f, 90.0f, false, 1.0f), 90.0f + 90.0f * 0.2f)
        << "raised to the limit, then toward 180";
    // At 60 frames a second a step takes 0.2^0.5 of the gap.
    EXPECT_NEAR(camera.smoothDistance(0.0f, 0.0f, false, 0.5f), 180.0f * std::sqrt(0.2f), 1e-3f);

    EXPECT_FLOAT_EQ(WorldCamera::easeFieldOfView(0.65f, 0.6505f, 1.0f), 0.65f) << "within 0.001 of the target";
    EXPECT_FLOAT_EQ(WorldCamera::easeFieldOfView(0.65f, 2.0f, 1.0f), 0.65f + 1.35f * 0.2f);
}
