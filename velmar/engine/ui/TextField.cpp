/*
 * Breaks text into lines and turns it into textured quads drawn from one font texture. New text
 * passes through parseMarkup if markup is on, then layoutLines, which measures the lines, then
 * buildGlyphQuads, which walks those lines again and writes positions, colours and indices. Styled
 * runs whose font lies on another page are drawn by linked copies, child fields that lay out the
 * same source. Reveal and colour spans count visible characters, matched to quads through
 * slotGlyph, so they can change indices or colours without a new layout. At draw time the state
 * recorded by the last build is compared with the current one, and a difference triggers a
 * rebuild.
 */
#include "velmar/engine/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/Event.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/render/Geometry.h"
#include "velmar/engine/render/IndexBuffer.h"
#include "velmar/engine/render/RenderData.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/scene/Camera.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/engine/scene/Sprite.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/engine/ui/ConvexQuad.h"
#include "velmar/engine/ui/TextFormatting.h"
#include "velmar/io/Files.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/fonts/FontData.h"
#include "velmar/io/images/TextureData.h"

namespace {

constexpr uint32_t kGLUnsignedByte = 5121;
constexpr uint32_t kGLUnsignedShort = 5123;
constexpr uint32_t kGLFloat = 5126;
constexpr uint8_t kPositionSlot = 0;
constexpr uint8_t kColourSlot = 4;
constexpr uint8_t kTexCoordSlot = 5;
constexpr int32_t kGlobalFrameTick = 14;
// One markup tag asks for at most this many copies of its image.
constexpr int32_t kMaxImagesPerTag = 64;

const FontGlyph& emptyGlyph()
{
    // One shared glyph stands in for characters the font does not cover, so callers can hold a
    // reference without checking for null.
    static const FontGlyph glyph;
    return glyph;
}

const FontGlyph& glyphOf(const FontData* glyphFont, unsigned char c)
{
    if (glyphFont == nullptr || c >= FontData::kGlyphCount)
        return emptyGlyph();
    return glyphFont->glyphs[c];
}

float ascentOf(const FontData* glyphFont)
{
    // Bitmap fonts report none.
    return glyphFont == nullptr || glyphFont->bitmapTexture != nullptr ? 0.0f : glyphFont->ascent;
}

// How far a line's baseline sits below the top of the text (the first line)
// or below the baseline before it, line spacing aside.
float baselineStep(const std::vector<TextLine>& lines, size_t index)
{
    return index == 0 ? lines[0].height : lines[index].lineHeight;
}

uint8_t alphaToByte(float value)
{
    // Clamping comes before the cast, because converting a float outside the byte's range is
    // undefined. 0.5 becomes 127, and anything above 1 becomes 255.
    return static_cast<uint8_t>(std::clamp(value * 255.0f, 0.0f, 255.0f));
}

// Image names in markup may come from outside text: they may name atlas
// frames and resource files, never a path that leaves the resources.
bool isSafeImageName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos ||
        name.find('\\') != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    // A name with one of these extensions counts as a file and must exist among the resources.
    // Other names are accepted here without a lookup.
    const std::string extension = getFileExtension(name);
    if (extension == "png" || extension == "pvr" || extension == "rgba")
        return resourceExists(name);
    return true;
}

bool parseFloatValue(const std::string& value, float& out)
{
    if (value.empty())
        return false;
    char* end = nullptr;
    const float parsed = std::strtof(value.c_str(), &end);
    // strtof stops at the first character it cannot use, so "12px" reads as 12. When nothing could
    // be read, out keeps its old value and the caller its default.
    if (end == value.c_str())
        return false;
    out = parsed;
    return true;
}

}  // namespace

std::vector<TextField*>& TextField::textFieldRegistry()
{
    // A static inside the function is built on first use, so fields created during static
    // initialisation find a working list. buildGlyphQuads walks it to reach the other fields.
    static std::vector<TextField*> registry;
    return registry;
}

std::vector<uint16_t>& TextField::sharedQuadIndices()
{
    // Plain fields share these indices, since quad n has the same six indices in each of them.
    // Markup fields use ownIndices instead.
    static std::vector<uint16_t> indices;
    return indices;
}

TextField::TextField(const std::string& styleOrFont, int32_t size, int32_t gridRows, int32_t gridColumns)
    : font(nullFont())
{
    init();
    if (!styleOrFont.empty()) {
        // A name is looked up as a style first, and only then taken for a font file. When a style
        // matches, the size and grid arguments are ignored.
        if (findTextStyle(styleOrFont) != nullptr)
            applyStyle(styleOrFont);
        else
            setFont(styleOrFont, size, gridRows, gridColumns);
    }
    // Without a font the cell height is -1: the field stays 0 high.
    textHeight = std::max(0.0f, lineSpacing + cellHeight);
    height = textHeight;
    appendDimensionsInvalidated(this);
}

void TextField::init()
{
    className = "TextField";
    width = 100.0f;
    height = 0.0f;
    textFieldRegistry().push_back(this);

    renderData = addRenderData(new RenderData());
    // More than six glyphs pass the size drawn straight from client memory
    // and are streamed through the ring: without one they were never drawn.
    renderData->resizeBufferRing(1);
    Geometry* geometry = renderData->createGeometry();
    // The field owns the vertex arrays and the geometry merely refers to them, so the destructor
    // has to detach them. The colour array is left out here and made by ensureColorStream when
    // something needs it.
    positions = std::make_unique<VertexAttributeArray>(kPositionSlot, kGLFloat, 3, 0, false);
    texCoords = std::make_unique<VertexAttributeArray>(kTexCoordSlot, kGLFloat, 2, 0, false);
    geometry->addAttributeArray(positions.get());
    geometry->addAttributeArray(texCoords.get());
    renderData->createIndexBuffer();
    renderData->renderState.setTextureEnabled(true);
}

TextField::~TextField()
{
    std::vector<TextField*>& registry = textFieldRegistry();
    // Taken off the registry first, so that no other field's build can reach this one through it.
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    runs.clear();
    clearInlineImages();
    clearFont();
    if (revealRegistered)
        removeGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &TextField::revealStep));
    if (renderData != nullptr && renderData->getGeometry() != nullptr) {
        Geometry* geometry = renderData->getGeometry();
        geometry->removeAttributeArray(positions.get());
        geometry->removeAttributeArray(texCoords.get());
        if (colourStreamAttached)
            geometry->removeAttributeArray(colours.get());
    }
    // The index buffer may have been pointed at ownIndices or revealIndices, which are freed with
    // the field, so it is emptied while they still exist.
    if (renderData != nullptr && renderData->getIndexBuffer() != nullptr)
        renderData->getIndexBuffer()->clear();
}

// ---- fonts and styles ----------------------------------------------------------

int32_t TextField::setFont(const std::string& name, int32_t size, int32_t gridRows, int32_t gridColumns)
{
    // The result is 0 only when name and size are unchanged. A font that fails to load also
    // returns 1, and leaves the field with the null font and an empty name.
    if (name == fontName && size == fontSize)
        return 0;
    clearFont();
    fontName = name;
    fontSize = size;
    FontData* loaded = endsWith(name, "ttf") ? acquireFontSize(name, size) : acquireFont(name, gridRows, gridColumns);
    if (loaded == nullptr) {
        fontName.clear();
        fontSize = 0;
        font = nullFont();
        return 1;
    }
    font = loaded;
    font->setPersistent(true);
    font->addEventListener(FontData::kLoadedEvent, FunctorWrapper(this, &TextField::onFontLoaded));
    font->addEventListener(FontData::kUnloadedEvent, FunctorWrapper(this, &TextField::onFontUnloaded));
    // Called by hand for a font that is loaded already. If it is not, the call returns at once and
    // the event registered above brings it back later.
    onFontLoaded(nullptr);
    return 1;
}

