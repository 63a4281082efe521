/*
 * Checks Camera: where a screen camera stands, its view and projection, picking, culling, the far
 * distance passed on to nodes, and shaking. Position, angles, zoom and the infinite far option are
 * plain inputs that take effect when updateMatrices is next called, so the tests set them, update,
 * and then read the matrices, tangents or frustum. A shake runs as an animation, moved on by
 * updateAnimations and seen in the eye after the next update. The interface rotation, the frame
 * rate and the running animations are global, so tests that touch them have to mind what they
 * leave behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/app/EngineShellState.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/math/MatrixMath.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "tests/velmar/engine/scene/SceneTestSupport.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

// Sets only the diagonal, so it relies on a new Matrix4 being all zeros.
Matrix4 identity()
{
    Matrix4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

// The camera belongs to no layer, and the caller has to delete it. Setting the screen size also
// places the camera and builds its matrices, so it can be used right away.
Camera* makeScreenCamera()
{
    auto* camera = new Camera(nullptr);
    camera->setScreenSize(480.0f, 320.0f);
    return camera;
}

TEST(Camera, ScreenCameraStandsWhereTheScreenFillsTheView)
{
    Camera* camera = makeScreenCamera();
    EXPECT_FLOAT_EQ(camera->position.x, 240.0f);
    EXPECT_FLOAT_EQ(camera->position.y, 160.0f);
    // Half the screen height over the tangent of half the field: 160 / 0.41421 is about 386.27. At
    // that distance the plane z = 0 fills the view exactly.
    EXPECT_NEAR(camera->position.z, 386.2745f, 1e-3f);
    EXPECT_EQ(camera->rotationX, 0.0f);
    EXPECT_EQ(camera->rotationY, 0.0f);
    EXPECT_EQ(camera->rotationZ, 0.0f);
    EXPECT_EQ(camera->getNearDistance(), 6.0f);
    EXPECT_EQ(camera->getFarDistance(), 3600.0f);
    // tan of the half field: 22.5 degrees up, 1.5 times that across.
    EXPECT_NEAR(camera->tanY, 0.4142135f, 1e-6f);
    EXPECT_NEAR(camera->tanX, 1.5f * 0.4142135f, 1e-6f);
    // The full height at the near distance of 6, twice the half height of 6 * tanY, about 4.97.
    EXPECT_NEAR(camera->nearPlaneHeight, 2.0f * 6.0f * 0.4142135f, 1e-5f);
    delete camera;
}

TEST(Camera, ScreenPointsAndWorldPointsOfTheScreenPlaneCorrespond)
{
    Camera* camera = makeScreenCamera();
    struct Case {
        float x, y;
    };
    for (Case c : {Case{240.0f, 160.0f}, Case{0.0f, 0.0f}, Case{100.0f, 50.0f}, Case{480.0f, 320.0f}}) {
        // The ray through the screen point reaches z = 0 at the same x and y.
        Vec3 d = camera->screenToWorldDirection(c.x, c.y);
        // Solves position.z + t * d.z = 0 for t, so the direction need not have unit length.
        const float t = -camera->position.z / d.z;
        EXPECT_NEAR(camera->position.x + t * d.x, c.x, 1e-2f);
        EXPECT_NEAR(camera->position.y + t * d.y, c.y, 1e-2f);
        // The way back, with the same x and y: screen and world coordinates agree on this plane,
        // without a flip in y.
        Vec2 s = camera->worldToScreen(c.x, c.y, 0.0f);
        EXPECT_NEAR(s.x, c.x, 1e-2f);
        EXPECT_NEAR(s.y, c.y, 1e-2f);
    }
    EXPECT_TRUE(camera->isInFront(240.0f, 160.0f, 0.0f));
    // The camera stands at a z of about 386 and looks along -z, so a point at 500 is behind it.
    EXPECT_FALSE(camera->isInFront(240.0f, 160.0f, 500.0f));
    EXPECT_TRUE(camera->isInFrustum(10.0f, 10.0f, 0.0f));
    // At z = 0 the left edge of the view is x = 0, so -10 falls just outside.
    EXPECT_FALSE(camera->isInFrustum(-10.0f, 10.0f, 0.0f));
    // The depth is about 4386, past the far distance of 3600. The XY variant below leaves depth
    // out and accepts the same point.
    EXPECT_FALSE(camera->isInFrustum(240.0f, 160.0f, -4000.0f));
    EXPECT_TRUE(camera->isInFrustumXY(240.0f, 160.0f, -4000.0f));
    delete camera;
}

TEST(Camera, ZoomIsHeldAtItsLeastWhenTheProjectionIsBuilt)
{
    Camera* camera = makeScreenCamera();
    // Writing the field checks nothing; the limit is applied by updateMatrices, which also writes
    // the corrected value back.
    camera->zoom = 0.5f;
    camera->updateMatrices();
    EXPECT_EQ(camera->zoom, 0.55f);
    // Zoom divides the field of 45 degrees: 45 / 0.55 is about 81.8 degrees, half of which goes
    // into the tangent.
    EXPECT_NEAR(camera->tanY, std::tan((45.0f / 0.55f) / 2.0f * kPi / 180.0f), 1e-6f);
    EXPECT_NEAR(camera->projection.m[5], 1.0f / camera->tanY, 1e-4f);
    delete camera;
}

TEST(Camera, InfiniteFarPlane)
{
    Camera* camera = makeScreenCamera();
    camera->infiniteFar = true;
    camera->updateMatrices();
    // These are the limits of the usual perspective terms as the far distance grows without end:
    // -(f + n) / (f - n) becomes -1, and -2fn / (f - n) becomes -2n, which is -12 for a near
    // distance of 6.
    const float* p = camera->projection.m;
    EXPECT_EQ(p[10], -1.0f);
    EXPECT_EQ(p[11], -1.0f);
    EXPECT_EQ(p[14], -12.0f);
    EXPECT_EQ(p[15], 0.0f);
    delete camera;
}

TEST(Camera, AnglesTurnTheAxes)
{
    // R = Ry * Rx * Rz by the negated angles: rotationY 90 looks along +x,
    // rotationX 90 looks down.
    struct Case {
        float rx, ry;
        Vec3 forward, up;
    };
    const Case cases[] = {
        {0.0f, 0.0f, {0, 0, -1}, {0, 1, 0}},
        {0.0f, 90.0f, {1, 0, 0}, {0, 1, 0}},
        {90.0f, 0.0f, {0, -1, 0}, {0, 0, -1}},
        {0.0f, 180.0f, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        Camera camera(nullptr);
        camera.rotationX = c.rx;
        camera.rotationY = c.ry;
        Vec3 forward, up, right;
        // The axes come straight from the angles; no updateMatrices is needed before this call.
        camera.getAxes(forward, up, right);
        // The comparison allows a small error, because the sine and cosine of 90 degrees in
        // radians are not exact in floating point.
        EXPECT_NEAR(forward.x, c.forward.x, 1e-6f) << c.rx << " " << c.ry;
        EXPECT_NEAR(forward.y, c.forward.y, 1e-6f) << c.rx << " " << c.ry;
        EXPECT_NEAR(forward.z, c.forward.z, 1e-6f) << c.rx << " " << c.ry;
        EXPECT_NEAR(up.x, c.up.x, 1e-6f);
        EXPECT_NEAR(up.y, c.up.y, 1e-6f);
        EXPECT_NEAR(up.z, c.up.z, 1e-6f);
    }
}

TEST(Camera, ViewMatrixFollowsMovesAndTurns)
{
    Camera camera(nullptr);
    camera.is3D = true;
    camera.setScreenSize(480.0f, 320.0f);
    camera.setPosition(10.0f, 0.0f, 0.0f);
    camera.rotationY = 90.0f;
    camera.updateMatrices();
    // A point 50 ahead (along +x) lies on the view axis at depth 50.
    Vec3 v;
    matrixTransformPoint(v, Vec3{60.0f, 0.0f, 0.0f}, camera.view);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f);
    EXPECT_NEAR(v.z, -50.0f, 1e-4f);
    // A point on the view axis lands in the middle of the screen.
    Vec2 s = camera.worldToScreen(60.0f, 0.0f, 0.0f);
    EXPECT_NEAR(s.x, 240.0f, 1e-3f);
    EXPECT_NEAR(s.y, 160.0f, 1e-3f);
    // The move is along the world's z, not the camera's own axes: the depth stays 50 and only the
    // sideways position changes.
    camera.moveBy(0.0f, 0.0f, 5.0f);
    matrixTransformPoint(v, Vec3{60.0f, 0.0f, 0.0f}, camera.view);
    EXPECT_NEAR(v.x, 0.0f, 1e-4f) << "a move is seen at the next update";
    camera.updateMatrices();
    // Right is +z now, so the point lies 5 to the left.
    matrixTransformPoint(v, Vec3{60.0f, 0.0f, 0.0f}, camera.view);
    EXPECT_NEAR(v.x, -5.0f, 1e-4f);
    EXPECT_NEAR(v.z, -50.0f, 1e-4f);
}

TEST(Camera, WorldFrustumCornersAreTheViewCornersPlaced)
{
    Camera camera(nullptr);
    camera.is3D = true;
    camera.setScreenSize(480.0f, 320.0f);
    camera.setPosition(0.0f, 0.0f, 100.0f);
    camera.updateMatrices();
    // Far rectangle (corners 0-3) at z = 100 - 3600, near (4-7) at 100 - 6.
    const Vec3* c = camera.worldFrustum.corners;
    // Far corners get a wider tolerance than near ones, since the float error grows with the size
    // of the values.
    EXPECT_NEAR(c[0].z, -3500.0f, 1e-2f);
    EXPECT_NEAR(c[7].z, 94.0f, 1e-4f);
    // Half the width at the near distance. Corners 0 and 7 lie on opposite sides in x, hence the
    // different signs.
    EXPECT_NEAR(c[7].x, 6.0f * camera.tanX, 1e-4f);
    EXPECT_NEAR(c[0].x, -3600.0f * camera.tanX, 1e-1f);
    // The outward normals separate a point behind the camera from the volume.
    Vec3 behind{0.0f, 0.0f, 200.0f};
    EXPECT_TRUE(volumeSeparatesPoints(camera.worldFrustum, &behind, 1));
    Vec3 ahead{0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(volumeSeparatesPoints(camera.worldFrustum, &ahead, 1));
}

TEST(Camera, SphereCulling)
{
    Camera camera(nullptr);
    camera.is3D = true;
    camera.setScreenSize(480.0f, 320.0f);
    camera.updateMatrices();
    // The camera stands unturned at the origin, so with an identity world matrix the depth of a
    // centre is simply -z.
    const Matrix4 world = identity();
    struct Case {
        Vec3 centre;
        float radius;
        float farLimit;
        bool outside;
    };
    // The side planes are slanted, so a centre 5 beyond this edge is only about 4.2 from the
    // plane: a radius of 1 stays outside, and 10 reaches in.
    const float edgeX = 100.0f * camera.tanX;  // the right plane at depth 100
    // The far limit is measured to the nearest point of the sphere: at depth 200 with radius 10
    // that is 190, beyond 150, while at depth 155 it is 145 and still counts as visible.
    const Case cases[] = {
        {{0, 0, -100}, 1, 3600, false},
        {{0, 0, 10}, 1, 3600, true},             // behind
        {{0, 0, -3, }, 1, 3600, true},           // in front of the near plane
        {{0, 0, -200}, 10, 150, true},           // beyond the node's draw distance
        {{0, 0, -155}, 10, 150, false},          // reaching into it
        {{edgeX + 5.0f, 0, -100}, 1, 3600, true},
        {{edgeX + 5.0f, 0, -100}, 10, 3600, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera.isSphereOutside(c.centre, world, c.radius, c.farLimit), c.outside)
            << c.centre.x << " " << c.centre.z << " r " << c.radius;
    // The same test through a world matrix: the local centre moves.
    Matrix4 moved = identity();
    // Element 14 is the z translation, as the matrix is stored by columns.
    moved.m[14] = -100.0f;
    EXPECT_FALSE(camera.isSphereOutside(Vec3{0, 0, 0}, moved, 1.0f, 3600.0f));
    // The whole sphere has to fit: 95 to 105 lies within 50 to 200, but a radius of 60 starts at
    // depth 40, before the range.
    EXPECT_TRUE(camera.isSphereWithinDepthRange(0, 0, -100, 5, 50, 200));
    EXPECT_FALSE(camera.isSphereWithinDepthRange(0, 0, -100, 60, 50, 200));
}

TEST(Camera, InterfaceRotationOfTheProjection)
{
    Camera camera(nullptr);
    camera.updateMatrices();
    // Copied now, since the next update overwrites the projection.
    const float before0 = camera.projection.m[0];
    const float before5 = camera.projection.m[5];
    interfaceRotation = 90.0f;
    camera.updateMatrices();
    // Rows 0 and 1 turned by 90 degrees: x' = y, y' = -x.
    EXPECT_NEAR(camera.projection.m[0], 0.0f, 1e-6f);
    EXPECT_NEAR(camera.projection.m[4], before5, 1e-5f);
    EXPECT_NEAR(camera.projection.m[1], -before0, 1e-5f);
    // The rotation is global and would turn the projections of later tests. The checks above do
    // not end the test on failure, so this reset is reached in any case.
    interfaceRotation = 0.0f;
    camera.updateMatrices();
    EXPECT_NEAR(camera.projection.m[0], before0, 1e-6f);
}

class FarDistanceProbe : public DisplayObject {
public:
    int32_t calls = 0;
    float lastFar = 0.0f;
    // Records the call and then passes it on, so the node still does its own handling of the new
    // distance.
    void onCameraFarDistanceChanged(float farDistance) override
    {
        ++calls;
        lastFar = farDistance;
        DisplayObject::onCameraFarDistanceChanged(farDistance);
    }
};

class CameraLayer : public TestLayer {
public:
    // The camera is given this layer, which is how it reaches the nodes that must hear of a new
    // far distance.
    CameraLayer()
    {
        camera = new Camera(this);
        camera->setScreenSize(480.0f, 320.0f);
    }
};

TEST(Camera, FarDistanceReachesTheLayersNodesOnlyOnAChange)
{
    auto* root = new CameraLayer();
    auto* inside = new FarDistanceProbe();
    auto* outside = new FarDistanceProbe();
    root->addChild(inside);
    Camera* camera = root->getCamera();
    // An unchanged distance must not walk the nodes at all, which the call count shows.
    camera->setFarDistance(3600.0f);  // the pair it starts with: nothing to tell
    EXPECT_EQ(inside->calls, 0);
    camera->setFarDistance(1200.0f);
    EXPECT_EQ(inside->calls, 1);
    EXPECT_EQ(inside->lastFar, 1200.0f);
    EXPECT_EQ(inside->getDrawDistance(), 1200.0f);
    EXPECT_EQ(outside->calls, 0) << "a node of no layer is not this camera's";
    camera->setFarDistance(1200.0f);
    EXPECT_EQ(inside->calls, 1);
    // From here on the node has a draw distance of its own, which the camera's next change must
    // leave alone.
    inside->setDrawDistance(50.0f);
    camera->setFarDistance(900.0f);
    EXPECT_EQ(inside->getDrawDistance(), 50.0f) << "an overridden draw distance stays";
    // After the reset the node takes the camera's present distance, 900, and not the 1200 it had
    // before the override.
    inside->resetDrawDistance();
    EXPECT_EQ(inside->getDrawDistance(), 900.0f);
    // The child is taken out first, so the layer holds no pointer to a node that is deleted before
    // it.
    root->removeAllChildren();
    delete inside;
    delete outside;
    delete root;
}

TEST(Camera, ShakeShortensNothingButTooShortSteps)
{
    // The rate sets the shortest step a shake may have, so it has to be set before shake is
    // called.
    setFrameRate(30);
    Camera camera(nullptr);
    camera.shake(10, 5.0f, 0.2f);
    ASSERT_TRUE(camera.isShaking());
    // 0.2 / 10 <= 1 / 30: the duration becomes 10 / 29.
    EXPECT_FLOAT_EQ(camera.getShakeDuration(), 10.0f / 29.0f);
    // Ten offsets make eleven legs, the last one leading back to rest. Each takes about 0.031 s,
    // less than a frame of 0.033 s, so the whole frames per step come out as 0.
    EXPECT_FLOAT_EQ(camera.getShakeStepTime(), (10.0f / 29.0f) / 11.0f);
    EXPECT_EQ(camera.getShakeFramesPerStep(), 0);
    // Only the bound on each axis is checked, not the exact offsets.
    for (int32_t i = 0; i < 10; ++i) {
        const Vec3& o = camera.getShakeOffset(i);
        EXPECT_LE(std::fabs(o.x), 5.0f);
        EXPECT_LE(std::fabs(o.y), 5.0f);
        EXPECT_LE(std::fabs(o.z), 5.0f);
    }
    // One entry past the last step is zero, so the final leg ends at rest.
    EXPECT_EQ(camera.getShakeOffset(10).x, 0.0f);
    // 3 / 10 is far longer than a frame, so this duration is kept as given.
    camera.shake(10, 5.0f, 3.0f);
    EXPECT_FLOAT_EQ(camera.getShakeDuration(), 3.0f);

    camera.stopShake();
    EXPECT_FALSE(camera.isShaking());
    // No steps, an amplitude of zero or less, and 255 steps are all refused, and no shake is
    // started. 254, tried below, is still accepted.
    for (auto [steps, amplitude] : {std::pair{0, 5.0f}, std::pair{3, 0.0f}, std::pair{3, -1.0f}, std::pair{255, 5.0f}}) {
        camera.shake(steps, amplitude, 1.0f);
        EXPECT_FALSE(camera.isShaking()) << steps << " " << amplitude;
    }
    camera.shake(254, 1.0f, 20.0f);
    EXPECT_TRUE(camera.isShaking());
    // The shake is stopped while the camera still exists, and the clean-up then clears the
    // animation list for the next test.
    camera.stopShake();
    cleanUpAnimations();
}

TEST(Camera, ShakeMovesTheEyeAndEndsAtRest)
{
    setFrameRate(30);
    Camera camera(nullptr);
    camera.is3D = true;
    camera.setPosition(0.0f, 0.0f, 0.0f);
    // Mode 2 pushes along (0, 0, 1) by the amplitude at every step.
    camera.startShake(2, 0, 3, 0.0f, 0.0f, 1.0f, 4.0f, 0.4f);
    // Three steps fill entries 0 to 2 with the full amplitude; entry 3 is the rest position.
    EXPECT_FLOAT_EQ(camera.getShakeOffset(0).z, 4.0f);
    EXPECT_FLOAT_EQ(camera.getShakeOffset(2).z, 4.0f);
    EXPECT_FLOAT_EQ(camera.getShakeOffset(3).z, 0.0f);
    float largest = 0.0f;
    int32_t frames = 0;
    // The limit of 100 frames keeps a shake that does not end from hanging the test.
    while (camera.isShaking() && frames < 100) {
        updateAnimations(0);
        cleanUpAnimations();
        // The update comes after the animation step, since it is what carries the new offset into
        // the eye.
        camera.updateMatrices();
        largest = std::max(largest, camera.shakeOffset.z);
        // The camera sits at the origin, so its eye is just the offset with the sign turned.
        EXPECT_NEAR(camera.eye.z, -camera.shakeOffset.z, 1e-6f);
        ++frames;
    }
    EXPECT_FALSE(camera.isShaking());
    // The peak must come close to the amplitude of 4, which shows that the legs really reach their
    // offsets.
    EXPECT_GT(largest, 3.9f);
    // Four legs of at most one step time (0.1 s, three frames) each.
    EXPECT_GE(frames, 4);
    EXPECT_LE(frames, 12);
    EXPECT_EQ(camera.shakeOffset.z, 0.0f);
}

}  // namespace
