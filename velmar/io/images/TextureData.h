#pragma once

#include <cstdint>
#include <string>

#include "velmar/io/ResourceFile.h"
#include "velmar/io/images/TextureIds.h"
#include "velmar/io/images/TextureUserRecord.h"

class Layer;

// One texture resource known by name (the resource name), shared through the
// texture cache. It picks the file and container for this device, loads it
// into one GL texture (two for ETC1 with alpha), and dispatches kLoadedEvent
// when its GL data exist and kUnloadedEvent when they go. All GL work holds
// the graphics lock; GL names are only ever queued for deletion.
class TextureData : public ResourceFile {
public:
    static constexpr int32_t kLoadedEvent = 0;
    static constexpr int32_t kUnloadedEvent = 1;

    // TextureWrapMode
    static constexpr int32_t kWrapNone = 0;
    static constexpr int32_t kWrapClamp = 1;
    static constexpr int32_t kWrapRepeat = 2;
    // TextureFilterMode
    static constexpr int32_t kFilterNoneApplied = 3;
    static constexpr int32_t kFilterNearest = 4;
    static constexpr int32_t kFilterLinear = 5;

    // Modifier bits of the resource names that a texture reads.
    static constexpr uint32_t kBitDiscreteAlpha = 1u << 5;
    static constexpr int kFirstCubeFaceBit = 7;

    explicit TextureData(const std::string& textureName);
    ~TextureData() override;

    // True when the texture has GL data afterwards.
    virtual bool load();
    // Queues the GL names for deletion; leaves `loaded` as it is.
    virtual void unload();
    virtual bool reload();
    virtual void releaseGraphics();
    // Loads again when the texture has users or is kept loaded.
    virtual void restoreGraphics();

    // One more user; loads when there are no GL data.
    void retain();
    bool hasGLData() const { return glIds.textureId != 0; }

    void setClampToEdge();
    void setRepeat();
    // kFilterNearest or kFilterLinear; files with mip levels always filter
    // linear-mipmap-nearest. Cube maps keep their own filtering.
    void setFilter(int32_t mode);

    // Fills filePath, container, location, modifierBits, hardwareDecoded and
    // pngSubstituted for the wanted modifier bits.
    void chooseFile(int32_t wantedBits);

    // The loaders of the chosen file; face -1 is a 2-D texture, 0-5 a cube face.
    bool loadPng(int face);
    bool loadDds(int face);
    bool loadAtcKtx(int face);
    bool loadAstc(int face);
    bool loadPvr(int face);
    bool loadEtcKtx(int face);

    void linkUser(TextureUserRecord* record);
    void unlinkUser(TextureUserRecord* record);

    // The GL record, kept inside the texture for its whole life; nodes and
    // render states point at it.
    TextureIds glIds;
    uint32_t modifierBits = 0;
    int32_t mipLevelCount = 0;   // levels below the first, reported by .pvr files only
    bool hardwareDecoded = false;
    bool keepLoaded = false;     // stays loaded at use count 0
    bool isCubeMap = false;
    int32_t useCount = 0;        // may go below 0 when released more often than retained
    int32_t uploadWidth = 0;
    int32_t textureWidth = 0;    // level 0 of the GL texture, in pixels
    int32_t imageWidth = 0;      // the picture inside it; 0 when the loader does not say
    int32_t uploadHeight = 0;
    int32_t textureHeight = 0;
    int32_t imageHeight = 0;
    float scale = 1.0f;          // 2, 3 or 4 for the @2x, @3x, @4x variants
    int32_t dataSize = 0;
    std::string filePath;
    int32_t container = -1;
    int32_t location = 0;
    bool pngSubstituted = false;
    bool clampRequested = false;
    int32_t appliedWrap = kWrapNone;
    int32_t filterMode = kFilterLinear;
    int32_t appliedFilter = kFilterNoneApplied;
    TextureUserRecord* users = nullptr;  // newest first

    // A render-to-texture texture takes its picture from a layer instead of
    // a file. It waits to be drawn whenever it gets a new GL texture or is
    // asked for again; the next rendered frame draws it once.
    bool renderTarget = false;
    Layer* renderLayer = nullptr;  // cleared when the layer goes
    bool renderWaiting = false;

private:
    bool runLoader(int face);
    bool loadKtx(int face, bool withAlphaCompanion);
    void loadAlphaCompanion();
    void applyWrap(int32_t mode);
};
