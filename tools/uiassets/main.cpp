// Draws the interface's generated content: the keyboard-key and gamepad-
// button atlases behind the key badges, the software mouse cursor, the
// focus cursor, and the buttons' click sound. Every run writes the same bytes.
//
//   uiassets <output directory>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "tools/texgen/Image.h"
#include "tools/texgen/TextureFiles.h"

namespace {

// Coverage of a pixel by a shape given its signed distance (negative inside).
float coverageOf(float distance)
{
    // A ramp one pixel wide, centred on the edge: distance -0.5 gives 1, 0 gives 0.5, and 0.5
    // gives 0.
    return std::fmax(0.0f, std::fmin(1.0f, 0.5f - distance));
}

// Signed distance to a rounded box with half sizes hw and hh. fabs folds the four quarters into
// one, and the radius is taken off the box first and off the result last, which rounds the
// corners. With hw = hh = 10 and radius 5, the centre gives 0 - 5 - 5 = -10 and the middle of a
// side 5 + 0 - 5 = 0. The radius must not exceed hw or hh.
float roundedBoxDistance(float px, float py, float cx, float cy, float hw, float hh, float radius)
{
    const float qx = std::fabs(px - cx) - (hw - radius);
    const float qy = std::fabs(py - cy) - (hh - radius);
    const float outside = std::sqrt(std::fmax(qx, 0.0f) * std::fmax(qx, 0.0f) + std::fmax(qy, 0.0f) * std::fmax(qy, 0.0f));
    return outside + std::fmin(std::fmax(qx, qy), 0.0f) - radius;
}

// A rounded rectangle filled with a vertical gradient and a border, within
// the frame (x, y, w, h) of the canvas.
void drawCap(Image& canvas, int x, int y, int w, int h, const Colour& top, const Colour& bottom,
             const Colour& border, float radius)
{
    const float cx = x + w / 2.0f;
    const float cy = y + h / 2.0f;
    // One pixel less on each side keeps the soft edge inside the frame, so a cap does not bleed
    // into a neighbouring atlas frame.
    const float hw = w / 2.0f - 1.0f;
    const float hh = h / 2.0f - 1.0f;
    for (int py = y; py < y + h; ++py) {
        // Runs from 0 on the first row to 1 on the last; a single-row frame would divide by zero,
        // so it takes the top colour.
        const float t = h > 1 ? static_cast<float>(py - y) / static_cast<float>(h - 1) : 0.0f;
        const Colour fill{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                          top.b + (bottom.b - top.b) * t, top.a + (bottom.a - top.a) * t};
        for (int px = x; px < x + w; ++px) {
            // Adding 0.5 measures from the pixel's centre, not its corner.
            const float d = roundedBoxDistance(px + 0.5f, py + 0.5f, cx, cy, hw, hh, radius);
            canvas.blend(px, py, border, coverageOf(d));
            // Adding 1.5 moves the edge inwards, so the fill covers the border colour except for a
            // rim 1.5 pixels wide. The border has to be blended first.
            canvas.blend(px, py, fill, coverageOf(d + 1.5f));
        }
    }
}

// The last four arguments bound the pixels visited. Callers pass the atlas frame, so the disc
// cannot spill into the next one.
void drawCircle(Image& canvas, float cx, float cy, float radius, const Colour& colour, int x0, int y0, int w, int h)
{
    for (int py = y0; py < y0 + h; ++py)
        for (int px = x0; px < x0 + w; ++px) {
            const float dx = px + 0.5f - cx;
            const float dy = py + 0.5f - cy;
            canvas.blend(px, py, colour, coverageOf(std::sqrt(dx * dx + dy * dy) - radius));
        }
}

void drawRing(Image& canvas, float cx, float cy, float radius, float thickness, const Colour& colour, int x0, int y0,
              int w, int h)
{
    for (int py = y0; py < y0 + h; ++py)
        for (int px = x0; px < x0 + w; ++px) {
            const float dx = px + 0.5f - cx;
            const float dy = py + 0.5f - cy;
            // Distance from the ring's middle line, less half the thickness: radius 10 and
            // thickness 2 cover distances 9 to 11 from the centre.
            const float d = std::fabs(std::sqrt(dx * dx + dy * dy) - radius) - thickness / 2.0f;
            canvas.blend(px, py, colour, coverageOf(d));
        }
}

// Point-in-polygon by the even-odd rule, sampled 4 x 4 per pixel.
void drawPolygon(Image& canvas, const std::vector<std::pair<float, float>>& points, const Colour& colour, int x0,
                 int y0, int w, int h)
{
    for (int py = y0; py < y0 + h; ++py)
        for (int px = x0; px < x0 + w; ++px) {
            // Samples inside the polygon, 0 to 16; 8 of them give half coverage.
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // The samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel.
                    const float qx = px + (sx + 0.5f) / 4.0f;
                    const float qy = py + (sy + 0.5f) / 4.0f;
                    bool in = false;
                    // j trails i by one and starts at the last point, which closes the polygon
                    // without repeating its first point.
                    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                        const auto& a = points[i];
                        const auto& b = points[j];
                        // An edge counts when its ends lie on different sides of the sample's row.
                        // That skips horizontal edges, so the division below cannot be by zero,
                        // and the strict > on both ends keeps a shared corner from being counted
                        // twice as the row passes through it.
                        if ((a.second > qy) != (b.second > qy) &&
                            qx < (b.first - a.first) * (qy - a.second) / (b.second - a.second) + a.first)
                            in = !in;
                    }
                    inside += in ? 1 : 0;
                }
            canvas.blend(px, py, colour, static_cast<float>(inside) / 16.0f);
        }
}

