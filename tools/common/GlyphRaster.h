#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Renders text lines through FreeType into an 8-bit coverage bitmap, for the
// content tools' titles, labels and contact sheets. Not thread-safe.
class GlyphRaster {
public:
    struct Bitmap {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> coverage;  // row 0 at the top
    };

    GlyphRaster() = default;
    ~GlyphRaster();
    GlyphRaster(const GlyphRaster&) = delete;
    GlyphRaster& operator=(const GlyphRaster&) = delete;

    // False, with the reason in *error, when the font file cannot be opened.
    bool open(const std::string& fontPath, std::string* error);
    // One line of text at the pixel height; characters the font lacks are skipped.
    Bitmap render(const std::string& text, int32_t pixelHeight) const;

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
};
