// The texture generator as the build runs it: the same bytes every run, and
// a clear failure whenever the manifest and the painters disagree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tools/manifest/ContentManifest.h"
#include "tools/texgen/Image.h"
#include "tools/texgen/Interface.h"
#include "tools/texgen/TextureFiles.h"

namespace {

namespace fs = std::filesystem;

// CV_TEST_MANIFEST_DIR and the other CV_ names are macros the build must define, so these tests
// use the same manifest as the build.
const std::string kManifest = std::string(CV_TEST_MANIFEST_DIR) + "/textures.txt";

// Gives an empty string for a file that cannot be opened, which is why callers check for emptiness
// before they compare contents.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct TexgenRun {
    // The exit code, or -1 when the process did not end by exiting, for example when a signal
    // stopped it.
    int status;
    std::string errors;
};

// Runs the real program through the shell with the manifest, the font and the output folder, and
// catches its error output in a log that is read back once the run is over.
TexgenRun texgen(const std::string& manifest, const fs::path& out)
{
    // A folder that cannot be made is no error here: the run must still start, so that the
    // generator itself reports the unwritable folder.
    std::error_code ignored;
    fs::create_directories(out, ignored);
    // The log folder too: a run into a folder elsewhere may be this binary's first.
    fs::create_directories(CV_TEST_OUTPUT_DIR, ignored);
    // One log per output folder: the tests of this file run side by side.
    const fs::path log = fs::path(CV_TEST_OUTPUT_DIR) / ("texgen-" + std::to_string(std::hash<std::string>{}(out.string())) + ".log");
    const std::string command = std::string(CV_TEXGEN) + " " + manifest + " " + CV_TEST_FONT + " " + out.string() + " 2>" +
                                log.string();
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so it has to be taken apart first.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(log)};
}

// Empties the folder before use, so that files from an earlier test run can neither satisfy a
// check nor upset the count of files.
fs::path scratch(const std::string& name)
{
    const fs::path dir = fs::path(CV_TEST_OUTPUT_DIR) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(Texgen, TwoRunsWriteTheSameBytesAsTheBuild)
{
    ContentManifest manifest;
    ASSERT_TRUE(manifest.load(kManifest, nullptr));
    const fs::path a = scratch("run-a"), b = scratch("run-b");
    ASSERT_EQ(texgen(kManifest, a).status, 0);
    ASSERT_EQ(texgen(kManifest, b).status, 0);
    const std::vector<std::string> files = manifest.filesOf("texgen");
    // Keeps the loop below from passing on a list that is empty or far too short.
    ASSERT_GT(files.size(), 50u);
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::string first = readFile(a / f);
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(first == readFile(b / f)) << "differs between two runs";
        EXPECT_TRUE(first == readFile(fs::path(CV_TEST_RESOURCE_DIR) / f)) << "differs from the build's";
    }
    // Nothing but the named files is written.
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(a), fs::directory_iterator())), files.size());
}

TEST(Texgen, ManifestAndPaintersDisagreeingFailsNamingTheEntry)
{
    const std::string original = readFile(kManifest);
    ASSERT_FALSE(original.empty());
    // Takes one line out together with its line break. If the manifest no longer holds that exact
    // line the test fails here, rather than going on with an unchanged manifest.
    auto without = [&](const std::string& line) {
        std::string s = original;
        const size_t at = s.find(line + "\n");
        EXPECT_NE(at, std::string::npos) << line;
        return at == std::string::npos ? s : s.erase(at, line.size() + 1);
    };
    struct Case {
        const char* what;
        std::string manifest;
        const char* message;
    };
    // Each case changes the working manifest in one place only, so the expected message can come
    // from nothing else.
    const Case cases[] = {
        {"a frame no painter draws", original + "frame ui.pvr ui_icon_nonsense 26x26\n", "no painter draws the frame \"ui_icon_nonsense\""},
        {"a file no painter draws", original + "file extra.pvr texgen\n", "no painter draws extra.pvr"},
        {"a painted file the manifest lacks", without("file sunHalo.pvr texgen"), "texgen paints sunHalo.pvr, which no manifest line names"},
        {"a painted frame the manifest lacks", without("frame block_textures.pvr block_face7 128x128 896,0"),
         "texgen paints the frame \"block_face7\" of block_textures.pvr, which no manifest line names"},
        {"a fixed place the painter does not keep", original + "frame block_plant_textures.pvr block_plant_face99 128x128 0,0\n",
         "has no frame \"block_plant_face99\""},
        {"a grid that does not fit", original + "grid sunHalo.pvr 512x512 1 1\n", "the grid does not fit"},
        {"a malformed line", original + "frame ui.pvr\n", "a frame line is"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = scratch("bad-" + std::to_string(n++));
        const fs::path manifest = dir / "textures.txt";
        std::ofstream(manifest) << c.manifest;
        // The output goes to a folder below the one that holds the manifest, which keeps the two
        // apart.
        const TexgenRun run = texgen(manifest.string(), dir / "out");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        // A refused run writes nothing.
        EXPECT_FALSE(fs::exists(dir / "out" / "ui.pvr"));
    }
}

TEST(Texgen, AnUnwritableFolderOrMissingFontFails)
{
    // Nobody can create a folder under /proc, not even root, so this fails under any user.
    TexgenRun run = texgen(kManifest, "/proc/texgen-none");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("cannot write"), std::string::npos) << run.errors;
    const fs::path dir = scratch("nofont");
    // Started directly, because the helper always passes the good font.
    const int status = std::system((std::string(CV_TEXGEN) + " " + kManifest + " /nonexistent.ttf " + dir.string() + " 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // No arguments at all gives 2, which tells wrong usage from the 1 of a run that failed.
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(CV_TEXGEN) + " 2>/dev/null").c_str())), 2);
}

