#include "WorldLayerTestWorld.h"

#include "game/app/WorldCamera.h"

namespace {

constexpr int kStone = 1;

// The character stands on the ground facing -z with its eye at z = 150,
// so the camera backs away toward +z.
class CameraFollowTest : public WorldLayerTest {
protected:
    void SetUp() override
    {
        WorldLayerTest::SetUp();
        player->setPosition(304.0f, 100.0f, 150.0f);
        eye = player->getCameraPosition();
        ASSERT_FLOAT_EQ(eye.z, 150.0f);
    }

    // A wall across the world filling the cells of row z above the ground.
    void wallAtRow(int z)
    {
        for (int x = 0; x < terrain->getSizeX(); ++x)
            for (int y = 2; y < terrain->getSizeY(); ++y)
                handbuilt::put(*terrain, kStone, x, y, z);
    }

    Vec3 eye;
};

} // namespace

TEST_F(CameraFollowTest, AWallOneHundredBehindPutsTheCameraNinetyBehindTheEye)
{
    wallAtRow(5); // its near face at z = 250
    environment->placeCamera(WorldCamera::kThirdPersonDistance);
    EXPECT_FLOAT_EQ(environment->cameraDistanceLimit, 90.0f);
    EXPECT_FLOAT_EQ(camera->position.z, eye.z + 90.0f);
    EXPECT_FLOAT_EQ(camera->position.x, eye.x + 30.0f * 0.5f);
    EXPECT_FLOAT_EQ(camera->position.y, eye.y + 10.0f * 0.5f);
    EXPECT_EQ(player->getViewMode(), 0) << "third person";
    EXPECT_FLOAT_EQ(worldCameraZ, camera->position.z) << "published for the others";
    EXPECT_EQ(controls->scans, 1) << "the HUD scans for its target after each placement";
}

TEST_F(CameraFollowTest, AWallWithinTheThresholdSwitchesToFirstPersonAndBack)
{
    wallAtRow(4); // its near face at z = 200: 50 behind the eye leaves 40
    environment->placeCamera(WorldCamera::kThirdPersonDistance);
    EXPECT_FLOAT_EQ(environment->cameraDistanceLimit, 0.0f);
    EXPECT_EQ(player->getViewMode(), 1);
    EXPECT_FLOAT_EQ(camera->position.z, eye.z) << "at the eye";

    // The wall gone, a visible character goes back to third person.
    for (int x = 0; x < terrain->getSizeX(); ++x)
        for (int y = 2; y < terrain->getSizeY(); ++y)
            terrain->removeBlockAt(x, y, 4);
    deleteQueuedBlocks();
    environment->placeCamera(WorldCamera::kThirdPersonDistance);
    EXPECT_EQ(player->getViewMode(), 0);
    EXPECT_FLOAT_EQ(camera->position.z, eye.z + 180.0f);
}

TEST_F(CameraFollowTest, TheFrameStepEasesTheDistanceTowardWhatTheViewWants)
{
    environment->cameraDistance = 0.0f;
    environment->cameraDistanceLimit = 0.0f;
    environment->smoothCameraDistance(nullptr);
    EXPECT_FLOAT_EQ(environment->cameraDistance, 180.0f * 0.2f) << "toward third person at 30 frames a second";
    EXPECT_EQ(player->getViewMode(), 1) << "36 is still within the threshold";

    // The first-person setting pulls it in.
    currentPlayerProfile().firstPerson = true;
    const float before = environment->cameraDistance;
    environment->smoothCameraDistance(nullptr);
    EXPECT_LT(environment->cameraDistance, before);

    // A character in the barracks is hidden: first person too.
    currentPlayerProfile().firstPerson = false;
    player->playState = TerrainPlayerCharacter::kInBarracksActive;
    const float hiddenBefore = environment->cameraDistance;
    environment->smoothCameraDistance(nullptr);
    EXPECT_LT(environment->cameraDistance, hiddenBefore);
}

TEST_F(CameraFollowTest, ACameraInsideASolidBlockDarkensTheScreen)
{
    camera->setPosition(125.0f, 25.0f, 125.0f); // inside the ground
    environment->update();
    ASSERT_FALSE(controls->effects.empty());
    EXPECT_EQ(controls->effects.back(), (std::pair<int32_t, float>{4, 0.35f}));
    camera->setPosition(125.0f, 300.0f, 125.0f);
    environment->update();
    EXPECT_EQ(controls->effects.back(), (std::pair<int32_t, float>{4, -0.25f}));
}
