/*
 * Sets off TNT crates and a kill-all block in a small hand-built world and checks what is
 * destroyed, in which order and at what cost in random draws. Crates are placed straight into
 * cells, then started by a game action, by damage or by a direct call. Each RecordingBomb writes
 * its name to the fixture's log before the real explosion runs, so the log gives the order of a
 * chain. The difference in srands before and after a step counts the random numbers drawn, which
 * pins down hidden rolls as well as visible results.
 */
#include <memory>
#include <string>
#include <vector>

#include "HandBuiltWorld.h"
#include "RecordingTarget.h"
#include "WorldTestSupport.h"
#include "game/blocks/BombBlock.h"
#include "game/blocks/KillAllBlock.h"
#include "game/characters/TerrainCharacter.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/GameWeapon.h"
#include "game/world/GameAction.h"
#include "game/world/TerrainModel.h"
#include "game/world/TurnActionRecord.h"
#include "velmar/engine/math/Random.h"
#include "velmar/io/Files.h"

namespace {

using namespace handbuilt;

// A crate that notes when it starts to go off.
class RecordingBomb : public BombBlock {
public:
    RecordingBomb(Terrain* terrain, std::vector<std::string>& log, std::string name)
        : BombBlock(terrain, kTntType), log(log), name(std::move(name))
    {
    }
    void explode() override
    {
        // The name is logged before the base call because that call can set off other crates from
        // inside itself. Logged afterwards, a chain would read innermost first.
        log.push_back(name);
        BombBlock::explode();
    }
    std::vector<std::string>& log;
    std::string name;
};

TurnActionRecord useSpecial()
{
    TurnActionRecord record;
    record.actionType = ActionUseSpecial;
    return record;
}

class ExplosiveBlockTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        gameState.destructibleTerrain = true;
        terrain.notBuilt = 0;
    }

    void TearDown() override
    {
        // The world goes first, while the base fixture's state and the catalogue still exist.
        // Released objects are flushed last, after everything that may release one.
        world.reset();
        WorldTest::TearDown();
        BuildableObjectCatalogue::get().destroyAll();
        flushReleasedObjects();
    }

    RecordingBomb* bomb(const std::string& name, int x, int y, int z)
    {
        // Built directly because createBlock() would give a plain BombBlock without the log. The
        // block's own position and the terrain's cell entry are set by separate calls, and both
        // must name the same cell.
        auto* b = new RecordingBomb(&terrain, explosions, name);
        b->typeWord.team = 1;
        b->typeWord.owner = 0;
        b->init();
        b->moveToCell(x, y, z);
        terrain.setCellBlock(b, x, y, z);
        return b;
    }

    Block* sturdy(int type, int x, int y, int z, int team = 1)
    {
        Block* b = put(terrain, type, x, y, z, team);
        // A thousand hit points outlast a blast of at most 90, so the block survives and its loss
        // can be read as 1000 minus hp.
        b->hp = b->maxHp = 1000.0f;
        return b;
    }


    // The bombs hold a reference to this log, so it is declared before the world and outlives it.
    std::vector<std::string> explosions;
    std::unique_ptr<Terrain> world = std::make_unique<Terrain>(12, 8, 12);
    // Bound to the object that world owns. It dangles once TearDown() has reset world.
    Terrain& terrain = *world;
};

