#include <ostream>
#include <string>
#include <vector>

#include "WorldTestSupport.h"
#include "game/app/Environment.h"
#include "game/blocks/Barracks.h"
#include "game/blocks/Block.h"
#include "game/blocks/BlockFace.h"
#include "game/blocks/FaceDirection.h"
#include "velmar/profile/Currencies.h"
#include "velmar/profile/GameCurrencyAmount.h"
#include "game/world/GameSession.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/io/Files.h"

// Cells and positions compare exactly: they are whole numbers or exact sums.
static bool operator==(const Vec3& a, const Vec3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

static std::ostream& operator<<(std::ostream& out, const Vec3& v)
{
    return out << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}

namespace {

constexpr int32_t kGround = 9;

// A barracks whose warning clock the test sets and whose warnings it reads.
class WatchedBarracks : public Barracks {
public:
    explicit WatchedBarracks(Terrain* terrain) : Barracks(terrain) {}

    int32_t clock = 1000000;
    std::vector<std::string> warnings;

protected:
    int32_t wallClockSeconds() const override { return clock; }
    void showWarning(const std::string& text) override { warnings.push_back(text); }
};

class KillCounter : public Object {
public:
    void onKilled(Event*) { ++kills; }
    int32_t kills = 0;
};

Vec3 cell(int32_t x, int32_t y, int32_t z)
{
    return Vec3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// A 16 x 8 x 16 world with a ground layer at y 0; the barracks stands on it
// with its corner at (4, 1, 4), so its anchor is (5, 1, 5).
class BarracksTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        terrain = new Terrain(16, 8, 16);
        for (int32_t x = 0; x < 16; ++x)
            for (int32_t z = 0; z < 16; ++z)
                terrain->createBlockAt(kGround, x, 0, z, 0, -1);
        terrain->notBuilt = 0;
    }

    void TearDown() override
    {
        delete terrain;
        christmasTheme = false;
        currentBarracks = nullptr;
        clearCurrencies();
        WorldTest::TearDown();
        setResourceRoot("/");
    }

    WatchedBarracks* placed()
    {
        auto* barracks = new WatchedBarracks(terrain);
        EXPECT_EQ(terrain->placeStructureAt(barracks, 4, 1, 4, false), barracks);
        return barracks;
    }

    static TurnActionRecord upgradeAction(int32_t player)
    {
        TurnActionRecord r;
        r.actionType = static_cast<uint8_t>(ActionUpgrade);
        r.playerNumber = static_cast<uint8_t>(player);
        return r;
    }

    static TerrainModel* door(Barracks* barracks, const std::string& name)
    {
        return dynamic_cast<TerrainModel*>(barracks->getBarracksModel()->getChildByName(name));
    }

    Terrain* terrain = nullptr;
};

TEST_F(BarracksTest, BuildsEighteenBlocksAroundItsAnchorAndPlacesThemFromTheCorner)
{
    gameState.localTeam = 3;
    gameState.objectIdCounter = 100;
    auto* barracks = new WatchedBarracks(terrain);
    // The structure takes its id before its blocks.
    EXPECT_EQ(barracks->objectId, 100);
    EXPECT_EQ(barracks->getClassName(), "Barracks");
    EXPECT_EQ(barracks->kind, kStructureBarracks);
    EXPECT_TRUE(barracks->rigid);
    EXPECT_TRUE(barracks->sharesHitPoints);
    EXPECT_EQ(barracks->getCell().x, 0.0f);
    EXPECT_FLOAT_EQ(barracks->sizeX, 3.0f);
    EXPECT_FLOAT_EQ(barracks->sizeY, 2.0f);
    EXPECT_FLOAT_EQ(barracks->sizeZ, 3.0f);
    ASSERT_EQ(barracks->blocks.size(), 18u);

    // i outermost, then j, then k; the corners are the guns below and the
    // lights above, or the plain barracks block where the game has no class
    // for them yet.
    auto madeAs = [](int32_t type) { return hasBlockClass(type) ? type : 1; };
    size_t n = 0;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t k = 0; k < 3; ++k, ++n) {
                SCOPED_TRACE(testing::Message() << i << "," << j << "," << k);
                Block* block = barracks->blocks[n];
                const bool corner = (i != 1) && (k != 1);
                EXPECT_EQ(block->getTypeId(), corner ? madeAs(j == 0 ? 3 : 4) : 1);
                EXPECT_EQ(block->getKind(), BlockKindBarracks);
                EXPECT_EQ(block->getTeam(), 3);
                EXPECT_EQ(block->getOwner(), 255);
                EXPECT_EQ(block->objectId, static_cast<int32_t>(101 + n));
                EXPECT_EQ(block->structure, barracks);
                EXPECT_EQ(block->getCell().x, static_cast<float>(i));
                EXPECT_EQ(block->getCell().y, static_cast<float>(j));
                EXPECT_EQ(block->getCell().z, static_cast<float>(k));
                EXPECT_EQ(block->model != nullptr, i == 1 && j == 0 && k == 1);
            }

    ASSERT_EQ(terrain->placeStructureAt(barracks, 4, 1, 4, false), barracks);
    n = 0;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 2; ++j)
            for (int32_t k = 0; k < 3; ++k, ++n)
                EXPECT_EQ(terrain->getBlockAt(4 + i, 1 + j, 4 + k), barracks->blocks[n]);
    EXPECT_EQ(barracks->anchorBlock, terrain->getBlockAt(5, 1, 5));
    EXPECT_EQ(barracks->getAnchorCell(), cell(5, 1, 5));
    const Vec3 centre = barracks->getAnchorPosition();
    EXPECT_FLOAT_EQ(centre.x, 275.0f);
    EXPECT_FLOAT_EQ(centre.y, 75.0f);
    EXPECT_FLOAT_EQ(centre.z, 275.0f);

    // The model stands on the anchor's floor, hidden until stopPulse, its
    // doors drawn by four still child models.
    TerrainModel* model = barracks->getBarracksModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->getModelName(), "barracks.vqb2");
    EXPECT_EQ(model->getParent(), terrain);
    EXPECT_FLOAT_EQ(model->getPosition().x, 275.0f);
    EXPECT_FLOAT_EQ(model->getPosition().y, 50.0f);
    EXPECT_EQ(model->getCurrentAnimationName(), "idle");
    EXPECT_TRUE(model->isUnlit());
    EXPECT_EQ(model->alpha, 0.0f);
    for (const char* name : {"door1", "door2", "door3", "door4"}) {
        SCOPED_TRACE(name);
        TerrainModel* part = door(barracks, name);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->getModelName(), "barracks.vqb2");
        EXPECT_EQ(part->playSpeed, 0.0f);
        EXPECT_EQ(part->getCurrentAnimationName(), "open");
        EXPECT_EQ(model->getPartState(name)->bytes[Model::PartState::kDrawn], 0);
        EXPECT_NE(part->getPartState(name)->bytes[Model::PartState::kDrawn], 0);
    }
    barracks->stopPulse();
    EXPECT_EQ(model->alpha, 1.0f);
}

