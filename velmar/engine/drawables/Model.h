#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/drawables/ShadowVolumeRecord.h"
#include "velmar/engine/math/Vec3.h"
#include "velmar/engine/scene/DisplayObject.h"

class Event;
class ModelData;
class RenderData;
class RenderState;
class VelmarModel;
class VelmarModelCollection;

// The display node that shows a model from the model cache: named meshes
// (parts) with their materials, key-framed vertex animation played as the
// node's frame animation, per-frame bounds, attachment points, optional
// lower levels of detail and a hit-test model. The model data are shared;
// a Model owns one RenderData per mesh, its part flags, its attachments and
// its shadow resources.
class Model : public DisplayObject {
public:
    // The eight flag bytes of a part. Bytes 0-2 hold a colour (red, green,
    // blue) that replaces the node colour while byte 3 is set.
    struct PartState {
        static constexpr int kColorSet = 3;
        static constexpr int kDrawn = 5;
        static constexpr int kCastsNoShadow = 6;
        static constexpr int kReceivesNoShadow = 7;
        uint8_t bytes[8] = {};
    };

    // One drawn mesh of the current collection at the current frame.
    struct MeshDraw {
        Vec3 boundsMin;
        Vec3 boundsMax;
        Vec3 sphereCentre;
        float sphereRadius = 0.0f;
        bool culled = false;
        bool present = true;
        VelmarModel* mesh = nullptr;
        int32_t meshIndex = 0;
        RenderData* data = nullptr;
        PartState* part = nullptr;
    };

    static constexpr uint32_t kModelNodeFlag = 0x800;

    Model();
    explicit Model(const std::string& name);
    ~Model() override;

    // ---- model node ----
    virtual void updateAttachments();
    // The flag is for subclasses that load more than the model.
    virtual void loadModel(const std::string& name, int32_t flag);
    virtual void unloadModel();
    virtual VelmarModelCollection* getModelData() const;
    virtual PartState* getPartState(const std::string& part);
    virtual void setAllPartsVisible(bool on);
    virtual void setPartVisible(const std::string& part, bool on);
    virtual void setPartFlag6(const std::string& part, bool on);
    virtual void setPartFlag7(const std::string& part, bool on);
    // Creates the state; whether the byte changed.
    virtual bool setPartFlag(const std::string& part, int32_t byteIndex, uint8_t value);
    virtual bool hasPart(const std::string& part) const;
    virtual bool isPartCulled(int32_t meshIndex);
    virtual void setLevelOfDetail(int32_t level);
    virtual bool findAttachmentPoint(const std::string& point) const;
    virtual Vec3 getAttachmentPointPosition(const std::string& point, bool global);
    // A node with another parent is refused; one without becomes a child.
    virtual void attachToPoint(const std::string& point, DisplayObject* node);
    virtual void detachFromPoint(DisplayObject* node);
    virtual std::string getAttachmentPointName(DisplayObject* node) const;
    virtual void detachAllFromPoint(const std::string& point);
    virtual void setSkin(int32_t skin);
    virtual void refreshModelData();
    virtual int32_t getSkin() const;
    // Distance to the nearest hit (or 1 on any hit with firstHit), -1 without one.
    virtual float raycastModel(Vec3* hit, bool firstHit, const VelmarModel* onlyMesh, bool fullDetail,
                               const Vec3& start, const Vec3& direction);
    virtual bool hasHitModel() const;
    virtual void setCustomBounds(const Vec3& minimum, const Vec3& maximum);
    virtual void clearCustomBounds();
    virtual void getBounds(Vec3& minimum, Vec3& maximum);

    // ---- drawing ----
    virtual void submitVolumetricShadow(RenderData* data);
    virtual void submitShadowCasters(RenderData* data);