TEST_F(ExplosiveBlockTest, TheFactoryMakesATntCrateWithItsOwnWeapon)
{
    Block* made = createBlock(&terrain, BombBlock::kTntType, 1, 0);
    auto* tnt = dynamic_cast<BombBlock*>(made);
    ASSERT_NE(tnt, nullptr);
    EXPECT_EQ(tnt->getKind(), BlockKindBomb);
    EXPECT_TRUE(tnt->active);
    EXPECT_TRUE(tnt->visible);
    EXPECT_EQ(tnt->model, nullptr);
    EXPECT_FLOAT_EQ(tnt->hp, 10.0f);
    EXPECT_FLOAT_EQ(tnt->maxHp, 10.0f);
    for (int d = 0; d < Block::kFaceCount; ++d)
        EXPECT_EQ(tnt->getFace(d)->material, 57) << d;
    ASSERT_NE(tnt->weapon, nullptr);
    // The crate must hold a weapon object of its own, not the one in owner 0's catalogue entry.
    EXPECT_NE(tnt->weapon, getBuildableObject(85, 0)->weapon);
    EXPECT_FLOAT_EQ(tnt->weapon->minDamage, 80.0f);
    EXPECT_FLOAT_EQ(tnt->weapon->maxDamage, 90.0f);
    EXPECT_FLOAT_EQ(tnt->weapon->aoe, 200.0f);
    EXPECT_FLOAT_EQ(tnt->weapon->force, 2.0f);
    ASSERT_NE(tnt->findAction(ActionUseSpecial), nullptr);
    EXPECT_EQ(tnt->findAction(ActionUseSpecial)->name, "Ignite");
    // This block was not put into a cell, so the test releases it itself.
    made->markForDeletion(false);

    Block* unowned = createBlock(&terrain, BombBlock::kTntType, 1, -1);
    EXPECT_EQ(unowned->findAction(ActionUseSpecial), nullptr) << "no owner, no Ignite";
    unowned->markForDeletion(false);
}

TEST_F(ExplosiveBlockTest, IgniteRemovesTheActionAndBlastsEveryTeamOnce)
{
    RecordingBomb* tnt = bomb("tnt", 5, 2, 5);
    Block* ownWall = sturdy(kBuilding, 7, 2, 5, 1);   // 100 away, the bomb's own team
    Block* ground = sturdy(kGround, 5, 1, 5, 0);      // straight below: full damage
    Block* farWall = sturdy(kBuilding, 10, 2, 5, 1);  // outside the blast
    RecordingTarget* friendly = RecordingTarget::at(terrain, 1, {5 * 50 + 25 + 30, 125, 5 * 50 + 25});
    const int before = srands;
    EXPECT_TRUE(tnt->doGameAction(useSpecial()));
    EXPECT_EQ(explosions, std::vector<std::string>{"tnt"});
    EXPECT_TRUE(tnt->ignited);
    EXPECT_TRUE(tnt->dead);
    EXPECT_EQ(tnt->findAction(ActionUseSpecial), nullptr);
    EXPECT_EQ(terrain.getBlockAt(5, 2, 5), nullptr) << "the crate is gone";
    EXPECT_EQ(srands - before, 2) << "the damage roll and the character's lift";

    // The roll is random, but the block straight below takes all of it, so its loss tells the test
    // what was rolled.
    const float lostBelow = 1000.0f - ground->hp;
    EXPECT_GE(lostBelow, 80.0f);
    EXPECT_LE(lostBelow, 90.0f);
    // Fall-off is linear over the 200 radius: the wall is 100 away, so it takes 1 - 100/200 = 0.5
    // of the roll. The far wall, five cells or 250 units away, takes nothing.
    EXPECT_FLOAT_EQ(1000.0f - ownWall->hp, lostBelow * 0.5f) << "horizontal fall-off, own team not spared";
    EXPECT_FLOAT_EQ(farWall->hp, 1000.0f);
    ASSERT_EQ(friendly->hits.size(), 1u);
    EXPECT_GT(friendly->hits[0], 0.0f);

    // A second Ignite finds nothing left to do.
    tnt->ignite();
    // The dead crate has left its cell but is not freed yet, so it can still be called. Neither
    // call may add a second entry to the log.
    tnt->detonate();
    EXPECT_EQ(explosions.size(), 1u);
}

