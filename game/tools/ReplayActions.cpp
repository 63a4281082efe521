/*
 * Turns the text of a replay script into a list of actions sorted by turn. load reads a file and
 * hands its text to parse, which strips comments, splits each line into words and lets parseWords
 * fill one action from them. parseWords reads the turn, the player and the key=value fields first,
 * then finds the action's name: the raw "action" form, the world operations in kOperations or the
 * character commands in kCharacterCommands. The word readers return an empty string for success
 * and otherwise the reason, to which the callers add the command's form, line number and path. One
 * bad line discards the whole list.
 */
#include "game/tools/ReplayActions.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The whole text must be a number: "12x" stops at the x and is refused. errno is cleared first
// because strtol sets it on overflow but does not reset it. The callers' limits lie within 32
// bits, so the cast loses nothing, and out is untouched on failure.
bool parseInt(const std::string& text, long min, long max, int32_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || value < min || value > max)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

// Finite numbers only: a NaN or an infinity would reach the game as a parameter.
bool parseFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    // "1e50" is caught by ERANGE, while "nan" and "inf" are read without an error and are stopped
    // by the isfinite test alone.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// "KIND:ID" with KIND 0-255.
bool parseObject(const std::string& text, int32_t& kind, int32_t& id)
{
    // Splits at the first colon and the id may be negative: "11:-1" gives kind 11, id -1. The kind
    // may already be stored when the id fails, so a false result means neither is to be used.
    const size_t colon = text.find(':');
    return colon != std::string::npos && parseInt(text.substr(0, colon), 0, 255, kind) &&
           parseInt(text.substr(colon + 1), INT32_MIN, INT32_MAX, id);
}

// "X,Y,Z", each 0-255 (a cell inside a block is kept in bytes).
bool parseCell(const std::string& text, uint8_t* cell)
{
    std::stringstream parts(text);
    std::string part;
    int32_t count = 0;
    while (std::getline(parts, part, ',')) {
        int32_t value = 0;
        // The count is tested before the write, so a fourth part cannot run past the three bytes.
        // An empty part, as in "1,,3", is refused by parseInt.
        if (count == 3 || !parseInt(part, 0, 255, value))
            return false;
        cell[count++] = static_cast<uint8_t>(value);
    }
    // getline yields no part after a final comma, so "1,2,3," would pass as three without the
    // second test. An empty text stops at the count, before back() is called.
    return count == 3 && text.back() != ',';
}

// A world operation: its word in the script, the code sent as the first parameter, and the form
// quoted when the arguments do not fit.
struct Operation {
    const char* name;
    int32_t code;
    int32_t arguments; // after the operation code
    const char* form;
};

const Operation kOperations[] = {
    {"place", ReplayPlace, 4, "place X Y Z TYPE"},
    {"remove", ReplayRemove, 3, "remove X Y Z"},
    {"explode", ReplayExplode, 4, "explode X Y Z RADIUS"},
    {"water", ReplayWater, 3, "water X Y Z"},
    {"spawn", ReplaySpawn, 3, "spawn X Y Z"},
};

// The move action's bytes after the acting player's number and type.
constexpr int32_t kStepsByte = 0;
// These are indexes into the action's extra bytes. The used items fill 3 to 6 of the ten.
constexpr int32_t kStickForwardByte = 1;
constexpr int32_t kStickStrafeByte = 2;
constexpr int32_t kFirstUsedByte = 3;
constexpr int32_t kUsedItems = 4;
constexpr int32_t kCharacterKind = 10;
constexpr int32_t kBlockKind = 11;
// Face 2, for example, makes target kind 15.
constexpr int32_t kFaceKind = 13; // + the face 0-5

using Arguments = std::vector<std::string>;

// Reads the numbers of a command's arguments, each in its range, into p1, p2, ...
std::string readParams(const Arguments& arguments, const long (*ranges)[2], ReplayAction& action)
{
    // ranges needs a row of least and greatest value for each argument the command can take; its
    // length is not checked here. An optional argument left out keeps its parameter at 0.
    for (size_t i = 0; i < arguments.size(); ++i) {
        int32_t value = 0;
        if (!parseInt(arguments[i], ranges[i][0], ranges[i][1], value))
            return "\"" + arguments[i] + "\" is out of range";
        action.params[i] = static_cast<float>(value);
    }
    return "";
}

