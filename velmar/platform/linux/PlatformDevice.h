#pragma once

// What this platform tells the engine about the device it runs on.
namespace PlatformDevice {

// 0 phone, 1 tablet, 2 the mouse-driven desktop class.
constexpr int deviceClass = 2;
constexpr bool isTablet = false;
constexpr bool keyboardAvailable = true;
constexpr int framesPerSecond = 60;
// The surface is never rotated against the interface on a desktop.
constexpr float interfaceRotation = 0.0f;

}  // namespace PlatformDevice
