#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/scene/DisplayObject.h"
#include "velmar/engine/ui/TextStyle.h"

class Event;
class FontData;
class RenderData;
class VertexAttributeArray;

// One laid-out line of a text field.
struct TextLine {
    int32_t first = 0;    // index in the text of its first character
    int32_t count = 0;    // characters on it; a line-ending newline is not counted
    float width = 0.0f;   // x reached at its end
    float height = 0.0f;  // largest font ascent among its characters
    // Largest font line height among its characters (the font in effect for
    // an empty line): every line after the first sits that far plus the line
    // spacing below the one before it.
    float lineHeight = 0.0f;
    std::vector<std::pair<float, float>> spans;  // start and end x of each character
};

// A run of text in a named style (markup only).
struct StyleRun {
    int32_t markupStart = 0;  // in sourceText
    int32_t sourceStart = 0;  // its text in sourceText
    int32_t sourceEnd = 0;
    int32_t after = 0;  // index after its closing brackets
    int32_t textStart = 0;  // its text in text
    int32_t textEnd = 0;
    std::string styleName;
    const TextStyle* style = nullptr;  // none when the name is not registered
};

// An image placed in the text (markup only).
struct InlineImage {
    std::string name;
    DisplayObject* sprite = nullptr;  // a child of the field; none for an empty name
    int32_t position = 0;  // index in text at which it sits
    bool before = true;    // before the character at position, or after it
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float marginLeft = 0.0f;
    float marginRight = 0.0f;
    float scale = 1.0f;
    int32_t color = 0xFFFFFF;
    int32_t vAlign = 6;  // 0 top, 1 bottom, 6 centre within the line
};

// The display node that draws a string: glyphs of a cached font laid out in
// lines, one textured quad per visible character, with an optional drop
// shadow, per-character colours, a typewriter reveal and markup (styled
// runs and inline images). Glyphs of other font pages used by style runs
// are drawn by linked copies, children that lay out the same text.
class TextField : public DisplayObject {
public:
    static constexpr int32_t kAlignLeft = 2;
    static constexpr int32_t kAlignRight = 3;
    static constexpr int32_t kAlignCentre = 6;
    static constexpr int32_t kAlignTop = 0;
    static constexpr int32_t kAlignBottom = 1;
    // 16-bit indices reach this many quad slots.
    static constexpr int32_t kMaxQuadSlots = 16384;

    // A registered style name is applied; any other non-empty name is a font
    // file. Callers pass 8 and 9 for the bitmap grid.
    TextField(const std::string& styleOrFont = std::string(), int32_t size = 0, int32_t gridRows = 8,
              int32_t gridColumns = 9);
    ~TextField() override;

    virtual void sizeToText();
    virtual void setLayoutValue(float value);
    virtual float getFlowWidth();
    virtual void fitFontSize(int32_t minSize, int32_t maxSize);
    virtual void setText(const std::string& newText);
    virtual void setTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void enableMarkup();
    virtual DisplayObject* getInlineImage(int32_t index);
    virtual float getTextHeight();
    virtual float getTextWidth();
    virtual void ensureColorStream();
    // At least 6 x quads entries of the pattern 2, 1, 0, 0, 3, 2 (+ 4 per quad).
    virtual void fillQuadIndices(std::vector<uint16_t>& indices, int32_t quads);

    std::string toString() const override;
    void setTexture(const std::string& name, float width = 0.0f, float height = 0.0f) override;
    void setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH) override;
    void submitRenderData(RenderData* data) override;
    bool isCulled() override;
    void prepareRenderData(RenderData* data) override;
    void onDimensionsChanged() override;

    // 0 when name and size are the current ones, else 1 (with or without a font).
    int32_t setFont(const std::string& name, int32_t size, int32_t gridRows = 8, int32_t gridColumns = 9);
    void clearFont();
    // 0 for an unknown style; 1 otherwise, doing nothing when that definition is applied already.
    int32_t applyStyle(const std::string& name);
    const std::string& getText() const { return text; }
    void appendText(const std::string& more);
    void appendTextFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void setShadow(int32_t colour, float shadowAlphaValue, float offsetX, float offsetY);
    void clearShadow();
    void colorRange(int32_t start, int32_t count, int32_t colour, float colourAlpha);
    bool colorSubstring(const std::string& substring, int32_t colour, int32_t skip, int32_t last);
    void enableCharColors();
    void disableCharColors();
    void startReveal(int32_t charsPerSecond, float delay);
    void finishReveal();
    Vec2 getTextEndPosition() const;
    void resetColorSpans();

    void onFontLoaded(Event* event);
    void onFontUnloaded(Event* event);
    void revealStep(Event* event);

    // ---- layout engine ----
    void ensureLayout();
    void layoutLines(int32_t start);
    void buildGlyphQuads();
    bool wrapsBeforeWord(int32_t index);
    void parseMarkup();
    void createLinkedCopies();
    void updateRevealIndices();
    void refreshColors();
    void placeShadowQuads();

    // State read by widgets and tests.
    FontData* getFont() const { return font; }
    const std::string& getFontName() const { return fontName; }
    int32_t getFontSize() const { return fontSize; }
    const std::string& getStyleName() const { return styleName; }
    const std::string& getSourceText() const { return sourceText; }
    const std::vector<TextLine>& getLines() const { return lines; }
    const std::vector<StyleRun>& getRuns() const { return runs; }
    const std::vector<InlineImage>& getInlineImages() const { return inlineImages; }
    const std::vector<TextField*>& getLinkedCopies() const { return linkedCopies; }
    bool isMarkup() const { return markup; }
    bool isLinkedCopy() const { return linkedCopy; }
    bool hasShadow() const { return shadowOn; }
    bool hasCharColors() const { return charColors; }
    int32_t getQuadCount() const { return quadCount; }
    int32_t getVisibleCount() const { return visibleCount; }
    // Quad slots the render data draws now (reveal and shadow included).
    int32_t getDrawnQuadSlots() const { return drawnSlots; }
    float getRevealPosition() const { return revealPosition; }
    bool isRevealActive() const { return revealActive; }
    bool isDirty() const { return dirty; }
    float getCellHeight() const { return cellHeight; }
    // The glyph vertices: per quad slot four corners of x, y, z and u, v;
    // colours as RGBA bytes (empty without a colour stream).
    const VertexAttributeArray* getPositionStream() const { return positions.get(); }
    const VertexAttributeArray* getTexCoordStream() const { return texCoords.get(); }
    const VertexAttributeArray* getColorStream() const { return colours.get(); }
    bool hasColorStream() const;
    int32_t getQuadSlots() const { return quadSlots; }

    // Fields callers set directly.
    bool wordWrap = false;
    uint8_t hAlignCode = kAlignLeft;
    uint8_t vAlignCode = kAlignBottom;
    float lineSpacing = 0.0f;
    float letterSpacing = 0.0f;
    float wordSpacing = 0.0f;
    int32_t revealSpeed = 60;
    float revealDelay = 0.0f;

    // Every live text field, in creation order.
    static std::vector<TextField*>& textFieldRegistry();
    // The index pattern shared by the fields without markup; it only grows.
    static std::vector<uint16_t>& sharedQuadIndices();

