// cindervale-tool contact-sheet run on the build's resources.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/tools/TextureFileImage.h"

namespace {

namespace fs = std::filesystem;

// Runs the tool as a child process and judges it by its exit code and by the pages it leaves in
// the output folder. The helper turns the shell's wait status into that code, or -1 when the shell
// did not exit normally, which matches none of the codes expected below.
int run(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ContactSheet, WritesAPagePerTextureShowingItWhole)
{
    const fs::path out = fs::path(CV_TEST_OUTPUT_DIR) / "contact-sheet";
    // Pages left by an earlier run could satisfy the loads below even if the tool wrote nothing.
    fs::remove_all(out);
    ASSERT_EQ(run(std::string(CV_TOOL) + " contact-sheet " + out.string() + " --resources " + CV_TEST_RESOURCE_DIR), 0);
    int textures = 0;
    for (const auto& entry : fs::directory_iterator(CV_TEST_RESOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext != ".pvr" && ext != ".png")
            continue;
        ++textures;
        SCOPED_TRACE(name);
        TextureFileImage texture, page;
        std::string error;
        ASSERT_TRUE(texture.load(entry.path().string(), &error)) << error;
        // A page keeps its texture's full name, so a.pvr is looked for as a.pvr.png and can't be
        // confused with the page of a.png.
        ASSERT_TRUE(page.load((out / (name + ".png")).string(), &error)) << error;
        // The page holds the texture (up to 1024 pixels wide) and a title above it.
        EXPECT_GE(page.width, std::min(texture.width, 1024));
        // Strictly greater, since the title takes height too: a texture 256 high needs a page of
        // at least 257.
        EXPECT_GT(page.height, std::min(texture.height, 1024));
    }
    // Keeps the test from passing on a folder with few or no textures, where the loop checks next
    // to nothing.
    EXPECT_GT(textures, 50);
}

TEST(ContactSheet, WrongUsageAndMissingResourcesAreRefused)
{
    // Exit code 2 is expected for a wrong set of arguments, 1 for a well-formed command whose
    // resource folder does not exist.
    EXPECT_EQ(run(std::string(CV_TOOL) + " contact-sheet"), 2);
    EXPECT_EQ(run(std::string(CV_TOOL) + " contact-sheet a b"), 2);
    EXPECT_EQ(run(std::string(CV_TOOL) + " contact-sheet " + CV_TEST_OUTPUT_DIR + "cs-none --resources /nonexistent"), 1);
}

}  // namespace
