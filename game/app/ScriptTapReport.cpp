/*
 * Writes one line to standard output for a press, naming the buttons under it or, when there are
 * none, the buttons that could have been hit. reportPress filters the events and hands the two
 * layers to describePress, which gathers spots through buttonsOf and the recursive collect. Hit
 * tests use virtual units with y up, while the printed positions are surface points with y down,
 * and toSurface converts between them.
 */
#include "game/app/ScriptTapReport.h"

#include <cmath>
#include <cstdio>

#include "velmar/engine/app/TopLayer.h"
#include "velmar/engine/app/VelmarApplication.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/input/InputEvent.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/scene/Layer2D.h"
#include "velmar/engine/ui/Button.h"
#include "velmar/engine/ui/LabelButton.h"
#include "velmar/engine/ui/LabelToggle.h"

namespace script_tap_report {
namespace {

bool reportOn = false;

// Virtual units (y up) to the surface points of an unrotated desktop view,
// whose points are its pixels.
void toSurface(float x, float y, float& sx, float& sy)
{
    const ScreenMetrics& m = screenMetrics;
    const float w = m.screenWidth > 0.0f ? m.screenWidth : 1.0f;
    const float h = m.screenHeight > 0.0f ? m.screenHeight : 1.0f;
    // With a 480x320 screen and a 1280x720 viewport at 0,0, the point 120,80 becomes x = 120 / 480
    // * 1280 = 320 and y = (320 - 80) / 320 * 720 = 540.
    sx = x / w * static_cast<float>(m.viewportWidth) + static_cast<float>(m.viewportX);
    sy = (h - y) / h * static_cast<float>(m.viewportHeight) + static_cast<float>(m.viewportY);
}

// Front first, as the routing asks the children: the last child first.
void collect(DisplayObject* node, float x, float y, std::vector<ButtonSpot>& spots)
{
    const int32_t count = node->getNumChildren();
    for (int32_t i = count - 1; i >= 0; --i) {
        DisplayObject* child = node->getChildAt(i);
        // Skipping a child skips its whole subtree, so a button inside a hidden or touch-disabled
        // container is not listed.
        if (child == nullptr || !child->isTouchEnabled() || child->alpha <= 0.0f || child->getVisibleCount() < 1)
            continue;
        if (auto* button = dynamic_cast<Button*>(child)) {
            ButtonSpot spot;
            // A button without a label goes by its name, else its class.
            if (auto* labelled = dynamic_cast<LabelButton*>(button))
                spot.label = labelled->getLabel();
            else if (auto* toggle = dynamic_cast<LabelToggle*>(button))
                spot.label = toggle->isSelected() ? toggle->getSelectedLabel() : toggle->getUnselectedLabel();
            // Also reached by a labelled button or toggle whose current label is empty.
            if (spot.label.empty())
                spot.label = !button->name.empty() ? button->name : button->getClassName();
            const Vec2 centre = button->localToGlobal2D(false, button->width * 0.5f, button->height * 0.5f);
            toSurface(centre.x, centre.y, spot.x, spot.y);
            spot.underPoint = button->hitTestPoint(button->hitTestChildren, x, y);
            // Off the surface (a list's rows scrolled away) only when hit.
            const bool onSurface = spot.x >= 0.0f && spot.y >= 0.0f &&
                                   spot.x <= static_cast<float>(screenMetrics.viewportX + screenMetrics.viewportWidth) &&
                                   spot.y <= static_cast<float>(screenMetrics.viewportY + screenMetrics.viewportHeight);
            if (onSurface || spot.underPoint)
                spots.push_back(spot);
        }
        // Runs for buttons too, so a button nested in another one is found and listed after it.
        collect(child, x, y, spots);
    }
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // A label of several lines would otherwise break the report's one line per press.
    for (const char c : text)
        out += c == '\n' ? ' ' : c;
    return out + "\"";
}

}  // namespace

void enable(bool on)
{
    reportOn = on;
}

bool enabled()
{
    return reportOn;
}

std::vector<ButtonSpot> buttonsOf(DisplayObject* layer, float x, float y)
{
    std::vector<ButtonSpot> spots;
    // The layer's own touch flag is tested here because collect looks at the flags of children
    // only. A null layer gives an empty list.
    if (layer != nullptr && layer->isTouchEnabled())
        collect(layer, x, y, spots);
    return spots;
}

std::string describePress(const std::vector<DisplayObject*>& layers, float x, float y)
{
    float sx = 0.0f, sy = 0.0f;
    toSurface(x, y, sx, sy);
    char at[64];
    std::snprintf(at, sizeof at, "script press %d %d:", static_cast<int>(std::lround(sx)),
                  static_cast<int>(std::lround(sy)));
    std::string hits, all;
    for (DisplayObject* layer : layers)
        for (const ButtonSpot& spot : buttonsOf(layer, x, y)) {
            char centre[48];
            std::snprintf(centre, sizeof centre, " at %d %d", static_cast<int>(std::lround(spot.x)),
                          static_cast<int>(std::lround(spot.y)));
            all += " " + quoted(spot.label) + centre + ";";
            if (spot.underPoint)
                hits += " " + quoted(spot.label);
        }
    // A hit on "Play" reads: script press 320 540: "Play". A miss reads: script press 10 10: no
    // button (buttons: "Play" at 320 540;).
    if (!hits.empty())
        return at + hits;
    return std::string(at) + " no button (buttons:" + all + ")";
}

void reportPress(const InputEvent& event)
{
    if (!reportOn || event.phase != InputEvent::kPress)
        return;
    const std::string line = describePress({topLayer, layer2D}, event.x, event.y);
    std::printf("%s\n", line.c_str());
    // Flushed at once, since standard output sent to a file or pipe is usually buffered and the
    // line would show up late.
    std::fflush(stdout);
}

}  // namespace script_tap_report
