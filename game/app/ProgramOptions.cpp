/*
 * Turns the argument list into a ProgramOptions value or an error text, and builds the usage text.
 * A loop first reads the flags in order and checks each value by itself; a row of checks after it
 * refuses flags that contradict each other. Whole numbers go through parseWholeNumber, also inside
 * the size and URL checks. The first problem found ends the parse with ok false and the options
 * read so far, so a caller has to look at ok first.
 */
#include "game/app/ProgramOptions.h"

#include "game/app/InputScript.h"
#include "game/app/OnlineSessionLaunch.h"

#include "velmar/profile/Profile.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace {

// Largest width or height --size accepts. The error texts spell these limits out as digits and the
// usage repeats several of them, so a changed constant needs the same change there.
constexpr int32_t kMaxSurfaceSide = 16384;
constexpr int64_t kLastGameMode = 4;
constexpr int64_t kLastTerrainType = 9;
// A hosted local session admits at most four players.
constexpr int64_t kMaxLocalPlayers = 4;
constexpr int64_t kMaxPort = 65535;
constexpr int32_t kCoOpMode = 3;
constexpr int32_t kArenaMode = 4;

// Splits at the first lower-case x, so "1280x720" gives 1280 and 720. A second x lands in the
// height part and fails there as a non-digit. width and height are written after both halves pass,
// so a refused text leaves them as they were.
bool parseSize(const std::string& text, int32_t& width, int32_t& height)
{
    const size_t cross = text.find('x');
    if (cross == std::string::npos)
        return false;
    int64_t w = 0;
    int64_t h = 0;
    if (!parseWholeNumber(text.substr(0, cross), kMaxSurfaceSide, w) ||
        !parseWholeNumber(text.substr(cross + 1), kMaxSurfaceSide, h))
        return false;
    if (w < 1 || h < 1)
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// "http://" or "https://", a host name or IPv4 address, an optional port
// and an optional path without blanks: the sharing actions are appended to it.
bool isServerUrl(const std::string& text)
{
    size_t at = 0;
    // At most one scheme can match, because the fifth character is ":" in one and "s" in the
    // other. With no match, at stays 0, which serves as the mark for a missing scheme.
    for (const char* scheme : {"http://", "https://"})
        if (text.compare(0, std::strlen(scheme), scheme) == 0)
            at = std::strlen(scheme);
    if (at == 0)
        return false;
    const size_t hostStart = at;
    // The cast matters: std::isalnum is undefined for a negative char, which a byte above 0x7f can
    // be. Brackets are not in the set, so an IPv6 literal yields an empty host and is refused.
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '.' || text[at] == '-'))
        ++at;
    if (at == hostStart)
        return false;
    if (at < text.size() && text[at] == ':') {
        const size_t end = text.find('/', at);
        int64_t port = 0;
        if (!parseWholeNumber(text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1),
                              kMaxPort, port) ||
            port < 1)
            return false;
        at = end == std::string::npos ? text.size() : end;
    }
    if (at < text.size() && text[at] != '/')
        return false;
    // The path may hold printable ASCII, 0x21 to 0x7e. Bytes of UTF-8 sequences are refused like
    // blanks, so such characters have to come percent-encoded.
    for (; at < text.size(); ++at)
        if (static_cast<unsigned char>(text[at]) <= 0x20 || static_cast<unsigned char>(text[at]) >= 0x7f)
            return false;
    return true;
}

// The text with control characters shown as "?", for an error line.
std::string printable(std::string text)
{
    // Bytes from 0x80 up are left alone, so UTF-8 letters survive; the cast keeps them from
    // counting as negative and thus as below 0x20.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

}  // namespace

