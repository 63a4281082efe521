/*
 * Paints the interface textures in memory and returns them as images with named frame rectangles.
 * paintInterfaceTextures has packFrames give the UI frames their places, then passes them to
 * paintAtlas, where paintUiFrame draws each frame in an image of its own before it is pasted into
 * the atlas. The menu atlas takes the same path but keeps the places its requests came with. The
 * icon sheets go straight to drawSymbol, and the background grid and the advert are drawn in
 * place. Frames that cannot be painted or placed are left out and reported through the optional
 * error list.
 */
#include "tools/texgen/Interface.h"

#include <algorithm>
#include <cmath>

#include "tools/common/GlyphRaster.h"
#include "tools/texgen/Noise.h"
#include "tools/texgen/Symbols.h"

namespace {

constexpr float kPi = 3.14159265f;
const Colour kPanel = rgb(0x2C3440);
const Colour kPanelDark = rgb(0x1A1F27);
const Colour kEdge = rgb(0x8A96A6);
const Colour kAmber = rgb(0xF0A030);
const Colour kWhite = rgb(0xFFFFFF);

// A raised button face over the whole image; `pressed` darker and sunk.
void buttonFace(Image& img, int32_t x, int32_t w, int32_t h, bool pressed, const Colour& base)
{
    Image face(w, h);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            // t runs from 0 on the top row to 1 on the bottom one; the max keeps a face one pixel
            // high from dividing by zero.
            const float t = static_cast<float>(j) / std::max(h - 1, 1);
            face.set(i, j, shade(base, (pressed ? 0.75f : 1.1f) - 0.3f * t));
        }
    Image shapeMask(w, h);
    shapeMask.roundedBox(0.5f, 0.5f, w - 1.0f, h - 1.0f, std::min(6.0f, h / 3.0f), kWhite);
    face.bevel(0, 0, w, h, 2, pressed ? -0.3f : 0.45f);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            Colour c = face.get(i, j);
            // The mask's alpha replaces the face's own, which brings the anti-aliased rounded
            // corners over. This relies on a new Image starting out transparent.
            c.a = shapeMask.get(i, j).a;
            img.set(x + i, j, c);
        }
}

// Normal and pressed states side by side (or stacked when `stacked`).
void twoStateButton(Image& img, const Colour& base, bool stacked)
{
    // buttonFace can be moved along x but starts at row 0, so the stacked halves are painted in
    // images of their own and pasted.
    if (stacked) {
        Image top(img.width(), img.height() / 2), bottom(img.width(), img.height() / 2);
        buttonFace(top, 0, top.width(), top.height(), false, base);
        buttonFace(bottom, 0, bottom.width(), bottom.height(), true, base);
        img.paste(top, 0, 0);
        img.paste(bottom, 0, img.height() / 2);
        return;
    }
    const int32_t half = img.width() / 2;
    buttonFace(img, 0, half, img.height(), false, base);
    buttonFace(img, half, img.width() - half, img.height(), true, base);
}

// A nine-slice frame: a border of `edge` pixels, the middle `fill` (a clear
// fill leaves the middle see-through).
void frameBox(Image& img, int32_t edge, const Colour& border, const Colour& fill, float radius)
{
    const float w = static_cast<float>(img.width()), h = static_cast<float>(img.height());
    img.roundedBox(0, 0, w, h, radius, border);
    img.bevel(0, 0, img.width(), img.height(), std::max(1, edge / 2), 0.3f);
    // Without the cut, a clear or translucent fill would show the border colour beneath it. The
    // inner radius shrinks by the border width and stops at 0: radius 10 with edge 8 gives 2,
    // radius 2 with edge 3 gives 0.
    img.cut(edge, edge, w - 2 * edge, h - 2 * edge, std::max(0.0f, radius - edge));
    img.roundedBox(edge, edge, w - 2 * edge, h - 2 * edge, std::max(0.0f, radius - edge), fill);
}

