#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "velmar/engine/core/SafeIterable.h"
#include "velmar/engine/scene/AnchoredRect.h"
#include "velmar/engine/scene/Object3D.h"

class InputEvent;
class Layer;
class RenderData;
class RenderQueue;
struct BatchedGeometry;
class TextureData;
struct TextureFrame;

// Light categories a new node ignores: all but category 0.
extern uint32_t defaultLightExclusionMask;

// The scene-graph node from which every drawable, layer and widget derives.
//
// Beside the tree (parent and child list) every tree threads two chains:
// the display list holds all nodes in depth-first pre-order, so a subtree is
// the range from a node to its display-list last; the render list is the part
// of it that the layer's draw walk visits. A node that fails the render-list
// rule (hidden, transparent, scaled to nothing, clipped away ...) detaches its
// whole render sublist in one step and keeps it intact for relinking.
class DisplayObject : public Object3D {
public:
    static constexpr int32_t kFocusedEvent = 3020;
    static constexpr int32_t kUnfocusedEvent = 3021;
    // Registration alignment codes.
    static constexpr int32_t kAlignTop = 0;
    static constexpr int32_t kAlignBottom = 1;
    static constexpr int32_t kAlignLeft = 2;
    static constexpr int32_t kAlignRight = 3;
    static constexpr int32_t kAlignNear = 4;
    static constexpr int32_t kAlignFar = 5;
    static constexpr int32_t kAlignCentre = 6;

    static IntrusiveList<DisplayObject> dimensionsInvalidatedList;
    static IntrusiveList<DisplayObject> billboardObjects;  // never drained
    static IntrusiveList<DisplayObject> allDisplayObjects;

    static constexpr int32_t kOccluderSlots = 255;
    static constexpr uint32_t kCullForever = 4294967295u;
    // The node in an occluder slot, or none.
    static DisplayObject* getOccluder(int32_t slot);

    // The once-per-frame pass over the invalidation lists, before any layer
    // walks its render list.
    static void validateInvalidatedObjects();

    DisplayObject();
    ~DisplayObject() override;

    // A node with a parent leaves it first.
    void release(int flags) override;
    // Aims from the node's global position; the ancestors' angles are taken off.
    void lookAt(float tx, float ty, float tz) override;

    // ---- frame animation updates ----
    // Listens to global events 17 (frame start) and 18 (frame finished), once.
    virtual void startAnimationUpdates();
    virtual void stopAnimationUpdates();
    // Plays the frame sounds crossed between the two frames in the play direction.
    virtual void fireFrameEvents(float oldFrame, float newFrame);
    virtual void onFrameStart(Event* event);
    virtual void updateAnimation(Event* event);

    // ---- textures ----
    // A name ending in png, pvr or rgba is a file; any other names an atlas frame.
    // Sizes of 0 or less are taken from the texture or frame.
    virtual void removeTexture();
    virtual void setTexture(const std::string& name, float width = 0.0f, float height = 0.0f);
    // In texture pixels before the content scale; sizes below 1 keep the size.
    virtual void setTextureRegion(int32_t regionX, int32_t regionY, int32_t regionW, int32_t regionH);
    virtual void setFrameLayout(int32_t animationFrameCount, int32_t sheetFrameCount, int32_t sheetFramesPerRow);
    virtual Vec2 getFrameUVOffset(int32_t frame) const;
    virtual std::string getTextureName() const;
    virtual Vec2 getTextureRegionStart() const;