void TextField::clearFont()
{
    fontName.clear();
    fontSize = 0;
    if (font != nullptr && font != nullFont()) {
        // The listeners go before the font is released, so that a font others still use does not
        // call this field. The null font is a shared placeholder and is not released.
        font->removeListenersOfObject(this);
        releaseFont(font);
    }
    font = nullFont();
    updateDrawableFlag();
}

int32_t TextField::applyStyle(const std::string& name)
{
    const TextStyle* style = findTextStyle(name);
    if (style == nullptr)
        return 0;
    // Applying the current style again is a no-op, so colours, alignment or spacing changed by
    // hand since then stay as they are.
    if (style->id == appliedStyleId)
        return 1;
    appliedStyleId = style->id;
    if (!style->fontFile.empty() && style->size >= 1)
        setFont(style->fontFile, style->size, 8, 9);
    // Negative colour and alignment values mean that the style leaves them alone. Spacing and
    // shadow have no such marker and are overwritten each time.
    if (style->colour >= 0)
        DisplayObject::setColor(style->colour, -1.0f);
    if (style->hAlign >= 0)
        hAlignCode = static_cast<uint8_t>(style->hAlign);
    if (style->vAlign >= 0)
        vAlignCode = static_cast<uint8_t>(style->vAlign);
    lineSpacing = style->lineSpacing;
    letterSpacing = style->letterSpacing;
    if (style->shadow)
        setShadow(style->shadowColour, style->shadowAlpha, style->shadowOffsetX, style->shadowOffsetY);
    else
        clearShadow();
    styleName = name;
    return 1;
}

bool TextField::fontLoaded() const
{
    // A font counts as loaded once it has a glyph page or, for a bitmap font, once its texture is
    // loaded. layoutLines and buildGlyphQuads do nothing before that.
    if (font == nullptr || font == nullFont())
        return false;
    return font->hasPage() || (font->bitmapTexture != nullptr && font->bitmapTexture->loaded);
}

bool TextField::isBitmapField() const
{
    return font != nullptr && font->bitmapTexture != nullptr;
}

void TextField::onFontLoaded(Event*)
{
    if (!fontLoaded())
        return;
    // Text set before the font arrived has not been measured, as layoutLines returned early. Both
    // steps are therefore run here, after cellHeight is known and in this order, since the quads
    // follow the lines.
    cellHeight = isBitmapField() ? static_cast<float>(fontSize) * 3.0f : font->ascent;
    layoutLines(0);
    buildGlyphQuads();
    RenderState& state = renderData->renderState;
    if (isBitmapField()) {
        state.setTexture(0, &font->bitmapTexture->glIds);
        state.setUseAlphaTexture(true);
        state.setTextureIsAlphaOnly(false);
    } else {
        state.setTexture(0, font->page);
        state.setUseAlphaTexture(false);
        state.setTextureIsAlphaOnly(true);
    }
    updateDrawableFlag();
}

void TextField::onFontUnloaded(Event*)
{
    renderData->renderState.setTexture(0, nullptr);
    updateDrawableFlag();
}

void TextField::updateDrawableFlag()
{
    // The flag needs a loaded font, at least one quad and a non-empty area. It has to be worked
    // out again after each change to one of these, which is why the font handlers and
    // buildGlyphQuads end with it.
    const bool drawable = fontLoaded() && quadCount > 0 && width > 0.0f && textWidth > 0.0f && height > 0.0f;
    if (drawable)
        flags |= kDrawable;
    else
        flags &= ~kDrawable;
}

// ---- text ------------------------------------------------------------------------

void TextField::setText(const std::string& newText)
{
    // In markup mode text holds the stripped result, so the new string has to be compared with the
    // source it was parsed from.
    if (newText == (markup ? sourceText : text))
        return;
    text = newText;
    replaceSmartQuotes(text);
    if (markup) {
        // Parsing comes before the copies, which are made from the runs it finds, and before the
        // layout, which uses the stripped text, the runs and the images.
        parseMarkup();
        if (!linkedCopy)
            createLinkedCopies();
    }
    textChanged(0);
    if (markup && !linkedCopy) {
        for (TextField* copy : linkedCopies) {
            // The copies receive the size after this field's own layout, which may have raised the
            // height. They wrap at the same width and count down from the same height, so their
            // glyphs fall into the gaps left here.
            copy->width = width;
            copy->height = height;
            copy->wordWrap = wordWrap;
            // A copy parses the full source itself, so its character positions and runs match
            // those of this field.
            copy->setText(sourceText);
        }
    }
}

void TextField::textChanged(int32_t layoutStart)
{
    layoutLines(layoutStart);
    buildGlyphQuads();
    // Spans refer to character counts of the old text, so they are dropped after each change.
    resetColorSpans();
}

void TextField::setTextFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string formatted = formatSharedText(format, arguments);
    va_end(arguments);
    if (formatted == text)
        return;
    setText(formatted);
}

void TextField::appendText(const std::string& more)
{
    if (markup) {
        // Markup has to be parsed from the whole source, since a tag may begin in the old part and
        // close in the new one.
        setText(sourceText + more);
        return;
    }
    text += more;
    replaceSmartQuotes(text);
    textChanged(0);
}

void TextField::appendTextFormat(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string formatted = formatSharedText(format, arguments);
    va_end(arguments);
    if (markup) {
        setText(sourceText + formatted);
        return;
    }
    const int32_t oldLength = static_cast<int32_t>(text.size());
    text += formatted;
    replaceSmartQuotes(text);
    // Passing the old length lets the layout keep the finished lines and carry on from the last
    // one.
    textChanged(oldLength);
}

void TextField::enableMarkup()
{
    if (markup)
        return;
    markup = true;
    // Text set earlier is not parsed here; markup takes effect with the next text that is set.
    ensureColorStream();
}

DisplayObject* TextField::getInlineImage(int32_t index)
{
    if (index != 0)
        return nullptr;
    for (const InlineImage& image : inlineImages)
        if (image.sprite != nullptr)
            return image.sprite;
    return nullptr;
}

std::string TextField::toString() const
{
    return DisplayObject::toString() + ":" + fontName + ":" + text;
}

void TextField::setTexture(const std::string&, float, float) {}

void TextField::setTextureRegion(int32_t, int32_t, int32_t, int32_t) {}

// ---- measuring ---------------------------------------------------------------

float TextField::getTextHeight()
{
    ensureLayout();
    return textHeight;
}

float TextField::getTextWidth()
{
    ensureLayout();
    return textWidth;
}

void TextField::ensureLayout()
{
    // The fields compared here can be written directly, without a setter, so the measuring methods
    // check for a change before they trust the stored sizes. When nothing changed, no layout is
    // done.
    if (letterSpacing == layoutLetterSpacing && lineSpacing == layoutLineSpacing && width == layoutWidth &&
        height == layoutHeight)
        return;
    layoutLetterSpacing = letterSpacing;
    layoutLineSpacing = lineSpacing;
    layoutWidth = width;
    layoutHeight = height;
    dirty = true;
    layoutLines(0);
}

void TextField::sizeToText()
{
    // Both sizes are measured before either is stored. Asking for the height after changing the
    // width would trigger a new layout at that new width.
    const float newWidth = getTextWidth();
    const float newHeight = getTextHeight();
    width = newWidth;
    height = newHeight;
    appendDimensionsInvalidated(this);
    layoutLines(0);
    buildGlyphQuads();
}

void TextField::setLayoutValue(float value)
{
    if (value == spareSpacing)
        return;
    spareSpacing = value;
    layoutLines(0);
    buildGlyphQuads();
}

float TextField::getFlowWidth()
{
    ensureLayout();
    if (lines.empty())
        return textWidth;
    if (lines.size() == 1)
        return lines[0].width;
    // The lines are treated as one long strip in which all but the last are full. Three lines in a
    // field 100 wide, the last of them 40 wide, give 240.
    return static_cast<float>(lines.size() - 1) * width + lines.back().width;
}

