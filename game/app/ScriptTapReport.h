#pragma once

#include <string>
#include <vector>

class DisplayObject;
class InputEvent;

// Where the program's scripted presses land: a log line per press naming the
// buttons under it (by label, else name, else class; the way the input
// routing walks the layers), or, when none is, every button on the surface
// that takes touches with its centre. A
// script's taps are checked against this rather than against guessed pixels.
namespace script_tap_report {

// Off unless the program plays a script.
void enable(bool on);
bool enabled();

struct ButtonSpot {
    std::string label;
    // The centre, in surface points from the top left, as a script writes them.
    float x = 0.0f;
    float y = 0.0f;
    bool underPoint = false;
};

// The buttons of a layer that take touches, front first, and
// whether the point (virtual units, y up) hits each.
std::vector<ButtonSpot> buttonsOf(DisplayObject* layer, float x, float y);

// The report's line for a press at a point (virtual units, y up).
std::string describePress(const std::vector<DisplayObject*>& layers, float x, float y);

// Update thread, before the press is routed: prints the line when enabled.
void reportPress(const InputEvent& event);

}  // namespace script_tap_report