void drawRect(Image& canvas, float x, float y, float w, float h, const Colour& colour)
{
    // The box is widened for fractional positions: x = 5.5 and w = 3 span 5.5 to 8.5, and the loop
    // visits pixels 4 to 9. The extra pixels get zero coverage.
    drawPolygon(canvas, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, colour, static_cast<int>(x) - 1,
                static_cast<int>(y) - 1, static_cast<int>(w) + 3, static_cast<int>(h) + 3);
}

const Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const Colour kBlack{0.0f, 0.0f, 0.0f, 1.0f};

// The ends of the vertical gradient and the rim colour. Round gamepad buttons are filled with top
// alone.
struct Skin {
    Colour top, bottom, border;
};
const Skin kDark{{0.25f, 0.27f, 0.30f, 1.0f}, {0.12f, 0.13f, 0.15f, 1.0f}, {0.45f, 0.48f, 0.52f, 1.0f}};
const Skin kLight{{0.96f, 0.96f, 0.97f, 1.0f}, {0.76f, 0.78f, 0.81f, 1.0f}, {0.50f, 0.52f, 0.56f, 1.0f}};

// x and y are the frame's top-left corner in the atlas, with y growing downwards.
struct Frame {
    const char* name;
    int w, h, x, y;
};

// The frames the application registers for the badges: name, size, place.
const Frame kKeyboardFrames[] = {
    {"key_dark", 31, 31, 51, 93},       {"key_icon_arrow", 15, 11, 101, 13}, {"key_icon_enter", 23, 13, 101, 0},
    {"key_light", 31, 31, 51, 62},      {"key_long_dark", 101, 31, 0, 31},   {"key_long_light", 101, 31, 0, 0},
    {"key_med_dark", 51, 31, 0, 93},    {"key_med_light", 51, 31, 0, 62},
};
// Frames must not overlap and must fit the 256 x 256 canvas made in main; the lowest,
// button_light_left, ends at 213 + 40 = 253.
const Frame kGamepadFrames[] = {
    {"button_dark", 40, 40, 106, 26},        {"button_dark_down", 40, 40, 91, 206},
    {"button_dark_dpad", 63, 64, 1, 66},     {"button_dark_left", 40, 40, 91, 165},
    {"button_dark_pause2", 54, 24, 188, 1},  {"button_dark_pause", 24, 24, 106, 67},
    {"button_dark_right", 40, 40, 91, 124},  {"button_dark_stick", 48, 50, 1, 182},
    {"button_dark_up", 40, 40, 65, 83},      {"button_light", 40, 40, 65, 42},
    {"button_light_down", 40, 40, 65, 1},    {"button_light_dpad", 63, 64, 1, 1},
    {"button_light_left", 40, 40, 50, 213},  {"button_light_pause2", 55, 24, 132, 1},
    {"button_light_pause", 25, 24, 106, 1},  {"button_light_right", 40, 40, 50, 172},
    {"button_light_stick", 48, 50, 1, 131},  {"button_light_up", 40, 40, 50, 131},
};

