/*
 * Exercises the cache that shares textures by name, the registry of named frames, and the PNG
 * writer for screenshots. Entries move from merely named, through loaded, to unloaded as their
 * user count rises and falls, and a listener records the unload events. GPU loading is imitated by
 * setting fields, so no GL context is needed. Nothing here empties the cache or the registry
 * between tests, so each test works with names of its own.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "velmar/io/Files.h"
#include "velmar/io/images/PngCodec.h"

#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureFrame.h"

namespace {

// Lives on the stack of the test while the cache entry outlives it, so its listeners have to be
// removed before the test ends.
class EventLog : public Object {
public:
    void onEvent(Event* event) { types.push_back(event->type); }
    std::vector<int32_t> types;
};

// What a loader leaves behind once the texture is on the GPU.
void giveGLData(TextureData* texture)
{
    // Both marks are set because an unload is checked through each of them: loaded and
    // hasGLData().
    texture->glIds.textureId = 3;
    texture->loaded = true;
}

}  // namespace

TEST(TextureCache, NamesThatCannotLoadGiveNothing)
{
    EXPECT_EQ(acquireTexture(""), nullptr);
    EXPECT_EQ(loadTexture(""), nullptr);
    EXPECT_EQ(acquireTexture("absent.png"), nullptr);
    EXPECT_EQ(findTexture("absent.png"), nullptr);  // a failed first load is not kept
    // Asking for the entry of an empty name gives the shared empty texture, where acquiring it
    // gives null.
    EXPECT_EQ(getTextureEntry(""), emptyTexture());
    EXPECT_FALSE(emptyTexture()->hasGLData());
    releaseTexture(nullptr);
    // Releasing the empty texture is not counted: its count stays 0, while a named entry would go
    // to -1.
    releaseTexture(emptyTexture());
    EXPECT_EQ(emptyTexture()->useCount, 0);
}

TEST(TextureCache, EntriesAreSharedByNameAndCountTheirUsers)
{
    // Getting an entry creates it without loading it and without counting a user.
    TextureData* entry = getTextureEntry("shared.png");
    EXPECT_EQ(entry->name, "shared.png");
    EXPECT_FALSE(entry->loaded);
    EXPECT_EQ(getTextureEntry("shared.png"), entry);
    // Cached but without data: handed out all the same, so users can wait for it.
    EXPECT_EQ(acquireTexture("shared.png"), entry);
    // Two getTextureEntry calls and one acquire make 1, since only the acquire counts.
    EXPECT_EQ(entry->useCount, 1);
    giveGLData(entry);
    EXPECT_EQ(acquireTexture("shared.png"), entry);
    EXPECT_EQ(findTexture("shared.png"), entry);
    EXPECT_EQ(entry->useCount, 2);

    EventLog log;
    entry->addEventListener(TextureData::kUnloadedEvent, FunctorWrapper(&log, &EventLog::onEvent));
    // The count goes from 2 to 1, so the data stays and no event is sent. The next release takes
    // it to 0 and unloads.
    releaseTexture(entry);
    EXPECT_TRUE(entry->loaded);
    EXPECT_TRUE(entry->hasGLData());
    EXPECT_TRUE(log.types.empty());
    releaseTexture(entry);
    EXPECT_FALSE(entry->loaded);
    EXPECT_FALSE(entry->hasGLData());
    EXPECT_EQ(log.types, (std::vector<int32_t>{1}));
    EXPECT_EQ(findTexture("shared.png"), entry);  // stays cached

    // Released more often than retained: unloaded at each such release.
    releaseTexture(entry);
    EXPECT_EQ(entry->useCount, -1);
    // The second event comes although the entry was already unloaded: the event follows the
    // release, not a change of state.
    EXPECT_EQ(log.types.size(), 2u);
    entry->removeListenersOfObject(&log);
}

TEST(TextureCache, KeptTexturesStayLoadedWithoutUsers)
{
    TextureData* entry = getTextureEntry("kept.png");
    giveGLData(entry);
    // The count below goes 0, 1, 0, which would unload an ordinary entry; this flag alone holds
    // the data.
    entry->keepLoaded = true;
    acquireTexture("kept.png");
    releaseTexture(entry);
    EXPECT_TRUE(entry->loaded);
    EXPECT_TRUE(entry->hasGLData());
}

TEST(TextureFrames, RegistrationTruncatesAndInvertsTheScale)
{
    // Positions are cut toward zero: 10.7 gives 10 and -3.5 gives -3, where rounding down would
    // give -4. The width keeps its fraction, and the scale is stored as 1 / 2.0 = 0.5.
    TextureFrame* frame = addTextureFrame("coin", "items.png", 20.5f, 10.0f, 10.7f, -3.5f, 2.0f);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->frameName, "coin");
    EXPECT_EQ(frame->textureName, "items.png");
    EXPECT_EQ(frame->width, 20.5f);
    EXPECT_EQ(frame->x, 10);
    EXPECT_EQ(frame->y, -3);
    EXPECT_EQ(frame->sizeFactor, 0.5f);
    EXPECT_EQ(frame->framesPerRow, 1);
    EXPECT_EQ(frame->nineSlice, 0);
    EXPECT_TRUE(hasTextureFrame("coin"));
    EXPECT_EQ(findTextureFrame("coin"), frame);
    EXPECT_EQ(findTexture("items.png"), nullptr);  // nothing is loaded

    // The frame object is updated rather than exchanged, so pointers obtained earlier see the new
    // texture name and the factor 1 / 4.
    TextureFrame* again = addTextureFrame("coin", "other.png", 8, 8, 0, 0, 4);
    EXPECT_EQ(again, frame);  // replaced in place
    EXPECT_EQ(frame->textureName, "other.png");
    EXPECT_EQ(frame->sizeFactor, 0.25f);

    EXPECT_EQ(findTextureFrame("nothing"), nullptr);
    EXPECT_FALSE(hasTextureFrame("nothing"));
}

TEST(TextureFrames, BadValuesAreRefused)
{
    // A scale of 0 has no inverse, 3e9 is above the 32-bit signed maximum of 2147483647, and NaN
    // has no integer value. A refused frame leaves no entry under its name.
    EXPECT_EQ(addTextureFrame("zero", "a.png", 1, 1, 0, 0, 0.0f), nullptr);
    EXPECT_EQ(addTextureFrame("far", "a.png", 1, 1, 3e9f, 0, 1.0f), nullptr);
    EXPECT_EQ(addTextureFrame("nan", "a.png", 1, 1, 0, std::numeric_limits<float>::quiet_NaN(), 1.0f), nullptr);
    EXPECT_FALSE(hasTextureFrame("zero"));
    EXPECT_FALSE(hasTextureFrame("far"));
    EXPECT_FALSE(hasTextureFrame("nan"));
}

TEST(ScreenshotPng, OnlyAbsolutePathsAndTheRowsAsGiven)
{
    // The pixels all differ and two of them are not opaque, so swapped rows, swapped channels or
    // colours multiplied by alpha would show in the final comparison.
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 0, 255, 0, 255,    // top row
                                         0, 0, 255, 128, 9, 8, 7, 6};       // bottom row
    EXPECT_FALSE(saveScreenshotPng("relative.png", pixels.data(), 2, 2));
    EXPECT_FALSE(fileExistsAtPath("relative.png"));

    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/cv-screenshot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/shot.png";
    ASSERT_TRUE(saveScreenshotPng(path, pixels.data(), 2, 2));
    DataBuffer file = readWholeFile(path, LocationAbsolute);
    ASSERT_NE(file.data, nullptr);
    PngImage image;
    EXPECT_TRUE(decodePng(file.data, static_cast<size_t>(file.size), image, nullptr));
    // The buffer from readWholeFile belongs to the caller. The decoded image has its own pixels,
    // so it can be checked afterwards.
    delete[] file.data;
    // PNG colour type 6 is RGBA, so the alpha bytes 128 and 6 survive.
    EXPECT_EQ(image.colorType, 6);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.pixels, pixels);
    EXPECT_FALSE(saveScreenshotPng(path, pixels.data(), 0, 2));
    EXPECT_FALSE(saveScreenshotPng(std::string(pattern) + "/missing/shot.png", pixels.data(), 2, 2));
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(path.c_str());
    rmdir(pattern);
}