// Builds the value digit by digit and checks the limit before each step, so the arithmetic cannot
// overflow. out is written on success alone. Leading zeros are accepted: "007" gives 7.
bool parseWholeNumber(const std::string& text, int64_t max, int64_t& out)
{
    // The largest int64_t has 19 digits. A longer text could fit only through leading zeros and is
    // refused whatever its value.
    if (text.empty() || text.size() > 19)
        return false;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const int64_t digit = c - '0';
        // Rearranged form of value * 10 + digit <= max. With max 65535, the last step of "65536"
        // has value 6553 and digit 6: (65535 - 6) / 10 is 6552, less than 6553, so it is refused.
        // For "65535" the quotient is 6553 and the digit passes. The digit > max test is needed
        // for small limits: with max 4 and digit 9, (4 - 9) / 10 rounds to 0 and the 9 would be
        // let through.
        if (digit > max || value > (max - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    out = value;
    return true;
}

ProgramOptionsResult parseProgramOptions(int argc, const char* const* argv)
{
    ProgramOptionsResult result;
    ProgramOptions& options = result.options;
    // localPlayers holds 2 by default, so its value cannot tell whether --players was given.
    bool playersGiven = false;
    auto fail = [&result](std::string text) {
        result.ok = false;
        result.error = std::move(text);
        return result;
    };
    for (int i = 1; i < argc; ++i) {
        // A null entry becomes an empty flag, which matches no name and ends as an unknown option;
        // building a std::string from null would be undefined.
        const std::string flag = argv[i] != nullptr ? argv[i] : "";
        if (flag == "--help" || flag == "-h") {
            options.help = true;
            continue;
        }
        if (flag == "--headless") {
            options.headless = true;
            continue;
        }
        if (flag == "--join-local") {
            options.joinLocal = true;
            continue;
        }
        if (flag == "--online") {
            options.online = true;
            continue;
        }
        // This list must match the branches below. A name added here without a branch of its own
        // would reach the last else and be stored as the resource directory; a name with a branch
        // but missing here is reported as unknown.
        const bool takesValue = flag == "--frames" || flag == "--size" || flag == "--data-dir" ||
                                flag == "--resources" || flag == "--screenshot" || flag == "--start-mode" ||
                                flag == "--seed" || flag == "--type" || flag == "--script" ||
                                flag == "--trace" || flag == "--load" || flag == "--host-local" ||
                                flag == "--players" || flag == "--net-port" || flag == "--turns" ||
                                flag == "--custom" || flag == "--server" || flag == "--cloud-dir" ||
                                flag == "--content-server" || flag == "--player";
        if (!takesValue)
            return fail("unknown option \"" + flag + "\"");
        if (i + 1 >= argc || argv[i + 1] == nullptr)
            return fail(flag + " needs a value");
        // Steps past the value, so that the loop's own increment lands on the next flag. The value
        // is taken as it stands, even when it begins with dashes.
        const std::string value = argv[++i];
        if (flag == "--frames") {
            if (!parseWholeNumber(value, std::numeric_limits<int32_t>::max(), options.frames) || options.frames < 1)
                return fail("--frames needs a whole number of frames above 0, not \"" + value + "\"");
        } else if (flag == "--size") {
            if (!parseSize(value, options.width, options.height))
                return fail("--size needs WIDTHxHEIGHT, each 1 to 16384, not \"" + value + "\"");
        } else if (flag == "--start-mode" || flag == "--seed" || flag == "--type") {
            const bool mode = flag == "--start-mode";
            // The largest of the three limits is the int32_t maximum, so the narrowing cast at the
            // end of the branch loses nothing. parseWholeNumber refuses a sign, which keeps -1
            // free to mean that the option was not given.
            const int64_t max = mode ? kLastGameMode : flag == "--type" ? kLastTerrainType
                                                                        : std::numeric_limits<int32_t>::max();
            int64_t number = 0;
            if (!parseWholeNumber(value, max, number))
                return fail(flag + (mode ? " needs a game mode 0-4" : flag == "--type" ? " needs a terrain type 0-9"
                                                                                       : " needs a whole number 0-2147483647") +
                            ", not \"" + value + "\"");
            (mode ? options.startMode : flag == "--type" ? options.terrainType : options.seed) =
                static_cast<int32_t>(number);
        } else if (flag == "--host-local") {
            // An empty name would leave isLocalSession() as if the flag had not been given.
            if (value.empty())
                return fail("--host-local needs the name of the session");
            options.hostLocalName = value;
        } else if (flag == "--players") {
            int64_t number = 0;
            if (!parseWholeNumber(value, kMaxLocalPlayers, number) || number < 2)
                return fail("--players needs a number of players 2-4, not \"" + value + "\"");
            options.localPlayers = static_cast<int32_t>(number);
            playersGiven = true;
        } else if (flag == "--net-port") {
            int64_t number = 0;
            if (!parseWholeNumber(value, kMaxPort, number) || number < 1)
                return fail("--net-port needs a port 1-65535, not \"" + value + "\"");
            options.netPort = static_cast<int32_t>(number);
        } else if (flag == "--turns") {
            int64_t number = 0;
            if (!parseWholeNumber(value, std::numeric_limits<int32_t>::max(), number) || number < 1)
                return fail("--turns needs a whole number of turns above 0, not \"" + value + "\"");
            options.quitAfterTurns = static_cast<int32_t>(number);
        } else if (flag == "--custom") {
            if (value.empty())
                return fail("--custom needs the name of the game");
            options.customGameName = value;
        } else if (flag == "--server") {
            // Parsed here just to reject a bad address early: host and port are dropped and the
            // text is stored as typed. reason supplies the rest of the error line.
            std::string host, reason;
            int32_t port = 0;
            if (!parseServerAddress(value, host, port, reason))
                return fail("--server " + reason);
            options.serverAddress = value;
        } else if (flag == "--content-server") {
            if (!isServerUrl(value))
                return fail("--content-server needs http://HOST[:PORT][/PATH] (or https://), not \"" +
                            printable(value) + "\"");
            options.contentServer = value;
        } else if (flag == "--player") {
            // An empty playerName stands for the default profile "player", so an empty argument is
            // refused instead of quietly selecting that one.
            if (value.empty() || !isValidPlayerName(value))
                return fail("--player needs a profile name of 1 to " + std::to_string(kMaxPlayerNameLength) +
                            " characters without \".\", \"::\" or control characters");
            options.playerName = value;
        } else if (flag == "--load") {
            if (value.empty())
                return fail("--load needs the name of a saved game");
            options.loadName = value;
        } else if (flag == "--script") {
            if (value.empty())
                return fail("--script needs the path of a file");
            options.scriptPath = value;
        } else if (flag == "--screenshot" || flag == "--trace") {
            if (value.empty() || value.back() == '/')
                return fail(flag + " needs the path of a file, not \"" + value + "\"");
            (flag == "--trace" ? options.tracePath : options.screenshotPath) = value;
        } else if (value.empty()) {
            // The flags left at this point are --data-dir, --cloud-dir and --resources. Stored
            // empty, their values would read as a request for the default directory.
            return fail(flag + " needs a directory");
        } else if (flag == "--data-dir") {
            options.dataDirectory = value;
        } else if (flag == "--cloud-dir") {
            options.cloudDirectory = value;
        } else {
            options.resourceDirectory = value;
        }
    }
    // These checks run after the loop so that the order of the flags does not matter. Options not
    // given are recognised by their defaults: -1 for numbers, an empty text for names.
    if (options.startMode >= 0 && !options.loadName.empty())
        return fail("--load and --start-mode exclude each other");
    // Without a start option the seed goes to the first new game of the menu;
    // a loaded game keeps its own.
    if (options.startMode < 0 && options.terrainType >= 0)
        return fail("--type needs --start-mode");
    if (!options.loadName.empty() && options.seed >= 0)
        return fail("--seed needs --start-mode");
    if (options.joinLocal && !options.hostLocalName.empty())
        return fail("--host-local and --join-local exclude each other");
    // Past this check online and isLocalSession() are never both true, so the rules below can
    // treat each kind of session by itself.
    if (options.online && options.isLocalSession())
        return fail("--online and a local session exclude each other");
    if (playersGiven && options.hostLocalName.empty() && !options.online)
        return fail("--players needs --host-local or --online");
    if ((!options.customGameName.empty() || !options.serverAddress.empty()) && !options.online)
        return fail(std::string(options.customGameName.empty() ? "--server" : "--custom") + " needs --online");
    if (options.netPort >= 0 && !options.isLocalSession())
        return fail("--net-port needs --host-local or --join-local");
    // The session's game is the one its players start together.
    if (options.isLocalSession() && !options.loadName.empty())
        return fail("--load and a local session exclude each other");
    if (options.online && !options.loadName.empty())
        return fail("--load and an online game exclude each other");
    // -1 passes as well and leaves the mode to the menu. "--host-local a --start-mode 3" is
    // accepted, "--host-local a --start-mode 0" is not.
    if (options.isLocalSession() && options.startMode >= 0 && options.startMode != kCoOpMode)
        return fail("a local session plays co-op (--start-mode 3) or its players' choice in the menu");
    // The group asked for online is the mode; only co-op is started at once.
    if (options.online && options.startMode >= 0 && options.startMode != kCoOpMode && options.startMode != kArenaMode)
        return fail("an online game plays co-op (--start-mode 3) or arena (--start-mode 4)");
    result.ok = true;
    return result;
}

// The input script help has to come last, because the entry for --script refers to it with "as
// described below".
std::string programUsage(const std::string& programName)
{
    return "usage: " + programName +
           " [--help] [--headless] [--frames N] [--size WxH] [--data-dir DIR] [--cloud-dir DIR]\n"
           "       [--resources DIR] [--screenshot FILE]\n"
           "       [--start-mode N [--type T] | --load NAME] [--seed S] [--script FILE] [--trace FILE]\n"
           "       [--host-local NAME [--players N] | --join-local] [--net-port PORT]\n"
           "       [--online [--players N] [--custom NAME] [--server ADDR[:PORT]]] [--turns N]\n"
           "       [--player NAME] [--content-server URL]\n"
           "  --help, -h       print this and quit\n"
           "  --headless       draw off screen, with no window (also the choice when there is no display)\n"
           "  --frames N       quit after N frames\n"
           "  --size WxH       surface size in points (default 1280x720)\n"
           "  --data-dir DIR   saved data (default $XDG_DATA_HOME/cindervale, i.e. ~/.local/share/cindervale)\n"
           "  --cloud-dir DIR  the folder that stands for the cloud container in this run (made when\n"
           "                   missing; default the setting \"cloudFolder\", else $XDG_DATA_HOME/cindervale/cloud);\n"
           "                   two data directories sharing one cloud folder are two devices of one player\n"
           "  --resources DIR  the game's resources (default: the resources folder beside the program)\n"
           "  --screenshot FILE  write the last frame (the first one without --frames) as a PNG\n"
           "  --start-mode N   start a new single game of mode N at once, past the menu (0 survival,\n"
           "                   1 quickstart, 2 sandbox, 3 co-op, 4 arena)\n"
           "  --seed S         the world's seed, 0-2147483647 (default: the clock): of the game --start-mode\n"
           "                   starts, else of the first new game started from the menu\n"
           "  --type T         with --start-mode: the world's terrain type, 0-9\n"
           "  --load NAME      load the saved game of that name (the newest one) at once, past the menu\n"
           "  --script FILE    play the timed input of FILE, as described below\n"
           "  --trace FILE     write the lockstep trace (every turn's steps with the draw count and\n"
           "                   checksum, and what the game logs of its actions) to FILE, one line each\n"
           "  --host-local NAME  host a game on the local network (and this machine) under the name NAME;\n"
           "                   joining players are let in, and once --players N players (2-4, default 2,\n"
           "                   this one included) are in, the game starts: the menu's map and player\n"
           "                   votes, or with --start-mode 3 a co-op game at once, on the session's seed\n"
           "  --join-local     join the first game hosted on the local network or this machine\n"
           "  --net-port PORT  the port local games are found on (1-65535; the same on every player's\n"
           "                   side; default the session's own)\n"
           "  --online         play online: sign in to the realtime service and ask it for a game of\n"
           "                   --players N players (2-4, default 2, this one included) in the group of\n"
           "                   --start-mode (co-op, 3, when none is given); once they are all in, the\n"
           "                   game starts as for --host-local\n"
           "  --custom NAME    with --online: join the custom game NAME, or create it when nobody has\n"
           "  --server ADDR[:PORT]  with --online: the realtime name server for this run (default the\n"
           "                   setting \"realtimeNameServer\", else 127.0.0.1, port 5058 over UDP)\n"
           "  --player NAME    play as the profile NAME (made when new) instead of \"player\"\n"
           "  --content-server URL  the fortress-sharing server of this run, http://HOST[:PORT] (default\n"
           "                   the setting \"contentServer\", http://127.0.0.1:5090: a cindervale-server\n"
           "                   on this machine)\n"
           "  --turns N        quit once the game has run N turns (in a network game a few seconds\n"
           "                   later, so that the other players can finish theirs)\n"
           "                   A network game that ends prints \"network: session ended, reason R\"\n"
           "                   and the alert it shows as \"alert: TEXT\" on standard output.\n" +
           inputScriptUsage();
}
