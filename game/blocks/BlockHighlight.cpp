/*
 * Marks a cell, a structure or a box of free size with coloured panels, one for each side. A show
 * call first turns down an unknown face, then sets the size, which lays out every panel anew, and
 * finally colours one panel or all of them. Whether a panel is shown is held only in its alpha,
 * which the layout leaves alone. A negative face number stands for all panels throughout.
 */
#include "game/blocks/BlockHighlight.h"

#include <algorithm>

#include "game/blocks/BlockStructure.h"
#include "game/world/Terrain.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Fill.h"
#include "velmar/engine/scene/Layer3D.h"

namespace {

constexpr float kCellEdge = 50.0f;
constexpr int32_t kWhite = 0xFFFFFF;
constexpr int32_t kRed = 0xFF0000;
constexpr int32_t kGreen = 0x00FF00;

// Without a layer or camera the yaw counts as 0, so panels can be laid out before either exists.
float cameraYaw()
{
    if (!layer3D || !layer3D->getCamera())
        return 0.0f;
    return layer3D->getCamera()->rotationY;
}

// Together with the alpha from colorPanel, type 4 is half-clear red, 5 half-clear green and 6
// half-clear white.
int32_t colorOfType(int32_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 4:
        return kRed;
    case 5:
        return kGreen;
    default:
        return kWhite;
    }
}

// Width and height are written straight to the fields, so the invalidation has to be sent by hand.
// Centre alignment goes with the callers, who pass the middle of the panel.
void placePanel(Fill* panel, float px, float py, float pz, const Vec3& degrees, float w, float h)
{
    panel->setPosition(px, py, pz);
    panel->setRotationVector(degrees);
    panel->width = w;
    panel->height = h;
    appendDimensionsInvalidated(panel);
    panel->setRegistrationAlignment(DisplayObject::kAlignCentre, DisplayObject::kAlignCentre, -1);
}

} // namespace

BlockHighlight::BlockHighlight(Terrain* world) : terrain(world)
{
    className = "BlockHighlight";
    alpha = 0.0f;
    for (int32_t face = 0; face < kPanels; ++face) {
        auto* fill = new Fill(kWhite, kCellEdge, kCellEdge, 1.0f);
        fill->setUnlit(true);
        fill->setCulling(1, false);
        fill->alpha = 0.0f;
        panels[face] = fill;
        addChild(fill);
    }
    // This must follow the loop, because layoutPanels does nothing while the map is empty.
    layoutPanels();
}

BlockHighlight::~BlockHighlight()
{
    // The panels are children: the display node releases them.
    panels.clear();
}

Fill* BlockHighlight::panel(int32_t face) const
{
    const auto it = panels.find(face);
    return it == panels.end() ? nullptr : it->second;
}

bool BlockHighlight::panelShown(int32_t face) const
{
    const Fill* fill = panel(face);
    return fill && fill->alpha > 0.0f;
}

bool BlockHighlight::anyPanelShown() const
{
    // The entries are used without a null test; the constructor stores only real panels.
    return std::any_of(panels.begin(), panels.end(), [](const auto& entry) { return entry.second->alpha > 0.0f; });
}

// Negative numbers pass, as they mean all panels. The show methods ask this before resizing, so a
// bad face leaves the current highlight untouched.
bool BlockHighlight::refuses(int32_t face) const
{
    return face >= 0 && !panel(face);
}

// Sizes are in cells, not world units: a height of 2.5 gives 125. The layout runs even for an
// unchanged size, which also brings the top panel's turn up to date.
void BlockHighlight::resizeTo(float wide, float high, float deep)
{
    cellsWide = wide;
    cellsHigh = high;
    cellsDeep = deep;
    layoutPanels();
}

// Hiding comes first, or the panel just coloured would vanish too. With hideOthers false, earlier
// panels stay lit, so several faces can be marked one call at a time.
void BlockHighlight::showFaces(int32_t face, int32_t type, bool hideOthers)
{
    if (hideOthers)
        hidePanels(-1);
    if (face < 0) {
        for (const auto& [key, fill] : panels)
            colorPanel(fill, type);
    } else if (Fill* fill = panel(face)) {
        colorPanel(fill, type);
    }
}