TEST_F(BarracksTest, LevelsRaiseThePoolAndTheBaseLevelUpToThree)
{
    gameState.baseLevel = 1;
    WatchedBarracks* barracks = placed();
    EXPECT_EQ(barracks->level, 1);
    EXPECT_EQ(barracks->maxLevel, 3);
    EXPECT_FLOAT_EQ(barracks->hp, 1500.0f);
    EXPECT_FLOAT_EQ(barracks->maxHp, 1500.0f);
    EXPECT_EQ(barracks->upgradeCost->get("gold"), 100);
    EXPECT_EQ(barracks->upgradeCost->get("minerals"), 75);

    // Damage stays damage: the upgrade adds 1500 to both.
    barracks->hp = 1000.0f;
    ASSERT_TRUE(barracks->upgrade(false));
    EXPECT_FLOAT_EQ(barracks->hp, 2500.0f);
    EXPECT_FLOAT_EQ(barracks->maxHp, 3000.0f);
    EXPECT_EQ(barracks->upgradeCost->get("gold"), 200);
    EXPECT_EQ(barracks->upgradeCost->get("minerals"), 150);
    EXPECT_EQ(gameState.baseLevel, 2);

    ASSERT_TRUE(barracks->upgrade(false));
    EXPECT_FLOAT_EQ(barracks->maxHp, 4500.0f);
    EXPECT_EQ(gameState.baseLevel, 3);
    EXPECT_TRUE(barracks->upgradeCost->isEmpty());
    EXPECT_FALSE(barracks->canUpgrade(false));
    EXPECT_FALSE(barracks->upgrade(false));
    EXPECT_EQ(barracks->level, 3);

    // A mode that starts at base level 3 keeps it whatever the barracks' level.
    gameState.baseLevel = 3;
    auto* second = new WatchedBarracks(terrain);
    EXPECT_EQ(second->level, 1);
    EXPECT_EQ(gameState.baseLevel, 3);
    second->destroyWithBlocks();
}

