/*
 * Checks a tree node that holds a text, its number readings, named children and numbered elements,
 * and the JSON and XML readers that build such trees. The node tests pin down rules the reader
 * tests lean on: element 0 is the node itself, and looking up a missing child or element creates
 * it. Most reader tests are tables of an input, whether a problem is expected, and a check; a
 * helper parses each row, compares the report and hands the tree to the check. Malformed rows also
 * check what was read before the problem.
 */
#include "velmar/io/Data.h"
#include "velmar/io/DataReaders.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(Data, FreshNodeIsNullAndEmpty)
{
    Data d;
    EXPECT_TRUE(d.isNull);
    EXPECT_EQ(d.count(), 0);
    EXPECT_EQ(d.text, "");
    EXPECT_EQ(d.intValue, 0);
    EXPECT_EQ(d.floatValue, 0.0f);
    EXPECT_EQ(d.doubleValue, 0.0);
    EXPECT_EQ(d.userPointer, nullptr);
    EXPECT_FALSE(d.has("x"));
    EXPECT_TRUE(d.children.empty()); // has() never creates
}

TEST(Data, SetValueTable)
{
    // A row lists what each field should hold after setValue(in). The seeds 7, 8.0f and 9.5 set in
    // the loop double as markers: a seed in the expected columns means that setValue must not
    // touch that field. So "TRUE" expects 1 and 1.0f but still 9.5, while "1e5" expects all three
    // seeds.
    struct Case {
        std::string in;
        std::string text;
        int intValue;
        float floatValue;
        double doubleValue;
    } cases[] = {
        // numbers fill all three; the double comes from its own scan
        {"5", "5", 5, 5.0f, 5.0},
        {"-3.25", "-3.25", -3, -3.25f, -3.25},
        {"0.1", "0.1", 0, 0.1f, 0.1},
        // a number to isNumber that the scan can't read: double takes the float
        {".", ".", 0, 0.0f, 0.0},
        {"-", "-", 0, 0.0f, 0.0},
        // true/false in any case; the double is left alone
        {"TRUE", "true", 1, 1.0f, 9.5},
        {"False", "false", 0, 0.0f, 9.5},
        // anything else leaves every number as it was
        {"1e5", "1e5", 7, 8.0f, 9.5},
        {"x ", "x ", 7, 8.0f, 9.5},
        {"truex", "truex", 7, 8.0f, 9.5},
        {"", "", 7, 8.0f, 9.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        Data d;
        // The seeds differ from every parsed value in the table and from the zeros of a fresh
        // node, so a field that was left alone can be told from one that was set to 0.
        d.intValue = 7;
        d.floatValue = 8.0f;
        d.doubleValue = 9.5;
        d.setValue(c.in);
        EXPECT_FALSE(d.isNull);
        // Even the empty text makes the node non-null, so it counts as one value.
        EXPECT_EQ(d.count(), 1);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.intValue, c.intValue);
        EXPECT_EQ(d.floatValue, c.floatValue);
        EXPECT_EQ(d.doubleValue, c.doubleValue);
    }
}

TEST(Data, ElementsChildrenAndCount)
{
    Data d;
    // Element 0 is the node itself, not an entry of `elements`; that is why a list's first item is
    // later read straight from the node.
    EXPECT_EQ(&d.element(0), &d);
    // An index past the end appends a single element and doesn't fill the gap: with none stored,
    // element(2) gives one element, so count() is 2 and not 3.
    d.element(2).setValue("b");
    EXPECT_TRUE(d.isNull);
    EXPECT_EQ(d.count(), 2); // one element, plus the node itself because elements exist
    d.setValue("a");
    // The node was already counted because it has an element, so giving it a value of its own
    // doesn't raise the count.
    EXPECT_EQ(d.count(), 2);
    // A negative index also appends: the second stored element plus the node makes 3.
    d.element(-4);
    EXPECT_EQ(d.count(), 3);

    Data parent;
    parent.child("k");
    EXPECT_TRUE(parent.has("k"));
    EXPECT_EQ(parent.count(), 1); // null, but it has children
    // The child was created by the lookup alone. It is null and has neither children nor elements,
    // so it counts 0, while its parent counts 1 for having a child.
    EXPECT_EQ(parent.child("k").count(), 0);
}

