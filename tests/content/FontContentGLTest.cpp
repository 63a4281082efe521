/*
 * Loads the fonts listed in fonts.txt through the engine's font cache and checks the glyphs that
 * come out. SetUp copies each font from the build's resources into the test's resource root and
 * notes its name in files, which the first test walks through. The second test compares the
 * advances of two fonts by name.
 */
#include <fstream>
#include <iterator>

#include "tests/content/ContentTestSupport.h"
#include "tests/velmar/io/images/gl/TextureGLTestSupport.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/fonts/FontData.h"

using namespace texturetest;

namespace {

// The fonts of the font manifest, taken from the build's resources into the
// test's own root and rendered into glyph pages on a headless context.
class FontContentGLTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        TextureGLTest::SetUp();
        const ContentManifest fonts = manifest("fonts.txt");
        for (const ManifestEntry* line : fonts.ofKind("file")) {
            std::ifstream in(builtResources() + line->file, std::ios::binary);
            // The extra parentheses keep this from being parsed as a function declaration.
            Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_FALSE(font.empty()) << "the build did not copy " << line->file;
            resources.add(line->file, font);
            files.push_back(line->file);
        }
        resources.use();
    }
    void TearDown() override
    {
        // The fonts go first, while what the base fixture set up still exists.
        deleteAllFonts();
        TextureGLTest::TearDown();
    }
    std::vector<std::string> files;
};

}  // namespace

TEST_F(FontContentGLTest, EveryFontRendersTheGamesTextIntoAGlyphPage)
{
    // With no files the loop below would pass without checking anything.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        FontData* font = loadFont(file, 24);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(font->loaded);
        EXPECT_TRUE(font->hasPage());
        for (char c : std::string("Ag0$:")) {
            EXPECT_EQ(font->glyphs[static_cast<int>(c)].present, 1) << c;
            EXPECT_GT(font->glyphs[static_cast<int>(c)].advance, 0.0f) << c;
        }
    }
}

TEST_F(FontContentGLTest, TheHeaderFontIsAnotherFaceThanTheBodyFont)
{
    // Headers ("headerText", "bigButtonText") and body text must not look the same.
    FontData* header = loadFont("Zuzirudizuvir.ttf", 24);
    FontData* body = loadFont("CharriotDeluxe.ttf", 24);
    ASSERT_TRUE(header && body);
    bool differs = false;
    // One differing advance is enough. Both fonts are loaded with the same 24, so a difference
    // comes from the face and not from the scale.
    for (char c : std::string("AMWgij"))
        differs = differs || header->glyphs[static_cast<int>(c)].advance != body->glyphs[static_cast<int>(c)].advance;
    EXPECT_TRUE(differs);
}
