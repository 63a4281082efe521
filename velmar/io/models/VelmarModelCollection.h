#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velmar/engine/core/EventDispatcher.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/render/VertexAttributeArray.h"

class Data;
class ReadStream;
class VelmarModel;
class VelmarModelMaterial;

// Everything one model file holds in memory: meshes, materials and the
// animation frame table they share. Animation time is counted in frames; the
// file keeps only the stored frames, and frameMap gives the stored frame of
// every animation frame.
class VelmarModelCollection : public EventDispatcher {
public:
    VelmarModelCollection();
    ~VelmarModelCollection() override;

    virtual void reloadStreams() = 0;
    virtual void rebuildShadowEdges() = 0;
    virtual void reloadShadowSource() = 0;
    virtual bool load(const std::string& path) = 0;
    virtual bool readStream(ReadStream& stream) = 0;
    virtual bool save(const std::string& path) = 0;
    virtual void uploadAll(bool keepCpu) = 0;
    virtual void buildTriangleCaches();
    virtual void releaseVertexData() {}
    virtual Data* getDescriptor();
    virtual void setScale(float scale);
    virtual bool hasDummy(const std::string& name) const;
    // An unknown name gives (0, 0, 0).
    virtual Vec3 getDummyPosition(const std::string& name, float time) const;
    // An unknown name gives the position (0, 0, 0) and leaves the rotation alone.
    virtual void getDummyTransform(const std::string& name, float time, Vec3& position, Vec3& rotation) const;
    virtual uint32_t getTextureSetCount() const { return 1; }
    virtual void getBoundsAtTime(float time, float scale, Vec3& minimum, Vec3& maximum) const = 0;

    void createFrameTable(int32_t stored, int32_t frames);
    // frameMap of the time truncated and clamped to 0 .. lastFrame.
    int32_t getFrameIndex(float time) const;

    // Listener of the graphics object's shadow-mode event.
    void onShadowModeChanged(Event* event);
    void applyShadowMode(int32_t mode);
    void refreshLightingHigh();
    void refreshLightingLow();
    // Whether this collection's file may get shadow-volume data.
    bool shadowVolumesAllowed() const;
    // The chunked layout can read streams again from the file.
    bool canRereadStreams() const { return formatVersion * 100.0f >= 103.0f; }

    float scaleFactor = 1.0f;
    std::string filePath;
    std::string formatName;
    float formatVersion = 0.0f;
    float quantOffset = 0.0f;
    float quantScale = 1.0f;
    float inverseQuantScale = 1.0f;
    bool loadGeometry = true;
    bool loadBounds = true;
    bool loadDummies = true;
    bool loadMaterials = true;
    bool fullLighting = true;
    bool cullBackFaces = false;
    std::vector<std::unique_ptr<VelmarModelMaterial>> materials;
    std::vector<std::unique_ptr<VelmarModel>> meshes;
    int32_t lastFrame = -1;
    int32_t frameCount = 0;
    int32_t storedFrameCount = 0;
    uint16_t* frameMap = nullptr;
    uint16_t* storedFrameTimes = nullptr;
    // The same frame table as the vertex streams read it.
    KeyFrameTable frameTable;

private:
    // Releases streams so that the static ones can be put into one buffer again.
    void releaseStreams(VelmarModel& mesh, const std::vector<int>& slots, bool keepBuffer);
    void applyNormalMapStates();
    void reuploadUploadedMeshes();
    bool listeningToShadowMode = false;
};
