/*
 * SetUp switches the resource root, registers the content and rebuilds the catalogue, in that
 * order, before it looks up icon textures. TearDown lets the layer go first, then releases the
 * textures and the catalogue and restores the root.
 */
#pragma once
// A 2D layer drawn headless with the game's content registered, the local
// catalogue built, and the interface atlas and the given entries' icon
// textures loaded: catalogue widgets draw as they do in the game.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/app/ApplicationContent.h"
#include "game/items/BuildableObject.h"
#include "game/items/BuildableObjectCatalogue.h"
#include "tests/velmar/engine/ui/gl/ScreenLayerGLTest.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureFrame.h"

class CatalogueGLTest : public ScreenLayerGLTest {
protected:
    explicit CatalogueGLTest(std::vector<int32_t> iconEntries) : iconEntries(std::move(iconEntries)) {}

    void SetUp() override
    {
        ScreenLayerGLTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // checked here before going on. Derived fixtures need the same check.
        if (HasFatalFailure())
            return;
        savedRoot = resourceRoot;
        setResourceRoot(CV_TEST_RESOURCE_DIR);
        const std::vector<std::string> errors = registerGameContent(0);
        ASSERT_TRUE(errors.empty()) << errors.front();
        BuildableObjectCatalogue::get().destroyAll();
        rebuildBuildableObjectTemplates();
        createBuildableObjects(0);
        preloaded.push_back("ui.pvr");
        // Entries whose icon has no registered frame are skipped. Names may repeat when icons
        // share a texture; TearDown walks the same list, so loads and unloads stay paired.
        for (int32_t id : iconEntries)
            if (const TextureFrame* frame = findTextureFrame(getBuildableObject(id, 0)->iconName))
                preloaded.push_back(frame->textureName);
        for (const std::string& name : preloaded)
            preloadTexture(name);
    }

    void TearDown() override
    {
        ScreenLayerGLTest::TearDown();
        for (const std::string& name : preloaded)
            unpreloadTexture(name);
        BuildableObjectCatalogue::get().destroyAll();
        flushReleasedObjects();
        setResourceRoot(savedRoot);
    }

    std::vector<int32_t> iconEntries;
    std::string savedRoot;
    std::vector<std::string> preloaded;
};