TEST_F(BarracksTest, TheUpgradeActionIsPaidByTheActingPlayerWhoCanAffordIt)
{
    registerCurrency("gold", "Gold", "", "", 0, 100000);
    registerCurrency("minerals", "Minerals", "", "", 0, 100000);
    GameCurrencyAmount rich;
    rich.add("gold", 250);
    rich.add("minerals", 200);
    setWallet(2, &rich);
    GameCurrencyAmount poor;
    poor.add("gold", 99);
    poor.add("minerals", 500);
    setWallet(4, &poor);

    WatchedBarracks* barracks = placed();
    Block* gun = barracks->blocks.front();
    Block* roof = terrain->getBlockAt(5, 2, 5);

    // Short of gold: refused, nothing paid.
    EXPECT_FALSE(gun->doGameAction(upgradeAction(4)));
    EXPECT_EQ(barracks->level, 1);
    EXPECT_EQ(getCurrencyAmount("gold", 4), 99);
    EXPECT_EQ(getCurrencyAmount("minerals", 4), 500);

    // Any block of the barracks upgrades the whole, paid by the actor only.
    EXPECT_TRUE(roof->doGameAction(upgradeAction(2)));
    EXPECT_EQ(barracks->level, 2);
    EXPECT_EQ(getCurrencyAmount("gold", 2), 150);
    EXPECT_EQ(getCurrencyAmount("minerals", 2), 125);
    EXPECT_EQ(getCurrencyAmount("gold", 4), 99);

    // 200 gold now: 150 is not enough.
    EXPECT_FALSE(roof->doGameAction(upgradeAction(2)));
    EXPECT_EQ(barracks->level, 2);
    addToCurrency("gold", 50, 2);
    addToCurrency("minerals", 25, 2);
    EXPECT_TRUE(gun->doGameAction(upgradeAction(2)));
    EXPECT_EQ(barracks->level, 3);
    EXPECT_EQ(getCurrencyAmount("gold", 2), 0);
    EXPECT_EQ(getCurrencyAmount("minerals", 2), 0);

    // At the top level nothing is paid, even for a cost that is free.
    addToCurrency("gold", 500, 2);
    EXPECT_FALSE(gun->doGameAction(upgradeAction(2)));
    EXPECT_EQ(getCurrencyAmount("gold", 2), 500);
    EXPECT_EQ(barracks->level, 3);
}