TEST(Texgen, PackedFramesStayApartInsideTheAtlas)
{
    ContentManifest manifest;
    ASSERT_TRUE(manifest.load(kManifest, nullptr));
    std::vector<FrameRequest> frames;
    for (const ManifestEntry* e : manifest.about("ui.pvr", "frame"))
        frames.push_back({e->name, e->width, e->height, -1, -1});
    // The number of ui.pvr frame lines in the manifest, which has to change here whenever a frame
    // is added or removed.
    ASSERT_EQ(frames.size(), 149u);
    for (int32_t width : {512, 1024}) {
        // packFrames writes the places into its argument, so each width starts from a fresh copy.
        std::vector<FrameRequest> placed = frames;
        // The result is the height used, against which the lower edges are checked below.
        const int32_t used = packFrames(placed, width);
        ASSERT_GT(used, 0);
        for (size_t i = 0; i < placed.size(); ++i) {
            const FrameRequest& a = placed[i];
            // One pixel stays free along the atlas edge too: places start at 1, and the +1 below
            // keeps the far edges clear.
            EXPECT_GE(a.x, 1);
            EXPECT_GE(a.y, 1);
            EXPECT_LE(a.x + a.width + 1, width) << a.name;
            EXPECT_LE(a.y + a.height + 1, used) << a.name;
            for (size_t j = i + 1; j < placed.size(); ++j) {
                const FrameRequest& b = placed[j];
                // One pixel of space at least between any two frames.
                const bool apart = a.x + a.width < b.x || b.x + b.width < a.x || a.y + a.height < b.y || b.y + b.height < a.y;
                // The comparisons are strict: a frame at x = 1 that is 10 wide ends before 11, so
                // its right neighbour may start at 12 at the earliest, leaving column 11 empty.
                EXPECT_TRUE(apart) << a.name << " touches " << b.name;
            }
        }
    }
    // A frame 600 wide cannot fit into 512, and the answer is -1 instead of a height.
    std::vector<FrameRequest> tooWide = {{"wide", 600, 10, -1, -1}};
    EXPECT_EQ(packFrames(tooWide, 512), -1);
}

}  // namespace

// The loaders upload a .pvr's rows as stored and the engine's texture
// coordinates put the image's top at v = 1, so the file holds the bottom row
// first; reading it back for a contact sheet turns it upright again.
TEST(Texgen, PvrFilesStoreTheBottomRowFirst)
{
    Image image(2, 3);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
            image.set(x, y, Colour{(10.0f * y + x) / 255.0f, 0.0f, 0.0f, 1.0f});
    const std::vector<uint8_t> bytes = pvrBytes(image);
    // The pixels follow a header of 52 bytes, at four bytes each: 2 * 3 * 4 = 24.
    ASSERT_EQ(bytes.size(), 52u + 2 * 3 * 4);
    const uint8_t* pixels = bytes.data() + 52;
    // Red was set to 10 * y + x, so each value names its pixel: 21 is x = 1, y = 2. Offsets 0 and
    // 4 are the red bytes of the first two pixels.
    const int32_t firstRow[] = {pixels[0], pixels[4]};
    // Two rows of two pixels take 16 bytes, so the third row starts at 16.
    const int32_t lastRow[] = {pixels[16], pixels[20]};
    EXPECT_EQ(firstRow[0], 20) << "the image's bottom row comes first";
    EXPECT_EQ(firstRow[1], 21);
    EXPECT_EQ(lastRow[0], 0) << "its top row last";
    EXPECT_EQ(lastRow[1], 1);
}
