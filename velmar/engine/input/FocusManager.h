#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "velmar/engine/scene/DisplayObject.h"

class Event;
class IGamePad;

// Moves a focus between display objects registered at grid cells, from
// gamepad input only (records of phases 8 to 10): to the neighbour cell,
// or, when that is empty, to the nearest component in the direction of the
// move. Active managers form one list that the application walks for every
// input record before any layer sees it; a modal manager (every open
// window's) stops the walk. One shared, pulsing focus cursor marks the
// focused component while a gamepad is connected.
class FocusManager : public DisplayObject {
public:
    static constexpr int32_t kActivatedEvent = 1732;
    static constexpr int32_t kDeactivatedEvent = 1733;
    static constexpr int32_t kFocusMovedEvent = 1734;
    static constexpr int32_t kScrollMovedEvent = 1735;
    // Select pressed while nothing is focused.
    static constexpr int32_t kSelectEvent = 3019;

    // Where the focus cursor sits on a component and the grid cell it was
    // last registered at. Every display object has these; objects that never
    // set them read the defaults.
    struct FocusTraits {
        int32_t cellX = 0;
        int32_t cellY = 0;
        int32_t cursorAlignX = -1;  // -1: the global default
        int32_t cursorAlignY = -1;
        float cursorOffsetX = 0.0f;
        float cursorOffsetY = 0.0f;
    };
    static FocusTraits focusTraitsOf(const DisplayObject* object);
    static void setFocusCursorPlacement(DisplayObject* object, int32_t alignX, int32_t alignY, float offsetX,
                                        float offsetY);

    // Front first; update thread only.
    static std::list<FocusManager*> activeManagers;
    // Made with the first manager (or the first ask); the top layer adopts it.
    static DisplayObject* cursor;
    static DisplayObject* getCursor();
    static int32_t cursorCounter;  // navigation and the cursor are wanted from 1 up
    static int32_t cursorEnabled;
    static int32_t defaultCursorAlignX;
    static int32_t defaultCursorAlignY;
    static int32_t defaultSelectButton;
    static std::string moveSound;
    static int32_t repeatCount;
    static float repeatDelay;

    // The keys stand in for a controller while none is connected (the
    // platform makes controller records for them): such a record turns key
    // navigation on, so that the cursor shows where the focus is; a pointer
    // press turns it off again. The focused widget's own look still follows
    // a connected gamepad only.
    static bool keyNavigation;
    // A gamepad is connected or the keys navigate: the cursor shows.
    static bool navigationShown();
    // Notes the device the record came from, then offers it to the active
    // managers from the front; 0 when one took it. A modal one ends the walk.
    static int32_t routeInput(InputEvent* input);

    static void showFocusCursor();
    static void hideFocusCursor();
    static void hideFocusCursorFor(float seconds);
    static void refreshFocusCursor();
    static void placeFocusCursor(FocusManager* manager);

    FocusManager();
    ~FocusManager() override;

    virtual int32_t getComponentCount() const;
    // Nothing when already active; the manager goes to the back of the list
    // when atBack, else to the front.
    virtual void activate(bool modalFlag, bool atBack);
    // Nothing when not active; every entry of the manager leaves the list.
    virtual void deactivate();
    virtual void addComponent(DisplayObject* component, int32_t cellX, int32_t cellY);
    virtual void removeComponent(DisplayObject* component);
    virtual void clear();
    virtual void focusDefault();
    virtual void focusFirstCell();
    virtual bool moveFocus(bool search, float dx, float dy);
    virtual bool focusCell(int32_t cellX, int32_t cellY);
    virtual void setFocus(DisplayObject* component);
    virtual void updateFocusVisibility(Event* event);

    int32_t handleTouch(InputEvent* input) override;
    void setFocused(bool on) override;

    bool isActive() const { return active; }
    bool isModal() const { return modal; }
    DisplayObject* getFocused() const { return focused; }
    const std::vector<DisplayObject*>& getComponents() const { return components; }
    float getCurrentX() const { return currentX; }
    float getCurrentY() const { return currentY; }

    bool autoFocusFirst = true;
    bool refocusAtCurrentCell = true;
    int32_t selectButton = -1;  // -1: defaultSelectButton
    int32_t nextButton = -1;    // while -1, the D-pad and sticks navigate
    int32_t nextButtonAlt = -1;
    int32_t previousButton = -1;
    std::set<int32_t> lockedRows;
    std::set<int32_t> lockedColumns;
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    float currentX = 0.0f;
    float currentY = 0.0f;

protected:
    // The directional part of handleTouch for codes 8 to 10.
    int32_t handleDirection(InputEvent* input);
    void onComponentDeleted(int32_t objectId);
    bool stepThrough(int32_t stepX, int32_t stepY);

    bool active = false;
    bool modal = false;
    DisplayObject* focused = nullptr;  // cleared when it dies
    std::vector<DisplayObject*> components;

private:
    void dropComponent(DisplayObject* component);

    // The controller events it hears; cleared if that back end goes first.
    EventDispatcher* listenedEvents = nullptr;
};