// Frame names choose the drawing by substring, so a new name that happens to contain "dark",
// "pause" or "_up" picks up that look too.
bool has(const std::string& name, const char* part)
{
    return name.find(part) != std::string::npos;
}

// The two icons are handled first and skip the rest; their names lack "dark", so they would
// otherwise come out as light key caps.
void drawKeyboard(Image& canvas)
{
    for (const Frame& f : kKeyboardFrames) {
        const std::string name = f.name;
        if (name == "key_icon_arrow") {
            // Points up; the badges turn it for the other directions.
            const float x = static_cast<float>(f.x), y = static_cast<float>(f.y);
            // The head is 14 pixels wide and the shaft 5, both centred on 7.5, the middle of the
            // 15-pixel frame.
            drawPolygon(canvas, {{x + 7.5f, y + 0.5f}, {x + 14.5f, y + 6.5f}, {x + 10.0f, y + 6.5f}, {x + 10.0f, y + 10.5f},
                                 {x + 5.0f, y + 10.5f}, {x + 5.0f, y + 6.5f}, {x + 0.5f, y + 6.5f}},
                        kWhite, f.x, f.y, f.w, f.h);
            continue;
        }
        if (name == "key_icon_enter") {
            const float x = static_cast<float>(f.x), y = static_cast<float>(f.y);
            // The upright and the bar end flush at x + 21 and y + 8.5, forming the corner. The
            // arrowhead's tip is level with the bar's middle at y + 7, and its base overlaps the
            // bar by one pixel so that no gap shows.
            drawRect(canvas, x + 18.0f, y + 0.5f, 3.0f, 8.0f, kWhite);
            drawRect(canvas, x + 6.0f, y + 5.5f, 15.0f, 3.0f, kWhite);
            drawPolygon(canvas, {{x + 0.5f, y + 7.0f}, {x + 7.0f, y + 1.5f}, {x + 7.0f, y + 12.5f}}, kWhite, f.x, f.y,
                        f.w, f.h);
            continue;
        }
        const Skin& skin = has(name, "dark") ? kDark : kLight;
        drawCap(canvas, f.x, f.y, f.w, f.h, skin.top, skin.bottom, skin.border, 5.0f);
    }
}

