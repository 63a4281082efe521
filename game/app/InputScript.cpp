/*
 * Turns a text script into timed input for the game. parseInputScript() checks the lines and sorts
 * the commands by frame, and a single bad line rejects the whole script; checkInputScriptPoints()
 * then compares positions with a surface. InputScriptPlayer expands taps and drags into
 * single-frame steps, and advance(), called with a rising frame number, hands the due ones to a
 * sink. PlatformInputSink gives touches straight to the view and queues keys, mouse and text as
 * SDL events. Screenshot and quit make no steps: they stay in the command list.
 */
#include "game/app/InputScript.h"

#include "game/app/ProgramOptions.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/linux/SDLKeyMap.h"

namespace {

// Scripts are small; a bigger file is not one.
constexpr size_t kMaxScriptBytes = 4u << 20;
// A frame past this is years of play.
constexpr int64_t kMaxFrame = 2147483647;
constexpr int32_t kMaxDragFrames = 100000;
// SDL's text event holds this many bytes with its terminator.
constexpr size_t kTextChunkBytes = sizeof(SDL_TextInputEvent::text) - 1;

using Kind = InputScriptCommand::Kind;

bool isBlank(char c)
{
    // The carriage return counts as blank, so scripts with CRLF line ends read the same.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Words and where each starts in the line.
std::vector<std::pair<std::string, size_t>> splitWords(const std::string& line)
{
    // The offsets let parseLine() cut out the rest of a line with its inner blanks intact.
    std::vector<std::pair<std::string, size_t>> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            words.emplace_back(line.substr(start, i - start), start);
    }
    return words;
}

std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Digits with at most one decimal point; no sign, no exponent.
bool parsePoint(const std::string& word, float& out)
{
    if (word.empty() || word.size() > 16 || word == ".")
        return false;
    if (std::count(word.begin(), word.end(), '.') > 1)
        return false;
    // std::from_chars would accept "-1", "1e3" and "inf", so the characters are checked
    // beforehand; ".5" and "5." pass.
    for (char c : word)
        if ((c < '0' || c > '9') && c != '.')
            return false;
    float value = 0.0f;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

bool validUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The leading bits give the length: 0xC3 shifted by 5 is 6, so 2 bytes; 0xE2 shifted by 4
        // is 14, so 3. A continuation byte such as 0x80 in this place matches none and gives 0,
        // which is refused.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A character cut off by the end of the text is refused before its missing bytes are read.
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Per engine key, the first key symbol of the windowing layer that makes it:
// the characters first, so that letters are the keys' own.
const std::map<KeyCode, SDL_Keycode>& sdlKeys()
{
    static const std::map<KeyCode, SDL_Keycode> keys = [] {
        std::map<KeyCode, SDL_Keycode> made;
        auto consider = [&made](SDL_Keycode symbol) {
            const KeyCode code = keyCodeFromSDL(symbol);
            // emplace() leaves an existing entry alone, so the first symbol found for a key stays;
            // hence the order of the two loops.
            if (code > kKeyUndefined && code < kKeyCodeCount)
                made.emplace(code, symbol);
        };
        for (SDL_Keycode c = 1; c < 128; ++c)
            consider(c);
        for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode)
            consider(SDL_SCANCODE_TO_KEYCODE(scancode));
        return made;
    }();
    return keys;
}

// The engine key of that name (case aside), or kNoKey.
KeyCode keyNamed(const std::string& name)
{
    const std::string wanted = lower(name);
    // A key whose name matches but which no SDL symbol produces counts as unknown:
    // PlatformInputSink::key() would drop it silently, whereas this way the script is rejected
    // with a line number.
    for (KeyCode code = kKeyUndefined + 1; code < kKeyCodeCount; ++code)
        if (lower(getKeyName(code)) == wanted)
            return sdlKeys().count(code) != 0 ? code : kNoKey;
    return kNoKey;
}

// One line (already known not to be blank or a comment), or its problem.
std::string parseLine(const std::string& line, InputScriptCommand& command)
{
    const auto words = splitWords(line);
    // "at", the frame and the command word are needed before anything can be indexed; words[3]
    // onwards are the arguments.
    if (words.size() < 3 || words[0].first != "at")
        return "expected \"at <frame> <command>\", got \"" + line + "\"";
    if (!parseWholeNumber(words[1].first, kMaxFrame, command.frame))
        return "\"" + words[1].first + "\" is not a frame number (0 to 2147483647)";
    const std::string& name = words[2].first;
    const size_t arguments = words.size() - 3;
    // The rest of the line after the command word, blanks inside kept.
    const std::string rest = words.size() > 3 ? line.substr(words[3].second) : std::string();
    auto usage = [&name, &line](const char* form) {
        return name + " takes " + form + ", got \"" + line + "\"";
    };
    // Indexes words without a check, so callers compare the argument count first. The result is
    // the first problem, or an empty string.
    auto points = [&words, &name](size_t first, size_t count, float* out) -> std::string {
        for (size_t i = 0; i < count; ++i)
            if (!parsePoint(words[3 + first + i].first, out[i]))
                return name + ": \"" + words[3 + first + i].first + "\" is not a position in points";
        return {};
    };
    if (name == "tap") {
        command.kind = Kind::tap;
        if (arguments != 2)
            return usage("X Y");
        float p[2];
        const std::string error = points(0, 2, p);
        command.x = p[0];
        command.y = p[1];
        return error;
    }
    if (name == "drag") {
        command.kind = Kind::drag;
        if (arguments != 5)
            return usage("X1 Y1 X2 Y2 FRAMES");
        float p[4];
        const std::string error = points(0, 4, p);
        if (!error.empty())
            return error;
        command.x = p[0];
        command.y = p[1];
        command.toX = p[2];
        command.toY = p[3];
        int64_t frames = 0;
        // words[7] is FRAMES, after "at", the frame, "drag" and four coordinates. Zero is refused
        // because the player divides by this number.
        if (!parseWholeNumber(words[7].first, kMaxDragFrames, frames) || frames < 1)
            return "drag: \"" + words[7].first + "\" is not a number of frames (1 to 100000)";
        command.frames = static_cast<int32_t>(frames);
        return {};
    }
    if (name == "key") {
        command.kind = Kind::key;
        if (arguments != 2 || (words[4].first != "down" && words[4].first != "up"))
            return usage("NAME down|up");
        command.key = keyNamed(words[3].first);
        if (command.key == kNoKey)
            return "key: no key is called \"" + words[3].first + "\"";
        command.down = words[4].first == "down";
        return {};
    }
    if (name == "mouse") {
        command.kind = Kind::mouse;
        if (arguments != 2 && arguments != 4)
            return usage("X Y [left|right|middle down|up]");
        float p[2];
        const std::string error = points(0, 2, p);
        if (!error.empty())
            return error;
        command.x = p[0];
        command.y = p[1];
        // Without a button the field keeps its default; advance() sends a button event for 0 or
        // above.
        if (arguments == 2)
            return {};
        const std::string& button = words[5].first;
        // The numbers index the button table in PlatformInputSink::mouseButton().
        command.button = button == "left" ? 0 : button == "right" ? 1 : button == "middle" ? 2 : -1;
        if (command.button < 0)
            return "mouse: \"" + button + "\" is not a button (left, right or middle)";
        if (words[6].first != "down" && words[6].first != "up")
            return usage("X Y [left|right|middle down|up]");
        command.down = words[6].first == "down";
        return {};
    }
    if (name == "text") {
        command.kind = Kind::text;
        if (rest.empty())
            return usage("the text to type");
        if (!validUtf8(rest))
            return "text: the text is not UTF-8";
        command.text = rest;
        return {};
    }
    if (name == "screenshot") {
        command.kind = Kind::screenshot;
        // The path is the rest of the line, so it may contain blanks; one ending in a slash names
        // a directory.
        if (rest.empty() || rest.back() == '/')
            return usage("the path of a PNG file");
        command.text = rest;
        return {};
    }
    if (name == "quit") {
        command.kind = Kind::quit;
        if (arguments != 0)
            return usage("nothing");
        return {};
    }
    return "unknown command \"" + name + "\"";
}

}  // namespace

