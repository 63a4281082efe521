/*
 * Fixes the observable behaviour of the string classes: JString holds wide characters, UTF8String
 * and ANSIString hold bytes and convert from and to it, and ToString shortens type names. Texts
 * are compared through w(), which turns a JString into a std::wstring that gtest can compare and
 * print. Tables of cases list input beside expected output. Each test builds its own strings and
 * shares no state with the others.
 */
#include "realtime/common/src/ANSIString.h"
#include "realtime/common/src/JString.h"
#include "realtime/common/src/UTF8String.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using Realtime::Common::ANSIString;
using Realtime::Common::JString;
using Realtime::Common::ToString;
using Realtime::Common::UTF8String;

namespace
{
	// Copies by length rather than up to the first zero, so a wrong length() shows up as a wrong
	// text.
	std::wstring w(const JString& s)
	{
		return std::wstring(s.cstr(), s.length());
	}
}

TEST(JStringTest, LengthEqualityAndQuotedTextForm)
{
	const JString abc(L"abc");
	EXPECT_EQ(3u, abc.length());
	EXPECT_EQ(L"\"abc\"", w(abc.asText()));
	EXPECT_EQ(L"\"abc\"", w(abc.asText(true)));
	EXPECT_EQ(L"(JString)", w(abc.typeNameText()));
	EXPECT_TRUE(abc == JString("abc"));
	EXPECT_TRUE(abc != JString(L"abd"));
	EXPECT_TRUE(abc != JString(L"ab"));
	// The cast picks the wide constructor, as a bare nullptr would fit the narrow one too. A null
	// pointer gives an empty string.
	EXPECT_EQ(0u, JString(static_cast<const wchar_t*>(nullptr)).length());
	EXPECT_EQ(L'c', abc.charAt(2));
	EXPECT_EQ(0, abc.charAt(3));
	EXPECT_EQ(0, abc[1000]);
}

TEST(JStringTest, Substring)
{
	const JString abc(L"abc");
	// The range is half open and its ends may come in either order: {2, 1} is read as [1, 2) and
	// gives "b". An end beyond the length is not clamped but empties the result.
	struct Case { unsigned int start, end; const wchar_t* expected; } cases[] = {
		{0, 3, L"abc"},
		{2, 1, L"b"},   // swapped
		{0, 4, L""},    // end past the length
		{3, 3, L""},
		{1, 1, L""},
		{3, 0, L"abc"},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.expected, w(abc.substring(c.start, c.end))) << c.start << "," << c.end;
	EXPECT_EQ(L"bc", w(abc.substring(1)));
	EXPECT_EQ(L"", w(abc.substring(3)));
	EXPECT_EQ(L"", w(abc.substring(7)));
}

TEST(JStringTest, IndexSearches)
{
	const JString abc(L"abc");
	EXPECT_EQ(2, abc.indexOf(L'c'));
	EXPECT_EQ(-1, abc.indexOf(L'c', 3));
	EXPECT_EQ(-1, abc.indexOf(L'z'));
	EXPECT_EQ(1, abc.indexOf('b'));
	EXPECT_EQ(1, abc.indexOf(JString(L"bc")));
	EXPECT_EQ(-1, abc.indexOf(JString(L"bcd")));
	EXPECT_EQ(-1, abc.indexOf(JString(L"ab"), 1));

	const JString abca(L"abca");
	EXPECT_EQ(3, abca.lastIndexOf(L'a'));
	// The second argument is where the backward search begins: from index 2 the 'a' at 3 is out of
	// reach and the one at 0 is found. A start of 4 or -1 gives -1 and is not clamped.
	EXPECT_EQ(0, abca.lastIndexOf(L'a', 2));
	EXPECT_EQ(3, abca.lastIndexOf('a'));
	EXPECT_EQ(-1, abca.lastIndexOf(L'a', 4));
	EXPECT_EQ(-1, abca.lastIndexOf(L'a', -1));
	EXPECT_EQ(-1, JString().lastIndexOf(L'a'));
}

TEST(JStringTest, Replace)
{
	// Matches are taken from the left without overlap, so "aaa" has one "aa" and a rest. Inserted
	// text is not searched again, or replacing "a" by "aa" would never end.
	struct Case { const wchar_t* text; const wchar_t* what; const wchar_t* with; const wchar_t* expected; } cases[] = {
		{L"aaa", L"aa", L"b", L"ba"},
		{L"aba", L"a", L"aa", L"aabaa"},
		{L"abc", L"x", L"y", L"abc"},
		{L"abc", L"", L"y", L"abc"},  // an empty pattern changes nothing
		{L"a*b*", L"*", L"[]", L"a[]b[]"},
		{L"abab", L"ab", L"", L""},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.expected, w(JString(c.text).replace(c.what, c.with))) << c.text;
}

