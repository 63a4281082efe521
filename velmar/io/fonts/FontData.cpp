/*
 * Turns a font file into 128 glyph records and a texture to draw them from. For TrueType, FreeType
 * renders the glyphs, their metrics are divided by the screen scale, and the bitmaps are packed
 * into an alpha page, unless a larger cached size has a page to share. For a bitmap font, the
 * texture cache supplies the image and glyphs become cells of a grid. Fonts that lend a page and
 * textures are held by use counts, so a font deletes a page if it owns it and otherwise gives up
 * its use.
 */
#include "velmar/io/fonts/FontData.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "velmar/engine/app/GraphicsLock.h"
#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/graphics/GL2ESGraphicsDriver.h"
#include "velmar/engine/graphics/GLFunctions.h"
#include "velmar/engine/graphics/IGraphics.h"
#include "velmar/engine/graphics/ScreenMetrics.h"
#include "velmar/engine/graphics/TextureNames.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/Files.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/images/TextureCache.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureIds.h"
#include "velmar/io/images/TextureUploads.h"

namespace {

constexpr int kDotsPerInch = 163;

// Rounds up to a multiple of 32: 33 becomes 64, while 32 stays 32.
uint32_t roundUp32(uint32_t value)
{
    return (value + 31u) & ~31u;
}

// Drops the fraction toward zero and limits the result to eight signed bits: -1.7 becomes -1 and
// 200 becomes 127.
int8_t toKerning(double points)
{
    const double whole = std::trunc(points);
    return static_cast<int8_t>(std::clamp(whole, -128.0, 127.0));
}

// FreeType's library, face and the file bytes the face reads from.
class FaceHolder {
public:
    // The face goes before its library, and the file bytes go last because a memory face reads
    // from them without copying. The same order cleans up after an open that stopped halfway.
    ~FaceHolder()
    {
        if (face != nullptr)
            FT_Done_Face(face);
        if (library != nullptr)
            FT_Done_FreeType(library);
        delete[] file.data;
    }
    bool open(const std::string& name)
    {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return false;
        }
        file = readWholeFile(name, LocationResources);
        if (file.data == nullptr)
            return false;
        if (FT_New_Memory_Face(library, file.data, file.size, 0, &face) != 0) {
            face = nullptr;
            return false;
        }
        return true;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    DataBuffer file;
};

// One rendered glyph bitmap, kept for packing.
struct GlyphBitmap {
    int32_t width = 0;
    int32_t rows = 0;
    std::vector<uint8_t> pixels;
};

}  // namespace

TextureIds* emptyFontPage()
{
    static TextureIds* empty = new TextureIds();  // outlives every font pointing at it
    return empty;
}

// Capitals fill cells 0-25, small letters 26-51, digits 52-61 and punctuation 62-71: 'C' is 2, 'c'
// is 28 and '3' is 55. The default grid of 8 by 9 has exactly these 72 cells.
int32_t bitmapGlyphCell(int code)
{
    if (code >= 'A' && code <= 'Z')
        return code - 'A';
    if (code >= 'a' && code <= 'z')
        return 26 + code - 'a';
    if (code >= '0' && code <= '9')
        return 52 + code - '0';
    switch (code) {
    case '.': return 62;
    case '!': return 63;
    case '?': return 64;
    case ',': return 65;
    case '\'': return 66;
    case '-': return 67;
    case '+': return 68;
    case '%': return 69;
    case '(': return 70;
    case ')': return 71;
    default: return -1;
    }
}

