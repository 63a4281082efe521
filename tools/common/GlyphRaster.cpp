/*
 * Opens a font through FreeType and draws a line of text into a coverage bitmap sized to fit it. A
 * successful open must come before render, which otherwise returns an empty bitmap. Both handles
 * belong to the object and are freed with it.
 */
#include "tools/common/GlyphRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

// The face goes first: closing the library also destroys its faces, and a later FT_Done_Face would
// touch freed memory.
GlyphRaster::~GlyphRaster()
{
    if (face_)
        FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool GlyphRaster::open(const std::string& fontPath, std::string* error)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        if (error)
            *error = "FreeType cannot start";
        return false;
    }
    // Stored before the font is tried, so the destructor frees the library even when the font
    // fails to open.
    library_ = library;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
        if (error)
            *error = "cannot open the font " + fontPath;
        return false;
    }
    face_ = face;
    return true;
}

GlyphRaster::Bitmap GlyphRaster::render(const std::string& text, int32_t pixelHeight) const
{
    Bitmap out;
    FT_Face face = static_cast<FT_Face>(face_);
    if (!face || pixelHeight <= 0)
        return out;
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));
    // Font metrics count in 64ths of a pixel. The descender is negative below the baseline, and
    // shifting before negating rounds it up: -300 becomes -5, then 5 rows.
    const int32_t ascender = static_cast<int32_t>(face->size->metrics.ascender >> 6);
    const int32_t descender = static_cast<int32_t>(-(face->size->metrics.descender >> 6));

    // Two passes: measure, then draw.
    for (int pass = 0; pass < 2; ++pass) {
        int32_t penX = 0;
        for (unsigned char c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            if (pass == 1) {
                const int32_t left = penX + g->bitmap_left;
                // The baseline lies ascender rows below the top, and bitmap_top counts upwards
                // from it.
                const int32_t top = ascender - g->bitmap_top;
                for (uint32_t row = 0; row < g->bitmap.rows; ++row) {
                    for (uint32_t col = 0; col < g->bitmap.width; ++col) {
                        const int32_t x = left + static_cast<int32_t>(col);
                        const int32_t y = top + static_cast<int32_t>(row);
                        // The width comes from the advances alone, so a glyph may reach past
                        // either edge and is clipped.
                        if (x < 0 || y < 0 || x >= out.width || y >= out.height)
                            continue;
                        uint8_t& d = out.coverage[static_cast<size_t>(y) * out.width + x];
                        // Taking the larger value keeps a glyph's empty corner from erasing its
                        // neighbour.
                        d = std::max(d, g->bitmap.buffer[row * g->bitmap.pitch + col]);
                    }
                }
            }
            penX += static_cast<int32_t>(g->advance.x >> 6);
        }
        if (pass == 0) {
            // At least one pixel each way, even for empty text.
            out.width = std::max(penX, 1);
            out.height = std::max(ascender + descender, 1);
            out.coverage.assign(static_cast<size_t>(out.width) * out.height, 0);
        }
    }
    return out;
}