TEST(Data, AssignmentIsDeepAndSafeFromInsideTheTree)
{
    int marker = 0;
    Data a;
    a.setValue("1");
    a.userPointer = &marker;
    a.child("c").setValue("x");
    a.child("c").child("g").setValue("deep");
    a.element(1).setValue("2");

    Data b;
    b.child("old");
    // Assignment replaces the whole tree and doesn't merge, so "old" must go. Children and
    // elements are copied in depth, but userPointer is copied as a bare address, so both nodes
    // then point to the same marker.
    b = a;
    EXPECT_FALSE(b.has("old"));
    EXPECT_EQ(b.userPointer, &marker);
    EXPECT_FALSE(b.isNull);
    // Writing two levels down in the copy shows that no level is shared with the source.
    b.child("c").child("g").setValue("changed");
    EXPECT_EQ(a.child("c").child("g").text, "deep");
    EXPECT_EQ(b.element(1).text, "2");

    // Self-assignment must keep the tree; an assignment that cleared its target before copying
    // would lose the source here.
    Data& self = b;
    b = self;
    EXPECT_EQ(b.child("c").text, "x");

    // Taking a subtree's place: the source is destroyed by the assignment.
    b = b.child("c");
    // The node now holds what "c" held, including the "g" changed above, and "c" is no longer
    // among its children.
    EXPECT_EQ(b.text, "x");
    EXPECT_EQ(b.child("g").text, "changed");
    EXPECT_FALSE(b.has("c"));
    // The same overlap through a moved source: "g" is owned by the node being overwritten, so its
    // contents must be taken out before the old children are destroyed.
    b = std::move(b.child("g"));
    EXPECT_EQ(b.text, "changed");
    EXPECT_TRUE(b.children.empty());

    Data nullCopy;
    nullCopy.setValue("v");
    // Assigning a fresh node takes over its null state too, and the former text is cleared.
    nullCopy = Data();
    EXPECT_TRUE(nullCopy.isNull);
    EXPECT_EQ(nullCopy.text, "");
}

namespace {

// One row of a JSON table. The check takes the node by non-const reference because child() and
// element() may add what they don't find; a check that asks whether something exists should use
// has() or the container sizes before looking it up.
struct JsonCase {
    const char* name;
    std::string text;
    bool clean; // no problem reported
    std::function<void(Data&)> check;
};

// Parses the text twice, with and without an error object, and compares the two trees by their
// count only. That comparison has to come before the check, which can grow `d` through its
// lookups.
void runJson(const JsonCase& c)
{
    SCOPED_TRACE(c.name);
    DataReadError error;
    Data d = parseDataJson(c.text, &error);
    EXPECT_EQ(!error.failed(), c.clean) << "reported at " << error.position << ": " << error.reason;
    Data plain = parseDataJson(c.text); // the tree doesn't depend on asking for errors
    EXPECT_EQ(plain.count(), d.count());
    c.check(d);
}

} // namespace

