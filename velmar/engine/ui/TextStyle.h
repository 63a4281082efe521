#pragma once

#include <cstdint>
#include <map>
#include <string>

// A named bundle of font, size, colour, alignment, spacing and shadow that a
// text field applies in one step. -1 in colour and the alignments leaves the
// field's own value alone.
struct TextStyle {
    std::string fontFile;  // ".ttf" names are TrueType, others bitmap fonts
    int32_t size = 0;
    float lineSpacing = 0.0f;
    int32_t colour = -1;
    float letterSpacing = 0.0f;
    int32_t hAlign = -1;
    int32_t vAlign = -1;
    bool shadow = false;
    int32_t shadowColour = 0;
    float shadowAlpha = 0.6f;
    float shadowOffsetX = -1.0f;
    float shadowOffsetY = -1.0f;
    // Kept when the style is redefined, so fields that applied it earlier
    // do not pick up the change until another style is applied.
    int32_t id = 0;
};

// Every style by name; update thread only.
std::map<std::string, TextStyle>& textStyleRegistry();

// Creates the style (with a new id) when the name is new, then overwrites
// these fields; vAlign is never set here.
TextStyle& defineTextStyle(const std::string& name, const std::string& fontFile, int32_t size, int32_t colour,
                           int32_t hAlign, bool shadow, int32_t shadowColour, float lineSpacing, float letterSpacing,
                           float shadowAlpha, float shadowOffsetX, float shadowOffsetY);

// The registered style, or null.
const TextStyle* findTextStyle(const std::string& name);
