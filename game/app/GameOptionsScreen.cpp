/*
 * Builds a screen-sized options list with a close button whose click returns the application to
 * the main menu. buildContent() first gets the button from setContent() and then adds the list;
 * setContent() can later swap the button, moving the close listener with it, and the destructor
 * unhooks whichever one is current.
 */
#include "game/app/GameOptionsScreen.h"

#include "game/app/Application.h"
#include "game/windows/GameOptionsList.h"
#include "velmar/engine/core/FunctorWrapper.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/ui/Button.h"

GameOptionsScreen::GameOptionsScreen()
{
    className = "GameOptionsScreen";
}

GameOptionsScreen::~GameOptionsScreen()
{
    if (contentButton)
        contentButton->removeEventListener(kButtonClick, FunctorWrapper(this, &GameOptionsScreen::close));
}

void GameOptionsScreen::buildContent()
{
    Layer2D::buildContent();
    setContent(nullptr);
    // A layer without a size yet falls back to the screen; 1024 by 768 gives a list of 1004 by
    // 698.
    const float layerWidth = width > 0.0f ? width : screenMetrics.screenWidth;
    const float layerHeight = height > 0.0f ? height : screenMetrics.screenHeight;
    list = new GameOptionsList(0, layerWidth - 20.0f, layerHeight - 70.0f);
    list->spacing = 5.0f;
    list->margin = 5.0f;
    list->setPosition(10.0f, 10.0f, 0.0f);
    list->buildAllSections();
    addChild(list);
}

DisplayObject* GameOptionsScreen::setContent(DisplayObject* component)
{
    if (contentButton) {
        contentButton->removeEventListener(kButtonClick, FunctorWrapper(this, &GameOptionsScreen::close));
        // Passing the current component again keeps it alive; it is just unhooked here and hooked
        // up again below, so close() isn't registered twice.
        if (!component || component != contentButton)
            removeChildAndRelease(contentButton);
        contentButton = nullptr;
    }
    if (component) {
        contentButton = component;
    } else {
        auto* button = new Button();
        button->setPartColor(kPartBackground, 0xFF0000, 40.0f, 40.0f);
        button->setSize(40.0f, 40.0f);
        button->setPosition(screenMetrics.screenWidth - button->width - 10.0f,
                            screenMetrics.screenHeight - button->height - 10.0f, 0.0f);
        addChild(button);
        contentButton = button;
    }
    contentButton->addEventListener(kButtonClick, FunctorWrapper(this, &GameOptionsScreen::close));
    return contentButton;
}

void GameOptionsScreen::close(Event*)
{
    if (Application* application = getApplication())
        application->setState(ScreenMainMenu);
}
