#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "game/items/TurnClock.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/ui/gl/ScreenLayerGLTest.h"
#include "velmar/engine/math/Vec2.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureFrame.h"

// A headless 2D layer with the game's content registered from the built
// resources (atlases, fonts, text styles) and a fresh catalogue; textures
// named in `preloaded` are loaded for the test and given up after it, with
// the icon textures of the catalogue entries `iconEntries` so that catalogue
// widgets draw as they do in the game.
class GameContentGLTest : public ScreenLayerGLTest {
protected:
    GameContentGLTest() = default;
    explicit GameContentGLTest(std::vector<int32_t> iconEntries) : iconEntries(std::move(iconEntries)) {}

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
        for (int32_t id : iconEntries)
            if (const TextureFrame* frame = findTextureFrame(getBuildableObject(id, 0)->iconName))
                preload(frame->textureName);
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

    // Draws the layer and writes it as a picture a person can look at.
    Picture drawAndSavePicture(const std::string& folder, const std::string& file)
    {
        drawFrame();
        Picture picture = readPicture(kWidth, kHeight);
        std::error_code folderError;
        std::filesystem::create_directories(folder, folderError);
        EXPECT_TRUE(saveScreenshotPng(folder + file, picture.rgba.data(), picture.width, picture.height));
        return picture;
    }

    // The pixel under a point of a node; a point off the picture fails the test.
    static std::vector<uint8_t> pixelUnder(const Picture& picture, DisplayObject* node, float x, float y)
    {
        const Vec2 p = node->localToGlobal2D(false, x, y);
        const int px = static_cast<int>(p.x);
        const int py = static_cast<int>(p.y);
        if (px < 0 || py < 0 || px >= picture.width || py >= picture.height) {
            ADD_FAILURE() << "(" << px << ", " << py << ") is off the picture";
            return {0, 0, 0, 0};
        }
        return picture.at(px, py);
    }

    void preload(const std::string& name)
    {
        preloaded.push_back(name);
        preloadTexture(name);
    }

    std::vector<int32_t> iconEntries;
    std::string savedRoot;
    std::vector<std::string> preloaded;
};