private:
    struct ColorSpan {
        uint16_t first;
        uint16_t count;
        uint8_t rgba[4];
    };

    void init();
    bool fontLoaded() const;
    bool isBitmapField() const;
    FontData* outsideRunFont() const;
    // The font in effect for each character of the text.
    void startRunCursor();
    FontData* advanceRunCursor(int32_t index);
    float advanceOf(FontData* glyphFont, unsigned char c) const;
    float kerningOf(FontData* glyphFont, unsigned char previous, unsigned char c) const;
    float lineHeightOf(const FontData* glyphFont) const;
    bool isVisibleChar(unsigned char c) const { return c != ' ' && c != '\n' && c != '\r'; }
    bool drawsCharacter(int32_t index, FontData* charFont) const;
    const StyleRun* runAt(int32_t index) const;
    void updateDrawableFlag();
    void resizeStreams(int32_t slots);
    void writeQuad(int32_t slot, float x0, float y0, float x1, float y1, float u, float v, float uSize, float vSize);
    void writeSlotColor(int32_t slot, const uint8_t rgba[4]);
    void clearSlot(int32_t slot);
    void pointIndexData();
    void updateColorStreamUse();
    void rebuild();
    void placeInlineImage(InlineImage& image, float& x, float y, float lineHeight);
    DisplayObject* createInlineSprite(InlineImage& image, bool widthGiven, bool heightGiven);
    void recordBuild();
    void clearInlineImages();
    void textChanged(int32_t layoutStart);
    uint32_t colourKey() const;
    int32_t visibleCharsBefore(int32_t index) const;

    std::string text;
    std::string sourceText;
    std::string fontName;
    int32_t fontSize = 0;
    FontData* font;
    std::string styleName;
    int32_t appliedStyleId = -1;
    float spareSpacing = 0.0f;
    float cellHeight = -1.0f;
    float textWidth = 0.0f;
    float textHeight = 0.0f;
    std::vector<TextLine> lines;
    float endX = 0.0f;
    float endY = 0.0f;
    int32_t quadCount = 0;
    int32_t visibleCount = 0;
    bool shadowOn = false;
    uint8_t shadowColour[3] = {0, 0, 0};
    float shadowAlpha = 0.5f;
    float shadowOffsetX = -1.0f;
    float shadowOffsetY = -1.0f;
    bool charColors = false;
    std::vector<ColorSpan> colorSpans;
    bool markup = false;
    bool linkedCopy = false;
    TextField* parentField = nullptr;
    std::vector<TextField*> linkedCopies;
    std::vector<StyleRun> runs;
    std::vector<InlineImage> inlineImages;
    bool revealActive = false;
    bool revealRegistered = false;
    float revealPosition = 0.0f;
    float revealDelayLeft = 0.0f;
    bool dirty = true;

    // Values of the last layout and of the last glyph build.
    float layoutLetterSpacing = 0.0f;
    float layoutLineSpacing = 0.0f;
    float layoutWidth = -1.0f;
    float layoutHeight = -1.0f;
    float builtWidth = -1.0f;
    float builtHeight = -1.0f;
    uint8_t builtHAlign = 255;
    uint8_t builtVAlign = 255;
    float builtLetterSpacing = 0.0f;
    float builtLineSpacing = 0.0f;
    uint32_t builtColourKey = 0;

    // Run cursor state, and the x the layout has reached.
    size_t cursorRun = 0;
    float layoutX = 0.0f;

    // Render data: one geometry of positions, texture coordinates and, on
    // demand, colours; four vertices per quad slot.
    RenderData* renderData = nullptr;
    std::unique_ptr<VertexAttributeArray> positions;
    std::unique_ptr<VertexAttributeArray> texCoords;
    std::unique_ptr<VertexAttributeArray> colours;
    bool colourStreamAttached = false;
    int32_t quadSlots = 0;
    int32_t drawnSlots = 0;
    // Per main quad: the index among visible characters of the glyph it draws.
    std::vector<int32_t> slotGlyph;
    // Markup fields and reveals of doubled slots index through their own vectors.
    std::vector<uint16_t> ownIndices;
    std::vector<uint16_t> revealIndices;
};