// X Y Z F from `at` on: the target face of the block in that cell.
std::string readFace(const Arguments& arguments, size_t at, ReplayAction& action)
{
    for (size_t i = 0; i < 4; ++i) {
        int32_t value = 0;
        // The first three numbers are the cell, 0-255, and the fourth is the face, 0-5. The caller
        // must have made sure that four arguments follow from `at`.
        if (!parseInt(arguments[at + i], 0, i < 3 ? 255 : 5, value))
            return "\"" + arguments[at + i] + "\" is out of range";
        if (i < 3)
            action.targetCell[i] = static_cast<uint8_t>(value);
        else
            action.targetKind = kFaceKind + value;
    }
    // Marks the target as named by its cell; no target id is set here.
    action.targetFromCell = true;
    return "";
}

// One {least, greatest} row per argument, in the order readParams meets them.
constexpr long kAnyId[][2] = {{0, 65535}};
constexpr long kSlot[][2] = {{0, 255}};
constexpr long kPutRanges[][2] = {{-1, 65535}, {0, 255}};
constexpr long kWhole[][2] = {{INT32_MIN, INT32_MAX}};

// parseWords checks the argument count against least and most before it calls read, so the readers
// index their arguments without testing the size. A new entry must keep those limits in step with
// what its reader uses.
struct CharacterCommand {
    const char* name;
    int32_t type;
    int32_t least, most; // arguments
    const char* form;
    std::string (*read)(const Arguments&, ReplayAction&);
};

std::string readNothing(const Arguments&, ReplayAction&) { return ""; }

const CharacterCommand kCharacterCommands[] = {
    {"state", 7, 1, 1, "state S", [](const Arguments& a, ReplayAction& r) { return readParams(a, kWhole, r); }},
    {"look", 8, 3, 3, "look X Y Z",
     [](const Arguments& a, ReplayAction& r) {
         for (size_t i = 0; i < 3; ++i)
             if (!parseFloat(a[i], r.params[i]))
                 return "\"" + a[i] + "\" is not a finite number";
         return std::string();
     }},
    {"move", 9, 2, 4, "move FORWARD STRAFE [DPITCH DYAW]",
     [](const Arguments& a, ReplayAction& r) {
         for (size_t i = 0; i < 2; ++i) {
             int32_t stick = 0;
             if (!parseInt(a[i], -127, 127, stick))
                 return "\"" + a[i] + "\" is out of -127..127";
             // The stick values travel in the extra bytes, not in the parameters, as signed bytes:
             // -1 is stored as 255.
             r.extra[kStickForwardByte + i] = static_cast<uint8_t>(static_cast<int8_t>(stick));
         }
         // The two optional turns go to the first two parameters. With three arguments just the
         // pitch is set and the yaw stays 0.
         for (size_t i = 2; i < a.size(); ++i)
             if (!parseFloat(a[i], r.params[i - 2]))
                 return "\"" + a[i] + "\" is not a finite number";
         return std::string();
     }},
    {"jump", 10, 0, 0, "jump", readNothing},
    {"crouch", 11, 0, 0, "crouch", readNothing},
    {"stand", 12, 0, 0, "stand", readNothing},
    {"build", 13, 5, 5, "build ID X Y Z FACE",
     [](const Arguments& a, ReplayAction& r) {
         // readParams consumes its entire list, so the id is passed in a list of its own and the
         // face is read from the second argument on.
         const Arguments id(a.begin(), a.begin() + 1);
         const std::string why = readParams(id, kAnyId, r);
         return why.empty() ? readFace(a, 1, r) : why;
     }},
    {"sell", 14, 4, 4, "sell X Y Z FACE", [](const Arguments& a, ReplayAction& r) { return readFace(a, 0, r); }},
    {"unlock", 16, 1, 1, "unlock ID", [](const Arguments& a, ReplayAction& r) { return readParams(a, kAnyId, r); }},
    {"put", 17, 2, 2, "put ID SLOT", [](const Arguments& a, ReplayAction& r) { return readParams(a, kPutRanges, r); }},
    {"select", 18, 1, 1, "select SLOT", [](const Arguments& a, ReplayAction& r) { return readParams(a, kSlot, r); }},
    {"release", 20, 0, 1, "release [ID]", [](const Arguments& a, ReplayAction& r) { return readParams(a, kAnyId, r); }},
    {"reload", 21, 0, 1, "reload [ID]", [](const Arguments& a, ReplayAction& r) { return readParams(a, kAnyId, r); }},
    {"closedoor", 22, 0, 0, "closedoor", readNothing},
    {"level", 23, 1, 1, "level N", [](const Arguments& a, ReplayAction& r) { return readParams(a, kWhole, r); }},
    {"link", 31, 6, 6, "link X Y Z X2 Y2 Z2",
     [](const Arguments& a, ReplayAction& r) {
         for (size_t i = 0; i < 6; ++i) {
             int32_t value = 0;
             if (!parseInt(a[i], 0, 255, value))
                 return "\"" + a[i] + "\" is out of range";
             (i < 3 ? r.ownerCell[i] : r.targetCell[i - 3]) = static_cast<uint8_t>(value);
         }
         // The first cell becomes the owner, the second the target. Setting ownerGiven keeps
         // parseWords from replacing the block kind with the character kind. As the key=value
         // fields are read earlier, these kinds also win over owner= and target= on the same line.
         r.ownerKind = kBlockKind;
         r.ownerGiven = true;
         r.ownerFromCell = true;
         r.targetKind = kFaceKind;
         r.targetFromCell = true;
         return std::string();
     }},
};

