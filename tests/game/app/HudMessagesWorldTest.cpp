// The HUD's markers of characters and its ownership scan, over a small world
// seen from straight above.

#include "WorldLayerTestWorld.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "game/blocks/Block.h"
#include "game/effects/ControlsEffects.h"
#include "game/items/GameWeapon.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/ui/TextField.h"

namespace {

// Checks two HUD jobs against a small world seen by a camera looking straight down: placing
// markers over characters, and naming the owner of the block under the crosshair. The fixture
// attaches an effects layer to the HUD controls and puts characters straight into the terrain's
// list, from which the marker pass takes them. The marker tests compare the number, frames and
// colours of the resulting particles. The scan test alternates scans with timer steps, since the
// owner's name appears only once the countdown has run out.
class MarkedCharacter : public TerrainCharacter {
public:
    MarkedCharacter(Terrain& world, int32_t id, int32_t type, int32_t teamNumber, float px, float py, float pz)
    {
        terrain = &world;
        objectId = id;
        objectType = type;
        team = teamNumber;
        setPosition(px, py, pz);
    }
};

class HudMessagesWorldTest : public WorldLayerTest {
protected:
    // The base set-up has to come first, because the lines after it use its controls and camera.
    void SetUp() override
    {
        WorldLayerTest::SetUp();
        effects = new ControlsEffects();
        controls->addChild(effects);
        controls->screenEffects = effects;
        lookDownFrom(300.0f, 1000.0f, 300.0f);
    }
    // The player list outlives the fixture, so records pushed by the scan test are dropped here
    // before the next test can see them.
    void TearDown() override
    {
        playersList.clear();
        WorldLayerTest::TearDown();
    }
    // Insertion order matters: the marker checks index the particles in the order in which
    // characters were added.
    MarkedCharacter* add(int32_t type, int32_t teamNumber, float px, float py, float pz)
    {
        auto* c = new MarkedCharacter(*terrain, nextId++, type, teamNumber, px, py, pz);
        terrain->characters.push_back(c);
        return c;
    }
    // Packs the channels as 0xRRGGBB, so red 0xFF, green 0xCC and blue 0x33 give 0xFFCC33.
    static int32_t colourOf(const Particle* p) { return p->red << 16 | p->green << 8 | p->blue; }