    // ---- drawing settings ----
    virtual void setUseAlphaTexture(bool on);
    virtual void setDrawOnTop(bool on);
    virtual void toggleDrawOnTop();
    virtual void setDrawAtBottom(bool on);
    virtual void setShaderName(const std::string& shaderName);
    virtual void setShowBounds(bool on);
    // An alpha below 0 keeps the bounds alpha.
    virtual void setBoundsColor(int32_t rgb, float boundsAlphaValue);
    virtual void setSolidColor(int32_t rgb, bool subtree);
    virtual void clearSolidColor(int32_t rgb, bool subtree);
    virtual void setColorOverlay(int32_t value, bool subtree);
    virtual void clearColorOverlay(bool subtree);
    virtual void setOpaqueFirst(bool subtree);
    virtual void clearOpaqueFirst(bool subtree);
    virtual void enableRenderDataSplit(int32_t key, bool subtree);
    virtual void disableRenderDataSplit(bool subtree);
    virtual void setFlatShaderMode(bool on, bool subtree, float lineWidth);
    virtual void setBillboardMode(int32_t mode);
    virtual int32_t getBillboardMode() const;
    virtual void setIgnoreFog(bool on, bool subtree);
    virtual void setCastsShadows(bool on, bool subtree);
    virtual void setReceivesShadows(bool on, bool subtree);
    virtual void setUnlit(bool on);

    // ---- appearance ----
    virtual int32_t getColor() const;
    // An alpha below 0 leaves the own alpha alone.
    virtual void setColorRGB(uint8_t red, uint8_t green, uint8_t blue, float newAlpha = -1.0f);
    virtual void setColor(int32_t rgb, float newAlpha = -1.0f);
    // Places the registration point from the node's size, one code per axis.
    virtual void setRegistrationAlignment(int32_t alignX, int32_t alignY, int32_t alignZ);

    // ---- input ----
    // With a delay above 0 the flag flips back by itself after that long.
    virtual void setTouchEnabled(bool enabled, float delay = 0.0f);
    virtual void toggleTouchEnabled();
    virtual bool isTouchEnabled() const;
    virtual void setPreserveDrawOrder(bool on);
    virtual void setUserObject(int32_t value);
    // -1 chooses the queue automatically.
    virtual void setRenderQueueIndex(int32_t index, bool recursive);
    virtual void setDrawDistance(float distance);
    virtual void resetDrawDistance();
    // Refused silently (the node stays ordinary) when every slot is taken.
    virtual void setOccluder(bool enable, bool hidesItself, bool drawOutsideMask, bool includeSubtree);
    virtual void setObscuredBy(DisplayObject* occluder, bool hidesItself, bool drawOutsideMask, bool includeSubtree);
    virtual void setObscuredByRecursive(DisplayObject* occluder, bool hidesItself, bool drawOutsideMask,
                                        bool includeSubtree);
    virtual void setClipping(bool on);
    // Virtual screen units, (x, y) the bottom-left corner; turns clipping on.
    virtual void setClipRect(float clipX, float clipY, float clipWidth, float clipHeight);
    // 0 when consumed, 1 when not; children are offered the event topmost first.
    virtual int32_t handleTouch(InputEvent* input);
    virtual int32_t handleKey(InputEvent* input);
    virtual void handleEvent(Event* event);
    virtual bool isFocused() const;
    virtual void setFocused(bool on);
    virtual int32_t activateFocused();

    // ---- frame animations ----
    virtual bool hasAnimation() const;
    // Empty name: the current animation. 0 for an unknown name.
    virtual float getAnimationDuration(const std::string& animationName) const;
    virtual float getAnimationTimeRemaining() const;
    // One sound per frame; a later call for the same frame replaces it.
    virtual void addFrameEvent(const std::string& soundName, float frame);
    virtual void onFrameChanged(float newFrame, float oldFrame);