// Three discs over each other: a darkened one, the base colour two pixels smaller so that the
// first shows as a rim, and a faint highlight up and to the left.
void roundButton(Image& img, const Colour& base)
{
    const float r = std::min(img.width(), img.height()) * 0.5f;
    img.circle(img.width() * 0.5f, img.height() * 0.5f, r - 0.5f, shade(base, 0.6f));
    img.circle(img.width() * 0.5f, img.height() * 0.5f, r - 2.5f, base);
    img.circle(img.width() * 0.5f - r * 0.25f, img.height() * 0.5f - r * 0.3f, r * 0.35f, rgb(0xFFFFFF, 0.15f));
}

// The square of a symbol centred in the image, `fraction` of its smaller side.
void centredSymbol(Image& img, const GlyphRaster& font, const std::string& key, float fraction)
{
    // A 96 x 64 image with fraction 0.5 gives a 32-pixel square at (32, 16). The result of
    // drawSymbol is dropped, so the key must be one it knows.
    const float s = std::min(img.width(), img.height()) * fraction;
    drawSymbol(img, font, key, (img.width() - s) * 0.5f, (img.height() - s) * 0.5f, s);
}

void arrow(Image& img, float cx, float cy, float size, float angle, const Colour& c)
{
    const float ca = std::cos(angle), sa = std::sin(angle);
    auto px = [&](float u, float v) { return cx + (u * ca - v * sa) * size; };
    auto py = [&](float u, float v) { return cy + (u * sa + v * ca) * size; };
    img.triangle(px(0.5f, 0), py(0.5f, 0), px(-0.3f, -0.45f), py(-0.3f, -0.45f), px(-0.3f, 0.45f), py(-0.3f, 0.45f), c);
}

// A block-like tile for the menu and the screen transition.
void blockTile(Image& img, const Colour& top, const Colour& side, uint32_t seed)
{
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x) {
            const Colour base = y < img.height() / 3 ? top : side;
            // The noise lies in [0, 1), so the brightness varies from 0.85 to just under 1.15.
            // Dividing by 64 makes the pattern repeat every 64 pixels, with first-octave cells 16
            // pixels wide.
            img.set(x, y, shade(base, 0.85f + 0.3f * fractalNoise(x / 64.0f, y / 64.0f, 4, 3, seed)));
        }
    img.bevel(0, 0, img.width(), img.height(), 3, 0.35f);
}