void TextField::fitFontSize(int32_t minSize, int32_t maxSize)
{
    // layoutLines raises the height when the text does not fit, so the height to fit into must be
    // remembered before the first try.
    const float startHeight = height;
    // A copy is needed because setFont takes its name by reference and clears fontName before it
    // reads the name.
    const std::string name = fontName;
    for (int32_t size = maxSize; size >= minSize; --size) {
        setFont(name, size, 8, 9);
        layoutLines(0);
        // Sizes are tried from large to small, and the first that fits is kept: by width without
        // word wrap, by height with it. The smallest size is accepted even if the text is still
        // too big.
        if (size == minSize)
            break;
        if (!wordWrap && textWidth <= width)
            break;
        if (wordWrap && getTextHeight() <= startHeight)
            break;
    }
    buildGlyphQuads();
}

Vec2 TextField::getTextEndPosition() const
{
    if (!text.empty())
        return Vec2{endX, endY};
    switch (hAlignCode) {
    case 0:
        return Vec2{0.0f, height - (lineSpacing + cellHeight)};
    case kAlignRight:
        return Vec2{width, 0.0f};
    case kAlignCentre:
        return Vec2{width / 2.0f, 0.0f};
    default:
        return Vec2{0.0f, 0.0f};
    }
}

void TextField::onDimensionsChanged()
{
    DisplayObject::onDimensionsChanged();
    // buildGlyphQuads records the size it built for, so a notification that brings no new size
    // costs nothing.
    if (width == builtWidth && height == builtHeight)
        return;
    layoutLines(0);
    buildGlyphQuads();
}

// ---- runs and metrics ------------------------------------------------------------

FontData* TextField::outsideRunFont() const
{
    // A linked copy measures the text outside the runs with its parent's font, although it does
    // not draw it. Otherwise its own glyphs would drift away from the places the parent left free.
    if (linkedCopy && parentField != nullptr)
        return parentField->font;
    return font;
}

const StyleRun* TextField::runAt(int32_t index) const
{
    for (const StyleRun& run : runs)
        if (index >= run.textStart && index < run.textEnd)
            return &run;
    return nullptr;
}

void TextField::startRunCursor()
{
    // Has to be called before each walk through the text, because advanceRunCursor moves only
    // forwards.
    cursorRun = 0;
}

FontData* TextField::advanceRunCursor(int32_t index)
{
    // Runs are in text order and the walk goes forwards.
    while (cursorRun < runs.size() && index >= runs[cursorRun].textEnd)
        ++cursorRun;
    if (cursorRun < runs.size() && index >= runs[cursorRun].textStart) {
        const StyleRun& run = runs[cursorRun];
        if (run.style != nullptr) {
            // If the style's font cannot be found, the run is measured with the font used outside
            // the runs.
            FontData* runFont = findFont(run.style->fontFile, run.style->size);
            if (runFont != nullptr)
                return runFont;
        }
    }
    return outsideRunFont();
}

float TextField::advanceOf(FontData* glyphFont, unsigned char c) const
{
    if (c >= FontData::kGlyphCount || glyphFont == nullptr)
        return 0.0f;
    const FontGlyph& glyph = glyphFont->glyphs[c];
    if (!isBitmapField())
        return glyph.advance;
    float factor = glyph.advanceFactor;
    // A negative factor means the glyph has no width of its own, and the font's average for its
    // kind of letter is used. With a factor of 0.5 and a size of 10 the advance is 0.5 * 3 * 10,
    // which is 15.
    if (factor < 0.0f) {
        if (c >= 'a' && c <= 'z')
            factor = glyphFont->advanceLower;
        else if (c >= 'A' && c <= 'Z')
            factor = glyphFont->advanceUpper;
        else
            factor = glyphFont->advanceOther;
    }
    return factor * 3.0f * static_cast<float>(fontSize);
}

float TextField::kerningOf(FontData* glyphFont, unsigned char previous, unsigned char c) const
{
    if (glyphFont == nullptr || c >= FontData::kGlyphCount || previous >= FontData::kGlyphCount)
        return 0.0f;
    // The table belongs to the current glyph and is indexed by the character before it, so the
    // order of the arguments matters.
    return static_cast<float>(glyphFont->glyphs[c].kerning[previous]);
}

float TextField::lineHeightOf(const FontData* glyphFont) const
{
    if (glyphFont == nullptr)
        return 0.0f;
    // A bitmap font's lines are its cells.
    return glyphFont->bitmapTexture != nullptr ? 3.0f * static_cast<float>(fontSize) : glyphFont->lineHeight;
}

bool TextField::drawsCharacter(int32_t index, FontData* charFont) const
{
    const auto c = static_cast<unsigned char>(text[static_cast<size_t>(index)]);
    if (!isVisibleChar(c) || c >= FontData::kGlyphCount)
        return false;
    if (isBitmapField()) {
        if (bitmapGlyphCell(c) < 0)
            return false;
        return runAt(index) != nullptr || !linkedCopy;
    }
    if (charFont == nullptr || charFont->glyphs[c].present == 0)
        return false;
    // Text outside the runs is drawn by the main field, not by its copies. A run is drawn by the
    // field whose font lies on the same page, so main field and copies share out the characters
    // without overlap.
    if (runAt(index) == nullptr)
        return !linkedCopy;
    return charFont->page == font->page;
}

int32_t TextField::visibleCharsBefore(int32_t index) const
{
    int32_t count = 0;
    // Turns a position in the text into a count of visible characters, the unit used by slotGlyph,
    // colour spans and the reveal.
    const int32_t end = std::min(index, static_cast<int32_t>(text.size()));
    for (int32_t i = 0; i < end; ++i)
        if (isVisibleChar(static_cast<unsigned char>(text[static_cast<size_t>(i)])))
            ++count;
    return count;
}

// ---- layout ------------------------------------------------------------------------

bool TextField::wrapsBeforeWord(int32_t index)
{
    if (!wordWrap || index <= 0)
        return false;
    const auto c = static_cast<unsigned char>(text[static_cast<size_t>(index)]);
    // The question is asked only at the first letter after a space, so a word wider than the field
    // is not split but runs past the edge.
    if (c == ' ' || c == '\n' || text[static_cast<size_t>(index) - 1] != ' ')
        return false;
    // The word from here to the next space, newline or the end.
    float wordWidth = 0.0f;
    // The look-ahead moves the shared run cursor, and the layout loop is still at the start of the
    // word, so the cursor is put back afterwards.
    const size_t saved = cursorRun;
    for (size_t j = static_cast<size_t>(index); j < text.size(); ++j) {
        const auto d = static_cast<unsigned char>(text[j]);
        if (d == ' ' || d == '\n')
            break;
        FontData* charFont = advanceRunCursor(static_cast<int32_t>(j));
        wordWidth += advanceOf(charFont, d) + kerningOf(charFont, static_cast<unsigned char>(text[j - 1]), d) +
                     letterSpacing;
    }
    cursorRun = saved;
    // In a field 100 wide, with the pen at 80 and a word of 30, the sum is 110 and the word goes
    // to the next line. A word ending exactly at the width stays.
    return layoutX + wordWidth > width;
}

