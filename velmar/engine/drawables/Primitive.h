#pragma once

#include <cstdint>
#include <string>

#include "velmar/engine/math/Vec2.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/math/Vec4.h"
#include "velmar/engine/drawables/ShadowVolumeRecord.h"
#include "velmar/engine/scene/DisplayObject.h"

class Event;
class RenderData;
class TextureData;
class VertexAttributeArray;

// A display node that owns an editable triangle mesh (positions, byte
// normals, texture coordinates, optional colours, 16-bit triangles) and
// draws it lit through one RenderData. The shapes (box, tube, cylinder,
// sphere, quad) generate their mesh; game classes fill it through the
// editing operations.
class Primitive : public DisplayObject {
public:
    static constexpr int kMaxShadowRenderData = 4;
    static constexpr int kSpecularMapSlot = 3;
    static constexpr int kShadowMapSlot = 4;
    static constexpr int kReflectionSlot = 6;
    static constexpr int kShadowVolumeSlot = 13;

    Primitive();
    ~Primitive() override;

    virtual void clearReflectionMap();
    virtual void setReflectionMap(const std::string& textureName);
    virtual void enableSpecular();
    virtual void disableSpecular();
    virtual void setSpecularExponent(float exponent);
    virtual void setSpecularIntensityValue(float intensity);
    virtual void clearSpecularMap();
    virtual void setSpecularMap(const std::string& textureName);
    // Shapes apply their pending parameter changes here.
    virtual void beforeSubmit();
    virtual int32_t getTriangleCapacity() const;
    // Stored as (a, c, b).
    virtual void addTriangle(uint16_t a, uint16_t b, uint16_t c);
    virtual void removeTriangle(int32_t n);
    // Stored as (a, b, c) and (a, c, d).
    virtual void addQuad(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
    virtual void removeQuad(int32_t n);
    // colour: red, green, blue 0-255 and alpha 0-1; any pointer may be null.
    virtual void addVertex(const Vec3& position, const Vec3* normal, const Vec2* uv, const Vec4* colour);
    virtual void removeVertices(int32_t index, int32_t count);
    virtual void clearGeometry();
    virtual void invalidateUVs();
    virtual void applyTextureRegionToUVs();
    virtual void generateMesh(bool keep);
    virtual void computeBounds();
    virtual void setBoundingSphere();
    virtual void buildTriangleNeighbours();
    virtual void buildFaceNormals();

    void setTexture(const std::string& name, float requestWidth = 0.0f, float requestHeight = 0.0f) override;
    void setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH) override;
    void onTextureLoaded() override;
    void onTextureUnloaded() override;
    bool hitTestPoint(bool includeChildren, float screenX, float screenY) override;
    float raycast(Vec3* hit, bool includeChildren, bool noHitPoint, float screenX, float screenY) override;
    float intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                           bool includeChildren) override;
    bool isCulled() override;
    void render() override;
    void prepareRenderData(RenderData* data) override;
    void submitRenderData(RenderData* data) override;
    void drawNow() override;
    void setSpecularIntensity(float intensity) override;
    // The gloss factor is the multiplier; the glossiness argument is not read.
    void setGlossParameters(float glossiness, float addend, float multiplier) override;
    void applyMaterialQuality() override;
    void onLayerModeChanged() override;
    void updateShadowReceiving() override;

    // ---- not virtual ----
    void reserveGeometry(int32_t triangles, int32_t vertices, bool reset);
    void reserveTriangles(int32_t capacity, bool discard);
    void markVertexArraysChanged();
    RenderData* createShadowRenderData();

    VertexAttributeArray* getPositionArray() const { return positions; }
    VertexAttributeArray* getNormalArray() const { return normals; }
    VertexAttributeArray* getColorArray() const { return colors; }
    VertexAttributeArray* getTexCoordArray() const { return texCoords; }
    VertexAttributeArray* getSourceTexCoordArray() const { return sourceTexCoords; }
    const uint16_t* getTriangles() const { return triangles; }
    int32_t getTriangleCount() const { return triangleCount; }
    int32_t getVertexCount() const;
    const int8_t* getFaceNormals() const { return faceNormals; }
    const int32_t* getTriangleNeighbours() const { return triangleNeighbours; }
    const Vec3& getBoundsMin() const { return boundsMin; }
    const Vec3& getBoundsMax() const { return boundsMax; }
    const Vec3& getSphereCentre() const { return sphereCentre; }
    float getSphereRadius() const { return sphereRadius; }
    bool areBoundsDirty() const { return boundsDirty; }
    bool needsUVMapping() const { return uvsNeedMapping; }
    bool areNeighboursStale() const { return neighboursStale; }
    bool areFaceNormalsStale() const { return faceNormalsStale; }
    const std::string& getReflectionMapName() const { return reflectionMapName; }
    const std::string& getSpecularMapName() const { return specularMapName; }
    float getSpecularExponent() const { return specularExponent; }
    float getStoredSpecularIntensity() const { return storedSpecularIntensity; }
    int32_t getShadowRenderDataCount() const;
    RenderData* getShadowRenderData(int i) const;
    ShadowVolumeRecord* getShadowVolumeRecord() const { return shadowVolume; }

    bool hasNormals = true;
    bool hasColors = false;
    bool hasTexCoords = true;

protected:
    // Refreshes the bounds and the sphere when marked dirty.
    void refreshBounds();
    // Sets the drawable flag once the mesh has triangles and vertices.
    void deriveDrawable();
    void markTopologyChanged();
    void setBoundsBox(const Vec3& minimum, const Vec3& maximum);
    // Creates the colour array (slot 4, four unsigned bytes) for subclasses that want vertex colours.
    void createColorArray();
    void ensureTriangleCapacity(int32_t needed);

    VertexAttributeArray* positions;
    VertexAttributeArray* normals;
    VertexAttributeArray* colors = nullptr;
    VertexAttributeArray* texCoords;
    VertexAttributeArray* sourceTexCoords;
    uint16_t* triangles = nullptr;
    int32_t triangleCount = 0;
    int32_t triangleCapacity = 0;
    Vec3 boundsMin{1e9f, 1e9f, 1e9f};
    Vec3 boundsMax{-1e9f, -1e9f, -1e9f};
    Vec3 sphereCentre;
    float sphereRadius = 1.0f;
    bool uvsNeedMapping = false;
    bool boundsDirty = false;
    bool neighboursStale = true;
    bool faceNormalsStale = true;
    int8_t* faceNormals = nullptr;
    int32_t* triangleNeighbours = nullptr;

private:
    void onReflectionTextureEvent(Event* event);
    void onSpecularTextureEvent(Event* event);
    void bindShadowTextures(bool receiving);
    void submitShadows(RenderData* data);
    // Whether every stored index names an existing vertex.
    bool indicesInRange();

    std::string reflectionMapName;
    TextureData* reflectionTexture;
    std::string specularMapName;
    TextureData* specularTexture;
    float specularExponent = 0.0f;
    float storedSpecularIntensity = 0.0f;
    RenderData* shadowRenderData[kMaxShadowRenderData] = {};
    ShadowVolumeRecord* shadowVolume = nullptr;
    int32_t highestIndex = -1;
    bool highestIndexStale = false;
};
