#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

class FontData;

// The process-wide font cache: file name -> size -> font (bitmap fonts use
// size 0). Not locked: fonts are asked for on the update and render paths.

// Character sets for callers that render only some characters.
extern const std::string kFontDigits;
extern const std::string kFontLetters;
extern const std::string kFontDigitsAndLetters;
extern const std::string kFontLowercase;
extern const std::string kFontUppercase;

// Seconds spent in successful first loads.
extern float fontLoadSeconds;
// Every size ever loaded, per file name.
const std::map<std::string, std::set<int32_t>>& fontSizeRegistry();

// A font with no name and no glyphs, for text fields without a font.
FontData* nullFont();

// The cached font (size 0 for names that do not end in "ttf"), or null.
FontData* findFont(const std::string& name, int32_t size);
// The cached font, or a new one loaded at once; null when it cannot load
// (nothing is kept).
FontData* loadFont(const std::string& name, int32_t size);
FontData* loadBitmapFont(const std::string& name, int32_t gridRows, int32_t gridColumns);
// loadFont plus one user; null for an empty name or a size below 1.
FontData* acquireFontSize(const std::string& name, int32_t size);
// loadBitmapFont plus one user; null for an empty name.
FontData* acquireFont(const std::string& name, int32_t gridRows, int32_t gridColumns);
// Loads and keeps a TrueType font without counting a user; null for other
// names and once the engine is stopping.
FontData* preloadFont(const std::string& name, int32_t size);
// One user fewer; the last one unloads a font that is not persistent.
void releaseFont(FontData* font);

// The cached sizes of a file, or null.
const std::map<int32_t, FontData*>* cachedFontSizes(const std::string& name);
// The smallest cached size of the font's file above its size that owns its page.
FontData* findLargerFontWithPage(const FontData* font);

// The cache's answers to global events 4, 23 and 24.
void deleteAllFonts();
void unloadAllFonts();
void reloadAllFonts();