TEST(JsonReader, ObjectsListsAndScalars)
{
    const JsonCase cases[] = {
        {"mixed members", R"({"a": 5, "b": "5", "c": [1, 2, 3], "d": true})", true, [](Data& d) {
             EXPECT_EQ(d.child("a").intValue, 5);
             // A bare JSON number fills the number fields but leaves the node null with an empty
             // text, so it counts 0. The quoted "5" below goes through setValue and therefore
             // counts 1.
             EXPECT_TRUE(d.child("a").isNull);
             EXPECT_EQ(d.child("a").count(), 0);
             EXPECT_EQ(d.child("b").text, "5");
             EXPECT_EQ(d.child("b").intValue, 5);
             EXPECT_EQ(d.child("b").count(), 1);
             Data& c = d.child("c");
             EXPECT_EQ(c.intValue, 1);
             EXPECT_EQ(c.element(1).intValue, 2);
             EXPECT_EQ(c.element(2).intValue, 3);
             // The 1 sits in the node itself and 2 and 3 are stored elements, so the count is two
             // elements plus the node.
             EXPECT_EQ(c.count(), 3);
             // The bare literal true gives the text "1", whereas the quoted word gives "true"
             // through setValue.
             EXPECT_EQ(d.child("d").text, "1");
             EXPECT_EQ(d.child("d").intValue, 1);
             EXPECT_TRUE(d.isNull);
             EXPECT_EQ(d.count(), 1);
         }},
        {"list of one number stays null", "[7]", true, [](Data& d) {
             EXPECT_EQ(d.intValue, 7);
             // A list of one item is stored as that item alone, so `[7]` can't be told from a
             // plain 7: a null node with no elements, counting 0.
             EXPECT_EQ(d.count(), 0);
         }},
        {"list of one text", R"(["x"])", true, [](Data& d) {
             EXPECT_EQ(d.text, "x");
             EXPECT_EQ(d.count(), 1);
         }},
        {"repeated member keeps the last", R"({"a":1,"a":2})", true, [](Data& d) {
             EXPECT_EQ(d.child("a").intValue, 2);
             EXPECT_EQ(d.children.size(), 1u);
         }},
        {"empty object", "{ }", true, [](Data& d) {
             EXPECT_EQ(d.count(), 0);
             EXPECT_TRUE(d.children.empty());
         }},
        {"empty list", "[ ]", true, [](Data& d) { EXPECT_EQ(d.count(), 0); }},
        {"first item brings its members", R"([{"x":1},{"y":2}])", true, [](Data& d) {
             // The first object's members land on the list node itself, so "x" is found without an
             // index; only the second object becomes a stored element.
             EXPECT_EQ(d.child("x").intValue, 1);
             EXPECT_EQ(d.element(1).child("y").intValue, 2);
             EXPECT_EQ(d.count(), 2);
         }},
        {"quoted number and TRUE go through setValue", R"(["-2.5", "TRUE"])", true, [](Data& d) {
             EXPECT_EQ(d.intValue, -2);
             EXPECT_EQ(d.floatValue, -2.5f);
             EXPECT_FALSE(d.isNull);
             EXPECT_EQ(d.element(1).text, "true");
             EXPECT_EQ(d.element(1).intValue, 1);
         }},
        {"false and TRUE literals", "[false, TRUE]", true, [](Data& d) {
             // The literal false leaves the node null with an empty text. The literal TRUE is
             // accepted in capitals and sets text and numbers, yet its node stays null as well.
             EXPECT_TRUE(d.isNull);
             EXPECT_EQ(d.text, "");
             EXPECT_EQ(d.element(1).text, "1");
             EXPECT_EQ(d.element(1).doubleValue, 1.0);
             EXPECT_TRUE(d.element(1).isNull);
         }},
        {"backslash quote does not end the text", std::string("\"a\\\"b\""), true, [](Data& d) {
             // Escapes aren't translated: the backslash keeps the quote from ending the text and
             // stays in the result.
             EXPECT_EQ(d.text, std::string("a\\\"b"));
         }},
        {"a zero byte is kept inside text", std::string("\"a\0b\"", 5), true, [](Data& d) {
             EXPECT_EQ(d.text, std::string("a\0b", 3));
         }},
        {"text after the value is ignored", "5 trailing", true, [](Data& d) { EXPECT_EQ(d.intValue, 5); }},
        {"nested", R"({"o":{"l":[{"k":"v"}]}})", true, [](Data& d) {
             // "l" is a list, but its first item is the list node, so "k" is reached without
             // element().
             EXPECT_EQ(d.child("o").child("l").child("k").text, "v");
         }},
    };
    for (const auto& c : cases)
        runJson(c);
}

