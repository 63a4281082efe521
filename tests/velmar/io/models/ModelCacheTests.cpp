/*
 * Exercises the process-wide model cache by file name: users acquire and release a ModelData,
 * preloading holds it without a user, and its data come and go while the entry itself stays in the
 * cache. The tests write small models into the fixture's folder, load them through the cache and
 * look at counts, data pointers and level-of-detail slots. The cache and wantedResourceModifiers
 * are global state, so the fixture empties the one and restores the other around every test.
 */
#include "tests/velmar/io/models/ModelTestSupport.h"

#include "tools/modeltool/SeedModels.h"
#include "velmar/engine/core/EngineOptions.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/io/models/ModelCache.h"
#include "velmar/io/models/ModelData.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/models/Vqb2Model.h"

namespace {

// The listeners below are plain functions with no object to count in, so the counts live here; a
// test that reads them must zero them first.
int loadedEvents = 0;
int unloadingEvents = 0;

class ModelCacheTest : public ModelFilesTest {
protected:
    void SetUp() override
    {
        ModelFilesTest::SetUp();
        // Saved before a test can change it, because the modifiers decide which variant of a file
        // a name opens.
        savedModifiers = wantedResourceModifiers;
        modelCache().clear();
    }

    void TearDown() override
    {
        modelCache().clear();
        wantedResourceModifiers = savedModifiers;
        ModelFilesTest::TearDown();
    }

    int32_t savedModifiers = 0;
};

TEST_F(ModelCacheTest, UsersKeepAModelLoaded)
{
    writeModel(seedModelSource(false), "soldier.vqb2");
    ModelData* first = acquireModel("soldier.vqb2");
    ASSERT_TRUE(first);
    EXPECT_EQ(acquireModel("soldier.vqb2"), first);
    EXPECT_EQ(first->useCount, 2);
    releaseModel(first);
    EXPECT_TRUE(first->hasData());
    EXPECT_TRUE(first->loaded);
    releaseModel(first);
    EXPECT_FALSE(first->hasData());
    EXPECT_FALSE(first->loaded);
    // A release too many takes the count to -1 instead of stopping at 0. The entry survives that,
    // and the next acquire hands out the same pointer with its data loaded.
    releaseModel(first);
    EXPECT_EQ(first->useCount, -1);
    EXPECT_FALSE(first->hasData());

    // A later user loads it again.
    EXPECT_EQ(acquireModel("soldier.vqb2"), first);
    EXPECT_TRUE(first->hasData());
    EXPECT_EQ(acquireModel(""), nullptr);
}

TEST_F(ModelCacheTest, PreloadedModelOutlivesItsUsers)
{
    writeModel(seedModelSource(false), "soldier.vqb2");
    preloadModel("soldier.vqb2");
    ModelData* model = modelCache().at("soldier.vqb2").get();
    EXPECT_TRUE(model->keepLoaded);
    // Preloading sets keepLoaded but counts no user, so the acquire and release that follow go 0,
    // 1, 0 without dropping the data.
    EXPECT_EQ(model->useCount, 0);
    EXPECT_EQ(acquireModel("soldier.vqb2"), model);
    releaseModel(model);
    EXPECT_TRUE(model->hasData());
    // With no user left, taking the mark away frees the data at once; no further release is
    // needed.
    unpreloadModel("soldier.vqb2");
    EXPECT_FALSE(model->hasData());
    EXPECT_FALSE(model->keepLoaded);
    // Once its data are gone, asking for it loads it again.
    EXPECT_EQ(loadModelResource("soldier.vqb2"), model);
    EXPECT_TRUE(model->hasData());
    unpreloadModel("unknown.vqb2");
}

TEST_F(ModelCacheTest, MissingOrForeignFilesAreNotCached)
{
    // A failed load must leave no entry behind, or the file written under that name next would not
    // be found.
    EXPECT_EQ(acquireModel("ghost.vqb2"), nullptr);
    EXPECT_TRUE(modelCache().empty());
    writeModel(seedModelSource(false), "ghost.vqb2");
    EXPECT_NE(acquireModel("ghost.vqb2"), nullptr);

    // The bytes are a valid model; the name's extension alone gets it refused.
    writeModel(seedModelSource(false), "crate.obj");
    EXPECT_EQ(loadModelResource("crate.obj"), nullptr);
    EXPECT_EQ(modelCache().count("crate.obj"), 0u);
}

TEST_F(ModelCacheTest, LevelsOfDetailFollowTheirPrefixes)
{
    ModelSource source = seedModelSource(false);
    writeModel(source, "tower.vqb2");
    // The low level has one mesh against the full model's two, so a maxMeshCount of 2 shows that
    // the largest level counts.
    source.meshes.pop_back();
    writeModel(source, "lq_tower.vqb2");
    ModelData* model = acquireModel("tower.vqb2");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->levelCount, 2);
    EXPECT_EQ(model->levels[1], model->lowModel);
    EXPECT_EQ(model->maxMeshCount, 2);
    EXPECT_FALSE(model->mediumModel);

