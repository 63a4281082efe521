/*
 * Turns numbers, times and words into text and back, and cuts, searches and rewrites byte strings.
 * Number formatting runs through a two-pass printf helper, except formatString with its fixed
 * buffer, and grouping, clock and duration texts are composed from those results. Time and
 * fraction inputs are first truncated to a saturated 64-bit integer, so the arithmetic after it
 * works on defined values. The functions keep no state between calls, and case mapping works byte
 * by byte, so offsets found in a lower-cased copy also fit the original text.
 */
#include "velmar/engine/text/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// Formats into a string of whatever length the output needs.
std::string formatUnbounded(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string formatUnbounded(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass consumes its argument list, so it gets a copy and the original stays
    // usable for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<size_t>(length));
        // The size passed includes the terminating zero, which lands on the string's own
        // terminator. A failed or empty format skips this and gives an empty string.
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

// Truncation toward zero that stays defined for huge values and NaN, so that
// absurd inputs give a saturated number instead of undefined behaviour.
long long truncToLongLong(double value)
{
    if (std::isnan(value))
        return 0;
    // The literal rounds to 2^63 as a double, one past LLONG_MAX, so the test must include
    // equality; every double below it fits the cast.
    if (value >= 9223372036854775807.0)
        return LLONG_MAX;
    if (value <= -9223372036854775808.0)
        return LLONG_MIN;
    return static_cast<long long>(value);
}

// "%i" with a leading zero below ten.
std::string twoDigits(long long value)
{
    return formatUnbounded(value < 10 ? "0%lld" : "%lld", value);
}

// Knows lower-case letters only; the caller passes a letter from its lower-cased copy.
bool isVowel(char c)
{
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

bool endsWithAt(const std::string& text, const std::string& word)
{
    // The first occurrence has to be the one at the end.
    const size_t at = text.find(word);
    return at != std::string::npos && at + word.size() == text.size();
}

// Tests run on a lower-cased copy while edits go to the original at the same offsets. The word
// must not be empty, or n - 1 wraps; pluralize returns before calling for an empty one. The order
// of the rules matters, because the first match returns.
void pluralizeInPlace(std::string& word)
{
    const std::string lower = toLowerCase(word);
    const size_t n = lower.size();
    const char last = lower[n - 1];
    const char beforeLast = n >= 2 ? lower[n - 2] : '\0';

    // A vowel before the y keeps it, so "key" gives "keys" while "city" gives "cities".
    if (last == 'y') {
        if (n >= 2 && isVowel(beforeLast))
            word += "s";
        else
            word.replace(n - 1, 1, "ies");
        return;
    }
    // A single final s counts as already plural, so "coins" stays and "boss" gives "bosses".
    if (last == 's') {
        if (n >= 2 && beforeLast == 's')
            word += "es";
        return;
    }
    if (n >= 3 && lower.compare(n - 3, 3, "man") == 0) {
        word.replace(n - 3, 3, "men");
        return;
    }
    // The whole word is compared, so "gold" stays "gold" but a longer word ending in it goes on to
    // the later rules.
    if (lower == "gems" || lower == "mana" || lower == "gold" || lower == "wood" || lower == "iron")
        return;
    // "wolf" gives "wolves"; a double f, as in "cliff", falls through to the plain s.
    if (last == 'f' && n >= 2 && beforeLast != 'f') {
        word.replace(n - 1, 1, "ves");
        return;
    }
    // The length test is essential: for a one-letter word n - 2 wraps to npos, which is also what
    // a failed find returns, and the replace would then throw.
    if (n >= 2 && lower.find("fe") == n - 2) {
        word.replace(n - 2, 2, "ves");
        return;
    }
    if (last == 'o') {
        static const char* const takesEs[] = {"potato", "tomato", "echo", "hero", "veto", "embargo", "torpedo"};
        for (const char* ending : takesEs) {
            if (endsWithAt(lower, ending)) {
                word += "es";
                return;
            }
        }
        word += "s";
        return;
    }
    word += "s";
}

} // namespace

std::string formatString(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0)
        return std::string();
    // vsnprintf returns the length the full output would have had, so it is clamped to the 1023
    // bytes that the buffer really holds.
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(length), sizeof buffer - 1));
}

std::string intToString(int value)
{
    return formatUnbounded("%d", value);
}

std::string longToString(std::int64_t value)
{
    // int64_t is plain long on some platforms, and %lld needs exactly a long long.
    return formatUnbounded("%lld", static_cast<long long>(value));
}

std::string floatToString(float value)
{
    return formatUnbounded("%f", static_cast<double>(value));
}

// The format must consume exactly one double, since that is the only argument passed.
std::string formatFloat(const char* format, float value)
{
    return formatUnbounded(format, static_cast<double>(value));
}

std::string doubleToString(double value)
{
    // What a stream with precision 20 and no float field writes.
    return formatUnbounded("%.20g", value);
}

