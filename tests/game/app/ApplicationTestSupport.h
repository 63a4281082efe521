/*
 * Provides a fixture that makes, steps and deletes an Application on the test's thread, and a top
 * layer that records what it is asked to show and then shows it. A test starts with create, or
 * with startAtMenu, which also installs the recorder, and moves time on with frame or the helpers
 * built on it. Each frame notes a changed state.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/app/Application.h"
#include "game/app/GameLaunch.h"
#include "game/world/GameSession.h"
#include "game/world/TurnEngine.h"
#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/Object.h"
#include "velmar/services/IGameNetwork.h"

// A top layer that keeps what it was asked to show.
class RecordingTopLayer : public TopLayer {
public:
    AlertWindow* showAlert(const std::string& text, bool confirm, int32_t type) override
    {
        alerts.push_back(text);
        return TopLayer::showAlert(text, confirm, type);
    }
    LabelBox* showMessage(const std::string& text, int32_t arg, float duration, int32_t mode) override
    {
        messages.emplace_back(text, duration);
        return TopLayer::showMessage(text, arg, duration, mode);
    }
    std::vector<std::string> alerts;
    std::vector<std::pair<std::string, float>> messages;
};

// The application as the render thread makes it, run frame by frame on the
// test's thread; every screen it passes through is noted in order.
class ApplicationTest : public ::testing::Test {
protected:
    // At 30 frames a second this is 20 seconds; a condition that never holds ends in a failed
    // check instead of an endless loop.
    static constexpr int kFrameLimit = 600;

    void TearDown() override
    {
        // The application goes first, while the network and the globals it uses are still in
        // place.
        destroy();
        pendingGameName.clear();
        pendingMainMenuScreen = -1;
        pendingGameMode = -1;
        acceptInvitationPending = false;
        gameLaunch = GameLaunch();
        setGameNetwork(nullptr);
    }

    Application* create()
    {
        // An earlier application is not deleted here, so a test that loops over cases has to call
        // destroy between them.
        application = new Application();
        gameApplication.store(application);
        screens.clear();
        note();
        return application;
    }

    void destroy()
    {
        // Tests may destroy the application themselves, and TearDown then calls this a second
        // time.
        if (application == nullptr)
            return;
        delete application;
        application = nullptr;
        gameApplication.store(nullptr);
        gameScreenShown = false;
    }

    void note()
    {
        const int16_t state = application->getState();
        // Only changes are kept, so entering the same screen again adds nothing.
        if (screens.empty() || screens.back() != state)
            screens.push_back(state);
    }

    void frame()
    {
        application->runUpdate();
        note();
    }

    // Frames until the condition holds; false when it never did.
    bool runUntil(const std::function<bool()>& done, int limit = kFrameLimit)
    {
        // The condition is tested before each frame, so one that already holds costs no frame.
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            frame();
        }
        return done();
    }

    bool reach(int16_t screen)
    {
        return runUntil([&] { return application->getState() == screen && !isScreenTransitionRunning(); });
    }

    void runSeconds(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += frameSeconds)
            frame();
    }

    // The application on a stable main menu, with a recording top layer.
    RecordingTopLayer* startAtMenu()
    {
        create();
        EXPECT_TRUE(reach(ScreenMainMenu));
        return recordAlerts();
    }

    RecordingTopLayer* recordAlerts()
    {
        auto* recording = new RecordingTopLayer();
        recording->transitionStyle = TopLayer::kTransitionNone;
        application->setTopLayer(recording);
        return recording;
    }

    Application* application = nullptr;
    std::vector<int16_t> screens;
};
