/*
 * Places children in lines of itemsPerRow or itemsPerColumn and sizes itself to them. Adding,
 * removing or reordering a child rearranges at once unless autoArrange is off; then the caller
 * runs arrange after its changes. The work is done in arrangeExcept: a first pass stacks the lines
 * and finds the size, a second aligns children within their lines, which needs that size. Around
 * the passes it rebuilds the focus grid and, with a tweenDuration, turns the jumps into slides.
 */
#include "velmar/engine/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "velmar/engine/anim/AnimationManager.h"
#include "velmar/engine/ui/TextField.h"

Layout::Layout(int32_t directionCode, float marginSize, float spacingSize)
    : direction(directionCode), margin(marginSize), spacing(spacingSize), crossAlign(directionCode == 0 ? 2 : 1)
{
    className = "Layout";
}

// Children still attached are released with the layout, so one that is needed longer must not be
// left in it.
Layout::~Layout()
{
    if (hasChildren())
        removeAndReleaseAllChildren();
}

void Layout::setBackgroundColor(int32_t colour)
{
    if (colour < 0) {
        setUntextured(false);
        return;
    }
    setUntextured(true);
    setColor(colour, -1.0f);
}

void Layout::setBackgroundTexture(const std::string& name)
{
    // The size belongs to arrange, so it is saved over the texture change and put back. Dropping
    // the slice grid undoes an earlier setBackgroundSliced.
    const float keepWidth = width;
    const float keepHeight = height;
    setTexture(name, 0.0f, 0.0f);
    clearSliceGrid();
    width = keepWidth;
    height = keepHeight;
    appendDimensionsInvalidated(this);
}

void Layout::setBackgroundSliced(const std::string& name, float horizontal, float vertical)
{
    const float keepWidth = width;
    const float keepHeight = height;
    setTexture(name, 0.0f, 0.0f);
    // The vertical size is passed first here, the reverse of this method's own order.
    setSliceGridSymmetric(vertical, horizontal);
    width = keepWidth;
    height = keepHeight;
    appendDimensionsInvalidated(this);
}

void Layout::update()
{
    arrange();
}

void Layout::setFocused(bool on)
{
    // Without this check a repeated call would activate or deactivate the focus manager again.
    if (on == isFocused())
        return;
    Sprite::setFocused(on);
    if (on)
        focusManager.activate(false, false);
    else
        focusManager.deactivate();
}

DisplayObject* Layout::addChild(DisplayObject* child)
{
    DisplayObject* added = Sprite::addChild(child);
    // The new child goes straight to its place, while the others may slide to make room for it.
    if (autoArrange)
        arrangeExcept(child);
    return added;
}

DisplayObject* Layout::addChildAt(DisplayObject* child, int32_t index)
{
    DisplayObject* added = Sprite::addChildAt(child, index);
    if (autoArrange)
        arrangeExcept(child);
    return added;
}

void Layout::removeChild(DisplayObject* child)
{
    Sprite::removeChild(child);
    if (autoArrange)
        arrange();
}

DisplayObject* Layout::removeChildAt(int32_t index)
{
    DisplayObject* removed = Sprite::removeChildAt(index);
    if (autoArrange)
        arrange();
    return removed;
}

void Layout::setChildIndex(DisplayObject* child, int32_t index)
{
    Sprite::setChildIndex(child, index);
    if (autoArrange)
        arrange();
}

// Culling mode 2 takes a child out in any case, zero scale or full transparency just when the
// matching switch is on. Such a child adds nothing to the size and gets no focus cell.
bool Layout::takesRoom(DisplayObject* child) const
{
    if (child->getCullingMode() == 2)
        return false;
    if (skipZeroScale && (child->scaleX == 0.0f || child->scaleY == 0.0f || child->scaleZ == 0.0f))
        return false;
    if (skipTransparent && child->alpha <= 0.0f)
        return false;
    return true;
}

