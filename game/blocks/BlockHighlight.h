#pragma once

#include <cstdint>
#include <map>

#include "velmar/engine/scene/DisplayObject.h"

class BlockStructure;
class Event;
class Fill;
class Terrain;

// The box that marks a selected block, structure or cell: six flat unlit
// panels, one per face, each shown and coloured on its own so that a single
// face can be marked as well as the whole box. Its own point is the box's
// lowest corner; the terrain moves, shows, fades and clears it.
class BlockHighlight : public DisplayObject {
public:
    static constexpr int32_t kPanels = 6;

    explicit BlockHighlight(Terrain* terrain);
    ~BlockHighlight() override;

    // Face 0-5 colours that panel, -1 all of them, by highlight type.
    virtual void showFaces(int32_t face, int32_t type, bool hideOthers);
    // A one-cell box; a face without a panel changes nothing at all.
    virtual void showCell(int32_t face, int32_t type, bool hideOthers);
    virtual void showStructure(BlockStructure* structure, int32_t face, int32_t type, bool hideOthers);
    // Sizes in cells.
    virtual void showBox(int32_t face, int32_t type, bool hideOthers, float boxWidth, float boxHeight,
                         float boxDepth);
    // -1 hides every panel.
    virtual void hidePanels(int32_t face);
    virtual void colorPanel(Fill* panel, int32_t type);
    virtual void setInset();
    virtual void clearInset();
    // Places and sizes the panels for the current size and inset; the top
    // panel turns with the 3-D camera in steps of 90 degrees.
    virtual void layoutPanels();

    Fill* panel(int32_t face) const;
    bool panelShown(int32_t face) const;
    bool anyPanelShown() const;
    // The end of the fade-out tween.
    void onFadedOut(Event* event);

    Terrain* terrain; // not owned
    bool inset = false;
    float insetAmount = 1.0f; // world units off the box surface
    // Box size in cells.
    float cellsWide = 1.0f;
    float cellsHigh = 1.0f;
    float cellsDeep = 1.0f;
    // Set by the terrain: a free box of cells is not drawn on top.
    bool drawnOnTop = true;
    std::map<int32_t, Fill*> panels; // children, owned through the display tree

private:
    bool refuses(int32_t face) const;
    void resizeTo(float wide, float high, float deep);
};
