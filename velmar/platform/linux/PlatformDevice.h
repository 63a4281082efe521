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
// The system version this layer reports: ours, not the kernel's, so that
// what the version gates never depends on the host. This layer offers all
// of it.
constexpr const char* systemVersion = "8.0";

}  // namespace PlatformDevice
