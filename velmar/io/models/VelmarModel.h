#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmar/engine/core/ReferenceBase.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/math/Vec4.h"
#include "velmar/engine/render/VertexAttributeArray.h"

class Geometry;
class IndexBuffer;
class RenderState;
class TextureData;
class VelmarModelCollection;
class VelmarModelMaterial;

// Attribute slots of a mesh's streams.
enum ModelStreamSlot : int {
    StreamPosition = 0,
    StreamNormal = 1,
    StreamTangent = 2,
    StreamBinormal = 3,
    StreamColor = 4,
    StreamDiffuseUV = 5,
    StreamLightmapUV = 6,
    StreamMixMaskUV = 11,
    ModelStreamSlotCount = 14,
};

// One mesh of a model file: triangles, up to fourteen vertex streams with
// their animation frames, per-frame bounds, the render states of its
// material and, on demand, the data shadow rendering needs.
class VelmarModel {
public:
    static constexpr int kRenderStateArrayCount = 6;

    VelmarModel(VelmarModelCollection* owner, uint32_t index);
    virtual ~VelmarModel();
    VelmarModel(const VelmarModel&) = delete;
    VelmarModel& operator=(const VelmarModel&) = delete;

    virtual bool hasShadowSource() const;
    virtual bool hasCpuGeometry() const;
    virtual void ensureShadowEdges();
    virtual void ensureShadowMesh();
    virtual void buildTriangleCache() = 0;
    virtual void releaseVertexData() {}
    // Distance along the normalised ray, -1 without a hit. onlyTriangle below
    // the triangle count tests that triangle alone.
    virtual float raycast(Vec3& hit, int32_t& triangle, int32_t onlyTriangle, float time, const Vec3& start,
                          const Vec3& direction, float scale) = 0;
    virtual int64_t getGeometryByteSize() const = 0;
    virtual int64_t getMemoryByteSize() const = 0;
    virtual void setupRenderStates() = 0;
    // Index data are of the index buffer's GL type.
    virtual void buildShadowEdges(const VertexAttributeArray& positions, const void* indices, uint32_t vertices,
                                  int32_t triangles);
    virtual void buildShadowMesh(const VertexAttributeArray& positions, const void* indices, uint32_t vertices,
                                 int32_t triangles);

    void releaseShadowData();
    // Puts the static streams into one GL buffer and the indices into another.
    // Without a graphics object nothing changes; when the buffer cannot be
    // mapped the streams keep their CPU copies.
    void upload(bool keepCpu);

    // Replaces the stream in the slot by an empty one of that format, leaving
    // the geometry; byte components of normals, tangents, binormals and colours
    // are normalised.
    VertexAttributeArray& createStream(int slot, uint32_t glType, int32_t components, uint16_t frames,
                                       const KeyFrameTable* table);
    int32_t getTriangleCount() const;
    // Whether a stream was created in the slot (it may hold no data).
    bool hasStream(int slot) const;

    // Bounds, in model units (times the collection's scale factor) multiplied
    // by scale. Without bounds: zeros.
    void getFrameBounds(int32_t storedFrame, float scale, Vec3& minimum, Vec3& maximum) const;
    void getBoundsAtTime(float time, float scale, Vec3& minimum, Vec3& maximum) const;
    Vec4 getSphere(int32_t storedFrame, float scale) const;
    Vec4 getSphereAtTime(float time, float scale) const;
    void scaleBounds(float factor);
    // Files keep bounds in stored (quantised) units: the readers turn them
    // into model units with the collection's quantisation once they are read,
    // and the writers take them back (spheres, minima, maxima in file order).
    // The records as read are kept and written back as they were, since the
    // conversion there and back need not give the same floats; allocating or
    // setting bounds drops them (setScale does not: it is taken off again).
    void boundsFromStoredUnits();
    std::vector<float> boundsInStoredUnits() const;
    bool hasBounds() const { return boundsCount > 0 && spheres && boxMinima && boxMaxima && boundsFrameMap; }

    void setBoundsCount(int32_t count) { boundsCount = count; }
    void allocateBoundsFrameMap();
    void setBoundsFrameMap(uint16_t* map);
    void allocateBounds();
    void setSpheres(float* records);
    void setBoxMinima(float* records);
    void setBoxMaxima(float* records);
    void setFrameTable(int32_t last, uint16_t* map);
    void setSparseBoxFlag(int32_t storedFrame, bool flag);
    void setLightmap(int32_t channel, const std::string& textureName);

    // The stored frame of an animation time (truncated, clamped to 0 .. lastFrame).
    int32_t storedFrameAt(float time) const;

    VelmarModelCollection* collection;
    std::string name;
    std::string shaderName;
    uint32_t vertexCount = 0;
    VertexAttributeArray streams[ModelStreamSlotCount];
    IndexBuffer* indexBuffer;
    Geometry* geometry;
    IndexBuffer* shadowIndexBuffer = nullptr;
    Geometry* shadowGeometry = nullptr;
    int32_t* triangleAdjacency = nullptr;
    int8_t* faceNormals = nullptr;
    uint16_t* shadowTriangles = nullptr;
    VertexAttributeArray* shadowPositions = nullptr;
    int32_t uniquePositionCount = 0;
    int32_t shadowTriangleCount = 0;
    std::vector<RenderState*> shadowRenderStates;  // one per texture set
    std::vector<RenderState*> renderStates[kRenderStateArrayCount];
    uint32_t meshIndex;
    VelmarModelMaterial* material = nullptr;
    bool uploaded = false;
    bool keepCpuCopy = false;
    int32_t lastFrame = 0;
    uint16_t* frameMap = nullptr;
    int32_t boundsCount = 0;
    uint16_t* boundsFrameMap = nullptr;
    float* spheres = nullptr;
    float* boxMinima = nullptr;
    float* boxMaxima = nullptr;
    std::vector<bool> sparseBoxFlags;
    std::vector<float> storedBounds;  // the records as read, in file order; empty once bounds are replaced
    std::string lightmapTextureName;
    TextureData* lightmapTexture;
    int32_t lightmapChannel = -1;

protected:
    void deleteRenderStates();
    ReferenceBase lightmapLink;  // cleared if the texture cache deletes the light map first
    void resetShadowRenderStates();
    bool ownsBoundsFrameMap = false;
    bool ownsSpheres = false;
    bool ownsBoxMinima = false;
    bool ownsBoxMaxima = false;
};
