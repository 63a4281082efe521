/*
 * Checks how a particle system moves, stores, culls and builds its particles. Tests change
 * particle fields directly and then step the system by dispatching the global update event, the
 * same route that frame updates take. Drawing tests settle the node first, let isCulled collect
 * the visible particles, and compare the vertices or counts made from that list. The frame rate,
 * the device tier and the quad limit are shared by the whole process, so the fixture puts the
 * frame rate back and the test that raises the limit is placed last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/drawables/ParticleSystem.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/services/Device.h"
#include "tests/velmar/engine/drawables/DrawablesTestSupport.h"

namespace {

constexpr int32_t kUpdateEvent = 14;

// Saves the frame rate around each test, because several of them change it and the size of a time
// step depends on it.
class ParticleSystemTest : public DrawablesTest {
protected:
    void SetUp() override
    {
        DrawablesTest::SetUp();
        savedRate = framesPerSecond;
    }
    void TearDown() override
    {
        setFrameRate(static_cast<int32_t>(savedRate));
        DrawablesTest::TearDown();
    }
    ParticleSystem* system() { return add(new ParticleSystem()); }
    // Sends the update event instead of calling update on one system. Each listening system moves,
    // and one that has stopped listening stays as it is, which the on-demand test relies on.
    static void step(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            dispatchGlobalEvent(kUpdateEvent);
    }

    float savedRate = 30.0f;
};

TEST_F(ParticleSystemTest, VelocitiesPerSecondFadeAtTheSameSpeedAtAnyFrameRate)
{
    for (int32_t fps : {30, 60}) {
        setFrameRate(fps);
        ParticleSystem* keeps = system();
        ParticleSystem* kills = system();
        // The two systems differ in this switch alone: one drops a particle that has faded out,
        // the other keeps it at alpha 0.
        kills->killFaded = true;
        Particle* kept = nullptr;
        Particle* killed = nullptr;
        for (ParticleSystem* s : {keeps, kills}) {
            // In this mode velocities count per second. Slot 2 is alpha, so -0.5 takes it from 1
            // to 0.5 in one second, whether that is 30 steps or 60.
            s->motionMode = 1;
            Particle* p = s->createParticle();
            p->velocity[2] = -0.5f;
            (s == keeps ? kept : killed) = p;
        }
        step(fps);  // one second
        EXPECT_NEAR(kept->alpha, 0.5f, 1e-4f) << fps << " fps";
        EXPECT_NEAR(killed->alpha, 0.5f, 1e-4f) << fps << " fps";
        // Two seconds, give or take the rounding of the steps.
        int steps = 0;
        // About one more second should finish the fade. The bound on steps ends the loop if the
        // particle is never removed, and the check on steps then fails.
        while (kills->getParticleCount() > 0 && steps < 2 * fps + 2) {
            step();
            ++steps;
        }
        EXPECT_GE(steps, fps - 1);
        EXPECT_LE(steps, fps + 1);
        EXPECT_EQ(kept->alpha, 0.0f) << "clamped at 0 in the same update";
        EXPECT_EQ(keeps->getParticleCount(), 1) << "without kill-faded it stays";
        // Losing its last particle makes the system undrawable.
        EXPECT_FALSE(kills->flags & Object3D::kDrawable);
    }
}

TEST_F(ParticleSystemTest, VelocitiesPerUpdateIgnoreTheFrameRate)
{
    // At 60 updates a second, a velocity taken per second would barely move the alpha in one step,
    // so the value of 0.5 below proves that the whole velocity was added.
    setFrameRate(60);
    ParticleSystem* s = system();
    s->killFaded = true;
    Particle* p = s->createParticle();
    p->velocity[2] = -0.5f;
    p->velocity[3] = 2.0f;  // x
    step();
    EXPECT_FLOAT_EQ(p->alpha, 0.5f);
    EXPECT_FLOAT_EQ(p->x, 2.0f);
    // Age runs in seconds even when velocities count per update.
    EXPECT_NEAR(p->age, 1.0f / 60.0f, 1e-6f);
    step();
    EXPECT_EQ(s->getParticleCount(), 0) << "removed in its second update";

    ParticleSystem* thirtieths = system();
    // This mode measures velocity per thirtieth of a second. A step at 60 fps is half of that, so
    // a velocity of 3 adds 1.5 to the scale.
    thirtieths->motionMode = 2;
    Particle* q = thirtieths->createParticle();
    q->velocity[11] = 3.0f;  // scale z, per 1/30 s
    step();
    EXPECT_FLOAT_EQ(q->scaleZ, 1.0f + 1.5f);
}

TEST_F(ParticleSystemTest, DeadFrozenAndOnDemandSystems)
{
    ParticleSystem* s = system();
    Particle* doomed = s->createParticle();
    Particle* kept = s->createParticle();
    kept->velocity[3] = 1.0f;
    // The mark does not remove the particle at once; the next update takes it off the list.
    doomed->dead = 1;
    step();
    EXPECT_EQ(s->getParticleCount(), 1);
    EXPECT_EQ(s->getFirstParticle(), kept);
    s->frozen = true;
    step();
    EXPECT_EQ(kept->x, 1.0f) << "frozen: time goes on, particles stand";
    // Two steps have passed, one of them frozen, and both count towards the system's time.
    EXPECT_NEAR(s->getSystemTime(), 2.0f / framesPerSecond, 1e-6f);
    s->frozen = false;
    s->stopFrameUpdates(true);
    EXPECT_TRUE(s->isUpdateOnDemand());
    EXPECT_FALSE(s->isListeningToUpdates());
    step();
    EXPECT_EQ(kept->x, 1.0f) << "no longer on the frame updates";
    s->update();
    EXPECT_EQ(kept->x, 1.0f) << "on demand: nothing until asked";
    // A request is good for one update: the first call moves x from 1 to 2, and the second finds
    // no request and changes nothing.
    s->requestUpdate();
    s->update();
    EXPECT_EQ(kept->x, 2.0f);
    s->update();
    EXPECT_EQ(kept->x, 2.0f);
}

TEST_F(ParticleSystemTest, ListOperations)
{
    ParticleSystem* s = system();
    Particle* a = s->addParticle(1);
    Particle* b = s->addParticle(2);
    Particle* c = s->addParticle(1);
    // The order goes from a, b, c to c, a, b. Moving c to the back then restores the first order.
    s->moveParticleToFront(c);
    EXPECT_EQ(s->getFirstParticle(), c);
    EXPECT_EQ(c->next, a);
    s->moveParticleToBack(c);
    EXPECT_EQ(s->getLastParticle(), c);
    EXPECT_EQ(s->getParticleCount(), 3);
    // This particle lives on the stack and was never linked. The list has to notice that, since
    // unlinking or freeing it would damage memory.
    Particle stranger;
    s->removeParticle(&stranger);  // not linked: nothing happens
    s->removeParticle(nullptr);
    s->moveParticleToFront(&stranger);
    EXPECT_EQ(s->getParticleCount(), 3);
    // Takes out a and c, the two ends of the list, so both the first and the last link have to be
    // mended around b.
    s->removeParticlesOfType(1);
    EXPECT_EQ(s->getParticleCount(), 1);
    EXPECT_EQ(s->getFirstParticle(), b);
    EXPECT_TRUE(s->flags & Object3D::kDrawable);
    s->removeParticle(b);
    EXPECT_EQ(s->getParticleCount(), 0);
    EXPECT_FALSE(s->flags & Object3D::kDrawable);
    s->addParticlesOfType(4, 9);
    EXPECT_EQ(s->getLastParticle()->type, 9);
    s->removeAllParticles();
    EXPECT_EQ(s->getFirstParticle(), nullptr);
}

TEST_F(ParticleSystemTest, CloneWithoutVelocitiesKeepsEverythingElse)
{
    ParticleSystem* s = system();
    Particle* p = s->createParticle();
    p->x = 3.0f;
    p->red = 10;
    p->width = 5.0f;
    p->age = 1.5f;
    p->user[2] = 77;
    p->velocity[0] = 1.0f;
    p->velocity[8] = 2.0f;
    // With true the copy starts at rest: all velocities are 0, while position, colour, size, age
    // and user values are carried over. The copy goes to the end of the list.
    Particle* copy = s->cloneParticle(p, true);
    EXPECT_EQ(copy->x, 3.0f);
    EXPECT_EQ(copy->red, 10);
    EXPECT_EQ(copy->width, 5.0f);
    EXPECT_EQ(copy->age, 1.5f);
    EXPECT_EQ(copy->user[2], 77u);
    for (float v : copy->velocity)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(s->getLastParticle(), copy);
    EXPECT_EQ(copy->previous, p);
    EXPECT_EQ(s->cloneParticle(p, false)->velocity[8], 2.0f);
}

// A system whose records carry more than a particle: every record it holds,
// made, cloned or created, is its own kind, and goes back through its hook.
struct TaggedParticle : Particle {
    // The default shows that a record was built as the full type; a plain Particle would have no
    // such field.
    int32_t tag = 42;
};

// Counts the records made and freed through the two hooks, so that a path that goes round either
// one shows up in the numbers.
class TaggedSystem : public ParticleSystem {
public:
    // The list has to be emptied here. Once this destructor has finished, virtual calls reach the
    // base class's hook, and the extended records would no longer be freed as their own type.
    ~TaggedSystem() override { removeAllParticles(); }
    int32_t made = 0;
    int32_t freed = 0;

protected:
    Particle* newParticleRecord() override
    {
        ++made;
        return new TaggedParticle();
    }
    void deleteParticleRecord(Particle* particle) override
    {
        ++freed;
        // The cast is valid because the records in this system come from newParticleRecord above.
        // Deleting through the real type matches how they were made.
        delete static_cast<TaggedParticle*>(particle);
    }
};

TEST_F(ParticleSystemTest, ExtendedRecordsAreMadeAndFreedByTheirSystem)
{
    auto* s = add(new TaggedSystem());
    Particle* p = s->createParticle();
    p->x = 2.0f;
    Particle* copy = s->cloneParticle(p, false);
    s->addParticles(2);
    // One created, one cloned and two added make 4.
    EXPECT_EQ(s->made, 4);
    EXPECT_EQ(static_cast<TaggedParticle*>(copy)->tag, 42);
    EXPECT_EQ(copy->x, 2.0f);
    p->dead = 1;
    step();
    s->removeParticle(copy);
    // One record went through the dead mark and the update, the other through a direct removal,
    // and both must end in the same hook.
    EXPECT_EQ(s->freed, 2);
    s->removeAllParticles();
    EXPECT_EQ(s->freed, 4);
}

TEST_F(ParticleSystemTest, BillboardModeGoesToNewParticlesOnly)
{
    ParticleSystem* s = system();
    Particle* before = s->createParticle();
    const uint32_t flagsBefore = s->flags;
    // The mode is copied into a particle when it is created, so the one made earlier keeps its
    // mode of 0.
    s->setBillboardMode(2);
    EXPECT_EQ(s->getBillboardMode(), 2);
    EXPECT_EQ(s->createParticle()->billboardMode, 2);
    EXPECT_EQ(before->billboardMode, 0);
    EXPECT_EQ(s->flags, flagsBefore) << "the node itself never turns to the camera";
}

TEST_F(ParticleSystemTest, RemovedParticlesTakeTheirTweensWithThem)
{
    ParticleSystem* s = system();
    Particle* p = s->createParticle();
    Particle* other = s->createParticle();
    // Both tweens belong to the system and differ only in the address they write to. Removing a
    // particle has to end its own tween, which would otherwise write into a freed record, and
    // leave the other one running.
    tweenFloat(s, 0, &p->alpha, false, 1.0f, 0.0f, 0.0f);
    tweenFloat(s, 0, &other->alpha, false, 1.0f, 0.0f, 0.0f);
    ASSERT_EQ(AnimationManager::getDefault().findTweenOn(s, &p->alpha) != nullptr, true);
    s->removeParticle(p);
    EXPECT_EQ(AnimationManager::getDefault().findTweenOn(s, &other->alpha) != nullptr, true);
    // The removed one's tween is stopping and never writes again.
    updateAnimations(0);
    cleanUpAnimations();
    EXPECT_EQ(AnimationManager::getDefault().getAnimationsOf(s).size(), 1u);
    // Stops the remaining tween as well, so that it does not outlast the particle it writes to.
    stopAnimationsOf(s, true);
    cleanUpAnimations();
}

// ---- culling and vertices -------------------------------------------------------------------

TEST_F(ParticleSystemTest, CullingKeepsWhatTheCameraSees)
{
    ParticleSystem* s = system();
    s->setDrawDistance(100.0f);
    // Adds a square particle of the given size at a position in front of, behind or beside the
    // camera.
    auto place = [&](float x, float y, float z, float size) {
        Particle* p = s->createParticle();
        p->x = x, p->y = y, p->z = z;
        p->width = p->height = size;
        return p;
    };
    Particle* ahead = place(0, 0, -10, 1);
    place(0, 0, 10, 1);                         // behind
    place(0, 0, -150, 1);                       // beyond the draw distance
    Particle* reaching = place(0, 0, -101, 10);  // reaches back into it
    place(30, 0, -10, 1);                       // far to the right
    // In view and close, but with an alpha of 0.005 it is too faint to be worth drawing, so it is
    // left out as well.
    Particle* faint = place(0, 1, -10, 1);
    faint->alpha = 0.005f;
    settle(s);
    EXPECT_FALSE(s->isCulled());
    // Visible particles come in list order. The one at 101 is kept because half its size of 10
    // brings its near side to about 96, inside the draw distance of 100.
    EXPECT_EQ(s->getVisibleParticles(), (std::vector<Particle*>{ahead, reaching}));
    s->removeAllParticles();
    place(0, 0, 10, 1);
    EXPECT_TRUE(s->isCulled());
}

TEST_F(ParticleSystemTest, QuadsAreBuiltInCameraSpace)
{
    ParticleSystem* s = system();
    Particle* p = s->createParticle();
    p->z = -10.0f;
    p->width = 2.0f;
    p->height = 4.0f;
    p->alpha = 0.5f;
    p->billboardMode = 2;
    settle(s);
    ASSERT_FALSE(s->isCulled());
    float positions[12], uvs[8];
    uint8_t colors[16];
    int8_t normals[16];
    // Four corners to a quad, with three position values, two texture coordinates, four colour
    // bytes and four normal bytes for each.
    ASSERT_EQ(s->buildVertices(positions, uvs, colors, normals), 1);
    // Corners run upper left, lower left, lower right, upper right. Half of the 2 by 4 size gives
    // the offsets of 1 and 2 around the centre.
    const float expected[12] = {-1, 2, -10, -1, -2, -10, 1, -2, -10, 1, 2, -10};
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(positions[i], expected[i]) << i;
    // 255 x 255 / 256 = 254; alpha (int)(1 x 255 x 0.5) = 127.
    EXPECT_EQ((std::vector<int>{colors[0], colors[1], colors[2], colors[3]}), (std::vector<int>{254, 254, 254, 127}));
    // These are the fourth corner's values. 127 is a length of 1 in a signed byte, and the quad
    // faces the camera along +z.
    EXPECT_EQ((std::vector<int>{normals[12], normals[13], normals[14]}), (std::vector<int>{0, 0, 127}));

    // Screen-facing roll: a quarter turn maps (a, b) to (-b, a).
    p->rotationZ = 90.0f;
    // A stream passed as null is skipped, so a test can ask for just the values it checks. The
    // corner (-1, 2) becomes (-2, -1).
    s->buildVertices(positions, nullptr, nullptr, nullptr);
    EXPECT_NEAR(positions[0], -2.0f, 1e-5f);
    EXPECT_NEAR(positions[1], -1.0f, 1e-5f);

    // Oriented, turned a quarter about y: the quad faces +x, its left edge nearer the camera.
    p->rotationZ = 0.0f;
    p->rotationY = 90.0f;
    p->billboardMode = 0;
    s->buildVertices(positions, nullptr, nullptr, normals);
    // The turn carries the left edge from x = -1 to one unit nearer the camera: -10 + 1 = -9.
    EXPECT_NEAR(positions[0], 0.0f, 1e-5f);
    EXPECT_NEAR(positions[1], 2.0f, 1e-5f);
    EXPECT_NEAR(positions[2], -9.0f, 1e-5f);
    EXPECT_EQ((std::vector<int>{normals[0], normals[1], normals[2]}), (std::vector<int>{127, 0, 0}));

    // The node moves and scales its particles.
    s->setPosition(5, 0, 0);
    s->setScale(2, 2, 2);
    p->rotationY = 0.0f;
    settle(s);
    s->buildVertices(positions, nullptr, nullptr, nullptr);
    // The half width of 1 is doubled twice, so the corner lies 4 left of the node at x = 5, which
    // is x = 1.
    EXPECT_NEAR(positions[0], 5.0f - 2.0f * 2.0f, 1e-4f) << "node scale twice: world and particle corners";
}

TEST_F(ParticleSystemTest, FrameTableCellsAndFramesBeyondIt)
{
    fakeLoadedTexture("sparks.png", 64, 64);
    ParticleSystem* s = system();
    s->setTexture("sparks.png");
    // The region is one cell of 32 by 32 pixels, which is half of the 64-pixel texture each way.
    s->setTextureRegion(0, 0, 32, 32);
    s->setFrameLayout(4, 2, 2);  // two rows of two
    Particle* p = s->createParticle();
    p->z = -10.0f;
    p->width = p->height = 1.0f;
    settle(s);
    ASSERT_FALSE(s->isCulled());
    float uvs[8];
    s->buildVertices(nullptr, uvs, nullptr, nullptr);
    // Four frames with four edge values each.
    ASSERT_EQ(s->getFrameTable().size(), 16u);
    const float h = 0.5f / 64.0f;
    // Frame 0: the top-left cell, half a texel in from each edge; (uLo, vHi) first.
    EXPECT_FLOAT_EQ(uvs[0], h);
    EXPECT_FLOAT_EQ(uvs[1], 1.0f - h);
    EXPECT_FLOAT_EQ(uvs[4], 0.5f - h);
    EXPECT_FLOAT_EQ(uvs[5], 0.5f + h);
    p->frame = 3;
    s->buildVertices(nullptr, uvs, nullptr, nullptr);
    // Frame 3 is the lower right cell. The rows are counted from the top while v grows upwards, so
    // this cell starts at u = 0.5 and v = 0, each plus the half texel.
    EXPECT_FLOAT_EQ(uvs[0], 0.5f + h);
    EXPECT_FLOAT_EQ(uvs[3], h);
    // A frame past the table stays inside it.
    p->frame = 4000;
    float far[8];
    s->buildVertices(nullptr, far, nullptr, nullptr);
    // Frame 4000 gives the same cell as frame 3, the last one, and a negative frame below gives
    // frame 0, so no index reads outside the table.
    EXPECT_EQ(std::vector<float>(far, far + 8), std::vector<float>(uvs, uvs + 8));
    p->frame = -5;
    s->buildVertices(nullptr, far, nullptr, nullptr);
    EXPECT_FLOAT_EQ(far[0], h);
    s->removeTexture();
}

TEST_F(ParticleSystemTest, SubmissionCountsAndAnEmptySystem)
{
    ParticleSystem* s = system();
    EXPECT_FALSE(s->flags & Object3D::kDrawable) << "no particles, nothing to draw";
    s->drawRenderData(s->getMainRenderData());  // nothing to draw: no crash, no GL
    for (int i = 0; i < 3; ++i) {
        Particle* p = s->createParticle();
        p->z = -10.0f;
        p->width = p->height = 1.0f;
    }
    settle(s);
    ++frameCounter;
    s->cullAndRender();
    RenderData* data = s->getMainRenderData();
    // Three particles make 3 x 4 = 12 vertices and 3 x 6 = 18 indices.
    EXPECT_EQ(data->vertexCount, 12);
    EXPECT_EQ(data->getIndexBuffer()->indexCount, 18u);
    EXPECT_EQ(data->getIndexBuffer()->indices, ParticleSystem::getSharedIndices());
    EXPECT_TRUE(data->renderState.hasDrawFlag(RenderState::kDrawCameraSpace));
    EXPECT_EQ(data->getRingSize(), devicePerformanceValue >= 601 ? 3 : 2);
    const uint16_t* shared = ParticleSystem::getSharedIndices();
    // The second quad starts at vertex 4 and is drawn as the triangles 4, 5, 6 and 7, 4, 6. The
    // pattern is the same for each quad, which lets systems share one index array.
    EXPECT_EQ((std::vector<uint16_t>(shared + 6, shared + 12)), (std::vector<uint16_t>{4, 5, 6, 7, 4, 6}));
    s->setBlendMode(1);
    EXPECT_TRUE(data->renderState.hasDrawFlag(RenderState::kDrawAdditive));
    // The blend flags exclude each other, so the new mode has to clear the additive flag before
    // its own counts.
    s->setBlendMode(2);
    EXPECT_FALSE(data->renderState.hasDrawFlag(RenderState::kDrawAdditive));
    EXPECT_TRUE(data->renderState.hasDrawFlag(RenderState::kDrawReverseSubtract));
    root->clearRenderQueues();
}

// Raises the process-wide limit, so it runs last.
TEST_F(ParticleSystemTest, QuadLimitFollowsTheGraphicsLevel)
{
    ParticleSystem* s = system();
    // 6000 lies between the two limits tested, 5000 and 7500, so the first cuts the list and the
    // second lets all of it through.
    for (int i = 0; i < 6000; ++i) {
        Particle* p = s->createParticle();
        p->z = -20.0f;
        p->width = p->height = 1.0f;
    }
    settle(s);
    const int32_t savedTier = devicePerformanceTier;
    devicePerformanceTier = 2;
    // The event makes the limit follow the new tier; setting the variable alone does not.
    dispatchGlobalEvent(1);
    EXPECT_EQ(ParticleSystem::getMaxQuads(), 5000);
    // Called for its side effect: it collects the visible particles again under the current limit.
    s->isCulled();
    EXPECT_EQ(s->getVisibleQuadCount(), 5000);
    // There is room for all 6000 quads, so a limit that failed would show up in the returned count
    // and not as a write past the end.
    std::vector<float> positions(6000 * 12);
    EXPECT_EQ(s->buildVertices(positions.data(), nullptr, nullptr, nullptr), 5000);
    // A system that is never culled draws the whole list, up to the limit.
    s->setCulling(1, true);
    s->submitRenderData(s->getMainRenderData());
    EXPECT_EQ(s->getVisibleQuadCount(), 5000);
    // 5000 quads of four vertices. The index type is 16 bits wide, and this stays within its
    // range.
    EXPECT_EQ(s->getMainRenderData()->vertexCount, 20000);
    s->setCulling(0, true);
    devicePerformanceTier = 3;
    dispatchGlobalEvent(1);
    EXPECT_EQ(ParticleSystem::getMaxQuads(), 7500);
    s->isCulled();
    EXPECT_EQ(s->getVisibleQuadCount(), 6000);
    devicePerformanceTier = savedTier;
    root->clearRenderQueues();
}

}  // namespace
