#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "velmar/platform/ios/EAGLViewEngine.h"
#include "velmar/platform/linux/GLContext.h"
#include "velmar/platform/linux/PlatformApplication.h"

// Runs the platform's loop until `done` holds, the loop ends or the time is
// up; whether `done` held.
template <class Done>
bool pumpUntil(PlatformApplication& platform, Done done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline || !platform.pumpOnce(5))
            return done();
    }
    return true;
}

// The test stands for the display refresh of a started view until `done`
// holds or 20 seconds have passed.
template <class Done>
void refreshUntil(EAGLViewEngine& view, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        view.onVsync();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline std::unique_ptr<GLContext> headlessContext(int width, int height)
{
    PlatformOptions options;
    options.headless = true;
    options.width = width;
    options.height = height;
    std::string error;
    std::unique_ptr<GLContext> context = GLContext::create(options, &error);
    EXPECT_NE(context, nullptr) << error;
    return context;
}