    void setTexture(const std::string& name, float requestWidth = 0.0f, float requestHeight = 0.0f) override;
    void setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH) override;
    void onFrameChanged(float newFrame, float oldFrame) override;
    bool hasAnimation() const override;
    void removeChild(DisplayObject* child) override;
    void removeAllChildren() override;
    void removeAndReleaseAllChildren() override;
    bool hitTestPoint(bool includeChildren, float screenX, float screenY) override;
    float raycast(Vec3* hit, bool includeChildren, bool anyHit, float screenX, float screenY) override;
    float intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                           bool includeChildren) override;
    void setUseAlphaTexture(bool on) override;
    std::string toString() const override;

    int32_t cullAndRender() override;
    void render() override;
    void prepareRenderData(RenderData* data) override;
    void submitRenderData(RenderData* data) override;
    void drawNow() override;
    void drawBounds() override;
    void updateCumulativeState() override;
    void updateShadowReceiving() override;
    void setSpecularIntensity(float intensity) override;
    // The gloss factor is the multiplier; the glossiness argument is not read.
    void setGlossParameters(float glossiness, float addend, float multiplier) override;
    void applyMaterialQuality() override;
    void rebuildRenderData() override;
    void releaseRenderData() override;

    // ---- not virtual ----
    void onModelLoaded();
    void onModelUnloaded();
    void setModelData(VelmarModelCollection* collection);
    void rebuildMeshDraws();
    void createMeshRenderData();
    void applyMaterial(RenderData* data, VelmarModel* mesh);
    void prepareShadowRenderData(RenderData* data, VelmarModel* mesh);

    const std::string& getModelName() const { return modelName; }
    ModelData* getModelResource() const { return modelData; }
    int32_t getRequestedLevel() const { return requestedLevel; }
    int32_t getAppliedLevel() const { return appliedLevel; }
    float getModelScale() const { return modelScale; }
    void setModelScale(float scale);
    const std::vector<MeshDraw>& getMeshDraws() const { return meshDraws; }
    // The mesh draw of a mesh index of the current collection, or none.
    const MeshDraw* getMeshDraw(int32_t meshIndex) const;
    const VelmarModel* getLastHitMesh() const { return lastHitMesh; }
    int32_t getLastHitTriangle() const { return lastHitTriangle; }
    const std::vector<RenderData*>& getObscuredRenderData() const { return obscuredRenderData; }
    const std::vector<RenderData*>& getShadowList(int cascade) const { return shadowLists[cascade]; }
    const std::vector<ShadowVolumeRecord>& getShadowVolumes() const { return shadowVolumes; }
    int32_t getCascadesPrepared() const { return cascadesPrepared; }
    bool isNothingDrawn() const { return nothingDrawn; }
    uint32_t getLastPassFrame() const { return lastPassFrame; }
    bool hasNonUniformScale() const { return nonUniformScale; }
    const std::vector<DisplayObject*>* getAttachedNodes(const std::string& point) const;

    // Material switches of the node.
    bool noReflection = false;
    bool noTexture = false;
    bool noSpecularity = false;
    bool noSpecularMap = false;
    bool noNormalMap = false;

private:
    void onModelDataEvent(Event* event);
    void onReflectionsChanged(Event* event);
    void placeAttachment(const std::string& point, DisplayObject* node);
    void refreshPartList();
    PartState* partStateOf(const std::string& meshName);
    void applyMeshScale();
    void clearMeshData();
    void resizeMeshRenderData(size_t count);
    int32_t shaderKindOf(const RenderData* data) const;
    const RenderState* materialStateFor(const VelmarModel* mesh, int32_t kind) const;
    int32_t partColor(const PartState* part) const;
    Vec3 meshWorldCentre(const MeshDraw& draw) const;
    bool meshCulledByCamera(MeshDraw& draw);
    bool meshCulledByClip(MeshDraw& draw);
    void submitMesh(MeshDraw& draw);
    void handShadowsOn(MeshDraw& draw);
    void mergeTemporaryAlphaQueue();
    void prepareCascades();
    void prepareVolumetric();
    void clearShadowResources();
    void deleteShadowLists();
    // One shadow RenderData per mesh of the current collection.
    void fillShadowList(int list);
    // Receivers sample the shadow texture; the others have it unbound.
    void bindShadowTextures();
    void bindReceiverTextures(RenderData* data, const MeshDraw* draw, bool receiving);
    RenderData* newMeshRenderData() const;

    std::string modelName;
    ModelData* modelData;
    VelmarModelCollection* currentCollection = nullptr;
    int32_t requestedLevel = 0;
    int32_t appliedLevel = 0;
    int32_t skin = 0;
    float modelScale = 1.0f;
    std::map<std::string, PartState> partStates;
    std::vector<PartState*> partList;  // mesh order of the full-detail collection
    std::vector<MeshDraw> meshDraws;
    std::vector<int32_t> meshDrawIndex;  // mesh index -> mesh draw, -1 for parts not drawn
    std::map<std::string, std::vector<DisplayObject*>> attachments;
    std::map<DisplayObject*, std::string> attachmentPoints;
    std::vector<std::string> dataAnimations;  // the clips the model data defined
    Vec3 customMin;
    Vec3 customMax;
    bool customBounds = false;
    VelmarModel* lastHitMesh = nullptr;
    int32_t lastHitTriangle = -1;
    bool listening = false;

    // Drawing and shadows.
    std::vector<RenderData*> obscuredRenderData;
    std::vector<RenderData*> shadowLists[4];
    std::vector<ShadowVolumeRecord> shadowVolumes;
    int32_t cascadesPrepared = 0;
    bool castersPrepared = false;
    bool receiversPrepared = false;
    bool listeningReflections = false;
    MeshDraw* currentMeshDraw = nullptr;
    uint32_t lastPassFrame = 0xFFFFFFFFu;
    bool nothingDrawn = false;
    bool nonUniformScale = false;
};