    writeModel(source, "mq_tower.vqb2");
    writeModel(source, "hit_tower.vqb2");
    // Dropping the only user unloads the model, so the next acquire looks for variants again and
    // picks up the two files just written.
    releaseModel(model);
    model = acquireModel("tower.vqb2");
    ASSERT_EQ(model->levelCount, 3);
    EXPECT_EQ(model->levels[0], model->fullModel);
    EXPECT_EQ(model->levels[1], model->mediumModel);
    EXPECT_EQ(model->levels[2], model->lowModel);
    ASSERT_TRUE(model->hitModel);
    // The hit model keeps its triangles in triangleCache and holds no CPU copy of the position
    // stream.
    EXPECT_FALSE(model->hitModel->meshes[0]->streams[StreamPosition].getData());
    EXPECT_TRUE(static_cast<Vqb2Model&>(*model->hitModel->meshes[0]).triangleCache);
    EXPECT_EQ(model->referenceModel, model->fullModel);
}

TEST_F(ModelCacheTest, LowQualityVariantTakesAttachmentPointsFromThePlainFile)
{
    ModelSource plain = seedModelSource(false);
    writeModel(plain, "knight.vqb2");
    ModelSource low = plain;
    // The second value is y: the head stands at 9 here and at 2 in the plain file, which tells the
    // two sources apart.
    low.dummies[1].records = {0, 9, 0, 0, 0, 0};
    writeModel(low, "knight@lq.vqb2");

    wantedResourceModifiers = 1 << 3;
    ModelData* model = acquireModel("knight.vqb2");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->filePath, "knight@lq.vqb2");
    ASSERT_TRUE(model->referenceSource);
    EXPECT_EQ(model->referenceModel, model->referenceSource);
    EXPECT_EQ(model->referenceModel->getDummyPosition("head", 0.0f).y, 2.0f);
    EXPECT_EQ(model->fullModel->getDummyPosition("head", 0.0f).y, 9.0f);
    releaseModel(model);

    // An entry outlives its users, so it is cleared for the name to be resolved afresh without
    // modifiers.
    modelCache().clear();
    wantedResourceModifiers = 0;
    model = acquireModel("knight.vqb2");
    EXPECT_EQ(model->filePath, "knight.vqb2");
    EXPECT_EQ(model->referenceModel, model->fullModel);
}

void countLoaded(Event* /*event*/)
{
    ++loadedEvents;
}

void countUnloading(Event* /*event*/)
{
    ++unloadingEvents;
}

TEST_F(ModelCacheTest, AnimationsAreListedInNameOrderOnce)
{
    ModelSource source = seedModelSource(false);
    source.animations = {{"walk", {0, 4}}, {"idle", {5, 6}}, {"attack", {7, 10}}};
    writeModel(source, "archer.vqb2");
    ModelData* model = acquireModel("archer.vqb2");
    ASSERT_TRUE(model);
    model->addEventListener(ModelLoadedEvent, FunctorWrapper(&countLoaded));
    model->addEventListener(ModelUnloadingEvent, FunctorWrapper(&countUnloading));
    // Listeners can be added only once the first acquire has returned the model, so counting
    // starts with the unload and reload below. The reload must also not append the animation names
    // a second time.
    loadedEvents = unloadingEvents = 0;
    releaseModel(model);
    EXPECT_EQ(unloadingEvents, 1);
    acquireModel("archer.vqb2");
    EXPECT_EQ(loadedEvents, 1);
    EXPECT_EQ(model->animationNames, (std::vector<std::string>{"attack", "idle", "walk"}));
    // Ranges run parallel to the sorted names: index 0 is attack with 7 to 10, index 2 is walk
    // starting at 0.
    ASSERT_EQ(model->animationRanges.size(), 3u);
    EXPECT_EQ(model->animationRanges[0].start, 7);
    EXPECT_EQ(model->animationRanges[0].end, 10);
    EXPECT_EQ(model->animationRanges[2].start, 0);
}

TEST_F(ModelCacheTest, GraphicsReleaseAndRestoreFollowUsers)
{
    writeModel(seedModelSource(false), "kept.vqb2");
    writeModel(seedModelSource(false), "used.vqb2");
    writeModel(seedModelSource(false), "idle.vqb2");
    preloadModel("kept.vqb2");
    ModelData* used = acquireModel("used.vqb2");
    // Loads the data without becoming a user, which is why event 24 leaves this model empty while
    // it restores the preloaded and the used one.
    ModelData* idle = loadModelResource("idle.vqb2");
    ModelData* kept = modelCache().at("kept.vqb2").get();

    dispatchGlobalEvent(23);
    EXPECT_FALSE(kept->hasData() || used->hasData() || idle->hasData());
    dispatchGlobalEvent(24);
    EXPECT_TRUE(kept->hasData());
    EXPECT_TRUE(used->hasData());
    EXPECT_FALSE(idle->hasData());

    // The texture cache hears event 4 too, and may drop the materials' textures first.
    dispatchGlobalEvent(4);
    // The entries are gone, so the three pointers taken above must not be used from here on.
    EXPECT_TRUE(modelCache().empty());
}

}  // namespace