TEST(JStringTest, AppendingKeepsNoSpareCapacity)
{
	JString s(L"ab");
	EXPECT_EQ(2u, s.capacity());
	s += L"c";
	EXPECT_EQ(L"abc", w(s));
	EXPECT_EQ(3u, s.capacity());
	// The operand is the string being grown, so its characters must survive the change of buffer.
	s += s;
	EXPECT_EQ(L"abcabc", w(s));
	// An int passed to the constructor reserves room, whereas += below appends it as digits.
	JString reserved(10);
	EXPECT_EQ(10u, reserved.capacity());
	EXPECT_EQ(0u, reserved.length());
	reserved += L"xyz";
	EXPECT_EQ(10u, reserved.capacity());
	EXPECT_EQ(0u, JString(-3).capacity());
	// Assigning gives up the reserved 10 and fits the new text.
	reserved = L"q";
	EXPECT_EQ(1u, reserved.capacity());
	EXPECT_EQ(L"ab", w(JString(L"a") + "b"));
	EXPECT_EQ(L"ab", w(JString(L"a") + JString(L"b")));
	JString n(L"n=");
	n += 5;
	n += true;
	EXPECT_EQ(L"n=5true", w(n));
}

TEST(JStringTest, NumbersTakeTheirFormats)
{
	JString s;
	s = -5;
	EXPECT_EQ(L"-5", w(s));
	s = true;
	EXPECT_EQ(L"true", w(s));
	s = false;
	EXPECT_EQ(L"false", w(s));
	s = static_cast<unsigned char>(255);
	EXPECT_EQ(L"255", w(s));
	s = static_cast<short>(-32768);
	EXPECT_EQ(L"-32768", w(s));
	s = 4294967295u;
	EXPECT_EQ(L"4294967295", w(s));
	s = INT_MIN;
	EXPECT_EQ(L"-2147483648", w(s));
	s = LLONG_MIN;
	EXPECT_EQ(L"-9223372036854775808", w(s));
	s = 1.5f;
	EXPECT_EQ(L"1.500000", w(s));
	s = -0.25;
	EXPECT_EQ(L"-0.250000", w(s));
	// longer than the 30-character temporary: kept whole
	s = 1e30f;
	EXPECT_EQ(L"1000000015047466219876688855040.000000", w(s));
}