void Layout::measure(DisplayObject* child, float& w, float& h, float& rx, float& ry) const
{
    w = child->width;
    h = child->height;
    // A text counts with its measured size instead of its field's box. The class name must match
    // exactly, so a derived class with another className is measured by its box.
    if (measureText && child->getClassName() == "TextField") {
        auto* field = static_cast<TextField*>(child);
        w = field->getTextWidth();
        h = field->getTextHeight();
    }
    rx = useRegistration ? child->registrationX : 0.0f;
    ry = useRegistration ? child->registrationY : 0.0f;
    if (useScale) {
        // The registration point scales with the child: 100 wide with registration 20 at scale 0.5
        // gives 50 and 10.
        w *= child->scaleX;
        h *= child->scaleY;
        rx *= child->scaleX;
        ry *= child->scaleY;
    }
}

void Layout::arrange()
{
    arrangeExcept(nullptr);
}

void Layout::arrangeExcept(const DisplayObject* placedAtOnce)
{
    // A copy, whose indices also serve the saved positions in "before".
    const std::vector<DisplayObject*> children = getChildList();
    bool wasActive = false;
    DisplayObject* hadFocus = nullptr;
    if (focusEnabled) {
        // The focus grid is emptied and filled again below, so the active state and the focused
        // child are remembered first.
        wasActive = focusManager.isActive();
        hadFocus = focusManager.getFocused();
        focusManager.clear();
        if (wasActive)
            focusManager.deactivate();
    }
    std::vector<Vec2> before;
    // Must be read before the first pass moves anything. A child that is still sliding is recorded
    // where it is now, so its next slide starts there.
    if (tweenDuration > 0.0f)
        for (DisplayObject* child : children)
            before.push_back(Vec2{child->x, child->y});

    // First pass: the stacking axis and the size.
    const int32_t perLine = std::max(1, direction == 0 ? itemsPerRow : itemsPerColumn);
    float along = margin;  // x in rows, y in columns
    float across = margin; // y of the row, x of the column
    float lineSize = 0.0f;
    float extent = margin;
    int32_t placed = 0;
    float lastLineReach = margin;
    for (DisplayObject* child : children) {
        if (!takesRoom(child))
            continue;
        // A nested layout is arranged first, because its width and height are measured right
        // after.
        if (child->getClassName() == "Layout" && static_cast<Layout*>(child)->autoArrange)
            static_cast<Layout*>(child)->arrange();
        float w, h, rx, ry;
        measure(child, w, h, rx, ry);
        if (direction == 0) {
            child->setPosition(child->x, across + ry + offsetY, child->z);
            along += w + spacing;
            lineSize = std::max(lineSize, h);
        } else {
            child->setPosition(across + rx + offsetX, child->y, child->z);
            along += h + spacing;
            lineSize = std::max(lineSize, w);
        }
        extent = std::max(extent, along);
        lastLineReach = along;
        if (focusEnabled) {
            const int32_t inLine = placed % perLine;
            const int32_t line = placed / perLine;
            if (direction == 0)
                focusManager.addComponent(child, inLine, line);
            else
                focusManager.addComponent(child, line, inLine);
        }
        ++placed;
        if (placed % perLine == 0) {
            // The next line starts beyond the largest child of this one.
            across += lineSize + spacing;
            along = margin;
            lineSize = 0.0f;
        }
    }
    const bool lastLineOpen = placed % perLine != 0;
    if (placed > 0) {
        // An unfilled last line has not been added yet. After this, both sums carry one spacing
        // too many, which is taken off: margin 10, spacing 5 and two single-child rows 30 high run
        // 10, 45, 80, then 75, and with the far margin the height is 85.
        if (lastLineOpen)
            across += lineSize + spacing;
        across -= spacing;
        extent -= spacing;
    }
    float horizontal = direction == 0 ? extent : across;
    float vertical = direction == 0 ? across : extent;
    // With no child placed, this leaves twice the margin or the minimum, whichever is larger. fabs
    // keeps the size from going negative when spacing or margin is negative.
    width = std::max(minWidth, std::fabs(horizontal + margin));
    height = std::max(minHeight, std::fabs(vertical + margin));
    appendDimensionsInvalidated(this);

    // Second pass: cells of equal size across the stacking axis.
    if (crossAlign != 7) {
        const auto count = static_cast<int32_t>(children.size());
        // Fewer children than perLine share the whole width or height among themselves.
        const int32_t n = std::max(1, std::min(perLine, count));
        // Width 330, margin 10, spacing 5 and three cells give (330 - 20 - 10) / 3 = 100, with
        // cells starting at 10, 115 and 220. A child 60 wide in the first cell goes to 10, 30 when
        // centred or 50 when right-aligned.
        const float cell = direction == 0 ? (width - 2.0f * margin - static_cast<float>(n - 1) * spacing) / n
                                          : (height - 2.0f * margin - static_cast<float>(n - 1) * spacing) / n;
        for (int32_t index = 0; index < count; ++index) {
            DisplayObject* child = children[static_cast<size_t>(index)];
            float w, h, rx, ry;
            measure(child, w, h, rx, ry);
            const int32_t i = index % n;
            if (direction == 0) {
                // Uses the child's own width and not the measured one, so a text field is aligned
                // by its box.
                const float ownWidth = useScale ? child->width * child->scaleX : child->width;
                float px = offsetX + margin + static_cast<float>(i) * (cell + spacing) + rx;
                if (crossAlign == 3)
                    px += cell - ownWidth;
                else if (crossAlign == 6)
                    px += (cell - ownWidth) / 2.0f;
                float py = child->y;
                if (flipCode == 9)
                    py = offsetY + (ry + height - child->y) - (h - ry);
                child->setPosition(px, py, child->z);
            } else {
                // y grows upwards, so the slot number is reversed to put the first child at the
                // top.
                float py = offsetY + margin + static_cast<float>(n - 1 - i) * (cell + spacing) + ry;
                if (crossAlign == 0)
                    py += cell - h;
                else if (crossAlign == 6)
                    py += (cell - h) / 2.0f;
                float px = child->x;
                if (flipCode == 9)
                    px = offsetX + (rx + width - child->x) - (w - rx);
                child->setPosition(px, py, child->z);
            }
        }
        // The open last line's children share the room left on it.
        if (lastLineOpen) {
            const int32_t inLast = placed % perLine;
            const float room = (direction == 0 ? width : height) - lastLineReach;
            float shift = 0.0f;
            if (direction == 0 ? crossAlign == 3 : crossAlign == 0)
                shift = room;
            else if (crossAlign == 6)
                shift = room / 2.0f;
            if (shift != 0.0f) {
                int32_t left = inLast;
                // The last line's children are the last inLast ones that take room, so the walk
                // goes backwards and passes over the rest without counting them.
                for (auto it = children.rbegin(); it != children.rend() && left > 0; ++it) {
                    if (!takesRoom(*it))
                        continue;
                    --left;
                    if (direction == 0)
                        (*it)->setPosition((*it)->x + shift, (*it)->y, (*it)->z);
                    else
                        (*it)->setPosition((*it)->x, (*it)->y + shift, (*it)->z);
                }
            }
        }
    }

    if (focusEnabled) {
        if (wasActive)
            focusManager.activate(focusManager.isModal(), false);
        // The child that had focus may have been removed by now, so its pointer is just compared
        // with the current children before it is used.
        if (hadFocus != nullptr && std::find(children.begin(), children.end(), hadFocus) != children.end())
            focusManager.setFocus(hadFocus);
    }
    // The children already stand at their final places. Each moved one is put back to its old
    // position and slides from there, with a tween just for the coordinate that changed. The
    // layout's own size does not slide but changes at once.
    if (tweenDuration > 0.0f) {
        for (size_t i = 0; i < children.size(); ++i) {
            DisplayObject* child = children[i];
            if (child == placedAtOnce)
                continue;
            const float newX = child->x;
            const float newY = child->y;
            if (newX == before[i].x && newY == before[i].y)
                continue;
            child->setPosition(before[i].x, before[i].y, child->z);
            if (newX != before[i].x)
                tweenX(child, 2, &child->x, true, tweenDuration, newX, 0.0f);
            if (newY != before[i].y)
                tweenY(child, 2, &child->y, true, tweenDuration, newY, 0.0f);
        }
    }
}