// Picks the drawing by the frame's name and returns false, with the image untouched, for a name it
// does not know. Many shapes scale with the image, while others use fixed pixel offsets and so
// suit frames of a certain size. Later shapes cover earlier ones, so the order inside a branch
// matters.
bool paintUiFrame(Image& img, const std::string& name, const GlyphRaster& font)
{
    const int32_t w = img.width(), h = img.height();
    const std::string icon = "ui_icon_";
    // Tested ahead of the general prefix, which would match too and shrink the symbol to the
    // smaller side. The badge fills the top 0.4 of its square, so a 160 x 64 frame is just
    // covered.
    if (name == "ui_icon_games")  // a wide badge: its symbol spans the width
        return drawSymbol(img, font, "games", 0, 0, static_cast<float>(w));
    // A search from position 0 is a prefix test. The rest of the name is the symbol key, drawn in
    // the largest centred square: a 96 x 64 frame gets 64 pixels starting at x = 16.
    if (name.rfind(icon, 0) == 0) {
        const float side = static_cast<float>(std::min(w, h));
        return drawSymbol(img, font, name.substr(icon.size()), (w - side) * 0.5f, (h - side) * 0.5f, side);
    }
    if (name == "ui_button" || name == "ui_button_long" || name == "ui_button_small_square" ||
        name == "ui_controls_square_button" || name == "ui_pause_top_tab_button" || name == "ui_pause_bottom_tab_button")
        twoStateButton(img, name.find("pause") != std::string::npos ? rgb(0x4A5668) : rgb(0x3E7AC0), false);
    else if (name == "ui_button_check_box") {
        twoStateButton(img, rgb(0x505A66), false);
        // The tick runs from 0.6 to 0.88 of the width, which puts it on the pressed half: that
        // half is the checked state.
        img.line(w * 0.6f, h * 0.5f, w * 0.68f, h * 0.75f, 3, rgb(0x60E060));
        img.line(w * 0.68f, h * 0.75f, w * 0.88f, h * 0.25f, 3, rgb(0x60E060));
    } else if (name == "ui_controls_slot_discard_button") {
        twoStateButton(img, rgb(0xB03A2A), false);
    } else if (name == "ui_drop_down_button") {
        twoStateButton(img, rgb(0x505A66), true);
        for (int32_t k = 0; k < 2; ++k)
            arrow(img, w - 14.0f, h * 0.25f + k * h * 0.5f, 12, kPi / 2, kWhite);
    } else if (name == "ui_button_close" || name == "ui_button_close_flat") {
        if (name == "ui_button_close")
            roundButton(img, rgb(0xB03A2A));
        centredSymbol(img, font, "delete", 0.6f);
    } else if (name == "ui_button_camera" || name == "ui_button_gear" || name == "ui_button_help" || name == "ui_button_prompt" ||
               name == "ui_button_refresh" || name == "ui_button_thumb_up" || name == "ui_button_thumb_down") {
        roundButton(img, rgb(0x3E7AC0));
        const float cx = w * 0.5f, cy = h * 0.5f;
        // The lens repeats the button's own colour so that it reads as a hole in the white body;
        // the two have to change together.
        if (name == "ui_button_camera") { img.roundedBox(cx - 9, cy - 5, 18, 12, 2, kWhite); img.circle(cx, cy + 1, 4, rgb(0x3E7AC0)); }
        else if (name == "ui_button_gear") centredSymbol(img, font, "gear", 0.6f);
        else if (name == "ui_button_help") img.text(font, "?", cx, cy, h * 2 / 3, kWhite);
        else if (name == "ui_button_prompt") img.text(font, "!", cx, cy, h * 2 / 3, kWhite);
        else if (name == "ui_button_refresh") { img.ring(cx, cy, 7, 3, kWhite); arrow(img, cx + 7, cy - 2, 7, kPi / 2, kWhite); }
        else {
            const float dir = name == "ui_button_thumb_up" ? -1.0f : 1.0f;
            img.roundedBox(cx - 6, cy - 3, 11, 9, 2, kWhite);
            img.line(cx - 2, cy, cx + 1, cy + dir * 9, 4, kWhite);
        }
    } else if (name == "ui_border") frameBox(img, 4, kEdge, Colour{0, 0, 0, 0}, 4);
    else if (name == "ui_color_box_frame") frameBox(img, 3, kWhite, Colour{0, 0, 0, 0}, 2);
    else if (name == "ui_window_frame") frameBox(img, 8, rgb(0x6A7686), Colour{0, 0, 0, 0}, 10);
    else if (name == "ui_window_frame_close") {
        frameBox(img, 8, rgb(0x6A7686), Colour{0, 0, 0, 0}, 10);
        img.circle(w - 16.0f, 16, 12, rgb(0xB03A2A));
        drawSymbol(img, font, "delete", w - 26.0f, 6, 20);
    } else if (name == "ui_window_bg") frameBox(img, 2, kPanelDark, kPanel, 8);
    else if (name == "ui_panel_bg") frameBox(img, 2, kEdge, kPanel, 6);
    else if (name == "ui_panel_bg_dark") frameBox(img, 2, kPanel, kPanelDark, 6);
    else if (name == "ui_menu_layer_bg" || name == "menu_players_panel" || name == "menu_back_button_panel")
        frameBox(img, 3, kEdge, rgb(0x2C3440, 0.92f), 10);
    else if (name == "ui_window_frame_segment" || name == "ui_window_bar") {
        img.fill(rgb(0x6A7686));
        img.bevel(0, 0, w, h, 1, 0.4f);
    } else if (name == "ui_window_bar_clamp" || name == "ui_window_bar_clamp_alt") {
        img.roundedBox(0, 0, w, h, 3, rgb(0x9AA4B0));
        img.bevel(0, 0, w, h, 2, 0.4f);
        img.circle(w * 0.5f, h * 0.5f, 2, rgb(0x3A4048));
    } else if (name == "ui_slider_bar" || name == "ui_slider_bar_short") {
        img.roundedBox(0, 2, w, h - 4.0f, (h - 4) * 0.5f, rgb(0x1A1F27));
        img.roundedBox(2, 4, w - 4.0f, h - 8.0f, (h - 8) * 0.5f, rgb(0x3E7AC0));
    } else if (name == "ui_slider_handle") {
        img.roundedBox(0, 0, w, h, 4, rgb(0xD8DEE6));
        img.bevel(0, 0, w, h, 2, 0.4f);
        for (int32_t k = 0; k < 3; ++k)
            img.line(5, 8 + k * 4.0f, w - 5.0f, 8 + k * 4.0f, 1.2f, rgb(0x707880));
    } else if (name == "ui_range_gradient") {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                // d is the distance from the centre in half widths. The cube keeps the inside
                // faint and lifts the alpha towards the rim: 0.15 at the centre, 0.225 at half the
                // radius, 0.75 at the rim, clear beyond.
                const float d = std::hypot(x + 0.5f - w * 0.5f, y + 0.5f - h * 0.5f) / (w * 0.5f);
                img.set(x, y, Colour{1, 1, 1, d > 1.0f ? 0.0f : 0.15f + 0.6f * d * d * d});
            }
    } else if (name == "ui_range_line_gradient") {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                img.set(x, y, Colour{1, 1, 1, 1.0f - std::fabs(y + 0.5f - h * 0.5f) / (h * 0.5f)});
    } else if (name == "square_shadow") {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const float dx = std::max(0.0f, std::fabs(x + 0.5f - w * 0.5f) - w * 0.25f) / (w * 0.25f);
                const float dy = std::max(0.0f, std::fabs(y + 0.5f - h * 0.5f) - h * 0.25f) / (h * 0.25f);
                // dx and dy stay 0 over the middle half of each axis and grow across the outer
                // quarters; hypot joins them into round corners. There the sum can pass 1, and the
                // max stops the alpha at 0: dx = dy = 0.8 gives 1.13.
                img.set(x, y, Colour{0, 0, 0, std::max(0.0f, 0.6f * (1.0f - std::hypot(dx, dy)))});
            }
    } else if (name == "transition_block1") blockTile(img, rgb(0x4E7A2A), rgb(0x6B4E2A), 11);
    else if (name == "transition_block2") blockTile(img, rgb(0x878587), rgb(0x6E6A60), 12);
    else if (name == "transition_block3") blockTile(img, rgb(0x9A6A3A), rgb(0x7A5230), 13);
    else if (name == "main_menu_block1") blockTile(img, rgb(0x4E7A2A), rgb(0x6B4E2A), 21);
    else if (name == "main_menu_block2") blockTile(img, rgb(0x96864E), rgb(0x878587), 22);
    else if (name == "ui_controls_action_button" || name == "ui_controls_jump_button" || name == "ui_controls_crouch_button" ||
             name == "ui_controls_up_button" || name == "ui_controls_down_button") {
        roundButton(img, rgb(0x505A66, 0.85f));
        const float cx = w * 0.5f, cy = h * 0.5f;
        if (name == "ui_controls_action_button") img.circle(cx, cy, w * 0.2f, kAmber);
        else if (name == "ui_controls_jump_button" || name == "ui_controls_up_button") arrow(img, cx, cy, w * 0.5f, -kPi / 2, kWhite);
        else arrow(img, cx, cy, w * 0.5f, kPi / 2, kWhite);
        if (name == "ui_controls_jump_button") img.line(cx - 8, cy + 10, cx + 8, cy + 10, 3, kWhite);
        if (name == "ui_controls_crouch_button") img.line(cx - 8, cy - 10, cx + 8, cy - 10, 3, kWhite);
    } else if (name == "ui_controls_move_stick") {
        img.circle(w * 0.5f, h * 0.5f, w * 0.5f - 0.5f, rgb(0xD8DEE6, 0.9f));
        img.circle(w * 0.5f, h * 0.5f, w * 0.3f, rgb(0xA0A8B0, 0.9f));
    } else if (name == "ui_controls_move_stick_bg") {
        img.circle(w * 0.5f, h * 0.5f, w * 0.5f - 0.5f, rgb(0x1A1F27, 0.5f));
        img.ring(w * 0.5f, h * 0.5f, w * 0.5f - 2, 2, rgb(0xD8DEE6, 0.7f));
    } else if (name == "ui_controls_compass") {
        img.circle(w * 0.5f, h * 0.5f, w * 0.5f - 0.5f, rgb(0x1A1F27, 0.6f));
        img.ring(w * 0.5f, h * 0.5f, w * 0.5f - 3, 3, kEdge);
        arrow(img, w * 0.5f, h * 0.3f, 16, -kPi / 2, rgb(0xE03A2A));
        img.text(font, "N", w * 0.5f, h * 0.62f, 14, kWhite);
    } else if (name == "ui_controls_compass_edge_direction" || name == "ui_controls_callout_arrow") {
        img.triangle(0, 0, static_cast<float>(w), 0, w * 0.5f, static_cast<float>(h), kAmber);
    } else if (name == "ui_controls_directional_arrows") {
        // The same angle gives both place and direction, so each arrow points away from the
        // centre: k = 1 sits below it and points down.
        for (int32_t k = 0; k < 4; ++k)
            arrow(img, w * 0.5f + std::cos(k * kPi / 2) * w * 0.34f, h * 0.5f + std::sin(k * kPi / 2) * h * 0.34f, w * 0.3f, k * kPi / 2, kWhite);
    } else if (name == "ui_controls_reticle") {
        img.ring(w * 0.5f, h * 0.5f, w * 0.36f, 2, kWhite);
        for (int32_t k = 0; k < 4; ++k) {
            const float a = k * kPi / 2;
            img.line(w * 0.5f + std::cos(a) * w * 0.2f, h * 0.5f + std::sin(a) * h * 0.2f, w * 0.5f + std::cos(a) * w * 0.48f,
                     h * 0.5f + std::sin(a) * h * 0.48f, 2, kWhite);
        }
    } else if (name == "ui_controls_reticle_dot") img.circle(w * 0.5f, h * 0.5f, w * 0.35f, kWhite);
    else if (name == "ui_controls_slot_bg") frameBox(img, 2, rgb(0x6A7686, 0.9f), rgb(0x1A1F27, 0.7f), 4);
    else if (name == "ui_controls_slot_hightlight") frameBox(img, 3, kAmber, Colour{0, 0, 0, 0}, 4);
    else if (name == "ui_controls_corner_window") frameBox(img, 2, rgb(0x6A7686, 0.9f), rgb(0x1A1F27, 0.75f), 8);
    else if (name == "menu_button") twoStateButton(img, rgb(0xC06A20), false);
    else if (name == "menu_top_bar") {
        for (int32_t y = 0; y < h; ++y)
            img.fillRect(0, y, w, 1, shade(rgb(0x2C3440), 1.2f - 0.5f * y / h));
    } else if (name == "menu_title" || name == "menu_title_lite") {
        const bool lite = name == "menu_title_lite";
        // The full title lays seven 40-pixel tiles edge to edge from x = 18 to 298; the lite one
        // sets three 24-pixel tiles 32 apart, from 4 to 92. These positions do not scale with the
        // frame.
        for (int32_t k = 0; k < (lite ? 3 : 7); ++k) {
            Image tile(lite ? 24 : 40, lite ? 24 : 40);
            blockTile(tile, rgb(0x4E7A2A), rgb(0x6B4E2A), 30 + k);
            img.paste(tile, (lite ? 4 : 18) + k * (lite ? 32 : 40), lite ? 18 : 118);
        }
        img.text(font, "CINDERVALE", w * 0.5f + 3, (lite ? 12 : 62) + 3, lite ? 13 : 44, rgb(0x000000, 0.6f));
        img.text(font, "CINDERVALE", w * 0.5f, lite ? 12 : 62, lite ? 13 : 44, kAmber);
    } else if (name == "world_map_location_target") {
        img.ring(w * 0.5f, h * 0.5f, w * 0.38f, 3, rgb(0xE03A2A));
        img.circle(w * 0.5f, h * 0.5f, 3, rgb(0xE03A2A));
    } else if (name == "world_map_pixelated") {
        // Chunky islands in a sea, eight-pixel cells.
        for (int32_t y = 0; y < h; y += 8)
            for (int32_t x = 0; x < w; x += 8) {
                // Noise less a falloff that grows with the distance from (128, 128), so land
                // gathers in the middle. A noise of 0.6 stays 0.6 there and falls in the highest
                // band, while at (0, 0) the falloff is 0.35 and the same noise gives 0.25, which
                // is sea.
                const float e = fractalNoise(x / 256.0f, y / 256.0f, 4, 4, 99) - 0.25f * std::hypot(x / 128.0f - 1, y / 128.0f - 1);
                const Colour c = e < 0.3f ? rgb(0x2A6A9A) : e < 0.34f ? rgb(0xD8C48A) : e < 0.45f ? rgb(0x4E8A2A) : e < 0.52f ? rgb(0x6E6A60) : rgb(0xF2F6FA);
                img.fillRect(x, y, 8, 8, c);
            }
    } else
        return false;
    return true;
}