void TextField::layoutLines(int32_t start)
{
    if (!fontLoaded())
        return;
    // A running reveal starts over from the first character being laid out, and its delay is
    // loaded again.
    if (revealActive) {
        revealPosition = static_cast<float>(start);
        revealDelayLeft = revealDelay;
    }
    TextLine current;
    bool open = false;
    layoutX = 0.0f;
    if (start <= 0 || lines.empty()) {
        start = 0;
        lines.clear();
    } else {
        // The last line is taken back and reopened, with the pen at its end, so that appended text
        // can continue on it. The earlier lines stay as they are.
        current = lines.back();
        lines.pop_back();
        open = true;
        layoutX = current.width;
    }

    const int32_t length = static_cast<int32_t>(text.size());
    startRunCursor();
    FontData* previousFont = outsideRunFont();
    for (int32_t i = start; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        const auto p = static_cast<unsigned char>(i > 0 ? text[static_cast<size_t>(i) - 1] : 0);
        FontData* charFont = advanceRunCursor(i);
        const bool last = i == length - 1;
        if (!open) {
            // Seeded with the font in effect, so that an empty line keeps its room.
            current = TextLine();
            current.first = i;
            current.height = ascentOf(charFont);
            current.lineHeight = lineHeightOf(charFont);
            open = true;
        }
        float imageAdvance = 0.0f;
        // Several images can sit at one position, as a tag with num makes copies, so their widths
        // and margins are added up.
        for (const InlineImage& image : inlineImages)
            if (image.position == i)
                imageAdvance += image.marginLeft + image.w * image.scale + image.marginRight;
        layoutX += imageAdvance;

        if (wrapsBeforeWord(i)) {
            // The trailing space's advance leaves the line; its word spacing stays.
            layoutX -= letterSpacing + advanceOf(previousFont, ' ') +
                       (i > 1 ? kerningOf(previousFont, static_cast<unsigned char>(text[static_cast<size_t>(i) - 2]), ' ')
                              : 0.0f);
            // The images before this character move to the new line with it, so their width is
            // taken off the old line and starts the new one.
            layoutX -= imageAdvance;
            current.width = layoutX;
            lines.push_back(current);
            current = TextLine();
            current.first = i;
            const float end = imageAdvance + letterSpacing + advanceOf(charFont, c) + kerningOf(charFont, p, c);
            current.spans.emplace_back(imageAdvance, end);
            current.count = 1;
            current.height = ascentOf(charFont);
            current.lineHeight = lineHeightOf(charFont);
            layoutX = end;
            if (last) {
                current.width = layoutX;
                lines.push_back(current);
                open = false;
            }
            previousFont = charFont;
            // The character that caused the wrap has already been placed at the start of the new
            // line, and going on would count it twice.
            continue;
        }

        if (c == '\n') {
            current.width = layoutX;
            lines.push_back(current);
            open = false;
            layoutX = 0.0f;
            // A newline ending the text still opens one more, empty line. "a\n" therefore measures
            // two lines, the second with a count of 0.
            if (last) {
                TextLine empty;
                empty.first = i + 1;
                empty.height = ascentOf(charFont);
                empty.lineHeight = lineHeightOf(charFont);
                lines.push_back(empty);
            }
            previousFont = charFont;
            continue;
        }

        // A carriage return takes no room.
        float step = 0.0f;
        if (c != '\r') {
            step = letterSpacing + advanceOf(charFont, c) + (i > 0 ? kerningOf(charFont, p, c) : 0.0f);
            if (c == ' ' && !last)
                step += wordSpacing;
        }
        current.spans.emplace_back(layoutX, layoutX + step);
        ++current.count;
        layoutX += step;
        // One line can mix fonts, so it takes the largest ascent and line height among its
        // characters.
        current.height = std::max(current.height, ascentOf(charFont));
        current.lineHeight = std::max(current.lineHeight, lineHeightOf(charFont));
        if (last) {
            current.width = layoutX;
            lines.push_back(current);
            open = false;
        }
        previousFont = charFont;
    }
    if (open) {
        current.width = layoutX;
        lines.push_back(current);
    }

    textWidth = 0.0f;
    textHeight = 0.0f;
    for (size_t k = 0; k < lines.size(); ++k) {
        textWidth = std::max(textWidth, lines[k].width);
        // The first line contributes its ascent and later lines their line height. With an ascent
        // of 20, a line height of 24 and a spacing of 2, three lines give 22 + 26 + 26 = 74.
        textHeight += baselineStep(lines, k) + lineSpacing;
    }
    // The field grows to hold its text but is not shrunk here; sizeToText does that.
    if (height < textHeight) {
        height = textHeight;
        appendDimensionsInvalidated(this);
    }
    // Recorded after the height may have grown. Taken earlier, the old height would make
    // ensureLayout repeat the layout on its next call.
    layoutLetterSpacing = letterSpacing;
    layoutLineSpacing = lineSpacing;
    layoutWidth = width;
    layoutHeight = height;
    dirty = true;
}

// ---- glyph quads -----------------------------------------------------------------

void TextField::resizeStreams(int32_t slots)
{
    if (slots == quadSlots)
        return;
    quadSlots = slots;
    // Each slot is one quad of four vertices. Positions, texture coordinates and, if present,
    // colours must keep the same number of vertices, since one index addresses all three.
    const auto vertices = static_cast<uint32_t>(slots * 4);
    positions->setVertexCount(vertices);
    texCoords->setVertexCount(vertices);
    if (colours)
        colours->setVertexCount(vertices);
}

void TextField::writeQuad(int32_t slot, float x0, float y0, float x1, float y1, float u, float v, float uSize,
                          float vSize)
{
    auto* p = reinterpret_cast<float*>(positions->getData()) + slot * 12;
    // The corners run from bottom left over top left and top right to bottom right, with y growing
    // upwards. Slot 2 starts at float 24 of the positions and at float 16 of the texture
    // coordinates.
    const float corners[12] = {x0, y0, 0.0f, x0, y1, 0.0f, x1, y1, 0.0f, x1, y0, 0.0f};
    std::copy(corners, corners + 12, p);
    auto* t = reinterpret_cast<float*>(texCoords->getData()) + slot * 8;
    // v grows downwards in the texture, so the bottom corners take v + vSize.
    const float uv[8] = {u, v + vSize, u, v, u + uSize, v, u + uSize, v + vSize};
    std::copy(uv, uv + 8, t);
}

void TextField::clearSlot(int32_t slot)
{
    auto* p = reinterpret_cast<float*>(positions->getData()) + slot * 12;
    // A quad with all corners in one point covers nothing, so the slot stays in place and the
    // numbering of the others holds.
    std::fill(p, p + 12, 0.0f);
    auto* t = reinterpret_cast<float*>(texCoords->getData()) + slot * 8;
    std::fill(t, t + 8, 0.0f);
}

void TextField::writeSlotColor(int32_t slot, const uint8_t rgba[4])
{
    // Does nothing when there is no colour data or the slot is out of range, so callers need no
    // check of their own.
    if (!colours || colours->getData() == nullptr || slot < 0 || slot >= quadSlots)
        return;
    uint8_t* c = colours->getData() + slot * 16;
    for (int v = 0; v < 4; ++v)
        std::copy(rgba, rgba + 4, c + v * 4);
}

void TextField::fillQuadIndices(std::vector<uint16_t>& indices, int32_t quads)
{
    const size_t needed = static_cast<size_t>(std::max(0, quads)) * 6;
    const size_t had = indices.size() / 6;
    if (indices.size() >= needed)
        return;
    indices.resize(needed);
    static const uint16_t pattern[6] = {2, 1, 0, 0, 3, 2};
    // Only the missing quads are added, and the vector does not shrink. Quad 1 gets 6, 5, 4, 4, 7,
    // 6: the pattern moved on by four vertices.
    for (size_t q = had; q < needed / 6; ++q)
        for (int k = 0; k < 6; ++k)
            indices[q * 6 + static_cast<size_t>(k)] = static_cast<uint16_t>(pattern[k] + 4 * q);
}

void TextField::pointIndexData()
{
    IndexBuffer* buffer = renderData->getIndexBuffer();
    std::vector<uint16_t>* source = markup ? &ownIndices : &sharedQuadIndices();
    // A partial reveal of a field with two halves has its own index list, which takes precedence
    // over the full one.
    if (!revealIndices.empty())
        source = &revealIndices;
    if (drawnSlots <= 0 || source->empty()) {
        buffer->setTriangles(false, nullptr, 0, 0, 0, kGLUnsignedShort);
    } else {
        // The buffer is handed a pointer into the vector, not the vector itself, so this method
        // must run again whenever that storage may have moved. Each slot makes two triangles.
        buffer->setTriangles(false, source->data(), 0, 0, drawnSlots * 2, kGLUnsignedShort);
    }
    renderData->vertexCount = quadSlots * 4;
}

