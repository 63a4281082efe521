#pragma once

#include <atomic>

// Set by the render thread once it has deleted the application; from then on
// object destructors leave the tween, follow and scheduled-call managers alone.
extern std::atomic<bool> engineFinished;
