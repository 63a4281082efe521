#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/scene/Sprite.h"

class DisplayObject;
class Event;
class Fill;
class LabelButton;
class Layout;
class ListLabelButton;

// Gives a node a new size and tells the scene graph.
void resizeMenuNode(DisplayObject* node, float w, float h);

// The base of the main menu's sub-screens: a framed panel with two columns
// and the menu's big and small buttons. Sub-screens are made by the main menu
// at each switch and released after sliding out.
class MenuSubLayer : public Sprite {
public:
    MenuSubLayer();
    ~MenuSubLayer() override;

    // The menu calls these when the sub-screen has arrived and when it
    // switches away.
    virtual void onEnter();
    virtual void onLeave();
    virtual LabelButton* addCenteredButton(const std::string& label, int32_t id);
    virtual void addToColumn(DisplayObject* component);
    // The id is the button's value.
    virtual LabelButton* createMenuButton(const std::string& label, int32_t id);
    virtual ListLabelButton* createSmallButton(const std::string& label, int32_t id);
    virtual void reservedHookA(Event* event = nullptr);
    virtual void reservedHookB(Event* event = nullptr);
    virtual void onMenuButtonClicked(Event* event = nullptr);
    // Also the listener of the screen-resized event.
    virtual void layout(Event* event = nullptr);
    // The gamepad's focus grid: the menu fills and activates it when the
    // sub-screen has arrived and drops it when it leaves. By default the
    // buttons of the left column form grid column 0 and those of the right
    // column grid column 1, top down; sub-screens may register more.
    virtual void registerFocus();
    FocusManager& getFocusManager() { return focusGrid; }
    void activateFocus();
    void deactivateFocus();

    // The id (value) a button carries, -1 for anything that is no button.
    static int32_t buttonId(const DisplayObject* button);
    // The button a click event came from, or null.
    static DisplayObject* clickedButton(Event* event);
    // Stacks the column's children top down by their own heights (a Layout
    // column gives every child an equal cell) and sizes the column to them.
    static void stackTopDown(Layout* column);

    float getPanelWidth() const { return panelWidth; }
    float getPanelHeight() const { return panelHeight; }
    Layout* getLeftColumn() const { return leftColumn; }
    Layout* getRightColumn() const { return rightColumn; }

protected:
    // Centres the left column in the panel.
    void centreLeftColumn();

    Fill* panelFill = nullptr;
    Sprite* frameSprite = nullptr;
    Layout* leftColumn = nullptr;
    Layout* rightColumn = nullptr;
    float panelWidth = 0.0f;
    float panelHeight = 0.0f;
    FocusManager focusGrid;
};
