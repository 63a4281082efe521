#include <gtest/gtest.h>

#include "tests/velmar/io/images/gl/TextureGLTestSupport.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/graphics/IGraphics.h"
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
    // and lives until its user lets go (the sanitizer sees that it is freed).
    dispatchGlobalEvent(4);
    EXPECT_EQ(findTexture("a.png"), nullptr);
    EXPECT_EQ(findTexture("b.png"), nullptr);
    EXPECT_FALSE(used->hasGLData());
    EXPECT_FALSE(used->loaded);
    EXPECT_EQ(used->useCount, 1);
    releaseTexture(used);
    EXPECT_NE(getTextureEntry("a.png"), used);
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
