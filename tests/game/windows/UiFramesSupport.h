#pragma once

#include <string>

#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"

// The UI frames the game windows use, on a stand-in atlas that counts as
// loaded, so that sprites take their frame sizes as they do in the game.
inline void registerUiFrames()
{
    for (const char* file : {"ui_test_atlas.png", "ui_window_bg_grid_tiled.png"}) {
        TextureData* t = getTextureEntry(file);
        t->glIds.textureId = 7;
        t->loaded = true;
        t->textureWidth = 1024;
        t->textureHeight = 1024;
        t->imageWidth = 0;
        t->imageHeight = 0;
        t->scale = 1.0f;
    }
    struct Frame {
        const char* name;
        float w, h;
    };
    const Frame frames[] = {
        {"ui_window_frame", 64, 64},        {"ui_window_frame_close", 80, 80},
        {"ui_panel_bg_dark", 32, 32},       {"ui_button_long", 76, 26},
        {"ui_button", 56, 26},              {"ui_controls_callout_arrow", 24, 16},
        {"ui_controls_directional_arrows", 48, 48}, {"ui_window_bar", 128, 16},
        {"ui_window_bar_clamp", 12, 20},    {"ui_window_bar_clamp_alt", 14, 22},
    };
    float x = 0.0f;
    for (const Frame& f : frames) {
        addTextureFrame(f.name, "ui_test_atlas.png", f.w, f.h, x, 0.0f, 1.0f);
        x += f.w;
    }
}
