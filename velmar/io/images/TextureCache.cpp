/*
 * Keeps textures by name, together with a table of named atlas frames, and drives the textures'
 * loading through use counts. A texture is loaded on first demand, counted by acquireTexture and
 * unloaded by the last releaseTexture, yet its entry stays cached so that pointers to it remain
 * good. Deleting everything moves textures still in use to a set of orphans, which releaseTexture
 * empties one by one. Global events trigger the delete, release and restore sweeps through
 * listeners registered at start-up.
 */
#include "velmar/io/images/TextureCache.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "velmar/engine/core/ErrorLog.h"
#include "velmar/engine/core/GlobalEvents.h"
#include "velmar/engine/scene/Layer.h"
#include "velmar/io/DataStoreHooks.h"
#include "velmar/io/Files.h"
#include "velmar/io/images/PngCodec.h"
#include "velmar/io/images/TextureData.h"
#include "velmar/io/images/TextureFrame.h"
#include "velmar/io/images/TextureLimits.h"

namespace {

std::map<std::string, std::unique_ptr<TextureData>>& textureCache()
{
    static std::map<std::string, std::unique_ptr<TextureData>> cache;
    return cache;
}

// Textures taken out of the cache while users still held them; each is
// deleted when its last user lets go.
std::set<TextureData*>& orphanedTextures()
{
    static std::set<TextureData*> orphans;
    return orphans;
}

std::map<std::string, TextureFrame>& textureFrames()
{
    static std::map<std::string, TextureFrame> frames;
    return frames;
}

bool fitsInt32(float value)
{
    // The upper bound is exclusive because 2147483647 has no exact float and would round up to
    // 2147483648, which does not fit.
    return std::isfinite(value) && value > -2147483648.0f && value < 2147483648.0f;
}

// The cache listens from the first use of the module until exit.
// Global-event listeners are called with the event.
void deleteAllTexturesOnEvent(Event*)
{
    deleteAllTextures();
}

void releaseAllTextureGraphicsOnEvent(Event*)
{
    releaseAllTextureGraphics();
}

void restoreAllTextureGraphicsOnEvent(Event*)
{
    restoreAllTextureGraphics();
}

// The destructor must name the same event and function pairs as the constructor, so a listener
// added to one belongs in the other.
struct CacheEventRegistration {
    CacheEventRegistration()
    {
        addGlobalEventListener(4, FunctorWrapper(&deleteAllTexturesOnEvent));
        addGlobalEventListener(23, FunctorWrapper(&releaseAllTextureGraphicsOnEvent));
        addGlobalEventListener(24, FunctorWrapper(&restoreAllTextureGraphicsOnEvent));
    }
    ~CacheEventRegistration()
    {
        removeGlobalEventListener(4, FunctorWrapper(&deleteAllTexturesOnEvent));
        removeGlobalEventListener(23, FunctorWrapper(&releaseAllTextureGraphicsOnEvent));
        removeGlobalEventListener(24, FunctorWrapper(&restoreAllTextureGraphicsOnEvent));
    }
} cacheEventRegistration;

}  // namespace

TextureData* emptyTexture()
{
    static TextureData* empty = new TextureData("");  // outlives every node that points at it
    return empty;
}

TextureData* findTexture(const std::string& name)
{
    auto it = textureCache().find(name);
    return it == textureCache().end() ? nullptr : it->second.get();
}

TextureData* getTextureEntry(const std::string& name)
{
    if (name.empty())
        return emptyTexture();
    // The lookup inserts a null entry for a new name; it is filled at once, because the sweeps
    // over the cache use entries without a null check.
    std::unique_ptr<TextureData>& entry = textureCache()[name];
    if (!entry)
        entry = std::make_unique<TextureData>(name);
    return entry.get();
}

TextureData* loadTexture(const std::string& name)
{
    if (name.empty())
        return nullptr;
    if (TextureData* cached = findTexture(name)) {
        // A known texture may have been unloaded by its last user, so its GL data are fetched
        // again without a new object.
        if (!cached->hasGLData())
            cached->load();
        return cached;
    }
    auto texture = std::make_unique<TextureData>(name);
    // The texture enters the map only after loading; on failure the unique_ptr deletes it here.
    if (!texture->load())
        return nullptr;
    TextureData* result = texture.get();
    textureCache()[name] = std::move(texture);
    return result;
}

TextureData* acquireTexture(const std::string& name)
{
    TextureData* texture = loadTexture(name);
    // The count goes up only when there is a texture, so each non-null result needs one
    // releaseTexture.
    if (texture)
        texture->retain();
    return texture;
}

void releaseTexture(TextureData* texture)
{
    if (!texture || texture == emptyTexture())
        return;
    // `before` is the count including this user: 2 leaves one holder and changes nothing more, 1
    // means the last one is letting go.
    int32_t before = texture->useCount--;
    if (orphanedTextures().count(texture) != 0) {
        if (before <= 1) {
            // Orphans have no owner but this set. The pointer leaves it before the delete, so the
            // set never holds a dead texture; keepLoaded does not matter any more.
            orphanedTextures().erase(texture);
            delete texture;
        }
        return;
    }
    // A cached texture is only unloaded, not deleted, and the next loadTexture brings it back.
    if (before <= 1 && !texture->keepLoaded) {
        texture->loaded = false;
        texture->unload();
    }
}

