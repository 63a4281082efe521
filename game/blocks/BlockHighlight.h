#pragma once

#include <cstdint>

#include "velmar/engine/scene/DisplayObject.h"

class BlockStructure;
class Event;
class Terrain;

// The box that marks a selected block, structure or cell: which panels are
// shown, for which face and kind, its size in cells and whether it sits
// inset. Drawing the panels comes later; the terrain moves, shows, fades and
// clears it.
class BlockHighlight : public DisplayObject {
public:
    static constexpr int32_t kPanels = 6;

    explicit BlockHighlight(Terrain* terrain);

    void setInset();
    void clearInset();
    // One cell; with hideOthers only the face's panel.
    void showCell(int32_t face, int32_t type, bool hideOthers);
    void showStructure(BlockStructure* structure, int32_t face, int32_t type, bool allPanels);
    void showBox(int32_t face, int32_t type, bool allPanels, float boxWidth, float boxHeight, float boxDepth);
    // -1 hides every panel.
    void hidePanels(int32_t face);
    bool anyPanelShown() const;
    // The end of the fade-out tween.
    void onFadedOut(Event* event);

    Terrain* terrain; // not owned
    bool inset = false;
    bool drawnOnTop = true;
    int32_t shownFace = -1;
    int32_t shownType = 0;
    float cellsWide = 1.0f;
    float cellsHigh = 1.0f;
    float cellsDeep = 1.0f;
    bool panelShown[kPanels] = {};

private:
    void showPanels(int32_t face, bool allPanels);
};
