/*
 * Checks a compass that shows from which sides an enemy attacks and turns with the local
 * character. A test gives an EnemyPlayer its attack directions, calls pulse() and runs frames,
 * since the markers fade in and out over time, and then reads each marker's alpha and colour.
 * Rotation is separate: update() takes it from the current local character. Both the enemy and the
 * character are found through state outside the compass, so the tests have to clear it again.
 */
#include <gtest/gtest.h>

#include "game/characters/EnemyPlayer.h"
#include "game/characters/TerrainCharacter.h"
#include "game/windows/MiniMapCompass.h"
#include "game/world/GameSession.h"
#include "tests/game/windows/HudWidgetFrames.h"
#include "tests/velmar/engine/ui/UITestSupport.h"

namespace {

class MiniMapCompassTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        registerHudWidgetFrames();
        compass = new MiniMapCompass();
        screen->addChild(compass);
    }
    void TearDown() override
    {
        delete opponent;
        opponent = nullptr;
        currentLocalCharacter = nullptr;
        UITest::TearDown();
    }
    // Valid only for the four side codes, because getMarker() gives null for others and the result
    // is dereferenced unchecked.
    float alphaOf(int32_t code) const { return compass->getMarker(code)->alpha; }
    int32_t colourOf(int32_t code) const { return compass->getMarker(code)->color; }
    // Sets the sides the enemy attacks from, creating it on first use and reusing it afterwards.
    // At most four codes count.
    void attackFrom(std::initializer_list<int32_t> codes, bool idle)
    {
        if (opponent == nullptr)
            opponent = new EnemyPlayer(1);
        std::vector<int32_t> d(codes);
        // Unused places become -1, so two codes such as south and west are passed on as south,
        // west, -1, -1.
        d.resize(4, -1);
        opponent->setDirections(d[0], d[1], d[2], d[3]);
        opponent->idle = idle;
    }

    MiniMapCompass* compass = nullptr;
};

TEST_F(MiniMapCompassTest, TheCompassTurnsAboutItsCentreAndPlacesAMarkerOnEachSide)
{
    EXPECT_EQ(compass->getClassName(), "MiniMapCompass");
    EXPECT_FLOAT_EQ(compass->width, 80.0f);
    EXPECT_FLOAT_EQ(compass->registrationX, 40.0f);
    EXPECT_FLOAT_EQ(compass->registrationY, 40.0f);
    // c = 80, a = (c - 40) / 2 = 20; markers m = 20 wide, h = 10 high.
    struct Case {
        int32_t code;
        float registrationX, degrees, x, y;
    };
    // North and south lie one marker height, 10, from the centre at 40. East and west are half a
    // unit off that, at 9.5 and 10.5, so the two sides are not mirror images.
    const Case cases[] = {
        {AttackNorth, 10.5f, 0.0f, 40.0f, 50.0f},
        {AttackSouth, 9.5f, 180.0f, 40.0f, 30.0f},
        {AttackEast, 10.0f, 90.0f, 49.5f, 40.0f},
        {AttackWest, 10.0f, -90.0f, 29.5f, 40.0f},
    };
    for (const Case& c : cases) {
        Sprite* marker = compass->getMarker(c.code);
        ASSERT_NE(marker, nullptr) << c.code;
        EXPECT_EQ(marker->getParent(), compass);
        EXPECT_FLOAT_EQ(marker->registrationX, c.registrationX) << c.code;
        EXPECT_FLOAT_EQ(marker->rotationZ, c.degrees) << c.code;
        EXPECT_FLOAT_EQ(marker->x, c.x) << c.code;
        EXPECT_FLOAT_EQ(marker->y, c.y) << c.code;
        EXPECT_FLOAT_EQ(marker->alpha, 0.0f) << c.code;
    }
    // Codes just outside the range of sides must give null instead of some neighbouring marker.
    EXPECT_EQ(compass->getMarker(4), nullptr);
    EXPECT_EQ(compass->getMarker(-1), nullptr);
}

