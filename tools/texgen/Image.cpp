/*
 * Draws on a float RGBA canvas and converts it to bytes at the end. Colour is stored without alpha
 * multiplied in, row by row, four floats to a pixel. The curved and slanted primitives describe
 * themselves as a signed distance to their outline; shape turns that into edge coverage and blend
 * composites it over what is there, so later calls lie on top. In contrast, set, fillRect and
 * paste replace pixels, alpha included. Writes outside the canvas are dropped, so callers may draw
 * across its border.
 */
#include "tools/texgen/Image.h"

#include "tools/common/GlyphRaster.h"

#include <algorithm>
#include <cmath>

Colour rgb(uint32_t hex, float alpha)
{
    // Takes 0xRRGGBB and ignores higher bits: 0xA01010 gives red 160 / 255, about 0.63, and 0.06
    // for green and blue.
    return {((hex >> 16) & 0xFF) / 255.0f, ((hex >> 8) & 0xFF) / 255.0f, (hex & 0xFF) / 255.0f, alpha};
}

Colour mix(const Colour& a, const Colour& b, float t)
{
    // Alpha is interpolated too, and t is not clamped, so values outside 0 to 1 extrapolate.
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Colour shade(const Colour& c, float factor)
{
    // Factors above 1 brighten until a channel reaches 1; alpha is left alone.
    return {std::min(1.0f, c.r * factor), std::min(1.0f, c.g * factor), std::min(1.0f, c.b * factor), c.a};
}

// The canvas starts fully transparent. The cast comes first so the whole product is computed in
// size_t and cannot overflow a 32-bit int.
Image::Image(int32_t w, int32_t h) : width_(w), height_(h), pixels_(static_cast<size_t>(w) * h * 4, 0.0f) {}

Colour Image::get(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return {0, 0, 0, 0};
    const float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Image::set(int32_t x, int32_t y, const Colour& c)
{
    // Values are stored unclamped; bytes limits them on output.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

void Image::blend(int32_t x, int32_t y, const Colour& c, float coverage)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0.0f)
        return;
    float* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    // Source-over for colours without premultiplied alpha, hence the division by the resulting
    // alpha. White at half coverage over opaque black gives grey 0.5 with alpha 1; over a clear
    // pixel it stays pure white with alpha 0.5, so soft edges get no dark fringe.
    const float sa = c.a * std::min(coverage, 1.0f);
    const float da = p[3];
    const float oa = sa + da * (1.0f - sa);
    // Two fully clear inputs would divide by zero below.
    if (oa <= 0.0f)
        return;
    p[0] = (c.r * sa + p[0] * da * (1.0f - sa)) / oa;
    p[1] = (c.g * sa + p[1] * da * (1.0f - sa)) / oa;
    p[2] = (c.b * sa + p[2] * da * (1.0f - sa)) / oa;
    p[3] = oa;
}

void Image::fill(const Colour& c)
{
    fillRect(0, 0, width_, height_, c);
}

void Image::fillRect(int32_t x, int32_t y, int32_t w, int32_t h, const Colour& c)
{
    for (int32_t j = std::max(y, 0); j < std::min(y + h, height_); ++j)
        for (int32_t i = std::max(x, 0); i < std::min(x + w, width_); ++i)
            set(i, j, c);
}

// The distance function must return pixels from the outline, negative inside. It is sampled at
// pixel centres, and coverage falls over one pixel: 1 at -0.5, 0.5 on the outline, 0 at 0.5.
template <typename Distance>
void Image::shape(float x0, float y0, float x1, float y1, const Colour& c, Distance distance)
{
    // The box grows by a pixel on each side so the soft rim outside the outline is not cut off,
    // and is then clipped to the canvas.
    const int32_t ix0 = std::max(0, static_cast<int32_t>(std::floor(x0)) - 1);
    const int32_t iy0 = std::max(0, static_cast<int32_t>(std::floor(y0)) - 1);
    const int32_t ix1 = std::min(width_ - 1, static_cast<int32_t>(std::ceil(x1)) + 1);
    const int32_t iy1 = std::min(height_ - 1, static_cast<int32_t>(std::ceil(y1)) + 1);
    for (int32_t y = iy0; y <= iy1; ++y)
        for (int32_t x = ix0; x <= ix1; ++x) {
            const float d = distance(x + 0.5f, y + 0.5f);
            blend(x, y, c, std::clamp(0.5f - d, 0.0f, 1.0f));
        }
}

void Image::circle(float cx, float cy, float radius, const Colour& c)
{
    shape(cx - radius, cy - radius, cx + radius, cy + radius, c,
          [&](float px, float py) { return std::hypot(px - cx, py - cy) - radius; });
}

void Image::ring(float cx, float cy, float radius, float thickness, const Colour& c)
{
    const float outer = radius + thickness * 0.5f;
    // The distance is measured from the centre line: with radius 10 and thickness 4, a point 12
    // from the centre lies on the outer edge and gets half coverage.
    shape(cx - outer, cy - outer, cx + outer, cy + outer, c,
          [&](float px, float py) { return std::fabs(std::hypot(px - cx, py - cy) - radius) - thickness * 0.5f; });
}

namespace {

float roundedBoxDistance(float px, float py, float x, float y, float w, float h, float radius)
{
    const float hw = w * 0.5f, hh = h * 0.5f;
    // A radius above half the shorter side would turn the inner box inside out.
    radius = std::min({radius, hw, hh});
    const float qx = std::fabs(px - (x + hw)) - (hw - radius);
    const float qy = std::fabs(py - (y + hh)) - (hh - radius);
    // Measures to a box shrunk by the radius, then takes the radius off, which rounds the corners.
    // The first term acts outside that inner box, the second inside it. For a 10 x 10 box with
    // radius 2, the middle gives -3 - 2 = -5 and the corner point 2.83 - 2 = 0.83, just outside.
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
}

}  // namespace

void Image::roundedBox(float x, float y, float w, float h, float radius, const Colour& c)
{
    shape(x, y, x + w, y + h, c, [&](float px, float py) { return roundedBoxDistance(px, py, x, y, w, h, radius); });
}

void Image::cut(float x, float y, float w, float h, float radius)
{
    // These limits must stay within the canvas, because the alpha below is written straight into
    // pixels_ without a bounds check.
    for (int32_t j = std::max(0, static_cast<int32_t>(y) - 1); j < std::min(height_, static_cast<int32_t>(y + h) + 1); ++j)
        for (int32_t i = std::max(0, static_cast<int32_t>(x) - 1); i < std::min(width_, static_cast<int32_t>(x + w) + 1); ++i) {
            const float coverage = std::clamp(0.5f - roundedBoxDistance(i + 0.5f, j + 0.5f, x, y, w, h, radius), 0.0f, 1.0f);
            // Only alpha is scaled, so partly cut edge pixels keep their colour.
            pixels_[(static_cast<size_t>(j) * width_ + i) * 4 + 3] *= 1.0f - coverage;
        }
}

void Image::line(float x0, float y0, float x1, float y1, float thickness, const Colour& c)
{
    const float r = thickness * 0.5f;
    const float dx = x1 - x0, dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    shape(std::min(x0, x1) - r, std::min(y0, y1) - r, std::max(x0, x1) + r, std::max(y0, y1) + r, c,
          [&](float px, float py) {
              // Projects the point onto the segment; a zero-length line uses its start and becomes
              // a dot.
              float t = length2 > 0.0f ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0.0f;
              // Clamping to the end points gives round caps. For a line from (0, 0) to (10, 0),
              // the point (13, 4) has t = 1.3, is measured from (10, 0) and lies 5 away.
              t = std::clamp(t, 0.0f, 1.0f);
              return std::hypot(px - (x0 + dx * t), py - (y0 + dy * t)) - r;
          });
}

void Image::triangle(float x0, float y0, float x1, float y1, float x2, float y2, const Colour& c)
{
    // Distance to the nearest edge, negative inside (either winding).
    auto edge = [](float px, float py, float ax, float ay, float bx, float by) {
        const float ex = bx - ax, ey = by - ay;
        const float length = std::hypot(ex, ey);
        return length > 0.0f ? ((px - ax) * ey - (py - ay) * ex) / length : 0.0f;
    };
    const float area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    // The sign of the area tells the winding and flips the edge distances so that inside is
    // negative. With corners (0, 0), (10, 0), (0, 10) the area term is 100 and the point (2, 2) is
    // -2 from the first edge.
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    shape(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}), std::max({y0, y1, y2}), c,
          [&](float px, float py) {
              // The largest value belongs to the nearest edge when inside, and is positive as soon
              // as the point is beyond one edge.
              return std::max({sign * edge(px, py, x0, y0, x1, y1), sign * edge(px, py, x1, y1, x2, y2),
                               sign * edge(px, py, x2, y2, x0, y0)});
          });
}

