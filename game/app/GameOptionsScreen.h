#pragma once

#include "velmar/engine/scene/Layer2D.h"

class DisplayObject;
class Event;
class GameOptionsList;

// The full-screen options screen (application screen -98): the standard
// sections of the options list and a close button back to the main menu.
class GameOptionsScreen : public Layer2D {
public:
    GameOptionsScreen();
    ~GameOptionsScreen() override;

    void buildContent() override;
    // None makes the red close square; either way its click closes the screen.
    virtual DisplayObject* setContent(DisplayObject* component);
    virtual void close(Event* event = nullptr);

    DisplayObject* contentButton = nullptr;
    GameOptionsList* list = nullptr;
};
