#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/input/FocusManager.h"
#include "velmar/engine/scene/Sprite.h"

// Arranges its children in rows (direction 0: left to right, rows stacked
// upwards) or columns (direction 1: top down, columns left to right),
// optionally as a grid, sizes itself to them, can show a background, can
// slide children to their new places, and can register its children in a
// focus grid of its own.
class Layout : public Sprite {
public:
    Layout(int32_t direction, float margin, float spacing);
    ~Layout() override;

    // A negative colour shows no background.
    virtual void setBackgroundColor(int32_t colour);
    virtual void setBackgroundTexture(const std::string& name);
    virtual void setBackgroundSliced(const std::string& name, float horizontal, float vertical);
    virtual void arrange();
    virtual void update();

    void setFocused(bool on) override;
    DisplayObject* addChild(DisplayObject* child) override;
    DisplayObject* addChildAt(DisplayObject* child, int32_t index) override;
    void removeChild(DisplayObject* child) override;
    DisplayObject* removeChildAt(int32_t index) override;
    void setChildIndex(DisplayObject* child, int32_t index) override;

    FocusManager& getFocusManager() { return focusManager; }

    int32_t direction;
    float margin;
    float spacing;
    int32_t itemsPerRow = 1;
    int32_t itemsPerColumn = 1;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float minWidth = 0.0f;
    float minHeight = 0.0f;
    // Direction 0: 3 right, 6 centre, other left; direction 1: 0 top, 6
    // centre, other bottom; 7 only sizes.
    int32_t crossAlign;
    int32_t flipCode = 8;  // 9 mirrors along the stacking axis
    float tweenDuration = 0.0f;
    bool autoArrange = true;
    bool skipZeroScale = false;
    bool skipTransparent = false;
    bool useScale = true;
    bool useRegistration = true;
    bool measureText = true;
    bool focusEnabled = false;

private:
    bool takesRoom(DisplayObject* child) const;
    void measure(DisplayObject* child, float& w, float& h, float& rx, float& ry) const;
    void arrangeExcept(const DisplayObject* placedAtOnce);

    FocusManager focusManager;
};