// Sheet symbols of the block icons and the status icons, frame by frame.
const char* const kBlockIconSymbols[16] = {"arrow_down", "no_power", "wrench", "exclamation", "disc",   "target",
                                           "shield",     "heart",    "coin",   "crystal",     "plus",   "star",
                                           "flame",      "eye",      "clock",  "question"};
// A symbol's place in the list is its cell on the sheet, so reordering moves icons. Each entry
// must be a key drawSymbol knows, as iconSheet does not look at the result.
const char* const kStatusIconSymbols[16] = {"arrow_down", "exclamation", "shield", "target", "flame",  "snowflake",
                                            "stars",      "skull",       "heart",  "drop",   "power",  "plus",
                                            "eye",        "clock",       "question", "star"};

// Fills a 4 x 4 sheet of 64-pixel cells row by row, with a margin of 4 round each symbol: index 6
// is column 2, row 1, and starts at (132, 68). The array parameter is really a pointer, so the
// compiler does not check for 16 entries.
PaintedTexture iconSheet(const std::string& file, const char* const symbols[16], const GlyphRaster& font)
{
    PaintedTexture sheet{file, Image(256, 256), {}};
    for (int32_t i = 0; i < 16; ++i)
        drawSymbol(sheet.image, font, symbols[i], (i % 4) * 64 + 4.0f, (i / 4) * 64 + 4.0f, 56);
    return sheet;
}