// One line's words into an action; the reason when they do not make one.
std::string parseWords(const std::vector<std::string>& words, int32_t turnCount, ReplayAction& action,
                       int32_t& lastTurn)
{
    // Expects a freshly made action, since fields that the line does not mention keep their
    // defaults. After a failure the action may be partly filled.
    if (words.size() < 3)
        return "needs TURN PLAYER ACTION";
    // The search starts at the second character so that a leading minus is not taken for a range:
    // "-5" reaches parseInt whole and is refused, while "10-20" splits into 10 and 20.
    const size_t dash = words[0].find('-', 1);
    const std::string first = words[0].substr(0, dash);
    if (!parseInt(first, 0, INT32_MAX, action.turn))
        return "the turn must be a whole number 0 or more, not \"" + words[0] + "\"";
    lastTurn = action.turn;
    // The first turn is the lower limit for the last one, so "20-10" fails here, as does "20-".
    if (dash != std::string::npos &&
        (!parseInt(words[0].substr(dash + 1), action.turn, INT32_MAX, lastTurn)))
        return "a turn range must be FIRST-LAST with LAST not before FIRST, not \"" + words[0] + "\"";
    // Testing the last turn is enough because the first cannot be greater. With 100 turns the
    // highest allowed is 99.
    if (lastTurn >= turnCount)
        return "turn " + std::to_string(lastTurn) + " is past the last turn " + std::to_string(turnCount - 1);
    if (!parseInt(words[1], 1, 255, action.player))
        return "the player must be 1-255, not \"" + words[1] + "\"";
    // A default that owner= may replace below.
    action.ownerId = action.player;

    // The fields named key=value may stand anywhere after the action.
    std::vector<std::string> arguments;
    for (size_t i = 3; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Splits at the first equals sign. Words without one are collected in order as the
        // action's arguments, wherever the fields stand between them.
        const size_t equals = word.find('=');
        if (equals == std::string::npos) {
            arguments.push_back(word);
            continue;
        }
        const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
        if (key == "owner") {
            if (!parseObject(value, action.ownerKind, action.ownerId))
                return "owner= needs KIND:ID, not \"" + value + "\"";
            action.ownerGiven = true;
        } else if (key == "target") {
            if (!parseObject(value, action.targetKind, action.targetId))
                return "target= needs KIND:ID, not \"" + value + "\"";
        } else if (key == "ownercell") {
            if (!parseCell(value, action.ownerCell))
                return "ownercell= needs X,Y,Z with each 0-255, not \"" + value + "\"";
        } else if (key == "targetcell") {
            if (!parseCell(value, action.targetCell))
                return "targetcell= needs X,Y,Z with each 0-255, not \"" + value + "\"";
        } else if (key == "steps") {
            int32_t steps = 0;
            if (!parseInt(value, -128, 127, steps))
                return "steps= needs -128..127, not \"" + value + "\"";
            action.extra[kStepsByte] = static_cast<uint8_t>(static_cast<int8_t>(steps));
        } else if (key == "use") {
            std::stringstream ids(value);
            std::string id;
            int32_t count = 0;
            while (std::getline(ids, id, ',')) {
                int32_t number = 0;
                // The count is tested before the store, which keeps a fifth id out of the bytes
                // after the four slots. Id 0 is refused, so a 0 byte there means that the script
                // named no item for it.
                if (count == kUsedItems || !parseInt(id, 1, 255, number))
                    return "use= needs up to four ids 1-255 split by commas, not \"" + value + "\"";
                action.extra[kFirstUsedByte + count++] = static_cast<uint8_t>(number);
            }
            // Catches "use=" with nothing after it and a trailing comma, neither of which yields a
            // part in the loop.
            if (count == 0 || value.back() == ',')
                return "use= needs up to four ids 1-255 split by commas, not \"" + value + "\"";
        } else {
            return "unknown field \"" + key + "=\"";
        }
    }

    const std::string& name = words[2];
    if (name == "action") {
        if (arguments.empty() || !parseInt(arguments[0], 1, 255, action.type))
            return "action needs a type 1-255";
        // The type counts as one of the six. This must come before the loop, which writes one
        // parameter for each further argument into an array of five.
        if (arguments.size() > 6)
            return "action takes at most five parameters";
        for (size_t i = 1; i < arguments.size(); ++i)
            if (!parseFloat(arguments[i], action.params[i - 1]))
                return "parameter " + std::to_string(i) + " must be a finite number, not \"" + arguments[i] + "\"";
        return "";
    }
    for (const Operation& operation : kOperations) {
        if (name != operation.name)
            continue;
        if (static_cast<int32_t>(arguments.size()) != operation.arguments)
            return std::string("needs ") + operation.form;
        // The operation's code takes the first parameter and the arguments move up by one: "place
        // 3 4 5 7" becomes parameters 1, 3, 4, 5, 7.
        action.type = 1;
        action.params[0] = static_cast<float>(operation.code);
        for (int32_t i = 0; i < operation.arguments; ++i) {
            int32_t value = 0;
            // Cells are 0-255; a type is 1-122; a radius 1-1000 world units.
            const bool ok = i < 3                                ? parseInt(arguments[i], 0, 255, value)
                            : operation.code == ReplayPlace      ? parseInt(arguments[i], 1, 122, value)
                                                                 : parseInt(arguments[i], 1, 1000, value);
            if (!ok)
                return std::string(operation.form) + ": \"" + arguments[i] + "\" is out of range";
            action.params[i + 1] = static_cast<float>(value);
        }
        return "";
    }
    for (const CharacterCommand& command : kCharacterCommands) {
        if (name != command.name)
            continue;
        const auto count = static_cast<int32_t>(arguments.size());
        if (count < command.least || count > command.most)
            return std::string("needs ") + command.form;
        std::string why = command.read(arguments, action);
        if (!why.empty())
            return std::string(command.form) + ": " + why;
        action.type = command.type;
        // Character commands act on the player's character unless the line names another owner or
        // the reader has set one, as link does.
        if (!action.ownerGiven)
            action.ownerKind = kCharacterKind;
        return "";
    }
    return "unknown action \"" + name + "\" (place, remove, explode, water, spawn, action or a character command)";
}

} // namespace