// parseInputScript() sorts by frame, so for its scripts the first quit found is the earliest; -1
// means there is none.
int64_t InputScript::quitFrame() const
{
    for (const InputScriptCommand& command : commands)
        if (command.kind == Kind::quit)
            return command.frame;
    return -1;
}

InputScriptResult parseInputScript(const std::string& text)
{
    InputScriptResult result;
    std::istringstream lines(text);
    std::string raw;
    int32_t number = 0;
    while (std::getline(lines, raw)) {
        // Counted before blank and comment lines are skipped, so reported numbers match the file.
        ++number;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#')
            continue;
        InputScriptCommand command;
        command.line = number;
        const std::string error = parseLine(line, command);
        if (!error.empty()) {
            result.error = "line " + std::to_string(number) + ": " + error;
            // Commands read so far are dropped, so a failed result carries no half script.
            result.script.commands.clear();
            return result;
        }
        result.script.commands.push_back(std::move(command));
    }
    // Stable, so commands for the same frame run in the order written: a key down above a key up
    // stays first.
    std::stable_sort(result.script.commands.begin(), result.script.commands.end(),
                     [](const InputScriptCommand& a, const InputScriptCommand& b) { return a.frame < b.frame; });
    result.ok = true;
    return result;
}

InputScriptResult readInputScript(const std::string& path)
{
    InputScriptResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "\"" + path + "\" cannot be read";
        return result;
    }
    std::string text;
    char buffer[65536];
    // The last, short block makes read() fail but still has bytes to append: 70000 bytes arrive as
    // 65536 and then 4464. The next pass reads nothing and ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxScriptBytes) {
            result.error = "\"" + path + "\" is larger than a script can be (4 MB)";
            return result;
        }
    }
    // Separates a read error from the plain end of the file, which also stops the loop.
    if (in.bad()) {
        result.error = "\"" + path + "\" cannot be read";
        return result;
    }
    result = parseInputScript(text);
    if (!result.ok)
        result.error = path + ": " + result.error;
    return result;
}

