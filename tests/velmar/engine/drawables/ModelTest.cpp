/*
 * Checks how a model node loads, animates, measures, picks and draws, using small models that are
 * generated at run time. The fixture turns a ModelSource description into files in a fresh
 * temporary directory, points the resource root there, and lets nodes load them by name through
 * the shared model cache. A typical test adds a node, places it on the negative z axis in front of
 * the camera, calls settle, and then reads the node's state. The drawing tests also set
 * frameCounter, call cullAndRender and look at the cull flags, render states and queues. The cache
 * and the resource root outlive a test, so set-up and teardown both reset them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/modeltool/ModelDescription.h"
#include "velmar/engine/drawables/Model.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/RenderQueue.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/render/RenderState.h"
#include "velmar/io/Files.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/io/models/VelmarModel.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "tests/velmar/engine/drawables/DrawablesTestSupport.h"

namespace {

// A crate of two parts: a 2 x 2 x 2 body about the zero point and a lid
// above it that rises by one unit from frame 0 to frame 10. Positions are
// stored as floats with no quantisation, so the stored units are model units.
ModelSource crateSource()
{
    ModelSource source;
    // Only frames 0 and 10 are stored, although the model counts 11. A frame between them is
    // interpolated, which the attachment test relies on at frame 5.
    source.storedFrames = {0, 10};
    source.frameCount = 11;
    ModelSourceMaterial wood;
    wood.name = "wood";
    wood.maps.push_back({"Diffuse Color", "crate_a.png", 0});
    source.materials = {wood};
    // The first name is skin 0 and the two variants are skins 1 and 2, so 2 is the highest skin
    // that can be selected.
    source.textureSets.push_back({"crate_a.png", {"crate_b.png", "crate_c.png"}});
    source.animations["open"] = {0, 10};
    source.animations["shut"] = {2, 4};
    ModelSourceMesh body;
    body.name = "body";
    // Sizes are full extents about the centre, so 2 gives a body from -1 to 1 on each axis.
    body.size[0] = body.size[1] = body.size[2] = 2.0f;
    body.positionType = "float";
    ModelSourceMesh lid;
    lid.name = "lid";
    lid.size[0] = 2.0f;
    lid.size[1] = 0.5f;
    lid.size[2] = 2.0f;
    // With a height of 0.5 this centre puts the lid between y 1.0 and 1.5, resting on the body's
    // top. The expected bounds and pick results depend on these numbers.
    lid.centre[1] = 1.25f;
    lid.positionType = "float";
    // Three offsets for each stored frame: none at frame 0, then one unit up in y at frame 10.
    lid.motion = {0, 0, 0, 0, 1, 0};
    source.meshes = {body, lid};
    // Six numbers for each stored frame, position first and then rotation in degrees. The point
    // goes from (1, 0, 0) to (1, 2, 0) and keeps its quarter turn about y.
    source.dummies.push_back({"hand", {1, 0, 0, 0, 90, 0, 1, 2, 0, 0, 90, 0}});
    return source;
}

// Builds a single untextured cube, centred on the zero point, for tests that need a known size and
// nothing else. A size of 2 puts its front face at z = 1, which makes the expected ray distances
// easy to work out.
ModelSource singleBox(float size)
{
    ModelSource source;
    ModelSourceMaterial plain;
    plain.name = "plain";
    source.materials = {plain};
    ModelSourceMesh box;
    box.name = "box";
    box.size[0] = box.size[1] = box.size[2] = size;
    box.positionType = "float";
    box.uvs2 = false;
    source.meshes = {box};
    return source;
}

// Gives each test its own directory of model files, an empty cache and the three crate textures.
// The base set-up runs last and the base teardown first, so the files, the root and the cache
// entries outlast whatever the base class manages.
class ModelNodeTest : public DrawablesTest {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/cv_model_node_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        setResourceRoot(dir);
        // Tests reuse names such as crate.vqb2, so an entry left from before would stand in for
        // the file that this test writes.
        modelCache().clear();
        // Registered in skin order, so textures[i] is the one that skin i has to select. The last
        // argument grows with the list and runs 20, 21, 22.
        for (const char* name : {"crate_a.png", "crate_b.png", "crate_c.png"})
            textures.push_back(fakeLoadedTexture(name, 64, 64, 20 + static_cast<uint32_t>(textures.size())));
        write(crateSource(), "crate.vqb2");
        DrawablesTest::SetUp();
    }
    void TearDown() override
    {
        DrawablesTest::TearDown();
        modelCache().clear();
        setResourceRoot("/");
        EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    // Writes a model into the test directory under the given name. A failed assertion leaves only
    // this helper, so the failure is recorded but the calling test carries on.
    void write(const ModelSource& source, const std::string& name)
    {
        std::string error;
        ASSERT_TRUE(writeModelFiles(source, dir + name, error)) << error;
        setResourceRoot(dir);
    }
    // Adds a crate at the given depth and settles it, so that its world placement is up to date
    // before the test reads it. The camera looks down negative z: the default stands 10 units
    // ahead, and a positive z is behind the camera.
    Model* crate(float zPosition = -10.0f)
    {
        Model* m = add(new Model("crate.vqb2"));
        m->setPosition(0, 0, zPosition);
        settle(m);
        return m;
    }
    // Returns a borrowed pointer, since the entry stays owned by the cache. Ask for a name only
    // after a node has loaded it.
    static ModelData* cached(const std::string& name) { return modelCache().at(name).get(); }

    std::string dir;
    std::vector<TextureData*> textures;
};

TEST_F(ModelNodeTest, LoadsByNameOnceAndUnloadsWithAnEmptyName)
{
    Model* m = crate();
    ModelData* data = cached("crate.vqb2");
    EXPECT_EQ(data->useCount, 1);
    ASSERT_EQ(m->getRenderDataList().size(), 2u);
    EXPECT_EQ(m->getMainRenderData(), m->getRenderDataList()[0]);
    EXPECT_TRUE(m->flags & Object3D::kDrawable);
    EXPECT_TRUE(m->flags & Model::kModelNodeFlag);
    EXPECT_EQ(m->getModelData(), data->fullModel);
    // The body and the lid at frame 0 span y from -1 to 1.5.
    EXPECT_FLOAT_EQ(m->width, 2.0f);
    EXPECT_FLOAT_EQ(m->height, 2.5f);
    // The suffix \":crate.vqb2\" is 11 characters long, hence the 11 taken off the length.
    EXPECT_EQ(m->toString().substr(m->toString().size() - 11), ":crate.vqb2");

    m->loadModel("crate.vqb2", 1);
    EXPECT_EQ(data->useCount, 1) << "the same name loads nothing";
    // An empty name is the way to unload. The cache entry itself stays, which is why data can
    // still be read after its use count has dropped to 0.
    m->loadModel("", 1);
    EXPECT_EQ(data->useCount, 0);
    EXPECT_FALSE(data->hasData()) << "the last user gave it back";
    EXPECT_EQ(m->getModelName(), "");
    EXPECT_TRUE(m->getRenderDataList().empty());
    EXPECT_FALSE(m->flags & Object3D::kDrawable);
    // Without a model the node refers to the shared empty data instead of null, and its mesh scale
    // is back at 1.
    EXPECT_EQ(m->getModelResource(), emptyModelData());
    EXPECT_EQ(m->meshScale, 1.0f);

    // No file of this name was written. The failed load must leave the name empty, not
    // \"ghost.vqb2\", and the node undrawable.
    m->loadModel("ghost.vqb2", 1);
    EXPECT_EQ(m->getModelName(), "");
    EXPECT_FALSE(m->flags & Object3D::kDrawable);
}

TEST_F(ModelNodeTest, UnloadingTheDataEmptiesTheNodeUntilTheyReturn)
{
    Model* m = crate();
    ModelData* data = cached("crate.vqb2");
    // The test unloads the data directly and makes no call on the node. As flags is read as a
    // plain field, the node must already have been told by the time unload returns, and again when
    // load brings the meshes back.
    data->unload();
    EXPECT_TRUE(m->getRenderDataList().empty());
    EXPECT_FALSE(m->flags & Object3D::kDrawable);
    ASSERT_TRUE(data->load());
    EXPECT_EQ(m->getRenderDataList().size(), 2u);
    EXPECT_TRUE(m->flags & Object3D::kDrawable);
}

TEST_F(ModelNodeTest, PartVisibilityDrivesTheDrawsAndTheBounds)
{
    Model* m = crate();
    EXPECT_EQ(m->getMeshDraws().size(), 2u);
    m->setPartVisible("lid", false);
    EXPECT_EQ(m->getMeshDraws().size(), 1u);
    // A hidden part leaves a gap at its mesh index, so index 1 gives null and does not move on to
    // another mesh. The list from getMeshDraws does get shorter.
    EXPECT_EQ(m->getMeshDraw(1), nullptr);
    Vec3 lo, hi;
    m->getBounds(lo, hi);
    // With the lid hidden the top drops from 1.5 to the body's own 1.0.
    EXPECT_FLOAT_EQ(hi.y, 1.0f) << "a hidden part adds no bounds";
    m->setAllPartsVisible(false);
    EXPECT_FALSE(m->flags & Object3D::kDrawable);
    m->setPartVisible("body", true);
    EXPECT_TRUE(m->flags & Object3D::kDrawable);
    // The lid is still hidden here, so hasPart answers by name and not by visibility.
    EXPECT_TRUE(m->hasPart("lid"));
    EXPECT_FALSE(m->hasPart("wheel"));
    EXPECT_FALSE(m->setPartFlag("body", 9, 1)) << "eight bytes only";
    // The result tells whether the byte changed: the first write returns true, and the same value
    // written again returns false.
    EXPECT_TRUE(m->setPartFlag("body", Model::PartState::kCastsNoShadow, 1));
    EXPECT_FALSE(m->setPartFlag("body", Model::PartState::kCastsNoShadow, 1));
}

TEST_F(ModelNodeTest, FramesClipsAndKeyFrames)
{
    Model* m = crate();
    EXPECT_EQ(m->lastFrame, 10);
    EXPECT_EQ(m->animationFrameCount, 11);
    EXPECT_TRUE(m->hasAnimation());
    // A range is packed into one integer, with the first frame in the low 16 bits and the last in
    // the high 16. \"shut\" is therefore 2 + 4 x 65536 = 262146.
    EXPECT_EQ(m->getAnimationRange("open"), 0 | (10 << 16));
    EXPECT_EQ(m->getAnimationRange("shut"), 2 | (4 << 16));
    m->setFrame(50.0f);
    EXPECT_EQ(m->getCurrentFrame(), 10.0f) << "set back to the last frame";
    // At frame 10 the lid has risen: the lid's draw and the bounds follow.
    const Model::MeshDraw* lid = m->getMeshDraw(1);
    ASSERT_NE(lid, nullptr);
    // The lid's centre has risen from 1.25 to 2.25, and half its height of 0.5 puts the top at
    // 2.5. From the body's bottom at -1 that makes the whole height 3.5.
    EXPECT_FLOAT_EQ(lid->boundsMax.y, 2.5f);
    EXPECT_FLOAT_EQ(lid->sphereCentre.y, 2.25f);
    EXPECT_FLOAT_EQ(m->height, 3.5f);
    // The second argument is a fraction of the clip: half way through frames 2 to 4 is frame 3.
    m->setAnimation("shut", 0.5f);
    EXPECT_EQ(m->getCurrentFrame(), 3.0f);
    Model* still = add(new Model());
    // This node shares the cached data with the first one, which now stands at frame 3. The frame
    // belongs to the node, so this one is at 0.
    still->loadModel("crate.vqb2", 0);
    EXPECT_EQ(still->getCurrentFrame(), 0.0f);
}

TEST_F(ModelNodeTest, SkinBeyondTheVariantsSelectsTheLast)
{
    Model* m = crate();
    // The state is held by reference and read again after each setSkin, so changing the skin has
    // to update the same render data and not replace it. The texture check compares the address of
    // the ids, not their values.
    const RenderState& state = m->getMainRenderData()->renderState;
    EXPECT_EQ(state.getTexture(0), &textures[0]->glIds);
    m->setSkin(99);
    EXPECT_EQ(m->getSkin(), 2);
    EXPECT_EQ(state.getTexture(0), &textures[2]->glIds);
    // The skin was held to 2 by the call with 99, and a negative index must not bring it back to
    // the first.
    m->setSkin(-1);
    EXPECT_EQ(m->getSkin(), 2);
    m->setSkin(1);
    EXPECT_EQ(state.getTexture(0), &textures[1]->glIds);
}

TEST_F(ModelNodeTest, MissingLevelsOfDetailFallBack)
{
    write(singleBox(2.0f), "tower.vqb2");
    // The \"mq_\" prefix makes this file the medium level of tower.vqb2. The cubes differ in size,
    // and no low level is written.
    write(singleBox(1.0f), "mq_tower.vqb2");
    Model* m = add(new Model("tower.vqb2"));
    ModelData* data = cached("tower.vqb2");
    ASSERT_NE(data->mediumModel, nullptr);
    ASSERT_EQ(data->lowModel, nullptr);
    // Level 2 is missing, so the node shows the medium model. The applied level becomes 1 while
    // the request stays 2, and both must be kept apart.
    m->setLevelOfDetail(2);
    EXPECT_EQ(m->getModelData(), data->mediumModel);
    EXPECT_EQ(m->getAppliedLevel(), 1);
    EXPECT_EQ(m->getRequestedLevel(), 2);
    m->setLevelOfDetail(7);
    EXPECT_EQ(m->getRequestedLevel(), 2) << "not a level";
    m->setLevelOfDetail(0);
    EXPECT_EQ(m->getModelData(), data->fullModel);
    // A level asked for before the data arrive is applied when they do.
    Model* early = add(new Model());
    early->setLevelOfDetail(1);
    early->loadModel("tower.vqb2", 0);
    EXPECT_EQ(early->getModelData(), data->mediumModel);
}

TEST_F(ModelNodeTest, QuantisedPositionsScaleAndOffsetTheMesh)
{
    ModelSource source = singleBox(2.0f);
    source.quantScale = 256.0f;
    source.quantOffset = 8.0f;
    source.meshes[0].positionType = "short";
    write(source, "stone.vqb2");
    Model* m = add(new Model("stone.vqb2"));
    m->setModelScale(2.0f);
    // The mesh scale is the model scale over the quantisation scale, 2 / 256. The child scale is
    // its inverse, 256 / 2 = 128, which undoes the tiny mesh scale for attached nodes.
    EXPECT_FLOAT_EQ(m->meshScale, 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(m->childScale, 128.0f);
    EXPECT_FLOAT_EQ(m->meshOffset, -8.0f);
    EXPECT_TRUE(m->flags & Object3D::kMeshScaleInUse);
    m->setPosition(5, 0, 0);
    settle(m);
    // A stored corner c stands for (c - 8) / 256 model units, doubled by the model scale.
    const float stored = 8.0f + 1.0f * 256.0f;
    // w[0] scales x and w[12] moves it. The stored corner is 264, and 264 x 2 / 256 = 2.0625. The
    // offset of 8 takes 0.0625 off the translation, leaving 4.9375, so the corner lands at 7.
    const float* w = m->world.m;
    EXPECT_FLOAT_EQ(w[0] * stored + w[12], 5.0f + 2.0f);
}

TEST_F(ModelNodeTest, AttachedNodesFollowTheirPoint)
{
    Model* m = crate();
    // The node is owned by the fixture but has no parent yet, as attachToPoint refuses a node that
    // already has another one.
    DisplayObject* torch = own(makeNode("torch"));
    m->attachToPoint("hand", torch);
    EXPECT_EQ(torch->getParent(), m);
    EXPECT_EQ(m->getAttachmentPointName(torch), "hand");
    EXPECT_EQ(torch->getLayer(), root);
    EXPECT_TRUE(torch->flags & Object3D::kIn3DLayer);
    EXPECT_FLOAT_EQ(torch->x, 1.0f);
    EXPECT_FLOAT_EQ(torch->rotationY, 90.0f);
    // Attached nodes are moved by setFrame itself; the test does not settle again before it reads
    // their position.
    m->setFrame(5.0f);
    EXPECT_FLOAT_EQ(torch->y, 1.0f) << "half way between the stored frames";
    m->setFrame(10.0f);
    EXPECT_FLOAT_EQ(torch->y, 2.0f);
    // With true the point is returned in world space, so the node's own z of -10 is included.
    const Vec3 global = m->getAttachmentPointPosition("hand", true);
    EXPECT_FLOAT_EQ(global.z, -10.0f);
    EXPECT_FLOAT_EQ(global.y, 2.0f);
    EXPECT_TRUE(m->findAttachmentPoint("hand"));
    EXPECT_FALSE(m->findAttachmentPoint("foot"));

    DisplayObject* elsewhere = node("elsewhere");
    DisplayObject* held = own(makeNode("held"));
    elsewhere->addChild(held);
    m->attachToPoint("hand", held);
    EXPECT_EQ(held->getParent(), elsewhere) << "a node with another parent is refused";
    EXPECT_EQ(m->getAttachmentPointName(held), "");

    // Removing the child in the ordinary way must also clear it from the point, whose list then
    // becomes null.
    m->removeChild(torch);
    EXPECT_EQ(m->getAttachedNodes("hand"), nullptr);
    m->attachToPoint("hand", torch);
    // detachAllFromPoint releases the nodes it detaches, so the fixture has to give up its
    // ownership first. The released state is read before the flush, and nothing uses torch after
    // it.
    forget(torch);
    m->detachAllFromPoint("hand");
    EXPECT_EQ(torch->getParent(), nullptr);
    EXPECT_TRUE(torch->isReleased());
    flushReleasedObjects();
}

TEST_F(ModelNodeTest, PickingByRay)
{
    Model* m = crate();
    Vec3 hit;
    // Precise: the body's front face at z = 1 of the model, 9 units ahead.
    const float precise = m->intersectSegment(Vec3{0.5f, 0, 0}, Vec3{0, 0, -1}, &hit, true, false);
    // The crate stands at z = -10, so its front face is at -9 in the world. The result is the
    // distance along the ray, while the hit point is in world space.
    EXPECT_NEAR(precise, 9.0f, 1e-4f);
    EXPECT_NEAR(hit.z, -9.0f, 1e-4f);
    EXPECT_EQ(m->getLastHitMesh(), m->getModelData()->meshes[0].get());
    EXPECT_GE(m->getLastHitTriangle(), 0);
    // From the screen centre through the camera: no hit model, so the boxes.
    EXPECT_NEAR(m->raycast(&hit, false, false, 240.0f, 160.0f), 9.0f, 1e-3f);
    // The screen is 480 by 320, so (240, 160) is its centre, where the crate stands. (5, 5) is
    // near a corner and misses.
    EXPECT_TRUE(m->hitTestPoint(false, 240.0f, 160.0f));
    EXPECT_FALSE(m->hitTestPoint(false, 5.0f, 5.0f));
    // A hidden part is not hit; the lid alone stands higher.
    m->setPartVisible("body", false);
    // A miss is reported as -1, which cannot be confused with a distance. The ray runs at y = 0,
    // where only the hidden body stood.
    EXPECT_EQ(m->intersectSegment(Vec3{0.5f, 0, 0}, Vec3{0, 0, -1}, &hit, true, false), -1.0f);
    EXPECT_GT(m->intersectSegment(Vec3{0.5f, 1.25f, 0}, Vec3{0, 0, -1}, &hit, true, false), 0.0f);
    // Custom bounds replace the meshes.
    m->setCustomBounds(Vec3{-5, -5, -5}, Vec3{5, 5, 5});
    // The custom box reaches 5 units towards the camera from z = -10, so the ray meets it after 5
    // units and not after 9, even in the precise mode.
    EXPECT_NEAR(m->intersectSegment(Vec3{0.5f, 0, 0}, Vec3{0, 0, -1}, &hit, true, false), 5.0f, 1e-4f);
    // Without a place for the hit point, a hit is reported as 1 and not as the distance of 5.
    EXPECT_EQ(m->intersectSegment(Vec3{0.5f, 0, 0}, Vec3{0, 0, -1}, nullptr, true, false), 1.0f);
    m->clearCustomBounds();
    EXPECT_FALSE(m->hasHitModel());
}

TEST_F(ModelNodeTest, QuantisedModelsMeasurePickAndCullInModelUnits)
{
    // The cases pair both position types with offsets and scales that leave the model's real size
    // alone. The negative scale is the hardest: with offset -100 and scale -32, y = 1 is stored as
    // -132 and y = -1 as -68, so the stored minimum and maximum change places and the bounds must
    // still come out in order.
    struct Case {
        const char* positions;
        float offset, scale;
    } cases[] = {{"float", 0.0f, 1.0f}, {"short", 8.0f, 64.0f}, {"float", 3.0f, 0.37f}, {"short", -100.0f, -32.0f}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.positions) + " " + std::to_string(c.scale));
        ModelSource source = crateSource();
        source.quantOffset = c.offset;
        source.quantScale = c.scale;
        for (ModelSourceMesh& mesh : source.meshes)
            mesh.positionType = c.positions;
        // A name for each case, as the cache would otherwise hand back the data of the case
        // before.
        const std::string name = "quantised" + std::to_string(n++) + ".vqb2";
        write(source, name);
        Model* m = add(new Model(name));
        m->setModelScale(2.0f);
        m->setPosition(0, 0, -20);
        settle(m);

        // Body from y -1 to 1, lid from 1 to 1.5 at frame 0, doubled by the model scale.
        Vec3 lo, hi;
        m->getBounds(lo, hi);
        EXPECT_NEAR(lo.y, -2.0f, 1e-4f);
        EXPECT_NEAR(hi.y, 3.0f, 1e-4f);
        EXPECT_NEAR(hi.z, 2.0f, 1e-4f);
        EXPECT_NEAR(m->width, 4.0f, 1e-4f);
        EXPECT_NEAR(m->height, 5.0f, 1e-4f);

        // The body's front face stands at z = 2 of the node, 18 ahead; the lid
        // alone at y = 2.5; nothing above it.
        for (bool precise : {true, false}) {
            SCOPED_TRACE(precise ? "triangles" : "boxes");
            Vec3 hit;
            EXPECT_NEAR(m->intersectSegment(Vec3{0.5f, 0, 0}, Vec3{0, 0, -1}, &hit, precise, false), 18.0f, 1e-3f);
            EXPECT_NEAR(hit.z, -18.0f, 1e-3f);
            EXPECT_NEAR(hit.x, 0.5f, 1e-3f);
            // The lid spans y from 2 to 3 once doubled, so a ray at 2.5 meets it and one at 3.5
            // passes above.
            EXPECT_NEAR(m->intersectSegment(Vec3{0.5f, 2.5f, 0}, Vec3{0, 0, -1}, &hit, precise, false), 18.0f, 1e-3f);
            EXPECT_EQ(m->intersectSegment(Vec3{0.5f, 3.5f, 0}, Vec3{0, 0, -1}, &hit, precise, false), -1.0f);
        }
        EXPECT_TRUE(m->hitTestPoint(false, 240.0f, 160.0f));

        // The counter moves on before each pass, so that culling is done for a new frame and not
        // judged by the one before.
        frameCounter += 2;
        m->cullAndRender();
        EXPECT_FALSE(m->isNothingDrawn());
        EXPECT_FALSE(m->isPartCulled(0));
        EXPECT_FALSE(m->isPartCulled(1));
        // Emptied after each pass, so that no draw is left queued when the node moves or the next
        // case begins.
        root->clearRenderQueues();
        m->setPosition(0, 0, 20);  // behind the camera
        settle(m);
        frameCounter += 2;
        m->cullAndRender();
        EXPECT_TRUE(m->isNothingDrawn());
        root->clearRenderQueues();
        m->setPosition(1000, 0, -20);
        settle(m);
        frameCounter += 2;
        m->cullAndRender();
        EXPECT_TRUE(m->isNothingDrawn()) << "far off to the side";
        root->clearRenderQueues();
    }
}

TEST_F(ModelNodeTest, HitModelServesTheImpreciseTests)
{
    write(singleBox(2.0f), "tank.vqb2");
    // The \"hit_\" prefix makes this the hit model of tank.vqb2. It is four times larger, so the
    // distance shows which of the two was tested.
    write(singleBox(8.0f), "hit_tank.vqb2");
    Model* m = add(new Model("tank.vqb2"));
    m->setPosition(0, 0, -20);
    settle(m);
    ASSERT_TRUE(m->hasHitModel());
    Vec3 hit;
    // The imprecise test meets the large cube at 20 - 4 = 16; the precise one goes to the drawn
    // mesh at 20 - 1 = 19.
    EXPECT_NEAR(m->intersectSegment(Vec3{0, 0, 0}, Vec3{0, 0, -1}, &hit, false, false), 16.0f, 1e-3f);
    EXPECT_NEAR(m->intersectSegment(Vec3{0, 0, 0}, Vec3{0, 0, -1}, &hit, true, false), 19.0f, 1e-3f);
}

// ---- drawing ----------------------------------------------------------------------------

TEST_F(ModelNodeTest, EveryMeshCulledMeansNothingDrawn)
{
    Model* m = crate(+20.0f);  // behind the camera
    frameCounter = 40;
    m->cullAndRender();
    EXPECT_TRUE(m->isNothingDrawn());
    EXPECT_TRUE(m->isPartCulled(0));
    EXPECT_TRUE(m->isPartCulled(1));
    m->setPosition(0, 0, -10);
    settle(m);
    frameCounter = 41;
    m->cullAndRender();
    EXPECT_FALSE(m->isNothingDrawn());
    EXPECT_FALSE(m->isPartCulled(0));
    // The frame recorded is 41, the one in which something was drawn, after a pass in frame 40
    // that culled both meshes.
    EXPECT_EQ(m->getLastRenderedFrame(), 41u);
}

TEST_F(ModelNodeTest, MeshesGoToTheirQueuesAndObscuredCopiesToTheirs)
{
    Model* m = crate();
    // The split has to be on before drawing, since it makes the second set of render data that
    // goes to the obscured queue.
    m->enableRenderDataSplit(1, false);
    ++frameCounter;
    m->cullAndRender();
    RenderQueue* opaque = root->findRenderQueue("l3dOpaque");
    RenderQueue* obscured = root->findRenderQueue("l3dOpaqueObscured");
    ASSERT_NE(opaque, nullptr);
    ASSERT_NE(obscured, nullptr);
    EXPECT_EQ(m->getRenderDataList()[0]->getCachedQueue(), opaque);
    EXPECT_EQ(m->getRenderDataList()[1]->getCachedQueue(), opaque);
    EXPECT_EQ(m->getObscuredRenderData()[0]->getCachedQueue(), obscured);
    EXPECT_FALSE(obscured->isEmpty());
    root->clearRenderQueues();
}

TEST_F(ModelNodeTest, InA2DLayerTranslucentMeshesFollowTheOpaqueOnesInOrder)
{
    auto* flat = own(new Layer2D());
    Model* m = own(new Model("crate.vqb2"));
    flat->addChild(m);
    m->setPosition(240, 160, 0);
    m->setScale(20, 20, 20);
    m->setColor(0xFFFFFF, 0.5f);
    settle(m);
    m->setSkin(1);  // the materials again, with the new alpha
    ++frameCounter;
    m->cullAndRender();
    RenderQueue* holding = flat->getTempAlphaQueue();
    RenderQueue* main = flat->findRenderQueue(Layer2D::kQueue);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(m->isNothingDrawn());
    ASSERT_TRUE(m->getMainRenderData()->queueFlags & RenderData::kQueueTranslucent);
    // The render data still names the holding queue, where it was first put. The entries
    // themselves have been moved to the layer's main queue, so the holding queue is empty and the
    // main one is not.
    EXPECT_EQ(m->getMainRenderData()->getCachedQueue(), holding);
    EXPECT_TRUE(holding->isEmpty()) << "moved into the layer's queue";
    EXPECT_FALSE(main->isEmpty());
    flat->clearRenderQueues();
}

TEST_F(ModelNodeTest, ClipRectangleCutToNothingDrawsNothing)
{
    Model* m = crate();
    // This rectangle covers the whole 480 by 320 screen, so it must not cull anything.
    m->setClipRect(0.0f, 0.0f, 480.0f, 320.0f);
    frameCounter = 50;
    m->cullAndRender();
    EXPECT_FALSE(m->isNothingDrawn());
    // A rectangle away from the model culls every mesh.
    m->setClipRect(0.0f, 0.0f, 20.0f, 20.0f);
    frameCounter = 51;
    m->cullAndRender();
    EXPECT_TRUE(m->isNothingDrawn());
    // Zero height must not read as "no clipping".
    m->setClipRect(200.0f, 100.0f, 80.0f, 0.0f);
    frameCounter = 52;
    m->cullAndRender();
    EXPECT_TRUE(m->isNothingDrawn());
}

TEST_F(ModelNodeTest, TranslucentMeshSortsAtItsParentsDepthPlusTheOffset)
{
    DisplayObject* holder = add(makeNode("holder"));
    Model* m = own(new Model("crate.vqb2"));
    holder->addChild(m);
    m->setPosition(0, 0, -10);
    m->setColor(0xFFFFFF, 0.5f);
    m->depthOffset = 3.0f;
    settle(m);
    frameCounter = 60;
    // Done after the frame counter is set, so that this depth counts for frame 60.
    holder->computeDepth(0, 0, -7, 1);  // the parent's depth this frame: 7
    m->setSkin(1);                      // materials again, with the new alpha
    m->cullAndRender();
    EXPECT_TRUE(m->getMainRenderData()->renderState.hasDrawFlag(RenderState::kDrawTranslucent));
    // The parent's depth of 7 plus the offset of 3 gives 10. Starting from the model's own
    // distance of 10 would give 13, so the two cannot be mixed up.
    EXPECT_FLOAT_EQ(m->getMainRenderData()->sortDepth, 10.0f);
}

TEST_F(ModelNodeTest, MaterialsTakeTheNodesSettings)
{
    Model* m = crate();
    m->noTexture = true;
    m->setUnlit(true);
    m->setDrawOnTop(true);
    m->setOpaqueFirst(false);
    m->cullBackFaces = true;
    // The settings above reach the render states when the materials are applied, and choosing
    // another skin does that, so this call has to come after them.
    m->setSkin(2);  // the materials again
    for (RenderData* data : m->getRenderDataList()) {
        const RenderState& state = data->renderState;
        EXPECT_FALSE(state.hasFeature(RenderState::kFeatureTexture));
        EXPECT_FALSE(state.hasFeature(RenderState::kFeatureLighting));
        EXPECT_TRUE(state.hasFeature(RenderState::kFeatureCullBackFaces));
        EXPECT_TRUE(data->queueFlags & RenderData::kQueueOnTop);
        EXPECT_TRUE(data->queueFlags & RenderData::kQueueOpaqueFirst);
        EXPECT_TRUE(data->queueFlags & RenderData::kQueueTemporaryAlpha);
        EXPECT_EQ(state.color, static_cast<int32_t>(0xFFFFFFFFu));
    }
    // A part colour replaces the node colour on its mesh only.
    m->setPartFlag("lid", 0, 0x10);
    m->setPartFlag("lid", 1, 0x20);
    m->setPartFlag("lid", 2, 0x30);
    // Bytes 0 to 2 hold red, green and blue, and this byte switches them on. The colour shows up
    // at the next draw as 0x102030FF, with the alpha in the lowest byte.
    m->setPartFlag("lid", Model::PartState::kColorSet, 1);
    ++frameCounter;
    m->cullAndRender();
    EXPECT_EQ(m->getRenderDataList()[1]->renderState.color, 0x102030FF);
    EXPECT_EQ(m->getRenderDataList()[0]->renderState.color, static_cast<int32_t>(0xFFFFFFFFu));
    root->clearRenderQueues();
}

TEST_F(ModelNodeTest, SplitDrawsEveryMeshAgainWhereObscured)
{
    Model* m = crate();
    m->enableRenderDataSplit(1, false);
    ASSERT_EQ(m->getObscuredRenderData().size(), 2u);
    for (RenderData* data : m->getObscuredRenderData()) {
        // These copies pass the depth test where something nearer has already been drawn, which is
        // how the hidden areas get their own look.
        EXPECT_TRUE(data->renderState.hasDrawFlag(RenderState::kDrawDepthGreater));
        EXPECT_TRUE(data->queueFlags & RenderData::kQueueObscured);
    }
    m->disableRenderDataSplit(false);
    EXPECT_TRUE(m->getObscuredRenderData().empty());
}

TEST_F(ModelNodeTest, ShadowResourcesFollowTheShadowMode)
{
    // Shadow meshes are built from 16-bit positions.
    ModelSource source = singleBox(2.0f);
    source.meshes[0].positionType = "short";
    // The second box is a copy and so keeps the 16-bit positions; only its name has to differ. Two
    // meshes let the list sizes show that neither was left out.
    source.meshes.push_back(source.meshes[0]);
    source.meshes[1].name = "box2";
    write(source, "block.vqb2");
    Model* m = add(new Model("block.vqb2"));
    m->setPosition(0, 0, -10);
    settle(m);
    fake.shadowMode = 2;
    m->setCastsShadows(true, false);
    m->setReceivesShadows(true, false);
    EXPECT_EQ(m->getCascadesPrepared(), 1);
    EXPECT_EQ(m->getShadowList(0).size(), 2u);
    EXPECT_TRUE(m->getShadowList(1).empty());
    EXPECT_TRUE(m->getMainRenderData()->renderState.hasFeature(RenderState::kFeatureShadowReceiving));
    fake.cascadedShadowMaps = 1;
    // The call makes the node read the shadow mode and the cascade setting again. With cascades
    // on, the prepared lists grow from one to four, and each needs both meshes.
    m->updateShadowReceiving();
    EXPECT_EQ(m->getCascadesPrepared(), 4);
    EXPECT_EQ(m->getShadowList(3).size(), 2u);

    fake.shadowMode = 1;
    m->updateShadowReceiving();
    ASSERT_EQ(m->getShadowVolumes().size(), 2u);
    // Six sides of two triangles each make 12. In this mode volumes do the casting, so list 0
    // holds the meshes that receive shadows and the other cascades are dropped.
    EXPECT_EQ(m->getShadowVolumes()[0].triangleCount, 12) << "a box of two triangles a side";
    EXPECT_EQ(m->getShadowVolumes()[0].owner, m);
    EXPECT_EQ(m->getShadowList(0).size(), 2u) << "the receivers";
    EXPECT_TRUE(m->getShadowList(3).empty());

    // Switching shadows off must clear all four lists, the volumes and the receiving state, even
    // though the node is still set to cast and receive.
    fake.shadowMode = 0;
    m->updateShadowReceiving();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(m->getShadowList(i).empty());
    EXPECT_TRUE(m->getShadowVolumes().empty());
    for (RenderData* data : m->getRenderDataList()) {
        EXPECT_FALSE(data->renderState.isTextureSet(13));
        EXPECT_FALSE(data->renderState.hasFeature(RenderState::kFeatureShadowReceiving));
    }
    m->setCastsShadows(false, false);
    m->setReceivesShadows(false, false);
    fake.cascadedShadowMaps = 0;
}

}  // namespace