    ControlsEffects* effects = nullptr;
    int32_t nextId = 500;
};

TEST_F(HudMessagesWorldTest, MarkersFollowTheTeamDistanceFacingTypeAndBossState)
{
    add(5614, 2, 300.0f, 100.0f, 300.0f);         // gold 6
    add(5623, 2, 320.0f, 100.0f, 300.0f);         // gold 13
    add(5626, 2, 340.0f, 100.0f, 300.0f);         // white 9
    add(5699, 2, 360.0f, 100.0f, 300.0f);         // not in the table, no weapon: 6
    MarkedCharacter* shooter = add(5698, 2, 380.0f, 100.0f, 300.0f);
    shooter->weapon = new GameWeapon();           // not melee: 7
    MarkedCharacter* boss = add(5610, 2, 400.0f, 100.0f, 300.0f);
    boss->setState(323);
    add(5610, 1, 300.0f, 100.0f, 320.0f);         // another team
    // Only 500 units from the camera at height 1000, well within the range of 2000, so facing
    // alone must reject it.
    add(5610, 2, 300.0f, 1500.0f, 300.0f);        // behind the camera
    // 4000 units below the camera, twice the range passed to the marker pass.
    add(5610, 2, 300.0f, -3000.0f, 300.0f);       // too far

    Particle* last =
        controls->updateScreenMarkers(2, 0, false, true, true, 0.5f, 2000.0f);
    // Nine characters were added and three are rejected, leaving six. The assertion stops the test
    // here on a mismatch, before the loop indexes the particles.
    ASSERT_EQ(controls->screenMarkers.size(), 6u);
    EXPECT_EQ(last, controls->screenMarkers.back());
    struct Look {
        int32_t frame;
        int32_t colour;
    };
    const Look expected[] = {{6, 0xFFCC33}, {13, 0xFFCC33}, {9, 0xFFFFFF},
                             {6, 0xFFFFFF}, {7, 0xFFFFFF}, {6, 0xFF0000}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(controls->screenMarkers[i]->frame, expected[i].frame) << "marker " << i;
        EXPECT_EQ(colourOf(controls->screenMarkers[i]), expected[i].colour) << "marker " << i;
    }
    // 900 units of 2000 away: scaled and faded by distance.
    EXPECT_NEAR(controls->screenMarkers[0]->scaleX, 1.0f - 900.0f / 2000.0f, 1e-3f);

    // Every team, without the type look: white frame-5 markers, the other
    // team's character and the local player's too.
    const bool playerListed =
        std::find(terrain->characters.begin(), terrain->characters.end(), player) != terrain->characters.end();
    // Ends the first pass so that its six markers do not count towards the next one.
    controls->endScreenMarkerFrame();
    controls->updateScreenMarkers(-1, 0, false, false, false, 0.5f, 2000.0f);
    // The six from before plus the other team's character make seven, and the local player makes
    // eight if the terrain lists it. The characters behind the camera and out of range stay
    // unmarked even with every team chosen.
    ASSERT_EQ(controls->screenMarkers.size(), playerListed ? 8u : 7u);
    EXPECT_EQ(controls->screenMarkers[0]->frame, 5);
    EXPECT_EQ(colourOf(controls->screenMarkers[5]), 0xFFFFFF) << "no boss colour without the flag";
}

TEST_F(HudMessagesWorldTest, WithTheLineOfSightFlagACharacterBehindABlockIsNotMarked)
{
    add(5610, 2, 275.0f, 0.0f, 275.0f);  // inside the ground, below the top blocks
    add(5610, 2, 275.0f, 300.0f, 275.0f);
    // Both characters are within 3000 units and on the chosen team, so the sight flag alone
    // explains one marker here and two below.
    controls->updateScreenMarkers(2, 0, true, false, false, 0.5f, 3000.0f);
    EXPECT_EQ(controls->screenMarkers.size(), 1u);
    controls->endScreenMarkerFrame();
    controls->updateScreenMarkers(2, 0, false, false, false, 0.5f, 3000.0f);
    EXPECT_EQ(controls->screenMarkers.size(), 2u);
}

TEST_F(HudMessagesWorldTest, TheArenaScanNamesTheOwnerOfTheBlockTheCrosshairRestsOn)
{
    auto* crosshair = new Sprite();
    controls->addChild(crosshair);
    controls->crosshair = crosshair;
    auto* scanner = new TextField();
    controls->addChild(scanner);
    controls->scannerText = scanner;
    PlayerRecord a{};
    PlayerRecord b{};
    b.playerNumber = 1;
    playersList.push_back(a);
    playersList.push_back(b);
    gameState.gameMode = GameModeArena;
    gameState.localTeam = kTeam;

    Block* wall = terrain->createBlockAt(kWood, 6, 2, 6, 3, 1);
    ASSERT_NE(wall, nullptr);
    wall->active = true;
    lookDownFrom(325.0f, 1000.0f, 325.0f);

    // The qualified name calls the Controls version directly, bypassing any virtual override.
    controls->Controls::scanTarget();
    EXPECT_EQ(controls->scanCell, (std::array<int32_t, 3>{6, 2, 6}));
    EXPECT_FLOAT_EQ(controls->scanTimer, 0.6f);
    EXPECT_EQ(crosshair->getColor(), 0xFFFFFF);

    controls->updateTargetScan(0.3f);
    // The timer started at 0.6 and one step of 0.3 has left 0.3. A restart for the same cell would
    // put it back to 0.6, and the name would not appear after the second step.
    controls->Controls::scanTarget();  // the same block keeps the timer
    EXPECT_FLOAT_EQ(controls->scanTimer, 0.3f);
    EXPECT_EQ(scanner->getText(), "");
    controls->updateTargetScan(0.3f);
    EXPECT_EQ(scanner->getText(), "HOSTILE");

    // Looking at natural ground forgets the cell.
    lookDownFrom(75.0f, 1000.0f, 75.0f);
    controls->Controls::scanTarget();
    EXPECT_EQ(controls->scanCell, (std::array<int32_t, 3>{-1, -1, -1}));

    // Outside the arena nothing is scanned.
    gameState.gameMode = GameModeSurvival;
    // Back over the wall, so a cell that stays at -1 is due to the game mode and not to a lack of
    // anything to scan.
    lookDownFrom(325.0f, 1000.0f, 325.0f);
    controls->Controls::scanTarget();
    EXPECT_EQ(controls->scanCell, (std::array<int32_t, 3>{-1, -1, -1}));
}

} // namespace
