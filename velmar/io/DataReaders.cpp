/*
 * Turns JSON-like or XML text into a Data tree in one forward pass. Both readers share a cursor
 * that answers -1 outside the text and keeps the first problem reported, and they hand a position
 * by reference down through recursive calls, which move it past what they consume. The JSON reader
 * carries on after a problem where it can, while the XML reader sets a flag that unwinds its open
 * levels. The free functions at the end build a fresh reader for the call, set its options, then
 * start it. A reader holds a reference to the text, which must outlive it.
 */
#include "velmar/io/DataReaders.h"

#include "velmar/engine/text/StringHelpers.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Takes an int so that the -1 of at() can be passed in; it is no space, which is what ends
// skipSpace at the end of the text.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class TextCursor {
public:
    // Positions are int, so text longer than half of INT_MAX is given length 0 and reads as empty.
    // The margin keeps sums such as p + 9 within int.
    TextCursor(const std::string& text, DataReadError* error)
        : text(text), length(text.size() > static_cast<size_t>(INT_MAX) / 2 ? 0 : static_cast<int>(text.size())),
          error(error)
    {
    }

    // -1 past either end; a zero byte is an ordinary byte.
    int at(int p) const { return p >= 0 && p < length ? static_cast<unsigned char>(text[p]) : -1; }

    void skipSpace(int& p) const
    {
        while (isSpace(at(p)))
            ++p;
    }

    bool startsWith(int p, const char* s, size_t n) const
    {
        // The p <= length test comes first: a position may have moved past the end, where the
        // subtraction would wrap to a huge size_t and compare would throw.
        return p >= 0 && p <= length && static_cast<size_t>(length - p) >= n && text.compare(p, n, s, n) == 0;
    }
    bool startsWith(int p, const std::string& s) const { return startsWith(p, s.data(), s.size()); }

    void fail(int p, const char* reason)
    {
        // A position of 0 or more means a problem is already recorded. Later ones are often
        // consequences of it, so they don't replace it.
        if (error && error->position < 0) {
            error->position = p < 0 ? 0 : p;
            error->reason = reason;
        }
    }

    const std::string& text;
    // The bound for reading, rather than text.size(), from which it differs when the text is too
    // long.
    const int length;
    DataReadError* error;
    // Containers open around the current position. It is raised and lowered around each recursive
    // call, which bounds the use of the stack.
    int depth = 0;
};

class JsonReader : public TextCursor {
public:
    using TextCursor::TextCursor;

    // Numbers also keep their digits as written in their text.
    bool keepNumberText = false;

    // Picks the kind of value from its first byte and leaves p after it. When no value starts
    // here, p stays on the offending byte and an empty node comes back, so the caller has to check
    // what follows.
    Data readJsonValue(int& p)
    {
        Data node;
        skipSpace(p);
        if (at(p) == '/' && at(p + 1) == '*') {
            // Ends at the first '*' (resume after it and the next byte) or
            // at a '/' that comes first (resume after it).
            int i = p + 2;
            while (i < length - 2 && text[i] != '*' && text[i] != '/')
                ++i;
            if (i < length - 2) {
                p = text[i] == '*' ? i + 2 : i + 1;
            } else {
                fail(p, "unterminated comment");
                p = i + 2;
                return node;
            }
            skipSpace(p);
        }

        int c = at(p);
        if (c == '"') {
            node.setValue(readQuotedText(p));
        } else if (c == '-' || c == '.' || (c >= '0' && c <= '9')) {
            readJsonNumber(p, node);
        } else if (c == 'f' || c == 'F') {
            if (!matchesWord(p, "false"))
                fail(p, "expected false");
            // Moves on by the word's length even on a mismatch; "false" itself leaves the node as
            // constructed.
            p += 5;
        } else if (c == 't' || c == 'T') {
            if (!matchesWord(p, "true"))
                fail(p, "expected true");
            p += 4;
            // Fills in each form of the value, so true reads as 1 whether it is asked for as a
            // number or as text.
            node.intValue = 1;
            node.floatValue = 1.0f;
            node.doubleValue = 1.0;
            node.text.assign(1, '1');
        } else if (c == '[') {
            // The outermost container meets depth 0, so 128 levels are read and the 129th is
            // refused. Since p is left on its bracket, the enclosing levels find no comma there
            // and end as well.
            if (depth >= kMaxDataDepth) {
                fail(p, "nested too deeply");
                return node;
            }
            ++depth;
            readList(p, node);
            --depth;
        } else if (c == '{') {
            if (depth >= kMaxDataDepth) {
                fail(p, "nested too deeply");
                return node;
            }
            ++depth;
            readObject(p, node);
            --depth;
        } else {
            fail(p, c < 0 ? "expected a value, found the end" : "expected a value");
        }
        return node;
    }

private:
    bool matchesWord(int p, const char* word) const
    {
        // The remaining length is checked first, so the comparison, which ignores case, stays
        // inside the text.
        size_t n = std::strlen(word);
        return p >= 0 && p <= length && static_cast<size_t>(length - p) >= n &&
               strncasecmp(text.data() + p, word, n) == 0;
    }