void TextField::buildGlyphQuads()
{
    if (!fontLoaded())
        return;
    const int32_t length = static_cast<int32_t>(text.size());
    visibleCount = 0;
    quadCount = 0;
    startRunCursor();
    for (int32_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
        if (isVisibleChar(c))
            ++visibleCount;
        // A first pass counts the quads, so that the streams have their final size before the
        // second pass writes into them.
        if (drawsCharacter(i, advanceRunCursor(i)))
            ++quadCount;
    }
    // With a shadow or markup there are two slots per glyph, the shadows in the first half and the
    // letters in the second, so that shadows are drawn underneath. Five glyphs use slots 0 to 4
    // for shadows and 5 to 9 for letters.
    const bool doubled = shadowOn || markup;
    const int32_t perGlyph = doubled ? 2 : 1;
    // Beyond what 16-bit indices reach the rest of the text is not drawn.
    quadCount = std::min(quadCount, kMaxQuadSlots / perGlyph);
    slotGlyph.assign(static_cast<size_t>(quadCount), 0);
    if (quadCount == 0) {
        resizeStreams(0);
        drawnSlots = 0;
        // The old reveal indices must go before pointIndexData, which would otherwise choose them
        // for an empty field.
        revealIndices.clear();
        pointIndexData();
        flags &= ~kDrawable;
        recordBuild();
        return;
    }

    const int32_t slots = quadCount * perGlyph;
    resizeStreams(slots);
    if (doubled)
        ensureColorStream();
    if (markup) {
        fillQuadIndices(ownIndices, slots);
    } else {
        std::vector<uint16_t>& shared = sharedQuadIndices();
        const uint16_t* before = shared.data();
        fillQuadIndices(shared, slots);
        // Growing the shared vector can move its storage, while the other plain fields have given
        // their index buffers the old address. They are all pointed at the new one here.
        if (shared.data() != before)
            for (TextField* field : textFieldRegistry())
                if (field != this && !field->markup)
                    field->pointIndexData();
    }

    const int32_t mainBase = doubled ? quadCount : 0;
    const bool bitmap = isBitmapField();
    const float cell = 3.0f * static_cast<float>(fontSize);
    const uint8_t fieldRGBA[4] = {static_cast<uint8_t>((color >> 16) & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
                                  static_cast<uint8_t>(color & 0xFF), 255};
    // y is measured upwards from the bottom. Alignment 0 starts at the field's top edge; the
    // others start at the text's own height, which puts the last line at the bottom.
    float y = vAlignCode != 0 ? textHeight : height;
    float x = 0.0f;
    int32_t quad = 0;
    int32_t visibleIndex = 0;
    startRunCursor();
    for (size_t k = 0; k < lines.size(); ++k) {
        const TextLine& line = lines[k];
        x = 0.0f;
        if (hAlignCode == kAlignCentre)
            x = std::round((width - line.width) / 2.0f);
        else if (hAlignCode == kAlignRight)
            x = std::round(width - line.width);
        // The pen goes down to the baseline by the same step layoutLines added to the text height,
        // so the drawn and the measured text agree.
        y -= baselineStep(lines, k);
        for (int32_t j = line.first; j < line.first + line.count && j < length; ++j) {
            const auto c = static_cast<unsigned char>(text[static_cast<size_t>(j)]);
            FontData* charFont = advanceRunCursor(j);
            for (InlineImage& image : inlineImages)
                if (image.position == j && image.before)
                    placeInlineImage(image, x, y, line.height);
            if (c == '\r')
                continue;
            const FontGlyph& glyph = glyphOf(charFont, c);
            if (j > 0)
                x += kerningOf(charFont, static_cast<unsigned char>(text[static_cast<size_t>(j) - 1]), c);
            x += glyph.bearingX;
            const float descent = glyph.height - glyph.bearingY;
            // The pen is lowered to the glyph's bottom edge for the quad and raised again after
            // it. A glyph 10 high with a bearing of 7 reaches 3 below the baseline.
            y -= descent;
            if (quad < quadCount && drawsCharacter(j, charFont)) {
                float x0 = x, y0 = y, x1 = x + cell, y1 = y + cell;
                if (!bitmap) {
                    const float s = glyph.pageScale;
                    x0 = x - s;
                    y0 = y - s;
                    // The quad is widened by pageScale on all sides. With a quad width of 12 and a
                    // scale of 1 it runs from x - 1 to x + 13, which makes 14.
                    x1 = x0 + glyph.quadWidth + 2.0f * s;
                    y1 = y0 + glyph.quadHeight + 2.0f * s;
                }
                writeQuad(mainBase + quad, x0, y0, x1, y1, glyph.u, glyph.v, glyph.uSize, glyph.vSize);
                // The index counts the visible characters of the whole text, including those
                // another field draws. This keeps the reveal of the main field and its copies in
                // step.
                slotGlyph[static_cast<size_t>(quad)] = visibleIndex;
                if (markup) {
                    const StyleRun* run = runAt(j);
                    const TextStyle* style = run != nullptr ? run->style : nullptr;
                    uint8_t rgba[4] = {fieldRGBA[0], fieldRGBA[1], fieldRGBA[2], 255};
                    if (style != nullptr && style->colour >= 0) {
                        rgba[0] = static_cast<uint8_t>((style->colour >> 16) & 0xFF);
                        rgba[1] = static_cast<uint8_t>((style->colour >> 8) & 0xFF);
                        rgba[2] = static_cast<uint8_t>(style->colour & 0xFF);
                    }
                    writeSlotColor(mainBase + quad, rgba);
                    bool shadowed = false;
                    float ox = 0.0f, oy = 0.0f;
                    uint8_t shade[4] = {0, 0, 0, 0};
                    if (style != nullptr && style->shadow) {
                        shadowed = true;
                        ox = style->shadowOffsetX;
                        oy = style->shadowOffsetY;
                        shade[0] = static_cast<uint8_t>((style->shadowColour >> 16) & 0xFF);
                        shade[1] = static_cast<uint8_t>((style->shadowColour >> 8) & 0xFF);
                        shade[2] = static_cast<uint8_t>(style->shadowColour & 0xFF);
                        shade[3] = alphaToByte(style->shadowAlpha);
                    } else if (run == nullptr && shadowOn) {
                        shadowed = true;
                        ox = shadowOffsetX;
                        oy = shadowOffsetY;
                        std::copy(shadowColour, shadowColour + 3, shade);
                        shade[3] = alphaToByte(shadowAlpha);
                    }
                    if (shadowed) {
                        writeQuad(quad, x0 + ox, y0 + oy, x1 + ox, y1 + oy, glyph.u, glyph.v, glyph.uSize,
                                  glyph.vSize);
                        writeSlotColor(quad, shade);
                    } else {
                        // The slot may still hold a shadow from the previous text, so it has to be
                        // emptied.
                        clearSlot(quad);
                    }
                }
                ++quad;
            }
            if (isVisibleChar(c))
                ++visibleIndex;
            // The side bearing moved only the quad. It is taken back so that the pen goes on by
            // the advance.
            x -= glyph.bearingX;
            x += letterSpacing + advanceOf(charFont, c) + (c == ' ' ? wordSpacing : 0.0f);
            y += descent;
            for (InlineImage& image : inlineImages)
                if (image.position == j && !image.before)
                    placeInlineImage(image, x, y, line.height);
        }
        y -= lineSpacing;
    }
    if (!markup && shadowOn)
        placeShadowQuads();
    endX = x;
    // The loop took off the line spacing after the last line too, so it is added back to reach
    // that line's baseline.
    endY = y + lineSpacing;

    positions->setData(positions->getData(), positions->vertexCount, positions->capacity);
    texCoords->setData(texCoords->getData(), texCoords->vertexCount, texCoords->capacity);
    // Plain fields get their colours in a separate pass, which can be repeated without a new
    // build. In markup they were written with each glyph above.
    if (!markup)
        refreshColors();
    else if (colours)
        colours->setData(colours->getData(), colours->vertexCount, colours->capacity);
    // Comes after the quads, because it needs the final quadCount and slotGlyph, and sets how many
    // slots are drawn.
    updateRevealIndices();
    recordBuild();
    updateDrawableFlag();
}

void TextField::recordBuild()
{
    // submitRenderData compares these values with the current ones to decide on a rebuild, so a
    // new property that affects the quads must be recorded here and compared there.
    builtWidth = width;
    builtHeight = height;
    builtHAlign = hAlignCode;
    builtVAlign = vAlignCode;
    builtLetterSpacing = letterSpacing;
    builtLineSpacing = lineSpacing;
    builtColourKey = colourKey();
    dirty = false;
}

void TextField::placeShadowQuads()
{
    auto* p = reinterpret_cast<float*>(positions->getData());
    auto* t = reinterpret_cast<float*>(texCoords->getData());
    for (int32_t q = 0; q < quadCount; ++q) {
        // The letters sit in the second half and their shadows in the first. The shadow of glyph 1
        // among five is made from slot 6 and written to slot 1.
        const float* mainP = p + (quadCount + q) * 12;
        float* shadowP = p + q * 12;
        for (int v = 0; v < 4; ++v) {
            shadowP[v * 3] = mainP[v * 3] + shadowOffsetX;
            shadowP[v * 3 + 1] = mainP[v * 3 + 1] + shadowOffsetY;
            shadowP[v * 3 + 2] = mainP[v * 3 + 2];
        }
        std::copy(t + (quadCount + q) * 8, t + (quadCount + q) * 8 + 8, t + q * 8);
    }
}

void TextField::placeInlineImage(InlineImage& image, float& x, float y, float lineHeight)
{
    // The pen moves by the margins and the scaled width, just as layoutLines counted them. A
    // change to one sum must be made in the other, or text after an image would shift.
    x += image.marginLeft;
    if (image.sprite != nullptr) {
        float py = y + image.y;
        const float room = lineHeight - image.h * image.scale;
        if (image.vAlign == 0)
            py += room;
        else if (image.vAlign == 6)
            py += room / 2.0f;
        image.sprite->setPosition(x + image.x, py, 0.0f);
    }
    x += image.w * image.scale + image.marginRight;
}

// ---- colours ---------------------------------------------------------------------

uint32_t TextField::colourKey() const
{
    // Colour and alpha are packed into one number so that a single comparison finds a change.
    // 0x102030 at full alpha gives 0x102030FF.
    return (static_cast<uint32_t>(color & 0xFFFFFF) << 8) | alphaToByte(alpha);
}

bool TextField::hasColorStream() const
{
    return colours != nullptr && colourStreamAttached;
}

void TextField::ensureColorStream()
{
    if (!colours) {
        colours = std::make_unique<VertexAttributeArray>(kColourSlot, kGLUnsignedByte, 4, 0, true);
        // A stream made late gets the size of the existing ones; resizeStreams returns early when
        // the slot count is unchanged and would not do it.
        colours->setVertexCount(static_cast<uint32_t>(quadSlots * 4));
    }
    if (!colourStreamAttached) {
        renderData->getGeometry()->addAttributeArray(colours.get());
        colourStreamAttached = true;
    }
    renderData->renderState.setVertexColorsEnabled(true);
}

void TextField::updateColorStreamUse()
{
    if (markup || shadowOn || charColors) {
        ensureColorStream();
        return;
    }
    // When nothing needs colours per vertex any more, the array is detached but kept, and can be
    // attached again. The field then takes its colour from the render state.
    if (colourStreamAttached) {
        renderData->getGeometry()->removeAttributeArray(colours.get());
        colourStreamAttached = false;
    }
    renderData->renderState.setVertexColorsEnabled(false);
}

void TextField::refreshColors()
{
    if (markup)
        return;
    updateColorStreamUse();
    if (!colourStreamAttached || colours->getData() == nullptr)
        return;
    const int32_t mainBase = shadowOn ? quadCount : 0;
    if (shadowOn) {
        const uint8_t shade[4] = {shadowColour[0], shadowColour[1], shadowColour[2], alphaToByte(shadowAlpha)};
        for (int32_t q = 0; q < quadCount; ++q)
            writeSlotColor(q, shade);
    }
    const uint8_t own[4] = {static_cast<uint8_t>((color >> 16) & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
                            static_cast<uint8_t>(color & 0xFF), alphaToByte(alpha)};
    for (int32_t q = 0; q < quadCount; ++q)
        writeSlotColor(mainBase + q, own);
    if (charColors) {
        // Spans are written after the field's own colour and in the order they were added, so a
        // later span wins where two overlap.
        for (const ColorSpan& span : colorSpans) {
            for (int32_t q = 0; q < quadCount; ++q) {
                const int32_t glyph = slotGlyph[static_cast<size_t>(q)];
                if (glyph >= span.first && glyph < span.first + span.count)
                    writeSlotColor(mainBase + q, span.rgba);
            }
        }
    }
    colours->setData(colours->getData(), colours->vertexCount, colours->capacity);
}

void TextField::resetColorSpans()
{
    // charColors stays on, so the new text gets the plain colour at once and can take new spans.
    colorSpans.clear();
    if (charColors)
        refreshColors();
}

void TextField::setShadow(int32_t colour, float shadowAlphaValue, float offsetX, float offsetY)
{
    const uint8_t r = static_cast<uint8_t>((colour >> 16) & 0xFF);
    const uint8_t g = static_cast<uint8_t>((colour >> 8) & 0xFF);
    const uint8_t b = static_cast<uint8_t>(colour & 0xFF);
    // Setting nearly the same shadow again returns here and saves a full rebuild.
    if (shadowOn && shadowColour[0] == r && shadowColour[1] == g && shadowColour[2] == b &&
        std::fabs(shadowAlpha - shadowAlphaValue) <= 0.01f && std::fabs(shadowOffsetX - offsetX) <= 0.01f &&
        std::fabs(shadowOffsetY - offsetY) <= 0.01f)
        return;
    shadowColour[0] = r;
    shadowColour[1] = g;
    shadowColour[2] = b;
    shadowAlpha = shadowAlphaValue;
    shadowOffsetX = offsetX;
    shadowOffsetY = offsetY;
    shadowOn = true;
    ensureColorStream();
    // Switching the shadow changes the number of slots per glyph, so new colours alone would not
    // be enough.
    buildGlyphQuads();
}

void TextField::clearShadow()
{
    if (!shadowOn)
        return;
    shadowOn = false;
    updateColorStreamUse();
    buildGlyphQuads();
}

void TextField::colorRange(int32_t start, int32_t count, int32_t colour, float colourAlpha)
{
    const int32_t length = static_cast<int32_t>(text.size());
    if (markup || start < 0 || start >= length || count <= 0)
        return;
    charColors = true;
    // Cut to the rest of the text before start + count is formed, which keeps a very large count
    // from overflowing.
    count = std::min(count, length - start);
    // Spans are stored in visible characters. If one of the first three characters is not visible,
    // a start of 3 becomes glyph 2.
    const int32_t first = visibleCharsBefore(start);
    const int32_t glyphs = visibleCharsBefore(start + count) - first;
    ColorSpan span;
    span.first = static_cast<uint16_t>(std::min(first, 0xFFFF));
    span.count = static_cast<uint16_t>(std::min(glyphs, 0xFFFF));
    span.rgba[0] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    span.rgba[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    span.rgba[2] = static_cast<uint8_t>(colour & 0xFF);
    span.rgba[3] = alphaToByte(colourAlpha);
    colorSpans.push_back(span);
    refreshColors();
}

bool TextField::colorSubstring(const std::string& substring, int32_t colour, int32_t skip, int32_t last)
{
    if (markup || substring.empty() || substring.size() > text.size())
        return false;
    bool coloured = false;
    int32_t occurrence = 0;
    // The search goes on one character after each match, so overlapping matches count: "aa" is
    // found twice in "aaa". Occurrences count from 0; skip 1 with last 1 colours just the second,
    // and a negative last goes on to the end.
    for (size_t at = text.find(substring); at != std::string::npos; at = text.find(substring, at + 1)) {
        if (occurrence >= skip) {
            colorRange(static_cast<int32_t>(at), static_cast<int32_t>(substring.size()), colour, 1.0f);
            coloured = true;
        }
        if (last >= 0 && occurrence == last)
            break;
        ++occurrence;
    }
    return coloured;
}

void TextField::enableCharColors()
{
    if (markup || charColors)
        return;
    charColors = true;
    refreshColors();
}

void TextField::disableCharColors()
{
    if (markup || !charColors)
        return;
    charColors = false;
    refreshColors();
}

// ---- reveal --------------------------------------------------------------------------

void TextField::startReveal(int32_t charsPerSecond, float delay)
{
    if (!revealRegistered) {
        addGlobalEventListener(kGlobalFrameTick, FunctorWrapper(this, &TextField::revealStep));
        // The flag keeps a second call from adding a second listener, which would double the
        // speed, and tells the destructor to remove it.
        revealRegistered = true;
    }
    revealActive = true;
    // Position and remaining delay are not set here. layoutLines does that while a reveal is
    // active, so text set after this call appears from its beginning.
    revealSpeed = charsPerSecond;
    revealDelay = delay;
    for (TextField* copy : linkedCopies)
        copy->startReveal(charsPerSecond, delay);
    updateRevealIndices();
}

void TextField::finishReveal()
{
    // The reveal stays active, so the next text laid out is revealed in its turn.
    revealPosition = static_cast<float>(visibleCount);
    revealDelayLeft = 0.0f;
    for (TextField* copy : linkedCopies)
        copy->finishReveal();
    updateRevealIndices();
}

void TextField::revealStep(Event*)
{
    const float t = frameSeconds;
    if (revealPosition < static_cast<float>(visibleCount)) {
        // The delay runs out first, and the frame that uses up the rest of it shows no new
        // character. After that, a speed of 20 with frames of 0.05 seconds adds one character per
        // frame.
        if (revealDelayLeft > 0.0f)
            revealDelayLeft -= t;
        else
            revealPosition += static_cast<float>(revealSpeed) * t;
        revealPosition = std::min(revealPosition, static_cast<float>(visibleCount));
    }
    updateRevealIndices();
}

void TextField::updateRevealIndices()
{
    const bool doubled = shadowOn || markup;
    revealIndices.clear();
    if (!revealActive || revealPosition >= static_cast<float>(visibleCount)) {
        // With everything shown, revealIndices is empty and pointIndexData returns to the full
        // index list.
        drawnSlots = quadSlots;
        pointIndexData();
        return;
    }
    const auto shown = static_cast<int32_t>(std::floor(revealPosition));
    int32_t glyphs = 0;
    // slotGlyph rises from quad to quad, so the first one not yet due ends the count. A copy that
    // draws only late characters stays empty until the reveal reaches them.
    while (glyphs < quadCount && slotGlyph[static_cast<size_t>(glyphs)] < shown)
        ++glyphs;
    if (!doubled) {
        // Without a second half the shown glyphs are the first quads, so drawing fewer triangles
        // is enough.
        drawnSlots = glyphs;
        pointIndexData();
        return;
    }
    // The shown glyphs' shadow quads and main quads, from both halves.
    revealIndices.reserve(static_cast<size_t>(glyphs) * 12);
    static const uint16_t pattern[6] = {2, 1, 0, 0, 3, 2};
    // The shown glyphs lie in two separate stretches. With five glyphs of which two are shown, the
    // list covers slots 0, 1, 5 and 6, and four slots are drawn.
    for (int32_t half = 0; half < 2; ++half) {
        for (int32_t q = 0; q < glyphs; ++q) {
            const int32_t slot = half * quadCount + q;
            for (uint16_t k : pattern)
                revealIndices.push_back(static_cast<uint16_t>(k + 4 * slot));
        }
    }
    drawnSlots = glyphs * 2;
    pointIndexData();
}

// ---- drawing ----------------------------------------------------------------------

void TextField::prepareRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    const uint32_t key = colourKey();
    if (key != builtColourKey) {
        // In markup the colours are written while the quads are built, so a new colour means a new
        // build. Other fields with a colour stream rewrite just their colours.
        if (markup && !linkedCopy)
            buildGlyphQuads();
        else if (!markup && (charColors || shadowOn))
            refreshColors();
        builtColourKey = key;
    }
    const bool streamColours = markup || linkedCopy || charColors || shadowOn;
    // With streamed colours the field's colour is already in the vertices, so the colour set here
    // is white.
    const uint32_t rgb = streamColours ? 0xFFFFFFu : static_cast<uint32_t>(color & 0xFFFFFF);
    data->renderState.setColor(static_cast<int32_t>((rgb << 8) | alphaByte));
    data->selectRenderQueue(this, getLayer());
    data->renderState.getShaderProgram();
}

void TextField::submitRenderData(RenderData* data)
{
    if (data == nullptr)
        return;
    // Alignment, spacing and size are plain members that others set directly, as Slider::init does
    // with hAlignCode. The check here picks up such changes before the text is drawn.
    if (dirty || width != builtWidth || height != builtHeight || hAlignCode != builtHAlign ||
        vAlignCode != builtVAlign || letterSpacing != builtLetterSpacing || lineSpacing != builtLineSpacing)
        buildGlyphQuads();
    data->vertexCount = quadSlots * 4;
    if ((data->queueFlags & RenderData::kQueueOrderedOpaque) != 0) {
        computeDepth(width / 2.0f, height / 2.0f, 0.0f, 1.0f);
        data->sortDepth = getSortDepth();
    }
    data->submitToQueue(getRenderQueueIndex(), getLayer());
}

bool TextField::isCulled()
{
    Layer* owner = getLayer();
    if (owner == nullptr || owner->getCamera() == nullptr)
        return false;
    Camera* camera = owner->getCamera();
    camera->updateMatrices();
    // The test uses the text's own box, which can be wider than the field. Centred text 140 wide
    // in a field of 100 starts at -20.
    float left = 0.0f;
    if (hAlignCode == kAlignRight)
        left = -(textWidth - width);
    else if (hAlignCode == kAlignCentre)
        left = -(textWidth - width) / 2.0f;
    const float corners[4][2] = {
        {left, 0.0f}, {left, textHeight}, {left + textWidth, textHeight}, {left + textWidth, 0.0f}};
    const float* w = world.m;
    const float* vp = camera->viewProjection.m;
    Vec2 projected[4];
    for (int i = 0; i < 4; ++i) {
        const float lx = corners[i][0];
        const float ly = corners[i][1];
        // The corners have a local z of 0, so the matrix column for z is left out. The entries 12
        // to 14 hold the translation.
        const float wx = w[0] * lx + w[4] * ly + w[12];
        const float wy = w[1] * lx + w[5] * ly + w[13];
        const float wz = w[2] * lx + w[6] * ly + w[14];
        const float cx = vp[0] * wx + vp[4] * wy + vp[8] * wz + vp[12];
        const float cy = vp[1] * wx + vp[5] * wy + vp[9] * wz + vp[13];
        const float cz = vp[2] * wx + vp[6] * wy + vp[10] * wz + vp[14];
        const float cw = vp[3] * wx + vp[7] * wy + vp[11] * wz + vp[15];
        if (cw == 0.0f || cz / cw > 1.0f)
            return true;
        projected[i] = Vec2{cx / cw, cy / cw};
    }
    ConvexQuad textQuad;
    setConvexQuad(textQuad, projected);
    ConvexQuad viewSquare;
    setViewSquare(viewSquare);
    return convexQuadsOverlap(textQuad, viewSquare) == 0;
}

// ---- markup ----------------------------------------------------------------------------

void TextField::clearInlineImages()
{
    for (InlineImage& image : inlineImages) {
        // The sprites are children of the field and are released through it, before the list that
        // points at them is emptied.
        if (image.sprite != nullptr)
            removeChildAndRelease(image.sprite);
        image.sprite = nullptr;
    }
    inlineImages.clear();
}

DisplayObject* TextField::createInlineSprite(InlineImage& image, bool widthGiven, bool heightGiven)
{
    if (image.name.empty())
        return nullptr;
    if (!isSafeImageName(image.name)) {
        logError(__FILE__, __func__, __LINE__, "image name refused: %s", image.name.c_str());
        return nullptr;
    }
    auto* sprite = new Sprite(image.name, 0.0f, 0.0f);
    sprite->setUnlit(true);
    addChild(sprite);
    // A side not given in the tag takes the sprite's own size. It is stored unscaled, as
    // layoutLines and placeInlineImage apply the scale themselves; only the sprite gets the scaled
    // size.
    if (!widthGiven)
        image.w = sprite->width;
    if (!heightGiven)
        image.h = sprite->height;
    sprite->setColor(image.color, -1.0f);
    sprite->width = image.w * image.scale;
    sprite->height = image.h * image.scale;
    appendDimensionsInvalidated(sprite);
    return sprite;
}

void TextField::parseMarkup()
{
    // The source is kept because text is replaced by the stripped result, while setText,
    // appendText and the linked copies need the tags.
    sourceText = text;
    const std::string& source = sourceText;
    std::string plain;
    runs.clear();
    clearInlineImages();
    const size_t length = source.size();
    size_t i = 0;
    size_t pending = 0;  // start of text not yet copied
    bool malformed = false;
    while (i < length && !malformed) {
        if (source.compare(i, 2, "[{") == 0 && length - i >= 4) {
            const size_t close = source.find('}', i + 2);
            if (close == std::string::npos) {
                malformed = true;
                break;
            }
            plain.append(source, pending, i - pending);
            InlineImage image;
            image.position = static_cast<int32_t>(plain.size());
            image.color = color & 0xFFFFFF;
            // A closing brace is known to exist and is among the characters searched for, so this
            // and the searches below end at the brace at the latest.
            size_t nameEnd = source.find_first_of(":}", i + 2);
            image.name = source.substr(i + 2, nameEnd - (i + 2));
            int32_t count = 1;
            bool widthGiven = false;
            bool heightGiven = false;
            size_t at = nameEnd;
            while (at < close && source[at] == ':') {
                const size_t keyEnd = source.find_first_of(":}", at + 1);
                const std::string key = source.substr(at + 1, keyEnd - (at + 1));
                // A key without a value ends the list of settings. Unknown keys and numbers that
                // cannot be read are passed over, and the defaults stay.
                if (keyEnd >= close) {
                    at = keyEnd;
                    break;
                }
                const size_t valueEnd = source.find_first_of(":}", keyEnd + 1);
                const std::string value = source.substr(keyEnd + 1, valueEnd - (keyEnd + 1));
                at = valueEnd;
                float number = 0.0f;
                if (key == "x" && parseFloatValue(value, number)) {
                    image.x = number;
                } else if (key == "y" && parseFloatValue(value, number)) {
                    image.y = number;
                } else if (key == "w" && parseFloatValue(value, number)) {
                    image.w = number;
                    widthGiven = true;
                } else if (key == "h" && parseFloatValue(value, number)) {
                    image.h = number;
                    heightGiven = true;
                } else if (key == "scale" && parseFloatValue(value, number)) {
                    image.scale = number;
                } else if (key == "marginLeft" && parseFloatValue(value, number)) {
                    image.marginLeft = number;
                } else if (key == "marginRight" && parseFloatValue(value, number)) {
                    image.marginRight = number;
                } else if (key == "color" && value.size() > 2) {
                    char* end = nullptr;
                    // The first two characters are skipped as a prefix, and all the rest must be
                    // hexadecimal: "0xFF8000" sets 0xFF8000, while a stray letter leaves the
                    // field's colour.
                    const long parsed = std::strtol(value.c_str() + 2, &end, 16);
                    if (end != nullptr && *end == '\0' && end != value.c_str() + 2)
                        image.color = static_cast<int32_t>(parsed & 0xFFFFFF);
                } else if (key == "vAlign") {
                    if (value == "t")
                        image.vAlign = 0;
                    else if (value == "b")
                        image.vAlign = 1;
                    else if (value == "c")
                        image.vAlign = 6;
                } else if (key == "num") {
                    count = std::atoi(value.c_str());
                }
            }
            i = close + 2;
            if (i >= length) {
                // The tag ends the text: the image follows the last character.
                image.position = std::max(0, image.position - 1);
                image.before = false;
            }
            pending = std::min(i, length);
            if (count > kMaxImagesPerTag) {
                logError(__FILE__, __func__, __LINE__, "image tag asks for %d copies; %d are shown", count,
                         kMaxImagesPerTag);
                count = kMaxImagesPerTag;
            }
            // A count of 0 or less, also the result of a num that is not a number, adds no image
            // at all. Each copy gets its own sprite.
            for (int32_t n = 0; n < count; ++n) {
                InlineImage copy = image;
                copy.sprite = createInlineSprite(copy, widthGiven, heightGiven);
                inlineImages.push_back(copy);
            }
            continue;
        }
        if (source.compare(i, 2, "[[") == 0 && length - i >= 6) {
            const size_t colon = source.find(':', i + 2);
            const size_t close = colon == std::string::npos ? std::string::npos : source.find("]]", colon + 1);
            if (close == std::string::npos) {
                malformed = true;
                break;
            }
            plain.append(source, pending, i - pending);
            // The run keeps its place in the source and in the stripped text. For "Say [[big:hi]]
            // now" the source part is 10 to 12 and the text part 4 to 6, and the result reads "Say
            // hi now".
            StyleRun run;
            run.markupStart = static_cast<int32_t>(i);
            run.styleName = source.substr(i + 2, colon - (i + 2));
            run.sourceStart = static_cast<int32_t>(colon + 1);
            run.sourceEnd = static_cast<int32_t>(close);
            run.after = static_cast<int32_t>(close + 2);
            run.textStart = static_cast<int32_t>(plain.size());
            // The inside of a run is copied as it stands, so tags within it are not read.
            plain.append(source, colon + 1, close - colon - 1);
            run.textEnd = static_cast<int32_t>(plain.size());
            run.style = findTextStyle(run.styleName);
            runs.push_back(run);
            i = close + 2;
            pending = i;
            continue;
        }
        ++i;
    }
    if (malformed) {
        // The text shows as typed, brackets and all.
        text = sourceText;
        // Runs and images found before the broken tag refer to positions in the stripped text,
        // which is given up here, so they go too.
        runs.clear();
        clearInlineImages();
        return;
    }
    if (pending < length)
        plain.append(source, pending, length - pending);
    text = plain;
}

void TextField::createLinkedCopies()
{
    if (linkedCopy)
        return;
    for (const StyleRun& run : runs) {
        if (run.style == nullptr)
            continue;
        FontData* runFont = findFont(run.style->fontFile, run.style->size);
        // A field draws from one texture, so a run on another page needs a field of its own. Runs
        // on this field's page need none.
        if (runFont == nullptr || runFont->page == font->page)
            continue;
        bool exists = false;
        // One copy per page is enough, as drawsCharacter lets it draw all runs on that page.
        // Copies stay from one text to the next and are found again here.
        for (TextField* copy : linkedCopies)
            exists = exists || (copy->font != nullptr && copy->font->page == runFont->page);
        if (exists)
            continue;
        auto* copy = new TextField(run.style->fontFile, run.style->size, 8, 9);
        copy->enableMarkup();
        // Marked as a copy before it gets any text, so that its own setText does not create
        // further copies.
        copy->linkedCopy = true;
        copy->parentField = this;
        copy->lineSpacing = lineSpacing;
        copy->letterSpacing = letterSpacing;
        copy->hAlignCode = hAlignCode;
        copy->vAlignCode = vAlignCode;
        copy->width = width;
        addChild(copy);
        linkedCopies.push_back(copy);
    }
}