// A frame that fails is skipped and the others still go in, so the atlas lists just the frames
// that were pasted.
PaintedTexture paintAtlas(const std::string& file, int32_t width, int32_t height, const std::vector<FrameRequest>& frames,
                          const GlyphRaster& font, std::vector<std::string>* errors)
{
    PaintedTexture atlas{file, Image(width, height), {}};
    for (const FrameRequest& f : frames) {
        Image img(f.width, f.height);
        if (!paintUiFrame(img, f.name, font)) {
            if (errors)
                errors->push_back(file + ": no painter draws the frame \"" + f.name + "\"");
            continue;
        }
        // Requests whose place was never set still hold -1 and are refused here. A frame may end
        // exactly on the atlas edge.
        if (f.x < 0 || f.y < 0 || f.x + f.width > width || f.y + f.height > height) {
            if (errors)
                errors->push_back(file + ": the frame \"" + f.name + "\" does not fit in " + std::to_string(width) + " x " +
                                  std::to_string(height));
            continue;
        }
        atlas.image.paste(img, f.x, f.y);
        atlas.frames.push_back({f.name, f.x, f.y, f.width, f.height});
    }
    return atlas;
}

}  // namespace

// Writes x and y into the requests and leaves their order in the vector alone. Three frames of 200
// x 64 in a width of 512 land at (1, 1), (203, 1) and (1, 67), and the result is 132. An empty
// list gives 0. When -1 comes back, some frames may already have been given new places.
int32_t packFrames(std::vector<FrameRequest>& frames, int32_t atlasWidth)
{
    std::vector<FrameRequest*> order;
    for (FrameRequest& f : frames)
        order.push_back(&f);
    // With the tallest first, the first frame of a row sets the row's height. The name breaks
    // ties, so differently named requests land alike in whatever order they come.
    std::stable_sort(order.begin(), order.end(), [](const FrameRequest* a, const FrameRequest* b) {
        return a->height != b->height ? a->height > b->height : a->name < b->name;
    });
    int32_t x = 0, y = 0, rowHeight = 0;
    for (FrameRequest* f : order) {
        // The border counts too, so at a width of 512 the widest frame is 510.
        if (f->width + 2 > atlasWidth)
            return -1;
        if (x + f->width + 2 > atlasWidth) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        f->x = x + 1;
        f->y = y + 1;
        x += f->width + 2;
        rowHeight = std::max(rowHeight, f->height + 2);
    }
    return y + rowHeight;
}