    std::string readQuotedText(int& p)
    {
        // Expects p on the opening quote. Because of that, text[i - 1] is valid at the first step,
        // and "" closes at once.
        int start = p + 1;
        int i = start;
        // A quote right after a backslash doesn't end the text. Escapes are not decoded: the
        // backslash stays in the value.
        while (i < length && !(text[i] == '"' && text[i - 1] != '\\'))
            ++i;
        std::string value = text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start));
        if (i < length) {
            p = i + 1;
        } else {
            fail(p, "unterminated text");
            p = length;
        }
        return value;
    }

    void readJsonNumber(int& p, Data& node)
    {
        int start = p;
        // Takes the longest run of digits, '-' and '.'. An exponent is not part of it: "1e5" gives
        // 1 and leaves p on the 'e'.
        for (int c = at(p); c == '-' || c == '.' || (c >= '0' && c <= '9'); c = at(++p)) {
        }
        std::string run = text.substr(static_cast<size_t>(start), static_cast<size_t>(p - start));
        if (keepNumberText)
            node.text = run;
        // The integer comes from the part before the '.', so it is cut, not rounded: "-2.75" gives
        // -2 beside -2.75 for the other two. With ".5" that part is empty, and intValue is left
        // alone without an error.
        std::string whole = run.substr(0, run.find('.'));
        bool bad = false;
        if (!whole.empty()) {
            int value = 0;
            if (std::sscanf(whole.c_str(), "%d", &value) == 1)
                node.intValue = value;
            else
                bad = numberError();
        }
        float f = 0.0f;
        if (std::sscanf(run.c_str(), "%f", &f) == 1)
            node.floatValue = f;
        else
            bad = numberError();
        double d = 0.0;
        if (std::sscanf(run.c_str(), "%lf", &d) == 1)
            node.doubleValue = d;
        else
            bad = numberError();
        if (bad)
            fail(start, "bad number");
    }

    // Returns true so that a caller can print and set its flag in one expression. A run of just
    // "-" prints three times, once for each conversion, but is reported through fail once.
    static bool numberError()
    {
        std::printf("Data:\t\tError parsing number!\n");
        return true;
    }

    // The list's node doubles as its item 0, and later items go to element(i). [7,8,9] makes the
    // node itself 7, with 8 at element(1) and 9 at element(2). An empty list leaves the node
    // untouched.
    void readList(int& p, Data& node)
    {
        ++p;
        skipSpace(p);
        if (at(p) != ']') {
            for (int i = 0;; ++i) {
                Data item = readJsonValue(p);
                // Replaces the whole node, so it has to happen before any further element is
                // added.
                if (i == 0)
                    node = std::move(item); // a first object or list brings its own children
                else
                    node.element(i) = std::move(item);
                skipSpace(p);
                if (at(p) == ',') {
                    ++p;
                    skipSpace(p);
                    continue;
                }
                if (at(p) != ']')
                    fail(p, "expected ',' or ']'");
                break;
            }
        }
        // Passes the ']', or one byte of whatever stood in its place.
        ++p;
    }

    // Reads name and value pairs until '}'. Each round starts at a name; bytes before it are
    // skipped, so reading can resume at the next quote after a problem.
    void readObject(int& p, Data& node)
    {
        ++p;
        skipSpace(p);
        for (;;) {
            if (at(p) != '"') {
                if (at(p) == '}')
                    break;
                int start = p;
                bool stray = false;
                while (at(p) >= 0 && at(p) != '"') {
                    // White space before a name, as after a comma, is accepted silently; other
                    // bytes are reported once, at the start of the skipped stretch.
                    stray = stray || !isSpace(at(p));
                    ++p;
                }
                if (stray)
                    fail(start, "unexpected bytes in object");
                if (at(p) < 0) {
                    fail(p, "unterminated object");
                    break;
                }
            }
            std::string name = readQuotedText(p);
            skipSpace(p);
            if (at(p) != ':')
                fail(p, "expected ':'");
            ++p; // passed over unexamined
            skipSpace(p);
            // The value is read into a local first, so no reference into node is held across the
            // recursion.
            Data value = readJsonValue(p);
            node.child(name) = std::move(value);
            skipSpace(p);
            if (at(p) == ',') {
                ++p;
                continue;
            }
            if (at(p) != '}')
                fail(p, "expected ',' or '}'");
            break;
        }
        skipSpace(p);
        ++p;
    }
};

