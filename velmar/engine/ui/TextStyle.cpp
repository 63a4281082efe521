/*
 * Keeps named text styles in one process-wide map: defineTextStyle creates or overwrites an entry,
 * and findTextStyle looks one up by exact name.
 */
#include "velmar/engine/ui/TextStyle.h"

namespace {

// Incremented before use, so the ids handed out start at 1 and differ from both the struct's
// default 0 and a text field's initial appliedStyleId of -1.
int32_t lastStyleId = 0;

}  // namespace

std::map<std::string, TextStyle>& textStyleRegistry()
{
    static std::map<std::string, TextStyle> registry;
    return registry;
}

TextStyle& defineTextStyle(const std::string& name, const std::string& fontFile, int32_t size, int32_t colour,
                           int32_t hAlign, bool shadow, int32_t shadowColour, float lineSpacing, float letterSpacing,
                           float shadowAlpha, float shadowOffsetX, float shadowOffsetY)
{
    std::map<std::string, TextStyle>& registry = textStyleRegistry();
    auto entry = registry.find(name);
    if (entry == registry.end()) {
        entry = registry.emplace(name, TextStyle()).first;
        entry->second.id = ++lastStyleId;
    }
    // Map nodes stay put when others are inserted, so this reference survives later definitions.
    TextStyle& style = entry->second;
    style.fontFile = fontFile;
    style.size = size;
    style.colour = colour;
    style.hAlign = hAlign;
    style.shadow = shadow;
    style.shadowColour = shadowColour;
    style.lineSpacing = lineSpacing;
    style.letterSpacing = letterSpacing;
    style.shadowAlpha = shadowAlpha;
    style.shadowOffsetX = shadowOffsetX;
    style.shadowOffsetY = shadowOffsetY;
    return style;
}

const TextStyle* findTextStyle(const std::string& name)
{
    const std::map<std::string, TextStyle>& registry = textStyleRegistry();
    auto entry = registry.find(name);
    return entry == registry.end() ? nullptr : &entry->second;
}