// The UI frames are packed in a copy, so the caller's requests keep their places. When they do not
// fit, ui.pvr is left out, the problem goes into errors if given, and the other textures are still
// made.
std::vector<PaintedTexture> paintInterfaceTextures(const std::vector<FrameRequest>& uiFrames,
                                                   const std::vector<FrameRequest>& menuFrames, const GlyphRaster& font,
                                                   std::vector<std::string>* errors)
{
    std::vector<PaintedTexture> out;
    // The smallest of 512 x 512, 1024 x 512 and 1024 x 1024 that takes every frame.
    std::vector<FrameRequest> placed = uiFrames;
    int32_t width = 512, used = packFrames(placed, width);
    // Too wide (-1) and too high are treated alike; the second packing starts again from nothing.
    if (used < 0 || used > 512) {
        width = 1024;
        used = packFrames(placed, width);
    }
    if (used < 0 || used > 1024) {
        if (errors)
            errors->push_back("ui.pvr: the frames do not fit in 1024 x 1024");
    } else {
        // A width of 512 gets here with used at most 512, so a 512 x 1024 atlas does not occur.
        out.push_back(paintAtlas("ui.pvr", width, used <= 512 ? 512 : 1024, placed, font, errors));
    }
    out.push_back(paintAtlas("menu.pvr", 512, 512, menuFrames, font, errors));
    out.push_back(iconSheet("ui_game_icons.pvr", kBlockIconSymbols, font));
    out.push_back(iconSheet("ui_game_status_icons.pvr", kStatusIconSymbols, font));

    // A dark grid tile that repeats across window backgrounds.
    Image grid(64, 64);
    grid.fill(rgb(0x222A34));
    for (int32_t k = 0; k < 64; k += 16) {
        grid.fillRect(k, 0, 1, 64, rgb(0x2E3846));
        grid.fillRect(0, k, 64, 1, rgb(0x2E3846));
    }
    // The brighter lines go on last because they cover the ones drawn at k = 0. Repeated, the tile
    // shows a bright line every 64 pixels.
    grid.fillRect(0, 0, 64, 1, rgb(0x3A4656));
    grid.fillRect(0, 0, 1, 64, rgb(0x3A4656));
    out.push_back({"ui_window_bg_grid_tiled.png", std::move(grid), {}});

    Image ad(256, 128);
    for (int32_t y = 0; y < 128; ++y)
        ad.fillRect(0, y, 256, 1, mix(rgb(0x402010), rgb(0xC06020), y / 127.0f));
    for (int32_t k = 0; k < 6; ++k)
        ad.circle(30 + k * 40.0f, 110 - (k % 3) * 10.0f, 12, rgb(0xF0A030, 0.6f));
    ad.text(font, "EMBERLODE", 128, 50, 34, rgb(0xFFE0A0));
    ad.text(font, "a new game", 128, 88, 16, kWhite);
    out.push_back({"emlode_ad.png", std::move(ad), {}});
    return out;
}