    // ---- tree ----
    // Ignored for a released node or one already held here.
    virtual DisplayObject* addChild(DisplayObject* child);
    virtual DisplayObject* addChildAt(DisplayObject* child, int32_t index);
    virtual void removeFromParent();
    virtual void removeChild(DisplayObject* child);
    virtual DisplayObject* removeChildAt(int32_t index);
    virtual void removeChildAndRelease(DisplayObject* child);
    virtual void removeAllChildren();
    virtual void removeAndReleaseAllChildren();
    virtual DisplayObject* getChildAt(int32_t index) const;
    virtual DisplayObject* getChildByName(const std::string& childName) const;
    virtual int32_t getChildIndex(const DisplayObject* child) const;
    virtual void setChildIndex(DisplayObject* child, int32_t index);
    virtual bool containsChild(const DisplayObject* child) const;
    virtual int32_t getNumChildren() const;
    virtual bool hasChildren() const;
    virtual void setParent(DisplayObject* newParent);

    // ---- coordinates, hit tests and picks ----
    // "Global" is the frame of the tree's root; the root's own transform is not applied.
    virtual Vec3 localToGlobal(const Vec3& point, bool subtractRegistration = false);
    virtual Vec2 localToGlobal2D(bool subtractRegistration, float px, float py);
    virtual Vec3 localDirectionToGlobal(const Vec3& direction);
    // Stops after the node whose parent is the ancestor; none means the root.
    virtual Vec3 localToAncestor(const DisplayObject* ancestor, bool subtractRegistration, const Vec3& point);
    // The inverse walk; unlike the forward one it includes the root's transform.
    virtual Vec3 globalToLocal(bool addRegistration, const Vec3& point);
    virtual Vec2 globalToLocal2D(bool addRegistration, float px, float py);
    virtual Vec3 globalDirectionToLocal(const Vec3& direction);
    // A plain node has no area of its own: only its children can be hit.
    virtual bool hitTestPoint(bool includeChildren, float screenX, float screenY);
    // Nearest positive distance and its point, or with anyHit 1 at the first
    // hit; -1 without a hit.
    virtual float raycast(Vec3* hit, bool includeChildren, bool anyHit, float screenX, float screenY);
    // Global start and direction. Without a hit point, 1 at the first hit.
    virtual float intersectSegment(const Vec3& start, const Vec3& direction, Vec3* hitPoint, bool precise,
                                   bool includeChildren);

    virtual void releaseRenderData();
    // Mode 0 tests every frame, 1 never culls, 2 always culls; with the group
    // flag a culled node takes its subtree with it.
    virtual void setCulling(int32_t mode, bool group);
    virtual void setCullingRecursive(int32_t mode);
    virtual int32_t getCullingMode() const;

    virtual void setMarked(bool on);
    virtual bool isMarked() const;
    using Object::setLinkedObject;
    virtual void setLinkedObject(int32_t linkedId);

    // ---- per-frame drawing ----
    virtual void drawBounds();
    virtual void selectLights(const Vec3& point, float radius, bool allowPerPixel, bool testRange, RenderData* data);
    virtual void beforeSelectLights();
    virtual void computeDepth(float localX, float localY, float localZ, float localW);
    virtual void drawNow();
    // Builds the world matrix from the parent's, which must be current.
    virtual void updateWorldTransform();
    // 1 to walk on into the node's render sublist, 0 to skip it.
    virtual int32_t cullAndRender();
    virtual void render();
    virtual void submitRenderData(RenderData* data);
    virtual bool isCulled();
    virtual void prepareRenderData(RenderData* data);
    virtual void beforeDrawRenderData(RenderData* data);
    virtual void updateGeometry();
    virtual void drawRenderData(RenderData* data);
    // The RenderData's indexed triangles and vertex arrays copied into the
    // queue's current batch; what was written.
    virtual BatchedGeometry drawTriangles(RenderQueue* queue, RenderData* data);