TEST_F(MiniMapCompassTest, APulseLightsTheAttackSidesRedDuringAnAttackAndYellowBetween)
{
    attackFrom({AttackSouth, AttackWest}, false);
    compass->pulse();
    frames(12);  // 0.2 s
    EXPECT_FLOAT_EQ(alphaOf(AttackSouth), 1.0f);
    EXPECT_FLOAT_EQ(alphaOf(AttackWest), 1.0f);
    EXPECT_EQ(colourOf(AttackSouth), 0xFF0000);
    EXPECT_EQ(colourOf(AttackWest), 0xFF0000);
    EXPECT_FLOAT_EQ(alphaOf(AttackNorth), 0.0f);
    EXPECT_FLOAT_EQ(alphaOf(AttackEast), 0.0f);

    opponent->idle = true;
    compass->pulse();
    // Read without running a frame: the colour switches at the pulse itself, while alpha needs
    // time.
    EXPECT_EQ(colourOf(AttackSouth), 0xFFFF00);
    EXPECT_EQ(colourOf(AttackWest), 0xFFFF00);
}

TEST_F(MiniMapCompassTest, ASecondPulseFadesTheSidesNoLongerAttackedOverSixTenths)
{
    attackFrom({AttackSouth, AttackWest}, false);
    compass->pulse();
    frames(12);
    attackFrom({AttackNorth, 7}, false);  // 7 is no side
    compass->pulse();
    // The new side is already fully lit after 0.3 s, as fading in takes 0.2 s, while the old sides
    // need 36 frames, or 0.6 s.
    frames(18);  // 0.3 s: halfway through the fade-out
    // Only bounds are checked halfway, so the test does not depend on the curve of the fade.
    EXPECT_GT(alphaOf(AttackSouth), 0.0f);
    EXPECT_LT(alphaOf(AttackSouth), 1.0f);
    EXPECT_FLOAT_EQ(alphaOf(AttackNorth), 1.0f);
    frames(18);
    EXPECT_FLOAT_EQ(alphaOf(AttackSouth), 0.0f);
    EXPECT_FLOAT_EQ(alphaOf(AttackWest), 0.0f);
    EXPECT_FLOAT_EQ(alphaOf(AttackEast), 0.0f);
    EXPECT_FLOAT_EQ(alphaOf(AttackNorth), 1.0f);
}

TEST_F(MiniMapCompassTest, WithoutAnEnemyPlayerEveryMarkerFadesOut)
{
    attackFrom({AttackEast}, false);
    compass->pulse();
    frames(12);
    ASSERT_FLOAT_EQ(alphaOf(AttackEast), 1.0f);
    // With the opponent gone there are no directions to read, and a pulse must then fade the
    // marker that was lit instead of keeping it.
    delete opponent;
    opponent = nullptr;
    compass->pulse();
    frames(36);
    EXPECT_FLOAT_EQ(alphaOf(AttackEast), 0.0f);
}

TEST_F(MiniMapCompassTest, TheCompassTurnsAgainstTheLocalCharactersHeading)
{
    compass->update();
    EXPECT_FLOAT_EQ(compass->rotationZ, 0.0f) << "no local character: unchanged";
    auto* character = new TerrainCharacter(nullptr);
    character->rotationY = 90.0f;
    currentLocalCharacter = character;
    compass->update();
    // The angle is negated, so a heading of 90 gives -90 and one of -30 gives 30.
    EXPECT_FLOAT_EQ(compass->rotationZ, -90.0f);
    character->rotationY = -30.0f;
    compass->update();
    EXPECT_FLOAT_EQ(compass->rotationZ, 30.0f);
    // The global is cleared before the release, so it does not point at a freed character.
    currentLocalCharacter = nullptr;
    character->release(1);
    flushReleasedObjects();
}

}  // namespace
