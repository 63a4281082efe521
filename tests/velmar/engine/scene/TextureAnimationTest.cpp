/*
 * Checks how scene nodes take on textures and step through frame animations. The texture tests
 * fill cache entries by hand, assign them to nodes by name and compare size, texture coordinates
 * and use counts; load and unload events on an entry then reach the nodes attached to it. The
 * animation tests post global events 17 and 18 as one frame, or advance a node directly, and read
 * back its frame, range and recorded callbacks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/scene/FrameAnimationFreeze.h"
#include "velmar/io/SoundHooks.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureFrame.h"

namespace {

// Stands in for a texture whose file a loader has put on the GPU.
TextureData* loadedTexture(const std::string& name, int pixelW, int pixelH, int imageW = 0, int imageH = 0,
                           float scale = 1.0f)
{
    // Entries are looked up by name, so a second call refills the same object. The fields are
    // written without kLoadedEvent, so nodes already attached are not told; finishLoading does
    // that.
    TextureData* t = getTextureEntry(name);
    t->glIds.textureId = 7;
    t->loaded = true;
    t->textureWidth = pixelW;
    t->textureHeight = pixelH;
    t->imageWidth = imageW;
    t->imageHeight = imageH;
    t->scale = scale;
    return t;
}

// Completes an entry that nodes may be waiting on. The event goes out last because listeners take
// their size from the fields set before it.
void finishLoading(TextureData* t, int pixelW, int pixelH)
{
    t->glIds.textureId = 9;
    t->loaded = true;
    t->textureWidth = pixelW;
    t->textureHeight = pixelH;
    t->dispatchEvent(TextureData::kLoadedEvent);
}

class Animated : public DisplayObject {
public:
    explicit Animated(int32_t last, const std::string& label = "anim")
    {
        // Must precede setAnimation: the empty name selects the whole range, which ends at
        // lastFrame.
        lastFrame = last;
        name = label;
        setAnimation("", 0.0f);
    }
    void onFrameChanged(float newFrame, float oldFrame) override { changes.push_back({newFrame, oldFrame}); }
    void onTextureUnloaded() override { ++unloads; }
    std::vector<std::pair<float, float>> changes;
    int unloads = 0;
};

// One finished frame as the application posts it.
void runFrame()
{
    // Both events are needed in this order: 17 opens the frame that 18 finishes.
    dispatchGlobalEvent(17);
    dispatchGlobalEvent(18);
}

struct SoundLog {
    struct Play {
        std::string name;
        float x, y, z;
    };
    static std::vector<Play>& plays()
    {
        static std::vector<Play> list;
        return list;
    }
    static void record(const std::string& soundName, float px, float py, float pz)
    {
        plays().push_back({soundName, px, py, pz});
    }
};

}  // namespace

class TextureTest : public SceneTest {};

TEST_F(TextureTest, FileTextureTakesItsSizeFromTheImageInPoints)
{
    TextureData* t = loadedTexture("hud@2x.png", 256, 128, 200, 100, 2.0f);
    DisplayObject* n = node("n");
    n->setTexture("hud@2x.png");
    EXPECT_EQ(n->getTexture(), t);
    EXPECT_EQ(t->useCount, 1);
    EXPECT_EQ(n->getTextureName(), "hud@2x.png");
    // The image fills 200 of 256 and 100 of 128 pixels, 0.78125 on both axes, and scale 2 makes it
    // 100 by 50 points. v counts from the bottom: 1 - 0.78125 = 0.21875.
    EXPECT_FLOAT_EQ(n->getFrameWidth(), 100.0f);
    EXPECT_FLOAT_EQ(n->getFrameHeight(), 50.0f);
    EXPECT_FLOAT_EQ(n->getUVScale().x, 0.78125f);
    EXPECT_FLOAT_EQ(n->getUVScale().y, 0.78125f);
    EXPECT_FLOAT_EQ(n->getUVStart().x, 0.0f);
    EXPECT_FLOAT_EQ(n->getUVStart().y, 0.21875f);

    // A requested size keeps its units and scales the texture coordinates instead.
    DisplayObject* sized = node("sized");
    sized->setTexture("hud@2x.png", 64.0f, 32.0f);
    EXPECT_FLOAT_EQ(sized->getFrameWidth(), 64.0f);
    EXPECT_FLOAT_EQ(sized->getUVScale().x, 0.5f);   // 64 / 256 * 2
    EXPECT_FLOAT_EQ(sized->getUVScale().y, 0.5f);   // 32 / 128 * 2
    EXPECT_EQ(t->useCount, 2);
}

TEST_F(TextureTest, AtlasFramesSelectTheirRectangle)
{
    loadedTexture("atlas.png", 256, 256);
    // The numbers are width, height, x, y and scale. In a 256 pixel sheet this gives 32 / 256 =
    // 0.125, u = 64 / 256 = 0.25 and v = 1 - (0 + 32) / 256 = 0.875.
    addTextureFrame("icon", "atlas.png", 32, 32, 64, 0, 1);
    DisplayObject* n = node("n");
    n->setTexture("icon");
    EXPECT_EQ(n->getTextureName(), "icon");
    ASSERT_NE(n->getAtlasFrame(), nullptr);
    EXPECT_FLOAT_EQ(n->getFrameWidth(), 32.0f);
    EXPECT_FLOAT_EQ(n->getUVScale().x, 0.125f);
    EXPECT_FLOAT_EQ(n->getUVScale().y, 0.125f);
    EXPECT_FLOAT_EQ(n->getUVStart().x, 0.25f);
    EXPECT_FLOAT_EQ(n->getUVStart().y, 0.875f);
    EXPECT_FLOAT_EQ(n->getTextureRegionStart().x, 64.0f);

    // An atlas of a double-density texture: frame values are in its pixels.
    loadedTexture("atlas2@2x.png", 512, 512, 0, 0, 2.0f);
    // Scale 2 halves the frame to 32 by 16 points, while the coordinates stay pixel ratios: 64 /
    // 512 = 0.125, 32 / 512 = 0.0625, v = 1 - (64 + 32) / 512 = 0.8125.
    addTextureFrame("big", "atlas2@2x.png", 64, 32, 128, 64, 2);
    DisplayObject* big = node("big");
    big->setTexture("big");
    EXPECT_FLOAT_EQ(big->getFrameWidth(), 32.0f);
    EXPECT_FLOAT_EQ(big->getFrameHeight(), 16.0f);
    EXPECT_FLOAT_EQ(big->getUVScale().x, 0.125f);
    EXPECT_FLOAT_EQ(big->getUVScale().y, 0.0625f);
    EXPECT_FLOAT_EQ(big->getTextureRegionStart().x, 128.0f);
    EXPECT_FLOAT_EQ(big->getTextureRegionStart().y, 64.0f);
    EXPECT_FLOAT_EQ(big->getUVStart().x, 0.25f);
    EXPECT_FLOAT_EQ(big->getUVStart().y, 0.8125f);

    // A file name never consults the atlas, even when a frame has that name.
    TextureData* own = loadedTexture("hero.png", 64, 64);
    addTextureFrame("hero.png", "atlas.png", 8, 8, 0, 0, 1);
    DisplayObject* hero = node("hero");
    hero->setTexture("hero.png");
    EXPECT_EQ(hero->getTexture(), own);
    EXPECT_EQ(hero->getAtlasFrame(), nullptr);
    EXPECT_FLOAT_EQ(hero->getFrameWidth(), 64.0f);
}

TEST_F(TextureTest, NamesThatNameNothingLeaveNoTexture)
{
    DisplayObject* n = node("n");
    loadedTexture("first.png", 32, 32);
    n->setTexture("first.png");
    // Covers a name without extension, a missing file and an extension in capitals. A failed
    // assignment must leave no entry behind, or findTexture would return it.
    for (const char* bad : {"no frame of this name", "missing.png", "Missing.PVR"}) {
        n->setTexture(bad);
        EXPECT_EQ(n->getTexture(), emptyTexture()) << bad;
        EXPECT_EQ(n->getTextureName(), "") << bad;
        EXPECT_EQ(findTexture(bad), nullptr) << bad;
    }
    // The first bad name already released first.png, whose entry stays in the cache unused.
    EXPECT_EQ(findTexture("first.png")->useCount, 0);
    n->setTexture("", 12.0f, 8.0f);
    EXPECT_FLOAT_EQ(n->getFrameWidth(), 12.0f);
    EXPECT_FLOAT_EQ(n->getUVScale().x, 1.0f);
}

TEST_F(TextureTest, DataArrivingLaterReappliesTheRegion)
{
    // The entry exists but holds no data yet, so the node attaches with zero size and gets its
    // dimensions from the loaded event.
    TextureData* t = getTextureEntry("late.png");
    auto* n = own(new Animated(0));
    n->setTexture("late.png");
    EXPECT_EQ(n->getTexture(), t);
    EXPECT_FLOAT_EQ(n->getFrameWidth(), 0.0f);
    n->setTextureRegion(16, 0, 32, 32);  // waits silently: nothing is stored
    EXPECT_FLOAT_EQ(n->width, 0.0f);

    finishLoading(t, 128, 64);
    EXPECT_FLOAT_EQ(n->getFrameWidth(), 128.0f);
    // Arguments are x, y, width and height: 32 / 128 = 0.25, 16 / 128 = 0.125, v = 1 - (0 + 32) /
    // 64 = 0.5.
    n->setTextureRegion(16, 0, 32, 32);
    EXPECT_FLOAT_EQ(n->width, 32.0f);
    EXPECT_TRUE(DisplayObject::dimensionsInvalidatedList.contains(n));
    EXPECT_FLOAT_EQ(n->getUVScale().x, 0.25f);
    EXPECT_FLOAT_EQ(n->getUVStart().x, 0.125f);
    EXPECT_FLOAT_EQ(n->getUVStart().y, 0.5f);

    // Unloaded and loaded again: the stored region comes back.
    t->unload();
    EXPECT_EQ(n->unloads, 1);
    finishLoading(t, 128, 64);
    EXPECT_FLOAT_EQ(n->getFrameWidth(), 32.0f);
    EXPECT_FLOAT_EQ(n->getUVStart().x, 0.125f);
}

TEST_F(TextureTest, RemovingTheTextureReleasesItsUser)
{
    TextureData* t = loadedTexture("single.png", 64, 64);
    auto* n = own(new Animated(0));
    n->setTexture("single.png");
    // The node was the last user, so giving up the texture also unloads the entry.
    n->removeTexture();
    EXPECT_EQ(t->useCount, 0);
    EXPECT_FALSE(t->loaded);
    EXPECT_FALSE(t->hasGLData());
    EXPECT_EQ(n->getTexture(), emptyTexture());
    int unloads = n->unloads;
    EXPECT_GE(unloads, 1);
    finishLoading(t, 64, 64);  // no longer listened to
    t->unload();
    EXPECT_EQ(n->unloads, unloads);

    // A dying node gives its texture back as well.
    loadedTexture("single.png", 64, 64);
    {
        DisplayObject holder;
        holder.setTexture("single.png");
        EXPECT_EQ(t->useCount, 1);
    }
    EXPECT_EQ(t->useCount, 0);
}

TEST_F(TextureTest, FrameOffsetsWalkTheSheet)
{
    loadedTexture("sheet.png", 256, 256);
    addTextureFrame("sheetFrame", "sheet.png", 32, 32, 64, 0, 1);
    DisplayObject* n = node("n");
    n->setTexture("sheetFrame");
    struct Case {
        int32_t perRow;
        int32_t frame;
        float u, v;
    };
    // The start is the atlas frame's (0.25, 0.875) and one step is 0.125. Frame 5 with 4 per row
    // is column 1, row 1: (0.25 + 0.125, 0.875 - 0.125). Row length 0 keeps one row, so u = 0.25 +
    // 5 * 0.125. With -1, frame 2 is row 2 / -1 = -2, column 0, and v rises to 1.125.
    const Case cases[] = {
        {4, 0, 0.25f, 0.875f}, {4, 5, 0.375f, 0.75f}, {4, 7, 0.625f, 0.75f},
        {0, 5, 0.875f, 0.875f}, {-1, 2, 0.25f, 1.125f},
    };
    for (const Case& c : cases) {
        n->setFrameLayout(8, 8, c.perRow);
        Vec2 uv = n->getFrameUVOffset(c.frame);
        EXPECT_FLOAT_EQ(uv.x, c.u) << c.perRow << " " << c.frame;
        EXPECT_FLOAT_EQ(uv.y, c.v) << c.perRow << " " << c.frame;
    }
}

class FrameAnimationTest : public SceneTest {
protected:
    void SetUp() override { savedSoundHook = playSoundAtHook; }
    void TearDown() override
    {
        // Frame rate, freeze flag and sound hook are global; a value left behind would change the
        // steps or sounds of later tests.
        setFrameRate(30);
        freezeFrameAnimations = false;
        playSoundAtHook = savedSoundHook;
        SoundLog::plays().clear();
        SceneTest::TearDown();
    }
    void (*savedSoundHook)(const std::string&, float, float, float) = nullptr;
};

TEST_F(FrameAnimationTest, FramesAdvanceAtThirtyPerSecond)
{
    auto* n = own(new Animated(9));
    n->playAnimation();
    EXPECT_TRUE(n->areAnimationUpdatesRegistered());
    runFrame();
    EXPECT_FLOAT_EQ(n->getCurrentFrame(), 1.0f);
    dispatchGlobalEvent(18);  // a second finish without a frame start counts once
    EXPECT_FLOAT_EQ(n->getCurrentFrame(), 1.0f);

    // A step is playSpeed * 30 / frame rate, here half a frame: 1.0 becomes 1.5.
    setFrameRate(60);
    runFrame();
    EXPECT_FLOAT_EQ(n->getCurrentFrame(), 1.5f);

    freezeFrameAnimations = true;
    runFrame();
    EXPECT_FLOAT_EQ(n->getCurrentFrame(), 1.5f);
    freezeFrameAnimations = false;

    n->playSpeed = -2.0f;
    runFrame();
    EXPECT_FLOAT_EQ(n->getCurrentFrame(), 0.5f);

    n->stopAnimation();
    EXPECT_FALSE(n->areAnimationUpdatesRegistered());
    runFrame();
    EXPECT_FLOAT_EQ(n->getCurrentFrame(), 0.5f);

    // Nothing to play: no listeners.
    auto* still = own(new Animated(0));
    still->playAnimation();
    EXPECT_TRUE(still->isPlaying());
    EXPECT_FALSE(still->areAnimationUpdatesRegistered());
}

TEST_F(FrameAnimationTest, EndOfRangeWrapsOrStops)
{
    auto* n = own(new Animated(9));
    n->playAnimation();
    n->setFrame(9.0f);
    n->advanceAnimation(false, 1.0 / 60.0);
    EXPECT_EQ(n->getCurrentFrame(), 0.0f);  // exactly the start; the half frame is dropped

    // Despite the method's name, the flag decides what happens at the end: false stops there and
    // drops the listeners, true wraps round.
    n->setAnimationPlayOnce("", false);
    n->setFrame(9.0f);
    n->advanceAnimation(false, 1.0 / 60.0);
    EXPECT_EQ(n->getCurrentFrame(), 9.0f);
    EXPECT_FALSE(n->isPlaying());
    EXPECT_FALSE(n->areAnimationUpdatesRegistered());

    // Backwards past the start.
    n->playSpeed = -1.0f;
    n->setAnimationPlayOnce("", true);
    // 0.25 - 1 = -0.75 is below the start, so playback jumps to the end and drops the remainder.
    n->setFrame(0.25f);
    n->advanceAnimation(false, 1.0 / 30.0);
    EXPECT_EQ(n->getCurrentFrame(), 9.0f);
}

TEST_F(FrameAnimationTest, QueuedAnimationStartsWheneverTheCurrentEnds)
{
    auto* n = own(new Animated(20));
    n->defineAnimation("walk", 0, 4);
    n->defineAnimation("run", 5, 9);
    n->defineAnimation("jump", 10, 30);  // end clamped to the last frame
    // The start sits in the low 16 bits and the end above them: 10 to 20 packs to 10 + 20 * 65536
    // = 1310730.
    EXPECT_EQ(n->getAnimationRange("jump"), 10 | (20 << 16));
    n->setAnimationPlayOnce("walk", false);
    n->queueAnimation("run");
    n->queueAnimation("jump");
    n->setFrame(4.0f);
    n->advanceAnimation(false, 1.0 / 30.0);
    EXPECT_EQ(n->getCurrentAnimationName(), "run");
    EXPECT_EQ(n->getCurrentFrame(), 5.0f);
    n->setFrame(9.0f);
    // Stepping by hand past the end takes the next queued name too, just as advanceAnimation does.
    n->nextFrame();
    EXPECT_EQ(n->getCurrentAnimationName(), "jump");
    EXPECT_EQ(n->getCurrentFrame(), 10.0f);
    n->setFrame(20.0f);
    n->nextFrame();  // queue empty, play once: stays at the end
    EXPECT_EQ(n->getCurrentFrame(), 20.0f);
    n->setAnimationPlayOnce("jump", true);
    n->setFrame(20.0f);
    n->nextFrame();
    EXPECT_EQ(n->getCurrentFrame(), 10.0f);
    n->previousFrame();
    EXPECT_EQ(n->getCurrentFrame(), 20.0f);
}

TEST_F(FrameAnimationTest, NamedRangesAndTheirTimes)
{
    auto* n = own(new Animated(12));
    // This range has no effect: getAnimationDuration("") below answers for the current animation,
    // 5 frames of idle, not for 1 to 2.
    n->defineAnimation("", 1, 2);
    n->defineAnimation("idle", -3, 7);
    EXPECT_EQ(n->getAnimationRange("idle"), 0 | (7 << 16));
    n->defineAnimation("idle", 2, 7);
    n->changes.clear();
    // The second argument is a fraction of the range: 2 + 0.5 * (7 - 2) = 4.5.
    n->setAnimation("idle", 0.5f);
    EXPECT_EQ(n->getCurrentFrame(), 4.5f);
    ASSERT_EQ(n->changes.size(), 1u);
    EXPECT_EQ(n->changes[0], std::make_pair(4.5f, 0.0f));
    EXPECT_FLOAT_EQ(n->getAnimationDuration(""), 5.0f / 30.0f);
    EXPECT_FLOAT_EQ(n->getAnimationTimeRemaining(), 2.5f / 30.0f);
    n->playSpeed = -1.0f;
    EXPECT_FLOAT_EQ(n->getAnimationTimeRemaining(), 2.5f / 30.0f);
    // At 4.5 both directions have 2.5 frames left. Frame 3 tells them apart: backwards 3 - 2 = 1
    // remains, forwards it would be 4.
    n->setFrame(3.0f);
    EXPECT_FLOAT_EQ(n->getAnimationTimeRemaining(), 1.0f / 30.0f);
    EXPECT_EQ(n->getAnimationRange("nope"), 0);
    EXPECT_EQ(n->getAnimationDuration("nope"), 0.0f);

    n->setAnimation("nope", 0.0f);  // unknown: the whole range, from its start
    EXPECT_EQ(n->getCurrentAnimationName(), "");
    EXPECT_EQ(n->getRangeEnd(), 12);
    EXPECT_EQ(n->getCurrentFrame(), 0.0f);
    EXPECT_EQ(n->getAnimationTimeRemaining(), 0.0f);

    n->setAnimation("idle", 0.0f);
    n->removeAnimation("idle");
    EXPECT_EQ(n->getCurrentAnimationName(), "");
    EXPECT_EQ(n->getRangeStart(), 0);

    n->defineAnimation("tail", 8, 12);
    // lastFrame is a plain field, so the stored ranges are cut to it by the explicit call that
    // follows.
    n->lastFrame = 9;
    n->clampAnimationsToFrameCount();
    EXPECT_EQ(n->getAnimationRange("tail"), 8 | (9 << 16));
    n->changes.clear();
    n->setFrame(-4.0f);
    EXPECT_EQ(n->getCurrentFrame(), 0.0f);
    EXPECT_TRUE(n->changes.empty());
}

TEST_F(FrameAnimationTest, FrameSoundsPlayWhenTheirFrameIsCrossed)
{
    playSoundAtHook = &SoundLog::record;
    auto* n = own(new Animated(9));
    n->setPosition(1, 2, 3);
    n->addFrameEvent("thud.wav", 5.0f);
    n->addFrameEvent("step.wav", 5.0f);  // replaces
    n->addFrameEvent("late.wav", 8.0f);
    n->playAnimation();
    n->setFrame(4.5f);
    // A step plays events after its starting frame up to and including its end, so frame 5 sounds
    // on arrival and not again on leaving.
    n->advanceAnimation(true, 1.0 / 60.0);  // 4.5 -> 5.0
    ASSERT_EQ(SoundLog::plays().size(), 1u);
    EXPECT_EQ(SoundLog::plays()[0].name, "step.wav");
    EXPECT_EQ(SoundLog::plays()[0].x, 1.0f);
    EXPECT_EQ(SoundLog::plays()[0].z, 3.0f);
    n->advanceAnimation(true, 1.0 / 60.0);  // 5.0 -> 5.5
    EXPECT_EQ(SoundLog::plays().size(), 1u);
    n->playSpeed = -1.0f;
    n->advanceAnimation(true, 1.0 / 30.0);  // 5.5 -> 4.5
    EXPECT_EQ(SoundLog::plays().size(), 2u);
    n->playSpeed = 0.0f;
    n->fireFrameEvents(4.0f, 9.0f);
    EXPECT_EQ(SoundLog::plays().size(), 2u);
    n->playSpeed = 1.0f;
    n->fireFrameEvents(4.0f, 9.0f);  // both frames crossed, in frame order
    ASSERT_EQ(SoundLog::plays().size(), 4u);
    EXPECT_EQ(SoundLog::plays()[3].name, "late.wav");
    // The frame update plays them as well.
    n->setFrame(7.5f);
    setFrameRate(20);  // 1.5 frames per update
    runFrame();
    EXPECT_EQ(SoundLog::plays().size(), 5u);
}

TEST_F(FrameAnimationTest, SyncedChildShowsItsParentsFrame)
{
    TestLayer* root = layer();
    auto* parent = own(new Animated(9, "parent"));
    auto* child = own(new Animated(3, "child"));
    root->addChild(parent);
    parent->addChild(child);
    child->syncedToParent = true;
    // Event order alone would let the child copy a parent that has not moved yet. Syncing has to
    // advance the parent first and keep it from advancing again on its own turn.
    child->startAnimationUpdates();  // listens before the parent does
    parent->playAnimation();
    runFrame();
    // The parent moved first, and only once.
    EXPECT_EQ(parent->getCurrentFrame(), 1.0f);
    EXPECT_EQ(child->getCurrentFrame(), 1.0f);
    // After five frames in total the child is held at its own last frame, 3. onFrameChanged is
    // still called then, with equal new and old values.
    for (int i = 0; i < 4; ++i)
        runFrame();
    EXPECT_EQ(parent->getCurrentFrame(), 5.0f);
    EXPECT_EQ(child->getCurrentFrame(), 3.0f);
    ASSERT_FALSE(child->changes.empty());
    EXPECT_EQ(child->changes.back(), std::make_pair(3.0f, 3.0f));
}

TEST_F(FrameAnimationTest, DyingNodeStopsListening)
{
    auto* n = new Animated(9);
    n->playAnimation();
    // Kept for the listener queries, which go on after n is deleted.
    const Object* address = n;
    EventDispatcher* bus = getGlobalEventDispatcher();
    ASSERT_TRUE(bus->hasEventListenerOf(17, address));
    ASSERT_TRUE(bus->hasEventListenerOf(18, address));
    delete n;
    EXPECT_FALSE(bus->hasEventListenerOf(17, address));
    EXPECT_FALSE(bus->hasEventListenerOf(18, address));
    runFrame();  // reaches no freed node
}