    virtual void onTextureLoaded();
    virtual void onTextureUnloaded();
    virtual void setLayer(Layer* newLayer);
    virtual void updateClipRect();
    virtual void updateDrawOrderFlags();
    virtual void updateShaderOverride(int32_t index);
    virtual void updateGraphicsListeners();
    // World scale, world alpha and the alpha byte, then render-list membership.
    virtual void updateCumulativeState();
    virtual void onLayerChanged(Layer* newLayer);
    virtual void onLayerModeChanged();
    virtual void onDimensionsChanged();
    virtual void applyDrawFlagToRenderData();
    virtual void applyCullBackFaces();
    virtual void applyClipRect();
    virtual void updateFog();
    virtual void rebuildRenderData();
    virtual void updateShadowReceiving();
    virtual void refreshSharedTextures();
    virtual void refreshFogIfNeeded();
    virtual void setSpecularIntensity(float intensity);
    virtual void setGlossParameters(float glossiness, float addend, float multiplier);
    virtual void applyMaterialQuality();
    virtual void onCameraFarDistanceChanged(float farDistance);

    // ---- non-virtual ----
    // 1 or more shows the node; a count equal to the current one does nothing.
    void setVisible(int32_t count);
    // Independent owners hide and show with these; each pop needs its push.
    void pushVisible();
    void popVisible();
    int32_t getVisibleCount() const { return visibleCount; }

    void defineAnimation(const std::string& animationName, int32_t start, int32_t end);
    // An unknown or empty name selects the whole range 0 ... last frame.
    void setAnimation(const std::string& animationName, float fraction = 0.0f);
    void setAnimationPlayOnce(const std::string& animationName, bool loop, float fraction = 0.0f);
    void playAnimation();
    void stopAnimation();
    void setFrame(float frame);
    void nextFrame();
    void previousFrame();
    void queueAnimation(const std::string& animationName);
    void clearAnimationQueue();
    void removeAnimation(const std::string& animationName);
    void clearAnimations();
    void clampAnimationsToFrameCount();
    // start | end << 16, or 0 for an unknown name; empty: the current animation.
    int32_t getAnimationRange(const std::string& animationName) const;
    // Steps the current frame by seconds at 30 frames per second and the play speed.
    float advanceAnimation(bool fireSounds, double seconds);

    // Re-evaluates the render-list rule and links or unlinks the node.
    void updateRenderListMembership();
    // Inherited culling, draw order, layer, clipping and cumulative-list
    // entry after an add or remove.
    void updateInheritedState();
    // Re-applies the node's cull mode to its cached cull state.
    void resetCullState();
    void linkToOccluder(DisplayObject* occluder);
    void removeFromObscuredList();
    // Whether the layer's fog reaches the node.
    bool fogApplies() const;
    // Adopts a RenderData; the first one becomes the main RenderData.
    RenderData* addRenderData(RenderData* data);
    // Every RenderData chooses its queue again.
    void forgetCachedQueues();

    static void appendSubtreeToDisplayList(DisplayObject* parent, DisplayObject* node);
    static void removeSubtreeFromDisplayList(DisplayObject* parent, DisplayObject* node);
    static void linkIntoRenderList(DisplayObject* node);
    static void unlinkFromRenderList(DisplayObject* node);

    DisplayObject* getParent() const { return parent; }
    Layer* getLayer() const { return layer; }
    int32_t getDepthInTree() const { return depthInTree; }
    DisplayObject* getDisplayListPrevious() const { return displayListPrevious; }
    DisplayObject* getDisplayListNext() const { return displayListNext; }
    DisplayObject* getDisplayListLast() const { return displayListLast; }
    DisplayObject* getRenderListPrevious() const { return renderListPrevious; }
    DisplayObject* getRenderListNext() const { return renderListNext; }
    DisplayObject* getRenderListLast() const { return renderListLast; }
    const std::vector<DisplayObject*>& getChildList();
    bool getInheritedDrawOnTop() const { return inheritedDrawOnTop; }
    bool getInheritedDrawAtBottom() const { return inheritedDrawAtBottom; }
    int32_t getUserObject() const { return userValue; }
    int32_t getLinkedId() const { return linkedId; }