TEST_F(BarracksTest, WarningsComeAtMostEveryEightSecondsExceptTheLastOne)
{
    WatchedBarracks* barracks = placed();
    barracks->hp = 400.0f;
    const int32_t t0 = barracks->clock;
    // Warnings only show: no synchronised draw.
    const int32_t draws = srands;

    struct Hit {
        int32_t at;     // seconds after the first hit
        float damage;
        const char* warning;  // "" none
    };
    const Hit hits[] = {
        {0, 10.0f, "Your barracks is under attack!"},
        {3, 10.0f, ""},
        {8, 10.0f, ""},  // exactly eight seconds: not yet
        {9, 10.0f, "Your barracks is under attack!"},
        {10, 220.0f, ""},  // 360 -> 140
        // 140 -> 90 right after a warning: the last warning all the same.
        {11, 50.0f, "Your barracks is about to be destroyed!"},
        {15, 5.0f, ""},  // the last one also restarted the eight seconds
        {20, 5.0f, "Your barracks can't take much more damage!"},
    };
    for (const Hit& hit : hits) {
        SCOPED_TRACE(hit.at);
        barracks->warnings.clear();
        barracks->clock = t0 + hit.at;
        EXPECT_TRUE(barracks->takeDamage(0, hit.damage, 0.0f));
        if (*hit.warning)
            EXPECT_EQ(barracks->warnings, std::vector<std::string>{hit.warning});
        else
            EXPECT_TRUE(barracks->warnings.empty());
    }
    EXPECT_FLOAT_EQ(barracks->hp, 80.0f);
    EXPECT_EQ(barracks->lastWarningTime, t0 + 20);
    EXPECT_EQ(srands, draws);

    // Both at once: over eight seconds since the last, and across 100.
    WatchedBarracks* other = new WatchedBarracks(terrain);
    other->hp = 150.0f;
    other->takeDamage(0, 60.0f, 0.0f);
    EXPECT_EQ(other->warnings,
              (std::vector<std::string>{"Your barracks is under attack!", "Your barracks is about to be destroyed!"}));
    other->destroyWithBlocks();
}

TEST_F(BarracksTest, AnyBlocksEndIsTheWholeBarracksEndAnnouncedOnce)
{
    WatchedBarracks* barracks = placed();
    KillCounter counter;
    barracks->addEventListener(Barracks::kKilledEvent, FunctorWrapper(&counter, &KillCounter::onKilled));

    // A hit on a member goes to the pool.
    Block* gun = terrain->getBlockAt(4, 1, 4);
    EXPECT_TRUE(gun->takeDamage(0, 500.0f, 0.0f));
    EXPECT_FLOAT_EQ(barracks->hp, 1000.0f);
    EXPECT_EQ(counter.kills, 0);

    Block* wall = terrain->getBlockAt(6, 2, 5);
    wall->destroy();
    EXPECT_EQ(counter.kills, 1);
    EXPECT_TRUE(barracks->dead);
    EXPECT_EQ(barracks->anchorBlock, nullptr);
    EXPECT_EQ(barracks->getBarracksModel(), nullptr);
    EXPECT_EQ(barracks->getAnchorCell(), cell(-1, -1, -1));
    EXPECT_EQ(barracks->getAnchorPosition(), cell(-1, -1, -1));
    EXPECT_EQ(barracks->findNearestDoor(5, 1, 9), cell(-1, -1, -1));
    EXPECT_FALSE(barracks->isDoorCell(7, 1, 5));
    for (int32_t x = 4; x < 7; ++x)
        for (int32_t y = 1; y < 3; ++y)
            for (int32_t z = 4; z < 7; ++z)
                EXPECT_EQ(terrain->getBlockAt(x, y, z), nullptr) << x << "," << y << "," << z;

    // Dead: a second kill, a hit or an update change nothing.
    barracks->kill();
    EXPECT_FALSE(barracks->takeDamage(0, 10.0f, 0.0f));
    barracks->update();
    EXPECT_EQ(counter.kills, 1);
}

TEST_F(BarracksTest, LosingTheAnchorForgetsItAndDeletionClearsTheCurrentPointers)
{
    WatchedBarracks* barracks = placed();
    Environment environment;
    currentBarracks = barracks;
    currentEnvironment = &environment;
    environment.barracks = barracks;

    // Removing a block lets the pooled structure go: the anchor is forgotten.
    terrain->removeBlockAt(5, 1, 5);
    EXPECT_EQ(barracks->anchorBlock, nullptr);
    EXPECT_EQ(barracks->getBarracksModel(), nullptr);
    EXPECT_TRUE(barracks->blocks.empty());
    barracks->stopPulse();
    barracks->openDoor(Vec3{1000.0f, 0.0f, 0.0f});
    EXPECT_EQ(barracks->getDoorToward(Vec3{1000.0f, 0.0f, 0.0f}), nullptr);

    flushReleasedObjects();
    EXPECT_EQ(currentBarracks, nullptr);
    EXPECT_EQ(environment.barracks, nullptr);
    currentEnvironment = nullptr;
}