// The d-pad and pause shapes return to the loop early; the other frames share a round body, to
// which a stick adds a ring and a direction a triangle. A plain button has no mark.
void drawGamepad(Image& canvas)
{
    for (const Frame& f : kGamepadFrames) {
        const std::string name = f.name;
        const Skin& skin = has(name, "dark") ? kDark : kLight;
        const Colour mark = has(name, "dark") ? kWhite : Colour{0.15f, 0.16f, 0.18f, 1.0f};
        const float cx = f.x + f.w / 2.0f;
        const float cy = f.y + f.h / 2.0f;
        if (has(name, "dpad")) {
            // A cross of two bars.
            const float arm = 20.0f;
            drawCap(canvas, static_cast<int>(cx - arm / 2.0f), f.y + 1, static_cast<int>(arm), f.h - 2, skin.top,
                    skin.bottom, skin.border, 3.0f);
            // Drawn second, so the horizontal bar's border runs across the middle of the vertical
            // one.
            drawCap(canvas, f.x + 1, static_cast<int>(cy - arm / 2.0f), f.w - 2, static_cast<int>(arm), skin.top,
                    skin.bottom, skin.border, 3.0f);
            continue;
        }
        if (has(name, "pause")) {
            // This radius equals the cap's half height, which makes the ends full half circles: 11
            // for a 24-pixel height, a disc at 24 x 24 and a pill at 54 x 24.
            drawCap(canvas, f.x, f.y, f.w, f.h, skin.top, skin.bottom, skin.border, f.h / 2.0f - 1.0f);
            // The bars span cx - 4 to cx - 1 and cx + 1 to cx + 4, leaving a gap of 2 pixels about
            // the centre.
            drawRect(canvas, cx - 4.0f, cy - 5.0f, 3.0f, 10.0f, mark);
            drawRect(canvas, cx + 1.0f, cy - 5.0f, 3.0f, 10.0f, mark);
            continue;
        }
        // The shorter side decides, so a 48 x 50 stick gets 24 - 1 = 23 and a 40 x 40 button 19.
        const float radius = std::fmin(f.w, f.h) / 2.0f - 1.0f;
        drawCircle(canvas, cx, cy, radius, skin.border, f.x, f.y, f.w, f.h);
        // Covers the border disc except for a rim of 1.5 pixels, the same width drawCap leaves.
        drawCircle(canvas, cx, cy, radius - 1.5f, skin.top, f.x, f.y, f.w, f.h);
        if (has(name, "stick")) {
            drawRing(canvas, cx, cy, radius * 0.6f, 2.0f, mark, f.x, f.y, f.w, f.h);
            continue;
        }
        // A 40 x 40 button gives 19 * 0.45 = 8.55. The tip lies s from the centre and the base 0.6
        // s the other way, which puts the triangle's centroid within 0.07 s of the button's
        // centre.
        const float s = radius * 0.45f;
        if (has(name, "_up"))
            drawPolygon(canvas, {{cx, cy - s}, {cx + s, cy + s * 0.6f}, {cx - s, cy + s * 0.6f}}, mark, f.x, f.y, f.w, f.h);
        else if (has(name, "_down"))
            drawPolygon(canvas, {{cx, cy + s}, {cx - s, cy - s * 0.6f}, {cx + s, cy - s * 0.6f}}, mark, f.x, f.y, f.w, f.h);
        else if (has(name, "_left"))
            drawPolygon(canvas, {{cx - s, cy}, {cx + s * 0.6f, cy - s}, {cx + s * 0.6f, cy + s}}, mark, f.x, f.y, f.w, f.h);
        else if (has(name, "_right"))
            drawPolygon(canvas, {{cx + s, cy}, {cx - s * 0.6f, cy + s}, {cx - s * 0.6f, cy - s}}, mark, f.x, f.y, f.w, f.h);
    }
}

// An arrow pointer with its tip at the top-left corner.
void drawCursor(Image& canvas)
{
    const std::vector<std::pair<float, float>> outline = {
        {1.0f, 1.0f}, {1.0f, 50.0f}, {13.0f, 39.0f}, {22.0f, 60.0f}, {31.0f, 56.0f}, {22.0f, 36.0f}, {38.0f, 36.0f}};
    // The black shape goes down first and the smaller white one on top; what stays uncovered is
    // the outline, 3.5 pixels wide along the left edge.
    drawPolygon(canvas, outline, kBlack, 0, 0, canvas.width(), canvas.height());
    const std::vector<std::pair<float, float>> inside = {
        {4.5f, 8.5f}, {4.5f, 42.0f}, {14.0f, 33.5f}, {23.5f, 55.0f}, {27.0f, 53.5f}, {17.5f, 32.5f}, {30.0f, 32.5f}};
    drawPolygon(canvas, inside, kWhite, 0, 0, canvas.width(), canvas.height());
}

