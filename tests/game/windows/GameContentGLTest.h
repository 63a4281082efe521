#pragma once
// A 2D layer drawn headless with the game's own content registered (atlases,
// text styles, fonts) and the interface atlas loaded: the windows and HUD
// widgets draw as they do in the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "tests/velmar/engine/ui/gl/ScreenLayerGLTest.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"

class GameContentGLTest : public ScreenLayerGLTest {
protected:
    void SetUp() override
    {
        ScreenLayerGLTest::SetUp();
        if (HasFatalFailure())
            return;
        savedRoot = resourceRoot;
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        const std::vector<std::string> errors = registerGameContent(0);
        ASSERT_TRUE(errors.empty()) << errors.front();
        preloadGameTexture("ui.pvr");
    }

    void TearDown() override
    {
        ScreenLayerGLTest::TearDown();
        for (const std::string& name : preloaded)
            unpreloadTexture(name);
        flushReleasedObjects();
        setResourceRoot(savedRoot);
    }

    // Loaded now, let go of after the test.
    void preloadGameTexture(const std::string& name)
    {
        preloaded.push_back(name);
        preloadTexture(name);
    }

    std::string savedRoot;
    std::vector<std::string> preloaded;
};