TEST_F(BarracksTest, DoorsOpenOnTheSideFacingThePointAndTheZRuleWinsTies)
{
    WatchedBarracks* barracks = placed();
    const Vec3 c = barracks->getAnchorPosition();
    struct Case {
        float dx, dz;
        const char* door;
        Vec3 wall;  // the barracks block on that side
    };
    const Case cases[] = {
        {100.0f, 10.0f, "door4", cell(6, 1, 5)},  {-100.0f, 10.0f, "door2", cell(4, 1, 5)},
        {10.0f, 100.0f, "door3", cell(5, 1, 6)},  {10.0f, -100.0f, "door1", cell(5, 1, 4)},
        {50.0f, 50.0f, "door3", cell(5, 1, 6)},   {-50.0f, -50.0f, "door1", cell(5, 1, 4)},
        {50.0f, -50.0f, "door1", cell(5, 1, 4)},  {0.0f, 0.0f, "door1", cell(5, 1, 4)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.dx << "," << k.dz);
        const Vec3 point{c.x + k.dx, c.y + 300.0f, c.z + k.dz};
        EXPECT_EQ(barracks->doorNameToward(point), k.door);
        Block* wall = barracks->getDoorToward(point);
        ASSERT_NE(wall, nullptr);
        EXPECT_EQ(wall->getCell(), k.wall);

        barracks->openDoor(point);
        for (const char* name : {"door1", "door2", "door3", "door4"})
            EXPECT_EQ(door(barracks, name)->playSpeed, std::string(name) == k.door ? 0.5f : 0.0f) << name;
        EXPECT_TRUE(door(barracks, k.door)->isPlaying());
        barracks->closeDoor(point);
        EXPECT_EQ(door(barracks, k.door)->playSpeed, -0.5f);
        door(barracks, k.door)->playSpeed = 0.0f;
    }
}