// Groups the decimal text instead of dividing the value, so the smallest 64-bit number needs no
// negation.
std::string formatLongGrouped(std::int64_t value)
{
    const std::string digits = longToString(value);
    // The sign is set aside so that it doesn't count as a digit; otherwise -123456 would be
    // grouped one place off.
    const size_t first = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    std::string out = digits.substr(0, first);
    const size_t count = digits.size() - first;
    for (size_t i = 0; i < count; ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 has seven, so
        // commas come before index 1 (six left) and index 4 (three left).
        if (i > 0 && (count - i) % 3 == 0)
            out += ',';
        out += digits[first + i];
    }
    return out;
}

// Joins the truncated integer part to digits cut from the printed fraction: 1234.567 with two
// decimals gives "1,234.56". With zero or fewer decimals only the integer part is written.
std::string formatNumber(int decimals, double x)
{
    long long integerPart = truncToLongLong(x);
    const double fraction = x - std::trunc(x);
    std::string digits;
    // Printing to six digits also removes binary noise: 5.3 leaves a fraction just under 0.3,
    // which prints as "0.3" and yields "30", where cutting the raw value would yield "29".
    if (decimals > 0) {
        // Six significant digits, as a stream writes by default.
        const std::string text = formatUnbounded("%g", fraction);
        if (text == "1" || text == "-1") {
            // The fraction rounded up to a whole one: carry it, or 5.9999999
            // would show as 5.00.
            if (text[0] == '-')
                integerPart = integerPart == LLONG_MIN ? integerPart : integerPart - 1;
            else
                integerPart = integerPart == LLONG_MAX ? integerPart : integerPart + 1;
        } else if (text.find('e') == std::string::npos) {
            // Exponent forms ("1.5e-05") have only zeros in the first places.
            const size_t point = text.find('.');
            if (point != std::string::npos)
                digits = text.substr(point + 1, static_cast<size_t>(decimals));
        }
        // Pads short fractions, so 0.5 with three decimals gives "500"; whole numbers and exponent
        // forms arrive here empty and become all zeros.
        digits.resize(static_cast<size_t>(decimals), '0');
    }
    std::string out = formatLongGrouped(integerPart);
    if (decimals > 0)
        out += "." + digits;
    return out;
}

// The largest unit present decides the layout, and each smaller one is then written even when
// zero: 3725 seconds are 1 h, 2 min and 5 s, giving "01:02:05" with ":".
std::string formatClock(const std::string& separator, float seconds)
{
    const long long s = truncToLongLong(seconds);
    const long long days = s / 86400;
    const long long hours = (s / 3600) % 24;
    const long long minutes = (s % 3600) / 60;
    const long long secs = s % 60;
    if (s >= 86400)
        return twoDigits(days) + separator + twoDigits(hours) + separator + twoDigits(minutes) + separator +
               twoDigits(secs);
    if (hours >= 1)
        return twoDigits(hours) + separator + twoDigits(minutes) + separator + twoDigits(secs);
    if (s % 3600 >= 60)
        return twoDigits(minutes) + separator + twoDigits(secs);
    return "0" + separator + twoDigits(secs);
}

// Writes only units that are not zero, so 86460 seconds with two parts and a space give "1d 1m",
// the missing hours costing nothing. Zero or negative seconds give an empty string.
std::string formatDuration(const std::string& separator, int maximumParts, float seconds)
{
    const long long s = truncToLongLong(seconds);
    const long long days = s / 86400;
    const long long hours = (s / 3600) % 24;
    const long long minutes = (s % 3600) / 60;
    const long long secs = s % 60;

    std::string out;
    // Wider than the parameter, so the decrements below can't overflow even for the smallest int.
    long long budget = maximumParts;
    auto write = [&](const std::string& part) {
        if (!out.empty())
            out += separator;
        out += part;
    };
    // Each larger unit spends budget whenever it is present, written or not.
    if (s >= 86400) {
        if (budget >= 1)
            write(formatUnbounded("%lldd", days));
        --budget;
    }
    if (hours > 0) {
        if (budget >= 1)
            write(formatUnbounded("%lldh", hours));
        --budget;
    }
    if (s % 3600 >= 60) {
        if (budget >= 1)
            write(formatUnbounded("%lldm", minutes));
        --budget;
    }
    // Seconds appear only if the larger units left budget: 90061 seconds with three parts end at
    // the minutes, with four they add "1s".
    if (secs > 0 && budget >= 1)
        write(formatUnbounded("%llds", secs));
    return out;
}

std::string pluralize(const std::string& word, std::int64_t count, bool grouped, bool withCount)
{
    if (word.empty())
        return std::string();
    std::string result = word;
    // The singular survives only when the number 1 is written in front of it; without a count,
    // even 1 gives the plural.
    if (count != 1 || !withCount)
        pluralizeInPlace(result);
    // A negative count is left out of the text, but the word is still plural.
    if (withCount && count >= 0)
        return (grouped ? formatLongGrouped(count) : longToString(count)) + " " + result;
    return result;
}

