#include <gtest/gtest.h>

#include "velmar/platform/linux/GLExtensionList.h"
#include "velmar/platform/linux/PlatformOptions.h"

TEST(PlatformOptions, HeadlessSwitchAmongOtherArguments)
{
    const char* none[] = {"cindervale", "--data-dir", "/tmp/x"};
    EXPECT_FALSE(PlatformOptions::fromArguments(3, none).headless);
    const char* headless[] = {"cindervale", "--data-dir", "/tmp/x", "--headless"};
    EXPECT_TRUE(PlatformOptions::fromArguments(4, headless).headless);
    // The program name is never a switch, and near misses are not the switch.
    const char* programOnly[] = {"--headless", "--headless=1", "-headless"};
    EXPECT_FALSE(PlatformOptions::fromArguments(3, programOnly).headless);
}

TEST(GLExtensionList, WholeWordsOnly)
{
    const char* list = "GL_OES_depth24 GL_OES_depth_texture GL_EXT_blend_minmax";
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        {"GL_OES_depth24", true},       // first word
        {"GL_OES_depth_texture", true}, // middle
        {"GL_EXT_blend_minmax", true},  // last word, no trailing blank
        {"GL_OES_depth", false},        // prefix of two words
        {"OES_depth24", false},         // suffix of a word
        {"GL_EXT_blend", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hasExtensionWord(list, c.name), c.found) << c.name;
    EXPECT_FALSE(hasExtensionWord(nullptr, "GL_OES_depth24"));
    EXPECT_TRUE(hasExtensionWord("a a_b a", "a_b"));
}