TEST_F(ExplosiveBlockTest, AChainGoesOffInTheOrderTheBlastsReachItsCrates)
{
    // B is set off. Its blast walks x upward: A (x 2) goes off first, inside
    // it; A's blast reaches back to B but not to C; then B's blast reaches C
    // (x 6). D (x 10) lies outside C's half-open box of cells.
    RecordingBomb* a = bomb("A", 2, 1, 5);
    RecordingBomb* b = bomb("B", 4, 1, 5);
    RecordingBomb* c = bomb("C", 6, 1, 5);
    RecordingBomb* d = bomb("D", 10, 1, 5);
    const int before = srands;
    // Ten damage is all the hit points a crate has, so the hit sets it off without the Ignite
    // action.
    b->takeDamage(0, 10.0f, 0.0f);
    EXPECT_EQ(explosions, (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(srands - before, 3) << "one damage roll per crate, nothing else in reach";
    for (RecordingBomb* gone : {a, b, c}) {
        EXPECT_TRUE(gone->dead) << gone->name;
        EXPECT_EQ(terrain.getBlockAt(gone->cellX, gone->cellY, gone->cellZ), nullptr) << gone->name;
    }
    EXPECT_FALSE(d->dead);
    EXPECT_FLOAT_EQ(d->hp, 10.0f);
}

TEST_F(ExplosiveBlockTest, DetonatingGoesOffOnceThoughTheBlastReachesTheCrateItself)
{
    RecordingBomb* tnt = bomb("tnt", 5, 2, 5);
    tnt->detonate();
    EXPECT_EQ(explosions, std::vector<std::string>{"tnt"});
    EXPECT_TRUE(tnt->dead);
}

TEST_F(ExplosiveBlockTest, ACrateWithoutATerrainIsRemovedSilently)
{
    Block* loose = createBlock(nullptr, BombBlock::kTntType, 1, 0);
    const int before = srands;
    // With no terrain there is nothing to blast: the crate dies without being ignited and without
    // drawing a random number.
    loose->destroy();
    EXPECT_TRUE(loose->dead);
    EXPECT_FALSE(static_cast<BombBlock*>(loose)->ignited);
    EXPECT_EQ(srands, before);
    loose->markForDeletion(false);
}

TEST_F(ExplosiveBlockTest, TheKillAllBlockEndsEveryEnemyAndItself)
{
    Block* made = createBlock(&terrain, KillAllBlock::kType, gameState.localTeam, 0);
    auto* block = dynamic_cast<KillAllBlock*>(made);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->getKind(), BlockKindOther);
    EXPECT_FALSE(block->visible);
    EXPECT_FLOAT_EQ(block->hp, 120.0f);
    for (int d = 0; d < Block::kFaceCount; ++d)
        EXPECT_EQ(block->getFace(d)->getAttachLevel(), d == FaceBottom ? 255 : 0) << d;
    ASSERT_NE(block->model, nullptr);
    EXPECT_EQ(block->model->getModelName(), "turret_obliterator.vqb2");
    ASSERT_NE(block->findAction(ActionUseSpecial), nullptr);
    EXPECT_EQ(block->findAction(ActionUseSpecial)->name, "Explode");
    block->moveToCell(3, 1, 3);
    terrain.setCellBlock(block, 3, 1, 3);

    // Team 0 is spared along with the block's own team. The enemies use the fixed teams 2 and 3,
    // so the test relies on the local team being neither.
    auto* nobody = new TerrainCharacter(&terrain);
    nobody->team = 0;
    auto* own = new TerrainCharacter(&terrain);
    own->team = block->getTeam();
    auto* enemy = new TerrainCharacter(&terrain);
    enemy->team = 2;
    auto* other = new TerrainCharacter(&terrain);
    other->team = 3;
    const int before = srands;
    EXPECT_TRUE(block->doGameAction(useSpecial()));
    EXPECT_FALSE(nobody->dead);
    EXPECT_FALSE(own->dead);
    EXPECT_TRUE(enemy->dead);
    EXPECT_TRUE(other->dead);
    EXPECT_TRUE(block->dead);
    EXPECT_EQ(terrain.getBlockAt(3, 1, 3), nullptr);
    EXPECT_EQ(srands, before);

    // Another team's block offers no Explode.
    Block* foreign = createBlock(&terrain, KillAllBlock::kType, 2, 1);
    EXPECT_EQ(foreign->findAction(ActionUseSpecial), nullptr);
    foreign->markForDeletion(false);
}

} // namespace