namespace ReplayActions {

bool parse(const std::string& text, int32_t turnCount, std::vector<ReplayAction>& actions, std::string& error)
{
    actions.clear();
    std::stringstream lines(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The cut is made before splitting, so a # ends the line even in the middle of a word.
        // Lines left empty are still counted, which keeps the numbers in errors equal to those in
        // the file.
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::stringstream split(line);
        std::vector<std::string> words;
        std::string word;
        // Splitting on any white space also drops the carriage return of Windows line ends, which
        // load's binary reading keeps.
        while (split >> word)
            words.push_back(word);
        if (words.empty())
            continue;
        ReplayAction action;
        action.line = number;
        int32_t lastTurn = 0;
        const std::string why = parseWords(words, turnCount, action, lastTurn);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            actions.clear();
            return false;
        }
        // A range becomes one copy for each turn: 5-7 gives three actions that share a line
        // number. lastTurn is below turnCount here, so the counter cannot overflow.
        for (int32_t turn = action.turn; turn <= lastTurn; ++turn) {
            actions.push_back(action);
            actions.back().turn = turn;
        }
    }
    // The sort must be stable, or actions of the same turn could lose their file order.
    std::stable_sort(actions.begin(), actions.end(),
                     [](const ReplayAction& a, const ReplayAction& b) { return a.turn < b.turn; });
    return true;
}

bool load(const std::string& path, int32_t turnCount, std::vector<ReplayAction>& actions, std::string& error)
{
    // When the file cannot be opened the list is left as it was; it is parse that clears it.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    // The file's state is tested, not that of the text stream, which also reports failure when
    // there was nothing to copy. An empty file is therefore an empty script and no error.
    if (file.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (!parse(text.str(), turnCount, actions, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace ReplayActions