std::string checkInputScriptPoints(const InputScript& script, int32_t width, int32_t height)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    for (const InputScriptCommand& command : script.commands) {
        const bool positioned = command.kind == Kind::tap || command.kind == Kind::drag || command.kind == Kind::mouse;
        if (!positioned)
            continue;
        // Only the upper edges are compared, as parsed positions carry no sign. The edge itself is
        // outside: on a width of 1024, 1023.5 passes and 1024 doesn't. A drag moves in a straight
        // line, so its two ends suffice.
        const bool inside = command.x < w && command.y < h &&
                            (command.kind != Kind::drag || (command.toX < w && command.toY < h));
        if (!inside)
            return "line " + std::to_string(command.line) + ": the point lies off the " + std::to_string(width) + "x" +
                   std::to_string(height) + " surface";
    }
    return {};
}

std::string inputScriptUsage()
{
    return "  a --script FILE has one command a line, \"at FRAME COMMAND\"; frames count from 0, the\n"
           "  first frame drawn; positions are surface points, origin top left, y down; blank lines\n"
           "  and lines starting with # are skipped:\n"
           "    tap X Y                       press, lift at the next frame\n"
           "    drag X1 Y1 X2 Y2 FRAMES       press, move evenly over FRAMES frames, lift\n"
           "    key NAME down|up              a key by its badge name: A, 0, F1, SPACE, ENTER, ESC,\n"
           "                                  TAB, LEFT, SHIFT, ... (any case)\n"
           "    mouse X Y [left|right|middle down|up]   move the pointer, and press or release a button\n"
           "    text STRING                   type the rest of the line into the focused text field\n"
           "    screenshot FILE               write that frame as a PNG\n"
           "    quit                          quit at that frame\n"
           "  a bad line is reported with its number and the program exits with status 2\n";
}

// Steps keep pointers into commands, so that list mustn't be changed or reallocated while the
// player lives. Steps are generated command by command, and a drag's later frames can overtake the
// next command, hence the sort at the end.
InputScriptPlayer::InputScriptPlayer(const InputScript& script) : commands(script.commands)
{
    int64_t finger = 0;
    for (const InputScriptCommand& command : commands) {
        Step step;
        step.frame = command.frame;
        step.kind = command.kind;
        step.command = &command;
        switch (command.kind) {
        case Kind::screenshot:
        case Kind::quit:
            break;
        case Kind::tap:
        case Kind::drag: {
            // A fresh id per tap or drag, starting at 1, keeps overlapping contacts apart.
            step.finger = ++finger;
            step.phase = InputScriptSink::TouchPhase::began;
            step.x = step.previousX = command.x;
            step.y = step.previousY = command.y;
            steps.push_back(step);
            // A tap is treated as a one-frame drag to its own position, but without a move step:
            // press at frame 5, lift at frame 6.
            const int32_t frames = command.kind == Kind::tap ? 1 : command.frames;
            const float toX = command.kind == Kind::tap ? command.x : command.toX;
            const float toY = command.kind == Kind::tap ? command.y : command.toY;
            // A drag from x 0 to 30 over 3 frames at frame 10 presses at 0, moves to 10, 20 and 30
            // at frames 11, 12 and 13, and lifts at frame 13. Each move records the position
            // before it as previous.
            for (int32_t i = 1; i <= frames; ++i) {
                const float t = static_cast<float>(i) / static_cast<float>(frames);
                step.previousX = step.x;
                step.previousY = step.y;
                // The last move takes the target itself, so rounding can't leave it a fraction
                // short.
                step.x = i == frames ? toX : command.x + (toX - command.x) * t;
                step.y = i == frames ? toY : command.y + (toY - command.y) * t;
                step.frame = command.frame + i;
                if (command.kind == Kind::drag) {
                    step.phase = InputScriptSink::TouchPhase::moved;
                    steps.push_back(step);
                }
            }
            step.phase = InputScriptSink::TouchPhase::ended;
            step.previousX = step.x;
            step.previousY = step.y;
            steps.push_back(step);
            break;
        }
        default:
            steps.push_back(step);
            break;
        }
    }
    // Moves and lifts land among later lines' steps; equal frames keep their order.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.frame < b.frame; });
}