void BlockHighlight::showCell(int32_t face, int32_t type, bool hideOthers)
{
    if (refuses(face))
        return;
    resizeTo(1.0f, 1.0f, 1.0f);
    showFaces(face, type, hideOthers);
}

void BlockHighlight::showStructure(BlockStructure* structure, int32_t face, int32_t type, bool hideOthers)
{
    if (refuses(face))
        return;
    if (structure)
        resizeTo(structure->sizeX, structure->sizeY, structure->sizeZ);
    else
        resizeTo(1.0f, 1.0f, 1.0f);
    showFaces(face, type, hideOthers);
}

void BlockHighlight::showBox(int32_t face, int32_t type, bool hideOthers, float boxWidth, float boxHeight,
                             float boxDepth)
{
    if (refuses(face))
        return;
    resizeTo(boxWidth, boxHeight, boxDepth);
    showFaces(face, type, hideOthers);
}

void BlockHighlight::hidePanels(int32_t face)
{
    if (face < 0) {
        for (const auto& [key, fill] : panels)
            fill->alpha = 0.0f;
        return;
    }
    if (Fill* fill = panel(face))
        fill->alpha = 0.0f;
}

void BlockHighlight::colorPanel(Fill* fill, int32_t type)
{
    if (!fill)
        return;
    // An alpha above 0 is also what panelShown reads as shown.
    fill->alpha = (type == 4 || type == 5 || type == 6) ? 0.5f : 1.0f;
    fill->setColor(colorOfType(type), -1.0f);
}

void BlockHighlight::setInset()
{
    if (inset)
        return;
    inset = true;
    layoutPanels();
}

void BlockHighlight::clearInset()
{
    if (!inset)
        return;
    inset = false;
    layoutPanels();
}

void BlockHighlight::layoutPanels()
{
    if (panels.empty())
        return;
    const float w = kCellEdge * cellsWide;
    const float h = kCellEdge * cellsHigh;
    const float d = kCellEdge * cellsDeep;
    const float e = insetAmount;
    // Normally a panel stands e outside the box; inset puts it e inside and shortens it by 2e at
    // each edge. With e = 1 and one cell, the top panel lies at height 51 and is 50 wide, or at 49
    // and 46 wide when inset.
    const float s = inset ? -1.0f : 1.0f;
    const float grow = inset ? -4.0f * e : 0.0f;
    // Read once per layout: the top panel turns only at the next show or inset change.
    const float topTurn = -90.0f * static_cast<float>(static_cast<int32_t>(cameraYaw() / 90.0f));
    for (const auto& [face, fill] : panels) {
        switch (face) {
        case 0:
            // The top follows the camera in quarter turns, cut towards zero: a yaw of 200 gives 2
            // steps and a turn of -180, a yaw of -100 gives -1 and 90.
            placePanel(fill, w / 2, h + s * e, d / 2, {-90.0f, 0.0f, topTurn}, w + grow, d + grow);
            break;
        case 1:
            placePanel(fill, w / 2, -s * e, d / 2, {90.0f, 0.0f, 0.0f}, w + grow, d + grow);
            break;
        case 2:
            // Turned a quarter about y, the panel's own width runs along z, so it takes the depth.
            placePanel(fill, -s * e, h / 2, d / 2, {0.0f, -90.0f, 0.0f}, d + grow, h + grow);
            break;
        case 3:
            placePanel(fill, w + s * e, h / 2, d / 2, {0.0f, 90.0f, 0.0f}, d + grow, h + grow);
            break;
        case 4:
            placePanel(fill, w / 2, h / 2, -s * e, {180.0f, 0.0f, 0.0f}, w + grow, h + grow);
            break;
        case 5:
            placePanel(fill, w / 2, h / 2, d + s * e, {0.0f, 0.0f, 0.0f}, w + grow, h + grow);
            break;
        default:
            break;
        }
    }
}

// The end of the fade is passed on to the terrain, if there is one; the panels' own alphas are not
// changed here.
void BlockHighlight::onFadedOut(Event*)
{
    if (terrain)
        terrain->resetHighlight();
}
