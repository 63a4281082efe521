/*
 * Runs the content generators as separate programs through the shell and judges them by exit code,
 * error output and the bytes they write. Each test gets two fresh temporary folders from SetUp,
 * which TearDown deletes. One test generates everything into both folders and compares the results
 * with each other and with the build's resources. The other feeds small handwritten manifests that
 * must be refused.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/content/ContentTestSupport.h"

namespace {

// A file that is missing or cannot be opened gives an empty vector, so callers check for emptiness
// first.
std::vector<uint8_t> bytesAt(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GenerationTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::string* dir : {&first, &second}) {
            // mkdtemp replaces the X's in place, so this has to be a writable array, made anew for
            // each folder.
            char pattern[] = "/tmp/cv_content_XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            *dir = std::string(pattern) + "/";
        }
    }
    void TearDown() override
    {
        for (const std::string& dir : {first, second})
            EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    // Gives the tool's exit code, or -1 when it did not exit normally, for instance when a signal
    // ended it.
    static int run(const std::string& tool, const std::string& manifestName, const std::string& dir)
    {
        std::string command = "'" + tool + "' '" + manifestPath(manifestName) + "' '" + dir + "'";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string first, second;
};

}  // namespace

TEST_F(GenerationTest, TwoRunsWriteTheSameBytesAsTheBuildDid)
{
    struct Generator {
        const char* tool;
        const char* manifestName;
        const char* producer;
    } generators[] = {{MODELGEN_PATH, "models.txt", "modelgen"}, {SOUNDGEN_PATH, "sounds.txt", "soundgen"}};
    for (const Generator& g : generators) {
        SCOPED_TRACE(g.producer);
        ASSERT_EQ(run(g.tool, g.manifestName, first), 0);
        ASSERT_EQ(run(g.tool, g.manifestName, second), 0);
        std::vector<std::string> files = manifest(g.manifestName).filesOf(g.producer);
        ASSERT_FALSE(files.empty());
        for (const std::string& file : files) {
            std::vector<uint8_t> once = bytesAt(first + file);
            // This has to come before the comparisons: two files that were never written both read
            // as empty and would count as equal.
            ASSERT_FALSE(once.empty()) << file << " was not written";
            EXPECT_EQ(once, bytesAt(second + file)) << file << " differs between two runs";
            EXPECT_EQ(once, bytesAt(builtResources() + file)) << file << " differs from the build's";
        }
    }
}

TEST_F(GenerationTest, AManifestNameWithoutAGeneratorFailsTheBuildNamingIt)
{
    // The generators refuse a manifest that names what they cannot make, in
    // either direction, with a message that names the file.
    struct Case {
        const char* tool;
        const char* text;
        // Text that the error output must contain. The last two cases share one manifest, so the
        // same output has to name both the absent turret_MG.vqb2 and the unknown clip.
        const char* named;
    } cases[] = {
        {SOUNDGEN_PATH, "file mystery_noise.xyz soundgen\n", "mystery_noise.xyz"},
        {SOUNDGEN_PATH, "file qwertz.wav soundgen\n", "qwertz.wav"},
        {MODELGEN_PATH, "file unicorn.vqb2 modelgen\n", "unicorn.vqb2"},
        {MODELGEN_PATH, "file coin.vqb2 modelgen\nfile coin.xml modelgen\nclip coin.vqb2 fly\n", "turret_MG.vqb2"},
        {MODELGEN_PATH, "file coin.vqb2 modelgen\nfile coin.xml modelgen\nclip coin.vqb2 fly\n", "fly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string manifestFile = first + "manifest.txt";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the generator reads it.
        std::ofstream(manifestFile) << c.text;
        std::string log = first + "log.txt";
        std::string command = "'" + std::string(c.tool) + "' '" + manifestFile + "' '" + second + "' 2> '" + log + "'";
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::vector<uint8_t> message = bytesAt(log);
        EXPECT_NE(std::string(message.begin(), message.end()).find(c.named), std::string::npos)
            << std::string(message.begin(), message.end());
    }
}