// Four corner brackets that frame the focused component.
void drawFocusCursor(Image& canvas)
{
    // The width serves for both axes, so the canvas must be square.
    const float size = static_cast<float>(canvas.width());
    const float arm = 18.0f;
    const float thick = 5.0f;
    const Colour glow{1.0f, 0.85f, 0.3f, 1.0f};
    for (int corner = 0; corner < 4; ++corner) {
        // Bit 0 picks the right side and bit 1 the bottom: corners 0 to 3 are top left, top right,
        // bottom left and bottom right.
        const bool right = corner & 1;
        const bool bottom = corner & 2;
        // On the 64-pixel canvas the right arm starts at 64 - 18 - 1 = 45 and ends at 63,
        // mirroring the one-pixel margin on the left.
        const float x = right ? size - arm - 1.0f : 1.0f;
        const float y = bottom ? size - thick - 1.0f : 1.0f;
        drawRect(canvas, x, y, arm, thick, glow);
        const float vx = right ? size - thick - 1.0f : 1.0f;
        const float vy = bottom ? size - arm - 1.0f : 1.0f;
        drawRect(canvas, vx, vy, thick, arm, glow);
    }
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Low byte first, as WAV files need: 22050 is stored as 22 56 in hex.
void put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// A short tick: a 1.8 kHz tone under a fast decay with a little seeded noise,
// 16-bit mono at 22,050 Hz.
bool writeClick(const std::string& path, std::string* error)
{
    const uint32_t rate = 22050;
    // 40 milliseconds: 22050 * 40 / 1000 = 882 samples. Multiplying first keeps the integer
    // division exact.
    const uint32_t count = rate * 40 / 1000;
    std::vector<uint8_t> samples;
    // A fixed seed keeps the noise, and so the file, the same from run to run.
    uint32_t seed = 0x1234567u;
    for (uint32_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Relies on unsigned arithmetic wrapping at 32 bits, so seed must stay a uint32_t.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits over 2^24 lie in 0 to 1, which becomes noise from -0.15 up to 0.15.
        const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.3;
        // Falls to 1/e every 6 ms, so about 0.0013 is left after 40 ms and the tick ends without
        // an audible cut.
        const double envelope = std::exp(-t / 0.006);
        const double value = (std::sin(2.0 * 3.14159265358979323846 * 1800.0 * t) * 0.7 + noise) * envelope * 0.8;
        // The peak is at most (0.7 + 0.15) * 0.8 = 0.68, so the clamp matters only if those
        // factors grow; it keeps the result within 16 bits.
        const long sample = std::lround(std::fmax(-1.0, std::fmin(1.0, value)) * 32767.0);
        put16(samples, static_cast<uint16_t>(static_cast<int16_t>(sample)));
    }
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
    // The size excludes the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the data
    // header make 36, plus 1764 sample bytes gives 1800.
    put32(out, static_cast<uint32_t>(36 + samples.size()));
    for (char c : std::string("WAVEfmt "))
        out.push_back(static_cast<uint8_t>(c));
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, rate);
    // Bytes per second: one channel of 2-byte samples.
    put32(out, rate * 2);
    put16(out, 2);
    put16(out, 16);
    for (char c : std::string("data"))
        out.push_back(static_cast<uint8_t>(c));
    // Two bytes per sample keep this even, so the chunk needs no padding byte.
    put32(out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    return writeWholeFile(path, out, error);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: uiassets <output directory>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    Image keyboard(128, 128);
    drawKeyboard(keyboard);
    Image gamepad(256, 256);
    drawGamepad(gamepad);
    Image cursor(64, 64);
    drawCursor(cursor);
    Image focus(64, 64);
    drawFocusCursor(focus);
    // One message per output, matched to results by index; a new output needs another slot here
    // and the same position in both.
    std::string errors[5];
    const struct {
        const char* name;
        bool ok;
    } results[] = {
        {"keyboard.png", writePngTexture(dir + "keyboard.png", keyboard, &errors[0])},
        {"gamepad.pvr", writePvrTexture(dir + "gamepad.pvr", gamepad, &errors[1])},
        {"cursor.png", writePngTexture(dir + "cursor.png", cursor, &errors[2])},
        {"focus_cursor.png", writePngTexture(dir + "focus_cursor.png", focus, &errors[3])},
        {"button_click.wav", writeClick(dir + "button_click.wav", &errors[4])},
    };
    int failures = 0;
    for (size_t i = 0; i < std::size(results); ++i) {
        if (!results[i].ok) {
            std::fprintf(stderr, "uiassets: cannot write %s%s: %s\n", dir.c_str(), results[i].name, errors[i].c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
