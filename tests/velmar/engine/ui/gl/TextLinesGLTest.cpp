// Where the lines of a text field sit: the first line's ascent below the top,
// every further line one font line height plus the line spacing below the one
// before it, whether a newline or the wrap started it; and, drawn headless,
// the ink of two lines never meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/velmar/engine/graphics/GoldenImage.h"
#include "tests/velmar/engine/ui/gl/ScreenLayerGLTest.h"
#include "velmar/engine/render/VertexAttributeArray.h"
#include "velmar/engine/ui/TextField.h"
#include "velmar/io/fonts/FontData.h"

namespace {

const char* const kFont = "DejaVuSans.ttf";

class TextLinesGLTest : public ScreenLayerGLTest {};

// The baselines of the drawn 'H' glyphs, top line first, one per line.
std::vector<float> baselinesOfH(const TextField& field)
{
    const FontGlyph& h = field.getFont()->glyphs['H'];
    const auto* p = reinterpret_cast<const float*>(field.getPositionStream()->getData());
    std::vector<float> baselines;
    for (int32_t slot = 0; slot < field.getQuadSlots(); ++slot) {
        const float bottom = p[slot * 12 + 1] + h.pageScale + (h.height - h.bearingY);
        if (baselines.empty() || std::abs(baselines.back() - bottom) > 0.01f)
            baselines.push_back(bottom);
    }
    return baselines;
}

TEST_F(TextLinesGLTest, EachLineSitsOneLineHeightPlusTheSpacingBelowTheLast)
{
    struct Case {
        const char* what;
        const char* text;
        float wrapWidth;  // 0: no wrapping
        float spacing;
        size_t lines;
    };
    const Case cases[] = {
        {"one line", "HHH", 0.0f, 0.0f, 1},
        {"one line, spaced", "HHH", 0.0f, 5.0f, 1},
        {"newlines", "HH\nHH\nHH", 0.0f, 0.0f, 3},
        {"newlines, negative spacing", "HH\nHH\nHH", 0.0f, -3.0f, 3},
        {"newlines, positive spacing", "HH\nHH\nHH", 0.0f, 4.0f, 3},
        {"wrapped", "HH HH HH", 40.0f, 0.0f, 3},
        {"wrapped, negative spacing", "HH HH HH", 40.0f, -3.0f, 3},
        {"wrapped, positive spacing", "HH HH HH", 40.0f, 6.0f, 3},
        {"wrapped then a newline", "HH HH\nHH", 40.0f, -1.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextField field(kFont, 20, 8, 9);
        FontData* font = field.getFont();
        ASSERT_TRUE(font->hasPage());
        const float ascent = font->ascent;
        const float lineHeight = font->lineHeight;
        ASSERT_GT(ascent, 0.0f);
        if (c.wrapWidth > 0.0f) {
            field.wordWrap = true;
            field.width = c.wrapWidth;
        }
        field.lineSpacing = c.spacing;
        field.setText(c.text);
        ASSERT_EQ(field.getLines().size(), c.lines);

        const float n = static_cast<float>(c.lines);
        const float textHeight = ascent + (n - 1.0f) * lineHeight + n * c.spacing;
        EXPECT_NEAR(field.getTextHeight(), textHeight, 1e-3f);
        // Bottom aligned: lines are placed down from the text height.
        const std::vector<float> baselines = baselinesOfH(field);
        ASSERT_EQ(baselines.size(), c.lines);
        for (size_t k = 0; k < baselines.size(); ++k)
            EXPECT_NEAR(baselines[k], textHeight - ascent - static_cast<float>(k) * (lineHeight + c.spacing), 1e-3f)
                << "line " << k;
        EXPECT_NEAR(field.getTextEndPosition().y, baselines.back(), 1e-3f);
    }
}

TEST_F(TextLinesGLTest, ABlankLineTakesAWholeLine)
{
    TextField field(kFont, 20, 8, 9);
    const float lineHeight = field.getFont()->lineHeight;
    field.setText("HH\n\nHH");
    ASSERT_EQ(field.getLines().size(), 3u);
    const std::vector<float> baselines = baselinesOfH(field);
    ASSERT_EQ(baselines.size(), 2u);
    EXPECT_NEAR(baselines[0] - baselines[1], 2.0f * lineHeight, 1e-3f);
}

TEST_F(TextLinesGLTest, TheLineHeightClearsEveryDescenderAndAscender)
{
    for (int32_t size : {5, 8, 12, 20}) {
        SCOPED_TRACE(size);
        TextField field(kFont, size, 8, 9);
        const FontData* font = field.getFont();
        ASSERT_TRUE(font->hasPage());
        float deepest = 0.0f;
        for (const FontGlyph& glyph : font->glyphs)
            if (glyph.present != 0)
                deepest = std::max(deepest, glyph.height - glyph.bearingY);
        EXPECT_GT(deepest, 0.0f);
        EXPECT_GE(font->lineHeight, font->ascent + deepest);
    }
}

// Rows, counted from the bottom, holding a pixel of the colour's channel.
std::vector<int> inkRows(const Picture& picture, int channel)
{
    std::vector<int> rows;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::vector<uint8_t> p = picture.at(x, y);
            if (p[static_cast<size_t>(channel)] > 40) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

TEST_F(TextLinesGLTest, TheInkOfTwoLinesNeverMeets)
{
    graphics->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // Deep descenders above tall capitals and accents; small sizes with the
    // negative spacing the game's windows ask for, wrapped and by newline.
    struct Case {
        int32_t size;
        float spacing;
        bool wrap;
    };
    for (const Case c : {Case{20, 0.0f, false}, Case{8, -1.0f, true}, Case{12, -3.0f, false}, Case{12, -3.0f, true}}) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " spacing " << c.spacing << " wrap " << c.wrap);
        auto* field = new TextField(kFont, c.size, 8, 9);
        field->setPosition(20.0f, 100.0f, 0.0f);
        field->lineSpacing = c.spacing;
        if (c.wrap) {
            field->wordWrap = true;
            field->width = field->getFont()->glyphs['g'].advance * 6.0f;
        } else {
            field->width = 400.0f;
        }
        const std::string first = "gjpqy|";
        field->setText(c.wrap ? first + " T[]H|" : first + "\nT[]H|");
        ASSERT_EQ(field->getLines().size(), 2u);
        field->enableCharColors();
        field->colorRange(0, static_cast<int32_t>(first.size()), 0xFF0000, 1.0f);
        field->colorRange(static_cast<int32_t>(first.size()) + 1, 5, 0x00FF00, 1.0f);
        layer->addChild(field);
        drawFrame();
        const Picture picture = readPicture(kWidth, kHeight);
        layer->removeChildAndRelease(field);
        flushReleasedObjects();

        const std::vector<int> red = inkRows(picture, 0);
        const std::vector<int> green = inkRows(picture, 1);
        ASSERT_FALSE(red.empty());
        ASSERT_FALSE(green.empty());
        // The first line is wholly above the second.
        EXPECT_GT(red.front(), green.back());
    }
}

}  // namespace