void InputScriptPlayer::advance(int64_t frame, InputScriptSink& sink)
{
    // next persists between calls, so a step is delivered once. The comparison is <=, so steps of
    // skipped frames are caught up in order: a call with 12 after one with 10 also delivers frame
    // 11.
    for (; next < steps.size() && steps[next].frame <= frame; ++next) {
        const Step& step = steps[next];
        const InputScriptCommand& command = *step.command;
        switch (step.kind) {
        case Kind::tap:
        case Kind::drag:
            sink.touch(step.phase, step.finger, step.x, step.y, step.previousX, step.previousY);
            break;
        case Kind::key:
            sink.key(command.key, command.down);
            break;
        case Kind::mouse:
            // Moved first, so that the pointer is already in place when the button event follows.
            sink.mouseMove(command.x, command.y);
            if (command.button >= 0)
                sink.mouseButton(command.button, command.down, command.x, command.y);
            break;
        case Kind::text:
            sink.text(command.text);
            break;
        case Kind::screenshot:
        case Kind::quit:
            break;
        }
    }
}

void PlatformInputSink::touch(TouchPhase phase, int64_t finger, float x, float y, float previousX, float previousY)
{
    // Without a view there is nobody to receive the touch, and it is dropped. A touch acts during
    // the call; the other inputs wait in SDL's queue until the events are read.
    if (glView == nullptr)
        return;
    PlatformTouch record;
    record.id = finger;
    record.x = x;
    record.y = y;
    record.previousX = previousX;
    record.previousY = previousY;
    switch (phase) {
    case TouchPhase::began:
        glView->touchesBegan(&record, 1);
        break;
    case TouchPhase::moved:
        glView->touchesMoved(&record, 1);
        break;
    case TouchPhase::ended:
        glView->touchesEnded(&record, 1);
        break;
    }
}

void PlatformInputSink::key(KeyCode code, bool down)
{
    const auto symbol = sdlKeys().find(code);
    if (symbol == sdlKeys().end())
        return;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = symbol->second;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(symbol->second);
    event.key.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
}

void PlatformInputSink::mouseMove(float x, float y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.timestamp = SDL_GetTicks();
    event.motion.x = static_cast<Sint32>(std::lround(x));
    event.motion.y = static_cast<Sint32>(std::lround(y));
    // Relative motion is measured from the last position sent, which is updated right after: from
    // 100 to 130 gives 30.
    event.motion.xrel = static_cast<Sint32>(std::lround(x - pointerX));
    event.motion.yrel = static_cast<Sint32>(std::lround(y - pointerY));
    pointerX = x;
    pointerY = y;
    SDL_PushEvent(&event);
}

void PlatformInputSink::mouseButton(int32_t button, bool down, float x, float y)
{
    static const Uint8 buttons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
    if (button < 0 || button > 2)
        return;
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.timestamp = SDL_GetTicks();
    event.button.button = buttons[button];
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = static_cast<Sint32>(std::lround(x));
    event.button.y = static_cast<Sint32>(std::lround(y));
    SDL_PushEvent(&event);
}

void PlatformInputSink::text(const std::string& utf8)
{
    // In pieces that fit an event, never through a character.
    size_t start = 0;
    while (start < utf8.size()) {
        size_t end = std::min(utf8.size(), start + kTextChunkBytes);
        // If the cut falls inside a character, it moves back to that character's first byte. With
        // 31 bytes a piece, a two-byte character at bytes 30 and 31 makes the piece end at 30 and
        // starts the next. The text must be valid UTF-8, as parseLine() ensures: a character is at
        // most 4 bytes, so a piece can't shrink to nothing.
        while (end < utf8.size() && end > start && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.timestamp = SDL_GetTicks();
        std::memcpy(event.text.text, utf8.data() + start, end - start);
        event.text.text[end - start] = '\0';
        SDL_PushEvent(&event);
        start = end;
    }
}
