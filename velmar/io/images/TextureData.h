#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/io/images/TextureIds.h"

// One texture resource known by name (kept in EventDispatcher::name), shared
// through the texture cache.
// Dispatches kLoadedEvent when its GL data exist and kUnloadedEvent when they go.
class TextureData : public EventDispatcher {
public:
    static constexpr int32_t kLoadedEvent = 0;
    static constexpr int32_t kUnloadedEvent = 1;

    explicit TextureData(const std::string& textureName);
    ~TextureData() override;
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;

    // True when the texture has GL data afterwards.
    virtual bool load();
    virtual void unload();

    // One more user; loads when there are no GL data.
    void retain();
    bool hasGLData() const { return glIds.textureId != 0; }

    bool loaded = false;
    TextureIds glIds;
    bool keepLoaded = false;  // stays loaded at use count 0
    int32_t useCount = 0;     // may go below 0 when released more often than retained
    int32_t textureWidth = 0;   // level 0 of the GL texture, in pixels
    int32_t textureHeight = 0;
    int32_t imageWidth = 0;     // the picture inside it; 0 when equal to the texture size
    int32_t imageHeight = 0;
    float scale = 1.0f;         // content scale: 2, 3 or 4 for the @2x, @3x, @4x variants
};
