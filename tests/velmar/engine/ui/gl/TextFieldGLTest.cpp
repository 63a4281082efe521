/*
 * Checks text layout by setting a field's text and reading back its lines, widths, quad slots and
 * vertex colours, so no pixels are compared. The fixture registers three fonts as resources under
 * the names the fields ask for. Expected widths are summed from the advances and kerning of those
 * same fonts, which keeps the tests free of fixed glyph sizes. The two stream readers rely on the
 * slot layout of the vertex data and must change with it. Later tests go on to styles, timed
 * reveal, markup with linked copies and inline images, and the label box that sizes itself round a
 * field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/velmar/io/images/gl/TextureGLTestSupport.h"
#include "velmar/engine/core/FrameRate.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Object.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/ui/LabelBox.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/engine/ui/TextStyle.h"
#include "velmar/io/fonts/FontCache.h"
#include "velmar/io/fonts/FontData.h"

using namespace texturetest;

namespace {

const char* const kFont = "DejaVuSans.ttf";
const char* const kBold = "DejaVuSans-Bold.ttf";
const char* const kMono = "DejaVuSansMono.ttf";

Bytes readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty result here, not an error; the asserts in SetUp
    // turn that into a failure.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The glyph quads of a field: x0, y0 (bottom left) and x1, y1 (top right) per slot.
struct Quad {
    float x0, y0, x1, y1;
};

std::vector<Quad> quadsOf(const TextField& field)
{
    // The values are copied out of the stream, so a test can keep them while it rebuilds the field
    // and compare the two states.
    std::vector<Quad> quads;
    const auto* p = reinterpret_cast<const float*>(field.getPositionStream()->getData());
    for (int32_t slot = 0; slot < field.getQuadSlots(); ++slot) {
        // A slot holds four corners of three floats. Corner 0 is the bottom left and corner 2, at
        // float 6, the top right: slot 3 starts at float 36 and its top right corner at float 42.
        const float* q = p + slot * 12;
        quads.push_back({q[0], q[1], q[6], q[7]});
    }
    return quads;
}

// RGBA of the first vertex of a quad slot.
std::vector<uint8_t> colourOf(const TextField& field, int32_t slot)
{
    // Four vertices of four bytes make 16 bytes a slot, so slot 3 starts at byte 48.
    const uint8_t* c = field.getColorStream()->getData() + slot * 16;
    return {c[0], c[1], c[2], c[3]};
}

class TextFieldGLTest : public TextureGLTest {
protected:
    void SetUp() override
    {
        TextureGLTest::SetUp();
        const Bytes dejaVu = readFile(std::string(CV_TEST_RESOURCE_DIR) + kFont);
        ASSERT_FALSE(dejaVu.empty()) << "the build did not copy " << kFont;
        resources.add(kFont, dejaVu);
        for (const char* other : {kBold, kMono}) {
            const Bytes bytes = readFile(std::string(CV_DEJAVU_DIR) + "/" + other);
            ASSERT_FALSE(bytes.empty()) << other;
            resources.add(other, bytes);
        }
        resources.use();
        setFrameRate(60);
    }
    void TearDown() override
    {
        // The registry is not part of the fixture, so a style such as "title" would otherwise
        // still be defined when the next test runs.
        textStyleRegistry().clear();
        // Copies a field let go of still hold their fonts until the flush.
        flushReleasedObjects();
        deleteAllFonts();
        TextureGLTest::TearDown();
    }

    // The advance of text in one font without wrapping, by the step rule:
    // letter spacing + advance + kerning against the previous character.
    static float runWidth(FontData* font, const std::string& text, float letterSpacing = 0.0f)
    {
        float x = 0.0f;
        for (size_t i = 0; i < text.size(); ++i) {
            // Where char is signed, a byte above 127 would be negative and index in front of the
            // glyph table; the cast prevents that.
            const auto c = static_cast<unsigned char>(text[i]);
            x += letterSpacing + font->glyphs[c].advance;
            // Kerning is stored with the right-hand glyph and indexed by the left one: for "AV" it
            // is the V's entry for A. The first character has no left neighbour and gets none.
            if (i > 0)
                x += font->glyphs[c].kerning[static_cast<unsigned char>(text[i - 1])];
        }
        return x;
    }
};

TEST_F(TextFieldGLTest, OneLineIsAsWideAsItsStepsAndOneAscentHigh)
{
    TextField field(kFont, 20, 8, 9);
    FontData* font = field.getFont();
    ASSERT_TRUE(font->hasPage());
    EXPECT_EQ(field.getCellHeight(), font->ascent);
    // Even before any text is set, the field is already one ascent high.
    EXPECT_FLOAT_EQ(field.height, font->ascent);

    field.letterSpacing = 1.5f;
    field.setText("AVATAR");
    // Letter spacing counts for each character, the last one too: six letters at 1.5 add 9 units
    // to the width.
    EXPECT_FLOAT_EQ(field.getTextWidth(), runWidth(font, "AVATAR", 1.5f));
    EXPECT_FLOAT_EQ(field.getTextHeight(), font->ascent);
    ASSERT_EQ(field.getLines().size(), 1u);
    EXPECT_EQ(field.getLines()[0].count, 6);
    EXPECT_EQ(field.getQuadCount(), 6);
    const std::string form = field.toString();
    // The 22 characters are two colons, 14 for the font name and 6 for the text. What toString
    // puts in front of them is left open.
    EXPECT_EQ(form.substr(form.size() - 22), ":DejaVuSans.ttf:AVATAR");
}

TEST_F(TextFieldGLTest, SpacesAndLineEndsAreNoGlyphsAndACarriageReturnTakesNoRoom)
{
    TextField field(kFont, 16, 8, 9);
    field.setText("HELLO WORLD");
    EXPECT_EQ(field.getVisibleCount(), 10);
    EXPECT_EQ(field.getQuadCount(), 10);
    EXPECT_EQ(field.getQuadSlots(), 10);
    // Setting the shadow rebuilds the quads by itself; the text is not set again before the slots
    // are counted.
    field.setShadow(0x000000, 0.5f, 1.0f, -1.0f);
    EXPECT_EQ(field.getQuadSlots(), 20);
    // Each shadow quad is its glyph moved by the offset.
    const std::vector<Quad> quads = quadsOf(field);
    // Shadows fill the first half of the slots and glyphs the second, both in text order, so
    // shadow q belongs to the glyph in slot 10 + q. The glyph count stays 10 while the slots
    // double.
    for (int32_t q = 0; q < 10; ++q) {
        EXPECT_FLOAT_EQ(quads[q].x0, quads[10 + q].x0 + 1.0f);
        EXPECT_FLOAT_EQ(quads[q].y0, quads[10 + q].y0 - 1.0f);
    }

    TextField plain(kFont, 16, 8, 9);
    plain.setText("AB");
    TextField withReturn(kFont, 16, 8, 9);
    withReturn.setText("A\rB");
    FontData* font = plain.getFont();
    // The pair A, B is kerned in the first; in the second B follows the return.
    const float kernedAway = font->glyphs['B'].kerning['A'] - font->glyphs['B'].kerning['\r'];
    // If the pair kerned by -1 and the return by 0, kernedAway would be -1 and this field 1 unit
    // wider. The return adds no width, yet it still counts as the previous character.
    EXPECT_FLOAT_EQ(withReturn.getTextWidth(), plain.getTextWidth() - kernedAway);
    EXPECT_EQ(withReturn.getQuadCount(), 2);
}

TEST_F(TextFieldGLTest, ATrailingNewlineAddsAnEmptyLineThatCountsInTheHeight)
{
    TextField field(kFont, 20, 8, 9);
    field.lineSpacing = 4.0f;
    field.setText("A\nB\n");
    const float ascent = field.getFont()->ascent;
    const float lineHeight = field.getFont()->lineHeight;
    ASSERT_EQ(field.getLines().size(), 3u);
    EXPECT_EQ(field.getLines()[0].count, 1);
    EXPECT_EQ(field.getLines()[2].count, 0);
    // The text has four characters, so the empty line starts at index 4, one past the last of
    // them. It has no glyphs but still carries the font's ascent and line height.
    EXPECT_EQ(field.getLines()[2].first, 4);
    EXPECT_FLOAT_EQ(field.getLines()[2].height, ascent);
    EXPECT_FLOAT_EQ(field.getLines()[2].lineHeight, lineHeight);
    // The first line counts with its ascent, the later ones with the full line height. Line
    // spacing is added for each line, the last included, which makes 12 units here.
    const float threeLines = ascent + 2.0f * lineHeight + 3.0f * 4.0f;
    EXPECT_FLOAT_EQ(field.getTextHeight(), threeLines);
    // The field grew to the text; it never shrinks here.
    EXPECT_FLOAT_EQ(field.height, field.getTextHeight());
    field.setText("A");
    EXPECT_FLOAT_EQ(field.height, threeLines);
}

TEST_F(TextFieldGLTest, WrappingMovesAWordThatWouldPassTheRightEdgeWhole)
{
    TextField probe(kFont, 20, 8, 9);
    FontData* font = probe.getFont();
    const float first = runWidth(font, "ONE ");
    // "TWO" after the space, kerned against it.
    const float second = runWidth(font, " TWO") - font->glyphs[' '].advance;
    const float end = first + second;

    // The right edge itself still belongs to the field: at exactly the width of the whole text it
    // stays on one line, and one unit less sends "TWO" to the second.
    struct Case {
        float width;
        size_t lines;
    } cases[] = {{end, 1u}, {end - 1.0f, 2u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        TextField field(kFont, 20, 8, 9);
        // Wrapping and width are plain fields and have to be set before setText, which does the
        // layout.
        field.wordWrap = true;
        field.width = c.width;
        field.setText("ONE TWO");
        ASSERT_EQ(field.getLines().size(), c.lines);
        if (c.lines == 2) {
            // The first line ends before its space; the second starts with the word.
            EXPECT_FLOAT_EQ(field.getLines()[0].width, runWidth(font, "ONE"));
            EXPECT_EQ(field.getLines()[1].first, 4);
            EXPECT_EQ(field.getLines()[1].count, 3);
            // The T keeps its kerning against the space it followed, although that space counts in
            // neither line's width. The width of "TWO" alone would be off by that pair.
            EXPECT_FLOAT_EQ(field.getLines()[1].width, runWidth(font, "TWO") + font->glyphs['T'].kerning[' ']);
        }
    }

    // A word longer than the field is never broken.
    TextField narrow(kFont, 20, 8, 9);
    narrow.wordWrap = true;
    narrow.width = 10.0f;
    narrow.setText("UNBREAKABLE");
    EXPECT_EQ(narrow.getLines().size(), 1u);
    EXPECT_GT(narrow.getTextWidth(), 10.0f);
}

TEST_F(TextFieldGLTest, AlignmentPlacesEachLineByTheRoundedRoomLeft)
{
    TextField field(kFont, 20, 8, 9);
    FontData* font = field.getFont();
    const FontGlyph& glyph = font->glyphs['I'];
    field.letterSpacing = 0.0f;
    field.setText("I");
    const float lineWidth = field.getTextWidth();
    struct Case {
        uint8_t code;
        float start;
    } cases[] = {
        {TextField::kAlignLeft, 0.0f},
        {TextField::kAlignCentre, std::round((100.0f - lineWidth) / 2.0f)},
        {TextField::kAlignRight, std::round(100.0f - lineWidth)},
    };
    for (const Case& c : cases) {
        field.hAlignCode = c.code;
        // The alignment codes are plain fields, so the quads keep their old places until they are
        // rebuilt.
        field.buildGlyphQuads();
        const Quad quad = quadsOf(field)[0];
        // A quad reaches one pageScale past its glyph on both sides: with a quadWidth of 8 and a
        // pageScale of 0.5 it is 9 wide and starts 0.5 left of the bearing.
        EXPECT_FLOAT_EQ(quad.x0, c.start + glyph.bearingX - glyph.pageScale) << int(c.code);
        EXPECT_FLOAT_EQ(quad.x1 - quad.x0, glyph.quadWidth + 2.0f * glyph.pageScale);
    }
    // Bottom alignment starts the first line at the text height, top at the field's height.
    field.height = 100.0f;
    field.vAlignCode = TextField::kAlignTop;
    field.buildGlyphQuads();
    const float topY = quadsOf(field)[0].y0;
    field.vAlignCode = TextField::kAlignBottom;
    field.buildGlyphQuads();
    // Comparing the same glyph in both positions cancels its own offset. A text 20 high in this
    // field would move down by 80, since y points up.
    EXPECT_FLOAT_EQ(topY - quadsOf(field)[0].y0, 100.0f - field.getTextHeight());
}

TEST_F(TextFieldGLTest, SettingTheSameTextKeepsColoursAndSpansMapCharactersToGlyphs)
{
    TextField field(kFont, 16, 8, 9);
    field.setColor(0x102030, 1.0f);
    field.setText("a b cd");
    // The range counts characters, the colours count glyphs. The c is character 4 with two spaces
    // before it, hence glyph 2; the d lies past the range and keeps the field's colour.
    field.colorRange(3, 2, 0xFF0000, 1.0f);  // " c": glyph 2 is the c
    ASSERT_TRUE(field.hasColorStream());
    const std::vector<uint8_t> red = {0xFF, 0, 0, 255};
    const std::vector<uint8_t> own = {0x10, 0x20, 0x30, 255};
    EXPECT_EQ(colourOf(field, 0), own);
    EXPECT_EQ(colourOf(field, 1), own);
    EXPECT_EQ(colourOf(field, 2), red);
    EXPECT_EQ(colourOf(field, 3), own);
    field.setText("a b cd");
    EXPECT_EQ(colourOf(field, 2), red);
    // One changed letter at the end drops the colours of the whole text, even that of the c, which
    // is still in the same place.
    field.setText("a b ce");
    EXPECT_EQ(colourOf(field, 2), own);
}

TEST_F(TextFieldGLTest, SubstringColouringSkipsAndStopsByOccurrence)
{
    // Here skip is the number of occurrences passed over, and last is the index of the final one
    // coloured, counted from the start of the text and not from the skip; -1 sets no end. So 1 and
    // 1 colour just the second occurrence.
    struct Case {
        int32_t skip;
        int32_t last;
        std::vector<bool> coloured;  // per "ab" occurrence
    } cases[] = {{1, -1, {false, true, true}}, {1, 1, {false, true, false}}, {0, 0, {true, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skip << " " << c.last);
        TextField field(kFont, 16, 8, 9);
        field.setText("ab xab yab");
        EXPECT_TRUE(field.colorSubstring("ab", 0x00FF00, c.skip, c.last));
        // Glyphs: a b x a b y a b -> the occurrences start at glyphs 0, 3 and 6.
        const int32_t starts[3] = {0, 3, 6};
        for (int k = 0; k < 3; ++k) {
            // Looking at the first glyph of each pair is enough to tell which occurrences were
            // coloured.
            const bool green = colourOf(field, starts[k]) == std::vector<uint8_t>{0, 0xFF, 0, 255};
            EXPECT_EQ(green, c.coloured[static_cast<size_t>(k)]) << k;
        }
    }
    TextField field(kFont, 16, 8, 9);
    field.setText("ab");
    EXPECT_FALSE(field.colorSubstring("abc", 0x00FF00, 0, -1));
    EXPECT_FALSE(field.colorSubstring("", 0x00FF00, 0, -1));
}

TEST_F(TextFieldGLTest, StylesApplyOnceAndARedefinitionReachesOnlyLaterFields)
{
    defineTextStyle("title", kFont, 24, 0xFF8800, TextField::kAlignCentre, true, 0x000000, 2.0f, 1.0f, 0.5f, 1.0f,
                    -1.0f);
    // A single argument names a style, not a font; font, size, colour, alignment and shadow then
    // come from its definition.
    TextField field("title");
    EXPECT_EQ(field.getStyleName(), "title");
    EXPECT_EQ(field.getFontName(), kFont);
    EXPECT_EQ(field.getFontSize(), 24);
    EXPECT_EQ(field.getColor(), 0xFF8800);
    EXPECT_EQ(field.hAlignCode, TextField::kAlignCentre);
    EXPECT_TRUE(field.hasShadow());
    EXPECT_EQ(field.lineSpacing, 2.0f);

    field.setColor(0x123456, -1.0f);
    // The result tells whether the style is known, not whether something changed: it is 1 here and
    // after the redefinition, and 0 for a name that was never defined.
    EXPECT_EQ(field.applyStyle("title"), 1);  // the same definition: nothing is done
    EXPECT_EQ(field.getColor(), 0x123456);

    defineTextStyle("title", kFont, 12, 0x00FF00, -1, false, 0, 0.0f, 0.0f, 0.6f, -1.0f, -1.0f);
    // The field already carries this style, so asking again does not bring in the new definition
    // and its size stays 24. A field built afterwards gets 12.
    EXPECT_EQ(field.applyStyle("title"), 1);
    EXPECT_EQ(field.getFontSize(), 24);
    TextField later("title");
    EXPECT_EQ(later.getFontSize(), 12);
    EXPECT_FALSE(later.hasShadow());
    EXPECT_EQ(later.applyStyle("nothing-like-it"), 0);
}

TEST_F(TextFieldGLTest, FittingTheFontStopsAtTheFirstSizeThatFits)
{
    const std::string text = "Fitting text";
    TextField at14(kFont, 14, 8, 9);
    at14.setText(text);
    TextField at15(kFont, 15, 8, 9);
    at15.setText(text);
    ASSERT_LT(at14.getTextWidth(), at15.getTextWidth());

    TextField field(kFont, 20, 8, 9);
    // Halfway between the two measured widths, size 14 fits and 15 does not, whatever the font's
    // exact metrics. With widths of 75 and 80 the field would be 77.5 wide.
    field.width = (at14.getTextWidth() + at15.getTextWidth()) / 2.0f;
    field.setText(text);
    // Smaller sizes would fit as well, so a result of 14 shows that the search comes down from the
    // upper bound.
    field.fitFontSize(10, 20);
    EXPECT_EQ(field.getFontSize(), 14);
    EXPECT_LE(field.getTextWidth(), field.width);

    field.width = 1.0f;
    // No size fits a width of 1, so the search ends at its lower bound and leaves the text wider
    // than the field.
    field.fitFontSize(10, 20);
    EXPECT_EQ(field.getFontSize(), 10);
}

TEST_F(TextFieldGLTest, ARevealWaitsForItsDelayThenShowsOneCharacterPerFrame)
{
    TextField field(kFont, 16, 8, 9);
    // At the fixture's 60 frames a second, a delay of 1.0 lasts 60 frames and a rate of 60 shows
    // one character a frame.
    field.startReveal(60, 1.0f);
    field.setText("ABCDEFGH");
    EXPECT_EQ(field.getDrawnQuadSlots(), 0);
    int frames = 0;
    // The bound of 200 makes a reveal that never starts fail the checks below instead of looping
    // for good.
    while (field.getDrawnQuadSlots() == 0 && frames < 200) {
        dispatchGlobalEvent(14);
        ++frames;
    }
    // 60 frames of delay (one more when the float sum lands just short), then the first character.
    EXPECT_GE(frames, 61);
    EXPECT_LE(frames, 62);
    EXPECT_EQ(field.getDrawnQuadSlots(), 1);
    dispatchGlobalEvent(14);
    EXPECT_EQ(field.getDrawnQuadSlots(), 2);
    field.finishReveal();
    EXPECT_EQ(field.getDrawnQuadSlots(), 8);

    // With a shadow each shown character brings its shadow quad.
    TextField shaded(kFont, 16, 8, 9);
    shaded.setShadow(0, 0.5f, 1.0f, -1.0f);
    shaded.startReveal(60, 0.0f);
    shaded.setText("ABCD");
    // Without a delay the first event already shows a character. Two events show two, and with
    // their shadows that makes four slots.
    dispatchGlobalEvent(14);
    dispatchGlobalEvent(14);
    EXPECT_EQ(shaded.getDrawnQuadSlots(), 4);
}

TEST_F(TextFieldGLTest, AFieldWithoutItsFontDrawsNothing)
{
    TextField field("no-such-font.ttf", 16, 8, 9);
    field.setText("Lost");
    EXPECT_EQ(field.getFont(), nullFont());
    EXPECT_TRUE(field.getFontName().empty());
    EXPECT_EQ(field.getTextWidth(), 0.0f);
    EXPECT_EQ(field.getQuadCount(), 0);
    // The text is kept although nothing was laid out for it: width and quad count are zero, and
    // the drawable flag is clear.
    EXPECT_EQ(field.getText(), "Lost");
    EXPECT_EQ(field.flags & TextField::kDrawable, 0u);
}

TEST_F(TextFieldGLTest, FormattedTextIsCutBelowTheBufferOnACharacterBoundary)
{
    TextField field(kFont, 16, 8, 9);
    // 2046 ASCII bytes, then a two-byte character that would end past 2047.
    const std::string filler(2046, 'x');
    // The two-byte character would bring the text to 2048 bytes. Cutting at 2047 would leave half
    // of it, so it is dropped whole along with what follows. The escape ends at the t of "tail"
    // because t is no hex digit; a word starting with a to f would be read into it.
    field.setTextFormat("%s%s", filler.c_str(), "\xC3\xA9tail");
    EXPECT_EQ(field.getText(), filler);
    field.setTextFormat("%d items", 3);
    EXPECT_EQ(field.getText(), "3 items");
    field.appendTextFormat(" of %s", "ten");
    EXPECT_EQ(field.getText(), "3 items of ten");
}

TEST_F(TextFieldGLTest, StyleRunsLayOutInTheirFontsAndOtherPagesGetOneLinkedCopyEach)
{
    defineTextStyle("bold", kBold, 16, 0xFF0000, -1, false, 0, 0.0f, 0.0f, 0.6f, -1.0f, -1.0f);
    defineTextStyle("mono", kMono, 16, 0x0000FF, -1, false, 0, 0.0f, 0.0f, 0.6f, -1.0f, -1.0f);
    ASSERT_NE(loadFont(kBold, 16), nullptr);
    ASSERT_NE(loadFont(kMono, 16), nullptr);

    TextField field(kFont, 16, 8, 9);
    field.enableMarkup();
    field.setText("a [[bold:BB]] c [[mono:MM]]");
    EXPECT_EQ(field.getText(), "a BB c MM");
    ASSERT_EQ(field.getRuns().size(), 2u);
    // Run positions count characters of the shown text, without the tags, and the end is
    // exclusive: in "a BB c MM" the Bs are characters 2 and 3.
    EXPECT_EQ(field.getRuns()[0].textStart, 2);
    EXPECT_EQ(field.getRuns()[0].textEnd, 4);
    ASSERT_EQ(field.getLinkedCopies().size(), 2u);
    // The parent draws the plain letters, each copy its run's.
    EXPECT_EQ(field.getQuadCount(), 2);
    EXPECT_EQ(field.getLinkedCopies()[0]->getQuadCount(), 2);
    EXPECT_EQ(field.getLinkedCopies()[1]->getQuadCount(), 2);
    // The bold run is laid out with the bold font's advances.
    FontData* bold = findFont(kBold, 16);
    const TextLine& line = field.getLines()[0];
    // Spans are indexed by character, so span 3 is the second B. Its kerning is against the B
    // before it, and both values come from the bold font.
    EXPECT_FLOAT_EQ(line.spans[3].second - line.spans[3].first,
                    bold->glyphs['B'].advance + bold->glyphs['B'].kerning['B']);
    field.setText("x [[bold:B]] y [[mono:M]] z");
    // Two runs again need two copies; those of the first text do not pile up to four.
    EXPECT_EQ(field.getLinkedCopies().size(), 2u);
    // A copy holds the full source with all its tags, not only the run it draws.
    EXPECT_EQ(field.getLinkedCopies()[0]->getSourceText(), "x [[bold:B]] y [[mono:M]] z");

    // A style that is not registered is drawn in the field's own font.
    TextField unknown(kFont, 16, 8, 9);
    unknown.enableMarkup();
    unknown.setText("[[nobody:QQ]]");
    EXPECT_EQ(unknown.getText(), "QQ");
    EXPECT_TRUE(unknown.getLinkedCopies().empty());
    EXPECT_EQ(unknown.getQuadCount(), 2);

    // Malformed markup shows as typed.
    const char* malformed[] = {"open [[bold:never closed", "no [[colon here]] at all", "[{image without end"};
    for (const char* text : malformed) {
        TextField broken(kFont, 16, 8, 9);
        broken.enableMarkup();
        broken.setText(text);
        EXPECT_EQ(broken.getText(), text);
        EXPECT_TRUE(broken.getRuns().empty());
    }
}

TEST_F(TextFieldGLTest, ImageTagsTakeRoomAndNeverReachOutsideTheResources)
{
    TextField field(kFont, 16, 8, 9);
    field.enableMarkup();
    field.setText("A[{:w:10:h:8:marginLeft:1:marginRight:2:num:3}]B");
    EXPECT_EQ(field.getText(), "AB");
    ASSERT_EQ(field.getInlineImages().size(), 3u);
    for (const InlineImage& image : field.getInlineImages()) {
        // Position 1 with before set places all three images in front of the B, the character at
        // index 1 of the shown text.
        EXPECT_EQ(image.position, 1);
        EXPECT_TRUE(image.before);
        EXPECT_EQ(image.sprite, nullptr);  // an empty name makes room only
    }
    TextField plain(kFont, 16, 8, 9);
    plain.setText("AB");
    // Three images of margin 1, width 10 and margin 2 between the letters.
    EXPECT_FLOAT_EQ(field.getTextWidth(), plain.getTextWidth() + 3.0f * (1.0f + 10.0f + 2.0f));

    // A tag at the very end sits after the last character.
    field.setText("AB[{:w:5}]");
    ASSERT_EQ(field.getInlineImages().size(), 1u);
    // The index is the same as in the first text, but now before is false: position alone does not
    // tell on which side of the character an image sits.
    EXPECT_EQ(field.getInlineImages()[0].position, 1);
    EXPECT_FALSE(field.getInlineImages()[0].before);

    // Names from outside text: no absolute paths, no way up, only files that are there.
    for (const char* text : {"[{/etc/hosts.png}]x", "[{../secret.png}]x", "[{missing.png}]x"}) {
        field.setText(text);
        // A refused name still leaves its entry in the list; it just has no sprite and adds no
        // child to the field.
        ASSERT_EQ(field.getInlineImages().size(), 1u) << text;
        EXPECT_EQ(field.getInlineImages()[0].sprite, nullptr) << text;
        EXPECT_EQ(field.getNumChildren(), 0) << text;
    }
    // A huge count is held to a bound instead of exhausting memory.
    field.setText("[{:w:1:num:100000}]x");
    EXPECT_EQ(field.getInlineImages().size(), 64u);
    // A count of zero gives no image at all, and the 64 of the previous text are gone as well.
    field.setText("[{:w:1:num:0}]x");
    EXPECT_TRUE(field.getInlineImages().empty());
}

TEST_F(TextFieldGLTest, ALabelBoxFitsItsTextWithPaddingAndAnIcon)
{
    LabelBox box;
    box.setPartText(kPartLabel, "", kFont, 24, -1);
    TextField* text = box.getTextField();
    EXPECT_EQ(text->getFontName(), kFont);
    EXPECT_EQ(text->getFontSize(), 24);
    text->lineSpacing = 2.0f;
    box.setText("Short");
    EXPECT_FLOAT_EQ(box.width, text->getTextWidth() + 10.0f);
    // The 10 is a padding of 5 at top and bottom. The text height includes spacing after its last
    // line, and the box takes that 2 off again.
    EXPECT_FLOAT_EQ(box.height, text->getTextHeight() + 10.0f - 2.0f);
    const float plainWidth = box.width;
    box.getIcon()->width = 20.0f;
    box.getIcon()->height = 20.0f;
    // The icon's size was written directly, so the box has to be laid out again to see it.
    box.updateLayout();
    // The icon brings its own 20 and a gap of 5, so the text starts at 5 + 20 + 5 = 30.
    EXPECT_FLOAT_EQ(box.width, plainWidth + 25.0f);
    // Left aligned with the icon first: icon at the left padding, text after it and the gap.
    EXPECT_FLOAT_EQ(box.getIcon()->x, 5.0f);
    EXPECT_FLOAT_EQ(text->x, 30.0f);

    // A value of -1 means not given. One value goes to all four sides; of two, the first is right
    // and left and the second top and bottom; four go top, right, bottom, left. The first value
    // therefore changes its meaning with the count.
    struct Case {
        float a, b, c, d;
        float top, right, bottom, left;
    } cases[] = {{8, -1, -1, -1, 8, 8, 8, 8}, {8, 4, -1, -1, 4, 8, 4, 8}, {1, 2, 3, 4, 1, 2, 3, 4}};
    for (const Case& k : cases) {
        box.setPadding(k.a, k.b, k.c, k.d);
        EXPECT_EQ(box.padTop, k.top);
        EXPECT_EQ(box.padRight, k.right);
        EXPECT_EQ(box.padBottom, k.bottom);
        EXPECT_EQ(box.padLeft, k.left);
    }
}

TEST_F(TextFieldGLTest, AShrinkingLabelBoxStopsAtItsSmallestSize)
{
    LabelBox box;
    box.setPartText(kPartLabel, "", kFont, 20, -1);
    // With autoSize off the background's size is the limit, and shrinkToFit lowers the font size
    // to meet it, down to minFontSize even if the text still does not fit.
    box.autoSize = false;
    box.shrinkToFit = true;
    box.minFontSize = 12;
    box.getBackground()->width = 200.0f;
    box.getBackground()->height = 12.0f;  // too low for any size
    box.setText("Shrinking text");
    EXPECT_EQ(box.getTextField()->getFontSize(), 12);
    box.getBackground()->height = 200.0f;
    // The first layout left the font at 12, so 20 is put back; the last check can then show that a
    // text with enough room keeps its size.
    box.getTextField()->setFont(kFont, 20, 8, 9);
    box.updateLayout();
    EXPECT_EQ(box.getTextField()->getFontSize(), 20) << "it fits: nothing shrinks";
}

}  // namespace