    RenderData* getMainRenderData() const { return mainRenderData; }
    const std::vector<RenderData*>& getRenderDataList() const { return renderDataList; }
    bool isCulledFlag() const { return culled; }
    uint32_t getCullValidUntil() const { return cullValidUntil; }
    bool getCullGroup() const { return cullGroup; }
    float getSortDepth() const { return sortDepth; }
    uint32_t getSortDepthFrame() const { return sortDepthFrame; }
    uint32_t getLastRenderedFrame() const { return lastRenderedFrame; }
    int32_t getRenderQueueIndex() const { return renderQueueIndex; }
    float getDrawDistance() const { return drawDistance; }
    bool isDrawDistanceOverridden() const { return drawDistanceOverridden; }
    const int16_t* getOwnClipRect() const { return ownClipRect; }
    const int16_t* getEffectiveClipRect() const { return effectiveClipRect; }
    const AnchoredRect& getRequestedClipRect() const { return requestedClipRect; }
    bool isOccluderNode() const { return isOccluder; }
    bool hidesItselfAsOccluder() const { return occluderHidesSelf; }
    // Nodes obscured by this occluder are drawn outside its shape.
    bool drawsOutsideMask() const { return drawOutsideMask; }
    // The occluder's mask takes in its drawable descendants.
    bool maskIncludesSubtree() const { return includeSubtree; }
    // The cull decision valid for this frame took the subtree with it, so
    // the draw walk did not reach the node's children.
    bool hidesChildren() const;
    uint8_t getOccluderSlot() const { return occluderSlot; }
    DisplayObject* getObscuredBy() const { return obscuredBy; }
    int32_t getObscuredCount() const { return obscuredCount; }
    DisplayObject* getFirstObscured() const { return obscuredFirst; }
    DisplayObject* getNextObscured() const { return nextObscured; }
    const std::string& getShaderName() const { return customShaderName; }
    bool isLineMode() const { return lineMode; }
    bool isSolidColor() const { return solidColor; }
    bool isUnlit() const { return unlit; }
    bool isIgnoringFog() const { return ignoreFog; }
    bool getPreserveDrawOrder() const { return preserveDrawOrder; }
    bool castsShadowsFlag() const { return castsShadows; }
    bool receivesShadowsFlag() const { return receivesShadows; }
    bool isListeningToShadowSettings() const { return listeningShadowSettings; }
    bool isListeningToShadowTextures() const { return listeningShadowTextures; }
    DisplayObject* getSplitSource() const { return splitSource; }
    int32_t getSplitKey() const { return splitKey; }

    TextureData* getTexture() const { return texture; }
    const TextureFrame* getAtlasFrame() const { return atlasFrame; }
    float getFrameWidth() const { return frameWidth; }
    float getFrameHeight() const { return frameHeight; }
    Vec2 getUVScale() const { return uvScale; }
    Vec2 getUVStart() const { return uvStart; }
    float getCurrentFrame() const { return currentFrame; }
    bool isPlaying() const { return playing; }
    bool isPlayOnce() const { return playOnce; }
    const std::string& getCurrentAnimationName() const { return currentAnimationName; }
    int32_t getRangeStart() const { return rangeStart; }
    int32_t getRangeEnd() const { return rangeEnd; }
    bool areAnimationUpdatesRegistered() const { return updatesRegistered; }

    // Appearance values (tweens write alpha and height directly and append the
    // node to the matching list themselves).
    float worldAlpha = 1.0f;
    float worldScale = 1.0f;
    float boundsScale = 1.0f;  // world scale times the mesh scale
    float alpha = 1.0f;        // own alpha, 0 ... 1
    float width = 0.0f;
    float height = 0.0f;
    float depth = 0.0f;
    int32_t color = 0xFFFFFF;
    uint8_t alphaByte = 255;
    bool depthTested3D = false;  // read when a RenderData picks its queue
    bool ownDrawOnTop = false;
    bool ownDrawAtBottom = false;