TEST(JsonReader, Numbers)
{
    const JsonCase cases[] = {
        {"exponent ends the number", "1e5", true, [](Data& d) {
             // Reading stops at the "e" and the rest counts as ignored trailing text, so the
             // result is 1 and no problem is reported. setValue treats the same "1e5" differently:
             // it leaves the numbers alone.
             EXPECT_EQ(d.intValue, 1);
             EXPECT_EQ(d.floatValue, 1.0f);
         }},
        {"two dots", "1.2.3", true, [](Data& d) {
             EXPECT_EQ(d.intValue, 1);
             EXPECT_EQ(d.floatValue, 1.2f);
             EXPECT_EQ(d.doubleValue, 1.2);
         }},
        {"leading dot has no int part", ".5", true, [](Data& d) {
             EXPECT_EQ(d.intValue, 0);
             EXPECT_EQ(d.floatValue, 0.5f);
         }},
        {"negative", "-12.75", true, [](Data& d) {
             EXPECT_EQ(d.intValue, -12);
             EXPECT_EQ(d.doubleValue, -12.75);
             EXPECT_TRUE(d.isNull);
             EXPECT_EQ(d.text, "");
         }},
        {"lone minus", "-", false, [](Data& d) {
             EXPECT_EQ(d.intValue, 0);
             EXPECT_EQ(d.floatValue, 0.0f);
             EXPECT_EQ(d.doubleValue, 0.0);
         }},
    };
    // The lone minus makes the reader print a message to standard output, so output is captured
    // around the whole table and searched for that message afterwards.
    testing::internal::CaptureStdout();
    for (const auto& c : cases)
        runJson(c);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Data:\t\tError parsing number!"), std::string::npos);
}

TEST(JsonReader, NumbersCanKeepTheirDigitsAsText)
{
    // The value of "key" is too large for an int or a signed 64-bit integer and has more digits
    // than a double can hold, so only the text can keep it exactly.
    const std::string text = R"({"key":12345678901234567890,"half":12.5,"name":"k","minus":-3})";
    Data kept = parseDataJsonKeepingNumberText(text);
    EXPECT_EQ(kept.child("key").text, "12345678901234567890");
    EXPECT_EQ(kept.child("half").text, "12.5");
    EXPECT_EQ(kept.child("half").doubleValue, 12.5);
    EXPECT_EQ(kept.child("minus").text, "-3");
    EXPECT_EQ(kept.child("minus").intValue, -3);
    EXPECT_EQ(kept.child("name").text, "k");
    // The plain reader leaves a number's text empty.
    Data plain = parseDataJson(text);
    EXPECT_EQ(plain.child("key").text, "");
    EXPECT_EQ(plain.child("half").doubleValue, 12.5);
}

TEST(JsonReader, CommentsAndMalformedInput)
{
    const JsonCase cases[] = {
        {"comment before a value", "/* note */ 5", true, [](Data& d) { EXPECT_EQ(d.intValue, 5); }},
        {"a slash ends a comment", "/* a / 5", true, [](Data& d) { EXPECT_EQ(d.intValue, 5); }},
        {"only one comment", "/*a*/ /*b*/ 5", false, [](Data& d) {
             // One comment is skipped before a value; the second one is then met where the value
             // should start, so the 5 is never reached.
             EXPECT_EQ(d.intValue, 0);
             EXPECT_EQ(d.count(), 0);
         }},
        {"unterminated comment", "/* abc", false, [](Data& d) { EXPECT_EQ(d.count(), 0); }},
        {"empty text", "", false, [](Data& d) { EXPECT_EQ(d.count(), 0); }},
        {"zero byte is not whitespace", std::string("\0 5", 3), false, [](Data& d) { EXPECT_EQ(d.intValue, 0); }},
        {"unterminated text runs to the end", "[\"abc", false, [](Data& d) { EXPECT_EQ(d.text, "abc"); }},
        {"trailing comma gives an empty item", "[1,]", false, [](Data& d) {
             EXPECT_EQ(d.intValue, 1);
             // The size is checked before element(1) is looked up, since the lookup would add the
             // element if the reader hadn't.
             EXPECT_EQ(d.elements.size(), 1u);
             EXPECT_EQ(d.element(1).count(), 0);
         }},
        {"missing colon: the next byte is passed over", R"({"a" 1})", false, [](Data& d) {
             EXPECT_TRUE(d.has("a"));
             // Whitespace is skipped and the byte found in the colon's place is dropped. Here that
             // byte is the 1 itself, so no number is left for "a".
             EXPECT_EQ(d.child("a").intValue, 0);
         }},
        {"stray bytes before a member name", R"({ junk "a":1})", false, [](Data& d) {
             EXPECT_EQ(d.child("a").intValue, 1);
         }},
        {"missing comma ends the object", R"({"a":1 "b":2})", false, [](Data& d) {
             EXPECT_EQ(d.child("a").intValue, 1);
             // The object ends where the comma was expected, so "b" is never read; what came
             // before it stays.
             EXPECT_FALSE(d.has("b"));
         }},
        {"unterminated object", R"({"a":1,)", false, [](Data& d) { EXPECT_EQ(d.child("a").intValue, 1); }},
        {"misspelt literal still skips blindly", "[tru, 3]", false, [](Data& d) {
             EXPECT_EQ(d.intValue, 1);
             EXPECT_EQ(d.text, "1");
         }},
        {"unknown byte", "@", false, [](Data& d) { EXPECT_EQ(d.count(), 0); }},
    };
    for (const auto& c : cases)
        runJson(c);
}

