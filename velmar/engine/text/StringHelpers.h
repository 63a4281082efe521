#pragma once

// Free functions over byte strings: formatting, number and time texts,
// plurals, case, parts of paths, splitting and URL encoding. No locale and no
// Unicode awareness beyond replaceSmartQuotes. Inputs are never changed,
// except by replaceSmartQuotes, which works in place.

#include <cstdint>
#include <string>
#include <vector>

// printf-style; output beyond 1023 bytes is cut.
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string intToString(int value);
std::string longToString(std::int64_t value);
std::string floatToString(float value);
// The float, as double, through the caller's printf format.
std::string formatFloat(const char* format, float value);
// General notation with 20 significant digits: 0.1 gives 0.10000000000000000555.
std::string doubleToString(double value);
// "-1,234,567"
std::string formatLongGrouped(std::int64_t value);
// Grouped integer part and `decimals` digits of the fraction, cut rather than
// rounded; the sign comes from the integer part only.
std::string formatNumber(int decimals, double x);
// "0:05", "01:05", "01:02:05", "01:01:01:01" with ":".
std::string formatClock(const std::string& separator, float seconds);
// "1d 1h 1m" with " ", at most `maximumParts` of days, hours, minutes.
std::string formatDuration(const std::string& separator, int maximumParts, float seconds);
// English plural of the word when count != 1 (always without the count),
// prefixed with the count and a space when withCount and count >= 0.
std::string pluralize(const std::string& word, std::int64_t count, bool grouped, bool withCount);

int toInt(const std::string& text);
float toFloat(const std::string& text);
double toDouble(const std::string& text);
// Digits with at most one '.' and '-' only first; false for empty text.
bool isNumber(const std::string& text);

std::string toLowerCase(const std::string& text);
std::string toUpperCase(const std::string& text);
// An empty `find` leaves the text unchanged.
std::string replaceAll(const std::string& find, const std::string& replacement, const std::string& text);
std::string replaceChar(char find, const std::string& replacement, const std::string& text);
// Typographic quotes become plain ones, other E2 80 xx punctuation is dropped
// and every other byte of 0x80 or above becomes '?'.
void replaceSmartQuotes(std::string& text);
// On false, the first byte not allowed goes to *firstDisallowed (when given).
bool containsOnlyChars(const std::string& text, const std::string& allowed, char* firstDisallowed = nullptr);
// Empty parts are kept, including a trailing one.
std::vector<std::string> splitString(const std::string& text, const std::string& delimiter);
// [start, end); end -1 or before start means to the end of the text.
std::string substring(const std::string& text, int start, int end);
bool endsWith(const std::string& text, const std::string& suffix);
std::string truncateWithSuffix(const std::string& text, int maximumLength, const std::string& suffix);

std::string getFileName(const std::string& path);
std::string getFileBaseName(const std::string& path);
// Lower-cased text after the last '.' of the whole path.
std::string getFileExtension(const std::string& path);
// "tex@2x.png" gives "tex.png".
std::string stripNameModifier(const std::string& name);
std::string ensureTrailingSlash(const std::string& path);
// Percent-encodes every byte except letters, digits and "-._~".
std::string urlEncode(const std::string& text);
