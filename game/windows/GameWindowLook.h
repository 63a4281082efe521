#pragma once

#include <cstdint>
#include <string>

class DisplayObject;
class Window;

// The look every game window shares: a tiled grid background, a size in
// whole multiples of 64 and a nine-slice frame around it, optionally with a
// close mark in the top-right corner.
//
// Rounds the size to multiples of 64 (halves away from zero), tiles the
// background and adds the frame; every game window calls it once after
// making its parts.
void setupGameWindow(Window* window, bool withCloseButton, float width, float height);
// Adds the frame (or resizes and re-centres the one already there, keeping
// its texture) and, with the flag, prepares the close button. A window that
// changes its size calls it again.
void addWindowFrame(Window* window, bool withCloseButton);
// A pulsing arrow with an optional caption in "tinyText", placed by type
// (1 below, 2 left, 3 right, 4 directional, anything else above); the
// caller owns it and adds it to its layer.
DisplayObject* createControlHint(int32_t type, const std::string& text);

class FocusManager;
// Registers the control at the cell of the window's focus grid when it shows
// (neither it nor a parent up to the window is transparent), so that keys
// and the game pad reach only what the player sees; whether it did.
bool addShownFocus(Window* window, DisplayObject* control, int32_t cellX, int32_t cellY);
// After a grid rebuild: the control focused before, when it is still in the
// grid, else the cell it stood at, else the fallback.
void restoreFocus(FocusManager& grid, DisplayObject* before, int32_t cellX, int32_t cellY, DisplayObject* fallback);

// The size of a window side in the game look.
float roundToWindowGrid(float size);

class LabelButton;
// A text button of the game windows: the click sound, a background texture
// (part 1000) and its label in "smallButtonText" at the offset.
LabelButton* createWindowButton(const std::string& label, const std::string& texture, float labelOffsetX,
                                float labelOffsetY);