class XmlReader : public TextCursor {
public:
    using TextCursor::TextCursor;

    // Reads siblings into node until the closing tag of enclosing, starting just after its opening
    // tag. The closing tag is looked for after an item, not before the first, so a caller must
    // know that something other than the closing tag follows. Once stopped is set, each level
    // returns without reading more.
    void readElements(int& p, const std::string& enclosing, Data& node)
    {
        const std::string closing = "</" + enclosing + ">";
        while (!stopped && p < length) {
            skipSpace(p);
            if (at(p) != '<') {
                stop(p, at(p) < 0 ? "missing closing tag" : "expected '<'");
                return;
            }
            if (startsWith(p, "<!--", 4)) {
                size_t end = text.find("-->", static_cast<size_t>(p) + 4);
                if (end == std::string::npos) {
                    stop(p, "unterminated comment");
                    return;
                }
                // A comment counts as an element: the enclosing closing tag
                // may follow it directly.
                p = static_cast<int>(end) + 3;
            } else if (!readElement(p, node)) {
                return;
            }

            skipSpace(p);
            // Too little text is left to hold the closing tag. For an enclosing declaration, whose
            // closing tag is not expected, this is the normal way out.
            if (static_cast<size_t>(length - p) < closing.size()) {
                endOfText(p);
                return;
            }
            if (startsWith(p, closing)) {
                p += static_cast<int>(closing.size());
                return;
            }
        }
        if (!stopped)
            endOfText(p);
    }

private:
    // False when the reading has ended.
    bool readElement(int& p, Data& node)
    {
        size_t gt = text.find('>', static_cast<size_t>(p) + 1);
        if (gt == std::string::npos || gt >= static_cast<size_t>(length)) {
            stop(p, "unterminated tag");
            return false;
        }
        // Everything between '<' and '>' is the name, attributes included, and the closing tag
        // must repeat it exactly.
        std::string name = text.substr(static_cast<size_t>(p) + 1, gt - static_cast<size_t>(p) - 1);
        if (isNumber(name)) {
            stop(p, "element name is a number");
            return false;
        }
        if (!name.empty() && name[0] == '/')
            fail(p, "unexpected closing tag");
        int tagStart = p;
        p = static_cast<int>(gt) + 1;
        skipSpace(p);

        Data* target;
        // The first element of a name becomes the child; a repeat goes into that child's elements.
        // The second <a> finds elements empty and takes element(1), the same layout that readList
        // gives a list.
        if (!node.has(name)) {
            target = &node.child(name);
        } else {
            Data& first = node.child(name);
            target = &first.element(static_cast<int>(first.elements.size()) + 1);
        }

        // A '<' that opens neither a closing tag nor CDATA means child elements or a comment. An
        // empty element such as <a></a> falls through and gets an empty value.
        if (at(p) == '<' && at(p + 1) != '/' && !startsWith(p, "<![CDATA[", 9)) {
            if (depth >= kMaxDataDepth) {
                stop(tagStart, "nested too deeply");
                return false;
            }
            ++depth;
            readElements(p, name, *target);
            --depth;
            return !stopped;
        }

        std::string value;
        if (startsWith(p, "<![CDATA[", 9)) {
            size_t end = text.find("]]>", static_cast<size_t>(p) + 9);
            if (end == std::string::npos) {
                value = text.substr(static_cast<size_t>(p) + 9);
                target->setValue(value);
                stop(p, "unterminated CDATA");
                return false;
            }
            // The 9 is the length of the CDATA opening mark. What lies between the marks is taken
            // as it stands, '<' included.
            value = text.substr(static_cast<size_t>(p) + 9, end - static_cast<size_t>(p) - 9);
            target->setValue(value);
            p = static_cast<int>(end) + 3;
        } else {
            size_t end = text.find('<', static_cast<size_t>(p));
            if (end == std::string::npos)
                end = static_cast<size_t>(length);
            // Leading white space has been skipped by now, but trailing space is kept: "<a> x
            // </a>" gives "x ".
            value = text.substr(static_cast<size_t>(p), end - static_cast<size_t>(p));
            target->setValue(value);
            p = static_cast<int>(end);
        }
        const std::string close = "</" + name + ">";
        // No space is skipped here, so after CDATA the closing tag has to follow directly.
        if (!startsWith(p, close)) {
            stop(p, "expected the element's closing tag");
            return false;
        }
        p += static_cast<int>(close.size());
        return true;
    }

