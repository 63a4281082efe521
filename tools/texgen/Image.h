#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GlyphRaster;

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// 0xRRGGBB with an alpha.
Colour rgb(uint32_t hex, float alpha = 1.0f);
Colour mix(const Colour& a, const Colour& b, float t);
Colour shade(const Colour& c, float factor);  // scales r, g, b

// Straight-alpha RGBA in floats, row 0 at the top, with the shape drawing the
// generators paint with. Shapes take signed distances (negative inside) and
// are anti-aliased over one pixel. Nothing here draws outside the image.
class Image {
public:
    Image() = default;
    Image(int32_t w, int32_t h);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    Colour get(int32_t x, int32_t y) const;
    void set(int32_t x, int32_t y, const Colour& c);
    // Source-over with the given coverage.
    void blend(int32_t x, int32_t y, const Colour& c, float coverage);

    void fill(const Colour& c);
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, const Colour& c);
    void circle(float cx, float cy, float radius, const Colour& c);
    void ring(float cx, float cy, float radius, float thickness, const Colour& c);
    void roundedBox(float x, float y, float w, float h, float radius, const Colour& c);
    void line(float x0, float y0, float x1, float y1, float thickness, const Colour& c);
    // Clears the rounded box to transparency (anti-aliased edge).
    void cut(float x, float y, float w, float h, float radius);
    void triangle(float x0, float y0, float x1, float y1, float x2, float y2, const Colour& c);
    // A raised edge: lighter top and left, darker bottom and right, `size` pixels wide.
    void bevel(int32_t x, int32_t y, int32_t w, int32_t h, int32_t size, float strength);
    // Text centred on (cx, cy) in the colour, at the pixel height.
    void text(const GlyphRaster& font, const std::string& s, float cx, float cy, int32_t pixelHeight, const Colour& c);

    // Copies (no blending) another image with its top-left at (x, y).
    void paste(const Image& source, int32_t x, int32_t y);
    // The rectangle as a new image.
    Image crop(int32_t x, int32_t y, int32_t w, int32_t h) const;

    // 8-bit RGBA, rounded; fully transparent pixels come out as zero.
    std::vector<uint8_t> bytes() const;

private:
    template <typename Distance>
    void shape(float x0, float y0, float x1, float y1, const Colour& c, Distance distance);

    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<float> pixels_;
};