TEST(JsonReader, ReportsWhereItFailed)
{
    // Positions are zero-based byte offsets of the place where reading went wrong, after any
    // whitespace. In `{"a":1 "b":2}` offset 7 is the quote that opens "b". An unclosed list
    // reports the end of the text, 5 for `[1, 2`, but an unclosed comment reports its own start,
    // 0.
    struct Case { std::string text; int position; } cases[] = {
        {"[1,]", 3},
        {R"({"a":1 "b":2})", 7},
        {"[1, 2", 5},
        {"/* abc", 0},
        {"  @", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DataReadError error;
        parseDataJson(c.text, &error);
        EXPECT_EQ(error.position, c.position) << error.reason;
        EXPECT_FALSE(error.reason.empty());
    }
}

TEST(JsonReader, PositionAdvancesPastEachValue)
{
    std::string text = "[1,2] {\"k\":3}  7";
    int position = 0;
    EXPECT_EQ(readJsonValue(text, position).element(1).intValue, 2);
    // The position stops right behind the value: `[1,2]` fills offsets 0 to 4, so it is 5. The
    // whitespace is skipped by the next read, which starts its object at 6 and ends at 13.
    EXPECT_EQ(position, 5);
    EXPECT_EQ(readJsonValue(text, position).child("k").intValue, 3);
    EXPECT_EQ(position, 13);
    EXPECT_EQ(readJsonValue(text, position).intValue, 7);
    EXPECT_EQ(position, 16);
}

TEST(JsonReader, DeepNestingIsCutNotACrash)
{
    // Unclosed nesting this deep would exhaust the stack if each level were followed by recursion
    // without a limit. The test needs the parser to return and report a problem.
    std::string lists(100000, '[');
    std::string objects;
    for (int i = 0; i < 20000; ++i)
        objects += "{\"a\":";
    for (const std::string& text : {lists, objects}) {
        DataReadError error;
        Data d = parseDataJson(text, &error);
        EXPECT_TRUE(error.failed());
    }
    // Exactly kMaxDataDepth lists around a number must still be read without a problem. The 5
    // appears on the root because each list's first item is the list node itself.
    std::string fits = std::string(kMaxDataDepth, '[') + "5" + std::string(kMaxDataDepth, ']');
    DataReadError error;
    EXPECT_EQ(parseDataJson(fits, &error).intValue, 5);
    EXPECT_FALSE(error.failed());
}

TEST(JsonReader, ParseJsonReplacesTheNode)
{
    Data d;
    d.child("old").setValue("1");
    d.setValue("x");
    d.parseJson(R"({"new": 2})");
    EXPECT_FALSE(d.has("old"));
    EXPECT_EQ(d.child("new").intValue, 2);
    // The node had a value before. An object gives its node none, so null here shows that the old
    // value and text were dropped along with the old children.
    EXPECT_TRUE(d.isNull);
    EXPECT_EQ(d.text, "");
}

namespace {

struct XmlCase {
    const char* name;
    std::string text;
    bool clean;
    std::function<void(Data&)> check;
};

// Parses once and compares only whether a problem was reported; the positions are checked in a
// separate test.
void runXml(const XmlCase& c)
{
    SCOPED_TRACE(c.name);
    DataReadError error;
    Data d = parseDataXml(c.text, &error);
    EXPECT_EQ(!error.failed(), c.clean) << "reported at " << error.position << ": " << error.reason;
    c.check(d);
}

} // namespace

TEST(XmlReader, Documents)
{
    const XmlCase cases[] = {
        {"repeated elements become a list", "<list><item>1</item><item>2</item><name> x </name></list>", true,
         [](Data& d) {
             // The root's own name isn't a level of the tree here: "item" is a direct child of the
             // document node. The first item is that child and the repeated one is its element 1.
             EXPECT_EQ(d.child("item").intValue, 1);
             EXPECT_EQ(d.child("item").element(1).intValue, 2);
             EXPECT_EQ(d.child("item").count(), 2);
             // Whitespace before the text is dropped but whitespace after it is kept, so " x "
             // becomes "x ".
             EXPECT_EQ(d.child("name").text, "x ");
             EXPECT_EQ(d.child("name").intValue, 0);
             EXPECT_EQ(d.children.size(), 2u);
         }},
        {"declaration then root", "<?xml version=\"1.0\"?>\n<root><a>1</a></root>\n", true, [](Data& d) {
             // With a declaration in front, the root does become a named child, so paths start
             // with "root". The declaration itself adds no child.
             EXPECT_EQ(d.children.size(), 1u);
             EXPECT_EQ(d.child("root").child("a").intValue, 1);
         }},
        {"CDATA keeps angle brackets", "<r><a><![CDATA[<b>x</b>]]></a></r>", true, [](Data& d) {
             EXPECT_EQ(d.child("a").text, "<b>x</b>");
         }},
        {"nested repeated elements", "<r><m><n>1</n></m><m><n>2</n></m></r>", true, [](Data& d) {
             EXPECT_EQ(d.child("m").child("n").intValue, 1);
             EXPECT_EQ(d.child("m").element(1).child("n").intValue, 2);
             EXPECT_EQ(d.child("m").count(), 2);
         }},
        {"empty element has empty text", "<r><a></a></r>", true, [](Data& d) {
             // An element without content is given the empty text as its value, so unlike a fresh
             // node it isn't null.
             EXPECT_FALSE(d.child("a").isNull);
             EXPECT_EQ(d.child("a").text, "");
         }},
        {"trailing whitespace stays, so no number", "<r>\n  <a>\t7 </a>\n</r>", true, [](Data& d) {
             EXPECT_EQ(d.child("a").text, "7 ");
             // The kept trailing space makes "7 " no number to setValue, so the integer stays 0.
             EXPECT_EQ(d.child("a").intValue, 0);
         }},
        {"entities are not translated", "<r><a>&amp;</a></r>", true, [](Data& d) {
             EXPECT_EQ(d.child("a").text, "&amp;");
         }},
        {"a zero byte is text", std::string("<r><a>x\0y</a></r>", 17), true, [](Data& d) {
             EXPECT_EQ(d.child("a").text, std::string("x\0y", 3));
         }},
        {"comments anywhere, also right before a closing tag",
         "<r><!-- c --><a>1</a><m><!-- inner --></m><!-- last --></r>", true, [](Data& d) {
             EXPECT_EQ(d.child("a").intValue, 1);
             // An element holding just a comment still gets its node.
             EXPECT_TRUE(d.has("m"));
             EXPECT_EQ(d.children.size(), 2u);
         }},
        {"element names are case-sensitive", "<r><A>1</A><a>2</a></r>", true, [](Data& d) {
             EXPECT_EQ(d.child("A").intValue, 1);
             EXPECT_EQ(d.child("a").intValue, 2);
         }},
    };
    for (const auto& c : cases)
        runXml(c);
}

TEST(XmlReader, MalformedInputEndsTheReading)
{
    const XmlCase cases[] = {
        // The closing tag then wanted is "</a x="1">", so the reading stops after the value.
        {"attributes stay in the name", "<r><a x=\"1\">5</a><b>2</b></r>", false, [](Data& d) {
             EXPECT_EQ(d.child("a x=\"1\"").intValue, 5);
             EXPECT_FALSE(d.has("a"));
             EXPECT_FALSE(d.has("b"));
         }},
        {"self-closing element", "<r><a/></r>", false, [](Data& d) {
             // The slash is taken as part of the name. The reader then wants "</a/>" and meets
             // "</r>", which ends the reading, but the node has already been added.
             EXPECT_TRUE(d.has("a/"));
             EXPECT_FALSE(d.child("a/").isNull);
             EXPECT_EQ(d.children.size(), 1u);
         }},
        {"self-closing element before a sibling takes it in", "<r><a/><b>2</b></r>", false, [](Data& d) {
             // No "</a/>" follows, so "b" is read as content of "a/" and ends up one level deeper
             // than in the text.
             EXPECT_EQ(d.child("a/").child("b").intValue, 2);
             EXPECT_EQ(d.children.size(), 1u);
         }},
        {"mismatched closing tag", "<r><x><a>1</b></x><c>2</c></r>", false, [](Data& d) {
             EXPECT_EQ(d.child("x").child("a").intValue, 1);
             // A mismatch ends the reading at every level, not just inside "x", so "c" is never
             // reached although "</x>" follows. The 1 read before the mismatch is kept.
             EXPECT_FALSE(d.has("c"));
         }},
        {"number as a name", "<r><a>1</a><5>x</5><b>2</b></r>", false, [](Data& d) {
             EXPECT_EQ(d.child("a").intValue, 1);
             EXPECT_FALSE(d.has("5"));
             EXPECT_FALSE(d.has("b"));
         }},
        {"missing root closing tag", "<r><a>1</a>", false, [](Data& d) { EXPECT_EQ(d.child("a").intValue, 1); }},
        {"root holding text", "<r>5</r>", false, [](Data& d) { EXPECT_EQ(d.count(), 0); }},
        {"empty text", "", false, [](Data& d) { EXPECT_EQ(d.count(), 0); }},
        {"unterminated tag", "<r><a", false, [](Data& d) { EXPECT_EQ(d.count(), 0); }},
        {"unterminated comment", "<r><a>1</a><!-- x", false, [](Data& d) { EXPECT_EQ(d.child("a").intValue, 1); }},
        {"unterminated CDATA", "<r><a><![CDATA[abc", false, [](Data& d) { EXPECT_EQ(d.child("a").text, "abc"); }},
        {"text cut before its closing tag", "<r><a>12</a", false, [](Data& d) { EXPECT_EQ(d.child("a").intValue, 12); }},
    };
    for (const auto& c : cases)
        runXml(c);
}

TEST(XmlReader, ReportsWhereItFailed)
{
    // The offset points to the tag that didn't fit: 10 is the "</b>" found where "</a>" was
    // wanted, and 3 is the start of "<5>". When the text simply runs out, it is the text's length,
    // 11 in the last row.
    struct Case { std::string text; int position; } cases[] = {
        {"<r><x><a>1</b></x></r>", 10},
        {"<r><a/></r>", 7},
        {"<r><5>x</5></r>", 3},
        {"<r><a>1</a>", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DataReadError error;
        parseDataXml(c.text, &error);
        EXPECT_EQ(error.position, c.position) << error.reason;
    }
}

TEST(XmlReader, DeepNestingIsCutNotACrash)
{
    std::string text;
    for (int i = 0; i < 50000; ++i)
        text += "<a>";
    DataReadError error;
    parseDataXml(text, &error);
    EXPECT_TRUE(error.failed());
}

TEST(XmlReader, ElementsUpToAnEnclosingClosingTag)
{
    // The text starts inside an element "m" whose opening tag was already passed, so its siblings
    // go straight into `node`. Reading ends behind "</m>", leaving the four bytes of "rest" for
    // the caller.
    std::string text = "<a>1</a> <b><c>2</c></b></m>rest";
    int position = 0;
    Data node;
    readXmlElements(text, position, "m", node);
    EXPECT_EQ(node.child("a").intValue, 1);
    EXPECT_EQ(node.child("b").child("c").intValue, 2);
    EXPECT_EQ(position, static_cast<int>(text.size()) - 4);
}