TEST_F(BarracksTest, DoorCellsAreTwoCellsOutAlongXOrZAtTheAnchorsHeight)
{
    WatchedBarracks* barracks = placed();
    struct Case {
        int32_t x, y, z;
        bool door;
    };
    const Case cases[] = {
        {7, 1, 5, true},  {3, 1, 5, true},  {5, 1, 7, true},  {5, 1, 3, true},
        {7, 2, 5, false}, {7, 1, 6, false}, {6, 1, 5, false}, {8, 1, 5, false},
        {7, 1, 7, false}, {5, 1, 5, false}, {5, 0, 3, false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(barracks->isDoorCell(k.x, k.y, k.z), k.door) << k.x << "," << k.y << "," << k.z;
        EXPECT_EQ(barracks->isDoorCellAlt(k.x, k.y, k.z), k.door);
    }
}

TEST_F(BarracksTest, TheNearestFreeDoorWithAFloorIsFound)
{
    WatchedBarracks* barracks = placed();
    // Doors: +x (7,1,5), -x (3,1,5), +z (5,1,7), -z (5,1,3).
    EXPECT_EQ(barracks->findNearestDoor(12, 1, 5), cell(7, 1, 5));
    EXPECT_EQ(barracks->findNearestDoorAlt(12, 1, 5), cell(7, 1, 5));
    EXPECT_EQ(barracks->findNearestDoor(5, 1, 0), cell(5, 1, 3));
    // Equal distances: the later door in the order +x, -x, +z, -z.
    EXPECT_EQ(barracks->findNearestDoor(5, 1, 5), cell(5, 1, 3));
    EXPECT_EQ(barracks->findNearestDoor(10, 1, 10), cell(5, 1, 7));
    // Outside the world the target is (0, 0, 0): -x and -z tie, -z wins.
    EXPECT_EQ(barracks->findNearestDoor(-3, 1, 40), cell(5, 1, 3));

    // Occupied: the next nearest, +z and -z tie.
    ASSERT_NE(terrain->createBlockAt(24, 7, 1, 5, 1, -1), nullptr);
    EXPECT_EQ(barracks->findNearestDoor(12, 1, 5), cell(5, 1, 3));
    // No floor: skipped.
    terrain->removeBlockAt(5, 0, 3);
    ASSERT_EQ(terrain->getBlockAt(5, 0, 3), nullptr);
    EXPECT_EQ(barracks->findNearestDoor(12, 1, 5), cell(5, 1, 7));
    // A floor whose top takes nothing (an add-on's level counts): skipped too.
    BlockFace* top = terrain->getBlockAt(5, 0, 7)->getFace(FaceTop);
    top->attachLevel = 0;
    EXPECT_EQ(barracks->findNearestDoor(12, 1, 5), cell(3, 1, 5));
    ASSERT_NE(terrain->createBlockAt(24, 3, 1, 5, 1, -1), nullptr);
    EXPECT_EQ(barracks->findNearestDoor(12, 1, 5), cell(-1, -1, -1));
}

TEST_F(BarracksTest, TheUpdateKeepsTheCellOnTheFirstBlockUnlessFallingAsAWhole)
{
    WatchedBarracks* barracks = placed();
    barracks->moveBy(0, 3, 0);
    ASSERT_EQ(barracks->blocks.front()->getCell(), cell(4, 4, 4));
    EXPECT_EQ(barracks->getCell(), cell(4, 1, 4));

    barracks->falling = true;
    barracks->update();
    EXPECT_EQ(barracks->getCell(), cell(4, 1, 4));
    barracks->falling = false;
    barracks->update();
    EXPECT_EQ(barracks->getCell(), cell(4, 4, 4));
    EXPECT_EQ(barracks->getAnchorCell(), cell(5, 4, 5));
    EXPECT_EQ(barracks->findNearestDoor(12, 4, 5), cell(-1, -1, -1)) << "no floor under the raised doors";
}

TEST_F(BarracksTest, TheChristmasDecorationBlinksOncePerGameSecond)
{
    christmasTheme = true;
    const int32_t draws = srands;
    WatchedBarracks* barracks = placed();
    TerrainModel* model = barracks->getBarracksModel();
    ASSERT_NE(barracks->decorationModel, nullptr);
    EXPECT_EQ(barracks->decorationModel->getParent(), model);
    EXPECT_EQ(barracks->decorationModel->getModelName(), "barracks_christmas_addon.vqb2");
    ASSERT_NE(barracks->decorationGlow, nullptr);
    EXPECT_EQ(barracks->decorationGlow->getParent(), barracks->decorationModel);
    // Four doors, the decoration and, in a single-player game, four wreaths.
    EXPECT_EQ(model->getNumChildren(), 9);

    auto colorOf = [&](const char* part) {
        const Model::PartState* state = barracks->decorationModel->getPartState(part);
        return (state->bytes[0] << 16) | (state->bytes[1] << 8) | state->bytes[2];
    };
    // 30 turns a second: the lights change on turns 30, 60 and 90 only.
    for (int32_t turn = 1; turn <= 90; ++turn) {
        barracks->update();
        if (turn % 30 == 29)
            barracks->decorationGlow->addParticle(7);  // cleared at the next second
        if (turn % 30 != 0)
            continue;
        const int32_t phase = turn / 30;
        SCOPED_TRACE(phase);
        EXPECT_EQ(colorOf("green_lights"), phase == 1 ? 0x666666 : 0xFFFFFF);
        EXPECT_EQ(colorOf("red_lights"), 0xFFFFFF);
        EXPECT_EQ(barracks->decorationGlow->getParticleCount(), 4);
    }
    for (int32_t turn = 91; turn <= 120; ++turn)
        barracks->update();
    EXPECT_EQ(colorOf("red_lights"), 0x666666);
    EXPECT_EQ(colorOf("green_lights"), 0xFFFFFF);
    // The decoration is looks only: building and blinking it draws nothing
    // synchronised. Only the four corner guns draw, their two idle timers
    // each when they are made.
    EXPECT_EQ(srands, draws + 4 * 2);

    // Without the option there is nothing to decorate.
    christmasTheme = false;
    auto* plain = new WatchedBarracks(terrain);
    EXPECT_EQ(plain->decorationModel, nullptr);
    EXPECT_EQ(plain->getBarracksModel()->getNumChildren(), 4);
    plain->destroyWithBlocks();
}

} // namespace