void Image::bevel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t size, float strength)
{
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) {
            const int32_t fromLeft = i, fromTop = j, fromRight = w - 1 - i, fromBottom = h - 1 - j;
            const int32_t nearest = std::min({fromLeft, fromTop, fromRight, fromBottom});
            // Also skips everything when size is 0, before the division below.
            if (nearest >= size)
                continue;
            // Lights the top and left edges and darkens the others; ties, such as the top-right
            // corner, count as light.
            const bool light = std::min(fromLeft, fromTop) <= std::min(fromRight, fromBottom);
            // Strongest on the outermost ring: with size 4 the rings get 1, 0.75, 0.5 and 0.25 of
            // the strength.
            const float t = strength * (1.0f - static_cast<float>(nearest) / size);
            Colour c = get(x + i, y + j);
            const float a = c.a;
            c = light ? mix(c, Colour{1, 1, 1, a}, t) : mix(c, Colour{0, 0, 0, a}, t);
            c.a = a;
            set(x + i, y + j, c);
        }
}

void Image::text(const GlyphRaster& font, const std::string& s, float cx, float cy, int32_t pixelHeight, const Colour& c)
{
    const GlyphRaster::Bitmap bitmap = font.render(s, pixelHeight);
    // Rounding to whole pixels lets the glyph coverage be used as rendered, without resampling.
    const int32_t left = static_cast<int32_t>(std::lround(cx - bitmap.width * 0.5f));
    const int32_t top = static_cast<int32_t>(std::lround(cy - bitmap.height * 0.5f));
    for (int32_t j = 0; j < bitmap.height; ++j)
        for (int32_t i = 0; i < bitmap.width; ++i)
            blend(left + i, top + j, c, bitmap.coverage[static_cast<size_t>(j) * bitmap.width + i] / 255.0f);
}

