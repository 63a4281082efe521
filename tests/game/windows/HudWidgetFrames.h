#pragma once

#include "tests/velmar/engine/drawables/DrawablesTestSupport.h"
#include "velmar/io/images/TextureCache.h"

// The HUD widgets' frames on a stand-in atlas that counts as loaded: a
// compass 80 square, direction markers 20 wide and 10 high, and the range
// figures' gradients.
inline void registerHudWidgetFrames()
{
    fakeLoadedTexture("hud_test_atlas.png", 256, 256);
    addTextureFrame("ui_controls_compass", "hud_test_atlas.png", 80.0f, 80.0f, 0.0f, 0.0f, 1.0f);
    addTextureFrame("ui_controls_compass_edge_direction", "hud_test_atlas.png", 20.0f, 10.0f, 80.0f, 0.0f, 1.0f);
    addTextureFrame("ui_range_line_gradient", "hud_test_atlas.png", 4.0f, 64.0f, 100.0f, 0.0f, 1.0f);
    addTextureFrame("ui_range_gradient", "hud_test_atlas.png", 64.0f, 64.0f, 104.0f, 0.0f, 1.0f);
}