TEST(JStringTest, ToIntReadsLikeAtoi)
{
	// Blanks, then one sign, then digits up to the first other character; no digits give 0. Values
	// out of range stop at INT_MAX or INT_MIN.
	struct Case { const wchar_t* text; int expected; } cases[] = {
		{L"80x", 80}, {L"  -12", -12}, {L"+7", 7}, {L"abc", 0}, {L"", 0}, {L"\t\n42", 42},
		{L"2147483647", INT_MAX}, {L"-2147483648", INT_MIN}, {L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.expected, JString(c.text).toInt()) << c.text;
}

TEST(JStringTest, NarrowTextIsUtf8)
{
	// 0xC3 0xA9 carries the bits 00011 and 101001, together 0xE9.
	const JString accented("\xC3\xA9");
	ASSERT_EQ(1u, accented.length());
	EXPECT_EQ(wchar_t(0xE9), accented.charAt(0));
	// Four bytes become one wchar_t, which holds only where wchar_t has 32 bits.
	const JString emoji("a\xF0\x9F\x98\x80");
	ASSERT_EQ(2u, emoji.length());
	EXPECT_EQ(wchar_t(0x1F600), emoji.charAt(1));
	// malformed UTF-8 is refused as a whole
	for(const char* bad : {"\xC3", "a\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
		EXPECT_EQ(0u, JString(bad).length()) << bad;
}

TEST(UTF8StringTest, SizeAndLengthAndRoundTrip)
{
	const UTF8String accented(JString("\xC3\xA9"));
	EXPECT_EQ(1u, accented.length());
	EXPECT_EQ(2u, accented.size());
	EXPECT_STREQ("\xC3\xA9", accented.cstr());

	// One character each of one, two, three and four bytes: length 4, size 10.
	const JString mixed(L"a\u00E9\u20AC\U0001F600");
	const UTF8String bytes(mixed);
	EXPECT_EQ(4u, bytes.length());
	EXPECT_EQ(1u + 2 + 3 + 4, bytes.size());
	EXPECT_STREQ("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", bytes.cstr());
	EXPECT_TRUE(bytes.toJString() == mixed);
	EXPECT_EQ(L"a\u00E9\u20AC\U0001F600", w(bytes.asText()));

	const UTF8String narrow("h\xC3\xA9llo");
	EXPECT_EQ(5u, narrow.length());
	EXPECT_EQ(6u, narrow.size());
	const UTF8String copy(narrow);
	EXPECT_STREQ(narrow.cstr(), copy.cstr());
	EXPECT_EQ(5u, copy.length());
	EXPECT_EQ(0u, UTF8String().size());
	EXPECT_EQ(0u, UTF8String(static_cast<const char*>(nullptr)).size());
}

TEST(UTF8StringTest, CountingMalformedBytesStaysInsideThem)
{
	// The first literal is split because "\x80a" would be read as a single hex escape. Counting
	// tolerates what decoding refuses: length() gives a number while toJString() is empty.
	struct Case { const char* bytes; unsigned int length; unsigned int size; } cases[] = {
		{"\x80\x80" "a", 3, 3},        // stray continuation bytes count one each
		{"\xF0\x9F", 1, 2},            // cut sequence ends with the bytes
		{"a\xE2\x82", 2, 3},
		{"\xFF\xFE", 2, 2},
	};
	for(const Case& c : cases)
	{
		const UTF8String s(c.bytes);
		EXPECT_EQ(c.length, s.length()) << c.bytes;
		EXPECT_EQ(c.size, s.size()) << c.bytes;
		EXPECT_EQ(0u, s.toJString().length());
	}
}

TEST(UTF8StringTest, WideTextTheEncodingCannotHoldIsShortened)
{
	const wchar_t text[] = {L'a', L'b', static_cast<wchar_t>(0xD800), L'c', 0};
	// Braces are needed: with parentheses the line would declare a function taking a JString.
	// Encoding stops at the lone surrogate, so 'c' is lost as well.
	const UTF8String s{JString(text)};
	EXPECT_STREQ("ab", s.cstr());
	EXPECT_EQ(2u, s.length());
	EXPECT_EQ(2u, s.size());
	const wchar_t beyond[] = {L'x', static_cast<wchar_t>(0x110000), 0};
	EXPECT_STREQ("x", UTF8String(JString(beyond)).cstr());
}

TEST(ANSIStringTest, AsciiBothWays)
{
	const ANSIString host(JString(L"example.test:5055"));
	EXPECT_STREQ("example.test:5055", host.cstr());
	EXPECT_EQ(17u, host.size());
	EXPECT_EQ(17u, host.length());
	EXPECT_EQ(L"example.test:5055", w(host.toJString()));
	EXPECT_STREQ("abc", ANSIString(L"abc").cstr());
	EXPECT_STREQ("", ANSIString(static_cast<const char*>(nullptr)).cstr());
	EXPECT_EQ(0u, ANSIString().size());
	// shortened before the first character ASCII lacks
	const ANSIString shortened(JString(L"h\u00E9llo"));
	EXPECT_STREQ("h", shortened.cstr());
	EXPECT_EQ(1u, shortened.size());
	// bytes above 0x7F do not decode
	EXPECT_EQ(0u, ANSIString("h\xC3\xA9").toJString().length());
	const ANSIString copy(host);
	EXPECT_STREQ(host.cstr(), copy.cstr());
}

TEST(ToStringTest, UnqualifiedTypeNames)
{
	// Qualifiers go inside template arguments too, as do blanks and a leading "struct", and a
	// pointer is written as []: "int const*" becomes "intconst[]".
	struct Case { const wchar_t* demangled; const wchar_t* expected; } cases[] = {
		{L"Realtime::Common::JString", L"JString"},
		{L"Realtime::Common::JVector<Realtime::Common::JString>", L"JVector<JString>"},
		{L"Realtime::Common::ValueObject<int>", L"ValueObject<int>"},
		{L"Realtime::Common::ValueObject<int const*>", L"ValueObject<intconst[]>"},
		{L"struct Realtime::Common::Thing", L"Thing"},
		{L"std::map<int, Realtime::Common::JString>", L"map<int,JString>"},
		{L"Plain", L"Plain"},
	};
	for(const Case& c : cases)
		EXPECT_EQ(c.expected, w(ToString::unqualifiedTypeName(JString(c.demangled)))) << c.demangled;
}
