/*
 * Turns the sharing server's JSON text into values the game can use. A reply is parsed with the
 * text of its numbers kept, accepted only if it is a non-empty object, and can then be asked for
 * its success flag and message. Each game element is read member by member into a SavedGameInfo,
 * with its key and rating worked out by helpers of their own. An absent member reads as an empty
 * Data, so lookups need no checks beforehand.
 */
#include "game/progress/SharedGameRecord.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "velmar/io/Data.h"
#include "velmar/io/DataReaders.h"
#include "velmar/services/ServiceSettings.h"

namespace {

constexpr char kClientPath[] = "/cindervale/client/";
constexpr size_t kMaxKeyDigits = 20;

// The result refers into node or to the shared empty Data, so it must not outlive node.
const Data& field(const Data& node, const char* name)
{
    static const Data none;
    const auto found = node.children.find(name);
    return found != node.children.end() ? found->second : none;
}

std::string textOf(const Data& node, const char* name)
{
    return field(node, name).text;
}

int32_t intOf(const Data& node, const char* name)
{
    return field(node, name).intValue;
}

double doubleOf(const Data& node, const char* name)
{
    return field(node, name).doubleValue;
}

// "-"? digits ("." digits)? as the reader keeps a number's text.
bool isDecimalText(const std::string& text)
{
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const size_t digitsStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    // At least one digit must come before the point, so "-" and ".5" are refused.
    if (i == digitsStart)
        return false;
    if (i < text.size() && text[i] == '.')
        ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    return i == text.size();
}

// The sign and leading zeros don't count: "-00120" gives 3, and "000" gives 1.
size_t significantDigits(const std::string& whole)
{
    const size_t first = whole.find_first_not_of("-0");
    return first == std::string::npos ? 1 : whole.size() - first;
}

}  // namespace

std::string sharingServerAddress()
{
    std::string host = getServiceSetting("contentServer");
    // The path begins with a slash, so trailing ones are dropped here to keep the join single.
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return host + kClientPath;
}

Data readSharingReply(const std::string& text, bool& ok)
{
    DataReadError error;
    Data reply = parseDataJsonKeepingNumberText(text, &error);
    const size_t start = text.find_first_not_of(" \t\r\n");
    // Text that parses can still be refused: an array, a bare value and "{}" all leave ok false.
    ok = !error.failed() && start != std::string::npos && text[start] == '{' && !reply.children.empty();
    return reply;
}

bool sharingReplySucceeded(const Data& reply)
{
    return reply.has("success") && field(reply, "success").doubleValue != 0.0;
}

std::string sharingReplyMessage(const Data& reply)
{
    return textOf(reply, "message");
}

std::string sharedKeyText(const Data& keyValue)
{
    const std::string& text = keyValue.text;
    if (!text.empty()) {
        // A text key stays as written; a number keeps its digits, which a
        // double would round beyond 2^53.
        const std::string whole = text.substr(0, text.find('.'));
        if (!isDecimalText(text))
            return whole;
        // "12345.0" gives "12345"; a number with over 20 significant digits gives no key.
        return significantDigits(whole) <= kMaxKeyDigits ? whole : std::string();
    }
    // An empty text, or a number read without its digits: the reader leaves
    // such a number null, and a 0 there cannot be told from no key at all.
    const double value = std::trunc(keyValue.doubleValue);
    if (!keyValue.isNull || value == 0.0 || !std::isfinite(value) || std::fabs(value) >= 1e20)
        return std::string();
    // Values under 1e20 need at most 20 digits, a sign and the terminator, so 32 bytes suffice.
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%.0f", value);
    return digits;
}

int32_t sharedRatingPercent(double upRatings, double ratings)
{
    // Written as a negation so that NaN is caught along with zero and negative counts.
    if (!(ratings > 0.0) || !std::isfinite(upRatings) || !std::isfinite(ratings))
        return 0;
    const double percent = std::trunc(upRatings * 100.0 / ratings);
    // Clamped before the cast, which keeps it in range; 2 of 3 gives 66, 5 of 4 gives 100.
    return static_cast<int32_t>(std::fmin(std::fmax(percent, 0.0), 100.0));
}

// An element without children leaves out untouched; otherwise out is overwritten, even when a
// missing key makes the result false.
bool readSharedGameRecord(const Data& element, SavedGameInfo& out)
{
    if (element.children.empty())
        return false;
    SavedGameInfo record;
    record.version = intOf(element, "version");
    record.mode = intOf(element, "mode");
    const double date = std::trunc(doubleOf(element, "date"));
    // Casting a double beyond the int64_t range is undefined, so such dates become 0; the bound
    // lies just below 2^63.
    record.date = std::isfinite(date) && std::fabs(date) < 9.0e18 ? static_cast<int64_t>(date) : 0;
    record.name = textOf(element, "name");
    record.description = textOf(element, "description");
    record.author = textOf(element, "author");
    record.level = intOf(element, "level");
    record.terrainMapType = intOf(element, "terrainMapType");
    record.blockCount = intOf(element, "blockCount");
    record.ratings = intOf(element, "ratings");
    record.ratingPercent = sharedRatingPercent(doubleOf(element, "upRatings"), doubleOf(element, "ratings"));
    record.downloads = intOf(element, "downloads");
    record.sharingKey = sharedKeyText(field(element, "key"));
    record.dataKey = textOf(element, "dataKey");
    record.imageKey = textOf(element, "imageKey");
    record.imageAddress = textOf(element, "imageURL");
    record.deviceId = textOf(element, "deviceId");
    out = std::move(record);
    return !out.sharingKey.empty();
}
