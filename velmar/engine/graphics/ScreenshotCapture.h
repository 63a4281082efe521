#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The capture of a requested screenshot, made by the 3-D layer in its draw
// preparation: the scene is drawn into an off-screen target of the capture
// size, read back, cut to the centred output rectangle, turned upright
// (top row first) and kept for delivery on global event 14. False when no
// screenshot was requested or the target could not be made.
bool captureScreenshot(const std::function<void()>& drawScene);

// Writes RGBA pixels, top row first, as a PNG file (through a temporary
// name, so a failed write leaves no half file).
bool writeScreenshotPng(const std::string& path, const uint8_t* rgba, int width, int height);
