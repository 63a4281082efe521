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
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// "KIND:ID" with KIND 0-255.
bool parseObject(const std::string& text, int32_t& kind, int32_t& id)
{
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
        if (count == 3 || !parseInt(part, 0, 255, value))
            return false;
        cell[count++] = static_cast<uint8_t>(value);
    }
    return count == 3 && text.back() != ',';
}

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

// One line's words into an action; the reason when they do not make one.
std::string parseWords(const std::vector<std::string>& words, int32_t turnCount, ReplayAction& action)
{
    if (words.size() < 3)
        return "needs TURN PLAYER ACTION";
    if (!parseInt(words[0], 0, INT32_MAX, action.turn))
        return "the turn must be a whole number 0 or more, not \"" + words[0] + "\"";
    if (action.turn >= turnCount)
        return "turn " + words[0] + " is past the last turn " + std::to_string(turnCount - 1);
    if (!parseInt(words[1], 1, 255, action.player))
        return "the player must be 1-255, not \"" + words[1] + "\"";
    action.ownerId = action.player;

    // The fields named key=value may stand anywhere after the action.
    std::vector<std::string> arguments;
    for (size_t i = 3; i < words.size(); ++i) {
        const std::string& word = words[i];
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
        } else {
            return "unknown field \"" + key + "=\"";
        }
    }

    const std::string& name = words[2];
    if (name == "action") {
        if (arguments.empty() || !parseInt(arguments[0], 1, 255, action.type))
            return "action needs a type 1-255";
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
    return "unknown action \"" + name + "\" (place, remove, explode, water, spawn or action)";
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
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::stringstream split(line);
        std::vector<std::string> words;
        std::string word;
        while (split >> word)
            words.push_back(word);
        if (words.empty())
            continue;
        ReplayAction action;
        action.line = number;
        const std::string why = parseWords(words, turnCount, action);
        if (!why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            actions.clear();
            return false;
        }
        actions.push_back(action);
    }
    std::stable_sort(actions.begin(), actions.end(),
                     [](const ReplayAction& a, const ReplayAction& b) { return a.turn < b.turn; });
    return true;
}

bool load(const std::string& path, int32_t turnCount, std::vector<ReplayAction>& actions, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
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
