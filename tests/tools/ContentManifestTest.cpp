/*
 * Checks how manifest text becomes entries and which text is refused. Each test feeds lines to a
 * fresh ContentManifest and reads back its entries or the collected messages. Parsing judges each
 * line by itself and against names already taken, while checkReferences looks at the whole
 * manifest afterwards. One manifest can therefore take several texts before its references are
 * checked.
 */
#include <gtest/gtest.h>

#include "tools/manifest/ContentManifest.h"

namespace {

TEST(ContentManifest, ReadsEveryKindOfLine)
{
    ContentManifest m;
    std::vector<std::string> errors;
    ASSERT_TRUE(m.parse("# textures\n"
                        "file ui.pvr texgen   # the atlas\n"
                        "\n"
                        "frame ui.pvr ui_button 120x25\n"
                        "\tframe ui.pvr menu_title 314x167 2,455\n"
                        "grid ui.pvr 64x64 4 16\n"
                        "file a.vqb2 modeltool\n"
                        "part a.vqb2 barrel\n"
                        "attach a.vqb2 shoot1\n"
                        "clip a.vqb2 idle\n",
                        "t.txt", &errors))
        << ::testing::PrintToString(errors);
    ASSERT_TRUE(m.checkReferences(&errors));
    // Ten lines of text give eight entries, because the comment line and the blank line leave
    // none.
    ASSERT_EQ(m.entries().size(), 8u);
    const ManifestEntry* button = m.about("ui.pvr", "frame")[0];
    EXPECT_EQ(button->name, "ui_button");
    EXPECT_EQ(button->width, 120);
    EXPECT_EQ(button->height, 25);
    // A frame line without a place keeps x at -1, which tells it apart from a frame fixed at 0.
    EXPECT_EQ(button->x, -1);
    EXPECT_EQ(button->source, "t.txt:4");
    const ManifestEntry* title = m.about("ui.pvr", "frame")[1];
    EXPECT_EQ(title->x, 2);
    EXPECT_EQ(title->y, 455);
    const ManifestEntry* grid = m.ofKind("grid")[0];
    EXPECT_EQ(grid->width, 64);
    EXPECT_EQ(grid->perRow, 4);
    EXPECT_EQ(grid->count, 16);
    EXPECT_EQ(m.filesOf("texgen"), std::vector<std::string>{"ui.pvr"});
    EXPECT_EQ(m.fileEntry("a.vqb2")->name, "modeltool");
    EXPECT_EQ(m.about("a.vqb2", "attach")[0]->name, "shoot1");
    EXPECT_EQ(m.fileEntry("b.vqb2"), nullptr);
}

TEST(ContentManifest, RefusesMalformedLinesNamingTheLine)
{
    struct Case {
        const char* line;
        const char* why;
    };
    // The text in why is only a part of the expected message, enough to show that the line failed
    // for the intended reason. In "0x10" the width would be 0, and 99999999999 is too large for 32
    // bits.
    const Case cases[] = {
        {"file a.pvr", "a file line is"},
        {"file a.pvr texgen extra", "a file line is"},
        {"file ../a.pvr texgen", "inside the resource folder"},
        {"file /etc/a.pvr texgen", "inside the resource folder"},
        {"frame a.pvr f", "a frame line is"},
        {"frame a.pvr f 10", "not <w>x<h>"},
        {"frame a.pvr f 0x10", "not <w>x<h>"},
        {"frame a.pvr f -3x10", "not <w>x<h>"},
        {"frame a.pvr f 10x10 5", "not <x>,<y>"},
        {"frame a.pvr f 10x10 5,y", "not <x>,<y>"},
        {"frame a.pvr f 99999999999x1", "not <w>x<h>"},
        {"grid a.pvr 64x64 0 16", "positive count per row"},
        {"grid a.pvr 64x64 4", "a grid line is"},
        {"part a.vqb2", "a part line is"},
        {"texture a.pvr", "unknown kind \"texture\""},
    };
    for (const Case& c : cases) {
        ContentManifest m;
        std::vector<std::string> errors;
        EXPECT_FALSE(m.parse(std::string("file a.pvr texgen\n") + c.line + "\n", "m.txt", &errors)) << c.line;
        ASSERT_EQ(errors.size(), 1u) << c.line;
        EXPECT_NE(errors[0].find("m.txt:2: "), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(c.why), std::string::npos) << c.line << " gave: " << errors[0];
        EXPECT_EQ(m.entries().size(), 1u) << c.line << " was kept";
    }
}

TEST(ContentManifest, NamesGivenTwiceAndLinesAboutUnnamedFilesAreErrors)
{
    ContentManifest m;
    std::vector<std::string> errors;
    EXPECT_TRUE(m.parse("file a.pvr texgen\nframe a.pvr f 1x1\n", "one.txt", &errors));
    // Across manifest files too: a second file line for a.pvr, the same frame again.
    EXPECT_FALSE(m.parse("file a.pvr modeltool\nframe a.pvr f 2x2\nframe a.pvr g 2x2\nframe b.pvr h 1x1\n", "two.txt", &errors));
    // Four lines give only two errors: frame g is new, and the unknown b.pvr is not noticed until
    // checkReferences runs.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("two.txt:1: file a.pvr is named twice"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("two.txt:2: frame a.pvr f is named twice"), std::string::npos) << errors[1];
    // Messages are added to the vector, so the old ones must go before the next count.
    errors.clear();
    EXPECT_FALSE(m.checkReferences(&errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "two.txt:4: no file line names b.pvr");
}

TEST(ContentManifest, AMissingFileOrDirectoryIsAnError)
{
    ContentManifest m;
    std::vector<std::string> errors;
    EXPECT_FALSE(m.load("/nonexistent/textures.txt", &errors));
    EXPECT_FALSE(m.loadDirectory("/nonexistent", &errors));
    // One message from each call, gathered in the same vector.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("cannot be read"), std::string::npos);
}

}  // namespace
