#include <gtest/gtest.h>

#include "tests/velmar/io/images/gl/TextureGLTestSupport.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

using namespace texturetest;

namespace {

Bytes solidPng(int width, int height, uint8_t shade)
{
    Bytes rgba;
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {shade, shade, shade, 255});
    return makeRgbaPng(width, height, rgba);
}

class TextureCacheGLTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        TextureGLTest::SetUp();
        for (const char* name : {"a.png", "b.png", "c.png", "d.png"})
            resources.add(name, solidPng(4, 4, 100));
        resources.use();
    }
};

}  // namespace

TEST_F(TextureCacheGLTest, UsersKeepATextureLoadedUntilTheLastLetsGo)
{
    TextureData* a = acquireTexture("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(acquireTexture("a.png"), a);
    EXPECT_EQ(a->useCount, 2);
    releaseTexture(a);
    EXPECT_TRUE(a->loaded);
    EXPECT_TRUE(a->hasGLData());
    releaseTexture(a);
    EXPECT_FALSE(a->loaded);
    EXPECT_FALSE(a->hasGLData());
    EXPECT_EQ(findTexture("a.png"), a);
    // Retaining again loads it again.
    a->retain();
    EXPECT_TRUE(a->hasGLData());
    releaseTexture(a);
}

TEST_F(TextureCacheGLTest, PreloadedTexturesOutliveTheirUsers)
{
    preloadTexture("b.png");
    TextureData* b = findTexture("b.png");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->keepLoaded);
    EXPECT_EQ(b->useCount, 0);
    EXPECT_EQ(acquireTexture("b.png"), b);
    releaseTexture(b);
    EXPECT_TRUE(b->hasGLData());
    unpreloadTexture("b.png");
    EXPECT_FALSE(b->keepLoaded);
    EXPECT_FALSE(b->hasGLData());

    // With users, unpreloading only clears the flag.
    preloadTexture("c.png");
    TextureData* c = acquireTexture("c.png");
    unpreloadTexture("c.png");
    EXPECT_FALSE(c->keepLoaded);
    EXPECT_TRUE(c->hasGLData());
    releaseTexture(c);
    EXPECT_FALSE(c->hasGLData());

    preloadTexture("");
    unpreloadTexture("unknown.png");
    EXPECT_EQ(findTexture("unknown.png"), nullptr);
}

TEST_F(TextureCacheGLTest, EntriesFirstLoadsAndMissingFiles)
{
    EXPECT_EQ(loadTexture("missing.png"), nullptr);
    EXPECT_EQ(findTexture("missing.png"), nullptr);
    TextureData* entry = getTextureEntry("d.png");
    EXPECT_FALSE(entry->hasGLData());
    EXPECT_EQ(loadTexture("d.png"), entry);
    EXPECT_TRUE(entry->hasGLData());
    EXPECT_EQ(entry->useCount, 0);  // loading counts no user
}

