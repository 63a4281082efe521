#pragma once

#include <functional>

class VelmarApplication;

// What the program gives the engine view: its application object and its
// engine configuration, and a word after every drawn and every finished frame.
struct EngineHooks {
    // Render thread, once; makes the game's application object.
    std::function<VelmarApplication*()> createApplication;
    // Main thread, at engine start after global events 6, 7 and 0: picks the
    // frame rate (setFrameRate) and the device-dependent options.
    std::function<void()> configureEngine;
    // Render thread, under the graphics lock, after a frame was drawn into
    // the view framebuffer and before it is presented; the update thread
    // waits meanwhile. Not called for dropped frames.
    std::function<void()> frameDrawn;
    // Render thread, after every frame drawn or dropped.
    std::function<void()> frameFinished;
};
