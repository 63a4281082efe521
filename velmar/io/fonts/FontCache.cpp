/*
 * Keeps loaded fonts by file name and size and hands out pointers to fonts that the cache owns. A
 * request looks in the cache first; on a miss a font is built, loaded and stored if the load
 * succeeds. Acquiring also counts a user, and releasing the last one unloads the font's data while
 * the object stays cached, so a later acquire can load it again. Three global events delete,
 * unload or reload the whole cache.
 */
#include "velmar/io/fonts/FontCache.h"

#include <memory>

#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/core/Timer.h"
#include "velmar/engine/text/StringHelpers.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/io/fonts/FontData.h"
#include "velmar/io/images/TextureData.h"

const std::string kFontDigits = "0123456789";
const std::string kFontLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kFontDigitsAndLetters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
const std::string kFontLowercase = "abcdefghijklmnopqrstuvwxyz";
const std::string kFontUppercase = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

float fontLoadSeconds = 0.0f;

namespace {

// The fonts of one file, by size.
struct FontCacheEntry {
    std::string name;
    std::map<int32_t, FontData*> sizes;
};

// A function-local static is built on first use, so static initialisers elsewhere can reach the
// cache in any order.
std::map<std::string, FontCacheEntry>& fontCache()
{
    static std::map<std::string, FontCacheEntry> cache;
    return cache;
}

std::map<std::string, std::set<int32_t>>& sizeRegistry()
{
    static std::map<std::string, std::set<int32_t>> registry;
    return registry;
}

// Names that do not end in "ttf" share key 0: "a.ttf" at 12 is stored under 12, "a.png" at 12
// under 0.
int32_t cacheSizeFor(const std::string& name, int32_t size)
{
    return endsWith(name, "ttf") ? size : 0;
}

void store(FontData* font, int32_t size, float seconds)
{
    // The registry keeps its sizes when deleteAllFonts empties the cache.
    sizeRegistry()[font->name].insert(size);
    FontCacheEntry& entry = fontCache()[font->name];
    entry.name = font->name;
    entry.sizes[size] = font;
    fontLoadSeconds += seconds;
}

// Global-event listeners are called with the event.
void deleteAllFontsOnEvent(Event*)
{
    deleteAllFonts();
}

void unloadAllFontsOnEvent(Event*)
{
    unloadAllFonts();
}

void reloadAllFontsOnEvent(Event*)
{
    reloadAllFonts();
}

// The static object below registers the listeners during static initialisation and removes them at
// exit.
struct FontEventRegistration {
    FontEventRegistration()
    {
        addGlobalEventListener(4, FunctorWrapper(&deleteAllFontsOnEvent));
        addGlobalEventListener(23, FunctorWrapper(&unloadAllFontsOnEvent));
        addGlobalEventListener(24, FunctorWrapper(&reloadAllFontsOnEvent));
    }
    ~FontEventRegistration()
    {
        removeGlobalEventListener(4, FunctorWrapper(&deleteAllFontsOnEvent));
        removeGlobalEventListener(23, FunctorWrapper(&unloadAllFontsOnEvent));
        removeGlobalEventListener(24, FunctorWrapper(&reloadAllFontsOnEvent));
    }
} fontEventRegistration;

}  // namespace

const std::map<std::string, std::set<int32_t>>& fontSizeRegistry()
{
    return sizeRegistry();
}

FontData* nullFont()
{
    static FontData* font = new FontData("", 0);  // outlives every text field pointing at it
    return font;
}

FontData* findFont(const std::string& name, int32_t size)
{
    auto entry = fontCache().find(name);
    if (entry == fontCache().end())
        return nullptr;
    auto font = entry->second.sizes.find(cacheSizeFor(name, size));
    return font == entry->second.sizes.end() ? nullptr : font->second;
}

