#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/io/ResourceFile.h"
#include "velmar/io/fonts/FontGlyph.h"

class TextureData;
struct TextureIds;

// A font: one TrueType file at one size, rendered through FreeType into an
// 8-bit alpha page, or a bitmap font, a texture holding a grid of drawn
// characters. Either way 128 glyph slots (codes 0-127). Sizes of one file
// share the page of the largest loaded size. Dispatches kLoadedEvent when
// its glyphs become usable or change, kUnloadedEvent when it unloads.
class FontData : public ResourceFile {
public:
    static constexpr int32_t kLoadedEvent = 0;
    static constexpr int32_t kUnloadedEvent = 1;
    static constexpr int kGlyphCount = 128;

    FontData(const std::string& fileName, int32_t size);
    FontData(const std::string& fileName, int32_t gridRows, int32_t gridColumns);
    ~FontData() override;

    void reset();
    // TrueType for a "ttf" name of size 1 or more, else bitmap.
    bool load();
    bool loadTrueType();
    bool loadBitmap();
    // Deletes an owned page, lets go of a shared one and of the bitmap texture.
    void unload();
    // One more user; loads when there is neither a page nor a loaded bitmap texture.
    void retain();
    void setPersistent(bool on) { persistent = on ? 1 : 0; }
    bool hasPage() const;

    int32_t size = 0;
    bool ownsPage = false;
    TextureIds* page;  // the shared empty record when there is none
    TextureData* bitmapTexture = nullptr;
    std::string characterSet;  // empty: all 128 codes
    float ascent = 0.0f;
    // Baseline to baseline of two lines: the face's line height, never less
    // than the tallest ascent plus the deepest descent of its glyphs.
    float lineHeight = 0.0f;
    FontGlyph glyphs[kGlyphCount];
    uint32_t pageWidth = 0;   // 0 while this font shares another's page
    uint32_t pageHeight = 0;
    int32_t gridRows = 8;
    int32_t gridColumns = 9;
    float advanceLower = 0.5f;
    float advanceUpper = 0.6f;
    float advanceOther = 0.6f;
    int32_t persistent = 0;
    int16_t useCount = 0;
    FontData* pageSource = nullptr;  // the larger size whose page this one uses; one use of it is held

private:
    void sharePageOf(FontData* larger);
    void deleteOwnedPage();
    // Lets go of the font that lends its page and of the bitmap texture.
    void releaseSources();
};

// The record that stands for "no page".
TextureIds* emptyFontPage();
// A bitmap font's cell of a character, -1 when it has none.
int32_t bitmapGlyphCell(int code);

// The page layout of a set of glyph bitmaps (width, rows) in code order,
// each with a border of `border` pixels: the page size, and where each
// bitmap's top-left pixel goes.
struct GlyphPageLayout {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<int32_t> x;
    std::vector<int32_t> y;
};
GlyphPageLayout computeGlyphPageSize(const std::vector<int32_t>& widths, const std::vector<int32_t>& rows, int32_t border);
