#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/input/Keyboard.h"

// Timed input for the program (--script FILE): one command a line,
//   at <frame> <command>
// played through the same input queues as the real devices. Positions are
// surface points, origin top left, y down, as the window gives them.
// Frames count from 0, the first frame drawn; lines run in frame order, lines
// of one frame in file order. Blank lines and lines starting with # are
// skipped.
struct InputScriptCommand {
    enum class Kind { tap, drag, key, mouse, text, screenshot, quit };

    Kind kind = Kind::quit;
    int32_t line = 0;
    int64_t frame = 0;
    // tap, mouse, the start of a drag
    float x = 0.0f;
    float y = 0.0f;
    // the end of a drag and the frames it takes
    float toX = 0.0f;
    float toY = 0.0f;
    int32_t frames = 0;
    KeyCode key = kNoKey;
    // mouse: -1 only moves; 0 left, 1 right, 2 middle (the engine's button codes)
    int32_t button = -1;
    // key and mouse button: pressed or released
    bool down = false;
    // text: what is typed; screenshot: the PNG's path
    std::string text;
};

struct InputScript {
    std::vector<InputScriptCommand> commands;  // in frame order

    // The frame of the first quit, or -1.
    int64_t quitFrame() const;
};

struct InputScriptResult {
    bool ok = false;
    // "line N: ..." for a bad line; the file's problem for an unreadable one.
    std::string error;
    InputScript script;
};

InputScriptResult parseInputScript(const std::string& text);
InputScriptResult readInputScript(const std::string& path);
// The first command whose points lie off a surface of this size, as
// "line N: ...", or empty.
std::string checkInputScriptPoints(const InputScript& script, int32_t width, int32_t height);
// The grammar, for the program's usage.
std::string inputScriptUsage();

// Where a script's input goes: the devices' side of the input queues.
class InputScriptSink {
public:
    enum class TouchPhase { began, moved, ended };

    virtual ~InputScriptSink() = default;
    virtual void touch(TouchPhase phase, int64_t finger, float x, float y, float previousX, float previousY) = 0;
    virtual void key(KeyCode code, bool down) = 0;
    virtual void mouseMove(float x, float y) = 0;
    virtual void mouseButton(int32_t button, bool down, float x, float y) = 0;
    virtual void text(const std::string& utf8) = 0;
};

// Plays a script's input commands as frames pass: a tap presses at its frame
// and lifts at the next; a drag presses at its frame, moves evenly over its
// frames and lifts at the last, on its own finger. Screenshots and quit are
// the program's; the player passes over them.
class InputScriptPlayer {
public:
    explicit InputScriptPlayer(const InputScript& script);
    // Its steps point into its own copy of the commands.
    InputScriptPlayer(const InputScriptPlayer&) = delete;
    InputScriptPlayer& operator=(const InputScriptPlayer&) = delete;

    // Everything due by `frame`, in order.
    void advance(int64_t frame, InputScriptSink& sink);
    bool finished() const { return next >= steps.size(); }

private:
    struct Step {
        int64_t frame = 0;
        InputScriptCommand::Kind kind = InputScriptCommand::Kind::quit;
        InputScriptSink::TouchPhase phase = InputScriptSink::TouchPhase::began;
        int64_t finger = 0;
        float x = 0.0f;
        float y = 0.0f;
        float previousX = 0.0f;
        float previousY = 0.0f;
        const InputScriptCommand* command = nullptr;
    };

    std::vector<InputScriptCommand> commands;
    std::vector<Step> steps;
    size_t next = 0;
};

// The running program's devices: touches to the engine view, keys, the
// pointer and text as the windowing layer's events, so that they take the
// way a real keyboard and mouse take.
class PlatformInputSink : public InputScriptSink {
public:
    void touch(TouchPhase phase, int64_t finger, float x, float y, float previousX, float previousY) override;
    void key(KeyCode code, bool down) override;
    void mouseMove(float x, float y) override;
    void mouseButton(int32_t button, bool down, float x, float y) override;
    void text(const std::string& utf8) override;

private:
    float pointerX = 0.0f;
    float pointerY = 0.0f;
};
