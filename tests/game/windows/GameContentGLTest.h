#pragma once

#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "tests/velmar/engine/ui/gl/ScreenLayerGLTest.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"

// A headless 2D layer with the game's content registered from the built
// resources (atlases, fonts, text styles) and a fresh catalogue; textures
// named in `preloaded` are loaded for the test and given up after it.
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
        BuildableObjectCatalogue::get().destroyAll();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        preload("ui.pvr");
    }

    void TearDown() override
    {
        ScreenLayerGLTest::TearDown();
        for (const std::string& name : preloaded)
            unpreloadTexture(name);
        TurnClock::get().reset();
        BuildableObjectCatalogue::get().destroyAll();
        flushReleasedObjects();
        setResourceRoot(savedRoot);
    }

    void preload(const std::string& name)
    {
        preloaded.push_back(name);
        preloadTexture(name);
    }

    std::string savedRoot;
    std::vector<std::string> preloaded;
};