void preloadTexture(const std::string& name)
{
    if (isEngineStopping() || name.empty())
        return;
    if (TextureData* texture = loadTexture(name))
        texture->keepLoaded = true;
}

void unpreloadTexture(const std::string& name)
{
    TextureData* texture = name.empty() ? nullptr : findTexture(name);
    if (texture == nullptr || !texture->keepLoaded)
        return;
    texture->keepLoaded = false;
    // With users left it stays loaded, and the last releaseTexture unloads it now that the flag is
    // gone.
    if (texture->useCount < 1)
        texture->unload();
}

bool reloadTexture(const std::string& name)
{
    TextureData* texture = name.empty() ? nullptr : findTexture(name);
    return texture != nullptr && texture->reload();
}

TextureData* requestRenderTexture(const std::string& name, int32_t width, int32_t height, Layer* layer)
{
    if (name.empty() || layer == nullptr || width < 1 || height < 1 || uint32_t(width) > kMaxTextureSide ||
        uint32_t(height) > kMaxTextureSide)
        return nullptr;
    TextureData* texture = findTexture(name);
    if (texture != nullptr && !texture->renderTarget) {
        logError(__FILE__, __func__, __LINE__, "%s is a texture from a file, not one drawn from a layer",
                 name.c_str());
        return nullptr;
    }
    // A cached render texture is reused, so pointers already handed out stay good and take on the
    // new size and layer below.
    if (texture == nullptr) {
        auto made = std::make_unique<TextureData>(name);
        made->renderTarget = true;
        texture = made.get();
        textureCache()[name] = std::move(made);
    }
    // The next draw gives the GL texture storage of this size.
    texture->textureWidth = texture->uploadWidth = width;
    texture->textureHeight = texture->uploadHeight = height;
    texture->imageWidth = 0;
    texture->imageHeight = 0;
    texture->setObjectReference(&texture->renderLayer, layer);
    texture->renderWaiting = true;
    return texture;
}

std::vector<TextureData*> getRenderTextures()
{
    // The pointers are borrowed: no user is counted, so they should not be kept past a
    // deleteAllTextures.
    std::vector<TextureData*> found;
    for (auto& [name, texture] : textureCache())
        if (texture->renderTarget)
            found.push_back(texture.get());
    return found;
}

void deleteAllTextures()
{
    // Taken out of the map first: a destructor's unloaded event may look
    // textures up again. Models and fonts drop their textures on the same
    // event, in no fixed order: a texture they still hold gives its GL data
    // back now and goes when they release it.
    std::map<std::string, std::unique_ptr<TextureData>> doomed = std::exchange(textureCache(), {});
    for (auto& [name, texture] : doomed) {
        if (texture->useCount > 0) {
            texture->loaded = false;
            texture->unload();
            // release() passes ownership to the orphan set and leaves a null in `doomed`, so the
            // clear below deletes only the unused textures.
            orphanedTextures().insert(texture.release());
        }
    }
    doomed.clear();
}

void releaseAllTextureGraphics()
{
    // Entries and use counts stay, unlike in deleteAllTextures, so the restore sweep can reach the
    // same textures.
    for (auto& entry : textureCache())
        entry.second->releaseGraphics();
}

void restoreAllTextureGraphics()
{
    for (auto& entry : textureCache())
        entry.second->restoreGraphics();
}

TextureFrame* addTextureFrame(const std::string& frameName, const std::string& textureName, float width, float height,
                              float x, float y, float scale)
{
    if (scale == 0.0f || !std::isfinite(scale)) {
        logError(__FILE__, __func__, __LINE__, "frame %s: bad scale %g", frameName.c_str(), scale);
        return nullptr;
    }
    // Checked before the casts, since converting a float outside the int32_t range is undefined.
    // NaN and infinity are refused here as well.
    if (!fitsInt32(x) || !fitsInt32(y)) {
        logError(__FILE__, __func__, __LINE__, "frame %s: position out of range", frameName.c_str());
        return nullptr;
    }
    TextureFrame frame;
    frame.frameName = frameName;
    frame.textureName = textureName;
    frame.width = width;
    frame.height = height;
    // Truncation goes towards zero: 12.9 becomes 12 and -12.9 becomes -12.
    frame.x = static_cast<int32_t>(x);
    frame.y = static_cast<int32_t>(y);
    // A scale of 2 is stored as 0.5.
    frame.sizeFactor = 1.0f / scale;
    TextureFrame& stored = textureFrames()[frameName];
    stored = frame;  // replacing in place keeps pointers held by nodes valid
    return &stored;
}

bool hasTextureFrame(const std::string& frameName)
{
    return textureFrames().count(frameName) != 0;
}

TextureFrame* findTextureFrame(const std::string& frameName)
{
    auto it = textureFrames().find(frameName);
    // Map nodes do not move, so the pointer stays valid while other frames are added.
    return it == textureFrames().end() ? nullptr : &it->second;
}

bool saveScreenshotPng(const std::string& path, const uint8_t* pixels, int width, int height)
{
    if (path.empty() || path[0] != '/')
        return false;
    std::vector<uint8_t> file;
    // Encoding goes to memory first, so a failure here leaves an existing file at the path
    // untouched.
    if (!encodePngRgba(pixels, width, height, file)) {
        logError(__FILE__, __func__, __LINE__, "%s: cannot encode %d x %d pixels", path.c_str(), width, height);
        return false;
    }
    return writeFileAtomically(path, file.data(), static_cast<int>(file.size()));
}