FontData* loadFont(const std::string& name, int32_t size)
{
    if (FontData* cached = findFont(name, size))
        return cached;
    Timer timer;
    // The unique_ptr deletes a font that fails to load; nothing is stored, so the next request
    // tries again.
    auto font = std::make_unique<FontData>(name, size);
    if (!font->load())
        return nullptr;
    FontData* result = font.release();
    store(result, cacheSizeFor(name, size), timer.getElapsedSeconds());
    return result;
}

FontData* loadBitmapFont(const std::string& name, int32_t gridRows, int32_t gridColumns)
{
    // The grid is not part of the key: a cached font is returned with the grid of its first load.
    if (FontData* cached = findFont(name, 0))
        return cached;
    Timer timer;
    auto font = std::make_unique<FontData>(name, gridRows, gridColumns);
    if (!font->load())
        return nullptr;
    FontData* result = font.release();
    store(result, 0, timer.getElapsedSeconds());
    return result;
}

FontData* acquireFontSize(const std::string& name, int32_t size)
{
    if (name.empty() || size < 1)
        return nullptr;
    FontData* font = loadFont(name, size);
    // A cached font may have been unloaded since; retain counts the user and loads it again if
    // needed.
    if (font != nullptr)
        font->retain();
    return font;
}

FontData* acquireFont(const std::string& name, int32_t gridRows, int32_t gridColumns)
{
    if (name.empty())
        return nullptr;
    FontData* font = loadBitmapFont(name, gridRows, gridColumns);
    if (font != nullptr)
        font->retain();
    return font;
}

FontData* preloadFont(const std::string& name, int32_t size)
{
    if (isEngineStopping() || !endsWith(name, "ttf"))
        return nullptr;
    FontData* font = loadFont(name, size);
    // A persistent font keeps its data when its use count falls to zero.
    if (font != nullptr)
        font->setPersistent(true);
    return font;
}

void releaseFont(FontData* font)
{
    if (font == nullptr || font == nullFont())
        return;
    --font->useCount;
    // Without data there is nothing to unload, and no second unload event is sent.
    const bool holdsData = font->hasPage() || (font->bitmapTexture != nullptr && font->bitmapTexture->loaded);
    if (font->useCount == 0 && font->persistent == 0 && holdsData) {
        // Cleared before unload, whose event listeners then see the font as not loaded. Unloading
        // may also release the larger font that lends its page, so this function can be entered
        // again for that font.
        font->loaded = false;
        font->unload();
    }
}

const std::map<int32_t, FontData*>* cachedFontSizes(const std::string& name)
{
    auto entry = fontCache().find(name);
    return entry == fontCache().end() ? nullptr : &entry->second.sizes;
}

FontData* findLargerFontWithPage(const FontData* font)
{
    const std::map<int32_t, FontData*>* sizes = cachedFontSizes(font->name);
    if (sizes == nullptr)
        return nullptr;
    // The map runs from small to large, so the first match is the nearest: for size 12, with pages
    // owned by 24 and 48, the answer is 24.
    for (const auto& [size, other] : *sizes)
        if (size > font->size && other != font && other->ownsPage && other->hasPage())
            return other;
    return nullptr;
}

void deleteAllFonts()
{
    // Smaller sizes let go of the page they share before its owner goes.
    std::map<std::string, FontCacheEntry> doomed;
    // The swap empties the cache first, so a lookup made while fonts are being destroyed cannot
    // find one of them.
    doomed.swap(fontCache());
    for (auto& [name, entry] : doomed)
        for (auto font = entry.sizes.begin(); font != entry.sizes.end(); ++font)
            delete font->second;
}

void unloadAllFonts()
{
    for (auto& [name, entry] : fontCache())
        for (auto& [size, font] : entry.sizes)
            font->unload();
}

void reloadAllFonts()
{
    // Largest size first: it renders the page, and smaller sizes then find it and share it instead
    // of rendering their own. Fonts with no user that are not persistent are not loaded here.
    for (auto& [name, entry] : fontCache())
        for (auto font = entry.sizes.rbegin(); font != entry.sizes.rend(); ++font)
            if (font->second->persistent != 0 || font->second->useCount > 0)
                font->second->load();
}