// Estimates a square page from the tallest glyph and the sum of the bordered widths, then fills it
// row by row. Three glyphs of 10 by 12 with border 1 give the root of 12 * 36, about 20, so width
// 32. They land at x 1, 13 and 25; the third would end at 35, so it moves to x 1, y 15. The height
// is 15 + 12 + 1 = 28, rounded up to 32.
GlyphPageLayout computeGlyphPageSize(const std::vector<int32_t>& widths, const std::vector<int32_t>& rows, int32_t border)
{
    GlyphPageLayout layout;
    const size_t count = std::min(widths.size(), rows.size());
    int64_t maxRows = 0;
    int64_t sumWidths = 0;
    int32_t maxWidth = 0;
    for (size_t i = 0; i < count; ++i) {
        maxRows = std::max<int64_t>(maxRows, rows[i]);
        sumWidths += widths[i] + 2 * border;
        maxWidth = std::max(maxWidth, widths[i]);
    }
    uint32_t width = roundUp32(static_cast<uint32_t>(std::sqrt(static_cast<double>(maxRows * sumWidths))));
    // Every glyph must fit across, whatever the square estimate says.
    width = std::max({width, roundUp32(static_cast<uint32_t>(maxWidth + 2 * border)), 32u});
    int32_t x = border;
    int32_t y = border;
    int32_t rowHeight = 0;
    for (size_t i = 0; i < count; ++i) {
        // A glyph that would touch the right edge starts a new row. Steps of two borders leave one
        // border for each of two neighbours.
        if (static_cast<uint32_t>(x + widths[i]) >= width) {
            y += rowHeight + 2 * border;
            rowHeight = 0;
            x = border;
        }
        layout.x.push_back(x);
        layout.y.push_back(y);
        rowHeight = std::max(rowHeight, rows[i]);
        x += widths[i] + 2 * border;
    }
    layout.width = width;
    layout.height = std::max(roundUp32(static_cast<uint32_t>(y + rowHeight + border)), 32u);
    return layout;
}

FontData::FontData(const std::string& fileName, int32_t fontSize) : ResourceFile(fileName), page(emptyFontPage())
{
    className = "FontData";
    // reset sets size to 0, so the real size is stored after it.
    reset();
    size = fontSize;
}

FontData::FontData(const std::string& fileName, int32_t rows, int32_t columns)
    : ResourceFile(fileName), page(emptyFontPage())
{
    className = "FontData";
    reset();
    // Stored after reset, which puts the grid back to 8 by 9.
    gridRows = rows;
    gridColumns = columns;
}

FontData::~FontData()
{
    deleteOwnedPage();
    page = emptyFontPage();
    releaseSources();
}

void FontData::releaseSources()
{
    // The members are cleared before the release, because releasing can unload the other object
    // and run listeners; a call that comes back here then finds nothing to release twice.
    if (pageSource != nullptr) {
        FontData* source = pageSource;
        pageSource = nullptr;
        releaseFont(source);
    }
    if (bitmapTexture != nullptr) {
        TextureData* texture = bitmapTexture;
        bitmapTexture = nullptr;
        releaseTexture(texture);
    }
}

// Overwrites the pointers without releasing what they refer to, so call it when the font holds no
// page, lender or texture, as in the constructors.
void FontData::reset()
{
    characterSet.clear();
    size = 0;
    ownsPage = false;
    page = emptyFontPage();
    bitmapTexture = nullptr;
    pageWidth = 0;
    pageHeight = 0;
    gridRows = 8;
    gridColumns = 9;
    advanceLower = 0.5f;
    advanceUpper = 0.6f;
    advanceOther = 0.6f;
    persistent = 0;
    useCount = 0;
    pageSource = nullptr;
    ascent = 0.0f;
    lineHeight = 0.0f;
    for (int code = 0; code < kGlyphCount; ++code)
        glyphs[code] = FontGlyph();
}

bool FontData::hasPage() const
{
    return page != nullptr && page->textureId != 0;
}

void FontData::deleteOwnedPage()
{
    // A borrowed page is left alone, since the larger font still owns it.
    if (!ownsPage || page == nullptr || page == emptyFontPage())
        return;
    releaseTextureIds(page);  // queued for deletion on the render thread
    delete page;
    page = emptyFontPage();
    ownsPage = false;
}

// Takes the larger font's texture and texture coordinates but keeps this font's own metrics.
// pageScale relates the two sizes: a quad 6 wide here against 12 there gives 0.5.
void FontData::sharePageOf(FontData* larger)
{
    deleteOwnedPage();
    FontData* previous = pageSource;
    ownsPage = false;
    page = larger->page;
    pageSource = larger;
    // The new lender is retained before the old one is released, so if both are the same font it
    // does not fall to zero users and unload in between.
    larger->retain();
    if (previous != nullptr)
        releaseFont(previous);
    pageWidth = 0;
    pageHeight = 0;
    for (int code = 0; code < kGlyphCount; ++code) {
        FontGlyph& mine = glyphs[code];
        const FontGlyph& theirs = larger->glyphs[code];
        // A glyph without width (a space) scales like the sizes do.
        mine.pageScale = theirs.quadWidth > 0.0f ? mine.quadWidth / theirs.quadWidth
                                                 : static_cast<float>(size) / static_cast<float>(larger->size);
        mine.u = theirs.u;
        mine.v = theirs.v;
        mine.uSize = theirs.uSize;
        mine.vSize = theirs.vSize;
    }
}