TEST_F(TextureCacheGLTest, ReloadReadsARewrittenFile)
{
    TextureData* a = acquireTexture("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->imageWidth, 4);
    resources.add("a.png", solidPng(40, 4, 7));
    EXPECT_TRUE(reloadTexture("a.png"));
    EXPECT_EQ(a->imageWidth, 40);
    EXPECT_EQ(a->textureWidth, 64);
    EXPECT_FALSE(reloadTexture("never.png"));
    EXPECT_FALSE(reloadTexture(""));
    releaseTexture(a);
}

TEST_F(TextureCacheGLTest, GlobalEventsGiveBackAndRestoreGLData)
{
    TextureData* used = acquireTexture("a.png");
    preloadTexture("b.png");
    TextureData* kept = findTexture("b.png");
    TextureData* idle = loadTexture("c.png");
    ASSERT_TRUE(used && kept && idle);
    ASSERT_TRUE(idle->hasGLData());

    dispatchGlobalEvent(23);
    for (TextureData* t : {used, kept, idle})
        EXPECT_FALSE(t->hasGLData()) << t->name;

    dispatchGlobalEvent(24);
    EXPECT_TRUE(used->hasGLData());
    EXPECT_TRUE(kept->hasGLData());
    EXPECT_FALSE(idle->hasGLData());

    // Every entry leaves the cache; one still in use gives its GL data back
    // and lives until its user lets go. A tracked pointer tells when it goes.
    Object watcher;
    TextureData* alive = nullptr;
    watcher.setObjectReference(&alive, used);
    dispatchGlobalEvent(4);
    EXPECT_EQ(findTexture("a.png"), nullptr);
    EXPECT_EQ(findTexture("b.png"), nullptr);
    ASSERT_EQ(alive, used) << "still in use";
    EXPECT_FALSE(used->hasGLData());
    EXPECT_FALSE(used->loaded);
    EXPECT_EQ(used->useCount, 1);
    releaseTexture(used);
    EXPECT_EQ(alive, nullptr) << "deleted with its last user";
    EXPECT_EQ(findTexture("a.png"), nullptr) << "not put back into the cache";
}

TEST_F(TextureCacheGLTest, TheReflectionMapIsACountedUserEnteredInItsTexture)
{
    TextureData* a = acquireTexture("a.png");
    ASSERT_NE(a, nullptr);
    TextureUserRecord other;
    a->linkUser(&other);

    graphics->setReflectionMap("a.png");
    EXPECT_EQ(graphics->getReflectionTexture(), a);
    EXPECT_EQ(a->useCount, 2);
    ASSERT_NE(a->users, nullptr);
    EXPECT_NE(a->users, &other) << "the graphics object goes to the front of the users";
    EXPECT_EQ(a->users->texture, a);
    EXPECT_EQ(a->users->next, &other);

    // A new name leaves the old texture's users and gives its use back.
    graphics->setReflectionMap("b.png");
    EXPECT_EQ(a->users, &other);
    EXPECT_EQ(a->useCount, 1);
    TextureData* b = findTexture("b.png");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(graphics->getReflectionTexture(), b);
    ASSERT_NE(b->users, nullptr);
    EXPECT_EQ(b->users->texture, b);
    graphics->setReflectionMap("");
    EXPECT_EQ(b->users, nullptr);
    EXPECT_EQ(b->useCount, 0);
    EXPECT_EQ(graphics->getReflectionTexture(), nullptr);
    a->unlinkUser(&other);
    releaseTexture(a);

    // A texture that goes while it is the reflection map leaves no stale
    // reference behind: the cache lets it go, and one release too many ends it.
    graphics->setReflectionMap("c.png");
    TextureData* c = findTexture("c.png");
    ASSERT_NE(c, nullptr);
    dispatchGlobalEvent(4);
    EXPECT_EQ(graphics->getReflectionTexture(), c) << "still in use, so still alive";
    releaseTexture(c);
    EXPECT_EQ(graphics->getReflectionTexture(), nullptr);
    graphics->setReflectionMap("");  // nothing left to release
}

namespace {

// Render-to-texture textures drawn by the application's frame from a 2D
// layer whose content is one fill over the whole layer.
class RenderTextureGLTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        TextureGLTest::SetUp();
        setResourceRoot(CV_TEST_RESOURCE_DIR);  // the shaders
        application = new VelmarApplication();
        layer = new Layer2D();
        fill = new Fill(0xFF0000, layer->width, layer->height, 1.0f);
        layer->addChild(fill);
    }
    void TearDown() override
    {
        delete layer;
        delete application;
        TextureGLTest::TearDown();
    }
    // One frame as the application runs it, with the layer prepared beside the root layers.
    void frame()
    {
        DisplayObject::validateInvalidatedObjects();
        layer->prepareDraw();
        application->renderFrame();
        layer->clearRenderQueues();
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // Every pixel of the texture has this colour.
    bool solid(TextureData* texture, const Bytes& rgba)
    {
        const Bytes pixels =
            readTexture(GL_TEXTURE_2D, texture->glIds.textureId, texture->textureWidth, texture->textureHeight);
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (!std::equal(rgba.begin(), rgba.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i)))
                return false;
        return true;
    }

    VelmarApplication* application = nullptr;
    Layer2D* layer = nullptr;
    Fill* fill = nullptr;
};

