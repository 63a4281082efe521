/*
 * Exercises the particles that mark blocks with icons and those that act as shadows. An icon is
 * made by showIcon and holds its block's pointer and objectId, which let update move it along;
 * hiding it or removing the block cuts that tie, after which it fades out and is dropped. The icon
 * tests use the system of a real terrain, while the shadow tests run one on its own and steer it
 * through a target height and a target alpha. Many expected values depend on the exact number of
 * updates run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "HandBuiltWorld.h"
#include "WorldTestSupport.h"
#include "game/world/Terrain.h"
#include "game/world/TerrainIconSystem.h"
#include "game/world/TerrainShadowSystem.h"

namespace {

class IconTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        terrain = new Terrain(6, 6, 6);
        terrain->notBuilt = 0;
        icons = terrain->iconSystem;
        block = handbuilt::put(*terrain, handbuilt::kBuilding, 2, 2, 2); // centre y 125
    }

    void TearDown() override
    {
        delete terrain;
        WorldTest::TearDown();
    }

    // Returns the first particle, so callers check the count before relying on it being the only
    // one.
    BlockIcon* onlyIcon() const { return static_cast<BlockIcon*>(icons->getFirstParticle()); }

    Terrain* terrain = nullptr;
    TerrainIconSystem* icons = nullptr;
    Block* block = nullptr;
};

TEST_F(IconTest, IconsFloatOverTheirBlockAndFollowIt)
{
    BlockIcon* warning = icons->showIcon(block, 1);
    ASSERT_NE(warning, nullptr);
    // Corner y 100, plus the block height of 50, plus 5.
    EXPECT_EQ(warning->y, 155.0f);
    EXPECT_EQ(warning->frame, 1);
    EXPECT_EQ(warning->alpha, 0.0f);
    EXPECT_EQ(warning->blockId, block->objectId);
    icons->update();
    EXPECT_FLOAT_EQ(warning->alpha, 0.1f); // fading in
    block->translate(50.0f, 50.0f, 0.0f);
    icons->update();
    EXPECT_EQ(warning->x, 175.0f);
    EXPECT_EQ(warning->y, 205.0f);

    block->height = 40; // a lower block keeps its icon 5 above its top
    icons->update();
    // 150 + 40 + 5, as the move raised the corner to 150.
    EXPECT_EQ(warning->y, 195.0f);

    block->height = 50;
    BlockIcon* marker = icons->showIcon(block, 3); // corner y 150 now
    // This kind lies 1 above the top: 150 + 50 + 1. It also starts at its final alpha of 0.2.
    EXPECT_EQ(marker->y, 201.0f);
    EXPECT_FLOAT_EQ(marker->alpha, 0.2f);
    EXPECT_EQ(marker->red, 0);
    icons->update();
    EXPECT_EQ(marker->y, 201.0f);
    EXPECT_FLOAT_EQ(marker->alpha, 0.2f); // no fading

    BlockIcon* team = icons->showIcon(block, 2);
    EXPECT_EQ(team->width, 10.0f);
    EXPECT_EQ(team->frame, 4);
    icons->update();
    EXPECT_EQ(team->rotationY, 1.0f);
}

TEST_F(IconTest, ADepositMarkerLiesOneUnitAboveTheTop)
{
    block->moveToCell(2, 2, 2);
    BlockIcon* marker = icons->showIcon(block, 3);
    EXPECT_EQ(block->corner.y, 100.0f);
    EXPECT_EQ(marker->y, 151.0f);
}

TEST_F(IconTest, HiddenIconsFadeWhereTheyAreAndDie)
{
    BlockIcon* icon = icons->showIcon(block, 1);
    // Ten steps of 0.1 reach full alpha; the two extra ones show that it stops at exactly 1.
    for (int i = 0; i < 12; ++i)
        icons->update();
    EXPECT_EQ(icon->alpha, 1.0f);
    icons->showIcon(block, 3);
    icons->hideIcon(block, 1); // only that kind
    EXPECT_EQ(icon->blockId, -1);
    EXPECT_EQ(icon->block, nullptr);
    block->translate(50.0f, 0.0f, 0.0f);
    icons->update();
    EXPECT_EQ(icon->x, 125.0f); // stays where it was
    // With the update above this makes eight since the hide, enough to fade out and be removed;
    // the fade-in needs ten.
    for (int i = 0; i < 7; ++i)
        icons->update();
    EXPECT_EQ(icons->getParticleCount(), 1);
    EXPECT_EQ(onlyIcon()->type, 3);
}

TEST_F(IconTest, RemovingTheBlockHidesItsIcons)
{
    icons->showIcon(block, 1);
    icons->showIcon(block, 3);
    Block* other = handbuilt::put(*terrain, handbuilt::kBuilding, 4, 2, 2);
    icons->showIcon(other, 1);
    terrain->removeBlockAt(2, 2, 2);
    int hidden = 0;
    // Hidden icons stay in the list until they have faded, so they are counted by their blockId of
    // -1: two of three, as the other block keeps its own.
    for (Particle* p = icons->getFirstParticle(); p; p = p->next)
        hidden += static_cast<BlockIcon*>(p)->blockId == -1;
    EXPECT_EQ(hidden, 2);
    EXPECT_EQ(icons->showIcon(block, 1), nullptr); // marked for deletion
    EXPECT_EQ(icons->showIcon(nullptr, 1), nullptr);
    other->dead = true;
    EXPECT_EQ(icons->showIcon(other, 1), nullptr);
}

TEST_F(IconTest, DetachingKillsEveryIconAndStopsListening)
{
    icons->showIcon(block, 1);
    icons->attachToTerrain(nullptr);
    icons->update();
    EXPECT_EQ(icons->getParticleCount(), 0);
    // Without a terrain no event reaches it, and icons keep still.
    BlockIcon* loose = icons->showIcon(block, 1);
    terrain->removeBlockAt(2, 2, 2);
    // The tie survives the removal, since the system no longer hears of it.
    EXPECT_EQ(loose->blockId, block->objectId);
    icons->attachToTerrain(terrain);
}

TEST_F(IconTest, BlockIconOperationsShowTheWarningAndTheTeamMarker)
{
    block->showIcon();
    ASSERT_EQ(icons->getParticleCount(), 1);
    EXPECT_EQ(onlyIcon()->type, 1);
    block->hideIconOfKind(2); // nothing for other kinds
    EXPECT_EQ(onlyIcon()->blockId, block->objectId);
    block->hideIcon();
    EXPECT_EQ(onlyIcon()->blockId, -1);
    // Clears the fading warning, so the counts below start from zero.
    icons->removeAllParticles();

    struct Case {
        int32_t team;
        uint8_t r, g, b;
    };
    gameState.localTeam = 1;
    // Green for the local team, 255/204/102 for team 0, red for team 3, which is neither.
    for (const Case c : {Case{1, 0, 255, 0}, Case{0, 255, 204, 102}, Case{3, 255, 0, 0}}) {
        block->typeWord.team = static_cast<uint8_t>(c.team);
        block->showIconOfKind(2);
        const BlockIcon* marker = static_cast<BlockIcon*>(icons->getLastParticle());
        EXPECT_EQ(marker->type, 2);
        EXPECT_EQ(marker->red, c.r) << c.team;
        EXPECT_EQ(marker->green, c.g) << c.team;
        EXPECT_EQ(marker->blue, c.b) << c.team;
    }
    // Kind 5 adds nothing: the count stays at the three markers of the loop.
    block->showIconOfKind(5);
    EXPECT_EQ(icons->getParticleCount(), 3);

    // Without a terrain nothing shows.
    Block* loose = createBlock(nullptr, handbuilt::kBuilding, 0, -1);
    loose->showIcon();
    EXPECT_EQ(icons->getParticleCount(), 3);
    loose->markForDeletion(false);
}

class ShadowTest : public WorldTest {
protected:
    TerrainShadowSystem shadows;
};

TEST_F(ShadowTest, AShadowFadesOutJumpsAndFadesIn)
{
    ShadowRecord* shadow = shadows.createParticle();
    EXPECT_EQ(shadow->width, 45.0f);
    EXPECT_EQ(shadow->rotationX, 90.0f);
    EXPECT_EQ(shadow->alpha, 0.0f);
    EXPECT_EQ(TerrainShadowSystem::getWanted(shadow), 1.0f);
    for (int i = 0; i < 10; ++i)
        shadows.update();
    EXPECT_EQ(shadow->alpha, 1.0f);
    EXPECT_EQ(shadow->scaleX, 1.0f);

    // Sets only the target; y itself changes in one jump once the shadow has faded out, which is
    // why the loop can compare it exactly with 0. The limit of 20 ends the loop if the jump never
    // comes.
    TerrainShadowSystem::setTargetY(shadow, 50.0f);
    int fadingOut = 0;
    while (shadow->y == 0.0f && fadingOut < 20) {
        shadows.update();
        ++fadingOut;
        if (shadow->y == 0.0f) {
            EXPECT_GT(shadow->scaleX, 0.0f);
        }
    }
    EXPECT_EQ(shadow->y, 50.0f);
    EXPECT_LT(shadow->alpha, 0.01f);
    EXPECT_GE(fadingOut, 10); // it did not move before it faded
    // The scale fits 0.4 + 0.6 * alpha: 0.4 here, 0.46 at alpha 0.1 and 1 at full alpha.
    EXPECT_EQ(shadow->scaleX, 0.4f);

    TerrainShadowSystem::setTargetAlpha(shadow, 1.0f); // the owner's next frame
    shadows.update();
    // The fade-in has to begin at 0, not at a remainder just below 0.01, or the sum would miss
    // 0.1.
    EXPECT_FLOAT_EQ(shadow->alpha, 0.1f);
    EXPECT_FLOAT_EQ(shadow->scaleX, 0.46f);
    for (int i = 0; i < 10; ++i)
        shadows.update();
    EXPECT_EQ(shadow->alpha, 1.0f);
    EXPECT_EQ(shadow->y, 50.0f);
}

TEST_F(ShadowTest, KindOneAimsAtThreeQuartersAndReleasedShadowsDie)
{
    ShadowRecord* shadow = shadows.createParticle();
    shadow->type = 1;
    for (int i = 0; i < 12; ++i)
        shadows.update();
    EXPECT_EQ(shadow->alpha, 0.75f);
    // 0.1 + 0.6 is 0.7, smaller than the 0.85 that the type 0 scale would give at alpha 0.75.
    EXPECT_FLOAT_EQ(shadow->scaleX, 0.25f * 0.4f + 0.6f);

    // Hidden without release, the shadow can be shown again, and showShadow returns 1 even though
    // type 1 settles at 0.75.
    shadows.hideShadow(shadow, false);
    EXPECT_EQ(shadows.showShadow(shadow), 1.0f);
    shadows.hideShadow(shadow, true);
    EXPECT_EQ(shadows.showShadow(shadow), 0.0f); // released: stays hidden
    shadow->type = 0;
    for (int i = 0; i < 12; ++i)
        shadows.update();
    EXPECT_EQ(shadows.getParticleCount(), 0);
}

} // namespace
