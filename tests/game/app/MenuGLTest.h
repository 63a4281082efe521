#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/app/MainMenu.h"
#include "tests/game/app/HudGLTest.h"
#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/ui/UpdateFrames.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/RenderTarget.h"
#include "velmar/io/images/TextureCache.h"

// The main menu built over the phone screen and drawn as the program draws
// it, its render queues on the screen's passes.
class MenuGLTest : public HudGLTest {
protected:
    void TearDown() override
    {
        releaseMenu();
        HudGLTest::TearDown();
    }

    // Loads the textures, then builds the menu showing `subScreen`.
    void buildMenu(int32_t subScreen, std::vector<std::string> textures)
    {
        for (const std::string& name : textures)
            preloadTexture(name);
        menuTextures = std::move(textures);
        menu = new MainMenu(subScreen);
        menu->buildContent();
        menu->attachQueuesToPasses();
    }

    // Gives up the menu and its textures; a second call does nothing more.
    void releaseMenu()
    {
        if (menu != nullptr) {
            menu->detachQueuesFromPasses();
            delete menu;
            menu = nullptr;
        }
        flushReleasedObjects();
        for (auto name = menuTextures.rbegin(); name != menuTextures.rend(); ++name)
            unpreloadTexture(*name);
        menuTextures.clear();
    }

    void run(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            menu->update();
            stepUpdateFrames(1);
        }
    }

    Picture draw()
    {
        graphics->update();
        DisplayObject::validateInvalidatedObjects();
        menu->prepareDraw();
        graphics->renderPasses();
        menu->clearRenderQueues();
        view->bind(false);
        return readPicture(kWidth, kHeight);
    }

    // Frames drawn as the program draws them, so fonts and textures come in on the way.
    Picture settle()
    {
        for (int i = 0; i < 12; ++i) {
            draw();
            run(5);
        }
        return draw();
    }

    MainMenu* menu = nullptr;
    std::vector<std::string> menuTextures;
};
