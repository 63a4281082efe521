#include "game/blocks/BlockHighlight.h"

#include <algorithm>

#include "game/blocks/BlockStructure.h"
#include "game/world/Terrain.h"

BlockHighlight::BlockHighlight(Terrain* world) : terrain(world)
{
    className = "BlockHighlight";
    alpha = 0.0f;
}

void BlockHighlight::setInset()
{
    inset = true;
}

void BlockHighlight::clearInset()
{
    inset = false;
}

void BlockHighlight::showPanels(int32_t face, bool allPanels)
{
    shownFace = face;
    for (int32_t i = 0; i < kPanels; ++i)
        panelShown[i] = allPanels || face < 0 || face >= kPanels || i == face;
}

void BlockHighlight::showCell(int32_t face, int32_t type, bool hideOthers)
{
    shownType = type;
    cellsWide = cellsHigh = cellsDeep = 1.0f;
    drawnOnTop = true;
    showPanels(face, !hideOthers);
}

void BlockHighlight::showStructure(BlockStructure* structure, int32_t face, int32_t type, bool allPanels)
{
    shownType = type;
    cellsWide = cellsHigh = cellsDeep = 1.0f;
    if (structure) {
        cellsWide = std::max(structure->sizeX, 1.0f);
        cellsHigh = std::max(structure->sizeY, 1.0f);
        cellsDeep = std::max(structure->sizeZ, 1.0f);
    }
    drawnOnTop = true;
    showPanels(face, allPanels);
}

void BlockHighlight::showBox(int32_t face, int32_t type, bool allPanels, float boxWidth, float boxHeight,
                             float boxDepth)
{
    shownType = type;
    cellsWide = boxWidth;
    cellsHigh = boxHeight;
    cellsDeep = boxDepth;
    drawnOnTop = false;
    showPanels(face, allPanels);
}

void BlockHighlight::hidePanels(int32_t face)
{
    for (int32_t i = 0; i < kPanels; ++i)
        if (face < 0 || i == face)
            panelShown[i] = false;
    if (face < 0)
        shownFace = -1;
}

bool BlockHighlight::anyPanelShown() const
{
    return std::any_of(std::begin(panelShown), std::end(panelShown), [](bool shown) { return shown; });
}

void BlockHighlight::onFadedOut(Event*)
{
    if (terrain)
        terrain->resetHighlight();
}
