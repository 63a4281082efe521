/*
 * Pins the exact results of the free functions that format, parse, search and cut text, and of
 * those that take paths apart and encode URLs. Many tests walk a table of inputs and expected
 * texts in a loop, and often stream the input into the failure message so that a broken row can be
 * found. The tests share no state and need no set-up, so their order does not matter. Several rows
 * fix behaviour at the edges, such as empty text, negative limits and the smallest 64-bit integer,
 * so a changed helper may fail here although ordinary input still works.
 */
#include "velmar/engine/text/StringHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(StringFormatting, PrintfStyleIsCutAt1023Bytes)
{
    EXPECT_EQ(formatString("%d-%s", 7, "x"), "7-x");
    // The full expansion would be 2002 bytes. What remains is "<" and 1022 letters, so the closing
    // ">" is lost.
    const std::string longText(2000, 'a');
    const std::string formatted = formatString("<%s>", longText.c_str());
    EXPECT_EQ(formatted.size(), 1023u);
    EXPECT_EQ(formatted.substr(0, 3), "<aa");
}

TEST(StringFormatting, NumberConversions)
{
    EXPECT_EQ(intToString(-42), "-42");
    // The magnitude of INT64_MIN does not fit in an int64_t, so an implementation that negates the
    // value before printing would overflow.
    EXPECT_EQ(longToString(INT64_MIN), "-9223372036854775808");
    // Six decimals are written even when they are zeros. That gives the 7 in the size check below:
    // a point and six digits after the 31 integer digits of 1e30.
    EXPECT_EQ(floatToString(1.5f), "1.500000");
    // The other formatters are not limited in length.
    EXPECT_EQ(floatToString(1e30f).size(), 31u + 7u);
    EXPECT_EQ(formatFloat("%.2f", 3.14159f), "3.14");
    // -2.25 is exact in binary and lies halfway between two results; it goes to the even digit,
    // -2.2. The width of 5 then adds one space.
    EXPECT_EQ(formatFloat("[%5.1f]", -2.25f), "[ -2.2]");
    // Twenty significant digits expose the binary error of 0.1, while trailing zeros are dropped
    // for whole values.
    EXPECT_EQ(doubleToString(0.1), "0.10000000000000000555");
    EXPECT_EQ(doubleToString(1.0), "1");
    EXPECT_EQ(doubleToString(123456.0), "123456");
    EXPECT_EQ(doubleToString(1e21), "1e+21");
}

