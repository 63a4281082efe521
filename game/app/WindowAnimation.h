#pragma once

#include <string>

class Window;

// How every game window arrives and leaves: it slides in on one or two
// mechanical bars that reach across the screen and clamp onto its edges,
// and slides out past the opposite edge while the bars fade. The way in is
// drawn from the free generator, so it never touches the lockstep game.
namespace WindowAnimation {
constexpr const char* kBarName = "window_bar";
constexpr const char* kBarFrame = "ui_window_bar";
constexpr const char* kClampFrame = "ui_window_bar_clamp";
constexpr const char* kClampAltFrame = "ui_window_bar_clamp_alt";
constexpr const char* kOpenSound = "sfx_mech1.wav";
constexpr const char* kCloseSound = "sfx_mech2.wav";
constexpr float kSlideMargin = 20.0f;
constexpr float kSideJitter = 20.0f;
constexpr float kOpenSlide = 0.5f;
constexpr float kSettleVertical = 0.25f;
constexpr float kSettleHorizontal = 0.3f;
constexpr float kSettleDelay = 0.3f;
constexpr float kCloseSlide = 0.4f;
constexpr float kBarFade = 0.1f;
constexpr float kBarFadeDelay = 0.4f;
constexpr float kSingleBarHeight = 150.0f;
constexpr float kAltClampChance = 0.3f;

// The open and close hooks every Window calls.
void openWindow(Window* window);
void closeWindow(Window* window);
// Installs both hooks on Window (the application does this once).
void install();
// The window that always rises from below (the HUD's pause window); none
// while it does not exist. Cleared when that window dies.
void setPauseWindow(Window* window);
Window* getPauseWindow();
}  // namespace WindowAnimation
