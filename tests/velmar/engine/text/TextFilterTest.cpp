/*
 * Checks that listed words are found in any case and at any place in a text, and that masking
 * stars out what was found. Detection and masking are called directly, without building the word
 * list first; one test builds it explicitly to show that doing so again is harmless.
 */
#include "velmar/engine/text/TextFilter.h"

#include "velmar/engine/text/StringHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* const listedWords[] = {
    "anus", "arse", "assfac", "asshol", "asswip", "azzhol", "bastard", "basterd", "bitch", "bollock",
    "boob", "clit", "cock", "crap", "cum", "cunt", "damn", "dick", "dildo", "ejaculat",
    "fart", "fcuk", "feces", "felcher", "fuck", "fuk", "fuxor", "jism", "kunt", "masterbat",
    "nutsack", "pecker", "penis", "penus", "phuc", "phuck", "phuk", "piss", "poop", "pusse",
    "pussy", "queef", "rectum", "schlong", "schmuck", "scrotum", "shit", "shiz", "skank", "slut",
    "sphencter", "suck", "sux", "testical", "testicle", "twat", "vagina", "vulva", "wank", "whore",
};

TEST(TextFilter, FindsEveryEntryInAnyCaseInsideOtherText)
{
    // The surrounding letters prove that no word boundary is needed, and the upper-case form that
    // case is ignored.
    for (const char* word : listedWords) {
        EXPECT_TRUE(containsBannedWord(word)) << word;
        EXPECT_TRUE(containsBannedWord("Big" + toUpperCase(word) + "Guy")) << word;
    }
    EXPECT_TRUE(containsBannedWord("MaStErBaTion"));
    // Stems match inside harmless words too.
    EXPECT_TRUE(containsBannedWord("Circumstance"));
}

TEST(TextFilter, LetsHarmlessTextThrough)
{
    for (const char* text : {"", "Castle Keep", "Dragon Slayer", "Ironwood Fort", "Player 1", "Ashen Vale"})
        EXPECT_FALSE(containsBannedWord(text)) << text;
    // Building again changes nothing.
    buildBannedWords();
    EXPECT_FALSE(containsBannedWord("Castle Keep"));
    EXPECT_TRUE(containsBannedWord("crap"));
}

TEST(TextFilter, MaskKeepsLengthAndCaseOfOtherLetters)
{
    // In "xFuckunt" two entries share the "k". Both are starred, so matches must be sought in the
    // unmasked text: once either one is starred, the other could no longer be found.
    const struct { std::string in; std::string out; } cases[] = {
        {"You ArSe!", "You ****!"},
        {"Circumstance", "Cir***stance"},
        {"Castle Keep", "Castle Keep"},
        // Overlapping entries are starred in turn.
        {"phuck", "*****"},
        {"xFuckunt", "x*******"},
        // Repeats are masked as well, not only the first one.
        {"CRAP and crap", "**** and ****"},
        {"cumcum", "******"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string masked = maskBannedWords(c.in);
        EXPECT_EQ(masked, c.out);
        // One star per byte keeps positions in the text valid after masking.
        EXPECT_EQ(masked.size(), c.in.size());
    }
}

TEST(TextFilter, MakeStars)
{
    EXPECT_EQ(makeStars(3), "***");
    // Zero and negative counts both give an empty string.
    EXPECT_EQ(makeStars(0), "");
    EXPECT_EQ(makeStars(-2), "");
}

} // namespace