    // Drawing values the subclasses and owners set directly.
    uint8_t boundsColor[3] = {255, 255, 255};
    float boundsAlpha = 1.0f;
    float boundsLineWidth = 1.0f;
    float lineModeWidth = 1.0f;
    float depthOffset = 0.0f;  // sort depth relative to the parent's
    float fixedDepth = 0.0f;   // used as the sort depth when not 0
    int32_t lightLimit = 8;
    int32_t extraLightCount = 1;
    uint32_t lightExclusionMask = defaultLightExclusionMask;
    uint32_t perPixelLightMask = 0;
    bool useAlphaTexture = false;
    bool colorOverlayOn = false;
    int32_t colorOverlayValue = -1;
    bool cullBackFaces = false;
    bool cullFrontFaces = false;

    // Frame animation parameters that subclasses and owners set directly.
    float playSpeed = 1.0f;  // negative plays backwards
    int32_t lastFrame = 0;   // highest frame number, from the subclass's content
    int32_t animationFrameCount = 0;  // frames of the node's own content
    int32_t frameShown = -1;          // frame whose texture coordinates a drawable holds; -1 none
    // Shows the parent's frame; the owner starts the animation updates with it.
    bool syncedToParent = false;

    IntrusiveLink<DisplayObject> allDisplayObjectsListObject;
    IntrusiveLink<DisplayObject> billboardListObject;
    IntrusiveLink<DisplayObject> dimensionsInvalidatedListObject;

protected:
    bool applyBillboardAngles() override;
    // For nodes with an area of their own: intersectSegment along the layer
    // camera's ray through a screen point; -1 without a camera.
    float intersectScreenRay(Vec3* hitPoint, bool includeChildren, float screenX, float screenY);
    // The node's own segment hit (distance, point), or its children's where
    // nearer; the point is written only for a hit.
    float nearerChildSegmentHit(float own, const Vec3& ownPoint, const Vec3& start, const Vec3& direction,
                                Vec3* hitPoint, bool precise, bool includeChildren);
    // The layer's camera angles about X and Y; only layers have a camera.
    virtual bool getCameraRotation(float& cameraX, float& cameraY) const;
    // The displayed size of one texture frame, for drawables that set it themselves.
    void setFrameExtent(float frameW, float frameH)
    {
        frameWidth = frameW;
        frameHeight = frameH;
    }

    bool isOccluder = false;
    bool drawOutsideMask = false;
    bool includeSubtree = false;
    bool occluderHidesSelf = true;
    uint8_t occluderSlot = 0;
    int32_t cullMode = 0;  // 0 tested each frame, 1 never culled, 2 always culled
    bool cullGroup = true;
    bool preserveDrawOrder = true;
    RenderData* mainRenderData = nullptr;
    std::vector<RenderData*> renderDataList;  // owned
    bool culled = false;
    float sortDepth = 0.0f;
    uint32_t sortDepthFrame = kCullForever;
    std::string customShaderName;
    DisplayObject* splitSource = nullptr;
    int32_t splitKey = -1;
    int32_t renderQueueIndex = -1;
    uint32_t lastRenderedFrame = 0;
    uint32_t cullValidUntil = 0;
    int16_t ownClipRect[4] = {0, 0, 0, 0};        // pixels; width 0 = no clipping of its own
    int16_t effectiveClipRect[4] = {0, 0, 0, 0};  // width -1 marks an empty clip
    bool drawDistanceOverridden = false;
    float drawDistance = 0.0f;
    bool unlit = false;
    AnchoredRect requestedClipRect;
    bool castsShadows = false;
    bool receivesShadows = false;
    bool showBounds = false;
    bool lineMode = false;
    bool ignoreFog = false;
    bool solidColor = false;
    bool listeningShadowSettings = false;
    bool listeningShadowTextures = false;
    int32_t billboardMode = 0;
    DisplayObject* obscuredBy = nullptr;
    DisplayObject* nextObscured = nullptr;
    DisplayObject* obscuredFirst = nullptr;
    DisplayObject* obscuredLast = nullptr;
    int32_t obscuredCount = 0;

private:
    using ChildList = std::vector<DisplayObject*>;