// Parsing stops at the first byte that doesn't fit, so "12px" gives 12, and text without a leading
// number gives 0.
int toInt(const std::string& text)
{
    // strtol rather than atoi: out-of-range text saturates instead of being undefined.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Needed where long is wider than int; where both are 32 bits, strtol has already saturated.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float toFloat(const std::string& text)
{
    return static_cast<float>(std::strtod(text.c_str(), nullptr));
}

double toDouble(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// Checks characters only and parses nothing, so "-1.5" passes while "+1", "1e5" and text with
// spaces fail.
bool isNumber(const std::string& text)
{
    if (text.empty())
        return false;
    bool seenPoint = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            continue;
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c == '-' && i == 0)
            continue;
        return false;
    }
    return true;
}

std::string toLowerCase(const std::string& text)
{
    std::string out = text;
    // The cast to unsigned char is required, because tolower is undefined for negative values,
    // which bytes of 0x80 and above have where char is signed.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string toUpperCase(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string replaceAll(const std::string& find, const std::string& replacement, const std::string& text)
{
    // An empty pattern matches at every position, so the loop below would never end.
    if (find.empty())
        return text;
    std::string out = text;
    size_t at = 0;
    while ((at = out.find(find, at)) != std::string::npos) {
        out.replace(at, find.size(), replacement);
        // Skips the inserted text, so replacing "a" with "aa" doesn't find its own output again.
        at += replacement.size();
    }
    return out;
}

std::string replaceChar(char find, const std::string& replacement, const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == find)
            out += replacement;
        else
            out += c;
    }
    return out;
}

// Each pass either moves forward or shortens the text, so the loop ends. The quotes are recognised
// by their UTF-8 bytes.
void replaceSmartQuotes(std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // Only a real three-byte sequence counts: a lead pair followed by an
        // ASCII byte must not swallow that byte.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80) {
            const unsigned char last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0x98 || last == 0x99) {
                text.replace(i, 3, "'");
                ++i;
            } else if (last == 0x9C || last == 0x9D) {
                text.replace(i, 3, "\"");
                ++i;
            } else {
                // The index stays put, because the next unread byte has just moved into this
                // place.
                text.erase(i, 3);
            }
            continue;
        }
        text[i] = '?';
        ++i;
    }
}

// Empty text passes, and *firstDisallowed is left untouched when the result is true.
bool containsOnlyChars(const std::string& text, const std::string& allowed, char* firstDisallowed)
{
    for (char c : text) {
        if (allowed.find(c) == std::string::npos) {
            if (firstDisallowed)
                *firstDisallowed = c;
            return false;
        }
    }
    return true;
}

// "a,,b," split at "," gives "a", "", "b" and "", while empty text gives no parts at all.
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    // An empty delimiter would match without moving forward, so the text is returned as a single
    // part.
    if (delimiter.empty()) {
        parts.push_back(text);
        return parts;
    }
    size_t from = 0;
    size_t at;
    while ((at = text.find(delimiter, from)) != std::string::npos) {
        parts.push_back(text.substr(from, at - from));
        from = at + delimiter.size();
    }
    parts.push_back(text.substr(from));
    return parts;
}

std::string substring(const std::string& text, int start, int end)
{
    const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
    if (from >= text.size())
        return std::string();
    // A negative end that gets past the first test turns into a huge size_t and also means the end
    // of the text. After this line end is not below from, so the subtraction can't wrap.
    if (end < start || static_cast<size_t>(end) >= text.size())
        return text.substr(from);
    return text.substr(from, static_cast<size_t>(end) - from);
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    // The size test comes first because the subtraction would wrap for a suffix longer than the
    // text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The limit counts bytes and includes the suffix: "Hello world" with 8 and "..." gives "Hello...".
// When the suffix alone is too long, its first bytes fill the limit.
std::string truncateWithSuffix(const std::string& text, int maximumLength, const std::string& suffix)
{
    const size_t maximum = maximumLength < 0 ? 0 : static_cast<size_t>(maximumLength);
    if (text.empty() || text.size() <= maximum)
        return text;
    if (maximum >= suffix.size())
        return text.substr(0, maximum - suffix.size()) + suffix;
    return suffix.substr(0, maximum);
}

std::string getFileName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes the file name first, so a dot in a folder name can't cut the path; only the last extension
// goes, and "a/b.tar.gz" gives "b.tar".
std::string getFileBaseName(const std::string& path)
{
    const std::string name = getFileName(path);
    const size_t point = name.rfind('.');
    return point == std::string::npos ? name : name.substr(0, point);
}

std::string getFileExtension(const std::string& path)
{
    const size_t point = path.rfind('.');
    if (point == std::string::npos || point + 1 == path.size())
        return std::string();
    return toLowerCase(path.substr(point + 1));
}

std::string stripNameModifier(const std::string& name)
{
    const size_t at = name.find('@');
    if (at == std::string::npos)
        return name;
    const size_t point = name.find('.', at);
    if (point == std::string::npos)
        return name.substr(0, at);
    return name.substr(0, at) + name.substr(point);
}

// An empty path becomes "/".
std::string ensureTrailingSlash(const std::string& path)
{
    if (!path.empty() && path.back() == '/')
        return path;
    return path + "/";
}

std::string urlEncode(const std::string& text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so the shift below gives an index from 0 to 15 even for bytes of 0x80 and
        // above; a space, 0x20, becomes "%20".
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}
