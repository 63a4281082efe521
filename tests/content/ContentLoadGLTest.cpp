// Every file the content manifest names, loaded from the build's resources
// through the engine's own loaders, headless: textures through the texture
// cache (with their atlas frames registered as the game registers them),
// fonts through the font cache, sounds through the sound file readers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "tools/manifest/ContentManifest.h"
#include "velmar/io/Files.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/fonts/FontData.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureFrame.h"
#include "velmar/io/models/Vqb2Collection.h"
#include "velmar/io/sound/AudioFileHeaders.h"

namespace {

// Holds the content manifest, the resource files and the engine's loaders against each other. The
// fixture loads the manifest and starts headless graphics before each test, then empties the
// caches and stops graphics after it. One test picks a loader by file extension; the other two
// first fill the engine's frame table from the atlas list and then look frames up by name. Fatal
// assertions inside a helper leave only that helper, so a test that depends on one asks
// HasFatalFailure afterwards.
bool endsWith(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string readResource(const std::string& name)
{
    // The name is appended directly, so the directory must end in a separator. A file that can't
    // be opened gives an empty string, which the callers treat as a failure.
    std::ifstream in(std::string(CV_TEST_RESOURCE_DIR) + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The picture's size: PNG loads report it, .pvr files fill the texture.
int32_t pictureWidth(const TextureData* t)
{
    // A reported size wins over the texture's own: an image 100 wide in a texture 128 wide counts
    // as 100, so the bounds checks below reject frames that reach into the padding.
    return t->imageWidth > 0 ? t->imageWidth : t->textureWidth;
}

int32_t pictureHeight(const TextureData* t)
{
    return t->imageHeight > 0 ? t->imageHeight : t->textureHeight;
}

class ContentLoadGLTest : public HeadlessGraphicsFixture {
protected:
    void SetUp() override
    {
        std::vector<std::string> errors;
        // References are checked only once the whole directory has loaded; errors from either step
        // end up in the same list.
        ASSERT_TRUE(manifest.loadDirectory(CV_TEST_MANIFEST_DIR, &errors) && manifest.checkReferences(&errors))
            << ::testing::PrintToString(errors);
        startGraphics(HeadlessSurface{});
    }
    void TearDown() override
    {
        // Cached textures hold GL data, so the caches are emptied while graphics is still running.
        deleteAllFonts();
        deleteAllTextures();
        stopGraphics();
    }

    // The frames of atlas_frames.txt registered as the game registers them (scale 1).
    void registerFrames()
    {
        std::istringstream lines(readResource("atlas_frames.txt"));
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            std::istringstream f(line);
            std::string kind, file, name;
            float x = 0, y = 0, w = 0, h = 0;
            // A line that doesn't parse in full is skipped, even one of kind frame; the manifest
            // test then reports that frame as not registered.
            if (f >> kind >> file >> name >> x >> y >> w >> h && kind == "frame") {
                // The list gives x and y before the size, while this call takes width and height
                // first.
                ASSERT_NE(addTextureFrame(name, file, w, h, x, y, 1.0f), nullptr) << line;
                ++count;
            }
        }
        ASSERT_GT(count, 0) << "atlas_frames.txt lists no frame";
    }

    ContentManifest manifest;
};

// A failed assertion in here returns to the caller's loop, which goes on to the next file.
void checkSound(const std::string& name)
{
    const std::string bytes = readResource(name);
    ASSERT_FALSE(bytes.empty()) << name;
    const AudioByteReader read = memoryByteReader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string error;
    if (endsWith(name, ".wav")) {
        WavLayout layout;
        ASSERT_TRUE(parseWavLayout(read, bytes.size(), WavLayoutRules{}, layout, error)) << name << ": " << error;
        EXPECT_EQ(layout.audioFormat, 1) << name << " is not integer PCM";
        EXPECT_GT(layout.dataSize, 0u) << name << " has no samples";
    } else {
        CafLayout layout;
        ASSERT_TRUE(parseCafLayout(read, bytes.size(), layout, error)) << name << ": " << error;
        EXPECT_GT(layout.dataSize, 0u) << name << " has no samples";
    }
}

TEST_F(ContentLoadGLTest, EveryManifestFileLoadsThroughTheEngine)
{
    if (HasFatalFailure())
        return;
    for (const ManifestEntry* e : manifest.ofKind("file")) {
        SCOPED_TRACE(e->source + " " + e->file);
        const std::string& name = e->file;
        if (endsWith(name, ".pvr") || endsWith(name, ".png")) {
            TextureData* texture = acquireTexture(name);
            ASSERT_NE(texture, nullptr);
            // Expectations, not assertions, follow the null check, so the release below is reached
            // even when one of them fails.
            EXPECT_TRUE(texture->loaded);
            EXPECT_TRUE(texture->hasGLData());
            EXPECT_GT(pictureWidth(texture), 0);
            releaseTexture(texture);
        } else if (endsWith(name, ".ttf")) {
            FontData* font = acquireFontSize(name, 12);
            ASSERT_NE(font, nullptr);
            releaseFont(font);
        } else if (endsWith(name, ".wav") || endsWith(name, ".caf")) {
            checkSound(name);
        } else if (endsWith(name, ".vqb2")) {
            // The names the game asks of each model are checked in ModelContentTest.
            Vqb2Collection model;
            EXPECT_TRUE(model.load(name));
            EXPECT_FALSE(model.meshes.empty());
        } else if (endsWith(name, ".xml")) {
            // Covers a missing file as well: its empty text has no such tag.
            EXPECT_NE(readResource(name).find("<model>"), std::string::npos) << "not a model descriptor";
        } else if (endsWith(name, ".txt") || endsWith(name, ".fsh") || endsWith(name, ".vsh") || endsWith(name, ".glsl")) {
            EXPECT_FALSE(readResource(name).empty()) << "empty or missing";
        } else {
            // An extension without a branch above fails the test, so a new kind of file can't
            // enter the manifest unchecked.
            ADD_FAILURE() << "no loader check for " << name << ": add one for its kind of file here";
        }
    }
}

TEST_F(ContentLoadGLTest, AtlasFramesAreRegisteredWithTheManifestSizesInsideTheirTextures)
{
    if (HasFatalFailure())
        return;
    registerFrames();
    if (HasFatalFailure())
        return;
    // One acquired texture per file, shared by all frames on it and released once after the loops.
    std::map<std::string, TextureData*> textures;
    for (const ManifestEntry* e : manifest.ofKind("frame")) {
        SCOPED_TRACE(e->source + " " + e->name);
        TextureFrame* frame = findTextureFrame(e->name);
        ASSERT_NE(frame, nullptr) << "not registered";
        EXPECT_EQ(frame->textureName, e->file);
        EXPECT_EQ(frame->width, e->width);
        EXPECT_EQ(frame->height, e->height);
        // A negative x in the manifest leaves the position uncompared; the bounds checks further
        // down still apply to the registered one.
        if (e->x >= 0) {
            EXPECT_EQ(frame->x, e->x);
            EXPECT_EQ(frame->y, e->y);
        }
        // The reference points into the map: a file seen for the first time gets a null entry, and
        // the acquire below fills it for later frames.
        TextureData*& texture = textures[e->file];
        if (!texture)
            texture = acquireTexture(e->file);
        ASSERT_NE(texture, nullptr);
        EXPECT_GE(frame->x, 0);
        EXPECT_GE(frame->y, 0);
        // Touching the edge is allowed: a frame at x 896 and 128 wide ends at 1024, which just
        // fits a picture 1024 wide.
        EXPECT_LE(frame->x + frame->width, pictureWidth(texture));
        EXPECT_LE(frame->y + frame->height, pictureHeight(texture));
    }
    for (const ManifestEntry* g : manifest.ofKind("grid")) {
        SCOPED_TRACE(g->source);
        TextureData* texture = acquireTexture(g->file);
        ASSERT_NE(texture, nullptr);
        // Rounds up so that a partly filled last row counts: 10 cells at 4 per row give 13 / 4 = 3
        // rows. perRow must not be zero.
        const int32_t rows = (g->count + g->perRow - 1) / g->perRow;
        EXPECT_LE(g->perRow * g->width, pictureWidth(texture));
        EXPECT_LE(rows * g->height, pictureHeight(texture));
        releaseTexture(texture);
    }
    for (auto& [file, texture] : textures)
        if (texture)
            releaseTexture(texture);
}

// A frame the manifest names that no frame list line registers is missing,
// not silently replaced.
TEST_F(ContentLoadGLTest, AnUnregisteredFrameNameIsNotFound)
{
    if (HasFatalFailure())
        return;
    registerFrames();
    // Each number is one past a frame that is found below, so the lookup must give null and not
    // the nearest neighbour.
    EXPECT_EQ(findTextureFrame("block_face64"), nullptr);
    EXPECT_EQ(findTextureFrame("block_plant_face16"), nullptr);
    ASSERT_NE(findTextureFrame("block_face63"), nullptr);
    // Counted from 0 in an 8 by 8 grid of 128 pixel cells, 63 is column 7 and row 7, and 7 * 128 =
    // 896.
    EXPECT_EQ(findTextureFrame("block_face63")->x, 896);
    EXPECT_EQ(findTextureFrame("block_face63")->y, 896);
    ASSERT_NE(findTextureFrame("block_plant_face15"), nullptr);
    EXPECT_EQ(findTextureFrame("block_plant_face15")->x, 384);
}

}  // namespace