const Bytes kRed = {255, 0, 0, 255};
const Bytes kBlue = {0, 0, 255, 255};

}  // namespace

TEST_F(RenderTextureGLTest, AWaitingTextureTakesItsLayersPictureOnce)
{
    TextureData* map = requestRenderTexture("map", 16, 8, layer);
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->renderWaiting);
    EXPECT_EQ(map->renderLayer, layer);
    EXPECT_FALSE(map->hasGLData()) << "no GL texture before a user wants it";
    EXPECT_EQ(getRenderTextures(), std::vector<TextureData*>{map});
    EXPECT_EQ(acquireTexture("map"), map) << "a cached render texture is not looked for as a file";
    ASSERT_TRUE(map->hasGLData());
    EXPECT_TRUE(map->loaded);
    EXPECT_EQ(map->textureWidth, 16);
    EXPECT_EQ(map->textureHeight, 8);

    frame();
    EXPECT_FALSE(map->renderWaiting);
    EXPECT_TRUE(solid(map, kRed));
    EXPECT_EQ(graphics->getDrawFramebuffer(), view) << "the frame's own target is bound again";

    // Drawn once: a changed layer does not reach the texture by itself...
    fill->setColor(0x0000FF, -1.0f);
    frame();
    EXPECT_TRUE(solid(map, kRed));
    // ...until it is asked for again.
    EXPECT_EQ(requestRenderTexture("map", 16, 8, layer), map);
    EXPECT_TRUE(map->renderWaiting);
    frame();
    EXPECT_TRUE(solid(map, kBlue));
    EXPECT_FALSE(map->renderWaiting);

    // A texture whose GL data went and came back waits for its picture again.
    dispatchGlobalEvent(23);
    EXPECT_FALSE(map->hasGLData());
    dispatchGlobalEvent(24);
    ASSERT_TRUE(map->hasGLData());
    EXPECT_TRUE(map->renderWaiting);
    frame();
    EXPECT_TRUE(solid(map, kBlue));
    releaseTexture(map);
    EXPECT_FALSE(map->hasGLData());
}

TEST_F(RenderTextureGLTest, RequestsThatCannotBeDrawnAreRefusedOrWait)
{
    getTextureEntry("a.png");  // a texture of a file
    testing::internal::CaptureStdout();
    EXPECT_EQ(requestRenderTexture("a.png", 16, 16, layer), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("a.png is a texture from a file"), std::string::npos) << log;
    struct Case {
        const char* name;
        int32_t width, height;
        bool withLayer;
    } refused[] = {{"", 4, 4, true}, {"flat", 0, 4, true}, {"tall", 4, 16385, true}, {"lost", 4, 4, false}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestRenderTexture(c.name, c.width, c.height, c.withLayer ? layer : nullptr), nullptr);
        EXPECT_EQ(findTexture(c.name), nullptr);
    }
    EXPECT_TRUE(getRenderTextures().empty()) << "file textures are not listed";

    // A texture whose layer went keeps waiting, drawn by nobody.
    auto* gone = new Layer2D();
    TextureData* orphan = requestRenderTexture("orphan", 4, 4, gone);
    ASSERT_NE(acquireTexture("orphan"), nullptr);
    delete gone;
    EXPECT_EQ(orphan->renderLayer, nullptr);
    frame();
    EXPECT_TRUE(orphan->renderWaiting);
    // Given a layer again, it is drawn from that one.
    EXPECT_EQ(requestRenderTexture("orphan", 4, 4, layer), orphan);
    frame();
    EXPECT_FALSE(orphan->renderWaiting);
    EXPECT_TRUE(solid(orphan, kRed));
    releaseTexture(orphan);
}