bool FontData::load()
{
    const bool trueType = size >= 1 && endsWith(name, "ttf");
    const bool ok = trueType ? loadTrueType() : loadBitmap();
    // Set before the event, so listeners see the new state.
    loaded = ok;
    if (ok)
        dispatchEvent(kLoadedEvent);
    return ok;
}

bool FontData::loadTrueType()
{
    if (name.empty() || size < 1 || bitmapTexture != nullptr)
        return false;
    // A font that still has its page counts as loaded, with no second rendering; load still
    // dispatches its event.
    if (hasPage())
        return true;

    // Even with a page to share, the glyphs are rendered below, because this size needs its own
    // metrics, quad sizes and kerning.
    FontData* larger = findLargerFontWithPage(this);
    FaceHolder holder;
    if (!holder.open(name)) {
        logError(__FILE__, __func__, __LINE__, "%s: cannot open the font", name.c_str());
        page = emptyFontPage();
        ownsPage = false;
        return false;
    }
    FT_Face face = holder.face;
    // Glyphs are rendered at screen resolution and measured back by f: at scale 2 the resolution
    // is 326 and f is 0.5. Scales below 1 count as 1.
    const float scale = screenScale >= 1.0f ? screenScale : 1.0f;
    const float f = 1.0f / scale;
    const FT_UInt dpi = static_cast<FT_UInt>(scale * kDotsPerInch);
    // FreeType takes sizes in 64ths of a point, so 12 is passed as 768. A vertical resolution of 0
    // means the same as the horizontal one.
    FT_Set_Char_Size(face, size * 64, size * 64, dpi, 0);

    // A character the face lacks gets index 0, the face's missing-glyph shape, which is loaded
    // like the others.
    FT_UInt indices[kGlyphCount];
    for (int code = 0; code < kGlyphCount; ++code)
        indices[code] = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    std::vector<GlyphBitmap> bitmaps(kGlyphCount);
    ascent = 0.0f;
    float descent = 0.0f;
    for (int code = 0; code < kGlyphCount; ++code) {
        FontGlyph& glyph = glyphs[code];
        glyph.code = static_cast<uint8_t>(code);
        glyph.present = 0;
        // A character outside the set keeps present at 0 and gets no place in the page.
        if (!characterSet.empty() && characterSet.find(static_cast<char>(code)) == std::string::npos)
            continue;
        if (FT_Load_Glyph(face, indices[code], 0) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph.present = 1;
        // Quad sizes count whole bitmap pixels, while the slot's metrics are in 64ths of a pixel:
        // an advance of 640 is 10 pixels, or 5 at scale 2.
        glyph.quadWidth = static_cast<float>(bitmap.width) * f;
        glyph.quadHeight = static_cast<float>(bitmap.rows) * f;
        glyph.width = static_cast<float>(slot->metrics.width) / 64.0f * f;
        glyph.height = static_cast<float>(slot->metrics.height) / 64.0f * f;
        glyph.bearingX = static_cast<float>(slot->metrics.horiBearingX) / 64.0f * f;
        glyph.bearingY = static_cast<float>(slot->metrics.horiBearingY) / 64.0f * f;
        glyph.advance = static_cast<float>(slot->metrics.horiAdvance) / 64.0f * f;
        ascent = std::max(ascent, glyph.bearingY);
        // The part below the baseline: height 10 with bearingY 7 leaves 3.
        descent = std::max(descent, glyph.height - glyph.bearingY);
        GlyphBitmap& kept = bitmaps[static_cast<size_t>(code)];
        kept.width = static_cast<int32_t>(bitmap.width);
        kept.rows = static_cast<int32_t>(bitmap.rows);
        kept.pixels.resize(static_cast<size_t>(kept.width) * kept.rows);
        for (int32_t row = 0; row < kept.rows; ++row) {
            // Copies the rows top first and without padding. A negative pitch means the bottom row
            // comes first in memory, so row 0 of 10 is read from place 9.
            const unsigned char* source = bitmap.pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch
                                                            : bitmap.buffer + static_cast<ptrdiff_t>(kept.rows - 1 - row) * -bitmap.pitch;
            std::memcpy(kept.pixels.data() + static_cast<size_t>(row) * kept.width, source, static_cast<size_t>(kept.width));
        }
        // Kerning is stored with the right-hand glyph under the code before it: for "AV" it is
        // glyphs['V'].kerning['A']. A pair whose lookup fails gets 0.
        for (int previous = 0; previous < kGlyphCount; ++previous) {
            FT_Vector delta{0, 0};
            if (FT_Get_Kerning(face, indices[previous], indices[code], FT_KERNING_DEFAULT, &delta) != 0)
                delta.x = 0;
            glyph.kerning[previous] = toKerning(static_cast<double>(delta.x) / 64.0 * f);
        }
    }
    lineHeight = std::max(static_cast<float>(face->size->metrics.height) / 64.0f * f, ascent + descent);

    // Sharing ends the load here: nothing is packed or uploaded.
    if (larger != nullptr) {
        sharePageOf(larger);
        return true;
    }

    // This size renders the page.
    FT_Set_Char_Size(face, size * 64, size * 64, dpi, dpi);
    // One unit of border in screen pixels, with the fraction dropped: scale 2.5 gives 2.
    const int32_t border = static_cast<int32_t>(scale);
    std::vector<int32_t> widths;
    std::vector<int32_t> rows;
    std::vector<int> codes;
    for (int code = 0; code < kGlyphCount; ++code) {
        if (!glyphs[code].present)
            continue;
        // codes, widths and rows grow together, so index i in the layout belongs to character
        // codes[i].
        codes.push_back(code);
        widths.push_back(bitmaps[static_cast<size_t>(code)].width);
        rows.push_back(bitmaps[static_cast<size_t>(code)].rows);
    }
    const GlyphPageLayout layout = computeGlyphPageSize(widths, rows, border);
    std::vector<uint8_t> buffer(static_cast<size_t>(layout.width) * layout.height, 0);
    for (size_t i = 0; i < codes.size(); ++i) {
        const GlyphBitmap& bitmap = bitmaps[static_cast<size_t>(codes[i])];
        const int32_t x = layout.x[i];
        const int32_t y = layout.y[i];
        for (int32_t row = 0; row < bitmap.rows && static_cast<uint32_t>(y + row) < layout.height; ++row) {
            const int32_t copy = std::min<int32_t>(bitmap.width, static_cast<int32_t>(layout.width) - x);
            if (copy > 0)
                std::memcpy(buffer.data() + static_cast<size_t>(y + row) * layout.width + x,
                            bitmap.pixels.data() + static_cast<size_t>(row) * bitmap.width, static_cast<size_t>(copy));
        }
        FontGlyph& glyph = glyphs[codes[i]];
        const float w = static_cast<float>(layout.width);
        const float h = static_cast<float>(layout.height);
        // The texture rectangle includes the empty border, which keeps linear filtering from
        // picking up a neighbour's pixels. A bitmap 10 wide at x 1 with border 1 on a page 32 wide
        // gets u 0 and uSize 12 / 32 = 0.375.
        glyph.u = static_cast<float>(x - border) / w;
        glyph.v = static_cast<float>(y - border) / h;
        glyph.uSize = static_cast<float>(bitmap.width + 2 * border) / w;
        glyph.vSize = static_cast<float>(bitmap.rows + 2 * border) / h;
    }

    if (!canUploadTextures()) {
        logError(__FILE__, __func__, __LINE__, "%s: no graphics for the glyph page", name.c_str());
        return false;
    }
    // The unique_ptr owns the record until the upload has succeeded; a failure releases the
    // texture id and then frees the record.
    auto record = std::make_unique<TextureIds>();
    {
        GraphicsLockGuard lock;
        // Older errors are dropped first, so the check below reports on this upload.
        clearGLErrors();
        generateSecondTextureId(record.get());
        graphicsDriver->bindTexture2D(0, record->textureId);
        gl.pixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.texImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, static_cast<GLsizei>(layout.width),
                      static_cast<GLsizei>(layout.height), 0, GL_ALPHA, GL_UNSIGNED_BYTE, buffer.data());
        // Put back before the error check, so the failure path leaves the alignment at 4 too.
        gl.pixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const uint32_t error = takeGLError();
        if (error != GL_NO_ERROR) {
            logError(__FILE__, __func__, __LINE__, "%s: glyph page upload failed with GL error 0x%x", name.c_str(), error);
            releaseTextureIds(record.get());
            page = emptyFontPage();
            ownsPage = false;
            return false;
        }
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        graphics->setTextureClamp();
    }
    page = record.release();
    ownsPage = true;
    pageWidth = layout.width;
    pageHeight = layout.height;

    // Smaller loaded sizes of the file now draw from this page.
    if (const std::map<int32_t, FontData*>* sizes = cachedFontSizes(name)) {
        for (const auto& [otherSize, other] : *sizes) {
            if (otherSize >= size || other == this || other->page == page || !other->hasPage())
                continue;
            other->sharePageOf(this);
            other->dispatchEvent(kLoadedEvent);
        }
    }
    return true;
}