    void stop(int p, const char* reason)
    {
        fail(p, reason);
        stopped = true;
    }

    // The outermost level may stop at the end of the text when its enclosing
    // name is a declaration ("?xml ...") rather than an element.
    void endOfText(int p)
    {
        if (depth == 0 && openEndAllowed)
            stopped = true;
        else
            stop(p, "missing closing tag");
    }

public:
    // Has to be set before readElements is called, since it decides how the end of the text is
    // judged.
    bool openEndAllowed = false;

private:
    // Never reset, so a reader serves one reading.
    bool stopped = false;
};

// Matches names from tags such as <?xml ...> and <!DOCTYPE ...>, which have no closing tag.
bool isDeclaration(const std::string& name)
{
    return !name.empty() && (name[0] == '?' || name[0] == '!');
}

} // namespace

// Leaves position after the value, so a caller can go on reading the same text from there.
Data readJsonValue(const std::string& text, int& position, DataReadError* error)
{
    JsonReader reader(text, error);
    return reader.readJsonValue(position);
}

Data readJsonValue(const std::string& text)
{
    int position = 0;
    return readJsonValue(text, position);
}

Data parseDataJson(const std::string& text, DataReadError* error)
{
    int position = 0;
    return readJsonValue(text, position, error);
}

Data parseDataJsonKeepingNumberText(const std::string& text, DataReadError* error)
{
    JsonReader reader(text, error);
    // The option must be on before reading starts, which is why this builds its own reader instead
    // of calling parseDataJson.
    reader.keepNumberText = true;
    int position = 0;
    return reader.readJsonValue(position);
}

Data readXmlDocument(const std::string& text, DataReadError* error)
{
    XmlReader reader(text, error);
    // The enclosing name is only known once the first tag is read.
    Data result;
    int p = 0;
    reader.skipSpace(p);
    if (reader.at(p) < 0) {
        reader.fail(p, "empty document");
        return result;
    }
    // Reported, but reading continues with the next '>' as the end of the first tag.
    if (reader.at(p) != '<')
        reader.fail(p, "expected '<'");
    size_t close = text.find('>', static_cast<size_t>(p) + 1);
    if (close == std::string::npos || close >= static_cast<size_t>(reader.length)) {
        reader.fail(p, "unterminated tag");
        return result;
    }
    // The first tag only names the enclosing level and gets no node. "<a><b>1</b></a>" therefore
    // gives a child b, while "<?xml?><a>1</a>" gives a child a.
    std::string enclosing = text.substr(static_cast<size_t>(p) + 1, close - static_cast<size_t>(p) - 1);
    p = static_cast<int>(close) + 1;
    reader.openEndAllowed = isDeclaration(enclosing);
    reader.readElements(p, enclosing, result);
    return result;
}

Data parseDataXml(const std::string& text, DataReadError* error)
{
    return readXmlDocument(text, error);
}

// Expects position just after the enclosing opening tag, and moves it past the closing tag when
// that is found.
void readXmlElements(const std::string& text, int& position, const std::string& enclosingName, Data& node,
                     DataReadError* error)
{
    XmlReader reader(text, error);
    reader.openEndAllowed = isDeclaration(enclosingName);
    reader.readElements(position, enclosingName, node);
}
