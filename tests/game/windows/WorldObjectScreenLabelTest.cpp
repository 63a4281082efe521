/*
 * Checks how a label on the 2D screen follows a point or an object in the 3D world: a test sets
 * the label's fields, runs some frames and reads back position, scale and alpha. The fixture swaps
 * the two global layers for its own screen and world and puts the old ones back afterwards. Time
 * passes through frames(), sixty to the second by the counts used here. Tests about an object's
 * lifetime run frames, then flush the released objects, then look whether the object is still
 * there. The test of name cutting needs none of this.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/windows/WorldObjectScreenLabel.h"
#include "game/windows/WorldObjectScreenLabelKinds.h"
#include "velmar/engine/ui/TextField.h"
#include "tests/velmar/engine/ui/UITestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer3D.h"
#include "velmar/engine/scene/Sprite.h"

namespace {

// Remembers an object until it is deleted.
class Watch : public Object {
public:
    // Set through setObjectReference, so that watched turns null when the object is deleted. A
    // plain pointer copy would dangle and could not show the deletion.
    void watch(Object* object) { setObjectReference(&watched, object); }
    Object* watched = nullptr;
};

// A 480 x 320 screen over a 3D layer whose camera stands at the origin
// looking down -z; labels 40 x 20, so a label centred on the screen's
// middle sits at (220, 150).
class WorldObjectScreenLabelTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        savedLayer2D = layer2D;
        savedLayer3D = layer3D;
        world = new Layer3D();
        camera()->setScreenSize(480.0f, 320.0f);
        camera()->setPosition(0.0f, 0.0f, 0.0f);
        // Comes after the size and position, so that the projections in the tests are made with
        // both.
        camera()->updateMatrices();
        layer2D = screen;
        layer3D = world;
    }
    void TearDown() override
    {
        // isReleased() is called on the label itself, so a test whose label has already been
        // deleted must set label to null before it ends.
        if (label != nullptr && !label->isReleased())
            label->release(1);
        // Flushed while both globals still point at this test's layers. The world is deleted only
        // after layer3D has its old value back, so the global is not left pointing at a deleted
        // layer.
        flushReleasedObjects();
        layer2D = savedLayer2D;
        layer3D = savedLayer3D;
        delete world;
        UITest::TearDown();
    }
    Camera* camera() const { return world->getCamera(); }
    WorldObjectScreenLabel* makeLabel(DisplayObject* target = nullptr)
    {
        label = new WorldObjectScreenLabel(target);
        // With automatic sizing off the label keeps the 40 x 20 set here, which the expected
        // positions rest on: 240 - 20 = 220 and 160 - 10 = 150.
        label->autoSize = false;
        label->width = 40.0f;
        label->height = 20.0f;
        screen->addChild(label);
        return label;
    }
    // Needs a label from makeLabel() first. The label moves at the next frame, not at once.
    void at(float x, float y, float z) { label->fixedPosition = Vec3{x, y, z}; }

    Layer2D* savedLayer2D = nullptr;
    Layer3D* savedLayer3D = nullptr;
    Layer3D* world = nullptr;
    WorldObjectScreenLabel* label = nullptr;
};

TEST_F(WorldObjectScreenLabelTest, ALabelIsCentredOverItsProjectedPointWithItsOffsets)
{
    makeLabel();
    at(0.0f, 0.0f, -100.0f);
    frames(1);
    EXPECT_NEAR(label->x, 220.0f, 1e-3f);
    EXPECT_NEAR(label->y, 150.0f, 1e-3f);

    // Off the axis: it follows the camera's projection of the point plus
    // the projection offset, then the screen offset.
    at(30.0f, -10.0f, -200.0f);
    label->projectionOffset = Vec3{0.0f, 20.0f, 0.0f};
    label->screenOffset = Vec2{5.0f, 10.0f};
    frames(1);
    // The projection offset is already added in this point: y is -10 + 20 = 10. The 20 and 10
    // subtracted below are half the label's width and height.
    const Vec2 s = camera()->worldToScreen(30.0f, 10.0f, -200.0f);
    // Guards the test itself: the point must really lie right of the middle, or a label left on
    // the axis could go unnoticed.
    EXPECT_GT(s.x, 240.0f);
    EXPECT_NEAR(label->x, s.x + 5.0f - 20.0f, 1e-3f);
    EXPECT_NEAR(label->y, s.y + 10.0f - 10.0f, 1e-3f);
}

TEST_F(WorldObjectScreenLabelTest, APointBehindTheCameraOrWithoutA3DLayerParksTheLabelOffScreen)
{
    makeLabel();
    at(0.0f, 0.0f, 100.0f);
    frames(1);
    EXPECT_FLOAT_EQ(label->x, -10000.0f);
    EXPECT_FLOAT_EQ(label->y, -10000.0f);

    // The label is brought back on screen first, so that the parked position checked next comes
    // from the missing layer and not from the step before.
    at(0.0f, 0.0f, -100.0f);
    frames(1);
    EXPECT_NEAR(label->x, 220.0f, 1e-3f);
    layer3D = nullptr;
    frames(1);
    EXPECT_FLOAT_EQ(label->x, -10000.0f);
}

TEST_F(WorldObjectScreenLabelTest, TheDistanceFadeScalesAndDimsBetweenStartAndEnd)
{
    struct Case {
        float start, end, distance;
        float alpha, scale;
    };
    const Case cases[] = {
        {400.0f, 1000.0f, 100.0f, 1.0f, 1.0f},    // nearer than the start
        {400.0f, 1000.0f, 400.0f, 1.0f, 1.0f},    // at the start: M = 1
        {400.0f, 1000.0f, 500.0f, 1.0f, 5.0f / 6.0f},  // 1.5 M above 1 keeps full alpha
        {400.0f, 1000.0f, 700.0f, 0.75f, 0.5f},
        {400.0f, 1000.0f, 1000.0f, 0.0f, 0.0f},
        {400.0f, 1000.0f, 1300.0f, -0.75f, -0.5f},  // beyond the end: gone
        {600.0f, 600.0f, 600.0f, 0.0f, 1.0f},       // start equal to end
        {600.0f, 600.0f, 900.0f, 0.0f, 1.0f},
        {-1.0f, 1000.0f, 2000.0f, 1.0f, 1.0f},      // fade off
    };
    makeLabel();
    for (const Case& c : cases) {
        label->fadeStartDistance = c.start;
        label->fadeEndDistance = c.end;
        // Cases share one label. Without the reset, a case that leaves the scale alone would still
        // show the -0.5 of the row beyond the end.
        label->setScale(1.0f, 1.0f, 1.0f);
        at(0.0f, 0.0f, -c.distance);
        frames(1);
        EXPECT_NEAR(label->alpha, c.alpha, 1e-4f) << c.start << " " << c.end << " " << c.distance;
        EXPECT_NEAR(label->scaleX, c.scale, 1e-4f) << c.start << " " << c.end << " " << c.distance;
    }
}

TEST_F(WorldObjectScreenLabelTest, TheScreenOffsetShrinksWithTheDistanceFactor)
{
    makeLabel();
    label->baseScale = -1.0f;  // the scale is left alone
    label->screenOffset = Vec2{0.0f, 10.0f};
    // The fade distances are not set here, so M = 0.5 at 700 rests on the label's own defaults.
    at(0.0f, 0.0f, -700.0f);  // M = 0.5
    frames(1);
    EXPECT_FLOAT_EQ(label->scaleX, 1.0f);
    // The offset of 10 is multiplied by M to 5, and half the label's height of 20 comes off: 160 +
    // 5 - 10 = 155.
    EXPECT_NEAR(label->y, 160.0f + 5.0f - 10.0f, 1e-3f);
}

TEST_F(WorldObjectScreenLabelTest, ALabelFollowsItsTargetAndLeavesWhenItIsDeleted)
{
    auto* target = new DisplayObject();
    world->addChild(target);
    target->setPosition(0.0f, 0.0f, -100.0f);
    makeLabel(target);
    // A label at a fixed point has a null target too, yet it stays. Having lost a target must
    // therefore be told apart from never having had one.
    EXPECT_TRUE(label->hadTarget);
    EXPECT_EQ(label->getTarget(), target);
    frames(1);
    EXPECT_NEAR(label->x, 220.0f, 1e-3f);

    target->alpha = 0.0f;
    frames(1);
    EXPECT_FLOAT_EQ(label->x, -10000.0f) << "a transparent target parks it";
    target->alpha = 1.0f;
    frames(1);
    EXPECT_NEAR(label->x, 220.0f, 1e-3f);

    Watch watch;
    watch.watch(label);
    target->release(1);
    flushReleasedObjects();
    EXPECT_EQ(label->getTarget(), nullptr);
    // Three frames are 0.05 s, half of the fade. The six below bring it to 0.15 s, past its end.
    frames(3);
    flushReleasedObjects();
    ASSERT_NE(watch.watched, nullptr) << "it fades out over a tenth of a second first";
    EXPECT_LT(label->alpha, 1.0f);
    frames(6);
    flushReleasedObjects();
    EXPECT_EQ(watch.watched, nullptr);
    // The label is deleted by now, and TearDown would otherwise call isReleased() on it.
    label = nullptr;
}

TEST_F(WorldObjectScreenLabelTest, InFadeModeLeavingTheViewFadesTheLabelOutAndTheMarkerIn)
{
    makeLabel();
    label->fadeMode = true;
    Sprite* marker = label->getEdgeMarker();
    ASSERT_NE(marker, nullptr);
    marker->width = 10.0f;
    marker->height = 10.0f;
    at(300.0f, 0.0f, -100.0f);  // right of the view, nearer than the fade start
    frames(6);                   // 0.1 s at 5 a second
    EXPECT_NEAR(label->visibilityFactor, 0.5f, 1e-4f);
    EXPECT_NEAR(label->markerFactor, 0.5f, 1e-4f);
    EXPECT_NEAR(label->alpha, 0.5f, 1e-4f);
    frames(6);
    EXPECT_FLOAT_EQ(label->visibilityFactor, 0.0f);
    EXPECT_FLOAT_EQ(marker->alpha, 1.0f);
    // At the right border, less the margin, pointing right.
    EXPECT_EQ(marker->getParent(), screen);
    // The margin is 20, so 480 - 20 = 460. The point is level with the camera, which keeps the
    // marker at half the screen's height.
    EXPECT_NEAR(marker->x, 460.0f, 1e-3f);
    EXPECT_NEAR(marker->y, 160.0f, 1e-3f);
    EXPECT_NEAR(marker->rotationZ, 90.0f, 1e-3f);
    EXPECT_FLOAT_EQ(marker->registrationX, 5.0f);

    at(0.0f, 0.0f, -100.0f);  // back in view
    // Twelve frames are 0.2 s, and 0.2 * 5 = 1 is the whole way back for both factors.
    frames(12);
    EXPECT_FLOAT_EQ(label->visibilityFactor, 1.0f);
    EXPECT_FLOAT_EQ(label->markerFactor, 0.0f);
    EXPECT_FLOAT_EQ(label->alpha, 1.0f);
}

// A point behind the camera projects mirrored, so using the projection as it is would put the
// marker on the wrong side. The expected places are the borders less a margin of 20. Screen y
// grows upwards, so a point above the view gives 320 - 20 = 300.
TEST_F(WorldObjectScreenLabelTest, TheEdgeMarkerStaysOnTheSideOfAPointBehindTheCamera)
{
    makeLabel();
    Sprite* marker = label->getEdgeMarker();
    marker->width = 10.0f;
    marker->height = 10.0f;
    struct Case {
        float x, y, z;
        float markerX, markerY;
    };
    const Case cases[] = {
        {100.0f, 0.0f, 100.0f, 460.0f, 160.0f},   // behind, to the right
        {-100.0f, 0.0f, 100.0f, 20.0f, 160.0f},   // behind, to the left
        {0.0f, 1000.0f, -100.0f, 240.0f, 300.0f},  // above the view
        {0.0f, -1000.0f, -100.0f, 240.0f, 20.0f},  // below it
    };
    for (const Case& c : cases) {
        at(c.x, c.y, c.z);
        frames(1);
        EXPECT_FLOAT_EQ(label->x, -10000.0f) << "without fade mode the label is parked";
        EXPECT_NEAR(marker->x, c.markerX, 1e-2f) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(marker->y, c.markerY, 1e-2f) << c.x << "," << c.y << "," << c.z;
    }
}

// The count is in UTF-8 characters, not bytes, and a cut must not split a character. Twenty
// three-byte characters cut to 15 leave 45 bytes; a one-byte, a two-byte and a four-byte character
// cut to 3 leave 7.
TEST(ScreenLabelNames, NamesAreCutToWholeCharacters)
{
    struct Case {
        std::string text;
        size_t count;
        std::string expected;
    };
    const std::string euro = "\xE2\x82\xAC";      // 3 bytes
    const std::string face = "\xF0\x9F\x98\x80";  // 4 bytes
    const std::string ka = "\xE3\x81\x8B";
    std::string twentyKa;
    for (int i = 0; i < 20; ++i)
        twentyKa += ka;
    const Case cases[] = {
        {"Commander Alexandra", 15, "Commander Alexa"},
        {"Short", 15, "Short"},
        {"", 15, ""},
        {"abcdefghijklmn" + euro + "z", 15, "abcdefghijklmn" + euro},
        {"abcdefghijklmno" + euro, 15, "abcdefghijklmno"},
        {twentyKa, 15, twentyKa.substr(0, 45)},
        {"Z\xC3\xAB" + face + face, 3, "Z\xC3\xAB" + face},
        // A lead byte cut short by the end counts as one character.
        {"ab\xE2\x82", 3, "ab\xE2"},
        {"ab\xE2\x82", 15, "ab\xE2\x82"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutToCharacters(c.text, c.count), c.expected) << c.text;
}

TEST_F(WorldObjectScreenLabelTest, ANameTagHangsAboveTheCharacterInTheHud)
{
    auto* character = new DisplayObject();
    world->addChild(character);
    character->setPosition(0.0f, 0.0f, -200.0f);
    WorldObjectScreenLabel* tag = createNameTag(character, "Commander Alexandra");
    // Kept in label so that TearDown releases the tag.
    label = tag;
    EXPECT_EQ(tag->getParent(), screen);
    EXPECT_EQ(tag->getTarget(), character);
    EXPECT_EQ(tag->getTextField()->getText(), "Commander Alexa");
    EXPECT_FLOAT_EQ(tag->width, 100.0f);
    EXPECT_FLOAT_EQ(tag->height, 20.0f);
    EXPECT_FLOAT_EQ(tag->getBackground()->alpha, 0.0f);
    EXPECT_FLOAT_EQ(tag->worldOffset.y, 50.0f);
    EXPECT_FLOAT_EQ(tag->projectionOffset.y, 30.0f);
    frames(1);
    EXPECT_FLOAT_EQ(tag->scaleX, 0.75f);
    // Projected 80 above the character (offsets 50 + 30), raised 10 more.
    const Vec2 s = camera()->worldToScreen(0.0f, 80.0f, -200.0f);
    // Centring uses the scaled size: 100 * 0.75 / 2 = 37.5 across and 20 * 0.75 / 2 = 7.5 down.
    EXPECT_NEAR(tag->x, s.x - 100.0f * 0.75f * 0.5f, 1e-3f);
    EXPECT_NEAR(tag->y, s.y + 10.0f - 20.0f * 0.75f * 0.5f, 1e-3f);
    character->release(1);
}

TEST_F(WorldObjectScreenLabelTest, AReticlePopsInAndIsGoneAfterEightTenths)
{
    auto* enemy = new DisplayObject();
    world->addChild(enemy);
    enemy->setPosition(0.0f, 0.0f, -2000.0f);  // far: no distance fade
    // Not kept in label, because the reticle is deleted before the test ends and TearDown would
    // then touch a deleted object.
    WorldObjectScreenLabel* reticle = createTargetReticle(enemy);
    Watch watch;
    watch.watch(reticle);
    EXPECT_LE(std::fabs(reticle->screenOffset.x), 2.0f);
    EXPECT_LE(std::fabs(reticle->screenOffset.y), 2.0f);
    frames(1);
    EXPECT_LT(reticle->alpha, 1.0f);
    EXPECT_LT(reticle->scaleX, 1.0f);
    // Thirteen frames in all, about 0.22 s, by which time the pop-in is complete.
    frames(12);
    EXPECT_FLOAT_EQ(reticle->alpha, 1.0f);
    EXPECT_FLOAT_EQ(reticle->scaleX, 1.0f);
    frames(30);  // 0.72 s in all
    flushReleasedObjects();
    ASSERT_NE(watch.watched, nullptr);
    // Frame 49, about 0.82 s, just past the reticle's life of 0.8 s.
    frames(6);
    flushReleasedObjects();
    EXPECT_EQ(watch.watched, nullptr);
    enemy->release(1);
}

}  // namespace
