#pragma once

#include <string>

#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/ui/ToggleManager.h"
#include "velmar/engine/ui/Window.h"

class Button;
class Event;
class GameOptionsList;
class LabelToggle;
class Layout;

// A generic options window, three quarters of the screen, with one tab per
// section of its options list. Closing it saves and applies what changed.
class GameOptionsWindow : public Window {
public:
    GameOptionsWindow();
    ~GameOptionsWindow() override;

    void opened() override;
    void closed() override;

    // Builds the window once.
    virtual void layout();
    virtual void buildTabs();
    virtual void onTabClicked(Event* event = nullptr);
    virtual void showSelectedSection();
    // Ends the drag of every slider row.
    virtual void releaseRows(Event* event = nullptr);
    virtual LabelToggle* createTab(const std::string& sectionName);

    GameOptionsList* list = nullptr;
    Layout* tabBar = nullptr;
    ToggleManager tabGroup;
    FocusManager tabNavigation;
    Button* backdrop = nullptr;  // weak
    bool laidOut = false;
    bool tabsEnabled = true;
    bool saveOnClose = true;

protected:
    void forgetBackdrop();
};