    bool passesRenderListRule() const;
    void switchSolidColor(bool on, int32_t rgb, bool subtree);
    void removeFromChildList(DisplayObject* child);
    void insertChildAt(DisplayObject* child, int32_t index);
    // Whether the child is this node or one of its ancestors: it cannot be adopted.
    bool isSelfOrAncestor(const DisplayObject* child) const;
    // Links the node's subtree into the display list right after before.
    static void spliceSubtreeAfter(DisplayObject* before, DisplayObject* node);
    // Topmost child first: the first visible touch-enabled child that takes the event (0) stops it.
    int32_t passToChildren(InputEvent* input, int32_t (DisplayObject::*handler)(InputEvent*));
    void detachAllChildren(bool releaseThem);
    void applyInheritedDrawOrder();
    void setClipFromRequest();
    void refreshClipRange();
    void markRangeCulledForever();
    void applyOwnCullState();
    template <class F>
    void forRange(bool subtree, F&& action);
    void dropOccluderRole();
    void onShadowSettingsChanged(Event* event);
    void onShadowTexturesChanged(Event* event);
    void onTextureEvent(Event* event);
    void selectAnimationFromQueue();
    Vec3 globalToLocalFrom(bool addRegistration, const Vec3& point, int32_t depthCount);
    Vec2 globalToLocal2DFrom(bool addRegistration, float px, float py, int32_t depthCount);
    bool isRotated() const { return rotationX != 0.0f || rotationY != 0.0f || rotationZ != 0.0f; }

    DisplayObject* parent = nullptr;
    Layer* layer = nullptr;  // a layer points at itself
    bool inheritedDrawAtBottom = false;
    bool inheritedDrawOnTop = false;
    int32_t depthInTree = 0;
    DisplayObject* displayListPrevious = nullptr;
    DisplayObject* displayListNext = nullptr;
    DisplayObject* displayListLast = this;
    DisplayObject* renderListPrevious = nullptr;
    DisplayObject* renderListNext = nullptr;
    DisplayObject* renderListLast = this;
    int32_t userValue = -1;
    SafeIterable<ChildList> childList;
    bool marked = false;
    int32_t linkedId = -1;
    int32_t visibleCount = 1;
    bool touchEnabled = true;
    bool focused = false;

    // Texture and frame-animation state.
    struct AnimationRange {
        int16_t start;
        int16_t end;
    };
    TextureFrame* atlasFrame = nullptr;
    float requestedWidth = 0.0f;
    float requestedHeight = 0.0f;
    int16_t regionStartX = 0, regionStartY = 0;
    int16_t regionWidth = 0, regionHeight = 0;
    float frameWidth = 0.0f;
    float frameHeight = 0.0f;
    Vec2 uvScale{1.0f, 1.0f};
    Vec2 regionStartPixels;
    Vec2 uvStart;
    int32_t frameCount = 1;
    int32_t framesPerRow = 1;  // 0: one row of any length; -1: one column
    std::deque<std::string> animationQueue;
    std::string textureName;
    TextureData* texture;
    bool playOnce = false;
    bool playing = false;
    std::map<float, std::string> frameSounds;
    float currentFrame = 0.0f;
    bool updatesRegistered = false;
    std::string currentAnimationName;
    int16_t rangeStart = 0;
    int16_t rangeEnd = 0;
    std::map<std::string, AnimationRange> animations;
    bool updatedThisFrame = false;
};

void appendDimensionsInvalidated(DisplayObject* node);
void appendBillboard(DisplayObject* node);
void appendToAllDisplayObjects(DisplayObject* node);
void removeDimensionsInvalidated(DisplayObject* node);
void removeBillboard(DisplayObject* node);
void removeFromAllDisplayObjects(DisplayObject* node);