void Image::paste(const Image& source, int32_t x, int32_t y)
{
    // Clear source pixels are copied too and erase what was there.
    for (int32_t j = 0; j < source.height_; ++j)
        for (int32_t i = 0; i < source.width_; ++i)
            set(x + i, y + j, source.get(i, j));
}

Image Image::crop(int32_t x, int32_t y, int32_t w, int32_t h) const
{
    Image out(w, h);
    // Parts of the rectangle outside the source come out transparent, because get returns a clear
    // pixel there.
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i)
            out.set(i, j, get(x + i, y + j));
    return out;
}

std::vector<uint8_t> Image::bytes() const
{
    std::vector<uint8_t> out(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); i += 4) {
        // Clear pixels drop any colour they still carry, so their four bytes are all 0.
        if (pixels_[i + 3] <= 0.0f) {
            out[i] = out[i + 1] = out[i + 2] = out[i + 3] = 0;
            continue;
        }
        // Clamps before rounding, so values beyond 0 to 1 cannot wrap in the byte; 0.5 becomes
        // 128.
        for (size_t k = 0; k < 4; ++k)
            out[i + k] = static_cast<uint8_t>(std::lround(std::clamp(pixels_[i + k], 0.0f, 1.0f) * 255.0f));
    }
    return out;
}