bool FontData::loadBitmap()
{
    if (hasPage() || gridRows < 1 || gridColumns < 1)
        return false;
    // The texture is acquired once and held until releaseSources. A later load finds it still set
    // and reloads it if its data has gone, without counting another use.
    if (bitmapTexture == nullptr) {
        bitmapTexture = acquireTexture(name);
        if (bitmapTexture == nullptr)
            return false;
    } else if (!bitmapTexture->loaded && !bitmapTexture->reload()) {
        return false;
    }
    if (!bitmapTexture->hasGLData())
        return false;
    ownsPage = false;
    advanceLower = 0.35f;
    advanceUpper = 0.5f;
    advanceOther = 0.5f;
    ascent = 0.0f;
    lineHeight = 0.0f;
    pageWidth = static_cast<uint32_t>(bitmapTexture->textureWidth);
    pageHeight = static_cast<uint32_t>(bitmapTexture->textureHeight);
    const uint32_t rows = static_cast<uint32_t>(gridRows);
    const uint32_t columns = static_cast<uint32_t>(gridColumns);
    for (int code = 0; code < kGlyphCount; ++code) {
        FontGlyph& glyph = glyphs[code];
        glyph = FontGlyph();
        glyph.code = static_cast<uint8_t>(code);
        // No cell: -1 as unsigned lands far outside the grid and is never drawn.
        const uint32_t cell = static_cast<uint32_t>(bitmapGlyphCell(code));
        // Cells run left to right and rows go down from v = 1, hence the negative vSize. In a grid
        // of 8 by 9, cell 10 is column 1 of row 1: u is 1/9, v is 1 - 1/8 = 0.875 and vSize is
        // -0.125.
        glyph.u = static_cast<float>(cell % columns) / static_cast<float>(columns);
        glyph.v = 1.0f - static_cast<float>(cell / columns) / static_cast<float>(rows);
        glyph.uSize = 1.0f / static_cast<float>(columns);
        glyph.vSize = -1.0f / static_cast<float>(rows);
    }
    // Narrow and wide characters get their own factors. This has to follow the loop, which resets
    // the glyph records.
    glyphs[static_cast<int>('.')].advanceFactor = 0.2f;
    glyphs[static_cast<int>('i')].advanceFactor = 0.3f;
    for (char c : {'f', 'j', 'l'})
        glyphs[static_cast<int>(c)].advanceFactor = 0.35f;
    for (char c : {'1', 'I'})
        glyphs[static_cast<int>(c)].advanceFactor = 0.45f;
    for (char c : {'M', 'W'})
        glyphs[static_cast<int>(c)].advanceFactor = 0.75f;
    return true;
}

// Leaves the use count and glyph metrics as they are, so a font with users can be loaded again.
// The event comes last, when the page and the texture have already been let go.
void FontData::unload()
{
    deleteOwnedPage();
    page = emptyFontPage();
    ownsPage = false;
    pageWidth = 0;
    pageHeight = 0;
    releaseSources();
    dispatchEvent(kUnloadedEvent);
}

void FontData::retain()
{
    // The user is counted even if the load fails, so a retain is matched by a releaseFont either
    // way.
    ++useCount;
    if (!hasPage() && !(bitmapTexture != nullptr && bitmapTexture->loaded))
        load();
}
