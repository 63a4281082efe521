#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "game/app/ApplicationContent.h"
#include "game/progress/PlayerProgress.h"
#include "game/world/GameSession.h"
#include "tests/velmar/engine/graphics/GraphicsTestSupport.h"
#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/ui/Window.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/services/Device.h"

// A headless 1280 x 720 phone screen at 60 frames a second with the game's
// content registered from the built resources and a new survival game
// started: the ground the HUD is drawn on. What a test builds over it (the
// world, the HUD) it tears down before this fixture's TearDown.
class HudGLTest : public HeadlessGraphicsFixture {
protected:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 720;

    void SetUp() override
    {
        HeadlessSurface surface;
        surface.width = kWidth;
        surface.height = kHeight;
        surface.setupOptions = true;
        surface.resourceRoot = CV_TEST_RESOURCE_DIR;
        startGraphics(surface);
        if (HasFatalFailure())
            return;
        setFrameRate(60);
        previousDevice = deviceClass;
        deviceClass = 0;
        registerGameContent(0);
        resetCurrentPlayer();
        startNewGame(GameModeSurvival);
        Window::sharedClassDispatcher().addIntProperty("moveFinger", -1, true);
    }
    void TearDown() override
    {
        stopAllAnimations();
        cleanUpAnimations();
        deleteAllFonts();
        deviceClass = previousDevice;
        resetCurrentPlayer();
        stopGraphics();
    }

    int32_t previousDevice = 0;
};