TEST(StringFormatting, GroupedLongs)
{
    // Groups are counted from the right without the sign, so -100000 must not become "-,100,000"
    // or the like.
    const struct { std::int64_t value; const char* text; } cases[] = {
        {-1234567, "-1,234,567"}, {100, "100"},       {0, "0"},
        {1000, "1,000"},          {-100, "-100"},     {-100000, "-100,000"},
        {999999, "999,999"},      {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatLongGrouped(c.value), c.text) << c.value;
}

TEST(StringFormatting, FormatNumberCutsDigitsAndTakesSignFromIntegerPart)
{
    // Digits past the limit are cut, not rounded: 0.999 with two places gives "0.99". The sign
    // comes from the integer part, so -0.5, whose integer part is 0, prints without one. Missing
    // places are filled with zeros, and a negative number of places acts like zero.
    const struct { int decimals; double x; const char* text; } cases[] = {
        {2, 1234567.891, "1,234,567.89"},
        {2, -1234.5, "-1,234.50"},
        {0, 999.9, "999"},
        {1, -0.5, "0.5"},
        {3, 2.0, "2.000"},
        {2, 0.999, "0.99"},
        {4, 1.5, "1.5000"},
        {-1, 12.75, "12"},
        // A fraction written with an exponent has zeros in the first places.
        {2, 3.000015, "3.00"},
        // A fraction that rounds to a whole one carries into the integer part.
        {2, 5.9999999, "6.00"},
        {2, -5.9999999, "-6.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.decimals, c.x), c.text) << c.decimals << " " << c.x;
    // Out of int range the integer part is still right.
    EXPECT_EQ(formatNumber(0, 5e9), "5,000,000,000");
}

TEST(StringFormatting, Clock)
{
    // Minutes and seconds are written even for 0, but a minute count of zero is a single digit
    // when nothing larger precedes it. Once a larger unit appears, the smaller ones follow even if
    // zero: 3600 gives "01:00:00". 90061 is 86400 + 3600 + 60 + 1, one of each unit. Parts of a
    // second are dropped.
    const struct { float seconds; const char* text; } cases[] = {
        {5, "0:05"},          {65, "01:05"},       {3725, "01:02:05"}, {90061, "01:01:01:01"},
        {59.9f, "0:59"},      {600, "10:00"},      {864000, "10:00:00:00"},
        {0, "0:00"},          {3600, "01:00:00"},  {86400, "01:00:00:00"}, {36000, "10:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatClock(":", c.seconds), c.text) << c.seconds;
    EXPECT_EQ(formatClock(" . ", 65), "01 . 05");
}

TEST(StringFormatting, DurationSpendsBudgetOnPresentUnits)
{
    // The budget counts units written, and a unit of zero costs nothing: 86405 with two parts
    // skips hours and minutes and gives "1d 5s". What no longer fits is cut, not rounded, so 7325
    // with one part is "2h". Zero seconds leave nothing to write.
    const struct { int parts; float seconds; const char* text; } cases[] = {
        {2, 3725, "1h 2m"},       {3, 90061, "1d 1h 1m"}, {4, 60, "1m"},
        {4, 0, ""},               {1, 90061, "1d"},       {0, 90061, ""},
        {4, 90061, "1d 1h 1m 1s"}, {2, 86405, "1d 5s"},   {1, 3605, "1h"},
        {4, 45, "45s"},           {1, 7325, "2h"},        {3, 172800, "2d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDuration(" ", c.parts, c.seconds), c.text) << c.parts << " " << c.seconds;
    EXPECT_EQ(formatDuration(", ", 4, 3725), "1h, 2m, 5s");
}

TEST(StringFormatting, Pluralize)
{
    // Endings are matched regardless of case and inside compounds, so "superhero" follows "hero".
    // A replaced ending is written in lower case, hence "ENEMies". Words such as "gold" and "iron"
    // stay unchanged, zero takes the plural, and a negative count leaves the number out.
    const struct { const char* word; std::int64_t count; const char* text; } withCount[] = {
        {"enemy", 2, "2 enemies"},  {"knife", 3, "3 knives"},    {"hero", 2, "2 heroes"},
        {"gold", 500, "500 gold"},  {"box", 2, "2 boxs"},        {"dragon", 1, "1 dragon"},
        {"bonus", 4, "4 bonus"},    {"money", 2, "2 moneys"},    {"city", 2, "2 cities"},
        {"class", 3, "3 classes"},  {"woman", 2, "2 women"},     {"potato", 5, "5 potatoes"},
        {"photo", 5, "5 photos"},   {"wolf", 2, "2 wolves"},     {"cliff", 2, "2 cliffs"},
        {"superhero", 2, "2 superheroes"}, {"zero", 3, "3 zeros"}, {"enemy", 0, "0 enemies"},
        {"Knife", 2, "2 Knives"},   {"ENEMY", 2, "2 ENEMies"},   {"Iron", 7, "7 Iron"},
        {"coin", -3, "coins"},
    };
    for (const auto& c : withCount)
        EXPECT_EQ(pluralize(c.word, c.count, false, true), c.text) << c.word << " " << c.count;

    // The third argument groups the digits and the fourth decides whether the number is written at
    // all, so grouping has no effect when the fourth is false.
    EXPECT_EQ(pluralize("coin", 1234567, true, true), "1,234,567 coins");
    EXPECT_EQ(pluralize("coin", 1234567, false, true), "1234567 coins");
    // Without the count the plural is used even for one.
    EXPECT_EQ(pluralize("gem", 1, false, false), "gems");
    EXPECT_EQ(pluralize("gem", 1, true, false), "gems");
    EXPECT_EQ(pluralize("", 2, false, true), "");
}

TEST(StringConversion, ToNumbers)
{
    // Parsing skips leading blanks and stops at the first character that does not fit. Text
    // without a number gives 0, so the result alone cannot tell "abc" from "0".
    EXPECT_EQ(toInt("42abc"), 42);
    EXPECT_EQ(toInt("abc"), 0);
    EXPECT_EQ(toInt("  -7"), -7);
    EXPECT_EQ(toInt(""), 0);
    // Values beyond the range stop at the int limits instead of wrapping round.
    EXPECT_EQ(toInt("99999999999"), INT_MAX);
    EXPECT_EQ(toInt("-99999999999"), INT_MIN);
    EXPECT_EQ(toFloat("2.5"), 2.5f);
    EXPECT_EQ(toFloat("0.1"), static_cast<float>(0.1));
    EXPECT_EQ(toFloat("nope"), 0.0f);
    EXPECT_EQ(toDouble("0.1"), 0.1);
    EXPECT_EQ(toDouble("-3e2x"), -300.0);
}

TEST(StringConversion, IsNumber)
{
    // Accepted are an optional leading minus, digits and one point at most. No digit is required,
    // so "-" and "." pass; blanks and a plus sign do not, although toInt skips blanks.
    const struct { const char* text; bool number; } cases[] = {
        {"", false},     {"123", true},   {"-12.5", true}, {"-", true},    {".", true},
        {"-.", true},    {"1.2.3", false}, {"1-2", false}, {"12a", false}, {"--1", false},
        {" 1", false},   {"+1", false},   {".5", true},    {"5.", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(StringText, CaseFoldingLeavesHighBytes)
{
    // The last two bytes are one UTF-8 letter. Changing either alone would break the character.
    EXPECT_EQ(toLowerCase("AbC-Z \xC3\x89"), "abc-z \xC3\x89");
    EXPECT_EQ(toUpperCase("abc1z"), "ABC1Z");
}

TEST(StringText, ReplaceContinuesAfterInsertedText)
{
    EXPECT_EQ(replaceAll("a", "aa", "banana"), "baanaanaa");
    // Removing the inner "ab" brings another "a" and "b" together, but that new pair is not
    // searched again.
    EXPECT_EQ(replaceAll("ab", "", "aabb"), "ab");
    EXPECT_EQ(replaceAll("aa", "b", "aaaaa"), "bba");
    EXPECT_EQ(replaceAll("", "x", "abc"), "abc");
    EXPECT_EQ(replaceAll("x", "y", ""), "");
    EXPECT_EQ(replaceChar('a', "aa", "aba"), "aabaa");
    EXPECT_EQ(replaceChar('/', "", "/a/b/"), "ab");
}

TEST(StringText, SmartQuotes)
{
    // Single and double curly quotes become their ASCII forms, and other sequences starting with
    // E2 80 are dropped. Each remaining non-ASCII byte becomes its own "?", so a two-byte letter
    // gives two. The literal before "b" is split because "b" is a hex digit and would be read as
    // part of the escape.
    const struct { std::string in; std::string out; } cases[] = {
        {"\xE2\x80\x98hi\xE2\x80\x99", "'hi'"},
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\"q\""},
        {"a\xE2\x80\xA6" "b", "ab"},
        // After a dropped sequence the same place is looked at again.
        {"\xE2\x80\xA6\xE2\x80\x99", "'"},
        {"\xE2\x80\x93\xE2\x80\x94x", "x"},
        {"caf\xC3\xA9", "caf??"},
        {"end\xE2\x80", "end??"},
        // Not a three-byte sequence: the ASCII byte after the pair stays.
        {"\xE2\x80" "A", "??A"},
        {"plain 'text'", "plain 'text'"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The function edits its argument in place, so it needs a copy of the constant row.
        std::string text = c.in;
        replaceSmartQuotes(text);
        EXPECT_EQ(text, c.out);
    }
}

TEST(StringText, ContainsOnlyChars)
{
    EXPECT_TRUE(containsOnlyChars("abcab", "abc"));
    EXPECT_TRUE(containsOnlyChars("", "x"));
    char bad = 0;
    EXPECT_FALSE(containsOnlyChars("abxay", "ab", &bad));
    EXPECT_EQ(bad, 'x');
    EXPECT_FALSE(containsOnlyChars("a", ""));
}

TEST(StringText, SplitKeepsEmptyParts)
{
    using Parts = std::vector<std::string>;
    // Three separators give four parts, the last one empty. Empty text is the exception and gives
    // no parts at all.
    EXPECT_EQ(splitString("a,,b,", ","), (Parts{"a", "", "b", ""}));
    EXPECT_EQ(splitString("", ","), Parts{});
    EXPECT_EQ(splitString("abc", ""), Parts{"abc"});
    EXPECT_EQ(splitString("a::b", "::"), (Parts{"a", "b"}));
    EXPECT_EQ(splitString(",", ","), (Parts{"", ""}));
    EXPECT_EQ(splitString("abc", ";"), Parts{"abc"});
}

TEST(StringText, Substring)
{
    // The end is exclusive and -1 means the end of the text; an end before the start does the
    // same, so 3 to 1 gives "lo". A negative start counts as 0 and an end past the text is cut
    // back.
    const struct { int start; int end; const char* text; } cases[] = {
        {1, 3, "el"},  {1, -1, "ello"}, {3, 1, "lo"},     {5, -1, ""}, {9, 10, ""},
        {0, 99, "hello"}, {2, 2, ""},   {-2, 2, "he"},    {0, 5, "hello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substring("hello", c.start, c.end), c.text) << c.start << ".." << c.end;
}

TEST(StringText, EndsWithAndTruncate)
{
    EXPECT_TRUE(endsWith("file.png", ".png"));
    EXPECT_FALSE(endsWith("png", "file.png"));
    EXPECT_TRUE(endsWith("abc", ""));
    EXPECT_FALSE(endsWith("file.png", ".PNG"));

    // The maximum includes the suffix: 8 leaves five letters and three dots. If the suffix alone
    // is too long, it is cut as well. Text that fits exactly is left whole.
    const struct { const char* text; int maximum; const char* suffix; const char* out; } cases[] = {
        {"Hello world", 8, "...", "Hello..."}, {"Hello world", 2, "...", ".."},
        {"Hello", 5, "...", "Hello"},           {"Hello world", 4, "", "Hell"},
        {"", 0, "...", ""},                     {"Hello world", 3, "...", "..."},
        {"abc", -1, "...", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncateWithSuffix(c.text, c.maximum, c.suffix), c.out) << c.text << " " << c.maximum;
}

TEST(StringPaths, PartsOfPaths)
{
    EXPECT_EQ(getFileName("a/b/c.png"), "c.png");
    EXPECT_EQ(getFileName("c.png"), "c.png");
    EXPECT_EQ(getFileName("dir/"), "");
    // Only the last extension goes, and dots in directory names do not count.
    EXPECT_EQ(getFileBaseName("a/b.c/archive.tar.gz"), "archive.tar");
    EXPECT_EQ(getFileBaseName("a/b.c/file"), "file");

    const struct { const char* path; const char* extension; } extensions[] = {
        {"Image.PNG", "png"}, {"dir.old/file", "old/file"}, {"file.", ""},
        {"noext", ""},        {".png", "png"},              {"a.tar.GZ", "gz"},
    };
    for (const auto& c : extensions)
        EXPECT_EQ(getFileExtension(c.path), c.extension) << c.path;

    // The cut runs from the first "@" to the next dot after it, or to the end if there is none.
    // Dots before the "@" are kept.
    const struct { const char* name; const char* stripped; } modifiers[] = {
        {"tex@2x.png", "tex.png"}, {"tex.png", "tex.png"},     {"tex@2x", "tex"},
        {"a@b@c.d.e", "a.d.e"},    {"ui/a.b@2x.png", "ui/a.b.png"}, {"@2x.png", ".png"},
    };
    for (const auto& c : modifiers)
        EXPECT_EQ(stripNameModifier(c.name), c.stripped) << c.name;

    EXPECT_EQ(ensureTrailingSlash(""), "/");
    EXPECT_EQ(ensureTrailingSlash("a"), "a/");
    EXPECT_EQ(ensureTrailingSlash("a/"), "a/");
}

TEST(StringPaths, UrlEncodeLeavesOnlyUnreservedBytes)
{
    // Every byte is encoded on its own, with lower-case hex. Text that is already encoded is
    // encoded again, and so are slashes, so this suits a single component rather than a whole
    // address. The row with a zero byte needs an explicit length, or the string would end there.
    const struct { std::string in; std::string out; } cases[] = {
        {"a b&c%", "a%20b%26c%25"},
        {"!", "%21"},
        {"/", "%2f"},
        {"[", "%5b"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"\"<>", "%22%3c%3e"},
        {"\xC3\xA9", "%c3%a9"},
        {"a\r\nb", "a%0d%0ab"},
        {"1+1=2", "1%2b1%3d2"},
        {"%25", "%2525"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
}

} // namespace
